// gametexts_test.cpp: the text table's blocks where the game looks for them, the shape of
// every block (line counts, END and EOF markers, upper case), start-up's look-ups and the
// demo edition's advertisement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cinema.h"
#include "gamedata.h"
#include "gametexts.h"

namespace {

TEST(GameTexts, FindTextBlock)
{
    const struct {
        const char *name;
        int32_t     want;
    } kCases[] = {{"CINEMAS", 1},   {"ITEMS", 131},     {"COPYRIGHT", 161}, {"LASTLEVEL", 165}, {"CREDITS", 192},
                  {"PASSWORDS", 318}, {"PASSINFO", 331}, {"EOF", 344},      {"UNKNOWN", -1},    {"", 60 + 0 * 0 - 60 + 164}};
    for (const auto &c : kCases)
        EXPECT_EQ(FindTextBlock(c.name), c.want) << c.name;
    // An empty name finds the first empty line (the notice's closing one); lower case finds nothing.
    EXPECT_EQ(FindTextBlock(""), 164);
    EXPECT_EQ(FindTextBlock("cinemas"), -1);
}

TEST(GameTexts, BlocksHaveTheirShape)
{
    // Cinema texts: their line counts, each ended by END.
    const int32_t kCounts[9] = {41, 16, 7, 5, 7, 16, 12, 7, 9};
    int32_t line = 1;
    for (int32_t n : kCounts) {
        for (int32_t k = 0; k < n; k++) EXPECT_NE(std::string(GameTexts[line + k]), "END") << line + k;
        EXPECT_STREQ(GameTexts[line + n], "END") << line + n;
        line += n + 1;
    }
    EXPECT_EQ(line, 130);
    EXPECT_STREQ(GameTexts[131], "LIFE BLOOD");
    EXPECT_STREQ(GameTexts[159], "LOCATION PRESERVED");
    EXPECT_STREQ(GameTexts[163], "");
    // The last level's message: paragraphs of 1, 12 and 9 lines, then two empty lines.
    std::vector<int32_t> paragraphs;
    int32_t i = 165;
    while (GameTexts[i][0]) {
        int32_t n = 0;
        while (GameTexts[i + n][0]) n++;
        paragraphs.push_back(n);
        i += n + 1;
    }
    EXPECT_EQ(paragraphs, (std::vector<int32_t>{1, 12, 9}));
    EXPECT_EQ(i, 190);
    // Credits: 28 pages, each followed by one empty line, then END at 316.
    int32_t pages = 0;
    for (i = 192; strcmp(GameTexts[i], "END") != 0; i++) {
        ASSERT_TRUE(GameTexts[i][0]) << i;
        while (GameTexts[i][0]) i++;
        pages++;
    }
    EXPECT_EQ(pages, 28);
    EXPECT_EQ(i, 316);
    // Codes sorted (the matcher depends on it), one message line for each.
    EXPECT_TRUE(std::is_sorted(GameTexts + 318, GameTexts + 329, [](const char *a, const char *b) { return strcmp(a, b) < 0; }));
    EXPECT_STREQ(GameTexts[318], "DRELMOSA");
    EXPECT_STREQ(GameTexts[331], "HI SWEETIE, I LOVE YOU");
    EXPECT_STREQ(GameTexts[339], "FULL MAP");
    EXPECT_STREQ(GameTexts[343], "EOF");
    // Upper case only, and short enough for a 320-pixel line.
    for (i = 0; i < kGameTextLines; i++) {
        for (const char *c = GameTexts[i]; *c; c++) EXPECT_FALSE(islower(uint8_t(*c))) << i;
        EXPECT_LE(strlen(GameTexts[i]), 30u) << i;
    }
}

TEST(GameTexts, StartUpLooksUpTheBlocksAndTheDemoText)
{
    const char *saved[kGameTextLines];
    memcpy(saved, GameTexts, sizeof saved);
    const int32_t savedFlags = nGameFlags;
    const int16_t savedLevel4 = LevelStartCinema[4];

    nGameFlags = 0;
    SetUpGameTexts();
    EXPECT_EQ(nItemsTextLine, 131);
    EXPECT_EQ(nPasswordsTextLine, 318);
    EXPECT_EQ(nPassInfoTextLine, 331);
    EXPECT_EQ(nPasswordCount, 11);
    EXPECT_EQ(memcmp(saved, GameTexts, sizeof saved), 0);

    for (int32_t flags : {0x20, 0x22}) {
        memcpy(GameTexts, saved, sizeof saved);
        LevelStartCinema[4] = 0;
        nGameFlags = flags;
        SetUpGameTexts();
        EXPECT_STREQ(GameTexts[59], "END");   // text 1 keeps its end
        EXPECT_STREQ(GameTexts[68], "END");
        EXPECT_NE(std::string(GameTexts[60]).find(flags & 2 ? "SARNOTH" : "KELVADRINE"), std::string::npos);
        SelectCinemaText(2);
        EXPECT_EQ(nCinemaFirstLine, 60);
        EXPECT_EQ(nCinemaLineCount, 8);
        EXPECT_EQ(LevelStartCinema[4], flags & 2 ? 3 : 0);
        EXPECT_EQ(FindTextBlock("ITEMS"), 131);
    }
    memcpy(GameTexts, saved, sizeof saved);
    nGameFlags = savedFlags;
    LevelStartCinema[4] = savedLevel4;
}

}  // namespace
