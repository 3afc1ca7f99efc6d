// saveview.cpp: the save record of the view and camera: the look horizons, the death fall and
// the quake of every player, the last frame's camera, the aim target, the chase view and the
// snake camera's flash.
#include "chunks.h"
#include "gameglobals.h"
#include "gamekeys.h"
#include "gameview.h"
#include "movement.h"
#include "player.h"
#include "savefields.h"

namespace {

// The array sizes are pinned so that a change of element type or player count fails the build
// instead of silently changing the saved layout.
static_assert(sizeof(nPlayerHorizonGoal) == 32 && sizeof(nPlayerDeathFall) == 16 && sizeof(nPlayerHorizon) == 32);
static_assert(sizeof(nPlayerQuake) == 16);
// The whole record: 120 bytes.
static_assert(sizeof nPlayerHorizonGoal + sizeof nPlayerDeathFall + sizeof nPlayerHorizon + sizeof nCameraX +
                      sizeof nCameraY + sizeof nCameraZ + sizeof bLandedOnFloor + sizeof nPlayerQuake +
                      sizeof nChunkCount + sizeof nAimTarget + 2 + sizeof nSnakeFlashSprite + sizeof nSnakeFlashPal ==
              120);

// Save and Load must walk the same fields in the same order and widths, because the stream carries
// no tags; a field added to one side only shifts every later record of the full save.
class ViewSaver final : public SaveParticipant {
public:
    void Save() override
    {
        WriteSaveData(nPlayerHorizonGoal, sizeof nPlayerHorizonGoal);
        WriteSaveData(nPlayerDeathFall, sizeof nPlayerDeathFall);
        WriteSaveData(nPlayerHorizon, sizeof nPlayerHorizon);
        WriteSaveData(&nCameraX, 4);
        WriteSaveData(&nCameraY, 4);
        WriteSaveData(&nCameraZ, 4);
        WriteSaveData(&bLandedOnFloor, 2);
        WriteSaveData(nPlayerQuake, sizeof nPlayerQuake);
        WriteSaveData(&nChunkCount, 2);
        WriteSaveData(&nAimTarget, 2);
        SaveInt16(bChaseCamera);
        WriteSaveData(&nSnakeFlashSprite, 2);
        WriteSaveData(&nSnakeFlashPal, 2);
    }

    void Load() override
    {
        ReadSaveData(nPlayerHorizonGoal, sizeof nPlayerHorizonGoal);
        ReadSaveData(nPlayerDeathFall, sizeof nPlayerDeathFall);
        ReadSaveData(nPlayerHorizon, sizeof nPlayerHorizon);
        ReadSaveData(&nCameraX, 4);
        ReadSaveData(&nCameraY, 4);
        ReadSaveData(&nCameraZ, 4);
        ReadSaveData(&bLandedOnFloor, 2);
        ReadSaveData(nPlayerQuake, sizeof nPlayerQuake);
        // The count is written raw but read back through LoadCount, which bounds it by
        // kMaxChunkSprites before it becomes the game's chunk count.
        nChunkCount = LoadCount(kMaxChunkSprites, "chunk count");
        ReadSaveData(&nAimTarget, 2);
        // Each sprite number is checked as soon as it is read; a failed check refuses the load,
        // and the registry then restores the state the game had before it.
        SaveCheckSprite(nAimTarget, true, "aim target");
        bChaseCamera = LoadInt16();
        ReadSaveData(&nSnakeFlashSprite, 2);
        SaveCheckSprite(nSnakeFlashSprite, true, "snake flash sprite");
        ReadSaveData(&nSnakeFlashPal, 2);
        // The range runs from -1 to 255.
        SaveCheckRange(nSnakeFlashPal, -1, 255, "snake flash palette");
    }
};

}  // namespace

SaveParticipant *NewViewSaver(void) { return new ViewSaver; }
