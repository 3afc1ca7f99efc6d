// savestandins.cpp: participants of modules whose save records are not written yet. Each
// factory here gives none (the registry skips it) until the module's own definition replaces it.
#include "saveregistry.h"

__attribute__((weak)) SaveParticipant *NewWorldSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewWorldObjectsSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewSwitchesSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewMoveSectorSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewLightingSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRandomSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewAnimsSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewStatusSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewViewSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewRegenSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewPlayerSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewWeaponsSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewBulletsSaver(void) { return nullptr; }
__attribute__((weak)) SaveParticipant *NewGrenadesSaver(void) { return nullptr; }
