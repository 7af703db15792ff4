#pragma once
// Contexts: one place in the event tree, the content of one owner event seen
// from the project root, which converts between the local times of that place
// and global time.
//
// Every time stored in an event is local: counted from the start of the content
// of the event that holds it, in the time domain of the node that holds it.
// Global time is seconds from the project start. A context keeps its owner's
// content start and end as times in its own domain, the track and part it lies
// in, and the time offsets of the tracks met on the way down. Lengths are
// converted at a position, because musical conversion is not linear.
//
// MPlayContext is the same class for the players. MEditContext adds what
// editing needs: the edit context it was made from, registration in the list
// of live edit contexts, an update that follows the tree when it changes, and
// the plug-in interface IProjectContext. Contexts are used by one thread at a
// time; the edit-context list belongs to the GUI thread.

#include "base/object/cmobject.h"
#include "model/interfaces/iprojectobject.h"
#include "transport/time/ttime.h"

#include <cstddef>

class CmLinkedList;
class MDataNode;
class MEditMethods;
class MEvent;
class MRoot;
class MTrack;

class MContext : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MContext, CmObject)

    // The root context: owner and root are the root; seconds domain.
    explicit MContext(MRoot* root);
    // The root context over a node of the root's: the node's domain is adopted.
    MContext(MRoot* root, MDataNode* node);
    // Copies every field, with a reference of its own on the owner.
    MContext(const MContext& other);
    // The context of the owner's content inside `parent`.
    MContext(const MContext& parent, MEvent* owner);
    MContext& operator=(const MContext&) = delete;
    ~MContext() override;

    // ----- Virtual operations, in slot order -----
    // Takes the time converted into the context's domain.
    virtual void setStart(const TTime& time);
    virtual const TTime& getStart() const { return start; }
    virtual void setEnd(const TTime& time);
    virtual const TTime& getEnd() const { return end; }
    // Converts start and end into an unequal domain and adopts it.
    virtual void setDomain(const TTimeDomain& newDomain);
    virtual const TTimeDomain& getDomain() const { return domain; }
    // Tells the track data object that the context's part becomes (or stops
    // being) the one an editor works in.
    virtual void setCurrent(bool current, bool flag);
    // (Re)computes the place from a parent context, the owner and a node.
    virtual void setup(const MContext* parent, MEvent* newOwner, MDataNode* node);

    // ----- Places -----
    MRoot* getRoot() const { return root; }
    MEvent* getOwner() const { return owner; }
    MDataNode* getContentNode() const { return contentNode; }
    // The nearest track event, its track data object and its node.
    MEvent* getTrack() const { return track; }
    MTrack* getTrackData() const { return trackData; }
    MDataNode* getTrackNode() const { return trackNode; }
    // The nearest part.
    MEvent* getPart() const { return part; }
    double getTimeOffset() const { return timeOffset; }

    // ----- Positions (global seconds and local values in the domain) -----
    double toLocalTime(double seconds) const;
    double toGlobalTime(double local) const;
    double localToAbsolute(double local) const;
    double absoluteToLocal(double value) const;
    // From and to global ticks of the project's musical time.
    double musicalToLocal(double ticks) const;
    double localToMusical(double local) const;
    // Through the root's tempo track; 0.0 without one.
    double secondsToPpq(double seconds) const;
    double ppqToSeconds(double ticks) const;
    void toGlobalTTime(const TTime& local, TTime& global) const;
    void toContextTime(const TTime& global, TTime& local) const;
    void convertLocalTime(const TTime& local, TTime& converted) const;
    double toLocalValue(const TTime& local) const;
    void localToTime(double local, TTime& time) const;

    // ----- Events -----
    // The domain of the event's own length and offset.
    const TTimeDomain& getEventDomain(MEvent* event);
    MEditMethods* getEditMethods() const;
    double getEventStart(MEvent* event);
    double getEventLength(MEvent* event);
    double getEventEnd(MEvent* event);
    double getEventLocalLength(MEvent* event);
    double getEventLocalEnd(MEvent* event);
    // How long before its start the event's content begins, in seconds.
    double getEventOffset(MEvent* event);
    // Where the event's content begins, in global seconds.
    double getEventContentStart(MEvent* event);
    double getEventOffsetInEventDomain(MEvent* event);
    double getEventLocalOffset(MEvent* event);
    // Where the event's content begins, as a local position.
    double getEventContentStartLocal(MEvent* event);
    double contentPositionOf(MEvent* event, double seconds);
    double contentPositionToSeconds(MEvent* event, double position);
    double headLengthTo(MEvent* event, double seconds);
    double headPositionToSeconds(MEvent* event, double length);
    double tailLengthFrom(MEvent* event, double seconds);
    double tailPositionToSeconds(MEvent* event, double length);
    double tailLengthToSeconds(MEvent* event, double length);
    // In seconds, 0 for spans that do not overlap.
    double getOverlap(MEvent* a, MEvent* b);
    // Whether the spans overlap by at least the minimum; touching spans
    // overlap by 0, disjoint ones by -1.
    bool overlapsBy(MEvent* a, MEvent* b, double minimum);

    // ----- Lengths, converted at the event's start -----
    double lengthToContext(MEvent* event, double length);
    double lengthToEvent(MEvent* event, double length);
    double secondsToEventLength(MEvent* event, double seconds);
    double eventLengthToSeconds(MEvent* event, double length);
    // Lengths that end at the event's start.
    double localOffsetToEvent(MEvent* event, double length);
    double secondsToEventOffset(MEvent* event, double seconds);

    // ----- Edits through the event's own setters -----
    void moveEventTo(MEvent* event, double seconds, bool keepExtraValue);
    void setEventLength(MEvent* event, double seconds);
    void setEventEnd(MEvent* event, double seconds);
    void trimEventEnd(MEvent* event, double seconds);
    void trimEventEndLocal(MEvent* event, double local);
    void setEventOffset(MEvent* event, double seconds);
    void trimEventStart(MEvent* event, double seconds);
    void trimEventStartLocal(MEvent* event, double local);
    // A new start that keeps the end and the content where they are.
    void sizeEventStart(MEvent* event, double seconds);
    // Where the events, moved together to a local time of this context, land
    // among the other events of its node when they shuffle: the local time
    // as the command preparer's shuffle move places them. Without `snap` the
    // time stays as it is.
    double snapTimeToEvents(double local, CmLinkedList& events, bool snap);

    // ----- Context lists -----
    // Every context from which the node is seen, one per owner path; the list
    // is switched to owning them. False when there is none.
    static bool collectContexts(MDataNode* node, CmLinkedList& contexts);
    // One context for the node through the first owner at every level, with
    // one reference for the caller; null when the chain does not reach the root.
    static MContext* createContext(MDataNode* node);

    // The length of the overlap of two ranges: -1.0 when they are apart, 0.0
    // when they only touch.
    static double overlapLength(double start1, double end1, double start2, double end2);

    // A flag byte and a value that travel with copies of the context.
    uint8 flag = 0;
    double value = 0.0;

protected:
    // The musical domain of the root's tempo and signature tracks; seconds
    // without a root.
    TTimeDomain musicalDomain() const;
    double convertLength(const TTimeDomain& from, const TTimeDomain& to, double anchor, double length,
                         bool endsAtAnchor) const;

    MRoot* root = nullptr;
    MEvent* owner = nullptr;
    MDataNode* contentNode = nullptr;
    MEvent* track = nullptr;
    MTrack* trackData = nullptr;
    MDataNode* trackNode = nullptr;
    MEvent* part = nullptr;
    TTimeDomain domain;
    TTime start;
    TTime end;
    double timeOffset = 0.0;
};

class MPlayContext : public MContext
{
    CM_DECLARE_CLASS_NO_RECORD(MPlayContext, MContext)

    explicit MPlayContext(MRoot* root) : MContext(root) {}
    MPlayContext(const MPlayContext& other) = default;
    // A play copy of any context (an edit context included).
    explicit MPlayContext(const MContext& other) : MContext(other) {}
    MPlayContext(const MContext& parent, MEvent* owner) : MContext(parent, owner) {}

    // Players make and drop contexts on every pass, on the transport's timer
    // thread: the blocks come from, and go back to, a recycling pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
};

class MEditContext : public MContext, public Veltraxon::IProjectContext
{
    CM_DECLARE_CLASS_NO_RECORD(MEditContext, MContext)

    // Bit 0 of the options: a change of the end alone is no change for `update`.
    static constexpr uint8 kIgnoreEndChanges = 0x1;

    explicit MEditContext(MRoot* root);
    MEditContext(MRoot* root, MDataNode* node);
    // Shares the parent (one more reference) and registers the copy.
    MEditContext(const MEditContext& other);
    // The context of the owner's content inside `parent`, which it keeps.
    MEditContext(MEditContext& parent, MEvent* owner);
    ~MEditContext() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IProjectContext, in slot order -----
    Veltraxon::IProjectContext* createChildContext(Veltraxon::IProjectObject* object) override;
    Veltraxon::IProjectContext* getParentContext() override;
    Veltraxon::IProjectObject2* getOwnerObject() override;
    double secondsToPpq(double seconds) override { return MContext::secondsToPpq(seconds); }
    double ppqToSeconds(double ticks) override { return MContext::ppqToSeconds(ticks); }

    // What the owner's edit methods answer; false or null without them.
    bool canAccept(Veltraxon::IProjectObject* object);
    MEvent* placeObject(Veltraxon::IProjectObject* object, double time);
    MEvent* createEvent(bool flag);

    // Set up anew from the parent, owner and node.
    void refresh();
    // Follows the tree after a change: re-parents the context when its owner
    // moved, and signals a change (1) when its place changed. `force` checks
    // and signals in full.
    void update(bool force);
    using CmObject::update;

    MEditContext* getParent() const { return parent; }
    uint8 options = 0;
    int32 reserved = 0;

    // ----- The list of live edit contexts -----
    // Appends every live context of the owner (without references); true when
    // there was one.
    static bool findByOwner(MEvent* owner, CmLinkedList& contexts);
    // The first live context over the node; no reference added.
    static MEditContext* findEditContext(MDataNode* node);
    // Appends every live context of the root (without references); true when
    // there was one.
    static bool findByRoot(MRoot* root, CmLinkedList& contexts);
    // Whether this context or one up its parents has a content node with a
    // pending structure or content change.
    static bool isLockedPath(MEditContext* context);

private:
    void enter();

    MEditContext* parent = nullptr;
    double ownerOffset = 0.0;
};
