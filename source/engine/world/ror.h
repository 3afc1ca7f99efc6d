// ror.h: room-over-room links. Sectors whose ceiling (or floor) opens onto another level
// form numbered groups; walls of the two levels are paired by links. Side 0 is the
// ceiling, side 1 the floor.
#pragma once
#include <cstdint>

#include "world.h"

constexpr int32_t kRorGroups = 256;

extern int16_t rorSectorGroups[kMaxSectors][2];
extern int16_t rorWallLinks[kMaxWalls][2];
extern int16_t rorGroupHeads[2][kRorGroups];
extern int16_t rorGroupNext[2][kMaxSectors];
extern int32_t rorGroupCount;
extern int16_t rorSavedPicnums[2][kMaxSectors];
extern int16_t rorEditorMode;

// The editor's z-range restriction and the sectors (with their walls) it hides.
extern int32_t rorEditorZRangeOn;
extern int32_t rorEditorZRange[2];
extern uint8_t rorHiddenSectorBits[kMaxSectors / 8];
extern uint8_t rorHiddenWallBits[kMaxWalls / 8];
extern int32_t rorHiddenSectorCount;

// The links as the map stores them in the records' own fields.
int32_t rorGetSectorGroupFromFields(int16_t sector, int16_t which);
int32_t rorGetNextWallFromFields(int16_t wall, int16_t which);   // raw unsigned 16-bit value

// 0 fills the tables from the fields, 1 clears every link, 2 remakes the group lists.
void    rorUpdate(int32_t mode);
int32_t rorGetSectorGroup(int16_t sector, int32_t side);
int32_t rorGetNextWall(int16_t wall, int32_t side);
int32_t rorGetWallNeighborSector(int16_t wall, int32_t side);
int32_t rorFindNeighborSector(int32_t x, int32_t y, int16_t sector, int32_t side);
void    rorSetWallLink(int16_t wall, int32_t side, int32_t link);
void    rorSetSectorGroup(int16_t sector, int32_t side, int32_t group);
void    rorSetSectorGroups(int16_t sector, int32_t ceilingGroup, int32_t floorGroup);
void    rorSwapGroupPicnums(int32_t group, int32_t side, int32_t mode);
int32_t rorZRangeActive(void);
void    rorEditorUpdateVisibility(int32_t z);

// Heights seen through the links: the ceiling of the topmost level and the floor of
// the lowest level that hold (x, y).
int32_t rorGetFloorZThroughLinks(int16_t sector, int32_t x, int32_t y);
int32_t rorGetCeilingZThroughLinks(int16_t sector, int32_t x, int32_t y);
void    rorGetZsThroughLinks(int16_t sector, int32_t x, int32_t y, int32_t *ceiling, int32_t *floor);
