// osd_standins.cpp: PRIVATE STAND-IN (see osd_standins.h): the sine table as it is before
// engineInit fills it.
#include "osd_standins.h"

int16_t sineTable[2048];
