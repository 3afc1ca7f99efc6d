// brightness_standin.cpp: PRIVATE STAND-IN for the brightness curves that engine start-up
// builds with its other tables, until that lands on main. Remove this file (and the
// declaration of paletteInitBrightnessTable in brightness_standin.h) then; tests call
// engineBuildTables instead.
#include "brightness_standin.h"

#include <cmath>

#include "palette_output.h"

uint8_t brightnessTable[16 * 256];

void paletteInitBrightnessTable(void)
{
    for (int32_t d = 0; d < 16; d++) {
        const float p = 8.0f / float(8 + d);
        const float s = 255.0f / powf(255.0f, p);
        for (int32_t v = 0; v < 256; v++) brightnessTable[d * 256 + v] = uint8_t(int32_t(powf(float(v), p) * s));
    }
}
