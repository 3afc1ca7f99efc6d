// weapondraw.cpp: the local player's weapon at the bottom of the view: its bob, the flamer's
// pilot flame and the M-60's ammunition belt.
#include "gameglobals.h"
#include "gamekeys.h"
#include "gameview.h"
#include "gametic.h"
#include "palfx.h"
#include "player.h"
#include "screentext.h"
#include "sectortables.h"
#include "sequence.h"
#include "viewwindow.h"
#include "weapons.h"
#include "world.h"
#include "engine.h"

// A frame past the sequence's end (belt counts, the pilot flame) shows its last frame.
static int16_t frameInside(int32_t seq, int32_t frame)
{
    // This clamps the frame to 0..n-1. A sequence with no frames gives -1, which then becomes 0.
    const int32_t n = GetSeqFrameCount(int16_t(seq));
    if (frame >= n) frame = n - 1;
    return int16_t(frame < 0 ? 0 : frame);
}

static void drawPilotFlame(int32_t x, int32_t y)
{
    // The overlay frame is clamped into its range. Its chunks are placed around the screen centre
    // (160, 100) plus the bob, and clipped to the view window.
    const int32_t last = nWeaponOverlayFrames > 0 ? nWeaponOverlayFrames - 1 : 0;
    int32_t       frame = nWeaponOverlayFrame;
    if (frame > last) frame = last;
    if (frame < 0) frame = 0;
    const int32_t f = nWeaponOverlayFirstFrame + frame;
    if (nWeaponOverlayFrames <= 0 || f < 0 || f >= nFrameTotal) return;
    for (int32_t c = FrameFirstChunk[f]; c < FrameFirstChunk[f] + FrameChunkCount[f]; c++) {
        if (c < 0 || c >= nChunkTotal) break;
        hudScreenTileDrawer((160 + x + ChunkX[c]) << 16, (100 + y + ChunkY[c]) << 16, 65536, 0, ChunkTile[c], -127, 1,
                            2, 0, 0, nViewX1, nViewY1, nViewX2, nViewY2);
    }
}

// The belt shows how many rounds are left.
static void drawBelt(int32_t state, int32_t frame, int32_t x, int32_t y, int8_t shade, uint8_t pal)
{
    // Rounds left choose the layers. With 10 rounds, raising shows e + 3, and ready shows e + 8, e
    // + 9 and e + 10 at frame (10 % 3) * 4 = 4.
    const int32_t c = nPlayerM60Clip[nLocalPlayerNum];
    if (c < 1) return;
    const int32_t e = SeqBaseOfGroup[WeaponTable[2][kWeaponColGroup]];
    auto one = [&](int32_t seq, int32_t f) { DrawSequenceOnScreen(int16_t(seq), frameInside(seq, f), x, y, shade, pal); };
    if (state == kWeaponRaise) {
        one(e + (c <= 3 ? 1 : c <= 6 ? 2 : c <= 25 ? 3 : 4), frame);
    } else if (state == kWeaponReady || state == kWeaponFire) {
        const int32_t f = state == kWeaponReady ? (c % 3) * 4 : frame;
        one(e + 8, f);
        if (c > 3) one(e + 9, f);
        if (c > 6) one(e + 10, f);
        if (c > 25) one(e + 11, f);
    } else if (state == kWeaponLower) {
        one(e + (c <= 3 ? 20 : c <= 6 ? 19 : c <= 25 ? 18 : 17), frame);
    }
}

void DrawPlayerWeapon(int32_t fraction)
{
    const int32_t player = nLocalPlayerNum;
    if (!IsPlayer(player) || bChaseCamera) return;
    const PlayerRecord &p = PlayerList[player];
    if (p.weapon < 0 || p.weapon >= kWeaponCount) return;   // no weapon has no row to draw
    // A weapon state outside 0..11 is drawn as state 0.
    const int32_t state = p.weaponState >= 0 && p.weaponState <= 11 ? p.weaponState : 0;
    const int16_t column = WeaponTable[p.weapon][1 + state];
    if (column < 0) return;
    const int32_t seq = SeqBaseOfGroup[WeaponTable[p.weapon][kWeaponColGroup]] + column;
    const int32_t view = nPlayerViewSector[player];
    const int8_t  shade = view >= 0 && view < sectorCount ? sectors[view].ceilingshade : 0;
    int32_t       pal = 0;
    if (nPlayerWeaponPower[player] > 0) {
        // The flag flips on every draw, so palette 5 shows on every other frame while the power
        // lasts.
        bPowerFlicker ^= 1;
        if (bPowerFlicker) pal = 5;
    }
    pal = RemapPaletteNumber(pal);

    // The bob between the last two tics, the short way round an 11-bit angle.
    const int32_t d = int32_t(uint32_t(nViewBob - nPrevViewBob) << 21) >> 21;
    const int32_t angle = nPrevViewBob + int32_t((int64_t(d) * fraction) >> 16);
    const int32_t speed = nPlayerSpeed[player] / 2;
    // The vertical bob reads the table at angle & 1023. The sideways sway is applied only while
    // ready, and reads a quarter turn on, at (angle + 512) & 2047.
    const int32_t y = (speed * sineTable[angle & 1023]) >> 9;
    int32_t       x = 0;
    if (state == kWeaponReady) x = (speed * sineTable[(angle + 512) & 2047]) >> 8;
    const int16_t frame = p.weaponFrame;
    if (p.weapon == 3) {
        const bool water = IsGameSector(view) && (SectFlag[view] & kSectUnderwater);
        // The pilot flame is drawn first so the flamer covers it, and never in an underwater
        // sector.
        if (state == kWeaponReady && !water) drawPilotFlame(x, y);
        DrawSequenceOnScreen(int16_t(seq), frame, x, y, shade, uint8_t(pal));
        return;
    }
    DrawSequenceOnScreen(int16_t(seq), frame, x, y, shade, uint8_t(pal));
    // The belt is drawn over the M-60 at the same bob and frame.
    if (p.weapon == 2) drawBelt(state, frame, x, y, shade, uint8_t(pal));
}
