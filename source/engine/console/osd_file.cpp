// osd_file.cpp: the console's reach into the outside world: reading the files that exec and
// fileinfo name (through the game filesystem) and the clock that times fileinfo.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filebuf.h"
#include "log.h"
#include "osd_local.h"
#include "vfs.h"

struct OsdFile {
    int32_t handle;
};

// Scripts and fileinfo go through the game filesystem, disk first. The game filesystem refuses
// names that climb out of its folders and containers; a path the user typed is the user's
// own, so one that names a file outright is opened as given.
OsdFile *osdFileOpen(const char *path, int32_t rule, int32_t *isFolder)
{
    if (isFolder) *isFolder = 0;
    int32_t handle = vfsOpenUserNameFor(path, rule, OSD_ScriptMaker());
    if (handle < 0) return nullptr;
    if (vfsIsFolderHandle(handle)) {
        if (isFolder) *isFolder = 1;
        vfsClose(handle);
        return nullptr;
    }
    OsdFile *file = static_cast<OsdFile *>(xmalloc(sizeof(OsdFile)));
    file->handle = handle;
    return file;
}

FileMaker osdFileWriter(OsdFile *file, const char *asked)
{
    char          where[4096];
    int32_t       member = 0;
    const int64_t owner  = vfsHandleOwner(file->handle, where, sizeof where, &member);
    FileMaker     writer;
    // Unknown is taken as another's: what it names is then read only when root's and everyone's.
    writer.uid    = owner >= 0 ? owner : FILE_LINK_MAKERS;
    writer.script = member ? std::string(asked) + " in " + where : std::string(where);
    return writer;
}

int32_t osdFileLength(OsdFile *file) { return vfsLength(file->handle); }

int32_t osdFileRead(OsdFile *file, void *buf, int32_t len)
{
    if (len <= 0) return 0;
    return vfsRead(file->handle, buf, len);
}

int32_t osdFileReadWhole(OsdFile *file, FileBuffer *out) { return fileReadWhole(file->handle, out, 1); }

int32_t osdFileRewind(OsdFile *file) { return vfsSeek(file->handle, 0, SEEK_SET) < 0 ? -1 : 0; }

void osdFileClose(OsdFile *file)
{
    vfsClose(file->handle);
    free(file);
}

double osdGetMillisecondsF(void)
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
