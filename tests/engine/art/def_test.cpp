/*
 * Tests for the definition-file loader: each test writes text files through the FilesTest fixture,
 * loads them with defLoadDefinitions, and compares the captured log and the resulting global
 * state. The cases cover keyword parsing, includes and modules, symbols, map info, localization,
 * tile fonts, file-name handling, tile-range checks and the quit check between statements. The
 * fixture's TearDown resets every global that a load can leave behind, so each test starts from
 * nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "def.h"
#include "files_fixture.h"
#include "input.h"
#include "localization.h"
#include "tokenizer.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class DefTest : public FilesTest {
protected:
    // Definitions, locales, tokenizer symbols, the event pump and the quit flag are all global, so
    // each must be reset here or one test's load would leak into the next.
    void TearDown() override
    {
        defShutdown();
        localeReset();
        tokenizerClearSymbols();
        defSetEventPump(nullptr);
        quitRequested = 0;
        FilesTest::TearDown();
    }

    // Loads the main file; returns everything printed.
    std::string load(const std::string &name, int32_t *result = nullptr)
    {
        int32_t r = 0;
        // Only text printed during the load is kept; r is written inside the lambda and copied out
        // afterwards.
        std::string log = captureLogText([&] { r = defLoadDefinitions(name.c_str()); });
        if (result) *result = r;
        return log;
    }
    std::string run(const std::string &text, int32_t *result = nullptr)
    {
        // Every call overwrites t.def, so a test can load several texts in a row under the same
        // name.
        put("t.def", text);
        return load("t.def", result);
    }

    static int32_t countOf(const std::string &text, const std::string &part)
    {
        int32_t n = 0;
        // The search resumes one past the last match, so overlapping occurrences are counted too:
        // "DD" contains "D" twice.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }
};

}  // namespace

TEST_F(DefTest, EmptyAndMissingFiles)
{
    put("empty.def", "");
    // Starting from 5 shows that load really wrote the result, since neither expected value is 5.
    int32_t result = 5;
    // An empty file still prints its Loading line and the closing blank line, and succeeds.
    EXPECT_EQ(load("empty.def", &result), "Loading \"empty.def\"\n\n");
    EXPECT_EQ(result, 0);
    // A missing main file prints nothing at all and returns -1.
    EXPECT_EQ(load("missing.def", &result), "");
    EXPECT_EQ(result, -1);
}

// Each statement of the family with a valid example, then echo MARK: a wrong argument count
// would leave tokens that are read as keywords and reported.
TEST_F(DefTest, EveryStatementReadsExactlyItsArguments)
{
    // Both files exist, so no include statement in the list fails with a warning.
    put("other.def", "echo INNER\n");
    put("sarnoth.def", "echo DEFAULT\n");
    const char *statements[] = {
        "include other.def",
        "#include \"other.def\"",
        "includedefault",
        "#includedefault",
        "define NAME 5",
        "#define NAME 0x10",
        "define NAME 5\ndefine OTHER name",
        "echo hello",
        "loadgrp \"extra.grp\"",
        "cachesize 1024",
        "globalflags 1",
        "globalgameflags 2",
        "rffdefineid \"a.raw\" \"b\" 3 \"c\"",
        "newgamechoices { choice 1 { text \"x\" } }",
        "music { id \"theme\" file \"theme.ogg\" }",
        "sound { id \"boom\" file \"boom.wav\" }",
        "animsounds anim1 { 1 \"a.wav\" 2 \"b.wav\" }",
        "cutscene intro { video \"a.anm\" sound \"a.wav\" }",
        "mapinfo { mapfile \"e1m1.map\" maptitle \"Start\" mapmd4 \"00112233445566778899aabbccddeeff\" mhkfile \"e1m1.mhk\" }",
        "localization de { string KEY Wert text OTHER Anders }",
        "tilefont 100 { char A 200 chr \"B\" 201 }",
    };
    for (const char *s : statements) {
        // If a statement read too few or too many tokens, the parse would drift out of step and
        // MARK would not be printed on its own line.
        const std::string log = run(std::string(s) + "\necho MARK\n");
        EXPECT_THAT(log, HasSubstr("\nMARK\n")) << s;
        EXPECT_THAT(log, Not(HasSubstr("Error"))) << s << "\n" << log;
        EXPECT_THAT(log, Not(HasSubstr("Warning"))) << s << "\n" << log;
    }
}

TEST_F(DefTest, EveryKeywordIsKnownInAnyCase)
{
    const char *keywords[] = {
        "include", "#include", "includedefault", "#includedefault", "define", "#define", "echo", "loadgrp",
        "cachesize", "globalflags", "globalgameflags", "newgamechoices", "rffdefineid", "music", "sound",
        "animsounds", "cutscene", "mapinfo", "localization", "tilefont", "dummytile", "dummytilerange", "setuptile",
        "setuptilerange", "undefinetile", "undefinetilerange", "animtilerange", "dummytilefrompic",
        "tilefromtexture", "copytile", "artfile", "texhitscanrange", "nofullbrightrange", "spritecol",
        "basepalette", "palookup", "blendtable", "makepalookup", "fogpal", "nofloorpalrange", "numalphatables",
        "undefbasepaletterange", "undefpalookuprange", "undefblendtablerange", "shadefactor", "2dcol",
        "2dcolidxrange", "definevoxel", "definevoxeltiles", "voxel", "multipsky", "texture", "tile",
        "definetexture", "undeftexture", "undeftexturerange", "model", "definemodel", "definemodelframe",
        "definemodelanim", "definemodelskin", "selectmodelskin", "undefmodel", "undefmodelrange", "undefmodelof",
        "skybox", "defineskybox", "tint", "definetint", "highpalookup", "alphahack", "alphahackrange",
    };
    // Guards the list length, so a keyword dropped from the list is noticed.
    ASSERT_EQ(std::size(keywords), 72u);
    for (const char *k : keywords) {
        std::string upper = k;
        for (char &c : upper) c = char(toupper(c));
        for (const std::string &word : {std::string(k), upper}) {
            const std::string log = run(word + "\n");
            // Only the unknown-keyword message is ruled out; a bare keyword may still report
            // missing arguments with other messages.
            EXPECT_THAT(log, Not(HasSubstr("Error on line t.def:1.\n"))) << word;
        }
    }
    // The unknown-keyword message ends in a period right after the line number, unlike the
    // messages that carry a reason.
    EXPECT_EQ(run("frobnicate\n"), "Loading \"t.def\"\nError on line t.def:1.\n\n");
}

TEST_F(DefTest, AnUnknownKeywordsArgumentsAreReadAsKeywords)
{
    EXPECT_EQ(run("echo A\ndumytile 5\n  8 8\necho B\n"),
              "Loading \"t.def\"\nA\nError on line t.def:2.\nError on line t.def:2.\n"
              "Error on line t.def:3.\nError on line t.def:3.\nB\n\n");
}

TEST_F(DefTest, IncludesAndModules)
{
    put("sub/inner.def", "echo INNER\ninclude nothere.def\necho AFTER\n");
    // A failed include is only a warning naming the including file and line, and reading continues
    // with AFTER and MAIN.
    EXPECT_EQ(run("echo BEFORE\ninclude sub/inner.def\necho MAIN\n"),
              "Loading \"t.def\"\nBEFORE\nINNER\nWarning: Failed including nothere.def on line sub/inner.def:2\n"
              "AFTER\nMAIN\n\n");

    // Modules load after the main file, and also when the main file is missing.
    put("mod.def", "echo MODULE\n");
    // Registered modules persist across loads until TearDown calls defShutdown.
    defAddModule("mod.def");
    defAddModule("gone.def");
    EXPECT_EQ(defModuleCount(), 2);
    EXPECT_EQ(run("echo MAIN\n"), "Loading \"t.def\"\nMAIN\nLoading module \"mod.def\"\nMODULE\n"
                                  "Warning: Failed including gone.def as module\n\n");
    int32_t result = 0;
    // Modules still load when the main file is missing, but the result stays -1 and no Loading
    // line for the main file appears.
    EXPECT_EQ(load("missing.def", &result), "Loading module \"mod.def\"\nMODULE\nWarning: Failed including gone.def as module\n");
    EXPECT_EQ(result, -1);
}

TEST_F(DefTest, IncludesAreBoundedInCyclesDepthAndCount)
{
    // A file that is being read is not included again: directly, through another, in any case.
    EXPECT_EQ(run("echo PASS\ninclude T.DEF\n"), "Loading \"t.def\"\nPASS\n"
                                                 "Warning: Not including T.DEF on line t.def:2: it is already being read\n\n");
    put("b.def", "echo B\ninclude t.def\n");
    // b.def is read twice, and each time its include of t.def is refused because t.def is still
    // open.
    EXPECT_EQ(run("echo PASS\ninclude b.def\ninclude b.def\n"),
              "Loading \"t.def\"\nPASS\nB\nWarning: Not including t.def on line b.def:2: it is already being read\n"
              "B\nWarning: Not including t.def on line b.def:2: it is already being read\n\n");

    // A chain of distinct files stops at the depth limit.
    for (int32_t i = 0; i < 20; i++)
        put("c" + std::to_string(i) + ".def", "echo C" + std::to_string(i) + "\ninclude c" + std::to_string(i + 1) + ".def\n");
    const std::string chain = run("include c0.def\n");
    // Files c0 to c15 are read, and the include of c16 is refused at the depth limit, so C16
    // through C19 are never printed.
    EXPECT_THAT(chain, HasSubstr("C15\nWarning: Not including c16.def on line c15.def:2: includes nested deeper than 16\n"));
    EXPECT_THAT(chain, Not(HasSubstr("C16")));

    // Each file including the next twice would double the work at every level: a load opens at
    // most 1024 files.
    for (int32_t i = 0; i < 12; i++) {
        const std::string next = "d" + std::to_string(i + 1) + ".def";
        // Read in full, this tree would open 1 + 2 + ... + 2048 = 4095 d files; the count limit
        // cuts it to 1024 echoes.
        put("d" + std::to_string(i) + ".def", "echo D\ninclude " + next + "\ninclude " + next + "\n");
    }
    const std::string twice = run("include d0.def\n");
    EXPECT_EQ(countOf(twice, "D\n"), 1024);
    EXPECT_THAT(twice, HasSubstr(": more than 1024 files included\n"));
    // Loading d10 reads d10 and d11 twice, for 3 echoes, while d11's include of the absent d12
    // only warns; had the previous load's count carried over, none would run.
    EXPECT_EQ(countOf(run("include d10.def\n"), "D\n"), 3) << "the count starts again with every load";
}

TEST_F(DefTest, DefinesAreCaseInsensitiveAndLastOneLoad)
{
    // MYTILE resolves from lowercase mytile, and 0x20 from MyChar, so symbols match without regard
    // to case and accept hex values.
    run("define MYTILE 100\n#define MYCHAR 0x20\ntilefont mytile { char A MyChar }\n");
    int32_t tile = 0;
    EXPECT_EQ(tileFontFind(100, 0x41, &tile), 1);
    // Character A is code 0x41, and it maps to tile 32, the value of the 0x20 symbol.
    EXPECT_EQ(tile, 32);
    int32_t value;
    EXPECT_EQ(tokenizerFindSymbol("MYTILE", &value), 0) << "symbols are cleared after the load";

    // A define whose value is cut off by the end of the file prints no error, while a bare define
    // or a non-numeric value does.
    EXPECT_EQ(run("define X\n"), "Loading \"t.def\"\n\n");   // a symbol read at the end is silent
    EXPECT_EQ(run("define"), "Loading \"t.def\"\nError on line t.def:1: unexpected eof\n\n");
    EXPECT_EQ(run("define X nothing\n"), "Loading \"t.def\"\nError on line t.def:1: expecting symbol, got \"nothing\"\n\n");
}

TEST_F(DefTest, EchoPrintsItsTextAsItIs)
{
    // Percent sequences are printed literally rather than used as a format, and a bare echo at the
    // end of the file is an error.
    EXPECT_EQ(run("echo \"two words\"\necho %s%n%x\necho"),
              "Loading \"t.def\"\ntwo words\n%s%n%x\nError on line t.def:3: unexpected eof\n\n");
}

TEST_F(DefTest, MapInfoRecords)
{
    // The second block has two mapmd4 entries and yields two records; its title and mhkfile reach
    // both, even though they appear between the two digests.
    run("mapinfo { mapmd4 \"ffeeddccbbaa99887766554433221100\" maptitle \"First\" maptitle \"Second\" }\n"
        "mapinfo { mapfile \"m.map\" mapmd4 \"00112233445566778899aabbccddeeff\" mhkfile \"m.mhk\" "
        "maptitle \"Title\" mapmd4 \"0011\" }\n"
        "mapinfo { mapmd4 \"zz1g\" }\n");
    // Three blocks produce four records, one per digest.
    ASSERT_EQ(mapInfoCount, 4);
    // Sorted by digest.
    const uint8_t ordered[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t shortOne[16] = {0x00, 0x11};   // missing pairs are 0
    const uint8_t junk[16] = {0x00, 0x01};       // a pair without a hexadecimal digit is 0
    // The last slot is unused: record 3's digest is checked byte by byte below.
    const uint8_t *wantDigests[4] = {junk, shortOne, ordered, nullptr};
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(memcmp(mapInfoRecords[i].md4, wantDigests[i], 16), 0) << i;
    EXPECT_EQ(mapInfoRecords[3].md4[0], 0xff);
    EXPECT_EQ(mapInfoRecords[3].md4[15], 0x00);

    // The digest-only block made a record with no title or mhk file.
    EXPECT_EQ(mapInfoRecords[0].title, nullptr);
    EXPECT_EQ(mapInfoRecords[0].mhkFile, nullptr);
    for (int32_t i : {1, 2}) {
        EXPECT_STREQ(mapInfoRecords[i].title, "Title");
        EXPECT_STREQ(mapInfoRecords[i].mhkFile, "m.mhk");
    }
    // Records from the same block hold the same text in separate allocations.
    EXPECT_NE(mapInfoRecords[1].title, mapInfoRecords[2].title) << "each record owns its copy";
    // Within one block, a repeated maptitle replaces the earlier one.
    EXPECT_STREQ(mapInfoRecords[3].title, "Second");
    EXPECT_EQ(mapInfoRecords[3].mhkFile, nullptr);

    // Shutdown frees all records and resets both the count and the pointer.
    defShutdown();
    EXPECT_EQ(mapInfoCount, 0);
    EXPECT_EQ(mapInfoRecords, nullptr);
}

TEST_F(DefTest, LocalizationBlocks)
{
    const std::string log = run("localization de {\n string KEY Wert\n str \"Two words\" \"Zwei Woerter\"\n"
                                " bogus\n string LAST\n}\necho MARK\n");
    // Both the string and str keywords add entries to the same locale map.
    LocaleStringMap *de = localeGetOrCreate("de");
    EXPECT_STREQ(localeFind(de, "KEY"), "Wert");
    EXPECT_STREQ(localeFind(de, "Two words"), "Zwei Woerter");
    EXPECT_EQ(localeFind(de, "LAST"), nullptr);
    EXPECT_EQ(log, "Loading \"t.def\"\nError: localization: Invalid token on line t.def:4\n"
                   "Error: localization string: Invalid value for key \"LAST\" on line t.def:6\nMARK\n\n");

    // A missing name reports both the tokenizer's end-of-file error and the statement's own
    // message.
    EXPECT_EQ(run("localization"), "Loading \"t.def\"\nError on line t.def:1: unexpected eof\n"
                                   "Error: localization: Invalid name on line t.def:1\n\n");
    // When the block's opening brace is missing, string is left behind and then read as an unknown
    // keyword.
    EXPECT_EQ(run("\nlocalization fr string"), "Loading \"t.def\"\nError on line t.def:2: expecting '{'\n"
                                               "Error: localization: Invalid braces on line t.def:2\n"
                                               "Error on line t.def:2.\n\n");
    // The unclosed brace is reported first, then each failed read at the end of the file.
    EXPECT_EQ(run("localization fr { string"), "Loading \"t.def\"\nError on line t.def:1: '{' without a matching '}'\n"
                                               "Error on line t.def:1: unexpected eof\n"
                                               "Error on line t.def:1: unexpected eof\n"
                                               "Error: localization string: Invalid key on line t.def:1\n\n");
}

TEST_F(DefTest, TileFonts)
{
    // The first char A is escaped text in the definition file (more than one character), while the
    // later one is raw bytes forming one character.
    const std::string log = run("tilefont 100 {\n char A 200\n char AB 201\n char \"\\xC3\\xA9\" 202\n"
                                " character \"\" 203\n chr Z 40000\n char Q nope\n"
                                " char \"\xF8\x80\x80\x80\x80\" 204\n char \"\xC3\xA9\" 205\n char A 206\n}\n"
                                "tilefont 40000 { char A 1 }\necho MARK\n");
    int32_t tile = 0;
    EXPECT_EQ(tileFontFind(100, 0x41, &tile), 1);
    EXPECT_EQ(tile, 206) << "a later mapping replaces an earlier one";
    // The two raw bytes are packed with the first byte lowest, giving the key 0xA9C3.
    EXPECT_EQ(tileFontFind(100, 0xA9C3, &tile), 1);
    EXPECT_EQ(tile, 205);
    // Z has no mapping because tile 40000 is rejected, and a rejected mapping adds nothing.
    EXPECT_EQ(tileFontFind(100, uint32_t('Z'), &tile), 0);
    // The second tilefont uses the invalid tile 40000 and is not created, so only font 100 exists.
    EXPECT_EQ(tileFontCount(), 1);
    EXPECT_EQ(log, "Loading \"t.def\"\n"
                   "Error: tilefont character: String \"AB\" consists of multiple characters on line t.def:3\n"
                   "Error: tilefont character: String \"\\xC3\\xA9\" consists of multiple characters on line t.def:4\n"
                   "Error: tilefont character: String \"\" consists of multiple characters on line t.def:5\n"
                   "Error: tilefont character: Invalid tile 40000 on line t.def:6\n"
                   "Error on line t.def:7: expecting symbol, got \"nope\"\n"
                   "Error: tilefont character: Invalid tile for character \"Q\" on line t.def:7\n"
                   "Error: tilefont character: Character \"\xF8\x80\x80\x80\x80\" is longer than four bytes on line t.def:8\n"
                   "Error: tilefont: Invalid tile 40000 on line t.def:12\n"
                   "MARK\n\n");

    // The closing brace is taken as a missing tile number, and no separate brace error follows.
    EXPECT_EQ(run("tilefont 5 { char X }"), "Loading \"t.def\"\nError on line t.def:1: expecting symbol, got \"}\"\n"
                                            "Error: tilefont character: Invalid tile for character \"X\" on line t.def:1\n\n");
    EXPECT_EQ(run("tilefont nope"), "Loading \"t.def\"\nError on line t.def:1: expecting symbol, got \"nope\"\n"
                                    "Error: tilefont: Invalid tile on line t.def:1\n\n");
}

TEST_F(DefTest, ReadAndIgnoredStatementsSkipTheirBlocks)
{
    // An unmatched brace runs to the end of the file without trouble, and is reported.
    EXPECT_EQ(run("newgamechoices { a { b } } echo MARK\nnewgamechoices { never closed echo NOT"),
              "Loading \"t.def\"\nMARK\nError on line t.def:2: '{' without a matching '}'\n\n");
    EXPECT_EQ(run("music { id"), "Loading \"t.def\"\nError on line t.def:1: '{' without a matching '}'\n"
                                 "Error on line t.def:1: unexpected eof\n\n");
}

// The file the user named is theirs: a path of their own is read as given. What it includes,
// and a default name, are looked for in the game's folders only; a folder is no file.
TEST_F(DefTest, TheUsersFileIsReadAsGivenAndAFolderIsNotLoaded)
{
    put("mods/mine.def", "echo MINE\ninclude \"" + full("mods/other.def") + "\"\n");
    put("mods/other.def", "echo OTHER\n");
    ASSERT_EQ(mkdir(full("folder.def").c_str(), 0755), 0);
    const std::string mine = full("mods/mine.def");
    int32_t result = 5;
    // Without defSetFileName, an absolute path is looked up only in the game's folders and is not
    // found.
    EXPECT_EQ(load(mine, &result), "") << "not the user's file: a name of the game's";
    EXPECT_EQ(result, -1);
    captureLogText([&] { defSetFileName(mine.c_str()); });
    // Once named by the user, the same path is read as given, and the Using line appears when it
    // is read.
    const std::string log = load(mine, &result);
    EXPECT_EQ(result, 0);
    EXPECT_THAT(log, HasSubstr("Using DEF file \"" + mine + "\".\nLoading \"" + mine + "\"\nMINE\n"));
    // The absolute include inside the user's file is still looked up only in the game's folders,
    // so it fails and OTHER is never read.
    EXPECT_THAT(log, HasSubstr("Warning: Failed including " + full("mods/other.def")));
    EXPECT_THAT(log, Not(HasSubstr("OTHER")));
    captureLogText([] { defSetFileName("folder.def"); });
    // A directory is not loaded, and since nothing was read, no Using line is printed.
    EXPECT_EQ(load("folder.def", &result), "") << "a file not read is not said to be used";
    EXPECT_EQ(result, -1);
    defFreeFileName();
}

TEST_F(DefTest, TheFileNameAndTileChecks)
{
    EXPECT_EQ(defGetFileName(), nullptr);
    // Said when the file is read (TheUsersFileIsReadAsGivenAndAFolderIsNotLoaded), not when it is named.
    EXPECT_EQ(captureLogText([] { defSetFileName("custom.def"); }), "");
    EXPECT_STREQ(defGetFileName(), "custom.def");
    const std::string longName(400, 'n');
    captureLogText([&] { defSetFileName(longName.c_str()); });
    // Names longer than 255 characters are cut to their first 255.
    EXPECT_EQ(std::string(defGetFileName()), longName.substr(0, 255));
    defFreeFileName();
    EXPECT_EQ(defGetFileName(), nullptr);

    Tokenizer *t = tokenizerOpenString("a\nkeyword");
    tokenizerGetToken(t);
    tokenizerGetToken(t);
    const char *at = t->lastTokenStart;
    struct Case {
        int32_t     first, last, result, wantFirst, wantLast;
        const char *log;
    };
    // Tiles 0 to 30703 pass and 30704 fails. A backwards range is swapped with a warning before
    // the bounds check, as the last case shows: 30704..2 becomes 2..30704, then fails.
    const Case cases[] = {
        {5, 10, 0, 5, 10, ""},
        {0, 30703, 0, 0, 30703, ""},
        {10, 5, 0, 5, 10, "Warning: st: backwards tile range on line :2\n"},
        {-1, 5, 1, -1, 5, "Error: st: Invalid tile range on line :2\n"},
        {5, 30704, 1, 5, 30704, "Error: st: Invalid tile range on line :2\n"},
        {30704, 2, 1, 2, 30704, "Warning: st: backwards tile range on line :2\nError: st: Invalid tile range on line :2\n"},
    };
    for (const Case &c : cases) {
        int32_t first = c.first, last = c.last, result = -1;
        // first and last are passed by pointer, so the swap is visible to the caller even when the
        // range is rejected.
        EXPECT_EQ(captureLogText([&] { result = defCheckTileRange("st", &first, &last, t, at); }), c.log);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(first, c.wantFirst);
        EXPECT_EQ(last, c.wantLast);
    }
    int32_t result = 0;
    // Reports against the token at at and returns 1, which matches the failure result of
    // defCheckTileRange.
    EXPECT_EQ(captureLogText([&] { result = defCheckTile("st", t, at); }), "Error: st: Invalid tile number on line :2\n");
    EXPECT_EQ(result, 1);
    tokenizerClose(t);
}

TEST_F(DefTest, AQuitRequestStopsTheStatementLoop)
{
    // pumped is static, so the lambda needs no capture, and it is reset because statics survive
    // between runs.
    static int32_t pumped;
    pumped = 0;
    defSetEventPump([] {
        // The third pump call sets the flag, so the loop stops after B, and C and D are never
        // read.
        if (++pumped == 3) quitRequested = 1;
        return 0;
    });
    EXPECT_EQ(run("echo A\necho B\necho C\necho D\n"), "Loading \"t.def\"\nA\nB\n\n");

    // The real event pump runs between statements without disturbing them.
    quitRequested = 0;
    defSetEventPump(nullptr);
    // With the default pump restored and the flag cleared, every statement runs.
    EXPECT_EQ(run("echo A\necho B\n"), "Loading \"t.def\"\nA\nB\n\n");
}
