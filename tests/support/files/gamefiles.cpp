// gamefiles.cpp: the files of a whole start-up, written from their layouts: ART tiles,
// palette.dat, 64 shade rows per lookup file and one short VOC per static sound.
#include "gamefiles.h"

#include "artfile.h"
#include "palette_files.h"
#include "sound.h"
#include "soundfiles.h"

#include <set>

Bytes remapFileBytes(int32_t i)
{
    Bytes b(64 * 256);
    for (size_t k = 0; k < b.size(); k++) b[k] = uint8_t((k * 7 + size_t(i) * 31 + (k >> 8)) & 0xFF);
    return b;
}

std::vector<ContainerMember> startupGameFiles(const GameFilesLayout &layout)
{
    std::vector<ContainerMember> files;
    ArtFileLayout art;
    art.tiles.push_back(artTile(8, 8, 3));
    Bytes tiles = writeArtFile(art);
    if (layout.brokenArt) tiles[0] = 7;   // version 7: no such ART file
    files.push_back({"tiles000.art", tiles});
    const PaletteDatFile palette = writePaletteDat(makePaletteDatContents(32, 5));
    files.push_back({"palette.dat", layout.noBlendTable ? palette.cutAt("blend") : palette.bytes});
    if (layout.withLookups) {
        static const char *const kNames[7] = {"normal.rmp", "nodim.rmp",    "torch.rmp",   "notorch.rmp",
                                              "brite.rmp",  "redbrite.rmp", "grnbrite.rmp"};
        for (int32_t i = 0; i < 7; i++) files.push_back({kNames[i], remapFileBytes(i)});
    }
    if (layout.withSounds) {
        std::set<std::string> done;
        for (int32_t i = 0; i < kStaticSoundCount; i++) {
            const std::string name = std::string(kStaticSoundNames[i]) + ".voc";
            if (!done.insert(name).second) continue;
            files.push_back({name, vocFile({vocSound(0xA6, samples8(pattern8(32, uint32_t(i))))})});
        }
    }
    return files;
}
