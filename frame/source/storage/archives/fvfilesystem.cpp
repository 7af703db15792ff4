/*
 * Presents a mounted folder or archive as a file system by turning its paths into those of a base
 * file system and calling that. The constructors fix `base` and `root` for the view's life; a null
 * `root` means that paths go through as plain clones. A path operation gets its inner path from
 * toInnerPath, as a reference that PathRef releases, and forwards it; iterators bring entries back
 * through toOuterPath. File streams of the base are held in `adopted` until closeFile or the
 * destructor lets them go.
 */
#include "storage/archives/fvfilesystem.h"
#include "base/object/cmref.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"

#include <algorithm>

using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

// The handlers in the order of registration; the list owns them from the
// first registration on and is destroyed at exit.
CmLinkedList& handlerList()
{
    // Built on the first call, so an initializer in another source file can register a handler
    // whatever order the static objects are made in.
    static CmLinkedList list;
    return list;
}

FPath* clonePath(FPath* path)
{
    return path ? static_cast<FPath*>(path->clone()) : nullptr;
}

// Releases a path of the base's terms at the end of an operation.
using PathRef = CmRef<FPath>;

} // namespace

// ---------------------------------------------------------------------------
// Handlers

void registerVfsHandler(FFileType* fileType, FVfsCreateFunction create)
{
    CmLinkedList& list = handlerList();
    list.ownership = 1;
    list.add(new FVfsHandler(fileType, create));
}

FVfsHandler* FVfsHandler::find(const FFileType& type)
{
    CmIterator* it = handlerList().newIterator();
    FVfsHandler* found = nullptr;
    while (it && !it->done())
    {
        auto* handler = static_cast<FVfsHandler*>(it->next());
        if (handler && handler->fileType && handler->fileType->matches(type))
        {
            found = handler;
            break;
        }
    }
    delete it;
    return found;
}

// ---------------------------------------------------------------------------
// FVFileSystem

FVFileSystem::FVFileSystem(FFileSystem* base, bool readOnly)
    : base(base), flags(readOnly ? kAlwaysSet : kAlwaysSet | kWritable)
{
}

// A null path, a path that is not an FNPath, or a file without a usable handler leaves `base`
// null; the object then exists but isValid() is false.
FVFileSystem::FVFileSystem(FPath* path, bool readOnly)
    : mountPath(clonePath(path)), flags(readOnly ? kAlwaysSet : kAlwaysSet | kWritable)
{
    if (!path || !path->isA("FNPath")) return;
    auto* native = static_cast<FNPath*>(path);
    if (native->isFolder())
    {
        base = FNFileSystem::instance();
        // The destructor releases `base`, so the shared native instance needs a reference of the
        // view's own; a handler's create function already returns a new one.
        if (base) base->retain();
        root = new FNPath(*native);
        return;
    }
    // The first matching handler decides, even when it cannot open the file.
    if (FVfsHandler* handler = FVfsHandler::find(native->getFileType()))
        if (FVfsCreateFunction create = handler->getCreateFunction()) base = create(path);
}

FVFileSystem::~FVFileSystem()
{
    // Streams never given back keep the view's reference no longer.
    for (FStream* stream : adopted)
        stream->release();
    adopted.clear();
    if (mountPath) mountPath->release();
    if (base) base->release();
    if (root) root->release();
}

FStream* FVFileSystem::adopt(FStream* stream)
{
    // The reference taken here is on top of the one the caller receives. Streams of other classes
    // pass through unrecorded, and closing them drops nothing.
    if (stream && stream->isA("FFileStream"))
    {
        stream->retain();
        adopted.push_back(stream);
    }
    return stream;
}

void FVFileSystem::dropAdopted(FStream* stream)
{
    // The search decides whether a release is due: a stream that was not adopted, or was dropped
    // already, must not lose a reference that is not the view's.
    auto it = std::find(adopted.begin(), adopted.end(), stream);
    if (it == adopted.end()) return;
    adopted.erase(it);
    stream->release();
}

bool FVFileSystem::isValid()
{
    return base != nullptr;
}

// Also works on a view constructed read-only. Just one bit changes: clearing it turns 3 into 1, so
// kAlwaysSet survives.
void FVFileSystem::setWritable(bool writable)
{
    if (writable)
        flags |= kWritable;
    else
        flags &= static_cast<uint8>(~kWritable);
}

FPath* FVFileSystem::toInnerPath(FPath* path)
{
    if (!path) return nullptr;
    if (!root) return clonePath(path);
    if (path->isRoot())
    {
        // Hands out the root object itself with one more reference, not a copy, so a change made
        // to the result would move the whole view.
        root->retain();
        return root;
    }
    String full;
    path->getFullPath(full);
    full.toWideString();

    // The components, each appended below the root; a ".." would lead out of
    // the mounted folder, so such a path has no inner form.
    std::vector<String> components;
    int32 start = 0;
    // For "/Sounds/a.wav" (length 13) separators are found at 0 and 7, giving "Sounds" and
    // "a.wav"; the last search finds none and 13 serves as the end. Leading, doubled and trailing
    // separators leave empty stretches, which are skipped.
    while (start <= full.length())
    {
        int32 slash = full.findNext(start, FPath::kSeparator);
        if (slash < 0) slash = full.length();
        if (slash > start)
        {
            String component;
            full.extract(start, slash - start, component);
            if (component == u"..") return nullptr;
            if (!(component == u".")) components.push_back(component);
        }
        start = slash + 1;
    }

    auto* inner = new FNPath(*root);
    // The last component takes the path's own kind, those before it are folders: "Sounds" a
    // folder, "a.wav" a file. With no components left the result is a plain copy of the root.
    const int16 lastKind = path->isFile() ? FPath::kFile : FPath::kFolder;
    for (size_t i = 0; i < components.size(); ++i)
    {
        components[i].toWideString();
        inner->descend(components[i].text16(),
                       i + 1 == components.size() ? lastKind : static_cast<int16>(FPath::kFolder));
    }
    return inner;
}

FPath* FVFileSystem::toOuterPath(FPath* innerPath)
{
    if (!innerPath) return nullptr;
    if (!root) return clonePath(innerPath);
    String rootText;
    root->getFullPath(rootText);
    String folder(innerPath->getFolderPath());
    if (!rootText.isEmpty())
    {
        // With the root text "/Data/" the folder text "/Data/Sounds/" becomes "Sounds/". The name
        // is kept apart and goes into the new FPath beside it, along with the inner path's kind.
        const int32 at = folder.findNext(0, rootText);
        if (at >= 0) folder.remove(at, rootText.length());
    }
    folder.toWideString();
    String name(innerPath->getName());
    name.toWideString();
    return new FPath(name.isEmpty() ? u"" : name.text16(), folder.isEmpty() ? u"" : folder.text16(),
                     innerPath->getKind());
}

FStream* FVFileSystem::createFile(FPath* path, int32 mode, int* error)
{
    // The view stores nothing in `error` when it returns early, here or for a path with no inner
    // form, so callers must go by the null result.
    if (!base || !isWritable()) return nullptr;
    PathRef inner(toInnerPath(path));
    if (!inner) return nullptr;
    return adopt(base->createFile(inner.get(), mode, error));
}

FStream* FVFileSystem::openFile(FPath* path, int32 mode, int* error)
{
    if (!base) return nullptr;
    PathRef inner(toInnerPath(path));
    if (!inner) return nullptr;
    return adopt(base->openFile(inner.get(), mode, error));
}

bool FVFileSystem::closeFile(FStream* stream)
{
    if (!base) return false;
    // The view's own reference keeps the stream alive through the base's close.
    const bool result = base->closeFile(stream);
    dropAdopted(stream);
    return result;
}

bool FVFileSystem::removeFile(FPath* path)
{
    if (!base || !isWritable()) return false;
    PathRef inner(toInnerPath(path));
    return inner && base->removeFile(inner.get());
}

bool FVFileSystem::exists(FPath* path)
{
    if (!base) return false;
    PathRef inner(toInnerPath(path));
    return inner && base->exists(inner.get());
}

bool FVFileSystem::rename(FPath* path, const char16* newName)
{
    if (!base || !isWritable()) return false;
    PathRef inner(toInnerPath(path));
    return inner && base->rename(inner.get(), newName);
}

bool FVFileSystem::move(FPath* source, FPath* destination, bool updateSource)
{
    if (!base || !isWritable()) return false;
    PathRef from(toInnerPath(source));
    PathRef to(toInnerPath(destination));
    return from && to && base->move(from.get(), to.get(), updateSource);
}

FPath* FVFileSystem::copyFile(FPath* source, FPath* destination, UProgressHook* progress, int* error)
{
    if (!base || !destination) return nullptr;
    PathRef from(toInnerPath(source));
    PathRef to(toInnerPath(destination));
    if (!from || !to) return nullptr;
    FPath* copied = base->copyFile(from.get(), to.get(), progress, error);
    if (!copied) return nullptr;
    // The base's result is in inner terms, so it serves as a sign of success and is released; the
    // caller gets its own destination object back.
    copied->release();
    destination->retain();
    return destination;
}

FPath* FVFileSystem::askForNewFolder(const char16* prompt, FPath* start)
{
    if (!base || !isWritable()) return nullptr;
    PathRef inner(toInnerPath(start));
    FPath* chosen = base->askForNewFolder(prompt, inner.get());
    if (!chosen) return nullptr;
    FPath* outer = toOuterPath(chosen);
    chosen->release();
    return outer;
}

FPath* FVFileSystem::askForFolder(const char16* /*prompt*/, FPath* /*start*/)
{
    return nullptr;
}

bool FVFileSystem::createFolder(FPath* path)
{
    if (!base || !isWritable()) return false;
    PathRef inner(toInnerPath(path));
    return inner && base->createFolder(inner.get());
}

bool FVFileSystem::setCurrentFolder(FPath* path)
{
    if (!base) return false;
    PathRef inner(toInnerPath(path));
    return inner && base->setCurrentFolder(inner.get());
}

bool FVFileSystem::getVolumeName(FPath* path, String& name)
{
    if (!base)
    {
        name = String();
        return false;
    }
    PathRef inner(toInnerPath(path));
    return inner && base->getVolumeName(inner.get(), name);
}

bool FVFileSystem::removeFolder(FPath* path, bool recursive)
{
    if (!base || !isWritable()) return false;
    PathRef inner(toInnerPath(path));
    return inner && base->removeFolder(inner.get(), recursive);
}

bool FVFileSystem::getFileDates(FPath* path, CmTime& modified, CmTime& created)
{
    if (!base) return FFileSystem::getFileDates(path, modified, created);
    PathRef inner(toInnerPath(path));
    return inner && base->getFileDates(inner.get(), modified, created);
}

int64 FVFileSystem::getFileSize(FPath* path)
{
    if (!base) return 0;
    PathRef inner(toInnerPath(path));
    return inner ? base->getFileSize(inner.get()) : 0;
}

int64 FVFileSystem::getStreamSize(FStream* stream)
{
    return base ? base->getStreamSize(stream) : 0;
}

bool FVFileSystem::makeLegalName(String& name, char16 replacement)
{
    if (!base) return FFileSystem::makeLegalName(name, replacement);
    return base->makeLegalName(name, replacement);
}

FFileIterator* FVFileSystem::newIterator(FPath* folder, bool resolveAliases)
{
    // exists() translates the path too, so a folder that leads out of the mounted one ends here.
    if (!exists(folder)) return nullptr;
    return new FVFileIterator(this, folder, resolveAliases);
}

// ---------------------------------------------------------------------------
// FVFileIterator

FVFileIterator::FVFileIterator(FVFileSystem* view, FPath* folder, bool resolveAliases)
    : FFileIterator(nullptr), view(view)
{
    // When the view, the inner folder or the base's iterator is missing, `inner` stays null and
    // next() yields nothing: an empty walk, not an error.
    if (!view) return;
    innerFolder = view->toInnerPath(folder);
    if (FFileSystem* base = view->getBase(); base && innerFolder)
        inner = base->newIterator(innerFolder, resolveAliases);
}

FVFileIterator::~FVFileIterator()
{
    if (inner) inner->release();
    if (currentPath) currentPath->release();
    if (innerFolder) innerFolder->release();
}

FPath* FVFileIterator::current()
{
    return currentPath;
}

FPath* FVFileIterator::next()
{
    // The path handed out last belongs to the iterator and is released here, so a caller who wants
    // to keep it must retain it before the next step.
    if (currentPath) currentPath->release();
    currentPath = nullptr;
    if (!inner) return nullptr;
    if (FPath* item = inner->next()) currentPath = view->toOuterPath(item);
    return currentPath;
}

void FVFileIterator::reset()
{
    if (inner) inner->reset();
}
