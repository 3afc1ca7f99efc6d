// demofile.cpp: the demo files: opening and closing them, the two records, and the steps the
// game start and the demo loop take to write and read them.
#include "demofile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control.h"
#include "filesave.h"
#include "fileopen.h"
#include "gameclock.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "input.h"
#include "items.h"
#include "levelstate.h"
#include "localinput.h"
#include "log.h"
#include "ra.h"
#include "random.h"
#include "saveslots.h"
#include "status.h"
#include "sysprocess.h"
#include "userfiles.h"
#include "vfs.h"

int16_t bDemoRecording, bDemoPlayback;
FILE   *demoRecordFile;
int32_t hDemoFile = -1;
int16_t bDemoQuitToMenu;

namespace {

std::string recordPath;       // the recording's file, for cutting it back after a failed write
long        recordGoodBytes;  // bytes of whole records written so far
int32_t     gameRecorded;     // a level-start record went into this recording
const char *playbackName = "DATA.VCR";   // the demo being played, for messages
// A recording asked for on the command line goes into a new file beside the demo file. It
// takes the demo's name as soon as it holds its level-start record, being a demo that plays
// from then on, and every record after that lands in the demo file as it is written: a run
// that is killed or crashes leaves what it recorded where the player looks for it. Until
// then the old demo stays as it was, and a run that recorded nothing leaves it so; with no
// old demo, an empty one is made, as an emptied file would be.
FileSave    recordSave;
bool        recordSaving;

void finishSavedRecording(void)
{
    recordSaving = false;
    // Every record goes through writeRecord, which counts it once it is whole (a failed one is
    // cut off), and the file is published only after its first: no whole record, nothing.
    struct stat st;
    if (recordGoodBytes == 0 && stat(recordSave.target.c_str(), &st) == 0) {
        fileSaveAbort(&recordSave);
        logPrintf("Nothing was recorded: %s keeps the demo it held\n", recordSave.target.c_str());
        return;
    }
    if (fileSaveCommit(&recordSave) != 0)
        logPrintf("Could not save the demo %s: %s\n", recordSave.target.c_str(), strerror(recordSave.error));
}

// The recording holds its level-start record: it becomes the demo file now.
void publishRecording(void)
{
    if (!recordSaving || recordSave.published) return;
    if (fileSavePublish(&recordSave) != 0)
        logPrintf("The recording stays beside %s until it ends: %s\n", recordSave.target.c_str(), strerror(errno));
}

constexpr int32_t kNoticeTicks = 4 * 120;

// A write that failed part-way leaves the file cut back to its whole records, and the player
// is told the recording ended.
void failRecording(int error)
{
    const char *why = strerror(error ? error : EIO);
    const std::string &name = recordSaving ? recordSave.target : recordPath;
    logPrintf("Recording stopped: could not write %s: %s\n", name.empty() ? "the demo" : name.c_str(), why);
    status_ShowMessage(kNoticeTicks, "Recording stopped: %s", why);
    if (demoRecordFile) {
        __fpurge(demoRecordFile);   // what the failed write left buffered must not land at the close
        const int fd = fileno(demoRecordFile);
        if (fd >= 0 && ftruncate(fd, recordGoodBytes) != 0) { /* the path below tries again */ }
        if (recordSaving) {
            finishSavedRecording();
            recordPath.clear();
        } else {
            fclose(demoRecordFile);
        }
    }
    if (!recordPath.empty() && truncate(recordPath.c_str(), recordGoodBytes) != 0) { /* nothing more to do */ }
    demoRecordFile = nullptr;
    bDemoRecording = 0;
}

int32_t writeRecord(const void *data, size_t size)
{
    if (!demoRecordFile) return 0;
    // Flushed at once: a full disk shows up here, not at the close.
    errno = 0;
    if (fileSaveWriteCall(data, size, 1, demoRecordFile) != 1 || fflush(demoRecordFile) != 0) {
        failRecording(errno);
        return 0;
    }
    recordGoodBytes += long(size);
    return 1;
}

// A record read from the demo, the bytes it did not deliver as zeros.
int32_t readRecord(void *data, int32_t size)
{
    memset(data, 0, size_t(size));
    return hDemoFile >= 0 ? vfsRead(hDemoFile, data, size) : 0;
}

// A child forked from the program that leaves by exit() shares the recording's file; only
// the program finishes it.
void closeRecordingAtExit(void)
{
    if (sysProcessIsOwn()) CloseDemoRecordFile();
}

}  // namespace

std::string DemoRecordPath(const std::string &modFolder)
{
    if (modFolder.empty() || modFolder[0] == '/') return "DATA.VCR";
    return modFolder + "/DATA.VCR";
}

void StartDemoRecording(FILE *file, const std::string &path)
{
    demoRecordFile  = file;
    recordPath      = path;
    recordGoodBytes = 0;
    gameRecorded    = 0;
    recordSaving    = false;   // a stream of the caller's own; OpenDemoFiles marks its new file after
    bDemoRecording  = file ? 1 : 0;
}

void OpenDemoFiles(int32_t record, int32_t playback, const std::string &modFolder)
{
    if (record) {
        const std::string path = DemoRecordPath(modFolder);
        if (fileSaveBegin(&recordSave, path.c_str(), 0666) == 0) {
            StartDemoRecording(recordSave.file, recordSave.temp);
            recordSaving = true;
            // A fatal error ends the program with exit(): what was recorded is kept then too.
            static bool closeAtExit = atexit(closeRecordingAtExit) == 0;
            (void)closeAtExit;
        } else {
            logPrintf("Can't open demo file DATA.VCR for recording\n");
            logPrintf("%s: %s\n", filePathShown(path.c_str()).c_str(), strerror(recordSave.error));
        }
    }
    if (playback) {
        hDemoFile    = vfsOpenInGameDir("DATA.VCR", 0);
        playbackName = "DATA.VCR";
        if (hDemoFile < 0)
            logPrintf("Can't open demo file DATA.VCR for playback\n");
        else
            bDemoPlayback = 1;
    }
}

void CloseDemoRecordFile(void)
{
    if (recordSaving) {
        finishSavedRecording();
    } else if (demoRecordFile) {
        fclose(demoRecordFile);
    }
    demoRecordFile = nullptr;
    bDemoRecording = 0;
    recordPath.clear();
}

void StopDemoPlayback(void)
{
    if (hDemoFile >= 0) vfsClose(hDemoFile);
    hDemoFile       = -1;
    bDemoPlayback   = 0;
    bMenuDemo       = 0;
    bDemoEndRequest = 0;
}

int16_t DemoRoundAngle(int32_t angleChange)
{
    int32_t q = (angleChange >> 2) + 32768;
    if (angleChange < 0) q -= 65536;
    return int16_t(q / 65536);
}

uint8_t DemoRoundHorizon(int32_t horizon)
{
    int64_t q = int64_t(horizon) + 32768;
    if (horizon < 0) q -= 65536;
    return uint8_t(int32_t(q / 65536));
}

DemoTicRecord EncodeDemoTic(int32_t pending, const PlayerInput &in)
{
    DemoTicRecord r{};
    r.pending     = pending;
    r.xVelocity   = in.xVelocity;
    r.yVelocity   = in.yVelocity;
    r.angleChange = DemoRoundAngle(in.angleChange);
    r.buttons     = in.buttons;
    r.aimTarget   = in.aimTarget;
    r.horizon     = DemoRoundHorizon(in.horizon);
    r.itemToUse   = in.itemToUse;
    r.extra1      = in.extra1;
    r.extra2      = in.extra2;
    return r;
}

void DecodeDemoTic(const DemoTicRecord &r, PlayerInput *in, int32_t *pending)
{
    // A crafted count would run a pass for ever; a pass never runs more than 4 tics.
    *pending         = r.pending < 0 ? 0 : r.pending > kDemoMaxPending ? kDemoMaxPending : r.pending;
    in->xVelocity    = r.xVelocity;
    in->yVelocity    = r.yVelocity;
    in->angleChange  = int32_t(uint32_t(int32_t(r.angleChange)) << 18);
    in->buttons      = r.buttons;
    in->aimTarget    = r.aimTarget;
    in->horizon      = int32_t(r.horizon) << 16;
    in->itemToUse    = r.itemToUse;
    in->extra1       = r.extra1;
    in->extra2       = r.extra2;
}

namespace {

LevelStartRecord levelStartOfLocalPlayer(void)
{
    const int32_t    p = LocalPlayer();
    LevelStartRecord r{};
    r.level      = uint8_t(nNextLevel);
    r.weaponBits = nPlayerWeaponBits[p];
    r.weapon     = PlayerList[p].weapon;
    r.m60Clip    = nPlayerM60Clip[p];
    r.item       = nPlayerItem[p];
    memcpy(r.player, &PlayerList[p], sizeof r.player);
    r.lives = nPlayerLives[p];
    return r;
}

// The record goes through the shared slot buffer; what it does not carry (the player's angle,
// horizon and last position) is zero, not left over from an earlier slot.
void applyLevelStart(const LevelStartRecord &r)
{
    static_assert(sizeof r == kLevelStartRecordSize);
    uint8_t *buf = reinterpret_cast<uint8_t *>(&SlotRecordBuffer);
    memset(buf, 0, sizeof SlotRecordBuffer);
    memcpy(buf, &r, offsetof(LevelStartRecord, lives));
    SlotRecordBuffer.lives = r.lives;
    ApplySlotRecord();   // checked as a slot record first
}

}  // namespace

int32_t WriteLevelStartRecord(FILE *file)
{
    const LevelStartRecord r = levelStartOfLocalPlayer();
    if (file != demoRecordFile) return file && fwrite(&r, sizeof r, 1, file) == 1;
    if (!writeRecord(&r, sizeof r)) return 0;
    // The recorded game starts from what playback will make of the record.
    applyLevelStart(r);
    return 1;
}

int32_t ReadLevelStartRecord(int32_t handle)
{
    LevelStartRecord r;
    memset(&r, 0, sizeof r);
    if (handle < 0) return -1;
    errno = 0;
    const int32_t got = vfsRead(handle, &r, int32_t(sizeof r));
    if (got < 0) {   // a folder by the demo's name opens, but reads nothing
        const int error = errno ? errno : EIO;
        if (error == EISDIR)
            logPrintf("Demo %s is not a regular file: nothing to play\n", playbackName);
        else
            logPrintf("Demo %s could not be read: %s: nothing to play\n", playbackName, strerror(error));
        return -1;
    }
    if (got == 0) {
        logPrintf("Demo %s is empty: nothing to play\n", playbackName);
        return -1;
    }
    if (r.level > 99) {   // would end the program at once
        logPrintf("Demo %s starts on level %d, past the last level: nothing to play\n", playbackName, int32_t(r.level));
        return -1;
    }
    applyLevelStart(r);
    return r.level;
}

void WriteDemoTic(void)
{
    if (!demoRecordFile) return;
    const DemoTicRecord r = EncodeDemoTic(nPendingMoves, aPlayerInputs[LocalPlayer()]);
    writeRecord(&r, sizeof r);
}

int32_t ReadDemoTic(void)
{
    DemoTicRecord r;
    if (readRecord(&r, int32_t(sizeof r)) <= 0) {
        if (hDemoFile >= 0) vfsClose(hDemoFile);
        hDemoFile     = -1;
        bDemoPlayback = 0;
        return 0;
    }
    PlayerInput &in = aPlayerInputs[LocalPlayer()];
    int32_t      pending = 0;
    DecodeDemoTic(r, &in, &pending);
    nPendingMoves = pending;
    // Stored also where the live input path puts them: the view's aim target, and the
    // horizon the player's record carries between tics (the tic keeps it as the previous one).
    nAimTarget                      = in.aimTarget;
    RaList[LocalPlayer()].target    = in.aimTarget;
    PlayerList[LocalPlayer()].horizon = in.horizon;
    nPlayerHorizon[LocalPlayer()]     = in.horizon;
    return 1;
}

void RecordDemoPass(void)
{
    PackLocalInput();
    PlayerInput  &in    = aPlayerInputs[LocalPlayer()];
    const int32_t exact = in.angleChange;
    DemoTicRecord r     = EncodeDemoTic(nPendingMoves, in);
    int32_t       pending = 0;
    DecodeDemoTic(r, &in, &pending);
    // What the rounding took off turns the view in a later pass; the horizon is the rounded
    // one from here on, as playback will have it.
    nLocalAngleChange += exact - in.angleChange;
    PlayerList[LocalPlayer()].horizon = in.horizon;
    nPlayerHorizon[LocalPlayer()]     = in.horizon;
    writeRecord(&r, sizeof r);
}

int32_t PlayDemoPass(void)
{
    // During the menu demo a waiting key ends it before anything more is read.
    int32_t typed = bMenuDemo ? keyGetChar() : 0;
    int32_t ended = 0;
    if (!typed) {
        ended = !ReadDemoTic();
        typed = keyGetChar();
    }
    // The menu demo out of data goes back to the menu: played on, it would be a game
    // whose keys the menu demo's rules ignore, Escape included.
    if (bDemoEndRequest || typed || (ended && bMenuDemo)) {
        ClearKeyState();
        StopDemoPlayback();
        CONTROL_BindsEnabled = 0;
        bDemoQuitToMenu      = 1;
        return 0;
    }
    return 1;
}

int32_t DemoStartGame(void)
{
    if (gameRecorded) CloseDemoRecordFile();   // one game per recording
    if (bDemoPlayback) {
        InitRandom();
        const int32_t level = ReadLevelStartRecord(hDemoFile);
        if (level >= 0) {
            nCurrentLevel = nNextLevel = int16_t(level);
            nStartLevel   = int16_t(level);
            CountNetFrame();
            nStartLevel = -1;
        } else {
            StopDemoPlayback();
        }
    }
    if (bDemoRecording && !bMenuDemo) {
        InitRandom();
        if (WriteLevelStartRecord(demoRecordFile)) {
            gameRecorded = 1;
            publishRecording();
        }
    }
    return nNextLevel;
}

void DemoEndGame(void)
{
    if (gameRecorded) CloseDemoRecordFile();
    StopDemoPlayback();
}

int32_t StartMenuDemo(void)
{
    hDemoFile    = vfsOpenInGameDir("DEMO.VCR", 0);
    playbackName = "DEMO.VCR";
    if (hDemoFile < 0) return 0;
    InitRandom();   // the start value, 0x1010101
    bMenuDemo     = 1;
    bDemoPlayback = 1;
    ClearKeyState();
    return 1;
}

int32_t DemoAllowsTravel(void) { return !bDemoRecording && !bDemoPlayback; }

int32_t InMenuDemo(void) { return bMenuDemo ? 1 : 0; }

void DemoSceneStarted(void)
{
    if (bDemoRecording) CloseDemoRecordFile();
}
