// input_fuzz.cpp: the controller mappings file "gamecontrollerdb.txt", read when input
// starts, with a virtual joystick attached for the mappings to apply to. SDL's controller
// subsystem is started and stopped around each input so no mapping outlives it.
#include <SDL.h>

#include <cstdlib>

#include "fuzz_common.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    static const bool once = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return true;
    }();
    (void)once;
    fuzz::writeFile("gamecontrollerdb.txt", data, size);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) abort();

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.nhats = 1;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    const int index = SDL_JoystickAttachVirtualEx(&desc);

    inputInit();
    int32_t bits;
    joyReadButtons(&bits);
    for (int32_t kind = 0; kind < 3; kind++)
        for (int32_t i = 0; i < 20; i++) joyGetName(kind, i);
    inputShutdown();

    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return 0;
}
