// quitsignal.h: the signals that ask the program to end (SIGTERM, SIGINT, SIGHUP) taken as a
// closed window. The first raises quitRequested, so the program leaves by its normal quit,
// which writes the user's settings; a second ends the process at once by that signal.
#pragma once

// Installs quitSignalHandler for the three signals.
void quitSignalsInstall(void);

void quitSignalHandler(int signum);
