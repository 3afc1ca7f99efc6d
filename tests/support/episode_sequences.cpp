// episode_sequences.cpp: the episode's sequence files: every group the game reads, as many
// sequences as the game uses in it, four frames each, every frame one chunk showing the
// group's own figure.
#include "episode_parts.h"
#include "seqfile.h"
#include "sequence.h"

std::vector<ContainerMember> episodeSequenceFiles()
{
    std::vector<ContainerMember> out;
    for (int16_t g = 0; g < kSequenceGroups; g++) {
        SeqKitFile file;
        for (int16_t s = 0; s < gameSequenceGroupSize(g); s++) {
            SeqKitSequence seq;
            for (int16_t f = 0; f < 4; f++) {
                SeqKitFrame frame;
                frame.chunks.push_back({0, 0, int16_t(kEpisodeSeqTiles + g * 4 + f), 0});
                seq.frames.push_back(frame);
            }
            file.sequences.push_back(seq);
        }
        out.push_back({std::string(SeqNames[g]) + ".seq", writeSequenceFile(file)});
    }
    return out;
}

std::vector<ContainerMember> episodeExtraSounds(const std::set<std::string> &) { return {}; }
