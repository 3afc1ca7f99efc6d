// replay_main.cpp: runs fuzz targets without libFuzzer: `fuzz_replay <target> <paths>...`
// feeds every file named (folders: every file inside, in name order) to the target once.
// Used by the tests to replay the corpora and the regressions deterministically.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "log.h"
#include "replay_targets.h"

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const ReplayTarget *target = nullptr;
    for (size_t i = 0; argc > 1 && i < kReplayTargetCount; i++)
        if (strcmp(kReplayTargets[i].name, argv[1]) == 0) target = &kReplayTargets[i];
    if (!target) {
        fprintf(stderr, "usage: %s <target> <files or folders>...\ntargets:", argv[0]);
        for (size_t i = 0; i < kReplayTargetCount; i++) fprintf(stderr, " %s", kReplayTargets[i].name);
        fprintf(stderr, "\n");
        return 2;
    }
    // The target sees the remaining arguments, as libFuzzer would give them.
    argv[1] = argv[0];
    argc--;
    argv++;
    if (target->initialize) target->initialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        // Taken absolute first: targets may change the current folder.
        fs::path p = fs::absolute(argv[i]);
        if (fs::is_directory(p)) {
            std::vector<std::string> inside;
            for (const auto &e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') inside.push_back(e.path().string());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::exists(p)) {
            files.push_back(p.string());
        } else {
            fprintf(stderr, "replay: %s does not exist\n", argv[i]);
            return 2;
        }
    }
    int status = 0;
    for (const std::string &name : files) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fprintf(stderr, "replay: %s (%zu bytes)\n", name.c_str(), bytes.size());
        target->run(bytes.data(), bytes.size());
        // A target that keeps the message log across its runs grows until libFuzzer runs out of
        // memory: every run must drop it.
        logMessagesLock();
        const int32_t kept = logMessagesCount();
        logMessagesUnlock();
        if (kept) {
            fprintf(stderr, "replay: %s kept %d texts of the message log after %s\n", target->name, kept, name.c_str());
            status = 1;
            logMessagesFree();
        }
    }
    fprintf(stderr, "replay: %s: %zu inputs ran\n", target->name, files.size());
    return status;
}
