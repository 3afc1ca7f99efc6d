// gameflow.cpp: the game's course between the menu, games and levels, as a small machine of
// steps. A level loop left through the in-game menu names its next step in nFlowRequest;
// a level that ends normally goes on with the rules after a level.
#include "gameflow.h"

#include <cstdio>

#include "cinema.h"
#include "control.h"
#include "demofile.h"
#include "gameclock.h"
#include "gamecommands.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gamekeys.h"
#include "gamestate.h"
#include "input.h"
#include "introscreens.h"
#include "items.h"
#include "levelload.h"
#include "levelstate.h"
#include "localinput.h"
#include "log.h"
#include "mainmenu.h"
#include "mainloop.h"
#include "musictrack.h"
#include "palfx.h"
#include "player.h"
#include "random.h"
#include "render_state.h"
#include "saveslots.h"
#include "screentext.h"
#include "startup.h"
#include "status.h"
#include "vfs.h"
#include "viewwindow.h"


int32_t nFlowRequest = kFlowNone;

namespace {

enum : int32_t { kLastLevel = 20, kMaxLives = 5 };

int32_t newGameMode = 1;
bool    skipLevelOneReset;
char    levelStartNotice[kStatusMessageSize];   // shown once the next level has started

constexpr int32_t kNoticeTicks = 4 * 120;

int32_t localPlayer(void) { return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0; }

// A slot file is outside data: its lives are brought into what the status bar can show.
void clampLoadedLives(void)
{
    int16_t &lives = nPlayerLives[localPlayer()];
    if (lives < 0) lives = 0;
    if (lives > kMaxLives) lives = kMaxLives;
}

void stopMenuDemo(void)
{
    if (bMenuDemo) StopDemoPlayback();
}

void startNewGame(int32_t mode, bool fromLevelZero)
{
    newGameMode       = mode;
    skipLevelOneReset = fromLevelZero;
}

int32_t menuStep(void)
{
    DemoEndGame();   // whatever ended it, a game recorded or played back is over at the menu
    nSaveSlot     = -1;
    const int32_t r = gameFlowServices.runMainMenu(0);
    switch (r) {
    case 0: return kFlowQuit;
    case -1: return kFlowMenu;
    case 3:
        nStartLevel = 0;
        startNewGame(3, true);
        return kFlowNewGame;
    case 9:
        if (!gameFlowServices.openMenuDemo()) return kFlowMenu;
        InitRandom();
        bMenuDemo     = 1;
        bDemoPlayback = 1;
        ClearKeyState();
        startNewGame(1, false);
        return kFlowNewGame;
    default: startNewGame(r, false); return kFlowNewGame;
    }
}

int32_t newGameStep(void)
{
    if (!skipLevelOneReset) {
        nNextLevel    = 1;
        nCurrentLevel = 1;
        if (!bNetGame) gameFlowServices.fadeOutToBlack(0);
    }
    skipLevelOneReset = false;
    bChaseCamera      = 0;
    ResetCinemaSeenFlags();
    nPlayersGrabbed = 0;
    for (int32_t i = 0; i < nPlayerCount; i++) {
        const int16_t p = GrabPlayer();
        if (p < 0) ExitWithError("Can't create local player\n");
        ResetPlayer(p);
        PlayerList[p].playerKind = int16_t(i == 0 ? -3 : -4);
    }
    nNetFrameCount = 0;
    if (bDemoPlayback) {
        const int32_t level = gameFlowServices.readDemoLevelStart();
        if (level < 0) {   // a refused recording changes nothing and plays nothing
            StopDemoPlayback();
            return kFlowMenu;
        }
        clampLoadedLives();
        nCurrentLevel = int16_t(level);
        nStartLevel   = int16_t(level);
    }
    if (nStartLevel >= 0) {
        nNextLevel = nStartLevel;
        CountNetFrame();
        nStartLevel = -1;
        if (bDemoRecording && !bMenuDemo) gameFlowServices.writeLevelStartRecord();
        return kFlowLevelSwitch;
    }
    CountNetFrame();
    nNetFrameCount = 1;
    if (newGameMode == 2) {
        const int32_t level = gameFlowServices.loadFromSlot(nSaveSlot);
        if (level <= 0) {   // refused: nothing was applied, and no game starts from it
            gameFlowServices.showNotice(SlotLoadRefusal());
            return kFlowMenu;
        }
        nNextLevel = int16_t(level);
        clampLoadedLives();
    }
    if (bDemoRecording && !bMenuDemo) gameFlowServices.writeLevelStartRecord();
    nHighestLevel = int16_t(nNextLevel - 1);
    return kFlowAfterLevel;
}

int32_t afterLevelStep(void)
{
    if (nPlayerLives[localPlayer()] <= 0) return kFlowMenu;
    if (nNextLevel > 99) return kFlowQuit;
    if (!bMenuDemo && nNextLevel > nHighestLevel && nNextLevel != 0) {
        if (nNextLevel <= kLastLevel && nSaveSlot >= 0) {
            // A failed save is told when the level has started (its start clears the status line).
            if (gameFlowServices.saveToSlot(nSaveSlot) != 0)
                snprintf(levelStartNotice, sizeof levelStartNotice, "Game not saved: %s", SlotFileProblem());
            return kFlowTravel;
        }
        if (bNetGame) {
            nHighestLevel = nNextLevel;
            return kFlowLevelSwitch;
        }
    }
    return kFlowTravel;
}

int32_t travelStep(void)
{
    if (!bNetGame && DemoAllowsTravel() && nNextLevel >= 1 && nNextLevel <= kLastLevel)
        nNextLevel = int16_t(gameFlowServices.travelToLevel(nCurrentLevel, nNextLevel, nHighestLevel));
    if (nNextLevel > nHighestLevel) nHighestLevel = nNextLevel;
    return kFlowLevelSwitch;
}

int32_t levelSwitchStep(void)
{
    if (nNextLevel != -1) {
        gameFlowServices.fadeOutMusic();
        if (nNextLevel == kLastLevel) StartLastLevelCountdown();
        const int32_t level = nNextLevel;
        if (!gameFlowServices.loadLevel(level)) {
            if (level < 0) return kFlowQuit;
            // The map is missing or broken: nothing may run in the emptied world.
            nNextLevel = -1;
            stopMenuDemo();
            gameFlowServices.reportLoadFailure(level);
            return kFlowMenu;
        }
        nNextLevel = -1;
    }
    gameFlowServices.startLevel();
    if (levelStartNotice[0]) {
        status_ShowMessage(kNoticeTicks, "%s", levelStartNotice);
        levelStartNotice[0] = 0;
    }
    nFlowRequest = kFlowNone;
    gameFlowServices.runLevel();
    const int32_t request = nFlowRequest;
    nFlowRequest          = kFlowNone;
    if (bDemoQuitToMenu) {   // a key or the level-end pickup ended the demo
        bDemoQuitToMenu = 0;
        return kFlowMenu;
    }
    return request != kFlowNone ? request : kFlowAfterLevel;
}

// --- default services --------------------------------------------------------------------

void playIntro(void) { PlayIntro(); }

// Every recorded or played game starts the random generator afresh.
int32_t readDemoLevelStart(void)
{
    InitRandom();
    return ReadLevelStartRecord(hDemoFile);
}

// One game per recording: a second game's start closes it.
void writeLevelStart(void) { DemoStartGame(); }

void fadeMusic(void)
{
    if (MusicTrackPlaying()) FadeOutMusic();
}

void reportLoadFailure(int32_t level)
{
    logPrintf("Level %d could not be loaded.\n", level);
    char line[48];
    snprintf(line, sizeof line, "Level %d could not be loaded", level);
    ShowQuestionBox(1, 0, line);
    WaitKeyOrTimeout(5);
    ClearKeyState();
}

void runLevel(void) { RunLevelLoop(); }

int32_t askQuitGame(void) { return ShowQuestionBox(2, 4, "Quit current game?", "Y/N", 'Y', 13, 'N', 27); }

// The new game's fade may have left the screen black: the notice is drawn in the game's colours.
void showNotice(const char *line)
{
    logPrintf("%s\n", line);
    ResetGamePalette();
    slotNotice(line, "");
}

const GameFlowServices kDefaults = {
    playIntro,    RunMainMenu,  StartMenuDemo,     FadeOutToBlack,   readDemoLevelStart,
    writeLevelStart, LoadFromSlot, SaveToSlot,     TravelToLevel,    fadeMusic,
    LoadLevel,    reportLoadFailure, StartLoadedLevel, runLevel,     askQuitGame,
    showNotice,
};

int32_t held(int32_t function) { return int32_t((controlButtonState >> function) & 1); }

void    finishLevelHook(void) { FinishLevel(); }
void    gameOverHook(int32_t finale)
{
    if (MusicTrackPlaying()) FadeOutMusic();
    if (finale) StartFinale();
    else ShowGameOver();
}

}  // namespace

GameFlowServices gameFlowServices = kDefaults;
void             SetDefaultGameFlowServices(void) { gameFlowServices = kDefaults; }

void RequestGameFlow(int32_t step) { nFlowRequest = step; }

int32_t GameFlowFirstStep(void)
{
    if (bShowIntro) gameFlowServices.playIntro();
    if (nStartLevel < 0 && !bDemoPlayback) return kFlowMenu;
    startNewGame(1, false);
    return kFlowNewGame;
}

int32_t GameFlowStep(int32_t step)
{
    switch (step) {
    case kFlowMenu: return menuStep();
    case kFlowNewGame: return newGameStep();
    case kFlowAfterLevel: return afterLevelStep();
    case kFlowTravel: return travelStep();
    case kFlowLevelSwitch: return levelSwitchStep();
    default: return kFlowQuit;
    }
}

void RunGameFlow(void)
{
    for (int32_t step = GameFlowFirstStep(); step != kFlowQuit;) step = GameFlowStep(step);
    LeaveGame();
}

void StartLoadedLevel(void)
{
    for (int32_t i = 0; i < nPlayerCount && i < kMaxPlayers; i++) {
        SetPlayerStart(i, levelStart.x, levelStart.y, levelStart.z, levelStart.sector, levelStart.angle);
        RestartPlayer(i);
        ClearPlayerKeys(i);
    }
    ResizeViewWindow();
    status_Init();
    SetGameVideoMode();
    ResetGamePalette();
    StartLevelClocks();
    status_Refresh();
    sceneVisibility = 2048 - ((nGammaLevel * 512) & 0x1FE00);
}

int32_t RunInGameMenu(void)
{
    const int16_t gameSlot = nSaveSlot;   // the load screen names the slot it picked here
    switch (gameFlowServices.runMainMenu(1)) {
    case 0: RequestGameFlow(kFlowQuit); return 1;
    case 1:
        startNewGame(1, false);
        RequestGameFlow(kFlowNewGame);
        return 1;
    case 2: {
        const int32_t level = gameFlowServices.loadFromSlot(nSaveSlot);
        if (level <= 0) {
            // Refused, nothing applied: the running game goes on as it was, saving where it did.
            nSaveSlot = gameSlot;
            status_ShowMessage(kNoticeTicks, "%s", SlotLoadRefusal());
            return 0;
        }
        nNextLevel = nCurrentLevel = int16_t(level);
        clampLoadedLives();
        nHighestLevel = int16_t(nNextLevel - 1);
        RequestGameFlow(kFlowTravel);
        return 1;
    }
    case 3:
        if (nCurrentLevel != 0 && gameFlowServices.askQuitGame() != 0) return 0;
        // Training is a game of its own, as from the menu outside a game: the level after it
        // must not overwrite the slot of the game left here.
        nSaveSlot  = -1;
        nNextLevel = nCurrentLevel = 0;
        startNewGame(3, true);
        RequestGameFlow(kFlowNewGame);
        return 1;
    default: return 0;
    }
}

int32_t HandleEscapeKey(void)
{
    if (!held(gamefunc_Escape)) return 0;
    CONTROL_ClearButton(gamefunc_Escape);
    CONTROL_BindsEnabled = 0;
    bInGameTic           = 1;
    if (RunInGameMenu()) return 1;
    // Back to the level: the time in the menu is not simulated.
    RewindToLastTic();
    bInGameTic           = 0;
    CONTROL_BindsEnabled = 1;
    status_Refresh();
    return 0;
}

void HandleInventoryKeys(void)
{
    const int16_t p = int16_t(localPlayer());
    if (PlayerList[p].health <= 0) {
        status_UpdateAirBar();
        return;
    }
    if (held(gamefunc_Inventory_Left)) {
        status_PrevItem(p);
        CONTROL_ClearButton(gamefunc_Inventory_Left);
    }
    if (held(gamefunc_Inventory_Right)) {
        status_NextItem(p);
        CONTROL_ClearButton(gamefunc_Inventory_Right);
    }
    if (held(gamefunc_Inventory)) {
        RequestItemUse(p);
        CONTROL_ClearButton(gamefunc_Inventory);
    }
}

void ConnectGameFlowHooks(void)
{
    playerServices.finishLevel = finishLevelHook;
    playerServices.gameOver    = gameOverHook;
    playerServices.inMenuDemo  = InMenuDemo;
    // A single-player game exists now: god and noclip apply their codes to it.
    gameConsoleHooks.applyCheatSinglePlayer = ApplyCheatSinglePlayer;
}
