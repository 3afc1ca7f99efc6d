// The settings of the lines, the render targets and the 2D map view as the program starts,
// read in a fresh process of this test program before any test has changed them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childtest.h"
#include "render_lines.h"
#include "render_map2d.h"
#include "render_target.h"
#include "tempdir.h"
#include "video.h"

namespace {

constexpr const char *kChildEnv = "DZ_RENDER_STARTUP_CHILD";

class StartUpValuesChild : public testing::Test {};

// The child: every value, then a mark in the file it is given so that the parent knows it ran.
CHILD_TEST_F(StartUpValuesChild, AsTheProgramStarts, kChildEnv)
{
    EXPECT_EQ(linePattern, -1);
    EXPECT_EQ(renderTargetDepth, 0);
    EXPECT_EQ(renderTargetIsTile, 0);
    EXPECT_EQ(renderMirrorPass, 0);
    EXPECT_EQ(map2dSideView, 0);
    EXPECT_EQ(map2dSideViewAngle, 200);
    EXPECT_EQ(map2dSideViewTilt, 256);
    EXPECT_EQ(map2dExtent, 131072);
    EXPECT_EQ(map2dShowFarSprites, 0);
    EXPECT_EQ(map2dWallTickMode, 1);
    EXPECT_EQ(wallFlagsAltLayout, 0);
    EXPECT_EQ(map2dHighlightWall, -1);
    EXPECT_EQ(map2dSelectedWall, -1);
    EXPECT_EQ(map2dFirstWallHighlight, 0);
    EXPECT_EQ(map2dHighlightPoint, -1);
    EXPECT_EQ(map2dHighlightOwner, -1);
    if (FILE *mark = fopen(getenv(kChildEnv), "w")) {
        fputs(HasFailure() ? "failed" : "ran", mark);
        fclose(mark);
    }
}

TEST(StartUpValues, LinesTargetsAndTheMapViewStartAsTheyShould)
{
    TempDir           dir;
    std::string const mark = dir.path() + "/mark";
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, kChildEnv, strlen(kChildEnv)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kChildEnv) + "=" + mark);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=StartUpValuesChild.AsTheProgramStarts";
    char        self[] = "/proc/self/exe";
    char       *argv[] = {self, filter.data(), nullptr};
    pid_t       pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char  text[16] = {};
    FILE *in = fopen(mark.c_str(), "r");
    ASSERT_NE(in, nullptr) << "the child did not run";
    EXPECT_NE(fgets(text, sizeof text, in), nullptr);
    fclose(in);
    EXPECT_STREQ(text, "ran");
}

}  // namespace
