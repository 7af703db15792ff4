/*
 * Builds, stores and restores the root of a project's event tree and answers questions about the
 * project as a whole. A root starts either bare, to be filled by readBinary or restoreAttributes,
 * or with a default pool, tempo and signature for a document; both ways of reading end in
 * attachMembers, which ties the members back to the root. Searches of the tree go through
 * walkEvents, and the event-identifier table is checked against such a walk before it is written
 * and after it is read. Most members are counted references, exchanged through small helpers. The
 * modified state is worked out from a flag, the undo history and the pool.
 */
#include "model/root/mroot.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/interfaces/iplayorder.h"
#include "model/nodes/mdatanode.h"
#include "gui/application/gdocument.h"
#include "model/project/iaudiosetup.h"
#include "model/project/mprojectpool.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mproject.h"
#include "model/root/mrootfilters.h"
#include "model/root/mroottransport.h"
#include "model/root/mrootupdater.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackwalk.h"
#include "transport/time/marchivemode.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

using namespace Veltraxon;

// The 6 is the class version and equals kVersionWideIds. A change to the layout in writeBinary
// needs a higher number here and a matching test in readBinary.
CM_IMPLEMENT_CLASS(MRoot, MGroupEvent, 6);

namespace
{

// Roots are stored under this name.
FClass gRootAlias(MRoot::classRecord, "Root of Engine");

// Versions of the stored root: 2 adds the auto-fade settings, 3 the
// event-identifier table (16-bit), 5 drops the old zoom locations, 6 writes
// the table with 32-bit counts and ids.
constexpr int32 kVersionAutoFade = 2;
constexpr int32 kVersionEventIds = 3;
// Archives before version 4 hold a track-list object, which readBinary still has to read and drop
// to stay in step with the stream.
constexpr int32 kVersionNoTrackList = 4;
constexpr int32 kVersionNoZoom = 5;
constexpr int32 kVersionWideIds = 6;

// The new object is retained before the old one is released, in case the old one holds the last
// other reference to it. The caller keeps its own reference and must give it back itself.
template <class T>
void exchangeHeld(T*& held, T* object)
{
    if (object == held) return;
    if (object) object->retain();
    if (held) held->releaseRef();
    held = object;
}

// A global track attached to this root holds the root's tracks through its
// node's musical domain; it lets go of them before it is replaced.
template <class T>
void detachFrom(T* track, MRoot* root)
{
    MDataNode* node = track ? track->getChildNode() : nullptr;
    if (node && node->getRoot() == root) track->setRoot(nullptr);
}

// The pointer is cleared, so that a second call does nothing.
template <class T>
void releaseHeld(T*& held)
{
    if (held) held->releaseRef();
    held = nullptr;
}

template <class T>
void retainHeld(T* held)
{
    if (held) held->retain();
}

// Every event below the node, depth first; the caller holds the tree lock.
template <class Visit>
bool walkEvents(MDataNode* node, Visit&& visit)
{
    if (!node) return true;
    // An accessor without locking, because the walk calls itself for each level and the lock is
    // the caller's business.
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    // A node that gives no accessor counts as an empty one, not as a stop.
    if (!accessor) return true;
    bool goOn = true;
    while (goOn)
    {
        MEvent* event = accessor->next();
        if (!event) break;
        // A visitor that returns false ends the whole walk: the false passes up through each
        // level. An event is visited before its children.
        goOn = visit(event) && walkEvents(event->getChildNode(), visit);
    }
    // Reached after a stop as well, so each level gives its accessor back.
    accessor->release();
    return goOn;
}

struct StoredId
{
    int32 id;
    MEvent* event; // one reference until the table is checked against the tree
};

// The references of the events read for the table, given back on every way
// out: a table cut halfway must not keep what it read before the cut.
struct StoredIds
{
    StoredIds() = default;
    // A copy would release the same events a second time.
    StoredIds(const StoredIds&) = delete;
    StoredIds& operator=(const StoredIds&) = delete;
    ~StoredIds()
    {
        for (const StoredId& entry : entries)
            entry.event->releaseRef();
    }
    std::vector<StoredId> entries;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

MRoot::MRoot()
{
    // Makes no pool, tempo track, signature track or auto-fade settings; for a stored project
    // these come with the reading.
    construct();
}

MRoot::MRoot(GDocument* document) : MGroupEvent(u"Tracks"), document(document)
{
    construct();
    pool = MProjectPool::make(this);
    // A new project starts at tempo 120 in 4/4. These defaults match those that restoreAttributes
    // uses for missing tracks.
    tempoTrack = new MTempoTrackEvent(120.f);
    signatureTrack = new MSignatureTrackEvent(4, 4);
    tempoTrack->setRoot(this);
    signatureTrack->setRoot(this);
    autoFade = MAutoFadeSetting::fromPreferences();
}

// The copy shares the members and takes a reference on each counted one. The studio stream is left
// out, because the destructor deletes it and two owners would delete it twice; the studio
// attributes and the record macro are left out as well. construct() is not run, so the copy keeps
// the shared history and updater instead of making new ones.
MRoot::MRoot(const MRoot& other)
    : MGroupEvent(other), IProject2(), IProjectPrivate(), pool(other.pool),
      workingDirectory(other.workingDirectory), history(other.history), document(other.document),
      updater(other.updater), autoFade(other.autoFade), eventIds(other.eventIds),
      tempoTrack(other.tempoTrack), signatureTrack(other.signatureTrack), audioSetup(other.audioSetup),
      savedAction(other.savedAction), rootState(other.rootState), trackLists(other.trackLists),
      participants(other.participants)
{
    retainHeld(pool);
    retainHeld(workingDirectory);
    retainHeld(history);
    retainHeld(updater);
    retainHeld(autoFade);
    retainHeld(tempoTrack);
    retainHeld(signatureTrack);
    retainHeld(savedAction);
    retainHeld(trackLists);
}

void MRoot::construct()
{
    flags |= kLocked;
    MEvent::setRoot(this);
    history = new GActionProcessor;
    updater = new MRootUpdater;
    // The destructor takes this registration back before it releases the updater.
    updater->addDependent(this);
}

MRoot::~MRoot()
{
    flags |= kLocked;
    // Comes first, so that the project list no longer points at this root while its members are
    // released.
    MProject::instance()->forgetRoot(this);
    // No update pass may start on a root that is going.
    if (updater) updater->removeDependent(this);
    // A copy shares the track list: only the root the tree belongs to detaches it.
    if (MDataNode* node = getChildNode(); node && node->getRoot() == this) node->setRoot(nullptr);
    releaseHeld(updater);
    releaseHeld(pool);
    releaseHeld(workingDirectory);
    releaseHeld(recordMacro);
    releaseHeld(savedAction);
    releaseHeld(history);
    // The tracks may be held elsewhere, for example by a copy of this root, and live on. They let
    // go of this root before its reference is dropped, but only if they are attached to this one.
    for (MEvent* track : {static_cast<MEvent*>(tempoTrack), static_cast<MEvent*>(signatureTrack)})
    {
        MDataNode* node = track ? track->getChildNode() : nullptr;
        if (node && node->getRoot() == this) track->setRoot(nullptr);
    }
    releaseHeld(tempoTrack);
    releaseHeld(signatureTrack);
    // The stream has no count: this root is its only owner until takeStudioStream gives it away.
    delete studioStream;
    // Counted, not deleted: a project file can hand the same list to other
    // holders too (its gui state naming the devices' object).
    releaseHeld(studioAttributes);
    releaseHeld(autoFade);
    releaseHeld(trackLists);
}

tresult MRoot::queryInterface(const TUID iid, void** obj)
{
    // IProject is a base of IProject2, so one face serves both identifiers. The cast picks the
    // right base among several, which a plain this stored in a void pointer would not do.
    if (iidEqual(iid, IProject2::iid) || iidEqual(iid, IProject::iid))
    {
        addRef();
        *obj = static_cast<IProject2*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IProjectPrivate::iid))
    {
        addRef();
        *obj = static_cast<IProjectPrivate*>(this);
        return kResultOk;
    }
    return MGroupEvent::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Members

void MRoot::setPool(MProjectPool* newPool)
{
    exchangeHeld(pool, newPool);
}

void MRoot::setTrackListCollection(PTrackListCollection* collection)
{
    exchangeHeld(trackLists, collection);
}

void MRoot::setWorkingDirectory(FNPath* path)
{
    exchangeHeld(workingDirectory, path);
}

// Takes over the caller's reference and adds none, unlike the three setters above. Passing the
// present settings changes nothing and does not mark the project as modified.
void MRoot::setAutoFadeSetting(MAutoFadeSetting* settings)
{
    if (settings == autoFade) return;
    setModified();
    if (autoFade) autoFade->releaseRef();
    autoFade = settings;
}

void MRoot::setBulkEdit(bool on)
{
    if (on)
        rootState |= kRootBulkEdit;
    else
        rootState &= ~kRootBulkEdit;
}

void MRoot::setActivating(bool on)
{
    if (on)
        rootState |= kRootActivating;
    else
        rootState &= ~kRootActivating;
}

bool MRoot::isActive() const
{
    MProject* projects = MProject::instance();
    return projects && projects->getActiveRoot() == this;
}

double MRoot::getSampleRate()
{
    return audioSetup ? audioSetup->getSampleRate() : kDefaultSampleRate;
}

float MRoot::getSampleRateFloat()
{
    // Reports the setup's nominal rate, while getSampleRate above reports its actual one, so the
    // two may differ.
    return audioSetup ? static_cast<float>(audioSetup->getNominalSampleRate()) : static_cast<float>(kDefaultSampleRate);
}

int32 MRoot::getSampleFormat()
{
    return audioSetup ? audioSetup->getSampleSize() : kDefaultSampleFormat;
}

ITempoTrack* MRoot::getTempoTrack() const
{
    return tempoTrack ? static_cast<ITempoTrack*>(tempoTrack) : nullptr;
}

ISignatureTrack* MRoot::getSignatureTrack() const
{
    return signatureTrack ? static_cast<ISignatureTrack*>(signatureTrack) : nullptr;
}

IPath2* MRoot::getWorkingDirectoryPath()
{
    return workingDirectory ? workingDirectory->getInterface() : nullptr;
}

// With a document only its own path counts: a document without a path yields null. The path stored
// among the root's attributes is used only when there is no document.
IPath2* MRoot::getProjectPath()
{
    if (document)
    {
        FPath* path = document->getPath();
        return path ? path->getInterface() : nullptr;
    }
    CmObject* stored = IDList::getObject(kPathId, "FNPath");
    return stored ? static_cast<FNPath*>(stored)->getInterface() : nullptr;
}

IMediaPool2* MRoot::getPoolInterface()
{
    return pool ? pool->getMediaPool() : nullptr;
}

FUnknown* MRoot::getWindow()
{
    if (!document) return nullptr;
    UWindow* window = UDesktop::findWindowForModel("UWindow", document);
    return window ? static_cast<CmObject*>(window) : nullptr;
}

IProjectContext* MRoot::getContextInterface(FUnknown* object)
{
    // A null object stands for the root itself. The reference that contextFor adds passes on to
    // the caller.
    MEvent* event = object ? MEvent::fromObject(object) : this;
    if (!event) return nullptr;
    MEditContext* context = contextFor(event);
    return context ? static_cast<IProjectContext*>(context) : nullptr;
}

FUnknown* MRoot::createTrack(const char8* id)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry || !id) return nullptr;
    CmObject* created = registry->createComponent(static_cast<IProject2*>(this), "Track Class", id);
    if (!created) return nullptr;
    // The registry may build something other than a track for the id; that object is released here
    // and the caller gets null.
    if (!created->isA("MTrackEvent"))
    {
        created->releaseRef();
        return nullptr;
    }
    return static_cast<MEvent*>(created)->getObjectPart();
}

bool MRoot::addStorageParticipant(IProjectStorageNotification* listener)
{
    return listener && participants.add(listener);
}

bool MRoot::removeStorageParticipant(IProjectStorageNotification* listener)
{
    return participants.remove(listener);
}

bool MRoot::getDocumentName(String& out)
{
    if (!document) return false;
    return document->getDisplayName(out);
}

// Takes ownership: the stream held before is deleted. Setting the same stream again returns early,
// since it would otherwise be deleted and then kept.
void MRoot::setStudioStream(FMemoryStream* stream)
{
    if (stream == studioStream) return;
    delete studioStream;
    studioStream = stream;
}

// Takes over the caller's reference without adding one; the attributes held before are released.
void MRoot::setStudioAttributes(FAttributes* attributes)
{
    if (attributes == studioAttributes) return;
    if (studioAttributes) studioAttributes->releaseRef();
    studioAttributes = attributes;
}

// Ownership moves to the caller. The member is cleared so that the destructor does not delete the
// stream as well.
FMemoryStream* MRoot::takeStudioStream()
{
    FMemoryStream* stream = studioStream;
    studioStream = nullptr;
    return stream;
}

// The member's reference passes to the caller, who has to release it.
FAttributes* MRoot::takeStudioAttributes()
{
    FAttributes* attributes = studioAttributes;
    studioAttributes = nullptr;
    return attributes;
}

// ---------------------------------------------------------------------------
// Modified state

bool MRoot::isModified()
{
    if (rootState & kRootModified) return true;
    // Compares the last action with the one noted at saving. After a save at action B, undoing B
    // makes the project modified, and redoing it makes it unmodified again.
    if (history && history->getLastAction() != savedAction) return true;
    return pool && pool->isModified();
}

void MRoot::clearModified()
{
    // The action is retained, not just noted: if it were freed, a new action could get the same
    // address and pass for the saved one.
    exchangeHeld(savedAction, history ? history->getLastAction() : nullptr);
    rootState &= ~kRootModified;
    if (pool) pool->clearModified();
}

// ---------------------------------------------------------------------------
// Length and name

void MRoot::setLength(double seconds)
{
    if (seconds == getLength()) return;
    if (seconds > kMaxLength) seconds = kMaxLength;
    // Tested again after the limit was applied: a project already at kMaxLength that is asked for
    // more does not change, and nobody is told.
    if (seconds == getLength()) return;
    MGroupEvent::setLength(seconds);
    if (document) document->update(this, 1);
    // The transport follows the active project only, so a change in another project must not reach
    // it.
    if (isActive()) MRootTransport::get().setProjectLength(seconds);
}

bool MRoot::fitLengthToEvents()
{
    const double end = computeEventsEnd();
    if (end <= getEnd()) return false;
    const double before = getLength();
    // With start 0, end 100 and a last event ending at 130, the length becomes 140.
    setLength(end - getStart() + 10.0);
    // The limit in setLength may leave the length as it was; the answer is then false although
    // events lie past the end.
    return getLength() != before;
}

// The path's name comes first, then a title that is not empty, then a fixed text. The result
// points into nameText and holds only until the next call rewrites it.
const char16* MRoot::getName() const
{
    FPath* path = document ? document->getPath() : nullptr;
    if (path)
        nameText = path->getName();
    else if (document && !document->getTitle().isEmpty())
        nameText = document->getTitle();
    else
        nameText.assign(u"Untitled");
    return nameText.text16();
}

void MRoot::setName(const char16* name)
{
    if (!name) return;
    FPath* path = document ? document->getPath() : nullptr;
    // Without a file there is nothing to rename, so the name becomes the document's title. Without
    // a document it is dropped.
    if (!path)
    {
        if (document) document->setTitle(name);
        return;
    }
    std::u16string leaf(name);
    String extension;
    const std::size_t dot = leaf.rfind(u'.');
    if (dot != std::u16string::npos && path->getExtension(extension) && !extension.isEmpty())
    {
        // The file keeps its extension: with the extension "abc", the name "Mix.old" becomes
        // "Mix.abc". What follows the last dot is replaced, so "Mix.v2" becomes "Mix.abc" as well.
        const std::u16string current(extension.text16());
        if (leaf.compare(dot + 1, std::u16string::npos, current) != 0)
            leaf = leaf.substr(0, dot + 1) + current;
    }
    FNFileSystem* files = FNFileSystem::instance();
    // The document is told only if the file was really renamed.
    if (files && files->rename(path, leaf.c_str())) document->changed(1);
}

// ---------------------------------------------------------------------------
// Persistence

void MRoot::tellStorageParticipants()
{
    CmTIterator<IProjectStorageNotification*>* walk = participants.newIterator();
    while (!walk->done())
    {
        IProjectStorageNotification* listener = *walk->next();
        if (listener) listener->projectWillSave(this);
    }
    delete walk;
}

bool MRoot::storeAttributes(FAttributes& list)
{
    // Before the read lock is taken, so that a participant may still change the tree.
    tellStorageParticipants();
    treeLock.lockRead();
    // Loaded once, so that both tests below see the same mode even if the value changes meanwhile.
    const uint32 mode = MArchiveMode.load();
    bool stored = MGroupEvent::storeAttributes(list);
    if (stored)
    {
        // When these two are left out, restoreAttributes ends up without a working directory and
        // makes a new pool.
        if (!(mode & kArchiveNoLocations))
        {
            list.setOptionalObject("Working Directory", workingDirectory, 2);
            list.setOptionalObject("Pool", pool, 2);
        }
        list.setOptionalObject("Tempo Track", tempoTrack, 2);
        list.setOptionalObject("Signature Track", signatureTrack, 2);
        list.setOptionalObject("Auto Fade Settings", autoFade, 2);
        if (!(mode & kArchiveNoEventIds) && eventIds.count() > 0)
        {
            // Drops table entries whose events have left the tree, so that no entry is written for
            // an event the tree does not hold.
            pruneEventIds();
            for (int32 i = 0; i < eventIds.count(); ++i)
            {
                const auto* pair = eventIds.at(i);
                auto* entry = new FAttributes;
                entry->setInt("ID", static_cast<int64>(pair->key));
                entry->setObject("Event", pair->value, 2);
                list.queueObject("Event IDs", entry);
            }
        }
    }
    treeLock.unlockRead();
    return stored;
}

void MRoot::attachMembers()
{
    // The shared last step of both readers. It needs the final pool and global tracks in place,
    // since it ties them to this root, and the tracks are renumbered after that.
    rootState &= ~kRootModified;
    if (pool) pool->setRoot(this);
    MEvent::setRoot(this);
    if (tempoTrack) tempoTrack->setRoot(this);
    if (signatureTrack) signatureTrack->setRoot(this);
    renumberTracks();
}

bool MRoot::restoreAttributes(FAttributes& list)
{
    // Has to come first: the length given to the tempo and signature tracks below is read here.
    if (!MGroupEvent::restoreAttributes(list)) return false;

    // With a reference for this reader, which it gives away or back below.
    auto take = [&list](const char8* key, const char8* className) -> CmObject*
    {
        CmObject* object = list.getXmlObject(key, className);
        if (object) object->retain();
        return object;
    };

    FNPath* path = static_cast<FNPath*>(take("Working Directory", "FNPath"));
    setWorkingDirectory(path);
    if (path) path->releaseRef();

    auto* restoredPool = static_cast<MProjectPool*>(take("Pool", "MProjectPool"));
    // A missing pool is no failure on this path, whereas readBinary gives up without one.
    if (!restoredPool) restoredPool = MProjectPool::make(this);
    setPool(restoredPool);
    if (restoredPool) restoredPool->releaseRef();

    auto* tempo = static_cast<MTempoTrackEvent*>(take("Tempo Track", "MTempoTrackEvent"));
    if (!tempo) tempo = new MTempoTrackEvent(120.f);
    tempo->setLength(getLength());
    // The old track lets go of this root before it is replaced. If the same object came back, it
    // must stay attached.
    if (tempo != tempoTrack) detachFrom(tempoTrack, this);
    exchangeHeld(tempoTrack, tempo);
    // exchangeHeld took a reference of its own, so the reader's goes back.
    tempo->releaseRef();

    auto* signature = static_cast<MSignatureTrackEvent*>(take("Signature Track", "MSignatureTrackEvent"));
    if (!signature) signature = new MSignatureTrackEvent(4, 4);
    signature->setLength(getLength());
    if (signature != signatureTrack) detachFrom(signatureTrack, this);
    exchangeHeld(signatureTrack, signature);
    signature->releaseRef();

    auto* fades = static_cast<MAutoFadeSetting*>(take("Auto Fade Settings", "MAutoFadeSetting"));
    if (!fades) fades = MAutoFadeSetting::fromPreferences();
    releaseHeld(autoFade);
    // Here the reader's reference becomes the member's, so no release follows.
    autoFade = fades;

    std::vector<StoredId> stored;
    while (FAttributes* entry = list.nextObject("Event IDs"))
    {
        int64 id = 0;
        entry->getInt64("ID", id);
        CmObject* event = entry->getXmlObject("Event", "MEvent");
        // Kept beyond the entry, which goes now.
        if (event) event->retain();
        // Events are gathered first and checked against the tree later; the reference taken above
        // keeps them alive until then.
        if (event) stored.push_back({static_cast<int32>(id), static_cast<MEvent*>(event)});
        entry->releaseRef();
    }
    eventIds.removeAll();
    // Events of the table that are not in the restored tree would be left
    // dangling once reading lets go of them: keep only those in the tree.
    std::unordered_set<MEvent*> inTree;
    treeLock.lockRead();
    walkEvents(getChildNode(), [&inTree](MEvent* event) { return inTree.insert(event), true; });
    treeLock.unlockRead();
    for (const StoredId& entry : stored)
    {
        // An event that is not in the tree goes with the release below, and its identifier is
        // forgotten.
        if (inTree.count(entry.event)) eventIds.add(entry.id, entry.event);
        entry.event->releaseRef();
    }

    attachMembers();
    return true;
}

bool MRoot::writeBinary(FArchive& archive)
{
    tellStorageParticipants();
    treeLock.lockRead();
    bool written = MGroupEvent::writeBinary(archive);
    if (written)
    {
        // The order of these objects is the format, and readBinary has to read them in the same
        // order. The null keeps a slot that is no longer used but is still read.
        written = archive.writeObject(workingDirectory) && archive.writeObject(pool) &&
                  archive.writeObject(nullptr) && archive.writeObject(tempoTrack) &&
                  archive.writeObject(signatureTrack) && archive.writeObject(autoFade);
    }
    if (written)
    {
        // Pruned before the count is written, because the count must match the number of pairs
        // that follow.
        if (eventIds.count() > 0) pruneEventIds();
        FStream* stream = archive.getStream();
        written = stream && stream->writeInt32(eventIds.count());
        for (int32 i = 0; written && i < eventIds.count(); ++i)
        {
            const auto* pair = eventIds.at(i);
            written = stream->writeInt32(pair->key) && archive.writeObject(pair->value, true);
        }
    }
    // The archive can note an error without a write returning false, so both are checked.
    const bool ok = written && archive.getError() == 0;
    treeLock.unlockRead();
    return ok;
}

bool MRoot::readBinary(FArchive& archive)
{
    int32 version = archive.getClassVersion("MRoot");
    // An archive may carry the root under its other registered name, in which case the version is
    // found there.
    if (version == 0) version = archive.getClassVersion("Root of Engine");
    if (!MGroupEvent::readBinary(archive)) return false;

    CmObject* path = archive.readObject("FNPath");
    // A damaged path record is no working directory: reading goes on past it.
    if (!path && archive.getError() == FArchive::kLoadFailed) archive.clearError();
    // Null without an error means that no directory was stored, which is allowed; any other error
    // ends the reading.
    if (!path && archive.getError() != 0) return false;
    setWorkingDirectory(static_cast<FNPath*>(path));
    if (path) path->releaseRef();

    CmObject* restoredPool = archive.readObject("MProjectPool");
    // The pool is required here: without it the reading fails.
    if (!restoredPool) return false;
    setPool(static_cast<MProjectPool*>(restoredPool));
    restoredPool->releaseRef();

    // The counterpart of the null that writeBinary stores. It must be read even though it is
    // dropped, or the tempo track would be looked for in the wrong place.
    if (CmObject* unused = archive.readObject(nullptr)) unused->releaseRef();

    auto* tempo = static_cast<MTempoTrackEvent*>(archive.readObject("MTempoTrackEvent"));
    if (!tempo) return false;
    // Stored lengths are not relied on: the global tracks take the length that the group has just
    // read.
    tempo->setLength(getLength());
    if (tempo != tempoTrack) detachFrom(tempoTrack, this);
    exchangeHeld(tempoTrack, tempo);
    tempo->releaseRef();

    auto* signature = static_cast<MSignatureTrackEvent*>(archive.readObject("MSignatureTrackEvent"));
    if (!signature) return false;
    signature->setLength(getLength());
    if (signature != signatureTrack) detachFrom(signatureTrack, this);
    exchangeHeld(signatureTrack, signature);
    signature->releaseRef();

    // Two dropped objects, still read in their old order. A version 3 archive has both, a version
    // 4 archive only the first, and later ones neither.
    if (version < kVersionNoZoom)
        if (CmObject* zoom = archive.readObject("PZoomLocations")) zoom->releaseRef();
    if (version < kVersionNoTrackList)
        if (CmObject* trackList = archive.readObject("PTrackList")) trackList->releaseRef();

    MAutoFadeSetting* fades = nullptr;
    if (version >= kVersionAutoFade)
        fades = static_cast<MAutoFadeSetting*>(archive.readObject("MAutoFadeSetting"));
    // Covers both version 1 archives and a null object in later ones.
    if (!fades) fades = MAutoFadeSetting::fromPreferences();
    releaseHeld(autoFade);
    autoFade = fades;

    // Cleared outside the version test, so that an archive without a table leaves no old entries
    // behind.
    eventIds.removeAll();
    if (version >= kVersionEventIds)
    {
        FStream* stream = archive.getStream();
        if (!stream) return false;
        const bool wide = version >= kVersionWideIds;
        int32 count = 0;
        if (wide)
        {
            if (!stream->readInt32(count)) return false;
        }
        else
        {
            int16 narrow = 0;
            if (!stream->readInt16(narrow)) return false;
            // Versions 3 to 5 store the count and the ids in 16 bits. Zero or a negative count
            // reads no pairs.
            count = narrow;
        }
        StoredIds stored;
        for (int32 i = 0; i < count; ++i)
        {
            int32 id = 0;
            if (wide)
            {
                if (!stream->readInt32(id)) return false;
            }
            else
            {
                int16 narrow = 0;
                if (!stream->readInt16(narrow)) return false;
                id = narrow;
            }
            CmObject* event = archive.readObject("MEvent", true);
            if (event)
            {
                stored.entries.push_back({id, static_cast<MEvent*>(event)});
                continue;
            }
            const int32 error = archive.getError();
            // One unreadable event costs only its own entry: these two errors are cleared and the
            // loop goes on with the next pair.
            if (error == FArchive::kBadData || error == FArchive::kLoadFailed) archive.clearError();
        }
        std::unordered_set<MEvent*> inTree;
        walkEvents(getChildNode(), [&inTree](MEvent* event) { return inTree.insert(event), true; });
        // Nothing is released here by hand. The holder gives the references back at the end of the
        // block, when the table names only events that the tree keeps alive.
        for (const StoredId& entry : stored.entries)
            if (inTree.count(entry.event)) eventIds.add(entry.id, entry.event);
    }

    attachMembers();
    return true;
}

// ---------------------------------------------------------------------------
// Event identifiers

int32 MRoot::assignEventID(MEvent* event)
{
    // Zero means that no identifier was given, since new ones start at 1.
    if (!event) return 0;
    const int32 count = eventIds.count();
    if (count == 0)
    {
        eventIds.add(1, event);
        return 1;
    }
    // An event that is already listed keeps its identifier, so repeated calls give the same
    // answer.
    for (int32 i = 0; i < count; ++i)
        if (eventIds.at(i)->value == event) return eventIds.at(i)->key;
    // Continues from the key of the last entry, not from the count, so gaps left by pruning are
    // not filled: with keys 1, 2 and 5 the next is 6.
    const int32 last = eventIds.at(count - 1)->key;
    // The largest key cannot be followed by another without overflow, so no identifier is given.
    if (last == std::numeric_limits<int32>::max()) return 0;
    if (!eventIds.add(last + 1, event)) return 0;
    return last + 1;
}

MEvent* MRoot::findEventByID(int32 id, bool verify)
{
    MEvent* event = nullptr;
    for (int32 i = 0; i < eventIds.count(); ++i)
    {
        if (eventIds.at(i)->key != id) continue;
        event = eventIds.at(i)->value;
        break;
    }
    // Without verify the answer comes from the table alone, and the event may have left the tree
    // since it was listed.
    if (!event || !verify) return event;
    return isEventInTree(event) ? event : nullptr;
}

bool MRoot::isEventInTree(MEvent* event)
{
    MEventIdentityFilter filter(event);
    bool found = false;
    treeLock.lockRead();
    walkEvents(getChildNode(),
               [&](MEvent* visited)
               {
                   found = filter.accepts(visited);
                   // Returning false at the first match ends the walk early.
                   return !found;
               });
    treeLock.unlockRead();
    return found;
}

void MRoot::pruneEventIds()
{
    MVerifyUIDFilter filter(eventIds);
    treeLock.lockRead();
    // The walk must see the whole tree, so the filter's answer is ignored; an event that was not
    // visited would lose its identifier.
    walkEvents(getChildNode(), [&filter](MEvent* event) { return filter.accepts(event), true; });
    treeLock.unlockRead();
    filter.prune(eventIds);
}

// ---------------------------------------------------------------------------
// Tracks

void MRoot::collectGlobalTracks(CmContainer& container)
{
    if (tempoTrack) container.add(tempoTrack);
    if (signatureTrack) container.add(signatureTrack);
}

void MRoot::collectTracks(CmContainer& container, bool descend, bool automation)
{
    // The global tracks come after the tree's own, tempo before signature.
    MGroupEvent::collectTracks(container, descend, automation);
    collectGlobalTracks(container);
}

bool MRoot::forEachTrack(MTraversalTask& visitor, bool withContext, bool withGlobalTracks)
{
    MContext* context = withContext ? new MContext(this) : nullptr;
    // The visitor can stop the walk. In that case the global tracks are not visited either, and
    // the function returns false.
    bool completed = MTrackWalker::walkNode(getChildNode(), context, visitor);
    if (completed && withGlobalTracks)
    {
        MEvent* globals[] = {tempoTrack, signatureTrack};
        for (MEvent* track : globals)
            if (track && !(completed = MTrackWalker::walkEvent(track, context, visitor))) break;
    }
    if (context) context->releaseRef();
    return completed;
}

IPlayOrder* MRoot::getPlayOrder()
{
    CmLinkedList all;
    all.ownership = 0;
    // The base class is called directly, which leaves the tempo and signature tracks out of the
    // search.
    MGroupEvent::collectTracks(all, true, false);
    for (int32 i = 0; i < all.count(); ++i)
    {
        CmObject* track = all.at(i);
        void* face = nullptr;
        if (track->queryInterface(IPlayOrder::iid, &face) != Veltraxon::kResultOk || !face) continue;
        // The answer keeps no reference: the track stays in the project.
        track->releaseRef();
        return static_cast<IPlayOrder*>(face);
    }
    return nullptr;
}

namespace
{

// The track list a track belongs to: its own 'TLID', else that of the nearest
// enclosing folder with one; 0 when none, and for ids outside 0 to 9.
int32 trackListIdOf(MEvent* track)
{
    constexpr uint32 kTrackListId = fourCharId("TLID");
    for (MEvent* event = track; event;)
    {
        int64 id = 0;
        // An id of the track's own ends the search even when it is out of range. The unsigned
        // comparison also catches negative ids: -1 becomes a huge number and gives 0.
        if (event->getInt(kTrackListId, id)) return static_cast<uint64>(id) <= 9 ? static_cast<int32>(id) : 0;
        MDataNode* node = event->getParentNode();
        MEvent* owner = node ? node->getFirstOwner() : nullptr;
        // The climb goes through enclosing tracks only and ends at the first owner that is none.
        if (!owner || !owner->isTrack()) return 0;
        event = owner;
    }
    return 0;
}

} // namespace

int32 MRoot::numberTracks()
{
    constexpr uint32 kHiddenId = fourCharId("THid");
    CmLinkedList all;
    all.ownership = 0;
    collectTracks(all, true, true);

    std::vector<MTrackEvent*> shown;
    for (int32 i = 0; i < all.count(); ++i)
    {
        CmObject* object = all.at(i);
        if (!object->isA("MTrackEvent")) continue;
        auto* track = static_cast<MTrackEvent*>(object);
        // Automation tracks, tracks with flag 0x1, hidden tracks and those without a track object
        // get no number and leave no gap.
        if (track->isAutomationTrack() || (track->getTrackFlags() & 0x1)) continue;
        int64 hidden = 0;
        if (track->getInt(kHiddenId, hidden) && hidden > 0) continue;
        if (!track->getTrack()) continue;
        shown.push_back(track);
    }

    std::vector<MTrackEvent*> ordered;
    PTrackListCollection* collection = trackLists;
    if (collection && collection->countTrackLists() >= 2)
    {
        // With two or more track lists the tracks are grouped by list id, 9 first and 0 last, and
        // keep their order within a group. Tracks A, B and C with ids 0, 2 and 0 are numbered B 1,
        // A 2, C 3.
        for (int32 group = 9; group >= 0; --group)
            for (MTrackEvent* track : shown)
                if (trackListIdOf(track) == group) ordered.push_back(track);
    }
    else
        ordered = shown;

    int32 number = 1;
    for (MTrackEvent* track : ordered)
        track->getTrack()->setTrackNumber(number++);

    // Mixer positions have a count of their own: it moves on only for channels that have the
    // value, so tracks without a channel leave no gap in the mixer.
    int32 mixerIndex = 1;
    for (MTrackEvent* track : ordered)
    {
        CmObject* channel = track->getTrack()->getChannel();
        if (!channel || !channel->isA("PDeviceNode")) continue;
        UValue* value = static_cast<PDeviceNode*>(channel)->findValueByPath("mixerIndex");
        if (!value) continue;
        value->setValue(mixerIndex++);
    }
    // The next free number, one more than the count of numbered tracks: three tracks give 4.
    return number;
}

void MRoot::makeNameUnique(MEvent* event)
{
    if (!event) return;
    const char* className = event->className();
    std::vector<MEvent*> sameClass;
    // The lock covers only the collecting; the names are compared and set after it is released.
    treeLock.lockRead();
    walkEvents(getChildNode(),
               [&](MEvent* visited)
               {
                   if (std::strcmp(visited->className(), className) == 0) sameClass.push_back(visited);
                   return true;
               });
    treeLock.unlockRead();

    const char16* current = event->getName();
    const FString base(current ? current : u"");
    // Counting starts past the number of events of this class: with three in the tree, "Audio" is
    // first tried as "Audio 04". A number is appended even if the plain name is free.
    int32 n = static_cast<int32>(sameClass.size()) + 1;
    for (;;)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %02d", n);
        FString candidate(base);
        candidate.append(suffix);
        bool taken = false;
        for (MEvent* other : sameClass)
        {
            const char16* name = other->getName();
            if (name && candidate == name)
            {
                taken = true;
                break;
            }
        }
        if (!taken)
        {
            event->setName(candidate.text16());
            return;
        }
        // The loop ends, because only finitely many names can be taken.
        ++n;
    }
}

double MRoot::computeEventsEnd()
{
    double latest = 0.0;
    struct Walker
    {
        static void visit(MContext& context, double& latest)
        {
            MDataNode* node = context.getContentNode();
            MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
            if (!accessor) return;
            while (MEvent* event = accessor->next())
            {
                if (event->isTrack())
                {
                    MContext inner(context, event);
                    visit(inner, latest);
                    continue;
                }
                const double end =
                    event->getLength() > 0.0 ? context.getEventEnd(event) : context.getEventStart(event);
                if (end > latest) latest = end;
            }
            accessor->release();
        }
    };
    MContext context(this);
    Walker::visit(context, latest);
    // Stays 0 for a project without events outside its tracks and in them.
    return latest;
}

bool MRoot::applyInContext(int32 code)
{
    MContext context(this);
    return applyToContent(code, &context);
}

void MRoot::setEditSolo(bool on, CmContainer* contexts)
{
    // The old marks are cleared whether solo goes on or off, so that afterwards only the given
    // contexts are marked.
    MResetEditSolo reset;
    forEachTrack(reset, false, false);
    if (on)
        rootState |= kRootEditSolo;
    else
        rootState &= ~kRootEditSolo;
    // Switching on without contexts sets the root's state but marks no node.
    if (!on || !contexts) return;
    CmIterator* walk = contexts->newIterator();
    while (CmObject* object = walk->next())
    {
        auto* context = static_cast<MContext*>(object);
        if (MDataNode* node = context->getContentNode()) node->setNodeFlags(MDataNode::kNodeEditSolo);
    }
    delete walk;
}

// ---------------------------------------------------------------------------
// Contexts

MEditContext* MRoot::contextFor(MEvent* event)
{
    // An event without a child node has nothing to edit, so it gets no context.
    if (!event || !event->getChildNode()) return nullptr;
    CmLinkedList registered;
    registered.ownership = 0;
    // An edit context that already exists for the event is reused, with a reference for the
    // caller. The result therefore always has to be released, whether found or new.
    if (MEditContext::findByOwner(event, registered))
    {
        auto* context = static_cast<MEditContext*>(registered.at(0));
        context->retain();
        return context;
    }
    if (event == this) return new MEditContext(this);
    if (!event->getParentNode())
    {
        // An event outside the tree has no chain of owners. A part may still be edited, directly
        // below a context of the root.
        if (!event->isPart()) return nullptr;
        auto* top = new MEditContext(this);
        auto* context = new MEditContext(*top, event);
        top->releaseRef();
        return context;
    }
    std::vector<MEvent*> chain;
    for (MEvent* step = event; step && step != this;)
    {
        chain.push_back(step);
        MDataNode* node = step->getParentNode();
        step = node ? node->getFirstOwner() : nullptr;
        // The climb ended without reaching this root, so the event does not belong to this
        // project.
        if (!step) return nullptr;
    }
    auto* context = new MEditContext(this);
    // The chain runs from the event outward, so it is walked backwards. A part P on track T in
    // folder F gives contexts for the root, F, T and finally P, which is returned.
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
    {
        auto* inner = new MEditContext(*context, *step);
        // Only the innermost context goes to the caller, so the local reference on the outer one
        // is given back once the inner one has been made from it.
        context->releaseRef();
        context = inner;
    }
    return context;
}

MEditContext* MRoot::contextForNode(MDataNode* node)
{
    if (!node) return nullptr;
    if (MEditContext* context = MEditContext::findEditContext(node))
    {
        context->retain();
        return context;
    }
    // Without an edit context on the node the search goes through its first owner. A node shared
    // by several events is thus seen in the place of the first one.
    MEvent* owner = node->getFirstOwner();
    return owner ? contextFor(owner) : nullptr;
}
