// palette.cpp: the palette tables. Reads "palette.dat" in either layout, keeps the shade and
// blend tables that give the 8-bit colours their meaning, makes tinted and fogged shade
// tables and derives the colours the console, the map view and the renderer rely on.
#include "palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "palette_closest.h"
#include "video.h"
#include "vfs.h"

static uint8_t basePalette0[768];

uint8_t *basePalettes[MAXBASEPALS] = {basePalette0};
uint8_t *palookup[MAXPALOOKUPS];
int16_t  numShades;
uint8_t *blendtable[MAXBLENDTABS];
uint8_t  numAlphaTables;
uint8_t  paletteLoadedFlags;
uint8_t  paletteNoFloorPal[MAXPALOOKUPS];
uint8_t  paletteIdentityRemap[256];
uint8_t  colorBlack, colorWhite, colorRed;
uint8_t  paletteFullbrightBits[32];
int32_t  shadeFactor;
float    shadeFactorFloat;

int32_t  drawPalNum;
uint8_t *drawShadeTable[2];
uint8_t *drawBlendTable;
int32_t  drawBlendReverse;
int32_t  curBlendTable;
uint8_t  map2dTileColors[30720];
void (*paletteLoadHook)(void);

// The 16 text-mode colours first, as {blue, green, red, 0}.
uint8_t color2dRgb[256][4] = {
    {0x00, 0x00, 0x00, 0}, {0xAA, 0x00, 0x00, 0}, {0x00, 0xAA, 0x00, 0}, {0xAA, 0xAA, 0x00, 0},
    {0x00, 0x00, 0xAA, 0}, {0xAA, 0x00, 0xAA, 0}, {0x00, 0x55, 0xAA, 0}, {0xAA, 0xAA, 0xAA, 0},
    {0x55, 0x55, 0x55, 0}, {0xFF, 0x55, 0x55, 0}, {0x55, 0xFF, 0x55, 0}, {0xFF, 0xFF, 0x55, 0},
    {0x55, 0x55, 0xFF, 0}, {0xFF, 0x55, 0xFF, 0}, {0x55, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};
uint8_t color2dPinned[256];
uint8_t color2dIndex[256];

static const char kPalettePath[] = "source/engine/art/palette";
static const char kPaletteFile[] = "palette.dat";
constexpr int32_t kOldLayoutLength = 41600;
constexpr int32_t kBlendSize = 65536;

// Rows held by the table each entry owns, the spare row included; an entry sharing entry 0
// is measured by entry 0.
static int32_t palookupRows[MAXPALOOKUPS];
static bool    identityRemapMade;

static bool sharesDefault(int32_t pal) { return pal != 0 && palookup[pal] && palookup[pal] == palookup[0]; }

int32_t paletteGetLookupShades(int32_t pal)
{
    if (!palookup[pal]) return 0;
    return (sharesDefault(pal) ? palookupRows[0] : palookupRows[pal]) - 1;
}

// The shade rows a reader of entry pal may use.
static int32_t usableShades(int32_t pal)
{
    return std::min<int32_t>(std::max<int32_t>(numShades, 0), paletteGetLookupShades(pal));
}

static uint8_t *newLookup(int32_t rows) { return static_cast<uint8_t *>(xcalloc(size_t(rows), 256)); }

// Puts a new table in entry 0; the entries that shared the old one share the new one.
static void replaceDefaultLookup(uint8_t *table, int32_t rows)
{
    uint8_t *old = palookup[0];
    if (old)
        for (int32_t i = 1; i < MAXPALOOKUPS; i++)
            if (palookup[i] == old) palookup[i] = table;
    free(old);
    palookup[0] = table;
    palookupRows[0] = rows;
}

// ---------------------------------------------------------------------------------------
// Reading "palette.dat"

static bool readExactly(int32_t fil, void *buffer, int32_t count) { return vfsRead(fil, buffer, count) == count; }

// The triangle of the old layout: row r holds columns r + 1..255; the table is symmetric
// and colour i over itself stays i.
static bool readBlendTriangle(int32_t fil, uint8_t *table)
{
    for (int32_t r = 0; r < 255; r++) {
        uint8_t *row = &table[r * 256];
        if (!readExactly(fil, &row[r + 1], 255 - r)) return false;
        for (int32_t c = r + 1; c < 256; c++) table[c * 256 + r] = row[c];
    }
    for (int32_t i = 0; i < 256; i++) table[i * 256 + i] = uint8_t(i);
    return true;
}

static void readExtraBlendTables(int32_t fil)
{
    uint8_t count;
    if (!readExactly(fil, &count, 1)) {
        logPrintf("Warning: failed reading additional blending table count\n");
        return;
    }
    uint8_t *scratch = static_cast<uint8_t *>(xmalloc(kBlendSize));
    for (int32_t i = 0; i < count; i++) {
        uint8_t num;
        if (!readExactly(fil, &num, 1)) {
            logPrintf("Warning: failed reading additional blending table index\n");
            free(scratch);
            return;
        }
        if (blendtable[num]) logPrintf("Warning: duplicate blending table index %3d encountered\n", num);
        if (!readExactly(fil, scratch, kBlendSize)) {
            logPrintf("Warning: failed reading additional blending table\n");
            free(scratch);
            return;
        }
        paletteSetBlendTable(num, scratch);
    }
    free(scratch);

    uint8_t logAlpha;
    if (!readExactly(fil, &logAlpha, 1)) return;
    if (logAlpha >= 1 && logAlpha <= 7)
        numAlphaTables = uint8_t(1 << logAlpha);
    else
        logPrintf("invalid lognumalphatabs value, must be in [1 .. 7]\n");
}

// Why the last load stopped early (a short read or a bad shade count), for the player.
static char paletteProblem[320];

const char *paletteLoadProblem(void) { return paletteProblem; }

static void noteShortRead(int32_t fil, const char *part)
{
    vfsDescribeShortRead(fil, kPaletteFile, part, paletteProblem, sizeof paletteProblem);
}

// Each table is read whole into fresh memory and only then put in place, and numShades
// changes only with the shade table it describes, so a short file never leaves a table
// half read or a shade count larger than the rows behind it.
static void readPaletteFile(int32_t fil)
{
    uint8_t raw[768];
    if (!readExactly(fil, raw, sizeof raw)) return noteShortRead(fil, "its palette");
    for (int32_t i = 0; i < 768; i++) basePalette0[i] = uint8_t(raw[i] << 2);
    paletteFillClosestColorGrid(basePalette0);
    paletteLoadedFlags |= 0x1;

    const bool oldLayout = vfsLength(fil) == kOldLayoutLength;
    int32_t shades = 32;
    if (!oldLayout) {
        uint8_t count[2];
        if (!readExactly(fil, count, 2)) return noteShortRead(fil, "its shade count");
        shades = int16_t(count[0] | count[1] << 8);
        if (shades < 2) {
            logPrintf("Warning: Invalid number of shades in \"palette.dat\"!\n");
            snprintf(paletteProblem, sizeof paletteProblem, "\"%s\" is damaged: its shade count is %d, less than 2.",
                     kPaletteFile, shades);
            numShades = 0;
            return;
        }
    }

    uint8_t *shadeTable = newLookup(shades + 1);
    if (!readExactly(fil, shadeTable, shades * 256)) {
        free(shadeTable);
        return noteShortRead(fil, "its shade tables");
    }
    replaceDefaultLookup(shadeTable, shades + 1);
    numShades = int16_t(shades);
    paletteLoadedFlags |= 0x2;

    uint8_t *blend = static_cast<uint8_t *>(xcalloc(kBlendSize, 1));
    if (oldLayout ? !readBlendTriangle(fil, blend) : !readExactly(fil, blend, kBlendSize)) {
        free(blend);
        return noteShortRead(fil, "its translucency table");
    }
    if (drawBlendTable && drawBlendTable == blendtable[0]) drawBlendTable = blend;
    free(blendtable[0]);
    blendtable[0] = blend;
    paletteLoadedFlags |= 0x4;

    // Old files and new files without extra tables end here.
    char tag[12];
    if (!readExactly(fil, tag, sizeof tag) || memcmp(tag, "MoreBlendTab", sizeof tag) != 0) return;
    readExtraBlendTables(fil);
}

void paletteLoadFromDisk(void)
{
    paletteSetClosestColorWeights(30, 59, 11);
    paletteInitClosestColorCells();
    paletteProblem[0] = 0;
    if (paletteLoadHook) {
        paletteLoadHook();
        return;
    }
    int32_t fil = vfsOpen(kPaletteFile, 0);
    if (fil < 0) {
        snprintf(paletteProblem, sizeof paletteProblem, "No \"%s\" was found.", kPaletteFile);
        return;
    }
    readPaletteFile(fil);
    vfsClose(fil);
}

// ---------------------------------------------------------------------------------------
// Derived colours and renderer state

static bool isFullbright(int32_t c) { return paletteFullbrightBits[c >> 3] & (1 << (c & 7)); }
static bool isBlack(int32_t index)
{
    const uint8_t *p = &basePalettes[0][index * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

static void findFullbrightColors(const uint8_t *lut, int32_t shades)
{
    for (int32_t c = 0; c < 255; c++) {
        const uint8_t v = lut[c];
        if (isBlack(v)) continue;
        int32_t s = 1;
        while (s < shades && lut[s * 256 + c] == v) s++;
        if (s == shades) paletteFullbrightBits[c >> 3] |= uint8_t(1 << (c & 7));
    }
}

// The number of shade rows that still show something: one past the darkest row holding a
// colour that is neither fullbright nor the colour of black.
static int32_t findShadeFactor(const uint8_t *lut, int32_t shades)
{
    if (shades < 3) return 1;
    const uint8_t *black = &basePalettes[0][colorBlack * 3];
    for (int32_t k = shades - 2; k >= 1; k--)
        for (int32_t c = 0; c < 255; c++) {
            const uint8_t v = lut[k * 256 + c];
            if (isFullbright(v)) continue;
            if (memcmp(&basePalettes[0][v * 3], black, 3) != 0) return k + 1;
        }
    return 1;
}

void palettePostLoad(void)
{
    drawPalNum = 0;
    drawShadeTable[0] = drawShadeTable[1] = palookup[0];
    drawBlendTable = blendtable[0];
    // Cached tile colours are palette indices of the old tables.
    memset(map2dTileColors, 0, sizeof map2dTileColors);

    colorBlack = uint8_t(paletteGetClosestColor(0, 0, 0, 255, nullptr));
    colorWhite = uint8_t(paletteGetClosestColor(255, 255, 255, 255, nullptr));
    colorRed = uint8_t(paletteGetClosestColor(255, 0, 0, 255, nullptr));

    const uint8_t *lut = palookup[0];
    const int32_t  shades = usableShades(0);
    if (lut) findFullbrightColors(lut, shades);
    if (shadeFactor == 0) {
        shadeFactor = lut ? findShadeFactor(lut, shades) : 1;
        shadeFactorFloat = float(shadeFactor);
    }

    for (int32_t i = 0; i < 256; i++)
        if (!color2dPinned[i])
            color2dIndex[i] = uint8_t(
                paletteGetClosestColor(color2dRgb[i][2], color2dRgb[i][1], color2dRgb[i][0], 254, paletteFullbrightBits));
}

// ---------------------------------------------------------------------------------------
// Base palettes

void paletteSetBasePal(int32_t n, const uint8_t *data)
{
    if (!basePalettes[n]) basePalettes[n] = static_cast<uint8_t *>(xmalloc(768));
    memcpy(basePalettes[n], data, 768);
}

int32_t paletteFreeBasePal(int32_t n)
{
    if (n == 0) {
        memset(basePalette0, 0, sizeof basePalette0);
        return 0;
    }
    free(basePalettes[n]);
    basePalettes[n] = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Shade tables

void maybe_alloc_palookup(int32_t pal)
{
    const int32_t rows = std::max<int32_t>(numShades, 0) + 1;
    if (!palookup[pal] || sharesDefault(pal)) {
        palookup[pal] = newLookup(rows);
        palookupRows[pal] = rows;
    } else if (palookupRows[pal] < rows) {
        // Made for fewer shades than there are now: grow it, keeping its rows.
        uint8_t *grown = newLookup(rows);
        memcpy(grown, palookup[pal], size_t(palookupRows[pal]) * 256);
        if (pal == 0) {
            replaceDefaultLookup(grown, rows);
        } else {
            free(palookup[pal]);
            palookup[pal] = grown;
            palookupRows[pal] = rows;
        }
    }
    if (!palookup[pal]) fatal_exit("NULL palette!\n", kPalettePath);
}

int32_t paletteSetLookup(int32_t pal, const uint8_t *data)
{
    if (!data) return 0;
    if (data == palookup[pal] && !sharesDefault(pal)) {
        maybe_alloc_palookup(pal);   // its own rows onto itself: nothing to copy
        return 0;
    }
    // Copying another entry's table takes only the rows that table really holds.
    int32_t shades = std::max<int32_t>(numShades, 0);
    for (int32_t i = 0; i < MAXPALOOKUPS; i++)
        if (palookup[i] == data) {
            shades = std::min(shades, paletteGetLookupShades(i));
            break;
        }
    maybe_alloc_palookup(pal);
    memmove(palookup[pal], data, size_t(shades) * 256);
    memset(&palookup[pal][shades * 256], 0, size_t(std::max<int32_t>(numShades, 0) - shades) * 256);
    return 0;
}

void paletteFreeLookup(int32_t pal)
{
    if (pal != 0) {
        if (!sharesDefault(pal)) free(palookup[pal]);
        palookup[pal] = nullptr;
        palookupRows[pal] = 0;
        return;
    }
    if (!palookup[0]) return;
    for (int32_t i = 1; i < MAXPALOOKUPS; i++)
        if (palookup[i] == palookup[0]) palookup[i] = nullptr;
    free(palookup[0]);
    palookup[0] = nullptr;
    palookupRows[0] = 0;
}

static void makeRemappedLookup(int32_t pal, const uint8_t *remap)
{
    // Without a default table there is nothing to recolour; the entry stays as it is.
    if (!palookup[0]) return;
    maybe_alloc_palookup(pal);
    const uint8_t *src = palookup[0];
    uint8_t       *dst = palookup[pal];
    const int32_t  shades = std::min(usableShades(0), usableShades(pal));
    uint8_t        row[256];
    for (int32_t s = 0; s < shades; s++) {
        for (int32_t c = 0; c < 256; c++) row[c] = src[s * 256 + remap[c]];
        memcpy(&dst[s * 256], row, 256);   // a copy, since pal may be 0 itself
    }
}

static void makeFogLookup(int32_t pal, const uint8_t *remap, int32_t fogR, int32_t fogG, int32_t fogB)
{
    if (!remap) {
        if (!identityRemapMade) {
            for (int32_t i = 0; i < 256; i++) paletteIdentityRemap[i] = uint8_t(i);
            identityRemapMade = true;
        }
        remap = paletteIdentityRemap;
    }
    maybe_alloc_palookup(pal);
    uint8_t      *dst = palookup[pal];
    const uint8_t *base = basePalettes[0];
    const int32_t shades = usableShades(pal);
    const int32_t fog[3] = {fogR, fogG, fogB};
    for (int32_t s = 0; s < shades; s++) {
        // With a single shade row there is no step toward the fog.
        const int64_t f = shades > 1 ? (int64_t(s) * 65536) / (shades - 1) : 0;
        for (int32_t c = 0; c < 256; c++) {
            const uint8_t *col = &base[remap[c] * 3];
            int32_t mixed[3];
            for (int32_t k = 0; k < 3; k++) mixed[k] = col[k] + int32_t((int64_t(fog[k] - col[k]) * f) >> 16);
            dst[s * 256 + c] = uint8_t(paletteGetClosestColor(mixed[0], mixed[1], mixed[2], 255, nullptr));
        }
    }
}

void paletteMakeLookup(int32_t pal, const uint8_t *remap, int32_t r, int32_t g, int32_t b, int32_t noFloorPal)
{
    paletteNoFloorPal[pal] = uint8_t(noFloorPal);
    const bool fog = r != 0 || g != 0 || b != 0;
    if (fog) {
        makeFogLookup(pal, remap, r, g, b);
    } else if (remap) {
        makeRemappedLookup(pal, remap);
    } else if (pal != 0) {
        // The plain shading: share the default table, releasing a table of its own.
        if (!sharesDefault(pal)) free(palookup[pal]);
        palookup[pal] = palookup[0];
        palookupRows[pal] = 0;
    }
}

void paletteMakeLookupChecked(int32_t pal, const uint8_t *remap, int32_t r, int32_t g, int32_t b, int32_t noFloorPal)
{
    if (paletteLoadedFlags != 0 && pal >= 0 && pal < MAXPALOOKUPS) paletteMakeLookup(pal, remap, r, g, b, noFloorPal);
}

void paletteFreeDuplicateLookups(void)
{
    if (palookup[0])
        for (int32_t i = 1; i < MAXPALOOKUPS; i++) {
            if (!palookup[i] || sharesDefault(i)) continue;
            const int32_t shades = std::min(usableShades(0), usableShades(i));
            if (memcmp(palookup[i], palookup[0], size_t(shades) * 256) == 0) paletteFreeLookup(i);
        }
    for (int32_t i = 1; i < MAXPALOOKUPS; i++)
        if (!palookup[i] && paletteLoadedFlags != 0) paletteMakeLookup(i, nullptr, 0, 0, 0, 1);
}

void paletteMakeFogLookups(void)
{
    for (int32_t p = 1; p <= 252; p++) {
        if (palookup[p] || palookup[p + 1] || palookup[p + 2] || palookup[p + 3]) continue;
        if (paletteLoadedFlags == 0) return;
        paletteMakeLookup(p, nullptr, 60, 60, 60, 1);
        paletteMakeLookup(p + 1, nullptr, 60, 0, 0, 1);
        paletteMakeLookup(p + 2, nullptr, 0, 60, 0, 1);
        paletteMakeLookup(p + 3, nullptr, 0, 0, 60, 1);
        return;
    }
}

int32_t paletteLoadLookupFile(int32_t handle)
{
    uint8_t count;
    if (!readExactly(handle, &count, 1)) return -1;
    for (int32_t i = 0; i < count; i++) {
        uint8_t num;
        if (!readExactly(handle, &num, 1)) return -1;
        if (num > 251) {
            logPrintf("ERROR: attempt to load lookup at reserved pal %d\n", num);
            return -2;
        }
        uint8_t remap[256];
        if (!readExactly(handle, remap, sizeof remap)) return -1;
        if (paletteLoadedFlags != 0) paletteMakeLookup(num, remap, 0, 0, 0, 0);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Blend tables

void paletteSetBlendTable(int32_t n, const uint8_t *table)
{
    if (!blendtable[n]) blendtable[n] = static_cast<uint8_t *>(xmalloc(kBlendSize));
    memcpy(blendtable[n], table, kBlendSize);
    // A table made for the selected number is the one to draw with from now on.
    if (n == curBlendTable) drawBlendTable = blendtable[n];
}

void paletteFreeBlendTable(int32_t n)
{
    // The renderer must not go on drawing through a freed table: without one, translucent
    // surfaces are skipped until a table is selected again.
    if (blendtable[n] && drawBlendTable == blendtable[n]) drawBlendTable = nullptr;
    free(blendtable[n]);
    blendtable[n] = nullptr;
}

void paletteSelectBlendTable(int32_t n, int32_t reverse)
{
    if (!blendtable[n]) n = 0;
    if (n != curBlendTable) {
        curBlendTable = n;
        drawBlendTable = blendtable[n];
    }
    drawBlendReverse = reverse ? 1 : 0;
}

void paletteFixTransparentIndex(void)
{
    for (int32_t pal = 0; pal < MAXPALOOKUPS; pal++) {
        if (!palookup[pal] || sharesDefault(pal)) continue;
        const int32_t shades = usableShades(pal);
        for (int32_t s = 0; s < shades; s++) palookup[pal][s * 256 + 255] = 255;
    }
    for (int32_t n = 0; n < MAXBLENDTABS; n++) {
        uint8_t *t = blendtable[n];
        if (!t) continue;
        for (int32_t i = 0; i < 255; i++) {
            t[255 * 256 + i] = t[colorBlack * 256 + i];
            t[i * 256 + 255] = t[i * 256 + colorBlack];
        }
        t[255 * 256 + 255] = t[colorBlack * 256 + colorBlack];
    }
}

void paletteDimScreen(int32_t reverse)
{
    const uint8_t *t = blendtable[0];
    if (!t) return;
    videoBeginDrawing();
    if (frameBuffer) {
        const int64_t n = int64_t(xdim) * ydim;
        for (int64_t i = 0; i < n; i++) {
            const uint8_t p = frameBuffer[i];
            frameBuffer[i] = reverse ? t[p * 256] : t[p];
        }
    }
    videoEndDrawing();
}

// ---------------------------------------------------------------------------------------

void paletteShutdown(void)
{
    paletteLoadedFlags = 0;
    for (int32_t i = 1; i < MAXPALOOKUPS; i++)
        if (!sharesDefault(i)) free(palookup[i]);
    free(palookup[0]);
    memset(palookup, 0, sizeof palookup);
    memset(palookupRows, 0, sizeof palookupRows);
    for (int32_t n = 0; n < MAXBLENDTABS; n++) paletteFreeBlendTable(n);
    for (int32_t n = 1; n < MAXBASEPALS; n++) paletteFreeBasePal(n);
    basePalettes[0] = basePalette0;
}
