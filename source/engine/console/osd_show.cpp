// osd_show.cpp: the console's side of showing it: the callbacks it draws through, the text
// mode's exchange of them, the version text, taking and giving back the keyboard, and the
// slide's toggles. The drawing itself (osd_draw.cpp) and the input and video layers sit
// above the console; they hand in what it needs of them (osd.h, the host hooks).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "osd.h"
#include "osd_local.h"

uint32_t (*osdGetMilliseconds)(void);
int32_t (*osdQuitRequested)(void);
void (*osdGrabMouse)(int32_t captured);
void (*osdFlushTypedChars)(void);
int32_t (*osdLeftShiftHeld)(void);
int32_t (*osdMouseButtons)(void);
void (*osdResizeInGameMode)(void);

int32_t    osdLastSlideTime;
int32_t    osdLastKeyTime;
OsdSymbol *osdLastCompletion;

int32_t osdNow(void) { return osdGetMilliseconds ? int32_t(osdGetMilliseconds()) : 0; }

// --- the callbacks ----------------------------------------------------------------------------

static int32_t defaultColumns(int32_t width) { return width / 8 - 1; }
static int32_t defaultRows(int32_t height) { return height / 8; }
static void    defaultClearBackground(int32_t, int32_t) {}
static int32_t defaultGetTime(void) { return 0; }
static void    defaultOnShow(int32_t) {}

// The built-in 8x8 glyphs, until osdSetBuiltInGlyphs hands them in.
static OsdBuiltInGlyphs builtIn;

static OsdCallbacks defaultCallbacks(void)
{
    return {builtIn.drawChar, builtIn.drawString, builtIn.showCursor, defaultColumns, defaultRows,
            defaultClearBackground, defaultGetTime, defaultOnShow};
}

OsdCallbacks osdCallbacks = {nullptr,        nullptr,        nullptr,        defaultColumns,
                             defaultRows,    defaultClearBackground, defaultGetTime, defaultOnShow};

// The five drawing callbacks that the text mode exchanges with the active ones.
struct OsdDrawingSet {
    OsdDrawCharFunc   drawChar;
    OsdDrawStringFunc drawString;
    OsdShowCursorFunc showCursor;
    OsdColumnsFunc    getColumnWidth;
    OsdRowsFunc       getRowHeight;
};
static OsdDrawingSet defaultDrawing(void)
{
    return {builtIn.drawChar, builtIn.drawString, builtIn.showCursor, defaultColumns, defaultRows};
}
static OsdDrawingSet alternateDrawing = {nullptr, nullptr, nullptr, defaultColumns, defaultRows};

// Entries still on the previous built-in glyphs (none before this is first called) take the new ones.
void osdSetBuiltInGlyphs(const OsdBuiltInGlyphs &glyphs)
{
    if (osdCallbacks.drawChar == builtIn.drawChar) osdCallbacks.drawChar = glyphs.drawChar;
    if (osdCallbacks.drawString == builtIn.drawString) osdCallbacks.drawString = glyphs.drawString;
    if (osdCallbacks.showCursor == builtIn.showCursor) osdCallbacks.showCursor = glyphs.showCursor;
    if (alternateDrawing.drawChar == builtIn.drawChar) alternateDrawing.drawChar = glyphs.drawChar;
    if (alternateDrawing.drawString == builtIn.drawString) alternateDrawing.drawString = glyphs.drawString;
    if (alternateDrawing.showCursor == builtIn.showCursor) alternateDrawing.showCursor = glyphs.showCursor;
    builtIn = glyphs;
}

void OSD_VisitCallbacks(ServiceEntryVisitor visit, void *user)
{
    VisitServiceEntries(osdCallbacks, "osdCallbacks", visit, user);
    VisitServiceEntries(builtIn, "osdBuiltInGlyphs", visit, user);
    VisitOsdHost(visit, user);
    VisitLogConsole(visit, user);
}

void osdResetDrawing(void)
{
    osdCallbacks = defaultCallbacks();
    alternateDrawing = defaultDrawing();
    osdLastSlideTime = 0;
    osdLastKeyTime = 0;
    osdLastCompletion = nullptr;
}

void OSD_SetFunctions(OsdDrawCharFunc drawChar, OsdDrawStringFunc drawString, OsdShowCursorFunc showCursor,
                      OsdColumnsFunc columns, OsdRowsFunc rows, OsdClearBackgroundFunc clearBackground,
                      OsdGetTimeFunc getTime, OsdOnShowFunc onShow)
{
    if (!osd) OSD_Init();
    osdCallbacks.drawChar = drawChar ? drawChar : builtIn.drawChar;
    osdCallbacks.drawString = drawString ? drawString : builtIn.drawString;
    osdCallbacks.showCursor = showCursor ? showCursor : builtIn.showCursor;
    osdCallbacks.getColumnWidth = columns ? columns : defaultColumns;
    osdCallbacks.getRowHeight = rows ? rows : defaultRows;
    osdCallbacks.clearBackground = clearBackground ? clearBackground : defaultClearBackground;
    osdCallbacks.getTime = getTime ? getTime : defaultGetTime;
    osdCallbacks.onShow = onShow ? onShow : defaultOnShow;
}

void OSD_SetTextMode(int32_t mode)
{
    if (!osd) return;
    osd->textMode = mode != 0;

    bool builtInActive = osdCallbacks.drawChar == builtIn.drawChar;
    if ((mode && !builtInActive) || (!mode && builtInActive)) {
        OsdDrawingSet active = {osdCallbacks.drawChar, osdCallbacks.drawString, osdCallbacks.showCursor,
                                osdCallbacks.getColumnWidth, osdCallbacks.getRowHeight};
        osdCallbacks.drawChar = alternateDrawing.drawChar;
        osdCallbacks.drawString = alternateDrawing.drawString;
        osdCallbacks.showCursor = alternateDrawing.showCursor;
        osdCallbacks.getColumnWidth = alternateDrawing.getColumnWidth;
        osdCallbacks.getRowHeight = alternateDrawing.getRowHeight;
        alternateDrawing = active;
    }
    if (osdResizeInGameMode) osdResizeInGameMode();
}

void OSD_SetVersion(const char *text, int32_t shade, int32_t pal)
{
    if (!osd) OSD_Init();
    free(osd->versionText);
    osd->versionText = text ? xstrdup(text) : nullptr;
    osd->versionLength = text ? uint8_t(strlen(text)) : 0;
    osd->versionShade = uint8_t(shade);
    osd->versionPal = uint8_t(pal);
}

// --- showing and the keyboard ------------------------------------------------------------------

void OSD_CaptureInput(int32_t capture)
{
    if (!osd) return;
    osd->flags &= ~(OSD_CAPTURE | OSD_SHIFT | OSD_CTRL);
    if (capture) osd->flags |= OSD_CAPTURE;
    if (osdGrabMouse) osdGrabMouse(capture);
    osdCallbacks.onShow(capture);
    if (osdFlushTypedChars) osdFlushTypedChars();
}

void OSD_ShowDisplay(int32_t show)
{
    if (!osd) return;
    if (show)
        osd->flags |= OSD_DRAW;
    else
        osd->flags &= ~OSD_DRAW;
    OSD_CaptureInput(show);
}

void osdToggleSlide(void)
{
    if (osdShownRows == -1) {
        osd->slideDir = 1;
        osdShownRows = 0;
        OSD_CaptureInput(1);
    } else if (osdShownRows == osd->rows) {
        osd->slideDir = -1;
        osdShownRows = osd->rows - 1;
        OSD_CaptureInput(0);
    } else {
        // A slide in progress turns round from the row it has reached; the keyboard goes
        // with the direction, as when it started.
        osd->slideDir = osd->slideDir > 0 ? -1 : 1;
        osdShownRows += osd->slideDir;
        OSD_CaptureInput(osd->slideDir == 1);
    }
    osdLastSlideTime = osdNow();
}

void osdCloseSlide(void)
{
    osd->slideDir = -1;
    if (osdShownRows > -1) osdShownRows--;
    OSD_CaptureInput(0);
    osdLastSlideTime = osdNow();
}
