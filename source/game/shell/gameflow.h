// gameflow.h: the game's course after start-up: the main menu and its results, a new game,
// the rules after a level (game over, progress saved, the level map), loading the next level
// and starting it, and the in-game menu. The flow never returns: the program ends through
// LeaveGame.
#pragma once
#include <cstdint>

enum GameFlowStep : int32_t {
    kFlowNone = -1,
    kFlowMenu,
    kFlowNewGame,
    kFlowAfterLevel,
    kFlowTravel,
    kFlowLevelSwitch,
    kFlowQuit,
};

extern int16_t nSaveSlot;   // the running game's save slot, -1 none

// The flow's outside calls, as one table so tests can record them. The defaults are the
// game's own operations.
struct GameFlowServices {
    void    (*playIntro)(void);
    int32_t (*runMainMenu)(int32_t inGame);   // 0 quit, 1 new, 2 load, 3 level 0, 9 demo, -1 back
    int32_t (*openMenuDemo)(void);            // 1 when the attract demo was opened
    void    (*fadeOutToBlack)(int32_t withMusic);
    int32_t (*readDemoLevelStart)(void);      // applies the demo's level-start record; its level
    void    (*writeLevelStartRecord)(void);
    int32_t (*loadFromSlot)(int32_t slot);    // the slot's level
    int32_t (*saveToSlot)(int32_t slot);      // 0 saved, -1 not (the reason is SlotFileProblem)
    int32_t (*travelToLevel)(int32_t current, int32_t next, int32_t highest);
    void    (*fadeOutMusic)(void);
    int32_t (*loadLevel)(int32_t level);      // 1 loaded
    void    (*reportLoadFailure)(int32_t level);
    void    (*startLevel)(void);              // players, view, status bar, clocks
    void    (*runLevel)(void);                // the level loop
    int32_t (*askQuitGame)(void);             // the answer's index: 0 Y, 1 Enter, 2 N, 3 Escape
    void    (*showNotice)(const char *line);  // a line for the player outside a level, until a key
};
extern GameFlowServices gameFlowServices;
void SetDefaultGameFlowServices(void);

// The first step after start-up (the intro played when asked): the main menu, or a new game
// at once with a start level or a demo to play back.
int32_t GameFlowFirstStep(void);
// Runs one step and returns the next. kFlowQuit is left to the caller.
int32_t GameFlowStep(int32_t step);
// From start-up on; ends in LeaveGame.
[[noreturn]] void RunGameFlow(void);

// A level being left for something other than its end (the in-game menu's results): the
// level loop stops at the end of the pass and the flow goes on at that step.
extern int32_t nFlowRequest;
void RequestGameFlow(int32_t step);

// The in-game keys of the level loop: Escape opens the in-game menu (1 when the level is
// being left); the inventory keys, or the air gauge's refresh while the player is dead.
int32_t HandleEscapeKey(void);
int32_t RunInGameMenu(void);
void    HandleInventoryKeys(void);

// The level start after a level is loaded: every player at the map's start, the view, the
// status bar, the clocks and the scene visibility of the gamma level.
void StartLoadedLevel(void);
// Makes the player hooks of the flow (level end, game over, the attract demo) reach it.
void ConnectGameFlowHooks(void);
