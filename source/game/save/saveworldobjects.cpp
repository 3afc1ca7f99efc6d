// saveworldobjects.cpp: the save records of the world objects (traps, elevators, wall faces,
// trails, energy blocks, moving sectors, slides, objects, drips, bobs, sparks, the finale and
// the per-sector tables), of the switches, and of the push blocks with the movement state.
// The file keeps each pool's records at fixed sizes; where ours are laid out differently the
// records are copied field by field into the file's layout and back.
#include <cstring>

#include "bobsdrips.h"
#include "chunks.h"
#include "elevator.h"
#include "energy.h"
#include "energytiles.h"
#include "gameglobals.h"
#include "movement.h"
#include "movesector.h"
#include "objects.h"
#include "player.h"
#include "savechecks.h"
#include "savefields.h"
#include "sectortables.h"
#include "switches.h"
#include "traps.h"
#include "world.h"

namespace {

#pragma pack(push, 1)
// Each trap takes 16 bytes in the file: its 14-byte record followed by its reload time. Save pairs
// Traps[i] with nTrapReload[i], and Load splits the pair back into the two tables.
struct TrapFile {   // the record and its reload time
    TrapRecord trap;
    int16_t    reload;
};
// The 56-byte elevator record is followed by four spare bytes, giving 60 per elevator. Save always
// writes the spare as 0, and Load drops it.
struct ElevatorFile {
    ElevatorRecord elevator;
    int32_t        spare;
};
// Each object takes 14 bytes in the file. The pair key comes from aObjectPairKey[i] and goes back
// there on load.
struct ObjectFile {   // the record and the pairing key of a breakable pair
    ObjectRecord object;
    int16_t      pairKey;
};
// The fields are copied one by one into and out of MovingSector, so its own layout can differ. The
// two spare words are written as zeros and ignored on load, for 20 bytes per sector.
struct MovingSectorFile {   // the flags go to a table of their own
    int16_t sector, trail, point, link;
    int32_t speed;
    int16_t channel, direction;
    int16_t spare[2];
};
// Holds the channel, the main record, six walls and six x/y points: 4 + 12 + 24 + 24 = 64 bytes.
// The slide's sprite and last value travel separately in SlideExtraFile.
struct SlideFile {
    int16_t channel, mainRecord;
    int16_t walls[6];
    int32_t x[6], y[6];
};
// The second per-slide record, written for every slide after all the SlideFile records. Its three
// spare words are written as zeros, for 10 bytes each.
struct SlideExtraFile {
    int16_t sprite, lastValue;
    int16_t spare[3];
};
// The 2048-byte world table: the finale's state the fixed fields leave out, the stripe phase
// of the energy wall and the level's respawn points (the player's record keeps only one).
struct WorldTableFile {
    int16_t finaleSprite, finaleToggle, finaleStage;
    int32_t finaleStageTime;
    int16_t energyTilePhase;
    int16_t respawnSprites[kMaxRespawns];
    // The spare is sized so the table fills exactly 2048 bytes after its 12 bytes of finale and
    // phase fields (3 × 2 + 4 + 2) and the respawn slots.
    uint8_t spare[2048 - 12 - 2 * kMaxRespawns];
};
// Each switch takes 22 bytes in the file: its 20-byte record and a spare word, written as 0.
struct SwitchFile {
    SwitchRecord sw;
    int16_t      spare;
};
// Three 32-bit values and two 16-bit values make 16 bytes per push block. The spare is written as
// 0.
struct PushBlockFile {
    int32_t x, y, radius;
    int16_t sprite, spare;
};
#pragma pack(pop)
// These assertions pin the file's record sizes. If a type changes size, the build fails instead of
// every later section in the stream shifting.
static_assert(sizeof(TrapRecord) == 14 && sizeof(TrapFile) == 16);
static_assert(sizeof(BobRecord) == 8);
static_assert(sizeof(Trail) == 6);
static_assert(sizeof(ElevatorFile) == 60);
static_assert(sizeof(ObjectRecord) == 12 && sizeof(ObjectFile) == 14);
static_assert(sizeof(MovingSectorFile) == 20);
static_assert(sizeof(SlideFile) == 64 && sizeof(SlideExtraFile) == 10);
static_assert(sizeof(WallFaceRecord) == 22);
static_assert(sizeof(WorldTableFile) == 2048);
static_assert(sizeof(DripRecord) == 4);
static_assert(sizeof(SwitchRecord) == 20 && sizeof(SwitchFile) == 22);
// 22528 / 22 means the switch pool holds 1024 slots. All of them are written, used or not.
static_assert(sizeof(Switches) / sizeof(Switches[0]) * sizeof(SwitchFile) == 22528 && sizeof(LinkMaps) == 8192);
static_assert(sizeof(PushBlockFile) == 16);
// The fixed parts: the world objects' 34 bytes of counts and finale values before the records,
// the switches' whole 30724, the movement values around the lists.
static_assert(sizeof nTrapCount + sizeof nElevatorCount + sizeof nWallFaceCount + sizeof nTrailPointCount +
                      sizeof nEnergyBlockCount + sizeof nMovingSectorCount + sizeof nTrailCount + sizeof nSlideCount +
                      sizeof nControlCentre + sizeof nObjectCount + sizeof nDripCount + sizeof nBobCount +
                      sizeof nFinalePitch + sizeof nSparkCount + sizeof nFinaleCounter + sizeof nFinaleStart ==
              34);
// 2 + 2 + 8192 + 1024 × 22 = 30724. This also checks that the two free counters are the 2 bytes
// each that Save and Load pass by hand.
static_assert(sizeof nLinkMapFree + sizeof nSwitchFree + sizeof LinkMaps + kMaxSwitches * sizeof(SwitchFile) == 30724);
// 4 × 2 + 4 × 4 + 2 × 2 = 28. The check holds the hard-coded 2 and 4 in MoveSectorSaver to the
// variables' real sizes.
static_assert(sizeof nNearSectorCount + sizeof nPushBlockCount + sizeof nMoveSector + sizeof nBodySpriteNext +
                      sizeof nBodySpriteCount + sizeof nMoveCeilHit + sizeof nMoveCeilZ + sizeof nMoveFloorZ +
                      sizeof nMoveFloorHit + sizeof nChunkRingPos ==
              28);
// The `count * 2` byte lengths in MoveSectorSaver rely on these 2-byte elements.
static_assert(sizeof NearSectors[0] == 2 && sizeof aBodySprites[0] == 2 && sizeof ChunkSprites[0] == 2);
// These per-sector tables are written and read whole, whatever the level's sector count.
static_assert(sizeof(SectSoundSect) == 2048 && sizeof(SectSound) == 2048 && sizeof(SectFlag) == 2048 &&
              sizeof(SectDepth) == 4096 && sizeof(SectAbove) == 4096 && sizeof(SectDamage) == 2048 &&
              sizeof(SectSpeed) == 2048 && sizeof(SectBelow) == 4096);

// ---- world objects --------------------------------------------------------------------------

class WorldObjectsSaver final : public SaveParticipant {
public:
    // The stream carries no tags, so Load must read these sections in exactly this order. The
    // order is: counts, traps, bobs, trails, trail point positions, elevators, objects, moving
    // sectors, slides, slide extras, 256 zero bytes, moving sector flags, wall faces, the world
    // table, the trail point links, drips, then the sector tables.
    void Save() override
    {
        // The eight counts go out as one 16-byte block. Load takes them back one at a time in this
        // same order.
        const int16_t counts[8] = {nTrapCount,         nElevatorCount, nWallFaceCount, nTrailPointCount,
                                   nEnergyBlockCount,  nMovingSectorCount, nTrailCount, nSlideCount};
        WriteSaveData(counts, sizeof counts);
        // The byte lengths given here match the variables' sizes, as the 34-byte assertion checks.
        WriteSaveData(&nControlCentre, 2);
        WriteSaveData(&nObjectCount, 2);
        WriteSaveData(&nDripCount, 2);
        WriteSaveData(&nBobCount, 2);
        WriteSaveData(&nFinalePitch, 2);
        WriteSaveData(&nSparkCount, 2);
        WriteSaveData(&nFinaleCounter, 2);
        WriteSaveData(&nFinaleStart, 4);
        // Only used records are written. On load, the slots past each count are rebuilt as zeros
        // or empty markers.
        for (int32_t i = 0; i < nTrapCount; i++) {
            const TrapFile f{Traps[i], nTrapReload[i]};
            WriteSaveData(&f, sizeof f);
        }
        // Bobs, trails, wall faces and drips already have the file's layout, so they go out raw,
        // count × record size bytes.
        WriteSaveData(Bobs, nBobCount * int32_t(sizeof(BobRecord)));
        WriteSaveData(Trails, nTrailCount * int32_t(sizeof(Trail)));
        // A trail point is split into columns. Here only x and y go out, as 8 bytes per point.
        // Order, next and prev follow as three separate runs after the world table; for example, 3
        // points give 24 bytes here, then 3, 6 and 6 bytes later.
        for (int32_t i = 0; i < nTrailPointCount; i++) {
            const int32_t xy[2] = {TrailPoints[i].x, TrailPoints[i].y};
            WriteSaveData(xy, 8);
        }
        for (int32_t i = 0; i < nElevatorCount; i++) {
            const ElevatorFile f{Elevators[i], 0};
            WriteSaveData(&f, sizeof f);
        }
        for (int32_t i = 0; i < nObjectCount; i++) {
            const ObjectFile f{ObjectList[i], aObjectPairKey[i]};
            WriteSaveData(&f, sizeof f);
        }
        for (int32_t i = 0; i < nMovingSectorCount; i++) {
            const MovingSector &m = MovingSectors[i];
            // Flags are left out here. They follow in their own run of 2 bytes per sector after
            // the slide tables.
            const MovingSectorFile f{m.sector, m.trail, m.point, m.link, m.speed, m.channel, m.direction, {0, 0}};
            WriteSaveData(&f, sizeof f);
        }
        for (int32_t i = 0; i < nSlideCount; i++) {
            const SlideRecord &s = Slides[i];
            // The record starts zeroed, then the wall, x and y arrays are copied in by the file's
            // sizes.
            SlideFile          f{s.channel, s.mainRecord, {}, {}, {}};
            memcpy(f.walls, s.walls, sizeof f.walls);
            memcpy(f.x, s.x, sizeof f.x);
            memcpy(f.y, s.y, sizeof f.y);
            WriteSaveData(&f, sizeof f);
        }
        // The second slide pass writes sprite and last value. Load reads it back only after all
        // the SlideFile records.
        for (int32_t i = 0; i < nSlideCount; i++) {
            const SlideExtraFile f{Slides[i].sprite, Slides[i].lastValue, {0, 0, 0}};
            WriteSaveData(&f, sizeof f);
        }
        SaveZeros(256);   // a per-slide table nothing here keeps
        // The flags of each moving sector, as 2 bytes apiece, in sector order.
        for (int32_t i = 0; i < nMovingSectorCount; i++) WriteSaveData(&MovingSectors[i].flags, 2);
        WriteSaveData(WallFaces, nWallFaceCount * int32_t(sizeof(WallFaceRecord)));
        // Value-initialised, so the table's spare bytes and any field not set below are written as
        // zeros.
        WorldTableFile table{};
        table.finaleSprite    = nFinaleSprite;
        table.finaleToggle    = nFinaleToggle;
        table.finaleStage     = nFinaleStage;
        table.finaleStageTime = nFinaleStageTime;
        table.energyTilePhase = nEnergyTilePhase;
        memcpy(table.respawnSprites, aRespawnSprites, sizeof table.respawnSprites);
        WriteSaveData(&table, sizeof table);
        // Each point's order is written as a single byte. Then all next links and all prev links
        // follow at 2 bytes each, so the three runs are nTrailPointCount, 2 × nTrailPointCount and
        // 2 × nTrailPointCount bytes long.
        for (int32_t i = 0; i < nTrailPointCount; i++) WriteSaveData(&TrailPoints[i].order, 1);
        for (int32_t i = 0; i < nTrailPointCount; i++) WriteSaveData(&TrailPoints[i].next, 2);
        for (int32_t i = 0; i < nTrailPointCount; i++) WriteSaveData(&TrailPoints[i].prev, 2);
        WriteSaveData(Drips, nDripCount * int32_t(sizeof(DripRecord)));
        // The eight sector tables end the section, each one written whole.
        WriteSaveData(SectSoundSect, sizeof SectSoundSect);
        WriteSaveData(SectSound, sizeof SectSound);
        WriteSaveData(SectFlag, sizeof SectFlag);
        WriteSaveData(SectDepth, sizeof SectDepth);
        WriteSaveData(SectAbove, sizeof SectAbove);
        WriteSaveData(SectDamage, sizeof SectDamage);
        WriteSaveData(SectSpeed, sizeof SectSpeed);
        WriteSaveData(SectBelow, sizeof SectBelow);
    }

    void Load() override
    {
        // The counts are read in the order Save wrote them, each bounded by its pool's maximum.
        // The energy block count is bounded by kMaxGameSectors and the spark count by kMaxSprites.
        // No records for those two follow in this section.
        nTrapCount         = LoadCount(kMaxTraps, "trap count");
        nElevatorCount     = LoadCount(kMaxElevators, "elevator count");
        nWallFaceCount     = LoadCount(kMaxWallFaces, "wall face count");
        nTrailPointCount   = LoadCount(kMaxTrailPoints, "trail point count");
        nEnergyBlockCount  = LoadCount(kMaxGameSectors, "energy block count");
        nMovingSectorCount = LoadCount(kMaxMovingSectors, "moving sector count");
        nTrailCount        = LoadCount(kMaxTrails, "trail count");
        nSlideCount        = LoadCount(kMaxSlides, "slide count");
        ReadSaveData(&nControlCentre, 2);
        SaveCheckSprite(nControlCentre, true, "control centre sprite");
        nObjectCount = LoadCount(kMaxObjects, "object count");
        nDripCount   = LoadCount(kMaxDrips, "drip count");
        nBobCount    = LoadCount(kMaxBobs, "bob count");
        ReadSaveData(&nFinalePitch, 2);
        nSparkCount = LoadCount(kMaxSprites, "spark count");
        ReadSaveData(&nFinaleCounter, 2);
        ReadSaveData(&nFinaleStart, 4);

        // Records past a count are free: they are left as a level reset leaves them.
        for (int32_t i = 0; i < kMaxTraps; i++) {
            // f is value-initialised, so a slot at or past nTrapCount gets an all-zero trap and a
            // zero reload time.
            TrapFile f{};
            if (i < nTrapCount) {
                // Each record is checked right after it is read and before it is stored, so a bad
                // field stops the load before the world changes. The bullet type must lie in
                // 0..16.
                ReadSaveData(&f, sizeof f);
                SaveCheckSprite(f.trap.sprite, false, "trap sprite");
                SaveCheckRange(f.trap.type, 0, 16, "trap bullet type");
                SaveCheckWall(f.trap.wall1, true, "trap wall");
                SaveCheckWall(f.trap.wall2, true, "trap wall");
                SaveCheckTile(f.trap.pic1, "trap picture");
                SaveCheckTile(f.trap.pic2, "trap picture");
            }
            // The whole pool is written back, so stale traps above the count are cleared as well.
            Traps[i] = f.trap, nTrapReload[i] = f.reload;
        }
        // The whole pool is zeroed first, and then only the saved records are read over its front.
        memset(Bobs, 0, sizeof Bobs);
        ReadSaveData(Bobs, nBobCount * int32_t(sizeof(BobRecord)));
        for (int32_t i = 0; i < nBobCount; i++) SaveCheckSector(Bobs[i].sector, false, "bob sector");
        // Free trail slots hold -1, 0, -1 rather than zeros.
        for (Trail &t : Trails) t = Trail{-1, 0, -1};
        ReadSaveData(Trails, nTrailCount * int32_t(sizeof(Trail)));
        for (int32_t i = 0; i < nTrailCount; i++) {
            // Trail ends must be -1 or a loaded point, so this check depends on nTrailPointCount
            // being read first. With 5 points, for example, -1..4 is accepted.
            SaveCheckRange(Trails[i].first, -1, nTrailPointCount - 1, "trail point");
            SaveCheckRange(Trails[i].last, -1, nTrailPointCount - 1, "trail point");
        }
        // Zeroing now matters because each point's order, next and prev arrive only after the
        // world table. Points past the count stay zero.
        memset(TrailPoints, 0, sizeof TrailPoints);
        for (int32_t i = 0; i < nTrailPointCount; i++) {
            int32_t xy[2];
            ReadSaveData(xy, 8);
            TrailPoints[i].x = xy[0], TrailPoints[i].y = xy[1];
        }
        for (int32_t i = 0; i < kMaxElevators; i++) {
            ElevatorFile f{};
            if (i < nElevatorCount) {
                ReadSaveData(&f, sizeof f);
                const ElevatorRecord &e = f.elevator;
                SaveCheckChannel(e.channel, false, "elevator channel");
                SaveCheckSector(e.sector, false, "elevator sector");
                // The current stop is held below kMaxElevatorStops even when the count is 0.
                SaveCheckRange(e.count, 0, kMaxElevatorStops, "elevator stop count");
                SaveCheckRange(e.current, 0, kMaxElevatorStops - 1, "elevator stop");
                SaveCheckRunRecord(e.run, true, "elevator run record");
                SaveCheckSprite(e.sprite, true, "elevator sprite");
            }
            // Only the record is kept; the file's spare bytes are dropped.
            Elevators[i] = f.elevator;
        }
        for (int32_t i = 0; i < kMaxObjects; i++) {
            ObjectFile f{};
            if (i < nObjectCount) {
                ReadSaveData(&f, sizeof f);
                const ObjectRecord &o = f.object;
                SaveCheckSprite(o.sprite, true, "object sprite");
                SaveCheckRunRecord(o.mainRecord, true, "object run record");
                SaveCheckSequence(o.sequence, true, "object sequence");
                // A link is accepted when it is negative or below 4096.
                SaveCheck(o.link < 0 || o.link < 4096, "object link");
            }
            ObjectList[i] = f.object, aObjectPairKey[i] = f.pairKey;
        }
        // Zeroing leaves slots past the count empty and gives every flags field zero until the
        // flags run is read further on.
        memset(MovingSectors, 0, sizeof MovingSectors);
        for (int32_t i = 0; i < nMovingSectorCount; i++) {
            MovingSectorFile f;
            ReadSaveData(&f, sizeof f);
            SaveCheckSector(f.sector, true, "moving sector");
            // The trail and point are checked against the counts read above: -1 or an existing
            // index.
            SaveCheckRange(f.trail, -1, nTrailCount - 1, "moving sector trail");
            SaveCheckRange(f.point, -1, nTrailPointCount - 1, "moving sector point");
            SaveCheckSector(f.link, true, "moving sector link");
            SaveCheckChannel(f.channel, true, "moving sector channel");
            MovingSector &m = MovingSectors[i];
            m.sector = f.sector, m.trail = f.trail, m.point = f.point, m.link = f.link;
            m.speed = f.speed, m.channel = f.channel, m.direction = f.direction;
        }
        // The whole pool is rewritten here with sprite and last value zeroed. The next loop fills
        // those two in for the saved slides.
        for (int32_t i = 0; i < kMaxSlides; i++) {
            SlideFile f{};
            if (i < nSlideCount) {
                ReadSaveData(&f, sizeof f);
                SaveCheckChannel(f.channel, false, "slide channel");
                SaveCheckRunRecord(f.mainRecord, true, "slide run record");
                // All six walls are checked, including any that a slide might not use.
                for (int16_t w : f.walls) SaveCheckWall(w, false, "slide wall");
            }
            SlideRecord &s = Slides[i];
            s.channel = f.channel, s.mainRecord = f.mainRecord, s.sprite = 0, s.lastValue = 0;
            memcpy(s.walls, f.walls, sizeof s.walls);
            memcpy(s.x, f.x, sizeof s.x);
            memcpy(s.y, f.y, sizeof s.y);
        }
        for (int32_t i = 0; i < nSlideCount; i++) {
            SlideExtraFile f;
            ReadSaveData(&f, sizeof f);
            SaveCheckSprite(f.sprite, true, "slide sprite");
            Slides[i].sprite = f.sprite, Slides[i].lastValue = f.lastValue;
        }
        // Passes over the 256 zeros that Save writes in place of the per-slide table.
        SkipSaveData(256);
        for (int32_t i = 0; i < nMovingSectorCount; i++) ReadSaveData(&MovingSectors[i].flags, 2);
        memset(WallFaces, 0, sizeof WallFaces);
        ReadSaveData(WallFaces, nWallFaceCount * int32_t(sizeof(WallFaceRecord)));
        for (int32_t i = 0; i < nWallFaceCount; i++) {
            const WallFaceRecord &w = WallFaces[i];
            SaveCheckChannel(w.channel, false, "wall face channel");
            SaveCheckWall(w.wall, false, "wall face wall");
            // Every picture slot is checked as a tile, not only the first count of them.
            SaveCheckRange(w.count, 0, 8, "wall face picture count");
            for (int16_t pic : w.pictures) SaveCheckTile(pic, "wall face picture");
        }
        // The table is read whole, and its spare bytes are ignored.
        WorldTableFile table;
        ReadSaveData(&table, sizeof table);
        SaveCheckSprite(table.finaleSprite, true, "finale sprite");
        // The stripe phase must be 0..7.
        SaveCheckRange(table.energyTilePhase, 0, 7, "energy tile phase");
        nFinaleSprite = table.finaleSprite, nFinaleToggle = table.finaleToggle, nFinaleStage = table.finaleStage;
        nFinaleStageTime = table.finaleStageTime, nEnergyTilePhase = table.energyTilePhase;
        // Every respawn slot is checked, used or not, before the table is copied over.
        for (int16_t s : table.respawnSprites) SaveCheckSprite(s, true, "respawn sprite");
        memcpy(aRespawnSprites, table.respawnSprites, sizeof aRespawnSprites);
        // All three link runs are read first, and the links are checked afterwards against the
        // point count.
        for (int32_t i = 0; i < nTrailPointCount; i++) ReadSaveData(&TrailPoints[i].order, 1);
        for (int32_t i = 0; i < nTrailPointCount; i++) ReadSaveData(&TrailPoints[i].next, 2);
        for (int32_t i = 0; i < nTrailPointCount; i++) ReadSaveData(&TrailPoints[i].prev, 2);
        for (int32_t i = 0; i < nTrailPointCount; i++) {
            SaveCheckRange(TrailPoints[i].next, -1, nTrailPointCount - 1, "trail point link");
            SaveCheckRange(TrailPoints[i].prev, -1, nTrailPointCount - 1, "trail point link");
        }
        memset(Drips, 0, sizeof Drips);
        ReadSaveData(Drips, nDripCount * int32_t(sizeof(DripRecord)));
        for (int32_t i = 0; i < nDripCount; i++) SaveCheckSprite(Drips[i].sprite, false, "drip sprite");
        ReadSaveData(SectSoundSect, sizeof SectSoundSect);
        ReadSaveData(SectSound, sizeof SectSound);
        ReadSaveData(SectFlag, sizeof SectFlag);
        ReadSaveData(SectDepth, sizeof SectDepth);
        ReadSaveData(SectAbove, sizeof SectAbove);
        ReadSaveData(SectDamage, sizeof SectDamage);
        ReadSaveData(SectSpeed, sizeof SectSpeed);
        ReadSaveData(SectBelow, sizeof SectBelow);
        // These checks run over every game sector once all eight tables are in. The flag, depth,
        // damage and speed tables are not checked.
        for (int32_t i = 0; i < kMaxGameSectors; i++) {
            SaveCheckSector(SectSoundSect[i], true, "sector sound sector");
            SaveCheckSound(SectSound[i], true, "sector sound");
            SaveCheckSector(SectAbove[i], true, "sector above");
            SaveCheckSector(SectBelow[i], true, "sector below");
        }
    }
};

// ---- switches -------------------------------------------------------------------------------

class SwitchesSaver final : public SaveParticipant {
public:
    // Every slot of the 1024-slot pool is written, so this section is always 30724 bytes.
    void Save() override
    {
        WriteSaveData(&nLinkMapFree, 2);
        WriteSaveData(&nSwitchFree, 2);
        WriteSaveData(LinkMaps, sizeof LinkMaps);
        for (const SwitchRecord &s : Switches) {
            const SwitchFile f{s, 0};
            WriteSaveData(&f, sizeof f);
        }
    }

    // Every slot is read and stored before its checks run.
    void Load() override
    {
        ReadSaveData(&nLinkMapFree, 2);
        // The free counters are checked as soon as they are read, because the slot loop uses
        // nSwitchFree. A switch's map must lie below kMaxLinkMaps.
        SaveCheckRange(nLinkMapFree, 0, kMaxLinkMaps, "link map count");
        ReadSaveData(&nSwitchFree, 2);
        SaveCheckRange(nSwitchFree, 0, kMaxSwitches, "switch count");
        // The link maps are read whole and are not checked here.
        ReadSaveData(LinkMaps, sizeof LinkMaps);
        for (int32_t i = 0; i < kMaxSwitches; i++) {
            SwitchFile f;
            ReadSaveData(&f, sizeof f);
            Switches[i] = f.sw;
            // Checks run only on slots at or above nSwitchFree. With nSwitchFree at 1000, for
            // example, slots 1000..1023 are checked.
            if (i < nSwitchFree) continue;   // free records hold nothing
            const SwitchRecord &s = f.sw;
            SaveCheckChannel(s.channel, false, "switch channel");
            SaveCheckRange(s.map, 0, kMaxLinkMaps - 1, "switch link map");
            SaveCheckRunRecord(s.mainRecord, true, "switch run record");
            SaveCheckRunRecord(s.sectorRecord, true, "switch run record");
            SaveCheckRunRecord(s.wallRecord, true, "switch run record");
            SaveCheckSector(s.sector, true, "switch sector");
            SaveCheckWall(s.wall, true, "switch wall");
        }
    }
};

// ---- moving sectors, push blocks and the movement state -------------------------------------

class MoveSectorSaver final : public SaveParticipant {
public:
    // Each count goes out ahead of its list. The body and chunk rings are written only up to their
    // current position, so the slots after it are not saved.
    void Save() override
    {
        WriteSaveData(&nNearSectorCount, 2);
        // With the 2-byte elements, 3 near sectors, for example, take 6 bytes.
        WriteSaveData(NearSectors, nNearSectorCount * 2);
        WriteSaveData(&nPushBlockCount, 2);
        for (int32_t i = 0; i < nPushBlockCount; i++) {
            const PushBlock    &b = PushBlocks[i];
            const PushBlockFile f{b.x, b.y, b.radius, b.sprite, 0};
            WriteSaveData(&f, sizeof f);
        }
        WriteSaveData(&nMoveSector, 2);
        WriteSaveData(&nBodySpriteNext, 2);
        // Only the slots before nBodySpriteNext are written, as 2 bytes each.
        WriteSaveData(aBodySprites, nBodySpriteNext * 2);
        WriteSaveData(&nBodySpriteCount, 2);
        WriteSaveData(&nMoveCeilHit, 4);
        WriteSaveData(&nMoveCeilZ, 4);
        WriteSaveData(&nMoveFloorZ, 4);
        WriteSaveData(&nMoveFloorHit, 4);
        WriteSaveData(&nChunkRingPos, 2);
        WriteSaveData(ChunkSprites, nChunkRingPos * 2);
    }

    void Load() override
    {
        // The list is zeroed before the read, so slots past the count hold 0.
        nNearSectorCount = LoadCount(kMaxNearSectors, "near sector count");
        memset(NearSectors, 0, sizeof NearSectors);
        ReadSaveData(NearSectors, nNearSectorCount * 2);
        for (int32_t i = 0; i < nNearSectorCount; i++) SaveCheckSector(NearSectors[i], true, "near sector");
        nPushBlockCount = LoadCount(kMaxPushBlocks, "push block count");
        // Zeroed first, so push blocks past the count and their spare fields end up at 0.
        memset(PushBlocks, 0, sizeof PushBlocks);
        for (int32_t i = 0; i < nPushBlockCount; i++) {
            PushBlockFile f;
            ReadSaveData(&f, sizeof f);
            SaveCheckSprite(f.sprite, true, "push block sprite");
            PushBlock &b = PushBlocks[i];
            b.x = f.x, b.y = f.y, b.radius = f.radius, b.sprite = f.sprite;
        }
        ReadSaveData(&nMoveSector, 2);
        // The move sector is checked as a sector index.
        SaveCheckSector(nMoveSector, true, "move sector");
        // The rings keep their slots up to the position; the ones after it come back empty.
        nBodySpriteNext = LoadCount(kMaxBodySprites - 1, "body sprite ring position");
        // -1 marks each body slot at or after the position, which are the slots the file does not
        // carry.
        for (int16_t &b : aBodySprites) b = -1;
        ReadSaveData(aBodySprites, nBodySpriteNext * 2);
        for (int32_t i = 0; i < nBodySpriteNext; i++) SaveCheckSprite(aBodySprites[i], true, "body sprite");
        // The count is bounded by the ring size and not by the position, so a position of 3 with a
        // count of 10, for example, is accepted.
        nBodySpriteCount = LoadCount(kMaxBodySprites, "body sprite count");
        ReadSaveData(&nMoveCeilHit, 4);
        ReadSaveData(&nMoveCeilZ, 4);
        ReadSaveData(&nMoveFloorZ, 4);
        ReadSaveData(&nMoveFloorHit, 4);
        // Like the body ring, the position may be at most one less than the ring size, and the
        // slots after it are refilled with -1.
        nChunkRingPos = LoadCount(kMaxChunkSprites - 1, "chunk ring position");
        for (int16_t &c : ChunkSprites) c = -1;
        ReadSaveData(ChunkSprites, nChunkRingPos * 2);
        for (int32_t i = 0; i < nChunkRingPos; i++) SaveCheckSprite(ChunkSprites[i], true, "chunk sprite");
    }
};

}  // namespace

// Each call allocates a new saver with new.
SaveParticipant *NewWorldObjectsSaver(void) { return new WorldObjectsSaver; }
SaveParticipant *NewSwitchesSaver(void) { return new SwitchesSaver; }
SaveParticipant *NewMoveSectorSaver(void) { return new MoveSectorSaver; }
