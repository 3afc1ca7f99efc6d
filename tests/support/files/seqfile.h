// seqfile.h: sequence files for the tests: a writer of both file versions from a plain
// description (or from the raw arrays, to make damaged files), and the set of 78 group files
// the game reads at start-up, sized to the sequences the game uses.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct SeqKitChunk {
    int16_t x = 0, y = 0, tile = 0, flags = 0;
};
struct SeqKitFrame {
    int16_t                  flags = 0;
    std::vector<SeqKitChunk> chunks;
};
struct SeqKitSequence {
    int16_t                  flags = 0;
    std::vector<SeqKitFrame> frames;
};
// A frame sound: frame counted from the file's first frame; value = name index | flag bits.
struct SeqKitSoundRef {
    int16_t frame = 0, value = 0;
};

// The file as it lies on disk, array by array; the counts are the arrays' sizes.
struct SeqKitRaw {
    int16_t                     version = 0x5344;
    int16_t                     centreX = 0, centreY = 0;
    std::vector<int16_t>        firstFrame, frameCount, seqFlags;
    std::vector<int16_t>        firstChunk, chunkCount, frameFlags;
    std::vector<int16_t>        x, y, tile, chunkFlags;
    std::vector<std::string>    names;   // written as 8 characters, zero padded
    std::vector<SeqKitSoundRef> refs;
};

// A description laid out in order: the frames of each sequence follow each other, and so do
// the chunks of each frame.
struct SeqKitFile {
    int16_t                     version = 0x5344;
    int16_t                     centreX = 0, centreY = 0;
    std::vector<SeqKitSequence> sequences;
    std::vector<std::string>    names;
    std::vector<SeqKitSoundRef> refs;
};

SeqKitRaw            seqKitLayout(const SeqKitFile &file);
std::vector<uint8_t> writeSequenceFile(const SeqKitRaw &raw);
std::vector<uint8_t> writeSequenceFile(const SeqKitFile &file);

// The game's set. Every group holds as many sequences as the game's highest offset in it
// needs; each sequence has framesPerSequence frames of chunksPerFrame chunks, every chunk with
// a tile of its own (firstTile + the chunk's number in the whole set).
struct SeqSetFrameOverride {
    int16_t     group = 0, sequence = 0, frame = 0;
    int16_t     flags = 0;        // the frame's flags
    std::string sound;            // frame sound name, none when empty
    int16_t     soundBits = 0;    // bits 9..15 kept around the sound number
};
struct SeqSetOptions {
    int16_t framesPerSequence = 4;
    int16_t chunksPerFrame    = 1;
    int16_t firstTile         = 100;
    int16_t version           = 0x5344;
    std::map<int16_t, int16_t>                      groupSequences;   // group -> sequence count
    std::map<std::pair<int16_t, int16_t>, int16_t>  sequenceFrames;   // (group, sequence) -> frames
    std::vector<SeqSetFrameOverride>                frames;
};
struct SeqSetFile {
    std::string          name;   // "<group stem>.seq"
    std::vector<uint8_t> bytes;
    SeqKitFile           description;
};

// The number of sequences the game uses in a group (its highest offset plus its views).
int16_t gameSequenceGroupSize(int16_t group);
std::vector<SeqSetFile> writeGameSequenceSet(const SeqSetOptions &options = {});
