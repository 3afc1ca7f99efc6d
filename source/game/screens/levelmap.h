// levelmap.h: the travel screen between levels: a tall illustrated map of the twenty levels
// that scrolls from the level just played to the next one, where the player may look back
// at any level reached and confirm the one to play.
#pragma once
#include <cstdint>

enum : int32_t { kMapLevels = 20 };

struct MapFrame {
    int16_t tile, dx, dy;
};
struct MapPin {
    int16_t  x, y;
    MapFrame pin[2];
    MapFrame label;
};
struct MapDecoration {
    int16_t anim, x, y;
};
struct MapDecorations {
    int16_t       count;
    MapDecoration entries[3];
};

extern const int8_t         LevelMapScroll[kMapLevels];
extern const MapPin         LevelMapPins[kMapLevels];
extern const MapFrame       LevelMapAnims[4][4];
extern const MapDecorations LevelMapDecorations[kMapLevels];

// The scroll position that shows level index L (0..19) in the middle of the screen.
int32_t LevelMapPosition(int32_t level);
// The chosen level number (1..20), or -1 when current or next is above 20. Arguments are
// level numbers; highest is the highest finished, so one beyond it may be chosen.
int32_t ShowLevelMap(int32_t current, int32_t next, int32_t highest);
