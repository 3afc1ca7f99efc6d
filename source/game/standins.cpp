// standins.cpp: the entry points of game modules that are not written yet (see standins.h).
#include "standins.h"

void PlayFX2(int16_t, int32_t) {}

void    InitEnergyTiles(void) {}
void    SnapSectors(int32_t, int32_t, int32_t) {}

void InitCreatureSetUp(void) {}
void InitSpareSprites(void) {}

void DecayPaletteTint(void) {}
void UpdateTalkingHead(void) {}
void status_Tick(void) {}
void TickBubbleMachines(void) {}
void UpdateDripsAndBobs(void) {}
void TickMovingSectors(void) {}
void TickItemRegeneration(void) {}
void PlayRandomAmbientSound(void) {}

// Start-up steps.
void SetUpGameTexts(void) {}
void status_Init(void) {}
void RegisterSaveParticipants(void) {}
void PlayIntro(void) {}
