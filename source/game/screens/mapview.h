// mapview.h: the overhead map: the sectors the player has seen drawn as lines over the view
// (mode 1) or over the textured top-down map (mode 2), following the player or panned and
// turned by the movement keys, and the keys that switch, follow and zoom it.
#pragma once
#include <cstdint>

#include "servicetable.h"
#include "viewstate.h"   // nMapMode

extern int32_t bMapFollow;         // centre and angle follow the local player
extern int32_t nMapZoom;           // 48..2048
extern int32_t nMapX, nMapY;       // map centre in map units
extern int16_t nMapAngle;          // 0..2047
extern int32_t nMapTurnInput, nMapMoveInput, nMapStrafeInput;   // 16.16, gathered while not following
extern int32_t nMapZoomClock;      // engine ticks of the last zoom step

// The line call the map draws through (renderDrawLine unless a test records the lines).
typedef void (*MapLineDrawer)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
#define MAP_LINE_DRAWER_ENTRIES(X) \
    X(void, mapLineDrawer, (int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour), kServiceFilled)
DZ_SERVICE_GLOBALS(MapLineDrawer, MAP_LINE_DRAWER_ENTRIES)

void DrawMapView(void);
// Sets the seen bit of a sector and of its open neighbours.
void SetSectorSeen(int16_t sector);
// The local player's sector, unless it lies under a dark (palette 3) ceiling without the torch.
void SetViewSectorSeen(void);
void RevealWholeMap(void);
// Per level: no seen bits, no pan input, no icon, zoom 1000, following.
void ResetMapState(void);
void SetMapPosition(int32_t x, int32_t y, int16_t angle);
// The map's angle, centre and pan after the player's movement input (DrawMapView's first step).
void UpdateMapPosition(void);

// The main loop's map keys: the first of Map (the mode cycles 0, 1, 2), Map_Follow_Mode and
// Toggle_Crosshair; then, while the map shows, the zoom keys scaled by the ticks elapsed.
void HandleMapToggleKeys(void);
void HandleMapZoomKeys(void);
