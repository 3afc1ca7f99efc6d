// gamedata.cpp: scanning candidate group files, the checksum cache, the descriptions and
// mounting the chosen data set. Names that come from data files are kept inside the data
// folders, and dependency chains are followed at most once per data set.
#include "gamedata.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config.h"
#include "crc32.h"
#include "def.h"
#include "descriptors.h"
#include "fileopen.h"
#include "filesave.h"
#include "filelist.h"
#include "grp.h"
#include "log.h"
#include "saylimit.h"
#include "searchpaths.h"
#include "userfiles.h"
#include "vfs.h"

std::vector<GrpInfo>    grpInfoList;
std::vector<FoundGroup> foundGroups;
std::string             mainDataName;
int32_t                 chosenGroup  = -1;
int32_t                 gameDefNoAutoload = 0;
int32_t                 gameDefCacheSize  = 0;
std::vector<std::string> gameDataProblems;

void NoteGameDataProblem(const std::string &name, const std::string &why)
{
    // One line per file: what was learnt last (a mount's refusal after the scan's guess) wins.
    for (std::string &line : gameDataProblems)
        if (line.size() > name.size() && line[name.size()] == ':' && !strncasecmp(line.c_str(), name.c_str(), name.size())) {
            line = name + ": " + why;
            return;
        }
    gameDataProblems.push_back(name + ": " + why);
}

static int32_t mountGroup(const char *name) { return vfsAddGroupFile(name); }
int32_t (*gameDataMount)(const char *name) = mountGroup;

static const char kCacheName[]      = "grpfiles.cache";
static const char kDefaultDefName[] = "sarnoth.def";
static const char kStuffName[]      = "STUFF.DAT";

static void addBuiltIn(void)
{
    static const struct { const char *name; uint32_t crc; int32_t size, flags; } kRows[] = {
        {"Kelvadrine", 0x303CBD89, 27020745, 1},
        {"Sarnoth", 0xE3B172F1, 27108170, 2},
        {"Kelvadrine Demo", 0x1D8C7645, 15904838, 0x21},
        {"Sarnoth Demo", 0x1A6E27FA, 16481687, 0x22},
    };
    grpInfoList.clear();
    for (const auto &r : kRows) {
        GrpInfo g;
        g.name = r.name;
        g.crc = r.crc;
        g.size = r.size;
        g.flags = r.flags;
        g.dependency = 0;
        grpInfoList.push_back(g);
    }
}

void ParseGrpInfoText(Tokenizer *t, std::vector<GrpInfo> *list)
{
    enum { NAME, CRC, SIZE, DEPENDENCY, FLAGS, DEFNAME };
    static constexpr TokenizerKeyword kTop[]  = {{"grpinfo", 0}};
    static constexpr TokenizerKeyword kKeys[] = {{"name", NAME},   {"crc", CRC},     {"size", SIZE},
                                                 {"dependency", DEPENDENCY}, {"flags", FLAGS}, {"defname", DEFNAME}};
    for (;;) {
        const int32_t word = tokenizerGetKeyword(t, kTop, 1);
        if (word == -2) break;
        if (word != 0) continue;
        char *end;
        if (tokenizerGetBraces(t, &end)) break;
        GrpInfo g;
        while (t->position < end) {
            const int32_t key = tokenizerGetKeyword(t, kKeys, 6);
            char   *text;
            int32_t value;
            switch (key) {
            case NAME: if (!tokenizerGetString(t, &text)) g.name = text; break;
            case DEFNAME:
                if (!tokenizerGetString(t, &text)) g.defName = std::string(text).substr(0, 255);
                break;
            case CRC: if (!tokenizerGetSymbol(t, &value)) g.crc = uint32_t(value); break;
            case SIZE: if (!tokenizerGetNumber(t, &value)) g.size = value; break;
            case DEPENDENCY: if (!tokenizerGetSymbol(t, &value)) g.dependency = uint32_t(value); break;
            case FLAGS: if (!tokenizerGetSymbol(t, &value)) g.flags = value & 0xFF; break;
            default: break;
            }
        }
        tokenizerSkipBlock(t, end);
        list->insert(list->begin(), g);
    }
}

// Whether the disk search passed over every copy of the name as another user's, which it said.
static bool refusedAsTheirs(const char *name)
{
    char     *path       = nullptr;
    int32_t   passedOver = 0;
    const int fd         = vfsFindOpen(name, &path, nullptr, &passedOver);
    if (fd >= 0) close(fd);
    free(path);
    return fd < 0 && errno == EACCES && passedOver;
}

// Why a data file the scan listed does not open, as the scan says it ("cannot be opened:
// <the system's reason>"); none when it was refused as another user's (said where it was).
static std::string whyUnopened(const char *name)
{
    char     *path       = nullptr;
    int32_t   passedOver = 0;
    const int fd         = vfsFindOpen(name, &path, nullptr, &passedOver);
    const int error      = errno;
    free(path);
    if (fd >= 0) {
        close(fd);
        return "cannot be opened";   // it could be a moment ago
    }
    if (error == ENOENT) return "not found";
    if (error == EACCES && passedOver) return "";
    return error == EINVAL ? "not a regular file" : std::string("cannot be opened: ") + strerror(error);
}

// 1 when the file holds text: no NUL and no control bytes besides the blank ones.
// 1 for text, 0 for anything else, -1 with the reason in *why when it cannot be read (none
// when it was refused as another user's: said where it was refused).
static int32_t isTextFile(const char *name, std::string *why)
{
    const int32_t h = vfsOpen(name, 0);
    if (h < 0) {
        *why = whyUnopened(name);
        return -1;
    }
    if (vfsIsFolderHandle(h)) {
        vfsClose(h);
        *why = "not a regular file";
        return -1;
    }
    uint8_t buffer[4096];
    int32_t n = 0, text = 1;
    while (text && (n = vfsRead(h, buffer, int32_t(sizeof buffer))) > 0)
        for (int32_t i = 0; i < n && text; i++)
            text = buffer[i] >= 0x20 || buffer[i] == '\t' || buffer[i] == '\n' || buffer[i] == '\r' || buffer[i] == '\f' ||
                   buffer[i] == '\v';
    if (n < 0) {
        *why = std::string("cannot be read: ") + strerror(errno);
        text = -1;
    }
    vfsClose(h);
    return text;
}

static void readGrpInfoFile(const char *name)
{
    std::string   why;
    const int32_t text = isTextFile(name, &why);
    if (text < 0) {
        if (why.empty()) return;
        logPrintf("Skipping \"%s\": %s\n", name, why.c_str());
        NoteGameDataProblem(name, why);
        return;
    }
    if (!text) {
        logPrintf("Skipping \"%s\": not a text description\n", name);
        NoteGameDataProblem(name, "not a text description");
        return;
    }
    Tokenizer *t = tokenizerOpenFile(name);
    if (!t) return;
    tokenizerAddSymbol("GAMEFLAG_KELVADRINE", 1);
    tokenizerAddSymbol("KELVADRINE_CRC", int32_t(0x303CBD89));
    tokenizerAddSymbol("SARNOTH_CRC", int32_t(0xE3B172F1));
    tokenizerAddSymbol("SARNOTH_DEMO_CRC", int32_t(0x1A6E27FA));
    tokenizerAddSymbol("KELVADRINE_DEMO_CRC", int32_t(0x1D8C7645));
    const size_t before = grpInfoList.size();
    ParseGrpInfoText(t, &grpInfoList);
    const size_t added = grpInfoList.size() - before;
    for (size_t i = 0; i < added; i++) grpInfoList[i].source = name;
    if (!added) {
        logPrintf("Skipping \"%s\": it holds no grpinfo block\n", name);
        NoteGameDataProblem(name, "holds no grpinfo block");
    }
    tokenizerClose(t);
    tokenizerClearSymbols();
}

// A signed decimal in 32 bits at *p, moving past it.
static int32_t readInt(const char **p, const char *end, int32_t *out)
{
    const char *s = *p;
    bool neg = false;
    if (s < end && (*s == '-' || *s == '+')) neg = *s++ == '-';
    if (s >= end || *s < '0' || *s > '9') return 0;
    int64_t v = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        if (v > int64_t(INT32_MAX) + 1) return 0;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    *out = int32_t(v);
    *p = s;
    return 1;
}

void ParseGrpCache(const char *text, size_t length, std::vector<GrpCacheEntry> *out)
{
    const char *p = text, *const end = text + length;
    while (p < end) {
        const char *eol = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        if (!eol) eol = end;
        const char *lineEnd = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        GrpCacheEntry e;
        const char   *s = p;
        bool          ok = s < lineEnd && *s == '"';
        if (ok) {
            const char *close = static_cast<const char *>(memchr(s + 1, '"', size_t(lineEnd - s - 1)));
            ok = close && close - s - 1 > 0 && close - s - 1 < 256;
            if (ok) {
                e.name.assign(s + 1, close);
                s = close + 1;
                ok = e.name.find('\0') == std::string::npos;
            }
        }
        int32_t *fields[3] = {&e.size, &e.mtime, &e.crc};
        for (int32_t i = 0; ok && i < 3; i++) {
            ok = s < lineEnd && *s == ' ';
            if (ok) {
                s++;
                ok = readInt(&s, lineEnd, fields[i]);
            }
        }
        if (ok && s == lineEnd) out->push_back(e);
        p = eol + 1;
    }
}

int32_t WriteGrpCache(const char *path, const std::vector<GrpCacheEntry> &entries)
{
    std::string text;
    for (const GrpCacheEntry &e : entries) {
        if (e.name.find_first_of("\"\n\r") != std::string::npos) continue;   // could not be read back
        char numbers[48];
        snprintf(numbers, sizeof numbers, "\" %d %d %d\n", e.size, e.mtime, e.crc);
        text += '"' + e.name + numbers;
    }
    // Not fatal: the next start only checksums the files again, so a refusal is the log's
    // news alone, said once with its reason by the writer.
    FileSave save;
    if (fileWriteWhole(&save, path, text.data(), text.size(), 0666, FILE_SAVE_TELL_LOG) != 0) {
        if (fileDescriptorsRanOut(save.error)) fileDescriptorsSayRanOut(filePathShown(path).c_str(), "it is not written");
        else if (!save.told) logPrintf("Could not write %s: %s\n", filePathShown(path).c_str(), strerror(save.error));
        return -1;
    }
    return 0;
}

void PruneFoundGroups(const std::vector<GrpInfo> &infos, std::vector<FoundGroup> *found)
{
    for (bool removed = true; removed;) {
        removed = false;
        for (size_t i = 0; i < found->size(); i++) {
            const uint32_t dep = infos[size_t((*found)[i].info)].dependency;
            if (!dep) continue;
            bool provided = false;
            for (const FoundGroup &g : *found) provided = provided || infos[size_t(g.info)].crc == dep;
            if (!provided) {
                found->erase(found->begin() + ptrdiff_t(i));
                removed = true;
                break;
            }
        }
    }
}

// The file a listed name finds on disk, opened and judged once: its descriptor, with *st; or
// -1 with the reason noted (none for another user's file passed over: said where it was, and
// no problem of the game data). Only a regular file is read: a pipe or a device would never end.
static int openListedFile(const char *name, struct stat *st)
{
    char     *path       = nullptr;
    int32_t   passedOver = 0;
    const int fd         = vfsFindOpen(name, &path, st, &passedOver);
    const int error      = errno;
    free(path);
    if (fd < 0) {
        if (error == EACCES && passedOver) return -1;
        const std::string why =
            error == EINVAL ? std::string("not a regular file") : std::string("cannot be opened: ") + strerror(error);
        logPrintf("Skipping \"%s\": %s\n", name, why.c_str());
        NoteGameDataProblem(name, why);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        close(fd);
        logPrintf("Skipping \"%s\": not a regular file\n", name);
        NoteGameDataProblem(name, "not a regular file");
        return -1;
    }
    return fd;
}

// CRC-32 of an open file, read through its descriptor (closed here); 0 with *crc, or -1 with
// the reason noted.
static int32_t checksumFile(const char *name, int fd, uint32_t *crc)
{
    logPrintf(" Checksumming %s...", name);
    static uint8_t buffer[65536];
    uint32_t c = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A checksum of part of the file would be cached as the file's own.
            const std::string why = std::string("cannot be read: ") + strerror(errno);
            close(fd);
            logPrintf(" %s\n", why.c_str());
            NoteGameDataProblem(name, why);
            return -1;
        }
        if (n > 0) c = crc32Update(buffer, size_t(n), c);
        if (n < ssize_t(sizeof buffer)) break;
    }
    close(fd);
    logPrintf(" Done\n");
    *crc = c;
    return 0;
}

void ScanGameData(void)
{
    logPrintf("Searching for game data...\n");
    addBuiltIn();
    foundGroups.clear();
    gameDataProblems.clear();
    FileListEntry *infos = vfsListPath("/", "*.grpinfo", FILELIST_FILE);
    for (FileListEntry *e = infos; e; e = e->next) readGrpInfoFile(e->name);
    vfsListFree(infos);

    std::vector<GrpCacheEntry> oldCache, newCache;
    // Only a regular file is read as the cache: anything else under its name (a pipe would
    // block the start for ever) counts as no cache, and the write says what stands there. It
    // is the player's own: another user's where others could have put it is not used at all,
    // not read and not written over. A cache only spares checksums, so that is the log's news.
    std::string       cacheText;
    struct stat       cacheStat;
    FileReadRefusal   refused;
    const std::string cachePath  = userfileReadPath(kCacheName);
    const std::string cacheShown = filePathShown(cachePath.c_str());
    const bool        cacheHere  = cachePath == kCacheName;   // the file written below
    bool              cacheTheirs = false;
    const int cacheError = fileReadChecked(cachePath.c_str(), FILE_READ_OWN, &cacheText, &cacheStat, &refused);
    if (refused.kind != FILE_REFUSED_NONE) {
        cacheTheirs = cacheHere;
        logPrintf("%s is not used: %s. The game data is checksummed again%s.\n", cacheShown.c_str(),
                  fileReadRefusalText(refused).c_str(), cacheHere ? ", and the file is left as it is" : "");
    } else if ((cacheError == EINVAL || cacheError == EISDIR || cacheError == ENXIO) && !cacheHere) {
        logPrintf("Skipping \"%s\": not a regular file\n", cacheShown.c_str());
    } else if (fileDescriptorsRanOut(cacheError)) {
        fileDescriptorsSayRanOut(cacheShown.c_str(), "the game data is checksummed again");
    } else if (cacheError == 0) {
        ParseGrpCache(cacheText.data(), cacheText.size(), &oldCache);
    }

    static const char *const kPatterns[] = {"*.grp", "*.ssi", "*.dat"};
    for (const char *pattern : kPatterns) {
        FileListEntry *files = vfsListPath("/", pattern, FILELIST_FILE);
        for (FileListEntry *e = files; e; e = e->next) {
            struct stat st;
            uint32_t    crc = 0;
            bool        known = false;
            // Measured and read through one descriptor: what is cached is the file judged.
            const int fd = openListedFile(e->name, &st);
            if (fd < 0) continue;
            for (const GrpCacheEntry &c : oldCache) {
                if (c.name != e->name) continue;
                if (c.size == int32_t(st.st_size) && c.mtime == int32_t(st.st_mtime)) {
                    crc = uint32_t(c.crc);
                    known = true;
                }
                break;
            }
            if (known) close(fd);
            else if (checksumFile(e->name, fd, &crc) != 0) continue;
            {
                bool matched = false;
                for (size_t i = 0; i < grpInfoList.size() && !matched; i++) {
                    if (grpInfoList[i].crc == crc && grpInfoList[i].size == int32_t(st.st_size)) {
                        foundGroups.insert(foundGroups.begin(), FoundGroup{e->name, int32_t(i)});
                        matched = true;
                    }
                }
                if (!matched) {
                    char why[96];
                    snprintf(why, sizeof why, "not a known game data set (%lld bytes, CRC-32 %08X)",
                             (long long)st.st_size, crc);
                    NoteGameDataProblem(e->name, why);
                }
            }
            newCache.push_back({int32_t(st.st_size), int32_t(st.st_mtime), int32_t(crc), e->name});
        }
        vfsListFree(files);
    }
    const std::vector<FoundGroup> matched = foundGroups;
    PruneFoundGroups(grpInfoList, &foundGroups);
    for (const FoundGroup &m : matched) {
        bool kept = false;
        for (const FoundGroup &g : foundGroups) kept = kept || g.name == m.name;
        if (kept) continue;
        char why[96];
        snprintf(why, sizeof why, "needs the data set with CRC-32 %08X, which was not found",
                 grpInfoList[size_t(m.info)].dependency);
        NoteGameDataProblem(m.name, why);
    }
    if (!newCache.empty()) {
        if (!cacheTheirs) WriteGrpCache(kCacheName, newCache);   // says itself when it cannot
    } else {
        logPrintf("Found no recognized game data!\n");
    }
}

void SelectMainDataFile(void)
{
    ScanGameData();
    const char *want = mainDataName.empty() ? kStuffName : mainDataName.c_str();
    chosenGroup = foundGroups.empty() ? -1 : 0;
    for (size_t i = 0; i < foundGroups.size(); i++) {
        if (!strcasecmp(foundGroups[i].name.c_str(), want)) {
            chosenGroup = int32_t(i);
            break;
        }
    }
}

// Why a mount just failed, or none when the file was simply not there.
static const char *mountRefusal(void)
{
    const char *why = vfsGroupFileRefusal();
    return why && *why && strcmp(why, "not found") != 0 ? why : nullptr;
}

int32_t LoadMainDataFile(const char *name)
{
    const int32_t r = gameDataMount(name);
    if (r != -1) {
        logPrintf("Using \"%s\" as main game data file.\n", name);
    } else if (const char *why = mountRefusal()) {
        logPrintf("Warning: could not use main data file \"%s\": %s\n", name, why);
        NoteGameDataProblem(name, why);
    } else if (!refusedAsTheirs(name)) {
        logPrintf("Warning: could not find main data file \"%s\"!\n", name);
        logPrintf("No data of a known edition was found, nor a file of that name: the game goes on with the "
                  "other data it finds, if any.\n");
    }
    return r;
}

int32_t FindFoundGroupByCrc(uint32_t crc)
{
    for (size_t i = 0; i < foundGroups.size(); i++)
        if (grpInfoList[size_t(foundGroups[i].info)].crc == crc) return int32_t(i);
    return -1;
}

// Data sets already on the chain: descriptions that depend on each other in a cycle end here.
static int32_t loadWithDependencies(int32_t found, std::vector<uint32_t> *visited)
{
    if (found < 0 || size_t(found) >= foundGroups.size()) return -1;
    const GrpInfo &info = grpInfoList[size_t(foundGroups[size_t(found)].info)];
    visited->push_back(info.crc);
    if (info.dependency && info.dependency != info.crc) {
        bool seen = false;
        for (uint32_t c : *visited) seen = seen || c == info.dependency;
        if (seen) {
            logPrintf("Ignoring the circular dependency of \"%s\"\n", info.name.c_str());
            NoteGameDataProblem(info.source.empty() ? foundGroups[size_t(found)].name : info.source,
                                "its data sets depend on each other in a circle");
        } else {
            loadWithDependencies(FindFoundGroupByCrc(info.dependency), visited);
        }
    }
    return LoadMainDataFile(foundGroups[size_t(found)].name.c_str());
}

int32_t LoadGroupWithDependencies(int32_t found)
{
    std::vector<uint32_t> visited;
    return loadWithDependencies(found, &visited);
}

void LoadGroupsInDirectory(const char *folder)
{
    static const char *const kPatterns[] = {"*.grp", "*.zip", "*.ssi", "*.pk3", "*.pk4"};
    // Group files past the cap are the same refusal many times over: a few lines, then a count.
    SayLimit    beyondCap;
    std::string firstBeyond;
    for (const char *pattern : kPatterns) {
        FileList list = {};
        fileListFill(&list, folder, pattern, 0, FILELIST_FILE);
        for (FileListEntry *e = list.files; e; e = e->next) {
            const std::string name = std::string(folder) + "/" + e->name;
            logPrintf("Using group file \"%s\".\n", name.c_str());
            if (gameDataMount(name.c_str()) == -1) {
                const char *why = mountRefusal();
                if (!why && refusedAsTheirs(name.c_str())) continue;   // said where it was passed over
                if (why && !strcmp(why, vfsGroupNoDescriptors)) continue;   // said once, where they ran out
                if (why && !strcmp(why, "too many group files") &&
                    sayLimitNote(&beyondCap, folder, name) != SAY_IN_FULL) {
                    if (firstBeyond.empty()) firstBeyond = name;
                    continue;
                }
                logPrintf("Could not use group file \"%s\": %s\n", name.c_str(), why ? why : "not found");
                NoteGameDataProblem(name, why ? why : "not found");
            }
        }
        fileListClear(&list);
    }
    std::vector<std::pair<std::string, int32_t>> counts;
    if (sayLimitTake(&beyondCap, &counts)) {
        const int32_t n = counts[0].second;
        logPrintf("... and %d more group files in \"%s\" could not be used either: too many group files (at most %d "
                  "are used).\n", n, folder, int32_t(VFS_MAXGROUPFILES));
        NoteGameDataProblem(n > 1 ? firstBeyond + " and " + std::to_string(n - 1) + " more" : firstBeyond,
                            "too many group files");
    }
}

void LoadAutoloadFolder(const char *name) { LoadGroupsInDirectory((std::string("autoload/") + name).c_str()); }

static std::string chosenDefName;

const char *GetDefinitionsFileName(void)
{
    if (const char *n = defGetFileName()) return n;
    return chosenDefName.empty() ? kDefaultDefName : chosenDefName.c_str();
}

void SetGameDefinitionsFileName(const char *name) { chosenDefName = name ? name : ""; }

int32_t DataNameIsContained(const char *name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return 0;
    const char *p = name;
    while (*p) {
        const char *q = p;
        while (*q && *q != '/' && *q != '\\') q++;
        if (q - p == 2 && p[0] == '.' && p[1] == '.') return 0;
        p = *q ? q + 1 : q;
    }
    return 1;
}

static int32_t gameAutoload = 1;

// The includes of the game's pass over the DEF files follow the engine reader's rule: a file
// being read is not included again, and nesting and the number of files are bounded, so a
// file that includes itself (even many times) is read once. A refusal that repeats is
// logged once, with its count, when the outermost file is done.
namespace {

struct IncludeRefusal {
    std::string name, why;
    int32_t     count;
};
std::vector<std::string>    includeStack;   // the files being read, the outermost first
std::vector<IncludeRefusal> includeRefusals;
int32_t                     includedFiles;

bool beingRead(const char *name)
{
    for (const std::string &s : includeStack)
        if (!strcasecmp(s.c_str(), name)) return true;
    return false;
}

void refuseInclude(const char *name, const char *why)
{
    for (IncludeRefusal &r : includeRefusals)
        if (r.name == name && r.why == why) {
            r.count++;
            return;
        }
    includeRefusals.push_back({name, why, 1});
}

void logIncludeRefusals(void)
{
    for (const IncludeRefusal &r : includeRefusals) {
        if (r.count > 1) logPrintf("Not including \"%s\": %s (%d times)\n", r.name.c_str(), r.why.c_str(), r.count);
        else logPrintf("Not including \"%s\": %s\n", r.name.c_str(), r.why.c_str());
    }
    includeRefusals.clear();
}

}  // namespace

static void mountNamed(const char *name, int32_t autoload)
{
    const int32_t saved = pathSearchMode;
    pathSearchMode = 1;
    const int32_t r = gameDataMount(name);
    // Looked for as the mount looked (said where it was passed over).
    const bool passedOver = r == -1 && !mountRefusal() && refusedAsTheirs(name);
    pathSearchMode = saved;
    if (r == -1) {
        if (const char *why = mountRefusal()) {
            logPrintf("Could not use file \"%s\": %s\n", name, why);
            NoteGameDataProblem(name, why);
        } else if (!passedOver) {
            logPrintf("Could not find file \"%s\".\n", name);
        }
        return;
    }
    logPrintf("Using file \"%s\" as game data.\n", name);
    if (autoload) LoadAutoloadFolder(name);
}

void ParseGameDefTokens(Tokenizer *t, int32_t apply)
{
    enum { INCLUDE, INCLUDEDEFAULT, LOADGRP, CACHESIZE, NOAUTOLOAD, RENAMEFILE, GLOBALGAMEFLAGS };
    static constexpr TokenizerKeyword kWords[] = {
        {"include", INCLUDE},       {"#include", INCLUDE},       {"includedefault", INCLUDEDEFAULT},
        {"#includedefault", INCLUDEDEFAULT}, {"loadgrp", LOADGRP}, {"cachesize", CACHESIZE},
        {"noautoload", NOAUTOLOAD}, {"renamefile", RENAMEFILE},  {"globalgameflags", GLOBALGAMEFLAGS}};
    for (;;) {
        const int32_t word = tokenizerGetKeyword(t, kWords, 9);
        if (word == -2) break;
        char   *text;
        int32_t value;
        switch (word) {
        case INCLUDE:
            if (tokenizerGetString(t, &text)) return;
            if (DataNameIsContained(text)) IncludeGameDefFile(text, apply);
            else logPrintf("Ignoring include of \"%s\": outside the game data\n", text);
            break;
        case INCLUDEDEFAULT: IncludeGameDefFile(kDefaultDefName, apply); break;
        case LOADGRP:
            if (tokenizerGetString(t, &text)) return;
            if (!apply) break;
            if (DataNameIsContained(text)) mountNamed(text, gameAutoload && !gameDefNoAutoload);
            else logPrintf("Ignoring group \"%s\": outside the game data\n", text);
            break;
        case CACHESIZE:
            if (tokenizerGetNumber(t, &value)) break;
            // Kept within the configuration's cap, which the settings file is read with: a larger
            // size would be written there and cut back at every later start.
            if (apply && value > 0) gameDefCacheSize = int32_t(std::min(int64_t(value) * 1024, int64_t(kMaxConfigCacheSize)));
            break;
        case NOAUTOLOAD: if (apply) gameDefNoAutoload = 1; break;
        case GLOBALGAMEFLAGS: tokenizerGetNumber(t, &value); break;
        default: break;
        }
    }
}

// The file the user named with -h may be a path of their own; what it includes is looked for
// in the game data only.
static Tokenizer *openGameDefFile(const char *name, bool outermost)
{
    const char *userFile = defGetFileName();
    if (outermost && userFile && !strcmp(name, userFile)) return tokenizerOpenUserFile(name);
    return tokenizerOpenFile(name);
}

void IncludeGameDefFile(const char *name, int32_t apply)
{
    const bool outermost = includeStack.empty();
    if (outermost) {
        includedFiles = 0;
        includeRefusals.clear();
    }
    if (beingRead(name)) {
        refuseInclude(name, "it is already being read");
    } else if (includeStack.size() > size_t(DEF_MAXINCLUDEDEPTH)) {
        refuseInclude(name, "includes nested too deep");
    } else if (!outermost && includedFiles >= DEF_MAXINCLUDEDFILES) {
        refuseInclude(name, "too many files included");
    } else if (Tokenizer *t = openGameDefFile(name, outermost)) {
        if (!outermost) includedFiles++;
        includeStack.push_back(name);
        ParseGameDefTokens(t, apply);
        includeStack.pop_back();
        tokenizerClose(t);
    }
    if (outermost) logIncludeRefusals();
}

void LoadGameDefs(const char *name, int32_t apply)
{
    IncludeGameDefFile(name, apply);
    tokenizerClearSymbols();
}

void LoadGameGroups(int32_t autoload, const std::string &startFolder, const std::string &modFolder,
                    const std::vector<std::string> &groupFiles)
{
    gameAutoload = autoload;
    const bool hasMod = !modFolder.empty() && modFolder != "/";
    if (hasMod) {
        // Judged as any folder below a searched one: another user's, in a start folder everyone
        // may write, is not entered. It is made only where this run keeps its files; a plain
        // start keeps them in the profile folder, and makes nothing in the start folder.
        const std::string dir    = startFolder + modFolder;
        const size_t      chosen = startFolder.size();
        FileReadRefusal   refused;
        const int32_t     added  = vfsAddSearchPathBelow(dir.c_str(), chosen, 0, &refused);
        if (refused.kind != FILE_REFUSED_NONE) {
            // The mod folder is looked for in the start folder alone: a copy anywhere else
            // (the profile folder, where other data is read) would never be used.
            const std::string advice = "A mod folder is read in the folder the game starts in: to use what it "
                                       "holds, copy that folder into a folder of your own and start the game there.";
            fileReadSayRefusal(dir.c_str(), refused, "It is not searched for game data.", advice.c_str());
        } else if (added == -2 && UserFilesKeptInStartFolder() && mkdir(dir.c_str(), 0700) == 0) {
            vfsAddSearchPathBelow(dir.c_str(), chosen, 0);
        }
    }
    if (LoadGroupWithDependencies(chosenGroup) == -1) {
        const int32_t r = LoadMainDataFile(mainDataName.empty() ? kStuffName : mainDataName.c_str());
        if (autoload) {
            LoadGroupsInDirectory("autoload");
            if (r != -1) LoadAutoloadFolder(mainDataName.empty() ? kStuffName : mainDataName.c_str());
        }
    } else {
        const FoundGroup &g = foundGroups[size_t(chosenGroup)];
        const GrpInfo    &info = grpInfoList[size_t(g.info)];
        mainDataName = g.name;
        nGameFlags   = info.flags;
        if (!info.defName.empty() && !defGetFileName()) SetGameDefinitionsFileName(info.defName.c_str());
        if (autoload) {
            LoadGroupsInDirectory("autoload");
            LoadAutoloadFolder(g.name.c_str());
        }
    }
    if (hasMod) LoadGroupsInDirectory(modFolder.c_str());
    LoadGameDefs(GetDefinitionsFileName(), 1);
    for (const std::string &name : groupFiles) mountNamed(name.c_str(), autoload && !gameDefNoAutoload);
}
