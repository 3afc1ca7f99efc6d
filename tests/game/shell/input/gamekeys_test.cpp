// gamekeys_test.cpp: the game keys and typed text: the code matcher (prefixes, letter case,
// a mismatch resetting), the typed command line, the gamma cycle, the screen size steps and
// the Pause key.
#include <gtest/gtest.h>

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "channels.h"
#include "childtest.h"
#include "control.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gameglobals.h"
#include "gamekeys.h"
#include "mapview.h"
#include "render_visit.h"
#include "gamekit.h"
#include "gametexts.h"
#include "input.h"
#include "levelload.h"
#include "localinput.h"
#include "mainloop.h"
#include "render_state.h"
#include "sprite.h"
#include "status.h"
#include "story_fixture.h"
#include "tempdir.h"
#include "world.h"
#include "worldmap.h"

namespace {

class GameKeysTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        keyFlushChars();
        ResetCheatMatcher();
        bShowCoordinates = bNoClip = bSnakeCam = bShowMapMarkers = 0;
        bCommandLineOpen = 0;
        commandLine[0]   = 0;
        nCheatButtons    = 0;
        bNetGame         = 0;
        bPaused          = 0;
        nNextLevel       = -1;
        controlButtonState = 0;
    }
    void TearDown() override
    {
        bNetGame = 0;
        keyFlushChars();
        for (ControlFlags &f : controlFlags) f.cleared = 0;
        controlButtonState = 0;
        GameTest::TearDown();
    }
    // Types the text one character per pass of the loop.
    static void type(const std::string &text)
    {
        for (char c : text) {
            keyCharQueuePut(uint8_t(c));
            HandleGameKeys();
        }
    }
    static void press(int32_t function)
    {
        controlButtonState |= uint64_t(1) << function;
        HandleGameKeys();
    }
};

TEST_F(GameKeysTest, TypedCodes)
{
    struct Case {
        const char *typed;
        int16_t     coordinates;
        uint16_t    cheatButtons;
        int32_t     netGame;
    };
    const Case kCases[] = {
        {"VORMQA", 1, 0, 0},
        {"vormqa", 1, 0, 0},               // any letter case
        {"VoRmQa", 1, 0, 0},
        {"VORMQ", 0, 0, 0},                // a prefix does nothing yet
        {"VORMQZVORMQA", 1, 0, 0},         // a mismatch resets, the next letter starts afresh
        {"VORMQVORMQA", 0, 0, 0},          // the mismatching V is not a new first letter
        {"XVORMQA", 1, 0, 0},
        {"VORMQ1A", 1, 0, 0},              // only letters reach the matcher
        {"VORMQAVORMQA", 0, 0, 0},         // twice toggles back
        {"vormzul", 0, 0x20, 0},
        {"VormTraze", 0, 0x40, 0},
        {"VORMGAWLVORMPEKU", 0, 0x180, 0},
        {"VORMQAVORMZUL", 0, 0, 1},        // a network game applies no code
        {"DRELMOSAVORMQA", 1, 0, 0},       // a code with a message only
    };
    for (const Case &c : kCases) {
        SetUp();
        bNetGame = c.netGame;
        type(c.typed);
        EXPECT_EQ(bShowCoordinates, c.coordinates) << c.typed;
        EXPECT_EQ(nCheatButtons, c.cheatButtons) << c.typed;
        // Every case but the bare prefix ends on a complete code or a mismatch.
        EXPECT_EQ(cheatPos, std::string(c.typed) == "VORMQ" ? 5 : 0) << c.typed;
    }
}

// Start-up hands the matcher the text table's codes and messages: other words in the
// "PASSWORDS" block are the codes, by their place, each with its "PASSINFO" line; a shorter
// block has fewer codes; a table without the block leaves the built-in list.
TEST_F(GameKeysTest, CodesComeFromTheTextTable)
{
    const char *saved[kGameTextLines];
    memcpy(saved, GameTexts, sizeof saved);
    const int32_t savedFlags = nGameFlags;
    nGameFlags = 0;
    const int32_t codes = FindTextBlock("PASSWORDS"), info = FindTextBlock("PASSINFO");
    ASSERT_GE(codes, 0);
    ASSERT_GE(info, 0);
    static const char *const kWords[kCheatCount] = {"ALDER", "BIRCH", "CEDAR", "ELM",  "FIR", "HAZEL",
                                                    "LARCH", "MAPLE", "OAK",   "PINE", "YEW"};
    for (int32_t i = 0; i < kCheatCount; i++) {
        GameTexts[codes + i] = kWords[i];
        GameTexts[info + i]  = "";
    }
    GameTexts[info + 6] = "LARCH SAYS HELLO";
    SetUpGameTexts();
    // Each attempt from the reset state, so that no letter of one is taken for the next.
    const auto typeCode = [](const char *text) {
        ResetCheatMatcher();
        type(text);
    };

    typeCode("vormqa");   // no code of this table
    EXPECT_EQ(bShowCoordinates, 0);
    typeCode("larch");    // the seventh code: the coordinates, and its message
    EXPECT_EQ(bShowCoordinates, 1);
    EXPECT_STREQ(szStatusMessage, "LARCH SAYS HELLO");
    typeCode("yew");
    EXPECT_EQ(nCheatButtons, 0x20);

    GameTexts[codes + 3] = "";   // the block ends after CEDAR
    SetUpGameTexts();
    typeCode("cedar");
    EXPECT_EQ(bNoClip, 1);
    typeCode("larch");
    EXPECT_EQ(bShowCoordinates, 1) << "past the block's end";

    GameTexts[codes - 1] = "PASSWORDZ";   // no block at all
    SetUpGameTexts();
    typeCode("vormqa");
    EXPECT_EQ(bShowCoordinates, 0) << "the built-in list";

    memcpy(GameTexts, saved, sizeof saved);
    nGameFlags = savedFlags;
    SetUpGameTexts();
    typeCode("vormqa");
    EXPECT_EQ(bShowCoordinates, 1);
}

}  // namespace

// In a process where nothing has touched the matcher yet, a code typed as the very first
// letters is taken: its first state has every code a candidate.
class FreshMatcher : public testing::Test {};

CHILD_TEST_F(FreshMatcher, TakesACodeTypedFirst, "DZ_FRESH_MATCHER")
{
    for (char c : std::string("VORMQA")) FeedCheatLetter(c);
    // The file named by the variable says what the code did.
    if (FILE *f = fopen(getenv("DZ_FRESH_MATCHER"), "w")) {
        fprintf(f, "coordinates %d\n", bShowCoordinates);
        fclose(f);
    }
}

TEST(GameKeysFresh, ACodeTypedFirstIsTaken)
{
    TempDir                  dir;
    const std::string        said = dir.file("said.txt");
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) env.emplace_back(*e);
    env.push_back("DZ_FRESH_MATCHER=" + said);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=FreshMatcher.TakesACodeTypedFirst";
    char        self[] = "/proc/self/exe";
    char       *argv[] = {self, filter.data(), nullptr};
    pid_t       pid    = 0;
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFileText(said), "coordinates 1\n") << "the code was not taken";
}

namespace {

TEST_F(GameKeysTest, ToggledCodes)
{
    type("vormdrin");
    EXPECT_EQ(bNoClip, 1);
    type("VORMKULEP");
    EXPECT_EQ(bSnakeCam, 1);
    buildTwoRooms();
    memset(automapSectorBits, 0, sizeof automapSectorBits);
    type("vormtaxind");
    EXPECT_EQ(bShowMapMarkers, 1);
    ASSERT_EQ(sectorCount, 2);
    for (int32_t s = 0; s < sectorCount; s++) EXPECT_TRUE(renderBitTest(automapSectorBits, s)) << "full map: " << s;
    type("VORMDRIN");
    EXPECT_EQ(bNoClip, 0);
}

TEST_F(GameKeysTest, CommandLine)
{
    type("prane");
    ASSERT_EQ(bCommandLineOpen, 1);
    type("level 7");
    EXPECT_STREQ(commandLine, "LEVEL 7");
    type("\r");
    EXPECT_EQ(nNextLevel, 7);
    EXPECT_STREQ(commandLine, "");

    // Beyond what a level change may name: nothing.
    nNextLevel = -1;
    type("LEVEL 99\r");
    EXPECT_EQ(nNextLevel, -1);
    type("LEVEL\r");
    EXPECT_EQ(nNextLevel, 0);

    // Backspace, and a code typed on the line applies through the matcher and again as the
    // line's word.
    nNextLevel = -1;
    type("VORMQX\b");
    EXPECT_STREQ(commandLine, "VORMQ");
    type("\b\b\b\b\bVORMQA");
    EXPECT_EQ(bShowCoordinates, 1);
    EXPECT_STREQ(commandLine, "VORMQA");
    type("\r");
    EXPECT_EQ(bShowCoordinates, 0);

    // The line holds at most 39 characters.
    type(std::string(60, '1'));
    EXPECT_EQ(std::string(commandLine), std::string(39, '1'));
    type("\r");

    // DOORS flips every channel between 0 and 1.
    RunChannels[5].value = 0;
    RunChannels[6].value = 3;
    type("DOORS\r");
    EXPECT_EQ(RunChannels[5].value, 1);
    EXPECT_EQ(RunChannels[6].value, 0);

    // An empty line closes it.
    type("\r");
    EXPECT_EQ(bCommandLineOpen, 0);
    type("LEVEL 3\r");
    EXPECT_EQ(nNextLevel, -1);
}

TEST_F(GameKeysTest, GotoMovesThePlayerOntoTheFloorOrNowhere)
{
    GameLevelFolder folder;
    writeGameLevel(folder.dir(), 1, gameArenaLevel());
    ASSERT_EQ(LoadLevel(1), 1);
    const int16_t sprite = spriteInsert(0, 100);
    ASSERT_GE(sprite, 0);
    sprites[sprite].x = sprites[sprite].y = 4096;
    sprites[sprite].z = -9000;
    PlayerList[0].sprite = sprite;
    bCommandLineOpen     = 1;
    type("GOTO 1000,2000\r");
    EXPECT_EQ(sprites[sprite].x, 1000);
    EXPECT_EQ(sprites[sprite].y, 2000);
    EXPECT_EQ(sprites[sprite].z, sectors[sprites[sprite].sectnum].floorz);
    EXPECT_EQ(sprites[sprite].sectnum, 0);
    // Outside every sector the sprite stays where it was.
    type("GOTO -50000,5\r");
    EXPECT_EQ(sprites[sprite].x, 1000);
    EXPECT_EQ(sprites[sprite].y, 2000);
    EXPECT_EQ(sprites[sprite].sectnum, 0);
}

struct Built {
    int32_t kind, x, y, z, sector, angle;
};
std::vector<Built> built;
template <int32_t N>
int32_t recordBuild(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    built.push_back({N, x, y, z, sector, angle});
    return 0;
}
template <int32_t... N>
void installRecorders(std::integer_sequence<int32_t, N...>)
{
    ((typedCreatureBuilders.build[N] = recordBuild<N>), ...);
}

// CREATURE n builds kind n where the player stands, on the floor of the player's sector
// (the fish at eye height, the wasp 25600 above the floor), facing the player; nothing for a
// number outside 0..13 or in a network game. EXIT finishes the level.
TEST_F(GameKeysTest, CreatureAndExitCommands)
{
    GameLevelFolder folder;
    writeGameLevel(folder.dir(), 1, gameArenaLevel());
    ASSERT_EQ(LoadLevel(1), 1);
    const int16_t sprite = spriteInsert(0, 100);
    ASSERT_GE(sprite, 0);
    SpriteRecord &s = sprites[sprite];
    s.x = 1000, s.y = 3000, s.z = -5000, s.ang = 700;
    PlayerList[0].sprite = sprite;
    nPlayerEyeHeight[0]  = kEyeStanding;
    const int32_t floor  = sectors[0].floorz;

    built.clear();
    installRecorders(std::make_integer_sequence<int32_t, kTypedCreatureKinds>{});

    bCommandLineOpen = 1;
    for (int32_t n = 0; n < kTypedCreatureKinds; n++) type("CREATURE " + std::to_string(n) + "\r");
    type("CREATURE 14\rCREATURE -1\r");
    bNetGame = 1;
    type("CREATURE 2\r");
    bNetGame = 0;
    type("CREATURE\r");   // a missing number reads 0
    SetDefaultTypedCreatureBuilders();

    ASSERT_EQ(built.size(), size_t(kTypedCreatureKinds + 1));
    for (int32_t n = 0; n <= kTypedCreatureKinds; n++) {
        const Built &b = built[n];
        const int32_t kind = n == kTypedCreatureKinds ? 0 : n;
        const int32_t z = kind == 3 ? -5000 + kEyeStanding : kind == 11 ? floor - 25600 : floor;
        EXPECT_EQ(b.kind, kind) << n;
        EXPECT_EQ(b.x, 1000) << n;
        EXPECT_EQ(b.y, 3000) << n;
        EXPECT_EQ(b.z, z) << n;
        EXPECT_EQ(b.sector, 0) << n;
        EXPECT_EQ(b.angle, 700) << n;
    }

    // The real builders put the creature in the world.
    const int32_t before = spriteCount;
    type("CREATURE 4\r");
    EXPECT_EQ(spriteCount, before + 1);

    StoryWorld::reset();
    nCurrentLevel = 3;
    type("EXIT\r");
    EXPECT_EQ(nNextLevel, 4);
    EXPECT_STREQ(commandLine, "");
    SetDefaultStoryServices();
}

TEST_F(GameKeysTest, GammaCycleAndItsVisibilities)
{
    nGammaLevel = 2;
    const int32_t kLevels[] = {3, 4, 0, 1, 2};
    const int32_t kVisibility[] = {512, 0, 2048, 1536, 1024};
    for (int32_t i = 0; i < 5; i++) {
        press(gamefunc_Gamma_Correction);
        EXPECT_EQ(nGammaLevel, kLevels[i]);
        EXPECT_EQ(sceneVisibility, kVisibility[i]);
        EXPECT_EQ(controlButtonState, 0u) << "the key is used up";
        controlFlags[gamefunc_Gamma_Correction].cleared = 0;
    }
}

TEST_F(GameKeysTest, ScreenSizeSteps)
{
    struct Case {
        int32_t function, size, full, wantSize, wantFull;
        int16_t mapMode = 0;   // while the map shows, the keys are its zoom's
    };
    const Case kCases[] = {
        {gamefunc_Enlarge_Screen, 3, 0, 2, 0},
        {gamefunc_Enlarge_Screen, 0, 0, 0, 1},   // beyond size 0: the full-screen view
        {gamefunc_Shrink_Screen, 0, 1, 0, 0},    // and back
        {gamefunc_Shrink_Screen, 13, 0, 14, 0},
        {gamefunc_Shrink_Screen, 14, 0, 14, 0},
        {gamefunc_Enlarge_Screen, 3, 0, 3, 0, 1},
        {gamefunc_Shrink_Screen, 3, 0, 3, 0, 2},
        {gamefunc_Shrink_Screen, 0, 1, 0, 1, 1},
    };
    for (const Case &c : kCases) {
        nMapMode        = c.mapMode;
        nScreenSize     = c.size;
        bFullScreenView = c.full;
        press(c.function);
        controlFlags[c.function].cleared = 0;
        EXPECT_EQ(nScreenSize, c.wantSize) << c.function << " from " << c.size;
        EXPECT_EQ(bFullScreenView, c.wantFull) << c.function << " from " << c.size;
        controlButtonState = 0;
    }
    nScreenSize = bFullScreenView = 0;
    nMapMode = 0;
}

TEST_F(GameKeysTest, PauseKeyStopsAndRewinds)
{
    constexpr int32_t kPause = 89;
    lastTicClock   = {40, int64_t(40) << 32};
    engineClock    = {90, int64_t(90) << 32};
    keyStatus[kPause] = 1;
    HandleGameKeys();
    EXPECT_EQ(bPaused, 1);
    EXPECT_EQ(keyStatus[kPause], 0);
    keyStatus[kPause] = 1;
    HandleGameKeys();
    EXPECT_EQ(bPaused, 0);
    EXPECT_EQ(timerTickCount, 40);
    EXPECT_EQ(inputClock.timerTickCount, 40);
    bNetGame          = 1;
    keyStatus[kPause] = 1;
    HandleGameKeys();
    EXPECT_EQ(bPaused, 0);
    engineClock = {};
}

}  // namespace
