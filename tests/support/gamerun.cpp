// gamerun.cpp: see gamerun.h.
#include "gamerun.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>

#include "app.h"
#include "demofile.h"
#include "gameglobals.h"
#include "gamekit.h"
#include "gametic.h"
#include "input.h"
#include "player.h"
#include "world.h"
#include "sdlayer.h"
#include "timer.h"

namespace {

GameRunScript           runScript;
std::vector<GameRunTic> tics;
std::deque<SDL_Event>   queued;
uint64_t                nowNs = uint64_t(1000) * 1000000000;   // a monotonic time well past zero
uint64_t                pumps;
size_t                  nextKey;
bool                    pumpEnded = true, quitSent, demoSeen;

int32_t clockGetTime(uint32_t out[2])
{
    out[0] = uint32_t(nowNs / 1000000000);
    out[1] = uint32_t(nowNs % 1000000000);
    return 0;
}
uint64_t counter(void) { return nowNs; }
uint64_t frequency(void) { return 1000000000; }

void afterTic(void)
{
    tics.push_back({gameStateHash(), nCurrentLevel});
    // For finding what differs: the parts of the state after a chosen tic, on the log.
    if (const char *at = getenv("DZ_GAMERUN_DUMP"))
        if (atoi(at) == int32_t(tics.size()) - 1)
        {
            fprintf(stderr, "tic %d pending %d bob %d %d player %d,%d\n", nGameTicCount, nPendingMoves, nViewBob,
                    nPrevViewBob, PlayerList[0].sprite >= 0 ? sprites[PlayerList[0].sprite].x : -1,
                    PlayerList[0].sprite >= 0 ? sprites[PlayerList[0].sprite].y : -1);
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

// The start of a pump: time moves on by one frame, and what is due goes into the queue.
void startPump(void)
{
    pumps++;
    nowNs += 1000000000 / uint64_t(runScript.fps);
    const int32_t done = int32_t(tics.size());
    while (nextKey < runScript.keys.size() && runScript.keys[nextKey].tic <= done) {
        const GameRunKey &k = runScript.keys[nextKey++];
        SDL_Event         ev;
        memset(&ev, 0, sizeof ev);
        ev.type               = k.down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state          = k.down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = SDL_Scancode(k.scancode);
        ev.key.keysym.sym      = SDL_GetKeyFromScancode(SDL_Scancode(k.scancode));
        queued.push_back(ev);
    }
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

}  // namespace

void runGameInThisProcess(const std::vector<std::string> &args, const GameRunScript &script)
{
    runScript = script;
    const TimerSources sources{clockGetTime, counter, frequency, counter};
    timerSetSources(&sources);
    rdtscFrequency = 1000000000;
    InputSystem system = inputSystem;
    system.pollEvent   = pollEvent;
    inputSetSystem(&system);
    gameTicObserver = afterTic;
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
