// Sprite lists: insertion order, deletion and the free-list order of each mode, the
// change operations and their refusals, and the consistency of every list.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine.h"
#include "sprite.h"
#include "worldmap.h"

namespace {

std::vector<int16_t> walk(const int16_t *head, const int16_t *next, int32_t list)
{
    std::vector<int16_t> out;
    // Follows next[] from head[list] until a negative index; it stops after kMaxSprites + 1
    // entries, so a list that loops back on itself yields more than kMaxSprites members, which the
    // callers' ASSERT_LE reports as a loop.
    for (int16_t s = head[list]; s >= 0 && out.size() <= size_t(kMaxSprites); s = next[s]) out.push_back(s);
    return out;
}

// Every list walks to its end, its head has no predecessor, each link is mirrored, and
// every member names the list.
void expectListsConsistent()
{
    // Collects sprites across all sector lists, so a sprite reached from two different sector
    // heads fails the insert below.
    std::set<int16_t> seen;
    for (int32_t list = 0; list < kMaxSectors; list++) {
        std::vector<int16_t> members = walk(sectorSpriteHead, sectorSpriteNext, list);
        ASSERT_LE(members.size(), size_t(kMaxSprites)) << "sector list " << list << " loops";
        for (size_t i = 0; i < members.size(); i++) {
            int16_t s = members[i];
            EXPECT_EQ(sectorSpritePrev[s], i ? members[i - 1] : -1) << "sector list " << list;
            EXPECT_EQ(sprites[s].sectnum, list);
            EXPECT_TRUE(seen.insert(s).second) << "sprite " << s << " in two sector lists";
        }
    }
    // The bound is inclusive, so status kMaxStatus is walked too; status members are checked only
    // for mirrored links, not for their statnum.
    for (int32_t list = 0; list <= kMaxStatus; list++) {
        std::vector<int16_t> members = walk(statusSpriteHead, statusSpriteNext, list);
        ASSERT_LE(members.size(), size_t(kMaxSprites)) << "status list " << list << " loops";
        for (size_t i = 0; i < members.size(); i++)
            EXPECT_EQ(statusSpritePrev[members[i]], i ? members[i - 1] : -1) << "status list " << list;
    }
}

class SpriteLists : public ::testing::Test {
protected:
    void SetUp() override { worldTestReset(); }
};

class SpriteListsBothModes : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { worldTestReset(); }
};

}  // namespace

TEST_F(SpriteLists, ResetChainsEverySpriteIntoTheFreeList)
{
    // After a reset the free list starts at sprite 0 and ends at the last sprite, so every one of
    // the kMaxSprites entries is chained in.
    EXPECT_EQ(statusSpriteHead[kFreeStatus], 0);
    EXPECT_EQ(freeSpriteTail, kMaxSprites - 1);
    EXPECT_EQ(spriteCount, 0);
    EXPECT_EQ(walk(statusSpriteHead, statusSpriteNext, kFreeStatus).size(), size_t(kMaxSprites));
    EXPECT_EQ(sprites[123].sectnum, kNoSector);
    EXPECT_EQ(sprites[123].statnum, kFreeStatus);
}

TEST_P(SpriteListsBothModes, EverySpriteInsertsInIndexOrderThenTheListIsExhausted)
{
    CompatMode mode(GetParam());
    // Inserts hand out indices in order from the free list; i % 7 and i % 5 spread the sprites
    // over sectors 0..6 and statuses 0..4.
    for (int32_t i = 0; i < kMaxSprites; i++) ASSERT_EQ(spriteInsert(int16_t(i % 7), int16_t(i % 5)), i);
    EXPECT_EQ(spriteInsert(0, 0), -1);
    EXPECT_EQ(spriteCount, kMaxSprites);
    // Lists are stacks: the newest sprite comes first.
    EXPECT_EQ(sectorSpriteHead[0], 16380);
    EXPECT_EQ(statusSpriteHead[0], 16380);
    expectListsConsistent();
}

TEST_P(SpriteListsBothModes, RefusedRequestsChangeNothing)
{
    CompatMode mode(GetParam());
    // Each of these inserts is refused: the free status itself, a negative status, a negative
    // sector, and a sector beyond kNoSector; spriteCount stays 0 afterwards.
    EXPECT_EQ(spriteInsert(0, kFreeStatus), -1);
    EXPECT_EQ(spriteInsert(0, -1), -1);
    EXPECT_EQ(spriteInsert(-1, 0), -1);          // would index before the lists
    EXPECT_EQ(spriteInsert(kNoSector + 1, 0), -1);
    EXPECT_EQ(spriteCount, 0);

    int16_t s = spriteInsert(3, 4);
    EXPECT_EQ(spriteChangeSector(s, -1), -1);     // reads as 65535
    EXPECT_EQ(spriteChangeStatus(s, -1), -1);
    EXPECT_EQ(spriteChangeStatus(s, kFreeStatus + 1), -1);
    EXPECT_EQ(sprites[s].sectnum, 3);
    EXPECT_EQ(sprites[s].statnum, 4);

    // The first delete frees the sprite and returns 0; the second finds it already free and
    // returns -1.
    EXPECT_EQ(spriteDelete(s), 0);
    EXPECT_EQ(spriteDelete(s), -1);               // already free
    EXPECT_EQ(spriteCount, 0);
    EXPECT_EQ(spriteChangeStatus(s, 2), -1);      // free sprites are not moved
    EXPECT_EQ(spriteChangeSector(s, 2), -1);
    expectListsConsistent();
}

// One mode's expectation: a name for test listings, the mode to set, and the indices the following
// inserts must return.
struct FreeOrderCase {
    const char *name;
    int32_t mode;
    std::vector<int16_t> reuse;   // what the next inserts return after deleting 5 then 9
};
// The name, not the record's bytes, in test listings.
void PrintTo(const FreeOrderCase &c, std::ostream *os) { *os << c.name; }

class SpriteFreeOrder : public ::testing::TestWithParam<FreeOrderCase> {
protected:
    void SetUp() override { worldTestReset(); }
};

TEST_P(SpriteFreeOrder, DeletedSpritesAreReusedInTheModesOrder)
{
    CompatMode mode(GetParam().mode);
    // Ten inserts take sprites 0..9; deleting 5 and then 9 leaves 8 in use.
    for (int32_t i = 0; i < 10; i++) spriteInsert(1, 0);
    EXPECT_EQ(spriteDelete(5), 0);
    EXPECT_EQ(spriteDelete(9), 0);
    EXPECT_EQ(spriteCount, 8);
    EXPECT_EQ(sprites[5].sectnum, kNoSector);
    EXPECT_EQ(sprites[5].statnum, kFreeStatus);
    // ASSERT stops at the first mismatch. Game mode reuses 9 then 5, the latest freed first, then
    // 10 and 11; the unrecognised mode matches game for the first three.
    for (int16_t want : GetParam().reuse) ASSERT_EQ(spriteInsert(2, 3), want);
    expectListsConsistent();
}

static std::vector<int16_t> currentModeReuse()
{
    // The freed sprites wait behind 10..16383: 5 comes back before 9.
    std::vector<int16_t> order;
    for (int16_t s = 10; s < kMaxSprites; s++) order.push_back(s);
    order.push_back(5);
    order.push_back(9);
    // After 5 and 9 every sprite is in use, so the next insert is refused.
    order.push_back(-1);
    return order;
}

// 20000101 is a mode value outside both named modes; the generator names each case by its name
// field.
INSTANTIATE_TEST_SUITE_P(Modes, SpriteFreeOrder,
                         ::testing::Values(FreeOrderCase{"game", kCompatGame, {9, 5, 10, 11}},
                                           FreeOrderCase{"other", 20000101, {9, 5, 10}},
                                           FreeOrderCase{"current", kCompatCurrent, currentModeReuse()}),
                         [](const ::testing::TestParamInfo<FreeOrderCase> &info) { return info.param.name; });

TEST_P(SpriteListsBothModes, ChangesMoveBetweenListsAndKeepOrder)
{
    CompatMode mode(GetParam());
    // Each insert goes to the head, so the sector list reads newest first: c, b, a.
    int16_t a = spriteInsert(1, 0), b = spriteInsert(1, 0), c = spriteInsert(1, 0);
    EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, 1), (std::vector<int16_t>{c, b, a}));

    // Changing to the status it already has returns 0 and leaves the order untouched.
    EXPECT_EQ(spriteChangeStatus(b, 0), 0);      // same list: stays where it is
    EXPECT_EQ(walk(statusSpriteHead, statusSpriteNext, 0), (std::vector<int16_t>{c, b, a}));

    EXPECT_EQ(spriteChangeSector(b, 2), 0);
    // Repeating the same move is accepted and leaves b alone in sector 2.
    EXPECT_EQ(spriteChangeSector(b, 2), 0);
    EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, 1), (std::vector<int16_t>{c, a}));
    EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, 2), (std::vector<int16_t>{b}));

    // a leaves status 0 for status 7; the remaining status-0 members keep their order.
    EXPECT_EQ(spriteChangeStatus(a, 7), 0);
    EXPECT_EQ(walk(statusSpriteHead, statusSpriteNext, 0), (std::vector<int16_t>{c, b}));
    EXPECT_EQ(walk(statusSpriteHead, statusSpriteNext, 7), (std::vector<int16_t>{a}));
    expectListsConsistent();
}

TEST_P(SpriteListsBothModes, ASpriteTakenOutOfEverySectorLeavesTheOtherListsIntact)
{
    CompatMode mode(GetParam());
    int16_t a = spriteInsert(3, 0), b = spriteInsert(3, 0), c = spriteInsert(3, 0);
    // kNoSector is accepted as a destination, and the sprite then heads the kNoSector list.
    EXPECT_EQ(spriteChangeSector(c, kNoSector), 0);
    EXPECT_EQ(sprites[c].sectnum, kNoSector);
    EXPECT_EQ(spriteChangeSector(c, 3), -1);      // in no sector: refused
    EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, kNoSector).front(), c);

    EXPECT_EQ(spriteDelete(a), 0);
    int16_t d = spriteInsert(5, 1);
    // c is deleted from the kNoSector list; sector 3 keeps only b, and d stays alone in sector 5.
    EXPECT_EQ(spriteDelete(c), 0);
    EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, 3), (std::vector<int16_t>{b}));
    EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, 5), (std::vector<int16_t>{d}));
    expectListsConsistent();
}

// The game may write a sprite's list fields directly; a delete after a wild value indexes
// no head out of range and still takes the sprite out of the lists it is linked into.
TEST_P(SpriteListsBothModes, DeletingASpriteWithWildListFieldsKeepsTheListsWhole)
{
    CompatMode mode(GetParam());
    struct Case {
        int16_t statnum, sectnum;
    };
    // Values far above, just above, below and at the int16 minimum, each paired with an ordinary
    // value in the other field.
    const Case cases[] = {{2000, 3}, {-7, 3}, {2, 5000}, {2, -2}, {1025, 4097}, {-32768, -32768}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.statnum << "/" << c.sectnum);
        worldTestReset();
        int16_t a = spriteInsert(3, 2), b = spriteInsert(3, 2), d = spriteInsert(3, 2);
        for (int16_t victim : {b, d}) {   // one in the middle of its lists, then a head
            // Overwrites the fields after insertion, so they no longer name the lists the sprite
            // is linked into.
            sprites[victim].statnum = c.statnum;
            sprites[victim].sectnum = c.sectnum;
            EXPECT_EQ(spriteDelete(victim), 0);
            EXPECT_EQ(sprites[victim].statnum, kFreeStatus);
        }
        // Only a survives in status 2 and sector 3, so both victims were unlinked despite their
        // wild fields.
        EXPECT_EQ(walk(statusSpriteHead, statusSpriteNext, 2), (std::vector<int16_t>{a}));
        EXPECT_EQ(walk(sectorSpriteHead, sectorSpriteNext, 3), (std::vector<int16_t>{a}));
        EXPECT_EQ(spriteCount, 1);
        expectListsConsistent();
    }
}

TEST_F(SpriteLists, HooksReplaceTheBuiltInOperations)
{
    // Static, so the lambda can reach them without a capture.
    static int16_t seenSector, seenStatus;
    spriteInsertHook = [](int16_t sectnum, int16_t statnum) -> int16_t {
        seenSector = sectnum;
        seenStatus = statnum;
        return 77;
    };
    EXPECT_EQ(spriteInsert(12, 34), 77);
    // Cleared straight after the call, so later tests run the built-in insert.
    spriteInsertHook = nullptr;
    EXPECT_EQ(seenSector, 12);
    EXPECT_EQ(seenStatus, 34);
    // The count is unchanged, showing the built-in insert did not run.
    EXPECT_EQ(spriteCount, 0);
}

// The parameterised tests run once in game mode and once in current mode, named by CompatModeName.
INSTANTIATE_TEST_SUITE_P(Modes, SpriteListsBothModes, ::testing::Values(kCompatGame, kCompatCurrent),
                         CompatModeName());
