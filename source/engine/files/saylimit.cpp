// saylimit.cpp: see saylimit.h.
#include "saylimit.h"

// The folder's tally in a short list (a listing touches one folder, a start a few).
static int32_t *tallyOf(std::vector<std::pair<std::string, int32_t>> *tallies, const std::string &folder)
{
    for (auto &t : *tallies)
        if (t.first == folder) return &t.second;
    tallies->emplace_back(folder, 0);
    // This pointer lasts only until the next entry is added to the same list.
    return &tallies->back().second;
}

int32_t sayLimitNote(SayLimit *limit, const std::string &folder, const std::string &key)
{
    // A key already counted keeps returning SAY_ALREADY here; only sayLimitOnce can still say it
    // in full.
    if (limit->said.count(key) || limit->counted.count(key)) return SAY_ALREADY;
    int32_t *inFull = tallyOf(&limit->inFull, folder);
    // With perFolder 3, a folder's first three new keys are said in full and the fourth is
    // counted.
    if (*inFull < limit->perFolder) {
        (*inFull)++;
        limit->said.insert(key);
        return SAY_IN_FULL;
    }
    limit->counted.insert(key);
    (*tallyOf(&limit->waiting, folder))++;
    return SAY_COUNTED;
}

bool sayLimitOnce(SayLimit *limit, const std::string &key) { return limit->said.insert(key).second; }

int32_t sayLimitTake(SayLimit *limit, std::vector<std::pair<std::string, int32_t>> *counts)
{
    // Swapping and then clearing drops whatever *counts held before.
    counts->swap(limit->waiting);
    limit->waiting.clear();
    return int32_t(counts->size());
}
