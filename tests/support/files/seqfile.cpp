// seqfile.cpp: the sequence-file writer and the game's sequence set.
#include "seqfile.h"

#include "bytes.h"
#include "sequence.h"

SeqKitRaw seqKitLayout(const SeqKitFile &file)
{
    SeqKitRaw raw;
    raw.version = file.version;
    raw.centreX = file.centreX;
    raw.centreY = file.centreY;
    for (const SeqKitSequence &s : file.sequences) {
        // Each sequence's first frame is the number of frames already laid out, and each frame's
        // first chunk the number of chunks so far: sequences of 2 and 3 frames get firstFrame 0
        // and 2.
        raw.firstFrame.push_back(int16_t(raw.frameFlags.size()));
        raw.frameCount.push_back(int16_t(s.frames.size()));
        raw.seqFlags.push_back(s.flags);
        for (const SeqKitFrame &f : s.frames) {
            raw.firstChunk.push_back(int16_t(raw.tile.size()));
            raw.chunkCount.push_back(int16_t(f.chunks.size()));
            raw.frameFlags.push_back(f.flags);
            for (const SeqKitChunk &c : f.chunks) {
                raw.x.push_back(c.x);
                raw.y.push_back(c.y);
                raw.tile.push_back(c.tile);
                raw.chunkFlags.push_back(c.flags);
            }
        }
    }
    // Names and refs pass through unchanged; ref frames are already counted across the file.
    raw.names = file.names;
    raw.refs  = file.refs;
    return raw;
}

static void putArray(ByteWriter &w, const std::vector<int16_t> &a)
{
    for (int16_t v : a) w.le16(uint16_t(v));
}

std::vector<uint8_t> writeSequenceFile(const SeqKitRaw &raw)
{
    ByteWriter w;
    // Each section's count is taken from its first array only; the other arrays are written at
    // their own lengths, so a raw description can make counts and arrays disagree.
    w.le16(uint16_t(raw.version)).le16(uint16_t(raw.centreX)).le16(uint16_t(raw.centreY));
    w.le16(uint16_t(raw.firstFrame.size()));
    putArray(w, raw.firstFrame);
    putArray(w, raw.frameCount);
    putArray(w, raw.seqFlags);
    w.le16(uint16_t(raw.firstChunk.size()));
    putArray(w, raw.firstChunk);
    putArray(w, raw.chunkCount);
    putArray(w, raw.frameFlags);
    w.le16(uint16_t(raw.tile.size()));
    putArray(w, raw.x);
    putArray(w, raw.y);
    putArray(w, raw.tile);
    putArray(w, raw.chunkFlags);
    // Names and sound references are written only for this version value; any other version ends
    // after the chunk arrays.
    if (raw.version == 0x5344) {
        w.le16(uint16_t(raw.names.size()));
        for (const std::string &n : raw.names) w.fixedStr(n, 8);
        w.le16(uint16_t(raw.refs.size()));
        for (const SeqKitSoundRef &r : raw.refs) w.le16(uint16_t(r.frame)).le16(uint16_t(r.value));
    }
    return w.data;
}

std::vector<uint8_t> writeSequenceFile(const SeqKitFile &file) { return writeSequenceFile(seqKitLayout(file)); }

// Highest offset used plus the views of that sequence, per group; groups the game only shows
// as one-view effects get a few spare sequences. The status group reaches 166: the animation
// of five items of a kind (156 + 2 x 5), past the lives (145 + 2 x 5).
static const int16_t kGroupSizes[kSequenceGroups] = {
    3,   11, 5,  22, 7,  5,  5,  8,  8,  8,    // rothands .. glove
    58,  8,  8,  8,  8,  5,  48, 50, 8,  48,   // mummy .. fish
    8,   8,  30, 8,  54, 148, 167, 2, 2, 8,    // snakehed .. anupoof
    8,   8,  1,  8,  8,  8,  8,  8,  8,  8,    // skulpoof .. bloodhit
    55,  25, 60, 8,  8,  8,  8,  45, 79, 98,   // lion .. queen
    43,  8,  8,  8,  8,  8,  26, 8,  8,  8,    // roach .. screens
    8,   8,  8,  8,  8,  8,  8,  5,  3,  1,    // arrow .. font2
    8,   8,  8,  8,  2,  8,  8,  17,           // seebubbl .. rat
};

// Groups outside the table count as empty.
int16_t gameSequenceGroupSize(int16_t group) { return group >= 0 && group < kSequenceGroups ? kGroupSizes[group] : 0; }

std::vector<SeqSetFile> writeGameSequenceSet(const SeqSetOptions &options)
{
    std::vector<SeqSetFile> set;
    // Runs across the whole set, not per group, so every chunk in every file gets its own tile
    // until firstTile plus the count passes 30720 and wraps.
    int32_t                 chunkNumber = 0;
    for (int16_t g = 0; g < kSequenceGroups; g++) {
        SeqKitFile file;
        file.version = options.version;
        auto size    = options.groupSequences.find(g);
        // A groupSequences entry replaces the table's count for that group.
        const int16_t nSeq = size != options.groupSequences.end() ? size->second : kGroupSizes[g];
        // Reset per file, since ref frames count from the file's first frame.
        int32_t frameInFile = 0;
        for (int16_t s = 0; s < nSeq; s++) {
            SeqKitSequence seq;
            auto           frames = options.sequenceFrames.find({g, s});
            const int16_t  nFrames = frames != options.sequenceFrames.end() ? frames->second : options.framesPerSequence;
            for (int16_t f = 0; f < nFrames; f++, frameInFile++) {
                SeqKitFrame frame;
                for (int16_t c = 0; c < options.chunksPerFrame; c++, chunkNumber++)
                    frame.chunks.push_back({int16_t(c * 4), int16_t(-c * 2), int16_t((options.firstTile + chunkNumber) % 30720), 0});
                // Every matching override applies in order, so the last one's flags win; an
                // override for a frame past the sequence's frame count is never matched.
                for (const SeqSetFrameOverride &o : options.frames) {
                    if (o.group != g || o.sequence != s || o.frame != f) continue;
                    frame.flags = o.flags;
                    if (o.sound.empty()) continue;
                    int16_t index = 0;
                    while (index < int16_t(file.names.size()) && file.names[size_t(index)] != o.sound) index++;
                    if (index == int16_t(file.names.size())) file.names.push_back(o.sound);
                    // The index goes in the low bits and soundBits' bits 9..15 above it: the
                    // second name with soundBits 0x0200 gives 0x0201.
                    file.refs.push_back({int16_t(frameInFile), int16_t(index | (o.soundBits & 0xFE00))});
                }
                seq.frames.push_back(frame);
            }
            file.sequences.push_back(seq);
        }
        // The description is kept next to the bytes so tests can compare what the loader reads
        // with what was written.
        set.push_back({std::string(SeqNames[g]) + ".seq", writeSequenceFile(file), file});
    }
    return set;
}
