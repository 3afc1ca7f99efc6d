// The event pump fed with pushed SDL events: typed characters, key states and the key
// hook, the console's say over keys, mouse, focus and grab.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "input.h"
#include "osd.h"
#include "sdlayer.h"

namespace {

// Each keyHook call is kept as (code, pressed) in call order, and the tests compare whole vectors,
// so an extra, missing or reordered call fails them.
std::vector<std::pair<int32_t, int32_t>> hookCalls;
void recordHook(int32_t code, int32_t pressed) { hookCalls.emplace_back(code, pressed); }

// A console that keeps, toggles or passes on keys as a test says.
int32_t consoleKeyResult = 1, consoleCharResult = -1, wheelCalls;
// Every character offered to the console's character handler, whether the console keeps it or not.
std::vector<int32_t> consoleChars;
// The grave key's code 0x29 answers -1, which the pump takes as the console toggle. Every other
// code answers consoleKeyResult: 0 keeps the key from the game, and 1 or 2 pass it on.
int32_t testScanCode(int32_t code, int32_t) { return code == 0x29 ? -1 : consoleKeyResult; }
// A negative consoleCharResult passes the character through unchanged. Otherwise the result
// replaces it, and 0 means the console took the character.
int32_t testChar(int32_t ch)
{
    consoleChars.push_back(ch);
    return consoleCharResult < 0 ? ch : consoleCharResult;
}
// Counts calls to the console's wheel handler, which the pump makes when it clears pending wheel
// bits.
void testWheel(void) { wheelCalls++; }

std::vector<int> relativeModeCalls;
int              relativeModeResult;
// Replaces SDL's relative mouse mode switch: it records each requested state and answers
// relativeModeResult, where 0 means accepted and -1 means refused.
int              recordRelativeMode(SDL_bool on)
{
    relativeModeCalls.push_back(on);
    return relativeModeResult;
}

class EventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SDL_PushEvent needs the events subsystem; video is brought up with it so window and
        // mouse events have somewhere to go.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_StopTextInput();   // as at start-up: characters come from key events
        // Drops anything SDL queued during start-up or left from an earlier test, so each
        // handleEvents sees only what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        sdlInitKeyTable();
        OSD_Init();
        // An identity remap lets scan codes reach keyStatus and the scan queue unchanged;
        // RemappedKeys alters a single entry from this base.
        for (int32_t i = 0; i < 256; i++) keyRemap[i] = uint8_t(i);
        memset(keyStatus, 0, sizeof keyStatus);
        keyFlushScans();
        keyFlushChars();
        hookCalls.clear();
        keyHook = recordHook;
        consoleKeyResult = 1;
        consoleCharResult = -1;
        consoleChars.clear();
        wheelCalls = 0;
        // The handlers answer as the test globals say; the ones they replace are kept for
        // TearDown.
        const ConsoleKeyHandlers handlers = {testScanCode, testChar, testWheel};
        prevHandlers = eventSetConsoleHandlers(&handlers);
        // Only the relative mouse mode entry is swapped; every other entry of the input system
        // stays as it was.
        InputSystem system = inputSystem;
        system.setRelativeMouseMode = recordRelativeMode;
        prevSystem = inputSetSystem(&system);
        relativeModeCalls.clear();
        relativeModeResult = 0;
        // Resets every pointer and focus global the pump reads, so no test inherits a grab, a held
        // button or a pending quit.
        appActive = 1;
        mouseInWindow = 1;
        mouseButtons = 0;
        mouseDelta = {0, 0};
        mouseEnabled = 0;
        mouseGrabbed = 0;
        quitRequested = 0;
        wheelReleasePending = 0;
    }
    void TearDown() override
    {
        // Puts the real handlers and input system back before SDL is shut down.
        eventSetConsoleHandlers(&prevHandlers);
        inputSetSystem(&prevSystem);
        keyHook = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // The event's state always matches its type. A true repeat marks an auto-repeat press, which
    // the pump queues but does not pass to the key hook.
    static void pushKey(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod, bool down, bool repeat = false)
    {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.repeat = repeat;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = sym;
        ev.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    }
    // SDL_PushEvent takes a non-const pointer, hence the cast; the event is only read.
    static void push(const SDL_Event &ev) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event *>(&ev)), 1); }
    static void pushWindow(uint8_t what, int32_t a = 0, int32_t b = 0)
    {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = what;
        ev.window.data1 = a;
        ev.window.data2 = b;
        push(ev);
    }
    // Drains the character queue until keyGetChar answers 0, so the queue is always empty
    // afterwards, and a character 0 could not be told from the end.
    static std::string typed()
    {
        std::string s;
        while (int32_t c = keyGetChar()) s += char(c);
        return s;
    }

    ConsoleKeyHandlers prevHandlers{};
    InputSystem        prevSystem{};
};

TEST_F(EventsTest, KeyPressesTypeCharacters)
{
    struct Case {
        SDL_Scancode sc;
        SDL_Keycode  sym;
        uint16_t     mod;
        int          ch;   // 0: none
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 'a'},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 'A'},
        {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 'A'},
        {SDL_SCANCODE_A, SDLK_a, KMOD_RSHIFT | KMOD_CAPS, 'a'},   // shift with caps lock: lower case
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 3},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_NUM | KMOD_CAPS, 3},   // lock keys are no modifiers
        {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, 'c'},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, 'C'},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LALT, 'c'},
        {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, '!'},
        {SDL_SCANCODE_0, SDLK_0, KMOD_RSHIFT, ')'},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LSHIFT, '?'},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LSHIFT, ':'},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_LSHIFT, '"'},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, KMOD_LSHIFT, '|'},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LSHIFT, ' '},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_NONE, '='},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_NONE, 0},     // the console toggle key's character
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_LSHIFT, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 13},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 27},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, 8},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 9},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, '7'},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, '0'},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, '.'},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, 0},             // num lock off: a movement key
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM | KMOD_LSHIFT, 0},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, '+'},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_LSHIFT, '/'},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NONE, '*'},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0},
    };
    // Each case is pressed and released within a single pump and then drained by typed(), so no
    // case's characters spill into the next one.
    for (const Case &c : cases) {
        pushKey(c.sc, c.sym, c.mod, true);
        pushKey(c.sc, c.sym, c.mod, false);
        handleEvents();
        EXPECT_EQ(typed(), c.ch ? std::string(1, char(c.ch)) : std::string())
            << SDL_GetScancodeName(c.sc) << " mod " << std::hex << c.mod;
    }
}

// Text input bytes are queued one at a time, multi-byte sequences included; only the backquote,
// the console toggle's character, is dropped.
TEST_F(EventsTest, TextInputQueuesItsBytesButNotTheToggleCharacter)
{
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    strcpy(ev.text.text, "h\xC3\xA9`x");
    push(ev);
    handleEvents();
    EXPECT_EQ(typed(), "h\xC3\xA9x");
}

TEST_F(EventsTest, CharactersReachTheQueueOnlyWhenTheConsoleLetsThemThrough)
{
    consoleCharResult = 0;   // the console takes every character
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    handleEvents();
    EXPECT_EQ(typed(), "");
    EXPECT_EQ(consoleChars, std::vector<int32_t>{'a'});
    EXPECT_EQ(keyStatus[0x1E], 1);   // the key itself still reaches the game
}

TEST_F(EventsTest, FullCharacterQueueDropsCharactersButNotKeys)
{
    // One first press followed by 69 repeats: each repeat is a press and offers its character,
    // while the queue stops at 63.
    for (int i = 0; i < 70; i++) pushKey(SDL_SCANCODE_B, SDLK_b, KMOD_NONE, true, i > 0);
    handleEvents();
    EXPECT_EQ(consoleChars.size(), 63u);   // nothing is even offered once the queue is full
    EXPECT_EQ(typed(), std::string(63, 'b'));
    // The B key's state is still set even though its characters overflowed.
    EXPECT_EQ(keyStatus[0x30], 1);
}

TEST_F(EventsTest, KeyStateQueueAndTheFirstPressHook)
{
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true, true);   // key repeat
    pushKey(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, true);
    handleEvents();
    EXPECT_EQ(keyStatus[0x1E], 1);
    EXPECT_EQ(keyStatus[0x9D], 1);
    // Status and queue both take the code after remapping; here the remap is the identity.
    EXPECT_EQ(keyGetScan(), 0x1E);   // every press is queued, the repeat too
    EXPECT_EQ(keyGetScan(), 0x1E);
    EXPECT_EQ(keyGetScan(), 0x9D);
    EXPECT_EQ(keyGetScan(), 0);

    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, false);
    handleEvents();
    EXPECT_EQ(keyStatus[0x1E], 0);
    EXPECT_EQ(keyGetScan(), 0);   // releases are not queued
    // The hook sees the first press of each key and the release, but not the repeat, which only
    // the scan queue received.
    const std::vector<std::pair<int32_t, int32_t>> want = {{0x1E, 1}, {0x9D, 1}, {0x1E, 0}};
    EXPECT_EQ(hookCalls, want);
}

// The Pause key's release is ignored: its state stays 1 and the hook sees only the press.
TEST_F(EventsTest, PauseHasNoRelease)
{
    pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, true);
    pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, false);
    handleEvents();
    EXPECT_EQ(keyStatus[0x59], 1);
    EXPECT_EQ(hookCalls, (std::vector<std::pair<int32_t, int32_t>>{{0x59, 1}}));
}

// Print Screen has no entry in the key table, so it sets keyStatus[0].
TEST_F(EventsTest, KeysWithoutACodeArriveAsCodeZero)
{
    pushKey(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, true);
    handleEvents();
    EXPECT_EQ(keyStatus[0], 1);
    EXPECT_EQ(keyGetScan(), 0);   // code 0 cannot be told from an empty queue
}

TEST_F(EventsTest, ConsoleToggleKeyReleasesEveryHeldKey)
{
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    pushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, true);
    pushKey(SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT, true);
    handleEvents();
    // Cleared so that only the releases caused by the toggle key remain to be checked.
    hookCalls.clear();
    EXPECT_EQ(typed(), "a");

    pushKey(SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_LSHIFT, true);
    handleEvents();
    for (int i = 0; i < 256; i++) EXPECT_EQ(keyStatus[i], 0) << i;
    // One release per held key, reported in ascending code order for these three keys. The toggle
    // key itself neither reaches keyStatus nor types a character.
    const std::vector<std::pair<int32_t, int32_t>> want = {{0x1E, 0}, {0x2A, 0}, {0xC8, 0}};
    EXPECT_EQ(hookCalls, want);
    EXPECT_EQ(typed(), "");
}

// With consoleKeyResult 0 the console keeps the key entirely: no state, no hook call and no queued
// code.
TEST_F(EventsTest, KeysTheConsoleKeepsDoNotReachTheGame)
{
    consoleKeyResult = 0;
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    handleEvents();
    EXPECT_EQ(keyStatus[0x1E], 0);
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_EQ(keyGetScan(), 0);

    consoleKeyResult = 2;   // the console does not have the keyboard: the game's key
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    handleEvents();
    EXPECT_EQ(keyStatus[0x1E], 1);
}

// The remap moves the A key's press onto code 0x30 for keyStatus and the scan queue.
TEST_F(EventsTest, RemappedKeys)
{
    keyRemap[0x1E] = 0x30;
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    handleEvents();
    EXPECT_EQ(keyStatus[0x30], 1);
    EXPECT_EQ(keyStatus[0x1E], 0);
    EXPECT_EQ(keyGetScan(), 0x30);
    EXPECT_EQ(hookCalls, (std::vector<std::pair<int32_t, int32_t>>{{0x1E, 1}}));   // the hook sees the key itself
}

TEST_F(EventsTest, MouseButtonsWheelAndMotion)
{
    struct Case {
        uint8_t button;
        int32_t bit;
    };
    // Left, right and middle take 1, 2 and 4, X1 takes 8 and X2 takes 0x40; button 6 maps to no
    // bit. mouseClickState is not reset in SetUp, so after the first, left-button case it stays 3.
    const Case cases[] = {{SDL_BUTTON_LEFT, 0x01},   {SDL_BUTTON_MIDDLE, 0x04}, {SDL_BUTTON_RIGHT, 0x02},
                          {SDL_BUTTON_X1, 0x08},     {SDL_BUTTON_X2, 0x40},     {6, 0}};
    for (const Case &c : cases) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = c.button;
        push(ev);
        handleEvents();
        EXPECT_EQ(mouseButtons, c.bit) << int(c.button);
        ev.type = SDL_MOUSEBUTTONUP;
        push(ev);
        handleEvents();
        EXPECT_EQ(mouseButtons, 0) << int(c.button);
        EXPECT_EQ(mouseClickState, 3);   // only the left button's release set it
    }

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    push(wheel);
    wheel.wheel.y = -2;
    push(wheel);
    handleEvents();
    handleEvents();   // the wheel bits stay until the input has been read
    // Wheel up and wheel down set 0x10 and 0x20 respectively, so one pump holding both notches
    // shows 0x30.
    EXPECT_EQ(mouseButtons, 0x30);
    // With the mouse enabled and a release pending, the next pump clears the wheel bits, calls the
    // console's wheel handler once and clears the pending flag.
    mouseEnabled = 1;
    wheelReleasePending = 1;
    handleEvents();
    EXPECT_EQ(mouseButtons, 0);
    EXPECT_EQ(wheelCalls, 1);
    EXPECT_EQ(wheelReleasePending, 0);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    motion.motion.xrel = 3;
    motion.motion.yrel = -4;
    push(motion);
    handleEvents();
    EXPECT_EQ(mousePos.x, 100);
    EXPECT_EQ(mousePos.y, 50);
    EXPECT_EQ(mouseDelta.x, 0);   // not grabbed: no relative motion
    mouseGrabbed = 1;
    push(motion);
    push(motion);
    handleEvents();
    // Relative motion accumulates only while grabbed: two motions of (3, -4) add up to (6, -8).
    EXPECT_EQ(mouseDelta.x, 6);
    EXPECT_EQ(mouseDelta.y, -8);
}

// Losing focus switches relative mode off, recorded as call 0, but leaves mouseGrabbed set.
// Gaining focus switches it back on, recorded as call 1.
TEST_F(EventsTest, FocusTakesTheGrabAlongAndGivesItBack)
{
    mouseEnabled = 1;
    mouseGrabbed = 1;
    pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    handleEvents();
    EXPECT_EQ(appActive, 0);
    EXPECT_EQ(mouseGrabbed, 1);   // still wanted when focus returns
    pushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    handleEvents();
    EXPECT_EQ(appActive, 1);
    EXPECT_EQ(relativeModeCalls, (std::vector<int>{0, 1}));

    mouseGrabbed = 0;   // not grabbed: focus changes leave the pointer alone
    pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    handleEvents();
    // Neither focus change made a relative mode call.
    EXPECT_EQ(relativeModeCalls.size(), 2u);

    // Leaving and entering the window only flips mouseInWindow.
    pushWindow(SDL_WINDOWEVENT_LEAVE);
    handleEvents();
    EXPECT_EQ(mouseInWindow, 0);
    pushWindow(SDL_WINDOWEVENT_ENTER);
    handleEvents();
    EXPECT_EQ(mouseInWindow, 1);
}

TEST_F(EventsTest, GrabFollowsWhatSdlAccepts)
{
    mouseEnabled = 1;
    mouseDelta = {5, 5};
    // The refused request still counts as call 1, and mouseDelta is cleared at 5 even though the
    // grab fails.
    relativeModeResult = -1;   // refused: the grab state stays
    mouseGrabInput(1);
    EXPECT_EQ(mouseGrabbed, 0);
    EXPECT_EQ(mouseDelta.x, 0);
    relativeModeResult = 0;
    mouseGrabInput(1);
    EXPECT_EQ(mouseGrabbed, 1);
    mouseGrabInput(1);   // no change: SDL is not asked again
    EXPECT_EQ(relativeModeCalls.size(), 2u);

    appActive = 0;   // inactive: only wished, applied when focus returns
    mouseGrabInput(0);
    EXPECT_EQ(mouseGrabbed, 0);
    // No relative mode call is made while inactive; only mouseGrabbed changes.
    EXPECT_EQ(relativeModeCalls.size(), 2u);

    appActive = 1;
    // Value 1 grabs and sets mouseGrabWanted; 2 keeps the grab; 0 releases the grab and clears the
    // wish.
    mouseLockToWindow(1);
    EXPECT_EQ(mouseGrabbed, 1);
    EXPECT_EQ(mouseGrabWanted, 1);
    mouseLockToWindow(2);   // bit 1: cursor only
    EXPECT_EQ(mouseGrabbed, 1);
    mouseLockToWindow(0);
    EXPECT_EQ(mouseGrabbed, 0);
    EXPECT_EQ(mouseGrabWanted, 0);
    // SetUp leaves mouseGrabWanted alone, so it is set back to 1 here for the tests that follow.
    mouseGrabWanted = 1;
}

TEST_F(EventsTest, QuitRequest)
{
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    push(ev);
    // The pump that sees SDL_QUIT answers -1 and sets quitRequested. The next pump, with an empty
    // queue, answers 0.
    EXPECT_EQ(handleEvents(), -1);
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(handleEvents(), 0);
}

TEST_F(EventsTest, KeyEventsPendingPeeksOnly)
{
    EXPECT_EQ(keyEventsPending(), 0);
    pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    // A second call still answers 1, so peeking consumed nothing; only handleEvents takes the
    // event.
    EXPECT_EQ(keyEventsPending(), 1);
    EXPECT_EQ(keyEventsPending(), 1);
    handleEvents();
    EXPECT_EQ(keyEventsPending(), 0);
}

}  // namespace
