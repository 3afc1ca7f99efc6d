// sequence_test.cpp: the sequence files read back through the game filesystem, the checks
// that refuse damaged files, the look-ups, the plotting into the view-sprite list (against a
// floating-point angle reference), the screen drawing and the frame sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "log.h"
#include "render_state.h"
#include "seqfile.h"
#include "sequence.h"
#include "startup.h"
#include "tempdir.h"
#include "tiles.h"
#include "vfs.h"
#include "worldmap.h"

namespace {

// Every log line lands here while a test runs, so the checks can search the text.
std::vector<std::string> gLog;
void captureLog(const char *text, int32_t) { gLog.push_back(text); }
// Death-check children send the log to stderr, where the exit check matches its message.
void logToStderr(const char *text, int32_t) { fputs(text, stderr); }

std::map<std::string, int32_t> gSounds;   // names the fake sound loader knows
// Unknown names answer -1, the same as the default loader with sound off.
int32_t fakeLoadSound(const char *name)
{
    auto it = gSounds.find(name);
    return it == gSounds.end() ? -1 : it->second;
}

// One recorded drawHudTile call, fields in its argument order.
struct HudCall {
    int32_t x, y;
    int16_t tile;
    int8_t  shade;
    uint8_t flags, palette;
};
std::vector<HudCall> gHud;
void recordHud(int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette)
{
    gHud.push_back({x, y, tile, shade, flags, palette});
}
struct SoundCall {
    int32_t kind, sound, where;   // kind 0 positioned, 1 local
};
std::vector<SoundCall> gPlayed;
// Positioned sounds record the sprite in where, local ones the pitch.
int32_t recordFX2(int32_t sound, int32_t sprite)
{
    gPlayed.push_back({0, sound, sprite});
    return 1;
}
void recordLocal(int32_t sound, int32_t pitch) { gPlayed.push_back({1, sound, pitch}); }

// Camera position, eye height, invisibility and the one sprite treated as a net player, read by
// the stubs below; -2 matches no sprite.
int32_t gCamX, gCamY, gEyeZ, gInvisible, gNetSprite = -2;
void    testCamera(int32_t *x, int32_t *y) { *x = gCamX, *y = gCamY; }
int32_t testEye(void) { return gEyeZ; }
int32_t testInvisible(void) { return gInvisible; }
int32_t testNetPlayer(int16_t sprite) { return sprite == gNetSprite; }

class Sequences : public testing::Test {
protected:
    TempDir dir;

    // Each test starts with empty sequence tables, a full-sized empty view-sprite list, the fake
    // sound loader and cleared recorders. The temporary directory is on the file search path, so
    // LoadSequence finds name.seq there.
    void SetUp() override
    {
        worldTestReset();
        maxViewSprites  = kMaxViewSprites;
        viewSpriteCount = 0;
        ResetSequences();
        SetDefaultSequenceServices();
        seqServices.loadSound = fakeLoadSound;
        gSounds.clear();
        gLog.clear();
        gHud.clear();
        gPlayed.clear();
        logSetOutput(captureLog);
        ASSERT_EQ(vfsAddSearchPath(dir.path().c_str(), 0), 0);
    }
    // Takes the directory off the search path, restores log output and default services, and
    // empties the tables for the next test.
    void TearDown() override
    {
        vfsRemoveSearchPath(dir.path().c_str());
        logSetOutput(nullptr);
        SetDefaultSequenceServices();
        ResetSequences();
    }
    // Names are given without extension; the file is written as name.seq.
    void put(const std::string &name, const std::vector<uint8_t> &bytes) { dir.write(name + ".seq", bytes); }
    bool logged(const std::string &text) const
    {
        for (const std::string &line : gLog)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// Two sequences: one of two frames (two chunks, then one mirrored), one of one frame.
SeqKitFile sampleFile(int16_t version)
{
    // The centre (10, -4) is taken off every chunk's offsets on load. Sequence 1's tile 30719 is
    // the highest the loader accepts. In all there are 2 sequences, 3 frames and 4 chunks.
    SeqKitFile f;
    f.version = version;
    f.centreX = 10;
    f.centreY = -4;
    f.sequences.push_back({7, {{kFrameBright, {{12, 0, 300, 0}, {20, 30, 301, 0}}}, {kFrameAction, {{5, -6, 302, kChunkMirrorX}}}}});
    f.sequences.push_back({-2, {{0, {{0, 0, 30719, kChunkMirrorY}}}}});
    // Only the later version carries sound names and frame refs. Frame 1 names 'boom1234' with
    // bits 0xA400 around the index, and frame 2 names 'clank'.
    if (version == kSeqVersionDS) {
        f.names = {"clank", "boom1234"};
        f.refs  = {{1, int16_t(1 | 0xA400)}, {2, 0}};
    }
    return f;
}

// The tables of loaded sequences match the description, laid out from the given totals.
void expectLoaded(const SeqKitFile &f, int32_t seq0, int32_t frame0, int32_t chunk0)
{
    // Frames and chunks are laid out in file order right after the given starting totals, so the
    // counters just walk forward.
    int32_t frame = frame0, chunk = chunk0;
    for (size_t s = 0; s < f.sequences.size(); s++) {
        const int32_t si = seq0 + int32_t(s);
        EXPECT_EQ(SeqFirstFrame[si], frame);
        EXPECT_EQ(SeqFrameCount[si], int32_t(f.sequences[s].frames.size()));
        EXPECT_EQ(SeqFlags[si], f.sequences[s].flags);
        for (const SeqKitFrame &fr : f.sequences[s].frames) {
            EXPECT_EQ(FrameFirstChunk[frame], chunk);
            EXPECT_EQ(FrameChunkCount[frame], int32_t(fr.chunks.size()));
            EXPECT_EQ(FrameFlags[frame], fr.flags);
            for (const SeqKitChunk &c : fr.chunks) {
                EXPECT_EQ(ChunkX[chunk], c.x - f.centreX);
                EXPECT_EQ(ChunkY[chunk], c.y - f.centreY);
                EXPECT_EQ(ChunkTile[chunk], c.tile);
                EXPECT_EQ(ChunkFlags[chunk], c.flags);
                chunk++;
            }
            frame++;
        }
    }
    EXPECT_EQ(nSeqTotal, seq0 + int32_t(f.sequences.size()));
    EXPECT_EQ(nFrameTotal, frame);
    EXPECT_EQ(nChunkTotal, chunk);
    // The entry just past the last sequence, and the one past the last frame, holds the running
    // total, which marks where the last one ends.
    EXPECT_EQ(SeqFirstFrame[nSeqTotal], nFrameTotal);
    EXPECT_EQ(FrameFirstChunk[nFrameTotal], nChunkTotal);
}

TEST_F(Sequences, BothVersionsRoundTripAfterEarlierFiles)
{
    gSounds = {{"clank", 5}, {"boom1234", 17}};
    // The first file takes slots from 0 and carries no sounds; the second must go after it, at
    // sequence 2, frame 3 and chunk 4.
    put("first", writeSequenceFile(sampleFile(kSeqVersionIH)));
    put("second", writeSequenceFile(sampleFile(kSeqVersionDS)));
    ASSERT_EQ(LoadSequence("first"), 2);
    expectLoaded(sampleFile(kSeqVersionIH), 0, 0, 0);
    for (int32_t f = 0; f < 3; f++) EXPECT_EQ(FrameSound[f], -1);

    ASSERT_EQ(LoadSequence("second"), 2);
    expectLoaded(sampleFile(kSeqVersionDS), 2, 3, 4);
    // The frame refs count from the file's first frame; bits 9..15 stay around the number.
    EXPECT_EQ(uint16_t(FrameSound[3 + 1]), uint16_t(17 | 0xA400));
    // Frame 2 of the second file names 'clank', loaded as 5; frame 0 has no ref.
    EXPECT_EQ(FrameSound[3 + 2], 5);
    EXPECT_EQ(FrameSound[3 + 0], -1);
    // Sequence 2, frame 1 is global frame 3 + 1.
    EXPECT_EQ(GetFrameSound(2, 1), int16_t(17 | 0xA400));
}

TEST_F(Sequences, SoundsStayUnsetWhileSoundIsOff)
{
    SetDefaultSequenceServices();   // the loader answers -1, as with sound off
    put("s", writeSequenceFile(sampleFile(kSeqVersionDS)));
    ASSERT_EQ(LoadSequence("s"), 2);
    for (int32_t f = 0; f < nFrameTotal; f++) EXPECT_EQ(FrameSound[f], -1) << f;
}

// Dropping the names and refs must leave every table, end entries included, the same as the first
// version produces.
TEST_F(Sequences, VersionTwoWithoutSoundsLoadsLikeVersionOne)
{
    SeqKitFile ds = sampleFile(kSeqVersionDS);
    ds.names.clear();
    ds.refs.clear();
    put("v1", writeSequenceFile(sampleFile(kSeqVersionIH)));
    put("v2", writeSequenceFile(ds));

    // Copies every table up to and including its end entry; the chunk tables have none.
    auto snapshot = [] {
        std::vector<int16_t> all;
        for (const int16_t *table : {SeqFirstFrame, SeqFrameCount, SeqFlags})
            all.insert(all.end(), table, table + nSeqTotal + 1);
        for (const int16_t *table : {FrameFirstChunk, FrameChunkCount, FrameFlags, FrameSound})
            all.insert(all.end(), table, table + nFrameTotal + 1);
        for (const int16_t *table : {ChunkX, ChunkY, ChunkTile, ChunkFlags}) all.insert(all.end(), table, table + nChunkTotal);
        return all;
    };
    ASSERT_EQ(LoadSequence("v1"), 2);
    const std::vector<int16_t> one = snapshot();
    // A reset between the loads puts both files at slot 0.
    ResetSequences();
    ASSERT_EQ(LoadSequence("v2"), 2);
    EXPECT_EQ(snapshot(), one);
}

// Every damaged form is reported and leaves the totals and the tables' end entries alone.
TEST_F(Sequences, DamagedFilesAreRefusedWithoutAdvancingTheTotals)
{
    gSounds = {{"clank", 5}, {"boom1234", 17}};
    put("good", writeSequenceFile(sampleFile(kSeqVersionDS)));
    // The good file holds slots from 0. Each refused load must leave the totals at 2, 3 and 4,
    // which expectLoaded with starts 0, 0, 0 checks.
    ASSERT_EQ(LoadSequence("good"), 2);

    struct Case {
        const char *what;
        void (*damage)(SeqKitRaw &);
        const char *message;
    };
    // Each case breaks one field. 0x4850 is refused as a version. Sequence 1 starting at frame 2
    // with 2 frames reaches past the three frames. Chunk 4 is past the four chunks, 30720 is one
    // past the highest tile, and frame 3 is past the frames.
    const Case cases[] = {
        {"version", [](SeqKitRaw &r) { r.version = 0x4850; }, "Unsupported sequence version!\n"},
        {"frames past the file", [](SeqKitRaw &r) { r.frameCount[1] = 2; }, "frames lie outside"},
        {"negative first frame", [](SeqKitRaw &r) { r.firstFrame[0] = -1; }, "frames lie outside"},
        {"negative frame count", [](SeqKitRaw &r) { r.frameCount[0] = -1; }, "frames lie outside"},
        {"chunks past the file", [](SeqKitRaw &r) { r.firstChunk[2] = 4; }, "chunks lie outside"},
        {"negative chunk count", [](SeqKitRaw &r) { r.chunkCount[1] = -3; }, "chunks lie outside"},
        {"tile too high", [](SeqKitRaw &r) { r.tile[2] = 30720; }, "tile is out of range"},
        {"tile negative", [](SeqKitRaw &r) { r.tile[0] = -5; }, "tile is out of range"},
        {"ref frame past the file", [](SeqKitRaw &r) { r.refs[0].frame = 3; }, "refers to a frame outside"},
        {"ref frame negative", [](SeqKitRaw &r) { r.refs[0].frame = -1; }, "refers to a frame outside"},
    };
    for (const Case &c : cases) {
        // A fresh layout for every case, so only one field is wrong at a time.
        SeqKitRaw raw = seqKitLayout(sampleFile(kSeqVersionDS));
        c.damage(raw);
        put("bad", writeSequenceFile(raw));
        gLog.clear();
        EXPECT_EQ(LoadSequence("bad"), 0) << c.what;
        EXPECT_TRUE(logged(c.message)) << c.what;
        expectLoaded(sampleFile(kSeqVersionDS), 0, 0, 0);
    }

    // Negative counts, patched into the bytes: the sequence, frame, chunk, name and ref counts.
    const std::vector<uint8_t> good = writeSequenceFile(sampleFile(kSeqVersionDS));
    // The count offsets follow from 2-byte fields. The sequence count is at 6, and three 2-entry
    // arrays follow, so frames start at 20. Three 3-entry arrays put chunks at 40, four 4-entry
    // arrays put names at 74, and two 8-byte names put refs at 92.
    const size_t seqAt = 6, frameAt = seqAt + 2 + 3 * 2 * 2, chunkAt = frameAt + 2 + 3 * 2 * 3;
    const size_t nameAt = chunkAt + 2 + 4 * 2 * 4, refAt = nameAt + 2 + 2 * 8;
    const struct {
        size_t      at;
        const char *message;
    } negatives[] = {{seqAt, "Invalid sequence count!\n"}, {frameAt, "Invalid frame count!\n"},
                     {chunkAt, "Invalid chunk count!\n"}, {nameAt, "sound name count is negative"},
                     {refAt, "frame sound count is negative"}};
    for (const auto &n : negatives) {
        std::vector<uint8_t> bytes = good;
        // Bytes 0xFE, 0xFF make the 16-bit count negative in either byte order, -2 when read low
        // byte first.
        bytes[n.at] = 0xFE, bytes[n.at + 1] = 0xFF;
        put("neg", bytes);
        gLog.clear();
        EXPECT_EQ(LoadSequence("neg"), 0) << n.message;
        EXPECT_TRUE(logged(n.message)) << n.message;
    }

    // Every cut of the file short of its end.
    for (size_t cut = 0; cut < good.size(); cut++) {
        // No prefix of a good file may load, down to the empty one.
        put("cut", std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        EXPECT_EQ(LoadSequence("cut"), 0) << cut;
    }
    gLog.clear();
    EXPECT_EQ(LoadSequence("absent"), 0);
    EXPECT_TRUE(logged("Unable to open 'absent.seq'!\n"));
    expectLoaded(sampleFile(kSeqVersionDS), 0, 0, 0);
    // The next good file still goes where the first one ended.
    ASSERT_EQ(LoadSequence("good"), 2);
    expectLoaded(sampleFile(kSeqVersionDS), 2, 3, 4);
}

// Running out of table room, or a file of no sequences or frames, ends the game.
// A frame sound whose name index lies past the file's names is skipped and logged; the file
// still loads whole, with its other frame sounds.
TEST_F(Sequences, FrameSoundNamingNoSoundIsSkippedAlone)
{
    // A name index is read with its flag bits taken off. Index 2 is past the two names and is
    // skipped, as are both refs when there are no names, and 0xA400 | 2 still counts as index 2.
    // The other ref still loads, so frame 2 gets 'clank' as 5.
    gSounds = {{"clank", 5}, {"boom1234", 17}};
    struct Case {
        const char *what;
        void (*damage)(SeqKitRaw &);
        int16_t     want[3];   // the file's three frame sounds
        int32_t     skipped;
    };
    const Case cases[] = {
        {"ref name missing", [](SeqKitRaw &r) { r.refs[1].value = 2; }, {-1, int16_t(17 | 0xA400), -1}, 1},
        {"ref without names", [](SeqKitRaw &r) { r.names.clear(); }, {-1, -1, -1}, 2},
        {"flag bits around a missing name", [](SeqKitRaw &r) { r.refs[0].value = int16_t(0xA400 | 2); }, {-1, -1, 5}, 1},
    };
    for (const Case &c : cases) {
        ResetSequences();
        SeqKitRaw raw = seqKitLayout(sampleFile(kSeqVersionDS));
        c.damage(raw);
        put("bad", writeSequenceFile(raw));
        gLog.clear();
        // The file still counts as loaded with both sequences, and its tables match the undamaged
        // layout.
        EXPECT_EQ(LoadSequence("bad"), 2) << c.what;
        expectLoaded(sampleFile(kSeqVersionDS), 0, 0, 0);
        for (int32_t f = 0; f < 3; f++) EXPECT_EQ(FrameSound[f], c.want[f]) << c.what << " frame " << f;
        // Skipped refs are counted from log lines that name the file and say skipped.
        int32_t lines = 0;
        for (const std::string &line : gLog)
            if (line.find("bad.seq") != std::string::npos && line.find("skipped") != std::string::npos) lines++;
        EXPECT_EQ(lines, c.skipped) << c.what;
    }
}

// Totals are preset just under the limits. 4094 + 2 sequences reaches 4096, 17997 + 3 frames
// reaches 18000 and 20996 + 4 chunks reaches 21000, each fatal. A file with no sequences, or one
// with no frames, is fatal on its own.
TEST_F(Sequences, CapacityFatals)
{
    SeqKitFile noFrames = sampleFile(kSeqVersionIH);
    for (SeqKitSequence &s : noFrames.sequences) s.frames.clear();
    SeqKitRaw noFramesRaw = seqKitLayout(noFrames);
    // The layout still lists two sequences, each with zero frames.
    noFramesRaw.frameCount = {0, 0};
    put("good", writeSequenceFile(sampleFile(kSeqVersionIH)));
    put("noseq", writeSequenceFile(SeqKitFile{}));
    put("noframes", writeSequenceFile(noFramesRaw));

    const struct {
        const char *file;
        int16_t     seqTotal, frameTotal, chunkTotal;
        const char *message;
    } cases[] = {
        {"noseq", 0, 0, 0, "Not enough sequences available!  Increase array!\n"},
        {"good", 4094, 0, 0, "Not enough sequences available!  Increase array!\n"},
        {"noframes", 0, 0, 0, "Not enough frames available!  Increase FRAMEMAX!\n"},
        {"good", 0, 17997, 0, "Not enough frames available!  Increase FRAMEMAX!\n"},
        {"good", 0, 0, 20996, "Not enough chunks available!  Increase CHUNKMAX!\n"},
    };
    for (const auto &c : cases) {
        // Everything runs inside the death-check child, so presetting the totals there leaves this
        // process's tables as they were.
        auto load = [&c] {
            logSetOutput(logToStderr);
            nSeqTotal   = c.seqTotal;
            nFrameTotal = c.frameTotal;
            nChunkTotal = c.chunkTotal;
            LoadSequence(c.file);
        };
        EXPECT_EXIT(load(), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), c.message) << c.file << " " << c.seqTotal;
    }
    // One short of each limit still loads.
    nSeqTotal = 4093, nFrameTotal = 17996, nChunkTotal = 20995;
    // 4093 + 2 = 4095, 17996 + 3 = 17999 and 20995 + 4 = 20999 are all accepted.
    EXPECT_EQ(LoadSequence("good"), 2);
    EXPECT_EQ(nSeqTotal, 4095);
    EXPECT_EQ(nFrameTotal, 17999);
    EXPECT_EQ(nChunkTotal, 20999);
}

TEST_F(Sequences, GameSetGroupsAndCachedValues)
{
    SeqSetOptions options;
    // Font sequence 0 gets five frames, and frame 2 of Joe's sequence 3 gets the sound 'jon_walk'
    // with bits 0x0600.
    options.sequenceFrames[{kSeqFont2, 0}] = 5;
    options.frames.push_back({kSeqJoe, 3, 2, kFrameAction, "jon_walk", int16_t(0x0600)});
    const std::vector<SeqSetFile> set = writeGameSequenceSet(options);
    for (const SeqSetFile &f : set)
        if (f.name != "pistol.seq") dir.write(f.name, f.bytes);   // one group missing
    gSounds = {{"jon_walk", 42}};

    // The shadow, fire-puff and font tiles the cached values come from get sizes and offsets.
    const int16_t shadowTile = set[kSeqShadow].description.sequences[0].frames[0].chunks[0].tile;
    const int16_t poofTile   = set[kSeqFirepoof].description.sequences[0].frames[0].chunks[0].tile;
    const int16_t fontTile   = set[kSeqFont2].description.sequences[0].frames[0].chunks[0].tile;
    tileSizes[shadowTile] = {48, 16};
    tileSizes[poofTile]   = {20, 37};
    // All six font tiles get offsets 3 and -2. Loading clears only as many as font sequence 0 has
    // frames, five, so the sixth keeps its 3.
    for (int32_t i = 0; i < 6; i++) tileAnims[fontTile + i] = {0, 3, -2, 0, 0, 0};

    // Every group is loaded in order; the group whose file was not written is logged and skipped.
    LoadSequences();
    EXPECT_TRUE(logged("Error loading 'pistol'\n"));
    int32_t base = 0;
    // Each group's base is the total before it. Group 2, never loaded, adds nothing, so group 3
    // starts at the same base.
    for (int16_t g = 0; g < kSequenceGroups; g++) {
        EXPECT_EQ(SeqBaseOfGroup[g], base) << SeqNames[g];
        if (g != 2) base += gameSequenceGroupSize(g);
    }
    EXPECT_EQ(nSeqTotal, base);
    EXPECT_LT(nSeqTotal, kMaxSequences);
    // A missing group's first sequence is the next group's.
    EXPECT_EQ(GetSeqPicnum(2, 0, 0), GetSeqPicnum(3, 0, 0));

    EXPECT_EQ(nShadowTile, shadowTile);
    EXPECT_EQ(nShadowWidth, 48);
    EXPECT_EQ(nFirepoofHeight, 37);
    EXPECT_EQ(nBackgroundTile, set[kSeqBackgrnd].description.sequences[0].frames[0].chunks[0].tile);
    EXPECT_EQ(nFont2FirstTile, fontTile);
    EXPECT_EQ(nWeaponOverlayFirstFrame, SeqFirstFrame[SeqBaseOfGroup[kSeqFlamer] + 3]);
    EXPECT_EQ(nWeaponOverlayFrames, 4);
    EXPECT_EQ(nWeaponOverlayFrame, 0);
    // The font's glyph offsets are cleared, as many as its first sequence has frames.
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(tileAnims[fontTile + i].xOffset | tileAnims[fontTile + i].yOffset, 0) << i;
    EXPECT_EQ(tileAnims[fontTile + 5].xOffset, 3);
    // The shared tile tables are put back, so later tests see no sizes or offsets.
    tileAnims[fontTile + 5] = {};
    tileSizes[shadowTile] = tileSizes[poofTile] = {0, 0};

    // Joe's sequence 3 as a global number, counted from the group's base.
    const int16_t walk = int16_t(SeqBaseOfGroup[kSeqJoe] + 3);
    EXPECT_EQ(GetFrameFlags(walk, 2), kFrameAction);
    EXPECT_EQ(GetFrameSound(walk, 2), 42 | 0x0600);
    EXPECT_EQ(GetFrameSound(walk, 1), -1);
}

TEST_F(Sequences, LookupsOutsideTheLoadedRange)
{
    put("s", writeSequenceFile(sampleFile(kSeqVersionIH)));
    SeqKitFile empty;
    empty.sequences.push_back({0, {{0, {}}}});   // one frame without chunks
    put("e", writeSequenceFile(empty));
    // Group 0 starts at sequence 0 with the two sample sequences; group 1 starts at 2 and holds
    // only the chunkless one.
    SeqBaseOfGroup[0] = 0;
    ASSERT_EQ(LoadSequence("s"), 2);
    SeqBaseOfGroup[1] = nSeqTotal;
    ASSERT_EQ(LoadSequence("e"), 1);
    // A sound set by hand on global frame 0 is read back as sequence 0, frame 0.
    FrameSound[0] = 9;

    EXPECT_EQ(GetSeqPicnum(0, 0, 1), 302);
    EXPECT_EQ(GetSeqPicnum(0, 1, 0), 30719);
    EXPECT_EQ(GetFrameFlags(0, 0), kFrameBright);
    EXPECT_EQ(GetFrameSound(0, 0), 9);
    EXPECT_EQ(GetSeqFrameCount(0), 2);
    struct Case {
        int16_t group, seq, frame;
    };
    // All of these read 0: frames past the count or negative, sequences past the total or
    // negative, groups -1 and 78, and a frame without chunks. Only the group 0 cases are also
    // looked up by global number.
    const Case outside[] = {{0, 0, 2}, {0, 0, -1}, {0, 3, 0}, {0, -1, 0}, {-1, 0, 0}, {78, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (const Case &c : outside) {
        EXPECT_EQ(GetSeqPicnum(c.group, c.seq, c.frame), 0) << c.group << " " << c.seq << " " << c.frame;
        if (c.group == 0) {
            EXPECT_EQ(GetFrameFlags(c.seq, c.frame), 0);
            EXPECT_EQ(GetFrameSound(c.seq, c.frame), -1);
            EXPECT_EQ(GetFramePicnum(c.seq, c.frame), 0);
        }
    }
    EXPECT_EQ(GetSeqFrameCount(3), 0);
    EXPECT_EQ(GetSeqFrameCount(-1), 0);
    // 4095 lies past the three loaded sequences.
    EXPECT_EQ(GetSeqFrameCount(4095), 0);
}

// --- plotting ------------------------------------------------------------------------------

class Plotting : public Sequences {
protected:
    int16_t sector = 0;

    // A square room floored at 8192, every seqServices hook pointed at the stubs, and eight
    // sequences, one per view, loaded at 0 to 7.
    void SetUp() override
    {
        Sequences::SetUp();
        sector = buildSquareRoom();
        sectors[sector].floorz = 8192;
        seqServices.cameraXY = testCamera;
        seqServices.localEyeZ = testEye;
        seqServices.drawHudTile = recordHud;
        seqServices.playFX2 = recordFX2;
        seqServices.playLocalSound = recordLocal;
        seqServices.localPlayerInvisible = testInvisible;
        seqServices.isNetPlayerSprite = testNetPlayer;
        gEyeZ = 0, gInvisible = 0, gNetSprite = -2;
        // Eight views; view d's frame 0 has chunk tiles 1000 + 10 d and 1001 + 10 d, frame 1 one
        // mirrored chunk. View 0's frame 0 is bright.
        SeqKitFile f;
        for (int16_t d = 0; d < 8; d++) {
            SeqKitSequence s;
            s.frames.push_back({int16_t(d == 0 ? kFrameBright : 0), {{3, 4, int16_t(1000 + 10 * d), 0}, {-7, 9, int16_t(1001 + 10 * d), 0}}});
            s.frames.push_back({0, {{6, -2, int16_t(1002 + 10 * d), kChunkMirrorX}}});
            f.sequences.push_back(s);
        }
        put("views", writeSequenceFile(f));
        ASSERT_EQ(LoadSequence("views"), 8);
        // Shadow tile 77 has width 16. Views 0 and 4 have a 32 × 40 first tile, which sets the
        // shadow's size.
        nShadowTile = 77;
        nShadowWidth = 16;
        tileSizes[1000] = tileSizes[1040] = {32, 40};
    }
    void TearDown() override
    {
        // Clears the two tile sizes set above.
        tileSizes[1000] = tileSizes[1040] = {0, 0};
        Sequences::TearDown();
    }
    // Appends one view sprite with set shade, palette, scales, owner and sector, so the copies
    // made from it can be checked field by field.
    SpriteRecord &addView(int32_t x, int32_t y, int16_t ang, uint16_t flags = 0)
    {
        SpriteRecord &v = viewSprites[viewSpriteCount++];
        v = SpriteRecord{};
        v.x = x, v.y = y, v.z = 4096, v.ang = ang, v.flags = flags;
        v.sectnum = sector, v.owner = 12, v.shade = 10, v.pal = 3, v.xscale = 40, v.yscale = 50;
        return v;
    }
};

// The view chosen matches a floating-point angle from the sprite to the camera.
TEST_F(Plotting, ViewFollowsTheCameraDirection)
{
    // The reference takes the angle to the camera in 2048ths of a turn and picks view floor((ang -
    // toCamera + 128) / 256) & 7. The camera angles sit half a step off 64 even steps, so rounding
    // never decides the view.
    const double pi = std::acos(-1.0);
    for (int32_t a = 0; a < 64; a++) {
        const double t = (a + 0.5) * 2 * pi / 64;   // well off the views' boundaries
        gCamX = int32_t(std::lround(50 + 5000 * std::cos(t)));
        gCamY = int32_t(std::lround(50 + 5000 * std::sin(t)));
        for (int16_t ang : {0, 320, 1024, 1984}) {
            viewSpriteCount = 0;
            addView(50, 50, ang);
            const double toCamera = std::atan2(gCamY - 50.0, gCamX - 50.0) * 1024 / pi;
            const int32_t want = int32_t(std::floor((ang - toCamera + 128) / 256)) & 7;
            // The plotted sequence is the given one plus the view. The return value is its first
            // chunk's tile, which also becomes the first added view sprite.
            EXPECT_EQ(PlotSequence(0, 0, 0, 0), 1000 + 10 * want) << a << " " << ang;
            EXPECT_EQ(viewSprites[1].picnum, 1000 + 10 * want);
        }
    }
    // Seen from behind: the camera behind a sprite facing +x plots view 4.
    viewSpriteCount = 0;
    // The camera at x -1000 gives toCamera 1024, so ang 0 yields floor(-896 / 256) = -4, and -4 &
    // 7 = 4.
    gCamX = -1000, gCamY = 50;
    addView(50, 50, 0);
    EXPECT_EQ(PlotSequence(0, 0, 0, 0), 1040);
    EXPECT_EQ(viewSprites[1].shade, 10 - 100);   // bright as the first view's frame is
    // Flag 1: always the first view.
    viewSpriteCount = 0;
    addView(50, 50, 0);
    EXPECT_EQ(PlotSequence(0, 0, 0, kPlotOneView), 1000);
}

TEST_F(Plotting, ChunksBecomeViewSprites)
{
    gCamX = 5000, gCamY = 50;   // in front: view 0
    gEyeZ = 9000;               // below the floor: no shadow
    // The source's flag 0x0001 carries over to each chunk, with 0x80 added.
    addView(50, 50, 0, 0x0001);
    viewSprites[0].z = 2048;
    EXPECT_EQ(PlotSequence(0, 0, 0, 0), 1000);
    ASSERT_EQ(viewSpriteCount, 3);
    for (int32_t i = 1; i < 3; i++) {
        const SpriteRecord &t = viewSprites[i];
        EXPECT_EQ(t.x, 50);
        EXPECT_EQ(t.z, 2048);
        EXPECT_EQ(t.pal, 3);
        EXPECT_EQ(t.xscale, 40);
        EXPECT_EQ(t.yscale, 50);
        EXPECT_EQ(t.owner, 12);
        EXPECT_EQ(t.sectnum, sector);
        EXPECT_EQ(t.shade, 10 - 100);   // a bright frame
        EXPECT_EQ(t.flags, 0x81);
    }
    // Statnums count down from 100 plus the chunk count: 102, then 101.
    EXPECT_EQ(viewSprites[1].statnum, 102);
    EXPECT_EQ(viewSprites[2].statnum, 101);
    // Offsets are the chunk's offsets negated: (3, 4) becomes (-3, -4) and (-7, 9) becomes (7,
    // -9).
    EXPECT_EQ(viewSprites[1].xoffset, -3);
    EXPECT_EQ(viewSprites[1].yoffset, -4);
    EXPECT_EQ(viewSprites[2].xoffset, 7);
    EXPECT_EQ(viewSprites[2].yoffset, -9);
    EXPECT_EQ(viewSprites[0].owner, -1);   // the source sprite is not drawn itself
    EXPECT_EQ(viewSprites[0].flags & 0x80, 0x80);

    // A mirrored chunk keeps its x offset and flips the sprite; low priority counts from -3.
    viewSpriteCount = 0;
    addView(50, 50, 0);
    // The low-priority base is -3, so the one chunk gets -3 + 1 = -2. The mirror flips y from -2
    // to 2 and adds 0x04 beside 0x80. The frame is not bright, so the shade stays 10.
    EXPECT_EQ(PlotSequence(0, 0, 1, kPlotLowPriority), 1002);
    ASSERT_EQ(viewSpriteCount, 2);
    EXPECT_EQ(viewSprites[1].xoffset, 6);
    EXPECT_EQ(viewSprites[1].yoffset, 2);
    EXPECT_EQ(viewSprites[1].flags, 0x84);
    EXPECT_EQ(viewSprites[1].statnum, -2);
    EXPECT_EQ(viewSprites[1].shade, 10);

    // Outside the loaded sequences nothing is added.
    viewSpriteCount = 0;
    addView(50, 50, 0);
    EXPECT_EQ(PlotSequence(0, 0, 2, 0), 0);
    gCamX = -1000;                             // from behind: view 4
    // Sequence 3 seen from behind is 3 + 4 = 7, whose first tile is 1000 + 70.
    EXPECT_EQ(PlotSequence(0, 3, 0, 0), 1070);
    viewSpriteCount = 1;
    EXPECT_EQ(PlotSequence(0, 5, 0, 0), 0);    // 5 is loaded, 5 + 4 is not
    EXPECT_EQ(viewSpriteCount, 1);
}

TEST_F(Plotting, ShadowOnTheFloor)
{
    gCamX = 5000, gCamY = 50;
    struct Case {
        uint16_t flags;
        int32_t  eyeZ, netSprite, shadowWidth;
        bool     shadow;
    };
    // A shadow needs four things: flag 0x0001 or 0x0100 on the sprite, an eye above the floor at
    // 8192, an owner other than the net-player sprite (12 here), and a non-zero shadow width. Each
    // failing case breaks one of these.
    const Case cases[] = {
        {0x0001, 0, -2, 16, true},       {0x0100, 8191, -2, 16, true},  {0x0000, 0, -2, 16, false},
        {0x0001, 8192, -2, 16, false},   {0x0001, 0, 12, 16, false},    {0x0001, 0, -2, 0, false},
    };
    for (const Case &c : cases) {
        viewSpriteCount = 0;
        gEyeZ = c.eyeZ, gNetSprite = c.netSprite, nShadowWidth = int16_t(c.shadowWidth);
        SpriteRecord &v = addView(50, 50, 0, c.flags);
        // Three units of 1024 above the floor.
        v.z = 8192 - 3 * 1024;
        EXPECT_EQ(PlotSequence(0, 0, 0, 0), 1000);
        EXPECT_EQ(viewSpriteCount, 3);
        // The source sprite itself becomes the shadow, laid at floor + 1. Its scale is tile width
        // × 32 / shadow width, less the height in 1024s: 32 × 32 / 16 - 3 = 61.
        if (c.shadow) {
            EXPECT_EQ(v.picnum, 77);
            EXPECT_EQ(v.flags, 34);
            EXPECT_EQ(v.z, 8193);
            EXPECT_EQ(v.xscale, 32 * 32 / 16 - 3);   // frame's first tile is 32 wide
            EXPECT_EQ(v.yscale, v.xscale);
            EXPECT_EQ(v.statnum, -3);
            EXPECT_EQ(v.pal, 0);
            EXPECT_EQ(v.owner, 12);
        } else {
            EXPECT_EQ(v.owner, -1) << c.flags << " " << c.eyeZ;
            EXPECT_NE(v.picnum, 77);
        }
    }
    // High above the floor the shadow shrinks to 1 and no less.
    viewSpriteCount = 0;
    gNetSprite = -2, gEyeZ = 0, nShadowWidth = 16;
    SpriteRecord &v = addView(50, 50, 0, 1);
    // 200 units up would give 64 - 200; the scale is held at 1.
    v.z = 8192 - 200 * 1024;
    PlotSequence(0, 0, 0, 0);
    EXPECT_EQ(v.xscale, 1);
}

TEST_F(Plotting, FullViewSpriteListDropsChunks)
{
    gCamX = 5000, gCamY = 50;
    gEyeZ = 9000;
    for (int32_t i = 0; i < 3; i++) {
        viewSpriteCount = 0;
        addView(50, 50, 0);
        // The list starts i slots short of full. With no room nothing is written and the last
        // entry is untouched; with one slot only the first chunk, tile 1000, fits; with two both
        // do.
        viewSpriteCount = maxViewSprites - i;
        const SpriteRecord guard = viewSprites[viewSpriteCount - 1];
        EXPECT_EQ(PlotSequence(0, 0, 0, 0), 1000);
        EXPECT_EQ(viewSpriteCount, std::min(maxViewSprites, maxViewSprites - i + 2));
        if (i == 1) {
            EXPECT_EQ(viewSprites[maxViewSprites - 1].picnum, 1000);
        }
        if (i == 0) {
            EXPECT_EQ(memcmp(&viewSprites[maxViewSprites - 1], &guard, sizeof guard), 0);
        }
    }
}

TEST_F(Plotting, DirectionalPlotUsesOneChunkOnTheSpriteItself)
{
    struct Case {
        int32_t  camX, camY;
        int16_t  ang;
        int32_t  view;
        uint16_t flagsIn, flagsOut;
    };
    // d = (ang - toCamera + 640) >> 8.
    const Case cases[] = {
        {5000, 50, 0, 2, 0x0018, 0x0098},      // d 2
        {5000, 50, 1792, 1, 0x0000, 0x0098},   // d 9: view 1
        {5000, 50, 1408, 0, 0x0018, 0x0080},   // d 8: d & 3 is 0
        {50, -5000, 0, 4, 0x0011, 0x0081},     // to camera 1536: d -4
    };
    // In these cases the view is d & 7, so 9 gives 1 and -4 gives 4. Flags 0x18 are set when d & 3
    // is non-zero and cleared when it is zero, and 0x80 is always added.
    for (const Case &c : cases) {
        viewSpriteCount = 0;
        gCamX = c.camX, gCamY = c.camY;
        SpriteRecord &v = addView(50, 50, c.ang, c.flagsIn);
        // No view sprites are added. The sprite itself takes the first chunk of the view's frame:
        // its tile, its negated offsets, statnum 2, and the bright shade for view 0.
        EXPECT_EQ(PlotSequenceDirectional(0, 0, 0), 1000 + 10 * c.view) << c.ang;
        EXPECT_EQ(v.flags, c.flagsOut) << c.ang;
        EXPECT_EQ(v.statnum, 2);
        EXPECT_EQ(v.xoffset, -3);
        EXPECT_EQ(v.yoffset, -4);
        EXPECT_EQ(v.shade, c.view == 0 ? 10 - 100 : 10);
        EXPECT_EQ(viewSpriteCount, 1);
    }
}

TEST_F(Plotting, FramesOnTheScreen)
{
    SeqKitFile f;
    f.sequences.push_back({0, {{kFrameBright | kFrameAction, {{1, 2, 50, 0}, {-3, -4, 51, kChunkMirrorX}, {5, 6, 52, kChunkMirrorY | kChunkMirrorX}}}}});
    put("hud", writeSequenceFile(f));
    // The screen file lands after the eight views, so it is sequence 8.
    const int16_t s = nSeqTotal;
    ASSERT_EQ(LoadSequence("hud"), 1);
    // Chunks are drawn at 160 + x + chunk x and 100 + y + chunk y: 10 + 160 + 1 = 171 and -20 +
    // 100 + 2 = 82. The frame's flags are returned.
    EXPECT_EQ(DrawSequenceOnScreen(s, 0, 10, -20, 5, 7), kFrameBright | kFrameAction);
    ASSERT_EQ(gHud.size(), 3u);
    // Flags start at 3; mirror X adds 8 and mirror Y 16, giving 3, 11 and 27. The bright frame's
    // shade is -100, and the palette passes through.
    const HudCall want[] = {{171, 82, 50, -100, 3, 7}, {167, 76, 51, -100, 11, 7}, {175, 86, 52, -100, 27, 7}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(gHud[i].x, want[i].x);
        EXPECT_EQ(gHud[i].y, want[i].y);
        EXPECT_EQ(gHud[i].tile, want[i].tile);
        EXPECT_EQ(gHud[i].shade, want[i].shade);
        EXPECT_EQ(gHud[i].flags, want[i].flags);
        EXPECT_EQ(gHud[i].palette, want[i].palette);
    }
    // Not bright: the given shade; the player invisible: translucent.
    gHud.clear();
    gInvisible = 1;
    // View 0's second frame is not bright, so the given shade holds; invisibility adds 4 to the
    // flags.
    DrawSequenceOnScreen(0, 1, 0, 0, 5, 0);
    ASSERT_EQ(gHud.size(), 1u);
    EXPECT_EQ(gHud[0].shade, 5);
    EXPECT_EQ(gHud[0].flags, 3 | 4 | 8);
    gHud.clear();
    // The screen sequence has no second frame, so nothing is drawn and 0 comes back.
    EXPECT_EQ(DrawSequenceOnScreen(s, 1, 0, 0, 0, 0), 0);
    EXPECT_TRUE(gHud.empty());
}

TEST_F(Plotting, FrameSoundsPlayAtTheSpriteOrLocally)
{
    // Frame 1 of sequence 1 gets a sound with the top bit set.
    FrameSound[SeqFirstFrame[1] + 1] = int16_t(0x8000 | 0x0400 | 33);
    // A plain sprite number plays the sound at that sprite. A sprite argument with 0x8000 set
    // plays it locally instead, recording a pitch rather than a sprite.
    PlaySeqFrameSound(17, 1, 1);
    PlaySeqFrameSound(0x8000, 1, 1);
    PlaySeqFrameSound(17, 1, 0);    // no sound
    PlaySeqFrameSound(17, 1, 9);    // outside
    ASSERT_EQ(gPlayed.size(), 2u);
    EXPECT_EQ(gPlayed[0].kind, 0);
    EXPECT_EQ(gPlayed[0].sound, 0x8000 | 0x0400 | 33);
    EXPECT_EQ(gPlayed[0].where, 17);
    EXPECT_EQ(gPlayed[1].kind, 1);
    EXPECT_EQ(gPlayed[1].sound, 0x8000 | 0x0400 | 33);
}

}  // namespace
