// pcmring.h: the ring of output pages a PCM driver plays, walked from the device callback:
// each time a page is used up the service routine mixes the next one.
#pragma once
#include <cstdint>

struct PcmRing {
    uint8_t *buffer;            // first page
    int32_t  size;              // bytes per page
    int32_t  count;             // pages
    int32_t  index;             // page being played
    int32_t  position;          // bytes of it already handed out
    void   (*service)(void);
};

// Fills length bytes of stream from the ring; silence when there is no ring to play.
void pcmRingRead(PcmRing *ring, uint8_t *stream, int32_t length);
