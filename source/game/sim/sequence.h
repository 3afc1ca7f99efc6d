// sequence.h: the animation sequences every drawn thing of the game is made of (sequence ->
// frames -> chunks, a chunk being a tile at an offset), read once from the 78 sequence files,
// with the look-ups, the plotting of a frame into the view-sprite list, the drawing of a frame
// on the screen and the sound attached to a frame.
#pragma once
#include <cstdint>

#include "servicetable.h"
#include "world.h"

constexpr int32_t kMaxSequences    = 4096;
constexpr int32_t kMaxFrames       = 18000;
constexpr int32_t kMaxChunks       = 21000;
constexpr int32_t kSequenceGroups  = 78;
constexpr int16_t kSeqVersionIH    = 0x4849;   // bytes "IH": no sound section
constexpr int16_t kSeqVersionDS    = 0x5344;   // bytes "DS": sound names and frame sounds

// Frame flags.
enum : int16_t { kFrameBright = 0x04, kFrameAction = 0x80 };
// Chunk flags.
enum : int16_t { kChunkMirrorX = 0x01, kChunkMirrorY = 0x02 };
// PlotSequence flags.
enum : int32_t { kPlotOneView = 0x001, kPlotLowPriority = 0x100 };

// The tables. Entry [total] of SeqFirstFrame holds the frame total, entry [total] of
// FrameFirstChunk the chunk total (one spare entry each for that).
extern int16_t SeqFirstFrame[kMaxSequences];
extern int16_t SeqFrameCount[kMaxSequences];
extern int16_t SeqFlags[kMaxSequences];
extern int16_t FrameFirstChunk[kMaxFrames];
extern int16_t FrameChunkCount[kMaxFrames];
extern int16_t FrameFlags[kMaxFrames];
extern int16_t FrameSound[kMaxFrames];
extern int16_t ChunkX[kMaxChunks];
extern int16_t ChunkY[kMaxChunks];
extern int16_t ChunkTile[kMaxChunks];
extern int16_t ChunkFlags[kMaxChunks];

extern int16_t nSeqTotal, nFrameTotal, nChunkTotal;
extern int16_t SeqBaseOfGroup[kSequenceGroups];
extern const char *const SeqNames[kSequenceGroups];

// Group numbers the game names in code.
enum SequenceGroup : int16_t {
    kSeqRothands = 0, kSeqFlamer = 4, kSeqSkull = 11, kSeqPoof = 12, kSeqFish = 19, kSeqSnakehed = 20,
    kSeqSnakbody = 21, kSeqJoe = 25, kSeqStatus = 26, kSeqBullet = 31, kSeqShadow = 32, kSeqFirepoof = 38,
    kSeqItems = 41, kSeqBackgrnd = 58, kSeqFont2 = 69,
};

// Values taken once the files are read.
extern int16_t nShadowTile, nShadowWidth;
extern int16_t nFirepoofHeight;
extern int16_t nBackgroundTile;
extern int16_t nWeaponOverlayFirstFrame, nWeaponOverlayFrames, nWeaponOverlayFrame;
extern int16_t nFont2FirstTile;

// Reads every group in order; a file that fails is reported and skipped.
void LoadSequences(void);
// Reads one group's file (name without ".seq"); the number of sequences it added, 0 when it
// was refused (the totals then stay as they were). Running out of table room ends the game.
int32_t LoadSequence(const char *name);
// Empties the tables and the cached values (start-up state, and between tests).
void ResetSequences(void);

// Look-ups. A sequence or frame outside what was loaded answers tile 0, flags 0, sound -1
// and count 0.
int16_t GetSeqPicnum(int16_t group, int16_t sequence, int16_t frame);
int16_t GetFramePicnum(int16_t sequence, int16_t frame);
int16_t GetFrameFlags(int16_t sequence, int16_t frame);
int16_t GetFrameSound(int16_t sequence, int16_t frame);
int16_t GetGroupFirstPicnum(int16_t group);
int16_t GetSeqFrameCount(int16_t sequence);
// The absolute frame number of a sequence's frame, -1 outside what was loaded.
int32_t SeqFrameIndex(int32_t sequence, int32_t frame);

// Turns view sprite v into frame f of sequence s (one more view sprite per chunk); the tile of
// the first chunk.
int16_t PlotSequence(int32_t viewSprite, int16_t sequence, int16_t frame, int32_t flags);
// The one-chunk plot of arrows, applied to the view sprite itself.
int16_t PlotSequenceDirectional(int32_t viewSprite, int16_t sequence, int16_t frame);
// Draws the frame's chunks on the screen around (x, y) in the 320x200 layout; the frame's flags.
int16_t DrawSequenceOnScreen(int16_t sequence, int16_t frame, int32_t x, int32_t y, int8_t shade, uint8_t palette);
// The frame's sound at the sprite, or locally when the first argument has 0x8000.
void PlaySeqFrameSound(int32_t spriteOrFlags, int16_t sequence, int16_t frame);

// What the sequences take from modules that sit above them (sound, view, player, HUD). The
// defaults are the game's sound functions (quiet while sound is off) and the player's; the
// screen drawing and the camera join at start-up (until then nothing is drawn on the screen
// and the camera stands at the origin).
#define SEQUENCE_SERVICE_ENTRIES(X)                                                                             \
    X(int32_t, loadSound, (const char *name), kServiceFilled)   /* sound number, -1 none */                     \
    X(int32_t, playFX2, (int32_t sound, int32_t sprite), kServiceFilled)                                         \
    X(void, playLocalSound, (int32_t sound, int32_t pitch), kServiceFilled)   /* only while effects are on */    \
    X(void, drawHudTile, (int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette),     \
      kServiceFilled)                                                                                            \
    X(void, cameraXY, (int32_t *x, int32_t *y), kServiceFilled)   /* the last frame's camera */                 \
    X(int32_t, localEyeZ, (void), kServiceFilled)                 /* the local player's eye height */           \
    X(int32_t, isNetPlayerSprite, (int16_t sprite), kServiceFilled)   /* a player's sprite in a network game */ \
    X(int32_t, localPlayerInvisible, (void), kServiceFilled)
DZ_SERVICE_TABLE(SequenceServices, SEQUENCE_SERVICE_ENTRIES)
extern SequenceServices seqServices;
void SetDefaultSequenceServices(void);
