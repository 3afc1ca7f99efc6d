// audio_seam.cpp: the test PCM driver (see audio_seam.h).
#include "audio_seam.h"

#include <mutex>

#include "driver.h"
#include "pcmring.h"

// Settings of the current install; seamInit and seamBegin read them on every call.
static AudioSeamConfig      config;
static SoundDriverEntry     savedRow;
static bool                 installedRow;
static PcmRing              ring;
static void               (*service)(void);
// Recursive, so a service routine that takes the driver lock while audioSeamService or
// audioSeamPull already holds it on the same thread does not deadlock.
static std::recursive_mutex lock;
static int32_t              serviceCalls, lockCalls, initCalls, shutdownCalls;
static int32_t              seamError;

static void countedService(void)
{
    serviceCalls++;
    if (service) service();
}

static int32_t seamGetError(void) { return seamError; }
static const char *seamErrorString(int32_t code) { return code ? "Test driver failed." : "Test driver ok."; }

static int32_t seamInit(int32_t *rate, int32_t *channels, void *)
{
    initCalls++;
    if (config.initResult) {
        seamError = 1;
        return -1;
    }
    // A zero in the config leaves the caller's requested value untouched.
    if (config.rate) *rate = config.rate;
    if (config.channels) *channels = config.channels;
    return 0;
}

static void seamShutdown(void)
{
    shutdownCalls++;
    // Emptying the ring and dropping the routine means a later audioSeamService only counts and
    // runs nothing.
    ring = PcmRing{};
    service = nullptr;
}

// Stores the ring and the service routine and mixes the first page, like the SDL driver,
// but starts nothing: the test pulls the pages.
static int32_t seamBegin(uint8_t *buffer, int32_t size, int32_t count, void (*routine)(void))
{
    if (config.beginResult) {
        seamError = 1;
        return -1;
    }
    service = routine;
    // The ring gets countedService rather than routine, so calls made through the ring are counted
    // too.
    ring = PcmRing{buffer, size, count, 0, 0, countedService};
    countedService();
    return 0;
}

static void seamStop(void) {}
static void seamLock(void)
{
    lock.lock();
    // Counted after the lock is taken; audioSeamPull and audioSeamService lock the mutex directly
    // and add nothing here.
    lockCalls++;
}
static void seamUnlock(void) { lock.unlock(); }

void audioSeamInstall(const AudioSeamConfig &c)
{
    config = c;
    // Counters and the error start from zero on every install, also on a reinstall without a
    // remove.
    serviceCalls = lockCalls = initCalls = shutdownCalls = 0;
    seamError = 0;
    SoundDriverEntry row = {"SDL", seamGetError, seamErrorString, seamInit, seamShutdown, seamBegin, seamStop,
                            seamLock, seamUnlock, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr};
    SoundDriverEntry old = AudioDriver_SetEntry(ASS_SDL, row);
    // Only the first install saves the old row; a second one would otherwise save the seam's own
    // row, and remove could never put the original back.
    if (!installedRow) savedRow = old;
    installedRow = true;
}

void audioSeamRemove(void)
{
    if (installedRow) AudioDriver_SetEntry(ASS_SDL, savedRow);
    installedRow = false;
}

std::vector<int16_t> audioSeamPull(int32_t frames)
{
    // The channel count is taken from the ring's size: 1024 means two interleaved channels, any
    // other size one.
    const int32_t channels = ring.size == 1024 ? 2 : 1;
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Two bytes per sample: 256 stereo frames make 512 samples and 1024 bytes.
    pcmRingRead(&ring, reinterpret_cast<uint8_t *>(out.data()), int32_t(out.size() * 2));
    return out;
}

void audioSeamService(void)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    countedService();
}

int32_t audioSeamServiceCalls(void) { return serviceCalls; }
int32_t audioSeamLockCalls(void) { return lockCalls; }
int32_t audioSeamInitCalls(void) { return initCalls; }
int32_t audioSeamShutdownCalls(void) { return shutdownCalls; }
