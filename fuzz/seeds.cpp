// seeds.cpp: writes the seed corpora, small valid files made by the test kit's writers, into
// <folder>/<target>/. Run by hand after a writer or a target's input layout changes:
//   fuzz_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artfile.h"
#include "containers.h"
#include "mapfile.h"
#include "palette_files.h"
#include "worldmap.h"

namespace fs = std::filesystem;

static fs::path root;

static void put(const std::string &target, const std::string &name, const Bytes &bytes)
{
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}
// Targets with a leading selector byte.
static void putWith(const std::string &target, const std::string &name, uint8_t selector, const Bytes &bytes)
{
    Bytes b{selector};
    b.insert(b.end(), bytes.begin(), bytes.end());
    put(target, name, b);
}

static void containers()
{
    const Bytes inner = grpFile({{"INNER.TXT", textBytes(40, 1)}, {"DEEP.BIN", noiseBytes(24, 2)}});
    put("grp", "plain.grp", grpFile({{"A.TXT", bytesOf("hello")}, {"B.BIN", noiseBytes(64, 3)}, {"EMPTY", {}}}));
    put("grp", "nested.grp", grpFile({{"OUTER.TXT", textBytes(30, 4)}, {"INNER.GRP", inner}}));
    put("grp", "empty.grp", grpFile({}));
    put("grp", "v1.ssi", ssiFile({{"ONE.TXT", textBytes(20, 5)}, {"TWO.BIN", noiseBytes(33, 6)}}));
    SsiHeader v2;
    v2.version = 2;
    put("grp", "v2.ssi", ssiFile({{"LONGNAME.DAT", textBytes(50, 7), 12}, {"NESTED.GRP", inner}}, v2));

    put("zip", "stored.zip", ZipWriter().stored("a.txt", bytesOf("stored text")).stored("dir/b.bin", noiseBytes(80, 8)).finish());
    put("zip", "deflated.zip",
        ZipWriter().deflated("text.txt", textBytes(3000, 9)).deflated("noise.bin", noiseBytes(200, 10), 1).finish());
    put("zip", "mixed.zip",
        ZipWriter()
            .folder("maps/")
            .stored("maps/one.map", noiseBytes(40, 11))
            .deflated("tiles000.art", textBytes(500, 12), 9)
            .raw("odd.bin", 99, noiseBytes(10, 13), 10)
            .comment("a comment")
            .finish());
    // A window's worth of output, so seeks back inside a deflated member restart the stream.
    put("zip", "long.zip", ZipWriter().deflated("long.txt", textBytes(40000, 14), 9).finish());

    // As streaming and large-file writers make them: data descriptors, Zip64 fields and records.
    put("zip", "descriptor.zip",
        ZipWriter()
            .deflated("signed.txt", textBytes(600, 15))
            .with({.descriptor = true})
            .stored("unsigned.bin", noiseBytes(50, 16))
            .with({.descriptor = true, .descriptorSignature = false})
            .finish());
    put("zip", "zip64.zip",
        ZipWriter()
            .deflated("local.txt", textBytes(700, 17))
            .with({.zip64Local = true})
            .stored("central.bin", noiseBytes(40, 18))
            .with({.zip64Central = true})
            .deflated("both.txt", textBytes(300, 19))
            .with({.descriptor = true, .zip64Local = true, .zip64Central = true})
            .zip64End()
            .comment("zip64")
            .finish());
    put("zip", "methods.zip",
        ZipWriter().raw("packed.bz2", 12, noiseBytes(30, 20), 90).stored("/rooted.txt", bytesOf("rooted")).finish());
    const Bytes cutFrom = ZipWriter().stored("whole.txt", textBytes(200, 21)).stored("cut.bin", noiseBytes(300, 22)).finish();
    put("zip", "cut.zip", truncated(cutFrom, cutFrom.size() - 250));
    // A member claiming nearly 2 GiB in a file of a few hundred bytes.
    put("zip", "claim.zip", ZipWriter().raw("claim.txt", 8, rawDeflate(textBytes(500, 23)), 0x7FFFFFF0u).finish());

    const Bytes grpWhole = grpFile({{"WHOLE.TXT", textBytes(60, 24)}, {"CUT.BIN", noiseBytes(90, 25)}});
    put("grp", "cut.grp", truncated(grpWhole, grpWhole.size() - 40));
    const Bytes ssiWhole = ssiFile({{"WHOLE.TXT", textBytes(60, 26)}, {"CUT.BIN", noiseBytes(90, 27)}});
    put("grp", "cut.ssi", truncated(ssiWhole, ssiWhole.size() - 40));
}

static void tiles()
{
    const ArtFileLayout plain{ArtMagic::None, 1, 0, -1,
                            {artTile(8, 4, 1), artTile(16, 16, 2, artAnimWord(4, 0x40, 2, -3, 5, 3)), artTile(0, 0, 0),
                             artTile(3, 5, 4, artAnimWord(2, 0xC0, 0, 0, 1))}};
    const ArtFileLayout magic{ArtMagic::Full, 1, 10, -1, {artTile(4, 4, 5), artTile(1, 7, 6)}};
    const ArtFileLayout perMap{ArtMagic::None, 1, 1, -1, {artTile(6, 6, 7), artTile(2, 9, 8, artAnimWord(1, 0x80, 0, 0, 2))}};
    const ArtFileLayout unit{ArtMagic::None, 1, 5, 5, {artTile(4, 4, 9)}};
    putWith("tiles", "numbered.art", 0, writeArtFile(plain));
    putWith("tiles", "magic.art", 0, writeArtFile(magic));
    putWith("tiles", "single.art", 0, writeArtFile(unit));
    putWith("tiles", "permap.art", 1, writeArtFile(perMap));
    putWith("tiles", "permap_magic.art", 1, writeArtFile(magic));
    putWith("tiles", "inzip.art", 2, writeArtFile(plain));
    putWith("tiles", "inzip_single.art", 2, writeArtFile(unit));
}

static void voxels()
{
    put("voxel", "one.kvx", writeKvxFile({noiseBytes(60, 15)}));
    put("voxel", "three.kvx", writeKvxFile({noiseBytes(100, 16), noiseBytes(40, 17), noiseBytes(8, 18)}));
    put("voxel", "five.kvx", writeKvxFile({Bytes(30, 1), Bytes(20, 2), Bytes(10, 3), Bytes(5, 4), Bytes(1, 5)}));
}

static void ini()
{
    const std::string config = "; a comment\n"
                               "Top = 1\n"
                               "[Setup]  trailing words\n"
                               "  Width  = 640\n"
                               "Fullscreen = true\n"
                               "Hex = 0x1F\n"
                               "Pair = \"first\" \"second\"\n"
                               "[Empty]\n"
                               "[Controls]\n"
                               "Key = \"x \\\"quoted\\\"\"\n"
                               "Negative = -42\r\n";
    putWith("ini", "parsed.ini", 0, bytesOf(config));
    putWith("ini", "loaded.ini", 1, bytesOf(config));
    putWith("ini", "damaged.ini", 0, bytesOf("[Open\nB = 3\n@\n= nokey\n[S]\nA"));
}

static void console()
{
    const std::string lines = "echo hello world\n"
                              "fint 42\n"
                              "fuint 7; ffloat 1.5; fdouble -2.25\n"
                              "fbool 1\n"
                              "toggle fbool\n"
                              "fstring \"a long string value\"\n"
                              "freadonly 3\n"
                              "alias both \"echo one; echo two\"\n"
                              "both\n"
                              "unalias both\n"
                              "fcmd a b c\n"
                              "help fint\n"
                              "listsymbols\n"
                              "history\n"
                              "cacheinfo\n"
                              "fileinfo fuzz.cfg\n"
                              "\"quoted command\" arg\n";
    putWith("osd", "lines.txt", 0, bytesOf(lines));
    putWith("osd", "script.cfg", 1, bytesOf(lines + "exec fuzz.cfg\n"));
    putWith("osd", "comments.cfg", 1, bytesOf("// a comment\n# another\nfint 1 // trailing\nclear\n"));
}

static void palettes()
{
    // The blend tables make these files large: one of each layout, the new one with the tag.
    PaletteDatContents more = makePaletteDatContents(4, 2);
    more.moreBlendTab = true;
    putWith("palette", "new.dat", 0, writePaletteDat(more).bytes);
    putWith("palette", "old.dat", 0, writePaletteDat(makeOldPaletteDatContents(4)).bytes);
    std::vector<uint8_t> remap(256);
    for (int32_t i = 0; i < 256; i++) remap[size_t(i)] = uint8_t(255 - i);
    putWith("palette", "lookup.dat", 1, writeLookupFile({{10, remap}, {11, std::vector<uint8_t>(256, 3)}}));
    putWith("palette", "lookup_reserved.dat", 1, writeLookupFile({{0, remap}}));
}

static void controllers()
{
    put("input", "mapping.txt",
        bytesOf("# a comment\n"
                "03000000341200007856000000000000,Fuzz Pad,a:b0,b:b1,x:b2,y:b3,back:b4,start:b6,leftx:a0,lefty:a1,"
                "rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,dpup:h0.1,dpdown:h0.4,platform:Linux,\n"
                "xinput,XInput Controller,a:b0,b:b1,platform:Linux,\n"));
}

static void maps()
{
    buildTwoRooms();
    MapWorld world = mapWorldFromArrays();
    world.pos = {50, 50, -100};
    world.sprites = {mapTestSprite(20, 50, 0), mapTestSprite(150, 40, 1)};
    for (int32_t version : {7, 8, 9}) putWith("map", "two_rooms_v" + std::to_string(version) + ".map", 0, writeMapFile(world, version));
    for (int32_t version : {5, 6}) putWith("map", "two_rooms_v" + std::to_string(version) + ".map", 1, writeMapFile(world, version));
    buildRoomWithPillar();
    putWith("map", "pillar_v9.map", 0, writeMapFile(mapWorldFromArrays(), 9));
    worldTestReset();
    putWith("map", "hack.mhk", 2,
            bytesOf("sprite 0 pitch 100 roll -20\nsprite 1 angoff 512 mdxoff 4 mdyoff -4 mdzoff 8\n"
                    "sprite 2 notmd\nsprite 3 nomdanim\nsprite 4 pitch 1 // comment\nsprite 99999 roll 5\n"));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    root = argv[1];
    containers();
    tiles();
    voxels();
    ini();
    console();
    palettes();
    controllers();
    maps();
    return 0;
}
