// headless_fixture.h: what the headless whole-program tests share: the episode they play, a
// private home for each run, and child runs of this test program that start the game's
// own start-up on a made-up display (gamerun.h).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "gamerun.h"
#include "tempdir.h"

extern char **environ;

namespace headless {

// The environment of a run in `folder`: home and the XDG folders inside it, so nothing
// touches the real home; sound through the disk driver into the folder, or none.
inline std::vector<std::string> runEnvironment(const std::string &folder, bool sound)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        static const char *const kDropped[] = {"HOME=", "XDG_", "SDL_AUDIODRIVER=", "SDL_VIDEODRIVER=",
                                               "SDL_DISKAUDIOFILE=", "KORVAX_LOGSTDOUT=", "DZ_GAMERUN="};
        bool drop = false;
        for (const char *d : kDropped) drop = drop || strncmp(*e, d, strlen(d)) == 0;
        if (!drop) env.emplace_back(*e);
    }
    env.push_back("HOME=" + folder + "/home");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("XDG_STATE_HOME=" + folder + "/state");
    env.push_back("XDG_DATA_HOME=" + folder + "/share");
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back(std::string("SDL_AUDIODRIVER=") + (sound ? "disk" : "dummy"));
    env.push_back("SDL_DISKAUDIOFILE=" + folder + "/audio.raw");
    return env;
}

// The profile folder the program makes current (settings, slots, recordings go there).
inline std::string profileFolder(const std::string &folder) { return folder + "/config/dozaduzor"; }

// A small window keeps thousands of frames quick: the settings file the program reads first,
// with any more lines of its screen section.
inline void writeScreenSettings(const std::string &folder, int32_t width, int32_t height,
                                const std::string &moreScreenSettings = "")
{
    const std::string dir = profileFolder(folder);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/dozaduzor.cfg") << "[Screen Setup]\nScreenBPP = 8\nScreenHeight = " << height
                                          << "\nScreenMode = 0\nScreenWidth = " << width << "\n"
                                          << moreScreenSettings;
}

// Starts `argv` with the environment in `folder` (its working folder), standard output and
// error to `output`; the process id, or -1 when it could not start.
inline pid_t spawnStart(const std::string &folder, std::vector<std::string> argv, std::vector<std::string> env,
                        const std::string &output)
{
    std::vector<char *> a, e;
    for (std::string &s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string &s : env) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int err = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    return err != 0 ? -1 : pid;
}

// Runs `argv` with the environment in `folder` (its working folder); returns the wait status.
inline int spawnIn(const std::string &folder, std::vector<std::string> argv, std::vector<std::string> env,
                   const std::string &output)
{
    const pid_t pid = spawnStart(folder, std::move(argv), std::move(env), output);
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A probe: one test of this program run as the game's process in `folder` (its home, with
// the small window unless a size is given, plus any more screen settings), told what to do by
// DZ_GAMEPROBE = `spec`. It writes what it saw, one observation a line ("name value"), to
// folder/probe.txt; its output goes to folder/run.log.
struct ProbeRun {
    int                                status = -1;
    std::map<std::string, std::string> seen;
    std::vector<std::string>           lines;
    std::string                        log;
};
inline ProbeRun runProbe(const std::string &folder, const char *childTest, const std::string &spec, bool sound,
                         int32_t width = 320, int32_t height = 200,
                         const std::string &moreScreenSettings = "")
{
    std::vector<std::string> env = runEnvironment(folder, sound);
    env.push_back("DZ_GAMEPROBE=" + spec);
    writeScreenSettings(folder, width, height, moreScreenSettings);
    ProbeRun run;
    run.status =
        spawnIn(folder, {"/proc/self/exe", std::string("--gtest_filter=") + childTest}, env, folder + "/run.log");
    run.log    = readFileText(folder + "/run.log");
    std::istringstream in(readFileText(folder + "/probe.txt"));
    for (std::string line; std::getline(in, line);) {
        run.lines.push_back(line);
        const size_t space = line.find(' ');
        if (space != std::string::npos) run.seen.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return run;
}

// The probe's side: its spec (null when this is not a probe run) and its observations.
inline const char *probeSpec(void) { return getenv("DZ_GAMEPROBE"); }
class ProbeLog {
public:
    ProbeLog() : f_(fopen("probe.txt", "w")) {}   // in the run's folder, before the game moves on
    void note(const std::string &name, const std::string &value)
    {
        noted_.insert(name);
        if (!f_) return;
        fprintf(f_, "%s %s\n", name.c_str(), value.c_str());
        fflush(f_);   // the game ends the process itself
    }
    void note(const std::string &name, int64_t value) { note(name, std::to_string(value)); }
    bool noted(const std::string &name) const { return noted_.count(name) != 0; }

private:
    FILE                 *f_;
    std::set<std::string> noted_;
};

}  // namespace headless

// A run of the game's own start-up in a child process of this test program (determinism_test.cpp):
// "record" holds the keys of the recorded game down for `tics` tics and keeps DATA.VCR in the
// folder; "play" plays the folder's DATA.VCR to its end. The folder is the run's home.
struct ChildRun {
    int                     status = -1;
    std::vector<GameRunTic> tics;
    std::string             log;
};
ChildRun runGameChild(const std::string &folder, const std::string &mode, int32_t fps, bool sound,
                      const std::string &episode, int32_t tics);
