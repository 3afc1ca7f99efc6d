// gameconsole.h: the game's side of the console: the callbacks it installs (background,
// clock, showing and hiding) and its own commands.
#pragma once
#include <cstdint>

struct OsdFuncParm;

void    console_ClearBackground(int32_t columns, int32_t rows);
void    console_OnShowChange(int32_t shown);
int32_t GetConsoleClock(void);
int32_t console_Quit(const OsdFuncParm *parm);   // "quit" and "exit"; does not return
