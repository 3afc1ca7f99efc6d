// player_run.h: the built program run as the player, the ordinary user of filetraps.h when the
// tests run as the superuser (and so as another user's files would meet it), for the tests of
// what another user of the machine leaves where the player starts the game.
#pragma once
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "filetraps.h"
#include "headless_fixture.h"
#include "textlines.h"

namespace headless {

// The program with the arguments, in `folder`, with home and the XDG folders in root and any
// more environment (a name given again takes the new value; a name alone, with no "=", is
// left out); standard output and standard error kept apart in root/<name>.out and .err.
// As the player unless asPlayer is false (then as the test's own user). Killed when it goes out
// of scope still running.
class PlayerProcess {
public:
    PlayerProcess(const std::string &root, const std::string &folder, std::vector<std::string> args,
                  const std::string &name = "run", const std::vector<std::string> &moreEnv = {}, bool asPlayer = true)
        : out_(root + "/" + name + ".out"), err_(root + "/" + name + ".err")
    {
        std::vector<std::string> env = runEnvironment(root, false);
        for (const std::string &more : moreEnv) {
            const size_t      equals = more.find('=');
            const std::string name   = more.substr(0, equals) + "=";
            const auto named = [&](const std::string &e) { return e.rfind(name, 0) == 0; };
            env.erase(std::remove_if(env.begin(), env.end(), named), env.end());
            if (equals != std::string::npos) env.push_back(more);
        }
        args.insert(args.begin(), DZ_PROGRAM);
        std::vector<char *> a, e;
        for (std::string &s : args) a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string &s : env) e.push_back(s.data());
        e.push_back(nullptr);
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_          = out >= 0 && err >= 0 ? fork() : -1;
        if (pid_ == 0) {
            // Only calls that are safe after a fork of a threaded process.
            if (dup2(out, 1) < 0 || dup2(err, 2) < 0 || (asPlayer && !becomeOrdinaryUser()) || chdir(folder.c_str()) != 0)
                _exit(126);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        if (out >= 0) close(out);
        if (err >= 0) close(err);
    }
    ~PlayerProcess()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PlayerProcess(const PlayerProcess &) = delete;
    PlayerProcess &operator=(const PlayerProcess &) = delete;

    // Waits (a minute at most) until standard output holds the text; false when the program
    // ended first or the time ran out.
    bool waitFor(const std::string &text) { return waitUntil([&] { return contains(out(), text); }); }
    // The same for the file (a log), until it holds one of the texts.
    bool waitForFile(const std::string &path, const std::vector<std::string> &texts)
    {
        return waitUntil([&] {
            const std::string now = readFileText(path);
            return std::any_of(texts.begin(), texts.end(), [&](const std::string &t) { return contains(now, t); });
        });
    }
    void signal(int sig)
    {
        if (pid_ > 0 && status_ < 0) kill(pid_, sig);
    }
    // The wait status once it ended (killed after a minute); -1 when it did not start.
    int end()
    {
        if (pid_ <= 0) return status_;
        for (int32_t waited = 0; status_ < 0; waited += 10) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            else if (waited >= 60000) kill(pid_, SIGKILL);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }
    bool        endedWith(int code) { return WIFEXITED(end()) && WEXITSTATUS(end()) == code; }
    // Whether it has ended, without waiting.
    bool ended()
    {
        int status;
        if (pid_ > 0 && status_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_ >= 0;
    }
    std::string out() const { return readFileText(out_); }
    std::string err() const { return readFileText(err_); }

private:
    template <typename Done> bool waitUntil(Done done)
    {
        for (int32_t waited = 0; pid_ > 0 && waited < 60000; waited += 10) {
            if (done()) return true;
            int status;
            if (status_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            if (status_ >= 0) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string out_, err_;
    pid_t       pid_    = -1;
    int         status_ = -1;
};

// What a run that was asked to quit once its log said one of the texts left.
struct PlayerRun {
    int         status  = -1;
    bool        reached = false;   // the log came to one of the texts
    std::string out, err, log;
};

// Runs the program (a PlayerProcess) until its log (a -usecwd run's in the folder, else the one in
// the state folder, removed first) holds one of `until`, then sends a quit signal; a program
// whose log does not come to them within a minute is killed.
inline PlayerRun runPlayer(const std::string &root, const std::string &folder, std::vector<std::string> args,
                           const std::vector<std::string> &until, const std::vector<std::string> &moreEnv = {})
{
    const bool        here    = std::find(args.begin(), args.end(), "-usecwd") != args.end();
    const std::string logName = here ? folder + "/dozaduzor.log" : root + "/state/dozaduzor/dozaduzor.log";
    unlink(logName.c_str());
    PlayerRun     run;
    PlayerProcess player(root, folder, std::move(args), "run", moreEnv);
    run.reached = player.waitForFile(logName, until);
    player.signal(run.reached ? SIGTERM : SIGKILL);
    run.status = player.end();
    run.out    = player.out();
    run.err    = player.err();
    run.log    = readFileText(logName);
    return run;
}

inline bool endedWith(const PlayerRun &run, int code)
{
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

}  // namespace headless
