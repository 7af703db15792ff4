#pragma once
// MDataNode, the base of the containers that hold the events inside a
// container event: a part's content, the tracks of the track list, the events
// of a tempo track. A node has a name, the time domain of its events' times,
// the root whose lock guards it, the events that own it (several owners make
// shared copies) and a word of pending change bits that tells views what
// changed until the change is announced.
//
// The base holds no events; MArrayNode and MListNode do. Events enter and
// leave only through accessors, which call `afterInsert` and `prepareRemove`
// so that parent links and change bits stay right. Changes are announced
// through the root's update queue once the root is active (the GUI thread's
// update pass then calls `didChange`), else at once.

#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmorderedarray.h"
#include "base/strings/fstring.h"
#include "base/values/fattributelist.h"
#include "transport/time/ttime.h"

#include <atomic>

class CmContainer;
class MAccessor;
class MEvent;
class MRoot;

// Fills the events of a node being copied, for callers that copy nodes in a
// way of their own. It hands the new node one reference on every event it adds.
class MNodeCopier
{
public:
    virtual ~MNodeCopier() = default;
    virtual bool copy(MRoot* root, const CmContainer& source, CmContainer& target) = 0;
};

class MDataNode : public CmObject, public FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>
{
    CM_DECLARE_CLASS(MDataNode, CmObject)

    using NamedList = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;

    // Node flags.
    enum NodeFlags : uint32
    {
        // The edit-solo mark of a track's content.
        kNodeEditSolo = 0x1,
        // The node waits in its root's update queue.
        kNodeQueued = 0x2,
        kNodeUniqueStarts = 0x4,
        kNodeAnnounce = 0x8,
        kNodeZCached = 0x10,
        kNodeIndexStale = 0x20,
        kNodeKeepIndex = 0x40,
        // Set on a clip by the commands that change its audio (an offline
        // process, a replace): what is cached from the old audio is stale.
        kNodeAudioDataChanged = 0x100,
    };
    // Pending change bits of this subsystem; others set further bits.
    enum ChangeBits : uint32
    {
        kChangeStructure = 0x1,
        kChangeContent = 0x2,
        kChangeName = 0x4,
        kChangeMembers = 0x10,
        kChangeTrackOwned = 0x40,
    };

    // The process-wide state word that media descriptors read as they are
    // written and read: whether the write is the project's own.
    enum GlobalState : uint32
    {
        // Nodes written into a file that is not the project (a pool file):
        // their media stay as unsaved as the project left them.
        kGlobalForeignWrite = 0x1000,
        // Nodes copied through an archive in memory.
        kGlobalArchiveCopy = 0x2000,
    };
    static uint32 getGlobalState();
    // Sets or clears the bits; answers the word as it was, for putting back.
    static uint32 setGlobalState(uint32 bits, bool on);
    static void restoreGlobalState(uint32 state);

    static constexpr const char8* kLastZ = "LastZ";
    static constexpr const char8* kUpdateContextList = "UpdateContextList";

    explicit MDataNode(const char16* name = nullptr);
    // Copies the name, the root, the domain, the named attributes that may be
    // copied and the flags kNodeUniqueStarts and kNodeAnnounce; no owners, no
    // pending bits.
    MDataNode(const MDataNode& other);
    MDataNode& operator=(const MDataNode&) = delete;
    ~MDataNode() override;

    // Both hand the node to the root's update queue (see deferChanged).
    void changed(int32 code) override;
    void deferChanged(int32 code) override;
    // Tells an owning track, then clears every pending bit and the context list.
    void didChange(int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // ----- Own virtual operations, in slot order -----
    // A new name sets kChangeName and kChangeContent and announces the change.
    virtual void setName(const char16* name);
    virtual const FString& getName() const { return name; }
    virtual int32 count() const { return 0; }
    virtual MEvent* eventAt(int32 /*index*/) const { return nullptr; }
    // A new accessor in a lock mode (0 read, 1 write, 2 none) with one
    // reference for the caller; null for a node without events.
    virtual MAccessor* createAccessor(int32 /*mode*/) { return nullptr; }
    // Sets the pending bits for a changed event and widens the dirty range of
    // the tracks whose views show it.
    virtual void notifyEventChanged(MEvent* event, bool structural);
    virtual const TTimeDomain& getDomain() const { return domain; }
    // Assigns the domain; the events' times are not converted.
    virtual void setDomain(const TTimeDomain& newDomain) { domain = newDomain; }
    virtual bool hook34() { return false; }
    virtual bool refreshContent() { return true; }
    // Forgets the contexts collected for announcing changes.
    virtual bool invalidateContexts();
    virtual bool removeEvent(MEvent* /*event*/) { return false; }
    virtual bool insertEvent(MEvent* /*event*/) { return false; }
    // Attaches the node and, through it, its events to a root.
    virtual void setRoot(MRoot* root);
    // When the first owner is a track, tells it that its content changed.
    virtual void informOwnerTrack();

    // ----- Plain operations -----
    MRoot* getRoot() const { return root; }

    uint32 getNodeFlags() const { return nodeFlags.load(std::memory_order_relaxed); }
    void setNodeFlags(uint32 bits) { nodeFlags.fetch_or(bits, std::memory_order_relaxed); }
    void clearNodeFlags(uint32 bits) { nodeFlags.fetch_and(~bits, std::memory_order_relaxed); }

    // The pending change bits.
    uint32 getFlags() const { return pending; }
    void setFlags(uint32 bits) { pending |= bits; }
    void clearFlags(uint32 bits) { pending &= ~bits; }

    // Called by container events as they take or drop the node.
    void addOwner(MEvent* owner);
    void removeOwner(MEvent* owner);
    const CmLinkedList& getOwners() const { return owners; }
    MEvent* getFirstOwner() const;
    bool hasOwner(const MEvent* owner) const;
    // The number of places at which the node occurs in the project.
    uint32 instanceCount() const;

    // Called by accessors around taking an event out and after putting one in.
    void prepareRemove(MEvent* event);
    void afterInsert(MEvent* event);
    // The next free stacking priority: one above the largest priority in use.
    int64 nextZOrder();

protected:
    // The bits and the notice that every change of membership sets.
    void membershipChanged(MEvent* event);

    FString name;
    TTimeDomain domain;

private:
    std::atomic<uint32> nodeFlags{kNodeAnnounce};
    uint32 pending = 0;
    MRoot* root = nullptr;
    CmLinkedList owners;
};
