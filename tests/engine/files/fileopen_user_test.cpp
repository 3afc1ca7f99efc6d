// fileopen_user_test.cpp: the file opener asks for the effective user once; a test that acts as
// another user in this process (as the test kit's OrdinaryUser does) is then judged as that user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fileopen.h"
#include "filetraps.h"
#include "tempdir.h"

// A file of the player's (65534) in a folder everyone may write: the player's own while the
// process acts as the player, another user's while it runs as root, before and after.
TEST(FileOpenUser, AFileIsJudgedAsTheEffectiveUserOfTheMoment)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as another user";
    TempDir     dir;
    struct stat file {}, folder {};
    file.st_mode   = S_IFREG | 0644;
    file.st_uid    = kPlayerUid;
    folder.st_mode = S_IFDIR | 01777;
    EXPECT_EQ(fileReadJudge(FILE_READ_DATA, file, folder), FILE_REFUSED_SHARED) << "root, before";
    {
        OrdinaryUser player(dir.path());
        ASSERT_EQ(geteuid(), kPlayerUid);
        EXPECT_EQ(fileReadJudge(FILE_READ_DATA, file, folder), FILE_REFUSED_NONE) << "as the player";
    }
    EXPECT_EQ(fileReadJudge(FILE_READ_DATA, file, folder), FILE_REFUSED_SHARED) << "root, after";
}
