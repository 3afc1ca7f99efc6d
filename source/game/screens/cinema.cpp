// cinema.cpp: cinemas (a background with its own palette and music, and a story scrolling
// up over it at 8 pixels a second), travel between levels, the end of a level, the finale,
// game over and the key waits the screens share.
#include "cinema.h"

#include <cstring>

#include "gamedata.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "gametexts.h"
#include "input.h"
#include "introscreens.h"
#include "levelmap.h"
#include "palfx.h"
#include "screentext.h"
#include "storyservices.h"
#include "tiles.h"

// nCinemaFirstLine indexes GameTexts, and nCinemaNextStep is a storyServices clock value.
int32_t nCinemaFirstLine, nCinemaLineCount, nCinemaNextStep;
// The x of each line, set so the line is centred on column 160.
int16_t CinemaLineX[kMaxCinemaLines];
// The text starts at row 199 and moves up one row per step. nCinemaTile is the background redrawn
// under it each frame.
int16_t nCinemaTextY = 199, nCinemaTextHeight, nCinemaTile;
// Indexed by cinema number. PlayLevelStartCinema sets a slot after playing that cinema, which
// stops it from playing again.
int16_t CinemaSeen[30];
// Cinema numbers by level, where 0 means none. Level 5 opens with cinema 3 and level 11 with
// cinema 1, and levels past the list get 0.
int16_t LevelStartCinema[kLevelCount] = {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 1};
// Level 10 ends with cinema 5, level 15 with cinema 7 and level 20 with cinema 6.
int16_t LevelEndCinema[kLevelCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0, 6};
int16_t nHighestLevel;

enum : int32_t { kBlackTile = 764 };

// text counts blocks after the CINEMAS marker, so 0 picks the first block rather than none.
struct CinemaRow {
    int16_t palette, tile, track, text;   // track 0: the music that plays goes on
};
// Row 0 is never played, because PlayCinema only accepts 1..7.
static const CinemaRow kCinemas[8] = {
    {0, 0, 0, 0},     {1, 3454, 6, 4},  {2, 3452, 0, 0},  {3, 3449, 4, 2},
    {4, 3445, 0, 7},  {5, 3451, 5, 3},  {6, 3448, 10, 8}, {7, 3446, 8, 6},
};

// --- key waits ------------------------------------------------------------------------------

int32_t WaitKeyOrTimeout(int32_t seconds)
{
    // The deadline lies 120 clock ticks per second ahead. Comparing the difference, rather than
    // the raw values, survives clock wraparound.
    const int32_t deadline = storyServices.clock() + 120 * seconds;
    for (;;) {
        if (storyServices.handleEvents() < 0 || quitRequested) return -1;
        // With seconds of -1 the call returns -1 after a single event pass, without looking at
        // keys.
        if (seconds == -1 || storyServices.clock() - deadline >= 0) return -1;
        // Key codes 0..105 are scanned from the lowest. The first one down is cleared and
        // returned, so the same press isn't seen twice.
        for (int32_t k = 0; k < 106; k++)
            if (keyStatus[k]) {
                keyStatus[k] = 0;
                return k;
            }
    }
}

void WaitKeyWithRedraw(int32_t seconds, void (*redraw)(void))
{
    const int32_t deadline = storyServices.clock() + 120 * seconds;
    // Returns at the deadline or on quit; keys are not read here. redraw may be null.
    while (storyServices.clock() - deadline < 0) {
        if (storyServices.handleEvents() < 0 || quitRequested) return;
        if (redraw) redraw();
    }
}

// Returns 1 when the next typed character is 27, the Escape code.
int32_t TypedEscapeNext(void) { return keyGetChar() == 27; }

// --- the scrolling text -----------------------------------------------------------------------

void LayoutCinemaText(int32_t first)
{
    nCinemaFirstLine = first;
    int32_t count = 0;
    // At most 64 lines, and never past the table.
    while (count < kMaxCinemaLines && first + count < kGameTextLines && strcmp(GameTexts[first + count], "END") != 0 &&
           strcmp(GameTexts[first + count], "EOF") != 0) {
        // The line is centred: text 100 pixels wide, for example, starts at x 110.
        CinemaLineX[count] = int16_t(160 - GetGameTextWidth(GameTexts[first + count]) / 2);
        count++;
    }
    nCinemaLineCount = count;
    nCinemaTextY = 199;
    // Ten rows per line, so 12 lines make the text 120 rows tall.
    nCinemaTextHeight = int16_t(10 * count);
    storyClearKeys();
}

void SelectCinemaText(int32_t n)
{
    int32_t first = FindTextBlock("CINEMAS");
    // With no CINEMAS block the text is left empty, and ShowCinemaText returns at once.
    if (first < 0) {
        nCinemaLineCount = 0;
        nCinemaTextHeight = 0;
        nCinemaTextY = 0;
        return;
    }
    // Skips n blocks, each ending at its END line. If the table runs out, the layout starts from
    // its last line.
    for (int32_t k = 0; k < n; k++) {
        while (first < kGameTextLines && strcmp(GameTexts[first], "END") != 0) first++;
        if (first < kGameTextLines) first++;
    }
    LayoutCinemaText(first < kGameTextLines ? first : kGameTextLines - 1);
}

int32_t ScrollCinemaText(void)
{
    // When the text's bottom edge has passed the top of the screen, the background stays up until
    // the music stops, and then the call returns 0.
    if (nCinemaTextY + nCinemaTextHeight <= 0) {
        if (!storyServices.musicTrackPlaying()) return 0;
        // 15 ticks per step at 120 ticks a second gives 8 rows a second.
        nCinemaNextStep = storyServices.clock() + 15;
    } else {
        nCinemaNextStep = storyServices.clock() + 15;
        int32_t y = nCinemaTextY;
        // Only lines within -10..199 are drawn, and the loop stops once a line falls below the
        // screen.
        for (int32_t k = 0; k < nCinemaLineCount && y <= 199; k++, y += 10)
            if (y >= -10) storyDrawTextLine(CinemaLineX[k], y, GameTexts[nCinemaFirstLine + k], 0);
        nCinemaTextY--;
    }
    for (;;) {
        if (storyServices.handleEvents() < 0 || quitRequested) return 0;
        // The keys are left set here, so the caller still sees which one ended the cinema.
        if (keyStatus[1] || keyStatus[28] || keyStatus[57]) return 0;   // Escape, Enter, Space
        if (storyServices.clock() - nCinemaNextStep >= 0) return 1;
    }
}

void ShowCinemaText(int32_t n)
{
    SelectCinemaText(n);
    if (nCinemaLineCount == 0) return;
    for (;;) {
        // The background is redrawn before each step, which wipes the lines drawn on the last
        // step.
        storyServices.drawHudTile(0, 0, nCinemaTile, 0, 2, 0);
        const int32_t more = ScrollCinemaText();
        storyServices.present();
        if (!more) break;
    }
}

// --- cinemas ------------------------------------------------------------------------------------

static void blackScreen(void)
{
    storyServices.drawHudTile(0, 0, kBlackTile, 100, 2, 0);
    storyServices.present();
}

void PlayCinema(int32_t n)
{
    if (n < 1 || n > 7) return;
    const CinemaRow &row = kCinemas[n];
    storyServices.loadPaletteFile(row.palette);
    nCinemaTile = row.tile;
    // Under flag 0x20, a background tile that is neither in memory nor loadable is created as a
    // blank 320 × 200 tile.
    if ((nGameFlags & 0x20) && !tileData[row.tile] && !tileLoad(row.tile)) tileCreate(row.tile, 320, 200);

    storyServices.fadeOutToBlack(0);
    storyServices.stopAllSounds();
    storyServices.setFullScreenView();
    blackScreen();
    storyServices.drawHudTile(0, 0, nCinemaTile, 0, 2, 0);
    storyServices.present();
    storyServices.fadeInFromBlack();
    storyClearKeys();

    // A track of 0 leaves the current music playing.
    if (row.track) {
        if (storyServices.musicTrackPlaying()) storyServices.fadeOutMusic();
        storyServices.playMusicTrack(row.track, 0);
    }
    ShowCinemaText(row.text);

    storyServices.fadeOutToBlack(1);
    blackScreen();
    storyServices.resetGamePalette();
    storyServices.restoreViewWindow();
    // Under flag 0x20 the game is left after cinema 3, and after cinema 2 when flag 2 is also set.
    if ((nGameFlags & 0x20) && (n == 3 || (n == 2 && (nGameFlags & 2)))) storyServices.leaveGame();
}

void PlayLevelStartCinema(int32_t level)
{
    // Level 20 gets its own screen instead of an entry from the table.
    if (level == 20) {
        ShowLastLevelScreen();
        return;
    }
    if (level < 0 || level >= kLevelCount) return;
    const int16_t c = LevelStartCinema[level];
    // The bounds 1..7 match the range PlayCinema accepts. Each cinema plays once until
    // ResetCinemaSeenFlags clears the flags.
    if (c > 0 && c < 8 && !CinemaSeen[c]) {
        PlayCinema(c);
        CinemaSeen[c] = 1;
    }
}

void PlayLevelEndCinema(int32_t level)
{
    if (level >= 0 && level < kLevelCount && LevelEndCinema[level]) PlayCinema(LevelEndCinema[level]);
}

void ResetCinemaSeenFlags(void) { memset(CinemaSeen, 0, sizeof CinemaSeen); }

int32_t TravelToLevel(int32_t current, int32_t next, int32_t highest)
{
    storyServices.fadeOutToBlack(0);
    storyServices.clearScreen(nBackgroundColor);
    storyServices.resetGamePalette();
    storyServices.blackPalette();
    // Level 11's cinema is held back until after the map, and it plays only if the map returns 11.
    if (next != 11) PlayLevelStartCinema(next);
    const int32_t r = ShowLevelMap(current, next, highest);
    // The map refuses levels beyond its pages: play the level asked for.
    if (r < 0) return next;
    if (r == 11) PlayLevelStartCinema(11);
    return r;
}

void FinishLevel(void)
{
    // With the highest level at 4 and the current level at 7, for example, the highest becomes 6.
    if (nCurrentLevel > nHighestLevel) nHighestLevel = int16_t(nCurrentLevel - 1);
    nNextLevel = int16_t(nCurrentLevel + 1);
    storyServices.stopAllSounds();
    storyServices.leaveViews();
    // Level 20 skips the end sound and the end view.
    if (nCurrentLevel != 20) {
        storyServices.clearScreen(4);
        storyServices.playLocalSound(59, 1);
        storyServices.present();
        MaybeWaitTics(12);
        storyServices.drawLevelEndView();
        storyServices.present();
    }
    storyServices.fadeOutToBlack(1);
    storyServices.clearScreen(nBackgroundColor);
    if (nCurrentLevel == 0) {
        nPlayerLives[0] = 0;
        // Level 0 sets no lives and a next level of 100, which is above kMaxSavedLevel, and it
        // plays no end cinema.
        nNextLevel = 100;
        return;
    }
    PlayLevelEndCinema(nCurrentLevel);
    // After level 20's end cinema come the credits, and the lives are set to none.
    if (nCurrentLevel == 20) {
        ShowCredits();
        nPlayerLives[0] = 0;
    }
}

void StartFinale(void)
{
    storyServices.setFullScreenView();
    if (storyServices.musicTrackPlaying()) storyServices.fadeOutMusic();
    storyServices.playMusicTrack(9, 0);
    storyServices.fadeUpToWhite();
    // Cinema 4 has track 0, so track 9 goes on playing under it.
    PlayCinema(4);
}

void ShowGameOver(void)
{
    storyServices.fadeOutToBlack(0);
    storyClearKeys();
    // If palette 16 cannot be loaded, nothing is shown.
    if (!storyServices.loadPaletteFile(16)) return;
    storyServices.findDarkestColor(1);
    storyServices.setFullScreenView();
    storyServices.drawHudTile(0, 0, 3591, 0, 2, 0);
    storyServices.restoreViewWindow();
    storyServices.present();
    storyServices.fadeInFromBlack();
    storyServices.playLaughSound();
    // Waits up to three seconds, or until a key is pressed.
    WaitKeyOrTimeout(3);
    storyServices.fadeOutToBlack(0);
    storyServices.findDarkestColor(0);
}
