// startup_test.cpp: the video-mode fall-back walk against a stub that accepts chosen modes,
// and the fatal endings with their exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "startup.h"

namespace {

struct Attempt {
    int32_t fullscreen, width, height, bpp;
    bool    operator==(const Attempt &o) const
    {
        return fullscreen == o.fullscreen && width == o.width && height == o.height && bpp == o.bpp;
    }
};

std::vector<Attempt> attempts;
std::vector<Attempt> accepted;

int32_t stubSetMode(int32_t fs, int32_t w, int32_t h, int32_t bpp)
{
    attempts.push_back({fs, w, h, bpp});
    for (const Attempt &a : accepted)
        if (a == Attempt{fs, w, h, bpp}) return 0;
    return -1;
}

void PrintTo(const Attempt &a, std::ostream *os) { *os << a.fullscreen << ":" << a.width << "x" << a.height << "x" << a.bpp; }

TEST(Startup, VideoModeFallbackWalk)
{
    const VideoMode kModes[] = {{320, 200, 8, 0}, {640, 480, 8, 0}, {800, 600, 8, 0}, {1024, 768, 8, 0}};
    struct Case {
        const char          *name;
        VideoSettings        cfg;
        int32_t              count;
        std::vector<Attempt> accept;
        int32_t              result;
        VideoSettings        want;
        std::vector<Attempt> tried;
    };
    const Case kCases[] = {
        {"configured mode works", {1, 800, 600, 8}, 4, {{1, 800, 600, 8}}, 0, {1, 800, 600, 8}, {{1, 800, 600, 8}}},
        {"walk from the configured size", {1, 640, 480, 8}, 4, {{0, 1024, 768, 8}}, 0, {1, 1024, 768, 8},
         {{1, 640, 480, 8}, {0, 640, 480, 8}, {0, 800, 600, 8}, {0, 1024, 768, 8}}},
        {"size not listed walks the whole list", {0, 999, 999, 8}, 4, {{0, 320, 200, 8}}, 0, {0, 320, 200, 8},
         {{0, 999, 999, 8}, {0, 320, 200, 8}}},
        {"deeper depth, then 8 bits", {0, 800, 600, 32}, 4, {{0, 800, 600, 8}}, 0, {0, 800, 600, 8},
         {{0, 800, 600, 32}, {0, 800, 600, 32}, {0, 1024, 768, 32}, {0, 800, 600, 8}}},
        {"nothing works", {0, 800, 600, 8}, 4, {}, -1, {0, 800, 600, 8},
         {{0, 800, 600, 8}, {0, 800, 600, 8}, {0, 1024, 768, 8}}},
        {"empty list", {1, 640, 480, 8}, 0, {}, -1, {1, 640, 480, 8}, {{1, 640, 480, 8}}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        attempts.clear();
        accepted = c.accept;
        VideoSettings cfg = c.cfg;
        std::string   log = captureLogText([&] { EXPECT_EQ(SetModeWithFallback(&cfg, kModes, c.count, stubSetMode), c.result); });
        EXPECT_EQ(attempts, c.tried);
        EXPECT_EQ(cfg.fullscreen, c.want.fullscreen);
        EXPECT_EQ(cfg.width, c.want.width);
        EXPECT_EQ(cfg.height, c.want.height);
        EXPECT_EQ(cfg.bpp, c.want.bpp);
        size_t failures = 0;
        for (size_t p = log.find("Trying next mode...\n"); p != std::string::npos; p = log.find("Trying next mode...\n", p + 1))
            failures++;
        EXPECT_EQ(failures, c.tried.size() - (c.result == 0 ? 1 : 0)) << log;
    }
    attempts.clear();
    accepted = {};
    VideoSettings cfg = {1, 640, 480, 8};
    const std::string log = captureLogText([&] { SetModeWithFallback(&cfg, kModes, 4, stubSetMode); });
    EXPECT_NE(log.find("Failure setting video mode 640x480x8 fullscreen! Trying next mode...\n"), std::string::npos);
    EXPECT_NE(log.find("Failure setting video mode 1024x768x8 windowed! Trying next mode...\n"), std::string::npos);
}

std::string formatted(int32_t size, const char *format, ...)
{
    std::vector<char> out(static_cast<size_t>(size));
    va_list           args;
    va_start(args, format);
    FormatErrorMessage(out.data(), size, format, args);
    va_end(args);
    return out.data();
}

TEST(Startup, ErrorMessagesAreBounded)
{
    EXPECT_EQ(formatted(64, "Failed loading %s.", "art"), "Failed loading art.");
    const std::string longer = formatted(16, "%s", std::string(300, 'x').c_str());
    EXPECT_EQ(longer, std::string(12, 'x') + "...");
}

TEST(StartupDeathTest, FatalEndingsHaveTheirStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithError("Failed loading art."), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "");
    EXPECT_EXIT(ExitWithError(" "), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "");
    EXPECT_EXIT(ExitWithError("%s", std::string(5000, 'y').c_str()), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "");
    EXPECT_EXIT(ExitNoGameData("/home/x/.local/share/dozaduzor"), testing::ExitedWithCode(EXIT_STATUS_NO_DATA),
                "No game data was found.*\n.*/home/x/.local/share/dozaduzor");
}

}   // namespace
