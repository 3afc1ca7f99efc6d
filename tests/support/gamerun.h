// gamerun.h: the whole program (its own start-up, menus, game flow and main loop) run inside
// a test process on a made-up display: the clock moves by one frame of the chosen rate at
// every event pump, keys go down and up at chosen tics, and the state hash of every tic is
// kept. The run ends as a closed window would end it, so the program's own quit runs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GameRunKey {
    int32_t tic;        // the key changes at the first pump after this many tics in all
    int32_t scancode;   // an SDL scan code
    bool    down;
    int32_t gap = 0;    // and at least this many pumps after the key before it (menus run no tics)
    std::string text{};   // when given, this text is typed (gameRunType) instead of the key
};

struct GameRunScript {
    int32_t                 fps = 30;              // event pumps (and frames) per second
    std::vector<GameRunKey> keys;
    // Walk to the level's exit: each pump, forward and turn keys go down or up to steer the
    // local player along the sectors to the nearest exit pickup; where a level has none, walk
    // on and turn when stuck. What this decides depends only on the game's state.
    bool                    walkToExit = false;
    int32_t                 quitAfterTics = -1;    // close the window after this many tics (-1 never)
    bool                    quitWhenDemoEnds = false;   // close it once a played demo runs out
    int32_t                 quitAfterPumps = 200000;    // the longest a run may take
    std::string             hashFile;              // per tic: the state hash and the level, 12 bytes
    std::string             messageFile;           // each status line shown during play, one per line
    bool                    keysAfterMenu = false;  // the key schedule waits for the main menu, and
                                                    // the first key's gap counts from its first pump
    // A run that watches the game: called after every tic (its number in the run, from 0) and
    // at the start of every pump, in the menus too. They may queue keys and text (below).
    std::function<void(int32_t tic)> onTic;
    std::function<void()>            onPump;
};

// From the callbacks: a key goes down or up, text is typed (as the keyboard types it: text
// events while SDL takes text, else the keys' own presses), the window is closed.
void gameRunKey(int32_t scancode, bool down);
void gameRunType(const std::string &text);
void gameRunQuit(void);
// Writes the tics so far to the hash file now (a run that is about to be killed writes
// nothing at its end).
void gameRunWriteTics(void);

struct GameRunTic {
    uint64_t hash;    // gameStateHash, each sector's ambient sound taken as there or not
    int32_t  level;
};

// Runs app_main with these arguments (without the program's name) in this process, in the
// current folder, with the environment as it is. Never returns: the program ends the process.
[[noreturn]] void runGameInThisProcess(const std::vector<std::string> &args, const GameRunScript &script);

std::vector<GameRunTic> readGameRunTics(const std::string &hashFile);
