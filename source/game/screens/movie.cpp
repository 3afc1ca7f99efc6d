// movie.cpp: the intro movie player. The file is read whole into memory and decoded one
// frame at a time into the movie tile; its sound goes through a ring to a demand-fed voice,
// and each block the mixer takes lets the picture advance one frame.
#include "movie.h"

#include <SDL_atomic.h>
#include <SDL_timer.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "events.h"
#include "fx.h"
#include "gamecvars.h"
#include "input.h"
#include "multivoc.h"
#include "palette.h"
#include "palette_output.h"
#include "palfx.h"
#include "render_screen.h"
#include "render_text.h"
#include "tiles.h"
#include "timer.h"
#include "log.h"
#include "vfs.h"
#include "video.h"

uint8_t              MovieSoundRing[kMovieRingSize];
int32_t              nMovieRingWrite, nMovieRingRead, nMovieBytesQueued, nMovieBytesPlayed;
std::atomic<uint8_t> bMovieBlockTaken;
int32_t              movieRingLock;

// The block the audio side hands out: copied under the lock so the decoder can go on
// writing the ring while the mixer reads it.
static uint8_t movieBlock[kMovieBlockSize];

// --- the byte stream ----------------------------------------------------------------------

void movieStreamInit(MovieByteStream *s, const uint8_t *data, int32_t size)
{
    s->size = size < 0 ? 0 : size;
    s->start = s->current = data;
    s->end = data + s->size;
}
int32_t movieStreamRemaining(const MovieByteStream *s) { return int32_t(s->end - s->current); }
int32_t movieStreamPosition(const MovieByteStream *s) { return int32_t(s->current - s->start); }
int32_t movieStreamPeek(const MovieByteStream *s) { return s->current < s->end ? *s->current : -1; }

void movieStreamSkip(MovieByteStream *s, int32_t n)
{
    if (n < 0) n = 0;
    s->current += n < movieStreamRemaining(s) ? n : movieStreamRemaining(s);
}

int32_t movieStreamReadBytes(MovieByteStream *s, uint8_t *out, int32_t n)
{
    const int32_t count = n < 0 ? 0 : (n < movieStreamRemaining(s) ? n : movieStreamRemaining(s));
    if (count) memcpy(out, s->current, size_t(count));
    s->current += count;
    return count;
}

// Little-endian reads; bytes past the end read as 0.
static uint64_t readLE(MovieByteStream *s, int32_t bytes)
{
    uint64_t v = 0;
    for (int32_t i = 0; i < bytes; i++) v |= uint64_t(movieStreamRead8(s)) << (8 * i);
    return v;
}
uint8_t movieStreamRead8(MovieByteStream *s) { return s->current < s->end ? *s->current++ : 0; }
uint16_t movieStreamRead16(MovieByteStream *s) { return uint16_t(readLE(s, 2)); }
uint32_t movieStreamRead32(MovieByteStream *s) { return uint32_t(readLE(s, 4)); }
uint64_t movieStreamRead64(MovieByteStream *s) { return readLE(s, 8); }

// --- decoding -----------------------------------------------------------------------------

// The frame: the movie tile's pixels, at most 320 x 200 of them; null when not resident.
static uint8_t *movieFrame(int32_t *bytes)
{
    uint8_t *frame = tileData[kMovieTile];
    const int32_t w = tileSizes[kMovieTile].width, h = tileSizes[kMovieTile].height;
    if (!frame || w <= 0 || h <= 0) { *bytes = 0; return nullptr; }
    // Columns are 200 bytes apart whatever the tile says; never write past its pixels.
    const int64_t have = int64_t(w) * h;
    *bytes = int32_t(have < kMovieWidth * kMovieHeight ? have : kMovieWidth * kMovieHeight);
    return frame;
}

static int32_t decodePalette(MovieByteStream *s)
{
    if (movieStreamRemaining(s) < 769) return 0;
    uint8_t pal[768];
    movieStreamReadBytes(s, pal, 768);
    movieStreamSkip(s, 1);
    for (uint8_t &c : pal) c = uint8_t(c << 2);
    paletteSetBasePal(1, pal);
    videoSetPalette(0, 1, 10);
    int32_t bytes;
    if (uint8_t *frame = movieFrame(&bytes)) memset(frame, uint8_t(nBackgroundColor), size_t(bytes < 4 ? bytes : 4));
    return 1;
}

static void decodeSound(MovieByteStream *s, int32_t size)
{
    const uint8_t *payload = s->current;
    movieStreamSkip(s, size);
    if (nMovieBytesQueued - nMovieBytesPlayed > kMovieRingSize - 1) return;
    // More than the ring holds would only overwrite itself: keep its last second.
    int32_t count = size;
    if (count > kMovieRingSize) {
        payload += count - kMovieRingSize;
        count = kMovieRingSize;
    }
    SDL_AtomicLock(&movieRingLock);
    const int32_t first = count < kMovieRingSize - nMovieRingWrite ? count : kMovieRingSize - nMovieRingWrite;
    memcpy(MovieSoundRing + nMovieRingWrite, payload, size_t(first));
    memcpy(MovieSoundRing, payload + first, size_t(count - first));   // the part past the end wraps
    nMovieBytesQueued += count;
    nMovieRingWrite = (nMovieRingWrite + count) % kMovieRingSize;
    SDL_AtomicUnlock(&movieRingLock);
}

static void decodeColumn(MovieByteStream *s, int32_t size)
{
    MovieByteStream payload;
    movieStreamInit(&payload, s->current, size);
    movieStreamSkip(s, size);
    if (size < 2) return;
    const int32_t x = movieStreamRead16(&payload);
    int32_t bytes;
    uint8_t *frame = movieFrame(&bytes);
    int64_t out = int64_t(x) * kMovieHeight;
    while (movieStreamRemaining(&payload) > 0) {
        out += movieStreamRead8(&payload);
        int32_t count = movieStreamRead8(&payload);
        while (count == 0 && movieStreamRemaining(&payload) > 0) {
            out += movieStreamRead8(&payload);
            count = movieStreamRead8(&payload);
        }
        // The run as far as the payload holds it, written only where it lies in the frame.
        const uint8_t *run = payload.current;
        if (count > movieStreamRemaining(&payload)) count = movieStreamRemaining(&payload);
        movieStreamSkip(&payload, count);
        if (frame && out < bytes) {
            const int64_t n = out + count <= bytes ? count : bytes - out;
            memcpy(frame + out, run, size_t(n));
        }
        out += count;
    }
}

int32_t DecodeMovieChunk(MovieByteStream *s)
{
    while (movieStreamRemaining(s) >= 5) {
        const uint8_t type = movieStreamRead8(s);
        const int32_t size = int32_t(movieStreamRead32(s));
        switch (type) {
        case 1:
            if (!decodePalette(s)) return 0;
            break;
        case 2:
        case 3:
            // A size the file does not hold ends the movie.
            if (size < 0 || size > movieStreamRemaining(s)) return 0;
            if (type == 2) decodeSound(s, size);
            else decodeColumn(s, size);
            break;
        case 4:
            return 1;
        default:
            break;   // no payload
        }
    }
    return 0;
}

// --- sound --------------------------------------------------------------------------------

void MovieAudioCallback(const uint8_t **data, uint32_t *frames, void *)
{
    SDL_AtomicLock(&movieRingLock);
    memcpy(movieBlock, MovieSoundRing + nMovieRingRead, kMovieBlockSize);
    nMovieRingRead = (nMovieRingRead + kMovieBlockSize) % kMovieRingSize;
    nMovieBytesPlayed += kMovieBlockSize;
    bMovieBlockTaken.store(1);
    SDL_AtomicUnlock(&movieRingLock);
    *data = movieBlock;
    *frames = kMovieBlockSize;
}

// --- the disc image -----------------------------------------------------------------------

int32_t ReadMovieFromCdImage(uint8_t *buffer, int32_t n)
{
    static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    const int32_t handle = vfsOpen("game.gog", 0);
    if (handle < 0) return 0;
    int32_t ok = vfsLength(handle) == kMovieCdLength && vfsSeek(handle, kMovieCdOffset, SEEK_SET) == kMovieCdOffset;
    while (ok && n > 0) {
        uint8_t sync[12], header[4];
        if (vfsRead(handle, sync, 12) != 12 || memcmp(sync, kSync, 12) != 0) {
            fputs("invalid CD image file\n", stdout);
            ok = 0;
            break;
        }
        const int32_t part = n < 2048 ? n : 2048;
        ok = vfsRead(handle, header, 4) == 4 && vfsRead(handle, buffer, part) == part;
        if (part == 2048 && ok) vfsSeek(handle, 288, SEEK_CUR);   // error-correction data
        buffer += part;
        n -= part;
    }
    vfsClose(handle);
    return ok;
}

// --- playing ------------------------------------------------------------------------------

static int32_t startMovieVoice(void)
{
    const int32_t v = mus_volume;
    return FX_StartStreamPlayback(MovieAudioCallback, 8, 1, 22050, 0, v, v, v, 0x7FFFFFFF, 65536, uint32_t(-1),
                                  nullptr);
}

static int32_t engineTicks(void) { return timerTickCount; }

static void showMovieFrame(int32_t zoom, int16_t angle)
{
    renderClearViewWindow(colorBlack);
    renderDrawScreenTile(160 << 16, 100 << 16, zoom, angle, kMovieTile, 0, 1, 2, 0, 0, 0, 0, xdim - 1, ydim - 1);
    renderPresentFrame();
}

static const MovieServices kDefaultMovieServices = {handleEvents, engineTicks, startMovieVoice, StepPaletteFade,
                                                    showMovieFrame};
MovieServices movieServices = kDefaultMovieServices;

void SetDefaultMovieServices(void) { movieServices = kDefaultMovieServices; }

static void stopVoice(int32_t voice)
{
    if (voice > 0 && MV_Kill(voice) != 0) FX_ErrorCode = FX_MultiVocError;
}

static void clearKeys(void)
{
    keyFlushChars();
    keyFlushScans();
    memset(keyStatus, 0, sizeof keyStatus);
}

// Waits for the mixer to take a block; without a voice, a tenth of a second on the engine
// clock. 0 when a key was typed or the window is to close.
static int32_t waitForBlock(int32_t voice, int32_t *nextFrame)
{
    for (;;) {
        if (movieServices.handleEvents() < 0 || quitRequested) return 0;
        if (voice > 0) {
            if (bMovieBlockTaken.exchange(0)) return 1;
        } else if (movieServices.clock() - *nextFrame >= 0) {
            *nextFrame += 12;
            return 1;
        }
        if (keyGetChar()) return 0;
        SDL_Delay(1);
    }
}

void PlayMovieFile(const char *name)
{
    if (!tileData[kMovieTile]) tileLoad(kMovieTile);
    uint8_t *buffer = nullptr;
    int32_t  size = 0;
    const int32_t handle = vfsOpenInGameDir(name, 0);
    if (handle >= 0) {
        const int32_t length = vfsLength(handle);
        buffer = length > 0 ? static_cast<uint8_t *>(malloc(size_t(length))) : nullptr;
        size = buffer ? vfsRead(handle, buffer, length) : 0;
        // What arrived is played; a movie cut short by a damaged group file is named with it.
        char damage[320];
        if (buffer && size < length && vfsDescribeDamage(handle, name, damage, sizeof damage))
            logPrintfStderr("%s\n", damage);
        vfsClose(handle);
        if (size < 0) size = 0;
    } else {
        buffer = static_cast<uint8_t *>(malloc(kMovieCdBytes));
        if (!buffer) return;
        if (!ReadMovieFromCdImage(buffer, kMovieCdBytes)) {
            free(buffer);
            return;
        }
        size = kMovieCdBytes;
    }
    if (!buffer) return;

    MovieByteStream stream;
    movieStreamInit(&stream, buffer, size);
    movieStreamSkip(&stream, kMovieHeaderSize);
    SDL_AtomicLock(&movieRingLock);
    nMovieRingWrite = nMovieRingRead = 0;
    nMovieBytesQueued = nMovieBytesPlayed = 0;   // a second showing starts from an empty ring
    SDL_AtomicUnlock(&movieRingLock);
    bMovieBlockTaken.store(0);
    movieRingLock = 0;
    clearKeys();
    videoSetPalette(0, 1, 0);

    if (!DecodeMovieChunk(&stream)) {
        keyGetChar();
        free(buffer);
        return;
    }
    const int32_t voice = movieServices.startVoice();
    int32_t nextFrame = movieServices.clock() + 12;
    int32_t zoom = 0;
    int16_t angle = 1536;
    // A fade under way goes on at one step a frame, so the picture fades in with the movie
    // instead of jumping to full colour on the first frame; once a step changes nothing,
    // no more steps are taken.
    bool fadeSettled = !movieServices.stepPaletteFade;
    for (;;) {
        if (keyGetChar()) {
            stopVoice(voice);
            break;
        }
        if (!waitForBlock(voice, &nextFrame)) {
            stopVoice(voice);
            break;
        }
        if (zoom <= 65535) zoom += 2048;
        if (angle != 0) {   // a quarter turn into place, then it stays upright
            angle = int16_t(angle + 16);
            if (angle >= 2048) angle = 0;
        }
        if (!fadeSettled) fadeSettled = movieServices.stepPaletteFade() == 0;
        movieServices.showFrame(zoom, angle);
        if (!DecodeMovieChunk(&stream)) {
            stopVoice(voice);
            break;
        }
    }
    keyGetChar();
    movieRingLock = 0;
    free(buffer);
}
