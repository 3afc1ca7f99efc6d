// soundfx_test.cpp: the game's sounds in the world through a mixer that records what it is
// asked: distance and panning levels, channel choice and refusals, the under-water muffle,
// the per-frame update, local sounds, the creepy and water ambience, the scene swirl, and the
// hooks that route the sequences' and the move's sounds here.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "gamedata.h"
#include "gameglobals.h"
#include "gamekit.h"
#include "gamecvars.h"
#include "move.h"
#include "player.h"
#include "runlist.h"
#include "random.h"
#include "sectortables.h"
#include "seqfile.h"
#include "sequence.h"
#include "sound.h"
#include "soundfiles.h"
#include "sprite.h"
#include "storyservices.h"
#include "tiles.h"
#include "timer.h"
#include "world.h"

namespace {

namespace fs = std::filesystem;

struct Played {
    int32_t voice, loopstart, vol, left, right, priority;
    uint32_t callback;
    const uint8_t *data;
};
struct Panned {
    int32_t voice, vol, left, right;
};

// The recording mixer: handles count up from 1 and play until killed.
std::vector<Played>               gPlayed;
std::vector<Panned>               gPanned;
std::vector<int32_t>              gKilled;
std::map<int32_t, int32_t>        gFrequency;   // voice -> last rate set
std::set<int32_t>                 gLive;
int32_t                           gNextVoice;
constexpr int32_t                 kBaseRate = 11025;

int32_t fakePlay(const uint8_t *data, uint32_t, int32_t loopstart, int32_t, int32_t, int32_t vol, int32_t left,
                 int32_t right, int32_t priority, int32_t, uint32_t callback)
{
    const int32_t v = gNextVoice++;
    gPlayed.push_back({v, loopstart, vol, left, right, priority, callback, data});
    gLive.insert(v);
    return v;
}
int32_t fakeKill(int32_t v)
{
    gKilled.push_back(v);
    gLive.erase(v);
    return 0;
}
int32_t fakePlaying(int32_t v) { return gLive.count(v) ? 1 : 0; }
int32_t fakeSetPan(int32_t v, int32_t vol, int32_t l, int32_t r)
{
    gPanned.push_back({v, vol, l, r});
    return 0;
}
int32_t fakeGetFrequency(int32_t v, int32_t *rate)
{
    *rate = gFrequency.count(v) ? gFrequency[v] : kBaseRate;
    return 0;
}
int32_t fakeSetFrequency(int32_t v, int32_t rate)
{
    gFrequency[v] = rate;
    return 0;
}

int32_t gLX, gLY, gLA, gLSect, gFinale;
void    testListener(int32_t *x, int32_t *y, int32_t *a)
{
    *x = gLX;
    *y = gLY;
    *a = gLA;
}
int32_t testViewSector(void) { return gLSect; }
int32_t testFinalePitch(void) { return gFinale; }

constexpr int32_t kDry = 0, kWet = 1;

class SoundFx : public testing::Test {
protected:
    TempDir  dir;
    fs::path saved = fs::current_path();
    int32_t  a = -1, b = -1, loop = -1;

    void SetUp() override
    {
        gameTestReset();
        fs::current_path(dir.path());
        loadpics("tiles%03i.art", 1 << 20);
        nLoadedSounds = 0;
        a    = load("a", 1, false);
        b    = load("b", 2, false);
        loop = load("loop", 3, true);

        clearMixer();
        soundMixer    = {fakePlay, fakeKill, fakePlaying, fakeSetPan, fakeGetFrequency, fakeSetFrequency};
        soundListener = {testListener, testViewSector, testFinalePitch};
        gLX = gLY = gLA = gFinale = 0;
        gLSect = kDry;
        bSoundUp = 1;
        snd_enabled = 1;
        nAmbientChannel = -1;
        nLocalChannel   = 0;
        nAmbientCountdown = 150;
        timerTickCount    = 100;

        // Sector 0 dry, sector 1 under water; both share the first wall for the ambience.
        sectorCount = 2;
        for (int32_t s = 0; s < 2; s++) {
            sectors[s].firstwall = 0;
            sectors[s].floorz    = 4096 * (s + 1);
        }
        walls[0].x = 1000;
        walls[0].y = 2000;
        SectFlag[kWet] |= kSectUnderwater;
    }
    void TearDown() override
    {
        SetDefaultSoundSeams();
        SetDefaultSequenceServices();
        ResetSequences();
        bSoundUp = 0;
        fs::current_path(saved);
    }
    static void clearMixer()
    {
        gPlayed.clear();
        gPanned.clear();
        gKilled.clear();
        gFrequency.clear();
        gLive.clear();
        gNextVoice = 1;
        for (SoundChannel &c : soundChannels) {
            c.voice    = -1;
            c.priority = 0;
            c.sprite   = 0;
            c.sound    = 0;
        }
    }
    int32_t load(const std::string &name, uint32_t seed, bool looped)
    {
        std::vector<VocBlock> blocks;
        if (looped) blocks.push_back(vocRepeat(0xFFFF));
        blocks.push_back(vocSound(0xA6, samples8(pattern8(40, seed))));
        if (looped) blocks.push_back(vocRepeatEnd());
        dir.write(name + ".voc", vocFile(blocks));
        return LoadSound(name.c_str());
    }
    // A sprite at (x, y) in a sector.
    static void place(int32_t sprite, int32_t x, int32_t y, int32_t sector, uint16_t flags = 0)
    {
        sprites[sprite].x       = x;
        sprites[sprite].y       = y;
        sprites[sprite].z       = 0;
        sprites[sprite].sectnum = int16_t(sector);
        sprites[sprite].flags   = flags;
        sprites[sprite].statnum = 0;
    }
    static int32_t channelOf(int32_t voice)
    {
        for (int32_t i = 0; i < kSoundChannels; i++)
            if (soundChannels[i].voice == voice) return i;
        return -1;
    }
};

TEST_F(SoundFx, DistanceSetsTheLevelsAndFarSoundsAreRefused)
{
    // dx in units of 256; h = (d >> 3) - (d >> 5) of d = dx * dx.
    const struct {
        int32_t dx;
        int32_t want;   // left and right, -1 refused
    } kCases[] = {{0, 254}, {8, 248}, {32, 158}, {45, 64}, {64, -1}, {-64, -1}, {1000, -1}};
    for (const auto &c : kCases) {
        clearMixer();
        place(7, gLX - c.dx * 256, gLY, kDry);
        const int16_t r = PlayFX2(int16_t(a), 7);
        if (c.want < 0) {
            EXPECT_EQ(r, -1) << c.dx;
            EXPECT_TRUE(gPlayed.empty()) << c.dx;
            continue;
        }
        EXPECT_EQ(r, 0) << c.dx;
        ASSERT_EQ(gPlayed.size(), 1u) << c.dx;
        const Played &p = gPlayed[0];
        EXPECT_EQ(p.left, c.want) << c.dx;
        EXPECT_EQ(p.right, c.want) << c.dx;
        EXPECT_EQ(p.vol, c.want) << c.dx;
        EXPECT_EQ(p.priority, 0) << c.dx;
        EXPECT_EQ(p.loopstart, -1) << c.dx;
        const int32_t ch = int32_t(p.callback);
        ASSERT_TRUE(ch >= 1 && ch < kSoundChannels) << c.dx;
        EXPECT_EQ(soundChannels[ch].voice, p.voice);
        EXPECT_EQ(soundChannels[ch].sprite, 7);
        EXPECT_EQ(soundChannels[ch].started, 100);
    }
}

// Every few kills by a player the player taunts: one of the static sounds 53..57, picked by
// three random bits mod 5, at the player's body. Here the five are loaded sounds of their
// own and their neighbours 52 and 58 name others.
TEST_F(SoundFx, APlayersKillTauntsWithOneOfTheFiveTaunts)
{
    int16_t saved[7];
    std::copy(StaticSounds + 52, StaticSounds + 59, saved);
    int32_t taunt[5];
    for (int32_t i = 0; i < 5; i++) StaticSounds[53 + i] = int16_t(taunt[i] = load("t" + std::to_string(i), 10 + i, false));
    StaticSounds[52] = int16_t(a);
    StaticSounds[58] = int16_t(b);

    const int16_t savedBody = PlayerList[0].sprite;
    const int16_t body = spriteInsert(0, 100);
    sprites[body].x = gLX, sprites[body].y = gLY, sprites[body].flags = 0x0101;
    sprites[body].owner = runlist_Insert(runlist_NewChain(), 10 << 16 | 0);   // player 0's record
    PlayerList[0].sprite = body;
    const int16_t victim = spriteInsert(0, 120);
    sprites[victim].owner = runlist_Insert(runlist_NewChain(), 0 << 16 | victim);
    RunHandlerTable[0] = [](int32_t message, int32_t, int32_t) {
        if ((message & kMessageMask) == kMessageDamage) nCreaturesLeft--;   // every hit kills
    };
    std::set<int32_t> heard;
    for (int32_t k = 0; k < 40 && heard.size() < 5; k++) {
        InitRandom();
        for (int32_t j = 0; j < k; j++) RandomBits(1);
        uint32_t      state = randomState;
        const int32_t pick  = RandomBitsFrom(&state, 3) % 5;
        clearMixer();
        nTauntCountdown[0] = 1;
        nCreaturesLeft     = 5;
        runlist_DamageSprite(victim, body, 10);
        ASSERT_EQ(gPlayed.size(), 1u) << k;
        EXPECT_EQ(soundChannels[channelOf(gPlayed[0].voice)].sound, taunt[pick]) << k;
        heard.insert(pick);
    }
    EXPECT_EQ(heard.size(), 5u) << "all five came up";
    RunHandlerTable[0] = nullptr;
    PlayerList[0].sprite = savedBody;
    std::copy(saved, saved + 7, StaticSounds + 52);
}

TEST_F(SoundFx, FullVolumeFlagIgnoresDistanceAndCoordinatesFarApartDoNotOverflow)
{
    place(7, gLX - 40 * 256, gLY, kDry);
    PlayFX2(int16_t(a), 7 | 0x2000);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].left, 254);

    // 2^31 apart in 32 bits would wrap to a short distance.
    gLX = 0x7FFFFF00;
    place(8, -0x7FFFFF00, 0, kDry);
    EXPECT_EQ(PlayFX2(int16_t(b), 8), -1);
    EXPECT_EQ(gPlayed.size(), 1u);
}

TEST_F(SoundFx, PanningFollowsTheSideAndMirrors)
{
    place(7, 0, 16 * 256, kDry);
    place(8, 0, -16 * 256, kDry);
    PlayFX2(int16_t(a), 7);
    PlayFX2(int16_t(a), 8);
    ASSERT_EQ(gPlayed.size(), 2u);
    const Played &p = gPlayed[0], &q = gPlayed[1];
    // Fully to one side the near ear gets the whole level and the far one next to nothing
    // (the curve's index runs from 0 on one side to 126 on the other, entry 1 being 2).
    const int32_t level = (255 - ((256 >> 3) - (256 >> 5))) >> 1, full = 128 * level >> 6;
    EXPECT_EQ(std::max(p.left, p.right), full);
    EXPECT_EQ(std::max(q.left, q.right), full);
    EXPECT_LE(std::min(p.left, p.right), 2 * level >> 6);
    EXPECT_LE(std::min(q.left, q.right), 2 * level >> 6);
    EXPECT_EQ(p.left == full, q.right == full);   // the other side mirrors
    EXPECT_NE(p.left == full, q.left == full);
}

TEST_F(SoundFx, DuplicatesAreRefusedAndFlag2000Replaces)
{
    place(7, 0, 0, kDry);
    ASSERT_EQ(PlayFX2(int16_t(a), 7), 0);
    EXPECT_EQ(PlayFX2(int16_t(a), 7), -1);   // the same sound at the same sprite still plays
    ASSERT_EQ(gPlayed.size(), 1u);
    const int32_t first = int32_t(gPlayed[0].callback);

    // Another sound at that sprite takes its channel at once.
    ASSERT_EQ(PlayFX2(int16_t(b), 7), 0);
    ASSERT_EQ(gPlayed.size(), 2u);
    EXPECT_EQ(int32_t(gPlayed[1].callback), first);
    EXPECT_EQ(gKilled, std::vector<int32_t>{gPlayed[0].voice});

    // With 0x2000 the same sound again goes to a free channel instead of being refused.
    ASSERT_EQ(PlayFX2(int16_t(b | 0x2000), 7), 0);
    ASSERT_EQ(gPlayed.size(), 3u);
    EXPECT_NE(int32_t(gPlayed[2].callback), first);
    // And with 0x2000 a different sound at the sprite takes the first channel playing one.
    ASSERT_EQ(PlayFX2(int16_t(a | 0x2000), 7), 0);
    EXPECT_EQ(gPlayed[3].callback, gPlayed[2].callback);
}

TEST_F(SoundFx, ChannelChoiceWhenAllAreBusy)
{
    // Seven sprites each get a channel, the last free one first: channel 7 is the oldest.
    for (int32_t s = 0; s < 7; s++) {
        place(10 + s, 0, 0, kDry);
        timerTickCount = 100 + s;
        ASSERT_EQ(PlayFX2(int16_t(a), 10 + s), 0);
        EXPECT_EQ(int32_t(gPlayed.back().callback), 7 - s);
    }
    place(20, 0, 0, kDry);
    place(21, 0, 0, kDry);
    // A different sound replaces the oldest; the same sound the last channel playing it.
    ASSERT_EQ(PlayFX2(int16_t(b), 20), 0);
    EXPECT_EQ(int32_t(gPlayed.back().callback), 7);
    ASSERT_EQ(PlayFX2(int16_t(a), 21), 0);
    EXPECT_EQ(int32_t(gPlayed.back().callback), 6);

    // Channels of priority 2000 are not taken by a plain request.
    for (int32_t i = 1; i < kSoundChannels; i++) soundChannels[i].priority = 2000;
    const size_t before = gPlayed.size();
    EXPECT_EQ(PlayFX2(int16_t(b), 22), -1);
    EXPECT_EQ(gPlayed.size(), before);
    // 0x1000 alone raises a request only to 1000; one of priority 2000 replaces the oldest.
    place(22, 0, 0, kDry);
    EXPECT_EQ(PlayFX2(int16_t(loop | 0x1000), 22), -1);
    ASSERT_EQ(PlayFX2(int16_t(loop), 22 | 0x4000), 0);
    EXPECT_EQ(int32_t(gPlayed.back().callback), 5);
    EXPECT_EQ(soundChannels[5].priority, 2000);
}

TEST_F(SoundFx, UnderWaterMuffleAndPitchVariation)
{
    // The listener under water hears a dry sound quieter and lower.
    gLSect = kWet;
    place(7, 0, 0, kDry);
    PlayFX2(int16_t(a), 7);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].left, 128 * (255 >> 2) >> 6);
    EXPECT_EQ(gFrequency[gPlayed[0].voice], kBaseRate - 1200);
    const int32_t ch = int32_t(gPlayed[0].callback);
    EXPECT_EQ(soundChannels[ch].volume, 255 >> 1);
    EXPECT_EQ(soundChannels[ch].pitch, -1200);

    // Both under water: no muffle. Width bits 3: the tic count's low 3 bits times 16 lower.
    place(8, 0, 0, kWet);
    nGameTicCount = 13;
    PlayFX2(int16_t(b | (3 << 9)), 8);
    ASSERT_EQ(gPlayed.size(), 2u);
    EXPECT_EQ(gPlayed[1].left, 254);
    EXPECT_EQ(gFrequency[gPlayed[1].voice], kBaseRate - (13 & 7) * 16);
    EXPECT_EQ(soundChannels[gPlayed[1].callback].flags, int16_t(3 << 9));
}

TEST_F(SoundFx, RefusedWhenOffOrUnknown)
{
    place(7, 0, 0, kDry);
    EXPECT_EQ(PlayFX2(int16_t(nLoadedSounds), 7), -1);
    EXPECT_EQ(PlayFX2(int16_t(0x1FF), 7), -1);
    snd_enabled = 0;
    EXPECT_EQ(PlayFX2(int16_t(a), 7), -1);
    snd_enabled = 1;
    bSoundUp = 0;
    EXPECT_EQ(PlayFX2(int16_t(a), 7), -1);
    EXPECT_TRUE(gPlayed.empty());

    // A demo data set's missing sound answers -1 at every request.
    const int32_t flags = nGameFlags;
    nGameFlags |= GAMEFLAG_DEMO;
    EXPECT_EQ(LoadSound("missing"), -1);
    EXPECT_EQ(LoadSound("missing"), -1);
    nGameFlags = flags;
}

// A sound number that names no loaded sound is logged while sound is up. Without sound no
// sound was loaded: start-up said so once, and no call logs a line of its own.
TEST_F(SoundFx, InvalidSoundsAreLoggedOnlyWhileSoundIsUp)
{
    place(7, 0, 0, kDry);
    const int32_t unloaded = nLoadedSounds;
    std::string   log = captureLogText([&] {
        PlaySound(unloaded);
        PlayLocalSound(unloaded, 0);
        PlayFX2(int16_t(unloaded), 7);
    });
    EXPECT_NE(log.find("PlaySound: Invalid sound nSound == " + std::to_string(unloaded)), std::string::npos) << log;
    EXPECT_NE(log.find("PlayLocalSound: Invalid sound nSound == " + std::to_string(unloaded)), std::string::npos) << log;
    EXPECT_NE(log.find("PlayFX2: Invalid sound nSound == " + std::to_string(unloaded)), std::string::npos) << log;
    bSoundUp = 0;
    log = captureLogText([&] {
        for (int32_t n : {unloaded, int32_t(a)}) {
            PlaySound(n);
            PlayLocalSound(n, 0);
            PlayLocalSoundIfEnabled(n, 0);
            PlayFX2(int16_t(n), 7);
        }
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(gPlayed.empty());
}

TEST_F(SoundFx, FixedPositionsAndTheirSectorFlags)
{
    // Sector bits beyond the level count as no sector; 0x4000 raises the priority.
    EXPECT_EQ(PlayFXAtXYZ(int16_t(a), 0, 0, 0, 0x3FFF), 0);
    EXPECT_EQ(nSoundSect, -1);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(soundChannels[gPlayed[0].callback].sprite, -1);
    EXPECT_EQ(soundChannels[gPlayed[0].callback].priority, 0);

    EXPECT_EQ(PlayFXAtXYZ(int16_t(b), 256, 0, 0, kWet | 0x4000), 0);
    ASSERT_EQ(gPlayed.size(), 2u);
    const SoundChannel &c = soundChannels[gPlayed[1].callback];
    EXPECT_EQ(c.priority, 2000);
    EXPECT_EQ(c.x, 256);
    EXPECT_EQ(c.sector, kWet);
    EXPECT_EQ(c.pitch, -1200);   // heard from dry land
}

TEST_F(SoundFx, UpdateFollowsTheListener)
{
    place(7, 0, 0, kDry);
    PlayFX2(int16_t(loop), 7);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].loopstart, 0);
    const int32_t voice = gPlayed[0].voice;

    UpdateSounds();   // nothing moved
    EXPECT_TRUE(gPanned.empty());

    gLX = 32 * 256;
    UpdateSounds();
    ASSERT_EQ(gPanned.size(), 1u);
    EXPECT_EQ(gPanned[0].voice, voice);
    EXPECT_EQ(gPanned[0].vol, 159);
    EXPECT_EQ(gPanned[0].left, 127 * 128 >> 6);   // the level is the volume up to 127
    EXPECT_EQ(gPanned[0].right, 127 * 128 >> 6);

    // Under water across the surface: half the volume, and the lowered pitch's fixed rate.
    sprites[7].sectnum = kWet;
    UpdateSounds();
    ASSERT_EQ(gPanned.size(), 2u);
    EXPECT_EQ(gPanned[1].vol, 159 >> 1);
    EXPECT_EQ(gPanned[1].left, (159 >> 1) * 128 >> 6);
    EXPECT_EQ(gFrequency[voice], 7000);

    // Out of range: stopped.
    gLX = 64 * 256;
    UpdateSounds();
    EXPECT_EQ(gKilled, std::vector<int32_t>{voice});
    EXPECT_EQ(soundChannels[gPlayed[0].callback].voice, -1);

    // Nothing happens during a talking-head scene.
    place(8, 0, 0, kDry);
    gLX = 0;
    PlayFX2(int16_t(a), 8);
    gLX = 32 * 256;
    nHeadSceneState = 1;
    const size_t panned = gPanned.size();
    UpdateSounds();
    EXPECT_EQ(gPanned.size(), panned);
    nHeadSceneState = 0;
}

TEST_F(SoundFx, LocalSoundsAndTheFinishedCallback)
{
    nLocalChannel = 3;
    PlayLocalSound(b | 0x400, 7000);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].callback, 3u);
    EXPECT_EQ(gPlayed[0].left, 255);
    EXPECT_EQ(gFrequency[gPlayed[0].voice], kBaseRate + 7000);
    EXPECT_EQ(nLocalChannel, 0);

    PlayLocalSound(a, 0);
    PlayLocalSound(loop, 0);   // replaces the local channel's voice
    ASSERT_EQ(gPlayed.size(), 3u);
    EXPECT_EQ(gPlayed[1].callback, 0u);
    EXPECT_EQ(gKilled, std::vector<int32_t>{gPlayed[1].voice});
    EXPECT_EQ(GetLocalSound(), loop);
    EXPECT_EQ(LocalSoundPlaying(), 1);
    ResetLocalVolume();
    ASSERT_EQ(gPanned.size(), 1u);
    EXPECT_EQ(gPanned[0].left, 255);

    // The callback arrives on the audio thread; values that are not channels are ignored.
    std::thread([] {
        OnSoundFinished(0);
        OnSoundFinished(8);
        OnSoundFinished(uint32_t(-65536));
    }).join();
    EXPECT_EQ(soundChannels[0].voice, -1);
    EXPECT_EQ(soundChannels[3].voice, gPlayed[0].voice);
    EXPECT_EQ(GetLocalSound(), -1);

    snd_enabled = 0;
    PlayLocalSoundIfEnabled(a, 0);
    PlayLaughSound();
    EXPECT_EQ(gPlayed.size(), 3u);
}

// The story screens play static sounds on a chosen local channel; the channel goes back to 0.
TEST_F(SoundFx, StoryScreensPlayStaticSoundsOnTheirChannel)
{
    SetDefaultStoryServices();
    StaticSounds[59] = int16_t(b);
    storyServices.playLocalSound(59, 1);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].callback, 1u);
    EXPECT_EQ(soundChannels[1].sound, b);
    EXPECT_EQ(nLocalChannel, 0);
    EXPECT_EQ(storyServices.localSoundPlaying(), 0);   // channel 0 is quiet
    StaticSounds[28] = int16_t(a);
    storyServices.playLaughSound();
    EXPECT_EQ(storyServices.localSoundPlaying(), 1);
    storyServices.playLocalSound(-1, 2);   // no such static sound: nothing
    storyServices.playLocalSound(kStaticSoundCount, 2);
    EXPECT_EQ(gPlayed.size(), 2u);
}

TEST_F(SoundFx, CreepySoundsNearThePlayer)
{
    // The creepy group: one sequence of two frames, each with sound "a".
    SeqKitFile f;
    f.sequences = {SeqKitSequence{0, {SeqKitFrame{0, {{}}}, SeqKitFrame{0, {{}}}}}};
    f.names     = {"a"};
    f.refs      = {{0, 0}, {1, 0}};
    dir.write("creepy.seq", writeSequenceFile(f));
    ResetSequences();
    SetDefaultSequenceServices();
    ASSERT_EQ(LoadSequence("creepy"), 1);   // the frame sounds load through LoadSound
    SeqBaseOfGroup[65] = 0;
    EXPECT_EQ(GetFrameSound(0, 1), a);

    PlayerList[0].sprite = 3;
    place(3, 5000, 6000, kDry);
    gLX = 5000;
    gLY = 6000;
    nCreaturesLeft = 1;
    nGameTicCount = 3;   // x - 3, y - ((3 + 32) & 63)
    nAmbientCountdown = 2;
    PlayRandomAmbientSound();
    EXPECT_TRUE(gPlayed.empty());
    PlayRandomAmbientSound();
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(nAmbientCountdown, 150);
    const SoundChannel &c = soundChannels[gPlayed[0].callback];
    EXPECT_EQ(c.x, 5000 - 3);
    EXPECT_EQ(c.y, 6000 - 35);
    EXPECT_EQ(c.sound, a);

    // Not under water, not without creatures, not on level 20; an empty group stays quiet.
    const struct {
        const char *what;
        int32_t     sector, creatures, level, frames;
    } kQuiet[] = {{"water", kWet, 1, 1, 2}, {"no creatures", kDry, 0, 1, 2}, {"level 20", kDry, 1, 20, 2},
                  {"no frames", kDry, 1, 1, 0}};
    for (const auto &q : kQuiet) {
        gPlayed.clear();
        for (SoundChannel &ch : soundChannels) ch.voice = -1;
        sprites[3].sectnum = int16_t(q.sector);
        nCreaturesLeft     = int16_t(q.creatures);
        nCurrentLevel      = int16_t(q.level);
        SeqFrameCount[0]   = int16_t(q.frames);
        nAmbientCountdown  = 0;
        PlayRandomAmbientSound();
        EXPECT_TRUE(gPlayed.empty()) << q.what;
    }
    nCurrentLevel = 1;

    // A creature's sound holds the creepy sounds back.
    SeqFrameCount[0] = 2;
    sprites[3].sectnum = kDry;
    place(9, 5000, 6000, kDry, 0x101);
    nAmbientCountdown = 40;
    PlayFXAtSprite(int16_t(b), 9);
    EXPECT_EQ(nAmbientCountdown, 150);
}

TEST_F(SoundFx, SectorWaterAmbience)
{
    PlayerList[0].sprite = 3;
    place(3, 100, 200, kDry);
    SectSound[0]     = int16_t(loop);
    SectSoundSect[0] = 1;
    UpdateSectorAmbience(0);
    ASSERT_EQ(gPlayed.size(), 1u);
    ASSERT_GE(nAmbientChannel, 1);
    SoundChannel &c = soundChannels[nAmbientChannel];
    EXPECT_EQ(c.x, 1000);   // the sound sector's first wall
    EXPECT_EQ(c.y, 2000);
    EXPECT_EQ(c.flags & 0x4000, 0x4000);

    // While it plays it is moved, to the player when the sector sounds itself.
    SectSoundSect[0] = 0;
    UpdateSectorAmbience(0);
    EXPECT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 200);

    gFinale = 300;
    UpdateLocalPitch();
    EXPECT_EQ(gFrequency[c.voice], 11300);

    const int32_t voice = c.voice;
    SectSound[0] = -1;
    UpdateSectorAmbience(0);
    EXPECT_EQ(nAmbientChannel, -1);
    EXPECT_EQ(gKilled, std::vector<int32_t>{voice});
    UpdateSectorAmbience(5000);   // outside the level: nothing
}

TEST_F(SoundFx, TalkingHeadSwirlAndChord)
{
    StaticSounds[67] = int16_t(loop);
    StartSwirlSounds();
    ASSERT_EQ(gPlayed.size(), 4u);
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(gPlayed[size_t(i)].callback, uint32_t(i + 1));
        EXPECT_EQ(gPlayed[size_t(i)].loopstart, 0);
        EXPECT_LE(std::max(gPlayed[size_t(i)].left, gPlayed[size_t(i)].right), 2);   // counter 0: level 1
    }
    // The first channel's pitch comes from 19000, the others from 25000 - 6 * (0..1023).
    EXPECT_LE(soundChannels[1].basePitch, 19000);
    EXPECT_GT(soundChannels[1].basePitch, 19000 - 512);
    fakeKill(soundChannels[2].voice);
    UpdateSwirlSounds();
    EXPECT_EQ(gPlayed.size(), 5u);   // the ended channel started again
    EXPECT_EQ(gPlayed.back().callback, 2u);
    for (int32_t ch = 1; ch <= 4; ch++) EXPECT_EQ(gFrequency[soundChannels[ch].voice], soundChannels[ch].basePitch);

    gPlayed.clear();
    for (int32_t i = nLoadedSounds; i <= 12; i++) load("s" + std::to_string(i), uint32_t(i), true);
    StartSwirlChord();
    ASSERT_EQ(gPlayed.size(), 4u);
    const int32_t kPitch[4] = {-1200, -688, -176, 336};
    for (int32_t ch = 0; ch < 4; ch++) {
        EXPECT_EQ(gPlayed[size_t(ch)].callback, uint32_t(ch));
        EXPECT_EQ(gFrequency[gPlayed[size_t(ch)].voice], 11000 + kPitch[ch]);
    }
    EXPECT_EQ(gPlayed[0].left, gPlayed[1].right);
    EXPECT_EQ(gPlayed[0].right, gPlayed[1].left);
}

TEST_F(SoundFx, SequenceAndMoveHooksReachTheGameSounds)
{
    SetDefaultSequenceServices();
    place(7, 0, 0, kDry);
    EXPECT_EQ(seqServices.playFX2(a, 7), 0);
    seqServices.playLocalSound(b, 0);
    ASSERT_EQ(gPlayed.size(), 2u);
    EXPECT_EQ(gPlayed[1].callback, 0u);
    EXPECT_EQ(seqServices.loadSound("b"), b);
    bSoundUp = 0;
    EXPECT_EQ(seqServices.loadSound("b"), -1);   // sound off: frames carry no sounds
    bSoundUp = 1;

    ASSERT_EQ(moveHooks.playStaticSoundAtSprite, &PlayStaticSoundAtSprite);
    StaticSounds[kStaticSoundBubble] = int16_t(b);
    moveHooks.playStaticSoundAtSprite(kStaticSoundBubble, 7 | 0x2000);
    ASSERT_EQ(gPlayed.size(), 3u);
    EXPECT_EQ(soundChannels[gPlayed[2].callback].sound, b);
}

}  // namespace
