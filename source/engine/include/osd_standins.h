// osd_standins.h: PRIVATE STAND-IN for what the console's drawing uses of a module that has
// not reached this branch yet: the engine's sine table, which the prompt's pulsing shade
// reads. Name and type are the engine's. The definition in osd_standins.cpp is deliberately
// not weak: once the engine's tables land, the link fails until this file and its definition
// are deleted and the engine's header is included instead.
#pragma once
#include <cstdint>

extern int16_t sineTable[2048];   // 16384 = 1.0; built by engineInit
