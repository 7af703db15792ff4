/*
 * Answers questions about library folders and their members by turning an address into an FNPath
 * and asking the process's native file system. Trailing slashes are dropped first, so that two
 * spellings of one folder name the same item. A text of another form gives false, or "" where a
 * parent was asked for.
 */
#include "media/scanner/libraryfolders.h"

#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"

#include <algorithm>

namespace WzMedia
{

namespace
{

std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool isLibraryLocation(const std::string& path)
{
    const size_t separator = path.find("://");
    if (separator == std::string::npos || separator == 0 || path.size() == separator + 3) return false;
    // The scheme comes first: no "/" before it.
    return path.find('/') == separator + 1;
}

std::string libraryParentFolder(const std::string& pathText)
{
    const std::string path = trimmed(pathText);
    if (!isLibraryLocation(path)) return std::string();
    const size_t rootEnd = path.find('/', path.find("://") + 3);
    if (rootEnd == std::string::npos) return std::string();
    return path.substr(0, path.find_last_of('/'));
}

bool libraryFolderExists(const std::string& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !isLibraryLocation(path)) return false;
    FNPath folder = FNPath::fromNative(trimmed(path), FPath::kFolder);
    return files->folderExists(&folder);
}

bool listLibraryFolder(const std::string& folderText, std::vector<LibraryEntry>& entries)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !isLibraryLocation(folderText)) return false;
    FNPath folder = FNPath::fromNative(trimmed(folderText), FPath::kFolder);
    FFileIterator* walk = files->newIterator(&folder, true);
    if (!walk) return false;
    while (FPath* item = walk->next())
    {
        std::string text;
        auto* native = dynamic_cast<FNPath*>(item);
        if (!native || !native->toNative(text) || text.empty()) continue;
        // A closing slash has to go before the name is cut out, or the text after the last slash
        // would be empty.
        text = trimmed(text);
        entries.push_back({text, text.substr(text.find_last_of('/') + 1), item->isFolder()});
    }
    walk->release();
    std::sort(entries.begin(), entries.end(),
              [](const LibraryEntry& a, const LibraryEntry& b) { return a.path < b.path; });
    return true;
}

bool libraryItemInfo(const std::string& path, Platform::ItemInfo& info)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !isLibraryLocation(path)) return false;
    info = Platform::ItemInfo();
    FNPath item = FNPath::fromNative(trimmed(path), FPath::kFile);
    if (files->folderExists(&item))
        info.kind = Platform::kItemFolder;
    else if (files->exists(&item))
    {
        info.kind = Platform::kItemFile;
        info.size = files->getFileSize(&item);
    }
    return info.kind != Platform::kItemMissing;
}

bool canReadLibraryFile(const std::string& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !isLibraryLocation(path)) return false;
    FNPath item = FNPath::fromNative(trimmed(path), FPath::kFile);
    FStream* stream = files->openFile(&item, FFileSystem::kReadMode, nullptr);
    if (!stream) return false;
    files->closeFile(stream);
    return true;
}

} // namespace WzMedia
