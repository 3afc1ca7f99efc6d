// statusdraw.cpp: drawing the status bar, the players' tallies, the coordinates and the
// message line over the view, and the last level's countdown clock with its flashing
// sprites.
#include <cstdio>
#include <cstring>

#include "cinema.h"
#include "gameclock.h"
#include "gamecvars.h"
#include "gamekeys.h"
#include "gamestate.h"
#include "lighting.h"
#include "palfx.h"
#include "player.h"
#include "screentext.h"
#include "sequence.h"
#include "sprite.h"
#include "startup.h"
#include "status.h"
#include "tiles.h"
#include "timer.h"
#include "viewwindow.h"
#include "worldhooks.h"

extern int16_t nSnakeCam;   // the snake carrying the camera, -1 none (the view's)
void           AnimateEnergyTile(void);

int16_t nLastLevelEffectCountdown, nLastLevelFlashCountdown;
int16_t nClockSeconds, nClockShown;

namespace {

constexpr int16_t kClockTile = 3603, kClockGlyphs = 3606, kPlayerPictures = 3593;

// Draws animation n of the status group, as an offset from nStatusSeq, like the list entries and
// bar pictures.
void drawStatus(int16_t n, int16_t frame, int32_t dy) { status_DrawSeqFrame(int16_t(nStatusSeq + n), frame, dy); }

void drawBar(void)
{
    SetFullScreenView();
    // Later pictures cover earlier ones, so this order is the bar's layering from back to front.
    drawStatus(0, 0, 0);
    drawStatus(128, 0, 0);
    drawStatus(127, 0, 0);
    drawStatus(1, nHealthAnimFrame, nHealthBarOffset);
    drawStatus(129, nMagicAnimFrame, nMagicBarOffset);
    drawStatus(125, 0, 0);
    drawStatus(130, 0, 0);
    drawStatus(131, 0, 0);
    if (nItemAnim >= 0) drawStatus(nItemAnim, nItemAnimFrame, 0);
    status_DrawAnims();
    if (bLocalUnderwater) drawStatus(133, nAirFrame, 0);
    // Eight compass frames, each 256 angle units wide and centred by the +128. For example, angle
    // 0 gives frame 0, 128 gives 1, and 1000 gives 4; the & 7 wraps larger angles.
    drawStatus(35, int16_t(((nLocalPlayerAngle + 128) >> 8) & 7), 0);
    // Hundreds, tens and ones wheels, each drawn at its current frame, so mid-turn frames show
    // between digits.
    drawStatus(44, aCounterDigitFrames[2], 0);
    drawStatus(45, aCounterDigitFrames[1], 0);
    drawStatus(46, aCounterDigitFrames[0], 0);
    RestoreViewWindow();
}

void drawCentred(int32_t y, const char *text, int8_t shade)
{
    // Centres on x = 160, the middle of the 320-wide layout.
    DrawTextLine(160 - GetGameTextWidth(text) / 2, y, text, shade);
}

void drawPlayersAndTimeLimit(void)
{
    SetFullScreenView();
    const int32_t n    = nPlayerCount > 0 ? nPlayerCount : 1;
    // Players share the width evenly. For example, 3 players give a step of 80, with pictures at x
    // = 80, 160 and 240.
    const int32_t step = 320 / (n + 1);
    for (int32_t i = 0; i < n && i < kMaxPlayers; i++) {
        const int32_t x = step * (i + 1);
        DrawHudTile(x, 7, int16_t(kPlayerPictures + i), 0, 3, 0);
        char tally[16];
        snprintf(tally, sizeof tally, "%d", nPlayerTally[i]);
        int8_t shade = -100;
        // The local player's tally blinks, switching shade every 120 timer ticks.
        if (i == nLocalPlayerNum) shade = int8_t((timerTickCount / 120) % 2 == 0 ? 127 : -100);
        DrawTextLine(x - GetGameTextWidth(tally) / 2, 4, tally, shade);
    }
    if (nTimeLimit == 0) {
        drawCentred(100, "GAME OVER", 0);
    } else if (nTimeLimit > 0) {
        const int32_t t = nTimeLimit;
        char          text[32];
        // The limit counts 30 per second, rounded up. For example, 5400 shows "3.00" and 1 shows
        // "0.01". A negative limit shows nothing.
        snprintf(text, sizeof text, "%d.%02d", (t + 29) / 1800, ((t + 29) / 30) % 60);
        // The text sits 15 rows under the view's top, or half its top with bStatusLayout, and 20
        // rows lower still when the view starts at or above row 0.
        int32_t y = (bStatusLayout ? nViewY1 / 2 : nViewY1) + 15;
        if (nViewY1 <= 0) y += 20;
        drawCentred(y, text, 0);
    }
    RestoreViewWindow();
}

}  // namespace

void status_DrawSeqFrame(int16_t seq, int16_t frame, int32_t yOffset)
{
    // A negative index from SeqFrameIndex draws nothing.
    const int32_t f = SeqFrameIndex(seq, frame);
    if (f < 0) return;
    const uint8_t palette = uint8_t(RemapPaletteNumber(0));
    for (int32_t c = FrameFirstChunk[f], end = c + FrameChunkCount[f]; c < end; c++) {
        // Drawing stops at the first chunk outside the chunk table.
        if (c < 0 || c >= nChunkTotal) break;
        uint8_t flags = 1;
        // Flag 1 is always set. Chunk bits 1 and 2 add 8 and 0x10, and bStatusLayout adds 2.
        // Chunks are placed around (160, 100), with yOffset sliding them down; the bars use this
        // to sink as health and magic fall.
        if (ChunkFlags[c] & 1) flags |= 8;
        if (ChunkFlags[c] & 2) flags |= 0x10;
        if (bStatusLayout) flags |= 2;
        DrawHudTile(ChunkX[c] + 160, ChunkY[c] + 100 + yOffset, ChunkTile[c], 0, flags, palette);
    }
}

void status_DrawAnims(void)
{
    for (int32_t s = nStatusAnimHead; s >= 0; s = aStatusAnims[s].next)
        drawStatus(aStatusAnims[s].anim, aStatusAnims[s].frame, 0);
}

void status_DrawOverlay(void)
{
    // A time limit of 0 hides the bar, leaving room for "GAME OVER".
    if (!bFullScreenView && nTimeLimit != 0) drawBar();
    if (bNetGame) drawPlayersAndTimeLimit();
    if (bShowCoordinates) {
        const int16_t sprite = PlayerList[nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0].sprite;
        if (sprite >= 0 && sprite < kMaxSprites && sprites) {
            // One and ten rows of the 320x200 layout under the view's top, as the small font
            // itself is scaled: screen pixels would let the lines overlap on a tall screen.
            constexpr int32_t kLayoutRow = 65536;
            char          text[32];
            const int32_t x = (nViewX1 + nViewX2) / 2, top = ScreenToLayoutY(nViewY1);
            snprintf(text, sizeof text, "X %d", sprites[sprite].x);
            DrawSmallFontText(x, LayoutToScreenY(top + 1 * kLayoutRow), text, kSmallFontTile);
            snprintf(text, sizeof text, "Y %d", sprites[sprite].y);
            DrawSmallFontText(x, LayoutToScreenY(top + 10 * kLayoutRow), text, kSmallFontTile);
        }
    }
    // An open command line overwrites szStatusMessage with its prompt and skips the timed message,
    // so any message text still showing is lost.
    if (bCommandLineOpen) {
        snprintf(szStatusMessage, sizeof szStatusMessage, "PRANE: %s", commandLine);
        DrawSmallFontText(0, 0, szStatusMessage, kSmallFontTile);
        return;
    }
    // A message is drawn only while no snake carries the camera and its time has not run out.
    if (nSnakeCam < 0 && nStatusMessageTime != 0) DrawSmallFontText(0, 0, szStatusMessage, kSmallFontTile);
}

// --- the last level's countdown ---------------------------------------------------------

void StartLastLevelCountdown(void)
{
    // 81000 tics at 30 a second is the 45 minutes. The effect countdown makes the first sprite
    // flash come 30 tics in.
    nLastLevelCountdown       = 81000;
    nLastLevelEffectCountdown = 30;
    nLastLevelFlashCountdown  = 0;
    nClockSeconds = nClockShown = 0;
}

int32_t TickLastLevelCountdown(void)
{
    // Once the countdown has run out, every player's lives are set to 0, the finale starts and
    // level 100 is asked for. Each later call repeats this while the countdown stays at or below
    // 0.
    if (nLastLevelCountdown <= 0) {
        for (int32_t i = 0; i < nPlayerCount && i < kMaxPlayers; i++) nPlayerLives[i] = 0;
        StartFinale();
        nNextLevel = 100;
        return 0;
    }
    nLastLevelCountdown--;
    DrawLastLevelClock();
    if (nLastLevelFlashCountdown) nLastLevelFlashCountdown--;
    nLastLevelEffectCountdown--;
    // FlashCountdownSprites puts the effect countdown back to 30, so the sprites flash every 30
    // tics.
    if (nLastLevelEffectCountdown <= 0) FlashCountdownSprites(1);
    return 1;
}

void DrawLastLevelClock(void)
{
    if (!tileData[kClockTile]) tileLoad(kClockTile);
    uint8_t *pixels = tileData[kClockTile];
    if (pixels) {
        const int32_t w = tileSizes[kClockTile].width, h = tileSizes[kClockTile].height;
        // Fills the whole clock tile with 255 before drawing; a tile of zero or negative size
        // clears nothing.
        memset(pixels, 255, size_t(w > 0 && h > 0 ? w * h : 0));
        // When the shown second changes, sound 74 plays at each sprite in status list 407.
        int32_t seconds = nLastLevelCountdown / 30;
        if (seconds != nClockSeconds) {
            nClockSeconds = int16_t(seconds);
            for (int32_t s = statusSpriteHead[407]; s >= 0; s = statusSpriteNext[s]) PlayStaticAtSprite(74, s);
        }
        // Writes seconds in base 16, one glyph per four bits, least significant at column 49 and
        // 15 columns further left each time. For example, 2700 seconds gives glyphs 12, 8 and 10
        // at columns 49, 34 and 19. At 0 seconds no glyph is drawn.
        for (int32_t column = 49; seconds > 0; seconds >>= 4, column -= 15) {
            const int16_t glyph = int16_t(kClockGlyphs + (seconds & 15));
            BlitTileIntoTile(glyph, kClockTile, column - tileSizes[glyph].width / 2, 32 - tileSizes[glyph].height / 2);
        }
    }
    AnimateEnergyTile();
}

void FlashCountdownSprites(int32_t flag)
{
    // A zero flag does nothing. Otherwise, it sets the flash countdown to 69 and the effect
    // countdown to 30, then plays sound 73 and adds a 192-strength flash at each sprite in status
    // list 405.
    if (!flag) return;
    nLastLevelFlashCountdown  = 69;
    nLastLevelEffectCountdown = 30;
    for (int32_t s = statusSpriteHead[405]; s >= 0; s = statusSpriteNext[s]) {
        const SpriteRecord &sp = sprites[s];
        PlayStaticAtSprite(73, s);
        AddFlash(sp.sectnum, sp.x, sp.y, sp.z, 192);
    }
}
