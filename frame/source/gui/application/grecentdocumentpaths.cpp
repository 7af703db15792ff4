/*
 * Keeps an ordered set of owned file paths, stores it as attributes or as a binary record, and
 * opens an entry when a menu item is chosen. The vector holds one reference to each path, so every
 * removal pairs with a release. Both ways of reading start by emptying the list and leave out
 * files that no longer exist. A menu tag is simply an index into the current order, which add
 * changes by moving the latest path to the front.
 */
#include "gui/application/grecentdocumentpaths.h"

#include <algorithm>

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "gui/application/gapplication.h"
#include "gui/commands/gcommandmanager.h"
#include "platform/files/fileops.h"

#include <algorithm>
#include <string>

CM_IMPLEMENT_CLASS(GRecentDocumentPaths, CmObject, 1);

namespace
{

// A path that has no native form counts as missing, as does one whose information cannot be read.
bool recentPathExists(const FNPath& path)
{
    std::string native;
    if (!path.toNative(native) || native.empty()) return false;
    Platform::ItemInfo info;
    return Platform::getItemInfo(native.c_str(), true, info, nullptr) && info.kind != Platform::kItemMissing;
}

} // namespace

GRecentDocumentPaths::GRecentDocumentPaths(const GRecentDocumentPaths& other)
    : CmObject(other), maximum(other.maximum), application(other.application)
{
    for (FNPath* path : other.paths)
        paths.push_back(new FNPath(*path));
}

GRecentDocumentPaths::~GRecentDocumentPaths()
{
    clear();
}

GRecentDocumentPaths& GRecentDocumentPaths::instance()
{
    // Allocated once and never deleted, so the list can still be used while other static objects
    // are being destroyed.
    static auto* list = new GRecentDocumentPaths;
    return *list;
}

void GRecentDocumentPaths::clear()
{
    for (FNPath* path : paths)
        path->releaseRef();
    paths.clear();
}

FNPath* GRecentDocumentPaths::at(int32 index) const
{
    return index >= 0 && index < count() ? paths[static_cast<std::size_t>(index)] : nullptr;
}

bool GRecentDocumentPaths::add(const FNPath* path)
{
    if (!path) return false;
    bool changed = false;
    // Room is made before the insertion: with a maximum of 10 the loop stops at 8 entries, and a
    // new path makes 9.
    while (!paths.empty() && count() >= maximum - 1)
    {
        paths.back()->releaseRef();
        paths.pop_back();
        changed = true;
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (!paths[i]->isEqual(path)) continue;
        // Nothing moves when the path is already first, so only the trimming above can have
        // changed the list.
        if (i == 0) return changed;
        // The entry keeps its reference while it moves, as erasing the pointer from the vector
        // releases nothing.
        FNPath* found = paths[i];
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
        paths.insert(paths.begin(), found);
        return true;
    }
    paths.insert(paths.begin(), new FNPath(*path));
    return true;
}

void GRecentDocumentPaths::setMaximum(int32 n)
{
    maximum = n;
    // A limit of 10 leaves at most 9 entries. The test for an empty list ends the loop when n is
    // zero or negative.
    while (!paths.empty() && count() >= n)
    {
        paths.back()->releaseRef();
        paths.pop_back();
    }
}

void GRecentDocumentPaths::dropMissing()
{
    std::erase_if(paths,
                  [](FNPath* path)
                  {
                      if (recentPathExists(*path)) return false;
                      path->releaseRef();
                      return true;
                  });
}

bool GRecentDocumentPaths::storeAttributes(FAttributes& attributes)
{
    // The paths share one key and are queued in order, and restoreAttributes takes them back one
    // by one in that order.
    for (FNPath* path : paths)
        attributes.queueObjectState(kPathsKey, path, false);
    return true;
}

bool GRecentDocumentPaths::restoreAttributes(FAttributes& attributes)
{
    clear();
    for (;;)
    {
        // The object must exist before the next state can be read into it, so the last one made
        // finds nothing and is released.
        auto* path = new FNPath(FPath::kFile);
        if (!attributes.restoreNextObject(kPathsKey, path))
        {
            path->releaseRef();
            break;
        }
        if (recentPathExists(*path))
            paths.push_back(path);
        else
            path->releaseRef();
    }
    return true;
}

bool GRecentDocumentPaths::writeBinary(FArchive& archive)
{
    int32 number = count();
    if (!(archive.getStream() && archive.getStream()->writeInt32(number))) return false;
    for (FNPath* path : paths)
        if (!path->writeBinary(archive)) return false;
    return true;
}

bool GRecentDocumentPaths::readBinary(FArchive& archive)
{
    clear();
    FStream* stream = archive.getStream();
    int32 number = 0;
    if (!stream || !stream->readInt32(number) || number < 0) return false;
    // No more entries than the bytes left can hold: a path record takes at
    // least its name's count and its file type's four words.
    constexpr int64 kLeastPathBytes = 4 + 16;
    const int64 here = stream->tell();
    const int64 end = stream->seek(0, 2);
    stream->seek(here, 0);
    bool whole = true;
    // With 45 bytes left and 20 as the least size, a stored count of 5 is cut to 2 and the result
    // becomes false. When the stream gives no usable positions the count stands, and the first
    // failed read ends the loop.
    if (here >= 0 && end >= here && number > (end - here) / kLeastPathBytes)
    {
        number = int32((end - here) / kLeastPathBytes);
        whole = false;
    }
    // A cut entry ends the list; what was read before it stays.
    for (int32 i = 0; i < number; ++i)
    {
        auto* path = new FNPath(FPath::kFile);
        if (!path->readBinary(archive))
        {
            path->releaseRef();
            whole = false;
            break;
        }
        paths.push_back(path);
    }
    // Files are checked only after all the records are read; dropping some does not make the
    // result false.
    dropMissing();
    return whole;
}

bool GRecentDocumentPaths::notify(FMessage& message)
{
    if (message.isMessage("MenuCanSelect")) return GCommandManager::answer(message, 1);
    if (!message.isMessage("MenuSelect")) return false;
    const int64 tag = message.getInt("Tag");
    if (!application || tag < 0 || tag >= count()) return true;
    // Opening may reorder the list or drop this entry, so the application works on a copy.
    auto* copy = new FNPath(*at(static_cast<int32>(tag)));
    application->openDocumentFile(copy, false);
    copy->releaseRef();
    return true;
}
