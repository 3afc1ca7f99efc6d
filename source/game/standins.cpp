// standins.cpp: empty start-up steps for modules that have not arrived yet (text table,
// sequences, status bar, save registry, intro). Nothing may stay here once its module exists.
#include "standins.h"

void SetUpGameTexts(void) {}
void LoadSequences(void) {}
void status_Init(void) {}
void RegisterSaveParticipants(void) {}
void PlayIntro(void) {}
