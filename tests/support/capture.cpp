// capture.cpp: redirects a standard stream into a temporary file around a call.
#include "capture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "log.h"

static std::string captureFd(FILE *stream, int fd, const std::function<void()> &fn)
{
    // Flushing first keeps earlier buffered output out of the capture.
    fflush(stream);
    FILE *tmp = tmpfile();
    // Without a temporary file, fn is not run and the result is empty.
    if (!tmp) return {};
    int saved = dup(fd);
    dup2(fileno(tmp), fd);
    fn();
    // Flushed again before restoring, or output fn left buffered would reach the real stream
    // instead.
    fflush(stream);
    dup2(saved, fd);
    close(saved);
    std::string out;
    rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
    fclose(tmp);
    return out;
}

std::string captureStdout(const std::function<void()> &fn) { return captureFd(stdout, STDOUT_FILENO, fn); }
std::string captureStderr(const std::function<void()> &fn) { return captureFd(stderr, STDERR_FILENO, fn); }

static std::string loggedText;

std::string captureLogText(const std::function<void()> &fn)
{
    loggedText.clear();
    // The lambda captures nothing, so the text is gathered in the file-level string; the previous
    // output is restored afterwards.
    LogOutput previous = logSetOutput([](const char *text, int32_t) { loggedText += text; });
    fn();
    logSetOutput(previous);
    return loggedText;
}
