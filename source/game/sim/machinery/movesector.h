// movesector.h: sectors that move sideways as a whole: push blocks the player shoves, and
// moving sectors that ride along trails of points laid out with map sprites. Both run from
// the world step, not through the run-list.
#pragma once
#include <cstdint>

constexpr int32_t kMaxPushBlocks = 100, kMaxTrails = 20, kMaxTrailPoints = 100, kMaxMovingSectors = 50;

// Moving-sector flags.
enum : int16_t {
    kMoveSectTagged   = 0x02,   // always set by the sector tags
    kMoveSectChannel  = 0x08,   // runs only while its channel is not 0
    kMoveSectPingPong = 0x10,   // goes back and forth
    kMoveSectStopEnd  = 0x20,   // sets its channel to 0 at each end
    kMoveSectAtOnce   = 0x40,   // channel set to 1 at set-up, before every channel is zeroed
};

struct PushBlock {
    int32_t x, y;     // centre
    int32_t radius;   // the farthest wall point from the centre
    int16_t sprite;   // invisible marker at the centre, -1 when none could be made
};
struct Trail {
    int16_t first, key, last;   // -1 when the trail has no points
};
struct TrailPoint {
    int32_t x, y;
    int16_t next, prev;
    uint8_t order;   // map tag - 900
};
struct MovingSector {
    int16_t sector;   // -1 when disabled
    int16_t trail, point, flags, link;
    int32_t speed;
    int16_t channel, direction;
};

extern PushBlock    PushBlocks[kMaxPushBlocks];
extern int16_t      nPushBlockCount;
extern Trail        Trails[kMaxTrails];
extern int16_t      nTrailCount;
extern TrailPoint   TrailPoints[kMaxTrailPoints];
extern int16_t      nTrailPointCount;
extern MovingSector MovingSectors[kMaxMovingSectors];
extern int16_t      nMovingSectorCount;

// Empties the tables (level reset).
void    ResetMovingSectors(void);
// The sector's push block; -1 (and the sector's extra -1) when the table is full.
int16_t CreatePushBlock(int32_t sector);
void    AddTrailPoint(int32_t sprite, int32_t tag, int32_t key);
void    AddMovingSector(int32_t sector, int32_t tag, int32_t key, int32_t flags);
// Set-up pass: first points, the channels of those that start at once, water surfaces
// linked to what they ride on.
void    LinkMovingSectors(void);
void    TickMovingSectors(void);
// Moves a push-block sector with what stands in and beside it. angle >= 0 asks for 64 units
// that way; a negative angle asks for (*vx, *vy) (map units << 14). The move made comes back
// in *vx, *vy (0, 0 when blocked).
void    MoveSector(int32_t sector, int32_t angle, int32_t *vx, int32_t *vy);
// Drags the wall points of sector b onto the nearest points of sector a; withHeight puts b's
// ceiling at a's floor.
void    SnapSectors(int32_t a, int32_t b, int32_t withHeight);
