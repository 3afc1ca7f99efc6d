// sequence_fuzz.cpp: sequence files. The input is read as one group's file on top of a small
// good one, then every loaded frame is looked up, plotted into the view-sprite list, drawn and
// its sound played through counting stand-ins. Inputs whose counts would end the game (no
// sequences or frames, more than the tables hold) are not run: that exit is the rule.
#include <cstring>

#include "fuzz_common.h"
#include "render_state.h"
#include "seqfile.h"
#include "sequence.h"
#include "vfs.h"
#include "worldmap.h"

static int32_t gCalls;
static int32_t countSound(const char *name) { return name[0] ? int32_t(strlen(name)) : -1; }
static void    countHud(int32_t, int32_t, int16_t, int8_t, uint8_t, uint8_t) { gCalls++; }
static int32_t countFX2(int32_t, int32_t) { return ++gCalls; }

static int16_t le16(const uint8_t *data, size_t size, size_t at)
{
    return at + 2 <= size ? int16_t(data[at] | data[at + 1] << 8) : -1;
}

// The counts that would end the game: no sequences or frames, or more than the tables hold.
static bool endsTheGame(const uint8_t *data, size_t size, int32_t seqTotal, int32_t frameTotal, int32_t chunkTotal)
{
    const int16_t nSeq = le16(data, size, 6);
    if (nSeq == 0 || seqTotal + nSeq > kMaxSequences - 1) return true;
    if (nSeq < 0) return false;
    const size_t  frameAt = 8 + 6 * size_t(nSeq);
    const int16_t nFrame  = le16(data, size, frameAt);
    if (nFrame == 0 || frameTotal + nFrame > kMaxFrames - 1) return true;
    if (nFrame < 0) return false;
    const int16_t nChunk = le16(data, size, frameAt + 2 + 6 * size_t(nFrame));
    return chunkTotal + nChunk > kMaxChunks - 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    static bool started = false;
    if (!started) {
        started = true;
        worldTestReset();
        vfsAddSearchPath(".", 0);
        SeqKitFile base;
        base.sequences.push_back({0, {{4, {{1, 2, 10, 1}}}, {0, {{3, 4, 11, 2}, {5, 6, 12, 0}}}}});
        const std::vector<uint8_t> bytes = writeSequenceFile(base);
        fuzz::writeFile("base.seq", bytes.data(), bytes.size());
    }
    maxViewSprites = kMaxViewSprites;
    ResetSequences();
    SetDefaultSequenceServices();
    seqServices.loadSound   = countSound;
    seqServices.drawHudTile = countHud;
    seqServices.playFX2     = countFX2;
    LoadSequence("base");
    if (endsTheGame(data, size, nSeqTotal, nFrameTotal, nChunkTotal)) return 0;
    fuzz::writeFile("fuzz.seq", data, size);
    LoadSequence("fuzz");

    const int16_t sector = buildSquareRoom();
    for (int32_t s = 0; s < nSeqTotal + 1 && s < 64; s++) {
        for (int32_t f = 0; f <= GetSeqFrameCount(int16_t(s)) && f < 16; f++) {
            GetSeqPicnum(0, int16_t(s), int16_t(f));
            GetFrameSound(int16_t(s), int16_t(f));
            viewSpriteCount = 1;
            viewSprites[0] = SpriteRecord{};
            viewSprites[0].sectnum = sector;
            viewSprites[0].flags = 1;
            viewSprites[0].ang = int16_t(s * 300 & 2047);
            nShadowWidth = int16_t(f & 1 ? 16 : 0);
            PlotSequence(0, int16_t(s), int16_t(f), f & 1);
            PlotSequenceDirectional(0, int16_t(s), int16_t(f));
            DrawSequenceOnScreen(int16_t(s), int16_t(f), 0, 0, 0, 0);
            PlaySeqFrameSound(f & 1 ? 0x8000 : 3, int16_t(s), int16_t(f));
        }
    }
    viewSpriteCount = 0;
    return 0;
}
