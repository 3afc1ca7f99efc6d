// sectortags.cpp: what a tagged sector becomes: doors, lifts, platforms, crushers and the
// switches that drive them on the channel of the sector's key. Every record a row builds
// goes directly behind the channel's head, so within the chain they run in reverse order.
#include "channels.h"
#include "elevator.h"
#include "energy.h"
#include "gameglobals.h"
#include "log.h"
#include "maptags.h"
#include "movesector.h"
#include "runlist.h"
#include "sector.h"
#include "sectortables.h"
#include "switches.h"
#include "world.h"

namespace {

// One sector's set-up: ch is its channel, head that channel's chain head, v the lift speed, keys
// tag2's thousands digit shifted left 12, and F and C the floor and ceiling z read before any
// change.
struct Row {
    int32_t sector, ch, head, v, keys, F, C;
    int16_t sprite = -2;   // the attached sprites, found on the first lift

    void insert(int32_t value) const
    {
        // Negative builder results are skipped, so a failed build adds nothing to the chain.
        if (value >= 0) runlist_Insert(head, value);
    }
    int16_t liftSprite()
    {
        // -2 means not searched yet; FindLiftSprites runs at most once per Row, and whatever it
        // returns is reused for every lift of the sector.
        if (sprite == -2) sprite = FindLiftSprites(sector);
        return sprite;
    }
    void floorLift(int32_t s0, int32_t s1, int32_t up, int32_t down)
    {
        // Every lift built here has two stops, s0 then s1, with speeds up and down.
        insert(BuildElevatorFloor(ch, sector, liftSprite(), up, down, 2, s0, s1));
    }
    void ceilingLift(int32_t flags, int32_t s0, int32_t s1, int32_t up, int32_t down)
    {
        insert(BuildElevator(flags, ch, sector, liftSprite(), up, down, 2, s0, s1));
    }
    // A neighbour's height; fallback is used when there is none (the moved surface's own height).
    int32_t neighbour(int32_t z, int16_t plane, int16_t direction, int32_t fallback, bool logMissing) const
    {
        const int32_t n = sectorNeighborByZ(int16_t(sector), z, plane, direction);
        // Plane 1 reads the neighbour's floor, any other value its ceiling.
        if (n >= 0) return plane == 1 ? sectors[n].floorz : sectors[n].ceilingz;
        if (logMissing) logPrintf("Sector %d: no neighbour for its lift, it stays at its own height\n", sector);
        return fallback;
    }
    int32_t floorBelow() const { return neighbour(F, 1, 1, F, true); }
    int32_t floorAbove() const { return neighbour(F, 1, 0, F, true); }
    int32_t ceilingAbove(int32_t fallback) const { return neighbour(C, 0, 0, fallback, true); }
    // These fall back to z 0 without logging, so a missing neighbour sends the lift to z 0.
    int32_t floorBelowOr0() const { return neighbour(F, 1, 1, 0, false); }
    int32_t floorAboveOr0() const { return neighbour(F, 1, 0, 0, false); }
    // Halfway from ceiling to floor: C = -8192 and F = 0 give -4096.
    int32_t mid() const { return C + (F - C) / 2; }

    void pressSector(int32_t map) { insert(BuildSwitchPressSector(ch, map, sector, keys)); }
    void stepOn(int32_t map) { insert(BuildSwitchStepOn(ch, map, sector)); }
    void notOnPause(int32_t map, int32_t time) { insert(BuildSwitchNotOnPause(ch, map, sector, time)); }
    void pause(int32_t time) { insert(BuildSwitchPause(ch, BuildLinkMap(2, -1, 0), time)); }
    void ready(int32_t map) { insert(BuildSwitchReady(ch, map)); }
};

// Kinds 61 and 62: stop 0 the sector's floor, then the nearest floor above (below) up to 7
// times; each search starts again from the floor, so the further stops are all equal.
void searchLift(Row &r, int16_t direction)
{
    int32_t stops[kMaxElevatorStops] = {r.F};
    int32_t count                    = 1;
    // The loop ends at the first missing neighbour, which leaves count at 1 and a single-stop
    // lift.
    while (count < kMaxElevatorStops) {
        const int32_t n = sectorNeighborByZ(int16_t(r.sector), r.F, 1, direction);
        if (n < 0) break;
        stops[count++] = sectors[n].floorz;
    }
    r.insert(BuildElevatorStops(kElevatorFloor, r.ch, r.sector, r.liftSprite(), r.v, r.v, count, stops));
}

}  // namespace

void SetUpTaggedSector(int32_t sector, int32_t tag, int32_t tag2)
{
    const int16_t t = int16_t(tag), t2 = int16_t(tag2);
    // The channel number is tag2's last three digits.
    const int16_t ch = runlist_AllocChannel(t2 % 1000);
    if (!IsGameSector(sector) || sector >= sectorCount) return;
    // The tag's thousands digit times 400, with 0 read as 1: tag 3002 builds kind 2 at speed 1200,
    // tag 2 at 400.
    const int32_t speed = t / 1000 == 0 ? 400 : (t / 1000) * 400;
    // Example: tag2 2005 uses channel 5 and keys 2 << 12 = 8192.
    Row r{sector, ch, RunChannels[ch].head, speed, (t2 / 1000) << 12, sectors[sector].floorz, sectors[sector].ceilingz};
    const int32_t v = r.v, F = r.F, C = r.C;

    switch (t % 1000) {
    case 1:
        // The ceiling's stops are the floor and the neighbouring ceiling above, falling back to
        // the sector's own ceiling.
        r.ceilingLift(0, F, r.ceilingAbove(C), v, v);
        r.pressSector(BuildLinkMap(1, 1));
        r.pause(60);
        break;
    case 2:
        r.floorLift(C, r.floorBelow(), v, v);
        r.pressSector(BuildLinkMap(1, 1));
        r.pause(60);
        break;
    case 5: r.floorLift(F, r.neighbour(F + 1, 0, 0, F, true), v, v); break;
    case 6:
        r.floorLift(r.floorAbove(), F, 400, 400);
        r.stepOn(BuildLinkMap(2, 1, 1));
        // The floor is also raised to the neighbouring floor at set-up, so it starts at the lift's
        // first stop; F keeps the old height for the second stop.
        sectors[sector].floorz = r.floorAbove();
        break;
    case 7:
        r.floorLift(F, r.floorBelow(), v, v);
        r.stepOn(BuildLinkMap(1, 1));
        r.notOnPause(BuildLinkMap(2, -1, 0), 8);
        break;
    case 8: r.floorLift(F, r.floorBelow(), v, v); break;
    case 9:
        r.floorLift(F, r.floorBelow(), v, v);
        r.pause(150);
        break;
    case 10:
        r.floorLift(F, r.floorAbove(), v, v);
        r.stepOn(BuildLinkMap(1, 1));
        r.notOnPause(BuildLinkMap(2, -1, 0), 8);
        break;
    case 11:
    case 14:
    case 38: r.floorLift(F, r.floorAboveOr0(), v, v); break;
    case 12:
        r.floorLift(F, r.floorAboveOr0(), v, v);
        r.pause(150);
        break;
    case 13:
        r.floorLift(F, r.floorBelowOr0(), v, v);
        r.ready(BuildLinkMap(2, 1, 0));
        break;
    case 15: r.floorLift(F, r.floorAbove(), v, v); break;
    case 16:
        // The ceiling comes down to 8 units above the floor, rising at 200 and falling at v.
        r.ceilingLift(0, C, F - 8, 200, v);
        r.stepOn(BuildLinkMap(1, 1));
        r.ready(BuildLinkMap(2, -1, 0));
        break;
    case 17:
        r.ceilingLift(0, C, F - 8, 200, v);
        r.ready(BuildLinkMap(2, -1, 0));
        break;
    case 18:
        // The floor rises to the middle and the ceiling stops 8 above it: C = -8192 and F = 0 give
        // floor stops 0 → -4096 and ceiling stops -8192 → -4104.
        r.floorLift(F, r.mid(), 200, v);
        r.ceilingLift(0, C, r.mid() - 8, 200, v);
        r.stepOn(BuildLinkMap(1, 1));
        break;
    case 21: r.stepOn(BuildLinkMap(2, 1, 1)); break;
    case 23:
        // Up speed 32767, and a pause of (v / 100) * 60: v 400 gives 240, v 1200 gives 720.
        r.floorLift(F, r.floorBelowOr0(), 32767, 200);
        r.pause((v / 100) * 60);
        break;
    case 24:
        r.ceilingLift(0, F, r.ceilingAbove(C), v, v);
        r.pause(60);
        break;
    case 25:
    case 26:
    case 27:
    case 28: {
        static const int32_t kPauses[] = {300, 450, 600, 900};
        r.floorLift(F, r.floorBelow(), v, v);
        // Kind 25 pauses 300, 26 pauses 450, 27 pauses 600 and 28 pauses 900.
        r.pause(kPauses[t % 1000 - 25]);
        break;
    }
    case 31:
        r.floorLift(F, r.floorBelow(), 32767, 32767);
        r.stepOn(BuildLinkMap(1, 1));
        break;
    case 32: r.floorLift(F, r.floorBelow(), 32767, 32767); break;
    case 33: r.ceilingLift(0x14, r.ceilingAbove(C), F, v, v); break;
    case 34: r.ceilingLift(0x1C, r.ceilingAbove(C), F, v, v); break;
    case 35:
    case 36: {
        // A block that could not be built (no sprite left) is no tower to take out.
        const int32_t block = BuildEnergyBlock(sector);
        if (block < 0) break;
        nTowerCount++;
        // Only the exact tag 36, with no thousands digit, marks the control centre, stored as the
        // low 16 bits of the block's value.
        if (t == 36) nControlCentre = int16_t(block & 0xFFFF);
        break;
    }
    case 37:
    case 68: r.floorLift(F, r.floorBelow(), v, v); break;
    case 39:
        r.floorLift(F, r.floorBelow(), 32767, 32767);
        r.stepOn(BuildLinkMap(1, 1));
        r.notOnPause(BuildLinkMap(2, -1, 0), 8);
        break;
    // Flag sets: 2 is tagged only; 18 adds ping-pong; 58 adds channel, ping-pong and stop at the
    // ends; 122 is 58 plus start at once; 90 is channel, ping-pong and start at once. The key is
    // tag2's channel number.
    case 40: AddMovingSector(sector, t, t2 % 1000, 2); break;
    case 41: AddMovingSector(sector, t, t2 % 1000, 18); break;
    case 42: AddMovingSector(sector, t, t2 % 1000, 58); break;
    case 43: AddMovingSector(sector, t, t2 % 1000, 122); break;
    case 44: AddMovingSector(sector, t, t2 % 1000, 90); break;
    // The push block's index is not kept; a full table leaves the sector without one.
    case 45: CreatePushBlock(sector); break;
    // The second stop is the neighbouring ceiling in direction 1, or z 0 with no log when there is
    // none.
    case 48: r.ceilingLift(0, C, r.neighbour(C, 0, 1, 0, false), 200, v); break;
    case 49: r.ceilingLift(0, C, r.ceilingAbove(C), 200, v); break;
    // The first stop is the neighbouring floor found from the ceiling height, falling back to F.
    case 50: r.floorLift(r.neighbour(C, 1, 1, F, true), F, 32767, 200); break;
    case 51:
        r.floorLift(F, r.mid(), 200, v);
        r.ceilingLift(0, C, r.mid() - 8, 200, v);
        r.ready(BuildLinkMap(2, 1, 0));
        break;
    case 52:
        r.floorLift(r.mid(), F, v, v);
        r.ceilingLift(0, r.mid(), C, v, v);
        r.pressSector(BuildLinkMap(1, 1));
        r.pause(60);
        break;
    case 53:
        // Built as a floor lift, as kind 52 does: as a second ceiling lift it would pull the
        // one ceiling against the other lift and never arrive.
        r.floorLift(r.mid(), F, v, v);
        r.ceilingLift(0, r.mid(), C, v, v);
        r.pause(150);
        break;
    case 54:
    case 55:
        r.ceilingLift(0, F, r.ceilingAbove(C), v, v);
        r.pressSector(BuildLinkMap(1, 1));
        break;
    case 56: r.ceilingLift(0, F, r.ceilingAbove(C), v, v); break;
    case 57: r.floorLift(C, r.floorBelow(), v, v); break;
    case 58:
        // Built before the lift, unlike kinds 54 and 55, so in the chain the lift sits ahead of
        // the switch.
        r.pressSector(BuildLinkMap(1, 1));
        r.ceilingLift(0, F, r.ceilingAbove(C), v, v);
        break;
    case 59:
        r.floorLift(F, r.floorBelow(), v, v);
        r.stepOn(BuildLinkMap(1, 1));
        // Unlike kinds 7, 10 and 39, the not-on-pause switch here uses link map (1, 1) and time
        // 60.
        r.notOnPause(BuildLinkMap(1, 1), 60);
        break;
    case 61: searchLift(r, 0); break;
    case 62: searchLift(r, 1); break;
    case 63:
        r.ceilingLift(0, F, r.ceilingAbove(C), v, v);
        // Only the exact tag 63 sets the finale channel.
        if (t == 63) nFinaleChannel = ch;
        break;
    case 64: r.stepOn(BuildLinkMap(2, 0, 0)); break;
    case 70:
    case 71:
        r.ceilingLift(0, F, r.ceilingAbove(C), v, v);
        r.pressSector(BuildLinkMap(1, 1));
        r.pause(60);
        break;
    case 75: r.ceilingLift(0, C, F, v, v); break;
    // No records: the sector only gets the trigger flag.
    case 80: SectFlag[sector] |= kSectTrigger; break;
    // Other kinds build nothing.
    default: break;
    }
}
