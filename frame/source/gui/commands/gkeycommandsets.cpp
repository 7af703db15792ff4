/*
 * Keeps named sets of key commands as XML files, one for each set, in a folder below the user's
 * settings folder. A name is checked before it becomes a path; store then writes the attributes
 * given to it, and load passes what it reads to GCommandManager::restoreAttributes. Sets that come
 * with the program are copied to the user's folder as long as that folder does not exist. Since
 * store creates the folder, installShippedSets has to run before the first store.
 */
#include "gui/commands/gkeycommandsets.h"

#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "gui/commands/gcommandmanager.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{

// Returns an empty string on failure, which the callers test for. The location has to be an
// absolute path; slashes at its end are cut, so "/a/b//" becomes "/a/b" before the folder name is
// added.
std::string keySetFolderOf(int32 locationKind)
{
    // The settings folder may be made; the bundle's is never.
    FNPath folder(FPath::kFolder);
    if (!folder.resolveLocation(locationKind, nullptr, locationKind == FNPath::kSettingsFolder)) return {};
    std::string native;
    if (!folder.toNative(native) || native.empty() || native[0] != '/') return {};
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native + "/" + GKeyCommandSets::kFolderName;
}

bool isKeySetFile(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    std::string extension = entry.path().extension().string();
    // The extension is compared in lower case, so "Basic.XML" counts as a set too. Only A to Z are
    // changed, whatever the locale.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".xml" && !entry.path().stem().string().empty();
}

std::string keySetPathOf(const std::string& name)
{
    const std::string folder = GKeyCommandSets::userFolder();
    return folder.empty() ? std::string() : folder + "/" + name + ".xml";
}

} // namespace

namespace GKeyCommandSets
{

std::string userFolder()
{
    return keySetFolderOf(FNPath::kSettingsFolder);
}

std::string shippedFolder()
{
    return keySetFolderOf(FNPath::kAppContentsFolder);
}

std::vector<std::string> list()
{
    std::vector<std::string> names;
    const std::string folder = userFolder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (isKeySetFile(entry)) names.push_back(entry.path().stem().string());
    // A directory is read in no fixed order, so the names are sorted. The order goes by bytes:
    // "Zoom" comes before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

bool isValidName(const std::string& name)
{
    // The name becomes part of a path. A slash would lead to another folder, a leading dot covers
    // "." and ".." as well as hidden files, and a null character would cut the path short.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool store(const std::string& name, FAttributes& keyCommands)
{
    if (!isValidName(name)) return false;
    const std::string path = keySetPathOf(name);
    std::error_code error;
    if (path.empty()) return false;
    std::filesystem::create_directories(userFolder(), error);
    const FNPath target = FNPath::fromNative(path, FPath::kFile);
    FNPath* pending = nullptr;
    FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
    if (!stream) return false;
    bool written = false;
    {
        // The inner block ends the archive before endSaveFile deals with the stream. That call is
        // made after a failed write too and is told the outcome through written.
        FXmlArchive archive(stream, true);
        written = archive.writeDocument(kRoot, keyCommands);
    }
    return FXmlArchive::endSaveFile(written, &target, pending, stream);
}

bool load(const std::string& name, GCommandManager& manager)
{
    if (!isValidName(name)) return false;
    FNFileSystem* files = FNFileSystem::instance();
    const std::string path = keySetPathOf(name);
    if (!files || path.empty()) return false;
    FNPath target = FNPath::fromNative(path, FPath::kFile);
    int error = 0;
    FStream* stream = files->openFile(&target, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    // The file is read into attributes of its own first, so a document that cannot be read leaves
    // the manager's keys untouched.
    auto* attributes = new FAttributes;
    bool read = false;
    {
        FXmlArchive archive(stream, false);
        read = archive.readAttributes(kRoot, *attributes);
    }
    files->closeFile(stream);
    const bool restored = read && manager.restoreAttributes(*attributes);
    attributes->releaseRef();
    return restored;
}

bool remove(const std::string& name)
{
    if (!isValidName(name)) return false;
    const std::string path = keySetPathOf(name);
    std::error_code error;
    // The result is also false when there is no such file, because std::filesystem::remove reports
    // whether it deleted something.
    return !path.empty() && std::filesystem::remove(path, error);
}

// Hands out a reference to one value shared by all callers. It starts at 0 and lasts as long as
// the program runs.
int32& cursor()
{
    static int32 position = 0;
    return position;
}

void installShippedSets()
{
    const std::string user = userFolder();
    const std::string shipped = shippedFolder();
    std::error_code error;
    // An existing user folder, even an empty one, stops the copying, so sets the user has deleted
    // or changed are not brought back.
    if (user.empty() || shipped.empty() || std::filesystem::exists(user, error) ||
        !std::filesystem::is_directory(shipped, error))
        return;
    // The copy creates the last folder itself but not those above it, so they are made first.
    std::filesystem::create_directories(std::filesystem::path(user).parent_path(), error);
    std::filesystem::copy(shipped, user, std::filesystem::copy_options::recursive, error);
}

} // namespace GKeyCommandSets
