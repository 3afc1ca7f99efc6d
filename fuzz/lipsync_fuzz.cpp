// lipsync_fuzz.cpp: the talking-head scene's lip-sync file ("LEV3.PUP"). The input is the
// file; the scene starts (with no music, so the lip sync alone paces it) and speaks tic by
// tic. Whatever the file holds, the mouth stays within its frames, the bytes left never go
// below 0 or above what was read, and a file of small offsets ends the scene.
#include <cstring>

#include "fuzz_common.h"
#include "gameglobals.h"
#include "musictrack.h"
#include "sprite.h"
#include "talkinghead.h"
#include "tiles.h"
#include "vfs.h"
#include "worldmap.h"

static int32_t noTrack(const char *, int32_t) { return -1; }
static const char *noGroup(int32_t) { return nullptr; }
static int32_t noPlay(const uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t, uint32_t)
{
    return 0;
}
static int32_t noVoice(int32_t) { return 0; }
static int32_t noPan(int32_t, int32_t, int32_t, int32_t) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    static const bool started = [] {
        worldTestReset();
        vfsAddSearchPath(".", 0);
        loadpics("none%03i.art", 1 << 20);
        musicOps = {noTrack, noGroup, noPlay, noVoice, noVoice, noPan};
        return true;
    }();
    (void)started;
    fuzz::writeFile("LEV3.PUP", data, size);
    memset(sprites, 0, sizeof(SpriteRecord) * kMaxSprites);
    sprites[0].xscale = sprites[0].yscale = 64;
    nHeadSceneSprite = 0;
    nCurrentLevel    = 3;
    nNextLevel       = -1;
    BeginTalkingHead();
    const int32_t read = size < 600 ? int32_t(size) : 600;
    if (nHeadLipBytes != read || bHeadMouthOpen != (read > 0)) abort();
    nHeadPhase = kHeadSpeaking;

    // Each switch of the mouth takes two bytes and waits for its offset: with every offset
    // below 40 (10 tics) the whole file is spoken well within the tics run here.
    bool quick = true;
    for (int32_t i = 0; i + 1 < read; i += 2) quick &= int16_t(data[i] | data[i + 1] << 8) < 40;
    for (int32_t tic = 0; tic < 4000 && nNextLevel < 0; tic++) {
        UpdateTalkingHead();
        if (nHeadLipBytes < 0 || nHeadLipBytes > read) abort();
        if (nHeadMouthFrame < 0 || nHeadMouthFrame > 2 || (bHeadMouthOpen & ~1)) abort();
    }
    if (quick && nNextLevel != 4) abort();
    return 0;
}
