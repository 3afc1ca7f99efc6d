// saylimit.h: lines about many entries of one folder kept few. Each entry is said once; the
// first few of a folder are said in full, the rest only counted, for one line that gives
// their number, so a folder of thousands costs a few lines, not thousands.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum : int32_t {
    SAY_ALREADY = 0,   // said or counted before: nothing more
    SAY_IN_FULL,       // say it now
    SAY_COUNTED,       // past the folder's few: counted for its count line
};

struct SayLimit {
    int32_t                                      perFolder = 3;   // said in full in each folder
    std::set<std::string>                        said, counted;   // the entries' keys
    std::vector<std::pair<std::string, int32_t>> inFull;          // folder, lines said in full
    std::vector<std::pair<std::string, int32_t>> waiting;   // folder, counted since the last take
};

// How to say key, about an entry of folder, among many: SAY_ALREADY, SAY_IN_FULL for the
// first perFolder keys of that folder, else SAY_COUNTED.
int32_t sayLimitNote(SayLimit *limit, const std::string &folder, const std::string &key);
// Whether key is said now on its own, outside any count (once; a key only counted before is
// said in full now, as when the player asks for that entry by its name).
bool sayLimitOnce(SayLimit *limit, const std::string &key);
// The counts waiting, folder by folder in the order first counted, into *counts (cleared
// first); they are not given again. How many folders.
int32_t sayLimitTake(SayLimit *limit, std::vector<std::pair<std::string, int32_t>> *counts);
