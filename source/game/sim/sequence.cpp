// sequence.cpp: reading the sequence files into the global tables, the look-ups on them and the
// values the rest of the game takes from particular groups once everything is read.
#include "sequence.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "fatalerror.h"
#include "filebuf.h"
#include "log.h"
#include "tiles.h"
#include "vfs.h"

// These arrays are shared by every file: each file's sequences, frames and chunks are appended
// after those already read, so a sequence's first frame is an absolute frame number and a frame's
// first chunk an absolute chunk number.
int16_t SeqFirstFrame[kMaxSequences];
int16_t SeqFrameCount[kMaxSequences];
int16_t SeqFlags[kMaxSequences];
int16_t FrameFirstChunk[kMaxFrames];
int16_t FrameChunkCount[kMaxFrames];
int16_t FrameFlags[kMaxFrames];
int16_t FrameSound[kMaxFrames];
int16_t ChunkX[kMaxChunks];
int16_t ChunkY[kMaxChunks];
int16_t ChunkTile[kMaxChunks];
int16_t ChunkFlags[kMaxChunks];

int16_t nSeqTotal, nFrameTotal, nChunkTotal;
// Each group's base is its first absolute sequence number; the sequences of group g run from
// SeqBaseOfGroup[g] up to the next group's base.
int16_t SeqBaseOfGroup[kSequenceGroups];

int16_t nShadowTile, nShadowWidth;
int16_t nFirepoofHeight;
int16_t nBackgroundTile;
int16_t nWeaponOverlayFirstFrame, nWeaponOverlayFrames, nWeaponOverlayFrame;
int16_t nFont2FirstTile;

// The position of a name in this list is its group number (kSeqFlamer is 4, "flamer"), and
// LoadSequences reads the files in this order.
const char *const SeqNames[kSequenceGroups] = {
    "rothands", "sword",    "pistol",   "m_60",     "flamer",   "grenade",  "cobra",    "bonesaw",  "scramble",
    "glove",    "mummy",    "skull",    "poof",     "kapow",    "fireball", "bubble",   "spider",   "anubis",
    "anuball",  "fish",     "snakehed", "snakbody", "wasp",     "cobrapow", "scorp",    "joe",      "status",
    "dead",     "deadex",   "anupoof",  "skulpoof", "bullet",   "shadow",   "grenroll", "grenboom", "splash",
    "grenpow",  "skulstrt", "firepoof", "bloodhit", "lion",     "items",    "lavag",    "lsplash",  "lavashot",
    "smokebal", "firepot",  "rex",      "set",      "queen",    "roach",    "hawk",     "setghost", "setgblow",
    "bizztail", "bizzpoof", "queenegg", "roacshot", "backgrnd", "screens",  "arrow",    "fonts",    "drips",
    "firetrap", "magic2",   "creepy",   "slider",   "ravolt",   "eyehit",   "font2",    "seebubbl", "blood",
    "drum",     "poof2",    "deadbrn",  "grenbubb", "rochfire", "rat",
};

// A real sequence file is a few tens of kilobytes; anything near this is not one.
static constexpr int32_t kMaxSequenceFileBytes = 4 << 20;

namespace {

// Reads little-endian values off the file's bytes; once a read runs past the end every later
// read gives 0 and `shortRead` stays set.
struct SeqReader {
    const uint8_t *data;
    int32_t        length;
    // Offset of the next unread byte.
    int32_t        at;
    // Sticky: once set, every read returns 0, so callers may read a whole section and test once.
    bool           shortRead;

    int16_t i16()
    {
        // Checking length - at rather than at + 2 > length keeps the test free of overflow.
        if (shortRead || length - at < 2) {
            shortRead = true;
            return 0;
        }
        const int16_t v = int16_t(data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
    // The vector always ends up with n entries, zeros past a short read, so later loops can index
    // it up to n without checking shortRead.
    void i16s(std::vector<int16_t> &out, int32_t n)
    {
        out.resize(size_t(n));
        for (int32_t i = 0; i < n; i++) out[size_t(i)] = i16();
    }
    // The memset leaves byte 8 as the terminator, so a name that fills all 8 bytes still ends.
    void name8(char out[9])
    {
        memset(out, 0, 9);
        if (shortRead || length - at < 8) {
            shortRead = true;
            return;
        }
        memcpy(out, data + at, 8);
        at += 8;
    }
};

// One file as read, before anything goes into the tables.
struct SeqFile {
    // The centre is subtracted from every chunk offset at commit, which makes chunk offsets
    // relative to it.
    int16_t              version, centreX, centreY, nSeq, nFrame, nChunk;
    std::vector<int16_t> firstFrame, frameCount, seqFlags;
    std::vector<int16_t> firstChunk, chunkCount, frameFlags;
    std::vector<int16_t> x, y, tile, chunkFlags;
    std::vector<char>    names;   // 9 bytes per name, terminated
    std::vector<int16_t> refFrame, refValue;
    // Set instead of returning early, so the message goes out with the file's name through
    // checkSequenceFile.
    const char          *defect;   // found while reading, reported with the other checks
};

// Each list of (first, count) pairs must stay inside the n items the file holds.
bool rangesFit(const std::vector<int16_t> &first, const std::vector<int16_t> &count, int32_t n)
{
    for (size_t i = 0; i < first.size(); i++)
        if (first[i] < 0 || count[i] < 0 || int32_t(first[i]) + count[i] > n) return false;
    return true;
}

// Parses and checks the file in the order it is laid out; the capacity checks end the game at
// the point where the count is read. An error text, or null when the file is sound.
const char *parseSequenceFile(SeqReader &r, SeqFile &f)
{
    f.version = r.i16();
    if (r.shortRead || (f.version != kSeqVersionIH && f.version != kSeqVersionDS)) return "Unsupported sequence version!\n";
    f.centreX = r.i16();
    f.centreY = r.i16();

    f.nSeq = r.i16();
    // A short read returns no error here: shortRead stays set, and checkSequenceFile then refuses
    // the file as ending early.
    if (r.shortRead) return nullptr;
    if (f.nSeq < 0) return "Invalid sequence count!\n";
    // The - 1 keeps one spare entry for the sentinel that commit writes at
    // SeqFirstFrame[nSeqTotal]. Example: 4090 loaded plus 6 new gives 4096, over 4095, so the game
    // ends. A file with no sequences also ends the game.
    if (f.nSeq == 0 || nSeqTotal + f.nSeq > kMaxSequences - 1) ExitWithError("Not enough sequences available!  Increase array!\n");
    r.i16s(f.firstFrame, f.nSeq);
    r.i16s(f.frameCount, f.nSeq);
    r.i16s(f.seqFlags, f.nSeq);

    f.nFrame = r.i16();
    if (r.shortRead) return nullptr;
    if (f.nFrame < 0) return "Invalid frame count!\n";
    // Same rule for frames, also keeping room for the FrameFirstChunk sentinel; a file with zero
    // frames ends the game.
    if (f.nFrame == 0 || nFrameTotal + f.nFrame > kMaxFrames - 1) ExitWithError("Not enough frames available!  Increase FRAMEMAX!\n");
    r.i16s(f.firstChunk, f.nFrame);
    r.i16s(f.chunkCount, f.nFrame);
    r.i16s(f.frameFlags, f.nFrame);

    f.nChunk = r.i16();
    if (r.shortRead) return nullptr;
    if (f.nChunk < 0) return "Invalid chunk count!\n";
    // Unlike sequences and frames, zero chunks are allowed.
    if (nChunkTotal + f.nChunk > kMaxChunks - 1) ExitWithError("Not enough chunks available!  Increase CHUNKMAX!\n");
    r.i16s(f.x, f.nChunk);
    r.i16s(f.y, f.nChunk);
    r.i16s(f.tile, f.nChunk);
    r.i16s(f.chunkFlags, f.nChunk);

    if (f.version == kSeqVersionDS) {
        const int16_t nNames = r.i16();
        if (nNames < 0) {
            f.defect = "the sound name count is negative";
            return nullptr;
        }
        // Nine bytes per name: eight read from the file plus the terminator name8 leaves.
        f.names.resize(size_t(nNames) * 9);
        for (int32_t i = 0; i < nNames; i++) r.name8(&f.names[size_t(i) * 9]);
        const int16_t nRefs = r.i16();
        if (nRefs < 0) {
            f.defect = "the frame sound count is negative";
            return nullptr;
        }
        f.refFrame.resize(size_t(nRefs));
        f.refValue.resize(size_t(nRefs));
        for (int32_t i = 0; i < nRefs; i++) {
            f.refFrame[size_t(i)] = r.i16();
            f.refValue[size_t(i)] = r.i16();
        }
    }
    return nullptr;
}

// The checks of what the counts refer to; an error text or null.
const char *checkSequenceFile(const SeqReader &r, const SeqFile &f)
{
    // A short read comes first, so the zero-filled values a short read leaves behind are never
    // judged as real data.
    if (r.shortRead) return "the file ends early";
    if (f.defect) return f.defect;
    if (!rangesFit(f.firstFrame, f.frameCount, f.nFrame)) return "a sequence's frames lie outside the file's frames";
    if (!rangesFit(f.firstChunk, f.chunkCount, f.nChunk)) return "a frame's chunks lie outside the file's chunks";
    // Keeping every tile below MAXTILES keeps commit's tileData lookup and tile load in range.
    for (int16_t t : f.tile)
        if (t < 0 || t >= MAXTILES) return "a chunk's tile is out of range";
    if (f.version == kSeqVersionDS) {
        for (size_t i = 0; i < f.refFrame.size(); i++)
            if (f.refFrame[i] < 0 || f.refFrame[i] >= f.nFrame) return "a frame sound refers to a frame outside the file";
    }
    return nullptr;
}

// Only runs after checkSequenceFile accepts the file, so every index written here is already known
// to fit. Indices are rebased by the current totals. Example: with 100 frames already loaded, a
// sequence starting at the file's frame 3 gets SeqFirstFrame 103.
void commitSequenceFile(const SeqFile &f, const char *fileName)
{
    for (int32_t i = 0; i < f.nSeq; i++) {
        SeqFirstFrame[nSeqTotal + i] = int16_t(f.firstFrame[size_t(i)] + nFrameTotal);
        SeqFrameCount[nSeqTotal + i] = f.frameCount[size_t(i)];
        SeqFlags[nSeqTotal + i]      = f.seqFlags[size_t(i)];
    }
    for (int32_t i = 0; i < f.nFrame; i++) {
        FrameFirstChunk[nFrameTotal + i] = int16_t(f.firstChunk[size_t(i)] + nChunkTotal);
        FrameChunkCount[nFrameTotal + i] = f.chunkCount[size_t(i)];
        FrameFlags[nFrameTotal + i]      = f.frameFlags[size_t(i)];
        // No sound until a frame-sound entry below sets one; IH files never set any.
        FrameSound[nFrameTotal + i]      = -1;
    }
    for (int32_t i = 0; i < f.nChunk; i++) {
        const int32_t c = nChunkTotal + i;
        ChunkX[c]     = int16_t(f.x[size_t(i)] - f.centreX);
        ChunkY[c]     = int16_t(f.y[size_t(i)] - f.centreY);
        ChunkTile[c]  = f.tile[size_t(i)];
        ChunkFlags[c] = f.chunkFlags[size_t(i)];
        // Loads the chunk's tile only if its data is not already present.
        if (!tileData[ChunkTile[c]]) tileLoad(ChunkTile[c]);
    }
    // Kept because the totals move on before the frame sounds are placed.
    const int16_t oldFrames = nFrameTotal;
    nSeqTotal   = int16_t(nSeqTotal + f.nSeq);
    nFrameTotal = int16_t(nFrameTotal + f.nFrame);
    nChunkTotal = int16_t(nChunkTotal + f.nChunk);
    // Sentinels: the first frame after the last sequence and the first chunk after the last frame.
    // The - 1 in the capacity checks leaves room for them.
    SeqFirstFrame[nSeqTotal]     = nFrameTotal;
    FrameFirstChunk[nFrameTotal] = nChunkTotal;

    // A frame sound whose name index lies past the names costs only that frame its sound, not
    // the file its pictures.
    const int32_t nNames = int32_t(f.names.size() / 9);
    for (size_t i = 0; i < f.refFrame.size(); i++) {
        const int16_t value = f.refValue[i];
        // The low 9 bits pick a name and the bits in 0xFE00 are carried onto the sound number.
        // Example: value 0x0203 names sound 3 and keeps 0x0200.
        if ((value & 0x1FF) >= nNames) {
            logPrintf("Sequence file '%s': frame sound %d names sound %d of %d; skipped.\n", fileName, int(i),
                      int(value & 0x1FF), int(nNames));
            continue;
        }
        // When loadSound gives -1 (none, or sound is off), OR-ing in the high bits still leaves
        // -1, so GetFrameSound reports no sound.
        const int32_t sound = seqServices.loadSound(&f.names[size_t(value & 0x1FF) * 9]);
        FrameSound[oldFrames + f.refFrame[i]] = int16_t(sound | (value & 0xFE00));
    }
}

}  // namespace

int32_t LoadSequence(const char *name)
{
    char fileName[64];
    // A name that would not fit in the 64-byte buffer is truncated by snprintf.
    snprintf(fileName, sizeof fileName, "%s.seq", name);
    const int32_t handle = vfsOpenInGameDir(fileName, 0);
    if (handle < 0) {
        logPrintf("Unable to open '%s'!\n", fileName);
        return 0;
    }
    FileBuffer    buffer{};
    const int32_t readResult = fileReadWhole(handle, &buffer, 0, kMaxSequenceFileBytes);
    vfsClose(handle);
    // A short read is accepted here; it is refused later as an early end, after parsing.
    if (readResult != FILEBUF_OK && readResult != FILEBUF_SHORT) {
        logPrintf("Error reading '%s'!\n", fileName);
        fileBufferFree(&buffer);
        return 0;
    }

    SeqReader   reader{buffer.data, buffer.length, 0, false};
    SeqFile     file{};
    // Nothing has reached the tables yet, so refusing here leaves the totals unchanged.
    const char *problem = parseSequenceFile(reader, file);
    if (problem) {
        logPrintf("%s", problem);
        fileBufferFree(&buffer);
        return 0;
    }
    // Set after parsing, so the counts that were read still get their capacity checks, and
    // checkSequenceFile then reports the early end.
    if (readResult == FILEBUF_SHORT) reader.shortRead = true;
    problem = checkSequenceFile(reader, file);
    // The buffer can be freed before commit because SeqFile holds its own copies of every value.
    fileBufferFree(&buffer);
    if (problem) {
        logPrintf("Sequence file '%s': %s.\n", fileName, problem);
        return 0;
    }
    commitSequenceFile(file, fileName);
    // Always more than 0 on success, because a file with no sequences ends the game during
    // parsing.
    return file.nSeq;
}

// Clearing the two [0] sentinels makes an empty table read as zero frames and zero chunks.
void ResetSequences(void)
{
    nSeqTotal = nFrameTotal = nChunkTotal = 0;
    SeqFirstFrame[0] = FrameFirstChunk[0] = 0;
    memset(SeqBaseOfGroup, 0, sizeof SeqBaseOfGroup);
    nShadowTile = nShadowWidth = nFirepoofHeight = nBackgroundTile = 0;
    nWeaponOverlayFirstFrame = nWeaponOverlayFrames = nWeaponOverlayFrame = 0;
    nFont2FirstTile = 0;
}

void LoadSequences(void)
{
    for (int32_t group = 0; group < kSequenceGroups; group++) {
        // The base is taken before the read, so a refused file leaves its group with no sequences
        // of its own: its base equals the next group's base.
        SeqBaseOfGroup[group] = nSeqTotal;
        if (!LoadSequence(SeqNames[group])) logPrintf("Error loading '%s'\n", SeqNames[group]);
    }
    // These cached values rely on the look-ups' fallbacks, so a missing group gives tile 0 instead
    // of reading outside the tables.
    nShadowTile     = GetSeqPicnum(kSeqShadow, 0, 0);
    nShadowWidth    = tileSizes[nShadowTile].width;
    nFirepoofHeight = tileSizes[GetGroupFirstPicnum(kSeqFirepoof)].height;
    nBackgroundTile = GetGroupFirstPicnum(kSeqBackgrnd);

    // The overlay is the flamer group's sequence 3; when it is absent SeqFrameIndex returns -1,
    // which is stored as frame 0.
    const int32_t overlay    = SeqBaseOfGroup[kSeqFlamer] + 3;
    const int32_t overlayFirst = SeqFrameIndex(overlay, 0);
    nWeaponOverlayFirstFrame = int16_t(overlayFirst < 0 ? 0 : overlayFirst);
    nWeaponOverlayFrames     = GetSeqFrameCount(int16_t(overlay));
    nWeaponOverlayFrame      = 0;

    // The second font's glyphs are placed by the text code, not by their own offsets.
    nFont2FirstTile    = GetGroupFirstPicnum(kSeqFont2);
    const int32_t nGlyphs = GetSeqFrameCount(SeqBaseOfGroup[kSeqFont2]);
    // The MAXTILES bound stops the offset reset at the end of the tile table.
    for (int32_t i = 0; i < nGlyphs && nFont2FirstTile + i < MAXTILES; i++) {
        tileAnims[nFont2FirstTile + i].xOffset = 0;
        tileAnims[nFont2FirstTile + i].yOffset = 0;
    }
}

// --- look-ups ----------------------------------------------------------------------------

int32_t SeqFrameIndex(int32_t sequence, int32_t frame)
{
    // Example: a sequence with first frame 40 and 5 frames maps frame 4 to 44, and frame 5 to -1.
    if (sequence < 0 || sequence >= nSeqTotal) return -1;
    if (frame < 0 || frame >= SeqFrameCount[sequence]) return -1;
    return SeqFirstFrame[sequence] + frame;
}

int16_t GetFramePicnum(int16_t sequence, int16_t frame)
{
    const int32_t f = SeqFrameIndex(sequence, frame);
    // A frame with no chunks has no tile and reports tile 0.
    if (f < 0 || FrameChunkCount[f] <= 0) return 0;
    return ChunkTile[FrameFirstChunk[f]];
}

int16_t GetSeqPicnum(int16_t group, int16_t sequence, int16_t frame)
{
    if (group < 0 || group >= kSequenceGroups) return 0;
    // The sequence number is counted from the group's base and is bounded only by the overall
    // total, not by the group's own size.
    const int32_t s = SeqBaseOfGroup[group] + sequence;
    if (s < 0 || s >= nSeqTotal) return 0;
    return GetFramePicnum(int16_t(s), frame);
}

int16_t GetGroupFirstPicnum(int16_t group) { return GetSeqPicnum(group, 0, 0); }

int16_t GetFrameFlags(int16_t sequence, int16_t frame)
{
    const int32_t f = SeqFrameIndex(sequence, frame);
    return f < 0 ? 0 : FrameFlags[f];
}

int16_t GetFrameSound(int16_t sequence, int16_t frame)
{
    const int32_t f = SeqFrameIndex(sequence, frame);
    // -1 both when the frame is outside what was loaded and when the frame carries no sound.
    return f < 0 ? -1 : FrameSound[f];
}

int16_t GetSeqFrameCount(int16_t sequence)
{
    if (sequence < 0 || sequence >= nSeqTotal) return 0;
    return SeqFrameCount[sequence];
}
