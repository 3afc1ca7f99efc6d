// saveslots.h: the five named save slots of "savgamea.sav" (a 125-byte header of names, five
// 103-byte records, one trailing byte) and the shared record buffer that slot loads, the
// demo's level-start record and the full save pass the local player through.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "servicetable.h"

#include "playercheck.h"

constexpr int32_t kSaveSlots = 5, kSlotNameSize = 25, kSlotNameMax = 24;
constexpr int32_t kSlotHeaderSize = kSaveSlots * kSlotNameSize;                                    // 125
constexpr int32_t kSlotFileSize   = kSlotHeaderSize + kSaveSlots * int32_t(sizeof(SaveSlotRecord)) + 1;   // 641
constexpr uint8_t kSlotFileTail   = 15;    // the last byte of a file the new-game screen made
constexpr int32_t kLevelStartRecordSize = 75;
constexpr const char *kSlotFileName = "savgamea.sav";

extern SaveSlotRecord SlotRecordBuffer;
extern int16_t        nSaveSlot;    // the running game's slot, -1 none

// The folder the slot file lives in; empty: the current folder, which start-up makes the
// profile folder. Reads and writes both go through SlotFilePath.
void        SetSlotFolder(const char *folder);
const char *SlotFilePath(void);

// Fills SlotRecordBuffer from the local player and nNextLevel.
void    FillSlotRecord(void);
// Fills the buffer and writes its 103 bytes at the stream's position: the item count.
int32_t WriteSlotRecord(FILE *file);
// Rewrites the record of that slot (0..4) from the local player, keeping the rest of the file
// (bytes past the 641-byte layout included): 0. A missing file or a failed write changes
// nothing, is logged with its reason (SlotFileProblem) and gives -1; another slot number does
// nothing and gives 0.
int32_t SaveToSlot(int32_t slot);
// Reads a slot record (fromDemo 0) or a 75-byte level-start record (fromDemo 1) from a game
// filesystem handle into SlotRecordBuffer, checks it and applies it to the local player.
// Bytes the read does not deliver count as zero. Returns the record's level byte.
int32_t ReadSlotRecord(int32_t handle, int32_t fromDemo);
// Checks SlotRecordBuffer (ValidateSlotRecord) and applies it to the local player.
void    ApplySlotRecord(void);
// Loads slot 0..4 into the local player: its level (1..20), or 0 when the file or the slot is
// missing or the slot's level or lives (1..5) are out of range (nothing is applied then; the
// refusal is logged and SlotLoadRefusal says what to tell the player).
int32_t LoadFromSlot(int32_t slot);
// The reason the slot file could not be read or written last ("No space left on device").
const char *SlotFileProblem(void);
// The line for the player after a refused load: "Saved game is damaged" or "Saved game could
// not be read".
const char *SlotLoadRefusal(void);

// The slot names as the screens show them. Reads the header from the file: the number of
// header bytes found, or kSafeMissing / kSafeBroken (safefile.h); names not found are empty. Every name ends by
// byte 24 and holds only A-Z, 0-9 and blanks (anything else becomes a blank).
int32_t ReadSlotNames(char names[kSaveSlots][kSlotNameSize]);
void    SanitizeSlotName(char name[kSlotNameSize]);
// Whether the slot file `a` (its bytes, however many) names a game in a slot where `b` names
// none or another: then a game of `a` is not in `b` (a game played on keeps its name).
bool    SlotFileHoldsGameMissingFrom(const std::string &a, const std::string &b);
// A new slot file: an empty header, five empty records and the trailing byte. 0 or -1.
int32_t CreateSlotFile(void);
// Names the slot and resets its record for a new game (level 1, the first weapon), writing
// the whole file anew (a missing file is made). 0, or -1 when the file cannot be read or
// written (it is unchanged; the reason is logged and kept in SlotFileProblem).
int32_t WriteNewGameSlot(int32_t slot, const char names[kSaveSlots][kSlotNameSize]);

// The two slot screens (0..4, or -1 for none).
int32_t ChooseLoadGameSlot(void);
int32_t ChooseNewGameSlot(void);
// The question a used slot's new name asks (ShowQuestionBox; tests answer it themselves).
typedef int32_t (*SlotQuestionFn)(int16_t lines, int32_t keys, ...);
// Tells the player something went wrong with the slot file: two lines in a box until a key
// or five seconds (tests record it instead).
typedef void (*SlotNoticeFn)(const char *line1, const char *line2);
#define SLOT_QUESTION_ENTRIES(X)                                                      \
    X(int32_t, slotQuestionBox, (int16_t lines, int32_t keys, ...), kServiceFilled) \
    X(void, slotNotice, (const char *line1, const char *line2), kServiceFilled)
DZ_SERVICE_GLOBALS(SlotQuestion, SLOT_QUESTION_ENTRIES)
void ShowSlotNotice(const char *line1, const char *line2);
