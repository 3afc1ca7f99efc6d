// localization.h: per-language tables of translated texts, filled by the definition files'
// localization blocks. Keys and language names compare byte for byte.
#pragma once
#include <cstdint>

struct LocaleStringMap;

// The language's map, created empty when absent ("en" exists from the start).
LocaleStringMap *localeGetOrCreate(const char *language);
// Stores a copy of the pair, replacing an existing value; returns the stored value.
const char *localeDefine(LocaleStringMap *map, const char *key, const char *value);
// Returns the existing value, or stores and returns a copy of the new one.
const char *localeDefineIfAbsent(LocaleStringMap *map, const char *key, const char *value);
// Selects an existing language; none (and no change) when it is absent.
LocaleStringMap *localeSetCurrent(const char *language);
// The current language's text for the key, or the text itself.
const char *localeTranslate(const char *text);
// The value stored for the key, or none.
const char *localeFind(const LocaleStringMap *map, const char *key);
// Number of languages (tests and the fuzz targets look at the table's state).
int32_t localeLanguageCount(void);
// Back to the start state: only "en", empty, and no current language (tests, fuzz targets).
void localeReset(void);
