// cmdline_fuzz.cpp: the command line. The input is split at its zero bytes into arguments and
// parsed. Whatever they hold, the numbers that reach the game stay in their ranges and every
// "-j" folder is absolute.
#include <string>
#include <vector>

#include "cmdline.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    std::vector<std::string> args{"dozaduzor"};
    std::string              arg;
    for (size_t i = 0; i < size; i++) {
        if (data[i]) {
            arg += char(data[i]);
            continue;
        }
        args.push_back(arg);
        arg.clear();
    }
    if (!arg.empty()) args.push_back(arg);
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());

    CommandLine c;
    if (ParseCommandLine(int32_t(argv.size()), argv.data(), "/start/", &c) != 0) abort();
    if (c.nCacheSize <= 0 || c.nTimeLimit < -1) abort();
    if (c.nStartLevel < -1 || c.nStartLevel > kMaxStartLevel) abort();
    if (c.nNextLevel < 0 || c.nNextLevel > kMaxStartLevel) abort();
    if (c.nPlayerCount < 1 || c.nPlayerCount > 2 || (c.wantRecord && c.wantPlayback)) abort();
    for (const std::string &d : c.searchDirs)
        if (d.empty() || d[0] != '/') abort();
    if (c.groupFiles.size() > args.size() || c.searchDirs.size() > args.size()) abort();
    return 0;
}
