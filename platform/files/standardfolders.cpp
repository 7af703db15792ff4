/*
 * Finds the folders a program needs by kind: settings, temporary, contents, user data and shared
 * data. getStandardFolders does the work: an override set by setStandardFolder wins, otherwise one
 * helper per kind derives the path from the environment, the password database or /proc. The
 * overrides, the settings name and the temporary folder live in one FolderState, which is used
 * only under the lock from folderLock. Some look-ups have effects, since asking for the settings
 * or temporary folder also tries to create it.
 */
#include "platform/files/standardfolders.h"

#include "platform/files/settingsfolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

// Built on first use, so it also works when called while other files' static objects are still
// being constructed.
std::mutex& folderLock()
{
    static std::mutex lock;
    return lock;
}

constexpr int kKinds = 6;

// Overrides of kinds 1 to 6 (none of kind 4), and the temporary folder once it
// is made.
struct FolderState
{
    // Indexed by kind - 1, so kind 1 uses element 0 and kind 6 element 5.
    bool overridden[kKinds] = {};
    std::string overrides[kKinds];
    std::string temporary;
    bool ownTemporary = false;
    std::string settingsName = "Quivra";

    ~FolderState()
    {
        // Nothing else cleans a folder made by mkdtemp; one that still holds
        // files is left for the user.
        if (ownTemporary) rmdir(temporary.c_str());
    }
};

// The caller must hold folderLock, also for as long as it uses the returned reference.
FolderState& folderState()
{
    static FolderState state;
    return state;
}

// The root becomes the empty text, which callers extend with '/' like any other.
void dropTrailingSeparators(std::string& path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
}

// An environment value that the base directory rules accept: absolute.
bool absoluteEnvironment(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    // On a false return `value` is left as it was, and callers go on to their fallback.
    if (!text || text[0] != '/') return false;
    value = text;
    dropTrailingSeparators(value);
    return true;
}

bool homeFolder(std::string& path)
{
    if (absoluteEnvironment("HOME", path)) return true;
    struct passwd entry;
    struct passwd* result = nullptr;
    char buffer[4096];
    // A return of 0 with a null `result` means that the user has no entry, so both are tested. The
    // strings of `entry` lie in `buffer`, which is why the path is copied before returning.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result) != 0 || !result || !result->pw_dir ||
        result->pw_dir[0] != '/')
        return false;
    path = result->pw_dir;
    dropTrailingSeparators(path);
    return true;
}

// Makes each missing level; only the user may enter the new ones.
void makeFolders(const std::string& path)
{
    // The search starts at 1 to pass over the leading '/': "/a/b" makes "/a", then "/a/b". A level
    // that exists already is no reason to stop.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        std::string level = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

// With XDG_CONFIG_HOME unset and HOME "/home/u", the path is "/home/u/.config/" plus `name`. True
// means that a path was found; makeFolders does not report whether the folder could be made.
bool settingsFolder(const std::string& name, std::string& path)
{
    std::string base;
    if (!absoluteEnvironment("XDG_CONFIG_HOME", base))
    {
        if (!homeFolder(base)) return false;
        base += "/.config";
    }
    path = base + "/" + name;
    makeFolders(path);
    return true;
}

bool temporaryFolder(FolderState& state, std::string& path)
{
    // A folder that went (a cleaner of the temporary files, a user) is made
    // anew rather than handed out to writes that would all fail.
    struct stat info;
    if (!state.temporary.empty() && (stat(state.temporary.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        state.temporary.clear();
    if (state.temporary.empty())
    {
        std::string base;
        if (!absoluteEnvironment("TMPDIR", base)) base = "/tmp";
        std::string pattern = base + "/Quivra-XXXXXX";
        // mkdtemp replaces the six X's in place, so `pattern` holds the real name afterwards.
        // Later calls reuse that folder while it exists.
        if (!mkdtemp(pattern.data())) return false;
        state.temporary = pattern;
        state.ownTemporary = true;
    }
    path = state.temporary;
    return true;
}

// Only names the folder; unlike settingsFolder it creates nothing.
bool userDataFolder(std::string& path)
{
    if (absoluteEnvironment("XDG_DATA_HOME", path)) return true;
    if (!homeFolder(path)) return false;
    path += "/.local/share";
    return true;
}

// The absolute folders of $XDG_DATA_DIRS; relative entries are passed over,
// as the base directory rules ask.
void sharedDataFolders(std::vector<std::string>& paths)
{
    const char* text = std::getenv("XDG_DATA_DIRS");
    std::string list = text && *text ? text : "/usr/local/share:/usr/share";
    size_t start = 0;
    // "/a:b:/c/" yields "/a" and "/c". The last entry has no ':' after it, so `end` becomes the
    // list's size and `start` then passes it, which ends the loop.
    while (start <= list.size())
    {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/')
        {
            dropTrailingSeparators(folder);
            paths.push_back(folder);
        }
        start = end + 1;
    }
}

bool contentsFolder(std::string& path)
{
    char buffer[PATH_MAX];
    // The link names the running program's file whatever the current folder is: "/opt/x/bin/app"
    // gives "/opt/x/bin".
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return false;
    std::string file(buffer, static_cast<size_t>(length));
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return false;
    path = file.substr(0, slash);
    return true;
}

} // namespace

bool getStandardFolders(int kind, std::vector<std::string>& paths)
{
    paths.clear();
    if (kind == kUnsetFolder) return true;
    if (kind < kSettingsFolder || kind > kSharedDataFolders) return false;

    // Held until the return, so two threads asking for the temporary folder at once get the same
    // one instead of making two.
    std::lock_guard<std::mutex> guard(folderLock());
    FolderState& state = folderState();
    // Tested before any helper runs, so an overridden kind creates nothing on disk. The override
    // is returned without a check that it exists.
    if (state.overridden[kind - 1])
    {
        paths.push_back(state.overrides[kind - 1]);
        return true;
    }
    std::string found;
    bool ok = false;
    switch (kind)
    {
    case kSettingsFolder:
        ok = settingsFolder(state.settingsName, found);
        break;
    case kTemporaryFolder:
        ok = temporaryFolder(state, found);
        break;
    case kContentsFolder:
        ok = contentsFolder(found);
        break;
    case kUserDataFolder:
        ok = userDataFolder(found);
        break;
    case kSharedDataFolders:
        sharedDataFolders(paths);
        return true;
    }
    if (ok) paths.push_back(found);
    return ok;
}

bool getStandardFolder(int kind, std::string& path)
{
    if (kind == kUnsetFolder)
    {
        path.clear();
        return true;
    }
    std::vector<std::string> paths;
    if (!getStandardFolders(kind, paths)) return false;
    // For the kind with several folders this is the first in the list, or the empty text when the
    // list has none. On failure `path` keeps its old value.
    path = paths.empty() ? std::string() : paths.front();
    return true;
}

bool setStandardFolder(int kind, const char* path)
{
    if (kind < kSettingsFolder || kind > kSharedDataFolders || kind == kUnsetFolder) return false;
    if (path && path[0] != '/') return false;
    std::lock_guard<std::mutex> guard(folderLock());
    FolderState& state = folderState();
    // A null path removes the override and brings the derived folder back. Relative and empty
    // paths were refused above.
    state.overridden[kind - 1] = path != nullptr;
    state.overrides[kind - 1] = path ? path : "";
    dropTrailingSeparators(state.overrides[kind - 1]);
    return true;
}

bool setSettingsFolderName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    std::lock_guard<std::mutex> guard(folderLock());
    folderState().settingsName = name;
    return true;
}

std::string getSettingsFolderName()
{
    std::lock_guard<std::mutex> guard(folderLock());
    // The copy is made while the lock is held, so a rename of the settings folder in another
    // thread cannot disturb it.
    return folderState().settingsName;
}

} // namespace Platform
