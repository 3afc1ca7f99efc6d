// sound_test.cpp: loading the game's VOC sounds into the cache by name, the static sound
// table, looping by the first block, the demo data sets' missing sounds, the load limit and
// the voice-finished callback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "containers.h"
#include "gamedata.h"
#include "grp.h"
#include "sound.h"
#include "soundfiles.h"
#include "tempdir.h"
#include "tiles.h"

namespace {

namespace fs = std::filesystem;

// Sounds are read from a private current folder into a fresh cache.
struct SoundScratch {
    TempDir  dir;
    fs::path saved = fs::current_path();
    int32_t  savedFlags = nGameFlags;
    SoundScratch()
    {
        fs::current_path(dir.path());
        loadpics("tiles%03i.art", 1 << 20);
        nLoadedSounds = 0;
    }
    ~SoundScratch()
    {
        nGameFlags = savedFlags;
        fs::current_path(saved);
    }
    Bytes write(const std::string &name, uint32_t seed, bool looped = false) const
    {
        std::vector<VocBlock> blocks;
        if (looped) blocks.push_back(vocRepeat(0xFFFF));
        blocks.push_back(vocSound(0xA6, samples8(pattern8(40, seed))));
        if (looped) blocks.push_back(vocRepeatEnd());
        const Bytes voc = vocFile(blocks);
        dir.write(name, voc);
        return voc;
    }
};

TEST(GameSound, StaticSoundNames)
{
    const struct {
        int32_t     index;
        const char *name;
    } kRows[] = {{0, "spl_big"}, {12, "torch_on"}, {23, "amb_ston"}, {28, "jon_laf2"},
                 {65, "amb_ston"}, {67, "mana1"},   {79, "jon_air2"}};
    for (const auto &r : kRows) EXPECT_STREQ(kStaticSoundNames[r.index], r.name) << r.index;
}

TEST(GameSound, LoadsByNameOnceAndKeepsTheBytes)
{
    SoundScratch s;
    const Bytes first  = s.write("jon_laf2.voc", 1);
    const Bytes second = s.write("tick1.voc", 2, true);

    const int32_t a = LoadSound("jon_laf2");
    const int32_t b = LoadSound("tick1");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // Case, trailing blanks and anything past 8 characters do not make a new sound.
    const struct {
        const char *name;
        int32_t     want;
    } kSame[] = {{"JON_LAF2", a}, {"jon_laf2extra", a}, {"tick1   ", b}, {"Tick1", b}};
    for (const auto &c : kSame) EXPECT_EQ(LoadSound(c.name), c.want) << c.name;
    EXPECT_EQ(nLoadedSounds, 2);

    int32_t        length = 0;
    const uint8_t *data   = SoundData(a, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + length), first);
    data = SoundData(b, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + length), second);
    // A repeat block first makes the sound loop.
    EXPECT_EQ(SoundLoops(a), 0);
    EXPECT_EQ(SoundLoops(b), 1);
    EXPECT_EQ(SoundData(2, &length), nullptr);
}

TEST(GameSound, AFileEndingBeforeTheFirstBlockTypeDoesNotLoop)
{
    SoundScratch s;
    const Bytes header = vocFile({}, false);   // the 26-byte header alone
    ASSERT_EQ(header.size(), 26u);
    s.dir.write("short.voc", header);
    Bytes repeat = header;
    repeat.push_back(6);   // one byte more: a repeat block begins
    s.dir.write("rep.voc", repeat);
    EXPECT_EQ(SoundLoops(LoadSound("short")), 0);
    EXPECT_EQ(SoundLoops(LoadSound("rep")), 1);
}

TEST(GameSound, DemoDataSetsSkipMissingSoundsUntilTheyAppear)
{
    SoundScratch s;
    nGameFlags |= GAMEFLAG_DEMO;
    EXPECT_EQ(LoadSound("res"), -1);
    EXPECT_EQ(nLoadedSounds, 0);
    s.write("res.voc", 3);
    EXPECT_EQ(LoadSound("res"), 0);
    EXPECT_EQ(nLoadedSounds, 1);
}

TEST(GameSoundDeathTest, MissingSoundsAndTheLimitEndTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SoundScratch s;
            nGameFlags &= ~GAMEFLAG_DEMO;
            LoadSound("nothere");
        },
        testing::ExitedWithCode(4), "");
    EXPECT_EXIT(
        {
            SoundScratch s;
            for (int32_t i = 0; i <= kMaxSounds; i++) {
                const std::string name = "s" + std::to_string(i);
                s.write(name + ".voc", uint32_t(i));
                if (LoadSound(name.c_str()) != i) _exit(9);
            }
        },
        testing::ExitedWithCode(4), "");
}

// A sound that cannot be loaded says why: the room it asked of a cache whose space is locked
// (instead of the cache's own fatal error), or the damaged group file it is cut short in.
TEST(GameSoundDeathTest, WhyASoundCannotBeLoadedIsSaid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A 1 MB cache of 4 kB pages, all but one page held by a made tile (locked for good), and
    // a sound of a little over one page.
    EXPECT_EXIT(
        {
            SoundScratch s;
            const Bytes voc = vocFile({vocSound(0xA6, samples8(pattern8(5000, 7)))});
            if (voc.size() <= 4096 || voc.size() > 8192) _exit(8);
            s.dir.write("late.voc", voc);
            if (!tileCreate(100, 1024, 1020)) _exit(9);
            LoadSound("late");
        },
        testing::ExitedWithCode(4),
        "Error allocating buf 'late\\.voc' to [0-9]+  \\(size=[0-9]+\\)!\n"
        "The sound needs 8192 bytes of the cache, which holds 1048576 bytes \\(1044480 of them locked\\)\\.");
    EXPECT_EXIT(
        {
            SoundScratch s;
            const Bytes whole = s.write("cut.voc", 8);
            const Bytes group = grpFile({{"CUT.VOC", whole}});
            s.dir.write("snd.grp", truncated(group, group.size() - 10));
            fs::remove(s.dir.path() + "/cut.voc");
            if (vfsAddGroupFile("snd.grp") != 0) _exit(9);
            LoadSound("cut");
        },
        testing::ExitedWithCode(4),
        "Error reading 'cut\\.voc'!\nGroup file \"snd\\.grp\" is damaged: \"cut\\.voc\" runs past the end of the "
        "file\\.");
}

TEST(GameSound, FinishedVoiceFreesOnlyItsChannel)
{
    for (SoundChannel &c : soundChannels) c.voice = 5;
    OnSoundFinished(3);
    for (int32_t i = 0; i < kSoundChannels; i++) EXPECT_EQ(soundChannels[i].voice, i == 3 ? -1 : 5) << i;
    OnSoundFinished(uint32_t(-65536));   // the music voice's value touches no channel
    for (int32_t i = 0; i < kSoundChannels; i++) EXPECT_EQ(soundChannels[i].voice, i == 3 ? -1 : 5) << i;
}

TEST(GameSound, NoSoundSwitchKeepsSoundOff)
{
    bNoSound = 1;
    bSoundUp = 0;
    nLoadedSounds = 0;
    InitSound();
    LoadStaticSounds();
    EXPECT_EQ(bSoundUp, 0);
    EXPECT_EQ(nLoadedSounds, 0);
    bNoSound = 0;
}

}  // namespace
