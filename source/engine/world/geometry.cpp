// geometry.cpp: square roots, angles, rotation, closest points and distances from the
// tables that engine start-up builds.
#include "geometry.h"

#include "divide.h"
#include "engine_tables.h"
#include "video.h"   // renderMirrorPass

namespace {

// Magnitudes without the overflow of negating the most negative value.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

}  // namespace

int32_t mathSqrtShifted(uint32_t n)
{
    uint32_t s = n >= (1u << 24) ? sqrtShiftTable[4096 + (n >> 24)] : sqrtShiftTable[n >> 12];
    uint32_t t = n >> (s & 255);
    return int32_t(((t & 0xFFFF0000u) | sqrtRootTable[t]) >> (s >> 8));
}

int32_t mathSqrt(uint32_t n)
{
    if (engineCompatMode == kCompatCurrent) return mathSqrtShifted(n);
    return mathSqrtOld(n);
}

int32_t mathSqrtOld(uint32_t n)
{
    uint32_t m = magnitude(int32_t(n)), k = 0;
    while (m > 2047) {
        m /= 4;
        k++;
    }
    return int32_t((uint32_t(uint16_t(sqrtRootTableOld[m])) << k) >> 10);
}

int32_t mathGetAngle(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0) return 0;
    if (dx == 0) return dy < 0 ? 1536 : 512;
    if (dy == 0) return dx < 0 ? 1024 : 0;
    if (dx == dy) return dx < 0 ? 1280 : 256;
    if (dx == -dy) return dy < 0 ? 1792 : 768;
    if (magnitude(dx) > magnitude(dy)) {
        int32_t q = int32_t(tableDivide64(int64_t(dy) * 160, dx));
        return ((atanTable[640 + q] >> 6) + (dx < 0 ? 1024 : 0)) & 2047;
    }
    int32_t q = int32_t(tableDivide64(int64_t(dx) * 160, dy));
    return (atanTable[640 - q] >> 6) + 512 + (dy < 0 ? 1024 : 0);
}

int32_t mathGetAngleQ16(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0) return 0;
    if (dx == 0) return (dy < 0 ? 1536 : 512) << 16;
    if (dy == 0) return (dx < 0 ? 1024 : 0) << 16;
    if (dx == dy) return (dx < 0 ? 1280 : 256) << 16;
    if (dx == -dy) return (dy < 0 ? 1792 : 768) << 16;
    if (magnitude(dx) > magnitude(dy)) {
        int32_t q = int32_t(tableDivide64(int64_t(dy) * 1280, dx));
        return ((atanTableQ16[5120 + q] >> 6) + (dx < 0 ? 1024 << 16 : 0)) & 0x7FFFFFF;
    }
    int32_t q = int32_t(tableDivide64(int64_t(dx) * 1280, dy));
    return (atanTableQ16[5120 - q] >> 6) + ((512 + (dy < 0 ? 1024 : 0)) << 16);
}

void mathRotatePoint(int32_t pivotX, int32_t pivotY, int32_t x, int32_t y, int32_t angle, Vec2 *out)
{
    int64_t s = sineTable[angle & 2047], c = sineTable[(angle + 512) & 2047];
    int64_t dx = int32_t(x - pivotX), dy = int32_t(y - pivotY);
    out->x = pivotX + int32_t((dx * c - dy * s) >> 14);
    out->y = pivotY + int32_t((dy * c + dx * s) >> 14);
}

void wallClosestPoint(int32_t x, int32_t y, int16_t wall, Vec2 *out)
{
    const WallRecord &w = walls[wall], &w2 = walls[w.nextpoint];
    int32_t dx = w2.x - w.x, dy = w2.y - w.y;
    int64_t i = int64_t(x - w.x) * dx + int64_t(y - w.y) * dy;
    int64_t j = int64_t(dx) * dx + int64_t(dy) * dy;
    if (i <= 0) {
        *out = {w.x, w.y};
        return;
    }
    if (i >= j) {
        *out = {w2.x, w2.y};
        return;
    }
    int64_t t = tableDivide64(i << 15, j);
    out->x = w.x + int32_t((dx * t) >> 15);
    out->y = w.y + int32_t((dy * t) >> 15);
}

int32_t wallGetDistancePoint(int32_t x, int32_t y, int16_t wall, Vec2 *out)
{
    wallClosestPoint(x, y, wall, out);
    return int32_t(magnitude(out->x - x) + magnitude(out->y - y));
}

int32_t wallGetDistance(int32_t x, int32_t y, int16_t wall)
{
    Vec2 p;
    return wallGetDistancePoint(x, y, wall, &p);
}

int32_t wallFacesPoint(int32_t x, int32_t y, int16_t wall)
{
    const WallRecord &w = walls[wall], &w2 = walls[w.nextpoint];
    int32_t a = mathGetAngle(w2.x - x, w2.y - y) - mathGetAngle(w.x - x, w.y - y);
    return (a & 2047) <= 1024;
}

void renderPrepareMirror(int32_t x, int32_t y, int32_t z, int32_t angle16, int32_t horizon, int16_t wall,
                         int32_t *outX, int32_t *outY, int32_t *outAngle16)
{
    (void)z;   // the mirror is vertical: height and horizon are the camera's own
    (void)horizon;
    const WallRecord &w = walls[wall], &w2 = walls[w.nextpoint];
    int32_t dx = w2.x - w.x, dy = w2.y - w.y;
    int32_t j = dx * dx + dy * dy;
    if (j == 0) return;
    int32_t i = ((x - w.x) * dx + (y - w.y) * dy) * 2;
    *outX = 2 * w.x + int32_t(tableDivide64(int64_t(dx) * i, j)) - x;
    *outY = 2 * w.y + int32_t(tableDivide64(int64_t(dy) * i, j)) - y;
    *outAngle16 = ((mathGetAngle(dx, dy) << 17) - angle16) & 0x7FFFFFF;
    renderMirrorPass = 1;
}

int32_t mathDistance2D(int32_t dx, int32_t dy)
{
    uint32_t ax = magnitude(dx), ay = magnitude(dy);
    if (ay == 0) return int32_t(ax);
    if (ax == 0) return int32_t(ay);
    uint32_t big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    uint32_t m = small + (small >> 1);
    return int32_t(big - (big >> 5) - (big >> 7) + (m >> 2) + (m >> 6));
}

int32_t mathDistance3D(int32_t dx, int32_t dy, int32_t dz)
{
    uint32_t a = magnitude(dx), b = magnitude(dy), c = magnitude(dz >> 4);
    uint32_t big = a, sum;
    if (b > big) big = b;
    if (c > big) big = c;
    sum = a + b + c - big;
    return int32_t(big - (big >> 4) + (sum >> 2) + (sum >> 3));
}

int32_t mathPointDistance2D(const Vec2 *a, const Vec2 *b)
{
    int32_t d = mathDistance2D(a->x - b->x, a->y - b->y);
    return engineCompatMode == kCompatCurrent ? d : d + 1;
}

int32_t mathPointDistance3D(const Vec3 *a, const Vec3 *b)
{
    return mathDistance3D(a->x - b->x, a->y - b->y, a->z - b->z);
}
