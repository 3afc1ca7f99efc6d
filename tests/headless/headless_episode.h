// headless_episode.h: the synthetic episode the headless tests play, written into a folder.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "containers.h"
#include "episode.h"
#include "gamefiles.h"
#include "gamekit.h"
#include "mapfile.h"
#include "seqfile.h"

namespace headless {

inline void writeFileAt(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline SpriteRecord taggedSprite(int32_t x, int32_t y, int16_t sector, int16_t tag, int16_t tag2 = 0)
{
    SpriteRecord s = mapTestSprite(x, y, sector);
    s.tag = tag, s.tag2 = tag2;
    return s;
}

// The levels the headless games play when the episode lacks them: level 1 a room with
// creatures and the level's exit behind the start, level 2 the same room with
// other creatures. Loose map files in the episode's folder come before the group's.
inline void writeFallbackLevels(const std::string &folder)
{
    MapWorld one = gameCreatureLevel();
    one.sprites.push_back(taggedSprite(1200, 1200, 0, 60));   // the level's exit, behind the start
    for (const auto &c : std::vector<std::vector<int32_t>>{{2000, 2000, 101}, {6500, 2000, 103}, {1500, 7000, 105}})
        one.sprites.push_back(taggedSprite(c[0], c[1], 0, int16_t(c[2])));
    writeFileAt(folder + "/lev1.map", writeMapFile(one, 7));
    MapWorld two = gameCreatureLevel();
    for (const auto &c : std::vector<std::vector<int32_t>>{{2000, 6000, 101}, {7000, 7000, 103}, {7000, 1000, 105}, {1000, 1000, 101}})
        two.sprites.push_back(taggedSprite(c[0], c[1], 0, int16_t(c[2])));
    writeFileAt(folder + "/lev2.map", writeMapFile(two, 7));
}

// The synthetic episode (its group file and description) in the folder; returns the folder.
// The games need a level 1 with an exit pickup and creatures, and a level 2.
inline std::string writeTestEpisode(const std::string &folder)
{
    std::filesystem::create_directories(folder);
    if (writeEpisode(folder) != 0) return folder + "/not-written";
    const std::vector<MapWorld> levels = episodeLevels();
    bool exit = false, creatures = false;
    if (!levels.empty())
        for (const SpriteRecord &s : levels[0].sprites) {
            exit      = exit || s.tag == 60;
            creatures = creatures || (s.tag % 1000 >= 100 && s.tag % 1000 <= 118);
        }
    if (levels.size() < 2 || !exit || !creatures) writeFallbackLevels(folder);
    return folder;
}

}  // namespace headless
