// runasuser.cpp: see runasuser.h.
#include "runasuser.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filetraps.h"

int runAsOrdinaryUser(const std::vector<std::string> &command, const std::string &folder, std::string *said)
{
    if (command.empty()) return -1;
    // The command is copied because execvp takes non-const char pointers into writable strings.
    std::vector<std::string> args = command;
    std::vector<char *>      argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    // O_CLOEXEC closes both pipe ends at exec, but the dup2 copy on descriptor 2 does not carry
    // the flag, so the program keeps its standard error.
    if (pipe2(err, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after a fork of a threaded process.
        if (dup2(err[1], 2) < 0 || !becomeOrdinaryUser() || chdir(folder.c_str()) != 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The read reaches EOF only once every write end is closed, so the parent's copy must be
    // closed first. If fork failed, EOF comes at once and the call returns -1 below.
    close(err[1]);
    std::string text;
    char        buf[4096];
    ssize_t     n;
    while ((n = read(err[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, size_t(n));
    close(err[0]);
    if (said) *said = text;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
