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
// once it is complete, else "Error writing %s: %s" (unless the writer said why) and leaves the
// old script. 0 or -1.
int32_t WriteBindingsScript(void);
// Runs the script an earlier quit wrote (from the profile when it could not be written and
// holds the newer copy). The one at the name the quit writes is judged first: another user's
// file or link that is not read as the player's is said once, as neither read nor written,
// and is left as it is at the quit; what is no file at all there (a folder, a pipe, a socket)
// is passed over, and the quit's write says what stands there.
void RunBindingsScript(void);
