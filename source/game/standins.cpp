// standins.cpp: the entry points of game modules that are not written yet (see standins.h).
#include "standins.h"

void InitCreatureSetUp(void) {}

void UpdateTalkingHead(void) {}
void status_Tick(void) {}

// Start-up steps.
void status_Init(void) {}
void RegisterSaveParticipants(void) {}
