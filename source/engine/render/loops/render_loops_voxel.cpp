// render_loops_voxel.cpp: the voxel slab, the innermost loop of voxel models: rows of one
// colour each, a run of bytes per row. It has a file of its own so that the build can place
// its loop top (see DZ_PIXEL_LOOP_SRCS in CMakeLists.txt).
#include <cstring>

#include "render_loops.h"
#include "render_state.h"

void classicDrawVoxelSlab(int32_t width, int32_t colourPos, int32_t rows, int32_t colourStep,
                          const uint8_t *colourColumn, uint8_t *dest)
{
    if (width <= 0) return;
    const uint8_t *const shade = loopShadeTable;
    int32_t const bpl = loopBytesPerLine;
    do {
        memset(dest, shade[colourColumn[colourPos >> 16]], size_t(width));
        dest += bpl;
        colourPos += colourStep;
    } while (--rows > 0);
}
