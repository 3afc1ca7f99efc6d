// textlines.cpp: see textlines.h.
#include "textlines.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <zlib.h>

// An empty what is found in any text, even an empty one, because find returns 0 for it.
bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // The search restarts one past each hit rather than past its end, so overlaps count: "aa" in
    // "aaa" is found at 0 and 1, giving 2. An empty what gives text.size() + 1.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

std::vector<std::string> linesWith(const std::string &text, const std::vector<std::string> &words)
{
    std::vector<std::string> found;
    // A last line without a line feed still counts. A trailing line feed adds no empty line,
    // because at then equals text.size(). With no words, all stays true and every line is
    // returned.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        bool all = true;
        for (const std::string &w : words) all = all && contains(line, w);
        if (all) found.push_back(line);
    }
    return found;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &line : lines) all += line + "\n";
    return all;
}

bool namesPath(const std::string &line, const std::string &path)
{
    for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + 1)) {
        const size_t after = at + path.size();
        // A hit counts only when the path ends the line or is followed by something other than a
        // letter, digit, dot or underscore. With path "a/map", "a/map.bak" fails but "a/map:
        // error" passes, and a failing hit does not stop the search for a later one. The uint8_t
        // cast keeps a negative char out of isalnum.
        if (after == line.size() || !(isalnum(uint8_t(line[after])) || line[after] == '.' || line[after] == '_'))
            return true;
    }
    return false;
}

std::vector<std::string> saidOf(const std::string &text, const std::string &path)
{
    std::vector<std::string> said;
    // linesWith keeps the lines that hold the text at all; namesPath then drops those where every
    // hit is part of a longer name.
    for (const std::string &line : linesWith(text, {path}))
        if (namesPath(line, path)) said.push_back(line);
    return said;
}

std::vector<std::string> crc32Texts(const std::string &bytes)
{
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
    char           hex[16];
    snprintf(hex, sizeof hex, "%08X", crc);
    // Three spellings of one sum: a CRC of 0xFFFFFFFF gives "-1", "4294967295" and "FFFFFFFF",
    // with the hex zero-padded to eight upper-case digits.
    return {std::to_string(int32_t(crc)), std::to_string(crc), hex};
}
