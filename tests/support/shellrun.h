// shellrun.h: running a shell command from a test: its standard output as text, and whether
// a tool the test needs is installed.
#pragma once
#include <gtest/gtest.h>

#include <string>

std::string runCommand(const std::string &command);
bool        haveTool(const char *name);

// True where the environment variable CI is set (and not "0" or "false"): there a test whose
// tool, package or file is missing fails, so a CI run never passes with a check unseen.
bool missingToolFails();

// Goes on when `present`; otherwise skips the test with `why`, or fails it where CI is set.
// Usable in a test body or SetUp, as one statement: SKIP_WITHOUT(haveTool("zip"), "no zip");
#define SKIP_WITHOUT(present, why)                                                                  \
    switch (0)                                                                                      \
    case 0:                                                                                         \
    default:                                                                                        \
        if (present) {                                                                              \
        } else if (missingToolFails())                                                              \
            GTEST_FAIL() << why << " (CI is set: scripts/deps.sh installs what every test needs)"; \
        else                                                                                        \
            GTEST_SKIP() << why
