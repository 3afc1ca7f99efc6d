// demofile.h: the demo file the command line names: "DATA.VCR" recorded or played back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

extern int16_t bDemoRecording, bDemoPlayback;
extern FILE   *demoRecordFile;
extern int32_t hDemoFile;

// The recording goes into the mod folder when there is one ("/" means none).
std::string DemoRecordPath(const std::string &modFolder);
void        OpenDemoFiles(int32_t record, int32_t playback, const std::string &modFolder);
void        CloseDemoRecordFile(void);
