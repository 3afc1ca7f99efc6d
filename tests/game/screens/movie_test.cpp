// movie_test.cpp: the movie decoder's chunks (palette, sound ring, columns, frame ends and
// damaged sizes), the audio side's blocks, the disc-image reader, and whole movies played on
// a fake clock without sound and through the mixer on the test audio driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "audio_seam.h"
#include "capture.h"
#include "fx.h"
#include "input.h"
#include "movie.h"
#include "moviefile.h"
#include "palette.h"
#include "palfx.h"
#include "tempdir.h"
#include "tiles.h"

namespace {

namespace fs = std::filesystem;

// A private current folder, a fresh tile cache and a blank 320 x 200 movie tile.
struct MovieScratch {
    TempDir  dir;
    fs::path saved = fs::current_path();
    MovieScratch()
    {
        fs::current_path(dir.path());
        loadpics("tiles%03i.art", 1 << 20);
        tileCreate(kMovieTile, 320, 200);
        memset(tileData[kMovieTile], 0xEE, 64000);
        nMovieRingWrite = nMovieRingRead = nMovieBytesQueued = nMovieBytesPlayed = 0;
        bMovieBlockTaken = 0;
    }
    ~MovieScratch()
    {
        SetDefaultMovieServices();
        fs::current_path(saved);
    }
    static uint8_t *frame() { return tileData[kMovieTile]; }
};

// Decodes bytes (after the file header) chunk by chunk; the results in order.
std::vector<int32_t> decodeAll(const std::vector<uint8_t> &file, int32_t *endPos = nullptr)
{
    MovieByteStream s;
    movieStreamInit(&s, file.data(), int32_t(file.size()));
    movieStreamSkip(&s, kMovieHeaderSize);
    std::vector<int32_t> results;
    while (int32_t r = DecodeMovieChunk(&s)) results.push_back(r);
    if (endPos) *endPos = movieStreamPosition(&s);
    return results;
}

TEST(Movie, ByteStreamReadsLittleEndianAndStopsAtTheEnd)
{
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    MovieByteStream s;
    movieStreamInit(&s, data, 15);
    EXPECT_EQ(movieStreamRead8(&s), 1);
    EXPECT_EQ(movieStreamRead16(&s), 0x0302);
    EXPECT_EQ(movieStreamRead32(&s), 0x07060504u);
    EXPECT_EQ(movieStreamPeek(&s), 8);
    EXPECT_EQ(movieStreamRemaining(&s), 8);
    EXPECT_EQ(movieStreamRead64(&s), 0x0F0E0D0C0B0A0908ull);
    EXPECT_EQ(movieStreamPeek(&s), -1);
    EXPECT_EQ(movieStreamRead32(&s), 0u);
    movieStreamInit(&s, data, 15);
    movieStreamSkip(&s, 12);
    uint8_t out[8] = {};
    EXPECT_EQ(movieStreamReadBytes(&s, out, 8), 3);
    EXPECT_EQ(out[2], 15);
    EXPECT_EQ(movieStreamPosition(&s), 15);
}

TEST(Movie, PaletteChunkTakes769BytesWhateverItsSize)
{
    MovieScratch m;
    uint8_t pal[768];
    for (int32_t i = 0; i < 768; i++) pal[i] = uint8_t((i * 7) & 63);
    nBackgroundColor = 9;
    MovieWriter w;
    w.palette(pal, 5).chunk(77, 123456).endFrame();
    int32_t end = 0;
    EXPECT_EQ(decodeAll(w.bytes(), &end), std::vector<int32_t>{1});
    EXPECT_EQ(end, 32 + 5 + 769 + 5 + 5);   // the unknown type took only its header
    ASSERT_NE(basePalettes[1], nullptr);
    for (int32_t i = 0; i < 768; i++) ASSERT_EQ(basePalettes[1][i], uint8_t(pal[i] << 2)) << i;
    EXPECT_EQ(m.frame()[0], 9);
    EXPECT_EQ(m.frame()[3], 9);
    EXPECT_EQ(m.frame()[4], 0xEE);

    // Cut short: the movie ends there.
    std::vector<uint8_t> cut = w.bytes();
    cut.resize(32 + 5 + 700);
    EXPECT_TRUE(decodeAll(cut).empty());
}

TEST(Movie, ColumnRunsSkipsAndClipping)
{
    MovieScratch m;
    const struct Case {
        const char *what;
        uint16_t    x;
        std::vector<MovieWriter::Run> runs;
        std::vector<std::pair<int32_t, uint8_t>> want;   // (offset, value)
    } kCases[] = {
        {"two runs", 3, {{2, {1, 2}}, {3, {7}}}, {{601, 0xEE}, {602, 1}, {603, 2}, {604, 0xEE}, {606, 0xEE}, {607, 7}, {608, 0xEE}}},
        {"zero counts keep skipping", 5, {{10, {}}, {5, {}}, {1, {4}}}, {{1015, 0xEE}, {1016, 4}, {1017, 0xEE}}},
        {"into the next column", 7, {{198, {1, 2, 3, 4}}}, {{1598, 1}, {1599, 2}, {1600, 3}, {1601, 4}}},
        {"past the frame's end", 319, {{198, {5, 6, 7, 8}}}, {{63998, 5}, {63999, 6}}},
        {"a column beyond the frame", 400, {{0, {9, 9}}}, {}},
    };
    for (const Case &c : kCases) {
        memset(m.frame(), 0xEE, 64000);
        MovieWriter w;
        w.column(c.x, c.runs).endFrame();
        EXPECT_EQ(decodeAll(w.bytes()), std::vector<int32_t>{1}) << c.what;
        int32_t changed = 0;
        for (int32_t i = 0; i < 64000; i++) changed += m.frame()[i] != 0xEE;
        int32_t wantChanged = 0;
        for (auto [at, v] : c.want) {
            EXPECT_EQ(m.frame()[at], v) << c.what << " at " << at;
            wantChanged += v != 0xEE;
        }
        EXPECT_EQ(changed, wantChanged) << c.what;
    }

    // A size of 0 changes nothing; a run claiming more than its payload copies only what is there.
    memset(m.frame(), 0xEE, 64000);
    MovieWriter w;
    w.chunk(3, 0).endFrame();
    w.chunk(3, 5).w.le16(2).u8(0).u8(50).u8(42);
    w.endFrame();
    EXPECT_EQ(decodeAll(w.bytes()), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(m.frame()[400], 42);
    EXPECT_EQ(m.frame()[401], 0xEE);
}

TEST(Movie, SoundChunksFillTheRingAndWrap)
{
    MovieScratch m;
    std::vector<uint8_t> a(20000, 1), b(4000, 2);
    MovieWriter w;
    w.sound(a).sound(b).endFrame();
    EXPECT_EQ(decodeAll(w.bytes()), std::vector<int32_t>{1});
    EXPECT_EQ(nMovieBytesQueued, 24000);
    EXPECT_EQ(nMovieRingWrite, 24000 - 22050);
    EXPECT_EQ(MovieSoundRing[19999], 1);
    EXPECT_EQ(MovieSoundRing[20000], 2);
    EXPECT_EQ(MovieSoundRing[22049], 2);
    EXPECT_EQ(MovieSoundRing[0], 2);          // the part past the end wrapped
    EXPECT_EQ(MovieSoundRing[1949], 2);
    EXPECT_EQ(MovieSoundRing[1950], 1);

    // More than a second queued and not played: the next chunk is skipped.
    MovieWriter more;
    more.sound(std::vector<uint8_t>(100, 3)).endFrame();
    EXPECT_EQ(decodeAll(more.bytes()), std::vector<int32_t>{1});
    EXPECT_EQ(nMovieBytesQueued, 24000);
    EXPECT_EQ(MovieSoundRing[1950], 1);

    // The audio side takes blocks of 2205 from the read offset and counts them played.
    const uint8_t *data = nullptr;
    uint32_t       frames = 0;
    for (int32_t i = 0; i < 11; i++) MovieAudioCallback(&data, &frames, nullptr);
    EXPECT_EQ(frames, 2205u);
    EXPECT_EQ(nMovieRingRead, 2205);
    EXPECT_EQ(nMovieBytesPlayed, 11 * 2205);
    EXPECT_EQ(bMovieBlockTaken.load(), 1);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[2204], 1);
}

TEST(Movie, DamagedSizesEndTheMovie)
{
    MovieScratch m;
    const struct {
        const char *what;
        uint8_t     type;
        int32_t     size;
    } kCases[] = {{"negative sound", 2, -5}, {"overlong sound", 2, 1000}, {"negative column", 3, -1},
                  {"overlong column", 3, 600}};
    for (const auto &c : kCases) {
        MovieWriter w;
        w.endFrame().chunk(c.type, c.size).w.fill(0, 100);
        w.endFrame();
        EXPECT_EQ(decodeAll(w.bytes()), std::vector<int32_t>{1}) << c.what;
    }
}

// The fake outside world: a clock that moves a tick per event pump, typed keys at a frame.
struct FakeWorld {
    static inline int32_t ticks, pumps, shown, keyAtFrame, quitAtFrame, voice;
    static inline std::vector<std::pair<int32_t, int16_t>> frames;
    static void reset(int32_t voiceHandle)
    {
        ticks = pumps = shown = 0;
        keyAtFrame = quitAtFrame = -1;
        voice = voiceHandle;
        frames.clear();
        movieServices.handleEvents = [] {
            pumps++;
            ticks++;
            return shown == quitAtFrame ? -1 : 0;
        };
        movieServices.clock = [] { return ticks; };
        movieServices.startVoice = [] { return voice; };
        movieServices.stepPaletteFade = nullptr;
        movieServices.showFrame = [](int32_t zoom, int16_t angle) {
            frames.push_back({zoom, angle});
            if (++shown == keyAtFrame) keyCharQueuePut('x');
        };
    }
};

TEST(Movie, PlaysOnTheEngineClockWithoutSound)
{
    MovieScratch m;
    m.dir.write("book.mov", movieFile(40));
    keyFlushChars();
    FakeWorld::reset(-1);
    PlayMovieFile("book.mov");
    // The first frame is decoded before the loop; each later one follows a shown frame.
    ASSERT_EQ(FakeWorld::frames.size(), 40u);
    EXPECT_GE(FakeWorld::ticks, 40 * 12);
    EXPECT_LE(FakeWorld::ticks, 40 * 12 + 13);
    EXPECT_EQ(FakeWorld::frames[0], (std::pair<int32_t, int16_t>{2048, 1552}));
    EXPECT_EQ(FakeWorld::frames[30], (std::pair<int32_t, int16_t>{63488, 2032}));
    EXPECT_EQ(FakeWorld::frames[31], (std::pair<int32_t, int16_t>{65536, 0}));
    EXPECT_EQ(FakeWorld::frames[39], (std::pair<int32_t, int16_t>{65536, 0}));   // full size and upright
    for (int32_t x = 0; x < 40; x++) EXPECT_EQ(m.frame()[x * 200 + 100], x + 1) << x;
    EXPECT_EQ(nMovieBytesQueued, 22050);   // nothing plays the sound: a second is queued, the rest skipped

    // A typed key ends it at the next frame; a window close too; totals start again.
    FakeWorld::reset(-1);
    FakeWorld::keyAtFrame = 3;
    PlayMovieFile("book.mov");
    EXPECT_EQ(FakeWorld::frames.size(), 3u);
    EXPECT_EQ(keyGetChar(), 0);
    EXPECT_LE(nMovieBytesQueued, 5 * 2205);
    FakeWorld::reset(-1);
    FakeWorld::quitAtFrame = 5;
    PlayMovieFile("book.mov");
    EXPECT_EQ(FakeWorld::frames.size(), 5u);
}

TEST(Movie, PaletteFadeStepsOncePerFrameUntilSettled)
{
    MovieScratch m;
    m.dir.write("book.mov", movieFile(12));
    keyFlushChars();
    // A fade that still changes for its first five steps: steps taken by the time of each
    // shown frame, and how many were asked for in all.
    static std::vector<int32_t> stepsAtFrame;
    static int32_t              steps;
    stepsAtFrame.clear();
    steps = 0;
    FakeWorld::reset(-1);
    movieServices.stepPaletteFade = [] { return ++steps <= 5 ? 3 : 0; };
    movieServices.showFrame = [](int32_t, int16_t) { stepsAtFrame.push_back(steps); };
    PlayMovieFile("book.mov");
    // One step before each frame is shown; the sixth reports no change and is the last.
    EXPECT_EQ(stepsAtFrame, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6}));
    EXPECT_EQ(steps, 6);
}

TEST(Movie, MissingOrEmptyMovieShowsNothing)
{
    MovieScratch m;
    FakeWorld::reset(-1);
    m.dir.write("game.gog", std::vector<uint8_t>(1000, 0));   // not a disc image's length
    PlayMovieFile("book.mov");
    m.dir.write("book.mov", std::vector<uint8_t>(20, 0));
    keyCharQueuePut('q');
    PlayMovieFile("book.mov");
    EXPECT_EQ(keyGetChar(), 0);   // the typed character was consumed
    EXPECT_TRUE(FakeWorld::frames.empty());
}

// A sparse disc image of the right length with the movie's first sectors in place.
void writeCdImage(const std::string &path, const std::vector<uint8_t> &movie, bool damaged)
{
    std::ofstream f(path, std::ios::binary);
    f.seekp(kMovieCdOffset);
    for (size_t at = 0; at < movie.size(); at += 2048) {
        uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        if (damaged && at == 2048) sync[5] = 0;
        uint8_t header[4] = {0, 2, 0x13, 1}, ecc[288];
        memset(ecc, 0x5A, sizeof ecc);
        uint8_t user[2048] = {};
        memcpy(user, movie.data() + at, std::min<size_t>(2048, movie.size() - at));
        f.write(reinterpret_cast<char *>(sync), 12).write(reinterpret_cast<char *>(header), 4);
        f.write(reinterpret_cast<char *>(user), 2048).write(reinterpret_cast<char *>(ecc), 288);
    }
    f.close();
    fs::resize_file(path, kMovieCdLength);
}

TEST(Movie, ReadsTheDiscImage)
{
    MovieScratch m;
    std::vector<uint8_t> movie(5000);
    for (size_t i = 0; i < movie.size(); i++) movie[i] = uint8_t(i * 13 + 1);
    writeCdImage(m.dir.file("game.gog"), movie, false);
    std::vector<uint8_t> out(5000);
    EXPECT_EQ(ReadMovieFromCdImage(out.data(), 5000), 1);
    EXPECT_EQ(out, movie);

    writeCdImage(m.dir.file("game.gog"), movie, true);
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(ReadMovieFromCdImage(out.data(), 5000), 0); }), "invalid CD image file\n");
    fs::resize_file(m.dir.file("game.gog"), kMovieCdLength - 1);
    EXPECT_EQ(ReadMovieFromCdImage(out.data(), 5000), 0);
    fs::remove(m.dir.file("game.gog"));
    EXPECT_EQ(ReadMovieFromCdImage(out.data(), 5000), 0);
}

// Through the mixer on the test driver: each block the voice pulls lets one frame through,
// and the sound that comes out is the movie's.
TEST(Movie, SoundPacesThePicture)
{
    MovieScratch m;
    m.dir.write("book.mov", movieFile(12));
    AudioSeamConfig c;
    c.rate = 22050;
    c.channels = 1;
    audioSeamInstall(c);
    ASSERT_EQ(FX_Init(8, 1, 22050, nullptr), 0);
    static std::vector<int16_t> heard;
    heard.clear();
    static int32_t (*startFn)(void);
    SetDefaultMovieServices();
    startFn = movieServices.startVoice;   // the real voice on the mixer
    FakeWorld::reset(0);
    movieServices.startVoice = [] { return FakeWorld::voice = startFn(); };
    movieServices.handleEvents = [] {
        FakeWorld::ticks++;
        const std::vector<int16_t> page = audioSeamPull(256);
        heard.insert(heard.end(), page.begin(), page.end());
        return 0;
    };
    keyFlushChars();
    PlayMovieFile("book.mov");
    EXPECT_GT(FakeWorld::voice, 0);
    EXPECT_EQ(FakeWorld::frames.size(), 12u);
    // The first block out is frame 0's sound (0x80: silence), the second frame 1's.
    int32_t loud = 0;
    for (int16_t s : heard) loud += s != 0;
    EXPECT_GT(loud, 2205 / 2);
    // About one block of sound per frame was pulled.
    EXPECT_GE(int32_t(heard.size()), 11 * 2205);
    EXPECT_LE(int32_t(heard.size()), 14 * 2205 + 4 * 256);
    FX_Shutdown();
    audioSeamRemove();
}

}  // namespace
