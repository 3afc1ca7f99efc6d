// zip_changed_test.cpp: a member is read only when it is the member mounted. A zip written over
// in place, or replaced or removed at its name, while mounted gives none of its members (never
// another member's bytes in their place), kept open or not, said once with its full path and
// that a new start reads the new one. A local header that disagrees with its directory entry,
// and bytes read whole that do not match the entry's CRC-32, are refused and said once.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "capture.h"
#include "containers.h"
#include "filebuf.h"
#include "files_fixture.h"
#include "textlines.h"
#include "vfs.h"
#include "zip.h"

namespace {

constexpr int32_t kFillers = 12;   // more zips than are kept open

class ZipChanged : public FilesTest {
protected:
    // Mounts data/aamod.zip through the search folder "data" named relatively (as the profile's
    // autoload is), then the fillers, whose reads push it out of those kept open.
    void mount(const Bytes &zip)
    {
        put("data/aamod.zip", zip);
        for (int32_t i = 0; i < kFillers; i++)
            put("data/" + filler(i) + ".zip", ZipWriter().stored(filler(i) + ".txt", bytesOf("f")).finish());
        ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
        ASSERT_EQ(vfsAddGroupFile("aamod.zip"), VFS_MAXGROUPFILES) << vfsGroupFileRefusal();
        for (int32_t i = 0; i < kFillers; i++) ASSERT_EQ(vfsAddGroupFile((filler(i) + ".zip").c_str()), VFS_MAXGROUPFILES);
    }
    void readFillers()
    {
        for (int32_t i = 0; i < kFillers; i++) EXPECT_EQ(openText(filler(i) + ".txt"), "f");
    }
    void unmount()
    {
        vfsCloseGroupFiles();
        zipForgetContainers();
        vfsRemoveSearchPathsByUser(1);
    }
    std::string zipShown() const { return full("data/aamod.zip"); }
    static std::string filler(int32_t i) { return "fill" + std::to_string(i); }
};

// Two scripts of the same length, the second one's header where the first one's stood after
// the change: an entry of the old directory points at the other member of the new file.
constexpr char kOldOne[] = "echo old level one.......";
constexpr char kOldTwo[] = "echo old level two.......";
constexpr char kNewTwo[] = "echo new level two.......";
constexpr char kWrong[]  = "WRONG-MEMBER-READ-AS-LEV2";

Bytes oldVersion() { return ZipWriter().stored("lev1.cfg", bytesOf(kOldOne)).stored("lev2.cfg", bytesOf(kOldTwo)).finish(); }
Bytes newVersion(bool larger)
{
    ZipWriter w;
    w.stored("lev2.cfg", bytesOf(kNewTwo)).stored("lev1.cfg", bytesOf(kWrong));
    if (larger) w.stored("extra.txt", bytesOf("more"));
    return w.finish();
}

}  // namespace

// The player copies a new version over the mounted zip (the same file, written in place). Its
// members are then not read, kept open or not, and the change is said once, with the zip's full
// path and that a new start reads it; a new start does. A new version of the very same size and
// modification time (cp -p) is still never read for the old entries: their local headers differ.
TEST_F(ZipChanged, AZipWrittenOverInPlaceGivesNoneOfItsMembers)
{
    struct Case {
        const char *name;
        bool        kept;        // still among the zips kept open when written over
        bool        sameStatus;  // the same size and modification time as the old version
    };
    const Case kCases[] = {{"kept open", true, false},
                           {"opened again", false, false},
                           {"kept open, same size and time", true, true},
                           {"opened again, same size and time", false, true}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        mount(oldVersion());
        EXPECT_EQ(openText("lev2.cfg"), kOldTwo);
        if (!c.kept) readFillers();
        struct stat before;
        ASSERT_EQ(stat(zipShown().c_str(), &before), 0);
        put("data/aamod.zip", newVersion(!c.sameStatus));
        struct stat after;
        ASSERT_EQ(stat(zipShown().c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino) << "not written in place";
        if (c.sameStatus) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, zipShown().c_str(), times, 0), 0);
            ASSERT_EQ(stat(zipShown().c_str(), &after), 0);
            ASSERT_EQ(after.st_size, before.st_size);
        }
        const std::string said = captureLogText([&] {
            for (int32_t again = 0; again < 3; again++) {
                EXPECT_EQ(openText("lev2.cfg"), "<none>");
                EXPECT_EQ(openText("lev1.cfg"), "<none>");
                if (!c.kept) readFillers();
            }
        });
        if (c.sameStatus) {
            for (const char *member : {"lev1.cfg", "lev2.cfg"})
                EXPECT_EQ(countOf(said, "Zip file \"" + zipShown() + "\" is damaged: \"" + member +
                                            "\" is not the member its directory lists (its local header differs); it is "
                                            "not read.\n"),
                          1u)
                    << said;
        } else {
            EXPECT_EQ(said, "Zip file \"" + zipShown() + "\" changed after it was mounted: its members are not read; "
                            "starting the game again reads the zip there now.\n");
        }
        unmount();
        mount(newVersion(!c.sameStatus));   // the next start
        EXPECT_EQ(openText("lev2.cfg"), kNewTwo);
        unmount();
    }
}

// The zip at the name mounted is replaced by another (mv) or removed. Whether its descriptor
// was still kept open or not, its members are not read (the old zip is not read through a
// descriptor kept either), said once with the full path and what helps. Its mode changed, it is
// still the zip mounted: read on, nothing said.
TEST_F(ZipChanged, AZipReplacedAtItsNameIsNotReadKeptOpenOrNot)
{
    enum class Change { Replaced, Removed, ModeChanged };
    struct Case {
        const char *name;
        bool        kept;
        Change      change;
    };
    const Case kCases[] = {{"kept open, replaced", true, Change::Replaced},
                           {"opened again, replaced", false, Change::Replaced},
                           {"kept open, removed", true, Change::Removed},
                           {"kept open, its mode changed", true, Change::ModeChanged},
                           {"opened again, its mode changed", false, Change::ModeChanged}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        mount(oldVersion());
        EXPECT_EQ(openText("lev2.cfg"), kOldTwo);
        if (!c.kept) readFillers();
        if (c.change == Change::Replaced) {
            put("data/new.zip", newVersion(true));
            ASSERT_EQ(rename(full("data/new.zip").c_str(), zipShown().c_str()), 0);
        }
        if (c.change == Change::Removed) {
            ASSERT_EQ(unlink(zipShown().c_str()), 0);
        }
        if (c.change == Change::ModeChanged) {
            ASSERT_EQ(chmod(zipShown().c_str(), 0600), 0);
        }
        const bool gone = c.change != Change::ModeChanged;
        const std::string said = captureLogText([&] {
            for (int32_t again = 0; again < 3; again++) {
                EXPECT_EQ(openText("lev2.cfg"), gone ? "<none>" : kOldTwo);
                if (!c.kept) readFillers();
            }
        });
        EXPECT_EQ(said, gone ? "Zip file \"" + zipShown() + "\" is no longer the file that was mounted (it was removed "
                               "or replaced): its members are not read; starting the game again reads the zip there now.\n"
                             : "");
        unmount();
    }
}

// A member whose local header is not what the directory lists for it (another name, method,
// CRC-32 or size, or no local header at all) is not read, said once; the other member is read.
TEST_F(ZipChanged, AMemberWhoseLocalHeaderDisagreesIsNotRead)
{
    struct Case {
        const char *name;
        size_t      at;   // the byte changed, from the second member's local header
        uint8_t     to;
    };
    const Case kCases[] = {{"as written", 0, 0},          {"signature", 0, 'X'},
                           {"method", 8, 8},              {"CRC-32", 14, 0x5A},
                           {"compressed size", 18, 0x40}, {"uncompressed size", 22, 0x40},
                           {"name", 30, 'x'}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ZipWriter w;
        w.stored("lev1.cfg", bytesOf(kOldOne)).stored("lev2.cfg", bytesOf(kOldTwo));
        Bytes zip = w.finish();
        if (c.to) zip[w.layout()[1].localAt + c.at] = c.to;
        mount(zip);
        const std::string said = captureLogText([&] {
            for (int32_t again = 0; again < 2; again++) {
                EXPECT_EQ(openText("lev2.cfg"), c.to ? "<none>" : kOldTwo);
                EXPECT_EQ(openText("lev1.cfg"), kOldOne);
            }
        });
        EXPECT_EQ(said, c.to ? "Zip file \"" + zipShown() + "\" is damaged: \"lev2.cfg\" is not the member its directory "
                               "lists (its local header differs); it is not read.\n"
                             : "");
        unmount();
    }
}

// Bytes read whole that do not match the member's CRC-32 are refused, stored or deflated,
// however they are read (one read, small steps), said once; the right CRC-32 reads as ever.
TEST_F(ZipChanged, AMemberReadWholeMustMatchItsCrc)
{
    const Bytes text = textBytes(40000, 3);   // more than one step of the deflated reader
    const uint32_t right = uint32_t(crc32(0, text.data(), uInt(text.size())));
    struct Case {
        const char *name;
        uint16_t    method;
        uint32_t    crc;
    };
    const Case kCases[] = {{"stored, right", 0, right},
                           {"stored, wrong", 0, right ^ 1},
                           {"deflated, right", 8, right},
                           {"deflated, wrong", 8, right ^ 0x80000000u}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes data = c.method == 0 ? text : rawDeflate(text);
        mount(ZipWriter().raw("lev2.cfg", c.method, data, uint32_t(text.size()), c.crc).finish());
        const bool good = c.crc == right;
        const std::string said = captureLogText([&] {
            for (const int32_t chunk : {int32_t(text.size()), 1000}) {
                const int32_t h = vfsOpen("lev2.cfg", 0);
                ASSERT_GE(h, 0);
                Bytes got;
                Bytes buf(static_cast<size_t>(chunk));
                int32_t n = 0;
                while ((n = vfsRead(h, buf.data(), chunk)) > 0) got.insert(got.end(), buf.begin(), buf.begin() + n);
                vfsClose(h);
                EXPECT_EQ(n, good ? 0 : -1) << "the read at the end, in steps of " << chunk;
                if (good) {
                    EXPECT_EQ(got, text);
                } else {
                    EXPECT_LT(got.size(), text.size());
                }
            }
            FileBuffer whole;
            EXPECT_EQ(fileLoadWhole("lev2.cfg", 0, &whole), good ? FILEBUF_OK : FILEBUF_SHORT);
            fileBufferFree(&whole);
        });
        EXPECT_EQ(said, good ? "" : "Zip file \"" + zipShown() + "\" is damaged: \"lev2.cfg\" does not match its CRC-32; "
                                    "what was read of it is refused.\n");
        unmount();
    }
}
