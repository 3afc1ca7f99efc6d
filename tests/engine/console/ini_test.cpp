// Tests of the configuration-script store: parsing, typed getters, escapes and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <strings.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "ini.h"
#include "tempdir.h"

namespace {

// One document per test, freed even when an expectation fails.
struct Doc {
    int32_t h;
    explicit Doc(const char *name = "test") : h(iniCreate(name)) {}
    ~Doc() { iniFree(h); }
    int32_t parse(const std::string &text) { return iniParseBuffer(h, text.data(), int32_t(text.size())); }
};

TEST(Ini, ParsesSectionsEntriesAndComments)
{
    Doc d;
    std::string out = captureStdout([&] {
        EXPECT_EQ(d.parse("; leading comment\n"
                          "Top = 1\n"
                          "[Setup]  trailing words\n"
                          "  Width  = 640\n"
                          "width=800\n"
                          "Expr = a=b  \t\n"
                          "[Empty]\n"
                          "[Controls]\n"
                          "Key = \"x\"\n"),
                  0);
    });
    EXPECT_EQ(out, "");
    ASSERT_EQ(iniSectionCount(d.h), 3);  // a header without entries makes no section
    EXPECT_STREQ(iniSectionName(d.h, 0), "");
    EXPECT_STREQ(iniSectionName(d.h, 1), "Setup");
    EXPECT_STREQ(iniSectionName(d.h, 2), "Controls");
    EXPECT_STREQ(iniSectionName(d.h, 99), "Controls");
    EXPECT_EQ(iniEntryCount(d.h, "setup"), 2);
    EXPECT_STREQ(iniEntryName(d.h, "SETUP", 0), "Width");  // first spelling kept
    EXPECT_STREQ(iniGetRaw(d.h, "Setup", "WIDTH"), "800");
    EXPECT_STREQ(iniGetRaw(d.h, "Setup", "Expr"), "a=b");  // value may hold '=', trailing blanks go
    EXPECT_STREQ(iniGetRaw(d.h, "", "Top"), "1");
    EXPECT_STREQ(iniGetRaw(d.h, "Setup", "Missing"), "");
    EXPECT_STREQ(iniEntryName(d.h, "Missing", 0), "");
}

TEST(Ini, RejectedLinesNameTheRightLineAndKeepTheRest)
{
    struct Case {
        const char *text;
        const char *messages;
        const char *key;  // a key that must still be there after the bad line
    } cases[] = {
        {"A = 1\n1bad = 2\nB = 3\n", "Illegal character (ASCII 49) on line 2.\n", "B"},
        {"A = 1\r\n\r\nNoEquals\r\nB = 3\r\n", "Unexpected newline on line 3.\n", "B"},
        {"A = 1\rKey ; x = 2\rB = 3\r", "Unexpected comment on line 2.\nUnexpected newline on line 2.\n", "B"},
        {"[Open\nB = 3\n@\n", "Unexpected newline on line 1.\nIllegal character (ASCII 64) on line 3.\n", "B"},
    };
    for (const Case &c : cases) {
        Doc         d;
        int32_t     r = 0;
        std::string out = captureStdout([&] { r = d.parse(c.text); });
        EXPECT_EQ(r, -1) << c.text;
        EXPECT_EQ(out, c.messages) << c.text;
        EXPECT_STREQ(iniGetRaw(d.h, "", c.key), "3") << c.text;
    }
}

TEST(Ini, ParseNeverReadsPastItsLength)
{
    // The text is cut in the middle of an entry and of a header: nothing past the
    // given length may be looked at (the sanitizer build catches a stray read).
    const char src[] = "[Sec]\nKey = value\n";
    for (int32_t len = 0; len <= int32_t(sizeof src - 1); len++) {
        std::string cut(src, size_t(len));
        char       *heap = new char[size_t(len) + 1];
        memcpy(heap, cut.data(), size_t(len));
        Doc d;
        captureStdout([&] { iniParseBuffer(d.h, heap, len); });
        delete[] heap;
        EXPECT_EQ(iniEntryCount(d.h, "Sec"), len == int32_t(sizeof src - 1) ? 1 : 0) << len;
    }
    Doc d;
    EXPECT_EQ(iniParseBuffer(d.h, nullptr, 3), 1);
    EXPECT_EQ(iniParseBuffer(d.h, "x", -1), 1);
}

TEST(Ini, LoadKeepsLastLineWithoutBreak)
{
    TempDir tmp;
    std::string path = tmp.write("a.cfg", "[S]\nA = 1\nB = 2");
    int32_t     h = iniLoad(path.c_str());
    ASSERT_GE(h, 0);
    EXPECT_STREQ(iniGetRaw(h, "S", "B"), "2");
    iniFree(h);

    h = iniLoad(tmp.file("missing.cfg").c_str());  // unreadable: an empty document
    ASSERT_GE(h, 0);
    EXPECT_EQ(iniSectionCount(h), 0);
    EXPECT_EQ(iniGetRaw(h, "S", "B"), nullptr);
    iniFree(h);
}

TEST(Ini, NumbersAndBooleans)
{
    struct Case {
        const char *raw;
        int32_t     numResult, num;     // iniGetNumber result and stored value (start 77)
        int32_t     boolValue;          // stored by iniGetBoolean (start 77)
    } cases[] = {
        {"0x1F", 0, 31, 77},
        {"0X1F", 1, 0, 77},
        {"12abc", 1, 12, 77},
        {"-40 trailing", 0, -40, 77},
        {"abc", 1, 0, 77},
        {"0xFFFFFFFF", 0, -1, 77},
        {"99999999999999999999", 0, INT32_MAX, 77},
        {"TRUE", 1, 0, 1},
        {"falsehood", 1, 0, 0},
        {"1", 0, 1, 1},
        {"0\tx", 0, 0, 0},
        {"10", 0, 10, 77},
    };
    for (const Case &c : cases) {
        Doc d;
        iniPutRaw(d.h, "S", "K", c.raw);
        int32_t n = 77, b = 77;
        EXPECT_EQ(iniGetNumber(d.h, "S", "K", &n), c.numResult) << c.raw;
        EXPECT_EQ(n, c.num) << c.raw;
        EXPECT_EQ(iniGetBoolean(d.h, "S", "K", &b), 0) << c.raw;
        EXPECT_EQ(b, c.boolValue) << c.raw;
    }
    Doc     d;
    int32_t n = 5;
    EXPECT_EQ(iniGetNumber(d.h, "S", "K", &n), 1);
    EXPECT_EQ(iniGetBoolean(d.h, "S", "K", &n), 1);
    EXPECT_EQ(n, 5);
}

TEST(Ini, StringEscapesRoundTrip)
{
    Doc d;
    const char *text = "say \"hi\"\tto C:\\dir\nnext\r";
    iniPutString(d.h, "S", "Text", text);
    EXPECT_STREQ(iniGetRaw(d.h, "S", "Text"), "\"say \\\"hi\\\"\\tto C:\\\\dir\\nnext\\r\"");
    char buf[64];
    EXPECT_EQ(iniGetString(d.h, "S", "Text", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, text);

    iniPutString(d.h, "S", "Ctl", "a\x01" "b");  // other control characters are dropped
    EXPECT_STREQ(iniGetRaw(d.h, "S", "Ctl"), "\"ab\"");
    iniPutString(d.h, "S", "Null", nullptr);
    EXPECT_STREQ(iniGetRaw(d.h, "S", "Null"), "\"\"");

    // The buffer size bounds the copy, and the copy is always terminated.
    char small[4];
    EXPECT_EQ(iniGetString(d.h, "S", "Text", small, sizeof small), 0);
    EXPECT_STREQ(small, "say");

    iniPutStringPair(d.h, "S", "Pair", "one two", "th\"ree");
    char a[16], b[16] = "";
    EXPECT_EQ(iniGetStringPair(d.h, "S", "Pair", a, sizeof a, b, sizeof b), 0);
    EXPECT_STREQ(a, "one two");
    EXPECT_STREQ(b, "th\"ree");

    iniPutRaw(d.h, "S", "Bare", "word rest");
    EXPECT_EQ(iniGetString(d.h, "S", "Bare", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "word");
    iniPutRaw(d.h, "S", "Open", "\"unclosed\\");
    EXPECT_EQ(iniGetString(d.h, "S", "Open", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "unclosed");

    char *alloc = nullptr;
    EXPECT_EQ(iniGetStringAlloc(d.h, "S", "Text", &alloc), 0);
    EXPECT_STREQ(alloc, text);
    free(alloc);
    EXPECT_EQ(iniGetString(d.h, "S", "None", buf, sizeof buf), 1);
}

TEST(Ini, SaveWritesTheFormAndReloads)
{
    TempDir tmp;
    Doc     d;
    iniPutNumber(d.h, "", "Version", 3, 0);
    iniPutNumber(d.h, "Setup", "Mask", 255, 1);
    iniPutString(d.h, "Setup", "Name", "a \"b\"");
    iniPutDouble(d.h, "Screen Setup", "Scale", 1.5);
    iniPutBoolean(d.h, "Screen Setup", "Full", 7);
    std::string path = tmp.file("out.cfg");
    ASSERT_EQ(iniSave(d.h, path.c_str()), 0);
    EXPECT_EQ(readFileText(path), "Version = 3\n"
                                  "\n[Setup]\nMask = 0xFF\nName = \"a \\\"b\\\"\"\n"
                                  "\n[Screen Setup]\nScale = 1.5\nFull = 1\n");

    int32_t h = iniLoad(path.c_str());
    char    name[32];
    int32_t mask = 0;
    EXPECT_EQ(iniGetString(h, "setup", "name", name, sizeof name), 0);
    EXPECT_STREQ(name, "a \"b\"");
    EXPECT_EQ(iniGetNumber(h, "Setup", "Mask", &mask), 0);
    EXPECT_EQ(mask, 255);
    iniFree(h);

    Doc empty;
    std::string emptyPath = tmp.file("empty.cfg");
    EXPECT_EQ(iniSave(empty.h, emptyPath.c_str()), 0);
    EXPECT_EQ(readFileText(emptyPath), "");
}

TEST(Ini, FailedSaveLeavesTheOldFileIntact)
{
    TempDir     tmp;
    std::string path = tmp.write("keep.cfg", "Old = 1\n");
    Doc         d;
    iniPutRaw(d.h, "", "New", "2");

    // A target in a folder that does not exist: nothing can be written.
    std::string bad = tmp.file("nofolder/keep.cfg");
    // Said on standard error, where a user without a console looks, and not twice.
    std::string out;
    const std::string err = captureStderr([&] { out = captureStdout([&] { EXPECT_EQ(iniSave(d.h, bad.c_str()), -1); }); });
    EXPECT_EQ(err.find("Error writing"), 0u) << err;
    EXPECT_EQ(out.find("Error writing"), std::string::npos) << out;

    // The target is a folder: the temporary file is written, the rename fails, and
    // neither the folder nor the old file is touched.
    std::string dir = tmp.file("adir");
    mkdir(dir.c_str(), 0755);
    captureStdout([&] { EXPECT_EQ(iniSave(d.h, dir.c_str()), -1); });
    EXPECT_EQ(readFileText(path), "Old = 1\n");
    EXPECT_EQ(iniSave(d.h, nullptr), -1);
    EXPECT_EQ(iniSave(-1, path.c_str()), -1);
    EXPECT_EQ(readFileText(path), "Old = 1\n");
}

// A configuration file that is a link into the user's own folder stays a link, and the file
// keeps the permissions its owner gave it.
TEST(Ini, SaveThroughALinkKeepsTheLinkAndTheMode)
{
    TempDir     tmp;
    std::string real = tmp.write("mine/settings.cfg", "Old = 1\n");
    chmod(real.c_str(), 0600);
    std::string link = tmp.file("dozaduzor.cfg");
    ASSERT_EQ(symlink("mine/settings.cfg", link.c_str()), 0);
    Doc d;
    iniPutRaw(d.h, "Setup", "New", "2");
    ASSERT_EQ(iniSave(d.h, link.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFileText(real), "[Setup]\nNew = 2\n");
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A new file is made as the user's umask has new files made: readable by everyone under
    // the usual one, private under a strict one.
    const struct {
        mode_t mask, want;
    } kMasks[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto &m : kMasks) {
        std::string  fresh = tmp.file("fresh" + std::to_string(m.mask) + ".cfg");
        const mode_t saved = umask(m.mask);
        ASSERT_EQ(iniSave(d.h, fresh.c_str()), 0);
        umask(saved);
        ASSERT_EQ(stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, m.want) << std::oct << m.mask;
    }
}

TEST(Ini, SlotsAndBadHandles)
{
    int32_t handles[INI_MAX_DOCUMENTS];
    for (int32_t &h : handles) ASSERT_GE(h = iniCreate("x"), 0);
    EXPECT_EQ(iniCreate("one too many"), -1);
    EXPECT_EQ(iniLoad("/nonexistent"), -1);
    for (int32_t h : handles) iniFree(h);

    iniPutRaw(-1, "S", "K", "v");
    iniPutRaw(INI_MAX_DOCUMENTS, "S", "K", "v");
    EXPECT_EQ(iniAddSection(5, "S"), nullptr);  // empty slot
    EXPECT_EQ(iniGetRaw(5, "S", "K"), nullptr);
    EXPECT_EQ(iniEntryName(5, "S", 0), nullptr);
    EXPECT_EQ(iniSectionCount(-3), 0);

    Doc d;
    iniPutRaw(d.h, "A", "K", "1");
    iniPutRaw(d.h, "B", "K", "2");
    iniPutRaw(d.h, "C", "K", "3");
    iniFreeSection(d.h, "b");
    ASSERT_EQ(iniSectionCount(d.h), 2);
    EXPECT_STREQ(iniSectionName(d.h, 1), "C");
    iniFreeSection(d.h, "A");
    EXPECT_STREQ(iniSectionName(d.h, 0), "C");
}

// Many sections and keys spelt in changing case, values rewritten longer and shorter, and
// sections dropped and made again, against a plain list searched ignoring case: the same
// entries, in the order first written, under their first spelling, with the last value.
TEST(Ini, ManyKeysActAsAListSearchedIgnoringCase)
{
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string        name;
        std::vector<Entry> entries;
    };
    std::vector<Section> model;
    auto same = [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; };
    auto spell = [](std::string name, uint32_t bits) {
        for (size_t i = 0; i < name.size(); i++)
            if (bits >> (i % 32) & 1) name[i] = char(toupper(uint8_t(name[i])));
        return name;
    };

    Doc          d;
    std::mt19937 rng(1234);
    for (int step = 0; step < 20000; step++) {
        const std::string section = spell("sec" + std::to_string(rng() % 12), rng());
        if (rng() % 500 == 0) {
            iniFreeSection(d.h, section.c_str());
            model.erase(std::remove_if(model.begin(), model.end(), [&](const Section &s) { return same(s.name, section); }),
                        model.end());
            continue;
        }
        const std::string key = spell("key" + std::to_string(rng() % 300), rng());
        const std::string value = std::string(rng() % 20, char('a' + rng() % 26));
        iniPutRaw(d.h, section.c_str(), key.c_str(), value.c_str());
        auto s = std::find_if(model.begin(), model.end(), [&](const Section &m) { return same(m.name, section); });
        if (s == model.end()) s = model.insert(model.end(), Section{section, {}});
        auto e = std::find_if(s->entries.begin(), s->entries.end(), [&](const Entry &m) { return same(m.key, key); });
        if (e == s->entries.end()) s->entries.push_back({key, value});
        else e->value = value;
    }

    ASSERT_EQ(iniSectionCount(d.h), int32_t(model.size()));
    for (size_t i = 0; i < model.size(); i++) {
        const Section &s = model[i];
        ASSERT_STREQ(iniSectionName(d.h, int32_t(i)), s.name.c_str());
        const std::string asked = spell(s.name, 0x55555555);
        ASSERT_EQ(iniEntryCount(d.h, asked.c_str()), int32_t(s.entries.size()));
        for (size_t k = 0; k < s.entries.size(); k++) {
            EXPECT_STREQ(iniEntryName(d.h, asked.c_str(), int32_t(k)), s.entries[k].key.c_str());
            const std::string key = spell(s.entries[k].key, 0xAAAAAAAA);
            EXPECT_STREQ(iniGetRaw(d.h, s.name.c_str(), key.c_str()), s.entries[k].value.c_str());
        }
    }
    EXPECT_STREQ(iniGetRaw(d.h, model[0].name.c_str(), "key300"), "");
}

// A value put from the text of the value itself stays whole.
TEST(Ini, PutFromItsOwnValue)
{
    Doc d;
    iniPutRaw(d.h, "S", "K", "a longer value");
    iniPutRaw(d.h, "S", "K", iniGetRaw(d.h, "S", "K") + 2);
    EXPECT_STREQ(iniGetRaw(d.h, "S", "K"), "longer value");
}

}  // namespace
