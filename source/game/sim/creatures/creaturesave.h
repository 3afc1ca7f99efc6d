// creaturesave.h: what the save participants of the creatures, the run-list and the short-lived
// objects share: records written at their size in the file (which keeps room for fields our
// records no longer have), and the checks of the numbers a record holds when it is read back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "channels.h"
#include "creature.h"
#include "gamesprites.h"
#include "runlist.h"
#include "savechecks.h"
#include "savedata.h"

// Writes n records, each followed by zeros up to its size in the file.
template <int32_t FileSize, class T> void WriteSaveRecords(const T *records, int32_t n)
{
    static_assert(sizeof(T) <= size_t(FileSize), "a record larger than its place in the file");
    if constexpr (sizeof(T) == size_t(FileSize)) {
        WriteSaveData(records, n * FileSize);
    } else {
        static const uint8_t zeros[FileSize - sizeof(T)] = {};
        for (int32_t i = 0; i < n; i++) {
            WriteSaveData(&records[i], int32_t(sizeof(T)));
            WriteSaveData(zeros, int32_t(FileSize - sizeof(T)));
        }
    }
}

// Reads n records written by WriteSaveRecords; the bytes past our record are skipped.
template <int32_t FileSize, class T> void ReadSaveRecords(T *records, int32_t n)
{
    if constexpr (sizeof(T) == size_t(FileSize)) {
        ReadSaveData(records, n * FileSize);
    } else {
        uint8_t spare[FileSize - sizeof(T)];
        for (int32_t i = 0; i < n; i++) {
            ReadSaveData(&records[i], int32_t(sizeof(T)));
            ReadSaveData(spare, int32_t(FileSize - sizeof(T)));
        }
    }
}

// A value within lo..hi; the refusal names the record, its index and the field.
inline bool SaveCheckField(int32_t value, int32_t lo, int32_t hi, const char *what, int32_t index, const char *field)
{
    if (value >= lo && value <= hi) return true;
    char text[128];
    snprintf(text, sizeof text, "%s %d: %s %d", what, int(index), field, int(value));
    return SaveCheck(false, text);
}
inline bool SaveCheckSpriteField(int32_t value, bool allowNone, const char *what, int32_t index, const char *field)
{
    return SaveCheckField(value, allowNone ? -1 : 0, kMaxGameSprites - 1, what, index, field);
}
inline bool SaveCheckRunField(int32_t value, const char *what, int32_t index, const char *field)
{
    return SaveCheckField(value, -1, kMaxRunRecords - 1, what, index, field);
}
inline bool SaveCheckChannelField(int32_t value, const char *what, int32_t index, const char *field)
{
    return SaveCheckField(value, -1, kMaxChannels - 1, what, index, field);
}

// What every creature record holds: its action (an index into the kind's action table), its
// sprite (one that may since have been deleted, but a number the game can use) and its target.
inline bool SaveCheckCreature(int32_t action, int32_t actions, int32_t sprite, int32_t target, const char *what,
                              int32_t index)
{
    return SaveCheckField(action, 0, actions - 1, what, index, "action") &&
           SaveCheckSpriteField(sprite, false, what, index, "sprite") &&
           SaveCheckSpriteField(target, true, what, index, "target");
}

// A stack of free indices: count within 0..size, and the entries in use distinct indices of the
// pool (a repeated one would hand the same record out twice).
inline bool SaveCheckFreeStack(const int16_t *stack, int32_t count, int32_t size, const char *what)
{
    if (!SaveCheckRange(count, 0, size, what)) return false;
    uint8_t seen[32768 / 8] = {};
    for (int32_t i = 0; i < count; i++) {
        const int32_t v = stack[i];
        if (!SaveCheckField(v, 0, size - 1, what, i, "entry")) return false;
        if (seen[v >> 3] & (1 << (v & 7))) return SaveCheckField(v, 0, -1, what, i, "repeated entry");
        seen[v >> 3] |= uint8_t(1 << (v & 7));
    }
    return true;
}

// A creature pool's counter as the file keeps it: a count-up's records used, a count-down's
// first record used (the records below it are free). Both are the counter itself.
inline bool SaveCheckPoolCounter(int32_t value, const CreaturePool &pool, const char *what)
{
    return SaveCheckRange(value, 0, pool.size, what);
}
