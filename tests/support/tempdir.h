// tempdir.h: a private temporary folder for one test, removed with everything in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes a file below the folder (creating sub-folders); returns its full path.
    std::string write(const std::string &name, const std::string &text) const;
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;

private:
    std::string path_;
};

std::string readFileText(const std::string &path);
bool fileExists(const std::string &path);
