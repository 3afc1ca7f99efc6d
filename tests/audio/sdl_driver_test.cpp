// The driver table's dispatch, the ring walk of the device callback, and the SDL driver for
// real: SDL's "disk" driver writes what the device would play into a file.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <SDL.h>

#include "audio_cvars.h"
#include "audio_fixture.h"
#include "capture.h"
#include "driver.h"
#include "fx.h"
#include "pcmring.h"
#include "sdlaudio.h"
#include "soundfiles.h"
#include "tempdir.h"

namespace {

TEST(DriverTable, DispatchWithoutADriverIsRefused)
{
    const int32_t pcm = AudioDriver_GetPCMIndex(), midi = AudioDriver_GetMIDIIndex();
    AudioDriver_SetPCMIndex(ASS_NoSound);
    AudioDriver_SetMIDIIndex(ASS_NoSound);
    EXPECT_STREQ(AudioDriver_PCM_ErrorString(0), "No sound driver selected.");
    EXPECT_EQ(AudioDriver_PCM_GetError(), -1);
    int32_t rate = 44100, channels = 2;
    EXPECT_EQ(AudioDriver_PCM_Init(&rate, &channels, nullptr), -1);
    AudioDriver_PCM_Lock();   // nothing to lock, and no crash
    AudioDriver_PCM_Unlock();
    EXPECT_EQ(AudioDriver_MIDI_Init(nullptr), -1);
    AudioDriver_MIDI_Lock();
    AudioDriver_MIDI_Unlock();
    AudioDriver_MIDI_SetTempo(120, 96);
    EXPECT_STREQ(AudioDriver_MIDI_ErrorString(0), "No sound driver selected.");

    AudioDriver_SetPCMIndex(ASS_OPL3);
    EXPECT_STREQ(AudioDriver_PCM_ErrorString(0), "Unsupported sound driver selected.");
    AudioDriver_SetMIDIIndex(ASS_DirectSound);
    EXPECT_STREQ(AudioDriver_MIDI_ErrorString(0), "Unsupported sound driver selected.");
    EXPECT_EQ(AudioDriver_GetEMIDICard(), 0);
    AudioDriver_SetMIDIIndex(ASS_OPL3);
    EXPECT_EQ(AudioDriver_GetEMIDICard(), 7);

    struct Row {
        int32_t index;
        const char *name;
        int32_t pcm, midi;
    };
    for (const Row &r : {Row{0, "SDL", 1, 0}, Row{1, "DirectSound", 0, 0}, Row{2, "AdLib OPL3 emulation", 0, 1},
                         Row{3, "Windows MME", 0, 0}, Row{4, "SoundFont2 synthesizer", 0, 1}, Row{5, "ALSA", 0, 0}}) {
        EXPECT_STREQ(AudioDriver_GetName(r.index), r.name);
        EXPECT_EQ(AudioDriver_IsPCMSupported(r.index), r.pcm);
        EXPECT_EQ(AudioDriver_IsMIDISupported(r.index), r.midi);
    }
    EXPECT_EQ(AudioDriver_GetName(6), nullptr);
    AudioDriver_SetPCMIndex(pcm);
    AudioDriver_SetMIDIIndex(midi);
}

TEST(DriverTable, MidiLockSlotsTakeTheMixerLock)
{
    audioSeamInstall();
    ASSERT_EQ(MV_Init(0, 44100, 4, 2, nullptr), 0);
    const int32_t midi = AudioDriver_GetMIDIIndex();
    AudioDriver_SetMIDIIndex(ASS_SF2);
    const int32_t before = audioSeamLockCalls();
    AudioDriver_MIDI_Lock();
    AudioDriver_MIDI_Unlock();
    EXPECT_EQ(audioSeamLockCalls(), before + 1);
    AudioDriver_SetMIDIIndex(midi);
    MV_Shutdown();
    audioSeamRemove();
}

TEST(SdlDriver, ErrorTexts)
{
    struct Case {
        int32_t code;
        const char *text;
    };
    for (const Case &c : {Case{0, "SDL Audio ok."}, Case{1, "SDL Audio uninitialized."},
                          Case{2, "SDL Audio: error in Init or InitSubSystem."},
                          Case{3, "SDL Audio: error in OpenAudio."}, Case{9, "Unknown SDL Audio error code."}})
        EXPECT_STREQ(SDLAudio_ErrorString(c.code), c.text);
}

int32_t ringServiceCalls;
void countService(void) { ringServiceCalls++; }

TEST(PcmRing, ARequestSpanningPagesRunsTheServiceOncePerPage)
{
    std::vector<uint8_t> pages(4 * 1024);
    for (size_t i = 0; i < pages.size(); i++) pages[i] = uint8_t(i / 1024 + 1);
    PcmRing ring{pages.data(), 1024, 4, 0, 1024, countService};
    ringServiceCalls = 0;
    std::vector<uint8_t> stream(4096);
    pcmRingRead(&ring, stream.data(), 4096);
    EXPECT_EQ(ringServiceCalls, 4);
    for (size_t i = 0; i < stream.size(); i++) ASSERT_EQ(stream[i], uint8_t((i / 1024 + 1) % 4 + 1)) << i;
    // A request inside one page continues where the last stopped.
    pcmRingRead(&ring, stream.data(), 100);
    EXPECT_EQ(ringServiceCalls, 5);
    pcmRingRead(&ring, stream.data() + 100, 100);
    EXPECT_EQ(ringServiceCalls, 5);
    // Without a ring the stream is silence, not what SDL left in it.
    PcmRing none{};
    std::fill(stream.begin(), stream.end(), 0xAA);
    pcmRingRead(&none, stream.data(), 512);
    for (size_t i = 0; i < 512; i++) ASSERT_EQ(stream[i], 0) << i;
    EXPECT_EQ(stream[512], 0xAA);
}

Bytes readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::atomic<int32_t> finished;
void countFinished(uint32_t) { finished++; }

class SdlDiskTest : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        strcpy(snd_sdl_audiodriver, "disk");
    }
    void TearDown() override
    {
        FX_Shutdown();
        snd_sdl_audiodriver[0] = 0;
    }
};

TEST_F(SdlDiskTest, FrontEndPlaysAWavThroughTheDevice)
{
    std::string log = captureLogText([] { ASSERT_EQ(FX_Init(8, 2, 44100, nullptr), 0); });
    EXPECT_EQ(log.rfind("Initializing sound: SDL DISK driver on ", 0), 0u) << log;
    EXPECT_NE(log.find(": 44.1 KHz stereo with 8 voices\n"), std::string::npos) << log;
    finished = 0;
    MV_SetCallback(countFinished);
    MV_SetVolume(255);

    std::vector<int16_t> v = pattern16(2 * 3000, 4);
    v[0] = 1234;   // the first sample marks where the sound starts
    WavLayout s;
    s.channels = 2;
    s.rate = 44100;
    const Bytes wav = wavFile(s, samples16(v));
    ASSERT_GT(FX_Play(wav.data(), uint32_t(wav.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 1), 0);
    for (int32_t i = 0; i < 5000 && !finished; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(finished.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(FX_Shutdown(), 0);

    const Bytes out = readAll(dir.file("out.raw"));
    size_t first = 0;
    while (first < out.size() && !out[first]) first++;
    ASSERT_LT(first + v.size() * 2, out.size());
    EXPECT_EQ(first % 1024, 0u) << "sounds start on a page";
    EXPECT_GE(first, 3 * 1024u) << "after the silent pages mixed ahead";
    const int32_t level = 65534;   // levels 255 and global volume 255, each 65535 in 16.16
    for (size_t i = 0; i < v.size(); i++) {
        const int16_t got = int16_t(out[first + 2 * i] | out[first + 2 * i + 1] << 8);
        ASSERT_EQ(got, int16_t((int64_t(level) * v[i]) >> 16)) << "sample " << i;
    }
    for (size_t i = first + v.size() * 2; i < out.size(); i++) ASSERT_EQ(out[i], 0) << "after the end, byte " << i;
}

TEST_F(SdlDiskTest, DriverCvarRestartsSoundAndKeepsTheCallback)
{
    FX_InitCvars();
    ASSERT_EQ(FX_Init(8, 2, 22050, nullptr), 0);
    MV_SetCallback(countFinished);

    std::string shown = captureLogText([] { OSD_Dispatch("snd_sdl_audiodriver"); });
    EXPECT_NE(shown.find("Available audio drivers: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("disk "), std::string::npos) << shown;

    // The driver already in use: nothing happens.
    EXPECT_EQ(captureLogText([] { OSD_Dispatch("snd_sdl_audiodriver DISK"); }).find("Initializing"),
              std::string::npos);
    // A name SDL does not know: the list, no restart, the value kept.
    std::string unknown = captureLogText([] { OSD_Dispatch("snd_sdl_audiodriver nosuchdriver"); });
    EXPECT_NE(unknown.find("Available audio drivers: "), std::string::npos);
    EXPECT_EQ(unknown.find("Initializing"), std::string::npos);
    EXPECT_STREQ(snd_sdl_audiodriver, "nosuchdriver");
    // Another valid driver restarts with the same voices, channels and rate.
    std::string restart = captureLogText([] { OSD_Dispatch("snd_sdl_audiodriver dummy"); });
    EXPECT_NE(restart.find("Initializing sound: SDL DUMMY driver"), std::string::npos) << restart;
    EXPECT_NE(restart.find(": 22.1 KHz stereo with 8 voices\n"), std::string::npos) << restart;
    EXPECT_STREQ(SDLAudio_GetCurrentDriverName(), "dummy");
    EXPECT_EQ(MV_GetCallback(), countFinished);
    EXPECT_EQ(FX_Installed(), 1);
}

// With SDL_AUDIODRIVER unset at the first start, the cvar's driver stays in the environment.
void firstStartWithoutVariable()
{
    unsetenv("SDL_AUDIODRIVER");
    strcpy(snd_sdl_audiodriver, "disk");
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    int32_t rate = 22050, channels = 2;
    if (SDLAudio_PCM_Init(&rate, &channels, nullptr)) exit(2);
    const char *env = getenv("SDL_AUDIODRIVER");
    SDLAudio_PCM_Shutdown();
    exit(env && !strcmp(env, "disk") ? 0 : 3);
}

// Runs in a fresh copy of the program, so this is the first sound start of the process.
TEST(SdlDriverEnv, WithoutTheVariableTheCvarDriverStaysInIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstStartWithoutVariable(), testing::ExitedWithCode(0), "");
}

// The variable as the tests are started with it was saved at the first start; the device
// opens under the cvar's driver and the variable is set back afterwards.
TEST(SdlDriverEnv, TheCvarDriverOpensAndTheVariableIsSetBack)
{
    const char *env = getenv("SDL_AUDIODRIVER");
    const std::string before = env ? env : "disk";   // with none saved the override stays
    strcpy(snd_sdl_audiodriver, "disk");
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    int32_t rate = 22050, channels = 2;
    ASSERT_EQ(SDLAudio_PCM_Init(&rate, &channels, nullptr), 0);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 2);
    SDLAudio_PCM_Shutdown();
    snd_sdl_audiodriver[0] = 0;
    ASSERT_NE(getenv("SDL_AUDIODRIVER"), nullptr);
    EXPECT_EQ(std::string(getenv("SDL_AUDIODRIVER")), before);
}

// A rate of a few hertz would make one device period last minutes (and closing the device
// wait for it): the device is asked for 8000 at least, and the front end says what it got.
TEST_F(SdlDiskTest, RatesBelowTheFloorOpenAtTheFloor)
{
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    struct Case {
        int32_t     asked, got;
        const char *shown;
    };
    for (const Case &c : {Case{1, 8000, ": 8.0 KHz"}, Case{7999, 8000, ": 8.0 KHz"}, Case{8000, 8000, ": 8.0 KHz"},
                          Case{11025, 11025, ": 11.0 KHz"}}) {
        const std::string log = captureLogText([&] { ASSERT_EQ(FX_Init(8, 2, c.asked, nullptr), 0); });
        EXPECT_EQ(MV_GetMixRate(), c.got) << c.asked;
        EXPECT_NE(log.find(c.shown), std::string::npos) << log;
        ASSERT_EQ(FX_Shutdown(), 0);
    }
}

// The disk driver writes into the file the program's opener makes, never through the name SDL
// would open itself (where anything may stand by then). With no file from the opener, or no
// opener, it is not started, and the error says why; another driver starts afresh after it.
// The name (SDL_DISKAUDIOFILE, else sdlaudio.raw) is the opener's to judge, and the variable
// stays as it was.
std::vector<std::string> diskFilesAsked;
std::string              diskFileHanded;

int32_t handTheDiskFile(const char *name, std::string *)
{
    diskFilesAsked.push_back(name);
    return open(diskFileHanded.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

int32_t refuseTheDiskFile(const char *name, std::string *why)
{
    diskFilesAsked.push_back(name);
    *why = "THE-OPENERS-REASON";
    return -1;
}

off_t sizeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(SdlDiskTest, TheDiskDriverWritesOnlyTheFileTheOpenerMakes)
{
    struct Case {
        const char *name;
        int32_t (*opener)(const char *name, std::string *why);
        bool        named;   // SDL_DISKAUDIOFILE is set
        const char *said;    // the error when it is not started
    };
    const Case kCases[] = {
        {"a file from the opener", handTheDiskFile, true, nullptr},
        {"the same, with no name set", handTheDiskFile, false, nullptr},
        {"the opener has none", refuseTheDiskFile, true, "the disk driver is not started: THE-OPENERS-REASON"},
        {"no opener", nullptr, true, "the disk driver is not started: no file can be made for it"},
    };
    int32_t (*const installed)(const char *, std::string *) = SDLAudio_OpenDiskFile;
    char *const here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);   // where SDL would write the name it makes up
    const std::string named = dir.file("named.raw"), madeUp = dir.file("sdlaudio.raw");
    diskFileHanded          = dir.file("handed.raw");
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        for (const std::string &f : {named, madeUp, diskFileHanded}) unlink(f.c_str());
        diskFilesAsked.clear();
        if (c.named) setenv("SDL_DISKAUDIOFILE", named.c_str(), 1);
        else unsetenv("SDL_DISKAUDIOFILE");
        SDLAudio_OpenDiskFile = c.opener;
        const std::string log = captureLogText([] { FX_Init(8, 2, 44100, nullptr); });
        const bool        started = FX_Installed() != 0;
        // A tenth of a second of sound, written without delay.
        for (int32_t i = 0; started && i < 10000 && sizeOf(diskFileHanded) < 44100 * 4 / 10; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FX_Shutdown();
        EXPECT_EQ(sizeOf(named), -1) << "written through the name";
        EXPECT_EQ(sizeOf(madeUp), -1) << "written through the name";
        if (c.named) {
            EXPECT_STREQ(getenv("SDL_DISKAUDIOFILE"), named.c_str());
        } else {
            EXPECT_EQ(getenv("SDL_DISKAUDIOFILE"), nullptr);
        }
        if (c.opener) {
            EXPECT_EQ(diskFilesAsked, std::vector<std::string>{c.named ? named : "sdlaudio.raw"});
        }
        if (!c.said) {
            EXPECT_TRUE(started) << log;
            EXPECT_GE(sizeOf(diskFileHanded), 44100 * 4 / 10) << log;
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(sizeOf(diskFileHanded), -1);
        EXPECT_NE(log.find(std::string("Initializing sound: failed! SDL Audio: ") + c.said + "\n"), std::string::npos)
            << log;
    }
    SDLAudio_OpenDiskFile = installed;
    setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
    EXPECT_EQ(chdir(here), 0);
    free(here);
    strcpy(snd_sdl_audiodriver, "dummy");
    const std::string log = captureLogText([] { EXPECT_EQ(FX_Init(8, 2, 44100, nullptr), 0); });
    EXPECT_NE(log.find("SDL DUMMY driver"), std::string::npos) << log;
}

TEST(SdlDriver, BeginPlaybackNeedsAnOpenDevice)
{
    EXPECT_EQ(SDLAudio_PCM_BeginPlayback(nullptr, 1024, 8, countService), -1);
    EXPECT_EQ(SDLAudio_GetError(), SDLAudio_Uninitialised);
    // A driver name SDL does not know fails the start or the opening.
    strcpy(snd_sdl_audiodriver, "nosuchdriver");
    int32_t rate = 22050, channels = 2;
    EXPECT_EQ(SDLAudio_PCM_Init(&rate, &channels, nullptr), -1);
    EXPECT_TRUE(SDLAudio_GetError() == SDLAudio_InitFailed || SDLAudio_GetError() == SDLAudio_OpenFailed);
    snd_sdl_audiodriver[0] = 0;
}

// Starts, pans and kills voices at random while the device thread mixes as fast as it can:
// every voice started must end exactly once.
std::atomic<int32_t> ends[4096];
void countEnd(uint32_t value) { ends[value % 4096]++; }

TEST_F(SdlDiskTest, StressEveryVoiceEndsExactlyOnce)
{
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    ASSERT_EQ(FX_Init(16, 2, 44100, nullptr), 0);
    MV_SetCallback(countEnd);
    for (auto &e : ends) e = 0;
    std::mt19937 rng(9);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    std::vector<Bytes> sounds;
    for (int32_t i = 0; i < 8; i++) {
        WavLayout s;
        s.channels = pick(1, 2);
        s.bits = pick(0, 1) ? 16 : 8;
        s.rate = pick(8000, 48000);
        sounds.push_back(wavFile(s, noiseBytes(size_t(pick(10, 20000)), uint32_t(i))));
    }
    std::vector<bool> started(4096, false);
    std::vector<int32_t> handles;
    uint32_t next = 1;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < stop && next < 4096) {
        const int32_t op = pick(0, 9);
        if (op < 4) {
            const Bytes &s = sounds[size_t(pick(0, 7))];
            const int32_t h = FX_Play3D(s.data(), uint32_t(s.size()), pick(-1, 0), pick(-600, 600),
                                        pick(0, 127), pick(-300, 300), pick(0, 3), 65536, next);
            if (h > 0) {
                started[next] = true;
                handles.push_back(h);
            }
            next++;
        } else if (op < 7 && !handles.empty()) {
            const int32_t h = handles[size_t(pick(0, int32_t(handles.size()) - 1))];
            if (pick(0, 1)) MV_Pan3D(h, pick(0, 127), pick(0, 255));
            else MV_SetPan(h, pick(0, 255), pick(0, 255), pick(0, 255));
        } else if (!handles.empty()) {
            const size_t at = size_t(pick(0, int32_t(handles.size()) - 1));
            MV_Kill(handles[at]);   // may have ended already: then it just fails
            handles.erase(handles.begin() + std::ptrdiff_t(at));
        }
        if (pick(0, 20) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(FX_Shutdown(), 0);
    int32_t count = 0;
    for (uint32_t i = 1; i < next; i++) {
        EXPECT_EQ(ends[i].load(), started[i] ? 1 : 0) << "voice " << i;
        count += started[i];
    }
    EXPECT_GT(count, 100);
}

}  // namespace
