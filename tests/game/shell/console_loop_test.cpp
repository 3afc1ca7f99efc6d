// The running program's console: key events played into the event pump open it, type a
// command into it, close it, and its quit command ends the program. Each event waits for a
// presented frame, so the console is drawn between them as it would be on screen.
#include <gtest/gtest.h>

#include <SDL.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app.h"
#include "gamefiles.h"
#include "tempdir.h"
#include "input.h"
#include "osd.h"
#include "render_screen.h"
#include "sdlayer.h"

namespace {

std::vector<SDL_Event> script;
size_t  next;
int32_t frameAtLastEvent = -1;

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym)
{
    SDL_Event ev{};
    ev.type = type;
    ev.key.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = scancode;
    ev.key.keysym.sym = sym;
    return ev;
}

void press(SDL_Scancode scancode, SDL_Keycode sym)
{
    script.push_back(keyEvent(SDL_KEYDOWN, scancode, sym));
    script.push_back(keyEvent(SDL_KEYUP, scancode, sym));
}

void type(const std::string &text)
{
    for (char c : text) {
        if (c == ' ')
            press(SDL_SCANCODE_SPACE, SDLK_SPACE);
        else
            press(SDL_Scancode(SDL_SCANCODE_A + (c - 'a')), SDL_Keycode(c));
    }
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
}

void idle(int32_t frames)
{
    SDL_Event none{};
    none.type = SDL_USEREVENT;
    for (int32_t i = 0; i < frames; i++) script.push_back(none);
}

// One scripted event per presented frame; a script played out means quit never came.
int playedEvent(SDL_Event *ev)
{
    if (renderFrameCount == frameAtLastEvent) return 0;
    if (next == script.size()) _exit(3);
    frameAtLastEvent = renderFrameCount;
    *ev = script[next++];
    return 1;
}

int32_t probe(const OsdFuncParm *parm)
{
    fprintf(stderr, "probe %s drawn=%d captured=%d\n", parm->numparms ? parm->parms[0] : "",
            (osd->flags & OSD_DRAW) ? 1 : 0, (osd->flags & OSD_CAPTURE) ? 1 : 0);
    return OSDCMD_OK;
}

[[noreturn]] void runScriptedProgram(void)
{
    press(SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE);   // open
    idle(3);
    type("probe one");
    idle(3);
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);     // close
    idle(30);
    type("probe two");                           // the console is closed: these keys are the game's
    idle(3);
    press(SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE);   // open again
    idle(3);
    type("probe three");
    idle(3);
    type("quit");
    idle(3);

    // No window and no sound device: the run is the same by hand as under ctest.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A folder of its own for home, profile, log and the game's data.
    static TempDir dir;
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        setenv(v, (dir.path() + "/" + v).c_str(), 1);
    for (const ContainerMember &f : startupGameFiles()) dir.write(f.name, f.data);
    if (chdir(dir.path().c_str()) != 0) _exit(5);

    InputSystem system = inputSystem;
    system.pollEvent = playedEvent;
    inputSetSystem(&system);
    sdlSetHints();
    sdlInitKeyTable();
    OSD_RegisterFunction("probe", "probe: reports the console's state", probe);
    char name[] = "dozaduzor";
    char *argv[] = {name, nullptr};
    app_main(1, argv);
    _exit(4);
}

}  // namespace

TEST(ConsoleLoop, OpenTypeCloseAndQuit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runScriptedProgram(), testing::ExitedWithCode(0),
                "^probe one drawn=1 captured=1\nprobe three drawn=1 captured=1\n$");
}
