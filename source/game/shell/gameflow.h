// gameflow.h: the game's course after start-up: the main menu and its results, a new game,
// the rules after a level (game over, progress saved, the level map), loading the next level
// and starting it, and the in-game menu. The flow never returns: the program ends through
// LeaveGame.
#pragma once
#include <cstdint>

#include "servicetable.h"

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
#define GAME_FLOW_SERVICE_ENTRIES(X)                                                                           \
    X(void, playIntro, (void), kServiceFilled)                                                                  \
    /* The menu's result: 0 quit, 1 new, 2 load, 3 level 0, 9 demo, -1 back. */                                \
    X(int32_t, runMainMenu, (int32_t inGame), kServiceFilled)                                                   \
    X(int32_t, openMenuDemo, (void), kServiceFilled)            /* 1 when the attract demo was opened */        \
    X(void, fadeOutToBlack, (int32_t withMusic), kServiceFilled)                                                \
    X(int32_t, readDemoLevelStart, (void), kServiceFilled)      /* applies the demo's level-start record */    \
    X(void, writeLevelStartRecord, (void), kServiceFilled)                                                      \
    X(int32_t, loadFromSlot, (int32_t slot), kServiceFilled)    /* the slot's level */                          \
    X(int32_t, saveToSlot, (int32_t slot), kServiceFilled)     /* 0 saved, -1 not (the reason is SlotFileProblem) */ \
    X(int32_t, travelToLevel, (int32_t current, int32_t next, int32_t highest), kServiceFilled)                 \
    X(void, fadeOutMusic, (void), kServiceFilled)                                                               \
    X(int32_t, loadLevel, (int32_t level), kServiceFilled)      /* 1 loaded */                                  \
    X(void, reportLoadFailure, (int32_t level), kServiceFilled)                                                 \
    X(void, startLevel, (void), kServiceFilled)                 /* players, view, status bar, clocks */         \
    X(void, runLevel, (void), kServiceFilled)                   /* the level loop */                            \
    X(int32_t, askQuitGame, (void), kServiceFilled)             /* the answer: 0 Y, 1 Enter, 2 N, 3 Escape */ \
    X(void, showNotice, (const char *line), kServiceFilled)     /* a line for the player outside a level, until a key */
DZ_SERVICE_TABLE(GameFlowServices, GAME_FLOW_SERVICE_ENTRIES)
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
