// framerows.cpp: the frame-row table, remade for each pitch of the frame being drawn.
#include "framerows.h"

#include <cstdlib>

#include "log.h"

int32_t *frameRowOffsets;
int32_t  frameRowCapacity;
int32_t  frameRowCount;
int32_t  loopBytesPerLine;

void renderMakeRowOffsets(int32_t bytesPerLine, int32_t height)
{
    if (height < 0) return;
    if (frameRowCapacity < height + 1) {
        free(frameRowOffsets);
        frameRowOffsets = static_cast<int32_t *>(xmalloc(size_t(height + 1) * 4));
        frameRowCapacity = height + 1;
    }
    for (int32_t i = 0; i <= height; i++) frameRowOffsets[i] = i * bytesPerLine;
    frameRowCount = height;
    loopBytesPerLine = bytesPerLine;
}
