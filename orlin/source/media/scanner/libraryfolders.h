#pragma once
// Folders of mounted content libraries ("qebsound://<identifier>/..."). They
// are no disk paths: the scan reaches them through the native file system,
// which hands them to the library's archive. A library's URL is a root of
// its own, with no folder above it.

#include "platform/files/fileops.h"

#include <string>
#include <vector>

namespace WzMedia
{

// Whether the text is an address of the form "<scheme>://<host>[/...]".
bool isLibraryLocation(const std::string& path);
// The folder holding the path; "" for a library's root.
std::string libraryParentFolder(const std::string& path);
bool libraryFolderExists(const std::string& path);

struct LibraryEntry
{
    std::string path;
    std::string name;
    bool folder = false;
};
// The folder's entries in path order; false when it lies in no mounted
// library or cannot be listed.
bool listLibraryFolder(const std::string& folder, std::vector<LibraryEntry>& entries);
// The item's kind and size. A library member has no dates of its own (the
// library changes as a whole, by a new edition): its modification time is 0.
bool libraryItemInfo(const std::string& path, Platform::ItemInfo& info);
// Whether the member can be opened for reading.
bool canReadLibraryFile(const std::string& path);

} // namespace WzMedia
