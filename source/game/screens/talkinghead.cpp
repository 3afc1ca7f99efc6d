// talkinghead.cpp: the talking-head scene. The canvas is tile 590, column-major, 255 for
// transparent; particle positions count from its centre (column 97, row 106). Scene time
// advances 4 engine ticks per tic, so phases, lip sync and the swirl's length do not depend
// on how fast frames come.
#include "talkinghead.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "demofile.h"
#include "gameglobals.h"
#include "input.h"
#include "lighting.h"
#include "musictrack.h"
#include "palfx.h"
#include "player.h"
#include "random.h"
#include "sound.h"
#include "sprite.h"
#include "tiles.h"
#include "vfs.h"
#include "world.h"

// Filled by makeParticles with one particle for each pixel of the face tile that is not 255. Swirl
// moves only the first nHeadReleased of them, while assemble moves all of them.
HeadParticle headParticles[kMaxHeadParticles];
int32_t      nHeadParticles;
// The phase runs kHeadSwirl, then kHeadAssemble, then kHeadFlash; the flash tics step it to
// kHeadFlashEnd and then kHeadSpeaking. nHeadReleased is how many particles swirl has let go so
// far.
int16_t      nHeadPhase, nHeadReleased;
// nHeadLipBytes counts lip-sync bytes not yet read. The mouth frame eases between 0 (closed) and
// 2. bHeadMusicFailed is set when the track would not start, so the speech ends without waiting
// for music.
int16_t      nHeadLipBytes, bHeadMouthOpen, nHeadMouthFrame, bHeadMusicFailed;
int32_t      nHeadClock;

namespace {

// The canvas centre is half of 194 x 212. The head's corner is the centre less half the head, so
// 97 - 48 = 49 and 106 - 53 = 53.
constexpr int32_t kCentreX = 97, kCentreY = 106;
constexpr int32_t kHeadAtX = 49, kHeadAtY = 53;
// Both values are in engine ticks of nHeadClock. At 4 ticks a tic, the swirl lasts 120 tics, and
// the canvas copy falls on the 150th tic.
constexpr int32_t kSwirlTicks = 480, kFaceCopyTicks = 600;

// Holds up to 600 bytes of the level's lip-sync file, read as little-endian 16-bit times.
// headLipPos is the index of the next pair.
uint8_t headLipData[600];
int32_t headLipPos;
// Release counts and phase lengths are measured from headPhaseStart. Lip-sync times count from
// headSceneStart. speak reads the next entry once the clock reaches headNextSwitch.
int32_t headPhaseStart, headSceneStart, headNextSwitch;
int32_t headEyeFrame, headEyeCountdown, headBlinkCountdown;
int32_t headTicCount;
// The scene sprite's scale before the scene. Assembly shrinks the sprite back down to this scale
// from 140.
uint8_t headXScale, headYScale;

// Every touch of the scene sprite is guarded by this range check.
bool sceneSprite(void) { return nHeadSceneSprite >= 0 && nHeadSceneSprite < kMaxSprites; }

// The canvas and its column height, or null when it has no pixels.
uint8_t *canvas(int32_t *height)
{
    // The tile may be larger than 194 x 212. Columns are then strided by its real height.
    const TileSize &t = tileSizes[kHeadCanvasTile];
    if (!tileData[kHeadCanvasTile] || t.width < kHeadCanvasWidth || t.height < kHeadCanvasHeight) return nullptr;
    *height = t.height;
    return tileData[kHeadCanvasTile];
}

void clearCanvas(void)
{
    int32_t h = 0;
    if (uint8_t *c = canvas(&h)) memset(c, 255, size_t(tileSizes[kHeadCanvasTile].width) * size_t(h));
}

void plot(int32_t column, int32_t row, uint8_t colour)
{
    int32_t h = 0;
    uint8_t *c = canvas(&h);
    if (!c || column < 0 || column >= kHeadCanvasWidth || row < 0 || row >= kHeadCanvasHeight) return;
    // Column-major order: column 97, row 106 on a 212-high canvas is byte 97 * 212 + 106 = 20670.
    c[column * h + row] = colour;
}

// Copies w x h pixels of a tile into the canvas at (column, row), clipped to both; columns go
// from the last so the canvas can be its own source (it only ever moves right).
void blit(int32_t tile, int32_t column, int32_t row, int32_t w, int32_t h)
{
    if (tile < 0 || tile >= MAXTILES) return;
    if (!tileData[tile]) tileLoad(int16_t(tile));   // the canvas is resident and is not reloaded
    const uint8_t *src = tileData[tile];
    int32_t        ch  = 0;
    uint8_t       *dst = canvas(&ch);
    if (!src || !dst) return;
    const int32_t sw = tileSizes[tile].width, sh = tileSizes[tile].height;
    w = std::min(w, sw);
    h = std::min(h, sh);
    // This is vertical clipping. Pasting at row -5 skips the source's first 5 rows, and the last
    // row stops at the canvas's row 211.
    const int32_t firstRow = std::max(0, -row), lastRow = std::min(h, kHeadCanvasHeight - row);
    if (lastRow <= firstRow) return;
    // Pasting 97 columns at column 49 runs x from 96 down to 0. memmove copes with a source and
    // destination that overlap inside one column.
    for (int32_t x = std::min(w, kHeadCanvasWidth - column) - 1; x >= std::max(0, -column); x--)
        memmove(dst + (column + x) * ch + row + firstRow, src + x * sh + firstRow, size_t(lastRow - firstRow));
}

void hideWorldSprites(void)
{
    // Hides every sprite whose status is neither 0 nor free by setting bit 0x8000.
    // BeginTalkingHead clears that bit again on the scene sprite only.
    for (int32_t i = 0; i < 4096; i++)
        if (sprites[i].statnum != 0 && sprites[i].statnum != kFreeStatus) sprites[i].flags |= 0x8000;
}

void makeParticles(void)
{
    // Each particle starts zeroed at the canvas centre, and its home is its face pixel's offset
    // from the head centre (48, 53). Face column 0 lands at canvas column 97 - 48 = 49, matching
    // kHeadAtX.
    nHeadParticles = 0;
    if (!tileData[kHeadFaceTile]) tileLoad(int16_t(kHeadFaceTile));
    const uint8_t *face = tileData[kHeadFaceTile];
    if (!face) return;
    const int32_t h = tileSizes[kHeadFaceTile].height;
    const int32_t cols = std::min<int32_t>(kHeadWidth, tileSizes[kHeadFaceTile].width);
    const int32_t rows = std::min<int32_t>(kHeadHeight, h);
    for (int32_t x = 0; x < cols; x++)
        for (int32_t y = 0; y < rows; y++) {
            const uint8_t colour = face[x * h + y];
            if (colour == 255 || nHeadParticles >= kMaxHeadParticles) continue;
            HeadParticle &p = headParticles[nHeadParticles++];
            p = HeadParticle{};
            p.colour = colour;
            p.homeX  = int8_t(x - 48);
            p.homeY  = int8_t(y - 53);
            p.boundX = int8_t(RandomBits(2) + 1);
            p.boundY = int8_t(RandomBits(2) + 1);
        }
}

void readLipSync(void)
{
    char name[32];
    // Level 3 reads "LEV3.PUP". A missing file leaves 0 bytes, so the mouth stays shut.
    snprintf(name, sizeof name, "LEV%d.PUP", nCurrentLevel);
    nHeadLipBytes = 0;
    headLipPos    = 0;
    memset(headLipData, 0, sizeof headLipData);
    const int32_t handle = vfsOpenInGameDir(name, 0);
    if (handle < 0) return;
    const int32_t got = vfsRead(handle, headLipData, int32_t(sizeof headLipData));
    vfsClose(handle);
    nHeadLipBytes = int16_t(got > 0 ? got : 0);
}

// One axis of a swirling particle: the jitter walks to its bound and turns back.
void jitterAxis(int16_t *pos, int8_t *jitter, int8_t *bound, int32_t limit)
{
    // The jitter steps one unit toward its bound each tic. On reaching it, the bound flips sign
    // with a new size. Jitter 0 with bound 3 reaches 3 after three tics, and the bound then turns
    // negative.
    if (*jitter < *bound) (*jitter)++;
    else if (*jitter > *bound) (*jitter)--;
    if (*jitter == *bound) *bound = int8_t(*bound > 0 ? -(RandomBits(2) + 1) : RandomBits(2) + 1);
    const int32_t whole = (*pos >> 8) + *jitter;
    // The limits 96 and 105 keep plots inside the canvas (97 + 96 = 193, 106 + 105 = 211). A
    // particle past them jumps back to the centre. Storing whole << 8 drops the fraction.
    if (whole < -limit || whole > limit) {
        *pos    = 0;
        *jitter = 0;
    } else {
        *pos = int16_t(whole << 8);
    }
}

// One axis of an assembling particle; true while it is still on its way.
bool homeAxis(int16_t *pos, int32_t home)
{
    // Each tic covers an eighth of what is left, then snaps home within 7/256 of a pixel. From 0
    // toward home 10 (2560), the steps go 320, then 280.
    const int32_t target = home << 8, d = target - *pos;
    if (d >= -7 && d <= 7) {
        *pos = int16_t(target);
        return false;
    }
    *pos = int16_t(*pos + d / 8);
    return true;
}

void swirl(void)
{
    for (int32_t i = 0; i < nHeadReleased; i++) {
        HeadParticle &p = headParticles[i];
        jitterAxis(&p.x, &p.jitterX, &p.boundX, 96);
        jitterAxis(&p.y, &p.jitterY, &p.boundY, 105);
        plot(kCentreX + (p.x >> 8), kCentreY + (p.y >> 8), p.colour);
    }
}

void assemble(void)
{
    if (sceneSprite()) {
        SpriteRecord &s = sprites[nHeadSceneSprite];
        // The sprite shrinks by 2 a tic from 140 and never goes below its scale from before the
        // scene.
        s.xscale = uint8_t(std::max<int32_t>(s.xscale - 2, headXScale));
        s.yscale = uint8_t(std::max<int32_t>(s.yscale - 2, headYScale));
    }
    int32_t moving = 0;
    for (int32_t i = 0; i < nHeadParticles; i++) {
        HeadParticle &p = headParticles[i];
        const bool mx = homeAxis(&p.x, p.homeX), my = homeAxis(&p.y, p.homeY);
        moving += (mx || my) ? 1 : 0;
        plot(kCentreX + (p.x >> 8), kCentreY + (p.y >> 8), p.colour);
    }
    // Once, as scene time passes 600 ticks: the canvas's corner onto its centre.
    const int32_t sinceStart = nHeadClock - headSceneStart;
    if (sinceStart >= kFaceCopyTicks && sinceStart - 4 < kFaceCopyTicks) CopyHeadTile(kHeadCanvasTile);
    // A face with no particles has nothing to wait for.
    if (nHeadParticles > 0 && moving * 16 >= nHeadParticles * 15) return;
    // This is reached once fewer than 15 in 16 particles still move. With 1000 particles, 937
    // still moving gives 14992 < 15000.
    StartSwirlChord();
    if (sceneSprite()) {
        const SpriteRecord &s = sprites[nHeadSceneSprite];
        if (s.sectnum >= 0 && s.sectnum < sectorCount) {
            sectors[s.sectnum].ceilingshade = 20;
            sectors[s.sectnum].floorshade   = 20;
        }
        AddFlash(s.sectnum, s.x, s.y, s.z, kFlashGradual);
    }
    // The whole face is pasted under a full white tint, so particles still on their way do not
    // show once the tint has faded.
    nHeadPhase = kHeadFlash;
    AddPaletteTint(255, 255, 255);
    CopyHeadTile(kHeadFaceTile);
}

void speak(void)
{
    if (nHeadClock >= headNextSwitch) {
        if (nHeadLipBytes > 0) {
            const int32_t before = nHeadLipBytes;
            // The min keeps the high byte's read inside the buffer when only the 600th byte is
            // left.
            const int32_t v = int16_t(headLipData[headLipPos] | headLipData[std::min(headLipPos + 1, 599)] << 8);
            headLipPos += 2;
            nHeadLipBytes = int16_t(nHeadLipBytes - 2);
            // An entry read with fewer than 3 bytes left (the last pair, or one odd byte) sets no
            // time. It closes the mouth and ends the lip data.
            if (before < 3) {
                bHeadMouthOpen = 0;
                nHeadLipBytes  = 0;
            } else {
                // Bytes 0x40, 0x01 give 320, so the mouth toggles once the clock reaches scene
                // start + 310.
                headNextSwitch = headSceneStart + v - 10;
                bHeadMouthOpen = int16_t(!bHeadMouthOpen);
            }
        } else if (bHeadMusicFailed || !MusicTrackPlaying()) {
            nNextLevel = int16_t(nCurrentLevel + 1);   // the message is over
            FadeOutMusic();
        }
    }
    if (--headEyeCountdown <= 0) {
        headEyeFrame     = 2 * RandomBit();
        headEyeCountdown = RandomBits(5) + 4;
    }
    // Blink tiles sit one past the open-eye tiles, and the eye frame adds 0 or 2. That gives tiles
    // 592 to 595. Each countdown ends with two blinking tics.
    const bool blinking = --headBlinkCountdown <= 2;
    if (headBlinkCountdown <= 0) headBlinkCountdown = RandomBits(6) + 4;
    CopyHeadTile((blinking ? kHeadFaceTile + 1 : kHeadFaceTile) + headEyeFrame);

    // The mouth eases one frame per tic toward 2 while open and toward 0 while closed. Frame 0
    // draws no mouth tile.
    if (bHeadMouthOpen) nHeadMouthFrame = int16_t(std::min(nHeadMouthFrame + 1, 2));
    else nHeadMouthFrame = int16_t(std::max(nHeadMouthFrame - 1, 0));
    if (nHeadMouthFrame > 0) {
        const int32_t tile = kHeadMouthTile + nHeadMouthFrame;
        const int32_t w = tileSizes[tile].width, h = tileSizes[tile].height;
        // The mouth is centred on column 97 with its bottom at row 159. A 20 x 10 tile lands at
        // column 87, row 149.
        if (w > 0 && h > 0) blit(tile, kCentreX - w / 2, 159 - h, w, h);
    }
}

}  // namespace

void CopyHeadTile(int32_t tile) { blit(tile, kHeadAtX, kHeadAtY, kHeadWidth, kHeadHeight); }

void BeginTalkingHead(void)
{
    DemoSceneStarted();
    for (uint8_t &k : keyStatus) k = 0;   // a key held on the way in does nothing in the scene
    nHeadParticles = 0;
    if (!sceneSprite()) {
        // A level that asks for a scene without its sprite simply ends.
        nHeadSceneState = 0;
        nNextLevel      = int16_t(nCurrentLevel + 1);
        return;
    }
    SpriteRecord &head = sprites[nHeadSceneSprite];
    headXScale = head.xscale;
    headYScale = head.yscale;
    hideWorldSprites();
    makeParticles();

    // The canvas grows to at least 194 x 212, keeping any larger size it already had, and is then
    // cleared to transparent.
    const TileSize was = tileSizes[kHeadCanvasTile];
    tileCreate(kHeadCanvasTile, std::max<int32_t>(was.width, kHeadCanvasWidth),
               std::max<int32_t>(was.height, kHeadCanvasHeight));
    clearCanvas();
    head.xscale = head.yscale = 140;
    head.picnum = int16_t(kHeadSpriteTile);
    // Undoes, for this sprite alone, the bit that hideWorldSprites set.
    head.flags &= ~0x8000;
    nHeadClock     = 0;
    headTicCount   = 0;
    nHeadPhase     = kHeadSwirl;
    headPhaseStart = nHeadClock;
    nHeadReleased  = 0;
    headEyeFrame = headEyeCountdown = headBlinkCountdown = 0;

    FadeOutMusic();
    // Track 3 plays on level 1 and track 7 elsewhere, unlooped.
    bHeadMusicFailed = int16_t(PlayMusicTrack(nCurrentLevel == 1 ? 3 : 7, 0) ? 0 : 1);
    StartSwirlSounds();

    readLipSync();
    headSceneStart = headNextSwitch = nHeadClock;
    nHeadMouthFrame = 0;
    bHeadMouthOpen  = nHeadLipBytes > 0;   // with nothing to say the mouth stays closed
}

int32_t UpdateTalkingHead(void)
{
    nHeadClock += 4;
    headTicCount++;
    const int32_t local = nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0;
    // The horizon closes a quarter of its gap each tic. From 0 toward 100 it goes 25, then 43.
    nPlayerHorizon[local] += (nPlayerHorizonGoal[local] - nPlayerHorizon[local]) >> 2;

    // Particles are redrawn on a clean canvas each tic. While speaking, the face is pasted over
    // the old one instead.
    if (nHeadPhase == kHeadSwirl || nHeadPhase == kHeadAssemble) clearCanvas();
    if (nHeadPhase == kHeadSpeaking) {
        speak();
        return 1;
    }
    // Fifteen particles are released per engine tick, so 60 per tic. During assembly
    // headPhaseStart lies 480 ticks ahead, so this stays 0 there until the clock catches up.
    nHeadReleased = int16_t(std::clamp<int32_t>(15 * (nHeadClock - headPhaseStart), 0, nHeadParticles));
    if (nHeadPhase == kHeadFlash || nHeadPhase == kHeadFlashEnd) {
        DecayPaletteTint();
        // Each flash phase lasts until the tint has fully decayed, then steps to the next phase.
        if (nTintMagnitude == 0) {
            nHeadSceneState = 2;
            nHeadPhase++;
        }
        return 0;
    }
    UpdateSwirlSounds();
    if (sceneSprite()) {
        SpriteRecord &s = sprites[nHeadSceneSprite];
        // The sprite darkens one shade a tic down to -127, and its sector dims every sixth tic.
        if (s.shade > -127) s.shade--;
        if (headTicCount % 6 == 0) DimSector(s.sectnum);
    }
    if (nHeadPhase == kHeadSwirl) {
        if (nHeadClock - headPhaseStart >= kSwirlTicks) {
            nHeadPhase     = kHeadAssemble;
            headPhaseStart = nHeadClock + kSwirlTicks;
        }
        swirl();
    } else if (nHeadPhase == kHeadAssemble) {
        assemble();
    }
    return 1;
}
