// looptags.cpp: matching loop comments and turning them into a voice's loop.
#include "looptags.h"

#include <cstdlib>
#include <strings.h>

#include "multivoc.h"

namespace {

struct TagKey {
    const char *key;
    int         kind;   // 0 start, 1 end, 2 length
};
const TagKey kKeys[] = {
    {"LOOP_START", 0}, {"LOOPSTART", 0}, {"LOOP", 0},
    {"LOOP_END", 1},   {"LOOPEND", 1},
    {"LOOP_LENGTH", 2}, {"LOOPLENGTH", 2},
};

}  // namespace

void loopTagsMatch(LoopTags *tags, const char *entry, size_t size)
{
    size_t eq = 0;
    while (eq < size && entry[eq] != '=') eq++;
    if (size == 0 || eq == size) return;
    for (const TagKey &k : kKeys) {
        size_t n = 0;
        while (k.key[n]) n++;
        if (n != eq || strncasecmp(entry, k.key, n)) continue;
        bool *have = k.kind == 0 ? &tags->haveStart : k.kind == 1 ? &tags->haveEnd : &tags->haveLength;
        int64_t *value = k.kind == 0 ? &tags->start : k.kind == 1 ? &tags->end : &tags->length;
        if (*have) return;
        char digits[32];
        size_t len = size - eq - 1;
        if (len > sizeof(digits) - 1) len = sizeof(digits) - 1;
        for (size_t i = 0; i < len; i++) digits[i] = entry[eq + 1 + i];
        digits[len] = 0;
        *have = true;
        *value = strtoll(digits, nullptr, 10);
        return;
    }
}

VoiceLoop loopTagsApply(const LoopTags &tags, bool callerLoops, uint64_t totalFrames)
{
    VoiceLoop loop{callerLoops, 0, 0};
    const bool startInside = totalFrames == 0 || uint64_t(tags.start) < totalFrames;
    const bool tagStart = tags.haveStart && tags.start >= 0 && startInside;
    if (tagStart) {
        loop.start = uint64_t(tags.start);
        loop.looping = true;
    }
    if (!loop.looping) return loop;
    if (tags.haveEnd && tags.end > 0) loop.end = uint64_t(tags.end);
    else if (tags.haveLength && tags.length > 0) loop.end = loop.start + uint64_t(tags.length);
    // An end at or before the start would cut every piece to nothing; one past the stream is
    // the stream's end. A loop shorter than a mix page would have the decoder seek several
    // times a page on the audio thread: it runs to the stream's end instead.
    if (loop.end != 0 && (loop.end <= loop.start || (totalFrames && loop.end > totalFrames) ||
                          loop.end - loop.start < uint64_t(MV_MIXFRAMES)))
        loop.end = 0;
    // Without an end the loop runs from its start to the stream's end; a start less than a mix
    // page before that end would seek as often, so it counts as one past the stream.
    if (loop.end == 0 && tagStart && totalFrames && totalFrames - loop.start < uint64_t(MV_MIXFRAMES))
        return VoiceLoop{callerLoops, 0, 0};
    return loop;
}
