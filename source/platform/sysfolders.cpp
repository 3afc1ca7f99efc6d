// sysfolders.cpp: home and XDG base folders, and the executable's own folder. The
// per-user folders are created (with their parents) when first asked for, because
// callers expect to write into them straight away.
#include "sysfolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static const char kAppFolder[] = "dozaduzor";

static char *copyOf(const std::string &s) { return strdup(s.c_str()); }

static bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static std::string homeDir(void)
{
    const char *home = getenv("HOME");
    if (home && *home) return home;
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(bufSize > 0 ? size_t(bufSize) : 16384, '\0');
    struct passwd pw, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

int32_t sysMakeDirs(const char *path)
{
    if (!path || !*path) return -1;
    std::string p(path);
    // Every prefix that ends before a separator, then the whole path.
    for (size_t i = 1; i <= p.size(); i++) {
        if (i < p.size() && p[i] != '/') continue;
        std::string prefix = p.substr(0, i);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    }
    return isDirectory(p) ? 0 : -1;
}

// An XDG base folder: the variable when it holds an absolute path (relative values
// are to be ignored), else the default below home; our own folder inside. Empty when there
// is no home to put it in.
static std::string xdgAppPath(const char *variable, const char *homeDefault)
{
    std::string base;
    const char *value = getenv(variable);
    if (value && value[0] == '/') {
        base = value;
    } else {
        std::string home = homeDir();
        if (home.empty()) return {};
        base = home + "/" + homeDefault;
    }
    return base + "/" + kAppFolder;
}

static char *xdgAppDir(const char *variable, const char *homeDefault)
{
    std::string dir = xdgAppPath(variable, homeDefault);
    if (dir.empty() || sysMakeDirs(dir.c_str()) != 0) return nullptr;
    return copyOf(dir);
}

char *sysUserFolder(SysUserFolder which, int32_t create, int *error)
{
    *error = 0;
    std::string dir;
    switch (which) {
        case SYS_FOLDER_DATA: dir = xdgAppPath("XDG_DATA_HOME", ".local/share"); break;
        case SYS_FOLDER_LOGS: dir = xdgAppPath("XDG_STATE_HOME", ".local/state"); break;
        case SYS_FOLDER_CONFIG: dir = xdgAppPath("XDG_CONFIG_HOME", ".config"); break;
    }
    if (dir.empty()) {
        *error = ENOENT;
        return nullptr;
    }
    if (create) {
        errno = 0;
        // Something else in the way of the folder reads as "not a directory".
        if (sysMakeDirs(dir.c_str()) != 0) *error = errno && errno != EEXIST ? errno : ENOTDIR;
    } else if (!isDirectory(dir)) {
        *error = ENOENT;
    }
    return copyOf(dir);
}

char *sysGetHomeDir(void)
{
    std::string home = homeDir();
    return home.empty() ? nullptr : copyOf(home);
}

char *sysGetAppSupportDir(int32_t user)
{
    // Only the user domain: nothing system-wide is kept here.
    return user ? xdgAppDir("XDG_DATA_HOME", ".local/share") : nullptr;
}

char *sysGetLogsDir(void) { return xdgAppDir("XDG_STATE_HOME", ".local/state"); }

char *sysGetConfigDir(void) { return xdgAppDir("XDG_CONFIG_HOME", ".config"); }

char *sysGetDocumentsDir(int32_t user)
{
    if (!user) return nullptr;
    std::string home = homeDir();
    if (home.empty()) return nullptr;
    std::string docs = home + "/Documents";
    return isDirectory(docs) ? copyOf(docs) : nullptr;
}

char *sysGetApplicationsDir(int32_t) { return nullptr; }

char *sysGetBundleResourcesDir(void)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return nullptr;
    buf[n] = '\0';
    char *slash = strrchr(buf, '/');
    if (!slash) return nullptr;
    if (slash == buf) slash++;   // the executable sits in the root folder
    *slash = '\0';
    return strdup(buf);
}
