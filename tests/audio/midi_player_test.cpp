// The MIDI file player: events per tick against files written by the test kit (and against
// mido's reading of the same files), errors, EMIDI track selection, loops, and hostile songs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <sstream>

#include "audio_cvars.h"
#include "midi_recorder.h"
#include "midifile.h"
#include "shellrun.h"
#include "tempdir.h"

namespace {

// A two-track song with running status, every channel message kind, a system-exclusive
// block and meta events the player skips.
Bytes richSong(std::vector<MidiEvent> *want)
{
    MidiTrackWriter a, b;
    a.tempo(0, 500000).timeSignature(0, 3, 2).program(0, 0, 5).noteOn(0, 0, 60, 100);
    a.raw(10, {62, 90}).raw(0, {64, 80});   // running status: two more note-ons
    a.meta(5, 0x01, {'h', 'i'}).sysex(0, {1, 2, 3, 0xF7});
    a.noteOff(3, 0, 60).raw(0, {0xA0, 62, 33}).raw(2, {0xD0, 44}).raw(0, {0xE0, 0x12, 0x40});
    a.control(4, 0, 10, 30).end(1);
    b.noteOn(7, 3, 40, 127).control(0, 3, 64, 127).noteOff(16, 3, 40, 0).end();
    *want = {
        {0, 0xC, 0, 5, 0},     {0, 0x9, 0, 60, 100},  {7, 0x9, 3, 40, 127},  {7, 0xB, 3, 64, 127},
        {10, 0x9, 0, 62, 90},  {10, 0x9, 0, 64, 80},  {18, 0x8, 0, 60, 64},  {18, 0xA, 0, 62, 33},
        {20, 0xD, 0, 44, 0},   {20, 0xE, 0, 0x12, 0x40}, {23, 0x8, 3, 40, 0}, {24, 0xB, 0, 10, 30},
    };
    return midiFile(1, 96, {a.bytes(), b.bytes()});
}

TEST(MidiPlayer, PlaysEveryTracksEventsAtTheirTicks)
{
    MidiRecorder rec;
    std::vector<MidiEvent> want;
    Bytes song = richSong(&want);
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(40);
    EXPECT_EQ(rec.played(), want);
    EXPECT_FALSE(MIDI_IsActive());   // ended without the loop flag
    EXPECT_TRUE(MIDI_IsLoaded());
    // The tempo reached the driver (120 bpm from 500000 us per beat) with the division.
    ASSERT_FALSE(rec.tempos.empty());
    EXPECT_EQ(rec.tempos.back(), std::make_pair(120, 96));
    // Continuing after the end plays the song again from its start.
    rec.events.clear();
    MIDI_ContinueSong();
    int32_t start = rec.tick + 1;
    rec.run(40);
    auto again = rec.played();
    ASSERT_EQ(again.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(again[i].tick - start, want[i].tick) << i;
}

// mido's reading of the same file: every channel message with its absolute tick, in track
// order, merged by tick the way the player walks the tracks.
std::vector<MidiEvent> readWithMido(const std::string &path, bool *available)
{
    const char *script =
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "rows = []\n"
        "for ti, tr in enumerate(f.tracks):\n"
        "    t = 0\n"
        "    for m in tr:\n"
        "        t += m.time\n"
        "        if m.is_meta or m.type == 'sysex': continue\n"
        "        b = m.bytes()\n"
        "        rows.append((t, ti, b[0] >> 4, b[0] & 15, b[1], b[2] if len(b) > 2 else 0))\n"
        "for r in sorted(rows, key=lambda r: (r[0], r[1])):\n"
        "    print(*[r[0]] + list(r[2:]))\n";
    TempDir dir;
    std::string py = dir.write("read.py", std::string(script));
    // Debian's interpreter, which the python3-mido package installs for.
    std::string cmd = std::string(fileExists("/usr/bin/python3") ? "/usr/bin/python3 " : "python3 ") + py + " " + path + " 2>/dev/null";
    std::vector<MidiEvent> out;
    FILE *p = popen(cmd.c_str(), "r");
    *available = false;
    if (!p) return out;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        MidiEvent e{};
        std::istringstream in(line);
        in >> e.tick >> e.kind >> e.channel >> e.a >> e.b;
        if (e.kind == 0xC || e.kind == 0xD) e.b = 0;
        out.push_back(e);
    }
    *available = pclose(p) == 0;
    return out;
}

TEST(MidiPlayer, AgreesWithMidoOnEveryEvent)
{
    MidiRecorder rec;
    std::vector<MidiEvent> unused;
    // Two files: the rich song and one with long deltas and many tracks.
    MidiTrackWriter t[3];
    for (int i = 0; i < 3; i++) {
        for (int n = 0; n < 12; n++) t[i].noteOn(uint32_t(n * 37 % 200 + i), i, 40 + n, 60 + i).noteOff(uint32_t(300 + n), i, 40 + n);
        t[i].control(129, i, 1, i * 10).raw(0, {uint8_t(0xE0 | i), 0, uint8_t(i * 20)}).end();
    }
    const Bytes files[] = {richSong(&unused), midiFile(1, 480, {t[0].bytes(), t[1].bytes(), t[2].bytes()})};
    for (const Bytes &song : files) {
        TempDir dir;
        std::string path = dir.write("song.mid", song);
        bool avail = false;
        auto want = readWithMido(path, &avail);
        SKIP_WITHOUT(avail, "python3-mido is not installed");
        rec.events.clear();
        rec.tick = -1;
        ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
        rec.run(12000);
        EXPECT_EQ(rec.played(), want);
    }
}

TEST(MidiPlayer, RefusesBadHeadersAndChunks)
{
    MidiTrackWriter t;
    t.noteOn(0, 0, 60, 100).end(10);
    const Bytes good = midiFile(0, 96, {t.bytes()});
    Bytes badSecond = midiFile(1, 96, {t.bytes(), t.bytes()});
    badSecond[14 + 8 + t.bytes().size()] = 'X';
    Bytes notMidi = good;
    notMidi[0] = 'R';
    struct Case { const char *what; Bytes song; int32_t want; };
    const Case kCases[] = {
        {"format 2", midiFile(2, 96, {t.bytes()}), MIDI_UnknownMidiFormat},
        {"no tracks", midiFile(1, 96, {}), MIDI_NoTracks},
        {"second chunk not MTrk", badSecond, MIDI_InvalidTrack},
        {"not MThd", notMidi, MIDI_InvalidMidiFile},
        {"division 0", midiFile(0, 0, {t.bytes()}), MIDI_InvalidDivision},
        {"SMPTE division", midiFile(0, 0xE728, {t.bytes()}), MIDI_InvalidDivision},
        {"header cut", Bytes(good.begin(), good.begin() + 12), MIDI_InvalidMidiFile},
        {"track tag beyond the end", Bytes(good.begin(), good.begin() + 16), MIDI_InvalidTrack},
        {"more tracks claimed than present", [&] { Bytes b = good; b[11] = 200; return b; }(), MIDI_InvalidTrack},
    };
    MidiRecorder rec;
    // A song that plays on while the bad ones are refused.
    ASSERT_EQ(MIDI_PlaySong(good.data(), int32_t(good.size()), 1), MIDI_Ok);
    for (const Case &c : kCases) {
        EXPECT_EQ(MIDI_PlaySong(c.song.data(), int32_t(c.song.size()), 0), c.want) << c.what;
        EXPECT_TRUE(MIDI_IsLoaded()) << c.what;
    }
    EXPECT_EQ(rec.halts, 0);
    // A driver that cannot start leaves nothing loaded.
    rec.startResult = 1;
    EXPECT_EQ(MIDI_PlaySong(good.data(), int32_t(good.size()), 0), MIDI_DriverError);
    EXPECT_FALSE(MIDI_IsLoaded());
    // Without callbacks nothing starts.
    MIDI_SetMidiFuncs(nullptr);
    EXPECT_EQ(MIDI_PlaySong(good.data(), int32_t(good.size()), 0), MIDI_NullMidiModule);
    EXPECT_EQ(MIDI_SetVolume(10), 1);
    EXPECT_EQ(MIDI_GetVolume(), 1);
}

TEST(MidiPlayer, EmidiSelectsTracksAndReplacesProgramAndVolume)
{
    struct Case { const char *what; std::vector<std::pair<int, int>> controls; int emidicard; bool included; };
    const Case kCases[] = {
        {"no selection", {}, -1, true},
        {"other set then ours", {{110, 1}, {110, 7}}, -1, true},
        {"other set only", {{110, 1}}, -1, false},
        {"ours then other", {{110, 7}, {110, 2}}, -1, true},
        {"all sets", {{110, 127}}, -1, true},
        {"excluded after inclusion", {{110, 7}, {111, 7}}, -1, false},
        {"excluded everywhere", {{111, 127}}, -1, false},
        {"exclusion of another set", {{111, 3}}, -1, true},
        {"forced set by cvar", {{110, 3}}, 3, true},
        {"forced set excludes ours", {{110, 7}}, 3, false},
    };
    for (const Case &c : kCases) {
        MidiRecorder rec;
        mus_emidicard = c.emidicard;
        MidiTrackWriter t;
        for (auto [n, v] : c.controls) t.control(0, 2, n, v);
        t.noteOn(1, 2, 50, 90).end(1);
        Bytes song = midiFile(0, 96, {t.bytes()});
        ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
        rec.run(5);
        EXPECT_EQ(rec.played(0x9).size(), c.included ? 1u : 0u) << c.what;
    }
    mus_emidicard = -1;

    // 112 stands for the program and 113 for the volume; the ordinary ones are dropped.
    MidiRecorder rec;
    MidiTrackWriter t;
    t.program(0, 1, 30).control(0, 1, 112, 44).control(0, 1, 7, 100).control(0, 1, 113, 70).end(1);
    MidiTrackWriter plain;
    plain.program(0, 4, 30).control(0, 4, 7, 100).end(1);
    Bytes song = midiFile(1, 96, {t.bytes(), plain.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(3);
    const std::vector<MidiEvent> want = {
        {0, 0xC, 1, 44, 0}, {0, 0xB, 1, 7, 70 * 255 / 255},
        {0, 0xC, 4, 30, 0}, {0, 0xB, 4, 7, 100},
    };
    EXPECT_EQ(rec.played(), want);
}

// Note-on ticks of a track: a note at tick 0, then a loop region.
std::vector<int32_t> noteTicks(const MidiRecorder &rec)
{
    std::vector<int32_t> out;
    for (const MidiEvent &e : rec.played(0x9)) out.push_back(e.tick);
    return out;
}

TEST(MidiPlayer, TrackAndSongLoops)
{
    struct Case { const char *what; int startCtl, startVal, endCtl, endVal; int calls; std::vector<int32_t> want; };
    const Case kCases[] = {
        // Loop start at tick 0; a note at 2; loop end at 10 jumps back.
        {"twice more", 116, 2, 117, 127, 60, {2, 12, 22, 50}},
        {"endless", 116, 0, 117, 127, 45, {2, 12, 22, 32, 42}},
        {"end value not 127", 116, 2, 117, 5, 60, {2, 30}},
        {"song loop once more", 118, 1, 119, 127, 60, {2, 12, 40}},
    };
    for (const Case &c : kCases) {
        MidiRecorder rec;
        MidiTrackWriter t;
        t.control(0, 0, c.startCtl, c.startVal).noteOn(2, 0, 60, 100).noteOff(4, 0, 60);
        t.control(4, 0, c.endCtl, c.endVal).noteOn(20, 0, 70, 100).end(5);
        Bytes song = midiFile(0, 96, {t.bytes()});
        ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
        rec.run(c.calls);
        EXPECT_EQ(noteTicks(rec), c.want) << c.what;
    }
}

TEST(MidiPlayer, SongLoopEndLeavesTracksWithoutALoopStartAlone)
{
    MidiRecorder rec;
    MidiTrackWriter a, b;
    a.control(0, 0, 118, 0).noteOn(2, 0, 60, 100).control(8, 0, 119, 127).end(100);
    b.noteOn(0, 1, 40, 100).noteOn(15, 1, 41, 100).noteOn(15, 1, 42, 100).end(100);
    Bytes song = midiFile(1, 96, {a.bytes(), b.bytes()});
    // Track b gets a loop start from 118 too, taken before its note at tick 0.
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(35);
    std::vector<int32_t> bTicks, aTicks;
    for (const MidiEvent &e : rec.played(0x9)) (e.channel == 1 ? bTicks : aTicks).push_back(e.tick);
    EXPECT_EQ(aTicks, (std::vector<int32_t>{2, 12, 22, 32}));
    // b restarts with a each time and never reaches its later notes.
    EXPECT_EQ(bTicks, (std::vector<int32_t>{0, 10, 20, 30}));

    // A song whose second track never had a loop start (it starts after the 118 event).
    MidiRecorder rec2;
    MidiTrackWriter c, d;
    c.noteOn(0, 0, 60, 100).control(10, 0, 116, 0).control(0, 0, 119, 127).end(1);
    d.noteOn(3, 1, 40, 100).noteOn(10, 1, 41, 100).noteOn(10, 1, 42, 100).end(100);
    // c's 119 tests c's own loop start (set by 116); d has none and goes on untouched.
    Bytes song2 = midiFile(1, 96, {c.bytes(), d.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song2.data(), int32_t(song2.size()), 0), MIDI_Ok);
    rec2.run(30);
    std::vector<int32_t> dTicks;
    for (const MidiEvent &e : rec2.played(0x9))
        if (e.channel == 1) dTicks.push_back(e.tick);
    EXPECT_EQ(dTicks, (std::vector<int32_t>{3, 13, 23}));
}

TEST(MidiPlayer, TimeSignatureTempoAndVolume)
{
    MidiRecorder rec;
    MidiTrackWriter t;
    t.timeSignature(0, 6, 3).tempo(0, 500000).noteOn(100, 0, 1, 1).end(400);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(1);
    MidiSongPosition p = MIDI_GetSongPosition();
    EXPECT_EQ(p.ticksPerBeat, 48);
    EXPECT_EQ(p.beatsPerMeasure, 6);
    EXPECT_EQ(MIDI_GetTicksPerSecond(), 120 * 96 / 60);
    rec.run(48 * 6 + 2);
    p = MIDI_GetSongPosition();
    EXPECT_EQ(p.measure, 2);
    EXPECT_EQ(p.beat, 1);

    struct VolumeCase { int32_t set, stored; };
    for (VolumeCase v : {VolumeCase{300, 255}, {-5, 0}, {128, 128}}) {
        rec.events.clear();
        EXPECT_EQ(MIDI_SetVolume(v.set), 0);
        EXPECT_EQ(MIDI_GetVolume(), v.stored);
        // Without a SetVolume slot each channel's stored volume is re-sent, scaled.
        auto cc = rec.played(0xB);
        ASSERT_EQ(cc.size(), 16u);
        EXPECT_EQ(cc[0].b, 90 * v.stored / 255);
    }
    MidiRecorder withVolume(true);
    MIDI_SetVolume(1000);
    ASSERT_EQ(withVolume.events.size(), 1u);
    EXPECT_EQ(withVolume.events[0], (MidiEvent{-1, 0x100, 0, 255, 0}));
}

TEST(MidiPlayer, PauseSendsNotesOffOnEveryChannel)
{
    MidiRecorder rec;
    MidiTrackWriter t;
    t.noteOn(0, 0, 60, 100).end(1000);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(2);
    rec.events.clear();
    MIDI_PauseSong();
    std::vector<MidiEvent> want;
    for (int c = 0; c < 16; c++)
        for (int n : {64, 66, 123, 120}) want.push_back({1, 0xB, c, n, 0});
    EXPECT_EQ(rec.events, want);
    EXPECT_FALSE(MIDI_IsActive());
    rec.events.clear();
    rec.run(5);
    EXPECT_TRUE(rec.events.empty());
    MIDI_ContinueSong();
    EXPECT_TRUE(MIDI_IsActive());
}

// Runs a song for a number of service calls on another thread; a song that spins inside
// one call fails the test instead of hanging it. endsBy > 0: the song is inactive after that
// many calls and stays so; 0: it still plays after all of them; -1: either.
void playBounded(const Bytes &song, int32_t loop, int32_t calls, int32_t endsBy, const char *what)
{
    MidiRecorder rec;
    int32_t      r = MIDI_PlaySong(song.data(), int32_t(song.size()), loop);
    if (r != MIDI_Ok) return;
    bool activeAtEnd = true;
    auto done = std::async(std::launch::async, [&] {
        const int32_t first = endsBy > 0 ? endsBy : calls;
        rec.run(first);
        activeAtEnd = MIDI_IsActive() != 0;
        rec.run(calls - first);
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        fprintf(stderr, "%s: the player does not return\n", what);
        std::_Exit(1);
    }
    if (endsBy > 0) {
        EXPECT_FALSE(activeAtEnd) << what << ", loop " << loop << ": still plays after " << endsBy << " ticks";
        EXPECT_FALSE(MIDI_IsActive()) << what << ", loop " << loop << ": plays again";
    } else if (endsBy == 0) {
        EXPECT_TRUE(MIDI_IsActive()) << what << ", loop " << loop << ": ended within " << calls << " ticks";
    }
    MidiSongPosition p = MIDI_GetSongPosition();
    EXPECT_GE(p.ticksPerBeat, 1) << what;
    EXPECT_GE(p.beatsPerMeasure, 1) << what;
    EXPECT_GE(MIDI_GetTicksPerSecond(), 1) << what;
    for (const MidiEvent &e : rec.events) {
        EXPECT_LE(e.a, 127) << what;
        EXPECT_LE(e.b, 127) << what;
    }
}

TEST(MidiPlayer, HostileSongsEndOrPlayWithoutSpinning)
{
    struct Row {
        const char *what;
        Bytes       song;
        int32_t     endsBy[2];   // without and with the loop flag, as playBounded reads it
    };
    std::vector<Row> songs;
    {
        MidiTrackWriter t;
        t.meta(0, 0x51, {0, 0, 0}).noteOn(1, 0, 60, 100).end(1);
        songs.push_back({"tempo 0", midiFile(0, 96, {t.bytes()}), {3, 0}});
    }
    {
        MidiTrackWriter t;
        t.meta(0, 0x51, {0x20}).meta(0, 0x58, {4}).noteOn(1, 0, 60, 100).end(1);
        songs.push_back({"short tempo and time signature", midiFile(0, 96, {t.bytes()}), {3, 0}});
    }
    {
        MidiTrackWriter t;
        t.timeSignature(0, 0, 0).timeSignature(0, 0, 200).noteOn(30, 0, 60, 100).end(1);
        songs.push_back({"0/0 and a huge denominator", midiFile(0, 1, {t.bytes()}), {32, 0}});
    }
    {
        MidiTrackWriter t;
        t.control(0, 0, 116, 0).noteOn(0, 0, 60, 100).control(0, 0, 117, 127).end();
        songs.push_back({"zero-length track loop", midiFile(0, 96, {t.bytes()}), {0, 0}});
    }
    {
        MidiTrackWriter t;
        t.control(0, 0, 118, 0).control(0, 0, 119, 127).end();
        songs.push_back({"zero-length song loop", midiFile(0, 96, {t.bytes()}), {0, 0}});
    }
    {
        MidiTrackWriter t;
        t.end();
        songs.push_back({"looping song of no length", midiFile(1, 96, {t.bytes(), t.bytes()}), {1, -1}});
    }
    {
        MidiTrackWriter t;
        t.control(0, 0, 110, 3).end();
        songs.push_back({"every track excluded", midiFile(0, 96, {t.bytes()}), {1, -1}});
    }
    {
        MidiTrackWriter t;
        t.noteOn(0, 0, 60, 100).noteOn(0, 0, 61, 100).noteOn(0, 0, 62, 100);
        Bytes b = midiFile(0, 96, {t.bytes()});
        b[18 + 3] = 0xFF;   // the chunk claims far more than the file holds
        b.resize(b.size() - 2);   // and the last event is cut
        songs.push_back({"truncated chunk", b, {1, -1}});
    }
    {
        MidiTrackWriter t;
        t.noteOn(0, 0, 60, 100);   // no End of Track: the chunk's end ends it
        songs.push_back({"no end of track", midiFile(0, 96, {t.bytes()}), {1, -1}});
    }
    {
        MidiTrackWriter t;
        t.raw(0, {0x90, 0xC8, 0xFF}).raw(0, {0xC0, 0xFF}).raw(0, {0xB0, 0xFE, 0x80});
        t.w.u8(0x81).u8(0x82).u8(0x83).u8(0x84).u8(0x05);   // a 5-byte delta time
        t.w.u8(0x90).u8(60).u8(1);
        t.end();
        // The controller reads as 126, whose extra byte takes the first byte of the delta.
        songs.push_back({"high data bits and a long delta", midiFile(0, 96, {t.bytes()}), {-1, -1}});
    }
    {
        MidiTrackWriter t;
        t.noteOn(0, 0, 60, 100);
        t.w.u8(0x81).u8(0x82).u8(0x83).u8(0x84).u8(0x05);   // no delta has five bytes
        t.w.u8(0x90).u8(60).u8(1);
        songs.push_back({"a 5-byte delta time", midiFile(0, 96, {t.bytes()}), {1, -1}});
    }
    {
        MidiTrackWriter t;
        t.w.u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x7F);   // as the first delta
        t.w.u8(0x90).u8(60).u8(1);
        t.end();
        songs.push_back({"a 5-byte first delta time", midiFile(0, 96, {t.bytes()}), {1, -1}});
    }
    {
        MidiTrackWriter t;
        t.noteOn(0, 0, 60, 100);
        t.w.u8(0xFF).u8(0xFF).u8(0xFF).u8(0x7F);   // the longest delta there is: days
        t.w.u8(0x90).u8(60).u8(1);
        t.end();
        songs.push_back({"the longest 4-byte delta time", midiFile(0, 96, {t.bytes()}), {0, 0}});
    }
    {
        MidiTrackWriter t;
        t.w.u8(0).u8(0xFF).u8(0x01).u8(0x8F).u8(0xFF).u8(0xFF).u8(0x7F);   // meta longer than the chunk
        songs.push_back({"meta past the end", midiFile(0, 96, {t.bytes()}), {1, -1}});
    }
    for (const Row &row : songs)
        for (int32_t loop : {0, 1}) playBounded(row.song, loop, 3000, row.endsBy[loop], row.what);
}

TEST(MidiPlayer, DataBytesAreSevenBit)
{
    MidiRecorder rec;
    MidiTrackWriter t;
    t.raw(0, {0x99, 0xFF, 0x90}).raw(0, {0xC0, 0x85}).end(2);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(3);
    const std::vector<MidiEvent> want = {{0, 0x9, 9, 0x7F, 0x10}, {0, 0xC, 0, 0x05, 0}};
    EXPECT_EQ(rec.played(), want);
}

TEST(MidiPlayer, RestartAndStop)
{
    MidiRecorder rec;
    MidiTrackWriter t;
    t.noteOn(0, 0, 60, 100).end(10);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    rec.run(3);
    MIDI_StopSong();
    EXPECT_FALSE(MIDI_IsLoaded());
    EXPECT_EQ(rec.halts, 1);
    rec.events.clear();
    MIDI_RestartSong();
    EXPECT_TRUE(MIDI_IsLoaded());
    rec.run(1);
    EXPECT_EQ(rec.played(0x9).size(), 1u);
}

}   // namespace
