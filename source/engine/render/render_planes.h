// render_planes.h: flat ceilings and floors, drawn in screen rows: the plane set-up, the
// row drawers, and the walk that turns per-column visible ranges into row runs.
#pragma once
#include <cstdint>

#include "world.h"

// Sets the whole plane texture state (drawOffsetV must hold the plane's signed distance);
// 1 when the tile has no pixels, else 0.
int32_t classicSetupPlane(const SectorRecord *sector, int32_t visibility, int32_t tile, int32_t shade, int32_t flags,
                          int32_t xpan, int32_t ypan, int32_t firstColumn);
void    classicSetPlaneTextureShifts(void);
// The pending run of a view row, from planeRowStart[row] to x2 inclusive.
void    classicDrawPlaneRow(int32_t x2, int32_t row);
void    classicDrawPlaneRowMasked(int32_t x2, int32_t row);
// The flat ceiling (isFloor 0) or floor of the bunch's sector over the bunch's columns.
void    classicDrawFlatPlane(int32_t bunch, int32_t isFloor);
