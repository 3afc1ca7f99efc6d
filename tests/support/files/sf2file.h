// sf2file.h: writes small SoundFont 2 banks ("RIFF"/"sfbk") for the bank loader's and the
// synthesizer's tests, the fuzz seeds and the benchmark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

using Bytes = std::vector<uint8_t>;

// Generator numbers the tests use.
enum Sf2KitGen : uint16_t {
    SF2G_StartAddrsOffset = 0, SF2G_EndAddrsOffset = 1, SF2G_StartloopAddrsOffset = 2, SF2G_EndloopAddrsOffset = 3,
    SF2G_StartAddrsCoarseOffset = 4, SF2G_ModEnvToPitch = 7, SF2G_InitialFilterFc = 8, SF2G_InitialFilterQ = 9,
    SF2G_Pan = 17, SF2G_DelayVolEnv = 33, SF2G_AttackVolEnv = 34, SF2G_HoldVolEnv = 35, SF2G_DecayVolEnv = 36,
    SF2G_SustainVolEnv = 37, SF2G_ReleaseVolEnv = 38, SF2G_KeynumToVolEnvDecay = 40, SF2G_Instrument = 41,
    SF2G_KeyRange = 43, SF2G_VelRange = 44, SF2G_InitialAttenuation = 48, SF2G_CoarseTune = 51, SF2G_FineTune = 52,
    SF2G_SampleID = 53, SF2G_SampleModes = 54, SF2G_ScaleTuning = 56, SF2G_ExclusiveClass = 57,
    SF2G_OverridingRootKey = 58,
};

struct Sf2KitGenerator {
    uint16_t oper, amount;
};
inline Sf2KitGenerator sf2Range(uint16_t oper, int lo, int hi) { return {oper, uint16_t(lo | hi << 8)}; }
inline Sf2KitGenerator sf2Gen(uint16_t oper, int amount) { return {oper, uint16_t(int16_t(amount))}; }

// A zone is its generators in file order (an instrument zone ends with its sampleID, a preset
// zone with its instrument; a zone without one is a global zone when first).
using Sf2KitZone = std::vector<Sf2KitGenerator>;

struct Sf2KitSample {
    std::string name;
    uint32_t    start, end, loopStart, loopEnd, rate;
    uint8_t     pitch;
    int8_t      correction;
};
struct Sf2KitInstrument {
    std::string             name;
    std::vector<Sf2KitZone> zones;
};
struct Sf2KitPreset {
    std::string             name;
    uint16_t                preset, bank;
    std::vector<Sf2KitZone> zones;
};

struct Sf2Kit {
    std::vector<int16_t>          pool;
    std::vector<Sf2KitSample>     samples;
    std::vector<Sf2KitInstrument> instruments;
    std::vector<Sf2KitPreset>     presets;

    // Appends sample data (and the 46 silent points every sample is followed by); the loop
    // points are relative to the data's start. Returns the sample's index.
    int addSample(const std::string &name, const std::vector<int16_t> &data, uint32_t rate, uint8_t pitch,
                  uint32_t loopStart = 0, uint32_t loopEnd = 0, int8_t correction = 0);
    // One instrument of one zone over a whole sample, and a bank-0 preset that plays it.
    int addInstrument(const std::string &name, const std::vector<Sf2KitZone> &zones);
    void addPreset(const std::string &name, uint16_t preset, uint16_t bank, const std::vector<Sf2KitZone> &zones);
};

// One period of a sine repeated: periodSamples whole samples per period, cycles periods.
std::vector<int16_t> sf2SineData(int periodSamples, int cycles, double amplitude = 0.8);

// The chunk writers, for tests that build odd files by hand.
Bytes sf2Chunk(const char *id, const Bytes &data);
Bytes sf2List(const char *id, const char *type, const std::vector<Bytes> &chunks);

// The whole bank. A chunk id given as leaveOut is not written.
Bytes sf2File(const Sf2Kit &kit, const char *leaveOut = nullptr);
// The pdta chunks alone, each as sf2Chunk, in file order.
std::vector<Bytes> sf2HydraChunks(const Sf2Kit &kit);
