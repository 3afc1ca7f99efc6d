// standins.cpp: the entry points of game modules that are not written yet (see standins.h).
#include "standins.h"

void    InitEnergyTiles(void) {}
void    SnapSectors(int32_t, int32_t, int32_t) {}

void InitCreatureSetUp(void) {}

void status_Tick(void) {}
void UpdateDripsAndBobs(void) {}
void TickMovingSectors(void) {}

// Start-up steps.
void status_Init(void) {}
void RegisterSaveParticipants(void) {}
