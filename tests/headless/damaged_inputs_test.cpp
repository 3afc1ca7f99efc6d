// damaged_inputs_test.cpp: the program started on damaged and odd inputs, each in a fresh
// process with a time limit: a DEF file that includes itself, a pipe named like a group file,
// pipes where a DEF include, the group-file cache and the cvar script are read,
// save slots that are damaged or longer than their layout (loaded from the menu and from a
// running game), and data that is there but unusable, with and without a display. Each row
// states what the player must be told, and checks that nothing of theirs was lost. Runs as an
// ordinary user go through profiles that are read-only or hold another user's files, over
// several starts: the user's files kept beside the start folder's own, and carried back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "childtest.h"
#include "filetraps.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "imagefiles.h"
#include "log.h"
#include "msgbox.h"
#include "palette_files.h"
#include "quitsignal.h"

namespace {

constexpr const char *kChildTest = "DamagedInputChild.RunsTheRowItIsGiven";

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

std::vector<uint8_t> bytesOf(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// --- the inputs ----------------------------------------------------------------------------

// A slot file as the new-game screen makes it, with named slots and their records' levels.
std::string slotFile(const std::vector<std::pair<std::string, uint8_t>> &slots)
{
    std::string f(641, '\0');
    for (size_t i = 0; i < slots.size(); i++) {
        memcpy(&f[25 * i], slots[i].first.data(), slots[i].first.size());
        f[125 + 103 * i]     = char(slots[i].second);   // the level
        f[125 + 103 * i + 1] = 1;                      // the first weapon owned
        f[125 + 103 * i + 101] = 3;                    // three lives
    }
    f[640] = 15;
    return f;
}

// A slot file whose first slot holds a record no game can have saved: lives -17268.
std::string slotFileWithImpossibleLives(void)
{
    std::string f = slotFile({{"WILD", 2}, {"GOOD", 2}});
    const int16_t lives = -17268;
    memcpy(&f[125 + 101], &lives, 2);
    return f;
}

// Bytes past the slot layout that are not the game's: they must survive every save.
std::string slotTail(void)
{
    std::string t(100000, '\0');
    for (size_t i = 0; i < t.size(); i++) t[i] = char('a' + i % 23);
    return t;
}

// A group file whose directory claims more entries than the file holds.
std::string cutGroup(void)
{
    std::string g = "Quennadrovix";
    const uint32_t n = 5000;
    g.append(reinterpret_cast<const char *>(&n), 4);
    g.append(84, 'z');
    return g;
}

// A description that is not text.
std::string binaryDescription(void) { return std::string("grpinfo\0\x01\x02{ crc 1 }\xff\xfe", 19); }

// A start-up's group file cut a few bytes into its tiles, with a description that matches the
// cut file (so it is taken as the game's data): the palette whole, the tiles' header cut.
void writeCutGroup(const std::string &folder)
{
    std::vector<ContainerMember> members = startupGameFiles();
    std::stable_partition(members.begin(), members.end(), [](const ContainerMember &m) { return m.name == "palette.dat"; });
    size_t tilesAt = 16 + 16 * members.size();
    for (const ContainerMember &m : members) {
        if (m.name == "tiles000.art") break;
        tilesAt += m.data.size();
    }
    Bytes grp = grpFile(members);
    grp.resize(tilesAt + 6);
    headless::writeFileAt(folder + "/synthetic.grp", grp);
    char block[256];
    snprintf(block, sizeof block, "grpinfo { name \"Synthetic\" crc 0x%08lX size %zu flags 2 dependency 0 }\n",
             crc32(0, grp.data(), uInt(grp.size())), grp.size());
    headless::writeFileAt(folder + "/synthetic.grpinfo", bytesOf(block));
}

// The episode split in two: in data/, the main group (with its description) without `member`;
// beside it, extra.grp holding only that member, cut `keep` bytes into the member.
void writeEpisodeWithCutMember(const std::string &folder, const std::string &member, size_t keep)
{
    std::vector<ContainerMember> rest, one;
    for (ContainerMember &m : episodeMembers()) (m.name == member ? one : rest).push_back(m);
    ASSERT_EQ(one.size(), 1u) << member;
    const Bytes group = grpFile(rest);
    headless::writeFileAt(folder + "/data/synthetic.grp", group);
    headless::writeFileAt(folder + "/data/synthetic.grpinfo", bytesOf(episodeDescription(group)));
    ASSERT_LT(keep, one[0].data.size());
    headless::writeFileAt(folder + "/extra.grp", truncated(grpFile(one), 32 + keep));
}

// The sentence that names a damaged group and its cut member.
std::string cutMemberSentence(const std::string &group, const std::string &member)
{
    return "Group file \"" + group + "\" is damaged: \"" + member + "\" runs past the end of the file.";
}

// --- the rows ------------------------------------------------------------------------------

// What a row's run left behind: its folder, the exit status and what it wrote.
struct RowRun {
    std::string folder, episode;
    int         status = -1;   // the wait status; killed when the time limit ran out
    std::string output;        // standard output and error (the child's) or standard error alone (the program's)
    std::string errors;        // the child's standard error alone, for a row that keeps it apart
    std::string log;           // the log file in the state folder
    std::string messages;      // the status lines shown during play
    std::string box;           // the message box's title and text
    std::vector<GameRunTic> tics;

    std::string profile(const std::string &name) const { return headless::profileFolder(folder) + "/" + name; }
    bool        exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

struct Row {
    const char *name;
    const char *mustSee;        // what the player must be told
    bool        realProgram;    // the built program (its own standard error), else this test program
    bool        display;        // a display to show message boxes on (the box is recorded)
    bool        episode;        // the synthetic episode is on the search path
    std::vector<std::string> args;
    std::function<void(const std::string &folder)> prepare;
    std::function<GameRunScript()>                 script;
    std::function<void(const RowRun &)>               check;
    bool ordinaryUser = false;   // the child runs as an ordinary user (the tree is handed to it first)
    bool stderrApart = false;    // this test program's run keeps standard error apart (RowRun::errors)
    const char *startIn = nullptr;   // the program starts in this folder of the row's (else the row's own)
};

// A run that only quits after `pumps` pumps of the event loop.
std::function<GameRunScript()> quitAfterPumps(int32_t pumps)
{
    return [pumps] {
        GameRunScript s;
        s.quitAfterPumps = pumps;
        return s;
    };
}

GameRunKey key(int32_t tic, int32_t scancode, bool down, int32_t gap) { return {tic, scancode, down, gap}; }

// A short press after `gap` pumps, held for three.
void press(std::vector<GameRunKey> *keys, int32_t scancode, int32_t gap, int32_t tic = 0)
{
    keys->push_back(key(tic, scancode, true, gap));
    keys->push_back(key(tic, scancode, false, 3));
}

// Text typed as the keyboard types it, `gap` pumps after the key before.
void type(std::vector<GameRunKey> *keys, const std::string &text, int32_t gap)
{
    GameRunKey k = key(0, 0, true, gap);
    k.text       = text;
    keys->push_back(k);
}

// From the main menu: the load entry, then the slot `down` steps below the first.
void loadFromMenu(std::vector<GameRunKey> *keys, int32_t gap, int32_t down, int32_t tic = 0)
{
    press(keys, SDL_SCANCODE_L, gap, tic);
    press(keys, SDL_SCANCODE_RETURN, 5, tic);
    for (int32_t i = 0; i < down; i++) press(keys, SDL_SCANCODE_DOWN, 10, tic);
    press(keys, SDL_SCANCODE_RETURN, 15, tic);
}

const Row *findRow(const std::string &name);
RowRun     runRow(const Row &row, const std::string &folder, const std::string &episode);

std::vector<Row> rows(void)
{
    std::vector<Row> r;

    r.push_back({"DefIncludesItselfTwice",
                 "start-up reaches the menu; the refused includes are one log line per pass, with their count",
                 false, false, true, {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(folder + "/sarnoth.def",
                                           bytesOf("include \"sarnoth.def\"\ninclude \"sarnoth.def\"\n"));
                 },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     // The game's own pass reads the file twice at start-up (mounting, then after the engine).
                     EXPECT_EQ(countOf(run.log, "Not including \"sarnoth.def\": it is already being read (2 times)\n"), 2u)
                         << run.log;
                     EXPECT_EQ(countOf(run.log, "Not including \"sarnoth.def\""), 2u) << run.log;
                     EXPECT_LT(run.log.size(), 200000u) << "the log fills up";
                     EXPECT_TRUE(contains(run.log, "Wrote " + run.profile("dozaduzor.cfg"))) << "the settings were not written\n" << run.log;
                 }});

    r.push_back({"PipeNamedLikeAGroup", "start-up reaches the menu; the pipe is skipped with a log line", false, false,
                 true, {"-quick", "-j", "odd"},
                 [](const std::string &folder) {
                     mkdir((folder + "/odd").c_str(), 0755);
                     ASSERT_EQ(mkfifo((folder + "/odd/pipe.grp").c_str(), 0644), 0);
                 },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "pipe.grp\": not a regular file\n")) << run.log;
                     EXPECT_FALSE(contains(run.log, "Checksumming pipe.grp")) << run.log;
                     EXPECT_TRUE(contains(run.log, "Wrote " + run.profile("dozaduzor.cfg"))) << run.log;
                 }});

    // Pipes where the program reads a named file, not a folder's listing: a DEF include, the
    // group-file cache and the cvar script. Opening one would wait for a writer for ever.
    r.push_back({"PipesWhereFilesAreRead",
                 "start-up reaches the menu; each pipe is skipped with a log line and is still there after the quit",
                 false, false, true, {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(folder + "/sarnoth.def", bytesOf("include \"piped.def\"\n"));
                     ASSERT_EQ(mkfifo((folder + "/piped.def").c_str(), 0644), 0);
                     const std::string profile = headless::profileFolder(folder);
                     ASSERT_EQ(mkfifo((profile + "/grpfiles.cache").c_str(), 0644), 0);
                     ASSERT_EQ(mkfifo((profile + "/dozaduzor_cvars.cfg").c_str(), 0644), 0);
                 },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     // The binds could not be written at the quit: not a clean quit.
                     EXPECT_TRUE(run.exited(7)) << run.output;
                     EXPECT_TRUE(contains(run.log, "/piped.def\": not a regular file\n")) << run.log;
                     // The cache and the cvar script are not written over their pipes, and that is said
                     // once for each, with what stands there and what to do.
                     for (const char *name : {"grpfiles.cache", "dozaduzor_cvars.cfg"}) {
                         const std::string said = run.profile(name) + " is not written: a pipe of yours stands at "
                                                  "that name. It is left as it is; to have the file written, move the "
                                                  "pipe away.\n";
                         EXPECT_EQ(countOf(run.log, said), 1u) << run.log;
                         EXPECT_EQ(countOf(run.log, name), 1u) << run.log;
                     }
                     EXPECT_TRUE(contains(run.log, "Wrote " + run.profile("dozaduzor.cfg"))) << run.log;
                     for (const std::string &pipe : {run.folder + "/piped.def", run.profile("grpfiles.cache"),
                                                     run.profile("dozaduzor_cvars.cfg")}) {
                         struct stat st {};
                         EXPECT_TRUE(lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << pipe;
                     }
                 }});

    r.push_back({"DamagedSlotFromTheMenu",
                 "\"Saved game is damaged\"; the menu goes on, and the good slot then loads its own level", false, false,
                 true, {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/savgamea.sav",
                                           bytesOf(slotFile({{"BROKEN", 57}, {"GOOD", 2}})));
                 },
                 [] {
                     GameRunScript s;
                     s.keysAfterMenu = true;
                     loadFromMenu(&s.keys, 30, 0);    // the damaged slot: refused, told, back to the menu
                     loadFromMenu(&s.keys, 400, 1);   // the good one, once the notice is gone
                     s.quitAfterTics = 40;
                     s.quitAfterPumps = 2000;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "/config/dozaduzor/savgamea.sav is damaged: it names level 57\n")) << run.log;
                     EXPECT_TRUE(contains(run.log, "Saved game is damaged\n")) << "the player was not told\n" << run.log;
                     ASSERT_FALSE(run.tics.empty()) << "the menu did not go on to the good slot\n" << run.output << run.log;
                     for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 2) << "a level other than the good slot's";
                     // The damaged slot is kept as it was; the names too.
                     const std::string slots = readFileText(run.profile("savgamea.sav"));
                     const std::string was   = slotFile({{"BROKEN", 57}, {"GOOD", 2}});
                     ASSERT_EQ(slots.size(), was.size());
                     EXPECT_EQ(slots.substr(0, 125 + 103), was.substr(0, 125 + 103));
                     EXPECT_EQ(uint8_t(slots[125 + 103]), 2);
                 }});

    r.push_back({"SlotWithImpossibleLives",
                 "\"Saved game is damaged\" for the slot holding -17268 lives; the good slot then loads", false, false,
                 true, {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/savgamea.sav",
                                           bytesOf(slotFileWithImpossibleLives()));
                 },
                 [] {
                     GameRunScript s;
                     s.keysAfterMenu = true;
                     loadFromMenu(&s.keys, 30, 0);    // refused and told, back at the menu
                     loadFromMenu(&s.keys, 400, 1);   // the good slot, once the notice is gone
                     s.quitAfterTics = 40;
                     s.quitAfterPumps = 2000;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "/config/dozaduzor/savgamea.sav is damaged: it holds -17268 lives\n"))
                         << run.log;
                     EXPECT_TRUE(contains(run.log, "Saved game is damaged\n")) << "the player was not told\n" << run.log;
                     ASSERT_FALSE(run.tics.empty()) << "the good slot was not loaded\n" << run.output << run.log;
                     for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 2);
                     const std::string slots = readFileText(run.profile("savgamea.sav"));
                     EXPECT_EQ(slots.substr(0, 125 + 103), slotFileWithImpossibleLives().substr(0, 125 + 103))
                         << "the damaged slot changed";
                 }});

    r.push_back({"DamagedSlotFromAGame",
                 "\"Saved game is damaged\" on the status line; the running game goes on as if nothing happened", false,
                 false, true, {"-quick", "-1"},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/savgamea.sav",
                                           bytesOf(slotFile({{"BROKEN", 0}})));
                 },
                 [] {
                     GameRunScript s;
                     press(&s.keys, SDL_SCANCODE_ESCAPE, 0, 60);
                     loadFromMenu(&s.keys, 20, 0, 60);
                     s.quitAfterTics = 150;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.messages, "Saved game is damaged\n")) << run.messages << run.log;
                     EXPECT_TRUE(contains(run.log, "/config/dozaduzor/savgamea.sav is damaged: it names level 0\n")) << run.log;
                     ASSERT_GE(run.tics.size(), 150u) << "the game did not go on\n" << run.output << run.log;
                     for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 1);
                     EXPECT_EQ(readFileText(run.profile("savgamea.sav")), slotFile({{"BROKEN", 0}}));
                     // Tic for tic the game that went to the menu and straight back.
                     const RowRun resumed = runRow(*findRow("ResumedGame"), run.folder + "-resumed", run.episode);
                     ASSERT_TRUE(resumed.exited(0)) << resumed.output;
                     ASSERT_EQ(resumed.tics.size(), run.tics.size());
                     for (size_t i = 0; i < run.tics.size(); i++)
                         ASSERT_EQ(run.tics[i].hash, resumed.tics[i].hash) << "the refused load changed the game at tic " << i;
                 }});

    // The reference for the row above: the in-game menu opened and left with Escape.
    r.push_back({"ResumedGame", "the game goes on", false, false, true, {"-quick", "-1"}, nullptr,
                 [] {
                     GameRunScript s;
                     press(&s.keys, SDL_SCANCODE_ESCAPE, 0, 60);
                     press(&s.keys, SDL_SCANCODE_ESCAPE, 40, 60);
                     s.quitAfterTics = 150;
                     return s;
                 },
                 [](const RowRun &) {}});

    r.push_back({"OverLongSlotFile", "the slot's names and level as usual; the bytes after the layout are kept", false,
                 false, true, {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/savgamea.sav",
                                           bytesOf(slotFile({{"LONG", 2}}) + slotTail()));
                 },
                 [] {
                     GameRunScript s;
                     s.keysAfterMenu = true;
                     loadFromMenu(&s.keys, 30, 0);
                     s.quitAfterTics = 40;
                     s.quitAfterPumps = 2000;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     ASSERT_FALSE(run.tics.empty()) << "the slot was not loaded\n" << run.log;
                     for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 2);
                     EXPECT_FALSE(contains(run.log, "Game not saved")) << run.log;
                     const std::string slots = readFileText(run.profile("savgamea.sav"));
                     ASSERT_EQ(slots.size(), 641u + slotTail().size());
                     EXPECT_EQ(slots.substr(0, 125), slotFile({{"LONG", 2}}).substr(0, 125));
                     EXPECT_EQ(uint8_t(slots[125]), 2) << "the level was saved";
                     EXPECT_EQ(uint8_t(slots[640]), 15);
                     EXPECT_TRUE(slots.substr(641) == slotTail()) << "the tail changed";
                 }});

    // A mix rate the device cannot serve: at 1 Hz one period of the device would last 512
    // seconds, and the quit would wait for it to end.
    r.push_back({"LowestMixRate", "sound opens at 8000 Hz and the quit ends at once", false, false, true, {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/dozaduzor_cvars.cfg",
                                           bytesOf("snd_mixrate \"1\"\n"));
                 },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "Initializing sound: SDL DUMMY driver")) << run.log;
                     EXPECT_TRUE(contains(run.log, ": 8.0 KHz stereo with ")) << run.log;
                     EXPECT_TRUE(contains(run.log, "Wrote " + run.profile("dozaduzor.cfg"))) << run.log;
                 }});

    // No sound device (an audio driver that cannot open): the intro, the menu and a game run
    // silent, and the log says so once, not again for every sound and track not played.
    r.push_back({"NoSoundDevice", "one line that sound could not start, none for each sound", false, false, true, {},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/dozaduzor_cvars.cfg",
                                           bytesOf("snd_sdl_audiodriver \"nosuch\"\n"));
                 },
                 [] {
                     GameRunScript s;
                     s.keysAfterMenu = true;
                     press(&s.keys, SDL_SCANCODE_N, 30);   // a new game in the first slot
                     press(&s.keys, SDL_SCANCODE_RETURN, 5);
                     press(&s.keys, SDL_SCANCODE_RETURN, 10);
                     press(&s.keys, SDL_SCANCODE_A, 10);
                     press(&s.keys, SDL_SCANCODE_RETURN, 10);
                     s.walkToExit     = true;
                     s.quitAfterTics  = 600;
                     s.quitAfterPumps = 8000;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_EQ(countOf(run.log, "Error initializing sound card!\n"), 1u) << run.log;
                     EXPECT_FALSE(contains(run.log, "Invalid sound")) << run.log;
                     EXPECT_FALSE(contains(run.log, "Error playing music track")) << run.log;
                     EXPECT_GE(run.tics.size(), 300u) << "no game was played\n" << run.log;
                 }});

    // Values that are not numbers in the cvar file an earlier version wrote: refused as the
    // file is read (the defaults stay: gamma 1, sensitivity 4), shown as numbers, and the
    // file the quit writes holds numbers again.
    r.push_back({"NotANumberInTheCvarFile", "the defaults stay and the file is written with numbers", false, false, true,
                 {"-quick"},
                 [](const std::string &folder) {
                     headless::writeFileAt(headless::profileFolder(folder) + "/dozaduzor_cvars.cfg",
                                           bytesOf("vid_gamma \"nan\"\nsensitivity \"-nan\"\nvid_contrast \"NaN\"\n"
                                                   "r_maxfps \"nan\"\nvid_brightness \"inf\"\n"));
                     headless::writeFileAt(headless::profileFolder(folder) + "/dozaduzor_autoexec.cfg",
                                           bytesOf("vid_gamma\nsensitivity\nvid_brightness\n"));
                 },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "\"vid_gamma\" is \"1.000000\"\n")) << run.log;
                     EXPECT_TRUE(contains(run.log, "\"sensitivity\" is \"4.000000\"\n")) << run.log;
                     EXPECT_TRUE(contains(run.log, "\"vid_brightness\" is \"10.000000\"\n")) << "inf clamps\n" << run.log;
                     const std::string cvars = readFileText(run.profile("dozaduzor_cvars.cfg"));
                     EXPECT_TRUE(contains(cvars, "vid_gamma \"1.000000\"\n")) << cvars;
                     EXPECT_TRUE(contains(cvars, "r_maxfps \"0\"\n")) << cvars;
                     EXPECT_FALSE(contains(cvars, "nan")) << cvars;
                 }});

    // A folder where the demo file is looked for: said to be no file, and nothing is played.
    r.push_back({"DemoThatIsAFolder", "\"Demo DATA.VCR is not a regular file\" in the log; the menu comes up", false,
                 false, true, {"-quick", "-playback"},
                 [](const std::string &folder) { ASSERT_EQ(mkdir((folder + "/DATA.VCR").c_str(), 0755), 0); },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "Demo DATA.VCR is not a regular file: nothing to play\n")) << run.log;
                     EXPECT_FALSE(contains(run.log, "is empty")) << run.log;
                     EXPECT_TRUE(run.tics.empty()) << "a game was played";
                     struct stat st {};
                     EXPECT_TRUE(stat((run.folder + "/DATA.VCR").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
                 }});

    // Data that is taken as the game's but cannot start it: the player is told which file and
    // what is wrong with it, after the start-up's own words.
    r.push_back({"CutGroupWithMatchingDescription",
                 "\"Failed loading art.\" and the damaged group file with its cut member, on standard error", true,
                 false, false, {"-quick"}, writeCutGroup, nullptr, [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(4)) << run.output;
                     const std::string told =
                         "Failed loading art.\nGroup file \"synthetic.grp\" is damaged: \"tiles000.art\" runs past the "
                         "end of the file.";
                     EXPECT_TRUE(contains(run.output, told)) << run.output;
                     EXPECT_TRUE(contains(run.log, "bailed to dos\n" + told)) << run.log;
                 }});

    r.push_back({"CutPaletteFile",
                 "\"No shade table found.\" and that palette.dat is cut short, in the box and on standard error",
                 false, true, true, {"-quick"},
                 [](const std::string &folder) {
                     const Bytes palette = writePaletteDat(makePaletteDatContents(32, 5)).bytes;
                     headless::writeFileAt(folder + "/palette.dat", Bytes(palette.begin(), palette.begin() + 1770));
                 },
                 nullptr, [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(6)) << run.output;
                     const std::string told = "app_main: There was a problem initializing the engine: No shade table "
                                              "found.\n\"palette.dat\" is cut short: its 1770 bytes end inside its "
                                              "shade tables.\n";
                     EXPECT_TRUE(contains(run.output, told)) << run.output;
                     EXPECT_TRUE(contains(run.box, "Fatal Engine Initialization Error\nThere was a problem initializing "
                                                   "the engine: No shade table found.\n\"palette.dat\" is cut short: "
                                                   "its 1770 bytes end inside its shade tables.\n"))
                         << run.box;
                     EXPECT_TRUE(contains(run.log, "\"palette.dat\" is cut short: its 1770 bytes")) << run.log;
                 }});

    // A copy of the game's data cut in half and named with -g: the entries it still holds whole
    // override the data as usual, but those that run past its end hide nothing; a level plays.
    r.push_back({"CutExtraGroupOverWholeData",
                 "the damaged group named in the log; start-up goes on with the whole data and a level plays", false,
                 false, true, {"-quick", "-1", "-g", "extra.grp"},
                 [](const std::string &folder) {
                     const Bytes whole = grpFile(episodeMembers());
                     headless::writeFileAt(folder + "/extra.grp", truncated(whole, whole.size() / 2));
                 },
                 [] {
                     GameRunScript s;
                     s.quitAfterTics = 90;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "Group file \"extra.grp\" is damaged: \"tiles014.art\" and 169 more "
                                                   "run past the end of the file.\n"))
                         << run.log;
                     EXPECT_TRUE(contains(run.log, "Using file \"extra.grp\" as game data.\n")) << run.log;
                     EXPECT_FALSE(contains(run.output, "Error reading")) << run.output;
                     EXPECT_GE(run.tics.size(), 90u) << run.log;
                     if (!run.tics.empty()) {
                         EXPECT_EQ(run.tics.back().level, 1);
                     }
                 }});

    // The game's data cut right after its tiles, with a description that matches the cut file:
    // the first sound cannot be read, and the player is told it lies past the end of the group.
    r.push_back({"MainGroupCutAfterItsTiles",
                 "\"Error reading 'spl_big.voc'!\" and the damaged group with its cut member, in the box",
                 false, true, false, {"-quick"},
                 [](const std::string &folder) {
                     const std::vector<ContainerMember> members = episodeMembers();
                     size_t last = 0;   // the last tile file
                     for (size_t i = 0; i < members.size(); i++)
                         if (members[i].name.rfind("tiles", 0) == 0) last = i;
                     size_t end = 16 * (members.size() + 1);
                     for (size_t i = 0; i <= last; i++) end += members[i].data.size();
                     const Bytes cut = truncated(grpFile(members), end);
                     headless::writeFileAt(folder + "/synthetic.grp", cut);
                     headless::writeFileAt(folder + "/synthetic.grpinfo", bytesOf(episodeDescription(cut)));
                 },
                 nullptr, [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(4)) << run.output;
                     const std::string told = "Error reading 'spl_big.voc'!\n" + cutMemberSentence("synthetic.grp", "spl_big.voc");
                     EXPECT_TRUE(contains(run.box, told)) << run.box;
                     EXPECT_TRUE(contains(run.log, "bailed to dos\n" + told)) << run.log;
                 }});

    // One member of each kind of file, alone in an extra group cut halfway into it: the reader
    // that meets it names the group and why, on standard error.
    r.push_back({"CutSoundInAnExtraGroup", "\"Error reading 'spl_big.voc'!\" and the damaged group, in the box",
                 false, true, false, {"-quick", "-j", "data", "-g", "extra.grp"},
                 [](const std::string &folder) { writeEpisodeWithCutMember(folder, "spl_big.voc", 700); }, nullptr,
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(4)) << run.output;
                     EXPECT_TRUE(contains(run.box, "Error reading 'spl_big.voc'!\n" +
                                                       cutMemberSentence("extra.grp", "spl_big.voc")))
                         << run.box;
                 }});

    r.push_back({"CutMapInAnExtraGroup", "\"Level 1 could not be loaded\" and the damaged group, on standard error",
                 false, false, false, {"-quick", "-1", "-j", "data", "-g", "extra.grp"},
                 [](const std::string &folder) { writeEpisodeWithCutMember(folder, "lev1.map", 1400); },
                 quitAfterPumps(200),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output << run.errors;
                     EXPECT_TRUE(contains(run.errors, cutMemberSentence("extra.grp", "lev1.map") + "\n")) << run.errors;
                     EXPECT_TRUE(contains(run.log, "Level 1 could not be loaded.\n")) << run.log;
                 },
                 false, true});

    r.push_back({"CutPaletteLookupInAnExtraGroup",
                 "\"Error reading palette lookup 'normal.rmp'\" and the damaged group, on standard error", false, false,
                 false, {"-quick", "-j", "data", "-g", "extra.grp"},
                 [](const std::string &folder) { writeEpisodeWithCutMember(folder, "normal.rmp", 8192); },
                 quitAfterPumps(60),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output << run.errors;
                     EXPECT_TRUE(contains(run.errors, cutMemberSentence("extra.grp", "normal.rmp") + "\n")) << run.errors;
                     EXPECT_TRUE(contains(run.log, "Error reading palette lookup 'normal.rmp'\n")) << run.log;
                 },
                 false, true});

    r.push_back({"CutPaletteInAnExtraGroup", "the engine's words and the damaged group, in the box and on standard error",
                 false, true, false, {"-quick", "-j", "data", "-g", "extra.grp"},
                 [](const std::string &folder) { writeEpisodeWithCutMember(folder, "palette.dat", 30000); }, nullptr,
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(6)) << run.output;
                     EXPECT_TRUE(contains(run.errors, "app_main: There was a problem initializing the engine: ")) << run.errors;
                     EXPECT_TRUE(contains(run.errors, cutMemberSentence("extra.grp", "palette.dat") + "\n")) << run.errors;
                     EXPECT_TRUE(contains(run.box, cutMemberSentence("extra.grp", "palette.dat"))) << run.box;
                 },
                 false, true});

    r.push_back({"CutMovieInAnExtraGroup", "the first half of the movie plays; the damaged group on standard error", false,
                 false, false, {"-j", "data", "-g", "extra.grp"},
                 [](const std::string &folder) { writeEpisodeWithCutMember(folder, "book.mov", 120000); },
                 quitAfterPumps(1500),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output << run.errors;
                     EXPECT_TRUE(contains(run.errors, cutMemberSentence("extra.grp", "book.mov") + "\n")) << run.errors;
                 },
                 false, true});

    // A cache far too small for what the game keeps resident is raised to the floor, with a
    // line, and a level plays.
    r.push_back({"CacheOfOneKilobyte", "the raised size in the log; start-up goes on and a level plays", false, false,
                 true, {"-quick", "-1", "-cachesize", "1"}, nullptr,
                 [] {
                     GameRunScript s;
                     s.walkToExit    = true;
                     s.quitAfterTics = 300;
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "Cache size: 1kB\n")) << run.log;
                     EXPECT_TRUE(contains(run.log, "Cache size of 1kB is too small for the game: using 8192kB\n")) << run.log;
                     EXPECT_TRUE(contains(run.log, "Initialized 8.0M cache\n")) << run.log;
                     EXPECT_GE(run.tics.size(), 300u) << run.log;
                     // Level 1 is played to its exit: the game goes on to level 2.
                     ASSERT_FALSE(run.tics.empty());
                     EXPECT_EQ(run.tics.front().level, 1);
                     EXPECT_TRUE(std::any_of(run.tics.begin(), run.tics.end(), [](const GameRunTic &t) { return t.level == 2; }))
                         << "level 1 was not finished";
                 }});

    // A mod's pictures whose headers claim far more than their few bytes hold (a TGA of 21580 x
    // 1861 in 132 bytes; a BMP, a PNG, a PCX and a JPEG of 8000 x 8000): each is refused with
    // its name and why as the definitions are read, and nothing of it is made or converted.
    r.push_back({"PicturesThatClaimMoreThanTheyHold", "each picture refused with its name and why; the menu comes up",
                 false, false, true, {"-quick"},
                 [](const std::string &folder) {
                     std::string def;
                     int32_t     tile = 3000;
                     for (const auto &[name, file] : imageHugeClaims()) {
                         headless::writeFileAt(folder + "/" + name, file);
                         def += "tilefromtexture " + std::to_string(tile++) + " { file \"" + name + "\" }\n";
                     }
                     headless::writeFileAt(folder + "/sarnoth.def", bytesOf(def));
                 },
                 quitAfterPumps(100),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     for (const auto &[name, file] : imageHugeClaims())
                         EXPECT_TRUE(contains(run.log, "Error: \"" + name + "\" is a picture whose data ends before its "
                                                       "pixels, in tilefromtexture definition near line "))
                             << name << "\n" << run.log;
                     EXPECT_TRUE(contains(run.log, "Wrote " + run.profile("dozaduzor.cfg"))) << run.log;
                 }});

    // A mod's map script holding one line of thousands of echoes, each of which prints the rest
    // of the line: the level loads and plays, and the log stops at its bound, saying so once.
    const auto echoScript = [](const std::string &folder) {
        std::string line;
        while (line.size() < 65536) line += "echo y;";
        headless::writeFileAt(folder + "/lev1.cfg", bytesOf(line + "\n"));
    };
    const std::string logFull = "The log has reached its bound of " + std::to_string(LOG_FILE_BOUND >> 20) + " MiB";
    r.push_back({"MapScriptOfManyEchoes", "the level loads and plays; the log stops at its bound, said once", false, false,
                 true, {"-quick", "-1"}, echoScript,
                 [] {
                     GameRunScript s;
                     s.quitAfterTics = 60;
                     return s;
                 },
                 [logFull](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output.substr(0, 4000);
                     EXPECT_GE(run.tics.size(), 60u) << "the level did not play";
                     EXPECT_TRUE(contains(run.log, "Executing \"lev1.cfg\"\n")) << run.log.substr(0, 20000);
                     EXPECT_LE(run.log.size(), size_t(LOG_FILE_BOUND) + 4096);
                     EXPECT_EQ(countOf(run.log, logFull), 1u);
                     EXPECT_LE(run.output.size(), size_t(LOG_FILE_BOUND) + 65536) << "standard output";
                     EXPECT_TRUE(fileExists(run.profile("dozaduzor_cvars.cfg"))) << "the settings were not written";
                 }});

    // The same script with a quit signal as it starts: the run still ends by its normal quit.
    r.push_back({"QuitSignalDuringALongMapScript", "the run ends with status 0 and its settings written", false, false,
                 true, {"-quick", "-1"}, echoScript,
                 [] {
                     GameRunScript s;
                     s.quitAfterPumps = 3000;
                     quitSignalsInstall();   // as the program's entry does
                     char *here = getcwd(nullptr, 0);
                     const std::string log = std::string(here ? here : ".") + "/state/dozaduzor/dozaduzor.log";
                     free(here);
                     std::thread([log] {
                         for (int32_t i = 0; i < 12000; i++) {
                             std::string head(1 << 20, '\0');
                             if (FILE *f = fopen(log.c_str(), "rb")) {
                                 head.resize(fread(head.data(), 1, head.size(), f));
                                 fclose(f);
                                 if (head.find("Executing \"lev1.cfg\"") != std::string::npos) {
                                     kill(getpid(), SIGTERM);
                                     return;
                                 }
                             }
                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                         }
                     }).detach();
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output.substr(0, 4000);
                     EXPECT_TRUE(contains(run.output, "Quitting on a signal")) << run.output.substr(0, 4000);
                     EXPECT_FALSE(contains(run.output, "The quit did not come in time")) << run.output.substr(0, 4000);
                     EXPECT_TRUE(fileExists(run.profile("dozaduzor_cvars.cfg"))) << "the settings were not written";
                 }});

    // A definitions file named with -h that gives no file: what is wrong with it is said, on
    // standard error and in the log; a pipe or a device is not waited on or read, and a
    // folder is not taken for an empty file. A path of the user's own is read as given.
    struct DefCase {
        const char *row, *name;
        std::function<void(const std::string &folder)> prepare;
        std::string told;   // after the name; @ stands for the row's folder
        bool        ordinaryUser;
    };
    const DefCase defCases[] = {
        {"MissingDefinitionsFile", "missing.def", nullptr, "was not found", false},
        {"UnreadableDefinitionsFile", "locked.def",
         [](const std::string &folder) {
             headless::writeFileAt(folder + "/locked.def", bytesOf("echo LOCKED\n"));
             ASSERT_EQ(chmod((folder + "/locked.def").c_str(), 0), 0);
         },
         "cannot be read: " + std::string(strerror(EACCES)) + " (@/locked.def)", true},
        {"DefinitionsFileInALinkLoop", "loop.def",
         [](const std::string &folder) {
             ASSERT_EQ(symlink("loop2.def", (folder + "/loop.def").c_str()), 0);
             ASSERT_EQ(symlink("loop.def", (folder + "/loop2.def").c_str()), 0);
         },
         "cannot be read: " + std::string(strerror(ELOOP)) + " (@/loop.def)", false},
        {"DefinitionsFileThatIsAPipe", "piped.def",
         [](const std::string &folder) { ASSERT_EQ(mkfifo((folder + "/piped.def").c_str(), 0644), 0); },
         "is not a regular file: it is a pipe (@/piped.def)", false},
        {"DefinitionsFileThatIsADevice", "/dev/zero", nullptr, "is not a regular file: it is a device", false},
        {"DefinitionsFileThatIsAFolder", "defs",
         [](const std::string &folder) { ASSERT_EQ(mkdir((folder + "/defs").c_str(), 0755), 0); },
         "is not a regular file: it is a folder (@/defs)", false},
    };
    for (const DefCase &c : defCases) {
        const std::string name = c.name, told = c.told;
        r.push_back({c.row, "what is wrong with the file, on standard error and in the log", false, false, true,
                     {"-quick", "-h", c.name}, c.prepare, quitAfterPumps(60),
                     [name, told](const RowRun &run) {
                         EXPECT_TRUE(run.exited(0)) << run.output << run.errors;
                         std::string line = "Definitions file \"" + name + "\" " + told + ".\n";
                         for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
                             line.replace(at, 1, run.folder);
                         EXPECT_TRUE(contains(run.errors, line)) << line << run.errors;
                         EXPECT_EQ(countOf(run.log, "Definitions file"), 1u) << run.log;
                         EXPECT_TRUE(contains(run.log, line)) << line << run.log;
                         // A pipe or a device refused is named once, however often it is asked for.
                         EXPECT_LE(countOf(run.log, ": not a regular file\n"), 1u) << run.log;
                         EXPECT_TRUE(contains(run.log, "Wrote " + run.profile("dozaduzor.cfg"))) << run.log;
                     },
                     c.ordinaryUser, true});
    }
    // A path that climbs out of the start folder is taken from there and read.
    r.push_back({"DefinitionsFileByItsPath", "the file is loaded", false, false, true,
                 {"-quick", "-h", "../DefinitionsFileByItsPath/mods/mine.def"},
                 [](const std::string &folder) {
                     headless::writeFileAt(folder + "/mods/mine.def", bytesOf("echo \"FROM MY OWN FILE\"\n"));
                 },
                 quitAfterPumps(60),
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output << run.errors;
                     const std::string path = run.folder + "/../DefinitionsFileByItsPath/mods/mine.def";
                     EXPECT_TRUE(contains(run.log, "Loading \"" + path + "\"\nFROM MY OWN FILE\n")) << run.log;
                     EXPECT_TRUE(contains(run.log, "Definitions file \"" + path + "\" loaded in ")) << run.log;
                 },
                 false, true});

    // The console's addpath with a folder above the profile folder (where the scripts run): a
    // level only that folder holds is found there.
    r.push_back({"AddPathAboveTheCurrentFolder", "the folder's level loads and plays", false, false, true,
                 {"-quick", "-5"},
                 [](const std::string &folder) {
                     headless::writeFileAt(folder + "/config/data/lev5.map", writeMapFile(gameCreatureLevel(), 7));
                     headless::writeFileAt(headless::profileFolder(folder) + "/dozaduzor_autoexec.cfg",
                                           bytesOf("addpath ../data\n"));
                 },
                 [] {
                     GameRunScript s;
                     s.quitAfterTics  = 60;
                     s.quitAfterPumps = 600;   // a level that is not found leaves the game in the menu
                     return s;
                 },
                 [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(0)) << run.output;
                     EXPECT_TRUE(contains(run.log, "Using " + run.folder + "/config/data/ for game data\n")) << run.log;
                     EXPECT_FALSE(contains(run.log, "could not be loaded")) << run.log;
                     EXPECT_GE(run.tics.size(), 60u) << run.log;
                     if (!run.tics.empty()) {
                         EXPECT_EQ(run.tics.back().level, 5);
                     }
                 }});

    // Files that are there but unusable: a main data file cut short, a file that is no group,
    // a description that is not text.
    const auto unusableData = [](const std::string &folder) {
        headless::writeFileAt(folder + "/STUFF.DAT", bytesOf(cutGroup()));
        headless::writeFileAt(folder + "/extra.grp", bytesOf(std::string(300, 'n')));
        headless::writeFileAt(folder + "/bad.grpinfo", bytesOf(binaryDescription()));
    };
    const auto namesEachFile = [](const std::string &text) {
        EXPECT_TRUE(contains(text, "No usable game data was found")) << text;
        EXPECT_TRUE(contains(text, "  STUFF.DAT: damaged: its directory does not fit the file\n")) << text;
        EXPECT_TRUE(contains(text, "  extra.grp: not a known game data set (300 bytes, CRC-32 ")) << text;
        EXPECT_TRUE(contains(text, "  bad.grpinfo: not a text description\n")) << text;
        EXPECT_TRUE(contains(text, "Put the game's group files")) << text;
        EXPECT_FALSE(contains(text, "No game data was found")) << text;
    };
    const auto keptAsTheyWere = [](const RowRun &run) {
        EXPECT_EQ(readFileText(run.folder + "/STUFF.DAT"), cutGroup());
        EXPECT_EQ(readFileText(run.folder + "/extra.grp"), std::string(300, 'n'));
        EXPECT_EQ(readFileText(run.folder + "/bad.grpinfo"), binaryDescription());
    };

    r.push_back({"UnusableDataWithADisplay", "a message box naming each file and why, then where data goes", false, true,
                 false, {}, unusableData, [] { return GameRunScript(); },
                 [=](const RowRun &run) {
                     EXPECT_TRUE(run.exited(3)) << run.output;
                     EXPECT_TRUE(contains(run.box, "DOZaduzor ")) << run.box;
                     namesEachFile(run.box);
                     keptAsTheyWere(run);
                 }});

    r.push_back({"UnusableDataWithoutADisplay", "the same message on standard error", true, false, false, {}, unusableData,
                 nullptr, [=](const RowRun &run) {
                     EXPECT_TRUE(run.exited(3)) << run.output;
                     namesEachFile(run.output);
                     keptAsTheyWere(run);
                 }});

    // A profile folder the program cannot write (ReadOnlyProfile below): slot 0 is loaded
    // from the menu, and the profile's or the start folder's slot file says which level.
    r.push_back({"ReadOnlyProfile", "the profile's settings, binds and slots are read; the run's are kept here", false,
                 false, true, {"-quick"}, nullptr,
                 [] {
                     GameRunScript s;
                     s.keysAfterMenu = true;
                     loadFromMenu(&s.keys, 30, 0);
                     s.quitAfterTics = 40;
                     s.quitAfterPumps = 2000;
                     return s;
                 },
                 nullptr, true});

    // The runs of a user whose profile folder is not (all) theirs: a new game named RUNONE in
    // the first slot, which starts level 1 and is saved as it starts; and a run that only quits.
    r.push_back({"NewGameAsAUser", "the new game starts and is saved", false, false, true, {"-quick"}, nullptr,
                 [] {
                     GameRunScript s;
                     s.keysAfterMenu = true;
                     press(&s.keys, SDL_SCANCODE_N, 30);
                     press(&s.keys, SDL_SCANCODE_RETURN, 5);
                     type(&s.keys, "RUNONE", 40);
                     press(&s.keys, SDL_SCANCODE_RETURN, 20);
                     s.quitAfterTics  = 40;
                     s.quitAfterPumps = 2000;
                     return s;
                 },
                 nullptr, true});
    r.push_back({"QuitAsAUser", "start-up reaches the menu", false, false, true, {"-quick"}, nullptr, quitAfterPumps(100),
                 nullptr, true});
    r.push_back({"UseCwdAsAUser", "start-up reaches the menu", false, false, true, {"-quick", "-usecwd"}, nullptr,
                 quitAfterPumps(100), nullptr, true});
    r.push_back({"QuitAsAUserInAReadOnlyFolder", "start-up reaches the menu", false, false, true, {"-quick"}, nullptr,
                 quitAfterPumps(100), nullptr, true, false, "start"});

    r.push_back({"NoDisplayAtAll", "\"Could not open a window: no display is available\" on standard error", true, false,
                 true, {"-quick"}, nullptr, nullptr, [](const RowRun &run) {
                     EXPECT_TRUE(run.exited(1)) << run.output;
                     EXPECT_TRUE(contains(run.output, "Could not open a window: no display is available")) << run.output;
                 }});
    return r;
}

const Row *findRow(const std::string &name)
{
    static const std::vector<Row> all = rows();
    for (const Row &row : all)
        if (name == row.name) return &row;
    return nullptr;
}

// --- running a row -------------------------------------------------------------------------

std::string boxFile;   // where the child records the message box

int32_t aDisplay(void) { return 1; }
int     recordBox(const SDL_MessageBoxData *data, int *button)
{
    if (FILE *f = fopen(boxFile.c_str(), "ab")) {
        fprintf(f, "%s\n%s\n", data->title, data->message);
        fclose(f);
    }
    *button = 0;
    return 0;
}

// The child side: runs the program's start-up in this process as the row asks; never returns.
class DamagedInputChild : public testing::Test {};

CHILD_TEST_F(DamagedInputChild, RunsTheRowItIsGiven, "DZ_DAMAGED_ROW")
{
    const char *name = getenv("DZ_DAMAGED_ROW");
    const Row *row = findRow(name);
    ASSERT_NE(row, nullptr) << name;
    char *here = getcwd(nullptr, 0);
    const std::string folder = here ? here : ".";   // the program changes folders
    free(here);
    if (row->display) {
        boxFile = folder + "/box.txt";
        msgboxSetBackend({aDisplay, recordBox});
    }
    std::vector<std::string> args = row->args;
    if (row->episode) args.insert(args.begin(), {"-j", getenv("DZ_DAMAGED_EPISODE")});
    if (row->ordinaryUser) {
        ASSERT_TRUE(becomeOrdinaryUser());
    }
    if (row->startIn) {
        ASSERT_EQ(chdir(row->startIn), 0) << row->startIn;
    }
    GameRunScript script = row->script ? row->script() : GameRunScript();
    script.hashFile    = folder + "/tics.bin";
    script.messageFile = folder + "/messages.txt";
    runGameInThisProcess(args, script);
}

// Starts argv in `folder` with `env`; standard output to out (and standard error too unless
// err is given); kills it when `seconds` run out. The wait status.
int spawnWithLimit(const std::string &folder, std::vector<std::string> argv, std::vector<std::string> env,
                   const std::string &out, const std::string &err, int32_t seconds)
{
    std::vector<char *> a, e;
    for (std::string &s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string &s : env) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err.empty()) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t     pid = 0;
    const int failed = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

// The environment without any display: no driver asked for, no X or Wayland display.
std::vector<std::string> withoutDisplay(std::vector<std::string> env)
{
    std::vector<std::string> kept;
    for (const std::string &e : env)
        if (e.rfind("SDL_VIDEODRIVER=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 && e.rfind("WAYLAND_DISPLAY=", 0) != 0)
            kept.push_back(e);
    return kept;
}

RowRun runRow(const Row &row, const std::string &folder, const std::string &episode)
{
    RowRun run;
    run.folder  = folder;
    run.episode = episode;
    mkdir(folder.c_str(), 0755);
    // Settings a test made itself are left as they are.
    if (!fileExists(headless::profileFolder(folder) + "/dozaduzor.cfg")) headless::writeScreenSettings(folder, 320, 200);
    if (row.prepare) row.prepare(folder);
    // The user needs the way in, through the folder that holds the row's. A test that handed
    // the tree over itself (and then gave some files to another owner) keeps its owners.
    struct stat own;
    if (row.ordinaryUser && stat(folder.c_str(), &own) == 0 && own.st_uid == geteuid()) {
        EXPECT_TRUE(giveTreeToOrdinaryUser(std::filesystem::path(folder).parent_path()));
    }
    std::vector<std::string> env = headless::runEnvironment(folder, false);
    constexpr int32_t kLimit = 180;   // a start-up that hangs is killed here
    if (row.realProgram) {
        std::vector<std::string> argv = {DZ_PROGRAM};
        if (row.episode) argv.insert(argv.end(), {"-j", episode});
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        run.status = spawnWithLimit(folder, argv, withoutDisplay(env), folder + "/stdout.txt", folder + "/stderr.txt", kLimit);
        run.output = readFileText(folder + "/stderr.txt");
    } else {
        env.push_back(std::string("DZ_DAMAGED_ROW=") + row.name);
        env.push_back("DZ_DAMAGED_EPISODE=" + episode);
        run.status = spawnWithLimit(folder, {"/proc/self/exe", std::string("--gtest_filter=") + kChildTest}, env,
                                    folder + "/run.log", row.stderrApart ? folder + "/stderr.txt" : "", kLimit);
        run.output = readFileText(folder + "/run.log");
        run.errors = readFileText(folder + "/stderr.txt");
    }
    run.log      = readFileText(folder + "/state/dozaduzor/dozaduzor.log");
    run.messages = readFileText(folder + "/messages.txt");
    run.box      = readFileText(folder + "/box.txt");
    run.tics     = readGameRunTics(folder + "/tics.bin");
    return run;
}

class DamagedInputs : public testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite()
    {
        root_    = new TempDir;
        episode_ = headless::writeTestEpisode(root_->path() + "/episode");
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }
    static inline TempDir    *root_ = nullptr;
    static inline std::string episode_;
};

TEST_P(DamagedInputs, ThePlayerIsToldAndNothingIsLost)
{
    const Row *row = findRow(GetParam());
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(std::string(row->name) + ": " + row->mustSee);
    const RowRun run = runRow(*row, root_->path() + "/" + row->name, episode_);
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "killed at the time limit (a hang?)\n" << run.output << run.log;
    EXPECT_FALSE(contains(run.output, "Sanitizer")) << run.output;
    EXPECT_FALSE(contains(run.output, "runtime error")) << run.output;
    row->check(run);
}

// A profile folder that can be read but not written, as for a user who does not own it (the
// run is an ordinary user's, so the folder's mode counts also for the superuser). Its
// settings, binds, autoexec and save slots are read; what the run writes goes to the kept
// folder in the start folder, whose newer copies the next such run reads instead, so nothing
// made in a read-only run is lost; the profile stays as it was.
TEST_F(DamagedInputs, AReadOnlyProfileIsReadAndTheRunsChangesAreKept)
{
    const Row        *row    = findRow("ReadOnlyProfile");
    const std::string folder = root_->path() + "/" + row->name, profile = headless::profileFolder(folder);
    const std::string kept   = folder + "/dozaduzor-profile";
    mkdir(folder.c_str(), 0755);
    headless::writeScreenSettings(folder, 320, 200, "ScreenSize = 3\n");
    const std::string cfg = readFileText(profile + "/dozaduzor.cfg");
    headless::writeFileAt(profile + "/dozaduzor_cvars.cfg", bytesOf("bind \"K\" \"echo from the profile\"\n"));
    headless::writeFileAt(profile + "/dozaduzor_autoexec.cfg",
                          bytesOf("echo autoexec from the profile\nbind J \"echo made in the first run\"\n"));
    headless::writeFileAt(profile + "/savgamea.sav", bytesOf(slotFile({{"PROFILE", 2}})));
    const time_t before = time(nullptr) - 60;   // older than anything a run writes
    for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg", "dozaduzor_autoexec.cfg", "savgamea.sav"}) {
        const timespec times[2] = {{before, 0}, {before, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (profile + "/" + name).c_str(), times, 0), 0);
    }
    ASSERT_EQ(chmod(profile.c_str(), 0555), 0);
    const std::string said = "The profile folder " + profile + " cannot be written (Permission denied): what it holds "
                             "is read, but settings and saves are kept in " + kept + " instead.\n";
    const auto profileAsItWas = [&] {
        EXPECT_EQ(readFileText(profile + "/dozaduzor.cfg"), cfg);
        EXPECT_EQ(readFileText(profile + "/dozaduzor_cvars.cfg"), "bind \"K\" \"echo from the profile\"\n");
        EXPECT_EQ(readFileText(profile + "/savgamea.sav"), slotFile({{"PROFILE", 2}}));
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(profile)) names.push_back(e.path().filename());
        EXPECT_EQ(names.size(), 4u) << "the profile got a file";
    };
    const auto runAsAUser = [&] {
        for (const char *left : {"/tics.bin", "/messages.txt"}) unlink((folder + left).c_str());
        EXPECT_TRUE(giveTreeToOrdinaryUser(root_->path()));
        return runRow(*row, folder, episode_);
    };

    {
        SCOPED_TRACE("the first read-only run");
        const RowRun run = runAsAUser();
        ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
        EXPECT_TRUE(run.exited(0)) << run.output;
        EXPECT_EQ(countOf(run.log, said), 1u) << run.log;
        EXPECT_TRUE(contains(run.log, "autoexec from the profile\n")) << run.log;
        ASSERT_FALSE(run.tics.empty()) << "the profile's slot was not loaded\n" << run.log;
        for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 2) << "a level other than the profile's slot";
        // Written in the kept folder, from what the profile held and what the run added.
        const std::string settings = readFileText(kept + "/dozaduzor.cfg");
        EXPECT_TRUE(contains(settings, "ScreenWidth = 320\n")) << settings;
        EXPECT_TRUE(contains(settings, "ScreenSize = 3\n")) << settings;
        const std::string binds = readFileText(kept + "/dozaduzor_cvars.cfg");
        EXPECT_TRUE(contains(binds, "bind \"K\" \"echo from the profile\"\n")) << binds;
        EXPECT_TRUE(contains(binds, "bind \"J\" \"echo made in the first run\"\n")) << binds;
        EXPECT_TRUE(fileExists(kept + "/grpfiles.cache"));
        for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg", "grpfiles.cache"})
            EXPECT_FALSE(fileExists(folder + "/" + name)) << name << " among the start folder's own files";
        profileAsItWas();
    }

    // The next read-only start: the profile's autoexec no longer makes the bind, and a slot
    // file saved here is newer than the profile's.
    ASSERT_EQ(chmod(profile.c_str(), 0755), 0);
    headless::writeFileAt(profile + "/dozaduzor_autoexec.cfg", bytesOf("echo the second run\n"));
    ASSERT_EQ(chmod(profile.c_str(), 0555), 0);
    headless::writeFileAt(kept + "/savgamea.sav", bytesOf(slotFile({{"HERE", 3}})));
    {
        SCOPED_TRACE("the second read-only run");
        const RowRun run = runAsAUser();
        ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
        EXPECT_TRUE(run.exited(0)) << run.output;
        EXPECT_TRUE(contains(run.log, "the second run\n")) << run.log;
        ASSERT_FALSE(run.tics.empty()) << "no slot was loaded\n" << run.log;
        for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 3) << "not the newer slot file's level";
        const std::string binds = readFileText(kept + "/dozaduzor_cvars.cfg");
        EXPECT_TRUE(contains(binds, "bind \"J\" \"echo made in the first run\"\n")) << "the first run's bind was lost\n"
                                                                                      << binds;
        EXPECT_TRUE(contains(binds, "bind \"K\" \"echo from the profile\"\n")) << binds;
        EXPECT_TRUE(contains(readFileText(kept + "/dozaduzor.cfg"), "ScreenSize = 3\n"));
        profileAsItWas();
    }
}

// Made another user's: the superuser's, after the tree was handed to the ordinary user the
// runs are made as. Where the tests run as an ordinary user, nobody else's file can be made,
// so the file keeps its owner and gets for everyone the rights others would have.
void makeAnotherUsers(const std::string &path, mode_t mode)
{
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 0, 0), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    } else {
        ASSERT_EQ(chmod(path.c_str(), (mode & 07) * 0111), 0) << path;
    }
}

// A profile holding another user's files (after a run as the superuser, or copied from
// another account): the slot file they made, 0600, cannot be read by this user, and settings
// they wrote cannot be written by this one. What can be read is read, what is in the way is
// named once, a new game is saved in the kept folder, and the next run finds it there; the
// other user's files stay as they were.
TEST_F(DamagedInputs, AProfileWithAnotherUsersFilesStillLetsTheUserSave)
{
    struct Case {
        const char *name;
        bool        folderTheirs, slotTheirs, settingsTheirs;
        const char *said;   // after the profile folder's name
    };
    const Case kCases[] = {
        {"AnotherUsersProfileFolder", true, true, true,
         " cannot be written (Permission denied), and holds savgamea.sav, which cannot be read (Permission denied): "
         "what else"},
        {"AnotherUsersSlotFile", false, true, false, " holds savgamea.sav, which cannot be read (Permission denied): what else"},
        // Only the superuser can make a file another user's that this one can read.
        {"AnotherUsersSettings", false, false, true,
         " holds dozaduzor.cfg, which another user owns and this one cannot write: what"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (!c.slotTheirs && geteuid() != 0) continue;   // a readable file of another owner
        const std::string folder = root_->path() + "/" + c.name, profile = headless::profileFolder(folder);
        const std::string kept   = folder + "/dozaduzor-profile";
        mkdir(folder.c_str(), 0755);
        headless::writeScreenSettings(folder, 320, 200);
        const std::string cfg = readFileText(profile + "/dozaduzor.cfg"), theirs = slotFile({{"", 0}, {"OTHER", 2}});
        headless::writeFileAt(profile + "/savgamea.sav", bytesOf(theirs));
        const auto asTheUser = [&](const char *rowName) {
            for (const char *left : {"/tics.bin", "/messages.txt"}) unlink((folder + left).c_str());
            EXPECT_TRUE(giveTreeToOrdinaryUser(root_->path()));
            if (c.slotTheirs) makeAnotherUsers(profile + "/savgamea.sav", 0600);
            if (c.settingsTheirs) makeAnotherUsers(profile + "/dozaduzor.cfg", 0644);
            if (c.folderTheirs) makeAnotherUsers(profile, 0755);
            return runRow(*findRow(rowName), folder, episode_);
        };
        const std::string said = "The profile folder " + profile + c.said +
                                 " it holds is read, but settings and saves are kept in " + kept + " instead.\n";
        {
            SCOPED_TRACE("the first run: a new game");
            const RowRun run = asTheUser("NewGameAsAUser");
            ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
            EXPECT_TRUE(run.exited(0)) << run.output;
            EXPECT_EQ(countOf(run.log, said), 1u) << run.log;
            EXPECT_EQ(countOf(run.log, "The profile folder "), 1u) << run.log;
            EXPECT_FALSE(contains(run.log, "Game not saved")) << run.log;
            EXPECT_FALSE(contains(run.log, "Could not read")) << run.log;
            ASSERT_FALSE(run.tics.empty()) << "the new game did not start\n" << run.output << run.log;
            const std::string slots = readFileText(kept + "/savgamea.sav");
            ASSERT_EQ(slots.size(), 641u) << run.log;
            EXPECT_EQ(slots.substr(0, 7), std::string("RUNONE\0", 7));
            EXPECT_EQ(uint8_t(slots[125]), 1) << "the new game's level";
            // The games the profile's slot file holds are there too where it could be read.
            EXPECT_EQ(slots.substr(25, 6), c.slotTheirs ? std::string(6, '\0') : std::string("OTHER\0", 6));
            EXPECT_TRUE(contains(readFileText(kept + "/dozaduzor.cfg"), "ScreenWidth = 320\n"))
                << "the profile's settings were not read";
        }
        {
            SCOPED_TRACE("the next run: the saved game is found");
            const RowRun run = asTheUser("ReadOnlyProfile");   // loads the first slot from the menu
            ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
            EXPECT_TRUE(run.exited(0)) << run.output;
            EXPECT_EQ(countOf(run.log, said), 1u) << run.log;
            ASSERT_FALSE(run.tics.empty()) << "the saved game was not loaded\n" << run.log;
            for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 1) << "not the saved game's level";
        }
        EXPECT_EQ(readFileText(profile + "/savgamea.sav"), theirs);
        EXPECT_EQ(readFileText(profile + "/dozaduzor.cfg"), cfg);
        EXPECT_FALSE(fileExists(folder + "/savgamea.sav")) << "among the start folder's own files";
        chmod(profile.c_str(), 0755);
        chmod((profile + "/savgamea.sav").c_str(), 0644);
    }
}

// Read-only runs keep the player's changes in the kept folder (a setting, a bind, a saved
// game); the first start that can write the profile again carries them into it and says so,
// and leaves no kept folder whose copies a later start would read instead: the setting, the
// bind and the game are the profile's from then on.
TEST_F(DamagedInputs, AReadOnlyRunsChangesAreCarriedIntoTheProfileOnceItCanBeWritten)
{
    const std::string folder = root_->path() + "/CarriedOver", profile = headless::profileFolder(folder);
    const std::string kept   = folder + "/dozaduzor-profile";
    mkdir(folder.c_str(), 0755);
    headless::writeScreenSettings(folder, 320, 200);
    headless::writeFileAt(profile + "/dozaduzor_cvars.cfg", bytesOf("bind \"J\" \"echo from the profile\"\n"));
    headless::writeFileAt(profile + "/dozaduzor_autoexec.cfg",
                          bytesOf("sensitivity 9\nbind K \"echo made in a read-only run\"\n"));
    const std::string oldSlots = slotFile({{"", 0}, {"OLDGAME", 2}});
    headless::writeFileAt(profile + "/savgamea.sav", bytesOf(oldSlots));
    const time_t before = time(nullptr) - 60;   // older than anything a run writes
    for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg", "dozaduzor_autoexec.cfg", "savgamea.sav"}) {
        const timespec times[2] = {{before, 0}, {before, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (profile + "/" + name).c_str(), times, 0), 0);
    }
    const auto asTheUser = [&](const char *rowName) {
        for (const char *left : {"/tics.bin", "/messages.txt"}) unlink((folder + left).c_str());
        EXPECT_TRUE(giveTreeToOrdinaryUser(root_->path()));
        return runRow(*findRow(rowName), folder, episode_);
    };
    const auto sensitivityIs = [](const RowRun &run, const std::string &value) {
        return contains(run.log, "\"sensitivity\" is \"" + value + "\"\n");
    };
    const std::string bindK = "bind \"K\" \"echo made in a read-only run\"\n";

    ASSERT_EQ(chmod(profile.c_str(), 0555), 0);
    {
        SCOPED_TRACE("a read-only run: sensitivity 9 and a bind on K");
        const RowRun run = asTheUser("QuitAsAUser");
        ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
        EXPECT_TRUE(run.exited(0)) << run.output;
        const std::string cvars = readFileText(kept + "/dozaduzor_cvars.cfg");
        EXPECT_TRUE(contains(cvars, "sensitivity \"9")) << cvars;
        EXPECT_TRUE(contains(cvars, bindK)) << cvars;
    }
    // From here the profile's autoexec only shows the setting: what the runs have, they have
    // from the copies kept.
    ASSERT_EQ(chmod(profile.c_str(), 0755), 0);
    headless::writeFileAt(profile + "/dozaduzor_autoexec.cfg", bytesOf("sensitivity\n"));
    ASSERT_EQ(chmod(profile.c_str(), 0555), 0);
    {
        SCOPED_TRACE("a second read-only run: a game saved as RUNONE");
        const RowRun run = asTheUser("NewGameAsAUser");
        ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
        EXPECT_TRUE(run.exited(0)) << run.output;
        EXPECT_TRUE(sensitivityIs(run, "9.000000")) << run.log;
        ASSERT_FALSE(run.tics.empty()) << "the new game did not start\n" << run.log;
        const std::string slots = readFileText(kept + "/savgamea.sav");
        ASSERT_EQ(slots.size(), 641u);
        EXPECT_EQ(slots.substr(0, 7), std::string("RUNONE\0", 7));
        EXPECT_EQ(slots.substr(25, 8), std::string("OLDGAME\0", 8));
    }

    ASSERT_EQ(chmod(profile.c_str(), 0755), 0);
    {
        SCOPED_TRACE("the profile can be written again: the first slot is loaded");
        const RowRun run = asTheUser("ReadOnlyProfile");
        ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
        EXPECT_TRUE(run.exited(0)) << run.output;
        const std::string said = "The files kept in " + kept + " while the profile folder could not be used are "
                                 "carried over into " + profile + ": dozaduzor.cfg, dozaduzor_cvars.cfg, "
                                 "grpfiles.cache, savgamea.sav.\n";
        EXPECT_EQ(countOf(run.log, said), 1u) << run.log;
        EXPECT_FALSE(contains(run.log, "The profile folder ")) << run.log;
        EXPECT_TRUE(sensitivityIs(run, "9.000000")) << run.log;
        ASSERT_FALSE(run.tics.empty()) << "the game saved in a read-only run was not loaded\n" << run.log;
        for (const GameRunTic &t : run.tics) ASSERT_EQ(t.level, 1) << "not the level of the game saved";
        EXPECT_FALSE(fileExists(kept)) << "the kept folder was left behind";
        const std::string cvars = readFileText(profile + "/dozaduzor_cvars.cfg");
        EXPECT_TRUE(contains(cvars, "sensitivity \"9")) << cvars;
        EXPECT_TRUE(contains(cvars, bindK)) << cvars;
        EXPECT_TRUE(contains(cvars, "bind \"J\" \"echo from the profile\"\n")) << cvars;
        const std::string slots = readFileText(profile + "/savgamea.sav");
        ASSERT_EQ(slots.size(), 641u);
        EXPECT_EQ(slots.substr(0, 7), std::string("RUNONE\0", 7));
        EXPECT_EQ(slots.substr(25, 8), std::string("OLDGAME\0", 8));
        EXPECT_FALSE(fileExists(profile + "/savgamea-1.sav")) << "the older copy holds no game the newer lacks";
    }
    {
        SCOPED_TRACE("and the start after");
        const RowRun run = asTheUser("QuitAsAUser");
        EXPECT_TRUE(run.exited(0)) << run.output;
        EXPECT_FALSE(contains(run.log, "carried over")) << run.log;
        EXPECT_TRUE(sensitivityIs(run, "9.000000")) << run.log;
        EXPECT_TRUE(contains(readFileText(profile + "/dozaduzor_cvars.cfg"), bindK));
    }
}

// A folder that -usecwd runs keep their files in: those files are the folder's own. A run
// with a read-only profile started there keeps the user's files in the kept folder, not over
// the folder's own; the carry-over takes the kept folder's files only; and -usecwd runs find
// their settings as they left them.
TEST_F(DamagedInputs, AUseCwdFoldersOwnFilesAreNeverTakenOver)
{
    const std::string folder = root_->path() + "/UseCwdFolder", profile = headless::profileFolder(folder);
    const std::string kept   = folder + "/dozaduzor-profile";
    mkdir(folder.c_str(), 0755);
    headless::writeScreenSettings(folder, 320, 200);
    headless::writeFileAt(folder + "/dozaduzor.cfg", bytesOf(readFileText(profile + "/dozaduzor.cfg")));
    headless::writeFileAt(folder + "/dozaduzor_autoexec.cfg", bytesOf("sensitivity 5\n"));
    headless::writeFileAt(profile + "/dozaduzor_autoexec.cfg", bytesOf("sensitivity\n"));
    // A profile that was used before has its own binds. (Without them the scripts are looked
    // for on the search path, which holds the start folder.)
    headless::writeFileAt(profile + "/dozaduzor_cvars.cfg", bytesOf("bind \"J\" \"echo from the profile\"\n"));
    const auto asTheUser = [&](const char *rowName) {
        for (const char *left : {"/tics.bin", "/messages.txt"}) unlink((folder + left).c_str());
        EXPECT_TRUE(giveTreeToOrdinaryUser(root_->path()));
        return runRow(*findRow(rowName), folder, episode_);
    };
    const std::vector<std::string> ownNames = {"dozaduzor.cfg", "dozaduzor_cvars.cfg", "grpfiles.cache"};
    std::vector<std::string>       own;
    {
        SCOPED_TRACE("a -usecwd run");
        const RowRun run = asTheUser("UseCwdAsAUser");
        EXPECT_TRUE(run.exited(0)) << run.output;
        for (const std::string &name : ownNames) own.push_back(readFileText(folder + "/" + name));
        EXPECT_TRUE(contains(own[1], "sensitivity \"5")) << own[1];
    }
    headless::writeFileAt(folder + "/dozaduzor_autoexec.cfg", bytesOf("sensitivity\n"));
    const auto ownAsTheyWere = [&] {
        for (size_t i = 0; i < ownNames.size(); i++)
            EXPECT_TRUE(readFileText(folder + "/" + ownNames[i]) == own[i]) << ownNames[i] << " changed";
    };

    ASSERT_EQ(chmod(profile.c_str(), 0555), 0);
    {
        SCOPED_TRACE("a run with a read-only profile started in the folder");
        const RowRun run = asTheUser("QuitAsAUser");
        EXPECT_TRUE(run.exited(0)) << run.output;
        EXPECT_TRUE(contains(run.log, "settings and saves are kept in " + kept + " instead.\n")) << run.log;
        EXPECT_TRUE(contains(run.log, "\"sensitivity\" is \"4.000000\"\n")) << "not the profile's setting\n" << run.log;
        ownAsTheyWere();
        EXPECT_TRUE(fileExists(kept + "/dozaduzor_cvars.cfg"));
    }
    ASSERT_EQ(chmod(profile.c_str(), 0755), 0);
    {
        SCOPED_TRACE("the profile can be written again");
        const RowRun run = asTheUser("QuitAsAUser");
        EXPECT_TRUE(run.exited(0)) << run.output;
        EXPECT_TRUE(contains(run.log, "The files kept in " + kept + " while")) << run.log;
        EXPECT_FALSE(fileExists(kept));
        ownAsTheyWere();
        const std::string cvars = readFileText(profile + "/dozaduzor_cvars.cfg");
        EXPECT_FALSE(contains(cvars, "sensitivity \"5")) << "the folder's own setting was taken\n" << cvars;
    }
    {
        SCOPED_TRACE("-usecwd again");
        const RowRun run = asTheUser("UseCwdAsAUser");
        EXPECT_TRUE(run.exited(0)) << run.output;
        const std::string log = readFileText(folder + "/dozaduzor.log");
        EXPECT_TRUE(contains(log, "\"sensitivity\" is \"5.000000\"\n")) << log;
        EXPECT_FALSE(contains(log, "carried over")) << log;
        EXPECT_TRUE(contains(readFileText(folder + "/dozaduzor_cvars.cfg"), "sensitivity \"5"));
    }
}

// Neither the profile folder nor the start folder can be written: that is said once, at
// start-up, naming both, and not again file by file; nothing says the files are kept
// anywhere, and nothing is made.
TEST_F(DamagedInputs, NothingCanBeKeptIsSaidOnceAtStartUp)
{
    const std::string folder = root_->path() + "/NothingKept", profile = headless::profileFolder(folder);
    const std::string start  = folder + "/start";
    mkdir(folder.c_str(), 0755);
    mkdir(start.c_str(), 0755);
    headless::writeScreenSettings(folder, 320, 200);
    const std::string cfg = readFileText(profile + "/dozaduzor.cfg");
    EXPECT_TRUE(giveTreeToOrdinaryUser(root_->path()));
    ASSERT_EQ(chmod(profile.c_str(), 0555), 0);
    ASSERT_EQ(chmod(start.c_str(), 0555), 0);
    const RowRun run = runRow(*findRow("QuitAsAUserInAReadOnlyFolder"), folder, episode_);
    chmod(profile.c_str(), 0755);
    chmod(start.c_str(), 0755);
    ASSERT_FALSE(WIFSIGNALED(run.status)) << run.output << run.log;
    EXPECT_TRUE(run.exited(0)) << run.output;
    const std::string said = "The profile folder " + profile + " cannot be written (Permission denied), nor can " +
                             start + "/ be written (Permission denied): what it holds is read, but settings and "
                             "saves cannot be kept this run. To keep them, make one of these folders writable.\n";
    EXPECT_EQ(countOf(run.log, said), 1u) << run.log;
    EXPECT_TRUE(contains(run.output, said)) << run.output;
    EXPECT_EQ(countOf(run.log, "The profile folder "), 1u) << run.log;
    EXPECT_FALSE(contains(run.log + run.output, " kept in ")) << run.log;
    EXPECT_TRUE(std::filesystem::is_empty(start)) << "something was made in the start folder";
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(profile)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"dozaduzor.cfg"});
    EXPECT_EQ(readFileText(profile + "/dozaduzor.cfg"), cfg);
    // Said once: not again as each file is refused.
    for (const char *again : {"Error writing", "Could not write"})
        EXPECT_FALSE(contains(run.log + run.output, again)) << again << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedInputs,
                         testing::Values("DefIncludesItselfTwice", "PipeNamedLikeAGroup", "PipesWhereFilesAreRead",
                                         "DamagedSlotFromTheMenu", "SlotWithImpossibleLives", "LowestMixRate", "NoSoundDevice",
                                         "CutGroupWithMatchingDescription", "CutPaletteFile", "DemoThatIsAFolder",
                                         "DamagedSlotFromAGame", "OverLongSlotFile", "NotANumberInTheCvarFile",
                                         "CutExtraGroupOverWholeData",
                                         "MainGroupCutAfterItsTiles", "CutSoundInAnExtraGroup", "CutMapInAnExtraGroup",
                                         "CutPaletteLookupInAnExtraGroup", "CutPaletteInAnExtraGroup",
                                         "CutMovieInAnExtraGroup", "CacheOfOneKilobyte", "MissingDefinitionsFile",
                                         "UnreadableDefinitionsFile", "DefinitionsFileInALinkLoop",
                                         "DefinitionsFileThatIsAPipe", "DefinitionsFileThatIsADevice",
                                         "DefinitionsFileThatIsAFolder", "DefinitionsFileByItsPath",
                                         "AddPathAboveTheCurrentFolder", "UnusableDataWithADisplay",
                                         "UnusableDataWithoutADisplay", "NoDisplayAtAll",
                                         "PicturesThatClaimMoreThanTheyHold", "MapScriptOfManyEchoes",
                                         "QuitSignalDuringALongMapScript"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
