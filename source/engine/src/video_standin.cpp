// video_standin.cpp: STAND-IN definitions for video_standin.h, least forms of modules still
// being written. Delete each part when its real module lands.
#include "video_standin.h"

// --- console drawing: the console is not drawn over the frame yet ------------------------
void OSD_Draw(void) {}

// --- screenshots: nothing is written -----------------------------------------------------
int32_t screenshotSavePng(const char *) { return -1; }
