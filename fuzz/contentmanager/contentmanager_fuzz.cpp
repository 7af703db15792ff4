// The content manager's settings file ("ContentManager.xml"), which any
// program or an older version may have written, read into the manager; what
// it then writes must read back to the same folders.
#include "media/content/content.h"
#include "media/content/contentmanager.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
// Returns whether the document parsed. On failure the manager loses its contentFolders but is not
// restored, so callers check its state only after true.
bool contentManagerFuzzRead(FStream* stream, WzMedia::ContentManager& manager)
{
    auto* list = new FAttributes;
    bool read;
    {
        FXmlArchive archive(stream, false);
        read = archive.readAttributes(WzMedia::ContentManager::kSettingsRoot, *list);
    }
    // Emptied before restoring, so the folders compared after a round trip come from this document
    // alone.
    manager.contentFolders.clear();
    if (read) manager.restoreAttributes(*list);
    list->releaseRef();
    return read;
}

void contentManagerFuzzCheck(const WzMedia::ContentManager& manager)
{
    // The set drops duplicates, so a folder listed twice, as in {A, A}, gives sizes 1 and 2 and
    // aborts.
    const std::set<std::string> user(manager.userContent.begin(), manager.userContent.end());
    if (user.size() != manager.userContent.size()) std::abort();
    // No active folder is allowed; a named one must be among the user folders.
    if (!manager.userContentFolder.empty() && !user.count(manager.userContentFolder)) std::abort();
    for (WzMedia::Content* library : manager.getStoredLibraries())
        if (!library || !library->isA("WzMedia::Content")) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    // Keeps the later cast to int32 from going negative.
    if (size > 0x7FFFFFFF) return 0;
    WzMedia::ContentManager& manager = WzMedia::ContentManager::instance();
    // A writable copy of the const input, declared before the stream so that it outlives it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    if (contentManagerFuzzRead(stream, manager))
    {
        contentManagerFuzzCheck(manager);
        // Copies, not references: the second read below overwrites these same members of the one
        // manager.
        const std::vector<std::string> user = manager.userContent;
        const std::string active = manager.userContentFolder;
        const std::vector<std::string> folders = manager.contentFolders;
        auto* list = new FAttributes;
        manager.storeAttributes(*list);
        FMemoryStream written;
        {
            FXmlArchive archive(&written, true);
            if (!archive.writeDocument(WzMedia::ContentManager::kSettingsRoot, *list)) std::abort();
        }
        list->releaseRef();
        // Writing left the position at the end; reading starts from the first byte.
        written.seek(0, 0, nullptr);
        if (!contentManagerFuzzRead(&written, manager)) std::abort();
        contentManagerFuzzCheck(manager);
        // Vector comparison includes order, so {A, B} coming back as {B, A} also aborts.
        if (manager.userContent != user || manager.userContentFolder != active ||
            manager.contentFolders != folders)
            std::abort();
    }
    stream->releaseRef();
    // The next input starts from nothing.
    auto* empty = new FAttributes;
    manager.restoreAttributes(*empty);
    empty->releaseRef();
    manager.contentFolders.clear();
    return 0;
}
