// episode_test.cpp: the synthetic episode, read back by the program's own readers. The data
// discovery recognises it by its description file; the palette, the lookups, every tile,
// every sequence file and every level load; each level runs a while with a player in it; and
// the levels together use every sector tag, wall tag and map sprite kind the game acts on,
// the kinds found by putting each tag through the game's own set-up and seeing whether the
// world came out different from an untagged one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "capture.h"
#include "audio_seam.h"
#include "bobsdrips.h"
#include "decodeplay.h"
#include "multivoc.h"
#include "pcmplay.h"
#include "movie.h"
#include "musictrack.h"
#include "creature.h"
#include "elevator.h"
#include "movesector.h"
#include "objects.h"
#include "switches.h"
#include "traps.h"
#include "engine.h"
#include "episode_picture.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "episode.h"
#include "episode_parts.h"
#include "gamedata.h"
#include "gamekit.h"
#include "gametexts.h"
#include "screentext.h"
#include "grp.h"
#include "levelload.h"
#include "levelresets.h"
#include "maptags.h"
#include "palette.h"
#include "palfx.h"
#include "player.h"
#include "runlist.h"
#include "seqfile.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "tiles.h"
#include "vfs.h"
#include "worldmap.h"

namespace {

// The episode written into a folder that is current for the test, and its group mounted.
class EpisodeTest : public ::testing::Test {
protected:
    GameLevelFolder folder;

    // The group is made once for the suite; every test writes it into its own folder.
    static const Bytes &group()
    {
        static const Bytes bytes = grpFile(episodeMembers());
        return bytes;
    }
    void SetUp() override
    {
        gameTestReset();
        folder.dir().write(kEpisodeGroupName, group());
        folder.dir().write(kEpisodeInfoName, episodeDescription(group()));
    }
    void TearDown() override
    {
        vfsCloseGroupFiles();
        for (RunHandler &h : RunHandlerTable) h = nullptr;
    }
    void mount()
    {
        captureLogText(SelectMainDataFile);
        ASSERT_GE(chosenGroup, 0);
        ASSERT_GE(LoadGroupWithDependencies(chosenGroup), 0);
    }
};

// The writer itself: the two files, the description naming the group's size and CRC.
TEST(EpisodeWriter, WritesTheGroupAndItsDescription)
{
    TempDir dir;
    ASSERT_EQ(writeEpisode(dir.path() + "/new/"), 0);
    const std::string group = readFileText(dir.file(std::string("new/") + kEpisodeGroupName));
    const std::string info  = readFileText(dir.file(std::string("new/") + kEpisodeInfoName));
    EXPECT_EQ(info, episodeDescription(Bytes(group.begin(), group.end())));
    EXPECT_NE(info.find("size " + std::to_string(group.size()) + "\n"), std::string::npos) << info;
    EXPECT_EQ(writeEpisode("/proc/no/such/folder"), -1);
}

TEST_F(EpisodeTest, DataDiscoveryRecognisesItByItsDescription)
{
    const std::string log = captureLogText(ScanGameData);
    ASSERT_EQ(foundGroups.size(), 1u) << log;
    EXPECT_EQ(foundGroups[0].name, kEpisodeGroupName);
    const GrpInfo &info = grpInfoList[size_t(foundGroups[0].info)];
    EXPECT_EQ(info.name, kEpisodeTitle);
    EXPECT_EQ(info.dependency, 0u);
    // Without the description the same bytes are nobody's data.
    ASSERT_EQ(remove(folder.dir().file(kEpisodeInfoName).c_str()), 0);
    captureLogText(ScanGameData);
    EXPECT_TRUE(foundGroups.empty());
}

TEST_F(EpisodeTest, PaletteLookupsAndTilesLoad)
{
    mount();
    captureLogText(paletteLoadFromDisk);
    ASSERT_NE(basePalettes[0], nullptr);
    uint8_t rgb[256][3];
    episodeColours(rgb);
    // The base palette holds the episode's ramps (read as 6-bit components).
    for (int32_t i : {0, 15, 17, 100, 200, 254})
        for (int32_t k = 0; k < 3; k++) EXPECT_EQ(basePalettes[0][i * 3 + k] >> 2, rgb[i][k] >> 2) << i;
    EXPECT_EQ(captureLogText([] { EXPECT_EQ(LoadRemapTables(), 1); }), "");

    const std::map<int32_t, ArtTileLayout> tiles = episodeTiles();
    loadpics("tiles%03i.art", 16 << 20);
    std::set<int32_t> files;
    for (const auto &[n, t] : tiles) files.insert(n / 256);
    EXPECT_EQ(artFilesRead, int32_t(files.size()));
    for (const auto &[n, t] : tiles) {
        ASSERT_EQ(tileSizes[n].width, t.width) << n;
        ASSERT_EQ(tileSizes[n].height, t.height) << n;
        tileLoad(int16_t(n));
        ASSERT_NE(tileData[n], nullptr) << n;
        ASSERT_EQ(memcmp(tileData[n], t.pixels.data(), t.pixels.size()), 0) << n;
    }
}

TEST_F(EpisodeTest, EverySequenceFileLoadsWithTheGameSizes)
{
    mount();
    loadpics("tiles%03i.art", 16 << 20);
    ResetSequences();
    const std::string log = captureLogText(LoadSequences);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    for (int16_t g = 0; g < kSequenceGroups; g++) {
        const int32_t next = g + 1 < kSequenceGroups ? SeqBaseOfGroup[g + 1] : nSeqTotal;
        EXPECT_EQ(next - SeqBaseOfGroup[g], gameSequenceGroupSize(g)) << SeqNames[g];
        for (int32_t s = SeqBaseOfGroup[g]; s < next; s++) ASSERT_GT(GetSeqFrameCount(int16_t(s)), 0) << SeqNames[g];
    }
    // Every frame shows a picture of the episode's.
    for (int32_t c = 0; c < nChunkTotal; c++) ASSERT_GT(tileSizes[ChunkTile[c]].width, 0) << "chunk " << c;
    // The second font has a glyph for every printable character.
    for (uint8_t ch = 32; ch < 127; ch++) EXPECT_GT(tileSizes[GameFontGlyph(ch)].width, 0) << ch;
}

TEST_F(EpisodeTest, EveryLevelLoadsAndRunsWithAPlayer)
{
    mount();
    loadpics("tiles%03i.art", 16 << 20);
    ResetSequences();
    captureLogText(LoadSequences);
    InitAnims();
    const std::vector<MapWorld> levels = episodeLevels();
    for (int32_t n = 1; n <= int32_t(levels.size()); n++) {
        gameTestReset();
        InitCreatureSetUp();
        nNextLevel = -1;
        const std::string log = captureLogText([&] { ASSERT_EQ(LoadLevel(n), 1) << n; });
        EXPECT_EQ(sectorCount, int32_t(levels[size_t(n - 1)].sectors.size())) << n;
        // Every surface shows a picture of the episode's.
        for (int32_t s = 0; s < sectorCount; s++) {
            ASSERT_GT(tileSizes[sectors[s].floorpicnum].width, 0) << "level " << n << " sector " << s;
            ASSERT_GT(tileSizes[sectors[s].ceilingpicnum].width, 0) << "level " << n << " sector " << s;
        }
        for (int32_t w = 0; w < wallCount; w++) {
            ASSERT_GT(tileSizes[walls[w].picnum].width, 0) << "level " << n << " wall " << w;
            if (walls[w].flags & 0x10) {
                ASSERT_GT(tileSizes[walls[w].overpicnum].width, 0) << "level " << n << " wall " << w;
            }
        }
        gameStartPlayer();
        runGameTics(120);
        EXPECT_GT(PlayerList[0].health, 0) << "level " << n << " harmed a player standing at its start";
        EXPECT_EQ(nNextLevel, -1) << "level " << n << " ended by itself";
    }
}

int32_t levelsFinished = 0;
void    countFinish(void) { levelsFinished++; }

// Every level has its exit pickup (status 960): a player put on it finishes the level.
TEST_F(EpisodeTest, EveryLevelEndsAtItsExit)
{
    mount();
    ResetSequences();
    captureLogText(LoadSequences);
    const int32_t count = int32_t(episodeLevels().size());
    for (int32_t n = 1; n <= count; n++) {
        gameTestReset();
        captureLogText([&] { ASSERT_EQ(LoadLevel(n), 1) << n; });
        int32_t exit = -1;
        for (int32_t i = 0; i < kMaxSprites && exit < 0; i++)
            if (sprites[i].statnum == 960) exit = i;
        ASSERT_GE(exit, 0) << "level " << n << " has no exit";
        levelStart.x = sprites[exit].x, levelStart.y = sprites[exit].y;
        levelStart.z = sectors[sprites[exit].sectnum].floorz, levelStart.sector = sprites[exit].sectnum;
        gameStartPlayer();
        levelsFinished = 0;
        playerServices.finishLevel = countFinish;
        runGameTics(30);
        EXPECT_EQ(levelsFinished, 1) << "level " << n;
    }
}

// Plays a file through the mixer on the test driver; the peak of the output that follows.
int32_t playedPeak(const std::vector<uint8_t> &data, bool vorbis)
{
    const int32_t voice = vorbis ? MV_PlayVorbis(data.data(), uint32_t(data.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 0)
                                 : MV_PlayVOC(data.data(), uint32_t(data.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 0);
    if (voice <= 0) return -1;
    int32_t peak = 0;
    for (int16_t v : audioSeamPull(8 * MV_MIXFRAMES)) peak = std::max(peak, std::abs(int32_t(v)));
    MV_Kill(voice);
    return peak;
}

std::vector<uint8_t> readMember(const char *name)
{
    const int32_t h = vfsOpen(name, 0);
    if (h < 0) return {};
    std::vector<uint8_t> data(size_t(std::max(vfsLength(h), 0)));
    const int32_t got = vfsRead(h, data.data(), int32_t(data.size()));
    vfsClose(h);
    if (got != int32_t(data.size())) data.clear();
    return data;
}

TEST_F(EpisodeTest, SoundsMusicAndMovieAreAcceptedAndAudible)
{
    mount();
    AudioSeamConfig config;
    config.rate = 22050, config.channels = 1;
    audioSeamInstall(config);
    ASSERT_EQ(MV_Init(0, 22050, 8, 1, nullptr), 0);
    for (int32_t i = 0; i < kStaticSoundCount; i++) {
        const std::string name = std::string(kStaticSoundNames[i]) + ".voc";
        const std::vector<uint8_t> data = readMember(name.c_str());
        ASSERT_FALSE(data.empty()) << name;
        EXPECT_GT(playedPeak(data, false), 1000) << name;
    }
    // The menu's music is found the way the game looks for a track, and plays.
    const int32_t h = OpenMusicFile("Track19", 0, 1);
    ASSERT_GE(h, 0);
    std::vector<uint8_t> tune(size_t(vfsLength(h)));
    vfsRead(h, tune.data(), int32_t(tune.size()));
    vfsClose(h);
    EXPECT_GT(playedPeak(tune, true), 1000);
    MV_Shutdown();
    audioSeamRemove();

    // The movie decodes to the end, frame by frame.
    const std::vector<uint8_t> movie = readMember("book.mov");
    ASSERT_GT(movie.size(), size_t(kMovieHeaderSize));
    MovieByteStream stream;
    movieStreamInit(&stream, movie.data() + kMovieHeaderSize, int32_t(movie.size()) - kMovieHeaderSize);
    int32_t frames = 0;
    while (DecodeMovieChunk(&stream)) frames++;
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(movieStreamRemaining(&stream), 0);
}

// --- the kinds the game knows ----------------------------------------------------------------

// A probe world: three rooms in a row (floors 0, -1024, 2048), the middle one under test.
void probeWorld()
{
    worldTestReset();
    addSector({{{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}}, -16384, 0);
    addSector({{{2048, 0}, {4096, 0}, {4096, 2048}, {2048, 2048}}}, -16384, -1024);
    addSector({{{4096, 0}, {6144, 0}, {6144, 2048}, {4096, 2048}}}, -20480, 2048);
    linkPortals();
}

// The world after set-up with the middle room (or its first wall, or a sprite in it) tagged;
// the fields the set-up copies the tag into are cleared, so only what the tag built differs.
enum class Probe { Sector, Wall, Sprite };
uint64_t setUpWith(Probe what, int16_t tag, int16_t tag2)
{
    gameTestReset();
    // The pools keep their old records past their counts: every probe starts from empty ones.
    memset(Elevators, 0, sizeof Elevators);
    memset(Switches, 0, sizeof Switches);
    memset(LinkMaps, 0, sizeof LinkMaps);
    memset(Traps, 0, sizeof Traps);
    memset(nTrapReload, 0, sizeof nTrapReload);
    memset(Slides, 0, sizeof Slides);
    memset(WallFaces, 0, sizeof WallFaces);
    memset(PushBlocks, 0, sizeof PushBlocks);
    memset(Trails, 0, sizeof Trails);
    memset(TrailPoints, 0, sizeof TrailPoints);
    memset(MovingSectors, 0, sizeof MovingSectors);
    memset(Bobs, 0, sizeof Bobs);
    memset(Drips, 0, sizeof Drips);
    memset(ObjectList, 0, sizeof ObjectList);
    memset(aObjectPairKey, 0, sizeof aObjectPairKey);
    memset(aRespawnSprites, 0, sizeof aRespawnSprites);
    // What a level load resets before its set-up.
    nTowerCount    = 0;
    nControlCentre = -1;
    nFinaleChannel = -1;
    RunLevelResets();
    InitCreatureSetUp();
    probeWorld();
    int16_t wall = sectors[1].firstwall, sprite = -1;
    if (what == Probe::Sector) sectors[1].tag = tag, sectors[1].tag2 = tag2;
    if (what == Probe::Wall) walls[wall].tag = tag, walls[wall].tag2 = tag2;
    if (what == Probe::Sprite) {
        sprite = spriteInsert(1, 0);
        SpriteRecord &s = sprites[sprite];
        s.x = 3072, s.y = 1024, s.z = -1024;
        s.picnum = 1, s.xscale = s.yscale = 64, s.clipdist = 32, s.owner = -1;
        s.tag = tag, s.tag2 = tag2;
    }
    nLevelBeingLoaded = 1;
    captureLogText(SetUpSectorsAndWalls);
    if (what == Probe::Sector) sectors[1].tag2 = 0;
    return gameStateHash();
}

// The tags in 1..999 whose set-up leaves a world different from that of tag -1, a tag outside
// every range the set-up reads (it takes the same default path as a tag it does not know).
std::set<int16_t> knownKinds(Probe what, int16_t tag2)
{
    const uint64_t plain = setUpWith(what, -1, tag2);
    std::set<int16_t> kinds;
    for (int16_t t = 1; t < 1000; t++)
        if (setUpWith(what, t, tag2) != plain) kinds.insert(t);
    return kinds;
}

// The kinds the episode uses: sector and wall tags by kind (tag % 1000); sprite tags as the
// game reads them (pickups and trail points by the whole tag, the others by kind).
struct Used {
    std::set<int16_t> sector, wall, sprite;
};
Used usedKinds()
{
    Used u;
    for (const MapWorld &w : episodeLevels()) {
        for (const SectorRecord &s : w.sectors)
            if (s.tag) u.sector.insert(int16_t(s.tag % 1000));
        for (const WallRecord &s : w.walls)
            if (s.tag) u.wall.insert(int16_t(s.tag % 1000));
        for (const SpriteRecord &s : w.sprites)
            if (s.tag) u.sprite.insert((s.tag >= 6 && s.tag <= 60) || (s.tag >= 900 && s.tag <= 949) ? s.tag : int16_t(s.tag % 1000));
    }
    return u;
}

std::string missing(const std::set<int16_t> &known, const std::set<int16_t> &used)
{
    std::string out;
    for (int16_t k : known)
        if (!used.count(k)) out += std::to_string(k) + " ";
    return out;
}

// A key of 1003 (channel 3 and key bits, so doors that want a key build their switch).
TEST(EpisodeCoverage, LevelsUseEverySectorTagTheGameActsOn)
{
    const std::set<int16_t> known = knownKinds(Probe::Sector, 1003);
    // The probe must see the game act: kinds every map relies on.
    for (int16_t k : {1, 2, 35, 45, 80}) EXPECT_TRUE(known.count(k)) << k;
    EXPECT_EQ(missing(known, usedKinds().sector), "") << "sector kinds no level uses";
}

TEST(EpisodeCoverage, LevelsUseEveryWallTagTheGameActsOn)
{
    const std::set<int16_t> known = knownKinds(Probe::Wall, 1003);
    for (int16_t k : {1, 12, 24}) EXPECT_TRUE(known.count(k)) << k;
    EXPECT_EQ(missing(known, usedKinds().wall), "") << "wall kinds no level uses";
}

// Sprites get tag2 2: another sector that exists (links), an amount, a depth.
TEST(EpisodeCoverage, LevelsUseEveryMapSpriteKindTheGameActsOn)
{
    const std::set<int16_t> known = knownKinds(Probe::Sprite, 2);
    for (int16_t k : {6, 60, 80, 98, 100, 900, 949, 999}) EXPECT_TRUE(known.count(k)) << k;
    EXPECT_EQ(missing(known, usedKinds().sprite), "") << "map sprite kinds no level uses";
}

}  // namespace
