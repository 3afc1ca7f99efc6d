// intersect.cpp: ray and segment crossings with wall segments, integer only.
#include "intersect.h"

#include "divide.h"
#include "engine_tables.h"

namespace {

// Both forms share everything after the products; T is the width they are taken in.
template <typename T>
int32_t rayCross(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3, int32_t y3,
                 int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz)
{
    // The wall parameter u runs from (x3, y3) at 0 to (x4, y4) at bot, and the ray parameter t
    // runs from the start at 0 to (x1 + vx, y1 + vy) at bot. A bot of 0 means the ray runs
    // parallel to the wall.
    int32_t x34 = x3 - x4, y34 = y3 - y4, x31 = x3 - x1, y31 = y3 - y1;
    T bot = T(vx) * y34 - T(vy) * x34;
    if (bot == 0) return -1;
    T topt = T(x31) * y34 - T(y31) * x34;
    T topu = T(vx) * y31 - T(vy) * x31;
    // Both numerators must share the sign of bot. This keeps t >= 0, so the hit lies forward of
    // the start, and keeps 0 <= u < bot, so the wall's first point counts but its end point (x4,
    // y4) does not.
    if (bot > 0) {
        if (topt < 0 || topu < 0 || topu >= bot) return -1;
    } else {
        if (topt > 0 || topu > 0 || topu <= bot) return -1;
    }
    // Take a ray from (0, 0) along (10, 0) and the wall (5, -5)-(5, 5). Then bot = -100 and topt =
    // topu = -50, so t = 32768 (half the ray vector), the point is (5, 0) and the return is 32768,
    // half way along the wall.
    int32_t t = int32_t(tableDivide64(int64_t(topt) * 65536, bot));
    *ix = x1 + int32_t((int64_t(t) * vx) >> 16);
    *iy = y1 + int32_t((int64_t(t) * vy) >> 16);
    *iz = z1 + int32_t((int64_t(t) * vz) >> 16);
    return int32_t(tableDivide64(int64_t(topu) * 65536, bot));
}

// Zero counts as positive here, so against a negative den a zero numerator is refused.
bool signsDiffer(int32_t a, int32_t b) { return (a ^ b) < 0; }
// The absolute value is taken unsigned, so INT32_MIN gives 2^31 instead of overflowing.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

}  // namespace

int32_t rayIntersectOld(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3,
                        int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz)
{
    // The products are taken in 32 bits, so they wrap for far coordinates or long rays.
    return rayCross<int32_t>(x1, y1, z1, vx, vy, vz, x3, y3, x4, y4, ix, iy, iz);
}

int32_t rayIntersect(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3,
                     int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz)
{
    // Every mode except the current one keeps the 32-bit results.
    if (engineCompatMode != kCompatCurrent)
        return rayIntersectOld(x1, y1, z1, vx, vy, vz, x3, y3, x4, y4, ix, iy, iz);
    return rayCross<int64_t>(x1, y1, z1, vx, vy, vz, x3, y3, x4, y4, ix, iy, iz);
}

int32_t rayIntersectTest(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3,
                         int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz)
{
    // The point is still written on a hit.
    return rayIntersect(x1, y1, z1, vx, vy, vz, x3, y3, x4, y4, ix, iy, iz) != -1;
}

int32_t segmentIntersect(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t x3,
                         int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz)
{
    int32_t vx = x2 - x1, vy = y2 - y1, wx = x4 - x3, wy = y4 - y3, dx = x3 - x1, dy = y3 - y1;
    int32_t den = vx * wy - vy * wx;
    int32_t nu = vy * dx - vx * dy;
    int64_t t;
    // With t = nt / den along the segment and u = nu / den along the wall, both must lie in [0,
    // 1]. So each numerator needs den's sign and no greater magnitude.
    if (den != 0) {
        int32_t nt = wy * dx - dy * wx;
        // A zero numerator against a negative den counts as a differing sign, so a touch at t or u
        // of 0 is refused in that orientation.
        if (signsDiffer(nt, den) || signsDiffer(nu, den)) return 0;
        if (magnitude(den) < magnitude(nt) || magnitude(den) < magnitude(nu)) return 0;
        // t is a 2^24 fraction of the segment.
        t = tableDivide64(int64_t(nt) * (1 << 24), den);
    } else {
        // A den of 0 with nu nonzero means the lines are parallel and apart; a collinear pair
        // counts only in the current mode.
        if (nu != 0 || engineCompatMode != kCompatCurrent) return 0;
        int32_t len2 = vx * vx + vy * vy;
        // A segment of no length lies on the line of every wall; it crosses none.
        if (len2 == 0) return 0;
        // a and b project the wall's two ends onto the segment, scaled so the segment's end is
        // len2. For the segment (0, 0)-(10, 0) and the wall (4, 0)-(6, 0), len2 = 100, a = 40, b =
        // 60, along = 40 and the point is (4, 0).
        int32_t a = dx * vx + dy * vy;
        int32_t b = a + wx * vx + wy * vy;
        int32_t along;
        if (a < 0) {
            // Both ends lying before the start, like both past the end below, leave no overlap.
            if (b < 0) return 0;
            along = 0;
        } else if (a > len2) {
            if (b > len2) return 0;
            along = b;
        } else {
            along = a < b ? a : b;
        }
        t = tableDivide64(int64_t(along) * (1 << 24), len2);
    }
    *ix = x1 + int32_t((int64_t(vx) * t) >> 24);
    *iy = y1 + int32_t((int64_t(vy) * t) >> 24);
    *iz = z1 + int32_t((int64_t(z2 - z1) * t) >> 24);
    return 1;
}
