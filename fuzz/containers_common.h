// containers_common.h: reading everything a mounted container offers through the game
// filesystem's handles, and putting the filesystem back to empty between inputs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filebuf.h"
#include "grp.h"
#include "vfs.h"
#include "zip.h"

namespace fuzz {

// Reads a handle to its end in odd-sized chunks, then seeks about and reads again. Reads are
// capped, so a member that never ends cannot stall the run.
inline uint32_t readHandle(int32_t h)
{
    uint8_t  buf[1031];
    uint32_t sum = 0;
    int32_t  length = vfsLength(h);
    int64_t  total = 0;
    for (int32_t n; total < (int64_t(1) << 22) && (n = vfsRead(h, buf, sizeof buf)) > 0; total += n)
        for (int32_t i = 0; i < n; i++) sum += buf[i];
    const int32_t seeks[][2] = {{0, SEEK_SET}, {length / 2, SEEK_SET}, {-7, SEEK_CUR}, {-3, SEEK_END},
                                {length + 5, SEEK_SET}, {-1, SEEK_SET}, {3, SEEK_CUR}};
    for (const auto &s : seeks) {
        vfsSeek(h, s[0], s[1]);
        vfsTell(h);
        int32_t n = vfsRead(h, buf, 17);
        for (int32_t i = 0; i < n; i++) sum += buf[i];
    }
    // And whole, through the shared reader, whatever the member claims.
    vfsSeek(h, 0, SEEK_SET);
    FileBuffer whole;
    fileReadWhole(h, &whole, 1);
    for (int32_t i = 0; i < whole.length; i += 97) sum += whole.data[i];
    fileBufferFree(&whole);
    return sum;
}

// Closes every handle, unmounts every group and forgets every zip container.
inline void resetFilesystem()
{
    for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
    vfsCloseGroupFiles();
    zipClose();
    zipForgetContainers();
}

}  // namespace fuzz
