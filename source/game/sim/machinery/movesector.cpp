// movesector.cpp: push blocks, trails and moving sectors. A move first probes the block's
// path with the engine's clip move at two heights, then carries what stands on the block,
// shoves or re-files what stands beside it, and drags the walls.
#include "movesector.h"

#include <cstdlib>
#include <cstring>

#include "bobsdrips.h"
#include "channels.h"
#include "clip.h"
#include "engine.h"
#include "fatalerror.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "geometry.h"
#include "move.h"
#include "osd.h"
#include "player.h"
#include "sectortables.h"
#include "sprite.h"
#include "wall.h"
#include "world.h"

PushBlock    PushBlocks[kMaxPushBlocks];
int16_t      nPushBlockCount;
Trail        Trails[kMaxTrails];
int16_t      nTrailCount;
TrailPoint   TrailPoints[kMaxTrailPoints];
int16_t      nTrailPointCount;
MovingSector MovingSectors[kMaxMovingSectors];
int16_t      nMovingSectorCount;

namespace {

constexpr uint32_t kBlockClip  = 0x1000040;
constexpr uint32_t kSpriteClip = 0x10001;

bool validSector(int32_t s) { return s >= 0 && s < sectorCount && s < kMaxSectors; }
int32_t cosOf(int32_t a) { return sineTable[(a + 512) & 2047]; }
int32_t sinOf(int32_t a) { return sineTable[a & 2047]; }

int16_t findTrail(int32_t key)
{
    for (int16_t t = 0; t < nTrailCount; t++)
        if (Trails[t].key == key) return t;
    return -1;
}

int16_t findOrMakeTrail(int32_t key)
{
    const int16_t t = findTrail(key);
    if (t >= 0) return t;
    // The table holds 20; a map with more trails cannot be played as laid out.
    if (nTrailCount >= kMaxTrails) ExitWithError("Too many trails (more than %d keys of trail points)\n", kMaxTrails);
    Trails[nTrailCount] = Trail{-1, int16_t(key), -1};
    return nTrailCount++;
}

// The sprites of a list, read before any of them is moved or re-filed: a sprite that
// changes sector during the walk would otherwise end it or be visited twice.
int32_t snapshotSector(int32_t sector, int16_t *out)
{
    int32_t n = 0;
    for (int32_t i = sectorSpriteHead[sector]; i >= 0 && n < kMaxSprites; i = sectorSpriteNext[i]) out[n++] = int16_t(i);
    return n;
}

// Takes the magnitude-smaller of two displacements; the first on equal sizes.
int32_t smaller(int32_t a, int32_t b) { return std::abs(b) < std::abs(a) ? b : a; }

void refreshLocalPlayer(void)
{
    if (nLocalPlayerNum < 0 || nLocalPlayerNum >= kMaxPlayers) return;
    const int32_t s = PlayerList[nLocalPlayerNum].sprite;
    if (s < 0 || s >= kMaxSprites || sprites[s].statnum >= kMaxStatus) return;
    nLocalPlayerX = sprites[s].x, nLocalPlayerY = sprites[s].y, nLocalPlayerZ = sprites[s].z;
    nLocalPlayerAngle  = sprites[s].ang;
    nLocalPlayerSector = sprites[s].sectnum;
}

// Drags every wall point of the sector by (dx, dy), in wall order from its first wall.
void dragSector(int32_t sector, int32_t dx, int32_t dy)
{
    const SectorRecord &sec = sectors[sector];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++)
        dragpoint(int16_t(w), walls[w].x + dx, walls[w].y + dy, 0);
}

}  // namespace

void ResetMovingSectors(void)
{
    nPushBlockCount = nTrailCount = nTrailPointCount = nMovingSectorCount = 0;
    memset(PushBlocks, 0, sizeof PushBlocks);
    memset(TrailPoints, 0, sizeof TrailPoints);
    memset(MovingSectors, 0, sizeof MovingSectors);
    for (Trail &t : Trails) t = Trail{-1, 0, -1};
}

int16_t CreatePushBlock(int32_t sector)
{
    if (!validSector(sector)) return -1;
    SectorRecord &sec = sectors[sector];
    if (nPushBlockCount >= kMaxPushBlocks || sec.wallcount <= 0) {
        sec.extra = -1;
        return -1;
    }
    const int16_t b  = nPushBlockCount++;
    PushBlock    &pb = PushBlocks[b];
    int64_t       sx = 0, sy = 0;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) sx += walls[w].x, sy += walls[w].y;
    pb.x      = int32_t(sx / sec.wallcount);
    pb.y      = int32_t(sy / sec.wallcount);
    pb.radius = 0;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const int64_t dx = int64_t(walls[w].x) - pb.x, dy = int64_t(walls[w].y) - pb.y;
        const int64_t sum = dx * dx + dy * dy;
        int32_t       d;
        if (sum > 0x7FFFFFFF) {
            OSD_Printf("%s %d: overflow\n", "CreatePushBlock", 856);
            d = mathSqrt(0x7FFFFFFFu);
        } else {
            d = mathSqrt(uint32_t(sum));
        }
        if (d > pb.radius) pb.radius = d;
    }
    pb.sprite = InsertGameSprite(sector, 0);
    if (pb.sprite >= 0) {
        SpriteRecord &s = sprites[pb.sprite];
        s.x = pb.x, s.y = pb.y, s.z = sec.floorz - 256;
        s.flags    = 0x8000;
        s.clipdist = uint8_t(pb.radius * 4);
        // A tag left from an earlier use of the record would be spawned by the sprite scan.
        s.tag = s.tag2 = 0;
    }
    sec.extra = b;
    return b;
}

void AddTrailPoint(int32_t sprite, int32_t tag, int32_t key)
{
    if (nTrailPointCount >= kMaxTrailPoints)
        ExitWithError("Too many trail point sprites (900-949)... increase MAX_TRAILPOINTS\n");
    const int16_t p  = nTrailPointCount++;
    TrailPoint   &pt = TrailPoints[p];
    pt.x = sprites[sprite].x, pt.y = sprites[sprite].y;
    pt.order = uint8_t(tag - 900);
    pt.next = pt.prev = -1;

    Trail &t = Trails[findOrMakeTrail(key)];
    if (t.first < 0) {
        t.first = t.last = p;
    } else if (pt.order < TrailPoints[t.first].order) {
        pt.next                      = t.first;
        TrailPoints[t.first].prev    = p;
        t.first                      = p;
    } else {
        // After every point whose order is not larger than its own.
        int16_t at = t.first;
        while (TrailPoints[at].next >= 0 && TrailPoints[TrailPoints[at].next].order <= pt.order) at = TrailPoints[at].next;
        pt.prev = at;
        pt.next = TrailPoints[at].next;
        if (pt.next >= 0) TrailPoints[pt.next].prev = p;
        else t.last = p;
        TrailPoints[at].next = p;
    }
    mydeletesprite(sprite);
}

void AddMovingSector(int32_t sector, int32_t tag, int32_t key, int32_t flags)
{
    if (nMovingSectorCount >= kMaxMovingSectors) ExitWithError("Too many moving sectors\n");
    MovingSector &m = MovingSectors[nMovingSectorCount++];
    CreatePushBlock(sector);
    m.sector    = int16_t(sector);
    m.trail     = findOrMakeTrail(key);
    m.point     = -1;
    m.flags     = int16_t(flags);
    m.link      = -1;
    m.speed     = int16_t(tag) / 1000 + 1;
    m.channel   = (flags & kMoveSectChannel) ? runlist_AllocChannel(key % 1000) : int16_t(-1);
    m.direction = 1;
    if (validSector(sector)) sectors[sector].ceilingflags |= 0x40;
}

void LinkMovingSectors(void)
{
    for (int32_t i = 0; i < nMovingSectorCount; i++) {
        MovingSector &m = MovingSectors[i];
        if (m.sector < 0) continue;
        m.point = Trails[m.trail].first;
        // Queued here, before the set-up gives every channel 0: the channel keeps this early
        // place in the first tic's queue but starts at 0, so the sector and everything else on
        // its key wait for a switch like any other (recorded games rely on that).
        if ((m.flags & kMoveSectAtOnce) && m.channel >= 0) runlist_ChangeChannel(m.channel, 1);
        // Without points there is nowhere to go.
        if (m.point < 0 || !validSector(m.sector) || sectors[m.sector].extra < 0) {
            m.sector = -1;
            continue;
        }
        if (!IsGameSector(m.sector) || !(SectFlag[m.sector] & kSectUnderwater)) continue;
        sectors[m.sector].ceilingflags |= 0x40;
        sectors[m.sector].floorflags &= uint16_t(~0x4000);
        for (int32_t j = 0; j < nMovingSectorCount; j++) {
            MovingSector &o = MovingSectors[j];
            if (j == i || o.trail != m.trail || o.sector < 0) continue;
            o.link = m.sector;
            SnapSectors(o.sector, m.sector, 0);
            m.sector = -1;
            break;
        }
    }
}

void TickMovingSectors(void)
{
    for (int32_t i = 0; i < nMovingSectorCount; i++) {
        MovingSector &m = MovingSectors[i];
        if (m.sector < 0) continue;
        if (m.channel >= 0 && RunChannels[m.channel].value == 0) continue;
        const Trail &t = Trails[m.trail];
        if (m.point < 0) {
            if ((m.flags & kMoveSectStopEnd) && m.channel >= 0) runlist_ChangeChannel(m.channel, 0);
            if (m.flags & kMoveSectPingPong) {
                const bool wasForward = m.direction == 1;
                m.direction = int16_t(-m.direction);
                m.point     = wasForward ? t.last : t.first;
            } else {
                m.point = t.first;
            }
            if (m.point < 0) continue;
        }
        const int16_t b = sectors[m.sector].extra;
        if (b < 0 || b >= nPushBlockCount) continue;
        const TrailPoint &pt = TrailPoints[m.point];
        const int32_t     dx = Diff32(pt.x, PushBlocks[b].x), dy = Diff32(pt.y, PushBlocks[b].y);
        const int32_t     a  = AngleOfVector(dx, dy);
        const int32_t     sx = Low32(int64_t(cosOf(a)) * 16 * m.speed), sy = Low32(int64_t(sinOf(a)) * 16 * m.speed);
        const int64_t     ex = int64_t(dx) << 14, ey = int64_t(dy) << 14;
        int32_t           vx, vy;
        if (std::llabs(ex) < std::abs(int64_t(sx)) || std::llabs(ey) < std::abs(int64_t(sy))) {
            vx = Low32(ex), vy = Low32(ey);
            m.point = m.direction == 1 ? pt.next : pt.prev;
        } else {
            vx = sx, vy = sy;
        }
        if (m.link >= 0) {
            MoveSector(m.link, -1, &vx, &vy);
            const int32_t lx = vx, ly = vy;
            MoveSector(m.sector, -1, &vx, &vy);
            // The water surface went the whole way; when the sector it rides on fell short the
            // surface's points are dragged back by the difference, so their outlines still meet.
            if ((vx != lx || vy != ly) && validSector(m.link)) {
                const int32_t cx = (vx >> 14) - (lx >> 14), cy = (vy >> 14) - (ly >> 14);
                dragSector(m.link, cx, cy);
                const int16_t lb = sectors[m.link].extra;
                if (lb >= 0 && lb < nPushBlockCount) PushBlocks[lb].x += cx, PushBlocks[lb].y += cy;
            }
        } else {
            MoveSector(m.sector, -1, &vx, &vy);
        }
    }
}

void MoveSector(int32_t sector, int32_t angle, int32_t *vx, int32_t *vy)
{
    if (sector < 0) return;
    if (!validSector(sector)) {
        *vx = *vy = 0;
        return;
    }
    SectorRecord &S  = sectors[sector];
    const int16_t O  = walls[S.firstwall].nextsector;
    const int16_t bi = S.extra;
    // A sector that is not a push block, or a block standing in no other sector, stays put.
    if (bi < 0 || bi >= nPushBlockCount || !validSector(O)) {
        *vx = *vy = 0;
        return;
    }
    PushBlock    &B  = PushBlocks[bi];
    const int32_t F0 = S.floorz, C0 = S.ceilingz;
    int32_t       rx, ry, a;
    if (angle >= 0) {
        a = angle & 2047, rx = cosOf(a) << 6, ry = sinOf(a) << 6;
    } else {
        rx = *vx, ry = *vy, a = AngleOfVector(rx, ry);
    }
    const bool water = IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater);

    int32_t dx = 0, dy = 0;
    bool    blocked = false;
    if (!water) {
        S.floorz = sectors[O].floorz;
        Vec3    p1{B.x, B.y, sectors[O].floorz - 256};
        int16_t s1 = int16_t(sector);
        clipMove(&p1, &s1, rx, ry, B.radius, 0, 0, kBlockClip);
        if (s1 != O && s1 != sector) {
            blocked = true;
        } else {
            Vec3    p2{B.x, B.y, F0};
            int16_t s2 = s1;
            clipMove(&p2, &s2, rx, ry, B.radius, 0, 0, kBlockClip);
            dx = smaller(p1.x - B.x, p2.x - B.x);
            dy = smaller(p1.y - B.y, p2.y - B.y);
        }
    } else {
        S.ceilingz = sectors[O].ceilingz;
        Vec3    p{B.x, B.y, sectors[O].ceilingz + 256};
        int16_t s = int16_t(sector);
        clipMove(&p, &s, rx, ry, B.radius, 0, 0, kBlockClip);
        if (s != O && s != sector) blocked = true;
        else dx = p.x - B.x, dy = p.y - B.y;
    }
    if (blocked) dx = dy = 0;

    static int16_t list[kMaxSprites];
    if (dx || dy) {
        // 3: what stands on the block rides along; creatures and players are only re-filed.
        int32_t n = snapshotSector(sector, list);
        for (int32_t k = 0; k < n; k++) {
            SpriteRecord &s = sprites[list[k]];
            if (s.statnum <= 98) {
                s.x += dx, s.y += dy;
                continue;
            }
            if (!water && !(s.flags & 0x8000) && s.z == F0) continue;
            Vec3    p{s.x, s.y, s.z};
            int16_t at = int16_t(sector);
            clipMove(&p, &at, -dx, -dy, s.clipdist * 4, 0, 0, kSpriteClip);
            if (at >= 0 && at < kMaxGameSectors && at != sector) ChangeSpriteSectorChecked(list[k], at);
        }
        // 4: what stands beside it is caught by the block or shoved ahead of it.
        n = snapshotSector(O, list);
        for (int32_t k = 0; k < n; k++) {
            SpriteRecord &s = sprites[list[k]];
            if (s.statnum < 99) continue;
            const int32_t r = s.clipdist * 4;
            Vec3          p{s.x, s.y, s.z};
            int16_t       at = O;
            clipMove(&p, &at, -dx - cosOf(a) * r, -dy - sinOf(a) * r, r, 0, 0, kSpriteClip);
            if (at != sector) continue;
            if (s.z <= F0)
                ChangeSpriteSectorChecked(list[k], sector);
            else
                MoveSpriteClipped(list[k], cosOf(a) * s.clipdist + (dx << 14), sinOf(a) * s.clipdist + (dy << 14), 0, 0,
                                  0, kSpriteClip);
        }
        // 5: the walls.
        dragSector(sector, dx, dy);
        B.x += dx, B.y += dy;
    }
    // 6.
    if (water) {
        S.ceilingz = C0;
    } else {
        const int32_t n = snapshotSector(sector, list);
        for (int32_t k = 0; k < n; k++) {
            SpriteRecord &s = sprites[list[k]];
            if (s.statnum < 99 || (s.flags & 0x8000) || s.z != F0) continue;
            Vec3    p{s.x, s.y, F0};
            int16_t at = int16_t(sector);
            clipMove(&p, &at, dx << 14, dy << 14, s.clipdist * 4, 5120, -5120, kSpriteClip);
            s.x = p.x, s.y = p.y, s.z = p.z;
        }
        S.floorz = F0;
    }
    *vx = dx << 14;
    *vy = dy << 14;
    refreshLocalPlayer();
}

void SnapSectors(int32_t a, int32_t b, int32_t withHeight)
{
    if (!validSector(a) || !validSector(b)) return;
    const SectorRecord &A = sectors[a];
    const SectorRecord &B = sectors[b];
    for (int32_t w = A.firstwall; w < A.firstwall + A.wallcount; w++) {
        const int32_t x = walls[w].x, y = walls[w].y;
        int32_t       best = -1;
        int64_t       bestDist = 0;
        for (int32_t v = B.firstwall; v < B.firstwall + B.wallcount; v++) {
            const int64_t d = std::llabs(int64_t(walls[v].x) - x) + std::llabs(int64_t(walls[v].y) - y);
            if (best < 0 || d < bestDist) best = v, bestDist = d;
        }
        if (best >= 0) dragpoint(int16_t(best), x, y, 0);
    }
    if (withHeight) sectors[b].ceilingz = A.floorz;
    if (IsGameSector(a) && (SectFlag[a] & 0x1000)) SyncBobPhase(a, b);
}
