// render_tiletext.cpp: tile-string text. Values below 0x8000 are glyph tiles; from 0x8000,
// tested in this order: 0x8800 space, 0x8400 wide space (four spaces), 0x9000 line break,
// 0xC000 palette change (low byte), 0xA000 the next value advances by the fixed width
// without a gap; any other code advances by the gap alone. Metrics are scaled by the zoom;
// positions along and across the baseline are turned by the text's angle.
#include "render_tiletext.h"

#include <algorithm>

#include "engine.h"
#include "render_screen.h"
#include "tiles.h"

// Every glyph is drawn through this pointer, which has renderDrawScreenTile's signature. Replacing
// it sends the glyphs elsewhere without changing any placement.
void (*screenTextTileDrawer)(int32_t, int32_t, int32_t, int16_t, int16_t, int8_t, uint8_t, int32_t, uint8_t, uint8_t,
                             int32_t, int32_t, int32_t, int32_t) = renderDrawScreenTile;

namespace {

enum Kind { kEnd, kGlyph, kSpace, kWideSpace, kBreak, kPalette, kFixed, kOther };

Kind classify(int16_t raw)
{
    // The value is read as unsigned, so the codes from 0x8000 up, which are negative as int16_t,
    // are classified by their bits.
    uint32_t const v = uint16_t(raw);
    if (v == 0) return kEnd;
    if (v < 0x8000) return kGlyph;
    // The tests overlap, so their order decides the kind. For example, 0xB000 matches 0x9000
    // before 0xA000 and is a break, 0xC400 matches 0x8400 first and is a wide space, and 0x8000 is
    // kOther.
    if ((v & 0x8800) == 0x8800) return kSpace;
    if ((v & 0x8400) == 0x8400) return kWideSpace;
    if ((v & 0x9000) == 0x9000) return kBreak;
    if ((v & 0xC000) == 0xC000) return kPalette;
    if ((v & 0xA000) == 0xA000) return kFixed;
    return kOther;
}

// Glyph tiles past the tile tables have no size.
int64_t glyphWidth(int32_t tile) { return tile < MAXTILES ? tileSizes[tile].width : 0; }
int64_t glyphHeight(int32_t tile) { return tile < MAXTILES ? tileSizes[tile].height : 0; }

struct Metrics {
    int64_t zoom, space, lineHeight, gapX, gapY, fixedWidth;
    explicit Metrics(const ScreenTextRecord &r)
        : zoom(r.zoom), space(scaled(r.spaceWidth)), lineHeight(scaled(r.lineHeight)), gapX(scaled(r.gapX)),
          gapY(scaled(r.gapY)), fixedWidth(scaled(r.fixedWidth))
    {
    }
    // The zoom acts as 16.16 here, so a zoom of 0x8000 halves each metric (16 becomes 8). Glyph
    // extents are instead tile pixels times the zoom.
    int64_t scaled(int32_t v) const { return (int64_t(v) * zoom) >> 16; }
};

// Number of values the text holds: up to length or the first 0.
int32_t textLength(const ScreenTextRecord &r)
{
    // A null text, a length of 0 or less, or a leading 0 all give 0.
    if (!r.text) return 0;
    int32_t n = 0;
    while (n < r.length && r.text[n] != 0) n++;
    return n;
}

// What one advancing value (glyph, space or code) moves the pen by, and the gap after it.
struct Advance {
    int64_t width, gap;
};

Advance advanceOf(Kind kind, int32_t value, bool afterFixed, int32_t layout, const Metrics &m, int64_t gap)
{
    // A value right after a fixed-width code advances by exactly fixedWidth with no gap, whatever
    // its kind.
    if (afterFixed) return {m.fixedWidth, 0};
    if (layout & TEXT_GAPONLY) return {gap, 0};   // the gap is the advance: never taken back
    // kOther codes and palette codes have no width of their own, so they advance by the gap alone.
    int64_t own = 0;
    if (kind == kGlyph) own = glyphWidth(value) * m.zoom;
    if (kind == kSpace) own = m.space;
    if (kind == kWideSpace) own = 4 * m.space;
    return {own, gap};
}

struct Measure {
    int64_t width, height;
    int32_t lines;
};

// Measures values [0, n) of the text with the record's flags and metrics.
Measure measure(const ScreenTextRecord &r, const int16_t *text, int32_t n)
{
    int32_t const layout = r.layoutFlags;
    Metrics const m(r);
    // Justified text is measured without gaps, so the width found is that of the glyphs only.
    int64_t const gap = (layout & TEXT_JUSTIFY) ? 0 : m.gapX;
    int64_t       lineWidth = 0, lineHeight = 0, lastGap = 0, widest = 0, total = 0;
    int32_t       lines = 1;
    bool          afterFixed = false;
    for (int32_t i = 0; i < n; i++) {
        Kind const kind = classify(text[i]);
        bool const fixed = afterFixed;
        afterFixed = kind == kFixed;
        if (kind == kPalette || kind == kFixed) continue;
        if (kind == kBreak) {
            // The last gap of a line is not part of its width. With gapX at 0, glyphs of width 10
            // and 6 at 1x measure 16, not 16 plus a gap.
            widest = std::max(widest, lineWidth - lastGap);
            // A line takes the larger of lineHeight and its tallest glyph. LINEGAPONLY leaves out
            // line heights and counts only gapY.
            if (!(layout & TEXT_LINEGAPONLY)) total += std::max(m.lineHeight, lineHeight);
            if (!(layout & TEXT_JUSTIFYBLOCK)) total += m.gapY;
            lineWidth = lineHeight = lastGap = 0;
            lines++;
            continue;
        }
        Advance const a = advanceOf(kind, text[i], fixed, layout, m, gap);
        lineWidth += a.width + a.gap;
        lastGap = a.gap;
        if (kind == kGlyph) lineHeight = std::max(lineHeight, glyphHeight(text[i]) * m.zoom);
        if (kind == kSpace || kind == kWideSpace) lineHeight = std::max(lineHeight, m.lineHeight);
    }
    widest = std::max(widest, lineWidth - lastGap);
    // Two lines with glyphs 10 tall, lineHeight 8 and gapY 2 (at 1x) give 10 + 2 + 10 = 22.
    int64_t const height = std::max<int64_t>(0, total + ((layout & TEXT_LINEGAPONLY) ? m.gapY : lineHeight));
    // Justified axes report the target size (the scaled gaps) rather than the measured one.
    return {(layout & TEXT_JUSTIFY) ? m.gapX : widest, (layout & TEXT_JUSTIFYBLOCK) ? m.gapY : height, lines};
}

// Rounds towards zero to a multiple of the zoom.
int64_t zoomMultiple(int64_t v, int64_t zoom) { return v / zoom * zoom; }

}  // namespace

ScreenTextSize screenTextGetSize(const ScreenTextRecord &record)
{
    if (!record.text) return {0, 0};
    // With both justifications set, the record's gaps are returned unscaled, without walking the
    // text.
    if ((record.layoutFlags & (TEXT_JUSTIFY | TEXT_JUSTIFYBLOCK)) == (TEXT_JUSTIFY | TEXT_JUSTIFYBLOCK))
        return {record.gapX, record.gapY};
    Measure const r = measure(record, record.text, textLength(record));
    return {int32_t(r.width), int32_t(r.height)};
}

ScreenTextSize screenTextDraw(const ScreenTextRecord &record)
{
    if (!record.text) return {0, 0};
    int32_t const   layout = record.layoutFlags;
    int32_t const   n = textLength(record);
    Metrics const   m(record);
    // The glyphs' own extent: justification left out.
    ScreenTextRecord bare = record;
    bare.layoutFlags &= ~(TEXT_JUSTIFY | TEXT_JUSTIFYBLOCK);
    if (layout & TEXT_JUSTIFY) bare.gapX = 0;
    if (layout & TEXT_JUSTIFYBLOCK) bare.gapY = 0;
    Measure const  whole = measure(bare, record.text, n);
    int64_t const  width = (layout & TEXT_JUSTIFY) ? m.gapX : whole.width;
    int64_t const  blockHeight = (layout & TEXT_JUSTIFYBLOCK) ? m.gapY : whole.height;
    ScreenTextSize const result = {int32_t(width), int32_t(blockHeight)};
    // Placement divides by the zoom; with none there is nothing to see.
    if (m.zoom == 0) return result;

    int32_t flags = record.tileFlags, alpha = record.alpha, blend = 0;
    // A negative alpha selects blend table -alpha with the translucent flag 0x1 set. An alpha of
    // -3 gives blend 3 and alpha 0.
    if (alpha < 0) blend = -alpha, flags |= 0x1, alpha = 0;

    int64_t lineGap = m.gapY;
    // The spare height is shared out between the lines. For a target gapY of 100, a measured
    // height of 40 and 3 lines, each break adds 30. A single line adds nothing.
    if (layout & TEXT_JUSTIFYBLOCK) lineGap = whole.lines > 1 ? (m.gapY - whole.height) / (whole.lines - 1) : 0;

    // Centring is skipped when the tiles are drawn from their top-left corner (flag 0x10). b is
    // the offset across the baseline.
    bool const centred = (layout & TEXT_CENTREGLYPHS) && !(record.tileFlags & 0x10);
    int64_t    b = centred ? m.scaled(record.centreOffsetY) : 0;
    if (layout & TEXT_BOTTOM) b -= zoomMultiple(blockHeight, m.zoom);
    if (layout & TEXT_MIDDLE) b -= zoomMultiple(blockHeight / 2, m.zoom);

    // (a, b) lies along and across the baseline, and (px, py) is the pen. nn is the entry half the
    // table past s, which makes x gain c·a + nn·b while y gains s·a + c·b.
    int64_t const c = sineTable[(record.angle + 512) & 2047], s = sineTable[record.angle & 2047];
    int64_t const nn = sineTable[(record.angle + 1024) & 2047];

    // Start and gap of the line beginning at value i.
    int64_t a = 0, gap = m.gapX;
    // Left-aligned lines start at 0 with the plain gap. Otherwise the advancing values up to the
    // next break are counted. Under JUSTIFY, a target of 100 with glyphs 70 wide and 4 values
    // gives a gap of 10. RIGHT shifts the start back by the line width and CENTRE by half of it,
    // each rounded to the zoom.
    auto placeLine = [&](int32_t i) {
        a = 0, gap = m.gapX;
        if (!(layout & (TEXT_RIGHT | TEXT_CENTRE | TEXT_JUSTIFY))) return;
        int32_t end = i, count = 0;
        for (; end < n && classify(record.text[end]) != kBreak; end++) {
            Kind const k = classify(record.text[end]);
            if (k != kPalette && k != kFixed) count++;
        }
        int64_t lineWidth;
        if (layout & TEXT_JUSTIFY) {
            int64_t const glyphs = measure(bare, record.text + i, end - i).width;
            gap = count > 1 ? (m.gapX - glyphs) / (count - 1) : 0;
            lineWidth = m.gapX;
        } else {
            lineWidth = measure(bare, record.text + i, end - i).width;
        }
        if (layout & TEXT_RIGHT)
            a = -zoomMultiple(lineWidth, m.zoom);
        else if (layout & TEXT_CENTRE)
            a = -zoomMultiple(lineWidth / 2, m.zoom);
    };

    placeLine(0);
    int64_t px = 0, py = 0, lineHeight = 0;
    uint8_t palette = record.palette;
    bool    afterFixed = false;
    for (int32_t i = 0; i < n; i++) {
        int16_t const value = record.text[i];
        Kind const    kind = classify(value);
        bool const    fixed = afterFixed;
        afterFixed = kind == kFixed;
        if (kind == kFixed) continue;
        if (kind == kPalette) {
            palette = uint8_t(value & 0xFF);
            continue;
        }
        if (kind == kBreak) {
            // This steps lines as measure does, then adds lineGap, which is either gapY or the
            // justified share.
            if (!(layout & TEXT_LINEGAPONLY)) py += std::max(m.lineHeight, lineHeight);
            py += lineGap;
            px = lineHeight = 0;
            placeLine(i + 1);
            continue;
        }
        // Values at or past MAXTILES are not drawn and advance only by their gap.
        if (kind == kGlyph && value < MAXTILES) {
            int64_t x = record.x + ((c * a) >> 14) + ((nn * b) >> 14) + ((c * px) >> 14) + ((nn * py) >> 14);
            int64_t y = record.y + ((s * a) >> 14) + ((c * b) >> 14) + ((s * px) >> 14) + ((c * py) >> 14);
            if (centred) {
                // Centred glyphs move forward by half their width along the baseline, with odd
                // widths rounded down.
                int64_t const h = (glyphWidth(value) >> 1) * m.zoom;
                x += (c * h) >> 14, y += (s * h) >> 14;
            }
            screenTextTileDrawer(int32_t(x), int32_t(y), record.zoom, int16_t(record.angle + record.glyphAngle), value,
                                 record.shade, palette, flags, uint8_t(alpha), uint8_t(blend), record.clipX1,
                                 record.clipY1, record.clipX2, record.clipY2);
            // Only glyphs that were drawn raise the line height here.
            lineHeight = std::max(lineHeight, glyphHeight(value) * m.zoom);
        }
        // The advance uses the line's gap, which is the justified one when placeLine spread it.
        Advance const adv = advanceOf(kind, value, fixed, layout, m, gap);
        px += adv.width + adv.gap;
    }
    return result;
}

ScreenTextSize screenTextDrawShadowed(const ScreenTextRecord &record, int32_t dx, int32_t dy, uint8_t shadowPalette)
{
    ScreenTextRecord shadow = record;
    // The shadow's offset is scaled by the zoom. The shadow is drawn first at shade 127 in
    // shadowPalette, so the text then covers it, and the text's size is returned.
    shadow.x = int32_t(record.x + ((int64_t(dx) * record.zoom) >> 16));
    shadow.y = int32_t(record.y + ((int64_t(dy) * record.zoom) >> 16));
    shadow.shade = 127;
    shadow.palette = shadowPalette;
    screenTextDraw(shadow);
    return screenTextDraw(record);
}
