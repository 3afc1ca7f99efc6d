// shellrun.h: running a shell command from a test: its standard output as text, and whether
// a tool the test needs is installed.
#pragma once
#include <string>

std::string runCommand(const std::string &command);
bool        haveTool(const char *name);
