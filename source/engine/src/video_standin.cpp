// video_standin.cpp: STAND-IN definitions for video_standin.h, least forms of modules still
// being written. Delete each part when its real module lands.
#include "video_standin.h"

// --- screenshots: nothing is written -----------------------------------------------------
int32_t screenshotSavePng(const char *) { return -1; }
