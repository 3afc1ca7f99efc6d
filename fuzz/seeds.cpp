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
}

static void tiles()
{
    const ArtFileSpec plain{ArtMagic::None, 1, 0, -1,
                            {artTile(8, 4, 1), artTile(16, 16, 2, artAnimWord(4, 0x40, 2, -3, 5, 3)), artTile(0, 0, 0),
                             artTile(3, 5, 4, artAnimWord(2, 0xC0, 0, 0, 1))}};
    const ArtFileSpec magic{ArtMagic::Full, 1, 10, -1, {artTile(4, 4, 5), artTile(1, 7, 6)}};
    const ArtFileSpec perMap{ArtMagic::None, 1, 1, -1, {artTile(6, 6, 7), artTile(2, 9, 8, artAnimWord(1, 0x80, 0, 0, 2))}};
    const ArtFileSpec unit{ArtMagic::None, 1, 5, 5, {artTile(4, 4, 9)}};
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
    PaletteDatSpec more = makePaletteDatSpec(4, 2);
    more.moreBlendTab = true;
    putWith("palette", "new.dat", 0, writePaletteDat(more).bytes);
    putWith("palette", "old.dat", 0, writePaletteDat(makeOldPaletteDatSpec(4)).bytes);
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

static void texts()
{
    putWith("tokenizer", "words.txt", 0, bytesOf("say \"hello world\" 010 0x1F -5 12abc 1.5e3 2e2 1.2.3\r\nx\n\ry\rz\n"));
    putWith("tokenizer", "comments.txt", 3, bytesOf("a//b\na/*x*/b /*/ x */ y \"x // y\"\nq \\\"a \"\" 0x100000000 Seven"));
    putWith("tokenizer", "braces.txt", 4 | 0x80, bytesOf("{ a { b } c } d { e\n"));
    putWith("tokenizer", "empty.txt", 0, {});

    put("def", "statements.def",
        bytesOf("// every statement that is handled\n"
                "define MYTILE 100\n#define OTHER 0x20\n"
                "include \"missing.def\"\n#includedefault\n"
                "echo \"two words\"\nloadgrp \"x.grp\"\ncachesize 1024\nglobalflags 1\nglobalgameflags 2\n"
                "rffdefineid \"a.raw\" \"b\" 3 \"c\"\n"
                "newgamechoices { choice 1 { text \"x\" } }\n"
                "music { id \"theme\" file \"theme.ogg\" }\nsound { id \"boom\" file \"boom.wav\" }\n"
                "animsounds anim1 { 1 \"a.wav\" }\ncutscene intro { video \"a.anm\" }\n"
                "mapinfo { mapfile \"m.map\" maptitle \"Title\" mapmd4 \"00112233445566778899aabbccddeeff\" "
                "mhkfile \"m.mhk\" mapmd4 \"0011\" }\n"
                "localization de { string KEY Wert str \"a b\" \"c d\" bogus string LAST }\n"
                "tilefont mytile { char A 200 chr \"\xC3\xA9\" OTHER char AB 1 character \"\" 2 }\n"));
    put("def", "errors.def",
        bytesOf("dumytile 5 8 8\ntilefont 40000 { char A 1 }\nlocalization\ntilefont 5 { char X }\n"
                "mapinfo { mapmd4 \"zz1g\" }\nnewgamechoices { never closed\n"));
    // One file per statement, each naming the files the fuzz target provides.
    const char *statements[] = {
        "include \"other.def\"", "includedefault", "define NAME 5 echo NAME", "loadgrp \"x.grp\"",
        "cachesize 1024", "globalflags 1", "globalgameflags 2", "rffdefineid \"a\" \"b\" 3 \"c\"",
        "newgamechoices { choice 1 { a } }", "music { id \"m\" file \"m.ogg\" }", "sound { id \"s\" file \"s.wav\" }",
        "animsounds a { 1 \"a.wav\" }", "cutscene c { video \"c.anm\" }",
        "mapinfo { mapfile \"m.map\" maptitle \"T\" mapmd4 \"00112233445566778899aabbccddeeff\" mhkfile \"m.mhk\" }",
        "localization de { string KEY Wert }", "tilefont 100 { char A 200 }",
        "dummytile 10 8 8", "dummytilerange 10 12 8 8", "setuptile 10 1 2 3 4", "setuptilerange 10 12 1 2 3 4",
        "undefinetile 10", "undefinetilerange 10 12", "animtilerange 10 14 3 1", "dummytilefrompic 20 unit.art",
        "tilefromtexture 21 { file unit.art alphacut 128 xoff 3 yoff 4 texhitscan nofullbright ifmatch { size 1 1 } truenpot extra 1 }",
        "dummytile 5 2 2 copytile 22 { tile 5 pal 0 xoffset 1 yoff 2 texhitscan }", "artfile { file multi.art tile 100 }",
        "texhitscanrange 0 5", "nofullbrightrange 0 5", "spritecol 5 1 2",
        "basepalette 1 { copy 0 raw { file p.pal offset 0 shiftleft 2 } undef }",
        "palookup 2 { copy 0 raw { file shades.dat } raw { file remap.dat noshades } fogpal { r 10 } "
        "makepalookup { remapself r 1 } nofloorpal floorpal undef }",
        "blendtable 1 { raw { file blend.dat } copy 0 glblend { forward { src ONE dst ZERO alpha 0.5 } } }",
        "makepalookup { pal 5 red 10 remappal 0 nofloorpal 1 }", "fogpal 6 10 20 30", "nofloorpalrange 1 10",
        "numalphatables 64", "undefbasepaletterange 1 2", "undefpalookuprange 3 4", "undefblendtablerange 2 3",
        "shadefactor 5", "2dcol 4 63 0 70", "2dcolidxrange 10 20 30", "definevoxel v.kvx",
        "definevoxel v.kvx definevoxeltiles 30 31", "voxel v.kvx { tile 40 tile0 41 tile1 42 scale 0.5 rotate }",
        "multipsky 2000 { horizfrac 1 yoffset 2 lognumtiles 2 panel 3 16 yscale 65536 }",
        "texture 500 { pal 0 { file unit.art orig_sizex 8 orig_sizey 4 } detail { file unit.art scale 1.0 } }",
        "definetexture 500 0 0 0 64 64 unit.art", "undeftexture 500", "undeftexturerange 500 510",
        "model m.md3 { scale 1 frame { name f tile 100 } anim { frame0 a frame1 b } skin { file unit.art } hud { tile 1 } }",
        "definemodel m.md3 1.0 0", "definemodelframe f 100 101", "definemodelanim a b 10.0 0",
        "definemodelskin 0 unit.art", "selectmodelskin 1", "undefmodel 100", "undefmodelrange 100 101",
        "undefmodelof 100", "skybox { tile 5 ft unit.art rt a bk b lf c up d dn e }",
        "defineskybox 5 0 0 unit.art a b c d e", "tint { pal 5 r 10 sr 20 flags 1 }", "definetint 5 1 2 3 4",
        "highpalookup { basepal 0 pal 5 file unit.art }", "alphahack 5 0.5", "alphahackrange 5 10 0.5",
    };
    int32_t index = 0;
    for (const char *statement : statements) {
        char name[32];
        snprintf(name, sizeof name, "statement%02d.def", index++);
        put("def", name, bytesOf(std::string(statement) + "\necho MARK\n"));
    }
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
    texts();
    return 0;
}
