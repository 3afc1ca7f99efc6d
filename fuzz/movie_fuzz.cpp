// movie_fuzz.cpp: movie files. The input is decoded frame by frame into the movie tile, as
// the player does, with the audio side taking a block after every frame.
#include "fuzz_common.h"
#include "movie.h"
#include "tiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        fuzz::enterScratchFolder();
        loadpics("none%03i.art", 1 << 20);
        return tileCreate(kMovieTile, kMovieWidth, kMovieHeight) != nullptr;
    }();
    if (!started || size > (1u << 20)) return 0;
    nMovieRingWrite = nMovieRingRead = nMovieBytesQueued = nMovieBytesPlayed = 0;
    MovieByteStream s;
    movieStreamInit(&s, data, int32_t(size));
    movieStreamSkip(&s, kMovieHeaderSize);
    const uint8_t *block = nullptr;
    uint32_t       frames = 0;
    for (int32_t f = 0; f < 4096 && DecodeMovieChunk(&s); f++) MovieAudioCallback(&block, &frames, nullptr);
    return 0;
}
