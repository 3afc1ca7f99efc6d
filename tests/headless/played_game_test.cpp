// played_game_test.cpp: the program played as a player plays it, on the synthetic episode with
// its sound going to a file, watching what a player sees and hears rather than the state's
// hash. One game of level 1: the water ambience, a pickup's sound and tint, the look keys,
// the next and previous weapon keys, and a creature's blows with their tint and the pain
// sound. A status message on a 5:4 screen, read back from the frame against the font. One
// stay at the main menu: left idle it plays its demo, and each of K, Escape, Return and Space
// ends the demo and brings the menu back. One trip through the travel map with the video mode
// and the view size changed on either side of it, and the in-game menu opened and left: the
// view is drawn in the game's window of the new frame. One game named in a slot, with the
// load and new-game screens opened from the in-game menu and left with Escape: the game goes on
// saving into its slot, which holds level 2 once level 2 starts.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gamecvars.h"
#include "gameglobals.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "childtest.h"
#include "demofile.h"
#include "levelstate.h"
#include "mainmenu.h"
#include "osd.h"
#include "palfx.h"
#include "player.h"
#include "render_loops.h"
#include "screentext.h"
#include "sound.h"
#include "render_view.h"
#include "saveslots.h"
#include "status.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "viewwindow.h"
#include "world.h"

namespace {

constexpr const char *kGameChild = "PlayedGameChild.PlaysLevelOne";
constexpr const char *kMenuChild = "PlayedGameChild.LeavesTheMenuIdle";
constexpr const char *kViewChild = "PlayedGameChild.ChangesTheViewAroundTheMap";

// The static sound a loaded sound number is, "none" for none.
std::string soundName(int32_t number)
{
    for (int32_t i = 0; i < kStaticSoundCount; i++)
        if (number >= 0 && StaticSounds[i] == number) return kStaticSoundNames[i];
    return "none";
}

// The sounds the channels were given mixer voices for, since the last look: a start shows as
// a new voice handle, start time or sound on the channel, with a voice the mixer plays.
struct ChannelWatch {
    struct Seen {
        int32_t voice = 0, started = 0, sound = -1;
        bool    operator!=(const Seen &o) const { return voice != o.voice || started != o.started || sound != o.sound; }
    };
    Seen seen[kSoundChannels];
    // The sounds that started anew on the channels from firstChannel on.
    std::set<std::string> startedNow(int32_t firstChannel)
    {
        std::set<std::string> names;
        for (int32_t c = firstChannel; c < kSoundChannels; c++) {
            const SoundChannel &ch  = soundChannels[c];
            const Seen          now = {ch.voice.load(), ch.started, ch.sound};
            if (now.voice > 0 && now != seen[c]) names.insert(soundName(ch.sound));
            seen[c] = now;
        }
        return names;
    }
    // The wanted sound when it is among those that started, else what started ("none").
    std::string heard(int32_t firstChannel, const std::string &wanted)
    {
        const std::set<std::string> names = startedNow(firstChannel);
        if (names.count(wanted)) return wanted;
        std::string all;
        for (const std::string &n : names) all += (all.empty() ? "" : ",") + n;
        return all.empty() ? "none" : all;
    }
};

// --- the game of level 1 ---------------------------------------------------------------------

enum Phase { kWalk, kRest, kLookUp, kLookDown, kCheat, kNext, kPrevious, kTurnWest, kBack, kSummon, kHurt, kDone };

struct LevelOneScript {
    headless::ProbeLog log;
    Phase              phase = kWalk;
    int32_t            since = 0;   // the tic the phase began
    int32_t            health = 0;
    int32_t            startX = 0, startY = 0;
    ChannelWatch       sounds;

    void next(Phase p, int32_t tic)
    {
        phase = p;
        since = tic;
    }
    // A key held for a few tics, as a finger presses it.
    int32_t held = -1, heldUntil = 0;
    void    press(int32_t scancode, int32_t tic)
    {
        gameRunKey(scancode, true);
        held      = scancode;
        heldUntil = tic + 3;
    }
    // What the weapon machine settled on: the weapon once no change is pending.
    static int32_t settledWeapon(void)
    {
        const PlayerRecord &p = PlayerList[nLocalPlayerNum];
        return p.pendingWeapon == -1 && p.weaponState == 1 ? p.weapon : -3;
    }

    void onTic(int32_t tic)
    {
        const PlayerRecord &p      = PlayerList[nLocalPlayerNum];
        const int32_t       waited = tic - since;
        if (held >= 0 && tic >= heldUntil) {
            gameRunKey(held, false);
            held = -1;
        }
        switch (phase) {
        case kWalk:   // forward, east, over the pistol rounds one room along
            if (tic == 1) {
                const SpriteRecord &me = sprites[p.sprite];
                startX = me.x, startY = me.y;
                log.note("ambience", nAmbientChannel >= 0 ? soundName(soundChannels[nAmbientChannel].sound) : "none");
                sounds.startedNow(0);
                gameRunKey(SDL_SCANCODE_W, true);
            }
            if (p.ammo[1] > 0) {
                log.note("pickup.sound", sounds.heard(0, "ammo"));
                log.note("pickup.green", nTintGreen);
                gameRunKey(SDL_SCANCODE_W, false);
                next(kRest, tic);
            } else if (waited > 300) {
                log.note("pickup.sound", "no-pickup");
                next(kRest, tic);
            }
            break;
        case kRest:   // standing still, so the look keys are not undone by the walk
            if (waited == 45) {
                gameRunKey(SDL_SCANCODE_PAGEUP, true);
                next(kLookUp, tic);
            }
            break;
        case kLookUp:
            if (waited == 30) {
                gameRunKey(SDL_SCANCODE_PAGEUP, false);
                log.note("look.up", p.horizon >> 16);
                gameRunKey(SDL_SCANCODE_PAGEDOWN, true);
                next(kLookDown, tic);
            }
            break;
        case kLookDown:
            if (waited == 50) {
                gameRunKey(SDL_SCANCODE_PAGEDOWN, false);
                log.note("look.down", p.horizon >> 16);
                gameRunType("vormzul");   // all weapons
                next(kCheat, tic);
            }
            break;
        case kCheat:
            if (nPlayerWeaponBits[nLocalPlayerNum] == -1 && settledWeapon() == 0) {
                press(SDL_SCANCODE_APOSTROPHE, tic);   // next weapon
                next(kNext, tic);
            } else if (waited > 120) {
                log.note("weapon.next", "no-cheat");
                next(kSummon, tic);
            }
            break;
        case kNext:
            if (waited > 4 && settledWeapon() >= 0) {
                log.note("weapon.next", settledWeapon());
                press(SDL_SCANCODE_SEMICOLON, tic);   // previous weapon
                next(kPrevious, tic);
            } else if (waited > 120) {
                log.note("weapon.next", "unchanged");
                next(kSummon, tic);
            }
            break;
        case kPrevious:
            if (waited > 4 && settledWeapon() >= 0) log.note("weapon.previous", settledWeapon());
            else if (waited > 120) log.note("weapon.previous", "unchanged");
            else break;
            gameRunKey(SDL_SCANCODE_LEFT, true);
            next(kTurnWest, tic);
            break;
        case kTurnWest:   // back to the start room, the dead end of the hall, facing its wall
            if (std::abs(sprites[p.sprite].ang - 1024) < 40 || waited > 200) {
                gameRunKey(SDL_SCANCODE_LEFT, false);
                gameRunKey(SDL_SCANCODE_W, true);
                next(kBack, tic);
            }
            break;
        case kBack: {
            const SpriteRecord &me = sprites[p.sprite];
            if (std::abs(me.x - startX) + std::abs(me.y - startY) < 400 || waited > 300) {
                gameRunKey(SDL_SCANCODE_W, false);
                next(kSummon, tic);
            }
            break;
        }
        case kSummon:   // a rex at the player's feet, through the typed command line
            if (waited < 30) break;   // standing still first
            gameRunType("prane");
            gameRunType("creature 6\r");
            health = p.health;
            sounds.startedNow(1);
            next(kHurt, tic);
            break;
        case kHurt: {
            // A few steps on, in front of it (it faces the way the player faced), so it sees
            // the player and comes, throwing the player against the wall, not into water.
            if (waited == 40) gameRunKey(SDL_SCANCODE_W, true);
            if (waited == 48) gameRunKey(SDL_SCANCODE_W, false);
            const std::string pain = sounds.heard(1, "jon_hit3");
            if (p.health < health && !log.noted("hurt.lost")) {
                log.note("hurt.lost", health - p.health);
                log.note("hurt.red", nTintRed);
            }
            health = p.health;
            if (pain == "jon_hit3") {
                log.note("pain.sound", pain);
                next(kDone, tic);
            } else if (p.health <= 0 || waited > 2000) {
                log.note("pain.sound", p.health <= 0 ? "died-first" : "none");
                next(kDone, tic);
            }
            break;
        }
        case kDone: gameRunQuit(); break;
        }
    }
};

// The children run only in the game processes the tests below start.
class PlayedGameChild : public testing::Test {};

CHILD_TEST_F(PlayedGameChild, PlaysLevelOne, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static LevelOneScript run;
    GameRunScript         script;
    script.onTic          = [](int32_t tic) { run.onTic(tic); };
    script.quitAfterTics  = 4000;
    runGameInThisProcess({"-j", spec, "-quick", "-1"}, script);
}

struct Expected {
    const char *what;
    const char *value;
};

TEST(PlayedGame, APlayerSeesAndHearsLevelOne)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    root.write("game/.keep", std::string());
    const headless::ProbeRun run = headless::runProbe(root.path() + "/game", kGameChild, episode, true);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    // Level 1's rooms take their water sound from the pool's current; the pistol rounds play
    // "ammo" on the local channel and tint green by 64; Look_Up stops at 180, Look_Down at 4;
    // with every weapon held the next weapon after the sword is the pistol and the one before
    // it the sword again; the rex's blows hurt, tint red by the health lost, and the fourth
    // blow that makes the player flinch is heard.
    const Expected kExpected[] = {
        {"ambience", "amb_watr"}, {"pickup.sound", "ammo"}, {"pickup.green", "64"},   {"look.up", "180"},
        {"look.down", "4"},       {"weapon.next", "1"},     {"weapon.previous", "0"}, {"pain.sound", "jon_hit3"},
    };
    std::string seen;   // what the run saw, for the messages
    for (const std::string &l : run.lines) seen += l + "\n";
    for (const Expected &e : kExpected) {
        const auto it = run.seen.find(e.what);
        ASSERT_NE(it, run.seen.end()) << e.what << " was not seen\n" << seen << run.log;
        EXPECT_EQ(it->second, e.value) << e.what << "\n" << seen;
    }
    ASSERT_TRUE(run.seen.count("hurt.lost")) << seen;
    EXPECT_GT(std::stoi(run.seen.at("hurt.lost")), 0);
    EXPECT_EQ(run.seen.at("hurt.red"), run.seen.at("hurt.lost")) << "the red tint is the damage taken";
}

// --- a status message on a screen narrower than 4:3 ------------------------------------------

// On a 5:4 screen the 320x200 layout of the small font spans the whole screen: xdim / 320
// pixels a unit across and ydim / 200 rows a unit down, the layout's origin half a pixel into
// the screen's corner. The status message starts at the corner, one 8 x 8 cell a character.
// Each texel of each character's cell is read back at the middle of the pixels it covers.
struct MessageScript {
    headless::ProbeLog log;
    int32_t            shownPumps = 0;
    bool               pressed = false, read = false;

    void onTic(int32_t tic)
    {
        if (tic == 20) gameRunKey(SDL_SCANCODE_U, true);   // the mouse-aiming toggle
        if (tic == 23) gameRunKey(SDL_SCANCODE_U, false);
        if (tic > 400) gameRunQuit();   // the message never came
    }
    void onPump(void)
    {
        if (read) return;
        if (nStatusMessageTime <= 0 || strncmp(szStatusMessage, "Mouse aiming", 12) != 0) return;
        if (++shownPumps < 4) return;   // frames with the message have been drawn
        read = true;
        readMessage();
        gameRunQuit();
    }
    void readMessage(void)
    {
        log.note("screen", std::to_string(xdim) + "x" + std::to_string(ydim));
        log.note("message", szStatusMessage);
        const uint8_t *font = tileData[kSmallFontTile];
        if (!font || tileSizes[kSmallFontTile].width != 128 || tileSizes[kSmallFontTile].height != 128) {
            log.note("font", "missing");
            return;
        }
        const uint8_t *shades = classicShadeTable(0, 0, 0);
        // The font is drawn in one colour: where a cell is clear, that colour is not expected.
        uint8_t fontInk = 255;
        for (int32_t t = 0; t < 128 * 128 && fontInk == 255; t++) fontInk = font[t];
        const double   unitX = xdim / 320.0, unitY = ydim / 200.0;
        int32_t        ink = 0, inkRight = 0, clear = 0, clearInked = 0;
        videoBeginDrawing();
        for (int32_t i = 0; szStatusMessage[i]; i++) {
            const uint8_t c = uint8_t(szStatusMessage[i]);
            for (int32_t u = 0; u < 8; u++)
                for (int32_t v = 0; v < 8; v++) {
                    const int32_t x = int32_t(0.5 + unitX * (8 * i + u + 0.5));
                    const int32_t y = int32_t(0.5 + unitY * (v + 0.5));
                    if (x >= xdim || y >= ydim) continue;
                    const uint8_t texel = font[((c % 16) * 8 + u) * 128 + (c / 16) * 8 + v];
                    const uint8_t shown = frameBuffer[size_t(y) * size_t(bytesPerLine) + size_t(x)];
                    if (texel != 255) {
                        ink++;
                        inkRight += shown == shades[texel];
                    } else {
                        clear++;
                        clearInked += shown == shades[fontInk];
                    }
                }
        }
        videoEndDrawing();
        log.note("ink", ink);
        log.note("ink.right", inkRight);
        log.note("clear", clear);
        log.note("clear.inked", clearInked);
    }
};

CHILD_TEST_F(PlayedGameChild, ShowsAStatusMessage, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static MessageScript run;
    GameRunScript        script;
    script.onTic          = [](int32_t tic) { run.onTic(tic); };
    script.onPump         = [] { run.onPump(); };
    script.quitAfterTics  = 600;
    runGameInThisProcess({"-j", spec, "-quick", "-1"}, script);
}

TEST(PlayedGame, AStatusMessageReadsRightOnA5To4Screen)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    root.write("game/.keep", std::string());
    const headless::ProbeRun run =
        headless::runProbe(root.path() + "/game", "PlayedGameChild.ShowsAStatusMessage", episode, false, 1280, 1024);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    std::string seen;
    for (const std::string &l : run.lines) seen += l + "\n";
    ASSERT_TRUE(run.seen.count("ink")) << "the message was not read\n" << seen << run.log;
    EXPECT_EQ(run.seen.at("screen"), "1280x1024") << seen;
    EXPECT_TRUE(run.seen.at("message") == "Mouse aiming ON" || run.seen.at("message") == "Mouse aiming OFF") << seen;
    // Every inked texel of every character shows in the font's colour, and the clear ones
    // (where the 3D view shows through) hardly ever do.
    const int32_t ink = std::stoi(run.seen.at("ink")), clear = std::stoi(run.seen.at("clear"));
    EXPECT_GT(ink, 40) << seen;
    EXPECT_EQ(std::stoi(run.seen.at("ink.right")), ink) << seen;
    EXPECT_LT(std::stoi(run.seen.at("clear.inked")) * 20, clear) << seen;
}

// --- a typed code before any other letter ----------------------------------------------------

// The first letters typed in a game are a code: the game takes it at once, as it would any
// time later (its message shows), with no wrong letter typed before to wake the matcher.
struct FirstCodeScript {
    headless::ProbeLog log;
    bool               typed = false;

    void onTic(int32_t tic)
    {
        if (tic == 30 && !typed) {
            typed = true;
            gameRunType("vormsune");
        }
        if (tic == 90) {
            log.note("message", nStatusMessageTime > 0 ? szStatusMessage : "none");
            gameRunQuit();
        }
    }
};

CHILD_TEST_F(PlayedGameChild, TypesACodeFirst, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static FirstCodeScript run;
    GameRunScript          script;
    script.onTic         = [](int32_t tic) { run.onTic(tic); };
    script.quitAfterTics = 600;
    runGameInThisProcess({"-j", spec, "-quick", "-1"}, script);
}

TEST(PlayedGame, ACodeTypedFirstIsTaken)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    root.write("game/.keep", std::string());
    const headless::ProbeRun run = headless::runProbe(root.path() + "/game", "PlayedGameChild.TypesACodeFirst", episode, false);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    ASSERT_TRUE(run.seen.count("message")) << run.log;
    EXPECT_EQ(run.seen.at("message"), "FLASHES TOGGLED");
}

// --- the idle menu and its demo -------------------------------------------------------------

struct DemoKey {
    const char *name;
    int32_t     scancode;
    const char *text;   // what the key types as text ("" where its press is the character)
};
constexpr DemoKey kDemoKeys[] = {{"k", SDL_SCANCODE_K, "k"},
                                 {"escape", SDL_SCANCODE_ESCAPE, ""},
                                 {"return", SDL_SCANCODE_RETURN, ""},
                                 {"space", SDL_SCANCODE_SPACE, " "}};
constexpr int32_t kKeyAfterTics = 30;   // of the demo

struct MenuScript {
    headless::ProbeLog log;
    size_t             key = 0;
    enum { kIdle, kDemo, kPressed, kEnded } state = kIdle;
    int32_t tics = 0, demoStart = 0, pressedAt = 0;

    void onTic(int32_t tic)
    {
        tics = tic + 1;
        if (state == kDemo && tic - demoStart == kKeyAfterTics) {
            // As a keyboard types it: the press, the character, the release.
            const DemoKey &k = kDemoKeys[key];
            gameRunKey(k.scancode, true);
            if (k.text[0] && SDL_IsTextInputActive()) gameRunType(k.text);
            gameRunKey(k.scancode, false);
            pressedAt = tics;
            state     = kPressed;
        }
    }
    void onPump(void)
    {
        if (key >= sizeof kDemoKeys / sizeof kDemoKeys[0]) {
            gameRunQuit();
            return;
        }
        const std::string name = std::string("demo.") + kDemoKeys[key].name;
        switch (state) {
        case kIdle:
            if (bMenuDemo) {
                demoStart = tics;
                state     = kDemo;
            }
            break;
        case kDemo: break;
        case kPressed:
            if (!bMenuDemo && !bDemoPlayback) {
                log.note(name + ".tics", tics - pressedAt);
                state = kEnded;
            } else if (tics - pressedAt > 200) {
                log.note(name + ".tics", "still-playing");
                state = kEnded;
            }
            break;
        case kEnded:
            // The menu is back when its pictures grow in again.
            if (nMenuZoom > 0 && nMenuZoom < 65536) {
                log.note(name + ".menu", "back");
                key++;
                state = kIdle;
            }
            break;
        }
    }
};

CHILD_TEST_F(PlayedGameChild, LeavesTheMenuIdle, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static MenuScript run;
    GameRunScript     script;
    script.onTic          = [](int32_t tic) { run.onTic(tic); };
    script.onPump         = [] { run.onPump(); };
    script.quitAfterPumps = 20000;
    runGameInThisProcess({"-j", spec, "-quick"}, script);
}

// A game of level 1 recorded with no key pressed: the player stands at the start for 20
// seconds, far from the level's end, so only a key can end its playback soon.
CHILD_TEST_F(PlayedGameChild, RecordsAStillGame, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    GameRunScript script;
    script.quitAfterTics = 600;
    runGameInThisProcess({"-j", spec, "-quick", "-record", "-1"}, script);
}

TEST(PlayedGame, AKeyEndsTheMenuDemoAndTheMenuReturns)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    root.write("record/.keep", std::string());
    const headless::ProbeRun recorded =
        headless::runProbe(root.path() + "/record", "PlayedGameChild.RecordsAStillGame", episode, false);
    ASSERT_TRUE(WIFEXITED(recorded.status) && WEXITSTATUS(recorded.status) == 0) << recorded.log;
    const std::string demo = readFileText(root.path() + "/record/DATA.VCR");
    ASSERT_GT(demo.size(), 75u + 36u * 300u) << "a demo of 20 seconds";
    root.write("menu/DEMO.VCR", demo);
    const headless::ProbeRun run = headless::runProbe(root.path() + "/menu", kMenuChild, episode, true);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    for (const DemoKey &k : kDemoKeys) {
        const std::string name = std::string("demo.") + k.name;
        ASSERT_TRUE(run.seen.count(name + ".tics")) << name << ": the demo never started\n" << run.log;
        // The key is read in the pass after it was typed, before that pass reads a record: the
        // demo runs no tic after the rest of the pass it was typed in (4 tics a pass at most).
        const std::string after = run.seen.at(name + ".tics");
        EXPECT_TRUE(after != "still-playing" && std::stoi(after) <= 3) << name << ": the demo went on " << after;
        EXPECT_EQ(run.seen.count(name + ".menu") ? run.seen.at(name + ".menu") : "", "back") << name;
    }
}

// --- the view window around the travel map ---------------------------------------------------

// Level 1 in a 1000x750 frame with the view made smaller twice (keypad minus), walked to its
// exit and the travel map confirmed with Enter; in level 2 a 640x480 frame (typed commands go
// through the console's run queue, as its Enter sends them), the view enlarged with keypad plus
// until the status bar hides, then Escape opens the menu and Escape goes back to the game,
// which then draws 30 tics.
struct ViewScript {
    headless::ProbeLog log;
    enum State { kStart, kBigMode, kShrink, kWalk, kSmallMode, kEnlarge, kOpenMenu, kInMenu, kBack, kDone };
    State   state = kStart;
    int32_t pumps = 0, since = 0;   // pumps in all, and the pump the state began
    int32_t tics = 0, ticsBack = 0;
    int32_t heldKey = -1, releaseAt = 0;

    void go(State s)
    {
        state = s;
        since = pumps;
    }
    // A key held for three pumps, as a finger presses it; one key at a time.
    void tap(int32_t scancode)
    {
        gameRunKey(scancode, true);
        heldKey   = scancode;
        releaseAt = pumps + 3;
        since     = pumps;
    }
    static std::string window(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        return std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2);
    }
    static std::string rendererWindow(void) { return window(viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2); }
    static std::string gameWindow(void) { return window(nViewX1, nViewY1, nViewX2, nViewY2); }
    void fail(const char *what)
    {
        log.note("stuck", what);
        gameRunQuit();
        go(kDone);
    }

    void onTic(int32_t) { tics++; }
    void onPump(void)
    {
        pumps++;
        if (heldKey >= 0) {
            if (pumps >= releaseAt) {
                gameRunKey(heldKey, false);
                heldKey = -1;
            }
            return;
        }
        const int32_t waited = pumps - since;
        switch (state) {
        case kStart:
            if (nCurrentLevel == 1 && tics > 5) {
                OSD_SubmitLine("vidmode 1000 750 8 0");
                go(kBigMode);
            }
            break;
        case kBigMode:
            if (xdim == 1000 && ydim == 750) go(kShrink);
            else if (waited > 100) fail("vidmode 1000 750");
            break;
        case kShrink:
            if (nScreenSize >= 2) {
                log.note("level1.window", rendererWindow());
                go(kWalk);
            } else if (waited > 5) {
                tap(SDL_SCANCODE_KP_MINUS);
            } else if (pumps > 400) {
                fail("keypad minus");
            }
            break;
        case kWalk:   // the walker steers to the exit; Enter until the map lets level 2 start
            if (nCurrentLevel == 2) {
                log.note("map.window", rendererWindow());
                go(kSmallMode);
            } else if (nNextLevel == 2 && waited > 20) {
                tap(SDL_SCANCODE_RETURN);
            }
            break;
        case kSmallMode:
            if (waited == 10) OSD_SubmitLine("vidmode 640 480 8 0");
            if (xdim == 640 && ydim == 480) {
                log.note("level2.window", rendererWindow());
                go(kEnlarge);
            } else if (waited > 110) {
                fail("vidmode 640 480");
            }
            break;
        case kEnlarge:
            if (nScreenSize == 0 && bFullScreenView) go(kOpenMenu);
            else if (waited > 5) tap(SDL_SCANCODE_KP_PLUS);
            if (pumps - since > 200) fail("keypad plus");
            break;
        case kOpenMenu:
            if (waited > 5) {
                tap(SDL_SCANCODE_ESCAPE);
                go(kInMenu);
            }
            break;
        case kInMenu:   // the menu is up once its pictures have grown in
            if (nMenuZoom == 65536 && waited > 20) {
                tap(SDL_SCANCODE_ESCAPE);
                ticsBack = tics;
                go(kBack);
            } else if (waited > 300) {
                fail("the menu");
            }
            break;
        case kBack:
            if (tics - ticsBack >= 30) {
                log.note("frame", std::to_string(xdim) + "x" + std::to_string(ydim));
                log.note("window", rendererWindow());
                log.note("game.window", gameWindow());
                gameRunQuit();
                go(kDone);
            } else if (waited > 600) {
                fail("back in the game");
            }
            break;
        case kDone: break;
        }
    }
};

CHILD_TEST_F(PlayedGameChild, ChangesTheViewAroundTheMap, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static ViewScript run;
    GameRunScript     script;
    script.onTic          = [](int32_t tic) { run.onTic(tic); };
    script.onPump         = [] { run.onPump(); };
    script.walkToExit     = true;
    script.quitAfterPumps = 20000;
    runGameInThisProcess({"-j", spec, "-quick", "-1"}, script);
}

TEST(PlayedGame, TheViewKeepsItsWindowAcrossTheMapModesAndTheMenu)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    root.write("game/.keep", std::string());
    const headless::ProbeRun run = headless::runProbe(root.path() + "/game", kViewChild, episode, false);
    std::string seen;   // what the run saw, for the messages
    for (const std::string &l : run.lines) seen += l + "\n";
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << seen << run.log;
    ASSERT_FALSE(run.seen.count("stuck")) << seen << run.log;
    // Two steps smaller in 1000x750: a border of 100 columns, 900x675 in the middle; the map
    // puts it back. Two steps smaller in 640x480: 576x432. Enlarged to the end: the whole frame,
    // and the menu gives back the window it found, the game's.
    const Expected kExpected[] = {
        {"level1.window", "50 38 949 712"}, {"map.window", "50 38 949 712"}, {"level2.window", "32 24 607 455"},
        {"frame", "640x480"},               {"window", "0 0 639 479"},       {"game.window", "0 0 639 479"},
    };
    for (const Expected &e : kExpected) {
        const auto it = run.seen.find(e.what);
        ASSERT_NE(it, run.seen.end()) << e.what << " was not seen\n" << seen << run.log;
        EXPECT_EQ(it->second, e.value) << e.what << "\n" << seen;
    }
}

// --- slot screens cancelled in a running game ---------------------------------------------

// A new game named "AB" in slot 0 from the main menu; in level 1 Escape opens the menu, L and
// Enter the load screen, Escape leaves it; N and Enter the new-game screen, Escape leaves it;
// Escape goes back to the game, which walks to the exit (Enter through the travel map). The
// slot's level byte is read at the start of level 1 and of level 2.
struct SlotScript {
    headless::ProbeLog log;
    enum State { kMenu, kNewScreen, kName, kLevelOne, kInMenu, kLoadEntry, kLoadScreen, kMenuAgain, kNewEntry,
                 kNewScreenInGame, kMenuLast, kWalk, kDone };
    State   state = kMenu;
    int32_t pumps = 0, since = 0, tics = 0;
    int32_t heldKey = -1, releaseAt = 0;

    void go(State s)
    {
        state = s;
        since = pumps;
    }
    void tap(int32_t scancode, State next)
    {
        gameRunKey(scancode, true);
        heldKey   = scancode;
        releaseAt = pumps + 3;
        go(next);
    }
    static std::string slotLevel(void)
    {
        std::ifstream     in(SlotFilePath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.size() == size_t(kSlotFileSize) ? std::to_string(uint8_t(bytes[kSlotHeaderSize])) : "no file";
    }
    void fail(const char *what)
    {
        log.note("stuck", what);
        gameRunQuit();
        go(kDone);
    }
    static bool menuUp(void) { return nMenuZoom == 65536; }

    void onTic(int32_t) { tics++; }
    void onPump(void)
    {
        pumps++;
        if (heldKey >= 0) {
            if (pumps >= releaseAt) {
                gameRunKey(heldKey, false);
                heldKey = -1;
            }
            return;
        }
        const int32_t waited = pumps - since;
        if (state != kDone && pumps > 15000) fail("too long");
        switch (state) {
        case kMenu:
            if (menuUp() && waited > 20) tap(SDL_SCANCODE_RETURN, kNewScreen);
            break;
        case kNewScreen:
            if (waited > 20) {
                gameRunType("AB");
                go(kName);
            }
            break;
        case kName:
            if (waited > 10) tap(SDL_SCANCODE_RETURN, kLevelOne);
            break;
        case kLevelOne:
            if (nCurrentLevel == 1 && tics > 3) {
                log.note("level1.slot", slotLevel());
                log.note("level1.saveslot", nSaveSlot);
                tap(SDL_SCANCODE_ESCAPE, kInMenu);
            } else if (waited > 600) {
                fail("level 1");
            }
            break;
        case kInMenu:
            if (menuUp() && waited > 20) tap(SDL_SCANCODE_L, kLoadEntry);
            else if (waited > 300) fail("the in-game menu");
            break;
        case kLoadEntry:
            if (waited > 10) tap(SDL_SCANCODE_RETURN, kLoadScreen);
            break;
        case kLoadScreen:   // the load screen draws no entry pictures: the menu's zoom stays
            if (waited > 20) tap(SDL_SCANCODE_ESCAPE, kMenuAgain);
            break;
        case kMenuAgain:
            if (menuUp() && waited > 20) tap(SDL_SCANCODE_N, kNewEntry);
            else if (waited > 300) fail("the menu after the load screen");
            break;
        case kNewEntry:
            if (waited > 10) tap(SDL_SCANCODE_RETURN, kNewScreenInGame);
            break;
        case kNewScreenInGame:
            if (waited > 20) tap(SDL_SCANCODE_ESCAPE, kMenuLast);
            break;
        case kMenuLast:
            if (menuUp() && waited > 20) {
                log.note("menu.saveslot", nSaveSlot);
                tap(SDL_SCANCODE_ESCAPE, kWalk);
            } else if (waited > 300) {
                fail("the menu after the new-game screen");
            }
            break;
        case kWalk:   // the walker steers to the exit; Enter until the map lets level 2 start
            if (nCurrentLevel == 2) {
                log.note("level2.slot", slotLevel());
                gameRunQuit();
                go(kDone);
            } else if (nNextLevel == 2 && waited > 20) {
                tap(SDL_SCANCODE_RETURN, kWalk);
            }
            break;
        case kDone: break;
        }
    }
};

CHILD_TEST_F(PlayedGameChild, CancelsSlotScreensInAGame, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static SlotScript run;
    GameRunScript     script;
    script.onTic          = [](int32_t tic) { run.onTic(tic); };
    script.onPump         = [] { run.onPump(); };
    script.walkToExit     = true;
    script.quitAfterPumps = 20000;
    runGameInThisProcess({"-j", spec, "-quick"}, script);
}

TEST(PlayedGame, ACancelledSlotScreenLeavesTheGameSavingInItsSlot)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    root.write("game/.keep", std::string());
    const headless::ProbeRun run =
        headless::runProbe(root.path() + "/game", "PlayedGameChild.CancelsSlotScreensInAGame", episode, false);
    std::string seen;
    for (const std::string &l : run.lines) seen += l + "\n";
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << seen << run.log;
    ASSERT_FALSE(run.seen.count("stuck")) << seen << run.log;
    const Expected kExpected[] = {
        {"level1.slot", "1"}, {"level1.saveslot", "0"}, {"menu.saveslot", "0"}, {"level2.slot", "2"},
    };
    for (const Expected &e : kExpected) {
        const auto it = run.seen.find(e.what);
        ASSERT_NE(it, run.seen.end()) << e.what << " was not seen\n" << seen << run.log;
        EXPECT_EQ(it->second, e.value) << e.what << "\n" << seen;
    }
}

}  // namespace
