// sf2_bank.cpp: reads a SoundFont 2 bank ("RIFF"/"sfbk") into the synthesizer's model: presets
// sorted by bank and number, each with flat regions in which the preset's and the
// instrument's generators are already combined, and the sample pool as floats.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "sf2.h"

namespace {

// ---- the stream and its chunks ----------------------------------------------------------------

struct Reader {
    Sf2Stream *s;
    // Set to the stream's length at load and reduced by every successful read and skip, so it
    // bounds every size taken from the file before that size is used.
    int64_t    left;   // bytes the stream still holds

    // Fails without consuming anything when more bytes are asked for than remain. It also fails
    // when the callback returns fewer bytes than asked, and in that case left is not reduced.
    bool read(void *buffer, int32_t size)
    {
        if (size > left) return false;
        if (s->read(s->context, buffer, size) != size) return false;
        left -= size;
        return true;
    }
    void skip(uint64_t count)
    {
        // Clamping to left keeps a claimed size that is larger than the stream from carrying the
        // count past its end.
        if (count > uint64_t(left)) count = uint64_t(left);
        left -= int64_t(count);
        while (count) {
            // The callback takes an int32_t, so the skip is split into steps of at most 0x40000000
            // bytes; for example, 0x90000000 bytes become calls of 0x40000000, 0x40000000 and
            // 0x10000000.
            const int32_t n = count > 0x40000000u ? 0x40000000 : int32_t(count);
            s->skip(s->context, n);
            count -= uint64_t(n);
        }
    }
};

// The id holds four raw bytes with no terminator, so it is compared with memcmp through idIs. For
// RIFF and LIST chunks, readChunk puts the list type in id and leaves a size that covers only the
// contained chunks.
struct Chunk {
    char     id[4];
    uint32_t size;
};

bool idIs(const Chunk &c, const char *id) { return memcmp(c.id, id, 4) == 0; }
// Only the first id byte is tested. A header that begins with a space, a control byte or a
// character above 'y' ends the caller's chunk loop.
bool idChar(char c) { return c >= '!' && c <= 'y'; }

// Reads an 8-byte header with a little-endian size. When a parent is given, the child's size plus
// its header is taken from parent->size, so a loop of the form while (readChunk(r, &parent, &c))
// stops once the parent has no room for another header. riff reports whether the chunk is a
// top-level RIFF.
bool readChunk(Reader &r, Chunk *parent, Chunk *c, bool *riff = nullptr)
{
    // A parent with 7 bytes or fewer left cannot hold a header. The caller discards those leftover
    // bytes with r.skip(parent.size).
    if (parent && parent->size <= 7) return false;
    uint8_t head[8];
    if (!r.read(head, 8)) return false;
    memcpy(c->id, head, 4);
    // head[7] is widened before the shift by 24, so a high bit set in the top byte does not shift
    // into the sign bit of an int.
    c->size = uint32_t(head[4] | head[5] << 8 | head[6] << 16 | uint32_t(head[7]) << 24);
    if (!idChar(c->id[0])) return false;
    // Checked against what the stream really holds before any size is trusted.
    if (c->size > r.left) return false;
    if (parent) {
        // The sum is done in 64 bits, so a size near 0xFFFFFFFF cannot wrap past the test. For
        // example, with a parent of 100 bytes and a child of 92, 92 + 8 = 100 fits, the parent
        // drops to 0, and the next call returns false at the check above.
        if (uint64_t(c->size) + 8 > parent->size) return false;
        parent->size -= c->size + 8;
    }
    const bool isRiff = idIs(*c, "RIFF");
    if (riff) *riff = isRiff;
    // A RIFF chunk is accepted only at the top level.
    if (isRiff && parent) return false;
    if (isRiff || idIs(*c, "LIST")) {
        // The four-byte list type is read over the id and taken off the size. The parent was
        // already charged for the full size, including those four bytes.
        if (c->size < 4 || !r.read(c->id, 4) || !idChar(c->id[0])) return false;
        c->size -= 4;
    }
    return true;
}

// ---- the record arrays --------------------------------------------------------------------------

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// 38 bytes on disk (20 + 3×2 + 3×4). The decode functions read fields at fixed byte offsets, so
// the padding of this struct in memory does not matter. The other records take 4 (Bag, Gen), 10
// (Mod), 22 (Inst) and 46 (SampleHeader) bytes.
struct PresetHeader {
    char     name[20];
    uint16_t preset, bank, bagIndex;
    uint32_t library, genre, morphology;
};
struct Bag { uint16_t genIndex, modIndex; };
struct Mod { uint16_t srcOper, destOper; int16_t amount; uint16_t amtSrcOper, transOper; };
struct Gen { uint16_t oper, amount; };
struct Inst { char name[20]; uint16_t bagIndex; };
struct SampleHeader {
    char     name[20];
    uint32_t start, end, startLoop, endLoop, sampleRate;
    uint8_t  originalPitch;
    int8_t   pitchCorrection;
    uint16_t sampleLink, sampleType;
};

// present is set once a chunk with whole records has been read, even one with zero records; the
// load requires it for all nine arrays.
template <typename T> struct Array {
    T      *items = nullptr;
    int32_t count = 0;
    bool    present = false;
};

struct Hydra {
    Array<PresetHeader> phdr;
    Array<Bag>          pbag, ibag;
    Array<Mod>          pmod, imod;
    Array<Gen>          pgen, igen;
    Array<Inst>         inst;
    Array<SampleHeader> shdr;
};

void decode(PresetHeader *h, const uint8_t *p)
{
    memcpy(h->name, p, 20);
    h->preset = le16(p + 20), h->bank = le16(p + 22), h->bagIndex = le16(p + 24);
    h->library = le32(p + 26), h->genre = le32(p + 30), h->morphology = le32(p + 34);
}
void decode(Bag *b, const uint8_t *p) { b->genIndex = le16(p), b->modIndex = le16(p + 2); }
void decode(Mod *m, const uint8_t *p)
{
    // The modulator amount is stored as a signed 16-bit value, reinterpreted from the raw bits.
    m->srcOper = le16(p), m->destOper = le16(p + 2), m->amount = int16_t(le16(p + 4));
    m->amtSrcOper = le16(p + 6), m->transOper = le16(p + 8);
}
void decode(Gen *g, const uint8_t *p) { g->oper = le16(p), g->amount = le16(p + 2); }
void decode(Inst *i, const uint8_t *p)
{
    memcpy(i->name, p, 20);
    i->bagIndex = le16(p + 20);
}
void decode(SampleHeader *s, const uint8_t *p)
{
    memcpy(s->name, p, 20);
    s->start = le32(p + 20), s->end = le32(p + 24), s->startLoop = le32(p + 28), s->endLoop = le32(p + 32);
    s->sampleRate = le32(p + 36);
    s->originalPitch = p[40];
    s->pitchCorrection = int8_t(p[41]);
    s->sampleLink = le16(p + 42), s->sampleType = le16(p + 44);
}

// Reads a record array when the chunk holds whole records; otherwise the chunk is skipped.
template <typename T, int32_t Bytes> void readArray(Reader &r, const Chunk &c, Array<T> *a)
{
    // A size that is not a whole number of records leaves any array read earlier untouched. For
    // example, a lone 39-byte phdr chunk is skipped, phdr stays absent, and the load fails.
    if (c.size % Bytes) {
        r.skip(c.size);
        return;
    }
    // A repeated chunk with the same id replaces the earlier array rather than adding to it.
    free(a->items);
    *a = Array<T>{};
    const int32_t count = int32_t(c.size / Bytes);   // the size was checked against the stream
    // An empty chunk leaves items null with count 0, but the array still counts as present.
    if (count) a->items = static_cast<T *>(xcalloc(size_t(count), sizeof(T)));
    uint8_t rec[Bytes];
    for (int32_t i = 0; i < count; i++) {
        if (!r.read(rec, Bytes)) {
            // A short stream: keep what was read, the rest stays out of the bank.
            a->count = i;
            a->present = true;
            return;
        }
        decode(&a->items[i], rec);
    }
    a->count = count;
    a->present = true;
}

void freeHydra(Hydra *h)
{
    free(h->phdr.items), free(h->pbag.items), free(h->ibag.items), free(h->pmod.items), free(h->imod.items);
    free(h->pgen.items), free(h->igen.items), free(h->inst.items), free(h->shdr.items);
}

bool readSamples(Reader &r, const Chunk &c, float **pool, uint32_t *count)
{
    // A second smpl chunk replaces the pool read from the first.
    free(*pool);
    // The samples are 16-bit, so an odd byte count leaves one trailing byte, which is skipped at
    // the end; for example, 2049 bytes give 1024 samples and a 1-byte skip.
    const uint32_t n = c.size / 2;
    // One guard sample after the end: playback reads one past its position.
    float *out = static_cast<float *>(xcalloc(size_t(n) + 1, sizeof(float)));
    int16_t piece[1024];
    // Reads in pieces of 1024 samples so the stack buffer stays small whatever the chunk size.
    for (uint32_t done = 0; done < n;) {
        const uint32_t m = std::min<uint32_t>(1024, n - done);
        // On a short stream the partial pool is freed and *pool is set to null; *count keeps its
        // earlier value. The caller's test for a null pool then makes the load fail.
        if (!r.read(piece, int32_t(m * 2))) {
            free(out);
            *pool = nullptr;
            return false;
        }
        for (uint32_t i = 0; i < m; i++) {
            // The bytes are decoded with le16 instead of read as int16_t, so the result does not
            // depend on the host's byte order.
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&piece[i]);
            // Dividing by 32767 maps 32767 to 1.0 and -32768 to about -1.00003.
            out[done + i] = float(int16_t(le16(b))) / 32767.0f;
        }
        done += m;
    }
    r.skip(c.size & 1);
    *pool = out;
    *count = n;
    return true;
}

// ---- generators ----------------------------------------------------------------------------------

enum Generator : uint16_t {
    // The operator numbers of the SoundFont 2 generator list. Gaps are given explicitly (Pan = 17,
    // DelayModLFO = 21 and so on), and any number not listed falls to the default case of
    // applyGenerator.
    StartAddrsOffset = 0, EndAddrsOffset, StartloopAddrsOffset, EndloopAddrsOffset, StartAddrsCoarseOffset,
    ModLfoToPitch, VibLfoToPitch, ModEnvToPitch, InitialFilterFc, InitialFilterQ, ModLfoToFilterFc,
    ModEnvToFilterFc, EndAddrsCoarseOffset, ModLfoToVolume, Pan = 17, DelayModLFO = 21, FreqModLFO, DelayVibLFO,
    FreqVibLFO, DelayModEnv, AttackModEnv, HoldModEnv, DecayModEnv, SustainModEnv, ReleaseModEnv,
    KeynumToModEnvHold, KeynumToModEnvDecay, DelayVolEnv, AttackVolEnv, HoldVolEnv, DecayVolEnv, SustainVolEnv,
    ReleaseVolEnv, KeynumToVolEnvHold, KeynumToVolEnvDecay, Instrument, KeyRange = 43, VelRange,
    StartloopAddrsCoarseOffset, InitialAttenuation = 48, EndloopAddrsCoarseOffset = 50, CoarseTune, FineTune,
    SampleID, SampleModes, ScaleTuning = 56, ExclusiveClass, OverridingRootKey
};

// Index 0 to 7 follows the order of the Delay…Env to KeynumTo…EnvDecay generators. The range
// checks in applyGenerator keep i inside the table.
float *envField(Sf2Envelope *e, int32_t i)
{
    float *f[8] = {&e->delay, &e->attack, &e->hold, &e->decay, &e->sustain, &e->release, &e->keynumToHold,
                   &e->keynumToDecay};
    return f[i];
}

// Applies one generator. A preset zone's coarse address offsets are not carried to its
// regions, so they are not taken at all.
void applyGenerator(Sf2Region *r, uint16_t oper, uint16_t amount, bool presetLevel)
{
    // Most amounts are signed 16-bit. Ranges, ExclusiveClass and SampleModes use the raw bits
    // instead. Each generator overwrites its field, so when a zone holds the same generator twice,
    // the later one wins.
    const int16_t s = int16_t(amount);
    // Coarse offsets count in steps of 32768 samples; for example, an amount of -1 gives -32768,
    // stored as 0xFFFF8000. The offset fields are unsigned, so these additions wrap like signed
    // arithmetic, and poolPosition reads the sum back as an int32_t.
    const uint32_t coarse = uint32_t(int32_t(s) * 32768);
    switch (oper) {
    case StartAddrsOffset: r->offset += uint32_t(int32_t(s)); break;
    case EndAddrsOffset: r->end += uint32_t(int32_t(s)); break;
    case StartloopAddrsOffset: r->loopStart += uint32_t(int32_t(s)); break;
    case EndloopAddrsOffset: r->loopEnd += uint32_t(int32_t(s)); break;
    case StartAddrsCoarseOffset: if (!presetLevel) r->offset += coarse; break;
    case EndAddrsCoarseOffset: if (!presetLevel) r->end += coarse; break;
    case StartloopAddrsCoarseOffset: if (!presetLevel) r->loopStart += coarse; break;
    case EndloopAddrsCoarseOffset: if (!presetLevel) r->loopEnd += coarse; break;
    case ModLfoToPitch: r->modLfoToPitch = s; break;
    case VibLfoToPitch: r->vibLfoToPitch = s; break;
    case ModEnvToPitch: r->modEnvToPitch = s; break;
    case InitialFilterFc: r->initialFilterFc = s; break;
    case InitialFilterQ: r->initialFilterQ = s; break;
    case ModLfoToFilterFc: r->modLfoToFilterFc = s; break;
    case ModEnvToFilterFc: r->modEnvToFilterFc = s; break;
    case ModLfoToVolume: r->modLfoToVolume = s; break;
    case FreqModLFO: r->freqModLFO = s; break;
    case FreqVibLFO: r->freqVibLFO = s; break;
    case CoarseTune: r->transpose = s; break;
    case FineTune: r->tune = s; break;
    case ScaleTuning: r->pitchKeyTrack = s; break;
    case Pan: r->pan = s; break;
    case InitialAttenuation: r->attenuation = s; break;
    case DelayModLFO: r->delayModLFO = s; break;
    case DelayVibLFO: r->delayVibLFO = s; break;
    // The low byte is the lower bound and the high byte the upper; for example, 0x3C24 gives loKey
    // 36 and hiKey 60.
    case KeyRange: r->loKey = uint8_t(amount & 0xFF), r->hiKey = uint8_t(amount >> 8); break;
    case VelRange: r->loVel = uint8_t(amount & 0xFF), r->hiVel = uint8_t(amount >> 8); break;
    case SampleModes:
        // Only mode 3 (loop until release) and mode 1 (loop throughout) loop; modes 0 and 2 play
        // without a loop.
        r->loopMode = (amount & 3) == 3 ? SF2_LOOP_SUSTAIN : (amount & 3) == 1 ? SF2_LOOP_CONTINUOUS : SF2_LOOP_NONE;
        break;
    case ExclusiveClass: r->group = amount; break;
    case OverridingRootKey: r->pitchKeyCenter = s; break;
    default:
        // Both envelopes' generators are contiguous runs of eight (25–32 and 33–40), so the
        // distance from the first one indexes envField.
        if (oper >= DelayModEnv && oper <= KeynumToModEnvDecay) *envField(&r->modEnv, oper - DelayModEnv) = s;
        else if (oper >= DelayVolEnv && oper <= KeynumToVolEnvDecay) *envField(&r->ampEnv, oper - DelayVolEnv) = s;
        break;   // the rest (effects sends, fixed key and velocity, reserved, above 58) are ignored
    }
}

// Instrument zones start from these absolute defaults, while preset zones start from zero because
// their values are added to the instrument's. -12000 timecents falls below the cut-off in
// timecentsToSeconds and so becomes 0 s. pitchKeyCenter -1 means the sample's own original pitch
// is used, 100 is cents per key, and 13500 is the top of the filter range.
Sf2Region instrumentDefaults(void)
{
    Sf2Region r{};
    r.hiKey = r.hiVel = 127;
    r.pitchKeyCenter = -1;
    r.pitchKeyTrack = 100;
    r.initialFilterFc = 13500;
    for (Sf2Envelope *e : {&r.ampEnv, &r.modEnv}) e->delay = e->attack = e->hold = e->decay = e->release = -12000;
    r.delayModLFO = r.delayVibLFO = -12000;
    return r;
}

template <typename T> T clampTo(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }

// Each time is the sum of the instrument and preset values, clamped in timecents. sustainMax is
// 1440 cB for the volume envelope and 1000 (tenths of a percent) for the modulation envelope.
void combineEnvelope(Sf2Envelope *i, const Sf2Envelope &p, float sustainMax)
{
    i->delay = clampTo(i->delay + p.delay, -12000.0f, 5000.0f);
    i->attack = clampTo(i->attack + p.attack, -12000.0f, 8000.0f);
    i->hold = clampTo(i->hold + p.hold, -12000.0f, 5000.0f);
    i->decay = clampTo(i->decay + p.decay, -12000.0f, 8000.0f);
    i->sustain = clampTo(i->sustain + p.sustain, 0.0f, sustainMax);
    i->release = clampTo(i->release + p.release, -12000.0f, 8000.0f);
    i->keynumToHold = clampTo(i->keynumToHold + p.keynumToHold, -1200.0f, 1200.0f);
    i->keynumToDecay = clampTo(i->keynumToDecay + p.keynumToDecay, -1200.0f, 1200.0f);
}

// The preset zone adds to the instrument zone; the instrument's ranges, loop mode, group,
// key centre and sample stay.
void combine(Sf2Region *i, const Sf2Region &p)
{
    // Address offsets are added without a clamp; addRegion limits the resulting positions to the
    // pool afterwards.
    i->offset += p.offset, i->end += p.end, i->loopStart += p.loopStart, i->loopEnd += p.loopEnd;
    i->modLfoToPitch = clampTo(i->modLfoToPitch + p.modLfoToPitch, -12000, 12000);
    i->vibLfoToPitch = clampTo(i->vibLfoToPitch + p.vibLfoToPitch, -12000, 12000);
    i->modEnvToPitch = clampTo(i->modEnvToPitch + p.modEnvToPitch, -12000, 12000);
    i->modLfoToFilterFc = clampTo(i->modLfoToFilterFc + p.modLfoToFilterFc, -12000, 12000);
    i->modEnvToFilterFc = clampTo(i->modEnvToFilterFc + p.modEnvToFilterFc, -12000, 12000);
    // For example, 13500 + (-2000) = 11500 is kept, while 13500 + 500 is clamped back to 13500.
    i->initialFilterFc = clampTo(i->initialFilterFc + p.initialFilterFc, 1500, 13500);
    i->initialFilterQ = clampTo(i->initialFilterQ + p.initialFilterQ, 0, 960);
    i->modLfoToVolume = clampTo(i->modLfoToVolume + p.modLfoToVolume, -960, 960);
    i->freqModLFO = clampTo(i->freqModLFO + p.freqModLFO, -16000, 4500);
    i->freqVibLFO = clampTo(i->freqVibLFO + p.freqVibLFO, -16000, 4500);
    // Transpose, tune and key tracking are added without any limit.
    i->transpose += p.transpose, i->tune += p.tune, i->pitchKeyTrack += p.pitchKeyTrack;
    // Pan changes unit here from tenths of a percent to the range -0.5 to 0.5; for example, 250
    // becomes 0.25. Because of this rescaling, and the one for attenuation below, a region must be
    // combined only once.
    i->pan = clampTo((i->pan + p.pan) * 0.001f, -0.5f, 0.5f);
    // Centibels become decibels; for example, 200 cB becomes 20 dB, clamped to 0–144.
    i->attenuation = clampTo((i->attenuation + p.attenuation) * 0.1f, 0.0f, 144.0f);
    i->delayModLFO = clampTo(i->delayModLFO + p.delayModLFO, -12000.0f, 5000.0f);
    i->delayVibLFO = clampTo(i->delayVibLFO + p.delayVibLFO, -12000.0f, 5000.0f);
    combineEnvelope(&i->ampEnv, p.ampEnv, 1440.0f);
    combineEnvelope(&i->modEnv, p.modEnv, 1000.0f);
}

// seconds = 2^(t/1200); for example, 0 gives 1 s, -1200 gives 0.5 s and 1200 gives 2 s. Anything
// below -11950 counts as zero, so the default of -12000 yields exactly 0.
float timecentsToSeconds(float t) { return t < -11950.0f ? 0.0f : std::exp2(t / 1200.0f); }

// Must run after combine, whose clamps are in timecents and per-mille units. volume selects the
// centibel conversion of the sustain level instead of the per-mille one.
void convertEnvelope(Sf2Envelope *e, bool volume)
{
    e->delay = timecentsToSeconds(e->delay);
    e->attack = timecentsToSeconds(e->attack);
    e->release = timecentsToSeconds(e->release);
    // With a key scaling the time is worked out at note-on, still in timecents here.
    if (e->keynumToHold == 0) e->hold = timecentsToSeconds(e->hold);
    if (e->keynumToDecay == 0) e->decay = timecentsToSeconds(e->decay);
    if (e->sustain < 0) e->sustain = 0;
    else if (volume) e->sustain = -e->sustain / 10.0f > -100.0f ? std::pow(10.0f, -e->sustain / 200.0f) : 0.0f;
    else e->sustain = 1.0f - e->sustain / 1000.0f;
}

// A pool position from the sample header's and the generators' parts, inside the pool.
uint32_t poolPosition(uint32_t base, uint32_t offsets, uint32_t poolLength)
{
    // The offsets are reinterpreted as signed and the sum is done in 64 bits, so the clamp sees
    // the true value. For example, base 100 with 0xFFFFFF9C (-100) gives 0, and base 100 with +50
    // in a 120-sample pool gives 120.
    const int64_t p = int64_t(base) + int32_t(offsets);
    return uint32_t(clampTo<int64_t>(p, 0, poolLength));
}

// preset and capacity are set for each preset before buildPreset runs. capacity comes from
// countRegions for the same preset, and addRegion drops any region beyond it.
struct Builder {
    Hydra      &h;
    uint32_t    poolLength;
    Sf2Preset  *preset;
    int32_t     capacity;

    // Both key and velocity ranges are inclusive and must intersect.
    bool rangesOverlap(const Sf2Region &i, const Sf2Region &p) const
    {
        return i.hiKey >= p.loKey && p.hiKey >= i.loKey && i.hiVel >= p.loVel && p.hiVel >= i.loVel;
    }

    // Generator range [first, last) of a bag, or an empty range when the indices are bad.
    static bool genRange(const Array<Bag> &bags, const Array<Gen> &gens, int32_t bag, int32_t *first, int32_t *last)
    {
        // A bag's generators end where the next bag's begin, so bag + 1 must exist. An empty or
        // reversed range is reported as false, and the zone then gets no generators.
        if (bag < 0 || bag + 1 >= bags.count) return false;
        *first = bags.items[bag].genIndex;
        *last = bags.items[bag + 1].genIndex;
        if (*last > gens.count) *last = gens.count;
        return *first < *last;
    }

    // Zones [first, last) of preset header or instrument number n, clamped to the bag list
    // (the last bag only ends the one before it).
    static void bagRange(int32_t begin, int32_t end, int32_t bagCount, int32_t *first, int32_t *last)
    {
        *first = begin;
        *last = std::min(end, bagCount - 1);
    }

    // The next record's bagIndex ends this instrument's zones, so the last inst record, which only
    // closes the list, never counts as an instrument.
    bool validInstrument(int32_t i) const { return i >= 0 && i + 1 < h.inst.count; }

    // z is the instrument zone, taken by value, and presetZone is the preset zone that referenced
    // the instrument. The result is intersected, combined, converted to seconds and linear units,
    // and tied to pool positions.
    void addRegion(Sf2Region z, const Sf2Region &presetZone, uint16_t sampleId)
    {
        if (sampleId >= h.shdr.count) return;
        const SampleHeader &sh = h.shdr.items[sampleId];
        // The rate check comes before the capacity check, so a rejected sample takes no slot.
        if (sh.sampleRate == 0) return;   // a pitch that cannot be worked out
        if (preset->regionCount >= capacity) return;
        // The region keeps the intersection of both ranges; for example, instrument keys 0–127 and
        // preset keys 36–60 give 36–60.
        z.loKey = std::max(z.loKey, presetZone.loKey), z.hiKey = std::min(z.hiKey, presetZone.hiKey);
        z.loVel = std::max(z.loVel, presetZone.loVel), z.hiVel = std::min(z.hiVel, presetZone.hiVel);
        combine(&z, presetZone);
        convertEnvelope(&z.ampEnv, true);
        convertEnvelope(&z.modEnv, false);
        z.delayModLFO = timecentsToSeconds(z.delayModLFO);
        z.delayVibLFO = timecentsToSeconds(z.delayVibLFO);

        z.offset = poolPosition(sh.start, z.offset, poolLength);
        // Kept as a raw 64-bit sum because z.end is only written last, with its own rule, instead
        // of through poolPosition.
        const int64_t end = int64_t(sh.end) + int32_t(z.end);
        z.loopStart = poolPosition(sh.startLoop, z.loopStart, poolLength);
        // The loop end is stored as the loop's last sample, one before the header's endLoop. A
        // zero endLoop uses base 0 so that the subtraction cannot wrap.
        z.loopEnd = sh.endLoop ? poolPosition(sh.endLoop - 1, z.loopEnd, poolLength)
                               : poolPosition(0, z.loopEnd, poolLength);
        if (z.pitchKeyCenter == -1) z.pitchKeyCenter = sh.originalPitch;
        // The sample header's pitch correction, in cents, is added on top of the generator tuning.
        z.tune += sh.pitchCorrection;
        z.sampleRate = sh.sampleRate;
        // For example, with sh.end 5000, no offset and a pool of 10000, end becomes 5001. A sum of
        // 0 or less, or one that reaches the pool length, gives the pool length instead; the extra
        // guard float after the pool is what is read there.
        z.end = end > 0 && end < poolLength ? uint32_t(end + 1) : poolLength;
        preset->regions[preset->regionCount++] = z;
    }

    // Counts the regions of one preset: its zones' own ranges only.
    int32_t countRegions(int32_t p) const
    {
        int32_t count = 0, firstBag, lastBag;
        // p + 1 is valid because buildPresets treats the last header only as the end of the list.
        bagRange(h.phdr.items[p].bagIndex, h.phdr.items[p + 1].bagIndex, h.pbag.count, &firstBag, &lastBag);
        for (int32_t pb = firstBag; pb < lastBag; pb++) {
            int32_t g0, g1;
            if (!genRange(h.pbag, h.pgen, pb, &g0, &g1)) continue;
            Sf2Region pr{};
            pr.hiKey = pr.hiVel = 127;
            for (int32_t g = g0; g < g1; g++) {
                const Gen &gen = h.pgen.items[g];
                if (gen.oper == KeyRange || gen.oper == VelRange) applyGenerator(&pr, gen.oper, gen.amount, true);
                if (gen.oper != Instrument || !validInstrument(gen.amount)) continue;
                int32_t ib0, ib1;
                bagRange(h.inst.items[gen.amount].bagIndex, h.inst.items[gen.amount + 1].bagIndex, h.ibag.count, &ib0,
                         &ib1);
                for (int32_t ib = ib0; ib < ib1; ib++) {
                    int32_t i0, i1;
                    if (!genRange(h.ibag, h.igen, ib, &i0, &i1)) continue;
                    Sf2Region ir{};
                    ir.hiKey = ir.hiVel = 127;
                    for (int32_t k = i0; k < i1; k++) {
                        const Gen &ig = h.igen.items[k];
                        if (ig.oper == KeyRange || ig.oper == VelRange) applyGenerator(&ir, ig.oper, ig.amount, false);
                        // The sample is counted when its SampleID is met, so only range generators
                        // that come before it in the zone affect the count, just as in
                        // buildInstrument.
                        if (ig.oper == SampleID && rangesOverlap(ir, pr)) count++;
                    }
                }
            }
        }
        return count;
    }

    // The first instrument bag that has no SampleID becomes the global zone. Each later zone
    // starts from a copy of it, so the zone's own generators replace the global values rather than
    // adding to them.
    void buildInstrument(int32_t instrument, const Sf2Region &presetZone)
    {
        Sf2Region global = instrumentDefaults();
        int32_t   ib0, ib1;
        bagRange(h.inst.items[instrument].bagIndex, h.inst.items[instrument + 1].bagIndex, h.ibag.count, &ib0, &ib1);
        for (int32_t ib = ib0; ib < ib1; ib++) {
            Sf2Region zone = global;
            bool      hadSample = false;
            int32_t   i0, i1;
            if (genRange(h.ibag, h.igen, ib, &i0, &i1)) {
                for (int32_t k = i0; k < i1; k++) {
                    const Gen &g = h.igen.items[k];
                    if (g.oper == SampleID) {
                        hadSample = true;
                        // The region is emitted when SampleID is met, using the generators seen so
                        // far; generators after it in the same bag do not affect this region.
                        if (rangesOverlap(zone, presetZone)) addRegion(zone, presetZone, g.amount);
                    } else {
                        applyGenerator(&zone, g.oper, g.amount, false);
                    }
                }
            }
            // Only the first bag can be global. For example, bags [attenuation 60][SampleID 3]
            // give the second zone an attenuation of 60.
            if (ib == ib0 && !hadSample) global = zone;
        }
    }

    // Preset zones start from zero with full ranges because combine adds their values to the
    // instrument's. The first bag without an Instrument generator becomes the global zone for the
    // later bags.
    void buildPreset(int32_t p)
    {
        Sf2Region global{};
        global.hiKey = global.hiVel = 127;
        int32_t firstBag, lastBag;
        bagRange(h.phdr.items[p].bagIndex, h.phdr.items[p + 1].bagIndex, h.pbag.count, &firstBag, &lastBag);
        for (int32_t pb = firstBag; pb < lastBag; pb++) {
            Sf2Region zone = global;
            bool      hadInstrument = false;
            int32_t   g0, g1;
            if (genRange(h.pbag, h.pgen, pb, &g0, &g1)) {
                for (int32_t g = g0; g < g1; g++) {
                    const Gen &gen = h.pgen.items[g];
                    if (gen.oper != Instrument) {
                        applyGenerator(&zone, gen.oper, gen.amount, true);
                        continue;
                    }
                    hadInstrument = true;
                    // The instrument is built with the preset zone as it stands when the
                    // Instrument generator is met.
                    if (validInstrument(gen.amount)) buildInstrument(gen.amount, zone);
                }
            }
            if (pb == firstBag && !hadInstrument) global = zone;
        }
    }
};

bool buildPresets(Hydra &h, Sf2Synth *synth)
{
    // For example, 5 headers give 4 presets; a bank with no headers, or only one, gives an empty
    // table.
    const int32_t n = h.phdr.count > 0 ? h.phdr.count - 1 : 0;   // the last header only ends the list
    synth->presetNum = n;
    if (!n) return true;
    synth->presets = static_cast<Sf2Preset *>(xcalloc(size_t(n), sizeof(Sf2Preset)));

    // Place in the table: by bank, then preset number, then header order.
    int32_t *order = static_cast<int32_t *>(xmalloc(size_t(n) * sizeof(int32_t)));
    for (int32_t i = 0; i < n; i++) order[i] = i;
    // The stable sort keeps file order between headers with the same bank and preset number.
    // order[place] then maps each table slot back to its header.
    std::stable_sort(order, order + n, [&](int32_t a, int32_t b) {
        const PresetHeader &x = h.phdr.items[a], &y = h.phdr.items[b];
        return x.bank != y.bank ? x.bank < y.bank : x.preset < y.preset;
    });

    // The pool length lets addRegion clamp every sample position to the loaded pool.
    Builder b{h, synth->fontSampleNum, nullptr, 0};
    for (int32_t place = 0; place < n; place++) {
        const int32_t     p = order[place];
        const PresetHeader &ph = h.phdr.items[p];
        Sf2Preset         *out = &synth->presets[place];
        memcpy(out->name, ph.name, 20);
        // The name is forced to end with a terminator, which drops a 20th character if there is
        // one.
        out->name[19] = 0;
        out->preset = ph.preset;
        out->bank = ph.bank;
        // Counting first sizes the region array for this preset. A count of 0 leaves regions null,
        // and addRegion then rejects every region.
        const int32_t capacity = b.countRegions(p);
        out->regions = capacity ? static_cast<Sf2Region *>(xcalloc(size_t(capacity), sizeof(Sf2Region))) : nullptr;
        b.preset = out;
        b.capacity = capacity;
        b.buildPreset(p);
    }
    free(order);
    return true;
}

// ---- the memory stream ----------------------------------------------------------------------------

struct MemoryStream {
    const uint8_t *data;
    size_t         size, pos;
};

int32_t memRead(void *ctx, void *buffer, int32_t size)
{
    MemoryStream *m = static_cast<MemoryStream *>(ctx);
    // A negative size reads nothing, and a read is cut at the bytes that remain; Reader::read
    // treats the short return as a failure.
    const size_t  n = std::min(size_t(size < 0 ? 0 : size), m->size - m->pos);
    memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    return int32_t(n);
}

int32_t memSkip(void *ctx, int32_t count)
{
    MemoryStream *m = static_cast<MemoryStream *>(ctx);
    // A skip past the end returns 0 and leaves the position where it was.
    if (count < 0 || size_t(count) > m->size - m->pos) return 0;
    m->pos += size_t(count);
    return 1;
}

int64_t memLength(void *ctx)
{
    const MemoryStream *m = static_cast<const MemoryStream *>(ctx);
    // Reports the bytes left from the current position, which SF2_LoadBank takes as the whole
    // length of the bank.
    return int64_t(m->size - m->pos);
}

}   // namespace

// Walks the chunks of the top-level RIFF 'sfbk'. Records from the pdta list go into the Hydra and
// the smpl data of the sdta list into the pool; other chunks are skipped. On any failure it
// returns null with everything freed.
Sf2Synth *SF2_LoadBank(Sf2Stream *stream)
{
    // Without the stream's length no claimed size could be checked before it is allocated.
    if (!stream || !stream->read || !stream->skip || !stream->length) return nullptr;
    const int64_t length = stream->length(stream->context);
    if (length < 0) return nullptr;
    Reader r{stream, length};

    Chunk riff;
    bool  isRiff = false;
    // The first chunk must be a top-level RIFF whose list type is sfbk.
    if (!readChunk(r, nullptr, &riff, &isRiff) || !isRiff || !idIs(riff, "sfbk")) return nullptr;

    Hydra    h{};
    float   *pool = nullptr;
    uint32_t poolLength = 0;
    Chunk    c;
    // The loop ends when the RIFF has no room for another header or when a chunk header is
    // rejected; whatever was read up to then is still used.
    while (readChunk(r, &riff, &c)) {
        Chunk sub;
        if (idIs(c, "pdta")) {
            // Each sub-chunk is charged against c.size, and the skip after the loop discards what
            // remains of the list.
            while (readChunk(r, &c, &sub)) {
                if (idIs(sub, "phdr")) readArray<PresetHeader, 38>(r, sub, &h.phdr);
                else if (idIs(sub, "pbag")) readArray<Bag, 4>(r, sub, &h.pbag);
                else if (idIs(sub, "pmod")) readArray<Mod, 10>(r, sub, &h.pmod);
                else if (idIs(sub, "pgen")) readArray<Gen, 4>(r, sub, &h.pgen);
                else if (idIs(sub, "inst")) readArray<Inst, 22>(r, sub, &h.inst);
                else if (idIs(sub, "ibag")) readArray<Bag, 4>(r, sub, &h.ibag);
                else if (idIs(sub, "imod")) readArray<Mod, 10>(r, sub, &h.imod);
                else if (idIs(sub, "igen")) readArray<Gen, 4>(r, sub, &h.igen);
                else if (idIs(sub, "shdr")) readArray<SampleHeader, 46>(r, sub, &h.shdr);
                else r.skip(sub.size);
            }
            r.skip(c.size);
        } else if (idIs(c, "sdta")) {
            while (readChunk(r, &c, &sub)) {
                // After a failed smpl the pool stays null, and the load fails at the presence
                // check below.
                if (idIs(sub, "smpl") && readSamples(r, sub, &pool, &poolLength)) continue;
                if (!idIs(sub, "smpl")) r.skip(sub.size);
            }
            r.skip(c.size);
        } else {
            r.skip(c.size);
        }
    }

    // All nine record arrays and the sample pool are required; a bank without any of them is
    // rejected.
    if (!h.phdr.present || !h.pbag.present || !h.pmod.present || !h.pgen.present || !h.inst.present ||
        !h.ibag.present || !h.imod.present || !h.igen.present || !h.shdr.present || !pool) {
        freeHydra(&h);
        free(pool);
        return nullptr;
    }

    Sf2Synth *synth = static_cast<Sf2Synth *>(xcalloc(1, sizeof(Sf2Synth)));
    synth->fontSamples = pool;
    synth->fontSampleNum = poolLength;
    // The output rate is set to 44100 here.
    synth->outSampleRate = 44100.0f;
    synth->voices = static_cast<Sf2Voice *>(xcalloc(SF2_VOICES, sizeof(Sf2Voice)));
    synth->voiceNum = SF2_VOICES;
    // A preset of -1 marks a free voice; the channel code uses it to find sounding voices.
    for (int32_t i = 0; i < SF2_VOICES; i++) synth->voices[i].preset = -1;
    buildPresets(h, synth);
    freeHydra(&h);
    return synth;
}

Sf2Synth *SF2_LoadBankMemory(const void *data, size_t size)
{
    // A null data pointer is read as an empty stream, so the load fails at the first chunk header.
    MemoryStream m{static_cast<const uint8_t *>(data), data ? size : 0, 0};
    // The stream points to the local m, so it exists only for the duration of this call.
    Sf2Stream    s{&m, memRead, memSkip, memLength};
    return SF2_LoadBank(&s);
}
