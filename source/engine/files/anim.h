// anim.h: ANM animations held whole in memory: paged records of run-length frame deltas,
// decoded forward from the last frame drawn. One animation is open at a time.
#pragma once
#include <cstdint>

// Opens an animation: 0; -1 when shorter than 1024 bytes; -2 when too short for its palette
// and page table or with more than 256 pages. The data must stay alive until animClose.
int32_t animOpen(const uint8_t *data, int32_t length);
void    animClose(void);

const uint8_t *animGetPalette(void);       // 256 red, green, blue triplets
int32_t        animGetRecordCount(void);

// The 65536-byte frame buffer after decoding up to the frame (nullptr when nothing is open).
uint8_t *animDrawFrame(int32_t frame);
