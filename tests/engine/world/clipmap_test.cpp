// Clip maps: a pillar shape read from its own map file and placed at a sprite blocks moves,
// rays and z ranges exactly as the same pillar built as real sectors does (turned, scaled
// and mirrored placements alike), and the loader's messages and error results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "clip.h"
#include "clipmap.h"
#include "engine.h"
#include "hitscan.h"
#include "map_fixture.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"
#include "zrange.h"

namespace {

constexpr uint32_t kBlockAll = 0x00010001;
constexpr int16_t  kPillarTile = 100;
constexpr int32_t  kPillarTop = -8192, kCeiling = -32768;

// The pillar's outline relative to its pivot, clockwise (y grows downward).
const std::vector<Vec2> kPillar = {{-100, -60}, {200, -60}, {200, 140}, {-100, 140}};

std::vector<Vec2> reversed(std::vector<Vec2> loop) { return {loop.rbegin(), loop.rend()}; }

void clearClipMapFiles()
{
    for (int32_t i = 0; i < clipMapFileCount; i++) free(clipMapFiles[i]);
    free(clipMapFiles);
    clipMapFiles = nullptr;
    clipMapFileCount = clipMapFileCapacity = 0;
}

SpriteRecord pivot(int32_t x, int32_t y, int16_t sector, int16_t tile = kPillarTile)
{
    SpriteRecord s = mapTestSprite(x, y, sector);
    s.picnum = tile;
    s.ang = 512;
    s.z = 0;
    s.flags = 0;
    return s;
}

// A clip map: a room around the pillar (the outer sector) and the pillar, pivot inside.
MapWorld pillarClipMap()
{
    worldTestReset();
    addSector({{{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}}, reversed(kPillar)}, kCeiling, 0);
    addSector({kPillar}, kCeiling, kPillarTop);
    linkPortals();
    MapWorld world = mapWorldFromArrays();
    world.sprites = {pivot(0, 0, 1)};
    return world;
}

struct Placement {
    int16_t ang;
    uint16_t flags;   // 4 x-flip
    uint8_t xscale, yscale;
    const char *what;
};

// Where the placement puts a point of the pillar, worked out in floating point.
Vec2 placed(const Placement &p, Vec2 at, Vec2 v)
{
    double       x = v.x * (p.xscale / 64.0), y = v.y * (p.xscale / 64.0);
    if (p.flags & 4) x = -x;
    double const a = (p.ang - 512) * M_PI / 1024;
    return {at.x + int32_t(std::lround(x * std::cos(a) - y * std::sin(a))),
            at.y + int32_t(std::lround(y * std::cos(a) + x * std::sin(a)))};
}

struct Outcome {
    Vec3    pos;
    int16_t sector;
    bool    hit;
};

const Vec2 kAt{1000, 500};

// Moves toward the pillar from all around it, at two heights: standing beside it (blocked)
// and high above its top (free).
std::vector<Outcome> runMoves(int32_t z)
{
    std::vector<Outcome> out;
    for (int32_t i = 0; i < 24; i++) {
        double const a = i * 2 * M_PI / 24 + 0.1;
        for (int32_t dist : {420, 700}) {
            Vec3    pos{kAt.x + int32_t(dist * std::cos(a)), kAt.y + int32_t(dist * std::sin(a)), z};
            int16_t sect = 0;
            int32_t const len = dist + 200;
            int32_t const vx = int32_t(-len * std::cos(a + 0.15) * 16384);
            int32_t const vy = int32_t(-len * std::sin(a + 0.15) * 16384);
            int32_t const r = clipMove(&pos, &sect, vx, vy, 64, 1024, 1024, kBlockAll);
            out.push_back({pos, sect, r != 0});
        }
    }
    return out;
}

class ClipMapTest : public MapTest {
protected:
    void TearDown() override
    {
        clipMapReset();
        clearClipMapFiles();
        MapTest::TearDown();
    }
    void addFile(const std::string &name, const MapWorld &world)
    {
        dir.write(name, writeMapFile(world, 8));
        clipMapAddFile(name.c_str());
    }
    static void buildRoom(const std::vector<std::vector<Vec2>> &holes = {})
    {
        worldTestReset();
        std::vector<std::vector<Vec2>> loops = {{{-8000, -8000}, {8000, -8000}, {8000, 8000}, {-8000, 8000}}};
        loops.insert(loops.end(), holes.begin(), holes.end());
        addSector(loops, kCeiling, 0);
    }
    // The reference: the placed pillar built as a real hole and sector of the room.
    static void buildReference(const Placement &p)
    {
        std::vector<Vec2> loop;
        for (Vec2 v : kPillar) loop.push_back(placed(p, kAt, v));
        if (p.flags & 4) loop = reversed(loop);   // a mirror turns the loop the other way
        buildRoom({reversed(loop)});
        addSector({loop}, kCeiling, kPillarTop * p.yscale / 64);
        linkPortals();
    }
    // The level: the room alone with a sprite of the pillar's tile.
    static int16_t buildLevel(const Placement &p)
    {
        buildRoom();
        int16_t const i = spriteInsert(0, 0);
        SpriteRecord &s = sprites[i];
        s.x = kAt.x, s.y = kAt.y, s.z = 0;
        s.picnum = kPillarTile, s.ang = p.ang, s.flags = uint16_t(1 | p.flags);
        s.xscale = p.xscale, s.yscale = p.yscale;
        return i;
    }
};

const Placement kPlacements[] = {
    {512, 0, 64, 64, "as drawn"},
    {1024, 0, 64, 64, "turned a quarter"},
    {1536, 0, 128, 64, "turned a half, twice as wide"},
    {512, 4, 64, 64, "mirrored"},
    {0, 4, 64, 128, "mirrored, turned back a quarter, twice as tall"},
};

TEST_F(ClipMapTest, PlacedPillarBlocksLikeRealSectors)
{
    addFile("pillar.map", pillarClipMap());
    ASSERT_EQ(clipMapLoad(), 0);
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        CompatMode compat(mode);
        for (const Placement &p : kPlacements) {
            SCOPED_TRACE(std::string(p.what) + (mode == kCompatGame ? " (game mode)" : " (current mode)"));
            int32_t const top = kPillarTop * p.yscale / 64;
            buildReference(p);
            std::vector<Outcome> const beside = runMoves(-2048), above = runMoves(top - 4096);
            int32_t rc, rch, rf, rfh;
            Vec3 const standing{placed(p, kAt, {50, 40}).x, placed(p, kAt, {50, 40}).y, top - 2048};
            clipGetZRange(&standing, 1, &rc, &rch, &rf, &rfh, 64, kBlockAll);
            Vec3 const eye{kAt.x - 900, kAt.y + 40, -4096};
            HitInfo    realHit{};
            clipHitscan(&eye, 0, 16384, 0, 0, &realHit, kBlockAll);

            int16_t const pivotSprite = buildLevel(p);
            std::vector<Outcome> const beside2 = runMoves(-2048), above2 = runMoves(top - 4096);
            for (size_t i = 0; i < beside.size(); i++) {
                EXPECT_EQ(beside[i].pos.x, beside2[i].pos.x) << "move " << i;
                EXPECT_EQ(beside[i].pos.y, beside2[i].pos.y) << "move " << i;
                EXPECT_EQ(beside[i].sector, beside2[i].sector) << "move " << i;
                EXPECT_EQ(beside[i].hit, beside2[i].hit) << "move " << i;
                EXPECT_EQ(above[i].pos.x, above2[i].pos.x) << "move " << i;
                EXPECT_EQ(above[i].pos.y, above2[i].pos.y) << "move " << i;
                EXPECT_FALSE(above2[i].hit) << "move " << i;
            }
            int32_t hits = 0;
            for (const Outcome &o : beside) hits += o.hit;
            EXPECT_GT(hits, 12);   // the moves really run into the pillar

            // Standing on the pillar: the floor is its top, owned by the sprite.
            int32_t c, ch, f, fh;
            clipGetZRange(&standing, 0, &c, &ch, &f, &fh, 64, kBlockAll);
            EXPECT_EQ(rf, top);
            EXPECT_EQ(f, rf);
            EXPECT_EQ(c, rc);
            EXPECT_EQ(fh, kHitSprite + pivotSprite);

            // A level ray into the pillar's side stops where the real wall stops it.
            HitInfo hit{};
            clipHitscan(&eye, 0, 16384, 0, 0, &hit, kBlockAll);
            ASSERT_GE(realHit.wall, 0);
            EXPECT_EQ(hit.sprite, pivotSprite);
            EXPECT_EQ(hit.wall, -1);
            EXPECT_EQ(hit.x, realHit.x);
            EXPECT_EQ(hit.y, realHit.y);
            EXPECT_EQ(hit.z, realHit.z);
        }
    }
}

TEST_F(ClipMapTest, MirroredShapeDoesNotMirrorTheNextPlacement)
{
    addFile("pillar.map", pillarClipMap());
    ASSERT_EQ(clipMapLoad(), 0);
    CompatMode compat(kCompatGame);
    Placement const plain{512, 0, 64, 64, "plain"}, mirrored{512, 4, 64, 64, "mirrored"};
    buildReference(plain);
    std::vector<Outcome> const want = runMoves(-2048);
    // A mirrored pillar close by is claimed by the same moves, before or after the plain one.
    for (bool mirroredFirst : {false, true}) {
        SCOPED_TRACE(mirroredFirst ? "mirrored sprite inserted first" : "plain sprite inserted first");
        buildRoom();
        for (int32_t k = 0; k < 2; k++) {
            bool const isMirrored = (k == 0) == mirroredFirst;
            int16_t const i = spriteInsert(0, 0);
            SpriteRecord &s = sprites[i];
            s.x = isMirrored ? kAt.x - 1150 : kAt.x, s.y = kAt.y, s.z = 0;
            s.picnum = kPillarTile, s.ang = 512, s.flags = uint16_t(1 | (isMirrored ? mirrored.flags : 0));
            s.xscale = s.yscale = 64;
        }
        std::vector<Outcome> const got = runMoves(-2048);
        int32_t checked = 0;
        for (size_t i = 0; i < want.size(); i++) {
            // Moves that start toward the mirrored pillar may meet it; the others must not notice it.
            if (got[i].pos.x < kAt.x - 700) continue;
            checked++;
            EXPECT_EQ(want[i].pos.x, got[i].pos.x) << "move " << i;
            EXPECT_EQ(want[i].pos.y, got[i].pos.y) << "move " << i;
        }
        EXPECT_GT(checked, 30);
    }
}

TEST_F(ClipMapTest, PivotSpritesOfOtherTilesAndKindsAreLeftAlone)
{
    addFile("pillar.map", pillarClipMap());
    ASSERT_EQ(clipMapLoad(), 0);
    Placement const p{512, 0, 64, 64, ""};
    int16_t const   s = buildLevel(p);
    EXPECT_EQ(clipMapNextShape(s, -1), 0);
    EXPECT_EQ(clipMapNextShape(s, 0), -1);
    sprites[s].flags |= 0x20;   // a floor sprite is another kind than the pivot
    EXPECT_EQ(clipMapNextShape(s, -1), -1);
    sprites[s].flags &= uint16_t(~0x20);
    sprites[s].picnum = kPillarTile + 1;
    EXPECT_EQ(clipMapNextShape(s, -1), -1);
}

struct LoaderCase {
    const char *what;
    int32_t     result;
    std::string log;
};

TEST_F(ClipMapTest, LoaderMessagesAndResults)
{
    // No file listed: nothing loaded, nothing said.
    EXPECT_EQ(clipMapLoad(), -1);
    EXPECT_EQ(LogCapture::text(), "");
    EXPECT_EQ(clipMapTileShape[kPillarTile], -1);

    // A missing file is skipped; two files loaded say so in the plural.
    MapWorld other = pillarClipMap();
    other.sprites[0].picnum = kPillarTile + 1;
    other.sprites[0].ang = 700;
    clipMapAddFile("missing.map");
    addFile("pillar.map", pillarClipMap());
    addFile("other.map", other);
    LogCapture::text().clear();
    EXPECT_EQ(clipMapLoad(), 0);
    EXPECT_EQ(LogCapture::text(), "Loading clip map: pillar.map\nLoading clip map: other.map\n"
                                  "clip map \"other.map\": warning: sprite 0 pointing neither northward nor southward. "
                                  "X-flipping will be wrong.\n"
                                  "Loaded clip maps.\n");
    EXPECT_EQ(clipMapShapeCount, 2);
    EXPECT_EQ(clipMapTileShape[kPillarTile + 1], 1);
    EXPECT_EQ(sectorCount, 0);
    EXPECT_EQ(wallCount, 0);
    EXPECT_EQ(clipMapWorld.sectorCount, 4);
    // The second file's sectors follow the first's.
    EXPECT_EQ(clipMapShapeSectors[clipMapShapes[1].first], 3);
    EXPECT_EQ(clipMapShapeSectors[clipMapShapes[1].last], 2);
    clipMapReset();
    clearClipMapFiles();

    struct Case {
        const char *what;
        void (*edit)(MapWorld &);
        int32_t     result;
        const char *log;
    };
    const Case cases[] = {
        {"a floor sprite at an odd angle", [](MapWorld &w) { w.sprites[0].ang = 100, w.sprites[0].flags = 0x20; }, 0,
         "Loading clip map: c.map\nclip map \"c.map\": warning: sprite 0 pointing neither northward nor southward. "
         "Scaling and flipping will be wrong.\nLoaded clip map.\n"},
        {"an odd angle that does not turn", [](MapWorld &w) { w.sprites[0].ang = 100, w.sprites[0].flags = 2; }, 0,
         "Loading clip map: c.map\nLoaded clip map.\n"},
        {"southward", [](MapWorld &w) { w.sprites[0].ang = 1536; }, 0, "Loading clip map: c.map\nLoaded clip map.\n"},
        {"a pivot of x scale 0", [](MapWorld &w) { w.sprites[0].xscale = 0; }, 0,
         "Loading clip map: c.map\nclip map \"c.map\": warning: sprite 0 has x or y scale 0, not used as a pivot.\n"
         "Loaded clip map.\n"},
        {"a pivot of y scale 0", [](MapWorld &w) { w.sprites[0].yscale = 0; }, 0,
         "Loading clip map: c.map\nclip map \"c.map\": warning: sprite 0 has x or y scale 0, not used as a pivot.\n"
         "Loaded clip map.\n"},
        {"the same tile twice in one sector", [](MapWorld &w) { w.sprites.push_back(pivot(10, 10, 1)); }, 2,
         "Loading clip map: c.map\nclip map \"c.map\": error: tried to chain picnum 100 (sprite 1) in sector 1 which "
         "already belongs to picnum 100.\n"},
        {"another tile in a taken sector", [](MapWorld &w) { w.sprites.push_back(pivot(10, 10, 1, 7)); }, 4,
         "Loading clip map: c.map\nclip map \"c.map\": error: encountered sector 1 belonging to index 0 while "
         "collecting sectors for sprite 1 (index 1).\n"},
        {"no sprites", [](MapWorld &w) { w.sprites.clear(); }, -1, "Loading clip map: c.map\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapWorld w = pillarClipMap();
        c.edit(w);
        addFile("c.map", w);
        LogCapture::text().clear();
        EXPECT_EQ(clipMapLoad(), c.result);
        EXPECT_EQ(LogCapture::text(), c.log);
        bool const shaped = c.result == 0 && w.sprites[0].xscale && w.sprites[0].yscale;
        EXPECT_EQ(clipMapTileShape[kPillarTile] >= 0, shaped);
        EXPECT_EQ(sectorCount, 0);
        clipMapReset();
        clearClipMapFiles();
    }
}

TEST_F(ClipMapTest, LimitsOfTheWorldAndOfTheShapeTable)
{
    // 257 pillars in one room: the shape table keeps the first 256.
    worldTestReset();
    std::vector<std::vector<Vec2>> room = {{{0, 0}, {17000, 0}, {17000, 17000}, {0, 17000}}};
    std::vector<std::vector<Vec2>> pillars;
    for (int32_t i = 0; i < 257; i++) {
        int32_t const x = 500 + (i % 17) * 1000, y = 500 + (i / 17) * 1000;
        pillars.push_back({{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}});
        room.push_back(reversed(pillars.back()));
    }
    addSector(room, kCeiling, 0);
    for (const auto &p : pillars) addSector({p}, kCeiling, kPillarTop);
    linkPortals();
    MapWorld many = mapWorldFromArrays();
    for (int32_t i = 0; i < 257; i++)
        many.sprites.push_back(pivot(pillars[i][0].x + 50, pillars[i][0].y + 50, int16_t(1 + i), int16_t(1 + i)));
    addFile("many.map", many);

    // A second file whose walls no longer fit stops the loading.
    worldTestReset();
    std::vector<Vec2> outline;
    for (int32_t i = 0; i < 4096; i++) outline.push_back({i, 0});
    for (int32_t i = 0; i < 4096; i++) outline.push_back({4096, i});
    for (int32_t i = 0; i < 4096; i++) outline.push_back({4096 - i, 4096});
    for (int32_t i = 0; i < 4096; i++) outline.push_back({0, 4096 - i});
    addSector({outline});
    MapWorld big = mapWorldFromArrays();
    big.sprites = {mapTestSprite(100, 100, 0)};
    addFile("big.map", big);
    addFile("pillar.map", pillarClipMap());

    LogCapture::text().clear();
    EXPECT_EQ(clipMapLoad(), 0);
    EXPECT_EQ(LogCapture::text(), "Loading clip map: many.map\nLoading clip map: big.map\n"
                                  "clip map: warning: exceeded limits when loading big.map, aborting.\n"
                                  "warning: reached max clip map number 256, not processing any more\n"
                                  "Loaded clip map.\n");
    EXPECT_EQ(clipMapShapeCount, 256);
    EXPECT_EQ(clipMapTileShape[256], 255);
    EXPECT_EQ(clipMapTileShape[257], -1);
    EXPECT_EQ(clipMapTileShape[kPillarTile], kPillarTile - 1);   // pillar.map was never read
    EXPECT_EQ(clipMapWorld.sectorCount, 258);
}

TEST_F(ClipMapTest, TwoOuterSectorsAndTileRanges)
{
    // Nested rings: the pivot's ring touches the room outside it and the ring inside it,
    // which has a solid column and so is outer as well.
    worldTestReset();
    auto square = [](int32_t r) { return std::vector<Vec2>{{-r, -r}, {r, -r}, {r, r}, {-r, r}}; };
    addSector({square(1000), reversed(square(600))});
    addSector({square(600), reversed(square(300))});
    addSector({square(300), reversed(square(100))});
    linkPortals();
    MapWorld w = mapWorldFromArrays();
    w.sprites = {pivot(450, 0, 1)};
    addFile("rings.map", w);
    EXPECT_EQ(clipMapLoad(), 3);
    EXPECT_NE(LogCapture::text().find("clip map \"rings.map\": error: encountered more than one outer sector (0 and "
                                      "2) for sprite 0.\n"),
              std::string::npos)
        << LogCapture::text();
    EXPECT_EQ(clipMapTileShape[kPillarTile], -1);
    clipMapReset();
    clearClipMapFiles();

    // Walls tagged with a tile range lend the shape to tiles without one of their own.
    MapWorld tagged = pillarClipMap();
    tagged.walls[4].tag = 40, tagged.walls[4].tag2 = 37;   // tiles 37..39
    tagged.walls[5].tag = 0, tagged.walls[5].tag2 = 50;    // tile 50
    tagged.sprites.push_back(pivot(-500, -500, 0, 38));    // in the outer sector: no pivot
    addFile("tagged.map", tagged);
    ASSERT_EQ(clipMapLoad(), 0);
    for (int32_t t : {37, 38, 39, 50}) EXPECT_EQ(clipMapTileShape[t], 0) << t;
    for (int32_t t : {36, 40, 49}) EXPECT_EQ(clipMapTileShape[t], -1) << t;
}

}  // namespace
