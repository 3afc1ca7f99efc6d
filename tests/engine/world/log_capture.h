// log_capture.h: collects what the engine logs while a capture is alive.
#pragma once
#include <cstdio>
#include <string>

#include "log.h"

class LogCapture {
public:
    // The callback captures nothing, so it appends to the shared static text. The previous output
    // is kept and put back by the destructor.
    LogCapture() { text().clear(), prev_ = logSetOutput([](const char *t, int32_t) { text() += t; }); }
    ~LogCapture() { logSetOutput(prev_); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    // There is one buffer for every capture, and each new capture clears it.
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }

private:
    LogOutput prev_;
};

inline void logToStderr(const char *text, int32_t) { fputs(text, stderr); }
