// The SoundFont 2 bank loader: how preset and instrument zones combine, the sort order, the
// clamping of positions to the sample pool, the refusal of malformed files, and the General
// MIDI bank of the Debian package loading with every region inside its pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sf2.h"
#include "sf2file.h"
#include "shellrun.h"

namespace {

struct SynthPtr {
    Sf2Synth *s;
    explicit SynthPtr(Sf2Synth *p) : s(p) {}
    ~SynthPtr() { SF2_Close(s); }
    Sf2Synth *operator->() const { return s; }
    explicit operator bool() const { return s != nullptr; }
};

SynthPtr load(const Bytes &b) { return SynthPtr(SF2_LoadBankMemory(b.data(), b.size())); }

// One 100-sample sample (loop 10..90 relative) played by instrument 0 and preset 0/0.
Sf2Kit oneSampleKit(const Sf2KitZone &presetGens = {}, const Sf2KitZone &instGens = {})
{
    Sf2Kit k;
    int    s = k.addSample("s", sf2SineData(20, 5), 22050, 60, 10, 90, 3);
    Sf2KitZone iz = instGens;
    iz.push_back(sf2Gen(SF2G_SampleID, s));
    k.addInstrument("i", {iz});
    Sf2KitZone pz = presetGens;
    pz.push_back(sf2Gen(SF2G_Instrument, 0));
    k.addPreset("p", 0, 0, {pz});
    return k;
}

const Sf2Region &onlyRegion(const SynthPtr &s)
{
    EXPECT_EQ(s->presetNum, 1);
    EXPECT_EQ(s->presets[0].regionCount, 1);
    return s->presets[0].regions[0];
}

// The numbers below trace from the kit: the pool holds the 100 sine points plus 46 silent ones,
// which makes 146. The header's loop end of 90 comes out one lower as 89. The header's tune of 3
// carries into the region as it stands.
TEST(Sf2Bank, OneRegionTakesTheSampleHeaderAndTheDefaults)
{
    SynthPtr s = load(sf2File(oneSampleKit()));
    ASSERT_TRUE(s);
    // 146 is the 100 samples of the kit's only sample plus 46 silent points that follow it in the
    // pool.
    EXPECT_EQ(s->fontSampleNum, 146u);
    // Pool values are the file's 16-bit integers divided by 32767, so full scale maps to 1.0.
    EXPECT_FLOAT_EQ(s->fontSamples[5], float(sf2SineData(20, 5)[5]) / 32767.0f);
    EXPECT_EQ(s->fontSamples[146], 0.0f);   // the guard
    EXPECT_FLOAT_EQ(s->outSampleRate, 44100.0f);
    const Sf2Region &r = onlyRegion(s);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.end, 101u);   // the header's end plus one
    EXPECT_EQ(r.loopStart, 10u);
    EXPECT_EQ(r.loopEnd, 89u);
    EXPECT_EQ(r.loKey, 0);
    EXPECT_EQ(r.hiKey, 127);
    EXPECT_EQ(r.loVel, 0);
    EXPECT_EQ(r.hiVel, 127);
    EXPECT_EQ(r.pitchKeyCenter, 60);
    EXPECT_EQ(r.tune, 3);
    EXPECT_EQ(r.sampleRate, 22050u);
    EXPECT_EQ(r.pitchKeyTrack, 100);
    EXPECT_EQ(r.initialFilterFc, 13500);
    EXPECT_EQ(r.loopMode, SF2_LOOP_NONE);
    EXPECT_EQ(r.ampEnv.attack, 0.0f);   // -12000 timecents
    EXPECT_EQ(r.ampEnv.sustain, 1.0f);
    EXPECT_EQ(r.modEnv.sustain, 1.0f);
    EXPECT_EQ(s->voiceNum, SF2_VOICES);
}

// Each case puts one generator on the preset side, the instrument side or both. It then reads one
// field back, so preset values must be seen to add to instrument values before the result is
// clamped and converted to its unit.
TEST(Sf2Bank, PresetAndInstrumentZonesCombine)
{
    struct Case {
        const char *what;
        Sf2KitZone  preset, instrument;
        // A captureless lambda converts to this plain function pointer. A field that packs two
        // numbers, such as a key range, is encoded as the first times 1000 plus the second.
        double (*get)(const Sf2Region &);
        double want;
    };
    const Case kCases[] = {
        {"pan sums and clamps", {sf2Gen(SF2G_Pan, 200)}, {sf2Gen(SF2G_Pan, 400)},
         [](const Sf2Region &r) { return double(r.pan); }, 0.5},
        {"pan inside the range", {sf2Gen(SF2G_Pan, -100)}, {sf2Gen(SF2G_Pan, 300)},
         [](const Sf2Region &r) { return double(r.pan); }, 0.2},
        {"attenuation sums and clamps", {sf2Gen(SF2G_InitialAttenuation, 1000)}, {sf2Gen(SF2G_InitialAttenuation, 900)},
         [](const Sf2Region &r) { return double(r.attenuation); }, 144.0},
        {"attenuation in decibels", {sf2Gen(SF2G_InitialAttenuation, 60)}, {sf2Gen(SF2G_InitialAttenuation, 40)},
         [](const Sf2Region &r) { return double(r.attenuation); }, 10.0},
        {"a preset's coarse start offset is not carried", {sf2Gen(SF2G_StartAddrsCoarseOffset, 1)}, {},
         [](const Sf2Region &r) { return double(r.offset); }, 0},
        {"fine start offsets add", {sf2Gen(SF2G_StartAddrsOffset, 3)}, {sf2Gen(SF2G_StartAddrsOffset, 4)},
         [](const Sf2Region &r) { return double(r.offset); }, 7},
        {"filter cutoff clamps low", {sf2Gen(SF2G_InitialFilterFc, -13000)}, {},
         [](const Sf2Region &r) { return double(r.initialFilterFc); }, 1500},
        {"filter Q clamps", {sf2Gen(SF2G_InitialFilterQ, 900)}, {sf2Gen(SF2G_InitialFilterQ, 900)},
         [](const Sf2Region &r) { return double(r.initialFilterQ); }, 960},
        {"tunings add without a limit", {sf2Gen(SF2G_CoarseTune, -30), sf2Gen(SF2G_FineTune, 50)},
         {sf2Gen(SF2G_CoarseTune, -110), sf2Gen(SF2G_FineTune, 20)},
         [](const Sf2Region &r) { return double(r.transpose * 1000 + r.tune); }, -140 * 1000 + 73},
        {"volume attack in seconds", {sf2Gen(SF2G_AttackVolEnv, 1200)}, {sf2Gen(SF2G_AttackVolEnv, 0)},
         [](const Sf2Region &r) { return double(r.ampEnv.attack); }, 2.0},
        {"volume attack clamps at 8000", {sf2Gen(SF2G_AttackVolEnv, 8000)}, {sf2Gen(SF2G_AttackVolEnv, 8000)},
         [](const Sf2Region &r) { return double(r.ampEnv.attack); }, std::exp2(8000 / 1200.0)},
        {"volume sustain in centibels", {sf2Gen(SF2G_SustainVolEnv, 60)}, {sf2Gen(SF2G_SustainVolEnv, 140)},
         [](const Sf2Region &r) { return double(r.ampEnv.sustain); }, 0.1},
        {"volume sustain of 100 dB is silence", {sf2Gen(SF2G_SustainVolEnv, 1000)}, {},
         [](const Sf2Region &r) { return double(r.ampEnv.sustain); }, 0.0},
        {"decay with key scaling stays in timecents", {sf2Gen(SF2G_DecayVolEnv, 100)},
         {sf2Gen(SF2G_DecayVolEnv, -1300), sf2Gen(SF2G_KeynumToVolEnvDecay, 50)},
         [](const Sf2Region &r) { return double(r.ampEnv.decay); }, -1200},
        {"root key override", {}, {sf2Gen(SF2G_OverridingRootKey, 72)},
         [](const Sf2Region &r) { return double(r.pitchKeyCenter); }, 72},
        {"loop until release", {}, {sf2Gen(SF2G_SampleModes, 3)},
         [](const Sf2Region &r) { return double(r.loopMode); }, SF2_LOOP_SUSTAIN},
        {"continuous loop", {}, {sf2Gen(SF2G_SampleModes, 1)},
         [](const Sf2Region &r) { return double(r.loopMode); }, SF2_LOOP_CONTINUOUS},
        {"mode 2 does not loop", {}, {sf2Gen(SF2G_SampleModes, 2)},
         [](const Sf2Region &r) { return double(r.loopMode); }, SF2_LOOP_NONE},
        {"ranges narrow to the overlap", {sf2Range(SF2G_KeyRange, 40, 80)}, {sf2Range(SF2G_KeyRange, 60, 100)},
         [](const Sf2Region &r) { return double(r.loKey * 1000 + r.hiKey); }, 60 * 1000 + 80},
        {"exclusive class", {}, {sf2Gen(SF2G_ExclusiveClass, 7)},
         [](const Sf2Region &r) { return double(r.group); }, 7},
    };
    // Each case builds a fresh bank, so generators never leak from one case into the next.
    for (const Case &c : kCases) {
        SynthPtr s = load(sf2File(oneSampleKit(c.preset, c.instrument)));
        ASSERT_TRUE(s) << c.what;
        // The tolerance is relative, with a floor of 1e-4. For the 144 dB case it allows 0.0144;
        // for the 0.2 pan case it allows 1e-4.
        EXPECT_NEAR(c.get(onlyRegion(s)), c.want, 1e-4 * std::max(1.0, std::abs(c.want))) << c.what;
    }
}

// Sorting is by bank, then by preset number, then by order in the file. The two presets at bank 0
// number 2 must keep their file order.
TEST(Sf2Bank, PresetsSortByBankThenNumberThenOrder)
{
    Sf2Kit k = oneSampleKit();
    // Clearing the kit's preset leaves only the five added below, while instrument 0 and its
    // sample stay in place.
    k.presets.clear();
    const struct { const char *name; uint16_t preset, bank; } kIn[] = {
        {"drums", 0, 128}, {"five", 5, 0}, {"two", 2, 0}, {"two again", 2, 0}, {"b1", 0, 1}};
    for (const auto &p : kIn) k.addPreset(p.name, p.preset, p.bank, {{sf2Gen(SF2G_Instrument, 0)}});
    SynthPtr s = load(sf2File(k));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->presetNum, 5);
    const char *kWant[] = {"two", "two again", "five", "b1", "drums"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(s->presets[i].name, kWant[i]) << i;
    // The lookup takes the bank before the preset number: bank 128, preset 0 is the drums at index
    // 4. For the duplicated bank 0, preset 2, the lookup gives the first of the two, at index 0. A
    // pair that is absent gives -1.
    EXPECT_EQ(SF2_GetPresetIndex(s.s, 128, 0), 4);
    EXPECT_EQ(SF2_GetPresetIndex(s.s, 0, 2), 0);
    EXPECT_EQ(SF2_GetPresetIndex(s.s, 3, 3), -1);
    EXPECT_EQ(SF2_GetBankPreset(s.s, 1, 0), &s->presets[3]);
}

// Global zones give defaults to the zones after them. The final key range is the overlap of the
// preset's range with the instrument zone's own range or the range it inherits.
TEST(Sf2Bank, GlobalZonesAndOverlapsDecideTheRegions)
{
    Sf2Kit k;
    int    a = k.addSample("a", sf2SineData(10, 4), 44100, 60);
    int    b = k.addSample("b", sf2SineData(10, 4), 44100, 72);
    // Instrument: a global zone (key range 0..50), a zone of its own range, one that inherits.
    k.addInstrument("i", {{sf2Range(SF2G_KeyRange, 0, 50), sf2Gen(SF2G_Pan, 100)},
                          {sf2Range(SF2G_KeyRange, 60, 90), sf2Gen(SF2G_SampleID, a)},
                          {sf2Gen(SF2G_SampleID, b)}});
    // Preset: a global zone narrowing to 55..127, then a zone playing the instrument.
    k.addPreset("p", 0, 0, {{sf2Range(SF2G_KeyRange, 55, 127)}, {sf2Gen(SF2G_Instrument, 0)}});
    SynthPtr s = load(sf2File(k));
    ASSERT_TRUE(s);
    // Counting sees both instrument zones against 0..127; the build inherits 55..127 and so
    // drops the zone whose inherited range is 0..50.
    ASSERT_EQ(s->presets[0].regionCount, 1);
    // Zone a gives 60..90, and its overlap with 55..127 is still 60..90. Zone b inherits 0..50,
    // which does not overlap 55..127, so zone b builds no region.
    const Sf2Region &r = s->presets[0].regions[0];
    EXPECT_EQ(r.loKey, 60);
    EXPECT_EQ(r.hiKey, 90);
    EXPECT_FLOAT_EQ(r.pan, 0.1f);   // from the instrument's global zone
    // A root key of 60 shows that the region was built from sample a, not from b, whose root key
    // is 72.
    EXPECT_EQ(r.pitchKeyCenter, 60);
}

// Each offset generator moves one position in the sample header, and the result is then held
// within 0..146. The coarse start offset counts in units of 32768, so 10 of them (327680) clamps
// to 146. An end pushed below zero by -1000 comes out as the whole pool, 146, not 0. A loop start
// of 10 - 30000 clamps to 0.
TEST(Sf2Bank, PositionsStayInsideThePool)
{
    struct Case {
        const char *what;
        Sf2KitZone  instrument;
        uint32_t    offset, end, loopStart, loopEnd;
    };
    // Pool: 100 samples, 46 silent points: 146.
    const Case kCases[] = {
        {"plain", {}, 0, 101, 10, 89},
        {"start before the pool", {sf2Gen(SF2G_StartAddrsOffset, -5)}, 0, 101, 10, 89},
        {"start past the pool", {sf2Gen(SF2G_StartAddrsCoarseOffset, 10)}, 146, 101, 10, 89},
        {"end past the pool", {sf2Gen(SF2G_EndAddrsOffset, 1000)}, 0, 146, 10, 89},
        {"end before the pool", {sf2Gen(SF2G_EndAddrsOffset, -1000)}, 0, 146, 10, 89},
        {"loop past the pool", {sf2Gen(SF2G_EndloopAddrsOffset, 30000), sf2Gen(SF2G_StartloopAddrsOffset, 30000)}, 0,
         101, 146, 146},
        {"loop before the pool", {sf2Gen(SF2G_StartloopAddrsOffset, -30000)}, 0, 101, 0, 89},
    };
    for (const Case &c : kCases) {
        SynthPtr s = load(sf2File(oneSampleKit({}, c.instrument)));
        ASSERT_TRUE(s) << c.what;
        const Sf2Region &r = onlyRegion(s);
        EXPECT_EQ(r.offset, c.offset) << c.what;
        EXPECT_EQ(r.end, c.end) << c.what;
        EXPECT_EQ(r.loopStart, c.loopStart) << c.what;
        EXPECT_EQ(r.loopEnd, c.loopEnd) << c.what;
    }
    // A header loop end of 0 gets no adjustment, and a sample end of 0 means the whole pool.
    Sf2Kit k = oneSampleKit();
    // Both header fields are set to zero after the kit is built, so the file carries zeros there
    // directly.
    k.samples[0].loopEnd = 0;
    k.samples[0].end = 0;
    SynthPtr s = load(sf2File(k));
    ASSERT_TRUE(s);
    EXPECT_EQ(onlyRegion(s).loopEnd, 0u);
    EXPECT_EQ(onlyRegion(s).end, 146u);
}

// Each edit leaves the preset in place but gives it nothing it can play. The loader must keep the
// preset with zero regions, not refuse the bank, and a later note-on must start no voice.
TEST(Sf2Bank, BadReferencesBuildNoRegion)
{
    struct Case {
        const char *what;
        void (*edit)(Sf2Kit &);
    };
    const Case kCases[] = {
        {"instrument index past the list", [](Sf2Kit &k) { k.presets[0].zones[0].back() = sf2Gen(SF2G_Instrument, 1); }},
        {"instrument index far past", [](Sf2Kit &k) { k.presets[0].zones[0].back() = sf2Gen(SF2G_Instrument, 999); }},
        {"sample index past the headers", [](Sf2Kit &k) { k.instruments[0].zones[0].back() = sf2Gen(SF2G_SampleID, 2); }},
        {"sample rate 0", [](Sf2Kit &k) { k.samples[0].rate = 0; }},
    };
    for (const Case &c : kCases) {
        Sf2Kit k = oneSampleKit();
        c.edit(k);
        SynthPtr s = load(sf2File(k));
        ASSERT_TRUE(s) << c.what;
        ASSERT_EQ(s->presetNum, 1) << c.what;
        EXPECT_EQ(s->presets[0].regionCount, 0) << c.what;
        SF2_NoteOn(s.s, 0, 60, 1.0f);   // nothing to play, nothing read
        EXPECT_EQ(SF2_ActiveVoiceCount(s.s), 0) << c.what;
    }
}

// Bags and generator indices that point past their lists: the hydra chunks are patched.
TEST(Sf2Bank, BagAndGeneratorIndicesPastTheirListsAreIgnored)
{
    // The hydra chunks come with their 8-byte chunk headers, which is why the patch writes at 8
    // plus the record offset. Index 0 is phdr, 1 is pbag, 4 is inst and 5 is ibag, in the standard
    // SoundFont order.
    Sf2Kit                   k = oneSampleKit();
    const std::vector<Bytes> hydra = sf2HydraChunks(k);
    struct Case { const char *what; int chunk; size_t at; uint16_t value; };
    // In a phdr record of 38 bytes, the bag index sits at byte 24, after the 20-byte name and the
    // preset and bank words. Adding 38 reaches the same field in the terminal record. In the
    // 22-byte inst record, the bag index is at byte 20. In a bag record, the generator index is at
    // byte 0, and byte 4 is that field in the second bag.
    const Case kCases[] = {
        {"preset bag index past pbag", 0, 24, 500},
        {"terminal preset's bag index past pbag", 0, 38 + 24, 500},
        {"pbag generator index past pgen", 1, 0, 900},
        {"inst bag index past ibag", 4, 20, 700},
        {"ibag generator index past igen", 5, 0, 800},
        {"terminal ibag past igen", 5, 4, 800},
    };
    ByteWriter smpl;
    // The smpl payload is the kit's pool written as little-endian 16-bit words.
    for (int16_t v : k.pool) smpl.le16(uint16_t(v));
    for (const Case &c : kCases) {
        std::vector<Bytes> h = hydra;
        Bytes &chunk = h[size_t(c.chunk)];
        // The new index is stored little-endian, low byte first.
        chunk[8 + c.at] = uint8_t(c.value), chunk[9 + c.at] = uint8_t(c.value >> 8);
        // The file is rebuilt from the sample data and the patched hydra chunks, with no INFO
        // list.
        Bytes file = sf2List("RIFF", "sfbk", {sf2List("LIST", "sdta", {sf2Chunk("smpl", smpl.data)}),
                                                sf2List("LIST", "pdta", h)});
        SynthPtr s = load(file);
        ASSERT_TRUE(s) << c.what;
        // The loader may drop or shorten regions here. The test requires only that every region it
        // keeps ends inside the pool.
        for (int p = 0; p < s->presetNum; p++)
            for (int i = 0; i < s->presets[p].regionCount; i++) {
                const Sf2Region &r = s->presets[p].regions[i];
                EXPECT_LE(r.end, s->fontSampleNum) << c.what;
            }
    }
}

// Each case changes the good bank in one way and states whether it should still load. The first
// case checks that the good bank itself loads, so the refusals are caused by the changes.
TEST(Sf2Bank, MalformedFilesAreRefused)
{
    const Bytes good = sf2File(oneSampleKit());
    struct Case {
        const char *what;
        Bytes (*make)(const Bytes &good);
        bool loads;
    };
    const Case kCases[] = {
        {"the bank itself", [](const Bytes &g) { return g; }, true},
        {"not RIFF", [](const Bytes &g) { Bytes b = g; b[0] = 'X'; return b; }, false},
        {"not sfbk", [](const Bytes &g) { Bytes b = g; b[8] = 'W'; return b; }, false},
        {"cut short", [](const Bytes &g) { return Bytes(g.begin(), g.begin() + long(g.size() / 2)); }, false},
        {"empty", [](const Bytes &) { return Bytes{}; }, false},
        {"RIFF size past the data", [](const Bytes &g) { Bytes b = g; b[7] = 0x7F; return b; }, false},
        {"no smpl", [](const Bytes &) { return sf2File(oneSampleKit(), "smpl"); }, false},
        {"no shdr", [](const Bytes &) { return sf2File(oneSampleKit(), "shdr"); }, false},
        {"no pmod", [](const Bytes &) { return sf2File(oneSampleKit(), "pmod"); }, false},
        {"no igen", [](const Bytes &) { return sf2File(oneSampleKit(), "igen"); }, false},
        {"phdr not whole records",
         [](const Bytes &) {
             std::vector<Bytes> h = sf2HydraChunks(oneSampleKit());
             // Dropping the 8-byte header and the last 2 bytes leaves a payload that is not a
             // whole number of 38-byte records.
             Bytes              p(h[0].begin() + 8, h[0].end() - 2);
             h[0] = sf2Chunk("phdr", p);
             return sf2List("RIFF", "sfbk", {sf2List("LIST", "sdta", {sf2Chunk("smpl", Bytes(200, 0))}),
                                             sf2List("LIST", "pdta", h)});
         },
         false},
        {"a claimed 4 GB sample chunk",
         [](const Bytes &) {
             ByteWriter w;
             // The sizes claim almost 4 GB at three levels of nesting, while only 64 bytes of data
             // follow.
             w.str("RIFF").le32(0xFFFFFFF0u).str("sfbk").str("LIST").le32(0xFFFFFFE0u).str("sdta").str("smpl").le32(0xFFFFFFD0u);
             w.fill(0, 64);
             return w.data;
         },
         false},
        {"a chunk size that wraps with its header",
         [](const Bytes &g) {
             Bytes b = g;
             // The INFO list starts right after the 12-byte RIFF header, so its size field is at
             // bytes 16..19.
             const size_t at = 12;   // the INFO list's size
             // A size of 0xFFFFFFFC plus the 8-byte chunk header wraps past 2^32 in 32-bit
             // arithmetic.
             b[at + 4] = 0xFC, b[at + 5] = 0xFF, b[at + 6] = 0xFF, b[at + 7] = 0xFF;
             return b;
         },
         false},
        {"an id outside the character range", [](const Bytes &g) { Bytes b = g; b[12] = 0x7F; return b; }, false},
    };
    for (const Case &c : kCases) {
        Bytes    b = c.make(good);
        SynthPtr s = load(b);
        EXPECT_EQ(bool(s), c.loads) << c.what;
    }
    // A stream that cannot say how much it holds: no claimed size could be checked.
    struct Mem { const Bytes *b; size_t at; } m{&good, 0};
    // The stream is built from a context, a read callback, a skip callback and a length callback.
    // The read callback copies no more than the bytes left. The skip callback only advances the
    // position and reports success.
    Sf2Stream blind{&m,
                    [](void *c, void *buf, int32_t n) -> int32_t {
                        Mem *p = static_cast<Mem *>(c);
                        const size_t k = std::min(size_t(n), p->b->size() - p->at);
                        memcpy(buf, p->b->data() + p->at, k);
                        p->at += k;
                        return int32_t(k);
                    },
                    [](void *c, int32_t n) -> int32_t { static_cast<Mem *>(c)->at += size_t(n); return 1; }, nullptr};
    // With no length callback, the loader has nothing to check claimed sizes against, so it must
    // refuse the stream. A length of -1 must be refused the same way.
    EXPECT_EQ(SF2_LoadBank(&blind), nullptr);
    blind.length = [](void *) -> int64_t { return -1; };
    EXPECT_EQ(SF2_LoadBank(&blind), nullptr);
    // The length callback reports the bytes left from the current position, and with it the stream
    // loads.
    blind.length = [](void *c) -> int64_t { const Mem *p = static_cast<const Mem *>(c); return int64_t(p->b->size() - p->at); };
    SynthPtr viaStream(SF2_LoadBank(&blind));
    EXPECT_TRUE(viaStream);

    // An empty preset-header list: no presets rather than -1 of them.
    std::vector<Bytes> h = sf2HydraChunks(oneSampleKit());
    h[0] = sf2Chunk("phdr", {});
    SynthPtr s = load(sf2List("RIFF", "sfbk", {sf2List("LIST", "sdta", {sf2Chunk("smpl", Bytes(200, 0))}),
                                                sf2List("LIST", "pdta", h)}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->presetNum, 0);
    // With no presets, a note-on has no region to start a voice from.
    SF2_NoteOn(s.s, 0, 60, 1.0f);
    EXPECT_EQ(SF2_ActiveVoiceCount(s.s), 0);
}

const char *kGeneralMidiBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(Sf2Bank, TheDebianGeneralMidiBankLoadsWithEveryRegionInsideItsPool)
{
    std::ifstream in(kGeneralMidiBank, std::ios::binary);
    // When the bank file could not be opened, the test is skipped rather than failed.
    SKIP_WITHOUT(in, kGeneralMidiBank << " is not installed (scripts/deps.sh installs it)");
    // The extra parentheses make this a variable built from two iterators, not a function
    // declaration. The whole file is read as raw bytes.
    Bytes    file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SynthPtr s = load(file);
    ASSERT_TRUE(s);
    // A General MIDI bank needs the melodic preset at bank 0, number 0, and a drum kit at bank
    // 128, number 0.
    EXPECT_GT(s->presetNum, 128);
    EXPECT_GE(SF2_GetPresetIndex(s.s, 0, 0), 0);
    EXPECT_GE(SF2_GetPresetIndex(s.s, 128, 0), 0);
    int64_t regions = 0;
    for (int p = 0; p < s->presetNum; p++) {
        const Sf2Preset &pr = s->presets[p];
        if (p) {
            // Presets must not decrease in bank times 1000 plus preset number. Preset numbers stay
            // below 1000, so the bank decides the order first.
            EXPECT_LE(s->presets[p - 1].bank * 1000 + s->presets[p - 1].preset, pr.bank * 1000 + pr.preset);
        }
        for (int i = 0; i < pr.regionCount; i++) {
            const Sf2Region &r = pr.regions[i];
            regions++;
            EXPECT_LE(r.offset, s->fontSampleNum) << pr.name;
            EXPECT_LE(r.end, s->fontSampleNum) << pr.name;
            EXPECT_LE(r.loopStart, s->fontSampleNum) << pr.name;
            EXPECT_LE(r.loopEnd, s->fontSampleNum) << pr.name;
            EXPECT_GT(r.sampleRate, 0u) << pr.name;
            EXPECT_LE(r.loKey, r.hiKey) << pr.name;
        }
    }
    EXPECT_GT(regions, 200);
}

}   // namespace
