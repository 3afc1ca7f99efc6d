// gamekit.h: the game test kit: synthetic levels written as map files, a headless tic
// driver and the per-tic hash of everything the simulation owns.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mapfile.h"
#include "tempdir.h"

// A fresh world and game: the engine's arrays and tables, the game's compatibility date, an
// empty run-list with no handlers, the random generator at its start, one player without
// a sprite, tic count 0.
void gameTestReset();

// Synthetic levels. Sector numbers are fixed so tests can name them.
// Arena: one square room 0..8192 (sector 0), floor 0, ceiling -32768, with a few plain
// sprites on the floor.
MapWorld gameArenaLevel();
// Open: one square room 0..32768 (sector 0), floor 0, ceiling -65536, no sprites.
MapWorld gameOpenLevel();
// Water beside dry: sector 0 dry (x 0..4096), sector 1 under water (x 4096..8192, a map
// sprite of tag 80), joined by a portal; sector 1 also has a floor current of speed 2 at
// angle 0 (tag 2079) and a sunk floor of depth 3 << 8 (tag 94).
MapWorld gameWaterLevel();
// Ledges: sector 0 floor 0, sector 1 floor -5120, sector 2 floor -5121 (each 2048 wide,
// in a row along x, joined by portals); sector 3, apart, a hurting floor (tag 96, tag2 40).
MapWorld gameLedgeLevel();
// Linked water surfaces: sector 0 (x 0..4096, floor 0) is the surface of sector 1 (same
// outline one level down, floor 32768, under water): map sprites 98 in 0 and 99 in 1.
MapWorld gameLinkedWaterLevel();
// Tagged sectors and walls: sectors 0..3 side by side, sector 1 tag 0 tag2 5, sector 2 tag
// 2005 tag2 2007, sector 3 tag 80; the first wall of sector 0 tag 1 tag2 1003, its second
// wall tag 24 tag2 0, its third tag 3006 tag2 5.
MapWorld gameTaggedLevel();

// Creatures: sector 0 a dry room 0..8192 square (floor 0, ceiling -32768), its east wall split
// at y 4096; sector 1 beside it (x 8192..12288, y 0..4096) under water (a map sprite of tag
// 80), floor 8192, ceiling -32768, joined by a portal. No other sprites.
MapWorld gameCreatureLevel();

// Three rooms in a row along x, each 4096 square and joined by portals: 0 (x 0..4096), 1
// the mechanism room (x 4096..8192) with the given tag and tag2, 2 (x 8192..12288). Heights
// are {floor, ceiling} per room. Sprites are added by the test.
struct RoomHeights {
    int32_t floorz, ceilingz;
};
MapWorld gameThreeRoomLevel(int16_t tag, int16_t tag2, RoomHeights left, RoomHeights mech, RoomHeights right);

// A slide door: one room whose outer loop runs (100,0) (200,0) (300,0) (400,0) (400,400)
// (-100,400) (-100,0) (0,0); the wall from (100,0) has the given tag and tag2, so the slide
// drags (0,0) toward (-100,0) and (300,0) toward (400,0), 100 units each.
MapWorld gameSlideLevel(int16_t tag, int16_t tag2);

// Every kind of machinery at once, for the long determinism runs: rooms 0..5 in a row
// along x (4096 each, joined): 0 the hub, 1 a door (tag 1), 2 a lift that flips itself (floor -2048)
// (tag 13), 3 a bouncing crusher (tag 33), 4 a step-on lift (tag 10), 5 a deep room; apart
// at y 8192 the slide room of gameSlideLevel (its tagged wall on key 9). The hub's first
// wall is a switch with a face (tag 1, key 9) and its second flows (tag 25); map sprites:
// an arrow trap and a fire trap on key 9, a glow, a flicker, floor and ceiling flows, a
// floor current and a plain sprite in the door.
MapWorld gameMachineryLevel();
// The machinery level with the player at (2048, 2048) in sector 0 and three creatures (a mummy,
// a roach and a spider) that hunt, shoot and bite him.
MapWorld gameHuntedMachineryLevel();

// Every world object at once: room 0 (x 0..16384, y 0..8192, floor 0) holds, as sectors
// standing in holes of its floor (each 1024 square, floor -1024 or -2048): 1 a push block
// (tag 45) at x 2048, y 2048; 2 a ping-pong moving sector (tag 41, key 5) at x 6144, y 2048,
// whose trail runs (9216, 2560) then (9216, 3584); 3, 4 and 5 towers (tag 35) at y 5120, x
// 2048, 4096 and 6144; 6 the control centre (tag 36) at x 8192, y 5120; 7 the finale's lift
// (tag 63, key 9; 2048 square at x 12288, y 2048) whose walls show the energy tile and
// whose floor and ceiling bob. Map sprites: two firepots, a breakable pair (key 4), a
// fragile object and a drip along y 7000.
MapWorld gameWorldObjectsLevel();

// A horde: one square room 0..16384 (sector 0, floor 0, ceiling -32768) with the player's
// start at its centre and kHordeCreatures creatures on six rings around it (radius 2500 to
// 7500), each facing the centre: anubis, mummies, lions, roaches of both kinds, spiders,
// rexes and wasps (these at height -12000), in turn.
constexpr int32_t kHordeCreatures = 120;
MapWorld gameHordeLevel();

// Writes the level as "lev<n>.map" (map version 7) into the folder.
std::string writeGameLevel(const TempDir &dir, int32_t level, const MapWorld &world);

// Makes the folder current for its lifetime, so LoadLevel finds the maps written there.
class GameLevelFolder {
public:
    GameLevelFolder();
    ~GameLevelFolder();
    GameLevelFolder(const GameLevelFolder &) = delete;
    GameLevelFolder &operator=(const GameLevelFolder &) = delete;
    const TempDir &dir() const { return dir_; }

private:
    TempDir     dir_;
    std::string oldCwd_;
};

// Writes the game's whole sequence set (see seqfile.h) into the folder and reads it, so the
// player, animations and bubbles have frames to play. Returns the set as written.
struct SeqSetOptions;
struct SeqSetFile;
std::vector<SeqSetFile> loadGameSequences(const TempDir &dir, const SeqSetOptions &options);
// Options for loadGameSequences under which the third frame of every sequence is an action
// frame, so creatures strike, cast and shoot when they attack.
SeqSetOptions gameActionSequenceOptions();
// Places player 0 at the loaded level's start with a fresh game record (lives 3, health 800).
void gameStartPlayer();

// The small font as the only sequence: `glyphs` one-chunk frames (characters 32 onward) whose
// tiles are `glyphBase` + (c - 32), each 3 + c % 4 pixels wide and 8 high, so text widths and
// places show which glyph went where.
void installTestFont(int16_t glyphBase, int32_t glyphs);

// Runs n tics headless: each advances the engine clock by one tic (4 ticks) and runs
// RunGameTic; after each, the callback gets the tic's number (0 first).
void runGameTics(int32_t n, const std::function<void(int32_t)> &afterTic = {});

// The hash of the simulation's state: random state, tic count, run records, free stack,
// deferred messages, channels, sectors, walls, the sprites in use and both sprite lists,
// and the modules' pools. gameStateRegions names each part, for telling which one differs.
uint64_t                                     gameStateHash();
std::vector<std::pair<std::string, uint64_t>> gameStateRegions();
