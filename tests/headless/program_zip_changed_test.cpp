// program_zip_changed_test.cpp: the built program, and the player's own autoload zip written
// over in place while the game runs. At the next level change no member of it is read, never
// another member's bytes in place of the level's script; that is said once, with the zip's full
// path and that a new start reads the new one; a new start does.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "containers.h"
#include "filetraps.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "player_run.h"
#include "tempdir.h"
#include "textlines.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kDemoTics = 240;   // into level 1's exit, then on through level 2

// The old lev1.cfg and the new lev2.cfg of one length: in the new version lev2.cfg comes first,
// so the old directory's entry for lev2.cfg points at the new version's lev1.cfg, whose script
// says it was read in its place.
Bytes oldVersion()
{
    return ZipWriter().stored("lev1.cfg", bytesOf("echo OLD-ONE-RAN...........\n"))
        .stored("lev2.cfg", bytesOf("echo OLD-TWO-RAN...........\n"))
        .finish();
}
Bytes newVersion()
{
    return ZipWriter().stored("lev2.cfg", bytesOf("echo NEW-TWO-RAN...........\n"))
        .stored("lev1.cfg", bytesOf("echo WRONG-MEMBER-READ-AS-LEV2\n"))
        .stored("readme.txt", bytesOf("the new version"))
        .finish();
}

}  // namespace

TEST(ProgramZipChanged, AnAutoloadZipWrittenOverWhilePlayingIsNotReadAtTheNextLevel)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.file("episode"));
    for (const char *script : {"lev1.cfg", "lev2.cfg"}) fs::remove(episode + "/" + script);   // the zip's are read
    const std::string rec      = root.file("record");
    const ChildRun    recorded = runGameChild(rec, "record", 30, false, episode, kDemoTics);
    ASSERT_TRUE(WIFEXITED(recorded.status) && WEXITSTATUS(recorded.status) == 0) << recorded.log;
    ASSERT_EQ(recorded.tics.back().level, 2) << recorded.log;

    const std::string play = root.file("play");
    root.write("play/DATA.VCR", readFileText(rec + "/DATA.VCR"));
    headless::writeScreenSettings(play, 320, 200, "[Setup]\nNoAutoLoad = 0\n");
    const std::string zip = headless::profileFolder(play) + "/autoload/aamod.zip";
    root.write("play/config/dozaduzor/autoload/aamod.zip", oldVersion());
    ASSERT_TRUE(giveTreeToOrdinaryUser(root.path()));
    const std::string log = play + "/state/dozaduzor/dozaduzor.log";
    const std::vector<std::string> args = {"-j", episode, "-playback"};

    std::string first;
    {
        headless::PlayerProcess player(play, play, args, "first");
        ASSERT_TRUE(player.waitForFile(log, {"OLD-ONE-RAN"})) << player.out() << player.err();
        // Held still while the player's copy lands, so that it lands before level 2 starts.
        player.signal(SIGSTOP);
        ASSERT_FALSE(contains(readFileText(log), "music track 12")) << "level 2 started before the copy";
        struct stat before, after;
        ASSERT_EQ(stat(zip.c_str(), &before), 0);
        root.write("play/config/dozaduzor/autoload/aamod.zip", newVersion());
        ASSERT_EQ(stat(zip.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino) << "not written in place";
        player.signal(SIGCONT);
        EXPECT_TRUE(player.waitForFile(log, {"Error opening music track 12"})) << "level 2 never started\n" << readFileText(log);
        player.signal(SIGTERM);
        player.end();
        first = readFileText(log);
        EXPECT_FALSE(contains(player.out() + player.err(), "Sanitizer")) << player.err();
    }
    EXPECT_EQ(countOf(first, "OLD-ONE-RAN"), 1u) << first;
    EXPECT_FALSE(contains(first, "WRONG-MEMBER-READ-AS-LEV2")) << first;
    EXPECT_FALSE(contains(first, "NEW-TWO-RAN")) << first;
    EXPECT_FALSE(contains(first, "Executing \"lev2.cfg\"")) << first;
    EXPECT_EQ(countOf(first, "Zip file \"" + zip + "\" changed after it was mounted: its members are not read; starting "
                             "the game again reads the zip there now.\n"),
              1u)
        << first;

    // The next start reads the new version.
    const headless::PlayerRun second = headless::runPlayer(play, play, args, {"Error opening music track 12"});
    EXPECT_TRUE(second.reached) << second.log;
    EXPECT_EQ(countOf(second.log, "NEW-TWO-RAN"), 1u) << second.log;
    EXPECT_FALSE(contains(second.log, "changed after it was mounted")) << second.log;
}
