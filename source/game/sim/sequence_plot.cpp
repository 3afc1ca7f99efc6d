// sequence_plot.cpp: a sequence frame put on show: as view sprites in the 3D view (one per
// chunk, chosen among eight views by where the camera stands, with the shadow on the floor),
// as screen tiles in the 320x200 layout, and the sound a frame carries.
#include <climits>

#include "gamemath.h"
#include "render_state.h"
#include "player.h"
#include "sequence.h"
#include "sound.h"
#include "tiles.h"

// Frame sounds are loaded only while sound is up; otherwise the frames carry none.
static int32_t gameLoadSound(const char *name) { return bSoundUp ? LoadSound(name) : -1; }
static int32_t gameFX2(int32_t sound, int32_t sprite) { return PlayFX2(int16_t(sound), sprite); }

SequenceServices seqServices = {gameLoadSound,   gameFX2,           PlayLocalSoundIfEnabled, nullptr, nullptr,
                                PlayerLocalEyeZ, IsNetPlayerSprite, PlayerLocalInvisible};

void SetDefaultSequenceServices(void)
{
    seqServices = {gameLoadSound,   gameFX2,           PlayLocalSoundIfEnabled, nullptr, nullptr,
                   PlayerLocalEyeZ, IsNetPlayerSprite, PlayerLocalInvisible};
}

// The angle from a view sprite to the camera.
static int32_t angleToCamera(const SpriteRecord &v)
{
    int32_t cx = 0, cy = 0;
    if (seqServices.cameraXY) seqServices.cameraXY(&cx, &cy);
    return AngleOfVector(Diff32(cx, v.x), Diff32(cy, v.y));
}

// Places one chunk's tile on a view sprite: offsets are the negated chunk offsets, a mirrored
// chunk flips the sprite in x and keeps its x offset as it is.
static void applyChunk(SpriteRecord &t, int32_t chunk)
{
    if (ChunkFlags[chunk] & kChunkMirrorX) {
        t.xoffset = int8_t(ChunkX[chunk]);
        t.flags |= 0x04;
    } else {
        t.xoffset = int8_t(-ChunkX[chunk]);
    }
    t.yoffset = int8_t(-ChunkY[chunk]);
    t.picnum  = ChunkTile[chunk];
}

int16_t PlotSequence(int32_t viewSprite, int16_t sequence, int16_t frame, int32_t flags)
{
    if (viewSprite < 0 || viewSprite >= viewSpriteCount) return 0;
    SpriteRecord &v = viewSprites[viewSprite];

    int32_t view = 0;
    if (!(flags & kPlotOneView)) view = ((v.ang - angleToCamera(v) + 128) >> 8) & 7;
    const int32_t f = SeqFrameIndex(sequence + view, frame);
    if (f < 0) return 0;
    // Every view shares the brightness of the first view's frame.
    const int32_t baseFrame = SeqFrameIndex(sequence, frame);
    const bool    bright    = baseFrame >= 0 && (FrameFlags[baseFrame] & kFrameBright);

    const int32_t first = FrameFirstChunk[f], count = FrameChunkCount[f];
    int32_t       priority = ((flags & kPlotLowPriority) ? -3 : 100) + count;
    for (int32_t c = first; c < first + count; c++, priority--) {
        // A full list loses the chunks that do not fit.
        if (viewSpriteCount >= maxViewSprites || viewSpriteCount >= kMaxViewSprites) break;
        SpriteRecord &t = viewSprites[viewSpriteCount++];
        t         = SpriteRecord{};
        t.x       = v.x;
        t.y       = v.y;
        t.z       = v.z;
        t.pal     = v.pal;
        t.xscale  = v.xscale;
        t.yscale  = v.yscale;
        t.ang     = v.ang;
        t.owner   = v.owner;
        t.sectnum = v.sectnum;
        t.shade   = int8_t(bright ? v.shade - 100 : v.shade);
        t.flags   = uint16_t(v.flags | 0x80);
        t.statnum = int16_t(priority);
        applyChunk(t, c);
    }
    v.flags |= 0x80;
    const int16_t tile = count > 0 ? ChunkTile[first] : 0;

    // The source sprite itself becomes its shadow on the floor, when the eye is above that floor.
    const bool onFloor = v.sectnum >= 0 && v.sectnum < sectorCount;
    if ((v.flags & 0x0101) && nShadowWidth != 0 && onFloor && !seqServices.isNetPlayerSprite(v.owner)
        && seqServices.localEyeZ() < sectors[v.sectnum].floorz) {
        const int32_t floorZ = sectors[v.sectnum].floorz;
        int32_t       scale  = tileSizes[tile].width * 32 / nShadowWidth - (Diff32(floorZ, v.z) >> 10);
        if (scale < 1) scale = 1;
        v.picnum  = nShadowTile;
        v.flags   = 34;
        v.z       = floorZ + 1;
        v.xscale  = uint8_t(scale);
        v.yscale  = uint8_t(scale);
        v.statnum = -3;
        v.pal     = 0;
        return tile;
    }
    v.owner = -1;
    return tile;
}

int16_t PlotSequenceDirectional(int32_t viewSprite, int16_t sequence, int16_t frame)
{
    if (viewSprite < 0 || viewSprite >= viewSpriteCount) return 0;
    SpriteRecord &v = viewSprites[viewSprite];

    const int32_t d = (v.ang - angleToCamera(v) + 640) >> 8;
    const int32_t f = SeqFrameIndex(sequence + (d & 7), frame);
    if (f < 0 || FrameChunkCount[f] <= 0) return 0;
    if (d & 3) {
        v.flags |= 0x98;
    } else {
        v.flags &= ~0x18;
        v.flags |= 0x80;
    }
    if (FrameFlags[f] & kFrameBright) v.shade = int8_t(v.shade - 100);
    v.statnum = FrameChunkCount[f];
    applyChunk(v, FrameFirstChunk[f]);
    return v.picnum;
}

int16_t DrawSequenceOnScreen(int16_t sequence, int16_t frame, int32_t x, int32_t y, int8_t shade, uint8_t palette)
{
    const int32_t f = SeqFrameIndex(sequence, frame);
    if (f < 0) return 0;
    if (FrameFlags[f] & kFrameBright) shade = int8_t(156);
    const uint8_t translucent = seqServices.localPlayerInvisible() ? 4 : 0;
    for (int32_t c = FrameFirstChunk[f]; c < FrameFirstChunk[f] + FrameChunkCount[f]; c++) {
        uint8_t hudFlags = uint8_t(3 | translucent);
        if (ChunkFlags[c] & kChunkMirrorX) hudFlags |= 8;
        if (ChunkFlags[c] & kChunkMirrorY) hudFlags |= 0x10;
        if (seqServices.drawHudTile)
            seqServices.drawHudTile(x + ChunkX[c] + 160, y + ChunkY[c] + 100, ChunkTile[c], shade, hudFlags, palette);
    }
    return FrameFlags[f];
}

void PlaySeqFrameSound(int32_t spriteOrFlags, int16_t sequence, int16_t frame)
{
    const int16_t sound = GetFrameSound(sequence, frame);
    if (sound == -1) return;
    if (spriteOrFlags & 0x8000)
        seqServices.playLocalSound(uint16_t(sound), 0);
    else
        seqServices.playFX2(uint16_t(sound), spriteOrFlags);
}
