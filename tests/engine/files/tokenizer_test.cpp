/*
 * Tests the script tokenizer. Preparsing turns text into NUL-separated tokens ending in two NULs
 * and records where each line ends. Typed readers (numbers, doubles, symbols, braces, strings,
 * keywords) consume tokens, return 0, -1 at the end or -2 on a bad token, and log errors with the
 * file name and line. The symbol table is global state, cleared around each test that uses it.
 * Randomized rounds with fixed seeds check splitting, line numbers and buffer invariants on
 * arbitrary bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "files_fixture.h"
#include "tokenizer.h"

namespace {

// Lets unique_ptr release tokenizers through tokenizerClose, so each case frees its tokenizer even
// when an ASSERT leaves the test early.
struct Closer {
    void operator()(Tokenizer *t) const { tokenizerClose(t); }
};
using TokenizerPtr = std::unique_ptr<Tokenizer, Closer>;

TokenizerPtr open(const std::string &text) { return TokenizerPtr(tokenizerOpenString(text.c_str())); }

// Opens raw bytes (which may hold NULs) through the preparse step directly.
TokenizerPtr openBytes(const std::string &bytes)
{
    // A string holding NULs cannot pass through tokenizerOpenString's C string, so the tokenizer
    // is built by hand. It is zeroed with calloc, and the buffer gets two extra NUL bytes past the
    // data before preparsing.
    Tokenizer *t = static_cast<Tokenizer *>(calloc(1, sizeof(Tokenizer)));
    char      *buffer = static_cast<char *>(malloc(bytes.size() + 2));
    memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = buffer[bytes.size() + 1] = 0;
    tokenizerPreparse(t, buffer, int32_t(bytes.size()));
    return TokenizerPtr(t);
}

// Reads until tokenizerGetToken returns null, so the result is every token left from the current
// position.
std::vector<std::string> tokensOf(Tokenizer *t)
{
    std::vector<std::string> out;
    while (const char *token = tokenizerGetToken(t)) out.push_back(token);
    return out;
}

}  // namespace

TEST(Tokenizer, SplitsTextIntoTokens)
{
    struct Case {
        const char              *text;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"", {}},
        {"  a\tb  ", {"a", "b"}},
        {"a//b", {"a"}},
        {"a/*x*/b", {"a", "b"}},
        {"a*/b", {"a*/b"}},
        {"/*/ x */ y", {"x", "*/", "y"}},
        {"/* never closed\nsay x", {}},
        {"say \"hello world\"", {"say", "hello world"}},
        {"\"x // y\"\nz w", {"x ", "z w"}},   // the comment opens inside the quotes; they stay open
        {"\\\"a \"b\\\"c\"", {"\"a", "b\"c"}},
        {"a \"\" b", {"a", "", "b"}},
        {"ab\"c d\"e", {"abc de"}},
        {"a\\b", {"a\\b"}},
        {"x\fy", {"x\fy"}},
        {"a\r\nb\n\rc\rd\ne", {"a", "b", "c", "d", "e"}},
        {"// all comment\n\n", {}},
    };
    for (const Case &c : cases) {
        TokenizerPtr t = open(c.text);
        EXPECT_EQ(tokensOf(t.get()), c.want) << c.text;
    }
}

TEST(Tokenizer, PreparsedTextAndLineTable)
{
    struct Case {
        const char          *text;
        std::string          want;   // the preparsed bytes including both closing NULs
        std::vector<int32_t> lines;
    };
    // Each line table entry is the preparsed offset where that line ended, and the last is the
    // final NUL. For "\na" the break became the NUL at 0 and the text "\0a\0\0" ends at 3, giving
    // {0, 3}. An empty quoted token leaves its own NUL.
    const Case cases[] = {
        {"", std::string("\0\0", 2), {1}},
        {"a b", std::string("a\0b\0\0", 5), {4}},
        {"\na", std::string("\0a\0\0", 4), {0, 3}},
        {"/**/a", std::string("\0a\0\0", 4), {3}},
        {"a\r\n\r\nb\r", std::string("a\0b\0\0", 5), {1, 1, 3, 4}},
        {"a \"\"", std::string("a\0\0\0", 4), {3}},
    };
    for (const Case &c : cases) {
        TokenizerPtr t = open(c.text);
        EXPECT_EQ(std::string(t->text, t->textLength), c.want) << c.text;
        // end points at the last of the two closing NULs.
        EXPECT_EQ(t->end, t->text + t->textLength - 1) << c.text;
        EXPECT_EQ(std::vector<int32_t>(t->lineOffsets, t->lineOffsets + t->lineCount), c.lines) << c.text;
    }

    // Every form of line break counts once; a last line without a break is counted.
    TokenizerPtr t = open("a\r\nb\n\rc\rd\ne /* one\ntwo */ f\ng");   // f is on line 6
    for (int32_t want = 1; want <= 7; want++) {
        ASSERT_NE(tokenizerGetToken(t.get()), nullptr);
        EXPECT_EQ(tokenizerGetLineNumber(t.get(), t->lastTokenStart), want) << t->lastTokenStart;
    }
    EXPECT_EQ(tokenizerGetToken(t.get()), nullptr);
}

TEST(Tokenizer, Numbers)
{
    struct Case {
        const char *text;
        int32_t     result, value;
        const char *log;
    };
    // A leading zero is not octal ("010" is 10). Values clamp to the int32_t range instead of
    // wrapping, so "0xFFFFFFFF" gives INT32_MAX. On trailing junk the digits already read are kept
    // ("12abc" sets 12), -2 is returned and the rest is named. Empty text gives -1. The name
    // before ":1" is empty for string input.
    const Case cases[] = {
        {"010", 0, 10, ""},
        {"00", 0, 0, ""},
        {"0x1F", 0, 31, ""},
        {"-5", 0, -5, ""},
        {"0xFFFFFFFF", 0, INT32_MAX, ""},
        {"99999999999", 0, INT32_MAX, ""},
        {"-99999999999", 0, INT32_MIN, ""},
        {"0x7fffffffffffffffff", 0, INT32_MAX, ""},
        {"12abc 7", -2, 12, "Error on line :1: expecting int32_t, got \"abc\"\n"},
        {"\n\nx", -2, 0, "Error on line :3: expecting int32_t, got \"x\"\n"},
        {"0x", -2, 0, "Error on line :1: expecting int32_t, got \"x\"\n"},
        {"", -1, 0, "Error on line :1: unexpected eof\n"},
        {"a\n", -2, 0, "Error on line :1: expecting int32_t, got \"a\"\n"},
    };
    for (const Case &c : cases) {
        TokenizerPtr t = open(c.text);
        int32_t      value = 0, result = 0;
        EXPECT_EQ(captureLogText([&] { result = tokenizerGetNumber(t.get(), &value); }), c.log) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // The junk is skipped: the next read starts at the next token.
    TokenizerPtr t = open("12abc 7");
    int32_t      value;
    captureLogText([&] { tokenizerGetNumber(t.get(), &value); });
    EXPECT_EQ(tokenizerGetNumber(t.get(), &value), 0);
    EXPECT_EQ(value, 7);
    // After the last token tokenizerEof reports 1.
    EXPECT_EQ(tokenizerEof(t.get()), 1);
}

TEST(Tokenizer, Doubles)
{
    struct Case {
        const char *text;
        int32_t     result;
        double      value;
        const char *log;
    };
    const Case cases[] = {
        {"1.5e3", 0, 1500, ""},
        {"2e2", 0, 200, ""},
        {"-0.25", 0, -0.25, ""},
        {"+3.", 0, 3, ""},
        {"1.5E-2", 0, 0.015, ""},
        {"1e999999999999", 0, HUGE_VAL, ""},
        {"1e-999999999999", 0, 0, ""},
        {"1.2.3", -2, 1.2, "Error on line :1: expecting float, got \".3\"\n"},
        {"abc", -2, 0, "Error on line :1: expecting float, got \"abc\"\n"},
        {"\n", -1, -7, "Error on line :2: unexpected eof\n"},
    };
    for (const Case &c : cases) {
        TokenizerPtr t = open(c.text);
        double       value = -7;
        int32_t      result = 0;
        EXPECT_EQ(captureLogText([&] { result = tokenizerGetDouble(t.get(), &value); }), c.log) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(Tokenizer, SymbolsAndHexadecimalLiterals)
{
    tokenizerClearSymbols();
    tokenizerAddSymbol("Seven", 7);
    struct Case {
        const char *text;
        int32_t     result, value;
        const char *log;
    };
    // Symbols match case-insensitively. Hex here keeps bits instead of clamping, so 0xffffFFFF is
    // -1, unlike the number reader. Trailing letters after hex digits are ignored, and "0x" with
    // no digit gives 0. Past 32 bits a warning shows the 64-bit value and the low 32 bits are
    // kept: 0x100000000 gives 0, and 17 digits saturate to all ones, giving -1. A bare "0x" is an
    // error that leaves the value untouched.
    const Case cases[] = {
        {"SEVEN", 0, 7, ""},
        {"seven", 0, 7, ""},
        {"-12", 0, -12, ""},
        {"99999999999", 0, INT32_MAX, ""},
        {" \"\"", 0, 0, ""},   // an empty token
        {"0x10", 0, 16, ""},
        {"0XffffFFFF", 0, -1, ""},
        {"0x1Fzz", 0, 31, ""},
        {"0xzz", 0, 0, ""},   // no digit at all
        {"0x100000000", 0, 0, "warning: number 0x0000000100000000 truncated to 32 bits.\n"},
        {"0x12345678123456789", 0, -1, "warning: number 0xffffffffffffffff truncated to 32 bits.\n"},
        {"0x", -2, -5, "Error on line :1: expecting symbol, got \"0x\"\n"},
        {"\n nope", -2, -5, "Error on line :2: expecting symbol, got \"nope\"\n"},
        {"", -1, -5, ""},
    };
    for (const Case &c : cases) {
        TokenizerPtr t = open(c.text);
        int32_t      value = -5, result = 0;
        EXPECT_EQ(captureLogText([&] { result = tokenizerGetSymbol(t.get(), &value); }), c.log) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    tokenizerClearSymbols();
}

TEST(Tokenizer, SymbolTableGrowsAndKeepsTheFirstSpelling)
{
    tokenizerClearSymbols();
    // 300 long names make the table grow. A redefinition under another case replaces the value, as
    // the lookup of entry 7 returning -9 shows.
    for (int32_t i = 0; i < 300; i++) tokenizerAddSymbol(("name_with_some_length_" + std::to_string(i)).c_str(), i * 3);
    tokenizerAddSymbol("NAME_WITH_SOME_LENGTH_7", -9);   // redefinition
    for (int32_t i = 0; i < 300; i += 37) {
        int32_t value = 0;
        ASSERT_EQ(tokenizerFindSymbol(("Name_With_Some_Length_" + std::to_string(i)).c_str(), &value), 1) << i;
        EXPECT_EQ(value, i == 7 ? -9 : i * 3);
    }
    int32_t value = 0;
    EXPECT_EQ(tokenizerFindSymbol("absent", &value), 0);
    tokenizerClearSymbols();
    EXPECT_EQ(tokenizerFindSymbol("name_with_some_length_1", &value), 0);
}

TEST(Tokenizer, BracesStringsAndKeywords)
{
    TokenizerPtr t = open("{ a { b } c } d");
    char        *end = nullptr;
    ASSERT_EQ(tokenizerGetBraces(t.get(), &end), 0);
    // end points at the matching closing brace, five bytes before the end of "}\0d\0\0". The loop
    // that follows collects tokens up to and including that brace.
    EXPECT_EQ(end, t->text + t->textLength - 5);   // "}\0d\0\0"
    std::vector<std::string> inside;
    while (t->position < end) inside.push_back(tokenizerGetToken(t.get()));
    EXPECT_EQ(inside, (std::vector<std::string>{"a", "{", "b", "}", "c", "}"}));
    EXPECT_STREQ(tokenizerGetToken(t.get()), "d");

    // Not a brace: reported, the word stays to be read.
    t = open("\nword");
    int32_t result = 0;
    EXPECT_EQ(captureLogText([&] { result = tokenizerGetBraces(t.get(), &end); }), "Error on line :2: expecting '{'\n");
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(tokenizerGetToken(t.get()), "word");

    // A brace without its match runs to the end of the text, reported at the brace's line;
    // skipping it stays inside the text.
    t = open("{ a b");
    EXPECT_EQ(captureLogText([&] { result = tokenizerGetBraces(t.get(), &end); }),
              "Error on line :1: '{' without a matching '}'\n");
    ASSERT_EQ(result, 0);
    EXPECT_EQ(end, t->end);
    tokenizerSkipBlock(t.get(), end);
    EXPECT_EQ(t->position, t->end);
    EXPECT_EQ(tokenizerGetToken(t.get()), nullptr);
    t = open("x\n{ a\n{ b }\nc");
    EXPECT_STREQ(tokenizerGetToken(t.get()), "x");
    EXPECT_EQ(captureLogText([&] { result = tokenizerGetBraces(t.get(), &end); }),
              "Error on line :2: '{' without a matching '}'\n");

    // Strings: the end is reported with the line it is on.
    t = open("one\n");
    char *text = nullptr;
    ASSERT_EQ(tokenizerGetString(t.get(), &text), 0);
    EXPECT_STREQ(text, "one");
    EXPECT_EQ(captureLogText([&] { result = tokenizerGetString(t.get(), &text); }), "Error on line :2: unexpected eof\n");
    EXPECT_EQ(result, -2);
    EXPECT_EQ(text, nullptr);

    // Keywords: case-insensitive, synonyms share an id, the last entry is tried first.
    const TokenizerKeyword table[] = {{"tile", 21}, {"panel", 21}, {"Tile", 5}};
    t = open("PANEL tile other");
    EXPECT_EQ(tokenizerGetKeyword(t.get(), table, 3), 21);
    EXPECT_EQ(tokenizerGetKeyword(t.get(), table, 3), 5);
    EXPECT_EQ(tokenizerGetKeyword(t.get(), table, 3), -1);
    EXPECT_EQ(tokenizerGetKeyword(t.get(), table, 3), -2);
    EXPECT_EQ(tokenizerGetKeyword(nullptr, table, 3), -1);
    t = open("tile");
    EXPECT_EQ(tokenizerGetKeyword(t.get(), table, 0), -1);
}

using TokenizerFiles = FilesTest;

TEST_F(TokenizerFiles, FilesAreReadWholeAndNamedInMessages)
{
    // A missing file and a null string both give null, and tokenizerClose accepts null below.
    EXPECT_EQ(tokenizerOpenFile("none.txt"), nullptr);
    EXPECT_EQ(tokenizerOpenString(nullptr), nullptr);
    put("sub/words.txt", "first\nsecond x");
    Tokenizer *t = tokenizerOpenFile("sub/words.txt");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->fileName, "sub/words.txt");
    EXPECT_EQ(tokensOf(t), (std::vector<std::string>{"first", "second", "x"}));
    int32_t value;
    EXPECT_EQ(captureLogText([&] { tokenizerGetNumber(t, &value); }), "Error on line sub/words.txt:2: unexpected eof\n");
    tokenizerClose(t);
    tokenizerClose(nullptr);

    // A file inside a group is read with the bytes it really holds.
    put("pack.grp", grpFile({{"INSIDE.TXT", bytesOf("alpha beta")}}));
    // "rror" matches both "Error" and "error". The member stored as INSIDE.TXT is then opened by
    // its lowercase name.
    ASSERT_EQ(captureLogText([] { EXPECT_EQ(vfsAddGroupFile("pack.grp"), 0); }).find("rror"), std::string::npos);
    t = tokenizerOpenFile("inside.txt");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tokensOf(t), (std::vector<std::string>{"alpha", "beta"}));
    tokenizerClose(t);
}

// Random plain text: tokens equal a whitespace split and each token's line equals a count of
// the line breaks before it, made while the text was written.
TEST(Tokenizer, RandomPlainTextMatchesAWhitespaceSplit)
{
    // Fixed seeds make every failing round reproducible.
    std::mt19937     rng(22);
    const char      *blanks[] = {" ", "\t", "  "};
    const char      *breaks[] = {"\n", "\r", "\r\n", "\n\r"};
    for (int32_t round = 0; round < 200; round++) {
        std::string              text;
        std::vector<std::string> words;
        std::vector<int32_t>     lines;
        int32_t                  line = 1;
        const int32_t            count = int32_t(rng() % 40);
        for (int32_t w = 0; w < count; w++) {
            // Separators: blanks and breaks, never two breaks in a row (they could merge).
            const int32_t units = int32_t(rng() % 4);
            for (int32_t u = 0; u < units; u++) {
                if (rng() % 2) {
                    text += breaks[rng() % 4];
                    text += blanks[rng() % 3];
                    line++;
                } else {
                    text += blanks[rng() % 3];
                }
            }
            // Adjacent words with no separator units get one space so they stay two tokens.
            if (w && !units) text += ' ';
            std::string word;
            // The alphabet has no quote, slash, star or brace, so no word can open a comment or a
            // string.
            for (int32_t n = 1 + int32_t(rng() % 6); n > 0; n--) word += "abcxyz0129_-.#"[rng() % 14];
            text += word;
            words.push_back(word);
            lines.push_back(line);
        }
        // An optional trailing break adds a line, so lineCount must equal line even when the last
        // line is empty.
        if (rng() % 2) text += breaks[rng() % 4], line++;

        TokenizerPtr t = open(text);
        ASSERT_EQ(t->lineCount, line) << text;
        std::vector<std::string> got;
        for (size_t i = 0; const char *token = tokenizerGetToken(t.get()); i++) {
            got.push_back(token);
            ASSERT_LT(i, lines.size());
            EXPECT_EQ(tokenizerGetLineNumber(t.get(), t->lastTokenStart), lines[i]) << text << " token " << i;
        }
        EXPECT_EQ(got, words) << text;
    }
}

// Random bytes of every kind: the preparsed text always ends in two NULs, the line table
// never decreases, ends at the end and has one entry per line break plus one.
TEST(Tokenizer, RandomBytesKeepTheBufferInvariants)
{
    std::mt19937 rng(2022);
    // The alphabet includes NUL and every byte with a special meaning, so comments, quotes and
    // braces open and close at random.
    const char   alphabet[] = {'a', ' ', '\t', '\n', '\r', '"', '\\', '/', '*', '{', '}', '0', 'x', '\0'};
    for (int32_t round = 0; round < 500; round++) {
        std::string bytes;
        for (int32_t n = int32_t(rng() % 80); n > 0; n--) bytes += alphabet[rng() % sizeof alphabet];
        int32_t breakCount = 0;
        // The reference count treats "\r\n" and "\n\r" as one break but "\n\n" and "\r\r" as two,
        // the rule the tokenizer must share for lineCount to agree.
        for (size_t i = 0; i < bytes.size(); i++) {
            if (bytes[i] != '\n' && bytes[i] != '\r') continue;
            breakCount++;
            if (i + 1 < bytes.size() && (bytes[i + 1] == '\n' || bytes[i + 1] == '\r') && bytes[i + 1] != bytes[i]) i++;
        }
        TokenizerPtr t = openBytes(bytes);
        // The preparsed text never grows past the input plus its two closing NULs, and never holds
        // fewer than those two.
        ASSERT_GE(t->textLength, 2u);
        ASSERT_LE(t->textLength, bytes.size() + 2);
        EXPECT_EQ(t->text[t->textLength - 1], 0);
        EXPECT_EQ(t->text[t->textLength - 2], 0);
        ASSERT_EQ(t->lineCount, breakCount + 1);
        for (int32_t i = 1; i < t->lineCount; i++) EXPECT_LE(t->lineOffsets[i - 1], t->lineOffsets[i]);
        EXPECT_EQ(t->lineOffsets[t->lineCount - 1], int32_t(t->textLength) - 1);
        // Every read terminates and stays inside the text.
        char *end;
        // Each step picks a reader at random. The loop ends only if every reader moves forward or
        // reaches the end, and the position must never pass end.
        while (!tokenizerEof(t.get())) {
            int32_t value;
            double  d;
            captureLogText([&] {
                switch (rng() % 4) {
                case 0: tokenizerGetNumber(t.get(), &value); break;
                case 1: tokenizerGetDouble(t.get(), &d); break;
                case 2: tokenizerGetSymbol(t.get(), &value); break;
                default:
                    if (tokenizerGetBraces(t.get(), &end) == 0) tokenizerSkipBlock(t.get(), end);
                    else tokenizerGetToken(t.get());
                }
            });
            ASSERT_LE(t->position, t->end);
        }
    }
}

// A folder opens on disk but holds no text; a file the user names outright is read as given,
// while the same path is no name of the game's.
TEST_F(TokenizerFiles, AFolderIsNoTextAndAUserPathIsReadAsGiven)
{
    put("sub/words.txt", "first second");
    // A folder yields no tokenizer through either opener.
    EXPECT_EQ(tokenizerOpenFile("sub"), nullptr);
    EXPECT_EQ(tokenizerOpenUserFile("sub"), nullptr);
    // tokenizerOpenFile refuses the absolute path, while tokenizerOpenUserFile accepts that path,
    // a relative one through "..", and the plain name. fileName keeps each name as given.
    EXPECT_EQ(tokenizerOpenFile(full("sub/words.txt").c_str()), nullptr);
    for (const std::string &name : {full("sub/words.txt"), std::string("sub/../sub/words.txt"), std::string("sub/words.txt")}) {
        Tokenizer *t = tokenizerOpenUserFile(name.c_str());
        ASSERT_NE(t, nullptr) << name;
        EXPECT_STREQ(t->fileName, name.c_str());
        EXPECT_EQ(tokensOf(t), (std::vector<std::string>{"first", "second"})) << name;
        tokenizerClose(t);
    }
    EXPECT_EQ(tokenizerOpenUserFile(full("sub").c_str()), nullptr);
}
