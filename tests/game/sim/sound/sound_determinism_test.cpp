// sound_determinism_test.cpp: sound is presentation only. A level run for 1000 tics with its
// sounds playing through SDL's "disk" audio driver gives the same state hash after every tic
// as the same run with sound off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_cvars.h"
#include "fx.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "player.h"
#include "random.h"
#include "sectortables.h"
#include "seqfile.h"
#include "sequence.h"
#include "sound.h"
#include "soundfiles.h"
#include "tiles.h"

namespace {

class SoundDeterminism : public GameTest {
protected:
    GameLevelFolder folder;
    int32_t         played = 0;   // positioned sounds that got a channel
    std::vector<std::pair<std::string, uint64_t>> regions;   // after the first tic

    void SetUp() override
    {
        GameTest::SetUp();
        writeGameLevel(folder.dir(), 1, gameWaterLevel());
        // A few sounds, one looped, and the creepy group whose frames carry them.
        const char *const names[3] = {"drip", "howl", "hum"};
        for (int32_t i = 0; i < 3; i++) {
            std::vector<VocBlock> blocks;
            if (i == 2) blocks.push_back(vocRepeat(0xFFFF));
            blocks.push_back(vocSound(0xA6, samples8(pattern8(400, uint32_t(i)))));
            if (i == 2) blocks.push_back(vocRepeatEnd());
            folder.dir().write(std::string(names[i]) + ".voc", vocFile(blocks));
        }
        SeqKitFile f;
        f.sequences = {SeqKitSequence{0, {SeqKitFrame{0, {{}}}, SeqKitFrame{0, {{}}}, SeqKitFrame{0, {{}}}}}};
        f.names     = {"drip", "howl"};
        f.refs      = {{0, 0}, {1, 1}, {2, 0 | (2 << 9)}};
        folder.dir().write("creepy.seq", writeSequenceFile(f));
    }
    void TearDown() override
    {
        SetDefaultSoundSeams();
        ResetSequences();
        bNoSound = 0;
        bSoundUp = 0;
        GameTest::TearDown();
    }

    // The hashes after each tic of one run.
    std::vector<uint64_t> run(bool soundOn)
    {
        gameTestReset();
        played = 0;
        ResetSequences();
        loadpics("tiles%03i.art", 1 << 20);
        nLoadedSounds = 0;
        bSoundUp      = 0;
        bNoSound      = soundOn ? 0 : 1;
        InitSound();
        EXPECT_EQ(bSoundUp, soundOn ? 1 : 0);
        // The water sector's ambience is the first sound loaded, in both runs the same number.
        if (bSoundUp) {
            EXPECT_EQ(LoadSound("hum"), 0);
        }
        EXPECT_EQ(LoadLevel(1), 1);
        EXPECT_EQ(LoadSequence("creepy"), 1);
        SeqBaseOfGroup[65] = 0;
        SectSound[1]       = 0;
        SectSoundSect[1]   = 1;

        const int16_t player = InsertGameSprite(0, 100);
        sprites[player].x = 1000, sprites[player].y = 1000, sprites[player].z = 0;
        PlayerList[0].sprite = player;
        const int16_t creature = InsertGameSprite(0, 101);
        sprites[creature].x = 3000, sprites[creature].y = 2000, sprites[creature].flags = 0x101;
        nCreaturesLeft = 2;

        std::vector<uint64_t> hashes;
        runGameTics(1000, [&](int32_t tic) {
            // The player wanders between the dry and the wet sector, hearing everything.
            SpriteRecord &p = sprites[player];
            p.x             = 1000 + (tic * 37 + RandomBits(6)) % 6000;
            p.sectnum       = int16_t(p.x < 4096 ? 0 : 1);
            UpdateSectorAmbience(p.sectnum);
            if (tic % 7 == 0 && PlayFXAtSprite(int16_t(1 | 0x2000 | 0x200), creature) == 0) played++;
            if (tic % 11 == 0) PlayLocalSoundIfEnabled(0, 500);
            UpdateSounds();
            hashes.push_back(gameStateHash());
            if (tic == 0) regions = gameStateRegions();
        });
        StopAllSounds();
        if (soundOn) FX_Shutdown();
        bSoundUp = 0;
        return hashes;
    }
};

TEST_F(SoundDeterminism, SoundOnAndOffGiveTheSameTics)
{
    setenv("SDL_DISKAUDIOFILE", folder.dir().file("out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    strcpy(snd_sdl_audiodriver, "disk");
    const std::vector<uint64_t> on = run(true);
    snd_sdl_audiodriver[0] = 0;
    // The run was not silent: the frame sounds were loaded and the creature was heard.
    EXPECT_GE(nLoadedSounds, 3);
    EXPECT_GT(played, 100);
    const auto                  firstOn = regions;
    const std::vector<uint64_t> off     = run(false);
    EXPECT_EQ(firstOn, regions);
    ASSERT_EQ(on.size(), 1000u);
    ASSERT_EQ(off.size(), 1000u);
    for (size_t i = 0; i < on.size(); i++) ASSERT_EQ(on[i], off[i]) << "tic " << i;
    EXPECT_EQ(played, 0);
}

}  // namespace
