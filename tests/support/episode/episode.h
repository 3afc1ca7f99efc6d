// episode.h: a complete synthetic game data set, made up here from nothing: one group file
// holding the palette and its lookups, the tiles (walls, flats, sprites, the HUD, fonts, the
// status bar, menu and intro pictures), every sequence file, the static sounds, a music
// track, the movies and the levels, and a description file that makes the program's data
// discovery recognise the group. It is test data made by this project, not the game's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "containers.h"
#include "mapfile.h"

constexpr const char *kEpisodeGroupName = "synthetic.grp";
constexpr const char *kEpisodeInfoName  = "synthetic.grpinfo";
constexpr const char *kEpisodeTitle     = "Synthetic Episode";

// The levels in play order: level n is levels[n - 1], written as "lev<n>.map".
std::vector<MapWorld> episodeLevels();

// Every member of the group file, in the order written.
std::vector<ContainerMember> episodeMembers();

// The description text for a group of these bytes (name, CRC-32 and size).
std::string episodeDescription(const Bytes &group);

// Writes the group and its description into the folder (made when missing); 0 on success,
// -1 when a file could not be written.
int32_t writeEpisode(const std::string &folder);
