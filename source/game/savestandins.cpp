// savestandins.cpp: participants of modules whose save records are not written yet. Each
// factory here gives none (the registry skips it) until the module's own definition replaces it.
#include "saveregistry.h"

__attribute__((weak)) SaveParticipant *NewAnubisSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewSpiderSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewWaspSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRunListSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRatSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewMummySaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewLionSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewFishSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewLavaCreatureSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRexSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRoachSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewScorpSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewSetSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewQueenSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRaSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewSnakeSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewBubblesSaver(void) { return nullptr; }
