// standins.h: entry points of game modules that are not written yet, called by the level
// set-up and the tic. Each does nothing (builders make nothing and return -1) until its
// module arrives, which then takes its declaration and removes it here. The start-up
// steps below do nothing either, at their place in the start-up.
#pragma once
#include <cstdint>

// Sound effects.
void    PlayFX2(int16_t sound, int32_t spriteAndFlags);

// World machinery: pools reset by the level set-up, and the wall builders.
void    InitSwitches(void);
void    InitSlides(void);
void    InitWallFaces(void);
void    InitElevators(void);
int16_t BuildLinkMap(int32_t count, ...);
int32_t BuildSwitchPressWall(int32_t channel, int32_t map, int32_t wall);
int32_t BuildWallFace(int32_t channel, int32_t wall, int32_t count, ...);
int32_t BuildSlide(int32_t channel, int32_t w0, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5);
void    AddFlow(int32_t index, int32_t speed, int32_t mode);
void    InitEnergyTiles(void);
void    SnapSectors(int32_t sector1, int32_t sector2, int32_t withHeight);

// Creatures and the spare-sprite rings of bodies and dropped items.
void    InitCreatureSetUp(void);
void    InitSpareSprites(void);

// The per-tic steps of modules still to come.
void    UndoFlashes(void);
void    UpdateLights(void);
void    UpdateTalkingHead(void);
void    status_Tick(void);
void    TickBubbleMachines(void);
void    UpdateDripsAndBobs(void);
void    TickMovingSectors(void);
void    TickItemRegeneration(void);
void    PlayRandomAmbientSound(void);

// Start-up steps.
void SetUpGameTexts(void);            // the text table's blocks and the typed-code range
void status_Init(void);               // the status bar
void RegisterSaveParticipants(void);  // the save registry
void PlayIntro(void);                 // the intro screens and movie
