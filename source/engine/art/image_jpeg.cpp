// image_jpeg.cpp: JPEG pictures (Huffman-coded, 8-bit samples): baseline and extended
// sequential frames decoded straight to pixels MCU row by MCU row, progressive frames gathered
// into a coefficient buffer over all scans and turned into pixels at the end. Only the part of
// the picture the destination shows is decoded, and buffers follow the data that arrives, not
// the size the frame header claims.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image.h"
#include "jpeg.h"

namespace {

constexpr int32_t kFastBits = 10;
constexpr int32_t kFracBits = 2;   // fractional bits of the coefficients entering the transform
constexpr int32_t kCoefLimit = 1 << 19;   // far beyond any real coefficient; keeps the transform in 32 bits
constexpr int64_t kMaxCoefBytes = int64_t(1) << 29;   // a 2^26-pixel picture at full chroma needs 384 MiB
// Every block of a first DC scan costs at least one bit, so a file of n bytes describes at most
// 8n blocks; with the padding of the block grid (up to four times the blocks a narrow picture's
// scan codes) the coefficient buffers need never hold more than 32 blocks per byte of the file.
constexpr int64_t kBlocksPerByte = 32;

// s(k) = sqrt(2) cos(k pi / 16), s(0) = 1, in 24-bit fixed point.
constexpr int32_t kAanScale[8] = {16777216, 23270667, 21920489, 19727919, 16777216, 13181774, 9079764, 4628823};

// Colour factors in 20-bit fixed point: Cr to red, Cb to green, Cr to green, Cb to blue.
constexpr int32_t kCrR = 1470104, kCbG = 360857, kCrG = 748830, kCbB = 1858077;

struct Tables {
    uint8_t zigzag[64];   // zig-zag position -> natural index
    uint8_t rowBit[64];   // zig-zag position -> bit of its block row
    int32_t crRed[256], cbBlue[256], cbGreen[256], crGreen[256];
    uint32_t redOut[256], greenOut[256], blueOut[256];
    uint8_t  neutral[512];   // the chroma of one-component pictures
};

const Tables &tables()
{
    static const Tables t = [] {
        Tables r{};
        int32_t i = 0;
        for (int32_t s = 0; s < 15; s++) {   // walk the anti-diagonals
            for (int32_t k = 0; k <= s; k++) {
                const int32_t row = s & 1 ? k : s - k, col = s & 1 ? s - k : k;
                if (row < 8 && col < 8) r.zigzag[i++] = uint8_t(row * 8 + col);
            }
        }
        for (int32_t z = 0; z < 64; z++) r.rowBit[z] = uint8_t(1u << (r.zigzag[z] >> 3));
        for (int32_t c = 0; c < 256; c++) {
            r.crRed[c] = (c - 128) * kCrR;
            r.cbBlue[c] = (c - 128) * kCbB;
            r.cbGreen[c] = -(c - 128) * kCbG;
            r.crGreen[c] = -(c - 128) * kCrG;
            r.redOut[c] = 0xFF000000u | uint32_t(c) << 16;
            r.greenOut[c] = uint32_t(c) << 8;
            r.blueOut[c] = uint32_t(c);
        }
        memset(r.neutral, 128, sizeof r.neutral);
        return r;
    }();
    return t;
}

inline int32_t clampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

struct Component {
    int32_t id, h, v, quant;
    int32_t blocksX, blocksY;   // the padded block grid (whole MCUs)
    int32_t scanBlocksX, scanBlocksY;   // the grid a one-component scan walks
    int32_t dcTable, acTable, predictor;
    int16_t  *coefs;      // progressive: 64 per block the destination shows, rows from the top
    uint64_t *hidden;     // and for each block right of those, which coefficients are non-zero
                          // (all a later scan's parsing depends on)
    int32_t   coefRows;   // the block rows held, grown as the scans' data reaches them
    uint64_t *acMarks;    // a bit per block held that an AC or whole-spectrum scan has decoded
    int32_t   markWords;  // words of marks per row
    int32_t  outBlocksX, outBlocksY;   // the blocks the destination shows (of the padded grid)
    uint8_t *plane;      // one MCU row of samples, of the blocks the destination shows
    int32_t  planeWidth;
};

struct Bits {
    const uint8_t *p, *end;
    uint64_t       buffer;
    int32_t        count;       // bits held, left-aligned
    int32_t        fakeBits;    // zero bits padded past a marker or the end
    bool           atMarker;
    bool           overrun;     // padding was consumed: the data ran out

    // Appends whole bytes, unstuffing FF 00; past a marker or the end it appends zeros and
    // counts them, so consuming any of them marks the scan's data as used up.
    void fill()
    {
        while (count <= 56) {
            uint32_t byte = 0;
            bool     real = false;
            if (!atMarker && p < end) {
                if (*p != 0xFF) {
                    byte = *p++;
                    real = true;
                } else if (p + 1 < end && p[1] == 0x00) {
                    byte = 0xFF;
                    p += 2;
                    real = true;
                } else atMarker = true;
            }
            if (!real) fakeBits += 8;
            buffer |= uint64_t(byte) << (56 - count);
            count += 8;
        }
    }

    uint32_t peek(int32_t n)
    {
        if (count < n) fill();
        return uint32_t(buffer >> (64 - n));
    }
    void consume(int32_t n)
    {
        buffer <<= n;
        count -= n;
        if (count < fakeBits) {
            fakeBits = count;
            overrun = true;
        }
    }
    int32_t receive(int32_t n)   // n in 0..16
    {
        if (n == 0) return 0;
        const int32_t v = int32_t(peek(n));
        consume(n);
        return v;
    }
    static int32_t extend(int32_t v, int32_t n) { return n && v < (1 << (n - 1)) ? v - (1 << n) + 1 : v; }

    // At a restart: drop the bits of the interval and step over the expected marker. Without
    // a restart marker ahead the scan's data is over.
    void restart(int32_t expected)
    {
        buffer = 0;
        count = 0;
        fakeBits = 0;
        atMarker = false;
        // Padding bits of the interval may still be ahead of the marker.
        while (p < end && !(p[0] == 0xFF && p + 1 < end && p[1] != 0x00 && p[1] != 0xFF)) p += (p[0] == 0xFF && p + 1 < end) ? 2 : 1;
        if (p + 1 < end && p[1] == 0xD0 + expected) p += 2;
        else overrun = true;
    }
};

struct Decoder {
    const uint8_t *data;
    int32_t        size;
    uint32_t      *dest;
    int32_t        pitch, outW, outH;

    int32_t     imageW = 0, imageH = 0, componentCount = 0, hMax = 1, vMax = 1, mcusX = 0, mcusY = 0;
    Component   comps[4]{};
    int32_t     quant[4][64]{};   // natural order, pre-scaled for the transform
    bool        quantDefined[4]{};
    JpegHuffman huff[8]{};        // DC 0..3, AC 0..3
    int32_t     restartInterval = 0;
    bool        progressive = false;   // the coefficient buffer exists
    bool        frameSeen = false;
    bool        scanSeen = false;
    bool        endSeen = false;       // the end-of-image marker
    bool        cut = false;           // a scan's data ended before its blocks did

    // For each output column, the sample column of luminance and of the two chroma planes.
    int32_t *columnMap = nullptr;
    int32_t  outMcusY = 0;         // the MCU rows the destination shows
    int64_t  coefBlocks = 0;       // blocks held by the coefficient buffers
    int64_t  heldBytes = 0, peakBytes = 0;

    // The scan.
    Component *scan[4]{};
    int32_t    scanCount = 0, ss = 0, se = 0, ah = 0, al = 0, eobRun = 0;
    Bits       bits{};

    ~Decoder() { release(); }

    void release()
    {
        free(columnMap);
        columnMap = nullptr;
        for (Component &c : comps) {
            free(c.coefs);
            free(c.hidden);
            free(c.acMarks);
            free(c.plane);
            c.coefs = nullptr;
            c.hidden = nullptr;
            c.acMarks = nullptr;
            c.plane = nullptr;
            c.coefRows = 0;
        }
        heldBytes = 0;
    }

    void held(int64_t bytes)
    {
        heldBytes += bytes;
        peakBytes = std::max(peakBytes, heldBytes);
    }

    // --- tables ------------------------------------------------------------------------------

    bool defineHuffman(const uint8_t *p, const uint8_t *end)
    {
        while (p < end) {
            if (end - p < 17) return false;
            const int32_t cls = p[0];
            if ((cls & 0xEF) > 3) return false;
            int32_t total = 0;
            for (int32_t l = 1; l <= 16; l++) total += p[l];
            if (total > 256 || end - p < 17 + total) return false;
            if (!jpegBuildHuffman(&huff[(cls >> 4) * 4 + (cls & 3)], p + 1, p + 17)) return false;
            p += 17 + total;
        }
        return true;
    }

    bool defineQuant(const uint8_t *p, const uint8_t *end)
    {
        const Tables &tb = tables();
        while (p < end) {
            const int32_t precision = p[0] >> 4, n = p[0] & 15;
            if (n > 3) return false;
            const int32_t bytes = precision ? 129 : 65;
            if (end - p < bytes) return false;
            for (int32_t z = 0; z < 64; z++) {
                const int32_t q = precision ? p[1 + 2 * z] << 8 | p[2 + 2 * z] : p[1 + z];
                const int32_t nat = tb.zigzag[z];
                const double  scale = double(kAanScale[nat >> 3]) * double(kAanScale[nat & 7]) / 281474976710656.0;
                quant[n][nat] = int32_t(std::lround(q * scale * (1 << kFracBits)));
            }
            quantDefined[n] = true;
            p += bytes;
        }
        return true;
    }

    bool defineFrame(const uint8_t *p, const uint8_t *end)
    {
        if (progressive) return false;   // a second frame over gathered coefficients
        if (end - p < 6) return false;
        imageH = p[1] << 8 | p[2];
        imageW = p[3] << 8 | p[4];
        componentCount = p[5];
        if (componentCount < 1 || componentCount > 4 || end - p < 6 + 3 * componentCount) return false;
        hMax = vMax = 1;
        for (int32_t i = 0; i < componentCount; i++) {
            Component &c = comps[i];
            c.id = p[6 + 3 * i];
            c.h = p[7 + 3 * i] >> 4;
            c.v = p[7 + 3 * i] & 15;
            c.quant = p[8 + 3 * i];
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3) return false;
            hMax = std::max(hMax, c.h);
            vMax = std::max(vMax, c.v);
        }
        if (componentCount == 1) comps[0].h = comps[0].v = hMax = vMax = 1;   // a lone component is never interleaved
        mcusX = (imageW + 8 * hMax - 1) / (8 * hMax);
        mcusY = (imageH + 8 * vMax - 1) / (8 * vMax);
        // The destination shows columns below min(outW, imageW) and rows below min(outH, imageH):
        // the blocks holding their samples (see the column map) are all that is turned into pixels.
        const int32_t shownW = std::min(outW, imageW), shownH = std::min(outH, imageH);
        outMcusY = shownH > 0 ? (shownH + 8 * vMax - 1) / (8 * vMax) : 0;
        for (int32_t i = 0; i < componentCount; i++) {
            Component &c = comps[i];
            c.blocksX = mcusX * c.h;
            c.blocksY = mcusY * c.v;
            c.scanBlocksX = ((imageW * c.h + hMax - 1) / hMax + 7) / 8;
            c.scanBlocksY = ((imageH * c.v + vMax - 1) / vMax + 7) / 8;
            c.outBlocksX = shownW > 0 ? std::min(c.blocksX, (shownW - 1) * c.h / hMax / 8 + 1) : 0;
            c.outBlocksY = outMcusY * c.v;
            c.planeWidth = std::max(c.outBlocksX, 1) * 8;
        }
        frameSeen = true;
        return true;
    }

    // --- entropy decoding --------------------------------------------------------------------

    int32_t decodeSymbol(const JpegHuffman &t)
    {
        const uint32_t look = bits.peek(16);
        const uint32_t fast = look >> (16 - kFastBits);
        if (t.fastLength[fast]) {
            bits.consume(t.fastLength[fast]);
            return t.fastSymbol[fast];
        }
        int32_t symbol, length;
        jpegDecodeSlow(&t, look, 16, &symbol, &length);
        bits.consume(length);
        return symbol;
    }

    static int32_t dequantise(int32_t value, int32_t q)
    {
        const int64_t d = int64_t(value) * q;
        return int32_t(d > kCoefLimit ? kCoefLimit : d < -kCoefLimit ? -kCoefLimit : d);
    }

    // One block of a sequential scan into coef (natural order, zeroed by the caller). With q
    // the coefficients are dequantised for the transform and rowMask collects their rows.
    // False for a refused magnitude.
    bool decodeBlock(Component &c, int32_t *coef, const int32_t *q = nullptr, uint32_t *rowMask = nullptr)
    {
        const Tables &tb = tables();
        const int32_t t = decodeSymbol(huff[c.dcTable]);
        if (t > 15) return false;
        c.predictor = int16_t(c.predictor + Bits::extend(bits.receive(t), t));
        uint32_t mask = 0;
        if (c.predictor) {
            coef[0] = q ? dequantise(c.predictor, q[0]) : c.predictor;
            mask = 1;
        }
        const JpegHuffman &ac = huff[4 + c.acTable];
        for (int32_t k = 1; k < 64;) {
            const int32_t rs = decodeSymbol(ac), r = rs >> 4, s = rs & 15;
            if (s) {
                k += r;
                if (k > 63) break;   // a run past the block's end stops there
                const int32_t nat = tb.zigzag[k], value = Bits::extend(bits.receive(s), s);
                coef[nat] = q ? dequantise(value, q[nat]) : value;
                mask |= tb.rowBit[k];
                k++;
            } else if (r == 15) {
                k += 16;
            } else break;
        }
        if (rowMask) *rowMask = mask;
        return true;
    }

    bool decodeDcFirst(Component &c, int16_t *coef)
    {
        const int32_t t = decodeSymbol(huff[c.dcTable]);
        if (t > 15) return false;
        c.predictor = int16_t(c.predictor + Bits::extend(bits.receive(t), t));
        coef[0] = int16_t(uint32_t(c.predictor) << al);
        return true;
    }

    void decodeDcRefine(int16_t *coef)
    {
        if (bits.receive(1)) coef[0] = int16_t(coef[0] | (1 << al));
    }

    void decodeAcFirst(Component &c, int16_t *coef)
    {
        if (eobRun) {
            eobRun--;
            return;
        }
        const JpegHuffman &ac = huff[4 + c.acTable];
        for (int32_t k = ss; k <= se;) {
            const int32_t rs = decodeSymbol(ac), r = rs >> 4, s = rs & 15;
            if (s) {
                k += r;
                if (k > 63) break;
                coef[k] = int16_t(uint32_t(Bits::extend(bits.receive(s), s)) << al);
                k++;
            } else if (r < 15) {
                eobRun = (1 << r) - 1 + bits.receive(r);
                break;
            } else k += 16;
        }
    }

    // Successive approximation of AC coefficients: new ones of magnitude 1 << al, and a
    // correction bit for every coefficient already non-zero that the walk passes.
    void decodeAcRefine(Component &c, int16_t *coef)
    {
        const int32_t      plus = 1 << al, minus = -1 << al;
        const JpegHuffman &ac = huff[4 + c.acTable];
        auto refine = [&](int16_t &v) {
            if (bits.receive(1) && (v & plus) == 0) v = int16_t(v >= 0 ? v + plus : v + minus);
        };
        int32_t k = ss;
        if (!eobRun) {
            for (; k <= se;) {
                const int32_t rs = decodeSymbol(ac);
                int32_t       r = rs >> 4, s = rs & 15, value = 0;
                if (s) {
                    value = bits.receive(1) ? plus : minus;   // s is 1 in a valid file
                } else if (r < 15) {
                    eobRun = (1 << r) + bits.receive(r);
                    break;
                }
                // Skip r zero coefficients (correcting the non-zero ones passed), then place value.
                for (; k <= se; k++) {
                    int16_t &v = coef[k];
                    if (v) refine(v);
                    else {
                        if (r == 0) {
                            if (value) v = int16_t(value);
                            k++;
                            break;
                        }
                        r--;
                    }
                }
            }
        }
        if (eobRun) {
            for (; k <= se; k++) {
                int16_t &v = coef[k];
                if (v) refine(v);
            }
            eobRun--;
        }
    }

    // --- output ------------------------------------------------------------------------------

    void transformInto(Component &c, int32_t *block, uint32_t rowMask, int32_t blockX, int32_t blockRow)
    {
        if (blockX >= c.outBlocksX) return;   // a column the destination does not show
        jpegIdct8x8(block, rowMask);
        uint8_t *out = c.plane + blockRow * 8 * c.planeWidth + blockX * 8;
        for (int32_t y = 0; y < 8; y++)
            for (int32_t x = 0; x < 8; x++) out[y * c.planeWidth + x] = uint8_t(block[y * 8 + x]);
    }

    // Dequantises one block of the coefficient buffer (zig-zag order) and transforms it.
    void outputBlock(Component &c, const int16_t *coef, int32_t blockX, int32_t blockRow)
    {
        const Tables  &tb = tables();
        const int32_t *q = quant[c.quant];
        int32_t        block[64] = {};
        uint32_t       mask = 0;
        for (int32_t z = 0; z < 64; z++) {
            if (!coef[z]) continue;
            const int32_t nat = tb.zigzag[z];
            block[nat] = dequantise(coef[z], q[nat]);
            mask |= tb.rowBit[z];
        }
        transformInto(c, block, mask, blockX, blockRow);
    }

    bool allocatePlanes()
    {
        const int32_t width = std::min(outW, imageW);
        free(columnMap);
        columnMap = static_cast<int32_t *>(malloc(size_t(width) * 3 * sizeof(int32_t)));
        if (!columnMap) return false;
        held(int64_t(width) * 3 * int64_t(sizeof(int32_t)));
        for (int32_t x = 0; x < width; x++)
            for (int32_t k = 0; k < 3; k++) {
                const Component &c = comps[k < componentCount ? k : 0];
                columnMap[x * 3 + k] = x * c.h / hMax;
            }
        for (int32_t i = 0; i < componentCount; i++) {
            Component &c = comps[i];
            free(c.plane);
            c.plane = static_cast<uint8_t *>(calloc(size_t(c.planeWidth) * size_t(c.v) * 8, 1));
            if (!c.plane) return false;
            held(int64_t(c.planeWidth) * c.v * 8);
        }
        return true;
    }

    void outputMcuRow(int32_t mcuRow)
    {
        const uint8_t *planes[4] = {};
        for (int32_t i = 0; i < componentCount; i++) planes[i] = comps[i].plane;
        jpegOutputMcuRow(0, mcuRow * 8 * vMax, planes);
    }

    // --- scans -------------------------------------------------------------------------------

    int32_t restartCheck(int32_t &untilRestart, int32_t &nextMarker)
    {
        if (!restartInterval) return 0;
        if (--untilRestart > 0) return 0;
        bits.restart(nextMarker);
        nextMarker = (nextMarker + 1) & 7;
        untilRestart = restartInterval;
        eobRun = 0;
        for (int32_t i = 0; i < scanCount; i++) scan[i]->predictor = 0;
        return 0;
    }

    // Decodes the whole first scan straight to pixels.
    int32_t decodeDirect()
    {
        if (!allocatePlanes()) return -1;
        int32_t untilRestart = restartInterval, nextMarker = 0;
        int32_t coef[64];
        for (int32_t my = 0; my < std::min(mcusY, outMcusY); my++) {
            for (int32_t mx = 0; mx < mcusX; mx++) {
                if (bits.overrun) {
                    cut = true;
                    break;
                }
                for (int32_t i = 0; i < scanCount; i++) {
                    Component &c = *scan[i];
                    for (int32_t by = 0; by < c.v; by++)
                        for (int32_t bx = 0; bx < c.h; bx++) {
                            memset(coef, 0, sizeof coef);
                            uint32_t mask;
                            if (!decodeBlock(c, coef, quant[c.quant], &mask)) return -1;
                            transformInto(c, coef, mask, mx * c.h + bx, by);
                        }
                }
                restartCheck(untilRestart, nextMarker);
            }
            outputMcuRow(my);   // a picture cut short still shows what arrived
            if (bits.overrun) {
                cut = cut || my + 1 < std::min(mcusY, outMcusY);
                break;
            }
        }
        return 0;
    }

    // The coefficient buffers hold the block rows the destination shows. When the file is
    // large enough to describe all of them (the common case) they are made at once; otherwise
    // they start empty and grow as the scans' data reaches further, no further than the data
    // can describe. -1 when the picture cannot be held (over the limit, or out of memory).
    int32_t startCoefficients()
    {
        progressive = true;
        coefBlocks = 0;
        int64_t all = 0;
        for (int32_t i = 0; i < componentCount; i++) {
            comps[i].coefRows = 0;
            comps[i].markWords = (comps[i].blocksX + 63) / 64;
            all += int64_t(comps[i].blocksX) * comps[i].outBlocksY;
        }
        if (all > kBlocksPerByte * int64_t(size)) return 0;
        if (all * 128 > kMaxCoefBytes) return -1;
        for (int32_t i = 0; i < componentCount; i++)
            if (!growRows(comps[i], comps[i].outBlocksY)) return -1;
        return 0;
    }

    // Makes rows block rows of the component held, the new ones zero.
    bool growRows(Component &c, int32_t rows)
    {
        if (rows <= c.coefRows) return true;
        const int64_t shownX = c.outBlocksX, hiddenX = c.blocksX - c.outBlocksX, added = rows - c.coefRows;
        // Fresh buffers come zeroed from calloc (untouched pages of a large one stay unmapped
        // until written); grown ones zero only their new rows.
        auto grow = [&](void *old, int64_t bytesPerRow) -> void * {
            if (!old) return calloc(size_t(rows * bytesPerRow + 1), 1);
            void *grown = realloc(old, size_t(rows * bytesPerRow + 1));
            if (grown) memset(static_cast<uint8_t *>(grown) + c.coefRows * bytesPerRow, 0, size_t(added * bytesPerRow));
            return grown;
        };
        void *coefs = grow(c.coefs, shownX * 128);
        if (!coefs) return false;
        c.coefs = static_cast<int16_t *>(coefs);
        void *masks = grow(c.hidden, hiddenX * 8);
        if (!masks) return false;
        c.hidden = static_cast<uint64_t *>(masks);
        void *marks = grow(c.acMarks, int64_t(c.markWords) * 8);
        if (!marks) return false;
        c.acMarks = static_cast<uint64_t *>(marks);
        held(added * (shownX * 128 + hiddenX * 8 + int64_t(c.markWords) * 8));
        coefBlocks += added * c.blocksX;
        c.coefRows = rows;
        return true;
    }

    // Makes the block row held when needed, growing the buffer by doubling. 1 held; 0 past what
    // the buffers may hold (the scan ends there as if its data did); -1 the picture cannot be
    // held. Blocks count whole against the budget, though those the destination does not show
    // take a mask of 8 bytes instead of 128. Each component may always hold its rows of the
    // first MCU row, so a picture too wide for the budget of a short file still shows the
    // blocks that arrived.
    int32_t holdRow(Component &c, int32_t blockY)
    {
        if (blockY < c.coefRows) return 1;
        if (blockY >= c.outBlocksY) return 0;
        const int64_t budget = kBlocksPerByte * int64_t(size);
        auto          over = [&](int32_t rows) { return coefBlocks + int64_t(rows - c.coefRows) * c.blocksX > budget; };
        int32_t       rows = std::min(c.outBlocksY, std::max(blockY + 1, 2 * c.coefRows));
        if (over(rows)) rows = blockY + 1;
        if (over(rows) && rows > c.v) return 0;
        if ((coefBlocks + int64_t(rows - c.coefRows) * c.blocksX) * 128 > kMaxCoefBytes) return -1;
        return growRows(c, rows) ? 1 : -1;
    }

    // How many blocks from the i-th of a one-component scan on (at most n) no AC or whole-spectrum
    // scan has decoded.
    static int64_t blocksWithoutAc(const Component &c, int64_t i, int64_t n, int64_t columns)
    {
        for (int64_t run = 0; run < n;) {
            const int64_t at = i + run;
            const int32_t by = int32_t(at / columns), bx = int32_t(at % columns);
            if (by >= c.coefRows) return n;   // no data reached these rows
            const uint64_t *row = c.acMarks + int64_t(by) * c.markWords;
            for (int64_t x = bx; x < columns;) {
                const uint64_t w = row[x >> 6] >> (x & 63);
                if (w) {
                    x += std::countr_zero(w);
                    if (x < columns) return std::min(n, run + (x - bx));
                    break;
                }
                x = (x | 63) + 1;
            }
            run += columns - bx;
        }
        return n;
    }

    bool decodeCoefBlock(Component &c, int16_t *coef)
    {
        if (ss == 0) {
            if (ah == 0) return decodeDcFirst(c, coef);
            decodeDcRefine(coef);
        } else if (ah == 0) decodeAcFirst(c, coef);
        else decodeAcRefine(c, coef);
        return true;
    }

    // Decodes one scan into the coefficient buffer (sequential scans store their whole
    // spectrum there too, in zig-zag order like the progressive ones). The scan ends where the
    // rows the destination shows end, or where the buffer may grow no further (as if the data
    // ended there); -1 when a block is refused or the picture cannot be held.
    int32_t decodeIntoCoefficients()
    {
        int32_t untilRestart = restartInterval, nextMarker = 0;
        const bool sequential = ss == 0 && se == 63 && ah == 0 && al == 0;
        // 1 decoded, 0 the scan ends here, -1 refused.
        auto       block = [&](Component &c, int32_t bx, int32_t by) {
            if (const int32_t row = holdRow(c, by); row <= 0) {
                cut = cut || (row == 0 && by < c.outBlocksY);   // more blocks than the data can describe
                return row;
            }
            if (ss > 0 || sequential) c.acMarks[int64_t(by) * c.markWords + (bx >> 6)] |= uint64_t(1) << (bx & 63);
            // A block the destination does not show is decoded into a stand-in made from its
            // mask (non-zero where it was), and only the new mask is kept.
            const bool shown = bx < c.outBlocksX;
            int16_t    standIn[64];
            uint64_t  *mask = shown ? nullptr : c.hidden + (int64_t(by) * (c.blocksX - c.outBlocksX) + bx - c.outBlocksX);
            if (mask)
                for (int32_t z = 0; z < 64; z++) standIn[z] = int16_t(*mask >> z & 1);
            int16_t *const out = shown ? c.coefs + (int64_t(by) * c.outBlocksX + bx) * 64 : standIn;
            if (!sequential) {
                if (!decodeCoefBlock(c, out)) return -1;
            } else {
                int32_t coef[64] = {};
                if (!decodeBlock(c, coef)) return -1;
                const Tables &tb = tables();
                for (int32_t z = 0; z < 64; z++) out[z] = int16_t(coef[tb.zigzag[z]]);
            }
            if (mask) {
                *mask = 0;
                for (int32_t z = 0; z < 64; z++) *mask |= uint64_t(standIn[z] != 0) << z;
            }
            return 1;
        };
        if (scanCount == 1) {
            Component    &c = *scan[0];
            const int64_t columns = c.scanBlocksX;
            const int64_t total = int64_t(std::min(c.scanBlocksY, c.outBlocksY)) * columns;
            for (int64_t i = 0; i < total;) {
                if (bits.overrun) {
                    cut = true;
                    return 0;
                }
                const int32_t by = int32_t(i / columns), bx = int32_t(i % columns);
                // A run of ends of band leaves its blocks as they are: all of them in a first AC
                // scan, and in a refinement those no AC data has reached (their band is zero).
                if (eobRun > 0 && ss > 0) {
                    int64_t n = std::min<int64_t>(eobRun, total - i);
                    if (restartInterval) n = std::min<int64_t>(n, untilRestart - 1);
                    if (ah != 0) n = blocksWithoutAc(c, i, n, columns);
                    if (n > 0) {
                        eobRun -= int32_t(n);
                        if (restartInterval) untilRestart -= int32_t(n);
                        i += n;
                        continue;
                    }
                }
                const int32_t r = block(c, bx, by);
                if (r <= 0) return r;
                restartCheck(untilRestart, nextMarker);
                i++;
            }
            return 0;
        }
        for (int32_t my = 0; my < std::min(mcusY, outMcusY); my++)
            for (int32_t mx = 0; mx < mcusX; mx++) {
                if (bits.overrun) {
                    cut = true;
                    return 0;
                }
                for (int32_t i = 0; i < scanCount; i++) {
                    Component &c = *scan[i];
                    for (int32_t y = 0; y < c.v; y++)
                        for (int32_t x = 0; x < c.h; x++) {
                            const int32_t r = block(c, mx * c.h + x, my * c.v + y);
                            if (r <= 0) return r;
                        }
                }
                restartCheck(untilRestart, nextMarker);
            }
        return 0;
    }

    int32_t outputCoefficients()
    {
        if (!allocatePlanes()) return -1;
        static const int16_t none[64] = {};   // a block of a row no data reached
        for (int32_t my = 0; my < std::min(mcusY, outMcusY); my++) {
            for (int32_t i = 0; i < componentCount; i++) {
                Component &c = comps[i];
                for (int32_t by = 0; by < c.v; by++) {
                    const int32_t row = my * c.v + by;
                    for (int32_t bx = 0; bx < c.outBlocksX; bx++)
                        outputBlock(c, row < c.coefRows ? c.coefs + (int64_t(row) * c.outBlocksX + bx) * 64 : none, bx, by);
                }
            }
            outputMcuRow(my);
        }
        return 0;
    }

    // Start of scan: the header, then the scan itself. 1 when the picture is complete.
    int32_t startScan(const uint8_t *p, const uint8_t *segmentEnd)
    {
        if (!frameSeen || imageW == 0 || imageH == 0) return -1;
        if (segmentEnd - p < 1) return -1;
        scanCount = p[0];
        if (scanCount < 1 || scanCount > 4 || segmentEnd - p < 4 + 2 * scanCount) return -1;
        for (int32_t i = 0; i < scanCount; i++) {
            const int32_t id = p[1 + 2 * i], tablesByte = p[2 + 2 * i];
            Component    *found = nullptr;
            for (int32_t k = 0; k < componentCount; k++)
                if (comps[k].id == id) found = &comps[k];
            if (!found || (tablesByte >> 4) > 3 || (tablesByte & 15) > 3) return -1;
            found->dcTable = tablesByte >> 4;
            found->acTable = tablesByte & 15;
            found->predictor = 0;
            scan[i] = found;
        }
        const uint8_t *q = p + 1 + 2 * scanCount;
        ss = q[0];
        se = q[1];
        ah = q[2] >> 4;
        al = q[2] & 15;
        if (ss > se || se > 63 || al > 13) return -1;
        eobRun = 0;
        bits = Bits{segmentEnd, data + size, 0, 0, 0, false, false};
        scanSeen = true;

        const bool whole = ss == 0 && se == 63 && ah == 0 && al == 0;
        if (!progressive && whole && scanCount == componentCount) {
            if (!tablesReady(true)) return -1;
            return decodeDirect() < 0 ? -1 : 1;
        }
        if (!progressive && startCoefficients() < 0) return -1;
        if (ss > 0 && scanCount != 1) return -1;   // AC scans hold one component
        if (!tablesReady(ss == 0 && ah == 0, ss > 0 || whole)) return -1;
        return decodeIntoCoefficients();
    }

    // The Huffman tables the scan's components name must exist.
    bool tablesReady(bool needDc, bool needAc = true)
    {
        for (int32_t i = 0; i < scanCount; i++) {
            if (needDc && !huff[scan[i]->dcTable].defined) return false;
            if (needAc && !huff[4 + scan[i]->acTable].defined) return false;
        }
        return true;
    }

    // Where the entropy-coded data of the scan that just ended stops.
    const uint8_t *afterScan() const { return bits.p; }

    int32_t run()
    {
        if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return -1;
        const uint8_t *p = data + 2, *end = data + size;
        while (p < end) {
            while (p < end && *p != 0xFF) p++;
            while (p < end && *p == 0xFF) p++;
            if (p >= end) break;
            const int32_t marker = *p++;
            // Markers without a segment: end of image, restarts, and stray bytes.
            if (marker == 0xD9) endSeen = true;
            if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0x00) continue;
            if (end - p < 2) break;
            const int32_t length = p[0] << 8 | p[1];
            // A segment cut short by the end of the data ends the picture like the data does.
            if (length < 2 || length > end - p) break;
            const uint8_t *segment = p + 2, *segmentEnd = p + length;
            p = segmentEnd;
            switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
                if (!defineFrame(segment, segmentEnd)) return -1;
                break;
            case 0xC4:
                if (!defineHuffman(segment, segmentEnd)) return -1;
                break;
            case 0xDB:
                if (!defineQuant(segment, segmentEnd)) return -1;
                break;
            case 0xDD:
                if (segmentEnd - segment >= 2) restartInterval = segment[0] << 8 | segment[1];
                break;
            case 0xDA: {
                const int32_t r = startScan(segment, segmentEnd);
                if (r < 0) return -1;
                if (r == 1) return cut ? IMAGE_CUT : 0;
                p = afterScan();
                break;
            }
            default: break;
            }
        }
        // A frame whose scans are missing or end early: what arrived is shown, and refused. The
        // scans of a progressive picture are known to be all there only at its end marker.
        if (progressive && outputCoefficients() < 0) return -1;
        return frameSeen && (!scanSeen || cut || (progressive && !endSeen)) ? IMAGE_CUT : 0;
    }
};

Decoder *current;   // the decode the output step writes for
int64_t  lastPeakBytes;

void outputRow(int32_t firstColumn, int32_t firstRow, const uint8_t *const *planes)
{
    const Decoder   &d = *current;
    const Tables    &tb = tables();
    const int32_t    width = std::min(d.outW, d.imageW), height = std::min(d.outH, d.imageH);
    const Component &y = d.comps[0];
    const bool       colour = d.componentCount >= 3;
    const Component &cb = d.comps[colour ? 1 : 0], &cr = d.comps[colour ? 2 : 0];
    const int32_t   *map = d.columnMap;
    for (int32_t py = 0; py < 8 * d.vMax && firstRow + py < height; py++) {
        auto *out = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(d.dest) + int64_t(firstRow + py) * d.pitch);
        const uint8_t *yRow = planes[0] + (py * y.v / d.vMax) * y.planeWidth;
        if (!colour) {
            for (int32_t x = firstColumn; x < width; x++) {
                const int32_t lum = yRow[map[x * 3]];
                out[x] = tb.redOut[lum] | tb.greenOut[lum] | tb.blueOut[lum];
            }
            continue;
        }
        const uint8_t *cbRow = planes[1] + (py * cb.v / d.vMax) * cb.planeWidth;
        const uint8_t *crRow = planes[2] + (py * cr.v / d.vMax) * cr.planeWidth;
        for (int32_t x = firstColumn; x < width; x++) {
            const int32_t lum = yRow[map[x * 3]], b = cbRow[map[x * 3 + 1]], r = crRow[map[x * 3 + 2]];
            const int32_t red = clampByte(lum + ((tb.crRed[r] + (1 << 19)) >> 20));
            const int32_t green = clampByte(lum + ((tb.cbGreen[b] + tb.crGreen[r] + (1 << 19)) >> 20));
            const int32_t blue = clampByte(lum + ((tb.cbBlue[b] + (1 << 19)) >> 20));
            out[x] = tb.redOut[red] | tb.greenOut[green] | tb.blueOut[blue];
        }
    }
}

// Fixed-point multiply by a constant with 8 fractional bits, truncating like the fast
// transforms this one is meant to agree with.
inline int32_t mul(int32_t x, int32_t c) { return int32_t((int64_t(x) * c) >> 8); }

constexpr int32_t kSqrt2 = 362;   // 1.414213562
constexpr int32_t k1847 = 473;    // 1.847759065 (2 cos(pi/8))
constexpr int32_t k1082 = 277;    // 1.082392200
constexpr int32_t k2613 = 669;    // 2.613125930

// One 8-point pass of the scaled transform over in[0], in[stride], ... in[7 * stride].
inline void idct8(int32_t *in, int32_t stride)
{
    const int32_t x0 = in[0], x1 = in[stride], x2 = in[2 * stride], x3 = in[3 * stride];
    const int32_t x4 = in[4 * stride], x5 = in[5 * stride], x6 = in[6 * stride], x7 = in[7 * stride];
    // Even part.
    const int32_t t10 = x0 + x4, t11 = x0 - x4;
    const int32_t t13 = x2 + x6, t12 = mul(x2 - x6, kSqrt2) - t13;
    const int32_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    // Odd part.
    const int32_t z13 = x5 + x3, z10 = x5 - x3, z11 = x1 + x7, z12 = x1 - x7;
    const int32_t o7 = z11 + z13;
    const int32_t o11 = mul(z11 - z13, kSqrt2);
    const int32_t z5 = mul(z10 + z12, k1847);
    const int32_t o10 = mul(z12, k1082) - z5;
    const int32_t o12 = z5 - mul(z10, k2613);
    const int32_t o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
    in[0] = e0 + o7;
    in[7 * stride] = e0 - o7;
    in[stride] = e1 + o6;
    in[6 * stride] = e1 - o6;
    in[2 * stride] = e2 + o5;
    in[5 * stride] = e2 - o5;
    in[4 * stride] = e3 + o4;
    in[3 * stride] = e3 - o4;
}

}  // namespace

void (*jpegOutputMcuRow)(int32_t, int32_t, const uint8_t *const *) = outputRow;

void jpegIdct8x8(int32_t *block, uint32_t rowMask)
{
    for (int32_t row = 0; row < 8; row++)
        if (rowMask & (1u << row)) idct8(block + row * 8, 1);
    // The transform's gain is 8, with kFracBits more from the coefficients; the shift
    // truncates, as the fast transforms do.
    constexpr int32_t shift = kFracBits + 3;
    for (int32_t col = 0; col < 8; col++) {
        idct8(block + col, 8);
        for (int32_t r = 0; r < 8; r++) {
            int32_t &v = block[r * 8 + col];
            v = clampByte((v >> shift) + 128);
        }
    }
}

bool jpegBuildHuffman(JpegHuffman *t, const uint8_t *counts, const uint8_t *symbols)
{
    t->defined = false;
    int32_t total = 0;
    for (int32_t l = 1; l <= 16; l++) total += t->counts[l] = counts[l - 1];
    if (total > 256) return false;
    memcpy(t->symbols, symbols, size_t(total));
    memset(t->fastLength, 0, sizeof t->fastLength);
    int32_t code = 0, index = 0;
    for (int32_t l = 1; l <= 16; l++) {
        t->firstIndex[l] = index - code;
        for (int32_t i = 0; i < t->counts[l]; i++, code++, index++) {
            if (code >= (1 << l)) return false;   // more codes than the length holds
            if (l <= kFastBits) {
                const int32_t first = code << (kFastBits - l), n = 1 << (kFastBits - l);
                memset(t->fastSymbol + first, t->symbols[index], size_t(n));
                memset(t->fastLength + first, l, size_t(n));
            }
        }
        t->maxCode[l] = t->counts[l] ? code - 1 : -1;
        code <<= 1;
    }
    t->defined = true;
    return true;
}

void jpegDecodeSlow(const JpegHuffman *table, uint32_t code, int32_t bits, int32_t *symbol, int32_t *length)
{
    for (int32_t l = kFastBits + 1; l <= 16 && l <= bits; l++) {
        const int32_t c = int32_t(code >> (bits - l));
        if (table->maxCode[l] >= 0 && c <= table->maxCode[l]) {
            const int32_t index = table->firstIndex[l] + c;
            *symbol = index >= 0 && index < 256 ? table->symbols[index] : 0;
            *length = l;
            return;
        }
    }
    *symbol = 0;
    *length = 16;
}

int32_t imageDecodeJpeg(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                        int32_t height)
{
    if (!buffer || size < 2 || !destination || width <= 0 || height <= 0) return -1;
    Decoder decoder{buffer, size, destination, pitch, width, height};
    Decoder *previous = current;
    current = &decoder;
    const int32_t result = decoder.run();
    current = previous;
    lastPeakBytes = decoder.peakBytes;
    return result;
}

int64_t jpegLastPeakBytes(void) { return lastPeakBytes; }
