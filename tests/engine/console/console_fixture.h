// console_fixture.h: a fresh console for each test, 60 columns wide, with helpers that
// run command lines and read back what they printed and what the screen shows.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "osd.h"

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        OSD_Cleanup();
        OSD_Init();
        OSD_ResizeDisplay(488, 480);  // 60 columns
    }
    void TearDown() override { OSD_Cleanup(); }

    // What a command line prints to standard output.
    static std::string run(const std::string &line)
    {
        return captureStdout([&] { OSD_Dispatch(line.c_str()); });
    }
    static std::string printed(const std::function<void()> &fn) { return captureStdout(fn); }

    // Screen line k (0 the newest) without its trailing blanks.
    static std::string screenLine(int32_t k)
    {
        std::string s(osd->text + k * osd->cols, size_t(osd->cols));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static uint8_t colourAt(int32_t k, int32_t column) { return osd->fmt[k * osd->cols + column]; }
};
