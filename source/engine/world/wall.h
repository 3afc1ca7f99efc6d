// wall.h: walls and their owners: the sector owning a wall, the previous wall of a loop,
// and dragging a wall point together with every point that shares its position.
#pragma once
#include <cstdint>

#include "world.h"

int32_t wallSearchSector(int32_t wall);    // binary search; the wall must exist
int32_t wallFindSector(int16_t wall);      // -1 for a wall outside 0..wallCount - 1
int32_t wallGetSector(int16_t wall);       // a red wall answers from its back wall
int16_t wallGetPrevious(int16_t wall);     // the wall whose nextpoint is wall

// Moves the point of wall and of every wall starting at the same vertex (neighbouring
// sectors and room-over-room links). Flag bit 0 keeps the walls visited by the last call.
void dragpoint(int16_t wall, int32_t x, int32_t y, uint8_t flags);
// Forgets every wall dragpoint visited; a map load starts the set afresh.
void dragpointClearVisited(void);
