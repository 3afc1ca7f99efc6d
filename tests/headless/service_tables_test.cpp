// service_tables_test.cpp: the program's own start-up (app_main, on the synthetic episode, with
// sound going to a file) runs until a level plays; then every table of services the game and
// the engine call through is walked entry by entry: none may be empty unless its table
// declares it left empty. The walk is the tables' own, so an entry added later is checked too.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "childtest.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "servicetables.h"

namespace {

constexpr const char *kChildTest = "ServiceTablesChild.WalksTheTablesOfTheRunningGame";

// The child: once a level has played a few tics, every entry as "table.entry filled leftEmpty".
class ServiceTablesChild : public testing::Test {};

CHILD_TEST_F(ServiceTablesChild, WalksTheTablesOfTheRunningGame, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static headless::ProbeLog log;
    GameRunScript script;
    script.quitAfterTics = 10;
    script.onTic = [](int32_t tic) {
        if (tic != 3) return;
        VisitServiceTables(
            [](const ServiceEntryState &e, void *) {
                log.note(std::string(e.table) + "." + e.entry,
                         std::string(e.filled ? "filled" : "empty") + (e.leftEmpty ? " left-empty" : ""));
            },
            nullptr);
    };
    runGameInThisProcess({"-j", spec, "-quick", "-1"}, script);
}

TEST(ServiceTables, TheProgramFillsEveryEntryItDoesNotLeaveEmpty)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    const std::string folder  = root.path() + "/run";
    root.write("run/.keep", std::string());
    const headless::ProbeRun run = headless::runProbe(folder, kChildTest, episode, true);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    ASSERT_FALSE(run.lines.empty()) << "no level played\n" << run.log;

    std::set<std::string> tables;
    for (const auto &[entry, state] : run.seen) {
        tables.insert(entry.substr(0, entry.find('.')));
        if (state.find("left-empty") == std::string::npos) {
            EXPECT_EQ(state, "filled") << entry;
        }
    }
    // The walk reaches the tables the game calls through, and the engine's.
    for (const char *table : {"playerServices", "worldHooks", "storyServices", "gameFlowServices", "soundListener",
                              "seqServices", "screenServices", "RunHandlerTable", "mixer", "SDLAudioDiskFile",
                              "osdCallbacks", "TimerCallback"})
        EXPECT_TRUE(tables.count(table)) << table << " was not walked";
    // The entries left empty on purpose stay so in the program.
    EXPECT_EQ(run.seen.at("playerServices.viewFlash"), "empty left-empty");
    EXPECT_EQ(run.seen.at("SpriteListHooks.spriteInsertHook"), "empty left-empty");
}

}  // namespace
