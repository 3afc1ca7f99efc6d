// xserver.h: an X server (Xvfb) of a test's own on a free display number, for the program
// tests that run under a real display; it can be killed or frozen under the program.
#pragma once
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Started by the constructor; name() is empty when it did not start.
class XServer {
public:
    explicit XServer(const std::string &size)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24",
                                         "-nolisten", "tcp"};
        std::vector<char *>      a;
        for (std::string &s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int err = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, a.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (err != 0) pid_ = -1;
        // The server writes its display number once it takes connections.
        std::string   number;
        struct pollfd p = {fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, 60000) > 0) {   // a loaded machine starts it slowly
            char    c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~XServer()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string &name() const { return name_; }   // empty when it did not start
    // Never a process id of 0 or below: that would signal a whole group or every process.
    void kill9()
    {
        if (pid_ > 0) kill(pid_, SIGKILL);
    }
    void freeze()
    {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }

private:
    pid_t       pid_ = -1;
    std::string name_;
};
