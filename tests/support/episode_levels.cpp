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

MapWorld finish(const GridLevel &g, char startCell)
{
    auto [c, r]        = g.find(startCell);
    const int16_t s    = g.sector(c, r);
    MapWorld      w    = mapWorldFromArrays();
    const Vec2    at   = GridLevel::centre(c, r);
    w.pos              = {at.x, at.y, sectors[s].floorz};
    w.sect             = s;
    w.ang              = 512;
    return w;
}

// Level 1: a hall of four rooms with a few pickups and one creature.
MapWorld levelOne()
{
    GridLevel g({
        "S#A",
        "#.#",
        "B#E",
    });
    g.build();
    MapWorld w = finish(g, 'S');
    const auto [ac, ar] = g.find('A');
    w.sprites.push_back(mapSprite(GridLevel::centre(ac, ar), g.sector('A'), 6, 10));
    const auto [bc, br] = g.find('B');
    w.sprites.push_back(mapSprite(GridLevel::centre(bc, br), g.sector('B'), 104));
    return w;
}

}  // namespace

std::vector<MapWorld> episodeLevels()
{
    std::vector<MapWorld> levels;
    levels.push_back(levelOne());
    return levels;
}
