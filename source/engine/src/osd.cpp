// osd.cpp: the drop-down console (a first, least form: text goes to standard output).
#include "osd.h"

#include <cstdio>

void OSD_Puts(const char *text, int32_t)
{
    fputs(text, stdout);
    fflush(stdout);
}

void OSD_PutsNonEmpty(const char *text, int32_t nolog)
{
    if (text && text[0]) OSD_Puts(text, nolog);
}
