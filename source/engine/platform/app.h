// app.h: the game's main program, which the process entry hands control to.
#pragma once
#include <cstdint>

int32_t app_main(int32_t argc, char **argv);
