// render_visit.cpp: turns sectors into drawable work for the 3D pass: projects the walls
// that face the camera into wall scans, chains scans of consecutive walls into bunches,
// collects the sectors' sprites, and decides which of two walls is nearer.
#include "render_visit.h"

#include <cstring>

#include "engine.h"
#include "osd.h"
#include "render_layered.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_view.h"
#include "ror.h"
#include "sprite.h"
#include "world.h"

int16_t scanWall[kMaxWallScans];
int16_t scanSector[kMaxWallScans];
int32_t scanX1[kMaxWallScans], scanX2[kMaxWallScans];
int32_t scanDepth1[kMaxWallScans], scanDepth2[kMaxWallScans];
int32_t scanViewX1[kMaxWallScans], scanViewY1[kMaxWallScans];
int32_t scanViewX2[kMaxWallScans], scanViewY2[kMaxWallScans];
int16_t scanNext[kMaxWallScans];
int16_t numscans;

int16_t bunchStartScan[kMaxWallScans], bunchEndScan[kMaxWallScans];
int16_t bunchCount;

uint8_t visitedSectorBits[4096 / 8];
int16_t scanSectorQueue[kSectorQueueSize];
int32_t automapEnabled;
int32_t scanSpritesEnabled = 1;

int32_t layeredScanActive;
int32_t layerLinkedMode;
int32_t layerLinkedWallSeen;
int32_t layerLevel = 8;
int32_t layerDirection;
int32_t layerGroup = -1;

namespace {

struct ViewPoint { int32_t x, y; };

// Lateral and depth of a map point; the depth carries the viewing range, so the frustum
// is -depth <= lateral <= depth.
ViewPoint toView(int32_t px, int32_t py)
{
    int32_t const dx = px - viewPosX, dy = py - viewPosY;
    return {int32_t((int64_t(dy) * viewCos - int64_t(dx) * viewSin) >> 6),
            int32_t((int64_t(dx) * viewCosRange + int64_t(dy) * viewSinRange) >> 6)};
}

void collectSprites(int32_t s)
{
    for (int32_t i = sectorSpriteHead[s]; i >= 0 && i < kMaxSprites; i = sectorSpriteNext[i]) {
        const SpriteRecord &spr = sprites[i];
        if ((spr.flags & 0x8000) && !showInvisibleSprites) continue;
        if (spr.xscale == 0 || spr.yscale == 0) continue;
        int32_t const dx = spr.x - viewPosX, dy = spr.y - viewPosY;
        // A face sprite must lie in front of the camera plane.
        if ((spr.flags & 0x30) == 0 && !(int64_t(dx) * viewCos + int64_t(dy) * viewSin > 0)) continue;
        if ((spr.flags & 0x70) == 0x50) {   // one-sided wall sprite: the camera on its front
            int32_t const a = spr.ang;
            int64_t const c = sineTable[(a + 512) & 2047], si = sineTable[a & 2047];
            if (!(int32_t((-int64_t(dx) * c - int64_t(dy) * si) >> 6) > 0)) continue;
        }
        if (classicAddViewSprite(int16_t(i), int16_t(s))) break;
    }
}

// Walls of a sector that lie inside the wall array; a sector that leads elsewhere draws no walls.
bool sectorWallsValid(const SectorRecord &sec)
{
    return sec.firstwall >= 0 && sec.wallcount >= 0 && int32_t(sec.firstwall) + sec.wallcount <= wallCount;
}

// The camera stands almost on the portal's line (within about 5.7 units).
bool nearPortal(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2)
{
    int32_t const c = dx1 * dy2 - dy1 * dx2;
    if (c < -262144 || c > 262143) return false;
    int32_t const ex = dx2 - dx1, ey = dy2 - dy1;
    return ex * ex + ey * ey >= int32_t((int64_t(c) * c) >> 5);
}

}  // namespace

void classicVisitSector(int16_t start)
{
    if (automapEnabled) renderBitSet(automapSectorBits, start);
    int32_t queued = 0;
    int32_t s = start;
    for (;;) {
        if (scanSpritesEnabled) collectSprites(s);
        renderBitSet(visitedSectorBits, s);
        int32_t const firstScan = numscans, firstBunch = bunchCount;
        int32_t loopStart = firstScan;
        const SectorRecord &sec = sectors[s];

        if (sectorWallsValid(sec)) {
            int32_t const first = sec.firstwall, end = sec.firstwall + sec.wallcount;
            ViewPoint p1{}, p2{};
            bool haveP2 = false;   // p2 of the previous wall is this wall's point
            for (int32_t w = first; w < end; ++w) {
                const WallRecord &wal = walls[w];
                int32_t const np = wal.nextpoint;
                if (np < 0 || np >= wallCount) {
                    haveP2 = false;
                    continue;
                }
                const WallRecord &nxt = walls[np];
                int32_t const dx1 = wal.x - viewPosX, dy1 = wal.y - viewPosY;
                int32_t const dx2 = nxt.x - viewPosX, dy2 = nxt.y - viewPosY;

                int32_t const n = wal.nextsector;
                if (n >= 0 && n < sectorCount && !(wal.flags & 0x20) && queued < kSectorQueueSize) {
                    bool linked = false;
                    if (layerLinkedMode && rorGetWallNeighborSector(int16_t(w), layerDirection == 0 ? 1 : 0) >= 0) {
                        layerLinkedWallSeen = 1;
                        linked = true;
                    }
                    if (!linked && layerLevel == 8 && !renderBitTest(visitedSectorBits, n) &&
                        nearPortal(dx1, dy1, dx2, dy2)) {
                        scanSectorQueue[queued++] = int16_t(n);
                        renderBitSet(visitedSectorBits, n);
                    }
                }

                p1 = (w != first && haveP2) ? p2 : toView(wal.x, wal.y);
                p2 = toView(nxt.x, nxt.y);
                haveP2 = (w + 1 < end) && np == w + 1;

                if ((p1.y > 255 || p2.y > 255) && int64_t(p1.x) * p2.y - int64_t(p2.x) * p1.y < 0) {
                    if (numscans > kMaxWallScans - 2) {
                        OSD_Printf("!!numscans\n");
                        return;
                    }
                    int32_t const k = numscans;
                    if (classicProjectSegment(p1.x, p1.y, p2.x, p2.y, &scanX1[k], &scanDepth1[k], &scanX2[k],
                                              &scanDepth2[k])) {
                        scanSector[k] = int16_t(s);
                        scanWall[k] = int16_t(w);
                        scanViewX1[k] = p1.x, scanViewY1[k] = p1.y;
                        scanViewX2[k] = p2.x, scanViewY2[k] = p2.y;
                        scanNext[k] = int16_t(k + 1);
                        numscans = int16_t(k + 1);
                    }
                }
                if (np < w && numscans > loopStart) {
                    scanNext[numscans - 1] = int16_t(loopStart);
                    loopStart = numscans;
                }
            }
            // A loop whose last wall does not lead back closes here, so no scan points past the list.
            if (numscans > loopStart) scanNext[numscans - 1] = int16_t(loopStart);
        }

        for (int32_t j = firstScan; j < numscans; ++j) {
            int32_t const k = scanNext[j];
            if (scanWall[k] != walls[scanWall[j]].nextpoint || scanX1[k] <= scanX2[j]) {
                bunchStartScan[bunchCount++] = int16_t(k);
                scanNext[j] = -1;
            }
        }
        for (int32_t b = firstBunch; b < bunchCount; ++b) {
            int32_t z = bunchStartScan[b];
            while (scanNext[z] >= 0) z = scanNext[z];
            bunchEndScan[b] = int16_t(z);
        }

        if (queued == 0) return;
        s = scanSectorQueue[--queued];
    }
}

int32_t classicProjectSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *sx1, int32_t *depth1,
                              int32_t *sx2, int32_t *depth2)
{
    int32_t const L = viewHalfWidth, W = viewWidth;
    int32_t ax, ad, bx, bd;

    if (x1 < -y1) {   // left of the left edge: clip there
        if (x2 < -y2) return 0;
        int32_t const d = (x1 + y1) - (x2 + y2);
        if (d == 0) return 0;
        ad = y1 + int32_t(int64_t(y2 - y1) * (x1 + y1) / d);
        ax = 0;
    } else {
        if (x1 > y1 || y1 == 0) return 0;
        ax = L + int32_t(int64_t(L) * x1 / y1) + (x1 >= 0 ? 1 : 0);
        if (ax >= W) ax = W - 1;
        ad = y1;
    }
    if (ad < 256) return 0;

    if (x2 > y2) {   // right of the right edge: clip there
        if (x1 > y1) return 0;
        int32_t const d = (x2 - y2) + (y1 - x1);
        if (d == 0) return 0;
        bx = W - 1;
        bd = y1 + int32_t(int64_t(y1 - x1) * (y2 - y1) / d);
    } else {
        if (x2 < -y2 || y2 == 0) return 0;
        bx = L + int32_t(int64_t(L) * x2 / y2) - (x2 < 0 ? 1 : 0);
        if (bx >= W) bx = W - 1;
        bd = y2;
    }
    if (bd < 256 || ax > bx) return 0;

    *sx1 = ax, *depth1 = ad, *sx2 = bx, *depth2 = bd;
    return 1;
}

namespace {

// Which side of the line Q1-Q2 the point lies on; only the sign and zero matter. Kept
// whole: on a large map wall length times distance passes 32 bits and a cut value could
// take the wrong sign.
int64_t side(int32_t px, int32_t py, const WallRecord &q1, const WallRecord &q2)
{
    return ((int64_t(px) - q1.x) * (int64_t(q2.y) - q1.y) + (int64_t(py) - q1.y) * (int64_t(q1.x) - q2.x)) >> 2;
}

bool sameSign(int64_t a, int64_t b) { return (a ^ b) >= 0; }

}  // namespace

int32_t classicWallInFront(int32_t scanA, int32_t scanB)
{
    const WallRecord &a1 = walls[scanWall[scanA]], &a2 = walls[a1.nextpoint];
    const WallRecord &b1 = walls[scanWall[scanB]], &b2 = walls[b1.nextpoint];

    int64_t const t1 = side(b1.x, b1.y, a1, a2), t2 = side(b2.x, b2.y, a1, a2);
    if (t1 == 0 && t2 == 0) return -1;
    if (t1 == 0 || t2 == 0 || sameSign(t1, t2)) {
        int64_t const t = t1 ? t1 : t2;
        int64_t const cam = side(viewPosX, viewPosY, a1, a2);
        return sameSign(cam, t) ? 1 : 0;   // b on the camera's side of a's line: b in front
    }
    int64_t const s1 = side(a1.x, a1.y, b1, b2), s2 = side(a2.x, a2.y, b1, b2);
    if (s1 == 0 && s2 == 0) return -1;
    if (s1 == 0 || s2 == 0 || sameSign(s1, s2)) {
        int64_t const s = s1 ? s1 : s2;
        int64_t const cam = side(viewPosX, viewPosY, b1, b2);
        return sameSign(cam, s) ? 0 : 1;   // a beyond b's line: b in front
    }
    return -2;
}

int32_t classicAddViewSprite(int16_t sprite, int16_t sector)
{
    if (layeredScanActive) return layerFileSprite(sprite, sector);
    if (rorGroupCount > 0) return 0;   // such maps get their sprites through layered drawing
    if (viewSpriteCount >= maxViewSprites) return 1;
    SpriteRecord &copy = viewSprites[viewSpriteCount++];
    copy = sprites[sprite];
    copy.clipdist = 0;
    copy.owner = sprite;
    if ((copy.flags & 0x30) == 0x30) {   // sloped: kept as a floor sprite with its slope flag
        copy.flags = uint16_t((copy.flags & ~0x30) | 0x20);
        copy.clipdist = 0x10;
    }
    return 0;
}
