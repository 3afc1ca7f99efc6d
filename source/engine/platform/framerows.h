// framerows.h: the frame-row table, the byte offset of each row of the frame being drawn.
// The draw lock remakes it whenever the frame's pitch changes; the renderer draws through it.
#pragma once
#include <cstdint>

extern int32_t *frameRowOffsets;    // entry i = i * bytes per line, for rows 0..height
extern int32_t  frameRowCapacity;   // entries allocated
// Bytes from one frame row to the next, as the inner drawing loops use it.
extern int32_t  loopBytesPerLine;

// Fills frameRowOffsets for rows 0..height, growing it when needed.
void renderMakeRowOffsets(int32_t bytesPerLine, int32_t height);
