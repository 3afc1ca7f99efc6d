// gameflow_test.cpp: the game's course between menu, games and levels with every outside
// call stubbed to a trace: one table of scenarios (menu results, how each level ends, the
// in-game menu and its question), each compared with the calls it must make in order.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "cinema.h"
#include "control.h"
#include "demofile.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gameflow.h"
#include "gamefuncs.h"
#include "gamestate.h"
#include "levelstate.h"
#include "player.h"
#include "saveslots.h"
#include "startup.h"
#include "status.h"

namespace {

constexpr int32_t kNoMenu = -100;

// What one pass of a level does: end it (next level, lives left), or press Escape and give
// the in-game menu this result.
struct Pass {
    // A pass ends the level with `next` as the next level unless `escape` differs from kNoMenu. A
    // `lives` below 0 leaves the player's lives as they were. For example, ends(100, 0) sets lives
    // to 0 and the next level to 100.
    int32_t next = -1, lives = -1, escape = kNoMenu;
};
// `lives` defaults to -1, so a plain ends(n) keeps the lives the level was started with.
Pass ends(int32_t next, int32_t lives = -1) { return {next, lives, kNoMenu}; }
Pass escape(int32_t menuResult) { return {-1, -1, menuResult}; }

// One scenario's inputs, which the stubs read. `menu` and `passes` are consumed from the front,
// one result per call.
struct Script {
    std::deque<int32_t> menu;              // main menu results, outside and inside a game
    std::deque<Pass>    passes;
    // Levels whose load stub notes "fails" and returns 0 instead of setting nCurrentLevel.
    std::set<int32_t>   unloadable;
    int32_t             slot = -1;         // the slot the menu hands over with results 1 and 2
    // The level and lives a successful slot load gives. A `slotLevel` of 0 or below makes the load
    // stub call LoadFromSlot(-1) and return its result.
    int32_t             slotLevel = 0, slotLives = 3;
    int32_t             quitAnswer = 2;    // index of the key answering "Quit current game?"
    bool                demoOpens = false;
    int32_t             demoLevel = 0;
    int32_t             loadSlot = -1;     // when set, the slot the in-game menu's load picks
    bool                saveFails = false;
};
// The stubs capture nothing, so they reach the running scenario and the trace only through these
// two globals. SetUp resets both.
Script                   script;
std::vector<std::string> trace;

void note(const std::string &s) { trace.push_back(s); }
std::string num(int32_t v) { return std::to_string(v); }

// Points the flow's services at stubs, each noting one trace line per call, except fadeOutMusic,
// which notes nothing. The trace therefore lists the calls in the order the flow made them.
void installStubs(void)
{
    GameFlowServices &s = gameFlowServices;
    s.playIntro = [] { note("intro"); };
    // An empty `menu` queue answers 0. That is also the last result of most scenarios, after which
    // their traces end with "quit".
    s.runMainMenu = [](int32_t inGame) {
        note(inGame ? "game menu" : "menu");
        int32_t r = 0;
        if (!script.menu.empty()) {
            r = script.menu.front();
            script.menu.pop_front();
        }
        // Results 1 and 2 hand over the scenario's slot. Other results, such as 3 for level 0,
        // leave nSaveSlot as the flow set it.
        if (r == 1 || r == 2) nSaveSlot = int16_t(script.slot);
        // An in-game load may pick a different slot. In the damaged-slot scenario it picks 4, and
        // the later "save 2" shows the game kept its own slot.
        if (r == 2 && inGame && script.loadSlot >= 0) nSaveSlot = int16_t(script.loadSlot);
        return r;
    };
    s.openMenuDemo = [] {
        note("open demo");
        return int32_t(script.demoOpens);
    };
    s.fadeOutToBlack = [](int32_t) { note("fade"); };
    s.readDemoLevelStart = [] {
        note("demo start");
        return script.demoLevel;
    };
    s.writeLevelStartRecord = [] { note("record start"); };
    s.loadFromSlot = [](int32_t slot) {
        note("load slot " + num(slot));
        if (script.slotLevel <= 0) return LoadFromSlot(-1);   // refused as a damaged slot is: 0, nothing applied
        // Lives are applied only when the load succeeds. The scenario with 9 shows the flow
        // starting with 5, and the one with -2 goes straight back to the menu.
        nPlayerLives[0] = int16_t(script.slotLives);
        return script.slotLevel;
    };
    s.saveToSlot = [](int32_t slot) {
        note("save " + num(slot));
        // A failing save returns -1. Its notice is expected on the status line after the level
        // starts, since startLevel clears the status message.
        return script.saveFails ? -1 : 0;
    };
    s.showNotice = [](const char *line) { note(std::string("notice ") + line); };
    // The stub returns `next` unchanged, so the level loaded afterwards is always the one the flow
    // asked to travel to. For example, "travel 1 2 1" is followed by "load 2".
    s.travelToLevel = [](int32_t current, int32_t next, int32_t highest) {
        note("travel " + num(current) + " " + num(next) + " " + num(highest));
        return next;
    };
    s.fadeOutMusic = [] {};
    // Setting nCurrentLevel only on success mirrors a level that was really read. A failed load
    // leaves the previous level current and returns 0.
    s.loadLevel = [](int32_t level) {
        if (script.unloadable.count(level)) {
            note("load " + num(level) + " fails");
            return 0;
        }
        note("load " + num(level));
        nCurrentLevel = int16_t(level);
        return 1;
    };
    s.reportLoadFailure = [](int32_t level) { note("report " + num(level)); };
    s.startLevel = [] {
        status_ClearMessage();   // as the real level start does
        note("start, lives " + num(nPlayerLives[0]));
    };
    // Plays passes until the flow has a next level or a request. If the passes run out, it notes
    // that and ends with level 100, the value the scenarios' last pass uses.
    s.runLevel = [] {
        while (nNextLevel < 0 && nFlowRequest == kFlowNone) {
            if (script.passes.empty()) {
                note("script ran out");
                nNextLevel = 100;
                break;
            }
            const Pass p = script.passes.front();
            script.passes.pop_front();
            // An escape pass presses Escape and lets the real handler run the in-game menu. When
            // it reports no change, the level resumes and the loop takes the next pass.
            if (p.escape != kNoMenu) {
                controlButtonState |= uint64_t(1) << gamefunc_Escape;
                if (!HandleEscapeKey()) note("resume");
                continue;
            }
            // Shows a status message still pending when a level ends. This is how "Saved game is
            // damaged" and "Game not saved" enter the trace.
            if (nStatusMessageTime > 0) note(std::string("status: ") + szStatusMessage);
            // Lives are set before nNextLevel, so the flow sees a last life of 0 when it handles
            // the level's end.
            if (p.lives >= 0) nPlayerLives[0] = int16_t(p.lives);
            nNextLevel = int16_t(p.next);
        }
    };
    // Returns the index of the key that answers. The scenarios use 0 for Y, 1 for Enter, 3 for
    // Escape, and 2 as the default.
    s.askQuitGame = [] {
        note("ask");
        return script.quitAnswer;
    };
}

class GameFlowTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        script = Script{};
        trace.clear();
        installStubs();
        // Every global the flow reads is reset, so no scenario inherits a level, slot or demo
        // state from the one before.
        nStartLevel = -1, nNextLevel = -1, nCurrentLevel = 0, nHighestLevel = 0, nSaveSlot = -1;
        bShowIntro = 1, bDemoPlayback = 0, bDemoRecording = 0, bMenuDemo = 0, bNetGame = 0;
        nPlayerCount = 1, nLocalPlayerNum = 0;
        for (int16_t &l : nPlayerLives) l = 3;
        controlButtonState = 0;
    }
    void TearDown() override
    {
        // Restores the real services, so tests after this fixture never run against these stubs.
        SetDefaultGameFlowServices();
        bShowIntro = 1, bDemoPlayback = 0, bDemoRecording = 0, bMenuDemo = 0;
        nStartLevel = -1, nSaveSlot = -1;
        controlButtonState = 0;
        GameTest::TearDown();
    }
    // Runs the flow from start-up until it quits (or a step budget runs out).
    static void runFlow()
    {
        int32_t step = GameFlowFirstStep();
        for (int32_t i = 0; i < 200 && step != kFlowQuit; i++) step = GameFlowStep(step);
        note(step == kFlowQuit ? "quit" : "still running");
    }
};

TEST_F(GameFlowTest, Scenarios)
{
    struct Case {
        const char              *what;
        Script                   script;
        int16_t                  startLevel = -1;
        int32_t                  showIntro = 1;
        std::vector<std::string> want;
    };
    // Builds a scenario from menu results, level passes and the slot that menu results 1 and 2
    // hand over.
    auto withMenu = [](std::deque<int32_t> menu, std::deque<Pass> passes, int32_t slot = -1) {
        Script s;
        s.menu = menu, s.passes = passes, s.slot = slot;
        return s;
    };
    std::vector<Case> cases;
    // "travel 1 1 0" reads as current 1, next 1, highest 0. A save comes before each travel to a
    // new level. The last pass sets lives to 0, which returns to the menu, whose 0 quits.
    cases.push_back({"a new game saves each new level, travels, and the last life ends at the menu",
                     withMenu({1, 0}, {ends(2), ends(100, 0)}, 2), -1, 1,
                     {"intro", "menu", "fade", "save 2", "travel 1 1 0", "load 1", "start, lives 3", "save 2",
                      "travel 1 2 1", "load 2", "start, lives 3", "menu", "quit"}});
    {
        Script s = withMenu({2}, {ends(2), ends(100)}, 1);
        // The loaded slot promises 9 lives. The expected trace starts with 5, and the replay of
        // level 2 after level 3 saves nothing.
        s.slotLevel = 3, s.slotLives = 9;   // a slot with too many lives
        cases.push_back({"a loaded game saves its level once; replaying a lower level saves nothing", s, -1, 1,
                         {"intro", "menu", "fade", "load slot 1", "save 1", "travel 1 3 2", "load 3", "start, lives 5",
                          "travel 3 2 3", "load 2", "start, lives 5", "quit"}});
    }
    {
        Script s = withMenu({2, 0}, {}, 1);
        s.slotLevel = 3, s.slotLives = -2;
        cases.push_back({"a slot without lives is game over at once", s, -1, 1,
                         {"intro", "menu", "fade", "load slot 1", "menu", "quit"}});
    }
    cases.push_back({"level 0 never saves nor travels", withMenu({3, 0}, {ends(100, 0)}, 4), -1, 1,
                     {"intro", "menu", "load 0", "start, lives 3", "menu", "quit"}});
    // Start level 5 with showIntro 0 begins at the fade with no menu. Only the step to level 6
    // travels.
    cases.push_back({"a start level skips menu, intro and the first travel", withMenu({}, {ends(6), ends(100)}), 5, 0,
                     {"fade", "load 5", "start, lives 3", "travel 5 6 0", "load 6", "start, lives 3", "quit"}});
    {
        Script s      = withMenu({1, 3}, {escape(3), ends(100)});
        s.quitAnswer  = 1;   // Enter
        cases.push_back({"Enter at the quit question resumes the level", s, -1, 1,
                         {"intro", "menu", "fade", "travel 1 1 0", "load 1", "start, lives 3", "game menu", "ask",
                          "resume", "quit"}});
    }
    {
        Script s     = withMenu({1, 3, 0}, {escape(3), ends(100, 0)});
        s.quitAnswer = 0;   // Y
        cases.push_back({"Y at the quit question plays level 0", s, -1, 1,
                         {"intro", "menu", "fade", "travel 1 1 0", "load 1", "start, lives 3", "game menu", "ask",
                          "load 0", "start, lives 3", "menu", "quit"}});
    }
    {
        Script s     = withMenu({1, 3, 3}, {escape(3), escape(3), ends(100)});
        s.quitAnswer = 3;   // Escape
        cases.push_back({"Escape at the quit question resumes", s, -1, 1,
                         {"intro", "menu", "fade", "travel 1 1 0", "load 1", "start, lives 3", "game menu", "ask",
                          "resume", "game menu", "ask", "resume", "quit"}});
    }
    {
        Script s     = withMenu({1, 3}, {escape(3), ends(1), ends(100)}, 2);
        s.quitAnswer = 0;   // Y
        cases.push_back({"level 0 from the in-game menu leaves the game's slot alone, also on the level after it", s,
                         -1, 1,
                         {"intro", "menu", "fade", "save 2", "travel 1 1 0", "load 1", "start, lives 3", "game menu",
                          "ask", "load 0", "start, lives 3", "travel 0 1 0", "load 1", "start, lives 3", "quit"}});
    }
    cases.push_back({"level 0 from the in-game menu in level 0 restarts it without asking",
                     withMenu({3, 3, 0}, {escape(3), ends(100, 0)}), -1, 1,
                     {"intro", "menu", "load 0", "start, lives 3", "game menu", "load 0", "start, lives 3", "menu",
                      "quit"}});
    {
        // The slot holds level 7, so the in-game load travels from 7 to 7 with highest 6, and no
        // save comes first.
        Script s    = withMenu({1, 2}, {escape(2), ends(100)}, 2);
        s.slotLevel = 7;
        cases.push_back({"loading from the in-game menu travels without saving", s, -1, 1,
                         {"intro", "menu", "fade", "save 2", "travel 1 1 0", "load 1", "start, lives 3", "game menu",
                          "load slot 2", "travel 7 7 6", "load 7", "start, lives 3", "quit"}});
    }
    cases.push_back({"a new game from the in-game menu", withMenu({1, 1}, {escape(1), ends(100)}), -1, 1,
                     {"intro", "menu", "fade", "travel 1 1 0", "load 1", "start, lives 3", "game menu", "fade",
                      "travel 1 1 0", "load 1", "start, lives 3", "quit"}});
    cases.push_back({"quit from the in-game menu", withMenu({1, 0}, {escape(0)}), -1, 1,
                     {"intro", "menu", "fade", "travel 1 1 0", "load 1", "start, lives 3", "game menu", "quit"}});
    cases.push_back({"other in-game menu results resume", withMenu({1, -1, 7}, {escape(-1), escape(7), ends(100)}),
                     -1, 1,
                     {"intro", "menu", "fade", "travel 1 1 0", "load 1", "start, lives 3", "game menu", "resume",
                      "game menu", "resume", "quit"}});
    {
        Script s     = withMenu({1, 0}, {});
        s.unloadable = {1};
        cases.push_back({"a map that cannot be read goes back to the menu without running", s, -1, 1,
                         {"intro", "menu", "fade", "travel 1 1 0", "load 1 fails", "report 1", "menu", "quit"}});
    }
    {
        // Although slot 3 is set, levels 21 and 22 load directly, with neither travel nor save.
        Script s = withMenu({}, {ends(21), ends(22), ends(100)});
        s.slot   = 3;
        cases.push_back({"levels above 20 come without travel or save", s, 20, 0,
                         {"fade", "load 20", "start, lives 3", "load 21", "start, lives 3", "load 22",
                          "start, lives 3", "quit"}});
    }
    // -1 shows the menu again. 9 tries the demo, and since it cannot be opened the menu returns.
    cases.push_back({"the menu shown again (-1) and a demo that cannot be opened", withMenu({-1, 9, 0}, {}), -1, 1,
                     {"intro", "menu", "menu", "open demo", "menu", "quit"}});
    {
        Script s    = withMenu({9, 0}, {ends(5), ends(100, 0)});
        s.demoOpens = true;
        s.demoLevel = 4;
        cases.push_back({"the attract demo plays its level without travel or save, then the menu", s, -1, 1,
                         {"intro", "menu", "open demo", "fade", "demo start", "load 4", "start, lives 3", "load 5",
                          "start, lives 3", "menu", "quit"}});
    }

    {
        Script s    = withMenu({2, 0}, {}, 1);
        s.slotLevel = 0;
        cases.push_back({"a damaged slot from the menu is told and the menu goes on, nothing started", s, -1, 1,
                         {"intro", "menu", "fade", "load slot 1", "notice Saved game is damaged", "menu", "quit"}});
    }
    {
        Script s    = withMenu({1, 2}, {escape(2), ends(2), ends(100)}, 2);
        s.slotLevel = 0;
        s.loadSlot  = 4;
        cases.push_back({"a damaged slot from the in-game menu is told; the game goes on and still saves in its own slot",
                         s, -1, 1,
                         {"intro", "menu", "fade", "save 2", "travel 1 1 0", "load 1", "start, lives 3", "game menu",
                          "load slot 4", "resume", "status: Saved game is damaged", "save 2", "travel 1 2 1", "load 2",
                          "start, lives 3", "quit"}});
    }
    {
        Script s     = withMenu({1}, {ends(100)}, 2);
        s.saveFails  = true;
        cases.push_back({"a save that fails is told on the status line once the level has started", s, -1, 1,
                         {"intro", "menu", "fade", "save 2", "travel 1 1 0", "load 1", "start, lives 3",
                          "status: Game not saved: " + std::string(SlotFileProblem()), "quit"}});
    }

    // SetUp is called again for each case because the fixture's own SetUp ran only once, before
    // the loop. Without it the trace, stubs and globals of the previous case would carry over.
    for (Case &c : cases) {
        SetUp();
        script      = c.script;
        nStartLevel = c.startLevel;
        bShowIntro  = c.showIntro;
        nSaveSlot   = int16_t(script.slot);   // a game started from the command line keeps it
        runFlow();
        EXPECT_EQ(trace, c.want) << c.what;
    }
}

TEST_F(GameFlowTest, NewGameStateAndRecording)
{
    // A recorded game writes its level-start record once the level is settled; the players
    // are taken afresh, the first local.
    script.passes = {ends(100)};
    nStartLevel    = 2;
    bShowIntro     = 0;
    bDemoRecording = 1;
    nPlayerCount   = 2;
    // A stale count of 5 is set so the check below shows the new game takes the players afresh,
    // giving 2.
    nPlayersGrabbed = 5;
    runFlow();
    EXPECT_EQ(trace, (std::vector<std::string>{"fade", "record start", "load 2", "start, lives 3", "quit"}));
    EXPECT_EQ(nPlayersGrabbed, 2);
    EXPECT_EQ(PlayerList[0].playerKind, -3);
    EXPECT_EQ(PlayerList[1].playerKind, -4);
    EXPECT_EQ(nStartLevel, -1);

    // The menu forgets the slot and ends an attract demo that was running.
    SetUp();
    // A single step from the menu state with result 0 must quit. It must also clear the slot and
    // both demo flags on the way.
    bMenuDemo = bDemoPlayback = 1;
    nSaveSlot = 3;
    script.menu = {0};
    EXPECT_EQ(GameFlowStep(kFlowMenu), kFlowQuit);
    EXPECT_EQ(nSaveSlot, -1);
    EXPECT_EQ(bMenuDemo, 0);
    EXPECT_EQ(bDemoPlayback, 0);
}

// The inventory keys of the level loop: previous and next owned item, each key used up; a
// dead player's keys only refresh the air gauge.
TEST_F(GameFlowTest, InventoryKeys)
{
    // Items 1 and 3 are owned and item 2 is not, so moving right from the start goes to 1, then
    // skips to 3, and moving left returns to 1.
    ResetPlayer(0);
    PlayerList[0].health       = 800;
    PlayerList[0].itemCount[1] = 1;
    PlayerList[0].itemCount[3] = 2;
    auto press = [](int32_t function) {
        controlButtonState |= uint64_t(1) << function;
        HandleInventoryKeys();
        // The handler clears the key's bit, so one press moves the choice one item even if the
        // handler runs again.
        EXPECT_EQ(controlButtonState & (uint64_t(1) << function), 0u) << "used up";
    };
    press(gamefunc_Inventory_Right);
    EXPECT_EQ(nPlayerItem[0], 1);
    press(gamefunc_Inventory_Right);
    EXPECT_EQ(nPlayerItem[0], 3);
    press(gamefunc_Inventory_Left);
    EXPECT_EQ(nPlayerItem[0], 1);

    // With health 0 the press must not change the item. The button state is cleared afterwards so
    // the pressed bit cannot leak into later tests.
    PlayerList[0].health = 0;
    controlButtonState |= uint64_t(1) << gamefunc_Inventory_Right;
    HandleInventoryKeys();
    EXPECT_EQ(nPlayerItem[0], 1) << "the dead choose nothing";
    controlButtonState = 0;
}

TEST_F(GameFlowTest, NoPlayerSlotLeftIsFatal)
{
    // The "threadsafe" style runs the death test in a freshly started copy of the test program
    // rather than a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One more player than kMaxPlayers leaves a local player without a slot. Starting a new game
    // must then exit with the game-error status and that message.
    nPlayerCount = kMaxPlayers + 1;
    EXPECT_EXIT(GameFlowStep(kFlowNewGame), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR),
                "Can't create local player");
}

}  // namespace
