// events.cpp: the event pump. Every pass drains SDL's queue: keys go through the console
// to the keyboard state and typed characters to the character queue, pointer, joystick
// and controller input to their records; then the engine clock advances.
#include "events.h"

#include <SDL.h>
#include <array>

#include "framelimit.h"
#include "input.h"
#include "gamehooks.h"
#include "osd.h"
#include "sdlayer.h"
#include "timer.h"
#include "video.h"

// Keys, characters and wheel steps go to the console first; before it exists they are all
// the game's.
static const ConsoleKeyHandlers defaultConsoleHandlers = {OSD_HandleScanCode, OSD_HandleChar, OSD_HandleWheel};
// The pump reaches the console only through these three pointers, so one call to
// eventSetConsoleHandlers reroutes every key, character and wheel step at once.
static ConsoleKeyHandlers       console = defaultConsoleHandlers;

// The caller's table is copied by value, so it need not outlive the call. Passing back the address
// of the returned value restores the handlers that were there before.
ConsoleKeyHandlers eventSetConsoleHandlers(const ConsoleKeyHandlers *handlers)
{
    ConsoleKeyHandlers prev = console;
    console = handlers ? *handlers : defaultConsoleHandlers;
    return prev;
}

// Keyboard scan code -> the character of a US layout, only to recognise the character
// of the console's toggle key.
static constexpr std::array<uint8_t, 256> makeScanToChar(void)
{
    // A stretch of consecutive scan codes beginning at first, with one code for each character of
    // chars.
    struct Run {
        uint8_t     first;
        const char *chars;
    };
    // Each run fills codes upward from its first: "1234567890-=" puts '1' at 0x02 and '=' at 0x0d.
    constexpr Run runs[] = {
        {0x02, "1234567890-="}, {0x10, "qwertyuiop[]"}, {0x1E, "asdfghjkl;'`"},
        {0x2B, "\\zxcvbnm,./"}, {0x37, "*"},            {0x39, " "},
        {0x47, "789-456+1230."},
    };
    // The table is value-initialised, so every code that no run covers maps to 0, meaning no
    // character.
    std::array<uint8_t, 256> table{};
    for (const Run &r : runs)
        for (int32_t i = 0; r.chars[i]; i++) table[size_t(r.first + i)] = uint8_t(r.chars[i]);
    return table;
}
static constexpr std::array<uint8_t, 256> scanToChar = makeScanToChar();

// The character is used only to drop the toggle key from typed input. A toggle key outside 0..255,
// or one with no entry, gives 0.
static uint8_t toggleKeyChar(void)
{
    int32_t const key = OSD_GetToggleKey();
    return key >= 0 && key < 256 ? scanToChar[size_t(key)] : 0;
}

// Returns 0 for keycodes without a shifted form here, and keyPressChar then tries the keypad and
// the plain character.
static int32_t shiftedChar(SDL_Keycode sym)
{
    switch (sym) {
        case SDLK_QUOTE: return '"';
        case SDLK_COMMA: return '<';
        case SDLK_MINUS: return '_';
        case SDLK_PERIOD: return '>';
        case SDLK_SLASH: return '?';
        case SDLK_0: return ')';
        case SDLK_1: return '!';
        case SDLK_2: return '@';
        case SDLK_3: return '#';
        case SDLK_4: return '$';
        case SDLK_5: return '%';
        case SDLK_6: return '^';
        case SDLK_7: return '&';
        case SDLK_8: return '*';
        case SDLK_9: return '(';
        case SDLK_SEMICOLON: return ':';
        case SDLK_EQUALS: return '+';
        case SDLK_LEFTBRACKET: return '{';
        case SDLK_BACKSLASH: return '|';
        case SDLK_RIGHTBRACKET: return '}';
        case SDLK_BACKQUOTE: return '~';
        default: return 0;
    }
}

// The keypad operators always type. Digits, period and comma type only when numLockNoShift is set
// (Num Lock on and Shift up); otherwise they give 0.
static int32_t keypadChar(SDL_Keycode sym, int32_t numLockNoShift)
{
    switch (sym) {
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        default: break;
    }
    if (!numLockNoShift) return 0;
    switch (sym) {
        case SDLK_KP_0: return '0';
        case SDLK_KP_1: return '1';
        case SDLK_KP_2: return '2';
        case SDLK_KP_3: return '3';
        case SDLK_KP_4: return '4';
        case SDLK_KP_5: return '5';
        case SDLK_KP_6: return '6';
        case SDLK_KP_7: return '7';
        case SDLK_KP_8: return '8';
        case SDLK_KP_9: return '9';
        case SDLK_KP_PERIOD: return '.';
        case SDLK_KP_COMMA: return ',';
        default: return 0;
    }
}

// The character a key press types, 0 for none.
static int32_t keyPressChar(const SDL_Keysym &key)
{
    SDL_Keycode const sym = key.sym;
    uint16_t const mod = key.mod;

    // These keys type their control codes whatever the modifiers, and both Enter keys give 13.
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        default: break;
    }
    // Only Left Ctrl alone with a letter gives a control code 1..26: Ctrl+C gives 'c' - 'a' + 1 =
    // 3. Right Ctrl, or Left Ctrl with Shift, falls through.
    if ((mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == KMOD_LCTRL && sym >= SDLK_a && sym <= SDLK_z)
        return sym - SDLK_a + 1;
    // While SDL text input is active, printable characters arrive as SDL_TEXTINPUT and go through
    // handleTextEvent, so they are not produced here as well.
    if (sym == SDL_Keycode(toggleKeyChar()) || SDL_IsTextInputActive()) return 0;

    int32_t const shift = (mod & KMOD_SHIFT) ? 1 : 0;
    // Shift and Caps Lock cancel each other: exactly one of them gives the capital, so Shift with
    // Caps Lock on types 'a'.
    if (sym >= SDLK_a && sym <= SDLK_z) {
        int32_t const caps = (mod & KMOD_CAPS) ? 1 : 0;
        return (shift ^ caps) ? sym - SDLK_a + 'A' : sym;
    }
    if (shift)
        if (int32_t const c = shiftedChar(sym)) return c;
    if (int32_t const c = keypadChar(sym, (mod & KMOD_NUM) && !shift)) return c;
    // Any other keycode below 128 is its own character. Keys such as the function keys have SDL
    // keycodes far above 128 and type nothing.
    return sym >= 0 && sym < 128 ? sym : 0;
}

// The character reaches the queue only if it is nonzero, the queue has room, and the console's
// handler returns nonzero. Because the full check comes first, a full queue drops the character
// before the console sees it.
static void offerChar(int32_t ch)
{
    if (ch && !keyCharQueueFull() && console.handleChar(ch)) keyCharQueuePut(uint8_t(ch));
}

static void handleKeyEvent(const SDL_KeyboardEvent &ev)
{
    int32_t const down = ev.type == SDL_KEYDOWN;
    uint32_t const sc = uint32_t(ev.keysym.scancode);
    // A scancode past the SDL table is treated as code 0.
    int32_t const code = sc < SDL_KEY_TABLE_SIZE ? sdlKeyToScan[sc] : 0;

    // The character is offered before the key state changes. SDL delivers auto-repeat as further
    // key-downs, so a held key types repeatedly.
    if (down) offerChar(keyPressChar(ev.keysym));

    int32_t const result = console.handleScanCode(code, down);
    // Both 1 (no console) and 2 (the game's key) reach the game's key state.
    if (result > 0) {
        if (down) {
            // The hook sees the first press of a held key, not its repeats.
            if (!keyGetState(code) && keyHook) keyHook(code, 1);
            keySetState(code, 1);
        } else if (code != 0x59) {   // Pause sends no release of its own
            // Releases go through keySetState, which updates keyStatus but queues nothing.
            keySetState(code, 0);
            if (keyHook) keyHook(code, 0);
        }
    } else if (result == -1) {
        // The console's toggle key: the game must not see keys stuck down.
        for (int32_t i = 0; i < 256; i++) {
            // keyStatus is indexed by the remapped code, so the hook receives remapped indices
            // here. These match raw codes only while keyRemap is the identity that
            // engineRegisterCvars sets.
            if (!keyStatus[i]) continue;
            if (keyHook) keyHook(i, 0);
            keyStatus[i] = 0;
        }
    }
}

static void handleTextEvent(const SDL_TextInputEvent &ev)
{
    // SDL's text is UTF-8, and each byte is offered on its own, so a multi-byte character arrives
    // as several bytes above 127.
    uint8_t const toggle = toggleKeyChar();
    // The loop stops at the terminating zero or at the end of the fixed buffer, whichever comes
    // first.
    for (size_t i = 0; i < sizeof ev.text && ev.text[i]; i++) {
        uint8_t const ch = uint8_t(ev.text[i]);
        if (ch != toggle) offerChar(ch);
    }
}

static void handleWindowEvent(const SDL_WindowEvent &ev)
{
    switch (ev.event) {
        // The position is kept for the configuration. The mode list is rebuilt because the window
        // may now sit on another display. A failed display lookup (negative index) keeps the old
        // r_displayindex.
        case SDL_WINDOWEVENT_MOVED: {
            windowPosX = ev.data1;
            windowPosY = ev.data2;
            SDL_Window *window = SDL_GetWindowFromID(ev.windowID);
            int32_t const display = SDL_GetWindowDisplayIndex(window ? window : sdlWindow);
            if (display >= 0) r_displayindex = display;
            modeListBuilt = 0;
            videoGetModes();
            break;
        }
        case SDL_WINDOWEVENT_ENTER: mouseInWindow = 1; break;
        case SDL_WINDOWEVENT_LEAVE: mouseInWindow = 0; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // On losing focus the grab is released but mouseGrabbed stays set, so regaining focus
            // grabs again.
            appActive = ev.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            // The grab follows focus; mouseGrabbed keeps what the game wants back.
            if (mouseGrabbed && mouseEnabled) {
                SDL_bool const on = appActive ? SDL_TRUE : SDL_FALSE;
                if (sdlWindow) inputSystem.setWindowGrab(sdlWindow, on);
                inputSystem.setRelativeMouseMode(on);
            }
            break;
        }
        default: break;
    }
}

// Dead zone and saturation on the 0..10000 scale; a value in neither band is rescaled so
// that full deflection meets the saturation.
static void joyHandleAxis(int32_t axis, int32_t raw)
{
    if (!appActive || axis < 0 || axis >= JoyInfo.numAxes) return;
    int32_t *slot = &JoyInfo.axes[axis];
    *slot = raw;
    // Example: raw 16384 gives 16384*10000/32767 = 5000. With dead zone 1000 and saturation 9000
    // that lies in neither band, so the slot becomes 16384*10000/9000 = 18204. The last branch
    // runs only when |scaled| < sat, so sat is positive there.
    int32_t const scaled = raw * 10000 / 32767;
    int32_t const dead = joyDeadZone[axis];
    int32_t const sat = joySaturation[axis];
    if (-dead < scaled && scaled < dead)
        *slot = 0;
    else if (scaled >= sat)
        *slot = 32767;
    else if (scaled <= -sat)
        *slot = -32767;
    else
        *slot = raw * 10000 / sat;
}

// Angles are in hundredths of a degree clockwise from up; centred or any other value gives -1. A
// game controller has numHats 0, so the range check drops all of its hat events.
static void joyHandleHat(int32_t hat, int32_t value)
{
    if (!appActive || hat < 0 || hat >= JoyInfo.numHats) return;
    int32_t angle;
    switch (value) {
        case SDL_HAT_UP: angle = 0; break;
        case SDL_HAT_RIGHTUP: angle = 4500; break;
        case SDL_HAT_RIGHT: angle = 9000; break;
        case SDL_HAT_RIGHTDOWN: angle = 13500; break;
        case SDL_HAT_DOWN: angle = 18000; break;
        case SDL_HAT_LEFTDOWN: angle = 22500; break;
        case SDL_HAT_LEFT: angle = 27000; break;
        case SDL_HAT_LEFTUP: angle = 31500; break;
        default: angle = -1; break;
    }
    JoyInfo.hats[hat] = angle;
}

static void joyHandleButton(int32_t button, int32_t pressed)
{
    // At most 32 buttons, so every bit stays inside the word.
    if (!appActive || button < 0 || button >= JoyInfo.numButtons || button >= JOY_MAXBUTTONS) return;
    uint32_t const bit = uint32_t(1) << button;
    if (pressed)
        JoyInfo.bits |= bit;
    else
        JoyInfo.bits &= ~bit;
}

// Returns -1 only for SDL_QUIT, which also sets quitRequested. Every other event gives 0.
int32_t sdlHandleInputEvent(const SDL_Event *ev)
{
    switch (ev->type) {
        case SDL_QUIT: quitRequested = 1; return -1;

        // The position is always tracked. Deltas accumulate only while active and grabbed, and
        // mouseReadPos takes them and clears them.
        case SDL_MOUSEMOTION:
            mousePos = {ev->motion.x, ev->motion.y};
            if (appActive && mouseGrabbed) {
                mouseDelta.x += ev->motion.xrel;
                mouseDelta.y += ev->motion.yrel;
            }
            return 0;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int32_t bit;
            switch (ev->button.button) {
                case SDL_BUTTON_LEFT: bit = MOUSE_LEFT; break;
                case SDL_BUTTON_MIDDLE: bit = MOUSE_MIDDLE; break;
                case SDL_BUTTON_RIGHT: bit = MOUSE_RIGHT; break;
                case SDL_BUTTON_X1: bit = MOUSE_EXTRA1; break;
                case SDL_BUTTON_X2: bit = MOUSE_EXTRA2; break;
                default: return 0;
            }
            int32_t const pressed = ev->type == SDL_MOUSEBUTTONDOWN;
            if (pressed)
                mouseButtons |= bit;
            else
                mouseButtons &= ~bit;
            // The left button also drives mouseClickState: a press gives 1 and a release gives 3,
            // which mouseAdvanceClick then steps through.
            if (bit == MOUSE_LEFT) mouseClickState = pressed ? 1 : 3;
            return 0;
        }

        // With a game controller open, raw joystick axis and button events are ignored, so only
        // the controller's own events drive the records.
        case SDL_JOYAXISMOTION:
            if (!JoyInfo.isGameController) joyHandleAxis(ev->jaxis.axis, ev->jaxis.value);
            return 0;
        case SDL_CONTROLLERAXISMOTION: joyHandleAxis(ev->caxis.axis, ev->caxis.value); return 0;

        case SDL_JOYHATMOTION: joyHandleHat(ev->jhat.hat, ev->jhat.value); return 0;

        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (!JoyInfo.isGameController) joyHandleButton(ev->jbutton.button, ev->type == SDL_JOYBUTTONDOWN);
            return 0;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            joyHandleButton(ev->cbutton.button, ev->type == SDL_CONTROLLERBUTTONDOWN);
            return 0;

        default: return 0;
    }
}

int32_t sdlProcessEvents(void)
{
    int32_t result = 0;
    SDL_Event ev;
    // Window, key, text and wheel events are handled here. Every other kind goes to
    // sdlHandleInputEvent, and result takes that call's value each time.
    while (inputSystem.pollEvent(&ev)) {
        switch (ev.type) {
            case SDL_WINDOWEVENT: handleWindowEvent(ev.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: handleKeyEvent(ev.key); break;
            case SDL_TEXTINPUT: handleTextEvent(ev.text); break;
            case SDL_MOUSEWHEEL:
                // A wheel step is held as a button bit until a later handleEvents releases it.
                if (ev.wheel.y > 0) mouseButtons |= MOUSE_WHEELUP;
                if (ev.wheel.y < 0) mouseButtons |= MOUSE_WHEELDOWN;
                break;
            default: result = sdlHandleInputEvent(&ev); break;
        }
    }
    return result;
}

// The release uses the wheelReleasePending flag set since the previous pass, before this pass's
// events can set the wheel bits again. The flag is cleared only afterwards. The clock advances
// once per pass, after the queue is drained.
int32_t handleEvents(void)
{
    // The input-control layer has seen the wheel step: the console scrolls by it, then it
    // is released.
    if (wheelReleasePending && mouseEnabled) {
        console.handleWheel();
        mouseButtons &= ~(MOUSE_WHEELUP | MOUSE_WHEELDOWN);
    }
    int32_t const result = sdlProcessEvents();
    wheelReleasePending = 0;
    timerUpdateClock();
    return result;
}

int32_t keyEventsPending(void)
{
    // SDL_PumpEvents moves pending system events into SDL's queue, then SDL_PeepEvents peeks
    // without removing anything. Only key-downs count; key-ups and text are not looked at.
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0 ? 1 : 0;
}
