// gamedata_test.cpp: scanning synthetic group files against descriptions, the checksum
// cache across runs, dependency pruning and cycles, and names from data kept inside.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>
#include <zlib.h>

#include "capture.h"
#include "crc32.h"
#include "gamedata.h"

namespace {

namespace fs = std::filesystem;

// Enters a private folder for the test and leaves it afterwards.
struct Scratch {
    fs::path path, saved;
    int32_t (*savedMount)(const char *) = gameDataMount;
    Scratch()
    {
        crc32Init();
        saved = fs::current_path();
        char tmpl[] = "/tmp/dzgamedata.XXXXXX";
        path = mkdtemp(tmpl);
        fs::current_path(path);
    }
    ~Scratch()
    {
        gameDataMount = savedMount;
        fs::current_path(saved);
        fs::remove_all(path);
    }
    static void write(const std::string &name, const std::string &text)
    {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string read(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

uint32_t crcOf(const std::string &bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
}

std::string describe(const char *name, const std::string &bytes, const char *dependency)
{
    char block[256];
    snprintf(block, sizeof block, "grpinfo { name \"%s\" crc 0x%08X size %zu flags 2 dependency %s }\n", name,
             crcOf(bytes), bytes.size(), dependency);
    return block;
}

std::vector<std::string> foundNames()
{
    std::vector<std::string> names;
    for (const FoundGroup &g : foundGroups) names.push_back(g.name);
    return names;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

TEST(GameData, ScanUsesTheCacheUntilAFileChanges)
{
    Scratch s;
    const std::string data = "synthetic group payload " + std::string(70000, 'x');
    Scratch::write("mine.grp", data);
    Scratch::write("other.dat", "not game data");
    Scratch::write("mine.grpinfo", describe("Mine", data, "0"));

    std::string log = captureLogText(ScanGameData);
    EXPECT_EQ(count(log, " Checksumming"), 2u) << log;
    ASSERT_EQ(foundNames(), std::vector<std::string>{"mine.grp"});
    EXPECT_EQ(grpInfoList[size_t(foundGroups[0].info)].flags, 2);
    const std::string cache = Scratch::read("grpfiles.cache");
    char want[128];
    snprintf(want, sizeof want, "\"mine.grp\" %zu ", data.size());
    EXPECT_NE(cache.find(want), std::string::npos) << cache;
    EXPECT_NE(cache.find(std::to_string(int32_t(crcOf(data))) + "\n"), std::string::npos) << cache;

    log = captureLogText(ScanGameData);
    EXPECT_EQ(count(log, " Checksumming"), 0u) << log;
    EXPECT_EQ(foundNames(), std::vector<std::string>{"mine.grp"});
    EXPECT_EQ(Scratch::read("grpfiles.cache"), cache);
    EXPECT_FALSE(fs::exists("grpfiles.cache.tmp"));

    // Same size, another time stamp: read again.
    struct utimbuf times = {1000000, 1000000};
    ASSERT_EQ(utime("mine.grp", &times), 0);
    log = captureLogText(ScanGameData);
    EXPECT_EQ(count(log, " Checksumming mine.grp"), 1u) << log;
    EXPECT_EQ(count(log, " Checksumming"), 1u) << log;
    EXPECT_EQ(foundNames(), std::vector<std::string>{"mine.grp"});
}

TEST(GameData, DamagedCacheLinesAreSkipped)
{
    const std::string text = "\"good.grp\" 10 20 -30\n"
                             "\"unterminated 1 2 3\n"
                             "\"big.grp\" 99999999999 1 2\n"
                             "\"\" 1 2 3\n"
                             "no quotes 1 2 3\n"
                             "\"short.grp\" 1 2\n"
                             "\"junk.grp\" 1 2 3x\n"
                             "\"crlf.grp\" 4 5 6\r\n"
                             "\"last.grp\" -2147483648 2147483647 0";
    std::vector<GrpCacheEntry> got;
    ParseGrpCache(text.data(), text.size(), &got);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "good.grp");
    EXPECT_EQ(got[0].crc, -30);
    EXPECT_EQ(got[1].name, "crlf.grp");
    EXPECT_EQ(got[2].size, INT32_MIN);
    EXPECT_EQ(got[2].mtime, INT32_MAX);
}

TEST(GameData, MissingDependenciesAreDropped)
{
    Scratch s;
    const std::string base = "base data", addon = "addon data", orphan = "orphan data", loose = "loose data";
    Scratch::write("base.grp", base);
    Scratch::write("addon.grp", addon);
    Scratch::write("orphan.grp", orphan);
    Scratch::write("loose.grp", loose);
    char dep[32];
    snprintf(dep, sizeof dep, "0x%08X", crcOf(base));
    Scratch::write("set.grpinfo", describe("Base", base, "0") + describe("Addon", addon, dep) +
                                      describe("Orphan", orphan, "0x12345678") +
                                      // no dependency key: needs the built-in edition, absent here
                                      "grpinfo { name \"Loose\" crc " + std::to_string(int32_t(crcOf(loose))) +
                                      " size " + std::to_string(loose.size()) + " }\n");
    captureLogText(ScanGameData);
    std::vector<std::string> names = foundNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"addon.grp", "base.grp"}));
}

TEST(GameData, DependencyCycleEnds)
{
    Scratch s;
    const std::string a = "first of a cycle", b = "second of a cycle";
    Scratch::write("a.grp", a);
    Scratch::write("b.grp", b);
    char da[32], db[32];
    snprintf(da, sizeof da, "0x%08X", crcOf(b));
    snprintf(db, sizeof db, "0x%08X", crcOf(a));
    Scratch::write("cycle.grpinfo", describe("A", a, da) + describe("B", b, db));
    std::vector<std::string> mounted;
    static std::vector<std::string> *sink;
    sink = &mounted;
    gameDataMount = [](const char *name) { sink->push_back(name); return 0; };
    mainDataName = "A.GRP";
    captureLogText([] {
        SelectMainDataFile();
        ASSERT_GE(chosenGroup, 0);
        EXPECT_EQ(foundGroups[size_t(chosenGroup)].name, "a.grp");
        EXPECT_EQ(LoadGroupWithDependencies(chosenGroup), 0);
    });
    EXPECT_EQ(mounted, (std::vector<std::string>{"b.grp", "a.grp"}));
    mainDataName.clear();
}

TEST(GameData, DefTokensKeepNamesInside)
{
    struct Case { const char *name; int32_t want; };
    const Case kCases[] = {{"mods/x.grp", 1}, {"x.grp", 1}, {"../x.grp", 0}, {"a/../../x", 0},
                           {"/etc/x", 0},     {"a\\..\\x", 0}, {"..a/b..", 1}, {"", 0}};
    for (const Case &c : kCases) EXPECT_EQ(DataNameIsContained(c.name), c.want) << c.name;

    Scratch s;
    std::vector<std::string> mounted;
    static std::vector<std::string> *sink;
    sink = &mounted;
    gameDataMount = [](const char *name) { sink->push_back(name); return 0; };
    Scratch::write("self.def", "include self.def\nloadgrp \"inside.grp\" loadgrp \"../outside.grp\"\n"
                               "cachesize 99999999 noautoload globalgameflags 3 renamefile\n");
    gameDefCacheSize = 0;
    captureLogText([] { LoadGameDefs("self.def", 1); });
    // The self-include repeats the file a bounded number of times.
    ASSERT_FALSE(mounted.empty());
    for (const std::string &m : mounted) EXPECT_EQ(m, "inside.grp");
    EXPECT_EQ(gameDefCacheSize, (INT32_MAX / 1024) * 1024);
    EXPECT_EQ(gameDefNoAutoload, 1);
    gameDefNoAutoload = 0;
}

}   // namespace
