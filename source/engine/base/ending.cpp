// ending.cpp: see ending.h.
#include "ending.h"

#include <csignal>

// A volatile sig_atomic_t, so signal handlers may read it; -1 until endingBegin runs.
static volatile sig_atomic_t status = -1;

void    endingBegin(int32_t next) { status = next; }
int32_t endingStatus(void) { return int32_t(status); }
