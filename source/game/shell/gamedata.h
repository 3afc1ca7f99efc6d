// gamedata.h: finding the game's data. Candidate group files are identified by size and
// CRC-32 against the known data sets (built in, plus "*.grpinfo" descriptions); checksums are
// kept in "grpfiles.cache" so unchanged files are not read again; the chosen data set is
// mounted after the one it depends on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamestate.h"   // GAMEFLAG_ and nGameFlags
#include "servicetable.h"

#include "tokenizer.h"

constexpr uint32_t kKelvadrineCrc = 0x303CBD89;

struct GrpInfo {
    std::string name;
    uint32_t    crc        = 0;
    int32_t     size       = 0;
    int32_t     flags      = GAMEFLAG_KELVADRINE;
    uint32_t    dependency = kKelvadrineCrc;
    std::string defName;   // empty for none
    std::string source;    // the description file it came from; empty for a built-in row
};

struct FoundGroup {
    std::string name;   // as the game filesystem lists it
    int32_t     info;   // index into the data-set list
};

struct GrpCacheEntry {
    int32_t     size;
    int32_t     mtime;
    int32_t     crc;
    std::string name;
};

extern std::vector<GrpInfo>    grpInfoList;   // newest description first, built-in rows last
extern std::vector<FoundGroup> foundGroups;   // newest match first
extern std::string             mainDataName;   // empty until chosen
extern int32_t                 chosenGroup;    // index into foundGroups, -1 for none

// Descriptions: adds each grpinfo block of the text at the head of *list. 
void    ParseGrpInfoText(Tokenizer *t, std::vector<GrpInfo> *list);
// The cache: every well-formed line of text (bad lines are skipped).
void    ParseGrpCache(const char *text, size_t length, std::vector<GrpCacheEntry> *out);
// Writes the cache through the safe writer; 0, or -1 after logging why it could not.
int32_t WriteGrpCache(const char *path, const std::vector<GrpCacheEntry> &entries);
// Drops found groups whose dependency no found data set provides, until none is left.
void    PruneFoundGroups(const std::vector<GrpInfo> &infos, std::vector<FoundGroup> *found);

void        ScanGameData(void);
void        SelectMainDataFile(void);
int32_t     LoadMainDataFile(const char *name);
int32_t     LoadGroupWithDependencies(int32_t found);
int32_t     FindFoundGroupByCrc(uint32_t crc);
// Mounts every group of the chosen data set; the mount routine is a seam for tests.
#define GAME_DATA_MOUNT_ENTRIES(X) X(int32_t, gameDataMount, (const char *name), kServiceFilled)
DZ_SERVICE_GLOBALS(GameDataMount, GAME_DATA_MOUNT_ENTRIES)
void        LoadGroupsInDirectory(const char *folder);
void        LoadAutoloadFolder(const char *name);
void        LoadGameGroups(int32_t autoload, const std::string &startFolder, const std::string &modFolder,
                           const std::vector<std::string> &groupFiles);
const char *GetDefinitionsFileName(void);
void        SetGameDefinitionsFileName(const char *name);
void        LoadGameDefs(const char *name, int32_t apply);
void        IncludeGameDefFile(const char *name, int32_t apply);
void        ParseGameDefTokens(Tokenizer *t, int32_t apply);
// 1 when a name read from data stays inside the data folders (no "..", not rooted).
int32_t     DataNameIsContained(const char *name);

// Files that were found but could not be used, one "name: why" line each, from the last scan
// and mounts; start-up names them when no usable game data results.
extern std::vector<std::string> gameDataProblems;
void NoteGameDataProblem(const std::string &name, const std::string &why);

extern int32_t gameDefNoAutoload;   // the DEF token noautoload
extern int32_t gameDefCacheSize;    // bytes from the DEF token cachesize, 0 when not given
