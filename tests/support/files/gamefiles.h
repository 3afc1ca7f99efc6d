// gamefiles.h: the small synthetic files a whole start-up of the game reads: tiles, the
// palette file, the twelve lookup files and the static sounds, as members of a group file
// or as loose files.
#pragma once
#include <cstdint>
#include <string>

#include "containers.h"

struct GameFilesLayout {
    bool withLookups = true;
    bool withSounds  = true;
    bool brokenArt   = false;   // a tiles file with a header no reader accepts
    bool noBlendTable = false;  // palette.dat cut before its translucency table
};

// The 16384 bytes of lookup file number i (distinct for every number).
Bytes remapFileBytes(int32_t i);
std::vector<ContainerMember> startupGameFiles(const GameFilesLayout &layout = {});
