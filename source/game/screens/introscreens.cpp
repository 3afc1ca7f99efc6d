// introscreens.cpp: the intro (title screens, the movie, the notice with a logo whose lower
// part moves with the spoken sound), the credits page by page, and the last level's message
// typed out letter by letter inside a box of noise.
#include "introscreens.h"

#include <cstring>
#include <ctime>

#include "cinema.h"
#include "gamedata.h"
#include "gametexts.h"
#include "input.h"
#include "movie.h"
#include "palette_output.h"
#include "palfx.h"
#include "random.h"
#include "sequence.h"
#include "screentext.h"
#include "storyservices.h"
#include "tiles.h"

const int16_t LogoMouthTimes[kLogoMouthTimes] = {6, 25, 43, 50, 68, 78, 101, 111, 134, 158, 173, 230, 6000};

enum : int32_t { kKeyF12 = 88 };

static bool closing(void) { return storyServices.handleEvents() < 0 || quitRequested; }

// Waits n ticks pumping events; 0 when the window is to close.
static int32_t waitTicks(int32_t n)
{
    // The wait is measured by subtracting the end tick from the clock and comparing the difference
    // with zero. Events are pumped on every pass, so a close request ends the wait early.
    const int32_t until = storyServices.clock() + n;
    while (storyServices.clock() - until < 0)
        if (closing()) return 0;
    return 1;
}

// An index outside GameTexts reads as "EOF". Every scan that stops at endOfBlock therefore also
// stops at the table's edge instead of reading past it.
static const char *textLine(int32_t i) { return i >= 0 && i < kGameTextLines ? GameTexts[i] : "EOF"; }
static bool endOfBlock(const char *line) { return strcmp(line, "END") == 0 || strcmp(line, "EOF") == 0; }

// --- the intro ------------------------------------------------------------------------------

static const char *noticeLines[2] = {"", ""};

// This is the redraw callback that WaitKeyWithRedraw receives. It draws the background, the logo
// and its lower part closed at y 130, then presents the frame.
void RedrawNoticeScreen(void)
{
    storyServices.drawMenuBackground();
    storyServices.drawHudTile(160, 100, 3582, 0, 3, 0);
    storyServices.drawHudTile(161, 130, 3437, 0, 3, 0);
    storyServices.present();
}

void PlayIntro(void)
{
    // The view kept here is put back at the end, after the title pictures, the movie and the
    // talking logo.
    const StoryKeptView kept = storyKeepView();
    storyServices.setFullScreenView();

    // The bit of value 2 in nGameFlags chooses which of two title tiles opens the intro.
    storyServices.drawHudTile(0, 0, (nGameFlags & 2) ? 3368 : 3349, 0, 2, 0);
    storyServices.present();
    storyServices.fadeInPalette();
    storyClearKeys();
    WaitKeyOrTimeout(2);
    storyServices.fadeOutToBlack(0);
    storyServices.findDarkestColor(0);

    storyServices.drawHudTile(0, 0, GetSeqPicnum(59, 0, 0), 0, 2, 0);
    storyServices.present();
    storyServices.fadeInPalette();
    storyServices.playLaughSoundHigh();
    WaitKeyOrTimeout(2);
    storyServices.fadeOutToBlack(0);
    storyClearKeys();

    PlayMovieFile("book.mov");
    storyServices.fadeOutToBlack(0);
    storyServices.findDarkestColor(0);
    storyServices.resetGamePalette();

    storyServices.playLocalSound(59, 1);
    storyServices.clearScreen(4);
    storyServices.playMusicTrack(19, 1);
    storyServices.present();
    storyServices.fadeInPalette();

    const int32_t c = FindTextBlock("COPYRIGHT");
    noticeLines[0] = c >= 0 ? textLine(c) : "";
    noticeLines[1] = c >= 0 && !endOfBlock(noticeLines[0]) ? textLine(c + 1) : "";
    if (endOfBlock(noticeLines[1])) noticeLines[1] = "";

    RedrawNoticeScreen();
    WaitKeyWithRedraw(2, RedrawNoticeScreen);

    // time() counts calendar seconds, so sound 61 replaces the laugh only when the current second
    // is a multiple of 16, about one start in 16.
    if (time(nullptr) % 16 == 0) storyServices.playLocalSound(61, 0);
    else storyServices.playLaughSound();

    const int32_t start = storyServices.clock();
    // next is the tick of the next mouth change, y is the lower part's current y, and k indexes
    // LogoMouthTimes. The mouth first opens 6 ticks after start.
    int32_t next = start + LogoMouthTimes[0], y = 130, k = 0;
    bool open = false;
    // The animation lasts as long as the spoken sound plays, and any typed key cuts it short.
    while (storyServices.localSoundPlaying() && !keyGetChar()) {
        if (closing()) break;
        storyServices.drawMenuBackground();
        storyServices.drawHudTile(160, 100, 3582, 0, 3, 0);
        for (int32_t i = 0; i < 2; i++)
            storyDrawText(160 - GetGameTextWidth(noticeLines[i]) / 2, 176 + 8 * i, noticeLines[i], 0);
        // Each time next passes, the mouth flips between open and closed and next moves to the
        // following entry. With the table's first entries it opens at start+6, closes at start+25
        // and opens again at start+43.
        if (k < kLogoMouthTimes && storyServices.clock() - next > 0) {
            k++;   // after the last entry the mouth stays as it is
            if (k < kLogoMouthTimes) next = start + LogoMouthTimes[k];
            open = !open;
        }
        // Opening moves the lower part down 5 per frame, capped at 135, so 130 reaches 135 in one
        // frame. Once y is past 134, the open tile is drawn at 131 instead.
        if (open) {
            if (y > 134) storyServices.drawHudTile(161, 131, 3583, 0, 3, 0);
            else {
                y += 5;
                storyServices.drawHudTile(161, y < 135 ? y : 135, 3437, 0, 3, 0);
            }
        } else if (y <= 130) {
            y = 130;
            storyServices.drawHudTile(161, 130, 3437, 0, 3, 0);
        } else {
            y -= 2;
            storyServices.drawHudTile(161, y < 135 ? y : 135, 3437, 0, 3, 0);
        }
        storyServices.present();
    }
    WaitKeyWithRedraw(1, RedrawNoticeScreen);
    storyPutBackView(kept);
}

// --- the credits ----------------------------------------------------------------------------------

void ShowCredits(void)
{
    storyServices.setFullScreenView();
    storyServices.playMusicTrack(19, 0);
    storyServices.fadeOutToBlack(0);
    // f12 counts F12 presses across all pages, and the sixth press leaves the credits at once.
    int32_t i = FindTextBlock("CREDITS"), f12 = 0;
    // Stops at END, and at the table's end should END be missing.
    while (i >= 0 && !endOfBlock(textLine(i))) {
        storyServices.clearScreen(nBackgroundColor);
        // A page is the run of non-empty lines up to a blank line or END. An empty line at i gives
        // a blank page for the full time.
        if (textLine(i)[0]) {
            int32_t n = 0;
            while (textLine(i + n)[0] && !endOfBlock(textLine(i + n))) n++;
            // The lines are 10 pixels apart and centred on y 100. Three lines, for example, land
            // at 90, 100 and 110.
            int32_t y = 100 - 5 * (n - 1);
            for (int32_t k = 0; k < n; k++, y += 10)
                if (y >= -15 && y <= 199)
                    storyDrawText((320 - GetGameTextWidth(textLine(i + k))) / 2, y, textLine(i + k), 0);
            i += n;
        }
        storyServices.present();
        // Steps over the blank separator line but never over END, so the outer loop's test sees
        // END and stops.
        if (!endOfBlock(textLine(i))) i++;
        storyServices.fadeInPalette();
        // Each page stays 600 ticks unless the window closes or F12 reaches six presses.
        const int32_t until = storyServices.clock() + 600;
        while (storyServices.clock() - until < 0) {
            if (closing()) {
                storyServices.restoreViewWindow();
                return;
            }
            if (keyStatus[kKeyF12]) {
                keyStatus[kKeyF12] = 0;
                if (++f12 == 6) {
                    storyServices.restoreViewWindow();
                    return;
                }
            }
        }
        storyServices.fadeOutToBlack(0);
    }
    // After the last page the screen waits for the music track to end, throwing away typed keys
    // meanwhile.
    while (storyServices.musicTrackPlaying()) {
        if (closing()) break;
        keyFlushChars();
    }
    storyServices.restoreViewWindow();
}

// --- the last level's message -----------------------------------------------------------------------

// The message tile: resident, at least 320 x 200, and locked while the screen draws into it.
static uint8_t *messageTile(void)
{
    if (!tileData[kMessageTile]) tileLoad(kMessageTile);
    if (!tileData[kMessageTile] || tileSizes[kMessageTile].width < 320 || tileSizes[kMessageTile].height < 200) {
        // A missing or too small tile is replaced by a 320 x 200 one, zeroed as 64000 bytes, which
        // is 320 times 200. If creation fails, the result is null.
        if (!tileCreate(kMessageTile, 320, 200)) return nullptr;
        memset(tileData[kMessageTile], 0, 64000);
    }
    tileLocks[kMessageTile] = 255;
    return tileData[kMessageTile];
}

// The box is drawn once per frame, as often as the machine manages: its noise comes from a
// generator of its own so the game's sequence (and a demo of the level) does not depend on it.
static uint32_t noiseRandomState = kRandomStart;

void DrawNoiseBox(int32_t width, int32_t height)
{
    RandomBitsFrom(&noiseRandomState, 32);
    uint8_t *pixels = messageTile();
    if (pixels) {
        const int32_t tw = tileSizes[kMessageTile].width, th = tileSizes[kMessageTile].height;
        // The box is centred on (160, 81). Width 52 and height 56, for example, give a top-left
        // corner of (134, 53).
        const int32_t x0 = 160 - width / 2, y0 = 81 - height / 2;
        for (int32_t x = x0; x < x0 + width; x++)
            for (int32_t y = y0; y < y0 + height; y++) {
                // Each pixel takes one bit of the noise generator, giving colour 0 or 16.
                const uint8_t p = uint8_t(16 * RandomBitsFrom(&noiseRandomState, 1));
                // The tile is stored column by column, hence x * th + y. Points outside the tile
                // still use up a bit but are not written.
                if (x >= 0 && x < tw && y >= 0 && y < th) pixels[int64_t(x) * th + y] = p;
            }
    }
    storyServices.drawHudTile(0, 0, kMessageTile, 0, 2, 0);
    storyServices.present();
}

static void showMessageTile(void)
{
    storyServices.drawHudTile(0, 0, kMessageTile, 0, 2, 0);
    storyServices.present();
}

// Types out the paragraphs; 0 when Escape or a window close ends the screen.
static int32_t typeMessage(int32_t i)
{
    // A paragraph is a run of non-empty lines. The loop ends at END, EOF or a second blank line in
    // a row.
    while (textLine(i)[0] && !endOfBlock(textLine(i))) {
        int32_t n = 0;
        while (textLine(i + n)[0] && !endOfBlock(textLine(i + n))) n++;
        // Lines are 8 pixels apart and centred on y 81. Three lines land at 69, 77 and 85, and
        // each starts at x 70.
        int32_t y = 81 - 4 * n;
        for (int32_t k = 0; k < n; k++, i++, y += 8) {
            int32_t x = 70;
            for (const char *c = textLine(i); *c; c++) {
                if (closing()) return 0;
                if (*c != ' ') storyServices.playLocalSound(71, 0);
                // DrawCharIntoTile returns the width it drew, which moves x on for the next
                // letter. The tile is shown after every letter.
                x += DrawCharIntoTile(*c, kMessageTile, x, y);
                showMessageTile();
                // Each letter takes 4 ticks, and Escape (27) ends the whole screen.
                if (!waitTicks(4) || keyGetChar() == 27) return 0;
            }
        }
        if (!textLine(i)[0]) i++;   // the empty line after the paragraph
        storyClearKeys();
        // A paragraph stays (n + 2) * 120 ticks, which is 600 ticks for three lines. Any key other
        // than Escape moves on at once.
        const int32_t until = storyServices.clock() + (n + 2) * 120;
        while (storyServices.clock() - until < 0) {
            if (closing()) return 0;
            if (const int32_t ch = keyGetChar()) {
                if (ch == 27) return 0;
                break;
            }
        }
        messageTile();
    }
    return 1;
}

void ShowLastLevelScreen(void)
{
    const StoryKeptView kept = storyKeepView();
    storyServices.fadeOutToBlack(0);
    storyServices.setFullScreenView();
    storyServices.clearScreen(-1);
    videoSetPalette(0, 0, 0);
    const int32_t i = FindTextBlock("LASTLEVEL");
    storyServices.playLocalSound(75, 0);
    // The tile's previous lock is restored at the end, because messageTile leaves it at 255.
    const uint8_t savedLock = tileLocks[kMessageTile];
    messageTile();

    // The box grows for at most 240 ticks, at least 4 ticks per frame. The height goes 16, 36 …
    // 116 in 5 frames, then the width goes 12, 32 … 212 in 10 frames.
    const int32_t deadline = storyServices.clock() + 240;
    keyFlushChars();
    int32_t w = 12, h = 16;
    bool go = true;
    while (go && storyServices.clock() - deadline < 0) {
        // A close request still lets this frame's box be drawn, then ends the growth and skips the
        // typing.
        if (closing()) go = false;
        if (h <= 115) h += 20;
        else if (w <= 191) w += 20;
        DrawNoiseBox(w, h);
        go = go && waitTicks(4);
    }
    // The message is typed only when the window is still open and the LASTLEVEL block exists. Its
    // result is not used, because the box closes either way.
    if (go && i >= 0) typeMessage(i);

    storyServices.playLocalSound(75, 0);
    // The box shrinks width first, then height, 20 per frame: from 212 x 116 down to 12, then 116
    // down to 16. It stops after 240 ticks, on a close, or when both sides are 20 or less.
    const int32_t until = storyServices.clock() + 240;
    while (storyServices.clock() - until < 0) {
        DrawNoiseBox(w, h);
        if (!waitTicks(4)) break;
        if (w > 20) w -= 20;
        else if (h > 20) h -= 20;
        else break;
    }
    storyServices.clearScreen(-1);
    tileLocks[kMessageTile] = savedLock;
    storyPutBackView(kept);
}
