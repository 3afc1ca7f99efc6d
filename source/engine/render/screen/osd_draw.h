// osd_draw.h: drawing the console into the frame, once per presented frame.
#pragma once
#include <cstdint>

void OSD_Draw(void);   // slides and draws
// For a game's clear-background callback: blacks out the rows the console covers.
void OSD_FillBackground(int32_t columns, int32_t rows);
