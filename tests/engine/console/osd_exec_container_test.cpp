// Scripts read from containers: whole through the shared reader, and a script whose container
// holds less than it claims is an error, never run cut short.
#include <gmock/gmock.h>

#include <unistd.h>

#include "console_fixture.h"
#include "containers.h"
#include "grp.h"
#include "tempdir.h"
#include "vfs.h"

using testing::HasSubstr;

namespace {

// Runs of tick since the last SetUp.
int32_t ran;
int32_t countRun(const OsdFuncParm *) { return ran++, OSDCMD_OK; }

class ExecFromContainers : public ConsoleTest {
protected:
    // Moving into the temporary folder lets the container and scripts be named by plain relative
    // names.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ran = 0;
        OSD_RegisterFunction("tick", "counts its runs", countRun);
    }
    // Every file handle and container is closed before the folder is left, and the old working
    // folder is restored so later tests do not run inside the removed temporary one.
    void TearDown() override
    {
        for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
        vfsCloseGroupFiles();
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
        ConsoleTest::TearDown();
    }
    TempDir     dir;
    std::string oldCwd = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : ".");
    }();
};

}  // namespace

TEST_F(ExecFromContainers, AWholeScriptRunsAndACutOneIsAnError)
{
    std::string script;
    // 3000 lines of five bytes make 15000 bytes per script.
    for (int i = 0; i < 3000; i++) script += "tick\n";   // 15000 bytes
    const Bytes grp = grpFile({{"WHOLE.CFG", bytesOf(script)}, {"CUT.CFG", bytesOf(script)}});
    // The container is cut by 5000 bytes, so CUT.CFG is expected to hold less than it claims while
    // WHOLE.CFG stays intact.
    dir.write("scripts.grp", truncated(grp, grp.size() - 5000));
    captureLogText([] { vfsAddGroupFile("scripts.grp"); });
    ASSERT_EQ(numGroupFiles, 1);

    std::string out = printed([] { EXPECT_EQ(OSD_Exec("whole.cfg"), 0); });
    EXPECT_EQ(ran, 3000);
    EXPECT_EQ(out, "Executing \"whole.cfg\"\n");

    ran = 0;
    // A short script answers 1 and runs none of its lines.
    out = printed([] { EXPECT_EQ(OSD_Exec("cut.cfg"), 1); });
    EXPECT_EQ(ran, 0);
    EXPECT_THAT(out, HasSubstr("Error executing \"cut.cfg\"!"));
}
