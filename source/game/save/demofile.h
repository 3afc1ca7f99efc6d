// demofile.h: demos. A recording is one level-start record (the local player as a game
// starts) and then one tic record per pass of the demo loop that ran tics, carrying the
// pass's tic count and the packed input those tics ran on. "DATA.VCR" comes from the command
// line; the main menu plays "DEMO.VCR" when left idle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "player.h"   // PlayerInput

#pragma pack(push, 1)
struct LevelStartRecord {
    uint8_t level;        // low byte of nNextLevel
    int16_t weaponBits;   // nPlayerWeaponBits
    int16_t weapon;       // the PlayerRecord's weapon field
    int16_t m60Clip;
    int16_t item;         // nPlayerItem
    uint8_t player[64];   // the PlayerRecord up to its angle
    int16_t lives;
};
struct DemoTicRecord {
    int32_t  pending;       // tics the record's input runs for (0..4)
    int32_t  xVelocity, yVelocity;
    int16_t  angleChange;   // 16.16 / 2^18, rounded
    uint16_t buttons;
    int16_t  aimTarget;
    uint8_t  horizon;       // whole units, rounded, low 8 bits
    int8_t   itemToUse;
    int32_t  extra1;
    uint8_t  extra2;
    uint8_t  reserved[11];
};
#pragma pack(pop)
static_assert(sizeof(LevelStartRecord) == 75 && offsetof(LevelStartRecord, player) == 9);
static_assert(offsetof(LevelStartRecord, lives) == 73);
static_assert(sizeof(DemoTicRecord) == 36 && offsetof(DemoTicRecord, angleChange) == 12);
static_assert(offsetof(DemoTicRecord, horizon) == 18 && offsetof(DemoTicRecord, extra1) == 20);
static_assert(offsetof(DemoTicRecord, extra2) == 24);

constexpr int32_t kDemoMaxPending = 4;   // a pass of the demo loop runs at most this many tics

extern int16_t bDemoRecording, bDemoPlayback;
extern FILE   *demoRecordFile;
extern int32_t hDemoFile;
// Raised when a demo ended by a key or the level-end pickup: the level loop stops and the
// game flow goes back to the main menu (and clears it).
extern int16_t bDemoQuitToMenu;

// The recording goes into the mod folder when there is one ("/" means none).
std::string DemoRecordPath(const std::string &modFolder);
void        OpenDemoFiles(int32_t record, int32_t playback, const std::string &modFolder);
// Records into an open stream; path names its file so a failed write can cut it back.
void        StartDemoRecording(FILE *file, const std::string &path);
void        CloseDemoRecordFile(void);
// Ends playback: the file is closed, the menu demo and its end request cleared.
void        StopDemoPlayback(void);

// The rounding of the stored angle change (16.16 to units of 2^18) and horizon (16.16 to
// whole units), halves away from zero.
int16_t       DemoRoundAngle(int32_t angleChange);
uint8_t       DemoRoundHorizon(int32_t horizon);
DemoTicRecord EncodeDemoTic(int32_t pending, const PlayerInput &in);
// The input a record carries; the pending count is clamped to 0..4.
void          DecodeDemoTic(const DemoTicRecord &r, PlayerInput *in, int32_t *pending);

// Writes the local player's level-start record: 1, or 0 when the write failed.
int32_t WriteLevelStartRecord(FILE *file);
// Reads a level-start record and applies it to the local player: its level, or -1 when
// the record is refused (then nothing is changed).
int32_t ReadLevelStartRecord(int32_t handle);
// One record of nPendingMoves and the local input. A failed write stops the recording, the
// file cut back to its last whole record.
void    WriteDemoTic(void);
// Loads the next record into the local input and nPendingMoves: 1, or 0 at the end of the
// data (playback then stops).
int32_t ReadDemoTic(void);

// The demo loop's recording step of one pass that is about to run nPendingMoves tics: the
// packed local input is rounded as the file stores it (the angle's remainder kept for the
// next pass), written, and the tics run on exactly what playback will read.
void    RecordDemoPass(void);
// The playback step of one pass: reads the next record (unless a key waits during the menu
// demo) and ends the demo on a key or the end request. 0 when the demo ended.
int32_t PlayDemoPass(void);

// At the start of a game, once the flow has settled the level: playback reads the level-start
// record (its level replaces nNextLevel and nCurrentLevel); a recording writes one. Both
// start the random generator afresh. A second game ends a recording. Returns nNextLevel.
int32_t DemoStartGame(void);
// The game ended (back to the menu): a recording of it is closed, playback stops.
void    DemoEndGame(void);
// The main menu's idle demo: opens "DEMO.VCR" and sets up its game; 0 when it is missing.
int32_t StartMenuDemo(void);
// Whether the level map may run between levels: its choice is never recorded, so it is
// skipped while a demo is recorded or played back.
int32_t DemoAllowsTravel(void);
// The main menu's demo runs (the level-end pickup then asks for its end).
int32_t InMenuDemo(void);
// A talking-head scene waits on its music, which no recording can reproduce: a recording
// ends where the scene starts.
void    DemoSceneStarted(void);
