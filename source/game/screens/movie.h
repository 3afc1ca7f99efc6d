// movie.h: the intro movie: 320 x 200 palette frames decoded chunk by chunk from memory,
// with 8-bit mono sound fed to the mixer from a one-second ring, the sound pacing the picture.
#pragma once
#include <atomic>
#include <cstdint>

#include "servicetable.h"

enum : int32_t {
    kMovieTile       = 764,
    kMovieWidth      = 320,
    kMovieHeight     = 200,
    kMovieRingSize   = 22050,   // one second of sound
    kMovieBlockSize  = 2205,    // a tenth of a second: one frame
    kMovieHeaderSize = 32,
    kMovieCdLength   = 391203456,
    kMovieCdOffset   = 31488576,
    kMovieCdBytes    = 9938599,
};

// The decoder's reader over the in-memory file.
struct MovieByteStream {
    int32_t        size;
    const uint8_t *start, *current, *end;
};
void     movieStreamInit(MovieByteStream *s, const uint8_t *data, int32_t size);
uint8_t  movieStreamRead8(MovieByteStream *s);    // 0 past the end
uint16_t movieStreamRead16(MovieByteStream *s);
uint32_t movieStreamRead32(MovieByteStream *s);
uint64_t movieStreamRead64(MovieByteStream *s);
int32_t  movieStreamPeek(const MovieByteStream *s);               // -1 at the end
void     movieStreamSkip(MovieByteStream *s, int32_t n);          // stops at the end
int32_t  movieStreamReadBytes(MovieByteStream *s, uint8_t *out, int32_t n);   // count read
int32_t  movieStreamRemaining(const MovieByteStream *s);
int32_t  movieStreamPosition(const MovieByteStream *s);

// The sound ring, shared with the audio thread under movieRingLock.
extern uint8_t              MovieSoundRing[kMovieRingSize];
extern int32_t              nMovieRingWrite, nMovieRingRead, nMovieBytesQueued, nMovieBytesPlayed;
extern std::atomic<uint8_t> bMovieBlockTaken;
extern int32_t              movieRingLock;   // an SDL_SpinLock

// 1 when a frame is complete, 0 at the end of the data (or data that cannot be decoded).
// Columns go into the movie tile's pixels when they are resident.
int32_t DecodeMovieChunk(MovieByteStream *s);
// 1 when n bytes of movie data were read from the disc image "game.gog", 0 otherwise.
int32_t ReadMovieFromCdImage(uint8_t *buffer, int32_t n);
// The mixer's demand callback (audio thread): hands out the next 2205-byte block.
void    MovieAudioCallback(const uint8_t **data, uint32_t *frames, void *user);
// Plays the movie; returns when it ends, a key is typed or the window is closed.
void    PlayMovieFile(const char *name);

// What the player reaches outside itself; tests put in their own.
#define MOVIE_SERVICE_ENTRIES(X)                                                                 \
    X(int32_t, handleEvents, (void), kServiceFilled)      /* -1 when the window is to close */       \
    X(int32_t, clock, (void), kServiceFilled)             /* engine ticks */                          \
    X(int32_t, startVoice, (void), kServiceFilled)        /* the streaming voice's handle, <= 0 none */ \
    X(int32_t, stepPaletteFade, (void), kServiceFilled)   /* nonzero while a fade still changes */    \
    X(void, showFrame, (int32_t zoom, int16_t angle), kServiceFilled)   /* draws and presents */
DZ_SERVICE_TABLE(MovieServices, MOVIE_SERVICE_ENTRIES)
extern MovieServices movieServices;
void SetDefaultMovieServices(void);
