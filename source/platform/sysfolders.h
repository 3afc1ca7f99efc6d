// sysfolders.h: the folders where the program finds itself and keeps its user data
// and logs. Each look-up returns a newly allocated path that the caller frees, or
// none when there is no such folder here.
#pragma once
#include <cstdint>

char *sysGetHomeDir(void);                  // $HOME, else the password database
char *sysGetAppSupportDir(int32_t user);    // user data: $XDG_DATA_HOME/dozaduzor (~/.local/share/dozaduzor)
char *sysGetLogsDir(void);                  // $XDG_STATE_HOME/dozaduzor (~/.local/state/dozaduzor)
char *sysGetConfigDir(void);                // the profile: $XDG_CONFIG_HOME/dozaduzor (~/.config/dozaduzor)
char *sysGetDocumentsDir(int32_t user);     // ~/Documents when it exists
char *sysGetApplicationsDir(int32_t user);  // none: there is no folder of application bundles here
char *sysGetBundleResourcesDir(void);       // the folder holding the executable

// Creates the folder and any missing parents; 0 when it exists afterwards, else -1.
int32_t sysMakeDirs(const char *path);
