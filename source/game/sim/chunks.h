// chunks.h: the body chunks violent deaths throw, kept in a ring of reusable sprites, and the
// magic orbs some kills leave behind.
#pragma once
#include <cstdint>

constexpr int32_t kMaxChunkSprites = 75;
enum : int32_t { kRunKindChunk = 13, kChunkViolent = 0x4000 };
extern int16_t ChunkSprites[kMaxChunkSprites];
extern int16_t nChunkRingPos, nChunkCount;
extern int16_t nMagicDropCountdown;

void    InitChunks(void);
int32_t GetChunkSprite(void);                          // -1 when the slot's chunk still flies
int32_t BuildCreatureChunk(int32_t source, int32_t tile);   // 13 << 16 | sprite, or -1
void    HandleCreatureChunk(int32_t message, int32_t extra, int32_t record);
void    SpawnMagicDrop(int32_t sprite);
