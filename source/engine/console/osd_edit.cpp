// osd_edit.cpp: the console's keyboard: the toggle key, the editing keys and control
// characters of the edit line, the command history, tab completion and wheel scrolling.
// The edit line holds at most 511 characters and is not kept terminated while editing.
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "osd.h"
#include "osd_local.h"

// The line holds at most EDIT_MAX characters, one fewer than the buffer, so a terminator always
// fits at editLength.
enum : int32_t { EDIT_MAX = OSD_EDITLENGTH - 1 };

// The scan codes keyPressed acts on; the extended keys lie above 0x7F.
enum : int32_t {
    SC_ESCAPE = 0x01, SC_LCTRL = 0x1D, SC_LSHIFT = 0x2A, SC_RSHIFT = 0x36, SC_CAPSLOCK = 0x3A, SC_RCTRL = 0x9D,
    SC_HOME = 0xC7, SC_UP = 0xC8, SC_PGUP = 0xC9, SC_LEFT = 0xCB, SC_RIGHT = 0xCD, SC_END = 0xCF, SC_DOWN = 0xD0,
    SC_PGDN = 0xD1, SC_INSERT = 0xD2, SC_DELETE = 0xD3,
};

// --- the edit window ----------------------------------------------------------------------

static void resetWindow(void)
{
    osd->editStart = 0;
    // The window is cols - 4 characters wide; with 80 columns it runs from 0 to 76.
    osd->editEnd = int16_t(osd->cols - 4);
}

static void emptyLine(void)
{
    osd->editLength = 0;
    osd->editPos = 0;
    resetWindow();
}

// After the cursor moved left: the window follows it when it left the window.
static void followLeft(void)
{
    if (osd->editPos < osd->editStart) {
        // Both ends move by the same amount, keeping the width: start 10, end 86 and cursor 7
        // become start 7, end 83.
        osd->editEnd = int16_t(osd->editEnd - (osd->editStart - osd->editPos));
        osd->editStart = osd->editPos;
    }
}

// After the cursor moved right: at or past the window end the window ends at the cursor.
static void followRight(void)
{
    if (osd->editPos >= osd->editEnd) {
        // Start 0, end 76 and cursor 78 become start 2, end 78.
        osd->editStart = int16_t(osd->editStart + (osd->editPos - osd->editEnd));
        osd->editEnd = osd->editPos;
    }
}

// Cursor and window end at the end of the line, the window as far left as that allows.
static void windowToEnd(void)
{
    osd->editPos = osd->editEnd = osd->editLength;
    // Length 100 with 80 columns gives start 24 and end 100; a line shorter than cols - 4 keeps
    // the window at 0.
    int32_t start = osd->editLength + 4 - osd->cols;
    if (start < 0)
        resetWindow();
    else
        osd->editStart = int16_t(start);
}

// Recomputes length and cursor from the terminated text after editText was replaced, capped at
// EDIT_MAX. If the line now ends left of the window, the window moves as windowToEnd would. If it
// ends at or past the window end, the window slides right as followRight would.
void OSD_FixEditLine(void)
{
    if (!osd) return;
    osd->editLength = osd->editPos = int16_t(strnlen(osd->editText, EDIT_MAX));
    if (osd->editLength < osd->editStart) {
        osd->editEnd = osd->editLength;
        int32_t start = osd->editLength + 4 - osd->cols;
        if (start < 0)
            resetWindow();
        else
            osd->editStart = int16_t(start);
    } else if (osd->editLength >= osd->editEnd) {
        osd->editStart = int16_t(osd->editStart + (osd->editLength - osd->editEnd));
        osd->editEnd = osd->editLength;
    }
}

// --- history ------------------------------------------------------------------------------------

static void loadHistoryLine(int32_t index)
{
    const char *line = osd->history[index] ? osd->history[index] : "";
    // strncpy alone may leave no terminator, so one is put at EDIT_MAX; longer entries are cut
    // there.
    strncpy(osd->editText, line, EDIT_MAX);
    osd->editText[EDIT_MAX] = 0;
    OSD_FixEditLine();
}

void OSD_HistoryPrev(void)
{
    // historyPos -1 means the line is not from history; each step moves to an older entry, up to
    // historyCount - 1.
    if (!osd || osd->historyPos >= osd->historyCount - 1) return;
    loadHistoryLine(++osd->historyPos);
}

void OSD_HistoryNext(void)
{
    if (!osd || osd->historyPos < 0) return;
    // Stepping past the newest entry returns to an empty line and position -1.
    if (osd->historyPos == 0) {
        emptyLine();
        osd->historyPos = -1;
        return;
    }
    loadHistoryLine(--osd->historyPos);
}

static void submit(void)
{
    if (osd->editLength > 0) {
        // Editing keeps no terminator, so it is written only when the line is submitted.
        osd->editText[osd->editLength] = 0;
        OSD_SubmitLine(osd->editText);
    }
    emptyLine();
}

// --- tab completion --------------------------------------------------------------------------------

OsdSymbol *OSD_FindSymbolByPrefix(const char *prefix, OsdSymbol *start)
{
    // Returns the first symbol from start, or from the list head, whose name begins with prefix
    // regardless of case. It skips the same symbols listsymbols hides. An empty prefix matches the
    // first eligible symbol.
    if (!osd) return nullptr;
    size_t n = strlen(prefix);
    for (OsdSymbol *sym = start ? start : osd->symbolList; sym; sym = sym->next) {
        if (sym->func != OSD_UNALIASED && sym->help && !strncasecmp(sym->name, prefix, n)) return sym;
    }
    return nullptr;
}

// The next match after sym in list order, none at the end of the list.
static OsdSymbol *nextMatch(OsdSymbol *sym)
{
    // Relies on completionWord still holding the prefix set by complete().
    return sym->next ? OSD_FindSymbolByPrefix(osd->completionWord, sym->next) : nullptr;
}

static int32_t wordStart(void)
{
    // Scans back to just after the previous space: `set osdro` with the cursor at 9 gives 4.
    int32_t start = osd->editPos;
    while (start > 0 && osd->editText[start - 1] != ' ') start--;
    return start;
}

// Replaces the word under the cursor by the first length characters of the match's name.
static void insertCompletion(OsdSymbol *match, size_t length)
{
    // Anything after the cursor is dropped, so the line ends at the inserted text, cut to the room
    // left before EDIT_MAX.
    int32_t start = wordStart();
    size_t room = size_t(EDIT_MAX - start);
    if (length > room) length = room;
    memcpy(osd->editText + start, match->name, length);
    osd->editLength = int16_t(start + int32_t(length));
    osd->editPos = osd->editEnd = osd->editLength;
    int32_t windowStart = osd->editLength - osd->cols + 4;
    if (windowStart < 0)
        resetWindow();
    else
        osd->editStart = int16_t(windowStart);
    // Remembering the match lets the next TAB cycle; any other character clears it in
    // OSD_HandleChar.
    osdLastCompletion = match;
}

static void listMatches(OsdSymbol *first, int32_t count, int32_t longest)
{
    const char *highlight = osdNonNull(osd->highlightPrefix);
    OSD_Printf("%sFound %d possible completions for \"%s\":\n", highlight, count, osd->completionWord);
    OSD_Printf("  ");
    const int32_t width = longest + 3;
    int32_t x = 0;
    for (OsdSymbol *sym = first; sym;) {
        OsdSymbol *next = nextMatch(sym);
        OSD_Printf("%-*s", width, sym->name);
        x += width;
        if (x > osd->cols - width) {
            x = 0;
            OSD_Printf("\n");
            if (next) OSD_Printf("  ");
        }
        sym = next;
    }
    if (x) OSD_Printf("\n");
    OSD_Printf("%sPress TAB again to cycle through matches\n", highlight);
}

// On the first TAB, the word from its start to the next space becomes completionWord. One match is
// inserted whole; several are listed and the line is filled with their shared prefix. Later TABs
// insert the next match, wrapping to the first at the list end. With the cursor at a word start,
// completionWord is emptied and nothing happens.
static void complete(void)
{
    if (osdLastCompletion) {
        OsdSymbol *match = nextMatch(osdLastCompletion);
        if (!match) match = OSD_FindSymbolByPrefix(osd->completionWord, nullptr);
        if (match) insertCompletion(match, strlen(match->name));
        return;
    }

    int32_t start = wordStart();
    if (start == osd->editPos) {
        osd->completionWord[0] = 0;
        return;
    }
    int32_t end = osd->editPos;
    while (end < osd->editLength && osd->editText[end] != ' ') end++;
    memcpy(osd->completionWord, osd->editText + start, size_t(end - start));
    osd->completionWord[end - start] = 0;

    OsdSymbol *first = OSD_FindSymbolByPrefix(osd->completionWord, nullptr);
    if (!first) return;
    if (!nextMatch(first)) {
        insertCompletion(first, strlen(first->name));
        return;
    }

    // Several: list them and fill the line up to what all of them share.
    int32_t count = 0, longest = 0;
    size_t common = strlen(first->name);
    OsdSymbol *last = first;
    for (OsdSymbol *sym = first; sym; sym = nextMatch(sym)) {
        count++;
        int32_t len = int32_t(strlen(sym->name));
        if (len > longest) longest = len;
        size_t i = 0;
        while (i < common && sym->name[i] && !strncasecmp(sym->name + i, first->name + i, 1)) i++;
        common = i;
        last = sym;
    }
    listMatches(first, count, longest);
    // The prefix is copied from the last match, in its letter case. Because it becomes
    // osdLastCompletion, the next TAB wraps to the first match.
    insertCompletion(last, common);
}

// --- characters ------------------------------------------------------------------------------------

static void typeCharacter(int32_t ch)
{
    // Insert mode shifts the tail right. Overtype replaces in place and grows the line only at its
    // end, so overtype still works inside a full line. The window scrolls one step when the cursor
    // passes its end.
    const bool overtype = osd->flags & OSD_OVERTYPE;
    const bool grows = !overtype || osd->editPos == osd->editLength;
    if (grows && osd->editLength >= EDIT_MAX) return;

    char *text = osd->editText;
    if (!overtype) {
        memmove(text + osd->editPos + 1, text + osd->editPos, size_t(osd->editLength - osd->editPos));
        osd->editLength++;
    } else if (grows) {
        osd->editLength++;
    }
    text[osd->editPos] = char(ch);
    osd->editPos++;
    if (osd->editPos > osd->editEnd) {
        osd->editStart++;
        osd->editEnd++;
    }
}

static void backspace(void)
{
    if (osd->editPos <= 0 || osd->editLength <= 0) return;
    // In overtype mode only the cursor moves back; no text is removed.
    if (!(osd->flags & OSD_OVERTYPE)) {
        char *at = osd->editText + osd->editPos;
        memmove(at - 1, at, size_t(osd->editLength - osd->editPos));
        osd->editLength--;
    }
    osd->editPos--;
    if (osd->editPos < osd->editStart) {
        osd->editStart--;
        osd->editEnd--;
    }
}

// Skips spaces, then a word. In `echo foo  ` with the cursor at 10, start goes to 8 and then 5,
// leaving `echo `.
static void deleteWordBefore(void)
{
    if (osd->editPos <= 0 || osd->editLength <= 0) return;
    char *text = osd->editText;
    int32_t start = osd->editPos;
    while (start > 0 && text[start - 1] == ' ') start--;
    while (start > 0 && text[start - 1] != ' ') start--;
    memmove(text + start, text + osd->editPos, size_t(osd->editLength - osd->editPos));
    osd->editLength = int16_t(osd->editLength - (osd->editPos - start));
    osd->editPos = int16_t(start);
    // When the cut start lies left of the window, the window restarts there at full width.
    if (osd->editStart > start) {
        osd->editStart = int16_t(start);
        osd->editEnd = int16_t(start + osd->cols - 4);
    }
}

// While the console captures input, the character is consumed and 0 returned; otherwise it is
// returned for the game. Control codes edit the line. Printable ASCII and bytes 128 to 255 are
// typed; other codes are ignored.
int32_t OSD_HandleChar(int32_t ch)
{
    if (!osd || !(osd->flags & OSD_CAPTURE)) return ch;
    // Any character but TAB ends a completion cycle.
    if (ch != 9) osdLastCompletion = nullptr;

    switch (ch) {
        case 1: osd->editPos = 0; resetWindow(); break;
        case 2:
            // The cursor stays inside the window it is drawn in.
            if (osd->editPos > 0) osd->editPos--;
            followLeft();
            break;
        case 3:
            // Code 3 prints the line as typed and discards it without running it.
            osd->editText[osd->editLength] = 0;
            OSD_Printf("%s\n", osd->editText);
            emptyLine();
            break;
        case 5: windowToEnd(); break;
        case 6:
            if (osd->editPos < osd->editLength) osd->editPos++;
            followRight();
            break;
        case 8:
        case 127: backspace(); break;
        case 9: complete(); break;
        // Shortening the length is enough to cut the tail; the bytes remain beyond editLength.
        case 11: osd->editLength = osd->editPos; break;
        case 12: OSD_ClearTextBuffer(); break;
        case 13: submit(); break;
        case 14: OSD_HistoryNext(); break;
        case 16: OSD_HistoryPrev(); break;
        case 21:
            if (osd->editPos > 0 && osd->editLength > 0) {
                // Moves the text after the cursor to the front, dropping everything before it.
                memmove(osd->editText, osd->editText + osd->editPos, size_t(osd->editLength - osd->editPos));
                osd->editLength = int16_t(osd->editLength - osd->editPos);
                osd->editPos = 0;
                resetWindow();
            }
            break;
        case 23: deleteWordBefore(); break;
        default:
            if ((ch >= 32 && ch <= 126) || (ch >= 128 && ch <= 255)) typeCharacter(ch);
            break;
    }
    return 0;
}

// --- keys ---------------------------------------------------------------------------------------------

static void wordLeft(void)
{
    const char *text = osd->editText;
    int32_t pos = osd->editPos;
    while (pos > 0 && text[pos - 1] == ' ') pos--;
    while (pos > 0 && text[pos - 1] != ' ') pos--;
    osd->editPos = int16_t(pos);
}

static void wordRight(void)
{
    const char *text = osd->editText;
    int32_t pos = osd->editPos;
    while (pos < osd->editLength && text[pos] != ' ') pos++;
    while (pos < osd->editLength && text[pos] == ' ') pos++;
    osd->editPos = int16_t(pos);
}

// With control held, Home and End set scroll to lines - 1 and 0 instead of moving the cursor. PgUp
// stops at lines - osdShownRows and PgDn at 0.
static void keyPressed(int32_t scanCode)
{
    const bool control = osd->flags & OSD_CTRL;
    switch (scanCode) {
        case SC_ESCAPE: osdCloseSlide(); break;
        case SC_LCTRL:
        case SC_RCTRL: osd->flags |= OSD_CTRL; break;
        case SC_LSHIFT:
        case SC_RSHIFT: osd->flags |= OSD_SHIFT; break;
        case SC_CAPSLOCK: osd->flags ^= OSD_CAPS; break;
        case SC_HOME:
            if (control) {
                osd->scroll = uint16_t(osd->lines - 1);
            } else {
                osd->editPos = 0;
                resetWindow();
            }
            break;
        case SC_UP: OSD_HistoryPrev(); break;
        case SC_PGUP:
            if (osd->scroll < osd->lines - osdShownRows) osd->scroll++;
            break;
        case SC_LEFT:
            if (control)
                wordLeft();
            else if (osd->editPos > 0)
                osd->editPos--;
            followLeft();
            break;
        case SC_RIGHT:
            if (osd->editPos < osd->editLength) {
                if (control)
                    wordRight();
                else
                    osd->editPos++;
                followRight();
            }
            break;
        case SC_END:
            if (control)
                osd->scroll = 0;
            else
                windowToEnd();
            break;
        case SC_DOWN: OSD_HistoryNext(); break;
        case SC_PGDN:
            if (osd->scroll > 0) osd->scroll--;
            break;
        case SC_INSERT: osd->flags ^= OSD_OVERTYPE; break;
        case SC_DELETE:
            if (osd->editPos < osd->editLength && osd->editLength > 0) {
                char *at = osd->editText + osd->editPos;
                // Delete removes the character at the cursor in both insert and overtype mode.
                memmove(at, at + 1, size_t(osd->editLength - osd->editPos - 1));
                osd->editLength--;
            }
            break;
        default: break;
    }
}

// Returns 1 without a console, -1 when the toggle key is used, 2 when the console is not
// capturing, and 0 when handled. Releases only clear the shift and control flags.
int32_t OSD_HandleScanCode(int32_t scanCode, int32_t pressed)
{
    if (!osd) return 1;

    if (scanCode == osd->toggleKey) {
        // A protected console opens only with left shift held; otherwise the key is the game's.
        bool passOn = (osd->flags & OSD_PROTECTED) && !(osd->flags & OSD_CAPTURE) &&
                      !(osdLeftShiftHeld && osdLeftShiftHeld());
        if (!passOn) {
            if (pressed) osdToggleSlide();
            return -1;
        }
    }
    if (!(osd->flags & OSD_CAPTURE)) return 2;

    if (!pressed) {
        if (scanCode == SC_LSHIFT || scanCode == SC_RSHIFT) osd->flags &= ~OSD_SHIFT;
        // Masking with 0x7F makes right control (0x9D) match SC_LCTRL (0x1D) too.
        if ((scanCode & 0x7F) == SC_LCTRL) osd->flags &= ~OSD_CTRL;
        return 0;
    }
    // Only presses record osdLastKeyTime.
    osdLastKeyTime = osdCallbacks.getTime();
    keyPressed(scanCode);
    return 0;
}

// Bit 0x10 raises scroll up to lines - osdShownRows and bit 0x20 lowers it to 0; both may apply in
// one call.
void OSD_HandleWheel(void)
{
    if (!osd || !(osd->flags & OSD_CAPTURE)) return;
    const int32_t buttons = osdMouseButtons ? osdMouseButtons() : 0;
    if ((buttons & 0x10) && osd->scroll < osd->lines - osdShownRows) osd->scroll++;
    if ((buttons & 0x20) && osd->scroll > 0) osd->scroll--;
}
