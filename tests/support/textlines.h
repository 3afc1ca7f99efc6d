// textlines.h: looking for what a program said in its output or log: how often a text stands
// there, the lines that hold given words or name a path, and what a file's checksum would
// look like there.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

bool   contains(const std::string &text, const std::string &what);
size_t countOf(const std::string &text, const std::string &what);   // overlapping places count too
// The lines of a text (without their line feeds) that hold every one of the words.
std::vector<std::string> linesWith(const std::string &text, const std::vector<std::string> &words);
// The lines, each ended with a line feed, as one text.
std::string joined(const std::vector<std::string> &lines);
// Whether a line names the path itself, not a longer name that begins with it.
bool namesPath(const std::string &line, const std::string &path);
// The lines of a text that name the path.
std::vector<std::string> saidOf(const std::string &text, const std::string &path);
// The CRC-32 of the bytes as the program could write it (signed and unsigned decimal, eight
// hexadecimal digits): what a private file's checksum would give away, to look for.
std::vector<std::string> crc32Texts(const std::string &bytes);
