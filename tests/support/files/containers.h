// containers.h: writers of small synthetic container files (GRP, SSI, ZIP) and of member
// data, for the filesystem tests. They are written from the file layouts alone and share
// nothing with the readers.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct ContainerMember {
    std::string name;
    Bytes       data;
    int32_t     nameLength = -1;   // SSI only: the stored name length byte (-1: the name's own)
};

Bytes bytesOf(const std::string &text);
// Deterministic data: noise does not compress, text compresses well.
Bytes noiseBytes(size_t n, uint32_t seed);
Bytes textBytes(size_t n, uint32_t seed);
Bytes truncated(Bytes b, size_t n);
// Raw deflate (no zlib header), as ZIP members hold it.
Bytes rawDeflate(const Bytes &data, int level = 6);

// GRP: 12-byte magic, count, 16-byte directory entries (12 name bytes, size), then the data.
// A GRP is itself a member's data for nested files. Field offsets for tests that damage them:
enum { GRP_COUNT_AT = 12 };
inline size_t grpSizeAt(size_t entry) { return 16 + 16 * entry + 12; }
Bytes grpFile(const std::vector<ContainerMember> &members);

// SSI version 1 or 2: header, 121-byte directory entries, then the data.
struct SsiHeader {
    int32_t                    version = 1;
    std::string                title = "Synthetic";
    int32_t                    titleLength = -1;      // -1: the title's own
    std::string                second = "v2";         // version 2 only (at most 11)
    std::array<std::string, 3> texts = {"one", "two", "three"};
    std::array<int32_t, 3>     textLengths = {-1, -1, -1};
};
Bytes ssiFile(const std::vector<ContainerMember> &members, const SsiHeader &header = {});
inline size_t ssiDataStart(int32_t version, size_t count) { return (version == 1 ? 254 : 267) + 121 * count; }

// How a ZIP member is written, as streaming and large-file writers do it: sizes deferred to a
// data descriptor after the data (with or without its signature), Zip64 extra fields in the
// local and central headers (their 32-bit fields saturated).
struct ZipStyle {
    bool descriptor = false;
    bool descriptorSignature = true;
    bool zip64Local = false;
    bool zip64Central = false;
};

// ZIP: local headers and data, the central directory, the end record and an optional comment.
class ZipWriter {
public:
    ZipWriter &stored(const std::string &name, const Bytes &data);
    ZipWriter &deflated(const std::string &name, const Bytes &data, int level = 6);
    ZipWriter &folder(const std::string &name);   // a name ending in '/'
    // Any compressed bytes under any method, for damaged members.
    ZipWriter &raw(const std::string &name, uint16_t method, const Bytes &compressed, uint32_t length, uint32_t crc = 0);
    ZipWriter &comment(const std::string &text);
    ZipWriter &with(const ZipStyle &style);   // the style of the member added last
    // The Zip64 end record and its locator before an end record whose fields are saturated.
    ZipWriter &zip64End(bool on = true);
    Bytes      finish() const;

    struct Layout {
        size_t localAt, dataAt, centralAt;
    };
    // Where each member's records landed in the last finish() (in the order added).
    const std::vector<Layout> &layout() const { return layout_; }

private:
    struct Member {
        std::string name;
        uint16_t    method;
        Bytes       compressed;
        uint32_t    length, crc;
        ZipStyle    style;
    };
    std::vector<Member>         members_;
    std::string                 comment_;
    bool                        zip64End_ = false;
    mutable std::vector<Layout> layout_;
};
enum { ZIP_END_SIZE = 22, ZIP_END_COUNT_AT = 10, ZIP_END_CDOFFSET_AT = 16 };
