// shellrun.cpp: see shellrun.h.
#include "shellrun.h"

#include <cstdio>
#include <cstdlib>

std::string runCommand(const std::string &command)
{
    std::string out;
    FILE       *p = popen(command.c_str(), "r");
    if (!p) return out;
    char   buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool haveTool(const char *name)
{
    // The output of command -v is discarded, and the exit status is 0 only when the shell finds
    // the name.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool missingToolFails()
{
    const char *ci = std::getenv("CI");
    // An empty CI value counts as unset.
    if (!ci || !*ci) return false;
    const std::string v = ci;
    return v != "0" && v != "false";
}
