// leavegame_test.cpp: where the command line's demo recording goes, and leaving the game
// with a recording open: the file is closed with what was written and the status is 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demofile.h"
#include "startup.h"
#include "tempdir.h"

namespace {

TEST(LeaveGame, DemoRecordPath)
{
    const struct {
        const char *mod, *want;
    } kRows[] = {{"/", "DATA.VCR"}, {"", "DATA.VCR"}, {"/abs/mod", "DATA.VCR"}, {"mymod", "mymod/DATA.VCR"}};
    for (const auto &r : kRows) EXPECT_EQ(DemoRecordPath(r.mod), r.want) << r.mod;
}

TEST(LeaveGameDeathTest, ClosesTheRecordingAndQuits)
{
    // Forked without a new start, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EXIT(
        {
            OpenDemoFiles(1, 0, "/");
            if (!bDemoRecording || !demoRecordFile) _exit(7);
            fputs("recorded", demoRecordFile);
            LeaveGame();
        },
        testing::ExitedWithCode(0), "");
    std::filesystem::current_path(saved);
    EXPECT_EQ(readFileText(dir.file("DATA.VCR")), "recorded");
}

}  // namespace
