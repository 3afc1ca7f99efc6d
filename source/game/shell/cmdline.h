// cmdline.h: the game's command line. Parsing is a pure function of the arguments and the
// start folder; the caller opens demo files, names the definitions file and shows the usage
// box from the result, so every option can be checked without touching files or windows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern const char kUsageText[];

struct CommandLine {
    int32_t  bUseCwd       = 0;
    int16_t  bNoCreatures  = 0;
    int16_t  bNoSound      = 0;
    int16_t  wantRecord    = 0;   // "-record": the caller opens DATA.VCR for writing
    int16_t  wantPlayback  = 0;   // "-playback": the caller opens DATA.VCR for reading
    int32_t  bNetGame      = 0;
    int16_t  bSerialLink   = 0;
    int16_t  bModem        = 0;
    int16_t  nPlayerCount  = 1;
    int32_t  bShowIntro    = 1;
    int32_t  bSetup        = 0;
    int32_t  bNoSetup      = 0;
    int32_t  bNoAutoload   = 0;
    int32_t  nCacheSize    = 100663296;
    int16_t  nStartLevel   = -1;
    int16_t  nNextLevel    = 1;
    int32_t  nTimeLimit    = -1;
    int16_t  bStatusLayout = 0;
    int32_t  showUsage     = 0;   // times the usage box was asked for
    std::string              defFile;      // "-h": empty when not given
    std::string              startFolder;  // the folder the game was started in, ending with '/'
    std::vector<std::string> searchDirs;   // "-j", absolute, in order
    std::vector<std::string> groupFiles;   // "-g", in order
    std::vector<std::string> log;          // lines the caller writes to the log, in order
    std::vector<std::string> told;         // lines the caller shows on standard error and in the log
};

// The smallest tile cache the game runs in. It keeps every sound it loads for the whole run
// (at most 200, each in blocks aligned to the memory page, up to 16 kB: 3.2 MB before the
// sounds' own bytes) and the tiles it makes itself (the menu's fire, the talking head's canvas,
// full-screen message and cinema pictures), and must still take the largest pictures it draws
// whole, loaded on demand beside them.
constexpr int32_t kMinCacheSize = 8 * 1024 * 1024;

// The cache size to use for a configured one of `bytes`: raised to kMinCacheSize when below it,
// cut to the configuration's kMaxConfigCacheSize when above it, with the line that says so in
// *line (left empty when the size stands).
int32_t CacheSizeWithinLimits(int32_t bytes, std::string *line);

// Highest level number a command line may start.
constexpr int32_t kMaxStartLevel = 99;

// Parses argv[1..argc-1] into *out (which starts as constructed). startFolder ends with '/'
// and makes relative "-j" folders absolute. Always 0: nothing on the command line is fatal.
int32_t ParseCommandLine(int32_t argc, const char *const *argv, const std::string &startFolder,
                         CommandLine *out);

// "-g" name with ".grp" added when the name holds no '.'.
std::string GroupFileArgName(const char *name);
