// ending.h: the status the process ends with once an ending is under way. An ending (the
// normal quit, a fatal error) may show a box or do a last piece of work before it exits; an
// end forced meanwhile (the display goes away under the box, the exit hook finds it gone)
// ends the process with the status that ending chose, and starts no quit of its own.
#pragma once
#include <cstdint>

// From here on the process is ending with `status`; a later ending replaces it.
void endingBegin(int32_t status);
// The status of the ending under way, or -1 while there is none. Async-signal-safe.
int32_t endingStatus(void);
