// cmdline.cpp: one pass over the command line. Numbers are read in 64 bits and refused
// (with a log line) when they do not make sense, instead of wrapping into odd sizes.
#include "cmdline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "config.h"
#include "vfs.h"

// Spaces, not tabs: the message box shows a tab as a backslash, and the text must read the same
// there, on standard output and in the log.
const char kUsageText[] =
    "Usage: pcsarnoth [files] [options]\n"
    "Example: pcsarnoth -g ruins.grp -quick -nomonsters -2\n\n"
    "Files can be of type [grp|zip|def]\n\n"
    "-cachesize #    Set cache size in kB\n"
    "-g [file.grp]   Load additional game data\n"
    "-h [file.def]   Load an alternate definitions file\n"
    "-j [dir]        Add a directory to DOZaduzor's search list\n"
    "-mh [file.def]  Include an additional definitions module\n"
    "-noautoload     Disable loading from autoload directory\n"
    "-nocreatures    No enemy creatures\n"
    "-nosound        No sound\n"
    "-record         Record demo to file data.vcr\n"
    "-playback       Play back a demo from file data.vcr\n"
    "-quick          Skip intro splash screens and movie\n"
    "-#              Immediately jump to level number specified\n"
    "-usecwd         Read data and configuration from current directory\n";

std::string GroupFileArgName(const char *name)
{
    std::string s = name;
    if (s.find('.') == std::string::npos) s += ".grp";
    return s;
}

// A whole decimal number (sign allowed); 0 when text is not one.
static int32_t readWhole(const char *text, int64_t *value)
{
    errno = 0;
    char     *end = nullptr;
    long long v   = strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE) return 0;
    *value = v;
    return 1;
}

// A cache size in kB: a whole positive decimal number, any number of digits. One too large
// for 64 bits is held at the largest, and its digits are kept in *text for the log; 0 when
// text is not a positive number.
static int32_t readCacheKb(const char *text, int64_t *kb, std::string *digits)
{
    errno = 0;
    char     *end = nullptr;
    long long v   = strtoll(text, &end, 10);
    if (end == text || *end != 0 || v <= 0) return 0;
    if (errno == ERANGE) {
        const char *d = text + strspn(text, " \t\n\v\f\r+");
        d += strspn(d, "0");
        *digits = d;
    } else {
        *digits = std::to_string(v);
    }
    *kb = v;
    return 1;
}

static std::string printed(const char *format, long long v)
{
    char line[128];
    snprintf(line, sizeof line, format, v);
    return line;
}

// What a cache size above the configuration's limit is cut to, said with the kB asked for.
static std::string cutLine(const std::string &kb)
{
    return "Cache size of " + kb + "kB is more than the game takes: using " +
           std::to_string(kMaxConfigCacheSize / 1024) + "kB\n";
}

static void startSerial(CommandLine *c)
{
    c->bSerialLink  = 1;
    c->bNetGame     = 1;
    c->nPlayerCount = 2;
    c->bShowIntro   = 0;
    if (c->nStartLevel < 0) c->nStartLevel = c->nNextLevel;
}

int32_t ParseCommandLine(int32_t argc, const char *const *argv, const std::string &startFolder,
                         CommandLine *out)
{
    CommandLine &c = *out;
    c.startFolder  = startFolder;
    for (int32_t i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!arg) continue;
        if (!strcasecmp(arg, "-usecwd")) c.bUseCwd = 1;
        if (arg[0] != '-') {
            // A file named without an option is ignored, as by the game this follows, but not
            // without a word: the usage box speaks of files, and the options take them.
            const std::string line = "\"" + std::string(arg) + "\" is ignored: to add game data, name it with -g; a "
                                     "definitions file, with -h.\n";
            if (std::find(c.told.begin(), c.told.end(), line) == c.told.end()) c.told.push_back(line);
            continue;
        }
        const char *t = arg + 1;
        const bool  hasNext = i + 1 < argc && argv[i + 1];
        if (!strcasecmp(t, "?") || !strcasecmp(t, "help") || !strcasecmp(t, "-help")) {
            c.showUsage++;
        } else if (!strcasecmp(t, "nocreatures")) {
            c.bNoCreatures = 1;
        } else if (!strcasecmp(t, "nosound")) {
            c.bNoSound = 1;
        } else if (!strcasecmp(t, "record")) {
            if (!c.wantPlayback) c.wantRecord = 1;
        } else if (!strcasecmp(t, "playback")) {
            if (!c.wantRecord) {
                c.wantPlayback = 1;
                c.bShowIntro   = 0;
            }
        } else if (!strncasecmp(t, "null", 4)) {
            startSerial(&c);
        } else if (!strcasecmp(t, "modem")) {
            c.bModem = 1;
            startSerial(&c);
        } else if (!strcasecmp(t, "network")) {
            c.bNetGame    = -1;
            c.nStartLevel = c.nNextLevel;
            c.bModem      = 0;
            c.bSerialLink = 0;
            c.bShowIntro  = 0;
        } else if (!strcasecmp(t, "setup")) {
            c.bSetup = 1;
        } else if (!strcasecmp(t, "nosetup")) {
            c.bNoSetup = 1;
            c.bSetup   = 0;
        } else if (!strcasecmp(t, "quick")) {
            c.bShowIntro = 0;
        } else if (!strcasecmp(t, "noautoload")) {
            c.log.push_back("Autoload disabled\n");
            c.bNoAutoload = 1;
        } else if (!strcasecmp(t, "cachesize")) {
            if (!hasNext) break;
            const char *v = argv[++i];
            int64_t     kb;
            std::string digits;
            if (!readCacheKb(v, &kb, &digits)) {
                c.log.push_back(std::string("Invalid cache size \"") + v + "\" ignored\n");
            } else {
                c.log.push_back("Cache size: " + digits + "kB\n");
                // A size past a byte count in 32 bits is cut here, as any size above the limit
                // is where the sources of the size meet, with the same line.
                if (kb <= INT32_MAX / 1024) {
                    c.nCacheSize = int32_t(kb * 1024);
                } else {
                    c.nCacheSize = kMaxConfigCacheSize;
                    c.log.push_back(cutLine(digits));
                }
            }
        } else if (!strcasecmp(t, "g")) {
            if (!hasNext) break;
            // One that climbs with ".." is taken from the folder it was typed in, as -h's is: the
            // current folder is the profile's by the time game data is mounted.
            const std::string name = GroupFileArgName(argv[++i]);
            c.groupFiles.push_back(vfsIsOutrightPath(name.c_str()) && name[0] != '/' ? startFolder + name : name);
        } else if (!strcasecmp(t, "h")) {
            if (!hasNext) break;
            c.defFile = argv[++i];
        } else if (!strcasecmp(t, "mh")) {
            // Accepted and ignored, with the file it names.
            if (hasNext && argv[i + 1][0] != '-') i++;
        } else if (!strcasecmp(t, "j")) {
            if (!hasNext) break;
            const char *dir = argv[++i];
            c.searchDirs.push_back(dir[0] == '/' ? std::string(dir) : startFolder + dir);
        } else if (t[0] == 'h' || t[0] == 'H') {
            c.bStatusLayout = 1;
        } else if (t[0] == 't' || t[0] == 'T') {
            int64_t minutes;
            if (!readWhole(t + 1, &minutes) || minutes > INT32_MAX / 1800) {
                c.log.push_back(std::string("Invalid time limit \"") + arg + "\" ignored\n");
            } else {
                c.nTimeLimit = minutes < 0 ? 0 : int32_t(minutes * 1800);
            }
        } else if (t[0] >= '0' && t[0] <= '9') {
            int64_t level;
            if (!readWhole(t, &level) || level > kMaxStartLevel) {
                c.log.push_back(std::string("Invalid level number \"") + arg + "\" ignored\n");
            } else {
                c.nNextLevel  = int16_t(level);
                c.nStartLevel = int16_t(level);
                c.bShowIntro  = 0;
                c.log.push_back(printed("Jumping to level %lld...\n", level));
            }
        }
    }
    return 0;
}

int32_t CacheSizeWithinLimits(int32_t bytes, std::string *line)
{
    line->clear();
    char text[128];
    if (bytes > kMaxConfigCacheSize) {
        // Cut here, where every source of the size meets, so what the settings keep is what is used.
        *line = cutLine(std::to_string(bytes / 1024));
        return kMaxConfigCacheSize;
    }
    if (bytes >= kMinCacheSize) return bytes;
    snprintf(text, sizeof text, "Cache size of %dkB is too small for the game: using %dkB\n", bytes / 1024,
             kMinCacheSize / 1024);
    *line = text;
    return kMinCacheSize;
}
