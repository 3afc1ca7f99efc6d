// bindscript.h: the bindings script "dozaduzor_cvars.cfg" written at quit: every key bind, the
// functions the player left without a key, the aliases and the changed cvars, as console
// lines that start-up runs again.
#pragma once
#include <cstdint>
#include <string>

extern const char bindingsScriptName[];   // "dozaduzor_cvars.cfg"

// The script's text as it is written.
std::string BindingsScriptText(void);
// Writes the script through a temporary file renamed over the old one; prints "Wrote %s"
// once it is complete, else "Error writing %s: %s" and leaves the old script. 0 or -1.
int32_t WriteBindingsScript(void);
