// brightness_standin.h: PRIVATE STAND-IN (see brightness_standin.cpp): fills brightnessTable,
// curve d mapping v to trunc(v^p * 255 / 255^p) with p = 8 / (8 + d).
#pragma once

void paletteInitBrightnessTable(void);
