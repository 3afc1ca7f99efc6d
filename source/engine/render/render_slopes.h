// render_slopes.h: sloped ceilings and floors, drawn column by column, and the lazily
// filled shade look-up they share with sloped sprites: entry j holds the shade table for
// the depth of screen line j (a row plus a per-column bias that follows the tilt).
#pragma once
#include <cstdint>

#include "render_edges.h"
#include "render_loops.h"
#include "render_texture.h"

constexpr int32_t kSlopeLookupEntries = 16384;
extern const uint8_t *slopalookup[kSlopeLookupEntries];

// The filled window of slopalookup is lo + 1 .. hi - 1; it grows outward from where it
// started, one shade computation per new entry, the depth counters moving by step per
// entry (down below the window, up above it). Callers keep indices inside the table.
struct SlopeLookupWindow {
    int32_t lo, hi;
    uint32_t down, up;   // depth counters, wrapping
    int32_t step;
    const uint8_t *tables;
    int32_t rows;        // shade rows the tables hold

    void start(int32_t j0, int32_t a0, int32_t dstep, const uint8_t *shadeTables, int32_t shadeRows)
    {
        lo = j0;
        hi = j0 + 1;
        step = dstep;
        down = uint32_t(a0);
        up = uint32_t(a0) + uint32_t(dstep);
        tables = shadeTables;
        rows = shadeRows;
    }
    const uint8_t *entry(uint32_t depth) const
    {
        int32_t const d = int32_t(uint32_t(uint64_t(int64_t(classicTableReciprocal(int32_t(depth))) * drawVisibility) >> 24));
        return tables + intptr_t(classicShadeRowLimited(d, drawShade, rows)) * 256;
    }
    void grow(int32_t i1, int32_t i2)
    {
        if (i1 <= lo) {
            for (int32_t j = lo; j >= i1; --j) {
                slopalookup[j] = entry(down);
                down -= uint32_t(step);
            }
            lo = i1 - 1;
        }
        if (hi <= i2) {
            for (int32_t j = hi; j <= i2; ++j) {
                slopalookup[j] = entry(up);
                up += uint32_t(step);
            }
            hi = i2 + 1;
        }
    }
};

// Draws view columns x1..x2 of the sector's sloped ceiling (isFloor 0) or floor, by the
// fixed-point or floating-point path as r_fpgrouscan chooses.
void grouscan(int32_t x1, int32_t x2, int32_t sector, int32_t isFloor);
