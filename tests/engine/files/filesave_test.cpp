// Whole-file replacing writes: links are followed and stay links, permission bits carry over,
// new files get the mode asked for, and nothing is left beside the target on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "filesave.h"
#include "tempdir.h"

namespace {

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

bool isLink(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(FileSave, ReplacesTheFileALinkLeadsToAndKeepsItsMode)
{
    using Names = std::vector<std::string>;
    struct Case {
        const char *name;
        Names       links;          // each "link -> target", made in order
        const char *existing;       // the file the chain ends at, made first when set
        mode_t      existingMode;
        const char *written;        // the file that must hold the new bytes
        mode_t      wantMode;
        Names       top, real;      // what the folder and its sub-folder hold afterwards
    };
    const Case cases[] = {
        {"plain file keeps its mode", {}, "a.cfg", 0640, "a.cfg", 0640, {"a.cfg", "real"}, {}},
        {"new file gets the mode asked for", {}, nullptr, 0, "a.cfg", 0604, {"a.cfg", "real"}, {}},
        {"relative link into a folder", {"a.cfg -> real/t.cfg"}, "real/t.cfg", 0660, "real/t.cfg", 0660,
         {"a.cfg", "real"}, {"t.cfg"}},
        {"chain of links", {"a.cfg -> b.cfg", "b.cfg -> real/../c.cfg"}, "c.cfg", 0600, "c.cfg", 0600,
         {"a.cfg", "b.cfg", "c.cfg", "real"}, {}},
        {"link to a file not there yet", {"a.cfg -> fresh.cfg"}, nullptr, 0, "fresh.cfg", 0604,
         {"a.cfg", "fresh.cfg", "real"}, {}},
        {"absolute link", {"a.cfg -> @/real/abs.cfg"}, "real/abs.cfg", 0644, "real/abs.cfg", 0644, {"a.cfg", "real"},
         {"abs.cfg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        mkdir(dir.file("real").c_str(), 0755);
        if (c.existing) {
            dir.write(c.existing, "old contents\n");
            chmod(dir.file(c.existing).c_str(), c.existingMode);
        }
        for (const std::string &l : c.links) {
            std::string from = l.substr(0, l.find(" -> ")), to = l.substr(l.find(" -> ") + 4);
            if (to[0] == '@') to = dir.path() + to.substr(1);
            ASSERT_EQ(symlink(to.c_str(), dir.file(from).c_str()), 0);
        }

        const std::string text = "new contents\n";
        int  error = -1;
        bool opened = false;
        ASSERT_EQ(fileWriteReplacing(dir.file("a.cfg").c_str(), text.data(), text.size(), 0604, &error, &opened), 0)
            << strerror(error);
        EXPECT_TRUE(opened);
        EXPECT_EQ(readFileText(dir.file(c.written)), text);
        EXPECT_EQ(readFileText(dir.file("a.cfg")), text);
        EXPECT_EQ(modeOf(dir.file(c.written)), c.wantMode);
        for (const std::string &l : c.links) {
            std::string from = l.substr(0, l.find(" -> "));
            EXPECT_TRUE(isLink(dir.file(from))) << from;
        }
        EXPECT_EQ(folderEntries(dir.path()), c.top);
        EXPECT_EQ(folderEntries(dir.file("real")), c.real);
    }
}

TEST(FileSave, ALinkLoopIsRefusedAndNothingIsWritten)
{
    TempDir dir;
    ASSERT_EQ(symlink("b.cfg", dir.file("a.cfg").c_str()), 0);
    ASSERT_EQ(symlink("a.cfg", dir.file("b.cfg").c_str()), 0);
    int  error = 0;
    bool opened = true;
    EXPECT_EQ(fileWriteReplacing(dir.file("a.cfg").c_str(), "x", 1, 0600, &error, &opened), -1);
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(opened);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a.cfg", "b.cfg"}));
    EXPECT_TRUE(isLink(dir.file("a.cfg")));
}
