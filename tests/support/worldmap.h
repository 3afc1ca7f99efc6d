// worldmap.h: small maps built straight into the world arrays for the geometry tests:
// a square room, two rooms joined by a portal, a room with a pillar, a sloped room and
// three rooms around one vertex.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "world.h"

// Points the world arrays at their storage, builds the engine's tables once, empties
// the map, the room-over-room tables and the sprite lists. Call before every test.
void worldTestReset();

// Sets the compatibility date for one scope.
class CompatMode {
public:
    explicit CompatMode(int32_t mode);
    ~CompatMode();
    CompatMode(const CompatMode &) = delete;
    CompatMode &operator=(const CompatMode &) = delete;

private:
    int32_t saved_;
};

// Readable names for tests run in both compatibility modes: "Game", "Current" (or "Other").
const char *compatModeName(int32_t mode);
struct CompatModeName {
    template <class ParamInfo> std::string operator()(const ParamInfo &info) const
    {
        return compatModeName(info.param);
    }
};

// Appends a sector whose first loop is the outer boundary (clockwise on the overhead
// map, whose y axis points down) and whose other loops are holes (counter-clockwise).
// Returns its number.
int16_t addSector(const std::vector<std::vector<Vec2>> &loops, int32_t ceilingz = -16384, int32_t floorz = 0);
// Joins every pair of walls that run between the same two points in opposite directions.
void linkPortals();

// The canned maps (each resets the world first).
int16_t buildSquareRoom();        // (0,0) (100,0) (100,100) (0,100)
void    buildTwoRooms();          // 0: x 0..100, 1: x 100..200, y 0..100, joined at x = 100
int16_t buildRoomWithPillar();    // 0..300 square with a 100..200 square hole
int16_t buildSlopedRoom();        // first wall (0,0)-(256,0), floor sloped 4096
// Rooms 0 = (0..100, 0..100), 1 = (100..200, 0..100), 2 = (0..200, 100..200); the vertex
// (100,100) starts one wall in each. With solidAC the wall between 0 and 2 is solid.
void    buildThreeRooms(bool solidAC = false);

// The wall of a sector that starts at (x, y), -1 when none.
int16_t wallAt(int16_t sector, int32_t x, int32_t y);
