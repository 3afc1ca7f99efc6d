// savelighting.cpp: the save records of the lighting (flashes, flickers, glows, flows, the
// torch) and of the random generator.
#include <cstring>

#include "lighting.h"
#include "palfx.h"
#include "random.h"
#include "savefields.h"

namespace {

static_assert(sizeof(Flashes) == 12000 && sizeof(Glows) == 400 && sizeof(nFlashFreeStack) == 4000);
static_assert(sizeof(Flickers) == 800 && sizeof(Flows) == 10500 && sizeof(nFlickerPatterns) == 100);
static_assert(sizeof(randomState) == 4);
// The whole lighting record: 31824 bytes.
static_assert(sizeof nTorchState + 7 * sizeof nFlashCount + 2 * 4 + sizeof Flashes + sizeof Glows + sizeof nFlashFreeStack +
                      sizeof Flickers + 4000 + sizeof Flows + sizeof nFlickerPatterns ==
              31824);

// A flash's target: a sector's floor or ceiling, a wall or a sprite.
bool CheckFlashTarget(const FlashEntry &e)
{
    switch (e.type & ~kFlashFade) {
    case kFlashFloor:
    case kFlashCeiling: return SaveCheckSector(e.index, false, "flash sector");
    case kFlashWall: return SaveCheckWall(e.index, false, "flash wall");
    case kFlashSprite: return SaveCheckSprite(e.index, false, "flash sprite");
    default: return SaveCheck(false, "flash type");
    }
}

class LightingSaver final : public SaveParticipant {
public:
    void Save() override
    {
        WriteSaveData(&nTorchState, 2);
        const int16_t values[7] = {nFlashFreeCount, nFlashFirst, nFlashLast, nFlashCount,
                                   nFlowCount,      nFlickerCount, nGlowCount};
        WriteSaveData(values, sizeof values);
        SaveInt32(bFlickerTic);
        SaveInt32(nGlowTic);
        WriteSaveData(Flashes, sizeof Flashes);
        WriteSaveData(Glows, sizeof Glows);
        WriteSaveData(nFlashFreeStack, sizeof nFlashFreeStack);
        WriteSaveData(Flickers, sizeof Flickers);
        SaveZeros(4000);   // the flash links live in the entries themselves here
        WriteSaveData(Flows, sizeof Flows);
        WriteSaveData(nFlickerPatterns, sizeof nFlickerPatterns);
    }

    void Load() override
    {
        ReadSaveData(&nTorchState, 2);
        nFlashFreeCount = LoadCount(kMaxFlashes, "flash free count");
        ReadSaveData(&nFlashFirst, 2);
        SaveCheckRange(nFlashFirst, -1, kMaxFlashes - 1, "first flash");
        ReadSaveData(&nFlashLast, 2);
        SaveCheckRange(nFlashLast, -1, kMaxFlashes - 1, "last flash");
        nFlashCount   = LoadCount(kMaxFlashes, "flash count");
        nFlowCount    = LoadCount(kMaxFlows, "flow count");
        nFlickerCount = LoadCount(kMaxFlickers, "flicker count");
        nGlowCount    = LoadCount(kMaxGlows, "glow count");
        bFlickerTic   = int16_t(LoadInt32());
        nGlowTic      = int16_t(LoadInt32());
        ReadSaveData(Flashes, sizeof Flashes);
        ReadSaveData(Glows, sizeof Glows);
        ReadSaveData(nFlashFreeStack, sizeof nFlashFreeStack);
        ReadSaveData(Flickers, sizeof Flickers);
        SkipSaveData(4000);
        ReadSaveData(Flows, sizeof Flows);
        ReadSaveData(nFlickerPatterns, sizeof nFlickerPatterns);

        // Every entry is either on the free stack or on the active list, never both: an entry
        // handed out while still listed would close the list into a loop.
        static uint8_t active[kMaxFlashes];
        if (!CheckFreeStack(nFlashFreeStack, nFlashFreeCount, kMaxFlashes, active, "flash free stack")) return;
        SaveCheck(nFlashFreeCount + nFlashCount == kMaxFlashes, "flash counts");
        int32_t steps = 0, last = -1;
        for (int32_t e = nFlashFirst; e >= 0 && !SaveLoadRefused(); e = Flashes[e].next) {
            if (!SaveCheck(active[e] == 1, "flash list") ||
                !SaveCheckRange(Flashes[e].next, -1, kMaxFlashes - 1, "flash link"))
                return;
            active[e] = 2;   // seen: a second visit is a loop
            CheckFlashTarget(Flashes[e]);
            last = e;
            steps++;
        }
        SaveCheck(steps == nFlashCount, "flash count");
        SaveCheck(last == nFlashLast, "flash list tail");
        for (int32_t i = 0; i < nFlickerCount; i++) SaveCheckSector(Flickers[i].sector, false, "flicker sector");
        for (int32_t i = 0; i < nGlowCount; i++) SaveCheckSector(Glows[i].sector, false, "glow sector");
        for (int32_t i = 0; i < nFlowCount; i++) {
            const Flow &f = Flows[i];
            if (!SaveCheckRange(f.mode, 0, 3, "flow mode")) break;
            if (f.mode < 2) SaveCheckSector(f.index, false, "flow sector");
            else SaveCheckWall(f.index, false, "flow wall");
        }
    }
};

class RandomSaver final : public SaveParticipant {
public:
    void Save() override { WriteSaveData(&randomState, 4); }
    void Load() override
    {
        ReadSaveData(&randomState, 4);
        // The register uses 29 bits; a state of 0 would draw only zeros for ever.
        SaveCheck(randomState != 0 && randomState < (1u << 29), "random state");
    }
};

}  // namespace

SaveParticipant *NewLightingSaver(void) { return new LightingSaver; }
SaveParticipant *NewRandomSaver(void) { return new RandomSaver; }
