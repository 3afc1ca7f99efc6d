// episode_parts.h: the parts the synthetic episode is made of, each in a file of its own.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "artfile.h"
#include "containers.h"

// Tile numbers the episode's own maps and sequences use (the game's fixed tiles aside).
enum : int32_t {
    kEpisodeWallTiles   = 1,     // 1..24 walls, 25..40 floors and ceilings
    kEpisodeFlatTiles   = 25,
    kEpisodeSkyTile     = 48,    // 48..51: four sky panels
    kEpisodeGrateTile   = 56,    // a masked wall: bars over see-through holes
    kEpisodeSwitchTile  = 60,    // 60 off, 61 on
    kEpisodeSeqTiles    = 5000,  // sequence frames: group * 4 + frame
};

// Every tile of the episode by number.
std::map<int32_t, ArtTileLayout> episodeTiles();
// The tiles packed into "tilesNNN.art" files of 256 tiles each.
std::vector<ContainerMember> episodeArtFiles();
// Every sequence file the game reads, and the tiles their frames show.
std::vector<ContainerMember> episodeSequenceFiles();
void                         addSequenceTiles(std::map<int32_t, ArtTileLayout> &tiles);
// The music track, the intro movie and the talking head's lip timings.
std::vector<ContainerMember> episodeMediaFiles();
