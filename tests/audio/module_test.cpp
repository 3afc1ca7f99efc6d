// Tracker-module voices: a module written by the test kit rendered by libxmp directly (same
// rate, nearest interpolation) against the voice's output; signatures; kept contexts.
#include <xmp.h>

#include <cmath>
#include <cstring>

#include "audio_cvars.h"
#include "audio_fixture.h"
#include "decodeplay.h"
#include "modfile.h"

namespace {

// The output of a voice at level 255 under global level 255, for example 100 gives floor(99.997) =
// 99.
int32_t effective(int32_t s) { return int32_t(std::floor(s * 65534.0 / 65536.0)); }

std::vector<uint8_t> testModule(void)
{
    std::vector<int8_t> wave(64);
    // One sine cycle of 64 signed 8-bit samples with a peak of 100.
    for (size_t i = 0; i < wave.size(); i++) wave[i] = int8_t(std::lround(100 * std::sin(i * 6.283185 / 64)));
    return modFile({{0, 0, 428}, {0, 1, 214}, {4, 2, 320}, {8, 3, 256, 0xC, 32}, {12, 0, 0, 0xF, 1}}, wave);
}

// Plays frames until frames * 2 interleaved stereo samples are collected or xmp_play_frame reports
// the end. Whole frames are appended, so the result may be longer. A failed load returns an empty
// vector.
std::vector<int16_t> referenceRender(const std::vector<uint8_t> &mod, int32_t rate, size_t frames)
{
    std::vector<int16_t> out;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, mod.data(), long(mod.size())) == 0) {
        xmp_start_player(ctx, rate, 0);
        // Nearest interpolation is set to match the voice's rendering, so the comparison can be
        // exact.
        xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
        while (out.size() < frames * 2 && xmp_play_frame(ctx) == 0) {
            xmp_frame_info fi;
            xmp_get_frame_info(ctx, &fi);
            const int16_t *b = static_cast<const int16_t *>(fi.buffer);
            out.insert(out.end(), b, b + fi.buffer_size / 2);
        }
        xmp_end_player(ctx);
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return out;
}

class ModuleTest : public MixerTest {};

TEST_F(ModuleTest, VoiceEqualsTheLibrarysOwnRender)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    const std::vector<uint8_t> mod = testModule();
    ASSERT_EQ(MV_IdentifyModule(mod.data(), mod.size()), 1);
    const size_t frames = 30000;
    const std::vector<int16_t> ref = referenceRender(mod, 44100, frames);
    // The library must give at least as many frames as the voice is checked for.
    ASSERT_GE(ref.size(), frames * 2);
    bool sound = false;
    // A non-silent reference keeps the equality below from passing on zeros alone.
    for (int16_t s : ref) sound |= s != 0;
    ASSERT_TRUE(sound);
    ASSERT_GT(MV_PlayXMP(mod.data(), uint32_t(mod.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), 0);
    const std::vector<int16_t> out = pullAfterLatency(int32_t(frames));
    for (size_t i = 0; i < frames * 2; i++) ASSERT_EQ(out[i], effective(ref[i])) << "sample " << i;
}

TEST_F(ModuleTest, ContextsAreKeptOnlyWithLazyAllocation)
{
    // A single voice means every play takes the same slot, so v keeps pointing at it.
    start(44100, 2, 1);
    const std::vector<uint8_t> mod = testModule();
    std::vector<uint8_t> broken = mod;
    broken.resize(600);   // cut inside the header: the load fails
    const int32_t saved = snd_lazyalloc;
    for (int32_t lazy : {1, 0}) {
        snd_lazyalloc = lazy;
        const int32_t h = MV_PlayXMP(mod.data(), uint32_t(mod.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0);
        ASSERT_GT(h, 0);
        MixVoice *v = MV_GetVoice(h);
        ASSERT_NE(v, nullptr);
        void *first = v->rawdataptr;
        MV_KillAllVoices();
        // With lazy allocation the context stays in the slot after the kill; without it the slot
        // is emptied.
        EXPECT_EQ(v->rawdataptr, lazy ? first : nullptr) << lazy;   // the one voice's slot
        ASSERT_GT(MV_PlayXMP(mod.data(), uint32_t(mod.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), 0);
        if (lazy) {
            EXPECT_EQ(v->rawdataptr, first);   // taken over
        }
        MV_KillAllVoices();
        // A failed load after taking over a kept context empties the slot (no double free
        // when the voice is next taken); the next module makes a new context.
        MV_ErrorCode = MV_Ok;
        EXPECT_EQ(MV_PlayXMP(broken.data(), uint32_t(broken.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
        EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
        EXPECT_EQ(v->rawdataptr, nullptr);
        ASSERT_GT(MV_PlayXMP(mod.data(), uint32_t(mod.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), 0);
        const std::vector<int16_t> out = pull(6 * MV_MIXFRAMES);
        bool sound = false;
        for (int16_t x : out) sound |= x != 0;
        EXPECT_TRUE(sound);
        MV_KillAllVoices();
    }
    // The cvar is restored so later tests see the saved setting.
    snd_lazyalloc = saved;
}

TEST(ModuleSignatures, TheFiveFormats)
{
    struct Case {
        const char *what;
        size_t size, at;
        const char *bytes;
        int32_t want;
        int byte29 = -1;
    };
    // NNCH tags pass at 32 but not at 33 or 00. The tag at offset 1080 needs a 1084-byte buffer.
    // XM needs the full 17-byte text, and MTM needs version byte 0x10.
    const Case cases[] = {
        {"IT", 4, 0, "IMPM", 1},
        {"32CH", 1084, 1080, "32CH", 1},
        {"33CH", 1084, 1080, "33CH", 0},
        {"00CH", 1084, 1080, "00CH", 0},
        {"8CHN", 1084, 1080, "8CHN", 1},
        {"M!K!", 1084, 1080, "M!K!", 0},
        {"M.K. one byte short", 1083, 1079, "xM.K", 0},
        {"S3M", 48, 44, "SCRM", 1, 16},
        {"S3M byte 29 = 17", 48, 44, "SCRM", 0, 17},
        {"XM", 17, 0, "Extended Module: ", 1},
        {"XM 16 bytes", 16, 0, "Extended Module:", 0},
        {"MTM", 4, 0, "MTM\x10", 1},
        {"MTM version 17", 4, 0, "MTM\x11", 0},
    };
    for (const Case &c : cases) {
        // A zero-filled buffer of the given size, with the tag copied in at its offset and byte 29
        // set only for the S3M cases.
        std::vector<uint8_t> b(c.size, 0);
        memcpy(b.data() + c.at, c.bytes, strlen(c.bytes));
        if (c.byte29 >= 0) b[29] = uint8_t(c.byte29);
        EXPECT_EQ(MV_IdentifyModule(b.data(), b.size()), c.want) << c.what;
    }
}

}  // namespace
