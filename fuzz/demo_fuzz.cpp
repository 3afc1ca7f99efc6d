// demo_fuzz.cpp: demo files and the input-record file. The first byte chooses: 0 the input is
// a demo, read as a game start would (the level-start record) and then record by record as
// playback does; else it is an input-record file, played to its end. Whatever the bytes,
// the player stays in the ranges the game runs with, no pass runs more than 4 tics, and
// playback ends where the data does.
#include <cstring>

#include "demofile.h"
#include "fuzz_common.h"
#include "gameclock.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "inputrecord.h"
#include "levelstate.h"
#include "player.h"
#include "vfs.h"

static void checkPlayer(void)
{
    const PlayerRecord &p = PlayerList[0];
    if (p.sprite != 11 || p.playerKind != -3 || p.mainRunRecord != 7) abort();
    if (p.weapon < -2 || p.weapon > 10 || p.action < 0 || p.action > 20) abort();
    if (nPlayerItem[0] < -1 || nPlayerItem[0] > 5 || nPlayerLives[0] < 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t selector = fuzz::takeSelector(data, size);
    if (selector == 0) {
        fuzz::writeFile("DATA.VCR", data, size);
        nLocalPlayerNum = 0;
        memset(&PlayerList[0], 0, sizeof PlayerList[0]);
        PlayerList[0].sprite        = 11;
        PlayerList[0].playerKind    = -3;
        PlayerList[0].mainRunRecord = 7;
        nPlayerLives[0]             = 3;
        bMenuDemo                   = 0;
        hDemoFile                   = vfsOpenDiskPath("DATA.VCR");
        bDemoPlayback               = hDemoFile >= 0;
        nNextLevel                  = 5;
        const int32_t level = DemoStartGame();
        if (level < 0 || level > 99) abort();
        checkPlayer();
        // A refused start leaves the flow's level and ends playback.
        if (!bDemoPlayback && (hDemoFile != -1 || (size >= 1 && data[0] <= 99 && level != data[0]))) abort();
        int32_t records = 0;
        while (bDemoPlayback) {
            if (!ReadDemoTic()) break;
            if (nPendingMoves < 0 || nPendingMoves > 4) abort();
            if (++records > int32_t(size / 36) + 1) abort();   // never more records than the data holds
        }
        StopDemoPlayback();
        return 0;
    }
    fuzz::writeFile("input.rec", data, size);
    int16_t value = 0;
    if (OpenInputRecording("input.rec", &value)) {
        if (nInputRecordState != kInputRecordPlaying) abort();
        uint8_t chunk[333];
        size_t  read = 0;
        while (TransferInputRecord(chunk, int32_t(sizeof chunk))) {
            read += sizeof chunk;
            if (read > size + 2 * sizeof chunk) abort();   // the data always runs out
        }
        if (nInputRecordState != kInputRecordEnded) abort();
    }
    CloseInputRecording();
    nInputRecordState = kInputRecordClosed;
    return 0;
}
