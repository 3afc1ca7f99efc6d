// savedata.h: the bytes of a full save as every module sees them: the participant each module
// with state registers, the writer and reader of its record, and the checks of what a load read.
// The ring of participants and the file itself belong to the save registry above the game.
//
// A load reads the whole file first; each participant checks what it read (counts, indices,
// links) with the helpers below; any short read or refused value ends the load with the state
// the game had before it.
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
