// vorbiskit.cpp: libvorbisenc encoding and libvorbisfile decoding for the sound tests.
#include "vorbiskit.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

namespace {

// The page header is followed by its body, which is how a page appears in the stream.
void putPage(std::vector<uint8_t> &out, const ogg_page &pg)
{
    out.insert(out.end(), pg.header, pg.header + pg.header_len);
    out.insert(out.end(), pg.body, pg.body + pg.body_len);
}

// Mem is a read cursor over bytes it doesn't own; it is the data source that libvorbisfile reads
// through the three callbacks below.
struct Mem {
    const std::vector<uint8_t> *bytes;
    size_t pos;
};
// Works like fread: it copies at most the bytes left and returns whole items. For example, with
// 100 bytes left and 4096 asked in items of 1, it copies 100 and returns 100.
size_t memRead(void *ptr, size_t size, size_t n, void *src)
{
    Mem *m = static_cast<Mem *>(src);
    size_t want = size * n, left = m->bytes->size() - m->pos;
    if (want > left) want = left;
    memcpy(ptr, m->bytes->data() + m->pos, want);
    m->pos += want;
    return size ? want / size : 0;
}
int memSeek(void *src, ogg_int64_t off, int whence)
{
    Mem *m = static_cast<Mem *>(src);
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end.
    ogg_int64_t at = whence == SEEK_SET ? off : whence == SEEK_CUR ? ogg_int64_t(m->pos) + off : ogg_int64_t(m->bytes->size()) + off;
    // A target before 0 or past the end fails with -1 and leaves pos unchanged.
    if (at < 0 || at > ogg_int64_t(m->bytes->size())) return -1;
    m->pos = size_t(at);
    return 0;
}
long memTell(void *src) { return long(static_cast<Mem *>(src)->pos); }

}  // namespace

std::vector<uint8_t> vorbisEncode(const VorbisLayout &spec, const std::vector<float> &samples)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // An empty vector is returned when the VBR setup fails.
    if (vorbis_encode_init_vbr(&vi, spec.channels, spec.rate, spec.quality)) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string &c : spec.comments) vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, spec.serial);
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    ogg_page pg;
    while (ogg_stream_flush(&os, &pg)) putPage(out, pg);

    // A trailing partial frame is dropped; for example, 5 samples in stereo give 2 frames.
    const size_t frames = samples.size() / size_t(spec.channels);
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        const size_t n = frames - done < 1024 ? frames - done : 1024;
        if (n == 0) {
            // Writing 0 frames tells the encoder the input has ended, so it emits its last packets
            // and an end-of-stream page.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float **buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t f = 0; f < n; f++)
                for (int c = 0; c < spec.channels; c++) buf[c][f] = samples[(done + f) * size_t(spec.channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // A page per packet batch unless ordinary pages are asked for.
                while (spec.fullPages ? ogg_stream_pageout(&os, &pg) : ogg_stream_flush(&os, &pg)) {
                    putPage(out, pg);
                    if (ogg_page_eos(&pg)) eos = true;
                }
            }
        }
        // Once the input has ended, whatever is still buffered is flushed and the loop stops even
        // if no page carried the end-of-stream flag.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &pg)) {
                putPage(out, pg);
                if (ogg_page_eos(&pg)) eos = true;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// An empty result means the file couldn't be opened. ov_read asks for little-endian (0), 16-bit
// (2), signed (1) samples, and bs gives the logical stream that each read came from.
VorbisDecoded vorbisDecode(const std::vector<uint8_t> &file)
{
    VorbisDecoded d;
    Mem m{&file, 0};
    OggVorbis_File vf;
    const ov_callbacks io = {memRead, memSeek, nullptr, memTell};
    if (ov_open_callbacks(&m, &vf, nullptr, 0, io) < 0) return d;
    char buf[4096];
    for (;;) {
        int bs = 0;
        const long r = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs);
        // A hole is skipped; 0 (end) or any other error ends the decode.
        if (r == OV_HOLE) continue;
        if (r <= 0) break;
        const vorbis_info *vi = ov_info(&vf, bs);
        const size_t n = size_t(r) / 2;
        const int16_t *s = reinterpret_cast<const int16_t *>(buf);
        d.samples.insert(d.samples.end(), s, s + n);
        // Channels and rate are recorded once per frame from the current stream's info, so a
        // chained file shows where the layout changes.
        for (size_t f = 0; f < n / size_t(vi->channels); f++) {
            d.channels.push_back(vi->channels);
            d.rates.push_back(int32_t(vi->rate));
        }
    }
    ov_clear(&vf);
    return d;
}

std::vector<uint8_t> vorbisWithChannels(std::vector<uint8_t> file, uint8_t channels)
{
    // 58 bytes is the 27-byte page header, one lacing byte and the 30-byte identification packet.
    // Shorter files, or a first page longer than the file, come back unchanged.
    if (file.size() < 58) return file;
    const size_t segments = file[26], body = 27 + segments;
    size_t pageLen = body;
    for (size_t i = 0; i < segments; i++) pageLen += file[27 + i];
    if (pageLen > file.size()) return file;
    file[body + 11] = channels;   // "\x01vorbis", version (4 bytes), channels
    // The CRC is computed with its own field zeroed, then stored little-endian.
    for (int i = 22; i < 26; i++) file[size_t(i)] = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < pageLen; i++) {
        crc ^= uint32_t(file[i]) << 24;
        for (int b = 0; b < 8; b++) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; i++) file[22 + size_t(i)] = uint8_t(crc >> (8 * i));
    return file;
}
