// opl3.cpp: the YMF262 emulation. Each native sample steps the 36 operator slots (envelope,
// phase, waveform), sums the 18 channels into a stereo pair, then advances the chip's
// low-frequency oscillators, the envelope clock and the write queue.
#include "opl3.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

// round(-log2(sin((i + 0.5) * pi / 512)) * 256): a quarter sine wave as attenuation.
const uint16_t opl3LogSin[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869,
    846, 825, 804, 785, 767, 749, 732, 717, 701, 687, 672, 659, 646, 633, 621, 609,
    598, 587, 576, 566, 556, 546, 536, 527, 518, 509, 501, 492, 484, 476, 468, 461,
    453, 446, 439, 432, 425, 418, 411, 405, 399, 392, 386, 380, 375, 369, 363, 358,
    352, 347, 341, 336, 331, 326, 321, 316, 311, 307, 302, 297, 293, 289, 284, 280,
    276, 271, 267, 263, 259, 255, 251, 248, 244, 240, 236, 233, 229, 226, 222, 219,
    215, 212, 209, 205, 202, 199, 196, 193, 190, 187, 184, 181, 178, 175, 172, 169,
    167, 164, 161, 159, 156, 153, 151, 148, 146, 143, 141, 138, 136, 134, 131, 129,
    127, 125, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96,
    94, 92, 91, 89, 87, 85, 83, 82, 80, 78, 77, 75, 74, 72, 70, 69,
    67, 66, 64, 63, 62, 60, 59, 57, 56, 55, 53, 52, 51, 49, 48, 47,
    46, 45, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 23, 22, 21, 20, 20, 19, 18, 17, 17,
    16, 15, 15, 14, 13, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7,
    7, 7, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2,
    2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// round(2^((255 - i) / 256) * 1024): turns the fractional part of an attenuation back into a level.
const uint16_t opl3Exp[256] = {
    2042, 2037, 2031, 2026, 2020, 2015, 2010, 2004, 1999, 1993, 1988, 1983, 1977, 1972, 1966, 1961,
    1956, 1951, 1945, 1940, 1935, 1930, 1924, 1919, 1914, 1909, 1904, 1898, 1893, 1888, 1883, 1878,
    1873, 1868, 1863, 1858, 1853, 1848, 1843, 1838, 1833, 1828, 1823, 1818, 1813, 1808, 1803, 1798,
    1794, 1789, 1784, 1779, 1774, 1769, 1765, 1760, 1755, 1750, 1746, 1741, 1736, 1732, 1727, 1722,
    1717, 1713, 1708, 1704, 1699, 1694, 1690, 1685, 1681, 1676, 1672, 1667, 1663, 1658, 1654, 1649,
    1645, 1640, 1636, 1631, 1627, 1623, 1618, 1614, 1609, 1605, 1601, 1596, 1592, 1588, 1584, 1579,
    1575, 1571, 1566, 1562, 1558, 1554, 1550, 1545, 1541, 1537, 1533, 1529, 1525, 1520, 1516, 1512,
    1508, 1504, 1500, 1496, 1492, 1488, 1484, 1480, 1476, 1472, 1468, 1464, 1460, 1456, 1452, 1448,
    1444, 1440, 1436, 1433, 1429, 1425, 1421, 1417, 1413, 1409, 1406, 1402, 1398, 1394, 1391, 1387,
    1383, 1379, 1376, 1372, 1368, 1364, 1361, 1357, 1353, 1350, 1346, 1342, 1339, 1335, 1332, 1328,
    1324, 1321, 1317, 1314, 1310, 1307, 1303, 1300, 1296, 1292, 1289, 1286, 1282, 1279, 1275, 1272,
    1268, 1265, 1261, 1258, 1255, 1251, 1248, 1244, 1241, 1238, 1234, 1231, 1228, 1224, 1221, 1218,
    1214, 1211, 1208, 1205, 1201, 1198, 1195, 1192, 1188, 1185, 1182, 1179, 1176, 1172, 1169, 1166,
    1163, 1160, 1157, 1154, 1150, 1147, 1144, 1141, 1138, 1135, 1132, 1129, 1126, 1123, 1120, 1117,
    1114, 1111, 1108, 1105, 1102, 1099, 1096, 1093, 1090, 1087, 1084, 1081, 1078, 1075, 1072, 1069,
    1066, 1064, 1061, 1058, 1055, 1052, 1049, 1046, 1044, 1041, 1038, 1035, 1032, 1030, 1027, 1024,
};

// Holds 256 gains of sin(i·π/512) in 16.16, rising from 0 to just under 65536 over a quarter wave.
// Register D0 uses v^0xFF for the left side and v for the right. So v 0 gives about 65534 left and
// 0 right, and v 128 gives about 46059 left and 46340 right.
static int32_t panTable[256];
// Built once by the first opl3Reset and shared by every chip.
static bool    panBuilt = false;

const int32_t *opl3PanTable(void) { return panTable; }

// Twice the frequency multiple for each 4-bit MULT value. slotPhase multiplies by the entry and
// then halves, so MULT 0 gives half the step and MULT 1 the plain step.
static const uint8_t multX2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Indexed by the top four bits of the 10-bit fnum. updateKsl turns the entry into an attenuation
// that grows with pitch.
static const uint8_t kslRom[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Indexed by a slot's KSL field. A shift of 8 removes the scaling outright, because kslAtten never
// exceeds 224.
static const uint8_t kslShift[4] = {8, 1, 2, 0};
// The row is rateLo and the column is the low two bits of the sample counter. Fast rates add the
// entry to their shift, so rateLo spreads extra steps over four samples.
static const uint8_t egIncStep[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
// Maps the low five bits of a slot register to one of the 18 slots in a register set. -1 marks
// offsets with no slot, and writes to them are ignored.
static const int8_t  offsetToSlot[32] = {0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
                                         12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The first slot of each of the nine channels in a set; a channel's second slot is 3 further on.
static const uint8_t channelSlot[18] = {0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20, 24, 25, 26, 30, 31, 32};

// ---- Waveforms ----------------------------------------------------------------------------

static inline int16_t expLevel(int32_t level)
{
    // Attenuation has 8 fraction bits: the low byte picks a level from opl3Exp, and each whole
    // unit halves it. Level 0 gives 4084 and 256 gives 2042. Anything from 0x1000 up shifts to 0,
    // which the waves use as silence.
    if (level > 0x1FFF) level = 0x1FFF;
    return int16_t((opl3Exp[level & 0xFF] << 1) >> (level >> 8));
}

// Each takes the 10-bit phase and the envelope attenuation; a negative half is the
// complement of the magnitude, as the chip's output stage forms it.
static int16_t wave0(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // The table holds a quarter wave, and bit 0x100 reads it backwards for the second quarter.
    // Shifting e left by 3 puts the 9-bit envelope into table units.
    int32_t x = (p & 0x100) ? opl3LogSin[(p & 0xFF) ^ 0xFF] : opl3LogSin[p & 0xFF];
    int16_t m = expLevel(x + (e << 3));
    // Bit 0x200 marks the negative half of the cycle.
    return (p & 0x200) ? int16_t(~m) : m;
}
static int16_t wave1(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // A half sine: the second half of the cycle is silent.
    int32_t x = (p & 0x200) ? 0x1000 : (p & 0x100) ? opl3LogSin[(p & 0xFF) ^ 0xFF] : opl3LogSin[p & 0xFF];
    return expLevel(x + (e << 3));
}
static int16_t wave2(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // Both halves are positive, giving the absolute value of a sine.
    int32_t x = (p & 0x100) ? opl3LogSin[(p & 0xFF) ^ 0xFF] : opl3LogSin[p & 0xFF];
    return expLevel(x + (e << 3));
}
static int16_t wave3(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // Only the first quarter of each half sounds, always positive, so the pulse comes twice per
    // cycle.
    int32_t x = (p & 0x100) ? 0x1000 : opl3LogSin[p & 0xFF];
    return expLevel(x + (e << 3));
}
static int32_t wave4Level(uint16_t p)
{
    // A sine at double speed in the first half and silence in the second. The index is doubled,
    // and bit 0x80 mirrors it.
    if (p & 0x200) return 0x1000;
    if (p & 0x80) return opl3LogSin[((p ^ 0xFF) << 1) & 0xFE];
    return opl3LogSin[(p << 1) & 0xFE];
}
static int16_t wave4(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    int16_t m = expLevel(wave4Level(p) + (e << 3));
    // Negative only when bits 0x300 are 01, the back half of the double-speed sine, so a whole
    // cycle fits inside the first half.
    return ((p & 0x300) == 0x100) ? int16_t(~m) : m;
}
static int16_t wave5(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // The same magnitude as wave 4, with both lobes positive.
    return expLevel(wave4Level(p) + (e << 3));
}
static int16_t wave6(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // The level depends only on the envelope, giving a square wave whose sign comes from bit
    // 0x200.
    int16_t m = expLevel(e << 3);
    return (p & 0x200) ? int16_t(~m) : m;
}
static int16_t wave7(uint16_t p, uint16_t e)
{
    p &= 0x3FF;
    // Attenuation rises linearly with phase within each half. The second half is mirrored and
    // negated, so the output is an exponential ramp.
    int32_t x = (p & 0x200) ? ((~p) & 0x1FF) << 3 : (p & 0x1FF) << 3;
    int16_t m = expLevel(x + (e << 3));
    return (p & 0x200) ? int16_t(~m) : m;
}

using WaveFunc = int16_t (*)(uint16_t, uint16_t);
// Indexed by regWave, which reaches 7 in OPL3 mode and 3 otherwise.
static const WaveFunc waveTable[8] = {wave0, wave1, wave2, wave3, wave4, wave5, wave6, wave7};

// wf is masked to 0 to 7, so any value picks a waveform.
int16_t opl3Waveform(int32_t wf, uint16_t phase, uint16_t envelope) { return waveTable[wf & 7](phase, envelope); }

// ---- Register state -----------------------------------------------------------------------

static void updateKsl(Opl3Slot *s)
{
    const Opl3Channel *ch = s->channel;
    // For example, fnum 0x200 with block 4: kslRom[8] is 56, and 224 minus 4·32 gives 96. Low
    // notes go negative and clamp to 0.
    int32_t            a = kslRom[ch->fnum >> 6] * 4 - (8 - ch->block) * 32;
    s->kslAtten = int16_t(a < 0 ? 0 : a);
}

// Wires the modulation inputs and the outputs of a channel (of a whole pair in four-operator
// mode; of the drum channels in rhythm mode).
static void setupAlgorithm(Opl3Chip *chip, Opl3Channel *ch)
{
    // Unused inputs and outputs point at the chip's zero, so the generator can read every pointer
    // without checks.
    const int16_t *zero = &chip->zero;
    if (ch->type == OPL3_CH_DRUM) {
        // In rhythm mode channels 7 and 8 take no modulation, and their outputs are wired by
        // writeRhythm.
        if (ch->number == 7 || ch->number == 8) {
            ch->slots[0]->modIn = zero;
            ch->slots[1]->modIn = zero;
            return;
        }
        // Channel 6 in rhythm mode: slot 0 takes its own feedback, and slot 1 is modulated by slot
        // 0 unless the connection bit is set.
        ch->slots[0]->modIn = &ch->slots[0]->feedbackIn;
        ch->slots[1]->modIn = (ch->algorithm & 1) ? zero : &ch->slots[0]->out;
        return;
    }
    if (ch->algorithm & 0x08) return;   // the second of a pair: wired by the first
    // algorithm&3 is the first channel's connection bit times 2 plus the second channel's bit.
    // Case 0 chains s1 to s4; 1 sounds s2 and the chain s3-s4; 2 sounds s1 and the chain s2-s3-s4;
    // 3 sounds s1, the chain s2-s3, and s4. Outputs are set on the pair while the first channel's
    // point at zero, so the sum is counted once.
    if (ch->algorithm & 0x04) {
        Opl3Channel *p = ch->pair;
        Opl3Slot    *s1 = ch->slots[0], *s2 = ch->slots[1], *s3 = p->slots[0], *s4 = p->slots[1];
        for (int i = 0; i < 4; i++) ch->outputs[i] = zero;
        s1->modIn = &s1->feedbackIn;
        switch (ch->algorithm & 3) {
        case 0:
            s2->modIn = &s1->out, s3->modIn = &s2->out, s4->modIn = &s3->out;
            p->outputs[0] = &s4->out, p->outputs[1] = zero, p->outputs[2] = zero, p->outputs[3] = zero;
            break;
        case 1:
            s2->modIn = &s1->out, s3->modIn = zero, s4->modIn = &s3->out;
            p->outputs[0] = &s2->out, p->outputs[1] = &s4->out, p->outputs[2] = zero, p->outputs[3] = zero;
            break;
        case 2:
            s2->modIn = zero, s3->modIn = &s2->out, s4->modIn = &s3->out;
            p->outputs[0] = &s1->out, p->outputs[1] = &s4->out, p->outputs[2] = zero, p->outputs[3] = zero;
            break;
        default:
            s2->modIn = zero, s3->modIn = &s2->out, s4->modIn = zero;
            p->outputs[0] = &s1->out, p->outputs[1] = &s3->out, p->outputs[2] = &s4->out, p->outputs[3] = zero;
            break;
        }
        return;
    }
    ch->slots[0]->modIn = &ch->slots[0]->feedbackIn;
    // Connection 1 adds the two slots together. Connection 0 lets slot 0 modulate slot 1, and only
    // slot 1 is heard.
    if (ch->algorithm & 1) {
        ch->slots[1]->modIn = zero;
        ch->outputs[0] = &ch->slots[0]->out;
        ch->outputs[1] = &ch->slots[1]->out;
    } else {
        ch->slots[1]->modIn = &ch->slots[0]->out;
        ch->outputs[0] = &ch->slots[1]->out;
        ch->outputs[1] = zero;
    }
    ch->outputs[2] = zero;
    ch->outputs[3] = zero;
}

// Chooses the algorithm from the connection bits and the channel type, then wires it.
static void rebuildConnection(Opl3Chip *chip, Opl3Channel *ch)
{
    if (ch->type == OPL3_CH_DRUM) {
        ch->algorithm = ch->connection;
        setupAlgorithm(chip, ch);
        return;
    }
    ch->algorithm = ch->connection;
    // In OPL3 mode a pair is wired from its first channel, whichever of the two was written. The
    // second channel is marked 0x08 so setupAlgorithm leaves it alone. Outside OPL3 mode the
    // four-operator types are ignored.
    if (chip->opl3Mode && ch->type == OPL3_CH_4OP_FIRST) {
        ch->pair->algorithm = 0x08;
        ch->algorithm = uint8_t(0x04 | (ch->connection << 1) | ch->pair->connection);
        setupAlgorithm(chip, ch);
    } else if (chip->opl3Mode && ch->type == OPL3_CH_4OP_SECOND) {
        ch->algorithm = 0x08;
        ch->pair->algorithm = uint8_t(0x04 | (ch->pair->connection << 1) | ch->connection);
        setupAlgorithm(chip, ch->pair);
    } else {
        setupAlgorithm(chip, ch);
    }
}

// key is a bit set: bit 1 comes from the B0 key-on bit and bit 2 from the rhythm register. The
// envelope treats a slot as keyed while either bit is set.
static void keyOn(Opl3Slot *s, uint8_t type) { s->key |= type; }
static void keyOff(Opl3Slot *s, uint8_t type) { s->key &= uint8_t(~type); }

static void writeRhythm(Opl3Chip *chip, uint8_t v)
{
    chip->rhythm = v & 0x3F;
    Opl3Channel *c6 = &chip->channels[6], *c7 = &chip->channels[7], *c8 = &chip->channels[8];
    // With rhythm on, channel 6 sends slot 1 to two outputs, and channels 7 and 8 each send both
    // slots to two outputs, doubling those levels in the channel sum.
    if (chip->rhythm & 0x20) {
        const int16_t *zero = &chip->zero;
        c6->outputs[0] = c6->outputs[1] = &c6->slots[1]->out;
        c6->outputs[2] = c6->outputs[3] = zero;
        for (Opl3Channel *c : {c7, c8}) {
            c->outputs[0] = c->outputs[1] = &c->slots[0]->out;
            c->outputs[2] = c->outputs[3] = &c->slots[1]->out;
        }
        for (Opl3Channel *c : {c6, c7, c8}) {
            c->type = OPL3_CH_DRUM;
            rebuildConnection(chip, c);
        }
        // Each drum bit of the rhythm register keys its slots through bit 2 of key, leaving
        // melodic key-ons in bit 1 untouched. Bit 0x10 keys both slots of channel 6.
        struct { Opl3Slot *slot; uint8_t bit; } drums[] = {
            {c6->slots[0], 0x10}, {c6->slots[1], 0x10}, {c7->slots[1], 0x08},
            {c8->slots[0], 0x04}, {c8->slots[1], 0x02}, {c7->slots[0], 0x01},
        };
        for (auto &d : drums) {
            if (chip->rhythm & d.bit) keyOn(d.slot, 2);
            else keyOff(d.slot, 2);
        }
    } else {
        // With rhythm off, the three channels return to two-operator wiring and drop only their
        // rhythm key bit.
        for (Opl3Channel *c : {c6, c7, c8}) {
            c->type = OPL3_CH_2OP;
            rebuildConnection(chip, c);
            keyOff(c->slots[0], 2);
            keyOff(c->slots[1], 2);
        }
    }
}

static void writeFrequency(Opl3Chip *chip, Opl3Channel *ch, int32_t isHigh, uint8_t v)
{
    // In OPL3 mode the second channel of a pair ignores frequency writes. The first channel copies
    // fnum, block and ksv to it below.
    if (chip->opl3Mode && ch->type == OPL3_CH_4OP_SECOND) return;
    if (isHigh) {
        // fnum has 10 bits: the low 8 come from A0, and the top 2 come from B0 along with the
        // 3-bit block.
        ch->fnum = uint16_t((ch->fnum & 0xFF) | ((v & 0x03) << 8));
        ch->block = (v >> 2) & 7;
    } else {
        ch->fnum = uint16_t((ch->fnum & 0x300) | v);
    }
    // ksv is the block doubled plus one fnum bit: bit 9 when noteSelect is 0, bit 8 when it is 1.
    // For example, block 4 with fnum 0x200 and noteSelect 0 gives 9.
    ch->ksv = uint8_t((ch->block << 1) | ((ch->fnum >> (9 - chip->noteSelect)) & 1));
    updateKsl(ch->slots[0]);
    updateKsl(ch->slots[1]);
    bool pairToo = chip->opl3Mode && ch->type == OPL3_CH_4OP_FIRST;
    if (pairToo) {
        Opl3Channel *p = ch->pair;
        p->fnum = ch->fnum, p->block = ch->block, p->ksv = ch->ksv;
        updateKsl(p->slots[0]);
        updateKsl(p->slots[1]);
    }
    // Only a B0 write changes the key. Bit 0x20 keys every slot of the channel, which is four
    // slots for a pair.
    if (isHigh) {
        Opl3Slot *s[4] = {ch->slots[0], ch->slots[1], pairToo ? ch->pair->slots[0] : nullptr,
                          pairToo ? ch->pair->slots[1] : nullptr};
        for (Opl3Slot *x : s) {
            if (!x) continue;
            if (v & 0x20) keyOn(x, 1);
            else keyOff(x, 1);
        }
    }
}

static void writeConnection(Opl3Chip *chip, Opl3Channel *ch, uint8_t v)
{
    // Bit 0 is the connection and bits 1 to 3 the feedback. In OPL3 mode bits 4 and 5 enable the
    // two outputs; outside it both are always on.
    ch->feedback = (v >> 1) & 7;
    ch->connection = v & 1;
    if (chip->opl3Mode) {
        ch->enableA = (v >> 4) & 1;
        ch->enableB = (v >> 5) & 1;
    } else {
        ch->enableA = ch->enableB = 1;
    }
    rebuildConnection(chip, ch);
    // Without the stereo extension, the gains are full or nothing according to the enable bits.
    // With it, they are left to D0 writes.
    if (!chip->stereoExt) {
        ch->leftGain = ch->enableA ? 65536 : 0;
        ch->rightGain = ch->enableB ? 65536 : 0;
    }
}

void opl3WriteRegister(Opl3Chip *chip, uint16_t reg, uint8_t v)
{
    // Bit 8 of reg picks one of two register sets; set 1 addresses slots 18 to 35 and channels 9
    // to 17.
    int32_t set = (reg >> 8) & 1;
    uint8_t r = reg & 0xFF;

    // Bit i of register 0x104 pairs channel 0, 1, 2, 9, 10 or 11 with the channel three above it.
    // Only the types change here; the wiring follows at the next rebuildConnection, from a C0 or
    // BD write.
    if (set == 1 && r == 0x04) {
        static const uint8_t firsts[6] = {0, 1, 2, 9, 10, 11};
        for (int i = 0; i < 6; i++) {
            Opl3Channel *a = &chip->channels[firsts[i]], *b = &chip->channels[firsts[i] + 3];
            if (v & (1 << i)) a->type = OPL3_CH_4OP_FIRST, b->type = OPL3_CH_4OP_SECOND;
            else a->type = b->type = OPL3_CH_2OP;
        }
        return;
    }
    if (set == 1 && r == 0x05) {
        chip->opl3Mode = v & 1;
        chip->stereoExt = (v >> 1) & 1;
        return;
    }
    if (set == 0 && r == 0x08) {
        chip->noteSelect = (v >> 6) & 1;
        return;
    }
    if (set == 0 && r == 0xBD) {
        // Bit 0x80 selects a deeper tremolo: shift 2 peaks at 26, while shift 4 peaks at 6. Bit
        // 0x40 selects the full vibrato range instead of half.
        chip->tremoloShift = (v & 0x80) ? 2 : 4;
        chip->vibratoShift = (v & 0x40) ? 0 : 1;
        writeRhythm(chip, v);
        return;
    }

    uint8_t page = r & 0xE0;
    if (page >= 0x20 && page <= 0x80) {
        int32_t idx = offsetToSlot[r & 0x1F];
        if (idx < 0) return;
        Opl3Slot *s = &chip->slots[set * 18 + idx];
        switch (page) {
        case 0x20:
            // A slot without tremolo reads the chip's zeroTremolo, so slotEnvelope can always add
            // through the pointer.
            s->tremoloIn = (v & 0x80) ? &chip->tremolo : &chip->zeroTremolo;
            s->regTremolo = (v >> 7) & 1;
            s->regVibrato = (v >> 6) & 1;
            s->regSustain = (v >> 5) & 1;
            s->regKsr = (v >> 4) & 1;
            s->regMult = v & 0x0F;
            break;
        case 0x40:
            s->regKsl = (v >> 6) & 3;
            s->regTotalLevel = v & 0x3F;
            updateKsl(s);
            break;
        case 0x60:
            s->regAttack = (v >> 4) & 0x0F;
            s->regDecay = v & 0x0F;
            break;
        case 0x80:
            s->regSustainLevel = (v >> 4) & 0x0F;
            if (s->regSustainLevel == 0x0F) s->regSustainLevel = 0x1F;   // so decay never stops early
            s->regRelease = v & 0x0F;
            break;
        }
        return;
    }
    if (page == 0xE0) {
        int32_t idx = offsetToSlot[r & 0x1F];
        if (idx < 0) return;
        // Outside OPL3 mode only waveforms 0 to 3 can be selected.
        chip->slots[set * 18 + idx].regWave = chip->opl3Mode ? (v & 7) : (v & 3);
        return;
    }
    // Channel registers A0 to D8: the low nibble, 0 to 8, is the channel within the set.
    if (r >= 0xA0 && r <= 0xD8 && (r & 0x0F) < 9) {
        Opl3Channel *ch = &chip->channels[(r & 0x0F) + 9 * set];
        switch (r & 0xF0) {
        case 0xA0: writeFrequency(chip, ch, 0, v); break;
        case 0xB0: writeFrequency(chip, ch, 1, v); break;
        case 0xC0: writeConnection(chip, ch, v); break;
        case 0xD0:
            if (chip->stereoExt) {
                ch->leftGain = panTable[v ^ 0xFF];
                ch->rightGain = panTable[v];
            }
            break;
        }
    }
}

// ---- Per-sample generation ----------------------------------------------------------------

static inline void slotEnvelope(Opl3Chip *chip, Opl3Slot *s)
{
    // egOut sums attenuations in envelope units: the envelope level, the total level times 4, the
    // key-scale part shifted by its KSL field, and the tremolo.
    s->egOut = int16_t(s->egLevel + (s->regTotalLevel << 2) + (s->kslAtten >> kslShift[s->regKsl]) + *s->tremoloIn);

    uint8_t rateReg = 0, reset = 0;
    // A key pressed during release restarts the attack and raises phaseReset for slotPhase.
    if (s->key && s->egState == OPL3_EG_RELEASE) {
        reset = 1;
        rateReg = s->regAttack;
    } else {
        switch (s->egState) {
        case OPL3_EG_ATTACK: rateReg = s->regAttack; break;
        case OPL3_EG_DECAY: rateReg = s->regDecay; break;
        // In sustain, a sustaining slot holds at rate 0, while a non-sustaining one keeps falling
        // at the release rate.
        case OPL3_EG_SUSTAIN: rateReg = s->regSustain ? 0 : s->regRelease; break;
        default: rateReg = s->regRelease; break;
        }
    }
    s->phaseReset = reset;

    uint8_t ks = s->regKsr ? s->channel->ksv : uint8_t(s->channel->ksv >> 2);
    // The rate is 4 times the register plus key scaling, using the whole ksv with KSR set or ksv/4
    // without. For example, register 10 with ksv 9 and no KSR gives 42: rateHi 10 and rateLo 2.
    int32_t rate = ks + (rateReg << 2);
    int32_t rateHi = rate >> 2;
    int32_t rateLo = rate & 3;
    if (rateHi > 15) rateHi = 15;

    int32_t shift = 0;
    if (rateReg != 0) {
        // Rates 12 to 15 step on every sample with a shift of up to 3. A sum of 4 becomes 3, and 0
        // falls back to egPhase.
        if (rateHi >= 12) {
            shift = (rateHi & 3) + egIncStep[rateLo][chip->counter & 3];
            if (shift & 4) shift = 3;
            if (!shift) shift = chip->egPhase;
        } else if (chip->egPhase) {
            // Slower rates step only when egPhase is set and rateHi plus egAdd reaches 12 to 14.
            // Since egAdd counts the timer's trailing zeros, each lower rateHi needs a rarer timer
            // value. For example, rateHi 10 needs egAdd 2, a timer with exactly one trailing zero.
            switch (rateHi + chip->egAdd) {
            case 12: shift = 1; break;
            case 13: shift = (rateLo >> 1) & 1; break;
            case 14: shift = rateLo & 1; break;
            default: break;
            }
        }
    }

    int32_t level = s->egLevel;
    // At the fastest rate, a restart jumps straight to full level.
    if (reset && rateHi == 15) level = 0;
    // A level within the top eight values counts as off, and outside the attack it snaps to 0x1FF.
    bool off = (level & 0x1F8) == 0x1F8;
    if (s->egState != OPL3_EG_ATTACK && !reset && off) level = 0x1FF;

    int32_t inc = 0;
    switch (s->egState) {
    case OPL3_EG_ATTACK:
        // Attack adds the negated complement, shifted, which approaches 0 exponentially. For
        // example, level 256 with shift 1 adds -33, giving 223. Rate 15 attacks only through the
        // restart jump.
        if (level == 0) s->egState = OPL3_EG_DECAY;
        else if (s->key && shift > 0 && rateHi != 15) inc = ((~level) << shift) >> 4;
        break;
    case OPL3_EG_DECAY:
        // Decay hands over to sustain when level>>4 equals the sustain level. Decay and the later
        // states add 2^(shift-1) per step.
        if ((level >> 4) == s->regSustainLevel) s->egState = OPL3_EG_SUSTAIN;
        else if (!off && !reset && shift > 0) inc = 1 << (shift - 1);
        break;
    default:
        if (!off && !reset && shift > 0) inc = 1 << (shift - 1);
        break;
    }
    s->egLevel = int16_t((level + inc) & 0x1FF);
    // Restart and key-off override the state chosen above, and key-off is applied last.
    if (reset) s->egState = OPL3_EG_ATTACK;
    if (!s->key) s->egState = OPL3_EG_RELEASE;
}

static inline void slotPhase(Opl3Chip *chip, Opl3Slot *s)
{
    const Opl3Channel *ch = s->channel;
    int32_t            f = ch->fnum;
    if (s->regVibrato) {
        // Vibrato depth comes from fnum's top three bits, shaped by the 8-step position. It is 0
        // at steps 0 and 4, half at odd steps and full at 2 and 6. Steps 4 to 7 are negated, and
        // the whole is halved again unless deep vibrato is set.
        int32_t range = (f >> 7) & 7;
        uint8_t pos = chip->vibratoPos;
        if (!(pos & 3)) range = 0;
        else if (pos & 1) range >>= 1;
        range >>= chip->vibratoShift;
        if (pos & 4) range = -range;
        f += range;
    }
    // The output is the phase before this sample's reset or advance, so a reset shows from the
    // next sample on. The waves use its low ten bits.
    uint16_t out = uint16_t(s->phase >> 9);
    if (s->phaseReset) s->phase = 0;
    // The step is (fnum<<block)/2 times multX2, halved. For example, fnum 0x200, block 4 and MULT
    // 1 give 4096, which is 8 output units per sample.
    s->phase += uint32_t((((f << ch->block) >> 1) * multX2[s->regMult]) >> 1);
    s->phaseOut = out;

    // The hi-hat, snare and top cymbal build their phases from bits of the hi-hat and
    // cymbal operators and the noise generator.
    if (s->number == 13) {
        // Slot 13's bits are stored on every sample, slot 17's only in rhythm mode. Slot 13 runs
        // before slot 17, so it combines with slot 17's bits from the previous sample.
        chip->hh2 = (out >> 2) & 1, chip->hh3 = (out >> 3) & 1;
        chip->hh7 = (out >> 7) & 1, chip->hh8 = (out >> 8) & 1;
    }
    if (s->number == 17 && (chip->rhythm & 0x20)) {
        chip->tc3 = (out >> 3) & 1, chip->tc5 = (out >> 5) & 1;
    }
    // In rhythm mode slots 13, 16 and 17 replace their phase with one built from the stored bits
    // and the noise bit.
    if (chip->rhythm & 0x20) {
        uint8_t x = uint8_t((chip->hh2 ^ chip->hh7) | (chip->hh3 ^ chip->tc5) | (chip->tc3 ^ chip->tc5));
        uint8_t n = chip->noise & 1;
        switch (s->number) {
        case 13: s->phaseOut = uint16_t((x << 9) | ((x ^ n) ? 0xD0 : 0x34)); break;
        case 16: s->phaseOut = uint16_t((chip->hh8 << 9) | ((chip->hh8 ^ n) << 8)); break;
        case 17: s->phaseOut = uint16_t((x << 9) | 0x80); break;
        default: break;
        }
    }
}

void opl3Generate(Opl3Chip *chip, int16_t out[2])
{
    auto sat = [](int32_t v) -> int16_t { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    out[1] = sat(chip->mixRight);   // the right side comes one native sample late

    for (int32_t i = 0; i < 36; i++) {
        Opl3Slot *s = &chip->slots[i];
        uint8_t   fb = s->channel->feedback;
        // Feedback is the sum of the slot's last two outputs shifted right by 9-fb. For example,
        // fb 7 gives (prev+out)>>2; fb 0 gives none.
        s->feedbackIn = fb ? int16_t((s->prevOut + s->out) >> (9 - fb)) : 0;
        s->prevOut = s->out;
        // The envelope runs before the phase because it sets the reset flag that slotPhase acts
        // on.
        slotEnvelope(chip, s);
        slotPhase(chip, s);
        // A 23-bit shift register with taps at bits 0 and 14, advanced once per slot, so 36 times
        // per sample.
        uint32_t n = chip->noise;
        chip->noise = (n >> 1) | (((n ^ (n >> 14)) & 1) << 22);
        // modIn points at another slot's out. A slot earlier in the array supplies this sample's
        // value, and a later one supplies the previous sample's.
        s->out = waveTable[s->regWave](uint16_t(s->phaseOut + *s->modIn), uint16_t(s->egOut));
    }

    int32_t left = 0, right = 0;
    for (int32_t c = 0; c < 18; c++) {
        const Opl3Channel *ch = &chip->channels[c];
        // Unused outputs point at zero. The sum is cut to 16 bits before the channel gain is
        // applied, where 65536 is full.
        int16_t sum = int16_t(*ch->outputs[0] + *ch->outputs[1] + *ch->outputs[2] + *ch->outputs[3]);
        left += (sum * ch->leftGain) >> 16;
        right += (sum * ch->rightGain) >> 16;
    }
    chip->mixLeft = left;
    chip->mixRight = right;
    out[0] = sat(left);

    // The tremolo position advances every 64 samples around 210 steps, forming a triangle that
    // peaks at 105 and is scaled down by tremoloShift.
    if ((chip->counter & 63) == 63) chip->tremoloPos = uint8_t((chip->tremoloPos + 1) % 210);
    chip->tremolo = uint8_t(chip->tremoloPos < 105 ? chip->tremoloPos >> chip->tremoloShift
                                                   : (210 - chip->tremoloPos) >> chip->tremoloShift);
    // Vibrato steps through its eight positions, advancing once every 1024 samples.
    if ((chip->counter & 1023) == 1023) chip->vibratoPos = (chip->vibratoPos + 1) & 7;
    chip->counter++;

    chip->egAdd = 0;
    if (chip->egTimer) {
        // egAdd is one more than the timer's trailing zeros, up to 13. It is 0 for a timer of 0 or
        // for more trailing zeros than that.
        int32_t bit = __builtin_ctzll(chip->egTimer);
        chip->egAdd = bit <= 12 ? uint8_t(bit + 1) : 0;
    }
    // The 36-bit timer advances on every other sample, and also right after a wrap, because the
    // wrap sets the carry.
    if (chip->egCarry || chip->egPhase) {
        if (chip->egTimer == 0xFFFFFFFFFull) {
            chip->egTimer = 0;
            chip->egCarry = 1;
        } else {
            chip->egTimer++;
            chip->egCarry = 0;
        }
    }
    chip->egPhase ^= 1;

    // Queued writes carry 0x200 while pending. Every write that is due is applied in order, and
    // clearing its flag frees the slot.
    while ((chip->queue[chip->queueRead].reg & 0x200) && chip->queue[chip->queueRead].time <= chip->sampleCount) {
        Opl3QueuedWrite *w = &chip->queue[chip->queueRead];
        opl3WriteRegister(chip, w->reg & 0x1FF, w->value);
        w->reg &= 0x1FF;
        chip->queueRead = (chip->queueRead + 1) % OPL3_QUEUE_SIZE;
    }
    chip->sampleCount++;
}

void opl3WriteRegisterQueued(Opl3Chip *chip, uint16_t reg, uint8_t value)
{
    Opl3QueuedWrite *w = &chip->queue[chip->queueWrite];
    // A write slot that is still flagged means the ring has wrapped onto a pending write.
    if (w->reg & 0x200) {
        // The queue is full: the oldest write happens now.
        opl3WriteRegister(chip, w->reg & 0x1FF, w->value);
        chip->queueRead = (chip->queueWrite + 1) % OPL3_QUEUE_SIZE;
        chip->sampleCount = w->time;
    }
    w->reg = uint16_t((reg & 0x1FF) | 0x200);
    w->value = value;
    // Each write falls due at least 2 samples after the previous queued write, and never before
    // now. For example, with the last write at 100, now 90 gives 102, while now 150 gives 150.
    uint64_t t = chip->lastQueuedTime + 2;
    if (t < chip->sampleCount) t = chip->sampleCount;
    w->time = t;
    chip->lastQueuedTime = t;
    chip->queueWrite = (chip->queueWrite + 1) % OPL3_QUEUE_SIZE;
}

void opl3RenderSample(Opl3Chip *chip, int16_t out[2])
{
    // ratePos counts in 1/1024 of an output sample. Native samples are generated until it drops
    // below rateRatio, so each output consumes 1024/rateRatio native samples; at half the native
    // rate the ratio is 512, giving two per output.
    while (chip->ratePos >= chip->rateRatio) {
        chip->prevSample[0] = chip->curSample[0];
        chip->prevSample[1] = chip->curSample[1];
        opl3Generate(chip, chip->curSample);
        chip->ratePos -= chip->rateRatio;
    }
    int32_t r = chip->rateRatio, p = chip->ratePos;
    // Linear interpolation between the last two native samples, weighting the newer one by p/r.
    out[0] = int16_t((chip->prevSample[0] * (r - p) + chip->curSample[0] * p) / r);
    out[1] = int16_t((chip->prevSample[1] * (r - p) + chip->curSample[1] * p) / r);
    chip->ratePos += 1024;
}

void opl3RenderBlock(Opl3Chip *chip, int16_t *out, int32_t count)
{
    for (int32_t i = 0; i < count; i++) opl3RenderSample(chip, out + 2 * i);
}

void opl3Reset(Opl3Chip *chip, int32_t sampleRate)
{
    if (!panBuilt) {
        // Built on the first reset only and shared by later chips.
        for (int32_t i = 0; i < 256; i++) panTable[i] = int32_t(std::sin(i * std::numbers::pi / 512.0) * 65536.0);
        panBuilt = true;
    }
    *chip = Opl3Chip{};
    for (int32_t i = 0; i < 36; i++) {
        Opl3Slot *s = &chip->slots[i];
        // Slots start fully attenuated and in release, so nothing sounds until a slot is keyed.
        s->egLevel = s->egOut = 0x1FF;
        s->egState = OPL3_EG_RELEASE;
        s->modIn = &chip->zero;
        s->tremoloIn = &chip->zeroTremolo;
        s->number = uint8_t(i);
    }
    for (int32_t c = 0; c < 18; c++) {
        Opl3Channel *ch = &chip->channels[c];
        // Set c/9 starts at slot 18. For example, channel 10 is channel 1 of set 1, so its slots
        // are 19 and 22.
        int32_t      base = (c / 9) * 18 + channelSlot[c % 9];
        ch->slots[0] = &chip->slots[base];
        ch->slots[1] = &chip->slots[base + 3];
        ch->slots[0]->channel = ch;
        ch->slots[1]->channel = ch;
        int32_t m = c % 9;
        // In each set, channels 0 to 2 pair with 3 to 5 and back again; channels 6 to 8 have no
        // pair.
        ch->pair = m < 3 ? &chip->channels[c + 3] : m < 6 ? &chip->channels[c - 3] : nullptr;
        for (int i = 0; i < 4; i++) ch->outputs[i] = &chip->zero;
        ch->type = OPL3_CH_2OP;
        ch->enableA = ch->enableB = 1;
        ch->leftGain = ch->rightGain = 65536;
        ch->number = uint8_t(c);
        rebuildConnection(chip, ch);
    }
    // The noise register must start non-zero, because an all-zero shift register stays zero.
    chip->noise = 1;
    chip->tremoloShift = 4;
    chip->vibratoShift = 1;
    // A rate below 49 Hz would make the ratio 0 and the resampler would never advance.
    int32_t ratio = int32_t((int64_t(sampleRate) << 10) / OPL3_NATIVE_RATE);
    chip->rateRatio = ratio < 1 ? 1 : ratio;
}
