// startup.cpp: the video-mode fall-back walk and the fatal endings of start-up. Each ending
// has its own exit status, so scripts can tell a missing data folder from a broken file.
#include "startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "descriptors.h"
#include "ending.h"
#include "grp.h"
#include "log.h"
#include "sdlayer.h"

static constexpr size_t kShownProblems = 6;   // lines of refused files in the message

static int32_t walk(VideoSettings *cfg, const VideoMode *modes, int32_t count, int32_t first, int32_t bpp,
                    SetModeFunction setMode)
{
    for (int32_t i = first; i < count; i++) {
        if (!setMode(0, modes[i].width, modes[i].height, bpp)) {
            // What was set is a window: kept so, the next start opens it at once instead of
            // failing full screen first.
            *cfg = {0, modes[i].width, modes[i].height, bpp};
            return 0;
        }
        logPrintf("Failure setting video mode %dx%dx%d windowed! Trying next mode...\n", modes[i].width,
                  modes[i].height, bpp);
    }
    return -1;
}

// The last way out, so that no start ends for the shape of the desktop: a window that fits it.
static int32_t desktopWindow(VideoSettings *cfg, int32_t desktopWidth, int32_t desktopHeight,
                             SetModeFunction setMode)
{
    const int32_t width  = desktopWidth > 0 ? std::min(cfg->width, desktopWidth) : cfg->width;
    const int32_t height = desktopHeight > 0 ? std::min(cfg->height, desktopHeight) : cfg->height;
    const int32_t depths[2] = {cfg->bpp, 8};
    for (int32_t i = 0; i < (cfg->bpp != 8 ? 2 : 1); i++) {
        const int32_t bpp = depths[i];
        // The configured window itself was the first attempt already.
        if (!cfg->fullscreen && width == cfg->width && height == cfg->height && bpp == cfg->bpp) continue;
        if (!setMode(0, width, height, bpp)) {
            *cfg = {0, width, height, bpp};
            return 0;
        }
        logPrintf("Failure setting video mode %dx%dx%d windowed! Trying next mode...\n", width, height, bpp);
    }
    return -1;
}

int32_t SetModeWithFallback(VideoSettings *cfg, const VideoMode *modes, int32_t count, int32_t desktopWidth,
                            int32_t desktopHeight, SetModeFunction setMode)
{
    if (!setMode(cfg->fullscreen, cfg->width, cfg->height, cfg->bpp)) return 0;
    logPrintf("Failure setting video mode %dx%dx%d %s! Trying next mode...\n", cfg->width, cfg->height, cfg->bpp,
              cfg->fullscreen ? "fullscreen" : "windowed");
    if (count > 0) {
        int32_t first = 0;
        for (int32_t i = 0; i < count; i++) {
            if (modes[i].width == cfg->width && modes[i].height == cfg->height) {
                first = i;
                break;
            }
        }
        if (!walk(cfg, modes, count, first, cfg->bpp, setMode)) return 0;
        if (cfg->bpp != 8 && !walk(cfg, modes, count, first, 8, setMode)) return 0;
    }
    return desktopWindow(cfg, desktopWidth, desktopHeight, setMode);
}

const char *NoGameDataMessage(const char *dataFolder, const std::vector<std::string> &problems)
{
    static std::string text;
    if (problems.empty()) {
        text = "No game data was found.\n\n";
    } else {
        // Files were there: say which and why each was refused, a few lines at most.
        text = "No usable game data was found. These files could not be used:\n";
        const size_t shown = problems.size() <= kShownProblems ? problems.size() : kShownProblems - 1;
        for (size_t i = 0; i < shown; i++) text += "  " + problems[i] + "\n";
        if (shown < problems.size())
            text += "  and " + std::to_string(problems.size() - shown) + " more (see the log)\n";
        text += "\n";
    }
    // Data that was there but could not be opened for want of descriptors is no missing data:
    // advice on where to put it would send the player the wrong way.
    const std::string ranOut = std::string(": ") + vfsGroupNoDescriptors;
    if (std::any_of(problems.begin(), problems.end(), [&](const std::string &p) {
            return p.size() >= ranOut.size() && p.compare(p.size() - ranOut.size(), ranOut.size(), ranOut) == 0;
        })) {
        text += "The game ran out of open files before it could read its data. Raising the limit of open files\n"
                "(ulimit -n) before starting the game helps.\n";
        return text.c_str();
    }
    text += std::string("Put the game's group files (*.grp, *.dat or *.ssi) in\n  ") + dataFolder +
            "\nor in the folder the game is started from, or name them with\n"
            "  -g file.grp   (a group file)\n"
            "  -j folder     (a folder to search)\n"
            "\nTo see the engine work without the game's data, start it from its source folder with\n"
            "  scripts/run.sh --synthetic\n"
            "which writes a small made-up episode (test data, not the game) and plays that.\n";
    return text.c_str();
}

void ExitNoGameData(const char *dataFolder, const std::vector<std::string> &problems)
{
    endingBegin(EXIT_STATUS_NO_DATA);
    for (const std::string &p : problems) logPrintf("Not usable: %s\n", p.c_str());
    const char *message = NoGameDataMessage(dataFolder, problems);
    logPrintfForBox("%s", message);
    // Start-up has no window yet: the box appears wherever there is a display to show it, and
    // without one the text goes to standard error, the one copy a terminal shows.
    char title[128];
    snprintf(title, sizeof title, "DOZaduzor %s", gameVersionText);
    sysMessageBox(title, message);
    exit(EXIT_STATUS_NO_DATA);
}

void ExitOpenFilesRanOut(int32_t needed)
{
    endingBegin(EXIT_STATUS_NO_DATA);
    // No box: the display's connection is one more descriptor of those that ran out.
    if (needed > 0) fileDescriptorsSayTooFew(needed, fileDescriptorsFree());
    exit(EXIT_STATUS_NO_DATA);
}

void CheckOpenFilesLeft(int32_t needed)
{
    if (fileDescriptorsFree() < needed) ExitOpenFilesRanOut(needed);
}

void ExitOnStartupError(const char *message)
{
    endingBegin(EXIT_STATUS_FATAL);
    logPrintfForBox("%s", message);
    char title[128];
    snprintf(title, sizeof title, "DOZaduzor %s", gameVersionText);
    sysMessageBox(title, message);
    exit(EXIT_STATUS_FATAL);
}
