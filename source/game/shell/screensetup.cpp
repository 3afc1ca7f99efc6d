// screensetup.cpp: the window settings of the configuration's "Screen Setup" section, read
// by the video layer. The configuration file fills them once it is read.
#include "gamehooks.h"

int32_t maxRefreshFreq;
int32_t windowPosX = -1, windowPosY = -1;
