// render_floorsprite_loop.cpp: the sloped-sprite column for textures of any size. Written
// like the loops of render_loops.cpp: one body templated over the shape that turns (u, v)
// into a texel offset and over the colour mode. Power-of-two tiles take the fixed shapes of
// classicDrawSlopeColumnFloat; this Any shape multiplies instead of shifting and serves
// every size (render_floorsprite_test compares the two on power-of-two tiles).
#include "render_floorsprite.h"
#include "render_state.h"

namespace {

struct SpriteSlopeSizeAny {
    uint32_t w, h;
    uint32_t texel16(uint32_t u, uint32_t v) const { return ((u * w) >> 16) * h + ((v * h) >> 16); }
};

template <class Shape, bool kBlend>
void spriteSlopeColumn(Shape shape, uint8_t *dest, const uint8_t *const *shades, int32_t count, SlopeColumnFloat c,
                       const uint8_t *tex, intptr_t destStep, const uint8_t *blendTable, int32_t reverse)
{
    float z = c.depth;
    uint32_t u = uint32_t(classicSlopeNearest(c.nu / z)), v = uint32_t(classicSlopeNearest(c.nv / z));
    while (count > 0) {
        z += c.depthStep;
        int32_t const u2 = classicSlopeNearest(c.nu / z), v2 = classicSlopeNearest(c.nv / z);
        uint32_t const du = uint32_t((int64_t(u2) - int32_t(u)) >> 4), dv = uint32_t((int64_t(v2) - int32_t(v)) >> 4);
        int32_t const m = count < 16 ? count : 16;
        for (int32_t i = 0; i < m; ++i) {
            uint8_t const texel = tex[shape.texel16((u + c.ub) & 65535u, (v + c.vb) & 65535u)];
            if (texel != 255) {
                uint8_t const s = (*shades)[texel];
                if constexpr (kBlend)
                    *dest = blendTable[reverse ? (uint32_t(s) << 8) | *dest : (uint32_t(*dest) << 8) | s];
                else
                    *dest = s;
            }
            --shades;
            dest += destStep;
            u += du, v += dv;
        }
        count -= m;
    }
}

}  // namespace

void classicDrawSpriteSlopeColumn(int32_t mode, uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                  const SlopeColumnFloat &col, int32_t width, int32_t height)
{
    if (count <= 0 || width <= 0 || height <= 0) return;
    SpriteSlopeSizeAny const shape{uint32_t(width), uint32_t(height)};
    if (mode == 0x80)
        spriteSlopeColumn<SpriteSlopeSizeAny, false>(shape, dest, shades, count, col, loopTexture, slopeDestStep,
                                                      nullptr, 0);
    else if (drawBlendTable)
        spriteSlopeColumn<SpriteSlopeSizeAny, true>(shape, dest, shades, count, col, loopTexture, slopeDestStep,
                                                     drawBlendTable, drawBlendReverse);
}
