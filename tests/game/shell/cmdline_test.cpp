// cmdline_test.cpp: the command line as one table of argument lists and the state they leave.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmdline.h"

namespace {

// One row of the table: a label for failures, the arguments that follow the program name, and a
// function that sets, on a default-constructed CommandLine, only the fields the parse should
// change, so every other field is expected to keep its default.
struct Case {
    const char                              *name;
    std::vector<const char *>                args;
    std::function<void(CommandLine &)>       want;   // applied to a fresh CommandLine
};

// Compares each field with its own EXPECT_EQ, so a row reports every field that differs instead of
// stopping at the first. SCOPED_TRACE tags each failure with the row's name. A field added to
// CommandLine but not listed here is not checked.
void expectSame(const CommandLine &got, const CommandLine &want, const char *name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(got.bUseCwd, want.bUseCwd);
    EXPECT_EQ(got.bNoCreatures, want.bNoCreatures);
    EXPECT_EQ(got.bNoSound, want.bNoSound);
    EXPECT_EQ(got.wantRecord, want.wantRecord);
    EXPECT_EQ(got.wantPlayback, want.wantPlayback);
    EXPECT_EQ(got.bNetGame, want.bNetGame);
    EXPECT_EQ(got.bSerialLink, want.bSerialLink);
    EXPECT_EQ(got.bModem, want.bModem);
    EXPECT_EQ(got.nPlayerCount, want.nPlayerCount);
    EXPECT_EQ(got.bShowIntro, want.bShowIntro);
    EXPECT_EQ(got.bSetup, want.bSetup);
    EXPECT_EQ(got.bNoSetup, want.bNoSetup);
    EXPECT_EQ(got.bNoAutoload, want.bNoAutoload);
    EXPECT_EQ(got.nCacheSize, want.nCacheSize);
    EXPECT_EQ(got.nStartLevel, want.nStartLevel);
    EXPECT_EQ(got.nNextLevel, want.nNextLevel);
    EXPECT_EQ(got.nTimeLimit, want.nTimeLimit);
    EXPECT_EQ(got.bStatusLayout, want.bStatusLayout);
    EXPECT_EQ(got.showUsage, want.showUsage);
    EXPECT_EQ(got.defFile, want.defFile);
    EXPECT_EQ(got.searchDirs, want.searchDirs);
    EXPECT_EQ(got.groupFiles, want.groupFiles);
    // log and told are compared as whole vectors, so the count and order of lines matter. In these
    // rows, told gets the notices about ignored plain words, and log gets the level, cache-size,
    // autoload and refused-value lines.
    EXPECT_EQ(got.log, want.log);
    EXPECT_EQ(got.told, want.told);
}

using V = std::vector<std::string>;

// A 304-character name that already ends in .grp, so -g must keep it whole and not add a second
// suffix. It is defined before kCases at namespace scope, so the c_str() pointer stored in the
// table is valid for every run of the table.
const std::string kLongName = std::string(300, 'a') + ".grp";

// Worked limits from the rows: -cachesize 2048 gives 2048*1024 = 2097152 bytes, and 2097151*1024 =
// 2147482624 still fits in int32_t. Each -t unit is 1800 (-t10 gives 18000). 1193046*1800 =
// 2147482800 fits in int32_t, but 1193047*1800 = 2147484600 passes INT32_MAX, so that row is
// logged as invalid and the limit stays 0.
const Case kCases[] = {
    {"nothing", {}, [](CommandLine &) {}},
    // Ignored, as by the game this follows, but said once each, with the options that take a file.
    {"plain words are ignored and said", {"ruins.grp", "quick", "ruins.grp"},
     [](CommandLine &c) {
         // "ruins.grp" appears twice in the arguments but only once here, so a repeated plain word
         // is reported a single time. "quick" without a dash also counts as a plain word.
         c.told = V{"\"ruins.grp\" is ignored: to add game data, name it with -g; a definitions file, with -h.\n",
                    "\"quick\" is ignored: to add game data, name it with -g; a definitions file, with -h.\n"};
     }},
    {"a file after an option that takes it is not ignored", {"-g", "ruins", "-h", "alt.def", "-j", "mods"},
     [](CommandLine &c) {
         // "ruins" gets .grp added. "mods" is relative, so it is joined to the start folder
         // "/start/" passed at the call below. The -h name is kept exactly as given.
         c.groupFiles = V{"ruins.grp"};
         c.defFile    = "alt.def";
         c.searchDirs = V{"/start/mods"};
     }},
    {"-mh takes its file, both ignored", {"-mh", "more.def", "-mh", "-quick"}, [](CommandLine &c) { c.bShowIntro = 0; }},
    {"help spellings", {"-?", "-HELP", "--help"}, [](CommandLine &c) { c.showUsage = 3; }},
    {"case is ignored", {"-Quick", "-NOSOUND", "-NoCreatures"},
     [](CommandLine &c) { c.bShowIntro = 0; c.bNoSound = 1; c.bNoCreatures = 1; }},
    {"-QUICK", {"-QUICK"}, [](CommandLine &c) { c.bShowIntro = 0; }},
    {"record then playback records", {"-record", "-playback"}, [](CommandLine &c) { c.wantRecord = 1; }},
    {"playback then record plays back", {"-playback", "-record"},
     [](CommandLine &c) { c.wantPlayback = 1; c.bShowIntro = 0; }},
    {"-nullmodem counts as -null", {"-nullmodem"},
     [](CommandLine &c) { c.bSerialLink = 1; c.bNetGame = 1; c.nPlayerCount = 2; c.bShowIntro = 0; c.nStartLevel = 1; }},
    {"-modem", {"-modem"},
     [](CommandLine &c) { c.bModem = 1; c.bSerialLink = 1; c.bNetGame = 1; c.nPlayerCount = 2; c.bShowIntro = 0; c.nStartLevel = 1; }},
    {"a level before -null is kept", {"-7", "-null"},
     [](CommandLine &c) {
         // -null on its own sets the start level to 1, as the -nullmodem row shows. Here the level
         // 7 set earlier stays, for both nStartLevel and nNextLevel.
         c.nStartLevel = 7; c.nNextLevel = 7; c.bShowIntro = 0; c.bSerialLink = 1; c.bNetGame = 1; c.nPlayerCount = 2;
         c.log = V{"Jumping to level 7...\n"};
     }},
    {"-network", {"-modem", "-network"},
     [](CommandLine &c) { c.bNetGame = -1; c.nStartLevel = 1; c.nPlayerCount = 2; c.bShowIntro = 0; }},
    {"setup and nosetup", {"-setup", "-nosetup"}, [](CommandLine &c) { c.bNoSetup = 1; }},
    {"nosetup then setup", {"-nosetup", "-setup"}, [](CommandLine &c) { c.bNoSetup = 1; c.bSetup = 1; }},
    {"noautoload", {"-noautoload"}, [](CommandLine &c) { c.bNoAutoload = 1; c.log = V{"Autoload disabled\n"}; }},
    {"cachesize", {"-cachesize", "2048"},
     [](CommandLine &c) { c.nCacheSize = 2048 * 1024; c.log = V{"Cache size: 2048kB\n"}; }},
    {"cachesize last ends parsing", {"-quick", "-cachesize"}, [](CommandLine &c) { c.bShowIntro = 0; }},
    {"cachesize zero", {"-cachesize", "0"}, [](CommandLine &c) { c.log = V{"Invalid cache size \"0\" ignored\n"}; }},
    {"cachesize negative", {"-cachesize", "-5"}, [](CommandLine &c) { c.log = V{"Invalid cache size \"-5\" ignored\n"}; }},
    {"cachesize negative past 64 bits", {"-cachesize", "-99999999999999999999"},
     [](CommandLine &c) { c.log = V{"Invalid cache size \"-99999999999999999999\" ignored\n"}; }},
    {"cachesize digits then more", {"-cachesize", "99999999999999999999k"},
     [](CommandLine &c) { c.log = V{"Invalid cache size \"99999999999999999999k\" ignored\n"}; }},
    {"cachesize not a number", {"-cachesize", "big"}, [](CommandLine &c) { c.log = V{"Invalid cache size \"big\" ignored\n"}; }},
    {"cachesize largest", {"-cachesize", "2097151"},
     [](CommandLine &c) { c.nCacheSize = 2097151 * 1024; c.log = V{"Cache size: 2097151kB\n"}; }},
    {"-g adds .grp without a dot", {"-g", "mymod", "-g", "my.mod", "-G", "x"},
     [](CommandLine &c) { c.groupFiles = V{"mymod.grp", "my.mod", "x.grp"}; }},
    // The current folder is the profile's once data is mounted: a climbing path is the start folder's.
    {"-g climbing with .. is taken from the start folder", {"-g", "../g/x.grp", "-g", "sub/y", "-g", "/abs/../z.grp"},
     [](CommandLine &c) { c.groupFiles = V{"/start/../g/x.grp", "sub/y.grp", "/abs/../z.grp"}; }},
    {"-g keeps a long name whole", {"-g", kLongName.c_str()},
     [](CommandLine &c) { c.groupFiles = V{std::string(300, 'a') + ".grp"}; }},
    {"-h names the definitions file", {"-h", "alt.def"}, [](CommandLine &c) { c.defFile = "alt.def"; }},
    {"-j made absolute", {"-j", "mods", "-j", "/abs/dir"},
     [](CommandLine &c) { c.searchDirs = V{"/start/mods", "/abs/dir"}; }},
    {"-j last ends parsing", {"-j"}, [](CommandLine &) {}},
    {"-h with more letters", {"-hud"}, [](CommandLine &c) { c.bStatusLayout = 1; }},
    {"-t10", {"-t10"}, [](CommandLine &c) { c.nTimeLimit = 18000; }},
    {"-t-3", {"-t-3"}, [](CommandLine &c) { c.nTimeLimit = 0; }},
    {"-t overflowing 32 bits", {"-t1193047"}, [](CommandLine &c) { c.log = V{"Invalid time limit \"-t1193047\" ignored\n"}; }},
    {"-t largest", {"-T1193046"}, [](CommandLine &c) { c.nTimeLimit = 1193046 * 1800; }},
    {"-5 jumps to level 5", {"-5"},
     [](CommandLine &c) { c.nNextLevel = 5; c.nStartLevel = 5; c.bShowIntro = 0; c.log = V{"Jumping to level 5...\n"}; }},
    {"level 0 and 99", {"-0", "-99"},
     [](CommandLine &c) {
         // Both ends of the accepted range are taken and each is logged in order. The later one,
         // 99, is the level that remains. The next row shows 100 is refused.
         c.nNextLevel = 99; c.nStartLevel = 99; c.bShowIntro = 0;
         c.log = V{"Jumping to level 0...\n", "Jumping to level 99...\n"};
     }},
    {"level 100 refused", {"-100"}, [](CommandLine &c) { c.log = V{"Invalid level number \"-100\" ignored\n"}; }},
    {"level 70000 refused", {"-70000"}, [](CommandLine &c) { c.log = V{"Invalid level number \"-70000\" ignored\n"}; }},
    {"ignored options", {"-usecwd", "-mh", "-nomonsters", "-zzz"}, [](CommandLine &c) { c.bUseCwd = 1; }},
};

TEST(CommandLine, Table)
{
    for (const Case &k : kCases) {
        // argv[0] is the program name, which the parser skips, so each row lists only the
        // arguments.
        std::vector<const char *> argv = {"dozaduzor"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        CommandLine got, want;
        // Every row expects 0, including rows with refused values: bad values only add a log line.
        // "/start/" is the folder that relative -j paths and climbing -g paths are joined to.
        EXPECT_EQ(ParseCommandLine(int32_t(argv.size()), argv.data(), "/start/", &got), 0);
        k.want(want);
        expectSame(got, want, k.name);
    }
}

// A cache too small for the sounds and pictures the game keeps is raised to 8 MB, with a line;
// from 8 MB to the configuration's 1 GiB the size stands (the default 96 MB among them); above
// it (from the command line or a definitions file) it is cut to 1 GiB, with a line, so the
// settings keep what is used. Every size above, however many digits it has, is cut the same way.
TEST(CommandLine, ACacheOutsideItsLimitsIsBroughtInWithALine)
{
    // One -cachesize value in kB, the byte count CacheSizeWithinLimits should return, and the full
    // text expected from the parse log followed by the limit's line.
    struct Floor {
        const char *kb;
        int32_t     want;
        const char *lines;   // what the command line and the cut together say
    };
    // Worked bounds: 8192kB*1024 = 8388608 (the floor), 98304kB = 100663296 (the default),
    // 1048576kB = 1073741824 (the ceiling). The last row also shows that a leading "+00" is
    // dropped from the logged number.
    const Floor kFloors[] = {
        {"1", 8388608, "Cache size: 1kB\nCache size of 1kB is too small for the game: using 8192kB\n"},
        {"256", 8388608, "Cache size: 256kB\nCache size of 256kB is too small for the game: using 8192kB\n"},
        {"8191", 8388608, "Cache size: 8191kB\nCache size of 8191kB is too small for the game: using 8192kB\n"},
        {"8192", 8388608, "Cache size: 8192kB\n"},
        {"98304", 100663296, "Cache size: 98304kB\n"},
        {"1048576", 1073741824, "Cache size: 1048576kB\n"},
        {"1048577", 1073741824,
         "Cache size: 1048577kB\nCache size of 1048577kB is more than the game takes: using 1048576kB\n"},
        {"2000000", 1073741824,
         "Cache size: 2000000kB\nCache size of 2000000kB is more than the game takes: using 1048576kB\n"},
        {"2097151", 1073741824,
         "Cache size: 2097151kB\nCache size of 2097151kB is more than the game takes: using 1048576kB\n"},
        {"2097152", 1073741824,
         "Cache size: 2097152kB\nCache size of 2097152kB is more than the game takes: using 1048576kB\n"},
        {"4194304", 1073741824,
         "Cache size: 4194304kB\nCache size of 4194304kB is more than the game takes: using 1048576kB\n"},
        {"9223372036854775807", 1073741824,
         "Cache size: 9223372036854775807kB\nCache size of 9223372036854775807kB is more than the game takes: using "
         "1048576kB\n"},
        {"+00123456789012345678901234567890", 1073741824,
         "Cache size: 123456789012345678901234567890kB\nCache size of 123456789012345678901234567890kB is more than the "
         "game takes: using 1048576kB\n"},
    };
    for (const Floor &f : kFloors) {
        const char *argv[] = {"dozaduzor", "-cachesize", f.kb};
        CommandLine c;
        EXPECT_EQ(ParseCommandLine(3, argv, "/start/", &c), 0);
        // line starts as "stale". Because in-range rows expect no second line,
        // CacheSizeWithinLimits must clear the string even when it keeps the size.
        std::string line = "stale", said;
        EXPECT_EQ(CacheSizeWithinLimits(c.nCacheSize, &line), f.want) << f.kb;
        // The parse's log lines are joined, then the limit's line is appended, so the expected
        // text checks both the content and the order.
        for (const std::string &l : c.log) said += l;
        EXPECT_EQ(said + line, f.lines) << f.kb;
    }
}

// The usage text with its options in aligned columns of spaces: the box shows a tab as a
// backslash. The words are the ones the program has always shown, tab-separated here.
TEST(CommandLine, UsageTextIsWholeAndLaidOutInSpaces)
{
    // Tabs separate each option from its text here, with two tabs after short options. Only the
    // words and the alignment are compared, not the tabs themselves.
    const char kWords[] =
        "Usage: pcsarnoth [files] [options]\nExample: pcsarnoth -g ruins.grp -quick -nomonsters -2\n\n"
        "Files can be of type [grp|zip|def]\n\n-cachesize #\tSet cache size in kB\n-g [file.grp]\tLoad additional "
        "game data\n-h [file.def]\tLoad an alternate definitions file\n-j [dir]\t\tAdd a directory to DOZaduzor's "
        "search list\n-mh [file.def]\tInclude an additional definitions module\n-noautoload\tDisable loading from "
        "autoload directory\n-nocreatures\tNo enemy creatures\n-nosound\tNo sound\n-record\t\tRecord demo to file "
        "data.vcr\n-playback\tPlay back a demo from file data.vcr\n-quick\t\tSkip intro splash screens and movie\n"
        "-#\t\tImmediately jump to level number specified\n-usecwd\t\tRead data and configuration from current "
        "directory\n";
    // Splits at each '\n' and drops anything after the last one, so a missing final newline would
    // lose the last line. That is checked separately below.
    const auto lines = [](const std::string &text) {
        std::vector<std::string> out;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    };
    const std::string              u    = kUsageText;
    const std::vector<std::string> want = lines(kWords), got = lines(u);
    // ASSERT rather than EXPECT, because the loop indexes got using want's indexes and would read
    // past the end if the counts differed.
    ASSERT_EQ(got.size(), want.size()) << u;
    EXPECT_EQ(u.back(), '\n');
    size_t column = 0;
    for (size_t i = 0; i < want.size(); i++) {
        // Only printable ASCII is allowed, so a tab or control character left in the output fails
        // here.
        for (char c : got[i]) EXPECT_TRUE(c >= ' ' && c <= '~') << "line " << i << ": " << got[i];
        const size_t tab = want[i].find('\t');
        // Lines with no tab (the usage line, the example, the blank lines) must match word for
        // word.
        if (tab == std::string::npos) {
            EXPECT_EQ(got[i], want[i]);
            continue;
        }
        // The option, at least two spaces, the text: every text starts in the same column.
        const std::string option = want[i].substr(0, tab), text = want[i].substr(want[i].find_first_not_of('\t', tab));
        const size_t      at     = got[i].find_first_not_of(' ', option.size());
        EXPECT_EQ(got[i].substr(0, option.size()), option) << got[i];
        EXPECT_GE(at, option.size() + 2) << got[i];
        EXPECT_EQ(got[i].substr(0, at).find_first_not_of(' ', option.size()), std::string::npos) << got[i];
        EXPECT_EQ(at == std::string::npos ? std::string() : got[i].substr(at), text);
        // The first tabbed line fixes the column and every later text must start there. The
        // longest option, "-mh [file.def]", is 14 characters, so with two spaces at least, that
        // column is 16 or more.
        if (column == 0) column = at;
        EXPECT_EQ(at, column) << got[i];
    }
}

}   // namespace
