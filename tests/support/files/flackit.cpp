// flackit.cpp: an in-memory libFLAC encoder for test files.
#include "flackit.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

namespace {

struct Sink {
    std::vector<uint8_t> bytes;
    // pos is the write position. The encoder can seek back to rewrite earlier bytes after
    // finishing.
    size_t pos = 0;
};

FLAC__StreamEncoderWriteStatus writeCb(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                       uint32_t, void *user)
{
    Sink *s = static_cast<Sink *>(user);
    // Grows the buffer only when writing past its end; writes at an earlier pos overwrite in
    // place.
    if (s->pos + bytes > s->bytes.size()) s->bytes.resize(s->pos + bytes);
    memcpy(s->bytes.data() + s->pos, buffer, bytes);
    s->pos += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
FLAC__StreamEncoderSeekStatus seekCb(const FLAC__StreamEncoder *, FLAC__uint64 offset, void *user)
{
    // Seeking only moves pos. The next write fills or extends the buffer from there.
    static_cast<Sink *>(user)->pos = size_t(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}
FLAC__StreamEncoderTellStatus tellCb(const FLAC__StreamEncoder *, FLAC__uint64 *offset, void *user)
{
    *offset = static_cast<Sink *>(user)->pos;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace

std::vector<uint8_t> flacEncode(const FlacLayout &spec, const std::vector<int32_t> &samples)
{
    FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, spec.channels);
    FLAC__stream_encoder_set_bits_per_sample(e, spec.bits);
    FLAC__stream_encoder_set_sample_rate(e, spec.rate);
    FLAC__stream_encoder_set_blocksize(e, spec.blocksize);
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__StreamMetadata *vc = nullptr;
    // A Vorbis comment block is added only when comments are given. The true argument makes
    // libFLAC copy each entry, so the c_str pointers need not outlive the loop.
    if (!spec.comments.empty()) {
        vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        for (const std::string &c : spec.comments) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            entry.length = uint32_t(c.size());
            entry.entry = reinterpret_cast<FLAC__byte *>(const_cast<char *>(c.c_str()));
            FLAC__metadata_object_vorbiscomment_append_comment(vc, entry, true);
        }
        // The encoder keeps the pointer to vc, so vc is deleted only after the encoder.
        FLAC__stream_encoder_set_metadata(e, &vc, 1);
    }
    Sink sink;
    std::vector<uint8_t> out;
    // If init, processing or finishing fails, the result is an empty vector.
    if (FLAC__stream_encoder_init_stream(e, writeCb, seekCb, tellCb, nullptr, &sink) ==
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // Samples are interleaved: frames = samples / channels, and a trailing partial frame is
        // not passed on.
        const uint32_t frames = uint32_t(samples.size() / spec.channels);
        if (FLAC__stream_encoder_process_interleaved(e, samples.data(), frames) && FLAC__stream_encoder_finish(e))
            out = sink.bytes;
    }
    FLAC__stream_encoder_delete(e);
    if (vc) FLAC__metadata_object_delete(vc);
    return out;
}

void flacClaimTotalFrames(std::vector<uint8_t> &file, uint64_t frames)
{
    // Bytes 21 to 25 hold the STREAMINFO total-samples field after the 4-byte "fLaC" marker and
    // the block header. A file shorter than 26 bytes is left untouched.
    if (file.size() < 26) return;
    file[21] = uint8_t((file[21] & 0xF0) | ((frames >> 32) & 0x0F));
    // The 36-bit count puts bits 32 to 35 in byte 21's low nibble and the rest big-endian in bytes
    // 22 to 25. 0x123456789 gives nibble 1, then 23 45 67 89.
    for (size_t i = 0; i < 4; i++) file[22 + i] = uint8_t(frames >> (24 - 8 * i));
}
