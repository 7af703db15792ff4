/*
 * Collects media whose attributes were edited and writes them back from the idle pass.
 * scheduleCommit, installed as the seam of the layers below, feeds schedule, which queues entries
 * under the lock and registers for idle calls. notify then runs commit, which swaps the waiting
 * list for an empty one and takes the batch entry by entry. Each entry gets one outcome, which
 * decides whether its file, its database record or neither is written. The instance is made on
 * demand by getCommitScheduler and let go by the terminator.
 */
#include "media/commit/commitscheduler.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/scanner/filesystemcache.h"

#include "audio/media/imedialist.h"
#include "audio/media/mediacommit.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmediafilesystem.h"
#include "audio/pool/imediapool.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "model/root/iproject.h"
#include "platform/files/fileops.h"

#include <memory>
#include <string>

namespace WzMedia
{

namespace
{

const UTranslatedString commitUpdatingFiles(u"Updating Files");
const UTranslatedString commitOneProtected(
    u"The selected file was write protected!\nDo you want to disable write protection and go on?");
const UTranslatedString commitSomeProtected(
    u"Some files were write protected!\nDo you want to disable write protection and go on?");
const UTranslatedString commitCancel(u"Cancel");
const UTranslatedString commitGoOn(u"Go on");
const UTranslatedString commitUseDatabase(u"Use database");

// Written dates carry the flags the scanner gives them.
constexpr uint32 kFileDateFlags = kWriteProtected | kFileAttribute;

// The medium of a waiting entry; no reference (the list holds one).
IMedium* mediumOf(Veltraxon::FUnknown* item)
{
    // The query adds a reference that is given back at once, so the answer is good only while
    // something else holds the item.
    void* face = nullptr;
    if (!item || item->queryInterface(IMedium::iid, &face) != Veltraxon::kResultOk || !face) return nullptr;
    auto* medium = static_cast<IMedium*>(face);
    medium->release();
    return medium;
}

// The native path of the set's "FilePath" (a new reference), or null.
FNPath* filePathOf(IAttributes* attributes)
{
    Variant value;
    // An answer of 0 means the attribute was found; a value that is no object, or no FPath, also
    // ends in null.
    if (!attributes || attributes->getAttribute("FilePath", value) != 0) return nullptr;
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
    if (!path) return nullptr;
    // A native path is copied, so the caller's release does not touch the object inside the set.
    // Other path classes are rebuilt from their full path text, carrying over whether they name a
    // folder.
    if (auto* native = dynamic_cast<FNPath*>(path)) return new FNPath(*native);
    Veltraxon::String full;
    if (!path->getFullPath(full)) return nullptr;
    full.toMultiByte();
    if (!full.text8() || !*full.text8()) return nullptr;
    return new FNPath(FNPath::fromNative(full.text8(), path->isFolder() ? FPath::kFolder : FPath::kFile));
}

void setModified(IAttributes* attributes, int64 seconds)
{
    if (!attributes) return;
    attributes->setAttribute("FileDModified", Variant(seconds), kFileDateFlags);
    // A live entry keeps its flags when set: the date's flags are the file's.
    attributes->setAttributeFlags("FileDModified", kFileDateFlags);
}

class DialogProgress : public CommitScheduler::Progress
{
public:
    explicit DialogProgress(int32 count)
        : dialog(new UProgressDialog(commitUpdatingFiles.getText(), &cancelled, UProgressDialog::kTimeLine))
    {
        dialog->setMinimum(0);
        // Indexes start at zero: three files give the range 0 to 2, and the last index reaches the
        // end of the line.
        dialog->setMaximum(count - 1);
        dialog->show();
    }
    // The dialog was given the address of cancelled, so it is closed while that member still
    // exists.
    ~DialogProgress() override { dialog->close(); }
    DialogProgress(const DialogProgress&) = delete;
    DialogProgress& operator=(const DialogProgress&) = delete;

    // Either sign of cancelling counts, the flag handed to the dialog or the dialog's own state.
    bool show(int32 index) override
    {
        dialog->setProgress(index);
        return !cancelled && !dialog->isCanceled();
    }

private:
    // Declared before dialog, so it is already false when its address goes to the dialog and is
    // not reset afterwards.
    bool cancelled = false;
    UProgressDialog* dialog;
};

CommitScheduler* gScheduler = nullptr;
// Tells "not made yet" from "already gone", both of which leave gScheduler null. Without it a late
// request would make a new scheduler after the terminator had run.
bool gSchedulerEnded = false;
FLock gSchedulerLock{"CommitScheduler instance"};

void scheduleCommit(Veltraxon::FUnknown* item)
{
    if (CommitScheduler* scheduler = getCommitScheduler()) scheduler->schedule(item);
}

void endCommitScheduler()
{
    // The seam is emptied first, so that the layers below stop handing in media before the
    // instance goes.
    MediaCommit::setScheduler(nullptr);
    CommitScheduler* going = nullptr;
    {
        FGuard guard(gSchedulerLock);
        going = gScheduler;
        gScheduler = nullptr;
        gSchedulerEnded = true;
    }
    // Released outside the instance lock, because the last release runs the destructor, which
    // calls into the controller.
    if (going) going->releaseRef();
}

// The layers below reach the scheduler through their seam.
void startCommitScheduler()
{
    MediaCommit::setScheduler(&scheduleCommit);
}

FInitializer commitSchedulerInitializer(&startCommitScheduler, "CommitScheduler");
FTerminator commitSchedulerTerminator(&endCommitScheduler, "CommitScheduler");

} // namespace

// The lock makes simultaneous first requests end up with one instance. The pointer is borrowed:
// the global keeps the reference, so callers do not release it.
CommitScheduler* getCommitScheduler()
{
    FGuard guard(gSchedulerLock);
    if (!gScheduler && !gSchedulerEnded) gScheduler = new CommitScheduler;
    return gScheduler;
}

CommitScheduler::CommitScheduler() : media(UHostList::make()) {}

CommitScheduler::~CommitScheduler()
{
    // The controller must forget this object before it is gone, or the next idle pass would call
    // into freed memory.
    UController::instance().removeIdleClient(this);
    if (media) media->release();
}

void CommitScheduler::schedule(Veltraxon::FUnknown* item)
{
    if (!item) return;
    bool becameBusy = false;
    {
        FGuard guard(lock);
        const bool wasEmpty = media->getCount() == 0;
        void* face = nullptr;
        // The list face is tried first, and an item is taken as a single medium only when it has
        // none. The reference from this query is returned after the loop.
        if (item->queryInterface(IMediaList::iid, &face) == Veltraxon::kResultOk && face)
        {
            auto* list = static_cast<IMediaList*>(face);
            for (int32 i = 0, count = list->count(); i < count; ++i)
                if (IMedium* medium = list->getMedium(i)) media->add(medium);
            list->release();
        }
        else if (IMedium* medium = mediumOf(item))
        {
            media->add(medium);
        }
        // Only the step from empty to waiting registers. Three media added to an empty list
        // register once, a fourth does not register again, and an empty list given to an empty
        // queue leaves the count at 0 and registers nothing.
        becameBusy = wasEmpty && media->getCount() > 0;
    }
    // Outside the lock: the idle pass holds the controller's idle lock while
    // it calls the commit, which takes this one.
    if (becameBusy) UController::instance().addIdleClient(this);
}

int32 CommitScheduler::countWaiting()
{
    FGuard guard(lock);
    return media->getCount();
}

bool CommitScheduler::notify(FMessage& message)
{
    // Other messages are answered with false and change nothing; an idle message counts as handled
    // even when no run starts.
    if (!message.isMessage("Idle")) return false;
    // A dialog of the running commit lets idle passes run; they wait.
    if (!committing && countWaiting() > 0) commit();
    return true;
}

MediaBase* CommitScheduler::getMediaBase()
{
    return MediaBase::instance();
}

FileSystemCache* CommitScheduler::getFileSystemCache()
{
    return FileSystemCache::getInstance();
}

Veltraxon::IMediaPool2* CommitScheduler::acquirePool(Veltraxon::FUnknown*& holder)
{
    holder = nullptr;
    void* face = nullptr;
    Veltraxon::FUnknown* projects = FHostClasses::getInstance(Veltraxon::IProjectInformation::iid);
    if (!projects || projects->queryInterface(Veltraxon::IProjectInformation::iid, &face) != Veltraxon::kResultOk ||
        !face)
        return nullptr;
    auto* information = static_cast<Veltraxon::IProjectInformation*>(face);
    Veltraxon::IProject2* project = information->getActiveProject();
    information->release();
    Veltraxon::IMediaPool2* pool = project ? project->getPoolInterface() : nullptr;
    if (!pool) return nullptr;
    // The pool comes without a reference of its own, so the project is held for it. The holder is
    // set only when a pool is returned; on the other paths it stays null and the caller has
    // nothing to release.
    project->addRef();
    holder = project;
    return pool;
}

CommitScheduler::Progress* CommitScheduler::openProgress(int32 count)
{
    return new DialogProgress(count);
}

// The buttons stand in the order of ProtectAnswer, 1 to 3, and commit compares the answer with
// those values; changing the order here means changing the enum too.
int32 CommitScheduler::askWriteProtected(bool several)
{
    return UAlert::ask(several ? commitSomeProtected.getText() : commitOneProtected.getText(),
                       commitCancel.getText(), commitGoOn.getText(), commitUseDatabase.getText());
}

bool CommitScheduler::removeWriteProtection(FPath* path)
{
    return PMediaFileSystem::makeWritable(path);
}

// The item is the waiting entry itself, not the medium it resolves to. Without a database, or
// without an attribute set, only the observers are told.
void CommitScheduler::updateDatabase(Veltraxon::FUnknown* item, MediaBase* base, FileSystemCache* cache)
{
    IMedium* medium = mediumOf(item);
    if (!medium) return;
    if (base && medium->getInfo())
    {
        // The writer reads the set on its thread while the user may go on
        // editing this one: it gets a copy of its own.
        auto* snapshot = new DatabaseMedium;
        copyAttributes(snapshot->getInfo(), medium->getInfo(), true);
        base->update(snapshot, true);
        snapshot->releaseRef();
    }
    // The cache is used unchecked because commit does not start a batch without one. Observers get
    // the live medium, not the snapshot.
    cache->notifyCacheObservers(medium);
}

void CommitScheduler::commit()
{
    FGuard guard(lock);
    // Removed before the batch starts, not after it: media scheduled during the run find an empty
    // list and register again, and a removal at the end would undo that.
    UController::instance().removeIdleClient(this);
    FileSystemCache* cache = getFileSystemCache();
    if (!cache || !FNFileSystem::instance() || committing) return;
    if (media->getCount() == 0) return;

    // The batch leaves the list now, so that what this thread schedules while
    // a dialog runs waits for the next run instead of changing this one.
    Veltraxon::IList* batch = media;
    media = UHostList::make();
    committing = true;
    // May be null; written files then still notify the observers, and the merge is left out.
    MediaBase* base = getMediaBase();
    Veltraxon::FUnknown* poolHolder = nullptr;
    Veltraxon::IMediaPool2* pool = acquirePool(poolHolder);
    const int32 count = batch->getCount();
    std::unique_ptr<Progress> progress;
    // A single file shows no progress, and a run off the main thread opens no dialog.
    if (count > 1 && UController::isMainThread()) progress.reset(openProgress(count));

    bool asked = false;
    bool suspended = false;
    for (int32 i = 0; i < count; ++i)
    {
        // Cancelling ends the loop before this entry is touched; files already written stay
        // written.
        if (progress && !progress->show(i)) break;
        Veltraxon::FUnknown* item = batch->getAt(i);
        IMedium* medium = mediumOf(item);
        FNPath* path = medium ? filePathOf(medium->getInfo()) : nullptr;
        // An entry that is no medium or has no usable path is passed over. Nothing has been
        // acquired for it yet, so nothing needs releasing.
        if (!path) continue;

        auto* databaseMedium = dynamic_cast<DatabaseMedium*>(medium);
        IMedium* serving = databaseMedium ? databaseMedium->resolve(true) : nullptr;
        if (!serving)
        {
            serving = medium;
            // Balances the release at the end of the pass, which gives back one reference
            // whichever way serving was chosen.
            serving->addRef();
        }
        std::string native;
        path->toNative(native);
        const bool canWrite = serving->canWrite();
        // A folder, an empty native path or an unreadable file counts as missing, and the edit
        // then goes to the database only.
        const bool exists = !native.empty() && Platform::isReadable(native.c_str()) && !path->isFolder();
        const int32 volumeKind = FNFileSystem::instance()->getVolumeKind(path);
        IAttributes* databaseAttributes = databaseMedium ? databaseMedium->getInfo() : nullptr;
        IAttributes* attributes = serving->getInfo();

        // kSkip does nothing, kDatabase updates the record only, kWritten follows a successful
        // file write, kMerge follows a failed one, and kStop ends the whole run.
        enum Outcome
        {
            kSkip,
            kDatabase,
            kWritten,
            kMerge,
            kStop
        } outcome = kDatabase;
        // The volume test is a bit mask, so one shared bit is enough: a kind of 0x08 against 0x4C
        // leaves 0x08, and the file is not touched.
        if (!databaseAttributes && !attributes)
            outcome = kSkip;
        else if ((volumeKind & kDatabaseOnlyVolumes) != 0 || !exists || !canWrite)
            outcome = kDatabase;
        else
        {
            bool goOn = true;
            if (!PMediaFileSystem::isWritable(path))
            {
                if (!asked)
                {
                    asked = true;
                    // Two waiting media ask in the plural, however many are protected.
                    const int32 answer = askWriteProtected(count >= 2);
                    // An answer that is neither of these two values stops the run, not just this
                    // file.
                    if (answer != kAnswerGoOn && answer != kAnswerUseDatabase) outcome = kStop;
                }
                if (outcome != kStop) goOn = removeWriteProtection(path);
            }
            if (outcome != kStop)
            {
                // Protection that could not be removed sends the edit to the database instead of
                // trying a write.
                if (!goOn)
                    outcome = kDatabase;
                else
                {
                    bool written = serving->saveInfo();
                    // The retry happens at most once per batch and only for a file found in the
                    // project's pool. Audio then stays suspended until the batch ends, so later
                    // files get their first attempt with it already stopped.
                    if (!written && !suspended && pool && pool->findMediumByPath(static_cast<CmObject*>(path)))
                    {
                        // The engine may hold the file open while it plays.
                        pool->setAudioSuspended(true);
                        suspended = true;
                        written = serving->saveInfo();
                    }
                    outcome = written ? kWritten : kMerge;
                }
            }
        }

        if (outcome == kWritten)
        {
            Platform::ItemInfo info;
            if (Platform::getItemInfo(native.c_str(), true, info, nullptr))
            {
                // The step through uint32 keeps the low 32 bits and reads them as unsigned:
                // 0x80000000 becomes 2147483648, not a negative date.
                const int64 seconds = static_cast<int64>(static_cast<uint32>(info.modified));
                setModified(databaseAttributes, seconds);
                // Both sets get the new date, but when the medium serves itself they are the same
                // object and one call is enough.
                if (attributes != databaseAttributes) setModified(attributes, seconds);
            }
            // Comes after the dates are set, because the snapshot for the database copies the set
            // as it is now.
            updateDatabase(item, base, cache);
        }
        else if (outcome == kDatabase)
        {
            updateDatabase(item, base, cache);
        }
        else if (outcome == kMerge && base)
        {
            // The file kept its old attributes: the edit joins the database's
            // current record of it instead of replacing it.
            if (DatabaseMedium* stored = base->findMedium(*path))
            {
                // The edit goes into the real medium's set; a record without a real medium, or
                // without a set, is left as it was.
                if (IMedium* real = stored->getRealMedium(true))
                    if (IAttributes* target = real->getInfo())
                    {
                        const int32 mode = kSyncAdd | kSyncUpdate | kSyncRemove;
                        // The entry's own set is applied first and the serving medium's second,
                        // each only if present.
                        if (databaseAttributes) syncAttributes(databaseAttributes, target, mode);
                        if (attributes) syncAttributes(attributes, target, mode);
                    }
                stored->releaseRef();
            }
        }
        serving->release();
        path->release();
        // Stands after the releases, so that a stopped run still gives back this entry's path and
        // medium.
        if (outcome == kStop) break;
    }

    batch->release();
    // suspended is set only when there is a pool, so no null check is needed. Audio must resume
    // before the holder is released, as the holder is what keeps the pool alive.
    if (suspended) pool->setAudioSuspended(false);
    progress.reset();
    if (poolHolder) poolHolder->release();
    // Cleared last: until here an idle message that arrives through a dialog does not start a
    // second run.
    committing = false;
}

} // namespace WzMedia
