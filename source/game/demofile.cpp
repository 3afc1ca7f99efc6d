// demofile.cpp: opening and closing the command line's demo file; the recorder and the
// player read and write it.
#include "demofile.h"

#include "log.h"
#include "vfs.h"

int16_t bDemoRecording, bDemoPlayback;
FILE   *demoRecordFile;
int32_t hDemoFile = -1;

std::string DemoRecordPath(const std::string &modFolder)
{
    // An empty folder, or any that starts with '/', keeps the recording in the current folder: ""
    // gives "DATA.VCR", "mod1" gives "mod1/DATA.VCR".
    if (modFolder.empty() || modFolder[0] == '/') return "DATA.VCR";
    return modFolder + "/DATA.VCR";
}

void OpenDemoFiles(int32_t record, int32_t playback, const std::string &modFolder)
{
    if (record) {
        demoRecordFile = fopen(DemoRecordPath(modFolder).c_str(), "wb+");
        if (demoRecordFile)
            bDemoRecording = 1;
        else
            logPrintf("Can't open demo file DATA.VCR for recording\n");
    }
    if (playback) {
        // Playback looks for DATA.VCR in the game directory through the virtual file system, not
        // at the path the recording uses.
        hDemoFile = vfsOpenInGameDir("DATA.VCR", 0);
        if (hDemoFile < 0)
            logPrintf("Can't open demo file DATA.VCR for playback\n");
        else
            bDemoPlayback = 1;
    }
}

void CloseDemoRecordFile(void)
{
    // With no file open, a second call does nothing.
    if (!demoRecordFile) return;
    fclose(demoRecordFile);
    demoRecordFile = nullptr;
    // Cleared with the file, so the flag never outlives its handle.
    bDemoRecording = 0;
}
