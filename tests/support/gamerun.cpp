// gamerun.cpp: see gamerun.h.
#include "gamerun.h"

#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>
#include <unistd.h>

#include "app.h"
#include "control.h"
#include "demofile.h"
#include "gameglobals.h"
#include "gamekit.h"
#include "gametic.h"
#include "gameclock.h"
#include "gameflow.h"
#include "mainmenu.h"
#include "status.h"
#include "input.h"
#include "player.h"
#include "world.h"
#include "sdlayer.h"
#include "sectortables.h"
#include "sprite.h"
#include "timer.h"

namespace {

constexpr int32_t kBubbleStatnum = 402;

GameRunScript           runScript;
std::vector<GameRunTic> tics;
std::deque<SDL_Event>   queued;
uint64_t                nowNs = uint64_t(1000) * 1000000000;   // a monotonic time well past zero
uint64_t                pumps;
size_t                  nextKey;
uint64_t                lastKeyPump;   // the pump of the last key sent (or the menu's first pump)
bool                    menuSeen;
std::string             lastMessage;
bool                    pumpEnded = true, quitSent, demoSeen;
bool                    inputPump;   // a pump of the input gathering, run inside frames and tics
int32_t (*platformEvents)(void);

// Input is gathered many times inside one drawn frame (the renderer's long loops pump the
// game clock); those pumps take no time of the made-up display.
int32_t inputEvents(void)
{
    inputPump = true;
    const int32_t r = platformEvents();
    inputPump = false;
    return r;
}

int32_t clockGetTime(uint32_t out[2])
{
    out[0] = uint32_t(nowNs / 1000000000);
    out[1] = uint32_t(nowNs % 1000000000);
    return 0;
}
uint64_t counter(void) { return nowNs; }
uint64_t frequency(void) { return 1000000000; }

struct HeldKeys {
    bool forward = false, left = false, right = false;
};
HeldKeys held;

// The state hash with each sector's ambient sound seen only as there or not: the number is
// one of the loaded sound set, which a run without sound does not load, and nothing in the
// simulation reads it. A bubble's facing is left out as well: it is the camera's of the last
// drawn frame, which the frame rate decides, and nothing but the drawing reads it.
uint64_t stateHash(void)
{
    static int16_t kept[kMaxGameSectors];
    memcpy(kept, SectSound, sizeof kept);
    for (int16_t &s : SectSound) s = int16_t(s >= 0 ? 1 : -1);
    std::vector<std::pair<int32_t, int16_t>> bubbles;
    for (int32_t i = statusSpriteHead[kBubbleStatnum]; i >= 0 && i < kMaxSprites; i = statusSpriteNext[i]) {
        bubbles.push_back({i, sprites[i].ang});
        sprites[i].ang = 0;
    }
    const uint64_t h = gameStateHash();
    for (const auto &[i, ang] : bubbles) sprites[i].ang = ang;
    memcpy(SectSound, kept, sizeof kept);
    return h;
}

// Each status line as it appears, for the test to see what the player was told.
void noteMessage(void)
{
    if (runScript.messageFile.empty()) return;
    const std::string now = nStatusMessageTime > 0 ? szStatusMessage : "";
    if (now == lastMessage) return;
    lastMessage = now;
    if (now.empty()) return;
    if (FILE *f = fopen(runScript.messageFile.c_str(), "ab")) {
        fprintf(f, "%s\n", now.c_str());
        fclose(f);
    }
}

int32_t runMenu(int32_t inGame)
{
    if (!menuSeen) lastKeyPump = pumps;
    menuSeen = true;
    return RunMainMenu(inGame);
}

void afterTic(void)
{
    noteMessage();
    tics.push_back({stateHash(), nCurrentLevel});
    if (runScript.onTic) runScript.onTic(int32_t(tics.size()) - 1);
    // For finding what differs: the parts of the state after a chosen tic ("all": every tic).
    if (const char *at = getenv("DZ_GAMERUN_DUMP"))
        if (atoi(at) == int32_t(tics.size()) - 1 || !strcmp(at, "all")) {
            fprintf(stderr, "tic %zu level %d\n", tics.size() - 1, nCurrentLevel);
            for (const auto &[name, hash] : gameStateRegions())
                fprintf(stderr, "region %s %016llx\n", name.c_str(), (unsigned long long)hash);
        }
}

void writeTics(void)
{
    if (runScript.hashFile.empty()) return;
    if (FILE *f = fopen(runScript.hashFile.c_str(), "wb")) {
        for (const GameRunTic &t : tics) {
            fwrite(&t.hash, 8, 1, f);
            fwrite(&t.level, 4, 1, f);
        }
        fclose(f);
    }
}

void sendQuit(void)
{
    if (quitSent) return;
    quitSent = true;
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_QUIT;
    queued.push_back(ev);
}

// --- the walker ----------------------------------------------------------------------------

int32_t  stuckPumps, lastX, lastY, turnPumps;

// A key the game let go of (screens between levels clear the key state) is released, and
// pressed again at the next pump, as a player would.
void setKey(bool *state, bool want, int32_t scancode)
{
    if (*state && want && !keyStatus[sdlKeyToScan[scancode]]) want = false;
    if (*state == want) return;
    *state = want;
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type                = want ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state           = want ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = SDL_Scancode(scancode);
    ev.key.keysym.sym      = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    queued.push_back(ev);
}

bool inSector(int32_t s) { return s >= 0 && s < sectorCount; }

// The point to head for: the exit pickup itself in its sector, else the middle of the first
// portal on the shortest sector path to it. False when the level has no exit to reach.
bool exitWaypoint(const SpriteRecord &me, int32_t *x, int32_t *y)
{
    int32_t exit = -1;
    for (int32_t i = 0; i < kMaxSprites && exit < 0; i++)
        if (sprites[i].statnum == 960 && inSector(sprites[i].sectnum)) exit = i;
    if (exit < 0 || !inSector(me.sectnum)) return false;
    const int32_t goal = sprites[exit].sectnum;
    if (goal == me.sectnum) {
        *x = sprites[exit].x, *y = sprites[exit].y;
        return true;
    }
    std::vector<int32_t> from(size_t(sectorCount), -2);
    std::deque<int32_t>  open{goal};
    from[size_t(goal)] = -1;
    while (!open.empty() && from[size_t(me.sectnum)] == -2) {   // searched from the goal back
        const int32_t s = open.front();
        open.pop_front();
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            const int32_t n = walls[w].nextsector;
            if (!inSector(n) || from[size_t(n)] != -2) continue;
            from[size_t(n)] = w;   // the wall of s that leads to n
            open.push_back(n);
        }
    }
    const int32_t w = from[size_t(me.sectnum)];
    if (w < 0) return false;
    const WallRecord &a = walls[w], &b = walls[a.nextpoint];
    *x = (a.x + b.x) / 2, *y = (a.y + b.y) / 2;
    return true;
}

void steer(void)
{
    const int32_t p = nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0;
    const int16_t sprite = PlayerList[p].sprite;
    if (sprite < 0 || sprite >= kMaxSprites || sprites[sprite].statnum >= kMaxStatus || PlayerList[p].health <= 0) {
        setKey(&held.forward, false, SDL_SCANCODE_W);
        setKey(&held.left, false, SDL_SCANCODE_LEFT);
        setKey(&held.right, false, SDL_SCANCODE_RIGHT);
        return;
    }
    const SpriteRecord &me = sprites[sprite];
    int32_t             x = 0, y = 0;
    if (exitWaypoint(me, &x, &y)) {
        // Angle 0 looks along +x, 512 along +y.
        const int32_t to    = int32_t(std::lround(std::atan2(double(y - me.y), double(x - me.x)) * 1024.0 / M_PI));
        const int32_t error = ((to - me.ang + 1024) & 2047) - 1024;
        setKey(&held.right, error > 48, SDL_SCANCODE_RIGHT);
        setKey(&held.left, error < -48, SDL_SCANCODE_LEFT);
        setKey(&held.forward, error > -256 && error < 256, SDL_SCANCODE_W);
        return;
    }
    // No exit: walk, and turn right for a while whenever the walk stops.
    stuckPumps = me.x == lastX && me.y == lastY ? stuckPumps + 1 : 0;
    lastX = me.x, lastY = me.y;
    if (stuckPumps > 8) turnPumps = 12;
    setKey(&held.right, turnPumps > 0, SDL_SCANCODE_RIGHT);
    setKey(&held.left, false, SDL_SCANCODE_LEFT);
    setKey(&held.forward, true, SDL_SCANCODE_W);
    if (turnPumps > 0) turnPumps--;
}

// The start of a pump: time moves on by one frame, and what is due goes into the queue.
void startPump(void)
{
    if (inputPump) return;
    pumps++;
    nowNs += 1000000000 / uint64_t(runScript.fps);
    const int32_t done = int32_t(tics.size());
    while (nextKey < runScript.keys.size() && runScript.keys[nextKey].tic <= done &&
           (menuSeen || !runScript.keysAfterMenu) && pumps >= lastKeyPump + uint64_t(runScript.keys[nextKey].gap)) {
        const GameRunKey &k = runScript.keys[nextKey++];
        lastKeyPump = pumps;
        if (!k.text.empty()) {
            gameRunType(k.text);
            continue;
        }
        SDL_Event         ev;
        memset(&ev, 0, sizeof ev);
        ev.type               = k.down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state          = k.down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = SDL_Scancode(k.scancode);
        ev.key.keysym.sym      = SDL_GetKeyFromScancode(SDL_Scancode(k.scancode));
        queued.push_back(ev);
    }
    if (runScript.walkToExit && !bInGameTic && sprites) steer();
    if (runScript.onPump) runScript.onPump();
    if (bDemoPlayback) demoSeen = true;
    if (runScript.quitAfterTics >= 0 && done >= runScript.quitAfterTics) sendQuit();
    if (runScript.quitWhenDemoEnds && demoSeen && !bDemoPlayback) sendQuit();
    if (pumps >= uint64_t(runScript.quitAfterPumps)) sendQuit();
    // A program that does not take the close ends here, with a status the test sees.
    if (pumps >= uint64_t(runScript.quitAfterPumps) + 10000) {
        writeTics();
        _exit(7);
    }
}

int pollEvent(SDL_Event *ev)
{
    SDL_Event ignored;
    while (SDL_WasInit(SDL_INIT_VIDEO) && SDL_PollEvent(&ignored)) {}   // the dummy display's own
    if (pumpEnded) startPump();
    pumpEnded = false;
    if (queued.empty()) {
        pumpEnded = true;
        return 0;
    }
    *ev = queued.front();
    queued.pop_front();
    return 1;
}

SDL_Event keyEvent(int32_t scancode, bool down)
{
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type                = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state           = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = SDL_Scancode(scancode);
    ev.key.keysym.sym      = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    return ev;
}

}  // namespace

void gameRunKey(int32_t scancode, bool down) { queued.push_back(keyEvent(scancode, down)); }

void gameRunType(const std::string &text)
{
    for (const char c : text) {
        const SDL_Scancode code = SDL_GetScancodeFromKey(SDL_Keycode(tolower(static_cast<unsigned char>(c))));
        const bool         printable = c >= 32 && c < 127;
        if (printable && SDL_IsTextInputActive()) {
            SDL_Event ev;
            memset(&ev, 0, sizeof ev);
            ev.type         = SDL_TEXTINPUT;
            ev.text.text[0] = c;
            queued.push_back(ev);
            continue;
        }
        queued.push_back(keyEvent(code, true));
        queued.push_back(keyEvent(code, false));
    }
}

void gameRunQuit(void) { sendQuit(); }

void gameRunWriteTics(void) { writeTics(); }

void runGameInThisProcess(const std::vector<std::string> &args, const GameRunScript &script)
{
    runScript = script;
    const TimerSources sources{clockGetTime, counter, frequency, counter};
    timerSetSources(&sources);
    rdtscFrequency = 1000000000;
    ControlDevices devices = CONTROL_SetDevices(nullptr);
    platformEvents         = devices.handleEvents;
    devices.handleEvents   = inputEvents;
    CONTROL_SetDevices(&devices);
    InputSystem system = inputSystem;
    system.pollEvent   = pollEvent;
    inputSetSystem(&system);
    gameTicObserver = afterTic;
    gameFlowServices.runMainMenu = runMenu;
    atexit(writeTics);
    sdlSetHints();
    sdlInitKeyTable();
    static std::vector<std::string> kept;
    kept = args;
    kept.insert(kept.begin(), "dozaduzor");
    static std::vector<char *> argv;
    for (std::string &a : kept) argv.push_back(a.data());
    argv.push_back(nullptr);
    app_main(int32_t(kept.size()), argv.data());
    _exit(6);   // app_main never returns
}

std::vector<GameRunTic> readGameRunTics(const std::string &hashFile)
{
    std::vector<GameRunTic> out;
    FILE                   *f = fopen(hashFile.c_str(), "rb");
    if (!f) return out;
    GameRunTic t;
    while (fread(&t.hash, 8, 1, f) == 1 && fread(&t.level, 4, 1, f) == 1) out.push_back(t);
    fclose(f);
    return out;
}
