// osd_fuzz.cpp: console input. The first byte picks whether the rest is dispatched line by
// line as typed command lines or written to a script and run with exec; cvars of every type
// are registered so assignments are parsed too.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "osd.h"

static int32_t  intValue;
static uint32_t uintValue;
static float    floatValue;
static double   doubleValue;
static int32_t  boolValue;
static char     stringValue[16];
static int32_t  readonlyValue;

static OsdCvar cvars[] = {
    {"fint", "an integer", &intValue, CVAR_INT, -100, 100},
    {"fuint", "an unsigned integer", &uintValue, CVAR_UINT, 0, 1000},
    {"ffloat", "a float", &floatValue, CVAR_FLOAT, -10, 10},
    {"fdouble", "a double", &doubleValue, CVAR_DOUBLE, -10, 10},
    {"fbool", "a boolean", &boolValue, CVAR_BOOL, 0, 1},
    {"fstring", "a string", stringValue, CVAR_STRING, 0, int32_t(sizeof stringValue)},
    {"freadonly", "read only", &readonlyValue, CVAR_INT | CVAR_READONLY, 0, 10},
};

static int32_t fuzzCommand(const OsdFuncParm *parm)
{
    return parm->numparms > 2 ? OSDCMD_SHOWHELP : OSDCMD_OK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);

    OSD_Cleanup();
    OSD_Init();
    OSD_ResizeDisplay(488, 480);
    intValue = 0, uintValue = 0, floatValue = 0, doubleValue = 0, boolValue = 0, readonlyValue = 0;
    strcpy(stringValue, "x");
    for (OsdCvar &c : cvars) OSD_RegisterCvar(&c, nullptr);
    OSD_RegisterFunction("fcmd", "fcmd [a] [b]: a command", fuzzCommand);

    if (mode & 1) {
        fuzz::writeFile("fuzz.cfg", data, size);
        OSD_Exec("fuzz.cfg");
    } else {
        std::string text(reinterpret_cast<const char *>(data), size);
        size_t      at = 0;
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            OSD_Dispatch(text.substr(at, end - at).c_str());
            at = end + 1;
        }
    }
    OSD_DispatchQueued();
    OSD_Cleanup();
    return 0;
}
