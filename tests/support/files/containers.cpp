// containers.cpp: synthetic GRP, SSI and ZIP files for the filesystem tests.
#include "containers.h"

#include <stdexcept>
#include <zlib.h>

#include "bytes.h"

Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes noiseBytes(size_t n, uint32_t seed)
{
    Bytes b(n);
    // Xorshift generator. XOR-ing a 32-bit seed into this constant can never clear its upper half,
    // so the state is never zero. Each output byte is bits 24 to 31 of the state.
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b[i] = uint8_t(x >> 24);
    }
    return b;
}

Bytes textBytes(size_t n, uint32_t seed)
{
    static const char *const words[] = {"sector ", "wall ", "sprite ", "tile ", "palette ", "shade ",
                                        "ceiling ", "floor ", "portal ", "\n"};
    Bytes    b;
    // A linear congruential step picks one of the ten words from bits 16 and up. The last word is
    // cut short so the result is exactly n bytes.
    uint32_t x = seed * 2654435761u + 1;
    while (b.size() < n) {
        x = x * 1103515245u + 12345u;
        for (const char *w = words[(x >> 16) % 10]; *w && b.size() < n; w++) b.push_back(uint8_t(*w));
    }
    return b;
}

Bytes truncated(Bytes b, size_t n)
{
    // Only shortens: an n at or beyond the size returns the bytes unchanged.
    if (n < b.size()) b.resize(n);
    return b;
}

Bytes rawDeflate(const Bytes &data, int level)
{
    // Negative window bits ask zlib for raw deflate with no header or trailer.
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The buffer is sized from deflateBound, so one Z_FINISH call is expected to end the stream;
    // any other result throws.
    Bytes out(deflateBound(&s, uLong(data.size())) + 16);
    s.next_in = const_cast<Bytef *>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes grpFile(const std::vector<ContainerMember> &members)
{
    ByteWriter w;
    // The directory lists members in order, and their data follows in the same order. Names are
    // zero-padded or cut to 12 bytes.
    w.str("Quennadrovix").le32(uint32_t(members.size()));
    for (const ContainerMember &m : members) w.fixedStr(m.name, 12).le32(uint32_t(m.data.size()));
    for (const ContainerMember &m : members) w.bytes(m.data.data(), m.data.size());
    return w.data;
}

static void ssiText(ByteWriter &w, const std::string &text, int32_t length, size_t field)
{
    // A length byte, taken from the text unless a length is forced, followed by the text
    // zero-padded or cut to the field width.
    w.u8(uint8_t(length < 0 ? text.size() : size_t(length))).fixedStr(text, field);
}

Bytes ssiFile(const std::vector<ContainerMember> &members, const SsiHeader &h)
{
    ByteWriter w;
    w.le32(uint32_t(h.version)).le32(uint32_t(members.size()));
    ssiText(w, h.title, h.titleLength, 32);
    // Version 1's header is 4 + 4 + 33 + 3 * 71 = 254 bytes; version 2's extra field adds 13,
    // making 267. Both match ssiDataStart.
    if (h.version == 2) ssiText(w, h.second, -1, 12);
    for (int i = 0; i < 3; i++) ssiText(w, h.texts[i], h.textLengths[i], 70);
    for (const ContainerMember &m : members) {
        w.u8(uint8_t(m.nameLength < 0 ? m.name.size() : size_t(m.nameLength)));
        // Each entry is 1 + 12 + 4 + 104 = 121 bytes.
        w.fixedStr(m.name, 12).le32(uint32_t(m.data.size())).fill(0, 104);
    }
    for (const ContainerMember &m : members) w.bytes(m.data.data(), m.data.size());
    return w.data;
}

static uint32_t crcOf(const Bytes &data) { return uint32_t(crc32(0, data.data(), uInt(data.size()))); }

ZipWriter &ZipWriter::stored(const std::string &name, const Bytes &data)
{
    // Method 0: the stored bytes are the data itself.
    members_.push_back({name, 0, data, uint32_t(data.size()), crcOf(data), {}});
    return *this;
}

ZipWriter &ZipWriter::deflated(const std::string &name, const Bytes &data, int level)
{
    // Method 8 holds raw deflate, while the CRC and length describe the uncompressed data.
    members_.push_back({name, 8, rawDeflate(data, level), uint32_t(data.size()), crcOf(data), {}});
    return *this;
}

ZipWriter &ZipWriter::folder(const std::string &name)
{
    // A folder is a member whose name ends in '/' and that holds no data.
    members_.push_back({name.back() == '/' ? name : name + "/", 0, {}, 0, 0, {}});
    return *this;
}

ZipWriter &ZipWriter::raw(const std::string &name, uint16_t method, const Bytes &compressed, uint32_t length,
                          uint32_t crc)
{
    members_.push_back({name, method, compressed, length, crc, {}});
    return *this;
}

ZipWriter &ZipWriter::comment(const std::string &text)
{
    comment_ = text;
    return *this;
}

ZipWriter &ZipWriter::with(const ZipStyle &style)
{
    // Applies only to the member added last; with no members it does nothing.
    if (!members_.empty()) members_.back().style = style;
    return *this;
}

ZipWriter &ZipWriter::zip64End(bool on)
{
    zip64End_ = on;
    return *this;
}

Bytes ZipWriter::finish() const
{
    constexpr uint32_t saturated = 0xFFFFFFFFu;
    ByteWriter w;
    // layout_ is mutable so that the const finish can record offsets; every call starts it afresh.
    layout_.assign(members_.size(), {});
    for (size_t i = 0; i < members_.size(); i++) {
        const Member   &m = members_[i];
        const ZipStyle &st = m.style;
        const uint32_t  csize = uint32_t(m.compressed.size());
        layout_[i].localAt = w.size();
        // Local header: version needed (45 under Zip64, else 20), flag bit 3 when sizes follow in
        // a descriptor, method, then a fixed time of 0 and date of 0x21.
        w.le32(0x04034b50).le16(st.zip64Local ? 45 : 20).le16(st.descriptor ? 0x08 : 0).le16(m.method);
        w.le16(0).le16(0x21);
        // A streaming writer knows nothing before the data: zeros (saturated when Zip64).
        if (st.zip64Local)
            w.le32(st.descriptor ? 0 : m.crc).le32(saturated).le32(saturated);
        else if (st.descriptor)
            w.le32(0).le32(0).le32(0);
        else
            w.le32(m.crc).le32(csize).le32(m.length);
        // The Zip64 local extra is 20 bytes: a 4-byte field header and two 8-byte sizes.
        w.le16(uint16_t(m.name.size())).le16(st.zip64Local ? 20 : 0).str(m.name);
        if (st.zip64Local) {
            w.le16(0x0001).le16(16);
            // The uncompressed size precedes the compressed size. Both are zero when a descriptor
            // follows.
            w.le64(st.descriptor ? 0 : m.length).le64(st.descriptor ? 0 : csize);
        }
        layout_[i].dataAt = w.size();
        w.bytes(m.compressed.data(), m.compressed.size());
        // Descriptor: an optional signature, the CRC, then the compressed and uncompressed sizes
        // in 8 bytes each under Zip64, otherwise 4.
        if (st.descriptor) {
            if (st.descriptorSignature) w.le32(0x08074b50);
            w.le32(m.crc);
            if (st.zip64Local)
                w.le64(csize).le64(m.length);
            else
                w.le32(csize).le32(m.length);
        }
    }
    const size_t cd = w.size();
    for (size_t i = 0; i < members_.size(); i++) {
        const Member   &m = members_[i];
        const ZipStyle &st = m.style;
        const bool      isFolder = !m.name.empty() && m.name.back() == '/';
        layout_[i].centralAt = w.size();
        w.le32(0x02014b50).le16(st.zip64Central ? 45 : 20).le16(st.zip64Central ? 45 : 20);
        w.le16(st.descriptor ? 0x08 : 0).le16(m.method).le16(0).le16(0x21).le32(m.crc);
        // Saturated 32-bit sizes point readers to the Zip64 extra field written after the name.
        if (st.zip64Central)
            w.le32(saturated).le32(saturated);
        else
            w.le32(uint32_t(m.compressed.size())).le32(m.length);
        // The central Zip64 extra is 28 bytes: a 4-byte field header and three 8-byte values.
        w.le16(uint16_t(m.name.size())).le16(st.zip64Central ? 28 : 0).le16(0).le16(0).le16(0);
        // External attribute 0x10 marks folders. The local header offset is saturated when Zip64
        // carries it.
        w.le32(isFolder ? 0x10 : 0).le32(st.zip64Central ? saturated : uint32_t(layout_[i].localAt)).str(m.name);
        if (st.zip64Central) {
            w.le16(0x0001).le16(24).le64(m.length).le64(m.compressed.size()).le64(layout_[i].localAt);
        }
    }
    const size_t cdSize = w.size() - cd;
    uint16_t     count = uint16_t(members_.size());
    uint32_t     size32 = uint32_t(cdSize), at32 = uint32_t(cd);
    if (zip64End_) {
        const size_t end64 = w.size();
        // The 44 counts the bytes after the size field: two versions, two disk numbers, two
        // counts, the directory size and its offset.
        w.le32(0x06064b50).le64(44).le16(45).le16(45).le32(0).le32(0);
        w.le64(members_.size()).le64(members_.size()).le64(cdSize).le64(cd);
        // Locator: disk 0, the offset of the Zip64 end record, and one disk in total.
        w.le32(0x07064b50).le32(0).le64(end64).le32(1);
        // The saturated fields in the classic end record send readers to the Zip64 record.
        count = 0xFFFF;
        size32 = at32 = saturated;
    }
    w.le32(0x06054b50).le16(0).le16(0).le16(count).le16(count);
    // The comment length is 16 bits and the comment ends the file.
    w.le32(size32).le32(at32).le16(uint16_t(comment_.size())).str(comment_);
    return w.data;
}
