// palette_vfs_standin.h: PRIVATE STAND-IN for the game filesystem until it lands on main.
// Same signatures as vfs.h; opens plain files relative to the working folder only.
// Remove this file and its .cpp and include "vfs.h" once the filesystem is merged.
#pragma once
#include <cstdint>

int32_t vfsOpen(const char *name, int32_t searchMode);
int32_t vfsRead(int32_t handle, void *buffer, int32_t count);
int32_t vfsLength(int32_t handle);
int32_t vfsClose(int32_t handle);
