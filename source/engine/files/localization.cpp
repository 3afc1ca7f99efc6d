// localization.cpp: the language table. Both levels hash with 32-bit FNV-1a and keep a
// load factor of at most one entry per bucket.
#include "localization.h"

#include <new>
#include <string>
#include <unordered_map>

#include "log.h"

namespace {

struct Fnv1a {
    size_t operator()(const std::string &s) const
    {
        uint32_t hash = 2166136261u;
        for (unsigned char c : s) hash = (hash ^ c) * 16777619u;
        return hash;
    }
};

using StringMap = std::unordered_map<std::string, std::string, Fnv1a>;

}  // namespace

struct LocaleStringMap {
    StringMap strings{1};
};

namespace {

using LanguageMap = std::unordered_map<std::string, LocaleStringMap, Fnv1a>;

// Made on first use, so no other static object can see it unconstructed; the object below
// asks for it during start-up, so it exists before the program's main code runs.
LanguageMap &languages()
{
    static LanguageMap table = [] {
        LanguageMap t{1};
        t.max_load_factor(1.0f);
        t["en"].strings.max_load_factor(1.0f);
        return t;
    }();
    return table;
}
[[maybe_unused]] const bool languagesMade = (languages(), true);

LocaleStringMap *current;

// The containers report exhausted memory by throwing; nothing may leave this module that way.
template <typename F> auto orOutOfMemory(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        utilOutOfMemory();
    }
}

}  // namespace

LocaleStringMap *localeGetOrCreate(const char *language)
{
    return orOutOfMemory([&] {
        auto [it, added] = languages().try_emplace(language);
        if (added) it->second.strings.max_load_factor(1.0f);
        return &it->second;
    });
}

const char *localeDefine(LocaleStringMap *map, const char *key, const char *value)
{
    return orOutOfMemory([&] {
        std::string &slot = map->strings[key];
        slot = value;
        return slot.c_str();
    });
}

const char *localeDefineIfAbsent(LocaleStringMap *map, const char *key, const char *value)
{
    return orOutOfMemory([&] { return map->strings.try_emplace(key, value).first->second.c_str(); });
}

LocaleStringMap *localeSetCurrent(const char *language)
{
    auto it = orOutOfMemory([&] { return languages().find(language); });
    if (it == languages().end()) return nullptr;
    current = &it->second;
    return current;
}

const char *localeTranslate(const char *text)
{
    if (!current) return text;
    const char *found = localeFind(current, text);
    return found ? found : text;
}

const char *localeFind(const LocaleStringMap *map, const char *key)
{
    auto it = orOutOfMemory([&] { return map->strings.find(key); });
    return it == map->strings.end() ? nullptr : it->second.c_str();
}

int32_t localeLanguageCount(void) { return int32_t(languages().size()); }

void localeReset(void)
{
    current = nullptr;
    languages().clear();
    localeGetOrCreate("en");
}
