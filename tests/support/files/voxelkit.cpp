// voxelkit.cpp: KVX levels written from cell grids for the voxel tests, benchmarks and seeds.
#include "voxelkit.h"

#include "bytes.h"
#include "voxel.h"

VoxelKitModel voxelKitModel(int32_t xsize, int32_t ysize, int32_t zsize,
                            const std::function<uint8_t(int32_t, int32_t, int32_t)> &colour)
{
    VoxelKitModel m;
    // The pivots are half of each size in 1/256 cells; for example, xsize 4 gives 512.
    m.xsize = xsize, m.ysize = ysize, m.zsize = zsize;
    m.xpivot = xsize * 128, m.ypivot = ysize * 128, m.zpivot = zsize * 128;
    m.cells.resize(size_t(xsize) * ysize * zsize);
    for (int32_t x = 0; x < xsize; ++x)
        for (int32_t y = 0; y < ysize; ++y)
            for (int32_t z = 0; z < zsize; ++z) m.cells[size_t((x * ysize + y) * zsize + z)] = colour(x, y, z);
    return m;
}

// Each y column records its start offset, then splits z into runs of filled cells of at most 255,
// since the slab's length is a byte. A slab is its top z, length, face bits and colours.
std::vector<uint8_t> voxelKitLevel(const VoxelKitModel &m)
{
    // Slab bytes per column, with each cell's offset from the column's start.
    std::vector<std::vector<uint8_t>> columns(size_t(m.xsize));
    std::vector<std::vector<uint16_t>> offsets(size_t(m.xsize));
    for (int32_t x = 0; x < m.xsize; ++x) {
        std::vector<uint8_t> &col = columns[size_t(x)];
        for (int32_t y = 0; y < m.ysize; ++y) {
            offsets[size_t(x)].push_back(uint16_t(col.size()));
            for (int32_t z = 0; z < m.zsize;) {
                if (m.at(x, y, z) == 255) {
                    ++z;
                    continue;
                }
                int32_t end = z;
                while (end < m.zsize && end - z < 255 && m.at(x, y, end) != 255) ++end;
                uint8_t faces = 0;
                for (int32_t k = z; k < end; ++k) {
                    // Side bits are set when any cell of the run has an empty neighbour on that
                    // side.
                    if (m.at(x - 1, y, k) == 255) faces |= 0x01;
                    if (m.at(x + 1, y, k) == 255) faces |= 0x02;
                    if (m.at(x, y - 1, k) == 255) faces |= 0x04;
                    if (m.at(x, y + 1, k) == 255) faces |= 0x08;
                }
                if (m.at(x, y, z - 1) == 255) faces |= 0x10;
                if (m.at(x, y, end) == 255) faces |= 0x20;
                col.push_back(uint8_t(z));
                col.push_back(uint8_t(end - z));
                col.push_back(faces);
                for (int32_t k = z; k < end; ++k) col.push_back(m.at(x, y, k));
                z = end;
            }
        }
        // The extra offset makes ysize + 1 entries, the last being the x column's length.
        offsets[size_t(x)].push_back(uint16_t(col.size()));
    }
    ByteWriter w;
    w.le32(uint32_t(m.xsize)).le32(uint32_t(m.ysize)).le32(uint32_t(m.zsize));
    w.le32(uint32_t(m.xpivot)).le32(uint32_t(m.ypivot)).le32(uint32_t(m.zpivot));
    // Column offsets count from the start of their own table, past both tables.
    uint32_t at = uint32_t(4 * (m.xsize + 1) + 2 * m.xsize * (m.ysize + 1));
    for (int32_t x = 0; x <= m.xsize; ++x) {
        w.le32(at);
        if (x < m.xsize) at += uint32_t(columns[size_t(x)].size());
    }
    for (int32_t x = 0; x < m.xsize; ++x)
        for (uint16_t o : offsets[size_t(x)]) w.le16(o);
    for (const std::vector<uint8_t> &col : columns) w.bytes(col.data(), col.size());
    return w.data;
}

int32_t voxelKitInstall(int32_t slot, std::vector<uint8_t> &level)
{
    // Only a pointer is stored, so level must stay alive and unmoved while the slot is used.
    voxelData[slot][0] = level.data();
    voxelBytes[slot][0] = int32_t(level.size());
    int32_t const check = voxelCheckLevel(level.data(), int32_t(level.size()));
    voxelLevelOk[slot][0] = check == 0;
    return check;
}
