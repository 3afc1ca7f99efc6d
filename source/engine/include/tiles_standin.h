// tiles_standin.h: STAND-IN declarations of services the tile code needs from modules that
// are still being written (game filesystem, console registration, page size and anonymous mappings). Each goes as soon as its own module is in.
#pragma once
#include <cstddef>
#include <cstdint>

// --- game filesystem (vfs) ---------------------------------------------------
int32_t vfsOpen(const char *name, int32_t searchMode);
int32_t vfsOpenInGameDir(const char *name, int32_t searchMode);
int32_t vfsRead(int32_t handle, void *buffer, int32_t count);
int32_t vfsSeek(int32_t handle, int32_t offset, int32_t whence);
int32_t vfsLength(int32_t handle);
int32_t vfsClose(int32_t handle);
int32_t vfsIsZipHandle(int32_t handle);
int32_t vfsAddSearchPath(const char *folder, int32_t userTag);

// --- console registration ----------------------------------------------------
struct OsdFuncParm {
    int32_t      numparms;
    const char  *name;
    const char **parms;
    const char  *raw;
};
typedef int32_t (*OsdFunction)(const OsdFuncParm *);
int32_t OSD_RegisterFunction(const char *name, const char *help, OsdFunction func);

// --- memory ----------------------------------------------------------------------
int32_t utilGetPageSize(void);

struct UtilMapping { void *address; size_t size; };
UtilMapping utilMapAnonymous(void *hint, size_t size);
int32_t     utilUnmap(void *address, size_t size);

// --- palettes ----------------------------------------------------------------------
extern uint8_t *basePalettes[256];
