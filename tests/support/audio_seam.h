// audio_seam.h: a PCM driver without a device or a thread, put into the SDL row of the driver
// table, so tests start the mixer (or the front end) and pull the output pages themselves,
// just as the device callback would.
#pragma once
#include <cstdint>
#include <vector>

struct AudioSeamConfig {
    int32_t rate = 0;          // obtained rate; 0 keeps the requested one
    int32_t channels = 0;      // obtained channels; 0 keeps the requested ones
    int32_t initResult = 0;    // non-zero: PCM init fails
    int32_t beginResult = 0;   // non-zero: begin-playback fails
};

void audioSeamInstall(const AudioSeamConfig &config = {});
void audioSeamRemove(void);   // puts the SDL row back

// The next frames of output (interleaved when stereo), read from the ring under the seam's
// lock; the first three pages after a start are silent latency.
std::vector<int16_t> audioSeamPull(int32_t frames);
// Runs the stored service routine once, as when the device has used up a page.
void    audioSeamService(void);
int32_t audioSeamServiceCalls(void);
int32_t audioSeamLockCalls(void);     // outermost locks taken
int32_t audioSeamInitCalls(void);
int32_t audioSeamShutdownCalls(void);
