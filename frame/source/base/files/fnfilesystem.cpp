/*
 * Carries out file and folder work on the disk for callers holding an FPath or, through the
 * IFileSystem2 methods near the end, an IPath2. A call is first checked against the archive
 * registry, then its location is turned into an FNPath and that into POSIX text for the Platform
 * functions. Successful changes go through notifyChange(), which posts a "PathChanged" message to
 * one receiver. The receiver, its provider and the archive resolver are shared atomic pointers
 * installed from outside; while they are null, the steps that need them are skipped. The one
 * instance is a static object built at the end.
 */
#include "base/files/fnfilesystem.h"
#include "base/object/cmref.h"

#include "base/containers/cmcontainer.h"
#include "base/files/fnfileiterator.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/files/furlhandler.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/streams/ffilestream.h"
#include "base/time/cmtime.h"
#include "platform/files/fileops.h"
#include "platform/files/trash.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <set>
#include <utility>

using Veltraxon::kInvalidArgument;
using Veltraxon::kResultFalse;
using Veltraxon::kResultOk;

QUIVRA_DEFINE_IID(Veltraxon::IFileSystem, "D42DB561B599449CB01C8D1C0BD679D8");
QUIVRA_DEFINE_IID(Veltraxon::IFileSystem2, "3A494FD79DF24690BC74E831275E357D");

// Set to null before constructors of static objects run, so the value stored by the constructor of
// theNativeFileSystem is not overwritten later.
FNFileSystem* FNFileSystem::theInstance = nullptr;

namespace
{

// Where "PathChanged" goes: a receiver set explicitly, else the one the
// provider (the file-system monitor) answers.
std::atomic<CmObject*> changeReceiver{nullptr};
// Asked anew at each notification that has no explicit receiver; its answer is not kept.
std::atomic<FNFileSystem::ChangeReceiverProvider> changeReceiverProvider{nullptr};
// The registry of archives, installed by it at start-up.
std::atomic<FArchivePathResolver*> archiveResolver{nullptr};

// Bytes in a POSIX text buffer, the closing zero included.
constexpr int32 kPosixSize = 1024;
// Either bit means that the stream both reads and writes; the tests below ask whether at least one
// is set.
constexpr int32 kUpdateBits = FNFileSystem::kModeUpdate | FNFileSystem::kModeUpdateToo;

// Holds the reference a resolved location carries for one operation.
using NativeRef = CmRef<FNPath>;

// The POSIX text of a path; an empty text when the path has none (too long,
// or no path at all).
struct PosixText
{
    explicit PosixText(FNPath* path)
    {
        // Emptied first, so that a null path leaves a valid empty text instead of unset memory.
        text[0] = 0;
        if (path) path->getPOSIXPath(text);
    }
    bool isEmpty() const { return text[0] == 0; }
    const char* c_str() const { return text; }

    // The text lives inside the object, so c_str() is valid only as long as the PosixText is. It
    // is a snapshot: later changes to the path do not reach it, which rename() relies on.
    char text[kPosixSize];
};

// The archive that serves a path inside a registered archive, and the path
// inside it, held for one operation.
class ArchiveTarget
{
public:
    explicit ArchiveTarget(FPath* path)
    {
        FArchivePathResolver* resolver = archiveResolver.load();
        // Without a resolver, or when it finds no archive, system stays null and the object tests
        // false; callers then go on to the disk.
        if (resolver && path) system = resolver->resolve(path, inner);
    }
    // A copy would release the same two references a second time.
    ArchiveTarget(const ArchiveTarget&) = delete;
    ArchiveTarget& operator=(const ArchiveTarget&) = delete;
    ~ArchiveTarget()
    {
        // resolve() leaves a reference in both pointers, given back here. Callers declare the
        // target in the head of an if, so it lives until the archive's call in that statement has
        // returned.
        if (inner) inner->release();
        if (system) system->release();
    }
    explicit operator bool() const { return system != nullptr; }
    FFileSystem* operator->() const { return system; }
    FPath* path() const { return inner; }

private:
    FFileSystem* system = nullptr;
    FPath* inner = nullptr;
};

// Brings an interface pointer back to the object behind it. The result is null when that object is
// not an FNPath, which the interface methods report as kInvalidArgument.
FNPath* nativeOf(Veltraxon::IPath2* path)
{
    return static_cast<FNPath*>(CmObject::castFromUnknown(path, "FNPath"));
}

// Adds no reference, unlike toNativePath(); the result is usable only while the caller's own path
// lives. A URL gives null here even if it names a file on disk.
FNPath* asNative(FPath* path)
{
    return path && path->isA("FNPath") ? static_cast<FNPath*>(path) : nullptr;
}

// The full text of a path as 16-bit text.
Veltraxon::String fullText(FPath* path)
{
    Veltraxon::String text;
    path->getFullPath(text);
    text.toWideString();
    return text;
}

// Judges by the full text alone and resolves nothing. The methods that change the disk use it to
// refuse archive paths, while most reading methods build an ArchiveTarget and pass the call on.
bool isInArchive(FPath* path)
{
    FArchivePathResolver* resolver = archiveResolver.load();
    return resolver && path && resolver->isRegisteredText(fullText(path).text16());
}

bool isFolderOnDisk(const char* text)
{
    Platform::ItemInfo info;
    // With true, the item behind a symbolic link is examined, so a link to a folder counts as a
    // folder.
    return Platform::getItemInfo(text, true, info, nullptr) && info.kind == Platform::kItemFolder;
}

// Shifts the count from the 1970 epoch to the 1904 one and splits it into a 16-bit high and a
// 32-bit low part. A sum of 4294967301, which is 2^32 + 5, gives highSeconds 1 and lowSeconds 5;
// the high part is needed for dates from February 2040 on.
void toCmTime(int64 unixSeconds, CmTime& time)
{
    const int64 since1904 = unixSeconds + CmTime::kUnixFrom1904;
    UTCDateTime stamp;
    stamp.highSeconds = static_cast<uint16>((since1904 >> 32) & 0xFFFF);
    stamp.lowSeconds = static_cast<uint32>(since1904 & 0xFFFFFFFF);
    time.fromUTCDateTime(stamp);
}

// The walk of findFiles; folders are remembered by device and inode so that
// a link back to an ancestor cannot make it endless.
void findFilesBelow(FNFileSystem& system, const char16* name, FNPath* folder, CmContainer* result,
                    std::set<std::pair<uint64, uint64>>& searched)
{
    {
        // The scope ends the 1024-byte text before the recursion below, so it need not stay on the
        // stack for each level of folders.
        PosixText text(folder);
        Platform::ItemInfo info;
        if (!Platform::getItemInfo(text.c_str(), true, info, nullptr)) return;
        // insert() reports false for a folder already in the set. Marking the folder before its
        // entries are read is what stops a loop that leads back to it.
        if (!searched.insert({info.device, info.inode}).second) return;
    }
    FFileIterator* iterator = system.newIterator(folder, true);
    if (!iterator) return;
    CmLinkedList folders;
    // The list owns the copies added below and releases them when it goes out of scope.
    folders.ownership = 1;
    iterator->reset();
    while (FPath* entry = iterator->next())
    {
        // Copied because the iterator reuses one path object for its entries; a stored pointer
        // would change at the next step. With a null result the walk still runs but collects
        // nothing.
        if (result && entry->getName() == name) result->add(new FNPath(*static_cast<FNPath*>(entry)));
        if (entry->isFolder() && !entry->isLink()) folders.add(new FNPath(*static_cast<FNPath*>(entry)));
    }
    // Released before the recursion, so the listings of the parent folders do not pile up while
    // the walk goes deeper.
    iterator->release();
    // The loop runs at most once; it only gives the list iterator a scope and skips the body when
    // there is none.
    for (CmIterator* it = folders.newIterator(); it; it = nullptr)
    {
        while (!it->done())
            findFilesBelow(system, name, static_cast<FNPath*>(it->next()), result, searched);
        delete it;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// FileSystemChange

FileSystemChange::FileSystemChange(int32 kind, FNPath* path, FNPath* newPath, FNPath* oldPath)
    : kind(kind), path(path), newPath(newPath), oldPath(oldPath)
{
}

// Makes copies of its own of the three paths, since the destructor releases each one; sharing them
// without extra references would release them twice.
FileSystemChange::FileSystemChange(const FileSystemChange& other)
    : CmObject(other), kind(other.kind), path(other.path ? new FNPath(*other.path) : nullptr),
      newPath(other.newPath ? new FNPath(*other.newPath) : nullptr),
      oldPath(other.oldPath ? new FNPath(*other.oldPath) : nullptr)
{
}

// Releases one reference per path, so the constructor takes over the caller's references. An
// object passed in two roles needs two, as notifyChange() arranges.
FileSystemChange::~FileSystemChange()
{
    if (path) path->release();
    if (newPath) newPath->release();
    if (oldPath) oldPath->release();
}

// ---------------------------------------------------------------------------
// Object

FNFileSystem::FNFileSystem() : defaultFolder(new FNPath(FPath::kFile)), creator(kNoCreator)
{
    // A system built by this constructor becomes the program's instance, replacing an earlier one;
    // a copy does not.
    theInstance = this;
}

FNFileSystem::FNFileSystem(const FNFileSystem& other)
    : FFileSystem(other), Veltraxon::IFileSystem2(), defaultFolder(other.defaultFolder),
      volumeListeners(other.volumeListeners), creator(other.creator)
{
    // The copy shares the default folder with the original, and both destructors release it.
    if (defaultFolder) defaultFolder->retain();
}

FNFileSystem::~FNFileSystem()
{
    // The program's instance ends the archive registry with it.
    if (theInstance == this)
        if (FArchivePathResolver* resolver = archiveResolver.load()) resolver->terminate();
    // Only the program's instance ends the registry above; destroying a copy leaves it running.
    // theInstance is cleared last, so it is still set while terminate() runs.
    if (defaultFolder) defaultFolder->release();
    defaultFolder = nullptr;
    volumeListeners.removeAll();
    if (theInstance == this) theInstance = nullptr;
}

tresult FNFileSystem::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // Both ids get the same IFileSystem2 pointer, with one reference added for the caller to
    // release. Other ids go to the base class.
    if (Veltraxon::iidEqual(iid, Veltraxon::IFileSystem2::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::IFileSystem::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IFileSystem2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Gives the caller a reference in each successful case, so that NativeRef can release it without
// knowing where the path came from. For an FNPath it is the caller's own object, and a new name or
// kind set on it shows there; for a URL it is a temporary path and the URL stays as it was.
FNPath* FNFileSystem::toNativePath(FPath* location)
{
    if (FNPath* native = asNative(location))
    {
        // Matches the reference a newly made path has in the URL case; without it NativeRef would
        // take one away from the caller.
        native->retain();
        return native;
    }
    // A "file" URL names a disk path once its escapes are decoded; no other
    // location is on disk.
    if (location && location->isA("FUrl"))
    {
        auto* url = static_cast<FUrl*>(location);
        if (!url->isFileUrl()) return nullptr;
        Veltraxon::String text(url->getFile());
        // Turns escapes into characters: "My%20Song.wav" becomes "My Song.wav", the name the disk
        // knows.
        FUrl::unescape(text);
        text.toWideString();
        return new FNPath(text.text16(), FPath::kFile);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Files

FStream* FNFileSystem::createFile(FPath* location, int32 mode, int* error)
{
    // Archives are written by their owners, never through archive URLs (whose
    // text would otherwise make folders relative to the current one).
    if (isInArchive(location)) return nullptr;
    // Null for a location that is not on disk. Such early returns leave the error variable
    // untouched; it is written only when opening the file fails.
    NativeRef path(toNativePath(location));
    if (!path) return nullptr;
    // Makes the folder that holds the file and every missing one above it.
    if (!createFolder(path.get())) return nullptr;

    auto* stream = new FFileStream(mode);
    stream->setPath(path.get());
    stream->setFileType(path->getFileType());

    PosixText text(path.get());
    // Without an update bit the file is opened for writing only. The "wb+" of the other case also
    // empties an existing file but allows reading back.
    const bool truncate = (mode & kUpdateBits) == 0;
    // With an empty text no system call runs that could set the number, so the reason is filled in
    // beforehand.
    int number = text.isEmpty() ? ENAMETOOLONG : 0;
    bool opened = false;
    if (!text.isEmpty())
    {
        if (mode & kModeUnbuffered)
        {
            // Truncating also here: a write-only descriptor that kept the old
            // length would leave the old file's tail behind the new data.
            const int descriptor = Platform::openDescriptor(
                text.c_str(), truncate ? Platform::kAccessCreate : Platform::kAccessCreateUpdate, false,
                &number);
            if (descriptor >= 0)
            {
                stream->setDescriptor(descriptor);
                opened = true;
            }
        }
        else if (std::FILE* file = Platform::openStream(text.c_str(), truncate ? "wb" : "wb+", &number))
        {
            stream->setFile(file);
            opened = true;
        }
    }
    if (!opened)
    {
        // No stream object is handed out without an open file behind it; the caller gets null and
        // the error number.
        if (error) *error = number;
        stream->release();
        return nullptr;
    }
    // Type and creator codes do not exist here: the creator step is left out.
    return stream;
}

FStream* FNFileSystem::openFile(FPath* location, int32 mode, int* error)
{
    // Entries of an archive are only read.
    if (ArchiveTarget archive(location); archive) return archive->openFile(archive.path(), kReadMode, error);
    NativeRef path(toNativePath(location));
    if (!path)
    {
        // A URL that does not name a disk file can only be read, through its handler, and needs
        // the read bit in the mode.
        if ((mode & kModeRead) && location && location->isA("FUrl")) return openUrl(location);
        return nullptr;
    }
    // fopen() can succeed on a folder when only reading is asked for, and the error would then
    // show up at the first read. Refusing here reports it at once.
    if (path->isFolder())
    {
        if (error) *error = EISDIR;
        return nullptr;
    }

    auto* stream = new FFileStream(mode);
    stream->setPath(path.get());

    PosixText text(path.get());
    // Neither "rb" nor "rb+" creates or empties a file, so a missing one fails here, unlike in
    // createFile().
    const bool readOnly = (mode & kUpdateBits) == 0;
    int number = text.isEmpty() ? ENAMETOOLONG : 0;
    bool opened = false;
    if (!text.isEmpty())
    {
        if (mode & kModeUnbuffered)
        {
            const int descriptor = Platform::openDescriptor(
                text.c_str(), readOnly ? Platform::kAccessRead : Platform::kAccessReadWrite, true, &number);
            if (descriptor >= 0)
            {
                stream->setDescriptor(descriptor);
                opened = true;
            }
        }
        else if (std::FILE* file = Platform::openStream(text.c_str(), readOnly ? "rb" : "rb+", &number))
        {
            stream->setFile(file);
            opened = true;
        }
    }
    if (!opened)
    {
        if (error) *error = number;
        stream->release();
        return nullptr;
    }
    return stream;
}

bool FNFileSystem::closeFile(FStream* stream)
{
    if (!stream) return false;
    // A URL stream goes back to its URL's handler (or is disconnected).
    if (FUrlHandler::closeUrlStream(stream)) return true;
    // Stays true for a stream that is no FFileStream or is no longer open: there is nothing to
    // flush and only the reference is given back.
    bool result = true;
    if (stream->isA("FFileStream"))
    {
        auto* file = static_cast<FFileStream*>(stream);
        if (file->isOpen())
        {
            // Buffered data that cannot reach the disk shows only here.
            result = file->close();
            // The path belongs to the stream, so the change is reported before the release below;
            // notifyChange() makes its own copy.
            if (file->getMode() & kUpdateBits)
                notifyChange(FileSystemChange::kWritten, file->getPath(), nullptr);
        }
    }
    stream->release();
    return result;
}

bool FNFileSystem::removeFile(FPath* location)
{
    if (isInArchive(location)) return false;
    NativeRef path(toNativePath(location));
    if (!path) return false;
    PosixText text(path.get());
    if (text.isEmpty() || !Platform::removeFile(text.c_str(), nullptr)) return false;
    // Sent only after the removal has worked, so a receiver is not told of a file that is still
    // there.
    notifyChange(FileSystemChange::kRemoved, path.get(), nullptr);
    return true;
}

bool FNFileSystem::exists(FPath* location)
{
    if (ArchiveTarget archive(location); archive) return archive->exists(archive.path());
    NativeRef path(toNativePath(location));
    if (!path) return false;
    PosixText text(path.get());
    // Asks whether the entry can be read, so one that is present but closed to this process counts
    // as missing. move() therefore examines its destination in another way.
    return !text.isEmpty() && Platform::isReadable(text.c_str());
}

bool FNFileSystem::folderExists(FPath* location)
{
    if (isInArchive(location)) return archiveResolver.load()->folderExists(location);
    // Only an FNPath is accepted; a file URL gives false here.
    FNPath* path = asNative(location);
    if (!path) return false;
    PosixText text(path);
    if (text.isEmpty() || !isFolderOnDisk(text.c_str())) return false;
    // A path that was marked as a file is corrected in the caller's object once the disk shows a
    // folder, which later isFolder() tests depend on.
    path->setKind(FPath::kFolder);
    return true;
}

bool FNFileSystem::rename(FPath* location, const char16* newName)
{
    if (!newName || !*newName || isInArchive(location)) return false;
    NativeRef path(toNativePath(location));
    if (!path) return false;
    // Keeps the old name for the message, because the path itself is renamed below.
    auto* oldPath = new FNPath(*path.get());
    // A copy, since setName() replaces the name and a failed rename has to put it back.
    const Veltraxon::String savedName(path->getName());

    // Both texts come from the same path object, one before and one after the new name is set. For
    // "/Takes/a.wav" and the new name "b.wav" they are "/Takes/a.wav" and "/Takes/b.wav"; the
    // entry stays in its folder.
    PosixText oldText(path.get());
    path->setName(newName);
    PosixText newText(path.get());
    // An entry of the new name is never replaced.
    const bool done = !oldText.isEmpty() && !newText.isEmpty() &&
                      Platform::renameEntry(oldText.c_str(), newText.c_str(), false, nullptr);
    if (done)
        notifyChange(FileSystemChange::kRenamed, path.get(), oldPath);
    else
        path->setName(savedName.text16());
    oldPath->release();
    return done;
}

bool FNFileSystem::move(FPath* source, FPath* destination, bool updateSource)
{
    FNPath* from = asNative(source);
    FNPath* to = asNative(destination);
    // Both ends must be disk paths outside archives; URLs are refused.
    if (!from || !to || isInArchive(from) || isInArchive(to)) return false;
    PosixText fromText(from);
    PosixText toText(to);
    if (fromText.isEmpty() || toText.isEmpty()) return false;
    // Anything at the destination counts, also an entry this process may not
    // read and a link whose target is gone.
    Platform::ItemInfo info;
    // With false a link is examined itself and not followed.
    if (Platform::getItemInfo(toText.c_str(), false, info, nullptr)) return false;
    if (!exists(from)) return false;

    int number = 0;
    // A rename within one device moves the entry without copying its data. Error EXDEV means that
    // the two paths lie on different devices, and only that error leads to the copy.
    if (Platform::renameEntry(fromText.c_str(), toText.c_str(), false, &number))
    {
        notifyChange(FileSystemChange::kRemoved, from, nullptr);
        notifyChange(FileSystemChange::kWritten, to, nullptr);
    }
    else if (number == EXDEV)
    {
        // Another device: copy, and remove the source only once the copy is whole.
        FPath* copy = copyFile(from, to, nullptr, nullptr);
        if (!copy) return false;
        copy->release();
        // Sends the message about the removed source itself, so none is added here.
        removeFile(from);
    }
    else
    {
        return false;
    }
    // Changes the caller's source object, which from then on names the new place.
    if (updateSource) from->setPOSIXPath(toText.c_str());
    return true;
}

// Works upwards by calling itself for the parent and makes folders on the way back. For the file
// "/A/B/c.wav" with only "/A" present, the file leads to "/A/B", that one to "/A", which is found,
// and then "/A/B" is made. Each new folder sends its own message, the outermost first. A path
// without any folder text is refused.
bool FNFileSystem::createFolder(FPath* location)
{
    if (isInArchive(location)) return false;
    NativeRef path(toNativePath(location));
    if (!path || path->getFolderPath().isEmpty()) return false;

    if (!path->isFolder())
    {
        // A file's folder is the one to make; the root always stands.
        FNPath parent(*path.get());
        if (!parent.ascend()) return false;
        return parent.isRoot() || createFolder(&parent);
    }
    // The root is never made, so asking for it fails; inside a walk up from a
    // deeper folder it is simply there.
    if (path->isRoot()) return false;
    // A folder that is already there is a success, and this is also what ends the climb.
    if (folderExists(path.get())) return true;

    // Climbs on a copy, because ascend() changes the path it is called on.
    FNPath parent(*path.get());
    // Without a known parent (a relative text at its top) the folder is made
    // where it stands.
    if (parent.ascend() && !parent.getFolderPath().isEmpty() && !parent.isRoot() && !createFolder(&parent))
        return false;

    PosixText text(path.get());
    if (text.isEmpty() || !Platform::makeFolder(text.c_str(), nullptr)) return false;
    // Set before the message is sent, so the copy in it is marked as a folder too.
    path->setKind(FPath::kFolder);
    notifyChange(FileSystemChange::kWritten, path.get(), nullptr);
    return true;
}

bool FNFileSystem::setCurrentFolder(FPath* location)
{
    // Takes an FNPath only; a file URL is refused.
    FNPath* path = asNative(location);
    if (!path) return false;
    PosixText text(path);
    return !text.isEmpty() && Platform::changeCurrentFolder(text.c_str(), nullptr);
}

bool FNFileSystem::removeFolder(FPath* location, bool recursive)
{
    if (isInArchive(location)) return false;
    NativeRef path(toNativePath(location));
    if (!path) return false;
    if (recursive)
    {
        // The names are read once when the iterator is made, so removing entries during the walk
        // does not disturb it.
        FFileIterator* iterator = newIterator(path.get(), false);
        if (iterator)
        {
            bool failed = false;
            iterator->reset();
            while (FPath* entry = iterator->next())
            {
                // Taken from the entry at once, since the iterator reuses that path object at the
                // next step.
                PosixText entryText(static_cast<FNPath*>(entry));
                // A link goes as a link: what it points to lies outside.
                const bool asFile = Platform::isSymbolicLink(entryText.c_str()) || !entry->isFolder();
                if (!(asFile ? removeFile(entry) : removeFolder(entry, true)))
                {
                    // The first entry that cannot be removed stops the work; what was removed
                    // before it stays removed, and the folder itself is kept.
                    failed = true;
                    break;
                }
            }
            iterator->release();
            if (failed) return false;
        }
    }
    PosixText text(path.get());
    // Without recursion this is the only removal.
    if (text.isEmpty() || !Platform::removeFolder(text.c_str(), nullptr)) return false;
    notifyChange(FileSystemChange::kRemoved, path.get(), nullptr);
    return true;
}

bool FNFileSystem::getFileDates(FPath* location, CmTime& modified, CmTime& created)
{
    if (ArchiveTarget archive(location); archive)
        return archive->getFileDates(archive.path(), modified, created);
    NativeRef path(toNativePath(location));
    if (!path) return false;
    PosixText text(path.get());
    Platform::ItemInfo info;
    if (text.isEmpty() || !Platform::getItemInfo(text.c_str(), true, info, nullptr)) return false;
    // Both dates are those of the item behind a link, as true is passed above.
    toCmTime(info.modified, modified);
    // Where the file system keeps no birth time the creation date stays as it was.
    if (info.hasCreated) toCmTime(info.created, created);
    return true;
}

int64 FNFileSystem::getFileSize(FPath* location)
{
    if (ArchiveTarget archive(location); archive) return archive->getFileSize(archive.path());
    NativeRef path(toNativePath(location));
    // Zero stands for a failure as well as for an empty file; callers that must tell them apart
    // need exists().
    if (!path) return 0;
    PosixText text(path.get());
    Platform::ItemInfo info;
    if (text.isEmpty() || !Platform::getItemInfo(text.c_str(), true, info, nullptr)) return 0;
    return info.size;
}

int64 FNFileSystem::getStreamSize(FStream* stream)
{
    if (!stream || !stream->isA("FFileStream")) return 0;
    auto* file = static_cast<FFileStream*>(stream);
    // A buffered stream is asked for its descriptor, an unbuffered one has its own. Data still
    // waiting in the FILE buffer has not reached the descriptor and is not counted yet.
    const int descriptor = file->getFile() ? fileno(file->getFile()) : file->getDescriptor();
    Platform::ItemInfo info;
    if (descriptor < 0 || !Platform::getDescriptorInfo(descriptor, info, nullptr)) return 0;
    return info.size;
}

FFileIterator* FNFileSystem::newIterator(FPath* location, bool resolveAliases)
{
    // An archive's folders are listed as archive URLs.
    if (isInArchive(location)) return archiveResolver.load()->newIterator(location);
    NativeRef path(toNativePath(location));
    if (!path) return nullptr;
    // The caller owns the iterator and releases it. The iterator holds its own reference to the
    // folder, so NativeRef may let go of the path here.
    return new FNFileIterator(path.get(), resolveAliases);
}

// ---------------------------------------------------------------------------
// Folder utilities

bool FNFileSystem::removeEmptyFolders(FNPath* folder)
{
    FFileIterator* iterator = newIterator(folder, false);
    if (!iterator) return false;
    bool onlyEmpty = true;
    iterator->reset();
    while (FPath* entry = iterator->next())
    {
        auto* native = static_cast<FNPath*>(entry);
        PosixText text(native);
        // A link is content of its own, never a way out of the folder.
        const bool isRealFolder = entry->isFolder() && !Platform::isSymbolicLink(text.c_str());
        if (isRealFolder && removeEmptyFolders(native))
            removeFolder(native, false);
        else
            onlyEmpty = false;
    }
    iterator->release();
    return onlyEmpty;
}

bool FNFileSystem::isFolderEmpty(FNPath* folder)
{
    FFileIterator* iterator = newIterator(folder, false);
    // A location that cannot be listed counts as empty here, while removeEmptyFolders() answers
    // false for it.
    if (!iterator) return true;
    iterator->reset();
    // One entry is enough to decide, so the rest of the listing is not examined.
    const bool empty = iterator->next() == nullptr;
    iterator->release();
    return empty;
}

bool FNFileSystem::moveToTrash(FPath* location)
{
    NativeRef path(toNativePath(location));
    if (!path) return false;
    PosixText text(path.get());
    if (text.isEmpty()) return false;

    switch (Platform::moveToTrash(text.c_str(), nullptr))
    {
    case Platform::kTrashDone:
        notifyChange(FileSystemChange::kRemoved, path.get(), nullptr);
        return true;
    case Platform::kTrashNameTaken:
        break;
    default:
        return false;
    }

    // The name is taken in the trash: the entry gets the time of day behind
    // its base name ("Take 1.wav" at 14:05:32 becomes "Take 1 14-5-32.wav").
    Veltraxon::String name(path->getName());
    Veltraxon::String extension;
    // Searches from the end, so "a.b.wav" is split into "a.b" and ".wav". Without a dot the
    // extension stays empty and the time goes to the end: "Notes" becomes "Notes 14-5-32".
    const int32 dot = name.findPrev(name.length() - 1, u'.');
    if (dot >= 0)
    {
        // Copied before remove() cuts it off. In "Take 1.wav" the dot is at index 6, which leaves
        // "Take 1" and ".wav".
        extension.assign(name.text16() + dot);
        name.remove(dot);
    }
    const time_t now = time(nullptr);
    tm local{};
    // Fills the local structure, where localtime() would use one shared with other threads.
    localtime_r(&now, &local);
    Veltraxon::String suffix;
    suffix.printf(u" %d-%d-%d", local.tm_hour, local.tm_min, local.tm_sec);
    name.append(suffix);
    name.append(extension);
    // Renames the entry where it stands, before it goes to the trash, and sends a message of its
    // own. The path object takes the new name, so the next attempt finds the entry. If the folder
    // already has an entry of that name, the move fails here.
    if (!rename(path.get(), name.text16())) return false;
    // Should the new name be taken as well, the time is added once more: "Take 1 14-5-32
    // 14-5-32.wav".
    return moveToTrash(path.get());
}

bool FNFileSystem::changeFileType(FPath* location, FFileType* type)
{
    if (!type) return false;
    NativeRef path(toNativePath(location));
    if (!path) return false;
    // rename() needs the name the file has on disk, but the steps below change the path; the copy
    // keeps the old one.
    FNPath oldPath(*path.get());
    path->setFileType(*type);
    path->appendExtension(true);
    return rename(&oldPath, path->getName().text16());
}

int32 FNFileSystem::findFiles(const char16* name, FNPath* folder, CmContainer* result)
{
    if (!name || !folder) return 0;
    // Shared by the whole search, so a folder reached by two routes is searched once. Matches
    // reach the caller only through the container.
    std::set<std::pair<uint64, uint64>> searched;
    findFilesBelow(*this, name, folder, result, searched);
    return 0;
}

int32 FNFileSystem::reservedCount()
{
    return 0;
}

bool FNFileSystem::isWritable(FPath* location)
{
    if (isInArchive(location)) return false;
    NativeRef path(toNativePath(location));
    if (!path) return false;
    PosixText text(path.get());
    return !text.isEmpty() && Platform::isWritable(text.c_str());
}

bool FNFileSystem::setWritable(FPath* /*path*/, bool /*writable*/)
{
    return false;
}

bool FNFileSystem::reservedPathTest(FPath* /*path*/)
{
    return false;
}

bool FNFileSystem::isHidden(FPath* path)
{
    // A null path counts as hidden, and so does an item that cannot be examined below; a location
    // that is neither in an archive nor an FNPath counts as visible unless its flag is set.
    if (!path) return true;
    if (path->getFlags() & FPath::kHidden) return true;
    // Inside an archive only the flag counts.
    if (isInArchive(path)) return false;
    FNPath* native = asNative(path);
    if (!native) return false;
    PosixText text(native);
    Platform::ItemInfo info;
    // An item that is not there has no reference to ask about.
    if (text.isEmpty() || !Platform::getItemInfo(text.c_str(), false, info, nullptr)) return true;
    // The invisibility flag of this platform: a name beginning with '.'.
    return native->getName().getChar16(0) == u'.';
}

FStream* FNFileSystem::openUrl(FPath* location)
{
    if (!location || !location->isA("FUrl")) return nullptr;
    auto* url = static_cast<FUrl*>(location);
    // findHandler() has to succeed before getHandler() is used, and the handler must be open
    // before it has a stream to give. The stream goes back through closeFile(), which tries the
    // URL handlers first.
    if (!url->findHandler() || !url->getHandler()->open()) return nullptr;
    return url->getHandler()->getStream();
}

bool FNFileSystem::reservedState()
{
    return true;
}

bool FNFileSystem::isAbsolute(FPath* path)
{
    if (!path) return false;
    const FString& folder = path->getFolderPath();
    // A folder text such as "../Takes/" is relative and is turned down before the archive test. Of
    // the others outside an archive, "/Takes/" is absolute, while "Takes/" and an empty text are
    // not.
    if (folder.length() > 2 && folder.getChar16(0) == u'.' && folder.getChar16(1) == u'.') return false;
    if (isInArchive(path)) return true;
    if (folder.isEmpty()) return false;
    return folder.getChar16(0) == u'/';
}

bool FNFileSystem::isRootFolder(const char16* pathText)
{
    if (!pathText) return false;
    // A registered archive's root is one too.
    if (FArchivePathResolver* resolver = archiveResolver.load();
        resolver && resolver->isRegisteredText(pathText))
        return resolver->isArchiveRootText(pathText);
    // True only for the separator on its own. The second character is read only if the first one
    // matches, so an empty text is not read past its end.
    return pathText[0] == kSeparator && pathText[1] == 0;
}

void FNFileSystem::setCreator(uint32 code)
{
    creator = code;
}

uint32 FNFileSystem::getCreator()
{
    return creator;
}

void FNFileSystem::notifyChange(int32 kind, FPath* path, FPath* oldPath)
{
    // A receiver set explicitly goes before the provider's answer. If there is none, or no
    // messenger, the method ends before it makes any object, and the change on disk simply goes
    // unreported.
    CmObject* receiver = changeReceiver.load();
    if (!receiver)
    {
        if (ChangeReceiverProvider provider = changeReceiverProvider.load()) receiver = provider();
    }
    FMessenger* messenger = FMessenger::instance();
    if (!receiver || !messenger) return;

    // The message carries copies, because the caller may change or reuse its path afterwards; in
    // removeFolder() it is the iterator's entry, overwritten at the next step.
    FNPath* newCopy = asNative(path) ? new FNPath(*asNative(path)) : nullptr;
    FNPath* oldCopy = asNative(oldPath) ? new FNPath(*asNative(oldPath)) : nullptr;
    FNPath* subject = nullptr;
    if (newCopy)
    {
        // The copy fills two places in the change, the subject and the new path, and each is
        // released once by its destructor.
        newCopy->retain();
        subject = newCopy;
    }
    else if (oldCopy)
    {
        // With only an old path the subject is a second copy, so no reference has to be shared.
        subject = new FNPath(*oldCopy);
    }
    auto* change = new FileSystemChange(kind, subject, newCopy, oldCopy);
    auto* message = new FMessage("PathChanged");
    message->setObject("change", change, 1);
    messenger->postMessage(receiver, message, false);
}

QUIVRA_OPTIONAL_SEAM(fNFileSystemSetChangeReceiverSeam, "FNFileSystem::setChangeReceiver", "frame_base");

void FNFileSystem::setChangeReceiver(CmObject* receiver)
{
    // Passing null removes the receiver, and the provider is asked again from then on. Only the
    // bare pointer is stored and no reference taken, so the receiver must be taken out here before
    // it is destroyed.
    fNFileSystemSetChangeReceiverSeam.setInstalled(receiver != nullptr);
    changeReceiver.store(receiver);
}

CmObject* FNFileSystem::getChangeReceiver()
{
    // Gives only the receiver that was set explicitly, not one the provider would answer.
    return changeReceiver.load();
}

QUIVRA_SEAM(fNFileSystemSetChangeReceiverProviderSeam, "FNFileSystem::setChangeReceiverProvider",
            "frame_storage");

void FNFileSystem::setChangeReceiverProvider(ChangeReceiverProvider provider)
{
    fNFileSystemSetChangeReceiverProviderSeam.setInstalled(provider != nullptr);
    changeReceiverProvider.store(provider);
}

QUIVRA_SEAM(fNFileSystemSetArchiveResolverSeam, "FNFileSystem::setArchiveResolver", "frame_storage");

void FNFileSystem::setArchiveResolver(FArchivePathResolver* resolver)
{
    // The registry must stay alive while it is installed: the methods above use the pointer
    // directly, and the destructor of the program's instance calls terminate() on it.
    fNFileSystemSetArchiveResolverSeam.setInstalled(resolver != nullptr);
    archiveResolver.store(resolver);
}

FArchivePathResolver* FNFileSystem::getArchiveResolver()
{
    return archiveResolver.load();
}

// ---------------------------------------------------------------------------
// IFileSystem2

tresult FNFileSystem::createFile(Veltraxon::IPath2* path, int32 mode, Veltraxon::IBStream** stream)
{
    FNPath* native = nativeOf(path);
    if (!native || !stream) return kInvalidArgument;
    // Only the low four bits of the mode are passed on: 19 becomes 3. The stream pointer is
    // written in both outcomes, null on failure, and the caller owns the stream it receives.
    FStream* result = createFile(native, mode & 15, nullptr);
    *stream = result;
    return result ? kResultOk : kResultFalse;
}

tresult FNFileSystem::openFile(Veltraxon::IPath2* path, int32 mode, Veltraxon::IBStream** stream)
{
    FNPath* native = nativeOf(path);
    if (!native || !stream) return kInvalidArgument;
    FStream* result = openFile(native, mode & 15, nullptr);
    *stream = result;
    return result ? kResultOk : kResultFalse;
}

tresult FNFileSystem::closeFile(Veltraxon::IBStream* stream)
{
    // Finds the stream object behind the interface; one that is not an FStream is refused and
    // stays with the caller.
    auto* object = static_cast<FStream*>(CmObject::castFromUnknown(stream, "FStream"));
    if (!object) return kInvalidArgument;
    closeFile(object);
    return kResultOk;
}

tresult FNFileSystem::remove(Veltraxon::IPath2* path)
{
    FNPath* native = nativeOf(path);
    if (!native) return kInvalidArgument;
    // A folder is removed with everything in it.
    const bool done = native->isFolder() ? removeFolder(native, true) : removeFile(native);
    return done ? kResultOk : kResultFalse;
}

tresult FNFileSystem::exists(Veltraxon::IPath2* path, bool* result)
{
    FNPath* native = nativeOf(path);
    if (!native) return kInvalidArgument;
    const bool found = exists(native);
    // The answer is given twice, in the optional variable and as the return code, so a caller may
    // pass null for the variable.
    if (result) *result = found;
    return found ? kResultOk : kResultFalse;
}

tresult FNFileSystem::rename(Veltraxon::IPath2* path, const char16* newName)
{
    FNPath* native = nativeOf(path);
    if (!native) return kInvalidArgument;
    return rename(native, newName) ? kResultOk : kResultFalse;
}

tresult FNFileSystem::move(Veltraxon::IPath2* source, Veltraxon::IPath2* destination, bool updateSource)
{
    FNPath* from = nativeOf(source);
    FNPath* to = nativeOf(destination);
    if (!from || !to) return kInvalidArgument;
    return move(from, to, updateSource) ? kResultOk : kResultFalse;
}

tresult FNFileSystem::folderExists(Veltraxon::IPath2* path)
{
    FNPath* native = nativeOf(path);
    if (!native) return kInvalidArgument;
    return folderExists(native) ? kResultOk : kResultFalse;
}

tresult FNFileSystem::createFolder(Veltraxon::IPath2* path)
{
    FNPath* native = nativeOf(path);
    if (!native) return kInvalidArgument;
    return createFolder(native) ? kResultOk : kResultFalse;
}

tresult FNFileSystem::reservedPathQuery(Veltraxon::IPath2* path, int32* value)
{
    // Written before the path is checked, so the caller finds 0 even when the path is refused.
    if (value) *value = 0;
    return nativeOf(path) ? kResultOk : kInvalidArgument;
}

tresult FNFileSystem::getFileTime(Veltraxon::IPath2* path, int32 which, Veltraxon::ITime* time)
{
    FNPath* native = nativeOf(path);
    auto* target = static_cast<CmTime*>(CmObject::castFromUnknown(time, "CmTime"));
    // Index 0 asks for the creation date and 1 for the last change; other values are refused.
    if (!native || !target || (which != 0 && which != 1)) return kInvalidArgument;
    CmTime modified(*target);
    // Starts as a copy of the caller's time because getFileDates() leaves it alone when the file
    // system keeps no birth time. The caller's value then stays as it was, although the result is
    // kResultOk.
    CmTime created(*target);
    // On failure the caller's time has not been touched, as only the two copies were passed.
    if (!getFileDates(native, modified, created)) return kResultFalse;
    *target = which == 0 ? created : modified;
    return kResultOk;
}

// ---------------------------------------------------------------------------
// The program's instance and its host classes (the folder iterator registers
// its own)

namespace
{

// Looks the instance up when called, so it may be registered before the file system below is
// built; until then it answers null. No reference is added.
Veltraxon::FUnknown* nativeFileSystemInterface()
{
    FNFileSystem* system = FNFileSystem::instance();
    return system ? static_cast<Veltraxon::IFileSystem2*>(system) : nullptr;
}

// Either id leads to the same shared object; no new file system is made for a request.
void registerHostClasses()
{
    FHostClasses::registerClass(Veltraxon::IFileSystem::iid, nativeFileSystemInterface);
    FHostClasses::registerClass(Veltraxon::IFileSystem2::iid, nativeFileSystemInterface);
}

struct HostClassRegistration
{
    // Runs while static objects are built, so the registrar is handed over without a call from
    // elsewhere.
    HostClassRegistration() { FHostClasses::addRegistrar(registerHostClasses); }
} hostClassRegistration;

// The program's one native file system, built with the static objects.
FNFileSystem theNativeFileSystem;

} // namespace
