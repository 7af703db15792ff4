#pragma once
// The few file facts the module layer needs: where the program lies, which
// folders and files exist, and when a file last changed. Paths are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

// The running program's file, from /proc/self/exe.
bool programFilePath(std::string& path);
// The folder that holds the program, with no trailing separator.
bool programFolder(std::string& path);

// The folder for data that programs share: the machine's
// ("/usr/local/share") or the user's ($XDG_DATA_HOME, else ~/.local/share).
// Nothing is created; false when the user's folder cannot be told.
bool applicationSupportFolder(bool user, std::string& path);

bool folderExists(const std::string& path);
bool fileExists(const std::string& path);
// Seconds since the epoch; false when the path does not exist.
bool modificationTime(const std::string& path, int64_t& seconds);

struct FolderEntry
{
    std::string name;
    bool isFolder = false;
};
// The entries of a folder except "." and "..", in name order so that scans
// run the same way every time; false when the folder cannot be read.
bool listFolder(const std::string& path, std::vector<FolderEntry>& entries);

} // namespace Platform
