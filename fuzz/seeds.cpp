// seeds.cpp: writes the seed corpora, small valid files made by the test kit's writers, into
// <folder>/<target>/. Run by hand after a writer or a target's input layout changes:
//   fuzz_seeds fuzz/corpus
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artfile.h"
#include "bytes.h"
#include "anmfile.h"
#include "blockfile.h"
#include "containers.h"
#include "flackit.h"
#include "gamekit.h"
#include "map.h"
#include "mapsnapshot.h"
#include "gameclock.h"
#include "levelload.h"
#include "saveregistry.h"
#include "vorbiskit.h"
#include "xafile.h"
#include "imagefiles.h"
#include "jpegkit.h"
#include "mapfile.h"
#include "midifile.h"
#include "modfile.h"
#include "moviefile.h"
#include "palette_files.h"
#include "renderkit.h"
#include "ror.h"
#include "seqfile.h"
#include "sf2file.h"
#include "voxelkit.h"
#include "soundfiles.h"
#include "worldmap.h"
#include "netpackets.h"
#include "levelload.h"
#include "runlist.h"
#include "saveregistry.h"
#include "anubis.h"
#include "channels.h"
#include "creature.h"
#include "fish.h"
#include "gameanim.h"
#include "gamesprites.h"
#include "lavacreature.h"
#include "lion.h"
#include "mummy.h"
#include "queen.h"
#include "ra.h"
#include "rat.h"
#include "rex.h"
#include "roach.h"
#include "savekit.h"
#include "scorp.h"
#include "setcreature.h"
#include "snake.h"
#include "spider.h"
#include "wasp.h"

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
    // Members refused when read: a local header unlike its directory entry; bytes unlike their CRC-32.
    ZipWriter   disagree;
    disagree.stored("lev1.cfg", bytesOf("one")).stored("lev2.cfg", bytesOf("two"));
    Bytes disagreeing = disagree.finish();
    disagreeing[disagree.layout()[1].localAt + 30] = 'x';
    put("zip", "localheader.zip", disagreeing);
    put("zip", "crc.zip",
        ZipWriter()
            .raw("stored.txt", 0, textBytes(300, 28), 300, 1)
            .raw("deflated.txt", 8, rawDeflate(textBytes(20000, 29)), 20000, 2)
            .finish());

    const Bytes grpWhole = grpFile({{"WHOLE.TXT", textBytes(60, 24)}, {"CUT.BIN", noiseBytes(90, 25)}});
    put("grp", "cut.grp", truncated(grpWhole, grpWhole.size() - 40));
    const Bytes ssiWhole = ssiFile({{"WHOLE.TXT", textBytes(60, 26)}, {"CUT.BIN", noiseBytes(90, 27)}});
    put("grp", "cut.ssi", truncated(ssiWhole, ssiWhole.size() - 40));
    // A name held whole and again later where the file is cut, and a group inside it cut too.
    const Bytes cutInner = grpFile({{"DEEP.TXT", textBytes(40, 28)}, {"DEEP.BIN", noiseBytes(80, 29)}});
    const Bytes dupWhole = grpFile({{"TWICE.TXT", textBytes(30, 30)},
                                    {"INNER.GRP", cutInner},
                                    {"TWICE.TXT", noiseBytes(120, 31)}});
    put("grp", "cutdup.grp", truncated(dupWhole, dupWhole.size() - 100));
    // A group inside a group whose entry claims nearly 2 GiB the outer file does not hold, its
    // own header claiming a directory that size (GRP and SSI).
    auto claiming = [](const std::string &name, Bytes inner) {
        Bytes outer = grpFile({{name, inner}});
        for (int i = 0; i < 4; i++) outer[grpSizeAt(0) + size_t(i)] = uint8_t(0x7FFFFF00u >> (8 * i));
        return outer;
    };
    Bytes innerGrp = bytesOf("Quennadrovix");
    for (int i = 0; i < 4; i++) innerGrp.push_back(uint8_t(134217710u >> (8 * i)));
    put("grp", "nestedclaim.grp", claiming("INNER.GRP", innerGrp));
    Bytes innerSsi = ssiFile({});
    for (int i = 0; i < 4; i++) innerSsi[4 + size_t(i)] = uint8_t(17747422u >> (8 * i));
    put("grp", "nestedclaim.ssi", claiming("INNER.SSI", innerSsi));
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

// The game's configuration file and bindings script.
static void gameConfigs()
{
    const std::string config = "[Setup]\nCacheSize = 0x6000000\nForceSetup = 0\nNoAutoLoad = 1\nModDir = \"mods\"\n\n"
                               "[Screen Setup]\nScreenBPP = 4\nScreenHeight = 600\nScreenMode = 0\nScreenWidth = 800\n"
                               "MaxRefreshFreq = -60\nWindowPosX = 10\nWindowPosY = 20\nWindowPositioning = 1\n"
                               "FullScreen = 1\nScreenSize = 99\nGamma = 7\n\n"
                               "[Controls]\nMouseButton0 = \"Jump\"\nMouseButtonClicked9 = \"map\"\n"
                               "MouseAnalogAxes1 = \"analog_lookingupanddown\"\nMouseDigitalAxes0_1 = \"Bogus\"\n"
                               "MouseAnalogScale0 = 32768\nControllerButton35 = \"Fire\"\n"
                               "ControllerButtonClicked3 = \"Open\"\nControllerAnalogAxes8 = \"analog_moving\"\n"
                               "ControllerDigitalAxes2_0 = \"Turn_Left\"\nControllerAnalogScale4 = -65536\n"
                               "ControllerAnalogInvert4 = 1\nControllerAnalogDead0 = 99999\n"
                               "ControllerAnalogSaturate0 = 9000\n";
    putWith("config", "config.cfg", 0, bytesOf(config));
    const std::string script = "// this file is automatically generated by DOZaduzor\nunbindall\n"
                               "bind \"W\" \"gamefunc_Move_Forward\"\n"
                               "bind \"G\" \"gamefunc_Fire; gamefunc_Jump\"\n"
                               "bind \"X\" norepeat \"say \\\"hi\\\" c:\\\\dir\"\n"
                               "bind \"mouse2\" \"echo hi\"\nbind\nbind x\nunbind x\nunbind mwheelup\n"
                               "unbound Map\nunbound\ngamefunc_fire\nchangelevel 3\nchangelevel 99x\n"
                               "alias greet \"echo \\\"hello\\\"\"\ncrosshair \"1\"\nr_maxfps \"10\"\n"
                               "sensitivity \"6.5\"\nin_mouse \"0\"\ngod\nnoclip\nbind showkeys\n";
    putWith("config", "bindings.cfg", 1, bytesOf(script));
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

// The controller mappings, then (after a zero byte) the input-control part: the axes' and
// buttons' functions and what the joystick does tic by tic (see input_fuzz.cpp).
static Bytes controlPart(uint32_t seed, int32_t tics, bool sweep)
{
    Bytes b;
    for (int32_t axis = 0; axis < 6; axis++) {
        b.push_back(uint8_t(axis + 1));          // analog function axis (0 none for the last)
        b.push_back(uint8_t(axis * 7 + 1));      // the negative direction's function
        b.push_back(uint8_t(axis * 7 + 2));      // the positive direction's
        b.push_back(uint8_t(axis == 2 ? 0x61 : 0x50 + axis * 4));   // scale, and invert on one
    }
    for (int32_t button = 0; button < 16; button++) b.push_back(uint8_t(button * 3 + 1));
    uint32_t r = seed;
    for (int32_t t = 0; t < tics; t++) {
        for (int32_t axis = 0; axis < 6; axis++) {
            r = r * 1103515245u + 12345u;
            const int16_t v = sweep ? int16_t((t * 4096 + axis * 9000) % 65536 - 32768) : int16_t(r >> 16);
            b.push_back(uint8_t(v & 0xFF));
            b.push_back(uint8_t(uint16_t(v) >> 8));
        }
        const uint16_t buttons = uint16_t(sweep ? 1u << (t % 16) | (t % 3 == 0 ? 1u : 0u) : r >> 8);
        b.push_back(uint8_t(buttons & 0xFF));
        b.push_back(uint8_t(buttons >> 8));
        b.push_back(uint8_t(sweep ? (t % 9 == 8 ? 0x80 : 0) | (1 << (t % 4)) : r >> 3));
    }
    return b;
}

static void controllers()
{
    const std::string mappings =
        "# a comment\n"
        "03000000341200007856000000000000,Fuzz Pad,a:b0,b:b1,x:b2,y:b3,back:b4,start:b6,leftx:a0,lefty:a1,"
        "rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,dpup:h0.1,dpdown:h0.4,platform:Linux,\n"
        "xinput,XInput Controller,a:b0,b:b1,platform:Linux,\n";
    put("input", "mapping.txt", bytesOf(mappings));
    Bytes swept = bytesOf(mappings);
    swept.push_back(0);
    const Bytes sweep = controlPart(1, 48, true);
    swept.insert(swept.end(), sweep.begin(), sweep.end());
    put("input", "sweep.bin", swept);
    Bytes noisy = bytesOf(mappings);
    noisy.push_back(0);
    const Bytes noise = controlPart(7, 64, false);
    noisy.insert(noisy.end(), noise.begin(), noise.end());
    put("input", "noise.bin", noisy);
    // No mapping for the joystick: it is read as a plain joystick.
    Bytes plain = bytesOf("# nothing for this pad\n");
    plain.push_back(0);
    plain.insert(plain.end(), sweep.begin(), sweep.end());
    put("input", "plain.bin", plain);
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

// MIDI songs: one selector byte (loop flag, instrument set), then the file.
static void midi()
{
    MidiTrackWriter a, b;
    a.tempo(0, 500000).timeSignature(0, 6, 3).program(0, 0, 5).noteOn(0, 0, 60, 100).raw(10, {62, 90});
    a.sysex(0, {1, 2, 3, 0xF7}).noteOff(3, 0, 60).raw(0, {0xE0, 0x12, 0x40}).control(4, 0, 10, 30).end(1);
    b.noteOn(7, 9, 36, 127).control(0, 9, 64, 127).noteOff(16, 9, 36, 0).end();
    putWith("midi", "two_tracks.mid", 0, midiFile(1, 96, {a.bytes(), b.bytes()}));
    MidiTrackWriter e;
    e.control(0, 1, 110, 7).control(0, 1, 112, 20).control(0, 1, 113, 90).control(0, 1, 116, 2);
    e.noteOn(2, 1, 50, 80).noteOff(4, 1, 50).control(4, 1, 117, 127).control(0, 1, 118, 0);
    e.noteOn(1, 1, 52, 80).control(3, 1, 119, 127).control(0, 1, 126, 1).w.u8(5);
    e.end(1);
    MidiTrackWriter f;
    f.control(0, 2, 111, 7).noteOn(0, 2, 70, 70).end(8);
    putWith("midi", "emidi_loops.mid", 1, midiFile(1, 120, {e.bytes(), f.bytes()}));
    MidiTrackWriter z;
    z.control(0, 0, 116, 0).noteOn(0, 0, 60, 100).control(0, 0, 117, 127).end();
    putWith("midi", "zero_loop.mid", 1, midiFile(0, 96, {z.bytes()}));
    Bytes cut = midiFile(0, 96, {a.bytes()});
    cut.erase(cut.end() - 9, cut.end());
    putWith("midi", "cut.mid", 0, cut);
}

// SoundFont banks: selector bits 0-1 output mode, 2-6 block length, 7 half rate.
static void soundFonts()
{
    Sf2Kit k;
    int    a = k.addSample("sine", sf2SineData(50, 8), 22050, 60, 0, 400);
    int    b = k.addSample("saw", std::vector<int16_t>{0, 8000, 16000, 24000, -24000, -16000, -8000}, 44100, 72, 1, 6, -20);
    k.addInstrument("two", {{sf2Range(SF2G_KeyRange, 0, 50), sf2Gen(SF2G_Pan, -200)},
                            {sf2Range(SF2G_KeyRange, 40, 90), sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, a)},
                            {sf2Gen(SF2G_SampleModes, 3), sf2Gen(SF2G_InitialFilterFc, 6000), sf2Gen(SF2G_InitialFilterQ, 200),
                             sf2Gen(SF2G_ModEnvToPitch, 300), sf2Gen(SF2G_ExclusiveClass, 1), sf2Gen(SF2G_SampleID, b)}});
    k.addInstrument("env", {{sf2Gen(SF2G_AttackVolEnv, -3000), sf2Gen(SF2G_DecayVolEnv, -1000), sf2Gen(SF2G_SustainVolEnv, 300),
                             sf2Gen(SF2G_KeynumToVolEnvDecay, 100), sf2Gen(SF2G_StartAddrsOffset, 3), sf2Gen(SF2G_SampleID, a)}});
    k.addPreset("two", 0, 0, {{sf2Gen(SF2G_InitialAttenuation, 30)}, {sf2Gen(SF2G_Instrument, 0)}});
    k.addPreset("env", 1, 0, {{sf2Range(SF2G_VelRange, 20, 127), sf2Gen(SF2G_Instrument, 1)}});
    k.addPreset("kit", 0, 128, {{sf2Gen(SF2G_Instrument, 0)}, {sf2Gen(SF2G_Instrument, 1)}});
    putWith("sf2", "bank.sf2", 0x10, sf2File(k));
    putWith("sf2", "bank_mono.sf2", 0x86, sf2File(k));
    Sf2Kit one;
    int    s = one.addSample("s", sf2SineData(100, 4), 44100, 69, 0, 400);
    one.addInstrument("i", {{sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, s)}});
    one.addPreset("p", 0, 0, {{sf2Gen(SF2G_Instrument, 0)}});
    putWith("sf2", "one.sf2", 0x01, sf2File(one));
    const Bytes whole = sf2File(k);
    putWith("sf2", "cut.sf2", 0, Bytes(whole.begin(), whole.end() - 50));
    // A sample chunk that claims 4 GB in a file of a few bytes.
    ByteWriter huge;
    huge.str("RIFF").le32(0xFFFFFFF0u).str("sfbk").str("LIST").le32(0xFFFFFFE0u).str("sdta").str("smpl").le32(0xFFFFFFD0u);
    huge.fill(0, 64);
    putWith("sf2", "huge_claim.sf2", 0, huge.data);
}

// Sound targets: selector bit 0 rate, bit 1 output channels, bit 2 loop, bits 4..7 pitch.
static void sounds()
{
    WavLayout mono8;
    mono8.bits = 8;
    mono8.rate = 11025;
    WavLayout stereo16;
    stereo16.channels = 2;
    stereo16.rate = 44100;
    WavLayout longFmt;
    longFmt.fmtSize = 18;
    putWith("wav", "mono8.wav", 0x40, wavFile(mono8, samples8(pattern8(300, 1))));
    putWith("wav", "stereo16_loop.wav", 0x47, wavFile(stereo16, samples16(pattern16(400, 2))));
    putWith("wav", "fmt18.wav", 0x92, wavFile(longFmt, samples16(pattern16(100, 3))));

    const Bytes s8 = samples8(pattern8(200, 4));
    putWith("voc", "sound.voc", 0x40, vocFile({vocSound(166, s8)}));
    putWith("voc", "blocks.voc", 0x46,
            vocFile({vocExtended(59731, 0, 1), vocSound(0, s8), vocSilence(50, 166), vocContinue(s8),
                     VocBlock{5, bytesOf("text")}, VocBlock{4, {1, 0}}}));
    putWith("voc", "repeat.voc", 0x43,
            vocFile({vocRepeat(2), vocSound(166, s8), vocRepeatEnd(), vocRepeat(65535), vocSilence(3, 1), vocRepeatEnd()}));
    putWith("voc", "newform.voc", 0x81,
            vocFile({vocNewSound(22050, 16, 2, 4, samples16(pattern16(300, 5))), vocNewSound(8000, 8, 1, 0, s8)}));

    std::vector<int32_t> tone(2400);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = int32_t((i * 37) % 200) - 100;
    FlacLayout flac8;
    flac8.bits = 8;
    flac8.blocksize = 256;
    flac8.comments = {"LOOP_START=300", "LOOP_LENGTH=500"};
    putWith("flac", "mono8_loop.flac", 0x44, flacEncode(flac8, tone));
    FlacLayout stereo24;
    stereo24.channels = 2;
    stereo24.bits = 24;
    stereo24.blocksize = 192;
    stereo24.comments = {"loopstart=100", "LOOPEND=1100", "TITLE=x"};
    std::vector<int32_t> wide(tone.size());
    for (size_t i = 0; i < tone.size(); i++) wide[i] = tone[i] * 40000;
    putWith("flac", "stereo24_loop.flac", 0x87, flacEncode(stereo24, wide));
    FlacLayout plain;
    plain.rate = 11025;
    putWith("flac", "mono16.flac", 0x01, flacEncode(plain, tone));

    std::vector<float> wave(3000);
    for (size_t i = 0; i < wave.size(); i++) wave[i] = float(int32_t((i * 37) % 200) - 100) / 200.0f;
    VorbisLayout vmono;
    vmono.rate = 22050;
    vmono.comments = {"LOOP_START=500", "LOOP_END=1200"};
    putWith("vorbis", "mono_loop.ogg", 0x44, vorbisEncode(vmono, wave));
    VorbisLayout vstereo;
    vstereo.channels = 2;
    vstereo.serial = 7;
    vstereo.comments = {"loopstart=100", "LoopLength=300"};
    Bytes chained = vorbisEncode(vstereo, wave);
    const Bytes link2 = vorbisEncode(vmono, wave);
    chained.insert(chained.end(), link2.begin(), link2.end());
    putWith("vorbis", "chained.ogg", 0x83, chained);

    std::vector<uint8_t> nibbles(224);
    for (size_t i = 0; i < nibbles.size(); i++) nibbles[i] = uint8_t(i * 5);
    const uint8_t params[8] = {0x0C, 0x18, 0x25, 0x3B, 0x00, 0x1D, 0x2F, 0x37};
    XaSector audio;
    for (int g = 0; g < 18; g++) {
        const std::vector<uint8_t> group = xaGroup(params, nibbles);
        audio.groups.insert(audio.groups.end(), group.begin(), group.end());
    }
    XaSector stereo = audio, data;
    stereo.coding = 0x05;
    data.submode = 0x08;
    putWith("xa", "mono.xa", 0x01, xaFile({audio, data, audio}));
    putWith("xa", "stereo18900.xa", 0x42, xaFile({stereo, stereo}, 700));

    std::vector<int8_t> saw(32);
    for (size_t i = 0; i < saw.size(); i++) saw[i] = int8_t(i * 8 - 128);
    putWith("module", "notes.mod", 0x00, modFile({{0, 0, 428}, {0, 1, 214}, {2, 2, 320, 0xC, 40}, {3, 3, 0, 0xF, 1}}, saw));
    putWith("module", "pitched.mod", 0x93, modFile({{0, 0, 856}, {1, 1, 113, 0xA, 0x0F}}, saw));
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
        "dummytilefrompic 20 pic.tga tilefromtexture 21 { file pic.tga alphacut 100 }",
        "tilefromtexture 21 { file unit.art alphacut 128 xoff 3 yoff 4 texhitscan nofullbright ifmatch { size 1 1 } truenpot extra 1 }",
        "dummytile 5 2 2 copytile 22 { tile 5 pal 0 xoffset 1 yoff 2 texhitscan }", "artfile { file multi.art tile 100 }",
        "texhitscanrange 0 5", "nofullbrightrange 0 5", "spritecol 5 1 2",
        "basepalette 1 { copy 0 raw { file p.pal offset 0 shiftleft 2 } undef }",
        ("palookup 2 { copy 0 raw { file shades.dat } raw { file remap.dat noshades } fogpal { r 10 } "
         "makepalookup { remapself r 1 } nofloorpal floorpal undef }"),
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

// A camera and a map for the 3D pass: the maze with sloped planes, with skies, and flat.
static void frames()
{
    struct Camera { int32_t x, y, z; int16_t angle, horizon; uint8_t switches; };
    const char *const names[] = {"slopes", "sky", "maze"};
    Camera const cameras[] = {{1500, 1500, -3000, 300, 100, 1}, {1500, 1500, -3000, 900, 40, 4}, {500, 500, -4000, 0, 160, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        renderKitBuildMap(names[i]);
        MapWorld world = mapWorldFromArrays();
        world.pos = {cameras[i].x, cameras[i].y, cameras[i].z};
        for (uint8_t fp : {uint8_t(0), uint8_t(1)}) {
            Bytes b(17);
            memcpy(b.data(), &cameras[i].x, 4), memcpy(b.data() + 4, &cameras[i].y, 4), memcpy(b.data() + 8, &cameras[i].z, 4);
            memcpy(b.data() + 12, &cameras[i].angle, 2), memcpy(b.data() + 14, &cameras[i].horizon, 2);
            b[16] = uint8_t((cameras[i].switches & ~1) | fp);
            Bytes const map = writeMapFile(world, 9);
            b.insert(b.end(), map.begin(), map.end());
            put("frame", std::string(names[i]) + (fp ? "_float" : "_fixed") + ".bin", b);
        }
    }
    // The maze with face, wall-aligned and translucent sprites and grates in its portals.
    renderKitBuildMap("maze");
    renderKitAddSprites(60, 5);
    MapWorld world = mapWorldFromArrays();
    for (int32_t i = 0; i < kMaxSprites; i++)
        if (sprites[i].statnum != kMaxStatus) world.sprites.push_back(sprites[i]);
    world.pos = {500, 500, -4000};
    Camera const c{500, 500, -4000, 200, 100, 0};
    Bytes        b(17);
    memcpy(b.data(), &c.x, 4), memcpy(b.data() + 4, &c.y, 4), memcpy(b.data() + 8, &c.z, 4);
    memcpy(b.data() + 12, &c.angle, 2), memcpy(b.data() + 14, &c.horizon, 2);
    Bytes const map = writeMapFile(world, 9);
    b.insert(b.end(), map.begin(), map.end());
    put("frame", "maze_sprites.bin", b);
    // The same with the 2D map view drawn after it, from above and from the side.
    for (uint8_t view : {uint8_t(8), uint8_t(24)}) {
        b[16] = view;
        put("frame", view == 8 ? "maze_map2d_top.bin" : "maze_map2d_side.bin", b);
    }

    // Rooms over rooms, looked at from below through the linked ceiling and from above.
    renderKitStackedRooms();
    rorEditorMode = 1;   // the wall links back into the fields the file stores
    rorSetWallLink(wallAt(1, 2048, 4096), 0, wallAt(2, 2048, 4096));
    rorSetWallLink(wallAt(2, 2048, 4096), 1, wallAt(1, 2048, 4096));
    rorEditorMode = 0;
    MapWorld stacked = mapWorldFromArrays();
    Camera const views[] = {{1000, 2048, -8000, 0, 180, 0}, {1000, 2048, -30000, 0, 20, 0}};
    for (int32_t i = 0; i < 2; ++i) {
        stacked.pos = {views[i].x, views[i].y, views[i].z};
        stacked.sect = int16_t(i == 0 ? 0 : 3);
        Bytes s(17);
        memcpy(s.data(), &views[i].x, 4), memcpy(s.data() + 4, &views[i].y, 4), memcpy(s.data() + 8, &views[i].z, 4);
        memcpy(s.data() + 12, &views[i].angle, 2), memcpy(s.data() + 14, &views[i].horizon, 2);
        s[16] = 0;
        Bytes const file = writeMapFile(stacked, 9);
        s.insert(s.end(), file.begin(), file.end());
        put("frame", i == 0 ? "stacked_below.bin" : "stacked_above.bin", s);
    }
    worldTestReset();
}

// Voxel models seen from around and above, flipped, centred and in place of a face sprite.
static void voxelDraws()
{
    struct View {
        const char *name;
        int16_t dx, dy;
        int32_t z;
        int16_t angle, horizon;
        uint8_t flags, xscale, yscale, mips;
    };
    const View views[] = {
        {"front", -900, 0, -9000, 0, 90, 0, 255, 255, 0},       {"behind", 900, 200, -9000, 1024, 90, 0x04, 200, 255, 0},
        {"above", 20, -30, -16000, 100, -40, 0x08, 255, 200, 0}, {"centred", 0, -800, -6000, 512, 100, 0x80, 64, 64, 1},
        {"face", -1200, 300, -5000, 1900, 100, 0x01, 255, 255, 0}, {"far", -7000, 50, -9000, 0, 100, 0, 30, 30, 1},
    };
    VoxelKitModel const models[] = {
        voxelKitModel(8, 8, 8, [](int32_t x, int32_t y, int32_t z) { return uint8_t(1 + (x + 2 * y + 3 * z) % 60); }),
        voxelKitModel(10, 6, 12, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
            return (x < 3 || (y < 2 && z > 6)) ? uint8_t(100 + (x ^ y ^ z) % 20) : 255;
        }),
    };
    int32_t index = 0;
    for (const View &v : views) {
        Bytes b(16);
        memcpy(b.data(), &v.dx, 2), memcpy(b.data() + 2, &v.dy, 2), memcpy(b.data() + 4, &v.z, 4);
        memcpy(b.data() + 8, &v.angle, 2), memcpy(b.data() + 10, &v.horizon, 2);
        b[12] = v.flags, b[13] = v.xscale, b[14] = v.yscale, b[15] = v.mips;
        Bytes const level = voxelKitLevel(models[index++ % 2]);
        b.insert(b.end(), level.begin(), level.end());
        put("voxeldraw", std::string(v.name) + ".bin", b);
    }
}

// Small pictures of every format and variant the decoders know, for both picture targets.
static void pictures()
{
    std::vector<std::pair<std::string, Bytes>> files;
    auto png = [&](const std::string &name, int32_t colourType, int32_t depth, bool interlaced, Bytes transparency) {
        PngContents s;
        s.width = 9;
        s.height = 6;
        s.depth = depth;
        s.colourType = colourType;
        s.interlaced = interlaced;
        s.firstFilter = colourType;
        const Bytes noise = noiseBytes(size_t(9 * 6 * pngChannels(colourType)), uint32_t(colourType * 10 + depth));
        for (uint8_t v : noise) s.samples.push_back(uint8_t(v % (1 << depth)));
        if (colourType == 3)
            for (int32_t i = 0; i < (1 << depth); i++) s.palette.push_back({uint8_t(i * 40), uint8_t(i * 3), uint8_t(255 - i)});
        s.transparency = transparency;
        s.background = true;
        s.idatSplit = 20;
        files.push_back({name, writePng(s)});
    };
    png("grey1.png", 0, 1, false, {});
    png("grey4_key.png", 0, 4, true, {0, 3});
    png("rgb_key.png", 2, 8, false, {0, 1, 0, 2, 0, 3});
    png("indexed2_trns.png", 3, 2, true, {10, 200});
    png("indexed8.png", 3, 8, false, {});
    png("grey_alpha.png", 4, 8, true, {});
    png("rgba.png", 6, 8, false, {});

    GifContents gif;
    gif.screenWidth = 12, gif.screenHeight = 9, gif.left = 2, gif.top = 1, gif.width = 8, gif.height = 7;
    gif.minCodeSize = 3;
    for (int32_t i = 0; i < 8; i++) gif.globalPalette.push_back({uint8_t(i * 30), uint8_t(i), uint8_t(100)});
    for (uint8_t v : noiseBytes(56, 30)) gif.indices.push_back(uint8_t(v % 8));
    gif.transparent = 2;
    gif.comment = true;
    files.push_back({"plain.gif", writeGif(gif)});
    gif.interlaced = true;
    gif.localPalette = gif.globalPalette;
    gif.globalPalette.clear();
    files.push_back({"interlaced_local.gif", writeGif(gif)});

    auto bmp = [&](const std::string &name, int32_t bits, int32_t height, bool os2, bool bitFields) {
        BmpContents s;
        s.width = 7, s.height = height, s.bits = bits, s.os2 = os2, s.bitFields = bitFields;
        s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
        if (bits < 16)
            for (int32_t i = 0; i < (1 << bits); i++) s.palette.push_back({uint8_t(i * 9), uint8_t(i), uint8_t(7)});
        const Bytes noise = noiseBytes(size_t(7 * (height < 0 ? -height : height) * 4), uint32_t(bits));
        for (size_t i = 0; i + 3 < noise.size(); i += 4) {
            const uint32_t v = readLe32(&noise[i]);
            s.values.push_back(bits < 16 ? v % (1u << bits) : bits == 16 ? v & 0xFFFF : bits == 24 ? v & 0xFFFFFF : v);
        }
        files.push_back({name, writeBmp(s)});
    };
    bmp("mono.bmp", 1, 5, false, false);
    bmp("nibbles.bmp", 4, -5, false, false);
    bmp("os2.bmp", 8, 5, true, false);
    bmp("rgb565.bmp", 16, 5, false, true);
    bmp("rgb.bmp", 24, -5, false, false);
    bmp("xrgb.bmp", 32, 5, false, false);

    for (int32_t planes : {1, 3}) {
        PcxContents s;
        s.width = 7, s.height = 4, s.planes = planes, s.bytesPerLine = 8;
        s.lines = noiseBytes(size_t(4 * planes * 8), uint32_t(40 + planes));
        for (size_t i = 0; i < s.lines.size(); i += 3) s.lines[i] = 0xC5;
        for (int32_t i = 0; i < 256; i++) s.palette.push_back({uint8_t(i), uint8_t(i / 2), uint8_t(i / 3)});
        files.push_back({planes == 1 ? "indexed.pcx" : "rgb.pcx", writePcx(s)});
    }

    auto tga = [&](const std::string &name, int32_t type, int32_t bits, bool topDown, bool rightToLeft) {
        TgaContents s;
        s.type = type, s.bits = bits, s.width = 6, s.height = 4, s.topDown = topDown, s.rightToLeft = rightToLeft;
        s.id = "seed";
        if (type == 1 || type == 9) {
            s.mapType = 1, s.mapFirst = 2, s.mapLength = 12, s.mapBits = 24;
            s.map = noiseBytes(36, 50);
        }
        s.pixels = noiseBytes(size_t(6 * 4 * bits / 8), uint32_t(type * 8 + bits));
        for (size_t i = 0; i < s.pixels.size(); i += 5) s.pixels[i] = s.pixels[0];
        files.push_back({name, writeTga(s)});
    };
    tga("mapped.tga", 1, 8, false, false);
    tga("mapped_rle.tga", 9, 8, true, false);
    tga("rgb16.tga", 2, 16, false, true);
    tga("rgba_rle.tga", 10, 32, true, true);
    tga("grey.tga", 3, 8, false, false);
    tga("grey_rle.tga", 11, 8, true, false);

    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 6, 0, 9, 1, 1, 0x11, 0, 0xFF, 0xD9};
    files.push_back({"header.jpg", jpeg});

    uint8_t selector = 0;
    for (const auto &[name, bytes] : files) {
        putWith("image", name, selector++ % 8, bytes);
        put("imagesize", name, bytes);
    }
}

// JPEG pictures through the system's JPEG tools; the leading byte picks a 64x48 destination.
static void jpegs()
{
    const RgbPicture pic = jpegKitPicture(40, 24, 21);
    const struct {
        const char *name, *options;
        bool        grey;
    } kinds[] = {
        {"420.jpg", "-quality 70 -sample 2x2", false},
        {"444.jpg", "-quality 90 -sample 1x1", false},
        {"grey.jpg", "-quality 60", true},
        {"progressive.jpg", "-quality 70 -progressive -sample 2x1", false},
        {"restart.jpg", "-quality 70 -restart 1B", false},
    };
    for (const auto &k : kinds) {
        const Bytes jpeg = jpegKitEncode(pic, k.options, k.grey);
        if (!jpeg.empty()) putWith("jpeg", k.name, 0x57, jpeg);
    }
}

static void blockFiles()
{
    // Records written by the writers themselves: selector bit 0 picks LZW, bits 1-3 the element
    // size (24 bytes), bits 4-7 the count (1 + 3 x 37 = 112).
    Bytes records(24 * 112);
    for (size_t i = 0; i < records.size(); i++) records[i] = uint8_t(i < 24 ? i * 5 : records[i - 24] + (i % 7 == 0));
    for (int32_t lzw = 0; lzw < 2; lzw++) {
        const std::string path = (root / "blocks.tmp").string();
        FILE             *f = fopen(path.c_str(), "wb");
        if (lzw) vfsWriteLzwBlock(records.data(), 24, 112, f);
        else vfsWriteLz4Block(records.data(), 24, 112, f);
        fclose(f);
        std::ifstream in(path, std::ios::binary);
        const Bytes   bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(path);
        putWith("blockfile", lzw ? "records.lzw" : "records.lz4", uint8_t(lzw | 4 << 1 | 3 << 4), bytes);
    }
}

static void animations()
{
    uint8_t rgb[768];
    for (int32_t i = 0; i < 768; i++) rgb[i] = uint8_t(i);
    std::vector<AnmPage> pages(2);
    pages[0].records = {{{0x00, 8, 1, 0x03, 1, 2, 3, 0x80, 0, 0}}, {{0x84, 0x80, 0x10, 0x00, 0x01, 9}, {1, 2, 3}}};
    pages[1].records = {{{0x80, 0x05, 0xC0, 4, 0x80, 0x03, 0x80, 1, 2, 3}}};
    put("anm", "two_pages.anm", anmFile(pages, rgb));
}

// Sequence files of both versions: hand-made ones with offsets, mirrors and frame sounds, and
// groups of the game's set.
static void sequenceFiles()
{
    SeqKitFile f;
    f.centreX = 8, f.centreY = -3;
    f.sequences.push_back({1, {{4, {{1, 2, 300, 0}, {-5, 9, 301, 1}}}, {0x80, {{0, 0, 302, 3}}}}});
    f.sequences.push_back({0, {{0, {{7, 7, 30719, 2}}}}});
    f.names = {"clank", "boom1234"};
    f.refs  = {{0, int16_t(1 | 0x0600)}, {2, 0}};
    put("sequence", "two_sequences_ds.seq", writeSequenceFile(f));
    f.version = 0x4849;
    put("sequence", "two_sequences_ih.seq", writeSequenceFile(f));
    SeqKitRaw raw = seqKitLayout(f);
    raw.frameCount[1] = 5;
    put("sequence", "frames_outside.seq", writeSequenceFile(raw));

    SeqSetOptions options;
    options.chunksPerFrame = 2;
    options.frames.push_back({25, 1, 2, 4, "jon_walk", int16_t(0x0200)});
    const std::vector<SeqSetFile> set = writeGameSequenceSet(options);
    for (int16_t g : {25, 32, 60}) put("sequence", "game_" + set[size_t(g)].name, set[size_t(g)].bytes);
}

// Maps for the collision queries: a small maze with sprites of every kind, and two rooms.
static void clipMaps()
{
    renderKitMaze(6, 5, 4);
    MapWorld world = mapWorldFromArrays();
    world.pos = {1500, 1500, -4000};
    const uint16_t kinds[] = {1, 0x11, 0x21, 0x31, 0x51, 0x61, 0x69, 0x15};
    for (int32_t i = 0; i < 8; i++) {
        SpriteRecord s = mapTestSprite(1200 + 300 * (i % 4), 1200 + 400 * (i / 4), 1);
        s.flags = kinds[i];
        s.picnum = int16_t(i * 7);
        s.ang = int16_t(i * 333);
        s.z = -2000;
        if ((kinds[i] & 0x30) == 0x30) s.xoffset = 40, s.yoffset = int8_t(i);
        world.sprites.push_back(s);
    }
    world.sect = 1;
    for (int32_t version : {7, 9}) {
        putWith("clip", "maze_v" + std::to_string(version) + "_game.map", 0, writeMapFile(world, version));
        putWith("clip", "maze_v" + std::to_string(version) + "_current.map", 1, writeMapFile(world, version));
    }
    buildTwoRooms();
    MapWorld rooms = mapWorldFromArrays();
    rooms.pos = {50, 50, -100};
    rooms.sprites = {mapTestSprite(20, 50, 0), mapTestSprite(150, 40, 1)};
    putWith("clip", "two_rooms.map", 2, writeMapFile(rooms, 8));
    // Walls far enough apart for the 32-bit side tests to wrap.
    worldTestReset();
    const int32_t big = (1 << 30) - 5;
    addSector({{{-big, -big}, {big, -3}, {big, big}, {2, big}}}, -16384, 0);
    MapWorld huge = mapWorldFromArrays();
    huge.pos = {1000, 1000, -100};
    huge.sprites = {mapTestSprite(900, 900, 0)};
    putWith("clip", "huge.map", 0, writeMapFile(huge, 9));
    putWith("clip", "huge_current.map", 1, writeMapFile(huge, 9));
}

static void json()
{
    put("json", "object.json", bytesOf("{\"name\":\"a\\u00e9b\",\"list\":[1,-2.5,3e10,true,false,null],\"o\":{\"k\":[[]]}}"));
    put("json", "array.json", bytesOf(" [ 0 , {\"a\" : \"b\\n\\\"\"}, [1, [2, [3]]], -0.125e-3 ] "));
    put("json", "pair.json", bytesOf("\"\\uD83D\\uDE00 \xE2\x82\xAC \\/\""));
    put("json", "deep.json", bytesOf(std::string(1200, '[') + std::string(1200, ']')));
    put("json", "bad.json", bytesOf("{\"a\":[1,],\"b\":01}"));
}

// Clip maps: a pillar in a room with its pivot, a ring of two shapes with tile ranges, and
// maps whose pivots are refused (scale 0) or claim sectors already taken.
static void clipMapSeeds()
{
    const std::vector<Vec2> pillar = {{-100, -60}, {200, -60}, {200, 140}, {-100, 140}};
    const std::vector<Vec2> hole(pillar.rbegin(), pillar.rend());
    worldTestReset();
    addSector({{{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}}, hole}, -32768, 0);
    addSector({pillar}, -32768, -8192);
    linkPortals();
    MapWorld world = mapWorldFromArrays();
    SpriteRecord pivot = mapTestSprite(0, 0, 1);
    pivot.picnum = 1, pivot.ang = 512, pivot.z = 0, pivot.flags = 0;
    world.sprites = {pivot};
    putWith("clipmap", "pillar.map", 0, writeMapFile(world, 8));
    putWith("clipmap", "pillar_twice_current.map", 3, writeMapFile(world, 8));
    world.walls[4].tag = 9, world.walls[4].tag2 = 3;
    pivot.flags = 0x22, pivot.ang = 100;
    world.sprites = {pivot};
    putWith("clipmap", "floor_pivot_ranges.map", 1, writeMapFile(world, 7));

    worldTestReset();
    auto square = [](int32_t r) { return std::vector<Vec2>{{-r, -r}, {r, -r}, {r, r}, {-r, r}}; };
    auto reversed = [](std::vector<Vec2> v) { return std::vector<Vec2>(v.rbegin(), v.rend()); };
    addSector({square(2000), reversed(square(900))}, -32768, 0);
    addSector({square(900), reversed(square(400))}, -16384, -4096);
    addSector({square(400)}, -30000, -2048);
    linkPortals();
    MapWorld rings = mapWorldFromArrays();
    SpriteRecord a = mapTestSprite(600, 0, 1), b = mapTestSprite(0, 0, 2);
    a.picnum = 2, a.ang = 1536, a.flags = 0x80;
    b.picnum = 3, b.ang = 512, b.z = -1000;
    rings.sprites = {a};
    putWith("clipmap", "rings.map", 1, writeMapFile(rings, 9));
    rings.sprites = {a, b};
    putWith("clipmap", "taken_sector.map", 0, writeMapFile(rings, 9));
    SpriteRecord zero = b, twin = a;
    zero.xscale = 0, zero.picnum = 4;
    twin.x = 700;
    rings.sprites = {a, zero, twin};
    putWith("clipmap", "refused_and_chained.map", 0, writeMapFile(rings, 8));
}

static void gameData()
{
    put("grpcache", "cache.txt", bytesOf("\"a.grp\" 10 20 -30\n\"B.DAT\" 2147483647 -2147483648 0\r\n\"bad 1 2\n"));
    put("grpinfo", "sets.grpinfo",
        bytesOf("// two sets\ngrpinfo\n{\n name \"Base\" crc 0x1234 size 100 flags 2 dependency 0\n}\n"
                "grpinfo { name \"Add\" crc 77 size 5 dependency KELVADRINE_CRC flags GAMEFLAG_KELVADRINE defname \"a.def\" what 3 }\n"
                "grpinfo { name \"Open\" crc"));
}

// The checked opener's walk (fileopen_fuzz.cpp's layout): entries made in a scratch folder,
// then lookups of names through them.
static void fileWalks()
{
    // Another user's file, link and pipe beside the player's group, folder and zip, in a top
    // folder everyone may write; looked up every way, then listed.
    put("fileopen", "shared.bin",
        Bytes{30,
              0, 1 << 3 | 0, 1,   // a: theirs, text
              0, 2, 2,            // b: the player's group
              1, 3, 0,            // sub: the player's folder, 0755
              1 << 2, 5, 3,       // sub/x.grp: the player's zip
              2, 1 << 3 | 4, 3,   // Sub: their link to sub
              2, 1, 1,            // A: the player's link to a
              3, 6, 0,            // X.GRP: the player's pipe
              0x00, 0, 0x08, 2, 0x20, 4, 5, 0x00, 1, 0x00, 6, 0x21, 3, 5, 0x21, 4, 5, 0x41, 3, 8, 2,
              0x02, 3, 0x03, 5, 0x03, 0, 0x03, 6, 0x04, 2, 0x04, 5, 0x15, 0, 0x05, 3, 0x05, 4});
    // The player's own top folder: links absolute, to the folder above, to themselves; a
    // shared folder of root's holding another user's file and their link to the player's.
    put("fileopen", "private.bin",
        Bytes{36,
              1, 3, 1,                  // sub: the player's folder, 0775
              1 << 2, 1 << 3 | 0, 2,    // sub/a: their group
              2, 2, 4 << 5 | 2,         // b: the player's link to sub/a, absolute
              2, 1, 6 << 5 | 3,         // A: a link to itself
              2, 4, 6 << 5 | 0,         // Sub: a link to ".."
              1 << 2 | 2, 1 << 3 | 5, 0xE1,   // sub/x.grp: their link to a name below sub
              1, 2 << 3 | 6, 2,         // X.GRP: root's folder, 01777
              2 << 2, 1 << 3 | 0, 1,    // X.GRP/a: their text
              2 << 2 | 2, 1 << 3 | 2, 2,   // X.GRP/b: their link to sub/a
              0x00, 2, 0x00, 1, 0x40, 4, 3, 0, 0x20, 3, 5, 0x20, 6, 0, 0x20, 6, 2, 0x28, 3, 0, 0x21, 6, 2, 0x31, 6, 2,
              0x02, 6, 0x12, 0, 0x03, 2, 0x23, 3, 0, 0x24, 3, 0, 0x15, 0, 0x05, 6, 0x05, 3});
    // Kept folders reached through another user's links: what is below is read only when it
    // is theirs or root's.
    put("fileopen", "kept.bin",
        Bytes{29,
              1, 3, 2,                  // sub: the player's folder, 01777
              1 << 2 | 1, 1 << 3 | 0, 0,   // sub/a: their folder, 0755
              2 << 2, 1 << 3 | 2, 2,    // sub/a/b: their group
              2 << 2, 2 << 3 | 5, 3,    // sub/a/x.grp: root's zip
              2 << 2, 6, 1,             // sub/a/X.GRP: the player's text
              2, 1 << 3 | 4, 2,         // Sub: their link to sub/a
              2, 1 << 3 | 1, 1,         // A: their link to sub
              0x21, 4, 2, 0x21, 4, 5, 0x21, 4, 6, 0x31, 4, 6, 0x21, 1, 0, 0x40, 1, 0, 2, 0x50, 1, 0, 2,
              0x02, 4, 0x02, 1, 0x03, 2, 0x03, 5, 0x03, 6, 0x23, 0, 2, 0x04, 2, 0x04, 5, 0x15, 0, 0x05, 0});
}

// Sockets: another user's where everyone may write is passed over; the player's ends a search.
static void fileWalkSockets()
{
    put("fileopen", "sockets.bin",
        Bytes{22,
              3, 1 << 3 | 0, 1,    // a: their socket
              3, 2, 1,             // b: the player's socket
              0, 1, 2,             // A: the player's group
              1, 3, 0,             // sub: the player's folder, 0755
              1 << 2 | 3, 0, 1,    // sub/a: the player's socket
              0x03, 0, 0x02, 3, 0x03, 2, 0x03, 0, 0x00, 0, 0x00, 2, 0x28, 3, 0, 0x04, 0, 0x04, 1, 0x15, 0, 0x05, 3});
}

// Links of two other users on the way: only root's files are read past them.
static void fileWalkMakers()
{
    put("fileopen", "makers.bin",
        Bytes{24,
              1, 2 << 3 | 3, 0,        // sub: root's folder, 0755
              1 << 2, 2 << 3 | 0, 2,   // sub/a: root's group
              1 << 2, 1 << 3 | 2, 2,   // sub/b: the other user's group
              2, 3 << 3 | 1, 1,        // A: the third user's link to sub
              2, 1 << 3 | 4, 4,        // Sub: the other user's link to A
              2, 1 << 3 | 5, 1,        // x.grp: the other user's link to sub
              0x20, 4, 0, 0x20, 4, 2, 0x20, 5, 2, 0x20, 1, 2, 0x21, 4, 2, 0x21, 4, 0, 0x31, 4, 2, 0x02, 4, 0x03, 2,
              0x03, 0, 0x04, 0, 0x04, 2, 0x15, 0});
}

// Folders another user may not search (the player's 0700, root's 0750 of the player's group, their
// own 0700 the player may not), root's file only the player's group may read, a folder everyone
// may write without the sticky bit: their links and their script's names (at a kept folder, from
// a folder entered) read only what they could read, from where they could look.
static void fileWalkClosed()
{
    put("fileopen", "closed.bin",
        Bytes{44,
              1, 3, 4,                      // sub: the player's folder, 0700
              1 << 2, 2 << 3 | 0, 1,        // sub/a: root's text everyone may read
              1 << 2, 2 << 3 | 2, 5,        // sub/b: root's text only the player's group may read
              1, 1 << 3 | 4, 4,             // Sub: their folder, 0700
              2 << 2, 1 << 3 | 0, 1,        // Sub/a: their text
              2, 1 << 3 | 1, 1,             // A: their link to sub
              2, 1 << 3 | 5, 4 << 5 | 3,    // x.grp: their link to sub/b, absolute
              1, 2 << 3 | 6, 3,             // X.GRP: root's folder, 0777
              3 << 2, 1 << 3 | 0, 1,        // X.GRP/a: their text
              1, 2 << 3 | 2, 5,             // b: root's folder, 0750, the player's group
              4 << 2, 2 << 3 | 0, 1,        // b/a: root's text everyone may read
              0xA1, 3, 0, 0x21, 3, 0, 0xB6, 3, 0, 0x36, 3, 0, 0xA1, 2, 0, 0x21, 2, 0, 0x20, 1, 0, 0x00, 5,
              0x20, 6, 0, 0x00, 1, 0x21, 4, 0, 0xA1, 6, 0, 0x80, 5, 0x86, 0, 0x02, 3, 0x83, 0, 0x03, 0, 0x03, 2, 0x15, 0});
}

// The data scan (gamedata_fuzz.cpp's layout): bodies, descriptions and a cache.
static void gameDataScans()
{
    // One group, described and cached, chosen and mounted.
    put("gamedata", "one.bin", Bytes{0x60, 0, 44, 1, 7, 0, 0});
    // Three bodies, the described one depending on another; the cache's CRC of one is wrong,
    // its time of another; more descriptions and cache lines of the input's own.
    Bytes three{0xF6, 1, 100, 0, 1, 2 | 8, 0xF4, 1 | 0x40, 2, 3 | 16, 64, 0x20, 3, 0};
    const std::string info = "grpinfo { name \"Extra\" crc 5 size 7 dependency 0 }\n";
    three.push_back(uint8_t(info.size()));
    three.insert(three.end(), info.begin(), info.end());
    const std::string cache = "\"junk.grp\" 1 2 3\n\"one.grp\" 0 0 0\n";
    three.insert(three.end(), cache.begin(), cache.end());
    put("gamedata", "three.bin", three);
    // The cache's line for the main data holds its size and time with another CRC: taken as
    // it is; an empty body with no line.
    put("gamedata", "lies.bin", Bytes{0x61, 0, 200, 0x40, 9, 4 | 24 | 32, 0, 0, 0, 0, 0});
    // Its line has another time as well as another CRC: the file is checksummed again.
    put("gamedata", "stale.bin", Bytes{0x60, 0, 200, 0x20 | 0x40, 9, 0, 0});
    // A folder and a pipe at data names, a folder at a description's and at the cache's name;
    // two data sets that depend on each other.
    put("gamedata", "odd.bin", Bytes{0xC1, 0, 120, 0, 5, 1, 80, 0, 6, 0x2F, 0});
}

static void keyValues()
{
    putWith("keyvalue", "library.vdf", 0,
            bytesOf("\"LibraryFolders\"\n{\n\t\"1\"\t\"/mnt/games\"\n\t\"0\" { \"path\" \"/n\" }\n\t\"2\" \"a\\\"b\"\n}\n"));
    putWith("keyvalue", "entry.desktop", 1, bytesOf("[Desktop Entry]\r\nName=x\r\nPath=/games/here\r\n"));
    putWith("keyvalue", "raw.txt", 2, bytesOf("// c\nkey \"v\\\"q\" { a { b c } } LibraryFolders { 1 \"/x"));
}

// Whole levels for the level target: the kit's synthetic levels, and one in an old version.
static void levels()
{
    put("level", "arena.map", writeMapFile(gameArenaLevel(), 7));
    put("level", "water.map", writeMapFile(gameWaterLevel(), 7));
    put("level", "ledges.map", writeMapFile(gameLedgeLevel(), 8));
    put("level", "linked_water.map", writeMapFile(gameLinkedWaterLevel(), 9));
    put("level", "tagged.map", writeMapFile(gameTaggedLevel(), 7));
    put("level", "tagged_v6.map", writeMapFile(gameTaggedLevel(), 6));
    put("level", "machinery.map", writeMapFile(gameMachineryLevel(), 7));
    put("level", "slide.map", writeMapFile(gameSlideLevel(12, 5), 7));
    put("level", "world_objects.map", writeMapFile(gameWorldObjectsLevel(), 7));
}

// Movies: a small whole one, and chunks at their edges (sizes the palette ignores, unknown
// types, columns that run off the frame, sound crossing the ring's end, cut-short data).
static void movies()
{
    put("movie", "four_frames.mov", movieFile(4));
    uint8_t pal[768] = {};
    MovieWriter edges;
    edges.palette(pal, -1).chunk(9, 1 << 30).column(319, {{190, std::vector<uint8_t>(40, 3)}}).endFrame();
    edges.column(2000, {{0, {1}}}).sound(std::vector<uint8_t>(21000, 5)).sound(std::vector<uint8_t>(3000, 6));
    edges.endFrame().chunk(3, 0).chunk(2, -4);
    put("movie", "edges.mov", edges.bytes());
    Bytes cut = movieFile(2);
    cut.erase(cut.end() - 300, cut.end());
    put("movie", "cut_short.mov", cut);
}

// The game's palette files (768 bytes of 6-bit values) and lookup files (64 shade rows).
static void gamePalettes()
{
    Bytes pal(768), lookup(64 * 256);
    for (size_t i = 0; i < pal.size(); i++) pal[i] = uint8_t((i * 5) & 63);
    for (size_t i = 0; i < lookup.size(); i++) lookup[i] = uint8_t((i & 255) * (64 - i / 256) / 64);
    putWith("palfx", "fade.pal", 0, pal);
    putWith("palfx", "short.pal", 0, Bytes(pal.begin(), pal.begin() + 500));
    putWith("palfx", "lookup.rmp", 1, lookup);
    putWith("palfx", "short.rmp", 1, Bytes(lookup.begin(), lookup.begin() + 1000));
}

// Save-slot files: a fresh one, one with names and records, and a crafted one.
static void saveSlots()
{
    Bytes fresh(641, 0);
    fresh[640] = 15;
    put("saveslot", "fresh.sav", fresh);
    Bytes named = fresh;
    memcpy(named.data(), "FIRST", 5);
    memcpy(named.data() + 50, "AB", 2);
    for (int slot : {0, 2}) {
        uint8_t *r = named.data() + 125 + 103 * slot;
        r[0] = uint8_t(slot + 1), r[1] = 0x07, r[3] = 2, r[5] = 40, r[7] = 1;
        r[9] = 0x20, r[10] = 3;            // health 800
        r[9 + 24] = 2;                      // one item kind held twice
        r[9 + 34] = 9;                      // pistol ammunition
        r[101] = 3;                         // lives
    }
    put("saveslot", "named.sav", named);
    Bytes crafted = named;
    memset(crafted.data() + 25, 'z', 25);   // a name without its end
    crafted[125 + 103] = 255;               // a level that would end the program
    crafted[125 + 3] = 200;                 // weapon 200
    put("saveslot", "crafted.sav", crafted);
    put("saveslot", "short.sav", Bytes(named.begin(), named.begin() + 300));
    Bytes longer = named;                    // bytes past the layout, kept by every save
    for (int32_t i = 0; i < 700; i++) longer.push_back(uint8_t(i * 13));
    put("saveslot", "longer.sav", longer);
}

// Demos (selector 0): a level-start record and tic records; crafted counts and levels. Input
// records (selector 1): the "VORM" header and raw bytes.
static void demos()
{
    Bytes start(75, 0);
    start[0] = 1, start[1] = 1, start[9] = 0x20, start[10] = 3, start[73] = 3;   // level 1, health 800, 3 lives
    Bytes tics;
    for (int32_t i = 0; i < 4; i++) {
        Bytes t(36, 0);
        t[0] = uint8_t(1 + i % 4), t[4] = 0x40, t[12] = uint8_t(i), t[16] = 0xFF, t[17] = 0xFF, t[18] = 92, t[19] = 0xFF;
        tics.insert(tics.end(), t.begin(), t.end());
    }
    Bytes demo = start;
    demo.insert(demo.end(), tics.begin(), tics.end());
    putWith("demo", "played.vcr", 0, demo);
    Bytes crafted = demo;
    crafted[75] = 0xFF, crafted[76] = 0xFF, crafted[77] = 0xFF, crafted[78] = 0x7F;   // a pending count of 2^31 - 1
    crafted[3] = 200;                                                                  // weapon 200
    putWith("demo", "crafted.vcr", 0, crafted);
    Bytes beyond = demo;
    beyond[0] = 255;
    putWith("demo", "level255.vcr", 0, beyond);
    putWith("demo", "cut.vcr", 0, Bytes(demo.begin(), demo.begin() + 75 + 20));
    Bytes rec = bytesOf("VORM");
    rec.push_back(0xD2), rec.push_back(0x04);
    const Bytes body = noiseBytes(300, 8);
    rec.insert(rec.end(), body.begin(), body.end());
    putWith("demo", "input.rec", 1, rec);
    Bytes foreign = rec;
    foreign[3] = 'X';
    putWith("demo", "foreign.rec", 1, foreign);
}

// Map snapshots: the machinery level's world, an empty world, and two damaged copies.
static void snapshots()
{
    gameTestReset();
    Bytes empty;
    BuildMapSnapshot(&empty);
    put("mapsnapshot", "empty.gam", empty);
    const Bytes map = writeMapFile(gameMachineryLevel(), 7);
    Vec3    pos{};
    int16_t ang = 0, sect = 0;
    if (mapLoadBuffer(map.data(), int32_t(map.size()), nullptr, 0, &pos, &ang, &sect) < 0) return;
    Bytes world;
    BuildMapSnapshot(&world);
    put("mapsnapshot", "machinery.gam", world);
    put("mapsnapshot", "short.gam", Bytes(world.begin(), world.end() - 1));
    // The first sprite of status list 0 also heads list 5.
    Bytes crossed = world;
    const size_t statusHead = world.size() - 8 - 2 * 32768 * 2 - 2 * 1025;
    crossed[statusHead + 10] = crossed[statusHead], crossed[statusHead + 11] = crossed[statusHead + 1];
    put("mapsnapshot", "crossed.gam", crossed);
}

// Full saves: a game on the arena level, the same cut after the world's record, a version the
// game does not read and a map snapshot of the same name.
static void fullSaves()
{
    GameLevelFolder folder;
    gameTestReset();
    RegisterSaveParticipants();
    writeGameLevel(folder.dir(), 1, gameArenaLevel());
    if (LoadLevel(1) != 1) return;
    gameStartPlayer();
    for (int32_t i = 0; i < 3; i++) {
        nPendingMoves = 1;   // raised by the input pump before each tic, as in a game
        runGameTics(1);
    }
    if (!WriteSaveFile()) return;
    std::ifstream in(folder.dir().path() + "/save3.gam", std::ios::binary);
    const Bytes   save((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    put("fullsave", "arena.sav", save);
    std::vector<uint8_t> world;
    SaveBeginWrite(&world);
    saveParticipants->next->Save();
    SaveEndWrite();
    put("fullsave", "world.sav", Bytes(save.begin(), save.begin() + long(6 + world.size())));
    Bytes version(save.begin(), save.begin() + 64);
    version[4] = 0x0E;   // 9998
    put("fullsave", "version.sav", version);
    Bytes snapshot;
    BuildMapSnapshot(&snapshot);
    put("fullsave", "snapshot.gam", snapshot);
}

// Module save records: each record of the machinery level after 120 tics of use, with its
// selector (the order of modulesave_fuzz.cpp's participants).
static void moduleSaves()
{
    SaveParticipant *(*const factories[])(void) = {
        NewWorldObjectsSaver, NewSwitchesSaver, NewMoveSectorSaver, NewLightingSaver, NewRandomSaver,
        NewAnimsSaver,        NewStatusSaver,   NewViewSaver,       NewRegenSaver,    NewPlayerSaver,
        NewWeaponsSaver,      NewBulletsSaver,  NewGrenadesSaver,
    };
    const char *const names[] = {"worldobjects", "switches", "movesector", "lighting", "random",
                                 "anims",        "status",   "view",       "regen",    "player",
                                 "weapons",      "bullets",  "grenades"};
    const fs::path  keep = fs::current_path();
    {
        GameLevelFolder folder;
        gameTestReset();
        writeGameLevel(folder.dir(), 1, gameMachineryLevel());
        if (LoadLevel(1) != 1) return;
        const int16_t door = sectors[1].tag;
        runGameTics(120, [&](int32_t tic) {
            if (tic == 10 && door > 0) runlist_SendMessage(door - 1, kMessageUse | 0);
        });
    }
    fs::current_path(keep);
    for (uint8_t i = 0; i < 13; i++) {
        SaveParticipant     *p = factories[i]();
        std::vector<uint8_t> out;
        SaveBeginWrite(&out);
        p->Save();
        SaveEndWrite();
        putWith("modulesave", std::string(names[i]) + ".rec", i, out);
    }
}

// The creatures' save records over a level with one creature of each kind and a bubble
// machine; each also cut short and with its first count past its pool.
static void creatureSaves()
{
    gameTestReset();
    const Bytes map = writeMapFile(gameCreatureLevel(), 7);
    Vec3    pos{};
    int16_t ang = 0, sect = 0;
    if (mapLoadBuffer(map.data(), int32_t(map.size()), nullptr, 0, &pos, &ang, &sect) < 0) return;
    runlist_Init();
    runlist_InitChannels();
    InitCreatureSetUp();
    InitQueen();
    InitRa();
    InitSnakes();
    InitBubbles();
    BuildAnubis(-1, 1000, 1000, 0, 0, 0, 1);
    BuildSpider(-1, 2000, 1000, 0, 0, 0);
    BuildWasp(-1, 3000, 1000, -8000, 0, 0);
    BuildRat(-1, 4000, 1000, 0, 0, 0);
    BuildMummy(-1, 5000, 1000, 0, 0, 0);
    BuildLion(-1, 6000, 1000, 0, 0, 0);
    BuildFish(-1, 10000, 2000, 4000, 1, 0);
    BuildLavaCreature(-1, 1000, 3000, 0, 0, 0, 5);
    BuildRex(-1, 2000, 3000, 0, 0, 0, 6);
    BuildRoach(0, -1, 3000, 3000, 0, 0, 0);
    BuildScorp(-1, 4000, 3000, 0, 0, 0, 7);
    BuildSet(-1, 5000, 3000, 0, 0, 0, 8);
    BuildQueen(-1, 6000, 3000, 0, 0, 0, 9);
    AddBubbleMachine(InsertGameSprite(0, 0));
    for (int32_t i = 0; i < kCreatureSaveCount; i++) {
        SaveParticipant *p = creatureSaver(kCreatureSaves[i].factory);
        Bytes            record;
        SaveBeginWrite(&record);
        p->Save();
        SaveEndWrite();
        const std::string name = kCreatureSaves[i].name;
        putWith("creaturesaves", name + ".rec", uint8_t(i), record);
        putWith("creaturesaves", name + "-short.rec", uint8_t(i), Bytes(record.begin(), record.end() - 1));
        Bytes over = record;
        over[0] = 0xFF, over[1] = 0x7F;
        putWith("creaturesaves", name + "-over.rec", uint8_t(i), over);
    }
}

// Network datagrams: the selector byte picks the receiving machine (0 head, 1 slave, 2 peer).
static void netPackets()
{
    const std::vector<uint8_t> one{'h', 'i'};
    putWith("netpacket", "empty.bin", 0, netDataDatagram(0, {}, {}));
    putWith("netpacket", "acks.bin", 0, netDataDatagram(2, {0, 3, 9}, {{0, one}}));
    putWith("netpacket", "records.bin", 2,
            netDataDatagram(5, {1}, {{2, noiseBytes(40, 1)}, {0, one}, {1, noiseBytes(200, 2)}}));
    putWith("netpacket", "full.bin", 1, netDataDatagram(0, {}, {{0, noiseBytes(528, 3)}}));
    putWith("netpacket", "hello.bin", 0, netHelloDatagram());
    putWith("netpacket", "welcome.bin", 1, netWelcomeDatagram(2, 3));
}

// Lip-sync files: offsets of a few tics each, a long pause, an odd byte at the end, empty.
static void lipSyncs()
{
    Bytes quick;
    for (int16_t v : {12, 20, 28, 36, -8, 4}) quick.push_back(uint8_t(v)), quick.push_back(uint8_t(uint16_t(v) >> 8));
    put("lipsync", "quick.pup", quick);
    put("lipsync", "pause.pup", Bytes{0x40, 0x01, 0x80, 0x02, 0xFF, 0x7F});
    Bytes odd = quick;
    odd.push_back(7);
    put("lipsync", "odd.pup", odd);
    put("lipsync", "empty.pup", {});
}

// Command lines: arguments separated by zero bytes.
static void commandLines()
{
    const auto line = [](std::initializer_list<const char *> args) {
        Bytes b;
        for (const char *a : args) {
            if (!b.empty()) b.push_back(0);
            b.insert(b.end(), a, a + strlen(a));
        }
        return b;
    };
    put("cmdline", "usual.txt", line({"-j", "data", "-g", "extra", "-quick", "-3", "-nosound", "-cachesize", "65536"}));
    put("cmdline", "net.txt", line({"-network", "-t30", "-h", "alt.def", "-record", "-playback", "-null", "-?"}));
    put("cmdline", "bad.txt", line({"-cachesize", "-1", "-t99999999999", "-100", "-j", "/abs", "-g"}));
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
    gameConfigs();
    palettes();
    controllers();
    maps();
    midi();
    soundFonts();
    texts();
    frames();
    voxelDraws();
    pictures();
    jpegs();
    blockFiles();
    animations();
    sequenceFiles();
    clipMaps();
    json();
    keyValues();
    gameData();
    fileWalks();
    fileWalkSockets();
    fileWalkMakers();
    fileWalkClosed();
    gameDataScans();
    sounds();
    clipMapSeeds();
    levels();
    movies();
    gamePalettes();
    saveSlots();
    demos();
    snapshots();
    fullSaves();
    moduleSaves();
    creatureSaves();
    netPackets();
    lipSyncs();
    commandLines();
    return 0;
}
