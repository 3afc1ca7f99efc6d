// anim.cpp: ANM animations. Frame f is reached by applying records forward from the current
// frame (or from record 0 when going back), each record a run-length delta on the frame.
#include <cstdlib>
#include <cstring>

#include "anim.h"

namespace {

constexpr int32_t kPalette = 256, kPageTable = 1280, kPages = 2816, kPageSize = 65536, kFrameSize = 65536;
constexpr int32_t kMaxPages = 256;

struct PageInfo {
    uint16_t firstRecord, records, bytes;
};

struct AnimState {
    const uint8_t *data;
    int32_t        length;
    int32_t        pageCount;
    int32_t        recordCount;
    PageInfo       pages[kMaxPages];
    int32_t        currentPage;
    int32_t        currentFrame;
    uint8_t        palette[768];
    uint8_t        frame[kFrameSize];
};

AnimState *state;

uint16_t read16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Applies one record's delta (bytes [p, end)) to the frame, never leaving either.
void applyDelta(const uint8_t *p, const uint8_t *end, uint8_t *frame)
{
    int32_t at = 0;
    auto    room = [&](int32_t n) { return n < kFrameSize - at ? n : kFrameSize - at; };
    while (p < end && at < kFrameSize) {
        const uint8_t op = *p++;
        if (op == 0) {   // fill: count, value
            if (end - p < 2) return;
            const int32_t n = room(p[0]);
            memset(frame + at, p[1], size_t(n));
            at += n;
            p += 2;
        } else if (op < 0x80) {   // copy op bytes
            const int32_t have = op < end - p ? op : int32_t(end - p);
            const int32_t n = room(have);
            memcpy(frame + at, p, size_t(n));
            at += n;
            p += have;
        } else if (op > 0x80) {   // skip
            at += op - 0x80;
        } else {   // 0x80 and a 16-bit word
            if (end - p < 2) return;
            const int32_t w = read16(p);
            p += 2;
            if (w == 0) return;
            if (w < 0x8000) {
                at += w;
            } else if (w >= 0xC000) {
                if (p >= end) return;
                const int32_t n = room(w - 0xC000);
                memset(frame + at, *p++, size_t(n));
                at += n;
            } else {
                const int32_t want = w - 0x8000, have = want < end - p ? want : int32_t(end - p);
                const int32_t n = room(have);
                memcpy(frame + at, p, size_t(n));
                at += n;
                p += have;
            }
        }
    }
}

// Decodes one record; false when no page holds it or it lies outside the file.
bool decodeRecord(int32_t record)
{
    AnimState &s = *state;
    int32_t    page = -1;
    for (int32_t i = 0; i < s.pageCount; i++) {
        const PageInfo &pi = s.pages[i];
        if (record >= pi.firstRecord && record < pi.firstRecord + pi.records) {
            page = i;
            break;
        }
    }
    if (page < 0) return false;
    s.currentPage = page;
    const int64_t pageStart = kPages + int64_t(kPageSize) * page;
    const int64_t pageEnd = pageStart + kPageSize < s.length ? pageStart + kPageSize : s.length;
    const PageInfo &pi = s.pages[page];
    const int64_t   sizes = pageStart + 8;   // the page's own header comes first
    const int32_t   index = record - pi.firstRecord;
    if (sizes + 2 * int64_t(pi.records) > pageEnd) return false;
    int64_t at = sizes + 2 * int64_t(pi.records) + 4;
    for (int32_t i = 0; i < index; i++) at += read16(s.data + sizes + 2 * i);
    const int64_t recordEnd = at + read16(s.data + sizes + 2 * index) - 4;
    if (at > pageEnd) return false;
    // A flag byte before the data announces an extra block to step over first.
    if (s.data[at - 3] != 0) at += (read16(s.data + at - 2) + 1) & ~1;
    const int64_t end = recordEnd < pageEnd ? recordEnd : pageEnd;
    if (at >= end) return true;   // an empty delta
    applyDelta(s.data + at, s.data + end, s.frame);
    return true;
}

}  // namespace

int32_t animOpen(const uint8_t *data, int32_t length)
{
    if (!data || length < 1024) return -1;
    if (!state) {
        state = static_cast<AnimState *>(calloc(1, sizeof(AnimState)));
        if (!state) return -1;
    }
    AnimState &s = *state;
    s.data = data;
    s.length = length;
    s.currentPage = s.currentFrame = -1;
    s.pageCount = read16(data + 6);
    s.recordCount = int32_t(uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24);
    if (s.pageCount > kMaxPages || int64_t(length) < kPageTable + 6 * int64_t(s.pageCount)) {
        s.pageCount = 0;
        return -2;
    }
    for (int32_t i = 0; i < s.pageCount; i++) {
        const uint8_t *p = data + kPageTable + 6 * i;
        s.pages[i] = {read16(p), read16(p + 2), read16(p + 4)};
    }
    for (int32_t i = 0; i < 256; i++) {
        const uint8_t *e = data + kPalette + 4 * i;   // blue, green, red, unused
        s.palette[i * 3] = e[2];
        s.palette[i * 3 + 1] = e[1];
        s.palette[i * 3 + 2] = e[0];
    }
    return 0;
}

void animClose(void)
{
    free(state);
    state = nullptr;
}

const uint8_t *animGetPalette(void) { return state ? state->palette : nullptr; }
int32_t        animGetRecordCount(void) { return state ? state->recordCount : 0; }

uint8_t *animDrawFrame(int32_t frame)
{
    if (!state || !state->data) return nullptr;
    AnimState &s = *state;
    // Going back starts again from record 0 over what the frame buffer holds.
    int32_t record = uint32_t(s.currentFrame) <= uint32_t(frame) ? s.currentFrame : 0;
    do {
        if (!decodeRecord(record)) break;
        record++;
    } while (record < frame);
    s.currentFrame = frame;
    return s.frame;
}
