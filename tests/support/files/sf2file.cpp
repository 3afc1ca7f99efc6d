// sf2file.cpp: the SoundFont 2 bank writer of the test kit.
#include "sf2file.h"

#include <cmath>
#include <cstring>

int Sf2Kit::addSample(const std::string &name, const std::vector<int16_t> &data, uint32_t rate, uint8_t pitch,
                      uint32_t loopStart, uint32_t loopEnd, int8_t correction)
{
    // All samples share one pool; start and end are pool positions, with end one past the last
    // sample.
    const uint32_t start = uint32_t(pool.size());
    pool.insert(pool.end(), data.begin(), data.end());
    const uint32_t end = uint32_t(pool.size());
    // SoundFont 2 wants at least 46 zero sample points after each sample; they sit between end and
    // the next sample's start.
    pool.insert(pool.end(), 46, 0);
    // Loop points are given relative to the sample and stored as pool positions; loopEnd 0 is
    // stored as 0, not as start.
    samples.push_back({name, start, end, start + loopStart, loopEnd ? start + loopEnd : 0, rate, pitch, correction});
    return int(samples.size() - 1);
}

int Sf2Kit::addInstrument(const std::string &name, const std::vector<Sf2KitZone> &zones)
{
    instruments.push_back({name, zones});
    return int(instruments.size() - 1);
}

void Sf2Kit::addPreset(const std::string &name, uint16_t preset, uint16_t bank, const std::vector<Sf2KitZone> &zones)
{
    presets.push_back({name, preset, bank, zones});
}

std::vector<int16_t> sf2SineData(int periodSamples, int cycles, double amplitude)
{
    // periodSamples * cycles samples; with period 4 and amplitude 1 they go 0, 32767, 0, -32767.
    std::vector<int16_t> d(size_t(periodSamples * cycles));
    for (size_t i = 0; i < d.size(); i++)
        d[i] = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * double(i) / periodSamples)));
    return d;
}

Bytes sf2Chunk(const char *id, const Bytes &data)
{
    ByteWriter w;
    // The size field is the unpadded data size; an odd chunk gets one pad byte so the next chunk
    // starts on an even offset.
    w.bytes(id, 4).le32(uint32_t(data.size())).bytes(data.data(), data.size());
    if (data.size() & 1) w.u8(0);
    return w.data;
}

Bytes sf2List(const char *id, const char *type, const std::vector<Bytes> &chunks)
{
    ByteWriter body;
    body.bytes(type, 4);
    for (const Bytes &c : chunks) body.bytes(c.data(), c.size());
    ByteWriter w;
    // The list's size counts the 4-byte type and every chunk, pads included.
    w.bytes(id, 4).le32(uint32_t(body.size())).bytes(body.data.data(), body.size());
    return w.data;
}

std::vector<Bytes> sf2HydraChunks(const Sf2Kit &kit)
{
    ByteWriter phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    auto zonesOut = [](ByteWriter &bag, ByteWriter &gen, const std::vector<Sf2KitZone> &zones, uint16_t *genCount,
                       uint16_t *bagCount) {
        for (const Sf2KitZone &z : zones) {
            // Each bag points at its first generator; generator indexes keep counting across all
            // presets or instruments, and the modulator index is always 0.
            bag.le16(*genCount).le16(0);
            for (const Sf2KitGenerator &g : z) gen.le16(g.oper).le16(g.amount);
            *genCount = uint16_t(*genCount + z.size());
            (*bagCount)++;
        }
    };
    uint16_t pgenCount = 0, pbagCount = 0;
    for (const Sf2KitPreset &p : kit.presets) {
        // Each 38-byte preset record points at its first bag; the three 32-bit fields are left 0.
        phdr.fixedStr(p.name, 20).le16(p.preset).le16(p.bank).le16(pbagCount).le32(0).le32(0).le32(0);
        zonesOut(pbag, pgen, p.zones, &pgenCount, &pbagCount);
    }
    // Terminal records: the last header, bag and generator hold the totals, so a reader takes each
    // zone's end from the next record.
    phdr.fixedStr("EOP", 20).le16(0).le16(0).le16(pbagCount).le32(0).le32(0).le32(0);
    pbag.le16(pgenCount).le16(0);
    pgen.le16(0).le16(0);
    // One 10-byte all-zero terminal modulator record.
    pmod.fill(0, 10);

    uint16_t igenCount = 0, ibagCount = 0;
    for (const Sf2KitInstrument &i : kit.instruments) {
        inst.fixedStr(i.name, 20).le16(ibagCount);
        zonesOut(ibag, igen, i.zones, &igenCount, &ibagCount);
    }
    inst.fixedStr("EOI", 20).le16(ibagCount);
    ibag.le16(igenCount).le16(0);
    igen.le16(0).le16(0);
    imod.fill(0, 10);

    for (const Sf2KitSample &s : kit.samples)
        shdr.fixedStr(s.name, 20).le32(s.start).le32(s.end).le32(s.loopStart).le32(s.loopEnd).le32(s.rate)
            .u8(s.pitch).u8(uint8_t(s.correction)).le16(0).le16(1);
    shdr.fixedStr("EOS", 20).le32(0).le32(0).le32(0).le32(0).le32(0).u8(0).u8(0).le16(0).le16(0);

    return {sf2Chunk("phdr", phdr.data), sf2Chunk("pbag", pbag.data), sf2Chunk("pmod", pmod.data),
            sf2Chunk("pgen", pgen.data), sf2Chunk("inst", inst.data), sf2Chunk("ibag", ibag.data),
            sf2Chunk("imod", imod.data), sf2Chunk("igen", igen.data), sf2Chunk("shdr", shdr.data)};
}

Bytes sf2File(const Sf2Kit &kit, const char *leaveOut)
{
    // Only 4-byte chunk IDs are compared, so leaveOut needs at least 4 characters; INFO chunks are
    // never left out.
    auto keep = [&](const char *id) { return !leaveOut || memcmp(id, leaveOut, 4) != 0; };
    ByteWriter smpl;
    for (int16_t v : kit.pool) smpl.le16(uint16_t(v));
    ByteWriter ifil;
    ifil.le16(2).le16(1);
    std::vector<Bytes> info = {sf2Chunk("ifil", ifil.data), sf2Chunk("INAM", Bytes{'k', 'i', 't', 0})};
    std::vector<Bytes> sdta;
    if (keep("smpl")) sdta.push_back(sf2Chunk("smpl", smpl.data));
    std::vector<Bytes> pdta;
    for (const Bytes &c : sf2HydraChunks(kit))
        if (keep(reinterpret_cast<const char *>(c.data()))) pdta.push_back(c);
    Bytes body = sf2List("RIFF", "sfbk",
                         {sf2List("LIST", "INFO", info), sf2List("LIST", "sdta", sdta), sf2List("LIST", "pdta", pdta)});
    return body;
}
