// gamedata_test.cpp: scanning synthetic group files against descriptions, the checksum
// cache across runs, dependency pruning and cycles, and names from data kept inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>
#include <zlib.h>

#include "capture.h"
#include "crc32.h"
#include "config.h"
#include "filetraps.h"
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

// The checksum cache is the player's own: another user's, in a folder others can write too,
// is not used (here it would give the group a checksum it does not have) nor written over: the
// group files are checksummed again. As that costs the player nothing but time, it is one log
// line, and nothing on standard error.
TEST(GameData, AnotherUsersCacheIsNotTrusted)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    Scratch s;
    const std::string data = "synthetic group payload " + std::string(70000, 'x');
    Scratch::write("mine.grp", data);
    Scratch::write("mine.grpinfo", describe("Mine", data, "0"));
    captureLogText(ScanGameData);
    std::string cache = Scratch::read("grpfiles.cache");
    const std::string crc = std::to_string(int32_t(crcOf(data)));
    ASSERT_NE(cache.find(crc), std::string::npos) << cache;
    cache.replace(cache.find(crc), crc.size(), "12345");
    Scratch::write("grpfiles.cache", cache);
    struct stat st {};
    ASSERT_EQ(stat("mine.grp", &st), 0);
    ASSERT_EQ(chown("grpfiles.cache", 1001, 1001), 0);
    ASSERT_EQ(chmod(s.path.c_str(), 0777), 0);
    std::string       log;
    const std::string err = captureStderr([&] { log = captureLogText(ScanGameData); });
    EXPECT_EQ(foundNames(), std::vector<std::string>{"mine.grp"}) << log;
    EXPECT_EQ(count(log, " Checksumming mine.grp"), 1u) << log;
    EXPECT_EQ(count(log, s.path.string() + "/grpfiles.cache is not used: it is user 1001's file in " + s.path.string() +
                             ", a folder everyone may write, where anyone could have put it. The game "
                             "data is checksummed again, and the file is left as it is.\n"),
              1u)
        << log;
    EXPECT_EQ(count(log, "grpfiles.cache"), 1u) << log;
    EXPECT_EQ(count(err, "grpfiles.cache"), 0u) << err;
    EXPECT_EQ(Scratch::read("grpfiles.cache"), cache);
    ASSERT_EQ(stat("grpfiles.cache", &st), 0);
    EXPECT_EQ(st.st_uid, 1001u);
}

// Scanned and mounted as user 65534 in a folder everyone may write: another user's group file,
// description and autoload folder there are passed over, said once and no problem of the game
// data (nor "not found"); the user's own description that cannot be opened is named with the
// reason, as other unusable data files are.
TEST(GameData, RefusedAndUnreadableFilesAreSaidOnceWithTheRightReason)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kUser = kPlayerUid, kOther = kOtherUid;
    Scratch s;
    const std::string data = "synthetic group payload", theirs = "their group payload";
    Scratch::write("mine.grp", data);
    Scratch::write("mine.grpinfo", describe("Mine", data, "0"));
    Scratch::write("locked.grpinfo", describe("Locked", data, "0"));
    Scratch::write("other.grp", theirs);
    Scratch::write("other.grpinfo", describe("Other", theirs, "0"));
    fs::create_directories("autoload");
    Scratch::write("autoload/x.grp", theirs);
    for (const char *name : {"mine.grp", "mine.grpinfo", "locked.grpinfo"}) ASSERT_EQ(chown(name, kUser, kUser), 0);
    for (const char *name : {"other.grp", "other.grpinfo", "autoload", "autoload/x.grp"})
        ASSERT_EQ(chown(name, kOther, kOther), 0);
    ASSERT_EQ(chmod("locked.grpinfo", 0), 0);
    ASSERT_EQ(chown(s.path.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(s.path.c_str(), 01777), 0);
    std::string log, err;
    bool        dropped;
    {
        dropped = setegid(kUser) == 0 && seteuid(kUser) == 0;
        if (dropped)
            err = captureStderr([&] {
                log = captureLogText([] {
                    ScanGameData();
                    chosenGroup = -1;   // no data set chosen: the main data file is looked for by name
                    LoadMainDataFile("other.grp");
                    LoadGroupsInDirectory("autoload");
                    LoadGameGroups(0, "", "/", {"other.grp"});
                });
            });
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(foundNames(), std::vector<std::string>{"mine.grp"}) << log;
    EXPECT_EQ(gameDataProblems, std::vector<std::string>{"locked.grpinfo: cannot be opened: Permission denied"}) << log;
    EXPECT_EQ(count(log, "Skipping \"locked.grpinfo\": cannot be opened: Permission denied\n"), 1u) << log;
    for (const char *name : {"other.grp", "other.grpinfo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(count(log, std::string("Skipping \"") + name), 0u) << log;
        EXPECT_EQ(count(err, s.path.string() + "/" + name + " is not read: it is user 1001's file in " +
                                 s.path.string() + ", a folder everyone may write, where anyone could have put it. To "
                                 "use it, copy it into a folder of your own and start the game there.\n"),
                  1u)
            << err;
    }
    // Their folder is not listed, nor entered for what it holds: said once, for the folder.
    EXPECT_EQ(count(err, s.path.string() + "/autoload is not read: it is user 1001's folder in " + s.path.string() +
                             ", a folder everyone may write, where anyone could have put it, so nothing in it is read."),
              1u)
        << err;
    EXPECT_EQ(count(err, " is not read: "), 3u) << err;
    for (const char *line : {"Could not", "could not use main data file \"other", "could not find main data file \"other"})
        EXPECT_EQ(count(log, line), 0u) << line << "\n" << log;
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
    EXPECT_EQ(gameDataProblems, std::vector<std::string>{"cycle.grpinfo: its data sets depend on each other in a circle"});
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
    // The configuration's cap, which the settings file is read with: a larger size would be
    // written there and cut back at every later start.
    EXPECT_EQ(gameDefCacheSize, kMaxConfigCacheSize);
    EXPECT_EQ(gameDefNoAutoload, 1);
    gameDefNoAutoload = 0;
}

}   // namespace

namespace {

// The DEF pass's includes, by the rule the engine's reader keeps: a file being read is not
// included again, nesting stops 16 files below the main one, and one pass opens at most
// 1024 included files. Each file mounts one group, so the mounts count the files read. A
// refusal that repeats is one log line with its count.
TEST(GameData, DefIncludesAreBoundedAndRefusalsLoggedOnce)
{
    struct Case {
        const char                                       *what;
        std::vector<std::pair<std::string, std::string>> files;   // the first is the main file
        size_t                                            mounts;
        std::vector<std::string>                          lines;   // every refusal line, in order
    };
    auto chain = [](int32_t n, int32_t includes) {
        std::vector<std::pair<std::string, std::string>> f;
        for (int32_t i = 0; i < n; i++) {
            std::string text = "loadgrp \"g" + std::to_string(i) + ".grp\"\n";
            for (int32_t k = 0; k < includes && i + 1 < n; k++) text += "include \"f" + std::to_string(i + 1) + ".def\"\n";
            f.push_back({"f" + std::to_string(i) + ".def", text});
        }
        return f;
    };
    const Case kCases[] = {
        {"a file that includes itself twice",
         {{"self.def", "include \"self.def\"\nloadgrp \"one.grp\"\ninclude \"self.def\"\n"}},
         1,
         {"Not including \"self.def\": it is already being read (2 times)"}},
        {"two files that include each other twice",
         {{"a.def", "include \"b.def\" include \"b.def\" loadgrp \"a.grp\""},
          {"b.def", "include \"a.def\" include \"a.def\" loadgrp \"b.grp\""}},
         3,   // a once, b twice
         {"Not including \"a.def\": it is already being read (4 times)"}},
        {"a chain of twenty files", chain(20, 1), 17, {"Not including \"f17.def\": includes nested too deep"}},
        // Each file read twice by the one before: 4095 reads unbounded.
        {"a chain of twelve files each included twice", chain(12, 2), 1025, {}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        for (const auto &[name, text] : c.files) Scratch::write(name, text);
        static size_t mounts;
        mounts        = 0;
        gameDataMount = [](const char *) {
            mounts++;
            return 0;
        };
        const std::string main = c.files[0].first;
        const std::string log  = captureLogText([&] { LoadGameDefs(main.c_str(), 1); });
        EXPECT_EQ(mounts, c.mounts);
        std::vector<std::string> lines;
        for (size_t p = log.find("Not including"); p != std::string::npos; p = log.find("Not including", p + 1))
            lines.push_back(log.substr(p, log.find('\n', p) - p));
        if (c.lines.empty()) {
            // Past the bound: a line per refused file, never the same line twice.
            ASSERT_FALSE(lines.empty()) << log;
            for (const std::string &l : lines) EXPECT_NE(l.find(".def\": too many files included"), std::string::npos) << l;
            EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << log;
        } else {
            EXPECT_EQ(lines, c.lines) << log;
        }
        // A second pass starts afresh.
        mounts = 0;
        captureLogText([&] { LoadGameDefs(main.c_str(), 1); });
        EXPECT_EQ(mounts, c.mounts);
    }
}

// Pipes named like data are skipped, never opened: opening one would wait for a writer for
// ever. The scan runs on a thread; past the deadline a writer is opened to let it go.
TEST(GameData, PipesAreSkippedWithALogLine)
{
    Scratch s;
    const std::string data = "a regular group payload";
    Scratch::write("real.grp", data);
    Scratch::write("real.grpinfo", describe("Real", data, "0"));
    ASSERT_EQ(mkfifo("pipe.grp", 0644), 0);
    ASSERT_EQ(mkfifo("pipe.grpinfo", 0644), 0);
    fs::create_directories("autoload");
    ASSERT_EQ(mkfifo("autoload/piped.zip", 0644), 0);
    static std::vector<std::string> mounted;
    mounted.clear();
    gameDataMount = [](const char *name) {
        mounted.push_back(name);
        return 0;
    };
    std::string       log;
    std::atomic<bool> finished{false};
    std::thread scan([&] {
        log = captureLogText([] {
            ScanGameData();
            LoadGroupsInDirectory("autoload");
        });
        finished = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool done = finished;
    // A scan that opens a pipe may open it again after one writer has come and gone: writers
    // are opened until it is through, so the fault fails the test instead of hanging it.
    while (!finished) {
        for (const char *p : {"pipe.grp", "pipe.grpinfo", "autoload/piped.zip"}) {
            const int fd = open(p, O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    scan.join();
    ASSERT_TRUE(done) << "the scan waited on a pipe";
    EXPECT_EQ(foundNames(), std::vector<std::string>{"real.grp"});
    for (const char *name : {"pipe.grp\": not a regular file", "pipe.grpinfo\": not a regular file",
                             "autoload/piped.zip\": not a regular file"})
        EXPECT_EQ(count(log, name), 1u) << name << "\n" << log;
    EXPECT_EQ(count(log, "Checksumming pipe"), 0u) << log;
    EXPECT_TRUE(mounted.empty());
    EXPECT_EQ(Scratch::read("grpfiles.cache").find("pipe"), std::string::npos);
}

// Files that are there but cannot be used are named with the reason, one line each, the
// mount's reason replacing the scan's guess for the same file.
TEST(GameData, UnusableFilesAreNamedWithTheirReasons)
{
    Scratch s;
    std::string cut = "Quennadrovix";
    const int32_t claimed = 4000;
    cut.append(reinterpret_cast<const char *>(&claimed), 4);
    cut.append(40, 'c');
    const std::string noise(200, 'n'), unknown = "thirteen byte";
    Scratch::write("STUFF.DAT", cut);
    Scratch::write("noise.grp", noise);
    Scratch::write("other.ssi", unknown);
    Scratch::write("binary.grpinfo", std::string("grpinfo {\0 crc 1 }", 18));
    Scratch::write("words.grpinfo", "nothing here describes a data set\n");
    Scratch::write("orphan.grpinfo", describe("Orphan", noise, "0x12345678"));
    std::string log = captureLogText([] {
        SelectMainDataFile();
        LoadGameGroups(0, "", "/", {"noise.grp", "missing.grp"});
    });
    char crc[16];
    snprintf(crc, sizeof crc, "%08X", crcOf(unknown));
    std::vector<std::string> want = {
        "binary.grpinfo: not a text description",
        "words.grpinfo: holds no grpinfo block",
        "other.ssi: not a known game data set (13 bytes, CRC-32 " + std::string(crc) + ")",
        "STUFF.DAT: damaged: its directory does not fit the file",
        "noise.grp: not a group file",
    };
    std::vector<std::string> got = gameDataProblems;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // noise.grp matched the orphan description, which needs a data set that is absent; its
    // line is then the mount's refusal.
    EXPECT_EQ(got, want) << log;
    EXPECT_NE(log.find("Warning: could not use main data file \"STUFF.DAT\": damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not find file \"missing.grp\"."), std::string::npos) << log;
    EXPECT_EQ(log.find("could not find main data file"), std::string::npos) << log;
}

}  // namespace
