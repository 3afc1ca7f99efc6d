// msgbox.cpp: message boxes through SDL. A box nobody can see would block for ever
// (a headless run, a dummy video driver), so then the text goes to standard error.
#include "msgbox.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "sysprocess.h"

static int32_t defaultHasDisplay(void)
{
    const char *driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : getenv("SDL_VIDEODRIVER");
    if (driver && (!strcasecmp(driver, "dummy") || !strcasecmp(driver, "offscreen"))) return 0;
    const char *x11 = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

static MsgboxBackend backend = {defaultHasDisplay, SDL_ShowMessageBox};

MsgboxBackend msgboxSetBackend(MsgboxBackend next)
{
    MsgboxBackend prev = backend;
    backend = next;
    return prev;
}

static void printToStderr(const char *title, const char *text)
{
    size_t len = strlen(text);
    fprintf(stderr, "%s: %s%s", title, text, len && text[len - 1] == '\n' ? "" : "\n");
    fflush(stderr);
}

int32_t msgboxCanBeSeen(void) { return backend.hasDisplay() && !sysProcessHelpersEnded(); }

// Runs one box; the chosen button's id, or -1 when none was chosen or no box could be shown.
static int runBox(const char *title, const char *text, const SDL_MessageBoxButtonData *buttons, int count)
{
    title = title ? title : "";
    text  = text ? text : "";
    // Once the program is quitting no box waits for anyone: the text is not lost, though.
    if (!msgboxCanBeSeen()) {
        printToStderr(title, text);
        return -1;
    }
    SDL_MessageBoxData data = {};
    data.flags      = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title      = title;
    data.message    = text;
    data.numbuttons = count;
    data.buttons    = buttons;
    int chosen = -1;
    // What was printed is out before the box waits, and SDL's box on X runs in a forked child
    // that would otherwise get a copy of the unwritten output to write again.
    fflush(nullptr);
    // On X the box is a forked helper: a quit ends it, and the box counts as closed unanswered.
    sysProcessHelperBegin();
    const int shown = backend.show(&data, &chosen);
    const bool closedByQuit = sysProcessHelperEnd() != 0;
    if (shown != 0) {
        if (!closedByQuit) printToStderr(title, text);
        return -1;
    }
    return chosen;
}

int32_t msgboxShow(const char *title, const char *text)
{
    static const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"},
    };
    runBox(title, text, ok, 1);
    return 0;
}

int32_t msgboxAskYesNo(const char *title, const char *text)
{
    static const SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    return runBox(title, text, yesNo, 2) == 1;
}
