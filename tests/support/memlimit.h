// memlimit.h: bounds how far a test child's address space may still grow, so a load that
// would allocate for a huge claim fails at once instead of taking the machine's memory.
#pragma once
#include <cstdint>

// The limit is what the process maps now plus `bytes`; ends the process with status 4 when it
// cannot be set.
void limitAddressSpaceGrowth(int64_t bytes);
