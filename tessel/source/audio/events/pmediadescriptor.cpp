/*
 * Keeps what a project knows of one medium: its path, history number, origin time, asset id and
 * named attributes. The shown name is derived from path and history number, so changes to either
 * go through updateName. Availability is answered in two ways, from media flags for the program
 * and from a separate cache for drawing, which listens to the file monitor through DrawnFiles.
 * Changes end in didChange, which moves the medium into the pool, or in and out of its trash,
 * according to its placed users. Plug-ins reach the same data through the nested Face.
 */
#include "audio/events/pmediadescriptor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/streams/fstream.h"
#include "base/strings/variant.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "storage/archives/farchivemanager.h"
#include "storage/files/fnmonitor.h"
#include "transport/time/ttime.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

CM_IMPLEMENT_CLASS(PMediaDescriptor, MListNode, 1);
QUIVRA_DEFINE_IID(Veltraxon::IMedium, "3C5E7A9B1D2F4B6D8F0A2C4E6A8C0E13");

namespace
{

// Goes from the interface back to the object behind it; the result is null when the path is null
// or its object is no FNPath.
FNPath* nativePathOf(Veltraxon::IPath2* path)
{
    return path ? static_cast<FNPath*>(CmObject::castFromUnknown(path, "FNPath")) : nullptr;
}

// A steady clock does not jump when the system time is set, so the difference of two readings is a
// true waiting time. The number alone is no date.
int64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The files drawings asked about and what the file monitor said of them
// since: each notice of a change at a file, or at a folder holding it (the
// watched folder itself included), counts the file's record on, and a
// drawing that finds the count moved checks the file again. A drawn file's
// folder is watched from its first check on, so that scrolling and redrawing
// open nothing while no file changes. Records and watches stay for the run:
// one record a drawn file, one watch a folder of them.
class DrawnFiles final : public IFileSystemListener
{
public:
    static DrawnFiles& instance()
    {
        // Never destroyed: the monitor may still tell it of a change while
        // the program's statics go.
        static DrawnFiles* const files = new DrawnFiles;
        return *files;
    }

    // The file's record, its folder watched before the caller checks the
    // file, so that no change after the check goes unheard; null while there
    // is no monitor to hear of changes or no folder to watch.
    const std::atomic<uint64>* recordFor(const std::string& native, FNMonitor* monitor)
    {
        // Held for the whole call, because drawings and the monitor's notices work on the same
        // maps.
        std::lock_guard<std::mutex> guard(lock);
        if (!monitor) return nullptr;
        if (monitor != watchedBy)
        {
            // A monitor made anew knows none of the folders.
            folders.clear();
            // The records stay while the folders go: descriptors hold pointers into them. Each
            // folder is then watched anew on the next request for a file in it.
            watchedBy = monitor;
        }
        // "/audio/take.wav" gives the folder "/audio", "/take.wav" gives "/", and a bare
        // "take.wav" gives ".".
        const std::string::size_type slash = native.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : native.substr(0, slash);
        if (!folders.count(folder))
        {
            auto* folderPath = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
            // A folder that is not there cannot be watched: a file in it is
            // checked again after the period, as without a monitor, until
            // its folder is there.
            FNFileSystem* files = FNFileSystem::instance();
            const bool there = files && files->folderExists(folderPath);
            if (there)
            {
                monitor->addListenerPath(this, folderPath);
                folders.insert(folder);
            }
            folderPath->releaseRef();
            if (!there) return nullptr;
        }
        // The first request creates the record with a count of 0. A std::map does not move its
        // entries when others are added, and none is erased here, so the address stays good for
        // the callers that keep it.
        return &records[native];
    }

    // Whether the record is for a monitor still there: one that went (the
    // program's end) tells nothing any more.
    bool heardBy(FNMonitor* monitor)
    {
        std::lock_guard<std::mutex> guard(lock);
        return monitor && monitor == watchedBy;
    }

    void fileSystemChanged(FileSystemChange* change) override
    {
        // One change can name up to three paths. Each is handled by itself, so a move counts on
        // the records at the old place as well as at the new one.
        for (FNPath* changed : {change->getPath(), change->getNewPath(), change->getOldPath()})
        {
            std::string native;
            if (!changed || !changed->toNative(native) || native.empty()) continue;
            std::lock_guard<std::mutex> guard(lock);
            // The file itself, or everything below a folder (moved, removed,
            // or reported written after the watcher lost changes).
            for (auto at = records.lower_bound(native); at != records.end(); ++at)
            {
                const std::string& file = at->first;
                // The map is sorted, so all names beginning with the changed path stand together
                // from lower_bound on, and the first that does not begin with it ends the search.
                if (file.compare(0, native.size(), native) != 0) break;
                // The shared beginning must end at a whole path part. A change at "/a/b" counts
                // for "/a/b" and "/a/b/x.wav", but not for "/a/b.wav", where a dot follows instead
                // of a slash.
                if (file.size() == native.size() || file[native.size()] == '/' || native.back() == '/')
                    at->second.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

private:
    DrawnFiles() = default;

    std::mutex lock;
    std::map<std::string, std::atomic<uint64>> records;
    std::set<std::string> folders;
    FNMonitor* watchedBy = nullptr;
};

} // namespace

PMediaDescriptor::PMediaDescriptor(const char16* name) : MListNode(name) {}

PMediaDescriptor::PMediaDescriptor(const PMediaDescriptor& other)
    : MListNode(other), historyNumber(other.historyNumber), originTime(other.originTime),
      assetOID(other.assetOID)
{
    path = other.path;
    if (path)
    {
        path->retain();
        // Quiet, as the object is still being built: the name is written directly and setName is
        // not called.
        updateName(false);
    }
}

PMediaDescriptor::~PMediaDescriptor()
{
    if (path) path->releaseRef();
}

tresult PMediaDescriptor::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Two unrelated interfaces are both called IMedium. The first is this object itself, the
    // second its member face; either way the reference is counted on the descriptor, which the
    // face lives in.
    if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMedium*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IMedium::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMedium*>(&face);
        return Veltraxon::kResultOk;
    }
    return MListNode::queryInterface(iid, obj);
}

bool PMediaDescriptor::isEqual(const CmObject* other) const
{
    const auto* medium = dynamic_cast<const PMediaDescriptor*>(other);
    if (!medium) return false;
    if (medium == this) return true;
    // The cheap counts come first, and equal path counts let the loop use one index for both
    // media.
    if (medium->getFrameCount() != getFrameCount() || medium->countPaths() != countPaths()) return false;
    for (int32 i = 0; i < countPaths(); ++i)
    {
        FPath* mine = getPath(i);
        FPath* theirs = medium->getPath(i);
        // Paths are compared by content, so two separate path objects for one place are equal. An
        // index where either side has no path does not decide.
        if (mine && theirs && !mine->isEqual(theirs)) return false;
    }
    return true;
}

bool PMediaDescriptor::setPath(FPath* newPath, int32 index)
{
    // This class holds a single path, so every index but 0 is refused and nothing changes.
    if (index != 0) return false;
    if (newPath != path)
    {
        // The new path is retained before the old one is released, in case the old one was all
        // that kept it alive.
        if (newPath) newPath->retain();
        if (path) path->releaseRef();
        path = newPath;
    }
    // Done even when the same path object is set again, so setting a path always forces a new
    // check by isAvailableCached. A null path leaves the last name standing.
    clearMediaFlags(kMediaAvailabilityChecked);
    if (path) updateName(true);
    return true;
}

void PMediaDescriptor::setHistoryNumber(int32 number)
{
    if (number == historyNumber) return;
    historyNumber = number;
    updateName(true);
}

// The number shown is one above the stored one: base name "Take" with history number 2 becomes
// "Take (3)", while 0 adds nothing. Without a path the derived name is empty.
void PMediaDescriptor::updateName(bool notify)
{
    Veltraxon::String derived;
    if (path)
    {
        path->getBaseName(derived, false);
        if (historyNumber > 0)
        {
            char number[24];
            // Counted on in 64 bits: a stored number can be the largest.
            std::snprintf(number, sizeof(number), " (%lld)", static_cast<long long>(historyNumber) + 1);
            derived.append(number);
        }
    }
    derived.toWideString();
    if (notify)
        setName(derived.text16());
    else
        name.assign(derived.text16());
}

void PMediaDescriptor::setOriginTime(double seconds)
{
    originTime = seconds;
    // The flag goes up before the notice, so that whoever is told by changed can see what kind of
    // change it was.
    setFlags(kChangeOriginTime);
    changed(1);
}

bool PMediaDescriptor::isFileAvailable(int32 index) const
{
    FPath* filePath = nullptr;
    // For index 0 the path of the open media file goes before the descriptor's own, which serves
    // when there is no media file or it has no path.
    if (index == 0)
        if (AudioFile* file = getMediaFile()) filePath = file->getPath();
    if (!filePath) filePath = getPath(index);
    // A path names a file by its kind alone: only opening it tells that the
    // file is there and can be read.
    if (!filePath || !filePath->isA("FNPath") || !filePath->isFile()) return false;
    std::string native;
    if (!static_cast<FNPath*>(filePath)->toNative(native) || native.empty()) return false;
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    FStream* stream = files->openFile(filePath, FNFileSystem::kModeRead | FNFileSystem::kModeReader, nullptr);
    if (!stream) return false;
    // The stream served only as proof and is closed at once; nothing is read from it.
    files->closeFile(stream);
    return true;
}

bool PMediaDescriptor::isInDataPackage(int32 index) const
{
    FPath* filePath = getPath(index);
    return filePath && FArchiveManager::instance()->isRegistered(filePath);
}

bool PMediaDescriptor::checkAvailability()
{
    // The first path that fails settles the answer, and the remaining ones are not opened.
    for (int32 i = 0; i < countPaths(); ++i)
        if (!isFileAvailable(i))
        {
            clearMediaFlags(kMediaAvailable);
            setMediaFlags(kMediaAvailabilityChecked);
            return false;
        }
    const uint32 before = getMediaFlags();
    // Read before the flags are set below, or the old state would be lost. Only a medium checked
    // earlier and found missing counts as come back; a first check, or one after setPath cleared
    // the checked flag, sends no notice.
    const bool cameBack = (before & kMediaAvailabilityChecked) && !(before & kMediaAvailable);
    setMediaFlags(kMediaAvailable | kMediaAvailabilityChecked);
    if (cameBack)
    {
        setFlags(kChangeCameBack);
        changed(1);
    }
    return true;
}

bool PMediaDescriptor::isAvailableCached()
{
    // Needed before the check, because checkAvailability finds nothing missing in a medium with no
    // paths and would call it available.
    if (!getPath(0)) return false;
    // An earlier answer stands, whether yes or no, until setPath or renameFile clears the checked
    // flag or checkAvailability is called directly.
    if (getMediaFlags() & kMediaAvailabilityChecked) return (getMediaFlags() & kMediaAvailable) != 0;
    checkAvailability();
    return (getMediaFlags() & kMediaAvailable) != 0;
}

// Reads and writes only the display fields, never the media flags, so drawing neither sends a
// came-back notice nor disturbs the state checkAvailability keeps.
bool PMediaDescriptor::isAvailableForDisplay() const
{
    FPath* filePath = nullptr;
    if (AudioFile* file = getMediaFile()) filePath = file->getPath();
    if (!filePath) filePath = path;
    FNMonitor* monitor = FNMonitor::getMonitor();
    // A different path object, such as after a media file was opened, makes the cached answer
    // void. A null path is never answered from the cache.
    if (displayCheckedFor && displayCheckedFor == filePath)
    {
        // While the monitor is there, the count alone decides and the age of the answer does not
        // matter. Without a record, or once its monitor is gone, the answer holds for
        // kDisplayCheckNs.
        if (displayChanges && DrawnFiles::instance().heardBy(monitor))
        {
            if (displayChanges->load(std::memory_order_relaxed) == displayChangesSeen) return displayPresent;
        }
        else if (steadyNs() - displayCheckedNs < kDisplayCheckNs)
            return displayPresent;
    }
    displayChanges = nullptr;
    std::string native;
    if (filePath && filePath->isA("FNPath") && static_cast<FNPath*>(filePath)->toNative(native) &&
        !native.empty())
        displayChanges = DrawnFiles::instance().recordFor(native, monitor);
    // The count is noted before the file is opened. A change that arrives during the check then
    // moves it past the noted value, and the next drawing checks again; noted afterwards, that
    // change would be missed.
    if (displayChanges) displayChangesSeen = displayChanges->load(std::memory_order_relaxed);
    displayPresent = isFileAvailable(0);
    displayCheckedFor = filePath;
    displayCheckedNs = steadyNs();
    return displayPresent;
}

bool PMediaDescriptor::deleteFile()
{
    if (!path) return false;
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    FStream* stream = files->openFile(path, FNFileSystem::kModeRead | FNFileSystem::kModeReader, nullptr);
    // Nothing to delete.
    if (!stream) return true;
    // Closed before the removal, since some platforms do not remove a file that is still open.
    files->closeFile(stream);
    return files->removeFile(path);
}

bool PMediaDescriptor::renameFile(const char16* newName)
{
    FNFileSystem* files = FNFileSystem::instance();
    // Flags and name are touched only after the file system has renamed the file, so a failed
    // attempt leaves the descriptor as it was.
    if (!path || !files || !files->rename(path, newName)) return false;
    clearMediaFlags(kMediaAvailabilityChecked);
    updateName(true);
    return true;
}

// This and the next three methods pass the request to the media file; without one they answer null
// or false.
WzMedia::IAttributes* PMediaDescriptor::getInfo()
{
    AudioFile* file = getMediaFile();
    return file ? file->getInfo() : nullptr;
}

bool PMediaDescriptor::saveInfo()
{
    AudioFile* file = getMediaFile();
    return file && file->saveInfo();
}

bool PMediaDescriptor::setChunkEnabled(const char* id, bool on)
{
    AudioFile* file = getMediaFile();
    return file && file->setChunkEnabled(id, on);
}

bool PMediaDescriptor::canWrite()
{
    AudioFile* file = getMediaFile();
    return file && file->canWrite();
}

int32 PMediaDescriptor::countPlacedUsers() const
{
    int32 placed = 0;
    // A user counts only if it is an event that has a parent node. One taken out of its parent may
    // stay in the list of users, yet no longer keeps the medium out of the trash.
    for (int32 i = 0; i < users.count(); ++i)
        if (auto* event = dynamic_cast<MEvent*>(users.at(i)); event && event->getParentNode()) ++placed;
    return placed;
}

void PMediaDescriptor::addMediumDependend(WzMedia::IMediumDependend* dependend)
{
    WzMedia::PMediaRegistry::instance().addMediumDependend(dependend);
}

void PMediaDescriptor::removeMediumDependend(WzMedia::IMediumDependend* dependend)
{
    WzMedia::PMediaRegistry::instance().removeMediumDependend(dependend);
}

void PMediaDescriptor::didChange(int32 code)
{
    MRoot* owner = getRoot();
    // A root being activated is loading or setting up: its media are where
    // the project put them.
    const bool quiet = owner && owner->isActivating();
    if (owner && !quiet && (getNodeFlags() & kNodeAnnounce))
    {
        // Either sign is enough: the medium's own answer or the flag a plug-in sets through
        // markRecorded. Media that are not recorded are never moved to or from the trash here.
        const bool recorded = isRecorded() || (getMediaFlags() & kMediaRecorded);
        if (countPlacedUsers() > 0)
        {
            // A medium with a placed user but no pool joins the root's pool. Its history number is
            // assigned first, so that it enters the pool under its final name.
            if (PPool* rootPool = PPool::of(owner); !pool && rootPool)
            {
                rootPool->assignHistoryNumber(this);
                rootPool->insertMedium(this);
            }
            if (pool && recorded && pool->isMediumInTrash(this)) pool->putMediumBack(this);
        }
        else if (pool && recorded && pool->containsMedium(this) && !pool->isMediumInTrash(this))
            pool->moveEntryToTrash(this);
    }
    // Outside the block above, so the pool hears of changes even when the node does not announce
    // itself; only an activating root keeps it silent.
    if (pool && !quiet) pool->update(this, 1);
    MListNode::didChange(code);
}

void PMediaDescriptor::addUser(CmObject* user)
{
    // A user is entered once however often it is added, so adding and removing are not counted
    // against each other.
    if (user && !users.containsIdentical(user)) users.append(user);
}

bool PMediaDescriptor::removeUser(CmObject* user)
{
    return users.remove(user);
}

void PMediaDescriptor::markStoredByWrite()
{
    // Only the project's own save stores a medium: one written into a pool
    // file or copied in memory is still as new as before (an unsaved close
    // still offers its file for deletion).
    if (!(MDataNode::getGlobalState() & (MDataNode::kGlobalForeignWrite | MDataNode::kGlobalArchiveCopy)))
        setMediaFlags(kMediaStored);
}

bool PMediaDescriptor::writeAttributes(FAttributes& list)
{
    // Values at their default are left out. readAttributes resets the same fields before it looks
    // for entries, so a missing entry reads back as that default.
    if (path) list.setObject("Path", path, 2);
    if (historyNumber > 0) list.setInt("History Number", historyNumber);
    if (originTime != 0.0) list.setFloat("Origin Time", originTime);
    if (!assetOID.isEmpty()) list.setWideString("AssetOID", assetOID.text16());
    // Entries made transient (flag 0x040) stay out of the project.
    list.storeAdditionalNamedAttributes(*this);
    markStoredByWrite();
    return true;
}

bool PMediaDescriptor::readAttributes(FAttributes& list)
{
    // Everything is reset first, as the object may hold values from before and the list names only
    // what differs from the defaults.
    historyNumber = 0;
    mediaFlags.store(0, std::memory_order_relaxed);
    originTime = 0.0;
    pool = nullptr;
    // Called with the class name, so that this version runs even if a derived class has its own.
    PMediaDescriptor::setPath(static_cast<FPath*>(list.getXmlObject("Path", "FPath")));
    int32 number = 0;
    if (list.getInt("History Number", number)) historyNumber = number;
    double origin = 0.0;
    if (list.getFloat("Origin Time", origin)) originTime = origin;
    const char16* asset = list.getWideStringPtr("AssetOID");
    setAssetOID(asset);
    list.restoreAdditionalNamedAttributes(*this);
    if (!(MDataNode::getGlobalState() & MDataNode::kGlobalArchiveCopy)) setMediaFlags(kMediaStored);
    return true;
}

// The order is the format: base node, path, asset id, reserved word, history number, origin time,
// named attributes. readBinary takes them in the same order, so a change here needs the same
// change there.
bool PMediaDescriptor::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !MListNode::writeBinary(archive)) return false;
    if (!archive.writeObject(path, false)) return false;
    if (!assetOID.writeBinary(archive)) return false;
    // A reserved word, written 0 and passed over on reading.
    if (!stream->writeInt16u(0)) return false;
    if (!stream->writeInt32(historyNumber) || !stream->writeDouble(originTime)) return false;
    if (!NamedList::writeBinary(archive)) return false;
    markStoredByWrite();
    return archive.getError() == 0;
}

bool PMediaDescriptor::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !MListNode::readBinary(archive)) return false;
    const bool copy = MDataNode::getGlobalState() & MDataNode::kGlobalArchiveCopy;
    // An in-memory copy starts with no flags, as a new medium; one read from a project counts as
    // stored.
    mediaFlags.store(copy ? 0u : static_cast<uint32>(kMediaStored), std::memory_order_relaxed);
    pool = nullptr;
    CmObject* readPath = archive.readObject("FPath", false);
    // A damaged path record is no path: reading goes on past it.
    if (!readPath && archive.getError() == FArchive::kLoadFailed) archive.clearError();
    PMediaDescriptor::setPath(static_cast<FPath*>(readPath));
    // setPath has taken its own reference, so the one that came from reading is given back.
    if (readPath) readPath->releaseRef();
    if (archive.getError() != 0 || !assetOID.readBinary(archive)) return false;
    uint16 reserved = 0;
    int32 number = 0;
    double origin = 0.0;
    // Read into locals first, so a stream that ends early leaves the members unchanged by a
    // partial read.
    if (!stream->readInt16u(reserved) || !stream->readInt32(number) || !stream->readDouble(origin)) return false;
    historyNumber = number;
    originTime = origin;
    // An extra value naming this descriptor would make it hold itself.
    const FArchive::ClosedTo closed(archive, this);
    // Records of class version 0 end before the named attributes; reading on would take the
    // following data for them.
    if (archive.getClassVersion("PMediaDescriptor") > 0 && !NamedList::readBinary(archive)) return false;
    return archive.getError() == 0;
}

double PMediaDescriptor::getDuration() const
{
    // The test is written as a negation so that a rate that is not a number is caught along with
    // zero and negative ones. 96000 frames at 48000 give 2 seconds.
    const double rate = getSampleRate();
    // A medium that reports no rate has no length rather than a division by zero.
    if (!(rate > 0.0)) return 0.0;
    const TTime frames(TTimeDomain::kSamples, rate, static_cast<double>(getFrameCount()));
    return frames.seconds();
}

void PMediaDescriptor::getLengthText(Veltraxon::String& text) const
{
    const double seconds = getDuration();
    // Below a minute the text is seconds with three decimals: 12.5 becomes "12.500 s".
    if (seconds < 60.0)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3lf s", seconds);
        text.fromUtf8(buffer);
        return;
    }
    Veltraxon::String shown;
    TTime(TTimeDomain::secondsDomain, seconds).getText(shown);
    shown.toWideString();
    // The last four characters of the time text are dropped; for a text no longer than that the
    // count stays at 0 instead of going negative.
    const int32 keep = shown.length() > 4 ? shown.length() - 4 : 0;
    text.assign(shown.text16(), keep);
    text.toWideString();
    // 90 seconds get the minute sign; from exactly 3600 on it is the hour sign.
    text.append(seconds < 3600.0 ? u" m" : u" h");
}

void PMediaDescriptor::getInfoText(Veltraxon::String& text) const
{
    Veltraxon::String duration;
    getLengthText(duration);
    char buffer[128];
    // 96000 frames at 48000 give "48.000 kHz   96000 Frames   2.000 s", the last part coming from
    // getLengthText.
    std::snprintf(buffer, sizeof buffer, "%.3f kHz   %lld Frames   ", getSampleRate() / 1000.0,
                  static_cast<long long>(getFrameCount()));
    text.fromUtf8(buffer);
    text.toWideString();
    text.append(duration.text16());
}

bool PMediaDescriptor::getDateText(Veltraxon::String& text) const
{
    AudioFile* file = getMediaFile();
    // The media file's path goes before the descriptor's own, as in isFileAvailable.
    FPath* location = file && file->getPath() ? file->getPath() : path;
    FNFileSystem* files = FNFileSystem::instance();
    CmTime modified, created;
    if (!location || !files || !files->getFileDates(location, modified, created)) return false;
    Veltraxon::String clock;
    if (!CmDate(modified).format(text, 0)) return false;
    // A time that cannot be formatted is simply left off; the date alone still counts as success.
    if (modified.format(clock, false))
    {
        text.append(u"   ");
        text.append(clock.text16());
    }
    return true;
}

// ---------------------------------------------------------------------------
// The plug-in face

Veltraxon::IPath2* PMediaDescriptor::Face::getFilePath()
{
    FPath* file = owner.getPath(0);
    // Only an FNPath is handed out; for another kind of path the plug-in gets null.
    return file && file->isA("FNPath") ? file->getInterface() : nullptr;
}

tresult PMediaDescriptor::Face::setFilePath(Veltraxon::IPath2* path)
{
    FNPath* native = nativePathOf(path);
    // A path that is not backed by an FNPath is refused before the owner is touched.
    if (!native) return Veltraxon::kResultFalse;
    owner.setPath(native, 0);
    return Veltraxon::kResultOk;
}

const char16* PMediaDescriptor::Face::getName()
{
    return owner.getName().text16();
}

tresult PMediaDescriptor::Face::setAttribute(const char8* key, const ::Variant& value, bool persistent)
{
    if (!key) return Veltraxon::kResultFalse;
    // Not archived and not copied.
    const int32 flags = persistent ? 0 : 3;
    bool stored = false;
    // The owner bit says who frees the value, not what it is, so it is masked off before the kinds
    // are compared.
    switch (value.getKind() & ~::Variant::kOwner)
    {
    case ::Variant::kInteger:
        stored = owner.NamedList::setInt(key, value.intValue, flags);
        break;
    case ::Variant::kFloat:
        stored = owner.NamedList::setFloat(key, value.floatValue, flags);
        break;
    case ::Variant::kString8:
        // A null string is stored as an empty one, so the entry exists afterwards and hasAttribute
        // finds it.
        stored = owner.NamedList::setString8(key, value.string8 ? value.string8 : "", false, flags);
        break;
    case ::Variant::kString16:
        stored = owner.NamedList::setWideString(key, value.string16 ? value.string16 : u"", false, flags);
        break;
    case ::Variant::kObject:
        // An object of the program's own is stored as such; a foreign one is kept by its bare
        // interface. A null object is not stored and gives kResultFalse.
        if (CmObject* object = CmObject::castFromUnknown(value.object, "CmObject"))
            stored = owner.NamedList::setObject(key, object, 2, flags);
        else
            stored = value.object && owner.NamedList::setInterface(key, value.object, 2, flags);
        break;
    default:
        return 3;
    }
    return stored ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PMediaDescriptor::Face::getAttribute(const char8* key, ::Variant& value)
{
    FStringIDAttribute* entry = key ? owner.NamedList::find(key) : nullptr;
    if (!entry) return Veltraxon::kResultFalse;
    const uint16 kind = entry->getKind();
    // Cleared only once the entry is found, so an unknown key leaves the caller's value as it was.
    value.clear();
    if (kind == FAttributeValue::kInteger)
    {
        value.type = ::Variant::kInteger;
        value.intValue = entry->getInt();
    }
    else if (kind == FAttributeValue::kFloat)
    {
        value.type = ::Variant::kFloat;
        value.floatValue = entry->getFloat();
    }
    else if (kind == FAttributeValue::kText && entry->isWideText())
    {
        // The type is set without the owner bit, here and for the other kinds: the caller is lent
        // the entry's text and must not free it.
        value.type = ::Variant::kString16;
        value.string16 = entry->getString();
    }
    else if (kind == FAttributeValue::kText)
    {
        value.type = ::Variant::kString8;
        value.string8 = entry->getString8();
    }
    else if (kind & (FAttributeValue::kObject | FAttributeValue::kInterface))
    {
        // Both ways of storing in setAttribute are tried, the object first and then the bare
        // interface. No reference is added here for the caller.
        Veltraxon::FUnknown* unknown = entry->getObject();
        if (!unknown) unknown = entry->getUnknown();
        if (!unknown) return Veltraxon::kResultFalse;
        value.type = ::Variant::kObject;
        value.object = unknown;
    }
    else
        return 3;
    return Veltraxon::kResultOk;
}

tresult PMediaDescriptor::Face::hasAttribute(const char8* key)
{
    return key && owner.NamedList::find(key) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PMediaDescriptor::Face::removeAttribute(const char8* key)
{
    return key && owner.NamedList::removeAttribute(key) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PMediaDescriptor::Face::rename(const char16* newName, bool ask)
{
    PPool* pool = owner.getPool();
    // Renaming goes through the pool, so a medium outside any pool cannot be renamed from here.
    if (!pool) return 4;
    return pool->renameMediumFile(&owner, newName, ask) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

void PMediaDescriptor::Face::markRecorded()
{
    // didChange reads this flag when it decides about the trash; setting it here does not itself
    // move the medium.
    owner.setMediaFlags(kMediaRecorded);
}

void PMediaDescriptor::Face::mark()
{
    owner.setMediaFlags(kMediaMarked);
}

Veltraxon::IMediaPool2* PMediaDescriptor::Face::getPool()
{
    PPool* pool = owner.getPool();
    return pool ? pool->getMediaPool() : nullptr;
}
