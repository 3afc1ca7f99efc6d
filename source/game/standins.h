// standins.h: entry points of game modules that are not written yet, called by the level
// set-up and the tic. Each does nothing (builders make nothing and return -1) until its
// module arrives, which then takes its declaration and removes it here. The start-up
// steps below do nothing either, at their place in the start-up.
#pragma once
#include <cstdint>

// Creatures and the spare-sprite rings of bodies and dropped items.
void    InitCreatureSetUp(void);

// The per-tic steps of modules still to come.
void    UpdateTalkingHead(void);
void    status_Tick(void);

// Start-up steps.
void status_Init(void);               // the status bar
void RegisterSaveParticipants(void);  // the save registry
