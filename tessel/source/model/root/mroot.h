#pragma once
// MRoot, the project root: the group event at the top of a project's tree,
// whose child node is the track list. It owns what belongs to the project as a
// whole: the tempo and signature tracks through which musical time converts,
// the media pool, the working directory, the auto-fade settings, the action
// history (undo and redo), the event-identifier table, the update queue and
// the read-write lock that guards the whole tree.
//
// Changed data nodes hand themselves to the root's update queue from any
// thread; the GUI thread's update pass then carries their change bits up to
// the track list and announces one change of the root. While a command of the
// history runs, the root is not a dependent of its queue, so the pass runs
// once for everything the command changed.
//
// Event identifiers are positive 32-bit numbers kept with the project: a new
// one is the last one plus 1. The table holds no references; it is pruned of
// events no longer in the tree before every save, so the last id may be given
// out again.
//
// The project counts as modified while its history's last action is not the
// one that was last when it was saved. The root keeps a reference to that
// action, so that no later action can take its address.

#include "base/containers/cmtarray.h"
#include "base/containers/cmtlinkedlist.h"
#include "base/threads/flock.h"
#include "base/threads/frwlock.h"
#include "model/events/mgroupevent.h"
#include "model/root/iproject.h"

class CmContainer;
class FMemoryStream;
class FNPath;
class GAction;
class GActionProcessor;
class MAutoFadeSetting;
class MContext;
class MDataNode;
class MEditContext;
class MMacroCommand;
class MRootUpdater;
class MSignatureTrackEvent;
class MTempoTrackEvent;
class MTransferMatrix;
class MTraversalTask;
class GDocument;
class IAudioSetup;
class IPlayOrder;
class MProjectPool;
class PTrackListCollection;

class MRoot : public MGroupEvent, public Veltraxon::IProject2, public Veltraxon::IProjectPrivate
{
    CM_DECLARE_CLASS(MRoot, MGroupEvent)

    // Root state bits.
    enum RootState : uint32
    {
        kRootEditSolo = 0x1,
        kRootModified = 0x2,
        kRootBulkEdit = 0x4,
        kRootActivating = 0x8,
        kRootUpdatesSuspended = 0x10,
        kRootPurging = 0x20,
    };

    // The longest project: 30 days.
    static constexpr double kMaxLength = 2592000.0;
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr int32 kDefaultSampleFormat = 16;
    // Int-ID attributes: the project's unique id and, without a document, its path.
    static constexpr uint32 kUniqueId = fourCharId("RUID");
    static constexpr uint32 kPathId = fourCharId("PATH");

    using EventIdTable = CmAssociationArray<int32, MEvent*>;

    // An empty root, to be restored.
    MRoot();
    // A new project of the document: a pool, tempo 120, 4/4 and the preferred
    // auto-fade settings.
    explicit MRoot(GDocument* document);
    // Shares nothing it holds a reference to: each held member gets a reference
    // of the copy's own; the locks are new.
    MRoot(const MRoot& other);
    ~MRoot() override;

    // ----- Root interface, shared by the two plug-in faces -----
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Overrides of the event -----
    void didChange(int32 code) override;
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // Activation at the project list's request: the studio gets the project's
    // state back (from a kept snapshot, else reset), the transport takes the
    // project's tempo and signature tracks and the tracks attach. The answer
    // is whether the studio state could be restored. The modified state stays
    // as it was.
    bool refreshContent() override;
    // Deactivation: unless closing, the studio's state is kept as a snapshot
    // for the next activation; the tracks detach and the studio is reset.
    bool invalidateContexts() override;
    // Capped at kMaxLength; the same length again tells nobody.
    void setLength(double seconds) override;
    // Renames the document's file, keeping its extension, or sets the title.
    void setName(const char16* name) override;
    // The file's leaf name, else the title, else "Untitled".
    const char16* getName() const override;
    // The root occurs once in its project.
    uint32 instanceCount() const override { return 1; }
    bool isPurging() const override { return (rootState & kRootPurging) != 0; }
    // Tracks are changed in bulk (the same state as purging): the track
    // views wait for the end rather than follow each change.
    bool isBulkTrackChange() const { return (rootState & kRootPurging) != 0; }

    // ----- What the tree asks of its root -----
    virtual FRwLock& getModelLock() { return treeLock; }
    // Takes a changed node into the update queue; false before the first
    // activation or without a queue (the node then announces itself).
    virtual bool queueNode(MDataNode* node);
    virtual void dequeueNode(MDataNode* node);
    virtual bool hasBeenActivated() const { return (flags & kLocked) == 0; }
    // True when the open recording macro changes the event.
    virtual bool isChangedByRecording(MEvent* event);

    // ----- IProject2 (no reference added where the caller gets an interface,
    // except contexts and tracks) -----
    double getProjectLength() override { return getLength(); }
    void setProjectLength(double seconds) override { setLength(seconds); }
    bool fitLengthToEvents() override;
    void setProjectName(const char16* name) override { setName(name); }
    float getSampleRateFloat() override;
    int32 getSampleFormat() override;
    Veltraxon::IPath2* getWorkingDirectoryPath() override;
    Veltraxon::IPath2* getProjectPath() override;
    Veltraxon::IMediaPool2* getPoolInterface() override;
    Veltraxon::FUnknown* getOptionalTrack() override { return nullptr; }
    Veltraxon::ITempoTrack* getTempoTrack() const override;
    Veltraxon::ISignatureTrack* getSignatureTrack() const override;
    Veltraxon::FUnknown* getWindow() override;
    Veltraxon::IProjectContext* getContextInterface(Veltraxon::FUnknown* object) override;
    Veltraxon::FUnknown* createTrack(const char8* id) override;
    bool isClosing() override { return (flags & kPositionLocked) != 0; }
    bool addStorageParticipant(Veltraxon::IProjectStorageNotification* listener) override;
    bool removeStorageParticipant(Veltraxon::IProjectStorageNotification* listener) override;
    bool isModified() override;
    void setModified() override { rootState |= kRootModified; }
    void clearModified() override;
    // Only the kRootModified mark; the history's saved step stays.
    void clearModifiedMark() { rootState &= ~kRootModified; }

    // ----- IProjectPrivate -----
    bool getDocumentName(Veltraxon::String& out) override;
    bool isActivating() override { return (rootState & kRootActivating) != 0; }

    // ----- Members -----
    GDocument* getDocument() const { return document; }
    void setDocument(GDocument* newDocument) { document = newDocument; }
    IAudioSetup* getAudioSetup() const { return audioSetup; }
    void setAudioSetup(IAudioSetup* setup) { audioSetup = setup; }
    double getSampleRate();
    MTempoTrackEvent* getTempoTrackEvent() const { return tempoTrack; }
    MSignatureTrackEvent* getSignatureTrackEvent() const { return signatureTrack; }
    MEvent* getOptionalTrackEvent() const { return nullptr; }
    virtual GActionProcessor* getActionHistory() const { return history; }
    MRootUpdater* getUpdater() const { return updater; }
    MProjectPool* getPool() const { return pool; }
    // Keeps the new pool with a reference.
    void setPool(MProjectPool* newPool);
    FNPath* getWorkingDirectory() const { return workingDirectory; }
    // Keeps the new path with a reference.
    void setWorkingDirectory(FNPath* path);
    MAutoFadeSetting* getAutoFadeSetting() const { return autoFade; }
    // Takes over the caller's reference; a different object marks the project modified.
    void setAutoFadeSetting(MAutoFadeSetting* settings);
    uint32 getRootState() const { return rootState; }
    double getEnd() const { return getStart() + getLength(); }
    void setBulkEdit(bool on);
    virtual bool isActive() const;
    // Clears kLocked: the project list's first activation of the root.
    void markActivated() { flags &= ~kLocked; }
    void setActivating(bool on);
    // The project list closes the root.
    void markClosing() { flags |= kLocked | kPositionLocked; }

    // ----- Tracks -----
    // The tempo track, then the signature track.
    void collectGlobalTracks(CmContainer& container);
    // The track list's tracks at every depth with their automation, then the
    // global tracks.
    void collectTracks(CmContainer& container, bool descend, bool automation) override;
    // Walks the tracks (and the global tracks when asked); false when the
    // visitor stopped the walk.
    bool forEachTrack(MTraversalTask& visitor, bool withContext, bool withGlobalTracks);
    // The play order of the project's arranger track (the first track that
    // answers IPlayOrder), without a reference: valid while the track is in
    // the project; null when there is none.
    IPlayOrder* getPlayOrder();
    // Numbers the shown tracks and their mixer channels.
    virtual void renumberTracks() { numberTracks(); }
    // The same; answers the next number not given out.
    int32 numberTracks();
    // Appends " %02d" of the first free number from the count of events of
    // the event's class in the project plus 1.
    virtual void makeNameUnique(MEvent* event);
    // The track lists the project window shows; kept with a reference.
    void setTrackListCollection(PTrackListCollection* collection);
    PTrackListCollection* getTrackListCollection() const { return trackLists; }
    // The latest end of any event of the project in seconds, never below 0.
    double computeEventsEnd();
    void setEditSolo(bool on, CmContainer* contexts);
    bool applyInContext(int32 code);

    // ----- Range transfer -----
    // What every track holds from `from` to `to` (seconds), one transfer track
    // per track, with a reference for the caller; null when there is no track.
    MTransferMatrix* createTransferMatrix(double from, double to, int32 flags, int32 depthMode);
    // Prepares into the macro the paste of the matrix with its start at `time`
    // (seconds): into the tracks it came from when the project still has their
    // structure, else into tracks matched by class and name, making the ones
    // that are missing. True.
    bool pasteTransferMatrix(MMacroCommand* macro, MTransferMatrix* matrix, double time, int32 flags,
                             int32 depthMode);

    // ----- Event identifiers -----
    // 0 for null; the event's id, else the last id plus 1 (1 for an empty table).
    int32 assignEventID(MEvent* event);
    // With `verify` only an event still in the tree.
    MEvent* findEventByID(int32 id, bool verify);
    // Drops the pairs whose events are no longer in the tree.
    void pruneEventIds();
    const EventIdTable& getEventIds() const { return eventIds; }

    // ----- Contexts (one reference for the caller) -----
    MEditContext* contextFor(MEvent* event);
    MEditContext* contextForNode(MDataNode* node);

    // ----- Studio snapshots (owned; the attributes by one reference, which
    // set takes over and take hands to the caller) -----
    void setStudioStream(FMemoryStream* stream);
    void setStudioAttributes(FAttributes* attributes);
    FMemoryStream* takeStudioStream();
    FAttributes* takeStudioAttributes();
    FMemoryStream* getStudioStream() const { return studioStream; }
    FAttributes* getStudioAttributes() const { return studioAttributes; }
    // The studio's state now, for the caller; null unless this is the active
    // root or when the studio cannot write it.
    FAttributes* createStudioAttributes();
    FMemoryStream* createStudioStream();

    // ----- Update queue, recording macro, undo -----
    void clearUpdateQueue();
    void setUpdatesEnabled(bool on);
    // With a reference for the caller; `create` opens a new macro when none is open.
    MMacroCommand* getRecordMacro(bool create);
    // The last holder's return queues a macro with commands for the history.
    void releaseRecordMacro(MMacroCommand* macro);
    // Removes the tracks for good and every undo step that refers to them.
    void destroyTracks(CmContainer& tracks);
    // Finished recording macros become "Record" steps of the history.
    void pushRecordedMacros();
    // After a command ran: the changed nodes and their owners check their
    // constraints, and the project grows to its last event.
    void testConstraints(FMessage& message);
    // How the edit commands finish their deferred group bookkeeping when the
    // root's change is delivered.
    static void setReplaceBatchFinisher(void (*finisher)());

private:
    void construct();
    void tellStorageParticipants();
    void attachMembers();
    void releaseMembers();
    bool isEventInTree(MEvent* event);

    MProjectPool* pool = nullptr;
    FNPath* workingDirectory = nullptr;
    GActionProcessor* history = nullptr;
    GDocument* document = nullptr;
    MRootUpdater* updater = nullptr;
    MMacroCommand* recordMacro = nullptr;
    MAutoFadeSetting* autoFade = nullptr;
    EventIdTable eventIds{0, 10};
    MTempoTrackEvent* tempoTrack = nullptr;
    MSignatureTrackEvent* signatureTrack = nullptr;
    IAudioSetup* audioSetup = nullptr;
    // Held with a reference, so that its address stays its own.
    GAction* savedAction = nullptr;
    uint32 rootState = 0;
    PTrackListCollection* trackLists = nullptr;
    FMemoryStream* studioStream = nullptr;
    FAttributes* studioAttributes = nullptr;
    FRwLock treeLock{"MRoot"};
    FLock macroLock{"MRoot macro"};
    CmTLinkedList<Veltraxon::IProjectStorageNotification*> participants;
    // The text getName answers.
    mutable FString nameText;
};
