// slotscreens.cpp: the load-game screen (pick a named slot) and the new-game screen (pick a
// slot and type its name), both over the menu's fire background.
#include <cctype>
#include <cstring>

#include "cinema.h"
#include "engine.h"
#include "input.h"
#include "localinput.h"
#include "mainmenu.h"
#include "safefile.h"
#include "saveslots.h"
#include "screentext.h"
#include "storyservices.h"
#include "tiles.h"
#include "video.h"

// enterName asks and warns through these pointers rather than by direct calls.
SlotQuestionFn slotQuestionBox = ShowQuestionBox;
SlotNoticeFn   slotNotice      = ShowSlotNotice;

void ShowSlotNotice(const char *line1, const char *line2)
{
    // With no keys, ShowQuestionBox draws the lines and returns at once; the wait comes from
    // WaitKeyOrTimeout.
    ShowQuestionBox(2, 0, line1, line2);
    WaitKeyOrTimeout(5);
    ClearKeyState();
}

namespace {

// These are keyStatus scan codes; typed characters are compared separately as 8, 13 and 27.
enum : int32_t { kKeyEscape = 1, kKeyEnter = 28, kKeyUp = 200, kKeyDown = 208 };
enum : int32_t { kSoundSelect = 33, kSoundMove = 35, kClickSound = 4 };
enum : int16_t { kNewGameTitle = 3460, kLoadGameTitle = 3461, kArrowTile = 3468, kFrameTile = 3469 };

// Also pumps events, so calling it once per loop keeps the screen responsive.
bool closing(void) { return storyServices.handleEvents() < 0 || quitRequested; }

typedef char SlotNames[kSaveSlots][kSlotNameSize];

// The frames and names; the selected frame pulses or is plain (shade 0) while a name is typed.
void drawFramesAndNames(const SlotNames names, int32_t selected, bool pulse)
{
    for (int32_t i = 0; i < kSaveSlots; i++) {
        const int8_t shade = i != selected ? 31 : pulse ? MenuPulseShade() : 0;
        storyServices.drawHudTile(55, 90 + 22 * i, kFrameTile, shade, 2, 0);
        storyDrawTextLine(63, 98 + 22 * i, names[i], 0);
    }
}

void drawArrows(int32_t selected)
{
    storyServices.drawHudTile(35, 78 + 22 * selected, kArrowTile, 0, 2, 0);
    storyServices.drawHudTile(233, 78 + 22 * selected, kArrowTile, 0, 10, 0);
}

void drawSlotList(const SlotNames names, int32_t selected)
{
    drawFramesAndNames(names, selected, true);
    drawArrows(selected);
    storyServices.present();
}

// Up and Down move the selection round the five slots.
bool moveSelection(int32_t *selected)
{
    // Clearing the key flag makes each press move the selection by one; moving up from slot 0
    // wraps to the last slot.
    if (keyStatus[kKeyUp]) {
        menuSounds.playStatic(kSoundMove);
        *selected = *selected == 0 ? kSaveSlots - 1 : *selected - 1;
        keyStatus[kKeyUp] = 0;
        return true;
    }
    if (keyStatus[kKeyDown]) {
        menuSounds.playStatic(kSoundMove);
        *selected = *selected == kSaveSlots - 1 ? 0 : *selected + 1;
        keyStatus[kKeyDown] = 0;
        return true;
    }
    return false;
}

// The next typed character to handle, 0 when none; the one that started the entry first.
int32_t nextTyped(int32_t *pending)
{
    // A pending character is returned without pumping events on that call.
    if (*pending) {
        const int32_t c = *pending;
        *pending = 0;
        return c;
    }
    storyServices.handleEvents();
    return keyGetChar();
}

bool nameCharacter(int32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '; }

// Name entry for one slot: the slot on success, -1 when cancelled or nothing could be written.
int32_t enterName(SlotNames names, int32_t selected, int32_t pending, int32_t widthLimit)
{
    menuSounds.playStatic(kSoundSelect);
    // When Enter opened the entry, clearing the keys and dropping the pending character stops that
    // same Enter from finishing the entry at once.
    if (keyStatus[kKeyEnter]) {
        // The Enter that started the entry must not end it.
        ClearKeyState();
        pending = 0;
    }
    char *name = names[selected];
    // Taken before the wipe, so the overwrite question is asked only for a slot that had a name.
    const bool hadName = name[0] != 0;
    memset(name, 0, size_t(kSlotNameSize));   // typing replaces the old name entirely
    int32_t cursor = 0;

    storyServices.drawMenuBackground();
    drawFramesAndNames(names, selected, false);
    for (;;) {
        if (closing()) return -1;
        drawArrows(selected);
        storyServices.present();

        const int32_t c = nextTyped(&pending);
        if (c == 13) {
            name[cursor] = 0;
            menuSounds.playStatic(kSoundSelect);
            keyStatus[kKeyEnter] = 0;
            // An empty name cancels the entry.
            if (!name[0]) return -1;
            if (hadName) {
                storyServices.drawMenuBackground();
                // Answers 0 ('Y') and 1 (Enter) confirm; 2 ('N') and 3 (Escape) cancel.
                const int32_t answer = slotQuestionBox(2, 4, "Overwrite existing game?", "Y/N", 'Y', 13, 'N', 27);
                if (answer != 0 && answer != 1) return -1;
            }
            // WriteNewGameSlot reports success with 0; any other result shows the file problem and
            // cancels.
            if (WriteNewGameSlot(selected, names) == 0) return selected;
            storyServices.drawMenuBackground();
            slotNotice("Game not saved", SlotFileProblem());
            return -1;
        }
        if (c) {
            menuSounds.playSound(kClickSound);
            if (c == 8) {
                // Worked value: with "AB" and the cursor at 2, this clears index 2, moves the
                // cursor to 1 and clears it, leaving "A".
                name[cursor] = 0;
                if (cursor > 0) cursor--;
                name[cursor] = 0;
            } else if (c == 27) {
                menuSounds.playStatic(kSoundSelect);
                ClearKeyState();
                keyStatus[kKeyEscape] = 0;
                return -1;
            } else if (nameCharacter(c) && cursor <= kSlotNameMax - 1) {
                // The letter is appended uppercase as a trial and removed again if the name would
                // be wider than widthLimit.
                name[cursor]     = char(toupper(c));
                name[cursor + 1] = 0;
                if (GetGameTextWidth(name) > widthLimit) name[cursor] = 0;
                else cursor++;
            }
        }
        storyServices.drawMenuBackground();
        drawFramesAndNames(names, selected, false);
        // The dot after the name blinks, showing during every other 30-tick span.
        if ((storyServices.clock() / 30) & 1) storyDrawTextLine(63 + GetGameTextWidth(name), 98 + 22 * selected, ".", 0);
    }
}

}  // namespace

int32_t ChooseLoadGameSlot(void)
{
    SlotNames names;
    ReadSlotNames(names);
    int32_t selected = 0;
    for (;;) {
        storyServices.drawMenuBackground();
        if (closing()) return -1;
        storyServices.drawHudTile(80, 65, kLoadGameTitle, 0, 2, 0);
        drawSlotList(names, selected);

        if (keyStatus[kKeyEscape]) {
            menuSounds.playStatic(kSoundSelect);
            keyStatus[kKeyEscape] = 0;
            return -1;
        }
        if (moveSelection(&selected)) continue;
        if (keyStatus[kKeyEnter]) {
            menuSounds.playStatic(kSoundSelect);
            ClearKeyState();
            // Enter on an empty slot plays a click and leaves the screen open.
            if (names[selected][0]) {
                menuSounds.playStatic(kSoundSelect);
                return selected;
            }
            menuSounds.playSound(kClickSound);
        }
    }
}

int32_t ChooseNewGameSlot(void)
{
    // Names are kept 10 pixels narrower than the frame tile.
    const int32_t widthLimit = tileSizes[kFrameTile].width - 10;
    SlotNames names;
    const int32_t found = ReadSlotNames(names);
    // A missing file is created from a zeroed record buffer; a read shorter than the header blanks
    // every name instead.
    if (found == kSafeMissing) {
        memset(&SlotRecordBuffer, 0, sizeof SlotRecordBuffer);
        CreateSlotFile();   // a failure shows later, when the name cannot be written
    } else if (found < kSlotHeaderSize) {
        memset(names, 0, sizeof names);
    }
    ClearKeyState();
    int32_t selected = 0;
    const int32_t h = tileSizes[kFrameTile].height;
    for (;;) {
        if (closing()) return -1;
        storyServices.drawMenuBackground();
        storyServices.drawScreenTile(160 << 16, (65 + h - h / 4) << 16, 65536, 0, kNewGameTitle, 0, 0, 2, 0, 0,
                                     xdim - 1, ydim - 1);
        drawSlotList(names, selected);

        if (keyStatus[kKeyEscape]) {
            menuSounds.playStatic(kSoundSelect);
            keyStatus[kKeyEscape] = 0;
            return -1;
        }
        if (moveSelection(&selected)) {
            ClearKeyState();
            continue;
        }
        // A character typed while Enter is not held is passed on to become the name's first
        // letter.
        const int32_t typed = keyStatus[kKeyEnter] ? 0 : keyGetChar();
        if (keyStatus[kKeyEnter] || typed) return enterName(names, selected, typed, widthLimit);
    }
}
