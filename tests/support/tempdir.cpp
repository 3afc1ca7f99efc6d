// tempdir.cpp: private temporary folders for tests.
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "dztest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700; failure throws.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &name, const std::string &text) const
{
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string TempDir::write(const std::string &name, const std::vector<uint8_t> &bytes) const
{
    fs::path p = fs::path(path_) / name;
    // Missing parent folders are created, so name may include subfolders. The full path is
    // returned.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

std::string readFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened reads as empty text.
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string &path)
{
    return fs::exists(path);
}
