// saveregistry.h: the ring of save participants and the full save "save3.gam". Every game module
// that holds state registers one participant; a full save asks each, in ring order, to write its
// state with WriteSaveData, and a full load asks each to read the same bytes back with
// ReadSaveData, straight into the module's variables.
//
// The file is built in memory and written beside the old one, then renamed over it, so a failed
// write leaves the old save. A load reads the whole file first; each participant checks what it
// read (counts, indices, links) with the helpers below; any short read or refused value ends the
// load with the state the game had before it, which the registry keeps until the load has passed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveParticipant {
public:
    SaveParticipant *prev = nullptr;   // the participant before this one in the ring
    SaveParticipant *next = nullptr;   // the one after it

    virtual void Save() = 0;   // writes the module's state with WriteSaveData
    virtual void Load() = 0;   // reads the same bytes in the same order with ReadSaveData
};

// The ring's sentinel: never asked to save; walking next from it visits registration order.
extern SaveParticipant *const saveParticipants;

// Appends p before the sentinel.
void AppendSaveParticipant(SaveParticipant *p);
// Creates the world participant and the module participants in file order and appends each.
void RegisterSaveParticipants(void);

// Appends exactly n bytes to the save being built.
void WriteSaveData(const void *data, int32_t n);
// Takes the next n bytes of the file being loaded. Past its end the load is refused and the
// bytes are zeroed, so a participant can go on reading without looking at the result.
void ReadSaveData(void *data, int32_t n);

// Checks for a participant's Load: each returns whether the value passes and, when it does not,
// refuses the load (logged once with what). Ranges are inclusive.
bool SaveCheck(bool ok, const char *what);
bool SaveCheckRange(int32_t value, int32_t lo, int32_t hi, const char *what);
// A sprite number stored by a module: -1 (none) when allowNone, else 0..4095.
bool SaveCheckSprite(int32_t value, bool allowNone, const char *what);
// A sector or wall number against the counts the world record just loaded.
bool SaveCheckSector(int32_t value, bool allowNone, const char *what);
bool SaveCheckWall(int32_t value, bool allowNone, const char *what);
// Whether the load in progress has been refused.
bool SaveLoadRefused(void);

// Where WriteSaveData and ReadSaveData go: the full save sets these around its walk of the ring,
// and tests around one participant. SaveEndRead: 1 when every check passed and every byte was
// used, else 0.
void    SaveBeginWrite(std::vector<uint8_t> *out);
void    SaveEndWrite(void);
void    SaveBeginRead(const uint8_t *data, size_t size);
int32_t SaveEndRead(void);
// A read of records the game itself has just written, to put its state back after a refused
// load: every check passes, so each value returns as it was, even one a file may not hold.
void    SaveBeginTrustedRead(const uint8_t *data, size_t size);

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
