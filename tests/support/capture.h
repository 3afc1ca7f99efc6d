// capture.h: captures what a call writes to standard output (or standard error), for
// tests of printers and console messages.
#pragma once
#include <functional>
#include <string>

std::string captureStdout(const std::function<void()> &fn);
std::string captureStderr(const std::function<void()> &fn);

// What a call prints through the logger (logPrintf and the small printers).
std::string captureLogText(const std::function<void()> &fn);
