// zip.h: the zip reader. One hashed directory of every ZIP (and GRP) container added to it,
// one open member at a time, stored members read directly and deflated ones inflated as a
// stream, and wildcard enumeration across disk folders and containers.
#pragma once
#include <cstdint>
#include <cstdio>

enum { ZIP_WINDOW = 32768, ZIP_STEP = 16384, ZIP_INPUT = 131072, ZIP_MAXNAME = 273, ZIP_MAXJOINED = 305 };

// The directory's per-member record, stored in the directory buffer followed by its name.
// Records refer to each other by byte offset within that buffer. ZIP members keep the sizes
// and flags of their central-directory record (Zip64 fields already applied): a local header
// may defer its sizes to a data descriptor, and then only these are known. A member is read
// only when its local header agrees with the record, and a member read whole only when its
// bytes match the record's CRC-32.
struct ZipDirEntry {
    int32_t  nextInBucket;     // -1 ends
    int32_t  previousMember;   // -1 ends
    int32_t  containerName;    // offset of the container's path record
    int64_t  dataOffset;       // local header (ZIP) or data (GRP)
    int64_t  compressedSize;   // ZIP: from the central directory; GRP: the length
    int64_t  length;           // uncompressed size
    uint16_t flags;            // ZIP: the general-purpose flags of the central record
    uint8_t  kind;             // 1 ZIP member, 0 GRP member
    uint16_t method;           // ZIP: the compression method of the central record
    uint32_t crc;              // ZIP: the CRC-32 of the uncompressed bytes
};
enum { ZIP_DIRENTRY_SIZE = 45 };   // the fields above as stored (packed), before the name

struct VfsPlace;
int32_t zipAddContainer(const char *path);   // 0, or -1 (not opened: remembered as a folder; damaged)
// The same for a container already opened and judged (fileopen.h): its directory is read
// through fd, which is the directory's (kept among the few open ones, or closed); path names
// it. Its members are read through the container opened again by path as the player named it
// (all of it chosen), taken only when it is the same file (device and inode) and unchanged since
// (size and modification time); a zip changed or replaced is said once, with its full path.
int32_t zipAddContainerFrom(int fd, const char *path);
// The same, opened again the way the disk search found it (vfs.h).
int32_t zipAddContainerFound(int fd, const char *path, const VfsPlace &place);
// Closes the few containers kept open (they are opened again when read).
void    zipDropOpenContainers(void);
FILE   *zipOpen(const char *name);           // "|name" is a member; else a plain file, then a member
FILE   *zipOpenMember(const char *name);
int32_t zipRead(void *buffer, int32_t count);   // bytes delivered, 0 at the end, -1 on damaged data
int32_t zipSeek(int32_t offset, int32_t whence);   // clamped to 0..length, -1 with no open member
int32_t zipLength(void);                     // the open member's length, 0 with none
FILE   *zipReaderFile(void);                 // the reader's open file, null with none
void    zipClose(void);                      // closes the reader's file
void    zipReaderAttach(FILE *stream);
void    zipForgetContainers(void);

// Enumeration: disk names as "folder/name" ('/' appended for folders), members as "|name".
// Names that do not fit outSize are passed over.
void    zipFindStart(const char *pattern);
int32_t zipFindNext(char *outName, int32_t outSize);   // 1 and a name, or 0 at the end
int32_t zipWildcardMatch(const char *text, const char *pattern);
