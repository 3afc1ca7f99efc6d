// osd.h: the drop-down console (a first, least form: text goes to standard output).
#pragma once
#include <cstdint>

void OSD_Puts(const char *text, int32_t nolog);
void OSD_PutsNonEmpty(const char *text, int32_t nolog);
