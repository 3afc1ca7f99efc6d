// musictrack_test.cpp: finding a track's file among its candidate names and folders,
// playing it as the music voice, the error paths, the fade-out, and real FLAC and Ogg
// Vorbis tracks decoded by the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio_seam.h"
#include "capture.h"
#include "flackit.h"
#include "fx.h"
#include "gameclock.h"
#include "gamecvars.h"
#include "gameglobals.h"
#include "mainloop.h"
#include "musictrack.h"
#include "osd.h"
#include "sound.h"
#include "soundfiles.h"
#include "tempdir.h"
#include "vfs.h"
#include "vorbiskit.h"

namespace {

namespace fs = std::filesystem;

// Each name fakeOpen is asked for, in call order; the tests compare it with the whole expected
// search sequence.
std::vector<std::string>           gTried;
// Filled by file(); a name missing here makes fakeOpen fail with -1.
std::map<std::string, std::string> gFiles;      // candidate name -> file on disk
std::set<int32_t>                  gFromGroup;  // handles that came out of "GAME.GRP"
std::string                        gGroupFor;   // the candidate found in the group
// A copy of every buffer handed to fakePlay, so a test can compare it with the bytes file() wrote.
std::vector<std::vector<uint8_t>>  gPlayedBytes;
// Per call: the loopstart given to fakePlay, the volume given to fakeSetPan, and the voice given
// to fakeKill.
std::vector<int32_t>               gLoop, gVolumes, gKilled;
// What fakePlay returns. A positive value is a voice number that is handed out and then
// incremented, so each successful play gets a new voice; zero or below is returned unchanged as a
// failure.
int32_t                            gPlayResult;
// Voices that fakePlaying reports as playing; fakePlay adds them and fakeKill removes them.
std::set<int32_t>                  gLive;

int32_t fakeOpen(const char *name, int32_t)
{
    gTried.push_back(name);
    const auto it = gFiles.find(name);
    if (it == gFiles.end()) return -1;
    const int32_t h = vfsOpenDiskPath(it->second.c_str());
    // Only the handle opened for gGroupFor is marked, so only that file is reported as coming from
    // GAME.GRP.
    if (name == gGroupFor) gFromGroup.insert(h);
    return h;
}
// Handles that were not marked get nullptr, so the track code sees them as loose files.
const char *fakeGroupName(int32_t h) { return gFromGroup.count(h) ? "GAME.GRP" : nullptr; }
// Besides recording the play, checks the fixed arguments the music code passes: all three volumes
// equal mus_volume, priority is the largest int32_t, the scale is 0x10000 and the callback value
// is uint32_t(-65536).
int32_t     fakePlay(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t, int32_t, int32_t vol,
                     int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callback)
{
    gPlayedBytes.emplace_back(data, data + length);
    gLoop.push_back(loopstart);
    EXPECT_EQ(vol, mus_volume);
    EXPECT_EQ(left, vol);
    EXPECT_EQ(right, vol);
    EXPECT_EQ(priority, 0x7FFFFFFF);
    EXPECT_EQ(volume, 0x10000);
    EXPECT_EQ(callback, uint32_t(-65536));
    // The voice is registered before the post-increment, so the live voice is the one returned.
    if (gPlayResult > 0) gLive.insert(gPlayResult);
    return gPlayResult > 0 ? gPlayResult++ : gPlayResult;
}
int32_t fakeKill(int32_t v)
{
    gKilled.push_back(v);
    gLive.erase(v);
    return 0;
}
int32_t fakePlaying(int32_t v) { return gLive.count(v) ? 1 : 0; }
// Only the volume argument is kept; SetMusicTrackVolume and the fade are observed through
// gVolumes.
int32_t fakeSetPan(int32_t, int32_t vol, int32_t, int32_t)
{
    gVolumes.push_back(vol);
    return 0;
}

class MusicTrack : public testing::Test {
protected:
    TempDir dir;
    // Captured when the fixture is built and restored in TearDown, because tests change
    // mus_volume.
    int32_t savedVolume = mus_volume;

    void SetUp() override
    {
        gTried.clear();
        gFiles.clear();
        gFromGroup.clear();
        gGroupFor.clear();
        gPlayedBytes.clear();
        gLoop.clear();
        gVolumes.clear();
        gKilled.clear();
        gLive.clear();
        // With 2, the first successful play gets voice 2 and the next one voice 3.
        gPlayResult = 2;
        OSD_Cleanup();
        OSD_Init();   // the console prints the track errors
        // Every test runs on these fakes unless it calls SetDefaultMusicTrackOps itself, as the
        // mixer tests do.
        musicOps    = {fakeOpen, fakeGroupName, fakePlay, fakeKill, fakePlaying, fakeSetPan};
    }
    void TearDown() override
    {
        // Runs before the default ops come back, so a track left playing is stopped through the
        // ops that started it.
        StopMusicTrack();
        SetDefaultMusicTrackOps();
        mus_volume = savedVolume;
        OSD_Cleanup();
    }
    // Writes bytes i*7 plus the candidate's length, wrapping at 256, to a disk file f0, f1 and so
    // on, and maps the candidate to it. For "Track02" (length 7) that gives 7, 14, 21 and so on.
    std::vector<uint8_t> file(const std::string &candidate, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; i++) bytes[i] = uint8_t(i * 7 + candidate.size());
        const std::string disk = "f" + std::to_string(gFiles.size());
        dir.write(disk, bytes);
        gFiles[candidate] = dir.file(disk);
        return bytes;
    }
};

// Five names per pattern: bare, .flac, .ogg, then music/ with each of the two extensions.
std::vector<std::string> namesOf(const std::string &pattern)
{
    return {pattern, pattern + ".flac", pattern + ".ogg", "music/" + pattern + ".flac", "music/" + pattern + ".ogg"};
}

TEST_F(MusicTrack, CandidatesInOrderWhenNothingIsThere)
{
    // The track number appears in the error with two digits.
    const std::string log = captureStdout([] { EXPECT_EQ(PlayMusicTrack(2, 1), 0); });
    std::vector<std::string> want;
    // Three patterns of five names give fifteen tries, in this order.
    for (const char *p : {"Track02", "sarnoth02", "track02"})
        for (const std::string &n : namesOf(p)) want.push_back(n);
    EXPECT_EQ(gTried, want);
    EXPECT_NE(log.find("Error opening music track 02"), std::string::npos) << log;
    EXPECT_TRUE(gPlayedBytes.empty());
}

TEST_F(MusicTrack, TheGroupsMusicFolderComesBeforeMusic)
{
    // This bare file is found first but is not played: because it comes from GAME.GRP, the search
    // goes on in music/GAME/, and music/Track02.flac is never tried.
    file("Track02", 16);   // found inside GAME.GRP
    gGroupFor = "Track02";
    const std::vector<uint8_t> ogg = file("music/GAME/Track02.ogg", 300);
    file("music/Track02.flac", 50);
    EXPECT_EQ(PlayMusicTrack(2, 1), 1);
    const std::vector<std::string> want = {"Track02", "Track02.flac", "Track02.ogg", "music/GAME/Track02.flac",
                                           "music/GAME/Track02.ogg"};
    EXPECT_EQ(gTried, want);
    ASSERT_EQ(gPlayedBytes.size(), 1u);
    EXPECT_EQ(gPlayedBytes[0], ogg);
    // A loop flag of 1 gives loopstart 0.
    EXPECT_EQ(gLoop[0], 0);
    EXPECT_EQ(MusicTrackPlaying(), 1);
}

TEST_F(MusicTrack, DottedNamesTryTheKeptAndTheReplacedExtension)
{
    // A dotted name is tried as it is, then with the dot turned into an underscore, then with the
    // extension dropped, each with .flac and .ogg, and then the same four under music/: nine
    // tries, none mapped.
    EXPECT_EQ(OpenMusicFile("intro.mid", 0, 0), -1);
    const std::vector<std::string> want = {"intro.mid",          "intro_mid.flac",       "intro_mid.ogg",
                                           "intro.flac",         "intro.ogg",            "music/intro_mid.flac",
                                           "music/intro_mid.ogg", "music/intro.flac",     "music/intro.ogg"};
    EXPECT_EQ(gTried, want);
    // Without extensions an undotted name is only looked for as it is.
    gTried.clear();
    file("plain", 4);
    const int32_t h = OpenMusicFile("plain", 0, 0);
    EXPECT_GE(h, 0);
    EXPECT_EQ(gTried, std::vector<std::string>{"plain"});
    // OpenMusicFile returns an open handle, so the test closes it.
    vfsClose(h);
}

TEST_F(MusicTrack, PlaysStopsAndKeepsTheTrackForTrackOne)
{
    mus_volume = 90;
    const std::vector<uint8_t> flac = file("Track03.flac", 5000);
    ASSERT_EQ(PlayMusicTrack(3, 0), 1);
    ASSERT_EQ(gPlayedBytes.size(), 1u);
    EXPECT_EQ(gPlayedBytes[0], flac);
    // A loop flag of 0 gives loopstart -1.
    EXPECT_EQ(gLoop[0], -1);
    const int32_t voice = nMusicVoice;
    EXPECT_EQ(voice, 2);

    // Track 1 plays nothing and leaves the current track alone.
    EXPECT_EQ(PlayMusicTrack(1, 1), 0);
    EXPECT_EQ(nMusicVoice, voice);
    EXPECT_TRUE(gKilled.empty());
    EXPECT_EQ(MusicTrackPlaying(), 1);

    // Another track stops the current one first.
    ASSERT_EQ(PlayMusicTrack(3, 1), 1);
    EXPECT_EQ(gKilled, std::vector<int32_t>{voice});
    EXPECT_EQ(gLoop[1], 0);
    // The new volume is passed straight to fakeSetPan once.
    SetMusicTrackVolume(40);
    EXPECT_EQ(gVolumes, std::vector<int32_t>{40});
    StopMusicTrack();
    EXPECT_EQ(MusicTrackPlaying(), 0);
    EXPECT_EQ(nMusicVoice, -1);
}

TEST_F(MusicTrack, UnreadableAndUnplayableFiles)
{
    // A zero-length file opens but gives no data, so the read error is reported and nothing is
    // played.
    file("Track04.ogg", 0);
    std::string log = captureStdout([] { EXPECT_EQ(PlayMusicTrack(4, 1), 0); });
    EXPECT_NE(log.find("Error reading music track data for Track04"), std::string::npos) << log;
    EXPECT_TRUE(gPlayedBytes.empty());

    file("Track05.ogg", 100);
    // fakePlay now fails and registers no live voice.
    gPlayResult = -1;
    const int32_t soundWasUp = bSoundUp;
    // Forced on because, as the comment below shows, the play error is printed only while sound is
    // up.
    bSoundUp = 1;
    log = captureStdout([] { EXPECT_EQ(PlayMusicTrack(5, 1), 0); });
    EXPECT_NE(log.find("Error playing music track Track05"), std::string::npos) << log;
    // The failed voice is not kept as a positive handle.
    EXPECT_LE(nMusicVoice, 0);
    EXPECT_EQ(MusicTrackPlaying(), 0);
    // Without sound start-up has said so once; a track that cannot play adds no line.
    bSoundUp = 0;
    log = captureStdout([] { EXPECT_EQ(PlayMusicTrack(5, 1), 0); });
    EXPECT_EQ(log.find("Error playing music track"), std::string::npos) << log;
    bSoundUp = soundWasUp;
}

TEST_F(MusicTrack, FadeFromTwentyTakesThreeSteps)
{
    mus_volume = 20;
    file("Track02.ogg", 10);
    ASSERT_EQ(PlayMusicTrack(2, 1), 1);
    const int32_t voice = nMusicVoice;
    ResetMusicFadeLevel();
    EXPECT_EQ(StepMusicFade(), 1);
    EXPECT_EQ(StepMusicFade(), 1);
    EXPECT_TRUE(gKilled.empty());
    EXPECT_EQ(StepMusicFade(), 1);
    // From 20 the levels drop by 8 a step (20 to 12 to 4), and the last step is clamped to 0; the
    // voice is killed on the step that reaches 0.
    EXPECT_EQ(gVolumes, (std::vector<int32_t>{12, 4, 0}));
    EXPECT_EQ(gKilled, std::vector<int32_t>{voice});
    // With the voice gone, a further step reports that nothing was left to fade.
    EXPECT_EQ(StepMusicFade(), 0);
    EXPECT_EQ(MusicTrackPlaying(), 0);
}

// Real files through the effects layer: the mixer tells FLAC from Ogg Vorbis by the data.
TEST_F(MusicTrack, FlacAndOggTracksPlayThroughTheMixer)
{
    // Real ops, so the bytes reach FX; the working folder becomes the temp dir so the relative
    // track names resolve there.
    SetDefaultMusicTrackOps();
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    // Half a second of a 440 Hz sine at half amplitude at 44100 Hz, as 16-bit integers for FLAC
    // and floats for Vorbis.
    std::vector<int32_t> pcm(22050);
    std::vector<float>   wave(22050);
    for (size_t i = 0; i < pcm.size(); i++) {
        wave[i] = float(0.5 * std::sin(double(i) * 2 * M_PI * 440 / 44100));
        pcm[i]  = int32_t(wave[i] * 32767);
    }
    dir.write("Track06.flac", flacEncode(FlacLayout{}, pcm));
    // Lowercase, so track 7 is found only through the third pattern, "track07".
    dir.write("track07.ogg", vorbisEncode(VorbisLayout{}, wave));

    audioSeamInstall();
    ASSERT_EQ(FX_Init(8, 2, 44100, nullptr), FX_Ok);
    mus_volume = 255;
    for (int32_t track : {6, 7}) {
        ASSERT_EQ(PlayMusicTrack(track, 1), 1) << track;
        EXPECT_EQ(MusicTrackPlaying(), 1) << track;
        int32_t loudest = 0;
        for (int32_t page = 0; page < 8; page++) {
            audioSeamService();
            for (int16_t s : audioSeamPull(256)) loudest = std::max(loudest, std::abs(int32_t(s)));
        }
        // Far above silence, so each format was really decoded and mixed.
        EXPECT_GT(loudest, 2000) << track;
        StopMusicTrack();
        EXPECT_EQ(MusicTrackPlaying(), 0) << track;
    }
    FX_Shutdown();
    audioSeamRemove();
    fs::current_path(saved);
}

// A one-shot track that ends by itself gives up its handle, so the music calls leave alone
// an effect that later takes the same voice.
TEST_F(MusicTrack, AnEndedTrackLeavesNoHandleForTheNextSoundOnItsVoice)
{
    SetDefaultMusicTrackOps();
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    std::vector<int32_t> pcm(1000);
    // Only 1000 samples, short enough to end within the sixteen pulls below.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int32_t(12000 * std::sin(double(i) * 0.07));
    dir.write("Track08.flac", flacEncode(FlacLayout{}, pcm));

    audioSeamInstall();
    ASSERT_EQ(FX_Init(8, 2, 44100, nullptr), FX_Ok);
    MV_SetCallback(OnSoundFinished);   // as the game's sound start does
    mus_volume = 255;
    // A loop flag of 0, so the track ends by itself.
    ASSERT_EQ(PlayMusicTrack(8, 0), 1);
    const int32_t music = nMusicVoice;
    ASSERT_GT(music, 0);
    for (int32_t page = 0; page < 16 && MV_VoicePlaying(music); page++) {
        audioSeamService();
        audioSeamPull(256);
    }
    ASSERT_EQ(MV_VoicePlaying(music), 0) << "the track does not end";
    // The finished callback has cleared the music voice.
    EXPECT_LE(nMusicVoice, 0);
    EXPECT_EQ(MusicTrackPlaying(), 0);

    const Bytes   voc    = vocFile({vocSound(166, samples8(std::vector<uint8_t>(4000, 200)))});
    const int32_t effect = FX_Play(voc.data(), uint32_t(voc.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 3);
    // The freed voice is reused, so the effect gets the track's former voice number.
    ASSERT_EQ(effect, music) << "the effect is to take the track's voice";
    EXPECT_EQ(MusicTrackPlaying(), 0);
    // Still reports 1, but it must not touch the effect.
    EXPECT_EQ(FadeOutMusic(), 1);
    StopMusicTrack();
    EXPECT_EQ(MV_VoicePlaying(effect), 1) << "a music call ended the effect";
    FX_Shutdown();
    audioSeamRemove();
    fs::current_path(saved);
}

TEST(LevelMusic, TrackOfEachLevel)
{
    // Pairs of level and expected track.
    const int32_t want[][2] = {{0, 11}, {1, 11}, {2, 12}, {8, 18}, {9, 11}, {10, 12}, {17, 11}, {20, 14}};
    for (const auto &w : want) EXPECT_EQ(LevelMusicTrack(w[0]), w[1]) << w[0];
}

// The loop starts the level's track once it is free to, and gives up for the level when the
// track cannot be opened.
TEST_F(MusicTrack, PendingLevelMusicStartsWhenNothingPlays)
{
    // These globals are saved because the test changes them and restores them at the end.
    const int16_t savedLevel = nCurrentLevel, savedHead = nHeadSceneState;
    const int32_t savedNet   = bNetGame;
    nCurrentLevel = 3;
    file("Track13", 40);
    // Voice 99 counts as live, so the pending music has to wait.
    gLive.insert(99);   // another track still plays
    nMusicVoice   = 99;
    bMusicPending = 1;
    StartPendingMusic();
    EXPECT_TRUE(gPlayedBytes.empty());
    EXPECT_EQ(bMusicPending, 1);

    gLive.clear();
    nHeadSceneState = 1;   // a talking-head scene has the music
    // A talking-head scene and a network game each keep the music from starting.
    StartPendingMusic();
    nHeadSceneState = 0;
    bNetGame        = 1;
    StartPendingMusic();
    bNetGame = 0;
    EXPECT_TRUE(gPlayedBytes.empty());

    StartPendingMusic();
    ASSERT_EQ(gPlayedBytes.size(), 1u);
    // The pending flag stays set after the track starts.
    EXPECT_EQ(gLoop[0], 0);   // looping
    EXPECT_EQ(bMusicPending, 1);

    StopMusicTrack();
    gFiles.clear();
    nCurrentLevel = 4;   // no Track14 anywhere
    // Track14 cannot be opened, so the flag is cleared; the error output is captured to keep the
    // log quiet.
    const std::string log = captureStdout([] { StartPendingMusic(); });
    EXPECT_EQ(bMusicPending, 0);
    gTried.clear();
    StartPendingMusic();
    // Once the flag is cleared, later calls try no names at all.
    EXPECT_TRUE(gTried.empty());
    nCurrentLevel = savedLevel, nHeadSceneState = savedHead, bNetGame = savedNet;
}

}  // namespace
