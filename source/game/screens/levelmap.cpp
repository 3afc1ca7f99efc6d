// levelmap.cpp: the level-map travel screen. Ten 320 x 200 map tiles are stacked upwards,
// two levels to a page; pins and labels mark the levels and small animations play on the
// levels already finished.
#include "levelmap.h"

#include "engine.h"
#include "input.h"
#include "palfx.h"
#include "storyservices.h"

// These are per-level offsets that LevelMapPosition adds to the page base, (level / 2) * 200, so
// that both levels on a page can sit in view.
const int8_t LevelMapScroll[kMapLevels] = {0, 50, 10, 20, 0, 45, -20, 20, 5, 0, -10, 10, 30, -20, 0, 20, 0, 0, 0, 0};

// Each pin has a position and two pin frames that alternate every 16 ticks. It also has a label
// frame whose dx and dy are offsets from the pin's position.
#define PIN(x, y, a, b, l, ldx, ldy) {x, y, {{a, 0, 0}, {b, 0, 0}}, {l, ldx, ldy}}
const MapPin LevelMapPins[kMapLevels] = {
    PIN(100, 170, 3376, 3377, 3411, 18, 6), PIN(230, 10, 3378, 3379, 3414, 18, 6),
    PIN(180, 125, 3380, 3381, 3417, 18, 6), PIN(10, 95, 3382, 3383, 3420, 18, 6),
    PIN(210, 160, 3384, 3385, 3423, 18, 6), PIN(10, 110, 3371, 3386, 3426, 18, 6),
    PIN(10, 50, 3387, 3388, 3429, 18, 6),   PIN(140, 0, 3389, 3390, 3432, 18, 6),
    PIN(30, 20, 3391, 3392, 3435, 18, 6),   PIN(200, 150, 3409, 3410, 3418, 20, 4),
    PIN(145, 170, 3393, 3394, 3438, 18, 6), PIN(80, 80, 3395, 3396, 3441, 18, 6),
    PIN(15, 0, 3397, 3398, 3444, 18, 5),    PIN(220, 35, 3399, 3400, 3447, 18, 6),
    PIN(190, 40, 3401, 3402, 3450, 18, 6),  PIN(20, 130, 3403, 3404, 3453, 19, 6),
    PIN(220, 160, 3405, 3406, 3456, 18, 6), PIN(20, 10, 3407, 3408, 3459, 18, 6),
    PIN(200, 10, 3412, 3413, 3419, 18, 5),  PIN(20, 10, 3415, 3416, 3421, 19, 4),
};
#undef PIN

// There are four animations of four frames each, and drawMap picks one frame per 16 ticks. Row 3
// is all zero, and an anim value is masked with & 3 to stay inside the table.
const MapFrame LevelMapAnims[4][4] = {
    {{3484, 0, 3}, {3485, 0, 0}, {3486, 0, 3}, {3487, 0, 0}},
    {{3488, 1, 0}, {3489, 1, 0}, {3490, 0, 1}, {3491, 1, 1}},
    {{3492, 1, 2}, {3493, 1, 0}, {3494, 1, 2}, {3495, 1, 0}},
    {},
};

// Each level has up to three animated decorations, and drawMap draws at most three whatever count
// says. The last level has none.
const MapDecorations LevelMapDecorations[kMapLevels] = {
    {3, {{0, 107, 95}, {1, 58, 140}, {2, 28, 38}}},   {3, {{2, 240, 0}, {0, 237, 32}, {1, 200, 30}}},
    {2, {{2, 250, 57}, {0, 250, 43}}},                {2, {{1, 82, 59}, {2, 84, 16}}},
    {2, {{2, 237, 50}, {1, 215, 42}}},                {3, {{0, 40, 7}, {1, 75, 6}, {2, 100, 10}}},
    {3, {{0, 58, 61}, {1, 85, 80}, {2, 111, 63}}},    {3, {{0, 260, 65}, {1, 228, 0}, {2, 259, 15}}},
    {2, {{0, 81, 38}, {2, 58, 38}}},                  {3, {{0, 259, 49}, {1, 248, 76}, {2, 290, 65}}},
    {3, {{2, 227, 66}, {0, 224, 98}, {1, 277, 30}}},  {2, {{0, 100, 10}, {2, 48, 76}}},
    {3, {{0, 17, 2}, {1, 29, 49}, {2, 53, 28}}},      {3, {{0, 266, 42}, {1, 283, 99}, {2, 243, 108}}},
    {2, {{0, 238, 19}, {2, 240, 92}}},                {2, {{0, 27, 0}, {1, 70, 40}}},
    {3, {{0, 275, 65}, {1, 235, 8}, {2, 274, 6}}},    {3, {{0, 75, 45}, {1, 152, 105}, {2, 24, 68}}},
    {3, {{0, 290, 25}, {1, 225, 63}, {2, 260, 110}}}, {0, {}},
};

enum : int32_t { kMapTile = 3353, kMapPages = 10, kKeyEscape = 1, kKeyEnter = 28, kKeySpace = 57, kKeyUp = 200, kKeyDown = 208 };

// Out-of-range levels are clamped to 0..19. Level 5, for example, gives 45 + 2 * 200 = 445.
int32_t LevelMapPosition(int32_t level)
{
    if (level < 0) level = 0;
    if (level > kMapLevels - 1) level = kMapLevels - 1;
    return LevelMapScroll[level] + (level / 2) * 200;
}

static bool confirmDown(void) { return keyStatus[kKeyEscape] || keyStatus[kKeySpace] || keyStatus[kKeyEnter]; }
static void clearConfirm(void) { keyStatus[kKeyEscape] = keyStatus[kKeySpace] = keyStatus[kKeyEnter] = 0; }

// Page k is drawn 200k pixels above the scroll position, and level L sits on page L / 2.
// Decorations appear only on levels up to h, the highest finished.
static void drawMap(int32_t scroll, int32_t s, int32_t h, int32_t ticks, const int32_t clip[4])
{
    storyServices.clearScreen(nBackgroundColor);
    for (int32_t k = 0; k < kMapPages; k++)
        storyServices.drawHudTile(0, scroll - 200 * k, int16_t(kMapTile + k), 0, 2, 0);
    for (int32_t L = 0; L < kMapLevels; L++) {
        const int32_t o = -(L / 2) * 200 + scroll;
        if (L <= h) {
            const MapDecorations &d = LevelMapDecorations[L];
            for (int32_t i = 0; i < d.count && i < 3; i++) {
                const MapDecoration &e = d.entries[i];
                const MapFrame &f = LevelMapAnims[e.anim & 3][(ticks >> 4) & 3];
                storyServices.drawScreenTile((e.x + f.dx) << 16, (e.y + f.dy + o) << 16, 65536, 0, f.tile, 0, 0, 18,
                                             clip[0], clip[1], clip[2], clip[3]);
            }
        }
        const MapPin &p = LevelMapPins[L];
        const MapFrame &pin = p.pin[(ticks >> 4) & 1];
        storyServices.drawHudTile(p.x + pin.dx, p.y + pin.dy + o, pin.tile, 0, 2, 0);
        // Labels of reached levels get shade 31, and the others get 96. The selected level's label
        // pulses with the sine table, a full cycle every 128 ticks, since 16 * 128 = 2048.
        int32_t shade = L <= h ? 31 : 96;
        if (L == s) shade = (sineTable[(ticks * 16) & 2047] + 31) >> 8;
        storyServices.drawHudTile(p.x + p.label.dx, p.y + p.label.dy + o, p.label.tile, int8_t(shade), 2, 0);
    }
    storyServices.present();
}

int32_t ShowLevelMap(int32_t current, int32_t next, int32_t highest)
{
    const int32_t started = storyServices.clock();
    const StoryKeptView kept = storyKeepView();
    storyClearKeys();
    storyServices.setFullScreenView();

    // The level numbers are 1-based and turned into indices here. A next of 0 or less falls back
    // to the current level.
    int32_t c = current - 1, n = next - 1;
    const int32_t h = highest - 1;
    if (c > kMapLevels - 1 || n > kMapLevels - 1) {
        storyPutBackView(kept);
        return -1;
    }
    if (c < 0) c = 0;
    if (n < 0) n = c;
    int32_t s = n;
    int32_t scroll = LevelMapPosition(c), target = LevelMapPosition(n);
    // Scrolling moves 2 pixels per step toward the target; it is 0 when already there.
    int32_t step = scroll < target ? 2 : (scroll > target ? -2 : 0);

    // Decorations stay inside a 4:3 area in the middle of a wide view.
    int32_t clip[4];
    storyServices.getViewWindow(&clip[0], &clip[1], &clip[2], &clip[3]);
    const int32_t w = clip[2] - clip[0] + 1, hgt = clip[3] - clip[1] + 1;
    // For a wide window, equal margins are cut from both sides so the area is 4:3. A 640 x 360
    // window, for example, loses 80 on each side, leaving 480 wide.
    if (3 * w > 4 * hgt) {
        const int32_t m = (w - 4 * hgt / 3) / 2;
        clip[0] += m;
        clip[2] -= m;
    }

    int32_t idleRef = started, idle = 0, lastStep = started;
    bool first = true;
    for (;;) {
        const bool closing = storyServices.handleEvents() < 0 || quitRequested;
        const int32_t now = storyServices.clock();
        // idle goes up once per 120 ticks without input. Reaching 12, about 1440 ticks, leaves the
        // screen with the current selection.
        if (now - idleRef > 119) {
            idle++;
            idleRef = now;
        }
        drawMap(scroll, s, h, now, clip);
        if (first) {
            storyServices.fadeInPalette();
            first = false;
        }
        if (closing) break;
        // While scrolling, one step is taken at most every 3 ticks and the arrow keys are ignored.
        // Each confirm press doubles the step, up to 16, and an overshoot snaps to the target.
        if (scroll != target) {
            if (now - lastStep > 2) {
                scroll += step;
                lastStep = now;
            }
            if (confirmDown()) {
                if (step >= -8 && step <= 8) step *= 2;   // 2, 4, 8, 16
                clearConfirm();
            }
            if ((step > 0 && scroll > target) || (step < 0 && scroll < target) || step == 0) scroll = target;
            idle = 0;
            continue;
        }
        int32_t move = 0;
        if (keyStatus[kKeyUp]) {
            keyStatus[kKeyUp] = 0;
            // Up may select one level beyond the highest finished, since s <= h allows s = h + 1.
            // It never goes past the last level.
            if (s <= h && s < kMapLevels - 1) move = 1;
        }
        if (keyStatus[kKeyDown]) {
            keyStatus[kKeyDown] = 0;
            if (s > 0) move = -1;
        }
        if (move) {
            s += move;
            target = LevelMapPosition(s);
            idle = 0;
            step = target >= scroll ? 2 : -2;
        }
        if (confirmDown()) {
            clearConfirm();
            break;
        }
        if (idle >= 12) break;
    }
    storyPutBackView(kept);
    // The index is converted back to a 1-based level number.
    return s + 1;
}
