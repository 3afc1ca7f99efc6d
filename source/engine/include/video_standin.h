// video_standin.h: STAND-IN declarations of services that the renderer's frame presentation
// needs from modules still being written: the screenshot writer.
// Names and signatures are those of the real modules; each goes (with its definition in
// video_standin.cpp) as soon as its own module is in, and the callers include its header.
#pragma once
#include <cstdint>

// --- screenshots -------------------------------------------------------------------------
int32_t screenshotSavePng(const char *pattern);   // 0, or -1 when no file could be written
