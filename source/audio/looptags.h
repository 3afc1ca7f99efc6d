// looptags.h: loop points that music files carry in their Vorbis comments (LOOP_START,
// LOOP_END, LOOP_LENGTH and their other spellings), in sample frames.
#pragma once
#include <cstddef>
#include <cstdint>

struct LoopTags {
    bool    haveStart, haveEnd, haveLength;   // the first comment of each kind counts
    int64_t start, end, length;
};

// One "key=value" comment (not terminated); entries without "=" or with unknown keys are ignored.
void loopTagsMatch(LoopTags *tags, const char *entry, size_t size);

struct VoiceLoop {
    bool     looping;   // go back to start at the end of the stream
    uint64_t start;
    uint64_t end;       // 0: the end of the stream
};

// Applies the tags over the caller's loop flag. totalFrames 0: unknown. Tags that would make an
// empty or unreachable loop are dropped, so a voice never spins without producing sound, and a
// loop end less than a mix page after the start is dropped, so it never seeks on every page (a
// start less than a page before the stream's end, with no end kept, is dropped the same way).
VoiceLoop loopTagsApply(const LoopTags &tags, bool callerLoops, uint64_t totalFrames);
