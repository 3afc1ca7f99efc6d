// pcmring.cpp: the walk over the output ring shared by the SDL driver and the test driver.
#include "pcmring.h"

#include <cstring>

void pcmRingRead(PcmRing *ring, uint8_t *stream, int32_t length)
{
    if (length <= 0) return;
    if (!ring->buffer || !ring->service || ring->size <= 0 || ring->count <= 0) {
        memset(stream, 0, size_t(length));   // SDL hands over the buffer uncleared
        return;
    }
    while (length > 0) {
        if (ring->position >= ring->size) {
            ring->service();
            ring->position = 0;
            if (++ring->index >= ring->count) ring->index = 0;
        }
        int32_t n = ring->size - ring->position;
        if (n > length) n = length;
        memcpy(stream, ring->buffer + ring->index * ring->size + ring->position, size_t(n));
        stream += n;
        length -= n;
        ring->position += n;
    }
}
