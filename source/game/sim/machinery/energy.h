// energy.h: the energy blocks of the last level's towers (run kind 37), the sparks and debris
// thrown by blocks and objects (kind 38), and the finale that follows the last tower.
#pragma once
#include <cstdint>

enum : int32_t { kRunKindEnergyBlock = 37, kRunKindSpark = 38 };
enum : int32_t { kSparkDebris = 0, kSparkBigDebris = 1, kSparkEnergy = 2, kSparkBlast = 3 };

extern int16_t nEnergyBlockCount;   // blocks built this level
extern int16_t nSparkCount;         // living energy sparks (they drive the energy-tile plasma)
// The finale: its start time on the engine clock (0 not started), the block that started it,
// the pitch the ambient voice drops to, a tic counter, a toggle, a stage (0..3) and its timer.
extern int32_t nFinaleStart;
extern int16_t nFinaleSprite, nFinalePitch, nFinaleCounter, nFinaleToggle, nFinaleStage;
extern int32_t nFinaleStageTime;

void    ResetEnergy(void);
int32_t BuildEnergyBlock(int32_t sector);
void    HandleEnergyBlock(int32_t message, int32_t extra, int32_t record);
void    DestroyEnergyBlock(int32_t sprite);
void    KillAllCreatures(void);
int16_t BuildSpark(int32_t sprite, int32_t type);
void    HandleSpark(int32_t message, int32_t extra, int32_t record);
void    TickFinale(void);
int32_t FinaleRunning(void);
