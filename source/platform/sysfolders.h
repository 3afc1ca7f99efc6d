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

// One of the user's folders by its path, made (0700, with its parents) when create is set.
// Newly allocated, or none when there is no home to put it in (*error ENOENT); otherwise the
// path is returned also when the folder is not there or could not be made, with the reason in
// *error (0 when it is there).
enum SysUserFolder { SYS_FOLDER_DATA, SYS_FOLDER_LOGS, SYS_FOLDER_CONFIG };
char *sysUserFolder(SysUserFolder which, int32_t create, int *error);

// Creates the folder and any missing parents; 0 when it exists afterwards, else -1.
int32_t sysMakeDirs(const char *path);
