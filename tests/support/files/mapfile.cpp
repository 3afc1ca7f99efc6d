// mapfile.cpp: the map-file writer of the tests.
#include "mapfile.h"

#include "bytes.h"

// Copies the first sectorCount sectors and wallCount walls. Sprites, position, angle and start
// sector keep their defaults.
MapWorld mapWorldFromArrays()
{
    MapWorld w;
    w.sectors.assign(sectors, sectors + sectorCount);
    w.walls.assign(walls, walls + wallCount);
    return w;
}

SpriteRecord mapTestSprite(int32_t x, int32_t y, int16_t sectnum)
{
    // Value-initialised, so every field not set below is zero.
    SpriteRecord s{};
    s.x = x;
    s.y = y;
    s.picnum = 1;
    s.xscale = s.yscale = 64;
    s.clipdist = 32;
    s.sectnum = sectnum;
    s.owner = -1;
    return s;
}

namespace {

void writeSector(ByteWriter &b, const SectorRecord &s, int32_t version)
{
    // Version 7 and above use a 40-byte record, with 16-bit flags placed right after the heights.
    if (version >= 7) {
        b.le16(uint16_t(s.firstwall)).le16(uint16_t(s.wallcount)).le32(uint32_t(s.ceilingz)).le32(uint32_t(s.floorz));
        b.le16(s.ceilingflags).le16(s.floorflags);
        b.le16(uint16_t(s.ceilingpicnum)).le16(uint16_t(s.ceilingslope)).u8(uint8_t(s.ceilingshade)).u8(s.ceilingpal);
        b.u8(s.ceilingxpan).u8(s.ceilingypan);
        b.le16(uint16_t(s.floorpicnum)).le16(uint16_t(s.floorslope)).u8(uint8_t(s.floorshade)).u8(s.floorpal);
        b.u8(s.floorxpan).u8(s.floorypan);
        b.u8(s.visibility).u8(s.fogpal).le16(uint16_t(s.tag)).le16(uint16_t(s.tag2)).le16(uint16_t(s.extra));
        return;
    }
    // Older versions use a 37-byte record, storing both flags as single bytes.
    b.le16(uint16_t(s.firstwall)).le16(uint16_t(s.wallcount));
    b.le16(uint16_t(s.ceilingpicnum)).le16(uint16_t(s.floorpicnum));
    // Slopes are scaled down by 32 with truncation toward zero, so 4096 becomes 128 and -40
    // becomes -1.
    b.le16(uint16_t(s.ceilingslope / 32)).le16(uint16_t(s.floorslope / 32));
    b.le32(uint32_t(s.ceilingz)).le32(uint32_t(s.floorz));
    b.u8(uint8_t(s.ceilingshade)).u8(uint8_t(s.floorshade)).u8(s.ceilingxpan).u8(s.floorxpan);
    b.u8(s.ceilingypan).u8(s.floorypan).u8(uint8_t(s.ceilingflags)).u8(uint8_t(s.floorflags));
    b.u8(s.ceilingpal).u8(s.floorpal).u8(s.visibility);
    b.le16(uint16_t(s.tag)).le16(uint16_t(s.tag2)).le16(uint16_t(s.extra));
}

void writeWall(ByteWriter &b, const WallRecord &w, int32_t version)
{
    // Every version starts with position and next point; the field order differs after that.
    b.le32(uint32_t(w.x)).le32(uint32_t(w.y)).le16(uint16_t(w.nextpoint));
    // The three layouts are 32 bytes (7 and up), 32 bytes (6, with next sector before next wall)
    // and 35 bytes otherwise.
    if (version >= 7) {
        b.le16(uint16_t(w.nextwall)).le16(uint16_t(w.nextsector)).le16(w.flags);
        b.le16(uint16_t(w.picnum)).le16(uint16_t(w.overpicnum)).u8(uint8_t(w.shade)).u8(w.pal);
        b.u8(w.xscale).u8(w.yscale).u8(w.xpan).u8(w.ypan);
        b.le16(uint16_t(w.tag)).le16(uint16_t(w.tag2)).le16(uint16_t(w.extra));
    } else if (version == 6) {
        b.le16(uint16_t(w.nextsector)).le16(uint16_t(w.nextwall));
        b.le16(uint16_t(w.picnum)).le16(uint16_t(w.overpicnum)).u8(uint8_t(w.shade)).u8(w.pal).le16(w.flags);
        b.u8(w.xscale).u8(w.yscale).u8(w.xpan).u8(w.ypan);
        b.le16(uint16_t(w.tag)).le16(uint16_t(w.tag2)).le16(uint16_t(w.extra));
    } else {
        b.le16(uint16_t(w.picnum)).le16(uint16_t(w.overpicnum)).u8(uint8_t(w.shade)).le16(w.flags);
        b.u8(w.xscale).u8(w.yscale).u8(w.xpan).u8(w.ypan);
        // Two constant words sit between the links and the tags.
        b.le16(uint16_t(w.nextsector)).le16(uint16_t(w.nextwall)).le16(0x5555).le16(0xAAAA);
        b.le16(uint16_t(w.tag)).le16(uint16_t(w.tag2)).le16(uint16_t(w.extra));
    }
}

void writeSprite(ByteWriter &b, const SpriteRecord &s, int32_t version)
{
    b.le32(uint32_t(s.x)).le32(uint32_t(s.y)).le32(uint32_t(s.z));
    // Sprite records take 44 bytes from version 7, 43 in version 6 and 38 otherwise. The tag, tag2
    // and extra words close every layout.
    if (version >= 7) {
        b.le16(s.flags).le16(uint16_t(s.picnum)).u8(uint8_t(s.shade)).u8(s.pal).u8(s.clipdist).u8(s.blend);
        b.u8(s.xscale).u8(s.yscale).u8(uint8_t(s.xoffset)).u8(uint8_t(s.yoffset));
        b.le16(uint16_t(s.sectnum)).le16(uint16_t(s.statnum)).le16(uint16_t(s.ang)).le16(uint16_t(s.owner));
        b.le16(uint16_t(s.xvel)).le16(uint16_t(s.yvel)).le16(uint16_t(s.zvel));
    } else if (version == 6) {
        b.le16(s.flags).u8(uint8_t(s.shade)).u8(s.pal).u8(s.clipdist).u8(s.xscale).u8(s.yscale);
        b.u8(uint8_t(s.xoffset)).u8(uint8_t(s.yoffset)).le16(uint16_t(s.picnum)).le16(uint16_t(s.ang));
        b.le16(uint16_t(s.xvel)).le16(uint16_t(s.yvel)).le16(uint16_t(s.zvel)).le16(uint16_t(s.owner));
        b.le16(uint16_t(s.sectnum)).le16(uint16_t(s.statnum));
    } else {
        // The oldest layout has no palette, clip distance or offsets, and keeps only the low byte
        // of the flags.
        b.u8(uint8_t(s.flags)).u8(uint8_t(s.shade)).u8(s.xscale).u8(s.yscale);
        b.le16(uint16_t(s.picnum)).le16(uint16_t(s.ang));
        b.le16(uint16_t(s.xvel)).le16(uint16_t(s.yvel)).le16(uint16_t(s.zvel)).le16(uint16_t(s.owner));
        b.le16(uint16_t(s.sectnum)).le16(uint16_t(s.statnum));
    }
    b.le16(uint16_t(s.tag)).le16(uint16_t(s.tag2)).le16(uint16_t(s.extra));
}

}  // namespace

std::vector<uint8_t> writeMapFile(const MapWorld &world, int32_t version)
{
    ByteWriter b;
    // The 20-byte header: version, start position, angle and start sector. Each list then follows
    // as a 16-bit count and its records, in the given version's layout.
    b.le32(uint32_t(version)).le32(uint32_t(world.pos.x)).le32(uint32_t(world.pos.y)).le32(uint32_t(world.pos.z));
    b.le16(uint16_t(world.ang)).le16(uint16_t(world.sect));
    // Counts are written as 16 bits, so the writer assumes at most 65535 entries per list.
    b.le16(uint16_t(world.sectors.size()));
    for (const SectorRecord &s : world.sectors) writeSector(b, s, version);
    b.le16(uint16_t(world.walls.size()));
    for (const WallRecord &w : world.walls) writeWall(b, w, version);
    b.le16(uint16_t(world.sprites.size()));
    for (const SpriteRecord &s : world.sprites) writeSprite(b, s, version);
    return b.data;
}

MapLayout mapFileLayout(const MapWorld &world, int32_t version)
{
    MapLayout l{};
    // Record sizes match the byte counts the writers above emit for each version.
    l.sectorSize = version >= 7 ? 40 : 37;
    l.wallSize = version >= 7 ? 32 : version == 6 ? 32 : 35;
    l.spriteSize = version >= 7 ? 44 : version == 6 ? 43 : 38;
    // The fields are byte offsets. The sector count sits right after the 20-byte header, and each
    // later count follows the previous count's 2 bytes and its records. For example, version 7
    // with 3 sectors puts the wall count at 20 + 2 + 120 = 142.
    l.sectorCount = 20;
    l.wallCount = l.sectorCount + 2 + world.sectors.size() * l.sectorSize;
    l.spriteCount = l.wallCount + 2 + world.walls.size() * l.wallSize;
    // end is the offset just past the last sprite, which is the length writeMapFile returns.
    l.end = l.spriteCount + 2 + world.sprites.size() * l.spriteSize;
    return l;
}
