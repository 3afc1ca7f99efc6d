// input.cpp: input devices. Nothing is opened or grabbed yet, so shutting down has
// nothing to release; the event pump and the device start-up arrive with the input work.
#include "input.h"

void inputShutdown(void) {}
