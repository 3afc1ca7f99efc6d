// The program hands SDL's disk driver a file it made itself: the game's sound start installs
// the opener, by the program's rule for a file written in place. These tests stand in for it
// with the file SDL_DISKAUDIOFILE names (else sdlaudio.raw), opened plainly, before any runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

#include "sdlaudio.h"

namespace {

int32_t openDiskFileForTests(const char *name, std::string *why)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) *why = std::string(name) + " cannot be opened";
    return fd;
}

class DiskFileEnvironment : public testing::Environment {
public:
    void SetUp() override { SDLAudio_OpenDiskFile = openDiskFileForTests; }
};

const testing::Environment *const diskFileEnvironment = testing::AddGlobalTestEnvironment(new DiskFileEnvironment);

}  // namespace
