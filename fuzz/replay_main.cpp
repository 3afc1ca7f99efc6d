// replay_main.cpp: runs a fuzz target without libFuzzer: every file named on the command
// line (folders: every file inside, in name order) is fed to the target once. Used by the
// tests to replay the corpora and the regressions deterministically.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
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
    for (const std::string &name : files) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fprintf(stderr, "replay: %s (%zu bytes)\n", name.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    fprintf(stderr, "replay: %zu inputs ran\n", files.size());
    return 0;
}
