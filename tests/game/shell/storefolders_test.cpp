// storefolders_test.cpp: desktop entries, library lists and the key-value reader on damaged text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storefolders.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory made by mkdtemp and removed with everything in it when the Folder is
// destroyed.
struct Folder {
    fs::path path;
    Folder()
    {
        char tmpl[] = "/tmp/dzstore.XXXXXX";
        // mkdtemp replaces the XXXXXX in place, hence the writable array.
        path = mkdtemp(tmpl);
    }
    ~Folder() { fs::remove_all(path); }
    // Creates any missing parent directories, then writes the text in binary mode so "\r\n"
    // reaches the reader unchanged. Returns the full path.
    std::string write(const std::string &name, const std::string &text) const
    {
        const fs::path p = path / name;
        fs::create_directories(p.parent_path());
        FILE *f = fopen(p.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return p.string();
    }
};

// Callback for the readers: appends each folder found to the vector passed as user.
void collect(const char *folder, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(folder); }

using V = std::vector<std::string>;

TEST(StoreFolders, DesktopEntries)
{
    struct Case { std::string text; V want; int32_t result; };
    // Only the first Path counts, and a trailing "\r" is dropped. A last line without a newline
    // still counts, and " XPath" is not a Path key. An empty file answers -1, and an over-long
    // path gives 0 with nothing reported.
    const Case kCases[] = {
        {"[Desktop Entry]\nName=x\nPath=/games/one\nPath=/games/two\n", {"/games/one"}, 1},
        {"[Desktop Entry]\r\nPath=/games/crlf\r\nExec=x\r\n", {"/games/crlf"}, 1},
        {"Path=/at/the/end", {"/at/the/end"}, 1},
        {"[Desktop Entry]\nName=no path\n XPath=/no\n", {}, 0},
        {"", {}, -1},
        {"Path=" + std::string(5000, 'a') + "\n", {}, 0},
    };
    Folder dir;
    for (const Case &c : kCases) {
        V got;
        // The same file is rewritten for each case.
        const std::string p = dir.write("e.desktop", c.text);
        EXPECT_EQ(ReadDesktopEntryPath(p.c_str(), collect, &got), c.result) << c.text.substr(0, 40);
        EXPECT_EQ(got, c.want) << c.text.substr(0, 40);
    }
    V got;
    EXPECT_EQ(ReadDesktopEntryPath((dir.path / "missing").c_str(), collect, &got), -1);
}

TEST(StoreFolders, DesktopEntriesInBothPlaces)
{
    Folder home;
    // The same store id in both the applications folder and the desktop folder. Both are reported,
    // applications first; the entry for id 43 is ignored.
    home.write(".local/share/applications/gog_com-42_1.desktop", "Path=/first\n");
    home.write("Desktop/gog_com-42_1.desktop", "Path=/second\n");
    home.write("Desktop/gog_com-43_1.desktop", "Path=/other\n");
    V got;
    EXPECT_EQ(FindStoreDesktopEntries(home.path.c_str(), "42", collect, &got), 2);
    EXPECT_EQ(got, (V{"/first", "/second"}));
    got.clear();
    // A home path too long to join gives 0 and reports nothing.
    EXPECT_EQ(FindStoreDesktopEntries(std::string(5000, 'h').c_str(), "42", collect, &got), 0);
}

TEST(StoreFolders, LibraryLists)
{
    struct Case { const char *name; std::string text; V want; };
    // Only plain values directly inside the first LibraryFolders block are reported, and nested
    // blocks are skipped. Unquoted tokens and // comments are accepted. A cut-off string keeps
    // what was read, while cut-off or deep nesting reports nothing.
    const Case kCases[] = {
        {"plain", "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"123\"\n\t\"1\"\t\"/mnt/games\"\n}\n",
         {"123", "/mnt/games"}},
        {"nested blocks are skipped",
         "// list\n\"LibraryFolders\" {\n \"0\" { \"path\" \"/nested\" \"apps\" { \"1\" \"2\" } }\n"
         " \"1\" \"/plain\"\n \"2\" { \"path\" \"/x\" }\n}",
         {"/plain"}},
        {"escaped quote", "\"LibraryFolders\" { \"1\" \"/a\\\"b\\\\c\" }", {"/a\"b\\c"}},
        {"key with a plain value first", "\"LibraryFolders\" \"x\" \"LibraryFolders\" { k v }", {"v"}},
        {"other keys before", "\"Other\" { \"1\" \"/no\" } LibraryFolders { 1 /yes // c\n 2 /too }", {"/yes", "/too"}},
        {"empty text", "  }", {}},
        {"no such key", "\"Other\" { \"1\" \"/no\" }", {}},
        {"unterminated quote", "\"LibraryFolders\" { \"1\" \"/cut", {"/cut"}},
        {"trailing backslash", "\"LibraryFolders\" { \"1\" \"/cut\\", {"/cut"}},
        {"unbalanced braces", "\"LibraryFolders\" { \"1\" { \"2\" { \"3\"", {}},
        {"key without a value", "\"LibraryFolders\" { \"1\"", {}},
        {"deep nesting", "LibraryFolders { a " + std::string(100000, '{') + " 1 /z", {}},
        {"deep nesting closed", "Other " + std::string(40, '{') + std::string(40, '}') + " LibraryFolders { a /b }", {}},
    };
    Folder dir;
    for (const Case &c : kCases) {
        V got;
        const std::string p = dir.write("libraryfolders.vdf", c.text);
        ReadLauncherLibraryFolders(p.c_str(), collect, &got);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(StoreFolders, ReaderOperations)
{
    char text[] = "  // comment\n  key \"quoted \\\"v\\\"\" { a b { c d } } tail";
    // The end pointer stops before the array's terminating NUL.
    KvReader r = {text, text + sizeof text - 1};
    // With nullptr the reader returns the next key after skipping whitespace and the // comment.
    EXPECT_STREQ(kv_FindKey(&r, nullptr), "key");
    EXPECT_STREQ(kv_ReadString(&r), "quoted \"v\"");
    // Skips the whole braced value, nested block included, answering 0; at the end of the text it
    // answers -1.
    EXPECT_EQ(kv_SkipValue(&r), 0);
    EXPECT_STREQ(kv_ReadString(&r), "tail");
    EXPECT_EQ(kv_ReadString(&r), nullptr);
    EXPECT_EQ(kv_SkipValue(&r), -1);
}

}   // namespace
