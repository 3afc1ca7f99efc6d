/*
 * Checks that archive members written in many ZIP layouts can be read byte for byte through the
 * game filesystem. The layouts are built by the test kit's ZipWriter with a ZipStyle per member,
 * by the Info-ZIP zip command and by Python's zipfile. Every case first clears the mounted
 * containers, then mounts one archive, which must log nothing. It then runs expectMemberReads on
 * each member: the length, a full read in chunks, and four seeks each followed by a read. Further
 * tests cover members whose compression method is refused and how member names are folded,
 * compared against the same files on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "files_fixture.h"
#include "shellrun.h"

// ZIP files as streaming and large-file writers make them: sizes in data descriptors, Zip64
// extra fields and end records, archive comments. Written by the test kit and, as the
// reference, by Info-ZIP's zip and Python's zipfile.
using ZipFormats = FilesTest;

// Reads a member through the game filesystem: its length, all of it in odd chunks, and a few
// seeks about (backwards past the inflate window included), against the bytes it must hold.
static Bytes readInChunks(int32_t h)
{
    Bytes out, buf(1000);
    // Reads until vfsRead returns 0 or a negative value, so a failing read ends the loop like end
    // of file and shows up as a result shorter than the expected bytes.
    for (int32_t n; (n = vfsRead(h, buf.data(), 1000)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

static void expectMemberReads(const std::string &name, const Bytes &want)
{
    SCOPED_TRACE(name);
    const int32_t h = vfsOpen(name.c_str(), 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(vfsLength(h), int32_t(want.size()));
    EXPECT_EQ(readInChunks(h), want);
    const int32_t size = int32_t(want.size());
    // For the 90000-byte text the seeks land at 45000, 89900, 3 and 89999. For the 5-byte "small"
    // they land at 2, then -95, 3 and 4.
    const int32_t seeks[][2] = {{size / 2, SEEK_SET}, {-100, SEEK_END}, {3, SEEK_SET}, {size - 1, SEEK_SET}};
    for (const auto &s : seeks) {
        const int32_t at = vfsSeek(h, s[0], s[1]);
        // The expected position is clamped at 0, so a SEEK_END offset past the start must land at
        // 0. For "small", 5 - 100 = -95 is expected to give 0.
        ASSERT_EQ(at, std::max(0, s[1] == SEEK_END ? size + s[0] : s[0]));
        Bytes buf(5000);
        const int32_t n = vfsRead(h, buf.data(), int32_t(buf.size()));
        // At most 5000 bytes come back, fewer near the end: at 45000 of 90000 the read gives 5000,
        // at 89999 it gives 1.
        ASSERT_EQ(n, std::min<int32_t>(5000, size - at)) << at;
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, want.begin() + at)) << at;
    }
    vfsClose(h);
}

TEST_F(ZipFormats, StreamedAndZip64MembersReadByteExact)
{
    // The second argument differs per buffer so the members hold different bytes. noise goes in
    // stored, text and small deflated.
    const Bytes text = textBytes(90000, 1), noise = noiseBytes(5000, 2), small = bytesOf("small");
    // style is applied to every member of the case, zip64End adds Zip64 end records to the
    // archive, and comment becomes the archive comment.
    struct Case { const char *what; ZipStyle style; bool zip64End; const char *comment; };
    const Case cases[] = {
        {"plain", {}, false, ""},
        {"descriptor with its signature", {.descriptor = true}, false, ""},
        {"descriptor without its signature", {.descriptor = true, .descriptorSignature = false}, false, ""},
        {"zip64 local field", {.zip64Local = true}, false, ""},
        {"zip64 central field", {.zip64Central = true}, false, ""},
        {"zip64 both fields", {.zip64Local = true, .zip64Central = true}, false, ""},
        {"zip64 streamed", {.descriptor = true, .zip64Local = true, .zip64Central = true}, false, ""},
        {"zip64 end records", {.zip64Central = true}, true, ""},
        {"zip64 end records and a comment", {.descriptor = true, .zip64Local = true}, true, "a comment"},
        {"descriptors and a comment", {.descriptor = true}, false, "PK\x05\x06 inside a comment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes the same styled.zip, so the earlier mounts are dropped first and only
        // this case's archive is mounted when the members are looked up.
        zipForgetContainers();
        ZipWriter w;
        w.deflated("text.txt", text).with(c.style).stored("noise.bin", noise).with(c.style);
        // The last case's comment holds the end-of-central-directory signature bytes. Locating the
        // end record must therefore not stop inside the comment.
        w.deflated("small.txt", small, 1).with(c.style).zip64End(c.zip64End).comment(c.comment);
        put("styled.zip", w.finish());
        // Mounting must return 0 and write nothing to the log for every layout, Zip64 and
        // descriptor forms included.
        std::string out = captureLogText([] { EXPECT_EQ(zipAddContainer("styled.zip"), 0); });
        EXPECT_EQ(out, "");
        expectMemberReads("text.txt", text);
        expectMemberReads("noise.bin", noise);
        expectMemberReads("small.txt", small);
    }
}

TEST_F(ZipFormats, AnUnsupportedMethodIsNamedAndRefused)
{
    // Methods 12 and 14 are the ZIP method numbers for bzip2 and LZMA. These members are written
    // raw with a declared length of 100, next to one ordinary deflated member.
    put("methods.zip", ZipWriter()
                           .raw("packed.bz2", 12, noiseBytes(40, 3), 100)
                           .raw("packed.lzma", 14, noiseBytes(40, 4), 100)
                           .deflated("fine.txt", bytesOf("fine fine fine"))
                           .finish());
    // The archive mounts even though two members use methods the reader refuses; the refusal only
    // comes when such a member is opened.
    ASSERT_EQ(zipAddContainer("methods.zip"), 0);
    struct Case { const char *name; const char *method; };
    for (const Case &c : {Case{"packed.bz2", "method 12"}, Case{"packed.lzma", "method 14"}}) {
        int32_t h = 0;
        // Opening a refused member must fail with -1 and log both its quoted name and its method
        // number.
        std::string out = captureLogText([&] { h = vfsOpen(c.name, 0); });
        EXPECT_EQ(h, -1);
        EXPECT_NE(out.find(std::string("\"") + c.name + "\""), std::string::npos) << out;
        EXPECT_NE(out.find(c.method), std::string::npos) << out;
    }
    // The deflated sibling in the same archive still reads, so one refused member does not spoil
    // the container.
    EXPECT_EQ(openText("fine.txt"), "fine fine fine");
}

// Names fold as they do on disk: empty and "." parts dropped, ".." removing the part before
// it, never above the container's root; a stored name from the root opens without its '/'.
TEST_F(ZipFormats, MemberNamesFoldLikeDiskNames)
{
    put("names.zip", ZipWriter()
                         .stored("readme.txt", bytesOf("readme"))
                         .stored("maps/e1l1.map", bytesOf("map"))
                         .stored("/rooted.txt", bytesOf("rooted"))
                         .finish());
    ASSERT_EQ(vfsAddGroupFile("names.zip"), 8);
    // The same files on disk, below a search folder, as the reference for what is found.
    put("disk/readme.txt", "readme");
    put("disk/maps/e1l1.map", "map");
    put("disk/rooted.txt", "rooted");
    struct Case { const char *name, *want; };
    const Case cases[] = {
        {"./readme.txt", "readme"},       {"maps//e1l1.map", "map"},    {"maps/./e1l1.map", "map"},
        {"x/../readme.txt", "readme"},    {"MAPS/E1L1.MAP", "map"},     {"maps/x/y/../../e1l1.map", "map"},
        {"rooted.txt", "rooted"},         {"/rooted.txt", "rooted"},    {"maps/../maps/e1l1.map", "map"},
    };
    for (const Case &c : cases) {
        // Each name is looked up in the container, then again with the disk folder added as a
        // search path. Both must give the same file.
        EXPECT_EQ(openText(c.name, 2), c.want) << c.name << " in the container";
        ASSERT_EQ(vfsAddSearchPath(full("disk").c_str(), 1), 0);
        EXPECT_EQ(openText(c.name, 0), c.want) << c.name << " on disk";
        // The search path is removed after each case so that every disk lookup starts from the
        // same state.
        vfsRemoveSearchPathsByUser(1);
    }
    // Backslashes are folded like '/' here, together with "." parts and case.
    EXPECT_EQ(openText("maps\\.\\E1L1.MAP", 2), "map");   // '\\' separates once a group was added
    // Names that climb above the root, or fold to nothing ("..", "./", "maps/.."), find no member.
    for (const char *climb : {"../readme.txt", "maps/../../readme.txt", "..", "./", "maps/.."})
        EXPECT_EQ(openText(climb, 2), "<none>") << climb;
}

// --- the reference writers -------------------------------------------------------------

static int runShell(const std::string &command) { return std::system(command.c_str()); }

TEST_F(ZipFormats, InfoZipArchivesReadByteExact)
{
    // The case is skipped rather than failed when the zip command is missing.
    SKIP_WITHOUT(haveTool("zip"), "Info-ZIP zip is not installed");
    const Bytes text = textBytes(120000, 5), noise = noiseBytes(70000, 6), tiny = bytesOf("tiny\n");
    put("in/text.txt", text);
    put("in/noise.bin", noise);
    put("in/tiny.txt", tiny);
    put("comment.txt", "an archive comment\n");
    struct Case { const char *what, *command; bool fromStdin; };
    // Writing to "-" sends the archive to a pipe that cannot seek, so sizes follow the data. -fz
    // forces Zip64, -z reads the comment from standard input, and -0 stores without compression.
    // Input from "-" becomes one member named "-".
    const Case cases[] = {
        {"plain", "cd in && zip -q ../out.zip text.txt noise.bin tiny.txt", false},
        {"streamed to a pipe", "cd in && zip -q - text.txt noise.bin tiny.txt | cat > ../out.zip", false},
        {"zip64", "cd in && zip -q -fz ../out.zip text.txt noise.bin tiny.txt", false},
        {"zip64 streamed", "cd in && zip -q -fz - text.txt noise.bin tiny.txt | cat > ../out.zip", false},
        {"with a comment", "cd in && zip -q -z ../out.zip text.txt noise.bin tiny.txt < ../comment.txt", false},
        {"stored only", "cd in && zip -q -0 ../out.zip text.txt noise.bin tiny.txt", false},
        {"from standard input", "cat in/text.txt | zip -q out.zip -", true},
        {"from standard input to a pipe", "cat in/text.txt | zip -q - - | cat > out.zip", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zipForgetContainers();
        // zip adds to an existing archive, so the previous case's out.zip is removed. Otherwise
        // this case would be read from a mix of both.
        unlink("out.zip");
        ASSERT_EQ(runShell(c.command), 0);
        ASSERT_EQ(zipAddContainer("out.zip"), 0);
        if (c.fromStdin) {
            // Only the text went through standard input, so the single member "-" must hold it.
            expectMemberReads("-", text);
            continue;
        }
        expectMemberReads("text.txt", text);
        expectMemberReads("noise.bin", noise);
        expectMemberReads("tiny.txt", tiny);
    }
}

// Python's zipfile, to a seekable file and to a stream it cannot seek (as a pipe: the sizes
// then follow the data), with and without force_zip64, both methods. One run writes them all.
static const char kPythonWriter[] = R"PY(
import sys, zipfile

class Unseekable:   # what zipfile sees of a pipe: no tell, no seek
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()

for case in sys.argv[1:]:
    target, seekable, force, comment = case.split(':')
    with open(target, 'wb') as raw:
        out = raw if seekable == '1' else Unseekable(raw)
        with zipfile.ZipFile(out, 'w') as z:
            for name, method in (('text.txt', zipfile.ZIP_DEFLATED), ('noise.bin', zipfile.ZIP_STORED),
                                 ('tiny.txt', zipfile.ZIP_DEFLATED)):
                data = open('in/' + name, 'rb').read()
                info = zipfile.ZipInfo(name)
                info.compress_type = method
                with z.open(info, 'w', force_zip64=force == '1') as f:
                    f.write(data)
            if comment:
                z.comment = comment.encode()
)PY";

TEST_F(ZipFormats, PythonZipfileArchivesReadByteExact)
{
    SKIP_WITHOUT(haveTool("python3"), "python3 is not installed");
    const Bytes text = textBytes(120000, 7), noise = noiseBytes(70000, 8), tiny = bytesOf("tiny\n");
    put("in/text.txt", text);
    put("in/noise.bin", noise);
    put("in/tiny.txt", tiny);
    // The script is written next to the in/ files that it opens by relative path.
    put("writer.py", std::string(kPythonWriter));
    struct Case { const char *what, *file, *args; };
    // Each args field is "seekable:force_zip64:comment". For example, "0:1:a comment" writes to an
    // unseekable stream with Zip64 forced and sets an archive comment.
    const Case cases[] = {
        {"seekable", "seek.zip", "1:0:"},
        {"seekable, force_zip64", "seek64.zip", "1:1:"},
        {"to a pipe", "pipe.zip", "0:0:"},
        {"to a pipe, force_zip64", "pipe64.zip", "0:1:"},
        {"seekable with a comment", "seekc.zip", "1:0:a comment"},
        {"to a pipe, force_zip64, with a comment", "pipe64c.zip", "0:1:a comment"},
    };
    std::string command = "python3 writer.py";
    // Each case becomes one quoted argument such as 'pipe64c.zip:0:1:a comment'. The quotes keep
    // the comment's spaces inside one argument, so a single Python run writes all six archives.
    for (const Case &c : cases) command += std::string(" '") + c.file + ":" + c.args + "'";
    ASSERT_EQ(runShell(command), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every archive holds the same member names, so each one is mounted alone before its
        // members are checked.
        zipForgetContainers();
        ASSERT_EQ(zipAddContainer(c.file), 0);
        expectMemberReads("text.txt", text);
        expectMemberReads("noise.bin", noise);
        expectMemberReads("tiny.txt", tiny);
    }
}
