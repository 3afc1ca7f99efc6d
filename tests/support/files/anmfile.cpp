// anmfile.cpp: writes ANM animations for tests.
#include "anmfile.h"

#include <cstring>

namespace {

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    // Writes the low byte first; any bits above 16 are dropped.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

}  // namespace

std::vector<uint8_t> anmFile(const std::vector<AnmPage> &pages, const uint8_t rgb[768])
{
    uint32_t first = 0, records = 0;
    // Fixed header of 2816 bytes. The palette runs from 256 to 1280, and the page table starts at
    // 1280 with six bytes a page, leaving room for 256 pages.
    std::vector<uint8_t> file(2816, 0);
    memcpy(file.data(), "LPF ", 4);
    put16(file, 6, uint32_t(pages.size()));
    for (const AnmPage &page : pages) records += uint32_t(page.records.size());
    // The header stores the total record count over all pages as 16 bits at offset 8.
    file[8] = uint8_t(records);
    file[9] = uint8_t(records >> 8);
    for (int32_t i = 0; i < 256; i++) {   // blue, green, red, unused
        // The caller's red, green, blue triples are stored as blue, green, red, leaving the fourth
        // byte of each entry zero.
        file[256 + 4 * i] = rgb[i * 3 + 2];
        file[256 + 4 * i + 1] = rgb[i * 3 + 1];
        file[256 + 4 * i + 2] = rgb[i * 3];
    }
    for (size_t p = 0; p < pages.size(); p++) {
        const AnmPage       &page = pages[p];
        std::vector<uint8_t> body(8 + 2 * page.records.size(), 0);
        // Page body: the number of its first record, its record count and four zero bytes, then a
        // 16-bit size for each record and the records themselves.
        put16(body, 0, first);
        put16(body, 2, uint32_t(page.records.size()));
        for (size_t r = 0; r < page.records.size(); r++) {
            const AnmRecord     &rec = page.records[r];
            std::vector<uint8_t> bytes(4, 0);   // record header: id, flag, extra-block size
            bytes[0] = 'B';
            if (!rec.extra.empty()) {
                bytes[1] = 1;
                put16(bytes, 2, uint32_t(rec.extra.size()));
                bytes.insert(bytes.end(), rec.extra.begin(), rec.extra.end());
                // With a 3-byte extra block the record is a 4-byte header, 3 bytes of extra and 1
                // pad byte, then the delta.
                if (rec.extra.size() & 1) bytes.push_back(0);   // the block is padded to even
            }
            bytes.insert(bytes.end(), rec.delta.begin(), rec.delta.end());
            put16(body, 8 + 2 * r, uint32_t(bytes.size()));
            body.insert(body.end(), bytes.begin(), bytes.end());
        }
        // Page p starts at 2816 + 65536 * p. Every page but the last is padded to a full 65536
        // bytes, and the file ends where the last body ends.
        const size_t start = 2816 + 65536 * p;
        put16(file, 1280 + 6 * p, first);
        put16(file, 1280 + 6 * p + 2, uint32_t(page.records.size()));
        put16(file, 1280 + 6 * p + 4, uint32_t(body.size()));
        file.resize(start + (p + 1 < pages.size() ? 65536 : body.size()), 0);
        memcpy(file.data() + start, body.data(), body.size());
        // Carries the running record number, so each page's first record follows the previous
        // page's last.
        first += uint32_t(page.records.size());
    }
    return file;
}
