// standins.cpp: the entry points of game modules that are not written yet (see standins.h).
#include "standins.h"


// Start-up steps.
void RegisterSaveParticipants(void) {}
