// standins.h: start-up steps whose modules have not arrived yet. Each does nothing and goes
// when its module lands; start-up already calls them at their place.
#pragma once

void SetUpGameTexts(void);            // the text table's blocks and the typed-code range
void LoadSequences(void);             // the sequence files
void status_Init(void);               // the status bar
void RegisterSaveParticipants(void);  // the save registry
void PlayIntro(void);                 // the intro screens and movie
