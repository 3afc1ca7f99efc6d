// shell_fixture.h: a fresh console with the game's commands and cvars, a private current
// folder for the files the game writes, and the game's settings back at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "capture.h"
#include "config.h"
#include "control.h"
#include "gamecommands.h"
#include "gameconsole.h"
#include "gamefuncs.h"
#include "gamecvars.h"
#include "levelstate.h"
#include "ini.h"
#include "osd.h"
#include "tempdir.h"
#include "vfs.h"
#include "video.h"

class ShellTest : public testing::Test {
protected:
    static int32_t fakeDesktop(int32_t *width, int32_t *height)
    {
        *width = 1920;
        *height = 1080;
        return 0;
    }

    void SetUp() override
    {
        char *cwd = getcwd(nullptr, 0);
        oldFolder_ = cwd ? cwd : "/";
        free(cwd);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);

        OSD_Cleanup();
        OSD_Init();
        OSD_ResizeDisplay(968, 480);   // 120 columns: bind lines stay on one line
        InitGameFunctionHash();
        configDesktopSize = fakeDesktop;
        SetConfigCommandLine(nullptr);
        gameModDir = "/";
        CONTROL_ClearAssignments();
        SetConfigDefaults();
        bConfigRead = 0;
        console_RegisterCommands();
    }

    void TearDown() override
    {
        if (configDoc >= 0) iniFree(configDoc);
        configDoc = -1;
        CONTROL_ClearAllBinds();
        OSD_Cleanup();
        configDesktopSize = videoGetDesktopSize;
        gameModDir = "/";
        nNextLevel = -1;
        nCurrentLevel = 0;
        bNetGame = bMenuDemo = 0;
        ASSERT_EQ(chdir(oldFolder_.c_str()), 0);
    }

    // What a console line prints.
    static std::string run(const std::string &line)
    {
        return captureStdout([&] { OSD_Dispatch(line.c_str()); });
    }

    // Everything on the console, oldest line first (output capture itself writes a file,
    // which a test of failing writes cannot use).
    static std::string consoleText(void)
    {
        std::string out;
        for (int32_t k = osd->lines - 1; k >= 0; k--) {
            std::string line(osd->text + k * osd->cols, size_t(osd->cols));
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + "\n";
        }
        return out;
    }

    TempDir     dir_;
    std::string oldFolder_;
};
