/*
 * Tests the localization tables in a single test. Languages are made on demand and named byte for
 * byte. Keys are case-sensitive, and definitions either overwrite or add only when absent.
 * Translation hands back the caller's own pointer unless a current language holding the key is
 * selected, and a reset goes back to one language with no keys and no selection.
 */
#include <gtest/gtest.h>

#include <string>

#include "localization.h"

TEST(Localization, LanguagesKeysAndTranslation)
{
    // After a reset exactly one language exists. Asking for "en" below adds none, so the reset
    // table already holds that name.
    localeReset();
    EXPECT_EQ(localeLanguageCount(), 1);
    LocaleStringMap *en = localeGetOrCreate("en");
    EXPECT_EQ(localeGetOrCreate("en"), en);
    EXPECT_EQ(localeFind(en, "anything"), nullptr);
    EXPECT_EQ(localeLanguageCount(), 1);
    LocaleStringMap *upper = localeGetOrCreate("EN");   // names compare byte for byte
    EXPECT_NE(upper, en);
    EXPECT_EQ(localeLanguageCount(), 2);

    LocaleStringMap *de = localeGetOrCreate("de");
    localeDefine(de, "KEY", "erster");
    // localeDefine replaces an existing value and returns the stored text. localeDefineIfAbsent on
    // the next line keeps the old value and returns it.
    EXPECT_STREQ(localeDefine(de, "KEY", "zweiter"), "zweiter");
    EXPECT_STREQ(localeDefineIfAbsent(de, "KEY", "dritter"), "zweiter");
    EXPECT_STREQ(localeFind(de, "KEY"), "zweiter");
    EXPECT_EQ(localeFind(de, "key"), nullptr);
    EXPECT_STREQ(localeDefineIfAbsent(de, "NEW", "neu"), "neu");

    // The stored texts are copies.
    std::string key = "Hello", value = "Hallo";
    localeDefine(de, key.c_str(), value.c_str());
    key[0] = value[0] = 'X';
    EXPECT_STREQ(localeFind(de, "Hello"), "Hallo");

    // Translation: the text itself until a language is selected or when the key is absent.
    const char *hello = "Hello";
    // EXPECT_EQ compares pointers here. With no language selected the very pointer passed in comes
    // back. Selecting "fr", which was never created, fails with nullptr and changes nothing.
    EXPECT_EQ(localeTranslate(hello), hello);
    EXPECT_EQ(localeSetCurrent("fr"), nullptr);
    EXPECT_EQ(localeTranslate(hello), hello);
    EXPECT_EQ(localeSetCurrent("de"), de);
    EXPECT_STREQ(localeTranslate(hello), "Hallo");
    EXPECT_EQ(localeTranslate("Unknown"), std::string("Unknown"));

    // Many keys: the table grows and keeps every entry.
    for (int32_t i = 0; i < 2000; i++) localeDefine(en, ("k" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
    // Every 13th key is checked. For example "k13" must hold "91", which is 13 times 7.
    for (int32_t i = 0; i < 2000; i += 13) EXPECT_EQ(localeFind(en, ("k" + std::to_string(i)).c_str()), std::to_string(i * 7));

    localeReset();
    EXPECT_EQ(localeLanguageCount(), 1);
    EXPECT_EQ(localeFind(localeGetOrCreate("en"), "k1"), nullptr);
    EXPECT_EQ(localeTranslate(hello), hello);
}
