// osd_file.cpp: the console's reach into the outside world: reading the files that exec and
// fileinfo name (from disk, until scripts come through the game filesystem) and the clock
// that times fileinfo.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "log.h"
#include "osd_local.h"

struct OsdFile {
    FILE   *fp;
    int32_t length;
};

OsdFile *osdFileOpen(const char *path)
{
    FILE *fp = fopen(path, "rb");
    if (!fp) return nullptr;

    // Only plain files: a folder opens on some systems but has no contents to read.
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(fp);
        return nullptr;
    }
    OsdFile *file = static_cast<OsdFile *>(xmalloc(sizeof(OsdFile)));
    file->fp = fp;
    file->length = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
    return file;
}

int32_t osdFileLength(OsdFile *file) { return file->length; }

int32_t osdFileRead(OsdFile *file, void *buf, int32_t len)
{
    if (len <= 0) return 0;
    return int32_t(fread(buf, 1, size_t(len), file->fp));
}

int32_t osdFileRewind(OsdFile *file) { return fseek(file->fp, 0, SEEK_SET) ? -1 : 0; }

void osdFileClose(OsdFile *file)
{
    fclose(file->fp);
    free(file);
}

double osdGetMillisecondsF(void)
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
