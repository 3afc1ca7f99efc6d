// render_edges.h: where a horizontal line or a sector's plane meets a wall scan, as one
// view row per column of the scan (the edge arrays of the renderer's buffers).
#pragma once
#include <cstdint>

// Edge flags: the line is above the view's top at the first (1) or last (2) column,
// below its bottom at the first (4) or last (8).
enum : int32_t { kEdgeAboveFirst = 1, kEdgeAboveLast = 2, kEdgeBelowFirst = 4, kEdgeBelowLast = 8 };

// Rows of the height (relative to the eye, z units) along the scan.
int32_t classicComputeWallEdge(int16_t *rows, int32_t scan, int64_t height);
// Rows of the sector's ceiling (isFloor 0) or floor along the scan's wall, slopes included.
int32_t classicComputePlaneEdge(int16_t *rows, int32_t scan, int32_t sector, int32_t isFloor);
// About 2^30 / v with 11 significant bits, from the reciprocal table (v > 0).
int32_t classicTableReciprocal(int32_t v);
