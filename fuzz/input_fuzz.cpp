// input_fuzz.cpp: the controller mappings file "gamecontrollerdb.txt", read when input starts,
// with a virtual joystick attached for the mappings to apply to; then what that joystick does,
// tic by tic, through the platform's event pump and the input-control layer. SDL's controller
// subsystem is started and stopped around each input so no mapping outlives it, and the
// events of each input are flushed with it.
//
// The input: the mappings text up to the first zero byte, then the control part (none when
// there is no zero byte): 40 bytes of assignments, then records of 15 bytes, one per tic.
// Assignments: for each of the six axes, the analog function (byte % 7 - 1), the functions of
// its negative and positive directions (byte % 45 - 1, -1 none) and a byte of scale and invert
// (bit 0 invert, the rest the scale in 1/32 steps); then the function of each of 16 buttons.
// A record: six axis values (little-endian int16), 16 button bits (little-endian), a hat byte.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "control.h"
#include "fuzz_common.h"
#include "input.h"

namespace {

enum { kAxes = 6, kButtons = 16, kAssignBytes = kAxes * 4 + kButtons, kRecordBytes = kAxes * 2 + 3, kMaxTics = 256 };

int32_t ticClock;
int32_t fuzzClock(void) { return ticClock; }

int32_t functionOf(uint8_t b) { return int32_t(b % 45) - 1; }

void assign(const uint8_t *a)
{
    CONTROL_ClearAssignments();
    for (int32_t f = 0; f < CONTROL_NUM_FLAGS; f++) CONTROL_DefineFlag(f, f % 7 == 3);
    for (int32_t axis = 0; axis < kAxes; axis++, a += 4) {
        CONTROL_MapAnalogAxis(axis, int32_t(a[0] % 7) - 1, CONTROL_DEVICE_JOYSTICK);
        CONTROL_MapDigitalAxis(axis, functionOf(a[1]), 0, CONTROL_DEVICE_JOYSTICK);
        CONTROL_MapDigitalAxis(axis, functionOf(a[2]), 1, CONTROL_DEVICE_JOYSTICK);
        CONTROL_SetAnalogAxisInvert(axis, a[3] & 1, CONTROL_DEVICE_JOYSTICK);
        CONTROL_SetAnalogAxisScale(axis, (int32_t(a[3] >> 1) - 32) << 11, CONTROL_DEVICE_JOYSTICK);
    }
    for (int32_t button = 0; button < kButtons; button++)
        CONTROL_MapButton(functionOf(a[button]), button, button >= 12, CONTROL_DEVICE_JOYSTICK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::DropMessageLog dropLog;
    static const bool once = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return true;
    }();
    (void)once;
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(data, 0, size));
    const size_t   textSize = zero ? size_t(zero - data) : size;
    fuzz::writeFile("gamecontrollerdb.txt", data, textSize);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) abort();

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = kAxes;
    desc.nbuttons = kButtons - 1;   // one short of the records' bits: a button past the count is set too
    desc.nhats = 1;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick *joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;

    // The platform's own devices: its input start reads the mappings and opens the controller.
    CONTROL_SetDevices(nullptr);
    ticClock = 0;
    if (CONTROL_Startup(1, fuzzClock, 120) == 0) {
        appActive = 1;   // as a window with the input focus: the controller's events count
        int32_t bits;
        joyReadButtons(&bits);
        for (int32_t kind = 0; kind < 3; kind++)
            for (int32_t i = 0; i < 20; i++) joyGetName(kind, i);

        const uint8_t *control = zero ? zero + 1 : data + size;
        const size_t   controlSize = size_t(data + size - control);
        if (controlSize >= kAssignBytes) {
            assign(control);
            CONTROL_BindsEnabled = 1;
            const uint8_t *record = control + kAssignBytes;
            for (int32_t tic = 0; tic < kMaxTics && record + kRecordBytes <= data + size; tic++, record += kRecordBytes) {
                if (joystick) {
                    for (int32_t axis = 0; axis < kAxes; axis++)
                        SDL_JoystickSetVirtualAxis(joystick, axis, int16_t(record[2 * axis] | record[2 * axis + 1] << 8));
                    const uint32_t buttons = uint32_t(record[12] | record[13] << 8);
                    for (int32_t button = 0; button < kButtons; button++)
                        SDL_JoystickSetVirtualButton(joystick, button, uint8_t(buttons >> button & 1));
                    SDL_JoystickSetVirtualHat(joystick, 0, uint8_t(record[14] & 15));
                }
                ticClock += 4 + record[14] / 16;   // now and then inside the double-click window
                ControlInfo info;
                CONTROL_GetInput(&info);
                for (int32_t f = 0; f < CONTROL_NUM_FLAGS; f++)
                    if (CONTROL_KeyFunctionPressed(f) && f % 5 == 0) CONTROL_ClearButton(f);
                if (record[14] & 0x80) CONTROL_ClearAllButtons();
            }
        }
        CONTROL_Shutdown();
    }

    if (joystick) SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    // The device events of a run nothing pumped (no tic records): left, they would fill the
    // queue over the runs.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return 0;
}
