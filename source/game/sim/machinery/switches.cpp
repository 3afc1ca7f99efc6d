// switches.cpp: switches and link maps. A switch is armed while it has a record in its
// sector's or wall's chain (timers: in the main run list); the channel's messages arm and
// disarm it, so a switch is only usable while its machinery is at rest.
#include "switches.h"

#include <cstdarg>
#include <cstring>

#include "channels.h"
#include "fatalerror.h"
#include "gameglobals.h"
#include "player.h"
#include "runlist.h"
#include "world.h"
#include "worldhooks.h"

// Records are handed out from the top of the pool downward, so the live ones are always indexes
// nSwitchFree up to kMaxSwitches - 1. BuildSwitchPause's search relies on that range.
SwitchRecord Switches[kMaxSwitches];
int16_t      nSwitchFree;
// InitSwitches fills every byte with -1, and BuildLinkMap also takes rows from the top down,
// tracked by nLinkMapFree.
int8_t       LinkMaps[kMaxLinkMaps][8];
int16_t      nLinkMapFree;

namespace {

// These are the run-list handler slots that InitSwitches fills. A packed run value carries the
// kind in its high 16 bits and the switch index in its low 16 bits.
enum : int32_t { kReady = 1, kPause, kStepOn, kNotOnPause, kPressSector, kPressWall };

// Exits with the message when the pool is empty. It zeroes the record and sets all three run-list
// slots to -1, meaning "in no list", which disarm and the Ready guards test.
int16_t takeRecord(const char *message)
{
    if (nSwitchFree <= 0) ExitWithError("%s", message);
    const int16_t i = --nSwitchFree;
    Switches[i]     = SwitchRecord{};
    Switches[i].mainRecord = Switches[i].sectorRecord = Switches[i].wallRecord = -1;
    return i;
}

// For example, kind kPause (2) with index 1023 gives 2 << 16 | 1023 = 132095.
int32_t value(int32_t kind, int32_t index) { return kind << 16 | index; }

// Takes the low 16 bits of the run record's value and reduces them modulo the pool size, so the
// result always lands inside Switches. For example, value 132095 gives 1023.
SwitchRecord &recordOf(int32_t record) { return Switches[(RunRecords[record].value & 0xFFFF) % kMaxSwitches]; }
int32_t       indexOf(int32_t record) { return (RunRecords[record].value & 0xFFFF) % kMaxSwitches; }

// A slot of -1 is left alone, so disarming twice does nothing. Clearing the slot lets a later
// Ready or Channel message insert the switch again.
void disarm(int16_t &rec)
{
    if (rec < 0) return;
    runlist_FlagDead(rec);
    rec = -1;
}

// A sector's tag holds its chain index plus one, so a tag of 0 yields -1.
int32_t chainOfSector(int32_t sector) { return sectors[sector].tag - 1; }
int32_t chainOfWall(int32_t wall) { return walls[wall].tag - 1; }

int32_t nextOf(const SwitchRecord &s) { return SwitchNextValue(s.map, s.channel); }

}  // namespace

// Returns -1 for a map index outside the table or a channel that IsChannel rejects. For example,
// with a map built as {1, 0}, channel value 0 gives 1, value 1 gives 0, and value 2 gives -1,
// because entries past the count stay -1.
int32_t SwitchNextValue(int32_t map, int32_t channel)
{
    if (map < 0 || map >= kMaxLinkMaps || !IsChannel(channel)) return -1;
    const int32_t v = RunChannels[channel].value;
    // A channel value outside 0..7 has no entry in any map.
    return v >= 0 && v < 8 ? LinkMaps[map][v] : -1;
}

// Must run before any Build call: it resets both free counters and binds each handler to its kind
// slot.
void InitSwitches(void)
{
    memset(Switches, 0, sizeof Switches);
    memset(LinkMaps, -1, sizeof LinkMaps);
    nSwitchFree  = kMaxSwitches;
    nLinkMapFree = kMaxLinkMaps;
    RunHandlerTable[kReady]       = HandleSwitchReady;
    RunHandlerTable[kPause]       = HandleSwitchPause;
    RunHandlerTable[kStepOn]      = HandleSwitchStepOn;
    RunHandlerTable[kNotOnPause]  = HandleSwitchNotOnPause;
    RunHandlerTable[kPressSector] = HandleSwitchPressSector;
    RunHandlerTable[kPressWall]   = HandleSwitchPressWall;
}

// Returns -1 when no map is left, and every switch builder exits on a negative map. Values past
// the eighth are ignored, and with fewer than eight the rest stay -1. Arguments are read as
// int32_t.
int16_t BuildLinkMap(int32_t count, ...)
{
    if (nLinkMapFree <= 0) return -1;
    const int16_t m = --nLinkMapFree;
    memset(LinkMaps[m], -1, 8);
    va_list ap;
    va_start(ap, count);
    for (int32_t i = 0; i < count && i < 8; i++) LinkMaps[m][i] = int8_t(va_arg(ap, int32_t));
    va_end(ap);
    return m;
}

// Returns the packed run value. Placing it in a list is up to the caller.
int32_t BuildSwitchReady(int32_t channel, int32_t map)
{
    if (map < 0) ExitWithError("Too many switch readys!\n");
    const int16_t i = takeRecord("Too many switch readys!\n");
    Switches[i].channel = int16_t(channel);
    Switches[i].map     = int16_t(map);
    return value(kReady, i);
}

int32_t BuildSwitchPause(int32_t channel, int32_t map, int32_t time)
{
    if (map < 0) ExitWithError("Too many switches!\n");
    // Sectors sharing a channel share one timer: it sits in the chain once per sector.
    for (int32_t i = kMaxSwitches - 1; i >= nSwitchFree; i--)
        if (Switches[i].channel == channel && Switches[i].time != 0) return value(kPause, i);
    const int16_t i = takeRecord("Too many switches!\n");
    Switches[i].channel = int16_t(channel);
    Switches[i].map     = int16_t(map);
    Switches[i].time    = int16_t(time);
    return value(kPause, i);
}

int32_t BuildSwitchStepOn(int32_t channel, int32_t map, int32_t sector)
{
    if (map < 0 || sector < 0) ExitWithError("Too many switches!\n");
    const int16_t i = takeRecord("Too many switches!\n");
    Switches[i].channel = int16_t(channel);
    Switches[i].map     = int16_t(map);
    Switches[i].sector  = int16_t(sector);
    return value(kStepOn, i);
}

int32_t BuildSwitchNotOnPause(int32_t channel, int32_t map, int32_t sector, int32_t time)
{
    if (map < 0 || sector < 0) ExitWithError("Too many switches!\n");
    const int16_t i = takeRecord("Too many switches!\n");
    Switches[i].channel = int16_t(channel);
    Switches[i].map     = int16_t(map);
    Switches[i].sector  = int16_t(sector);
    Switches[i].time    = int16_t(time);
    return value(kNotOnPause, i);
}

// keys is a bit mask that the player's key bits must all cover.
int32_t BuildSwitchPressSector(int32_t channel, int32_t map, int32_t sector, int32_t keys)
{
    if (map < 0 || sector < 0) ExitWithError("Too many switches!\n");
    const int16_t i = takeRecord("Too many switches!\n");
    Switches[i].channel = int16_t(channel);
    Switches[i].map     = int16_t(map);
    Switches[i].sector  = int16_t(sector);
    Switches[i].keys    = int16_t(keys);
    return value(kPressSector, i);
}

int32_t BuildSwitchPressWall(int32_t channel, int32_t map, int32_t wall)
{
    if (map < 0 || wall < 0) ExitWithError("Too many switches!\n");
    const int16_t i = takeRecord("Too many switches!\n");
    Switches[i].channel = int16_t(channel);
    Switches[i].map     = int16_t(map);
    Switches[i].wall    = int16_t(wall);
    return value(kPressWall, i);
}

// Ready advances the channel at once, to the map's next value. Nothing is inserted into any chain,
// and every other message is ignored.
void HandleSwitchReady(int32_t message, int32_t, int32_t record)
{
    const SwitchRecord &s = recordOf(record);
    if ((message & kMessageMask) != kMessageReady) return;
    const int32_t n = nextOf(s);
    if (n >= 0) runlist_ChangeChannel(s.channel, n);
}

// Ready starts one timer in the main run list; the mainRecord guard keeps a timer shared by
// several sectors from starting twice. Tick counts down and fires, and a Channel message cancels a
// pending timer.
void HandleSwitchPause(int32_t message, int32_t, int32_t record)
{
    SwitchRecord &s = recordOf(record);
    switch (message & kMessageMask) {
    case kMessageReady:
        if (nextOf(s) < 0 || s.mainRecord >= 0) return;
        s.mainRecord = runlist_Insert(nMainRunList, value(kPause, indexOf(record)));
        // A time of zero or less falls back to 100 tics.
        s.countdown  = s.time > 0 ? s.time : 100;
        break;
    case kMessageTick: {
        // Post-decrement: the switch fires when the value before was 1 or less. With time 3 the
        // ticks see 3, 2 and 1, and the third tick fires.
        const int16_t before = s.countdown--;
        if (before > 1) return;
        disarm(s.mainRecord);
        runlist_ChangeChannel(s.channel, nextOf(s));
        break;
    }
    case kMessageChannel: disarm(s.mainRecord); break;
    default: break;
    }
}

void HandleSwitchStepOn(int32_t message, int32_t, int32_t record)
{
    SwitchRecord &s = recordOf(record);
    switch (message & kMessageMask) {
    // Re-armed in the sector's chain after every channel change, but only while the map has a next
    // value.
    case kMessageChannel:
        disarm(s.sectorRecord);
        if (nextOf(s) >= 0) s.sectorRecord = runlist_Insert(chainOfSector(s.sector), value(kStepOn, indexOf(record)));
        break;
    case kMessageStand: {
        const int32_t n = nextOf(s);
        // Standing does nothing when the next value equals the current one.
        if (n == RunChannels[s.channel].value) return;
        const SectorRecord &sec = sectors[s.sector];
        const WallRecord   &w   = walls[sec.firstwall];
        PlayStaticAtXYZ(nSwitchSound, w.x, w.y, sec.floorz, s.sector);
        runlist_ChangeChannel(s.channel, n);
        break;
    }
    default: break;
    }
}

// Ready arms both a main-list timer and a sector-chain record. Standing resets the countdown to
// the full time, each tick takes 4 off, and a Channel message drops both records.
void HandleSwitchNotOnPause(int32_t message, int32_t, int32_t record)
{
    SwitchRecord &s = recordOf(record);
    switch (message & kMessageMask) {
    case kMessageChannel:
        disarm(s.sectorRecord);
        disarm(s.mainRecord);
        break;
    case kMessageReady:
        if (nextOf(s) < 0 || s.mainRecord >= 0) return;
        s.mainRecord   = runlist_Insert(nMainRunList, value(kNotOnPause, indexOf(record)));
        s.countdown    = s.time;
        s.sectorRecord = runlist_Insert(chainOfSector(s.sector), value(kNotOnPause, indexOf(record)));
        break;
    case kMessageStand: s.countdown = s.time; break;
    case kMessageTick: {
        const int16_t before = s.countdown;
        s.countdown          = int16_t(s.countdown - 4);
        // Fires when the count before the tick was 4 or less. With time 12 the ticks see 12, 8 and
        // 4, so the third tick fires, as long as nothing stands on the sector.
        if (before <= 4) runlist_ChangeChannel(s.channel, nextOf(s));
        break;
    }
    default: break;
    }
}

void HandleSwitchPressSector(int32_t message, int32_t, int32_t record)
{
    SwitchRecord &s = recordOf(record);
    switch (message & kMessageMask) {
    case kMessageChannel:
        disarm(s.sectorRecord);
        if (nextOf(s) >= 0)
            s.sectorRecord = runlist_Insert(chainOfSector(s.sector), value(kPressSector, indexOf(record)));
        break;
    case kMessageUse: {
        // The low 16 bits of a Use message are the player number.
        const int32_t player = message & 0xFFFF;
        if (player >= kMaxPlayers) return;   // player numbers are 0..7
        const PlayerRecord &p = PlayerList[player];
        // With keys 0x3, both bits are needed, and a player holding 0x1 fails. With keys 0 the
        // test always passes.
        if ((p.keys & uint16_t(s.keys)) == uint16_t(s.keys)) {
            runlist_ChangeChannel(s.channel, nextOf(s));
        } else if (s.keys != 0) {
            if (p.sprite >= 0 && p.sprite < kMaxSprites) {
                const SpriteRecord &spr = sprites[p.sprite];
                PlayStaticAtXYZ(nSwitchSound, spr.x, spr.y, 0, spr.sectnum);
            }
            if (worldHooks.showMessage) worldHooks.showMessage(300, "YOU NEED THE KEY FOR THIS DOOR");
        }
        break;
    }
    default: break;
    }
}

void HandleSwitchPressWall(int32_t message, int32_t, int32_t record)
{
    SwitchRecord &s = recordOf(record);
    switch (message & kMessageMask) {
    // Unlike the sector switches, this one is armed on Ready, into the wall's chain.
    case kMessageReady:
        disarm(s.wallRecord);
        if (nextOf(s) >= 0) s.wallRecord = runlist_Insert(chainOfWall(s.wall), value(kPressWall, indexOf(record)));
        break;
    case kMessageUse: {
        const int32_t n = nextOf(s);
        // For example, with map {1, -1} at value 0, a press sets 1. Entry 1 is -1, so the switch
        // disarms.
        runlist_ChangeChannel(s.channel, n);
        // The map's entry for the value just set decides whether it can be pressed again.
        if (n < 0 || n >= 8 || LinkMaps[s.map][n] < 0) disarm(s.wallRecord);
        // The sound plays at the wall's first point.
        const WallRecord &w = walls[s.wall];
        PlayStaticAtXYZ(nSwitchSound, w.x, w.y, 0, s.sector);
        break;
    }
    default: break;
    }
}
