// maphack.cpp: map-hack files (per-sprite overrides for drawing sprites as models) and
// the repair of a wall's lost back wall by searching the map for the wall behind it.
#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "log.h"
#include "map.h"
#include "ror.h"
#include "sector.h"
#include "tokenizer.h"

namespace {

// The order matters: takesNumber treats T_PIVX through T_POSZ as one range, and the values are the
// ids tokenizerGetKeyword returns for kKeywords.
enum HackToken {
    T_SPRITE, T_ANGOFF, T_NOTMD, T_NOMDANIM, T_PITCH, T_ROLL, T_PIVX, T_PIVY, T_PIVZ,
    T_POSX, T_POSY, T_POSZ, T_AWAY1, T_AWAY2, T_MHKRESET, T_LIGHT,
};

constexpr TokenizerKeyword kKeywords[] = {
    {"sprite", T_SPRITE},           {"angleoff", T_ANGOFF},       {"angoff", T_ANGOFF},
    {"notmd", T_NOTMD},             {"notmd2", T_NOTMD},          {"notmd3", T_NOTMD},
    {"nomdanim", T_NOMDANIM},       {"nomd2anim", T_NOMDANIM},    {"nomd3anim", T_NOMDANIM},
    {"pitch", T_PITCH},             {"roll", T_ROLL},             {"mdxoff", T_PIVX},
    {"mdpivxoff", T_PIVX},          {"mdpivotxoff", T_PIVX},      {"mdyoff", T_PIVY},
    {"mdpivyoff", T_PIVY},          {"mdpivotyoff", T_PIVY},      {"mdzoff", T_PIVZ},
    {"mdpivzoff", T_PIVZ},          {"mdpivotzoff", T_PIVZ},      {"mdposxoff", T_POSX},
    {"mdpositionxoff", T_POSX},     {"mdposyoff", T_POSY},        {"mdpositionyoff", T_POSY},
    {"mdposzoff", T_POSZ},          {"mdpositionzoff", T_POSZ},   {"away1", T_AWAY1},
    {"away2", T_AWAY2},             {"mhkreset", T_MHKRESET},     {"light", T_LIGHT},
};

// What each directive prints when there is no valid current sprite.
const char *ignoredName(HackToken t)
{
    // T_SPRITE and T_LIGHT never reach this, because the loader handles sprite itself and skips
    // light before, so the default stays empty.
    switch (t) {
    case T_ANGOFF: return "angle offset";
    case T_NOTMD: return "not-MD2/MD3";
    case T_NOMDANIM: return "no-MD2/MD3-anim";
    case T_PITCH: return "pitch";
    case T_ROLL: return "roll";
    case T_PIVX: return "mdxoff/mdpivxoff";
    case T_PIVY: return "mdyoff/mdpivyoff";
    case T_PIVZ: return "mdzoff/mdpivzoff";
    case T_POSX: return "mdposxoff";
    case T_POSY: return "mdposyoff";
    case T_POSZ: return "mdposzoff";
    case T_AWAY1:
    case T_AWAY2: return "moving away";
    case T_MHKRESET: return "mhkreset";
    default: return "";
    }
}

bool takesNumber(HackToken t)
{
    // The directives named here read one integer after the keyword; sprite also reads one, tested
    // separately; the others read none.
    return t == T_ANGOFF || t == T_PITCH || t == T_ROLL || (t >= T_PIVX && t <= T_POSZ);
}

// Holds the last name given, which is reused when mapHackLoad is called with null; it is cleared
// when the file cannot be opened.
std::string rememberedHack;

}  // namespace

int32_t mapHackLoad(const char *name)
{
    // With a null name nothing is cleared and, through the test after the number is read, no
    // directive is applied: the remembered file is only read through again.
    const bool reload = !name;
    if (reload) {
        if (rememberedHack.empty()) return -1;
    } else {
        // A named load starts from empty overrides, so sprites the file does not mention keep
        // nothing from an earlier hack.
        memset(spriteExt, 0, sizeof(SpriteExt) * kMaxSprites);
        memset(spriteSmooth, 0, sizeof(SpriteSmooth) * kMaxSpriteExt);
        rememberedHack = name;
    }

    Tokenizer *in = tokenizerOpenFile(rememberedHack.c_str());
    if (!in) {
        rememberedHack.clear();
        return -1;
    }
    const char *file = tokenizerFileName(in);

    int32_t current = -1;
    for (;;) {
        // -2 ends the file; any other negative id is a word not in kKeywords and is passed over.
        // light is recognised, but its arguments are not read here, so they go through the keyword
        // lookup in turn.
        const int32_t id = tokenizerGetKeyword(in, kKeywords, int32_t(std::size(kKeywords)));
        if (id == -2) break;
        if (id < 0 || id == T_LIGHT) continue;
        const HackToken token = HackToken(id);
        // Taken from the keyword's start before its number is read, so messages point at the
        // directive's own line.
        const int32_t   line = tokenizerGetLineNumber(in, in->lastTokenStart);

        int32_t value = 0;
        if (token == T_SPRITE || takesNumber(token)) {
            // A number that fails to read drops the whole directive; for sprite, the previous
            // current sprite stays in force.
            if (tokenizerGetNumber(in, &value) != 0) continue;
        }
        if (reload) continue;

        if (token == T_SPRITE) {
            // Only the upper bound is tested. A negative number becomes current, so the directives
            // that follow are ignored with the absent/invalid message until the next valid sprite
            // line.
            if (value >= kMaxSprites) {
                logPrintf("Sprite number out of range 0-%d on line %s:%d\n", kMaxSprites - 1, file, line);
                current = -1;
            } else {
                current = value;
            }
            continue;
        }
        if (current < 0) {
            logPrintf("Ignoring %s directive because of absent/invalid sprite number on line %s:%d\n",
                      ignoredName(token), file, line);
            continue;
        }
        SpriteExt &e = spriteExt[current];
        switch (token) {
        case T_ANGOFF: e.angoff = int16_t(value); break;
        // Flags use bits 1, 2, 4 and 8 for notmd, nomdanim, away1 and away2; mhkreset below clears
        // exactly these four with ~0xF and leaves any higher bit.
        case T_NOTMD: e.flags |= 1; break;
        case T_NOMDANIM: e.flags |= 2; break;
        case T_PITCH: e.pitch = int16_t(value); break;
        case T_ROLL: e.roll = int16_t(value); break;
        case T_PIVX: e.mdpivxoff = value; break;
        case T_PIVY: e.mdpivyoff = value; break;
        case T_PIVZ: e.mdpivzoff = value; break;
        case T_POSX: e.mdposxoff = value; break;
        case T_POSY: e.mdposyoff = value; break;
        case T_POSZ: e.mdposzoff = value; break;
        case T_AWAY1: e.flags |= 4; break;
        case T_AWAY2: e.flags |= 8; break;
        case T_MHKRESET:
            // Example: after angoff 512, notmd and pitch 10, mhkreset returns angoff, pitch and
            // flag bits 0..3 to 0, as if none had been given.
            e.angoff = 0;
            e.flags &= uint16_t(~0xF);
            e.pitch = e.roll = 0;
            e.mdpivxoff = e.mdpivyoff = e.mdpivzoff = 0;
            e.mdposxoff = e.mdposyoff = e.mdposzoff = 0;
            break;
        default: break;
        }
    }
    tokenizerClose(in);
    return 0;
}

// --- wall relinking -------------------------------------------------------------------

namespace {

bool validWall(int32_t w) { return w >= 0 && w < wallCount; }
bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }

// True when wall l runs exactly from a to b.
bool runs(int32_t l, Vec2 a, Vec2 b)
{
    const WallRecord &w = walls[l];
    // The wall's nextpoint must exist too, so a damaged point link never matches.
    if (w.x != a.x || w.y != a.y || !validWall(w.nextpoint)) return false;
    const WallRecord &n = walls[w.nextpoint];
    return n.x == b.x && n.y == b.y;
}

// How well sector i fits behind a wall of sector s from a to b: linked levels best,
// else how much the two open height ranges overlap at the wall's ends.
int64_t relinkScore(int32_t s, int32_t i, Vec2 a, Vec2 b)
{
    // Sharing a group on the same plane with s scores INT32_MAX, so linked levels win over height
    // overlap.
    for (int32_t side = 0; side < 2; side++) {
        int32_t g = rorGetSectorGroup(int16_t(s), side);
        if (g >= 0 && g == rorGetSectorGroup(int16_t(i), side)) return INT32_MAX;
    }
    auto overlap = [&](Vec2 p) {
        int32_t c1, f1, c2, f2;
        sectorGetZsAt(&sectors[s], p.x, p.y, &c1, &f1);
        sectorGetZsAt(&sectors[i], p.x, p.y, &c2, &f2);
        return int64_t(std::min(f1, f2)) - std::max(c1, c2);
    };
    int64_t oa = overlap(a), ob = overlap(b);
    // Overlaps of the same sign add up; otherwise the larger one counts. For example, 100 and 50
    // give 150, 100 and -30 give 100, and -20 and -30 give -50.
    return (oa < 0) == (ob < 0) ? oa + ob : std::max(oa, ob);
}

}  // namespace

int32_t wallRelink(int16_t w, int16_t s)
{
    // Without a valid wall and end point there is nothing to match, so it returns 0 and changes
    // nothing.
    if (!validWall(w) || !validWall(walls[w].nextpoint)) return 0;
    WallRecord &wall = walls[w];
    const Vec2  a{wall.x, wall.y};
    const Vec2  b{walls[wall.nextpoint].x, walls[wall.nextpoint].y};

    int32_t only = -1;
    if (validWall(wall.nextwall)) {
        const int32_t n = wall.nextwall;
        // The back wall must run the other way, from b to a; if it does, the link stands.
        if (runs(n, b, a)) return 0;
        // A stale back wall is unlinked too, so no one-sided link is left pointing at w.
        walls[n].nextwall = walls[n].nextsector = -1;
    } else if (validSector(wall.nextsector)) {
        // A valid nextsector without a valid nextwall narrows the search to that one sector.
        only = wall.nextsector;
    }
    // Cleared before the search, so the wall stays one-sided when no candidate is found.
    wall.nextwall = wall.nextsector = -1;

    // Only a real sector of w can be scored and linked; anything else just counts.
    const bool countOnly = !validSector(s);
    int32_t    count = 0, bestWall = -1, bestSector = -1;
    int64_t    best = 0;
    const int32_t firstSector = only >= 0 ? only : 0, endSector = only >= 0 ? only + 1 : sectorCount;
    for (int32_t i = firstSector; i < endSector; i++) {
        // The wall's own sector and sectors hidden by the editor's height band are never
        // candidates.
        if (i == s || (rorHiddenSectorBits[i >> 3] & (1 << (i & 7)))) continue;
        const SectorRecord &sec = sectors[i];
        for (int32_t l = sec.firstwall, end = sec.firstwall + sec.wallcount; l < end; l++) {
            // l is range-checked because a damaged sector's wall range may reach past the table.
            if (!validWall(l) || !runs(l, b, a)) continue;
            // A candidate already linked to another wall is passed over; one linked back to w
            // still counts.
            if (validWall(walls[l].nextwall) && walls[l].nextwall != w) continue;
            count++;
            if (countOnly) continue;
            int64_t score = relinkScore(s, i, a, b);
            // The first candidate is taken whatever its score; later ones only when strictly
            // better, so ties keep the lowest sector.
            if (bestWall < 0 || score > best) best = score, bestWall = l, bestSector = i;
        }
    }
    if (bestWall < 0 || countOnly) return count;
    // When w carries a room-over-room link and the best score is not positive, nothing is linked,
    // though the count is still returned.
    if ((rorGetNextWall(w, 0) >= 0 || rorGetNextWall(w, 1) >= 0) && best <= 0) return count;
    wall.nextsector = int16_t(bestSector);
    wall.nextwall = int16_t(bestWall);
    walls[bestWall].nextsector = s;
    walls[bestWall].nextwall = w;
    return count;
}
