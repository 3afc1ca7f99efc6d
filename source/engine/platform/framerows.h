// framerows.h: the frame-row table, the byte offset of each row of the frame being drawn.
// The draw lock remakes it whenever the frame's pitch changes; the renderer draws through it.
#pragma once
#include <cstdint>

extern int32_t *frameRowOffsets;    // entry i = i * bytes per line, for rows 0..height
extern int32_t  frameRowCapacity;   // entries allocated
extern int32_t  frameRowCount;      // rows the table was last made for
// Bytes from one frame row to the next, as the inner drawing loops use it.
extern int32_t  loopBytesPerLine;

// Fills frameRowOffsets for rows 0..height, growing it when needed.
void renderMakeRowOffsets(int32_t bytesPerLine, int32_t height);

// The rows of a frame of the given height that the table addresses. A pushed tile's rows are
// not the screen's pitch apart, so drawers address rows through the table only.
inline int32_t frameRowsAddressed(int32_t height)
{
    if (!frameRowOffsets || height <= 0) return 0;
    return height < frameRowCount ? height : frameRowCount;
}
// The bytes of the first `rows` rows, the whole frame for frameRowsAddressed(ydim): no drawer
// writes at or past them, whatever the frame is (the screen, the scratch frame or a tile).
inline int64_t frameBytesOfRows(int32_t rows) { return rows > 0 ? frameRowOffsets[rows] : 0; }
