// standins.cpp: the entry points of game modules that are not written yet (see standins.h).
#include "standins.h"

void PlayFX2(int16_t, int32_t) {}

void    InitSwitches(void) {}
void    InitSlides(void) {}
void    InitWallFaces(void) {}
void    InitElevators(void) {}
int16_t BuildLinkMap(int32_t, ...) { return -1; }
int32_t BuildSwitchPressWall(int32_t, int32_t, int32_t) { return -1; }
int32_t BuildWallFace(int32_t, int32_t, int32_t, ...) { return -1; }
int32_t BuildSlide(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
void    AddFlow(int32_t, int32_t, int32_t) {}
void    InitEnergyTiles(void) {}
void    SnapSectors(int32_t, int32_t, int32_t) {}

void InitCreatureSetUp(void) {}
void InitSpareSprites(void) {}

void UndoFlashes(void) {}
void UpdateLights(void) {}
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
