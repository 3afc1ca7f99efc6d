// saveregistry.h: the ring of save participants and the full save "save3.gam". Every game module
// that holds state registers one participant; a full save asks each, in ring order, to write its
// state with WriteSaveData, and a full load asks each to read the same bytes back with
// ReadSaveData, straight into the module's variables.
//
// The file is built in memory and written beside the old one, then renamed over it, so a failed
// write leaves the old save. A load that a participant refuses (savedata.h) ends with the state
// the game had before it, which the registry keeps until the load has passed.
#pragma once
#include <cstdint>

#include "savedata.h"

// The ring's sentinel: never asked to save; walking next from it visits registration order.
extern SaveParticipant *const saveParticipants;

// Appends p before the sentinel.
void AppendSaveParticipant(SaveParticipant *p);
// Creates the world participant and the module participants in file order and appends each.
void RegisterSaveParticipants(void);

// The participants' factories, in ring order; each lives with its module.
SaveParticipant *NewWorldSaver(void);
SaveParticipant *NewWorldObjectsSaver(void);
SaveParticipant *NewSwitchesSaver(void);
SaveParticipant *NewMoveSectorSaver(void);
SaveParticipant *NewLightingSaver(void);
SaveParticipant *NewRandomSaver(void);
SaveParticipant *NewAnimsSaver(void);
SaveParticipant *NewStatusSaver(void);
SaveParticipant *NewViewSaver(void);
SaveParticipant *NewRegenSaver(void);
SaveParticipant *NewPlayerSaver(void);
SaveParticipant *NewWeaponsSaver(void);
SaveParticipant *NewBulletsSaver(void);
SaveParticipant *NewGrenadesSaver(void);
SaveParticipant *NewAnubisSaver(void);
SaveParticipant *NewSpiderSaver(void);
SaveParticipant *NewWaspSaver(void);
SaveParticipant *NewRunListSaver(void);
SaveParticipant *NewRatSaver(void);
SaveParticipant *NewMummySaver(void);
SaveParticipant *NewLionSaver(void);
SaveParticipant *NewFishSaver(void);
SaveParticipant *NewLavaCreatureSaver(void);
SaveParticipant *NewRexSaver(void);
SaveParticipant *NewRoachSaver(void);
SaveParticipant *NewScorpSaver(void);
SaveParticipant *NewSetSaver(void);
SaveParticipant *NewQueenSaver(void);
SaveParticipant *NewRaSaver(void);
SaveParticipant *NewSnakeSaver(void);
SaveParticipant *NewBubblesSaver(void);

// The full save and load of save3.gam. Both return 1 done, 0 refused or failed (a status message
// says so and the game goes on unchanged). Refused: during a talking-head scene, a network game
// or a demo, and while a sprite numbered 4096 or above is in use (the file has no room for it).
int32_t WriteSaveFile(void);
int32_t ReadSaveFile(void);
void    SaveFullGame(void);   // WriteSaveFile, then "Saved game"
void    LoadFullGame(void);   // ReadSaveFile, then "Loaded game"
