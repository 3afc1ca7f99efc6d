// level_start_test.cpp: the program started on level 1 with each gamma setting of its
// configuration file: the level starts with the depth shading that setting gives, 2048 less
// 512 per step (the brightest, 4, shades nothing with distance).
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "childtest.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "gamecvars.h"
#include "render_state.h"

namespace {

constexpr const char *kChildTest = "LevelStartChild.NotesTheShading";

// The child: at the level's first tic, the gamma setting and the scene's depth shading.
class LevelStartChild : public testing::Test {};

CHILD_TEST_F(LevelStartChild, NotesTheShading, "DZ_GAMEPROBE")
{
    const char *spec = headless::probeSpec();
    static headless::ProbeLog log;
    GameRunScript script;
    script.quitAfterTics = 2;
    script.onTic = [](int32_t tic) {
        if (tic != 0) return;
        log.note("gamma", nGammaLevel);
        log.note("visibility", sceneVisibility);
    };
    runGameInThisProcess({"-j", spec, "-quick", "-1"}, script);
}

TEST(LevelStart, TheGammaSettingGivesTheDepthShading)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    const struct {
        int32_t gamma, visibility;
    } kCases[] = {{0, 2048}, {1, 1536}, {2, 1024}, {3, 512}, {4, 0}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma);
        const std::string folder = root.path() + "/gamma" + std::to_string(c.gamma);
        root.write("gamma" + std::to_string(c.gamma) + "/.keep", std::string());
        const headless::ProbeRun run = headless::runProbe(folder, kChildTest, episode, false, 320, 200,
                                                          "Gamma = " + std::to_string(c.gamma) + "\n");
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
        ASSERT_TRUE(run.seen.count("gamma") && run.seen.count("visibility")) << "no level played\n" << run.log;
        EXPECT_EQ(run.seen.at("gamma"), std::to_string(c.gamma)) << "the setting was read";
        EXPECT_EQ(run.seen.at("visibility"), std::to_string(c.visibility));
    }
}

}  // namespace
