// episode_levels.cpp: the episode's levels. Each is a grid of square rooms (one sector a
// cell) joined by portals where both cells are open, dressed with the episode's tiles; the
// builder puts tags, map sprites, slopes, skies, masked walls and linked sectors on them.
#include <algorithm>

#include "episode.h"
#include "episode_parts.h"
#include "worldmap.h"

namespace {

constexpr int32_t kCell = 2048;

struct Cell {
    int32_t floorz = 0, ceilingz = -16384;
    int16_t tag = 0, tag2 = 0;
};

// A level drawn as text: every character one cell, '.' solid rock; other characters are
// open cells whose meaning the level's code gives.
class GridLevel {
public:
    explicit GridLevel(std::vector<std::string> rows) : rows_(std::move(rows)) {}

    Cell &cell(int32_t c, int32_t r) { return cells_[{c, r}]; }
    // The first cell drawn with ch.
    std::pair<int32_t, int32_t> find(char ch) const
    {
        for (int32_t r = 0; r < int32_t(rows_.size()); r++)
            for (int32_t c = 0; c < int32_t(rows_[size_t(r)].size()); c++)
                if (rows_[size_t(r)][size_t(c)] == ch) return {c, r};
        return {-1, -1};
    }
    bool open(int32_t c, int32_t r) const
    {
        return r >= 0 && r < int32_t(rows_.size()) && c >= 0 && c < int32_t(rows_[size_t(r)].size()) &&
               rows_[size_t(r)][size_t(c)] != '.';
    }
    // Sectors for every open cell (numbered in reading order), dressed and joined.
    void build()
    {
        worldTestReset();
        for (int32_t r = 0; r < int32_t(rows_.size()); r++)
            for (int32_t c = 0; c < int32_t(rows_[size_t(r)].size()); c++) {
                if (!open(c, r)) continue;
                const Cell   &k = cells_[{c, r}];
                const int32_t x = c * kCell, y = r * kCell;
                const int16_t s = addSector({{{x, y}, {x + kCell, y}, {x + kCell, y + kCell}, {x, y + kCell}}}, k.ceilingz, k.floorz);
                sectorOf_[{c, r}] = s;
                SectorRecord &sec = sectors[s];
                sec.tag = k.tag, sec.tag2 = k.tag2;
                sec.floorpicnum   = int16_t(kEpisodeFlatTiles + (c + r) % 8);
                sec.ceilingpicnum = int16_t(kEpisodeFlatTiles + 8 + (c * 3 + r) % 8);
                for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
                    walls[w].picnum = int16_t(kEpisodeWallTiles + (c * 5 + r * 3 + w) % 24);
                    walls[w].xscale = walls[w].yscale = 8;
                }
            }
        linkPortals();
    }
    int16_t sector(int32_t c, int32_t r) const
    {
        auto it = sectorOf_.find({c, r});
        return it == sectorOf_.end() ? int16_t(-1) : it->second;
    }
    int16_t sector(char ch) const
    {
        auto [c, r] = find(ch);
        return sector(c, r);
    }
    // The centre of a cell, nudged by (dx, dy).
    static Vec2 centre(int32_t c, int32_t r, int32_t dx = 0, int32_t dy = 0)
    {
        return {c * kCell + kCell / 2 + dx, r * kCell + kCell / 2 + dy};
    }

private:
    std::vector<std::string>                         rows_;
    std::map<std::pair<int32_t, int32_t>, Cell>      cells_;
    std::map<std::pair<int32_t, int32_t>, int16_t>   sectorOf_;
};

SpriteRecord mapSprite(Vec2 at, int16_t sector, int16_t tag, int16_t tag2 = 0, int16_t ang = 0)
{
    SpriteRecord s = mapTestSprite(at.x, at.y, sector);
    s.z            = sectors[sector].floorz;
    s.picnum       = int16_t(kEpisodeSeqTiles);
    s.tag = tag, s.tag2 = tag2, s.ang = ang;
    return s;
}

MapWorld finish(const GridLevel &g, char startCell, int16_t angle = 0)
{
    auto [c, r]     = g.find(startCell);
    const int16_t s = g.sector(c, r);
    MapWorld      w = mapWorldFromArrays();
    const Vec2    at = GridLevel::centre(c, r);
    w.pos           = {at.x, at.y, sectors[s].floorz};
    w.sect          = s;
    w.ang           = angle;
    return w;
}

// Sprites are put on the map after the sectors are final (their z is the floor's).
struct Placed {
    char    cell;
    int32_t dx, dy;
    int16_t tag, tag2, ang;
};
void place(MapWorld &w, const GridLevel &g, const std::vector<Placed> &list)
{
    for (const Placed &p : list) {
        auto [c, r] = g.find(p.cell);
        w.sprites.push_back(mapSprite(GridLevel::centre(c, r, p.dx, p.dy), g.sector(c, r), p.tag, p.tag2, p.ang));
    }
}

// The exit: the pickup that ends the level.
constexpr int16_t kExitItem = 60;

// A room apart (joined only where linkPortals finds a shared edge), dressed like the others.
int16_t looseRoom(const std::vector<Vec2> &loop, int32_t ceilingz, int32_t floorz)
{
    const int16_t s = addSector({loop}, ceilingz, floorz);
    sectors[s].floorpicnum   = int16_t(kEpisodeFlatTiles + 2);
    sectors[s].ceilingpicnum = int16_t(kEpisodeFlatTiles + 9);
    for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
        walls[w].picnum = int16_t(kEpisodeWallTiles + w % 24);
        walls[w].xscale = walls[w].yscale = 8;
    }
    return s;
}

std::vector<Vec2> square(int32_t x, int32_t y, int32_t size) { return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}; }

// Level 1, the hall: the exit lies straight ahead (east) of the start, four cells away, so a
// short walk ends the level. Around it: a courtyard under the sky, a sloped ramp, a grate
// (a masked wall), a pool with a current, a few pickups and creatures.
MapWorld levelOne()
{
    GridLevel g({
        "..K.P..",
        "S123E..",
        ".Y.R.W.",
        ".AaBb..",
    });
    g.cell(2, 0).ceilingz = -32768;   // K: the courtyard, open to the sky
    g.cell(4, 0).floorz   = 1024;     // P: a pool, a little lower
    for (char ch : std::string("AaBb")) {
        auto [c, r]           = g.find(ch);
        g.cell(c, r).floorz   = 2048;
        g.cell(c, r).ceilingz = -14336;
    }
    g.build();
    SectorRecord &sky = sectors[g.sector('K')];
    sky.ceilingflags |= 1;
    sky.ceilingpicnum = int16_t(kEpisodeSkyTile);
    SectorRecord &ramp = sectors[g.sector('R')];
    ramp.floorflags |= 2;
    ramp.floorslope = 1024;   // falls by 2048 over the cell, southwards
    // The grate stands in the opening between the first corridor cell and the room below it.
    const auto [yc, yr] = g.find('Y');
    const int16_t gw    = wallAt(g.sector(yc, yr), yc * kCell + kCell, yr * kCell);
    for (int16_t wl : {gw, gw >= 0 ? walls[gw].nextwall : int16_t(-1)}) {
        if (wl < 0) continue;
        walls[wl].flags |= 0x10;
        walls[wl].overpicnum = int16_t(kEpisodeGrateTile);
    }
    MapWorld w = finish(g, 'S', 0);
    place(w, g,
          {{'1', 0, -600, 6, 10, 0},     {'2', 0, 600, 7, 10, 0},  {'3', 0, 0, 19, 0, 0},   {'E', 0, 0, kExitItem, 0, 0},
           {'K', 0, 0, 104, 0, 512},     {'W', 0, 0, 101, 0, 1024}, {'A', 0, 0, 100, 0, 1536}, {'B', 0, 0, 115, 0, 0},
           {'P', 0, 0, 80, 0, 0},        {'P', 200, 0, 79, 0, 0},   {'P', -200, 0, 94, 2, 0},  {'b', 0, 0, 8, 9, 0},
           {'a', 0, 0, 12, 0, 0}});
    return w;
}

// Level 2, the machines: a corridor of cells along row 1 with a mechanism above or below
// every cell, one for every kind of sector tag that moves a floor or ceiling, each on a
// channel of its own; wall switches of every kind on the corridor's walls, flowing walls at
// the start, and rooms apart for the sliding walls. The exit is at the corridor's east end.
constexpr int16_t kMechanismTags[] = {1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 23, 24, 25,
                                      26, 27, 28, 31, 32, 33, 34, 37, 38, 39, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                                      58, 59, 61, 62, 64, 68, 70, 71, 75, 80};
constexpr int16_t kAboveFloorKinds[] = {5, 6, 10, 11, 12, 14, 15, 38, 62};

MapWorld levelTwo()
{
    constexpr int32_t n       = int32_t(sizeof kMechanismTags / sizeof kMechanismTags[0]);
    constexpr int32_t columns = (n + 1) / 2 + 2;
    std::string top(size_t(columns), '.'), mid(size_t(columns), '#'), bottom(size_t(columns), '.');
    mid[0] = 'S', mid[size_t(columns - 1)] = 'E';
    for (int32_t i = 0; i < n; i++) (i % 2 ? bottom : top)[size_t(1 + i / 2)] = 'm';
    GridLevel g({top, mid, bottom});
    for (int32_t i = 0; i < n; i++) {
        Cell         &k    = g.cell(1 + i / 2, i % 2 ? 2 : 0);
        const int16_t kind = kMechanismTags[i];
        k.tag              = kind;
        k.tag2             = int16_t(10 + i);
        const bool above =
            std::find(std::begin(kAboveFloorKinds), std::end(kAboveFloorKinds), kind) != std::end(kAboveFloorKinds);
        k.floorz = above ? 1024 : -1024;
        // Doors start shut: the ceiling on the floor.
        if (kind == 1 || kind == 24 || (kind >= 54 && kind <= 58) || kind == 70 || kind == 71) k.ceilingz = k.floorz;
    }
    g.build();
    // Switches on the far walls of the first mechanism rooms, one for every wall kind that
    // presses a channel, each driving the channel of a mechanism further on.
    const int16_t kWallSwitches[] = {1, 6, 7, 8, 9, 10};
    for (int32_t i = 0; i < 6; i++) {
        const int16_t s = g.sector(1 + i, 0);
        const int16_t wl = wallAt(s, (1 + i) * kCell, 0);
        if (wl < 0) continue;
        walls[wl].tag    = kWallSwitches[i];
        walls[wl].tag2   = int16_t(10 + 12 + i * 2);
        walls[wl].picnum = int16_t(kEpisodeSwitchTile);
    }
    // Flowing walls on the start cell's solid sides.
    {
        const int16_t s    = g.sector('S');
        int16_t       flow = 24;
        for (int32_t wl = sectors[s].firstwall; wl < sectors[s].firstwall + sectors[s].wallcount && flow <= 25; wl++)
            if (walls[wl].nextwall < 0) walls[wl].tag = flow++;
    }
    // Sliding walls: rooms apart, south of the corridor, each with its sliding wall on a key.
    const int16_t kSlides[] = {12, 14, 16, 19, 20};
    for (int32_t i = 0; i < 5; i++) {
        const int32_t x = 4096 + i * 6144, y = 4 * kCell;
        const int16_t s = looseRoom({{x + 1000, y}, {x + 2000, y}, {x + 3000, y}, {x + 4000, y}, {x + 4000, y + 3000},
                                     {x - 1000, y + 3000}, {x - 1000, y}, {x, y}},
                                    -16384, 0);
        walls[sectors[s].firstwall].tag  = kSlides[i];
        walls[sectors[s].firstwall].tag2 = int16_t(70 + i);
    }
    MapWorld w = finish(g, 'S', 0);
    place(w, g, {{'E', 0, 0, kExitItem, 0, 0}, {'S', 400, 400, 62, 0, 0}});
    return w;
}

// Level 3, the objects: one wide room whose floor holds smaller rooms in holes, as the world
// objects want them: five sectors that travel along trails (one of each kind, ten trail
// points each), a push block, three towers and the control centre, and a lift; map sprites
// for firepots, a breakable pair, a fragile object, a drip, bobbing floors, traps, lights,
// flows and a bubble machine.
MapWorld levelThree()
{
    worldTestReset();
    struct Block {
        int32_t x, y, size, floorz;
        int16_t tag, tag2;
    };
    const Block kBlocks[] = {
        {2048, 2048, 1024, -1024, 40, 21},  {6144, 2048, 1024, -1024, 41, 22}, {10240, 2048, 1024, -1024, 42, 23},
        {14336, 2048, 1024, -1024, 43, 24}, {18432, 2048, 1024, -1024, 44, 25}, {2048, 9216, 1024, -1024, 45, 0},
        {6144, 9216, 1024, -2048, 35, 0},   {8192, 9216, 1024, -2048, 35, 0},  {10240, 9216, 1024, -2048, 35, 0},
        {12288, 9216, 1024, -2048, 36, 0},  {20480, 2048, 1024, 0, 0, 0},      {16384, 9216, 2048, 0, 63, 29},
    };
    std::vector<std::vector<Vec2>> room = {{{0, 0}, {24576, 0}, {24576, 14336}, {0, 14336}}};
    for (const Block &b : kBlocks)
        room.push_back({{b.x, b.y}, {b.x, b.y + b.size}, {b.x + b.size, b.y + b.size}, {b.x + b.size, b.y}});
    const int16_t hall          = addSector(room, -32768, 0);
    sectors[hall].floorpicnum   = int16_t(kEpisodeFlatTiles + 3);
    sectors[hall].ceilingpicnum = int16_t(kEpisodeFlatTiles + 12);
    for (int32_t wl = 0; wl < wallCount; wl++) {
        walls[wl].picnum = int16_t(kEpisodeWallTiles + wl % 24);
        walls[wl].xscale = walls[wl].yscale = 8;
    }
    for (const Block &b : kBlocks) {
        const int16_t s = looseRoom(square(b.x, b.y, b.size), b.tag == 63 ? -16384 : -32768, b.floorz);
        sectors[s].tag = b.tag, sectors[s].tag2 = b.tag2;
    }
    linkPortals();
    MapWorld w = mapWorldFromArrays();
    w.pos      = {1024, 7168, 0};
    w.sect     = hall;
    w.ang      = 0;
    const auto at = [&](int32_t x, int32_t y, int16_t sector, int16_t tag, int16_t tag2, int16_t ang = 0) {
        w.sprites.push_back(mapSprite({x, y}, sector, tag, tag2, ang));
    };
    // Trails: ten points each on a loop beside the traveller's block.
    for (int32_t t = 0; t < 5; t++) {
        const int32_t cx = 2560 + t * 4096, cy = 4608;
        for (int32_t k = 0; k < 10; k++) {
            const int32_t dx = k < 5 ? k * 200 : (9 - k) * 200, dy = k < 5 ? 0 : 600;
            at(cx + dx, cy + dy, hall, int16_t(900 + t * 10 + k), int16_t(21 + t));
        }
    }
    const int16_t lift = int16_t(sectorCount - 1), trigger = int16_t(sectorCount - 2);
    at(17000, 10000, lift, 95, 2);
    at(17600, 10000, lift, 97, 1);
    at(13000, 13400, hall, 76, 0);
    at(13400, 13400, hall, 76, 0);
    at(15000, 13400, hall, 75, 4);
    at(15400, 13400, hall, 75, 4);
    at(17000, 13400, hall, 90, 0);
    at(18000, 13400, hall, 70, 0);
    at(19000, 13400, hall, 71, 31, 512);
    at(19500, 13400, hall, 77, 31, 512);
    at(20000, 13400, hall, 93, 0);
    at(21000, 13400, hall, 998, 0);
    at(21500, 13400, hall, 999, 0);
    at(22000, 13400, hall, 1088, 0, 256);
    at(21000, 2560, trigger, 1078, 0, 768);   // a trigger: stepping on it starts the level's end
    at(22000, 7000, hall, kExitItem, 0);
    return w;
}

// Level 4, the bestiary: rooms holding every creature, every pickup and the remaining map
// sprite kinds: a pool with linked water below it (a surface over a room under water, with a
// fish), a dry drop into a room below, a hurting floor, a floor current that acts above the
// floor, the talking-head scene (its sprite and the trigger room), a network respawn point and
// a level-start marker.
constexpr int16_t kCreatures[] = {100, 101, 102, 103, 104, 105, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118};

MapWorld levelFour()
{
    GridLevel g({
        "S#######",
        "#######w",
        "########",
        "h#####dE",
    });
    g.cell(7, 1).floorz = 4096;   // w: a deep pool
    g.cell(0, 3).tag    = 80;     // h: stepping in starts the talking head, which ends the level
    g.build();
    // The lower rooms have the same outlines as their upper rooms, far below, and are joined
    // to nothing but them.
    const auto [wc, wr]      = g.find('w');
    const auto [dc, dr]      = g.find('d');
    const int16_t waterBelow = looseRoom(square(wc * kCell, wr * kCell, kCell), 8192, 40960);
    const int16_t dropBelow  = looseRoom(square(dc * kCell, dr * kCell, kCell), 8192, 40960);
    MapWorld      w          = finish(g, 'S', 0);
    // Pickups: every item tag, four a cell along the first rows.
    int32_t k = 0;
    for (int16_t item = 6; item <= 59; item++, k++) {
        const int32_t cell = 1 + k / 4, c = cell % 8, r = cell / 8;
        w.sprites.push_back(mapSprite(GridLevel::centre(c, r, (k % 4) * 400 - 600, 0), g.sector(c, r), item, 5));
    }
    // Creatures, one a cell, on the last two rows.
    for (size_t i = 0; i < sizeof kCreatures / sizeof kCreatures[0]; i++) {
        const int32_t c = int32_t(i) % 8, r = 2 + int32_t(i) / 8 % 2;
        w.sprites.push_back(
            mapSprite(GridLevel::centre(c, r, int32_t(i / 16) * 500, 0), g.sector(c, r), kCreatures[i], 0, 1024));
    }
    const int16_t ws = g.sector('w'), ds = g.sector('d');
    w.sprites.push_back(mapSprite(GridLevel::centre(wc, wr), ws, 80, 0));
    w.sprites.push_back(mapSprite(GridLevel::centre(wc, wr, 300), ws, 98, waterBelow));
    w.sprites.push_back(mapSprite(GridLevel::centre(wc, wr, 300), waterBelow, 99, ws));
    w.sprites.push_back(mapSprite(GridLevel::centre(wc, wr, -300), waterBelow, 106, 0));   // a fish under water
    w.sprites.push_back(mapSprite(GridLevel::centre(wc, wr, 0, 300), ws, 2089, 0, 0x800));
    w.sprites.push_back(mapSprite(GridLevel::centre(dc, dr, 300), ds, 98, dropBelow));
    const auto [hc, hr] = g.find('h');
    w.sprites.push_back(mapSprite(GridLevel::centre(hc, hr), g.sector('h'), 61, 0));
    w.sprites.push_back(mapSprite(GridLevel::centre(hc, hr, 400), g.sector('h'), 96, 40));
    w.sprites.push_back(mapSprite(GridLevel::centre(0, 0, 400, 400), g.sector('S'), 62, 0));
    w.sprites.push_back(mapSprite(GridLevel::centre(0, 0, -400, 400), g.sector('S'), 63, 0));
    const auto [ec, er] = g.find('E');
    w.sprites.push_back(mapSprite(GridLevel::centre(ec, er), g.sector('E'), kExitItem, 0));
    return w;
}

}  // namespace

std::vector<MapWorld> episodeLevels()
{
    return {levelOne(), levelTwo(), levelThree(), levelFour()};
}
