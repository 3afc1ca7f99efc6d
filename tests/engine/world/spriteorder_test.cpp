// The flat copies of the sector sprite lists: the sprites a scan visits are those of an
// independent walk of the lists, in order, after every kind of change to the lists (the
// list functions, a reset, links rewritten in place, the arrays restored wholesale); and in
// crowded rooms of every sprite kind clip move and z range give, through the copies,
// exactly what the plain walk of the lists gives (same lines in the same order, same hits).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "clip.h"
#include "engine.h"
#include "render_support.h"
#include "sprite.h"
#include "spriteorder.h"
#include "worldmap.h"
#include "zrange.h"

namespace {

constexpr int16_t kTile = 100;

std::vector<int16_t> listOf(int32_t s)
{
    std::vector<int16_t> out;
    for (int32_t p = sectorSpriteHead[s]; p >= 0 && out.size() <= size_t(kMaxSprites); p = sectorSpriteNext[p])
        out.push_back(int16_t(p));
    return out;
}

// Whether a sprite counts for the scans below: every third sprite by number does not.
bool counts(int32_t p) { return p % 3 != 1; }

std::vector<int16_t> scanned(int32_t s, bool filtered)
{
    std::vector<int16_t> out;
    auto mayMatter = [&](const SpriteRecord &spr) { return !filtered || counts(int32_t(&spr - sprites)); };
    sectorSpritesForEach(s, mayMatter, [&](int32_t p) {
        if (!filtered || counts(p)) out.push_back(int16_t(p));
    });
    return out;
}

std::vector<int16_t> filteredListOf(int32_t s)
{
    std::vector<int16_t> out;
    for (int16_t p : listOf(s))
        if (counts(p)) out.push_back(p);
    return out;
}

class SpriteOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldTestReset();
        for (int32_t i = 0; i < 4; i++) {
            int32_t const x = i * 4096;
            addSector({{{x, 0}, {x + 4096, 0}, {x + 4096, 4096}, {x, 4096}}}, -32768, 8192);
        }
    }
};

TEST_F(SpriteOrder, ScansFollowTheListsAfterEveryKindOfChange)
{
    std::mt19937 rng(7);
    auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    std::vector<int16_t> live;
    for (int32_t i = 0; i < 120; i++) live.push_back(spriteInsert(int16_t(pick(4)), 0));
    // A copy of the arrays to restore wholesale, as a snapshot or a saved game does.
    std::vector<int16_t> head(sectorSpriteHead, sectorSpriteHead + kMaxSectors + 1);
    std::vector<int16_t> prev(sectorSpritePrev, sectorSpritePrev + kMaxSprites);
    std::vector<int16_t> next(sectorSpriteNext, sectorSpriteNext + kMaxSprites);
    std::vector<int16_t> statusHead(statusSpriteHead, statusSpriteHead + kMaxStatus + 1);
    std::vector<int16_t> statusPrev(statusSpritePrev, statusSpritePrev + kMaxSprites);
    std::vector<int16_t> statusNext(statusSpriteNext, statusSpriteNext + kMaxSprites);
    std::vector<SpriteRecord> saved(sprites, sprites + kMaxSprites);
    std::vector<int16_t> savedLive = live;
    int16_t const savedTail = freeSpriteTail;
    int32_t const savedCount = spriteCount;

    enum Change { kInsert, kDelete, kMove, kSwapInPlace, kCutTail, kRestore, kReset, kChanges };
    int32_t seen[kChanges] = {};
    for (int32_t round = 0; round < 600; round++) {
        // Walk every sector once so each holds a copy that the change below makes stale.
        for (int32_t s = 0; s < 4; s++) scanned(s, false);
        Change const change = Change(pick(kChanges));
        seen[change]++;
        int16_t cut = -1, cutLink = -1;
        switch (change) {
        case kInsert:
            live.push_back(spriteInsert(int16_t(pick(4)), 0));
            break;
        case kDelete:
            if (!live.empty()) {
                size_t const i = size_t(pick(int32_t(live.size())));
                spriteDelete(live[i]);
                live.erase(live.begin() + int64_t(i));
            }
            break;
        case kMove:
            if (!live.empty()) spriteChangeSector(live[size_t(pick(int32_t(live.size())))], int16_t(pick(4)));
            break;
        case kSwapInPlace: {
            // Two neighbours in a list exchanged by writing the links directly: the head and
            // the length stay, only one link in the middle tells.
            std::vector<int16_t> l = listOf(pick(4));
            if (l.size() < 3) break;
            size_t const i = 1 + size_t(pick(int32_t(l.size()) - 2));
            int16_t const a = l[i - 1], b = l[i];
            int16_t const before = sectorSpritePrev[a], after = sectorSpriteNext[b];
            if (before >= 0) sectorSpriteNext[before] = b; else sectorSpriteHead[sprites[a].sectnum] = b;
            sectorSpritePrev[b] = before, sectorSpriteNext[b] = a;
            sectorSpritePrev[a] = b, sectorSpriteNext[a] = after;
            if (after >= 0) sectorSpritePrev[after] = a;
            break;
        }
        case kCutTail: {
            // A list ended early by a direct write (mended after the checks below).
            std::vector<int16_t> l = listOf(pick(4));
            if (l.size() >= 2) {
                cut = l[l.size() / 2];
                cutLink = sectorSpriteNext[cut];
                sectorSpriteNext[cut] = -1;
            }
            break;
        }
        case kRestore:
            memcpy(sectorSpriteHead, head.data(), head.size() * sizeof(int16_t));
            memcpy(sectorSpritePrev, prev.data(), prev.size() * sizeof(int16_t));
            memcpy(sectorSpriteNext, next.data(), next.size() * sizeof(int16_t));
            memcpy(statusSpriteHead, statusHead.data(), statusHead.size() * sizeof(int16_t));
            memcpy(statusSpritePrev, statusPrev.data(), statusPrev.size() * sizeof(int16_t));
            memcpy(statusSpriteNext, statusNext.data(), statusNext.size() * sizeof(int16_t));
            std::copy(saved.begin(), saved.end(), sprites);
            freeSpriteTail = savedTail, spriteCount = savedCount;
            live = savedLive;
            break;
        case kReset:
            spriteListsInit();
            live.clear();
            for (int32_t i = 0; i < 40; i++) live.push_back(spriteInsert(int16_t(pick(4)), 0));
            break;
        default: break;
        }
        for (int32_t s = 0; s < 4; s++) {
            std::vector<int16_t> const want = listOf(s);
            // Once with the copy the change left behind, once with the copy just taken.
            for (int32_t pass = 0; pass < 2; pass++) {
                ASSERT_EQ(scanned(s, false), want) << "round " << round << " change " << change << " sector " << s;
                ASSERT_EQ(scanned(s, true), filteredListOf(s)) << "round " << round << " sector " << s;
            }
            // The copy is in use: it is held and matches the list.
            int32_t count = -1;
            const int16_t *ids = sectorSpriteCopyHeld(s, &count);
            ASSERT_NE(ids, nullptr);
            ASSERT_EQ(std::vector<int16_t>(ids, ids + count), want);
        }
        if (cut >= 0) sectorSpriteNext[cut] = cutLink;
    }
    for (int32_t c = 0; c < kChanges; c++) EXPECT_GT(seen[c], 0) << "change " << c;
}

TEST_F(SpriteOrder, ACyclicListIsCopiedNoFurther)
{
    int16_t const a = spriteInsert(0, 0), b = spriteInsert(0, 0);
    sectorSpriteNext[a] = b;   // b -> a -> b ...
    int32_t visits = 0;
    sectorSpritesForEach(0, [](const SpriteRecord &) { return true; }, [&](int32_t p) {
        // The walk goes on as the list says; stop it once it went round well past the cap.
        if (++visits > kMaxSprites + 10) sectorSpriteNext[p] = -1;
    });
    EXPECT_GT(visits, kMaxSprites);
    int32_t count = 0;
    EXPECT_EQ(sectorSpriteCopyHeld(0, &count), nullptr);
}

// Crowded rooms: sprites of every kind, blocking or not, near one another, moved, added
// and removed between the queries.
class CrowdQueries : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        worldTestReset();
        addSector({{{0, 0}, {16384, 0}, {16384, 16384}, {0, 16384}}}, -65536, 8192);
        tiles.add(kTile, 32, 64);
    }
    RenderTestTiles tiles;
};

INSTANTIATE_TEST_SUITE_P(Modes, CrowdQueries, ::testing::Values(kCompatGame, kCompatCurrent), CompatModeName());

struct MoveResult {
    int32_t  hit;
    Vec3     pos;
    int16_t  sector;
    std::vector<int32_t> lines;   // each line's ends, object and push bit, in order
    bool operator==(const MoveResult &o) const
    {
        return hit == o.hit && pos.x == o.pos.x && pos.y == o.pos.y && pos.z == o.pos.z && sector == o.sector &&
               lines == o.lines;
    }
};

MoveResult clipped(Vec3 pos, int32_t dx, int32_t dy, int32_t walldist)
{
    MoveResult r;
    r.sector = 0;
    r.hit = clipMove(&pos, &r.sector, dx, dy, walldist, 1024, 1024, 0x00010001);
    r.pos = pos;
    for (int32_t i = 0; i < clipLineCount; i++) {
        const ClipLine &l = clipLines[i];
        r.lines.insert(r.lines.end(), {l.x1, l.y1, l.x2, l.y2, clipLineObjects[i], (clipLineNoPush[i >> 3] >> (i & 7)) & 1});
    }
    return r;
}

std::vector<int32_t> zRange(const Vec3 &pos, int32_t walldist)
{
    int32_t c, ch, f, fh;
    clipGetZRange(&pos, 0, &c, &ch, &f, &fh, walldist, 0x00010001);
    return {c, ch, f, fh};
}

TEST_P(CrowdQueries, ClipMoveAndZRangeMatchThePlainWalk)
{
    CompatMode mode(GetParam());
    std::mt19937 rng(11);
    auto range = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    auto place = [&](int16_t i) {
        SpriteRecord &s = sprites[i];
        s.x = range(6000, 10000), s.y = range(6000, 10000), s.z = range(-8000, 4000);
        s.ang = int16_t(range(0, 2047));
        static const uint16_t kKinds[] = {0, 0, 0, kSpriteWall, kSpriteFloor, kSpriteSloped};
        s.flags = uint16_t(kKinds[range(0, 5)] | (range(0, 1) ? 1 : 0) | (range(0, 3) == 0 ? 0x40 : 0) |
                           (range(0, 3) == 0 ? 0x8 : 0) | (range(0, 1) ? kSpriteCentered : 0));
        s.picnum = kTile;
        s.clipdist = uint8_t(range(0, 255));
        s.xscale = uint8_t(range(16, 96)), s.yscale = uint8_t(range(16, 96));
        s.xoffset = int8_t(range(-20, 20)), s.yoffset = int8_t(range(-20, 20));
    };
    std::vector<int16_t> live;
    for (int32_t i = 0; i < 220; i++) {
        live.push_back(spriteInsert(0, 0));
        place(live.back());
    }
    int32_t moves = 0, lined = 0, spriteHits = 0;
    for (int32_t round = 0; round < 400; round++) {
        // The world changes between queries: sprites move, come and go.
        for (int32_t k = 0; k < 8; k++) place(live[size_t(range(0, int32_t(live.size()) - 1))]);
        if (range(0, 3) == 0) {
            size_t const i = size_t(range(0, int32_t(live.size()) - 1));
            spriteDelete(live[i]);
            live.erase(live.begin() + int64_t(i));
        }
        if (range(0, 3) == 0) {
            live.push_back(spriteInsert(0, 0));
            place(live.back());
        }
        Vec3 const at{range(6000, 10000), range(6000, 10000), range(-8000, 4000)};
        int32_t const walldist = range(16, 400);
        int32_t const dx = range(-600, 600) << 14, dy = range(-600, 600) << 14;

        // With whatever copy the last query left, with the copy just taken, and plain.
        MoveResult const first = clipped(at, dx, dy, walldist);
        MoveResult const again = clipped(at, dx, dy, walldist);
        sectorSpriteCopiesClear();
        MoveResult const plain = clipped(at, dx, dy, walldist);
        ASSERT_TRUE(first == plain) << "round " << round;
        ASSERT_TRUE(again == plain) << "round " << round;

        std::vector<int32_t> const zFirst = zRange(at, walldist);
        std::vector<int32_t> const zAgain = zRange(at, walldist);
        sectorSpriteCopiesClear();
        std::vector<int32_t> const zPlain = zRange(at, walldist);
        ASSERT_EQ(zFirst, zPlain) << "round " << round;
        ASSERT_EQ(zAgain, zPlain) << "round " << round;

        moves++;
        lined += !plain.lines.empty();
        spriteHits += (zPlain[1] & 0xC000) == kHitSprite || (zPlain[3] & 0xC000) == kHitSprite;
    }
    // The crowd is close enough that most moves meet sprites and ranges end on them.
    EXPECT_GT(lined, moves / 2);
    EXPECT_GT(spriteHits, moves / 10);
}

}  // namespace
