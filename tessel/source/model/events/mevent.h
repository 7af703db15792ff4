#pragma once
// MEvent, the base of everything in a project's document tree: notes, audio
// events, parts, markers, tracks and the project root are all events.
//
// An event is an intrusive link (its neighbours in the holding node's list) and
// carries a word of state flags, a list of extra values keyed by 32-bit
// identifiers (made on first write), the node that holds it (its parent node,
// never owned) and, for container events, a child node with events of its own.
// Its start is counted in the time domain of the holding node from the start
// of that node's content; its length and offset in its own domain. `MEvent`
// stores no time: derived classes keep their own and the offset is 0.0 here.
// Editing contexts convert all three to and from project time.
//
// Plug-ins see an event through its project-object part, which shares the
// event's reference count.

#include "base/containers/cmdlinkedlist.h"
#include "base/containers/cmorderedarray.h"
#include "base/values/fattributelist.h"
#include "model/interfaces/iprojectobject.h"

class FAttributes;
class CmContainer;
class MAccessor;
class MContext;
class MDataNode;
class MEditMethods;
class MEvent;
class MEventFilter;
class MMacroCommand;
class MRoot;
class TTimeDomain;

// A four-character identifier, the first character in the lowest byte.
constexpr uint32 fourCharId(const char (&code)[5])
{
    return static_cast<uint32>(static_cast<uint8>(code[0])) |
           static_cast<uint32>(static_cast<uint8>(code[1])) << 8 |
           static_cast<uint32>(static_cast<uint8>(code[2])) << 16 |
           static_cast<uint32>(static_cast<uint8>(code[3])) << 24;
}

// The project-object part of an event. It answers for the event and counts on
// the event's reference count.
class MEventObjectPart final : public Veltraxon::IProjectObject2
{
public:
    explicit MEventObjectPart(MEvent& event) : event(event) {}
    MEventObjectPart(const MEventObjectPart&) = delete;
    MEventObjectPart& operator=(const MEventObjectPart&) = delete;

    MEvent& getEvent() const { return event; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    bool isKindOf(const char8* kind) override;
    int32 getChangeFlags() override;
    Veltraxon::IProjectObject* duplicate(int32 level) override;
    tresult setAttribute(const char8* key, ::Variant& value, bool persistent) override;
    tresult getAttribute(const char8* key, ::Variant& value) override;
    tresult hasAttribute(const char8* key) override;
    tresult removeAttribute(const char8* key) override;
    const char16* getName() override;
    tresult setName(Veltraxon::IProjectContext* context, const char16* name,
                    Veltraxon::FUnknown* edit) override;
    bool isSelected() override;
    tresult setSelected(Veltraxon::IProjectContext* context, bool selected) override;
    bool isMuted() override;
    tresult setMuted(Veltraxon::IProjectContext* context, bool muted, Veltraxon::FUnknown* edit) override;
    int32 getPriority() override;
    tresult setPriority(Veltraxon::IProjectContext* context, int32 priority,
                        Veltraxon::FUnknown* edit) override;
    int32 getVertical() override;
    tresult setVertical(Veltraxon::IProjectContext* context, int32 vertical,
                        Veltraxon::FUnknown* edit) override;
    double getStart(Veltraxon::IProjectContext* context) override;
    tresult setStart(Veltraxon::IProjectContext* context, double start, Veltraxon::FUnknown* edit) override;
    double getLength(Veltraxon::IProjectContext* context) override;
    tresult setLength(Veltraxon::IProjectContext* context, double length, Veltraxon::FUnknown* edit) override;
    double getEnd(Veltraxon::IProjectContext* context) override;
    tresult setEnd(Veltraxon::IProjectContext* context, double end, Veltraxon::FUnknown* edit) override;
    double getOffset(Veltraxon::IProjectContext* context) override;
    tresult setOffset(Veltraxon::IProjectContext* context, double offset, Veltraxon::FUnknown* edit) override;
    Veltraxon::IProjectIterator* createIterator() override;
    Veltraxon::IProjectObject* getParent() override;
    tresult getColor(int32* color) override;
    tresult setColor(Veltraxon::IProjectContext* context, int32 color, Veltraxon::FUnknown* edit) override;
    bool getProperty(int32 property) override;

private:
    MEvent& event;
};

class MEvent : public CmIDLink, public FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>
{
    CM_DECLARE_ABSTRACT_CLASS(MEvent, CmIDLink)

    using IDList = FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;

    enum Flags : uint32
    {
        kSelected = 0x1,
        kMuted = 0x2,
        kRecording = 0x4,
        kPositionLocked = 0x8,
        kNotRemovable = 0x10,
        kNotRecordable = 0x20,
        kSizeLocked = 0x40,
        kNotSizable = 0x80,
        kNotMutable = 0x100,
        kInGroup = 0x400,
        kSavedMute = 0x800,
        kUserFlag = 0x1000,
        kLocked = 0x4000,
    };
    static constexpr uint32 kPersistentFlagMask = 0x7BFA;

    // A four-character identifier, the first character in the lowest byte.
    static constexpr uint32 makeId(const char (&code)[5]) { return fourCharId(code); }
    static constexpr uint32 kControllerId = fourCharId("Ctrl");
    static constexpr uint32 kLaneId = fourCharId("Lane");
    static constexpr uint32 kColorId = fourCharId("Colr");
    static constexpr uint32 kColorIndexId = fourCharId("Farb");

    // The category under which event controllers are registered, by class name.
    static constexpr const char* kControllerCategory = "EventController";

    MEvent();
    // Copies the extra values (except those marked not to be copied) and the
    // flags without kSelected, kRecording and kInGroup; the copy is in no list
    // and has no parent node.
    MEvent(const MEvent& other);
    MEvent& operator=(const MEvent&) = delete;
    ~MEvent() override;

    // Every concrete event answers a copy made by its copy constructor.
    CmObject* clone() const override = 0;

    // Answers the project-object interfaces with the event's part.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // By start only: equal starts, and starts that are not numbers, give 0.
    int32 compare(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // ----- Own virtual operations, in slot order -----
    // Level 0 a copy, 1 a copy only without child node, 2 the level-1 copy
    // sharing this child node; other levels null.
    virtual MEvent* duplicate(int32 level);
    virtual void setStart(double start) = 0;
    virtual double getStart() const = 0;
    virtual void setLength(double length) = 0;
    virtual double getLength() const = 0;
    virtual void setOffset(double /*offset*/) {}
    virtual double getOffset() const { return 0.0; }
    virtual double getInnerPosition() const { return 0.0; }
    virtual void setInnerPosition(double /*position*/) {}
    virtual bool refreshContent();
    virtual bool invalidateContexts();
    virtual void setSelected(bool state) { setFlag(kSelected, state); }
    virtual bool isSelected() const { return (flags & kSelected) != 0; }
    virtual void setRecording(bool state) { setFlag(kRecording, state); }
    virtual void setMuted(bool state) { setFlag(kMuted, state); }
    virtual bool isMuted() const { return (flags & kMuted) != 0; }
    virtual bool isAudible() const { return (flags & kMuted) == 0; }
    // False while recording, and while the root's open recording macro
    // changes this event.
    virtual bool isEditable();
    virtual void setUserFlag(bool state) { setFlag(kUserFlag, state); }
    virtual int32 getVertical() const { return 0; }
    virtual void setVertical(int32 /*vertical*/) {}
    // The second ordering key of the editors after the vertical position; 0
    // here.
    virtual int32 getSecondaryPosition() const { return 0; }
    // The distance of the event's snap point from its start, in the event's
    // own time; 0 here (audio events answer their snap point).
    virtual double getSnapOffset() const { return 0.0; }
    // Moves a global time onto the event's own snap point as the context
    // places it, when the event has one (a snap offset other than 0), and
    // answers whether it did; other events leave the time alone.
    virtual bool snapTime(MContext* context, double& seconds);
    virtual int32 getPriority() const { return 0; }
    virtual void setPriority(int32 /*priority*/) {}
    virtual int32 getLane() const;
    virtual void setLane(int32 lane);
    virtual void setName(const char16* name);
    // The child node's name; null without child node.
    virtual const char16* getName() const;
    virtual bool isRecordable();
    virtual bool isContentEvent() const { return false; }
    virtual bool isLocked() const { return (flags & (kPositionLocked | kSizeLocked | kLocked)) != 0; }
    // Hands the code down to the events of the content, inside a context of
    // this event; content-holding kinds do the work.
    virtual bool applyToContent(int32 code, MContext* context);
    virtual void setRoot(MRoot* root);
    // The number of places in the project where the event occurs.
    virtual uint32 instanceCount() const;
    // Container events keep the node; the base keeps nothing.
    virtual bool setChildNode(MDataNode* /*node*/) { return true; }
    virtual MDataNode* getChildNode() const { return nullptr; }
    // An accessor over the child node in a lock mode (0 read, 1 write, 2 none),
    // with one reference for the caller; null without child node.
    virtual MAccessor* createChildAccessor(int32 mode);
    // The child node's domain; the shared seconds domain without one.
    virtual const TTimeDomain& getDomain() const;
    virtual void setDomain(const TTimeDomain& domain);
    virtual MDataNode* getParentNode() const { return parentNode; }
    virtual void setParentNode(MDataNode* node) { parentNode = node; }
    // Two new events, split at a global time, for the caller to put in this
    // event's place; this event is not changed. False, and nothing made,
    // unless the time lies strictly inside the event.
    virtual bool splitAt(MContext* context, double time, MEvent*& left, MEvent*& right);
    // Joins the other event to this one into a new event; null when the kind
    // cannot be joined.
    virtual MEvent* glue(MContext* /*context*/, MEvent* /*other*/) { return nullptr; }
    // Lets the event adjust a global time before it is edited to it.
    virtual bool fitToContext(MContext* /*context*/, double& /*time*/) { return false; }
    // The global limits that sizing respects; the mode is for kinds of their own.
    virtual bool getSizeLimits(MContext* context, int32 mode, double& lowestStart, double& highestStart,
                               double& lowestEnd, double& highestEnd);
    virtual bool getPositionLimits(MContext* context, double& lowest, double& highest);
    // Whether the content may slide inside the event, and the content offsets
    // in seconds it may take; the base lets it slide without limit.
    virtual bool getSlipRange(MContext* context, double& lowest, double& highest);
    // Moves a global time onto the nearest zero crossing of the event's own
    // audio and answers whether it moved it; events without audio leave it.
    virtual bool snapToZeroCrossing(MContext* /*context*/, double& /*seconds*/) { return false; }
    // Whether the editors leave the event's overlaps with its neighbours
    // alone after moving or sizing it; no kind asks for that here.
    virtual bool ignoresOverlaps() const { return false; }
    // Records in the macro the commands that express the child node's content
    // in the domain without moving anything in global time; nothing when the
    // node already counts in it. Nodes in `visited` (shared copies) are done
    // once. False only for content shared by parts in different nodes; the
    // caller then drops the macro.
    virtual bool changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                              CmContainer& visited);
    virtual void trimStart(MContext* context, double distance);
    virtual void trimEnd(MContext* context, double distance);
    // The edit methods that decide what may be done with this event's content.
    virtual MEditMethods* getEditMethods() const;
    virtual bool isTrack() const { return false; }
    virtual bool isPart() const { return false; }
    virtual bool isContainerPart() const { return false; }
    virtual bool isPointEvent() const { return false; }
    virtual bool isFolderData() const { return false; }
    virtual bool isMidiEvent() const { return false; }
    virtual bool acceptsMode(int32 /*mode*/) const { return true; }
    // The child node as the object "Node"; true.
    virtual bool writeNode(FAttributes& list);
    virtual bool readNode(FAttributes& list);
    virtual uint32 persistentFlagMask() const { return kPersistentFlagMask; }
    virtual double getExtraValue() const { return 0.0; }
    virtual void setExtraValue(double /*value*/) {}
    virtual int32 getExtraInteger() const { return 0; }
    // The event's quantize setting (MIDI parts keep one); no reference added.
    virtual CmObject* getQuantizeSetting() const { return nullptr; }
    virtual int32 getTranspose() const { return 0; }
    virtual int32 getRootKey() const { return -1; }
    virtual bool isTransposeLocked() const { return false; }
    virtual bool getOriginalTempo(double* /*tempo*/) const { return false; }
    virtual int32 childCount() const;
    // The kind test plug-ins reach by name, without regard to case: "track"
    // and "part"; kinds of their own add their names.
    virtual bool isKindOf(const char8* kind) const;

    // The identifier under which a plug-in's attribute key is kept: four
    // characters are packed and moved past the program's own identifiers by
    // "ZZZZ", other keys hashed. Bytes count unsigned, so that keys with
    // bytes above 0x7F keep apart.
    static uint32 attributeKeyToId(const char8* key);

    // ----- Plain operations -----
    uint32 getFlags() const { return flags; }

    // The controller registered for this event's class, made on first request
    // and kept with the event; each call adds one reference for the caller.
    CmObject* getController();
    // The kept controller or null; nothing is made, no reference added.
    CmObject* peekController() const;
    // The root recorded in the child node; null without child node.
    MRoot* getChildRoot() const;
    bool hasChildContent() const;
    bool isRecordingFlag() const { return (flags & kRecording) != 0; }
    void saveMuteState() { setFlag(kSavedMute, (flags & kMuted) != 0); }
    void restoreMuteState() { setMuted((flags & kSavedMute) != 0); }
    void setRemovable(bool state) { setFlag(kNotRemovable, !state); }
    bool isRemovable();
    void setRecordable(bool state) { setFlag(kNotRecordable, !state); }
    void setSizable(bool state) { setFlag(kNotSizable, !state); }
    bool isSizable();
    void setMutable(bool state) { setFlag(kNotMutable, !state); }
    bool isMutable() const { return (flags & (kLocked | kNotMutable)) == 0; }
    // One of the edit lock flags (kPositionLocked, kSizeLocked, kLocked), as
    // the lock command sets them; other bits are left alone.
    void setLockFlag(uint32 bit, bool state)
    {
        setFlag(bit & (kPositionLocked | kSizeLocked | kLocked), state);
    }
    // Membership in a virtual group; only groups set it.
    void setInGroup(bool state) { setFlag(kInGroup, state); }
    bool isInGroup() const { return (flags & kInGroup) != 0; }

    // Searches of a subtree with a filter. The list receives the matches
    // without references; the answer is whether it holds any.
    static bool collectMatching(MEvent* event, MEventFilter* filter, CmContainer& list, bool depthFirst);
    // Every accepted child, then each child's subtree in turn.
    static bool collectMatchingBreadthFirst(MEventFilter* filter, MEvent* event, CmContainer& list,
                                            bool stopAtFirst);
    // Each accepted child, then at once its subtree, before the next child.
    static bool collectMatchingDepthFirst(MEventFilter* filter, MEvent* event, CmContainer& list,
                                          bool stopAtFirst);
    // The event itself when accepted, else the first match below it; null.
    static MEvent* findFirstMatching(MEvent* event, MEventFilter* filter, bool depthFirst);

    // Inserts the event into the child node as one undoable command of the
    // document's history; false without child node or while no command layer
    // has installed itself.
    bool insertChildByCommand(MEvent* child, CmObject* document);
    // The command layer installs how a child is inserted by command.
    using ChildInserter = bool (*)(MDataNode* node, MEvent* child, CmObject* document, MRoot* root);
    // Answers the inserter installed before.
    static ChildInserter setChildInserter(ChildInserter inserter);

    // The event behind a project-object interface, or null.
    static MEvent* fromObject(Veltraxon::FUnknown* object);

    Veltraxon::IProjectObject2* getObjectPart() { return &objectPart; }

protected:
    void setFlag(uint32 bit, bool state)
    {
        if (state)
            flags |= bit;
        else
            flags &= ~bit;
    }

private:
    MEventObjectPart objectPart{*this};

protected:
    uint32 flags = 0;

private:
    MDataNode* parentNode = nullptr;
};
