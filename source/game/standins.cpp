// standins.cpp: the entry points of game modules that are not written yet (see standins.h).
#include "standins.h"

void UpdateTalkingHead(void) {}

// Start-up steps.
void RegisterSaveParticipants(void) {}
