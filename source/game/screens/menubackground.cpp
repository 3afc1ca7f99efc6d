// menubackground.cpp: the burning background behind every menu screen. Two 320 x 80 tiles take
// turns as the pages of a cellular fire; five sparks run along the logo and light the fire
// where they meet its outline. It has its own random bits, so the fire never disturbs the
// simulation's generator (demos depend on that one's sequence).
#include "mainmenu.h"

#include <cstdlib>
#include <cstring>

#include "events.h"
#include "gamedata.h"
#include "input.h"
#include "storyservices.h"
#include "tiles.h"
#include "timer.h"

uint32_t nMenuRandomState = 0x41C6167E;
int32_t  nMenuRandomCount = 31;
MenuBackground menuBackground = {0, 0, 0, 0, 0, 0, {}, kFirePageA};
uint64_t (*menuSeedCounter)(void) = timerGetCounter;

int32_t MenuRandomBit(void)
{
    const int32_t bit = int32_t(nMenuRandomState & 1);
    if (--nMenuRandomCount > 0) {
        nMenuRandomState = (nMenuRandomState >> 1) | (uint32_t(bit) << 31);
    } else {
        nMenuRandomCount = 31;
        nMenuRandomState ^= nMenuRandomState >> 4;
    }
    return bit;
}

uint32_t MenuRandom32(void)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < 32; i++) v = (v << 1) | uint32_t(MenuRandomBit());
    return v;
}

void ResetMenuBackground(void) { menuBackground.ready = 0; }

void StepMenuFire(const uint8_t *source, uint8_t *destination)
{
    for (int32_t col = 1; col < kFireWidth - 1; col++) {
        for (int32_t row = 1; row < kFireHeight - 1; row++) {
            const int32_t at = col * kFireHeight + row;
            const uint8_t n  = source[at];
            uint8_t       out;
            if (n == kFireCold) {
                if (MenuRandomBit()) {
                    out = kFireCold;
                } else {
                    uint8_t m = 0;
                    for (int32_t d : {1, -1, -kFireHeight, kFireHeight, -kFireHeight + 1, -kFireHeight - 1})
                        if (source[at + d] > m) m = source[at + d];
                    if (m <= 159) out = kFireCold;
                    else out = MenuRandomBit() ? m : uint8_t(m - 1);
                }
            } else if (n <= 158) {
                out = kFireCold;
            } else {
                out = uint8_t(n - 1);
            }
            destination[at] = out;
        }
    }
}

namespace {

bool pageReady(int16_t tile)
{
    return tileData[tile] && tileSizes[tile].width == kFireWidth && tileSizes[tile].height == kFireHeight;
}

// The pages live in the tile cache; a cache that was started again has lost them.
bool makePages(void)
{
    for (int16_t tile : {kFirePageA, kFirePageB}) {
        if (pageReady(tile)) continue;
        uint8_t *p = tileCreate(tile, kFireWidth, kFireHeight);
        if (!p) return false;
        memset(p, kFireCold, size_t(kFireWidth * kFireHeight));
    }
    return true;
}

void setUp(void)
{
    MenuBackground &b = menuBackground;
    b.logoTile = (nGameFlags & 2) ? 3592 : 3442;
    makePages();
    const int32_t w = tileSizes[b.logoTile].width, h = tileSizes[b.logoTile].height;
    b.left   = 160 - w / 2;
    b.right  = b.left + w;
    b.top    = 40 - h / 2;
    b.bottom = b.top + h - 1;
    nMenuRandomState = uint32_t(menuSeedCounter());
    for (MenuSpark &s : b.sparks) {
        // A missing logo has no width to place sparks along: they stay put (and unused).
        s.x        = w > 0 ? (rand() % w + b.left) << 16 : 0;
        s.velocity = int32_t(MenuRandom32()) % 0x50000 + 0x10000;
        if (MenuRandomBit()) s.velocity = -s.velocity;
        s.down = MenuRandomBit();
    }
    b.firePage = kFirePageA;
    b.ready    = 1;
}

// The row of the logo's outline in a column, scanning from the top or the bottom; the far end
// when the column is empty. Rows are kept inside the part of the page that burns (never its
// edges), however tall the logo.
int32_t outlineRow(const MenuBackground &b, int32_t column, bool down)
{
    const uint8_t *logo = tileData[b.logoTile];
    const int32_t  h    = tileSizes[b.logoTile].height;
    const int32_t  top = b.top < 1 ? 1 : b.top, bottom = b.bottom > kFireHeight - 2 ? kFireHeight - 2 : b.bottom;
    auto solid = [&](int32_t j) {
        const uint8_t p = logo ? logo[int64_t(column) * h + (j - b.top)] : 255;
        return p != 255 && p != kFireCold;
    };
    if (down) {
        for (int32_t j = top; j < bottom; j++)
            if (solid(j)) return j;
        return bottom;
    }
    for (int32_t j = bottom; j > top; j--)
        if (solid(j)) return j;
    return top;
}

void moveSparks(MenuBackground &b, uint8_t *page)
{
    if (tileSizes[b.logoTile].width <= 0 || tileSizes[b.logoTile].height <= 0) return;
    for (MenuSpark &s : b.sparks) {
        const int32_t px     = s.x >> 16;
        const bool    inside = px >= b.left && px < b.right;
        s.x += s.velocity;
        const int32_t np = s.x >> 16;
        const bool bounce = s.velocity >= 0 ? np >= b.right : uint32_t(np) <= uint32_t(b.left);
        if (bounce) {
            s.velocity = -s.velocity;
            s.down ^= 1;
        }
        if (!inside) continue;
        const int32_t j = outlineRow(b, px - b.left, s.down != 0);
        if (np > 0 && np < kFireWidth - 1) page[np * kFireHeight + j] = kSparkColour;
    }
}

}  // namespace

void DrawMenuBackground(void)
{
    MenuBackground &b = menuBackground;
    if (!b.ready) setUp();
    storyServices.clearScreen(-1);

    // The logo is loaded before the page pointers are taken: loading may rearrange the cache.
    if (!tileData[b.logoTile] && tileSizes[b.logoTile].width > 0) tileLoad(b.logoTile);
    if (makePages()) {
        const int16_t source = b.firePage == kFirePageA ? kFirePageB : kFirePageA;
        uint8_t      *page   = tileData[b.firePage];
        StepMenuFire(tileData[source], page);
        moveSparks(b, page);
    }
    storyServices.drawHudTile(0, 0, int16_t(b.firePage), 0, 2, 0);
    storyServices.drawHudTile(160, 40, b.logoTile, 0, 3, 0);
    b.firePage = b.firePage == kFirePageA ? kFirePageB : kFirePageA;

    const int32_t phase = (storyServices.clock() / 16) % 4;
    storyServices.drawHudTile(50, 150, int16_t(3512 + phase), 0, 3, 0);
    storyServices.drawHudTile(270, 150, int16_t(3512 + (phase + 2) % 4), 0, 3, 0);

    const int32_t until = storyServices.clock() + 4;
    while (storyServices.clock() - until < 0)
        if (storyServices.handleEvents() < 0 || quitRequested) break;
}
