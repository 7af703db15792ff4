/*
 * Answers questions about files and folders straight from the system through readlink, stat and
 * readdir, keeping no state between calls. Failures come back as false, and the path and time
 * outputs are written only on success. programFolder builds on programFilePath, and listFolder
 * falls back on folderExists where a directory entry alone does not tell its kind.
 */
#include "platform/modules/modulefiles.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

bool programFilePath(std::string& path)
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the returned length alone marks the end of the text.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return false;
    path.assign(buffer, static_cast<size_t>(length));
    return true;
}

bool programFolder(std::string& path)
{
    std::string file;
    if (!programFilePath(file)) return false;
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return false;
    // A program lying directly in the root has its only separator at 0; cutting there would give
    // an empty path instead of "/".
    path = slash == 0 ? std::string("/") : file.substr(0, slash);
    return true;
}

bool applicationSupportFolder(bool user, std::string& path)
{
    if (!user)
    {
        path = "/usr/local/share";
        return true;
    }
    // Relative values are to be ignored, as the base directory rules say.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
    {
        path = data;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return false;
    path = std::string(home) + "/.local/share";
    return true;
}

bool folderExists(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder and a dangling link as
    // nothing.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool modificationTime(const std::string& path, int64_t& seconds)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) return false;
    seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    return true;
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    // Cleared before the folder is opened, so a failed call leaves an empty list, not the previous
    // one.
    entries.clear();
    DIR* folder = opendir(path.c_str());
    if (!folder) return false;
    while (dirent* entry = readdir(folder))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry item;
        item.name = name;
        // d_type is not filled on every file system; stat settles it.
        if (entry->d_type == DT_DIR)
            item.isFolder = true;
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            item.isFolder = folderExists(path + "/" + name);
        entries.push_back(std::move(item));
    }
    closedir(folder);
    // Names compare by character code, not by number or locale: "10" comes before "9", and "B"
    // before "a".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

} // namespace Platform
