// sectortags_test.cpp: the sector tag table on a fixture sector with two neighbours whose
// heights make every neighbour search give a different answer: for each row, the records
// built and their order in the channel's chain, then what the rows without a channel record
// made of the sector.
#include <string>
#include <vector>

#include "channels.h"
#include "elevator.h"
#include "energy.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "levelload.h"
#include "movesector.h"
#include "sectortables.h"
#include "switches.h"

namespace {

// Mechanism sector: floor 0, ceiling -8192. Left: floor 2048, ceiling -16384. Right: floor
// -1024, ceiling -4096. So: floor below 2048, floor above -1024, ceiling above -16384,
// ceiling below -4096, floor below the ceiling -1024, ceiling above the floor -4096, mid -4096.
constexpr RoomHeights kLeft{2048, -16384}, kMech{0, -8192}, kRight{-1024, -4096};

// Renders one link map as comma-separated values without its trailing negative entries: it scans
// back from index 7 while the entry is below zero, then prints entries 0 through that last one. A
// map starting -1,0 and then all negative gives "-1,0", because only trailing negatives are cut. A
// map that is negative everywhere gives an empty string, since last ends at -1.
std::string mapText(int32_t map)
{
    std::string s;
    int32_t     last = 7;
    while (last >= 0 && LinkMaps[map][last] < 0) last--;
    for (int32_t i = 0; i <= last; i++) s += (i ? "," : "") + std::to_string(LinkMaps[map][i]);
    return s;
}

// Splits a run record value into a kind (the high 16 bits) and an index (the low 16 bits), and
// prints that record in the form the expected chains in EveryRow use. Kind 0 is read as an
// elevator record and kinds 1 to 5 as switch records; any other kind prints only its number.
std::string describe(int32_t value)
{
    const int32_t kind = value >> 16, i = value & 0xFFFF;
    if (kind == 0) {
        const ElevatorRecord &e = Elevators[i];
        // Flags other than the floor bit are printed as the whole flags value after a slash, so a
        // ceiling elevator with flags 20 prints "ceiling/20".
        std::string           s = e.flags & kElevatorFloor ? "floor" : "ceiling";
        if (e.flags & ~kElevatorFloor) s += "/" + std::to_string(e.flags);
        // A space goes before the first stop and commas go between the others, and the speeds
        // follow as up/down, giving for example "floor 0,-4096 400/400".
        for (int32_t k = 0; k < e.count; k++) s += (k ? "," : " ") + std::to_string(e.stops[k]);
        return s + " " + std::to_string(e.speedUp) + "/" + std::to_string(e.speedDown);
    }
    const SwitchRecord &w = Switches[i];
    switch (kind) {
    case 1: return "ready " + mapText(w.map);
    // Pause and not-on-pause switches add their timer as t<time>; press switches add their key
    // mask as k<keys>.
    case 2: return "pause " + mapText(w.map) + " t" + std::to_string(w.time);
    case 3: return "step " + mapText(w.map);
    case 4: return "notonpause " + mapText(w.map) + " t" + std::to_string(w.time);
    case 5: return "press " + mapText(w.map) + " k" + std::to_string(w.keys);
    default: return "kind " + std::to_string(kind);
    }
}

class SectorTagTest : public GameTest {
protected:
    GameLevelFolder folder;

    // Writes the three-room level with tag and tag2 on the mechanism sector and loads it. It then
    // walks the first channel's chain from the record after its head, in the order that channel's
    // messages reach the records. After the chain it appends one entry per moving sector and then
    // markers for a push block, an energy block with or without the control centre, and the
    // trigger flag.
    std::vector<std::string> build(int16_t tag, int16_t tag2)
    {
        writeGameLevel(folder.dir(), 1, gameThreeRoomLevel(tag, tag2, kLeft, kMech, kRight));
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; a
        // failed load still lets the row report what it found.
        EXPECT_EQ(LoadLevel(1), 1);
        std::vector<std::string> out;
        // The fixture's only tagged sector takes the first channel.
        for (int32_t r = RunRecords[RunChannels[0].head].next; r >= 0; r = RunRecords[r].next)
            out.push_back(describe(RunRecords[r].value));
        // Then what the rows without a channel record made of the sector.
        for (int32_t i = 0; i < nMovingSectorCount; i++) out.push_back("moving " + std::to_string(MovingSectors[i].flags));
        if (nPushBlockCount > 0) out.push_back("push block");
        if (nEnergyBlockCount > 0) out.push_back(nControlCentre >= 0 ? "energy block, the centre" : "energy block");
        // Sector 1 is the mechanism sector that the fixture tags.
        if (SectFlag[1] & kSectTrigger) out.push_back("trigger");
        return out;
    }
};

using V = std::vector<std::string>;

// Each row is built with tag2 2007. Rows with no channel record expect only the appended markers,
// and tag 99 expects nothing at all. Worked pairs: 2005 has the stops of 5 with its speeds doubled
// from 400/400 to 800/800, and 1036 drops the centre that 36 gives.
TEST_F(SectorTagTest, EveryRow)
{
    struct Case {
        int16_t tag;
        V       chain;   // in the order the channel's messages reach them
    };
    const Case kCases[] = {
        {1, {"pause -1,0 t60", "press 1 k8192", "ceiling 0,-16384 400/400"}},
        {2, {"pause -1,0 t60", "press 1 k8192", "floor -8192,2048 400/400"}},
        {5, {"floor 0,-4096 400/400"}},
        {2005, {"floor 0,-4096 800/800"}},
        {6, {"step 1,1", "floor -1024,0 400/400"}},
        {7, {"notonpause -1,0 t8", "step 1", "floor 0,2048 400/400"}},
        {8, {"floor 0,2048 400/400"}},
        {9, {"pause -1,0 t150", "floor 0,2048 400/400"}},
        {10, {"notonpause -1,0 t8", "step 1", "floor 0,-1024 400/400"}},
        {11, {"floor 0,-1024 400/400"}},
        {12, {"pause -1,0 t150", "floor 0,-1024 400/400"}},
        {13, {"ready 1,0", "floor 0,2048 400/400"}},
        {14, {"floor 0,-1024 400/400"}},
        {15, {"floor 0,-1024 400/400"}},
        {16, {"ready -1,0", "step 1", "ceiling -8192,-8 200/400"}},
        {17, {"ready -1,0", "ceiling -8192,-8 200/400"}},
        {18, {"step 1", "ceiling -8192,-4104 200/400", "floor 0,-4096 200/400"}},
        {21, {"step 1,1"}},
        {23, {"pause -1,0 t240", "floor 0,2048 32767/200"}},
        {24, {"pause -1,0 t60", "ceiling 0,-16384 400/400"}},
        {25, {"pause -1,0 t300", "floor 0,2048 400/400"}},
        {26, {"pause -1,0 t450", "floor 0,2048 400/400"}},
        {27, {"pause -1,0 t600", "floor 0,2048 400/400"}},
        {28, {"pause -1,0 t900", "floor 0,2048 400/400"}},
        {31, {"step 1", "floor 0,2048 32767/32767"}},
        {32, {"floor 0,2048 32767/32767"}},
        {33, {"ceiling/20 -16384,0 200/400"}},   // 0x4 in 0x14: the up speed halved
        {34, {"ceiling/28 -16384,0 200/400"}},
        {35, {"energy block"}},
        {36, {"energy block, the centre"}},
        {1036, {"energy block"}},
        {37, {"floor 0,2048 400/400"}},
        {38, {"floor 0,-1024 400/400"}},
        {39, {"notonpause -1,0 t8", "step 1", "floor 0,2048 32767/32767"}},
        {40, {"moving 2", "push block"}},   // a moving sector is a push block too
        {41, {"moving 18", "push block"}},
        {42, {"moving 58", "push block"}},
        {43, {"moving 122", "push block"}},
        {44, {"moving 90", "push block"}},
        {45, {"push block"}},
        {48, {"ceiling -8192,-4096 200/400"}},
        {49, {"ceiling -8192,-16384 200/400"}},
        {50, {"floor -1024,0 32767/200"}},
        {51, {"ready 1,0", "ceiling -8192,-4104 200/400", "floor 0,-4096 200/400"}},
        {52, {"pause -1,0 t60", "press 1 k8192", "ceiling -4096,-8192 400/400", "floor -4096,0 400/400"}},
        {53, {"pause -1,0 t150", "ceiling -4096,-8192 400/400", "floor -4096,0 400/400"}},
        {54, {"press 1 k8192", "ceiling 0,-16384 400/400"}},
        {55, {"press 1 k8192", "ceiling 0,-16384 400/400"}},
        {56, {"ceiling 0,-16384 400/400"}},
        {57, {"floor -8192,2048 400/400"}},
        {58, {"ceiling 0,-16384 400/400", "press 1 k8192"}},
        {59, {"notonpause 1 t60", "step 1", "floor 0,2048 400/400"}},
        {61, {"floor 0,-1024,-1024,-1024,-1024,-1024,-1024,-1024 400/400"}},
        {62, {"floor 0,2048,2048,2048,2048,2048,2048,2048 400/400"}},
        {63, {"ceiling 0,-16384 400/400"}},
        {64, {"step 0,0"}},
        {68, {"floor 0,2048 400/400"}},
        {70, {"pause -1,0 t60", "press 1 k8192", "ceiling 0,-16384 400/400"}},
        {71, {"pause -1,0 t60", "press 1 k8192", "ceiling 0,-16384 400/400"}},
        {75, {"ceiling -8192,0 400/400"}},
        {80, {"trigger"}},
        {99, {}},
    };
    // The "tag" suffix names the failing row.
    for (const Case &c : kCases) EXPECT_EQ(build(c.tag, 2007), c.chain) << "tag " << c.tag;
}

// Checks state that rows leave outside the chain. Kind 6 leaves sector 1's floor at the right
// neighbour's -1024, above its own 0. Kind 80 sets the trigger flag. Only the whole tag 63 makes
// channel 0 the finale channel.
TEST_F(SectorTagTest, SideEffects)
{
    build(6, 7);
    EXPECT_EQ(sectors[1].floorz, -1024) << "kind 6 starts raised";
    build(80, 7);
    EXPECT_TRUE(SectFlag[1] & kSectTrigger);
    build(63, 7);
    EXPECT_EQ(nFinaleChannel, 0);
    // Cleared by hand so that the check after the 1063 build sees only what that load set, not the
    // 0 left by tag 63.
    nFinaleChannel = -1;
    build(1063, 7);
    EXPECT_EQ(nFinaleChannel, -1) << "only the whole tag 63";
}

// With the right room's floor equal to the mechanism's 0, kind 15's second stop stays at the
// sector's own floor, which the row expects as "floor 0,0".
TEST_F(SectorTagTest, MissingNeighbourKeepsTheMovedSurface)
{
    // Right room level with the mechanism: no floor above, so kind 15 has no target.
    writeGameLevel(folder.dir(), 1, gameThreeRoomLevel(15, 7, {0, -8192}, kMech, {0, -8192}));
    ASSERT_EQ(LoadLevel(1), 1);
    // The first record after channel 0's head is the elevator; only that record is described.
    const int32_t v = RunRecords[RunRecords[RunChannels[0].head].next].value;
    EXPECT_EQ(describe(v), "floor 0,0 400/400");
}

}  // namespace
