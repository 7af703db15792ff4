#pragma once
// The automation of a track in the track list: MAutomationNode, and its
// events, one MAutomationTrackEvent per automated parameter.
//
// The node is a track list that the track's event owns under "Automation".
// Beside its events it holds its automation tracks (MAutomationTrack): the
// first one ("Track Device") is connected to the track's own device, every
// further one to a sub-node of that device, remembered by its path relative
// to the device so that it survives saving, reloading and a missing device.
//
// An automation track event (the user calls it an automation track; it shows
// as a lane below its track, or, when appended, as a track of its own) refers
// to the automation track of the device node its parameter belongs to,
// carries the parameter's tag and owns its points (MParamEvent) in an
// MAutoListNode. It keeps the newest playback curve of those points; the
// curve is replaced as a whole whenever the points change, since the engine
// may still read the old one (see mautomationtrack.h).
//
// Everything here runs on the GUI thread; the list of active nodes is read
// under the class-wide automation lock by the chase of the automation tracks.

#include "base/strings/fstring.h"
#include "base/values/ufloatvalue.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

class CmArray;
class FLock;
class MAccessor;
class MAutomationTrack;
class MAutomationTrackEvent;
class MAutoListNode;
class MParamEvent;
class PAutomationCurve;
class PDeviceNode;

namespace Veltraxon
{

class IProjectIterator;

// One automated parameter as outside components see it.
class IAutomationTrack : public FUnknown
{
public:
    virtual int32 getValueKind() = 0;
    virtual bool isShown() = 0;

    static const FUID iid;

protected:
    ~IAutomationTrack() = default;
};

// The automation of one track as outside components see it.
class IAutomation2 : public FUnknown
{
public:
    virtual IProjectIterator* getEventAccessor() = 0;
    virtual IAutomationTrack* getStandardTrackEvent(int32 kind, bool create) = 0;
    virtual tresult setWriteEnable(bool state) = 0;
    virtual tresult setReadEnable(bool state) = 0;
    virtual bool isReadEnabled() = 0;
    virtual bool isWriteEnabled() = 0;
    virtual bool setExpanded(bool state) = 0;
    virtual bool isExpanded() = 0;
    virtual int32 reserved1() = 0;
    virtual int32 reserved2() = 0;
    virtual int32 reserved3() = 0;
    virtual int32 reserved4() = 0;

    // Both identifiers answer this side: this one and its base's.
    static const FUID iid;
    static const FUID baseIid;

protected:
    ~IAutomation2() = default;
};

} // namespace Veltraxon

class MAutomationNode : public MTrackList, public Veltraxon::IAutomation2
{
    CM_DECLARE_CLASS(MAutomationNode, MTrackList)

    // Automation state bits (kept apart from the data node's own flag word,
    // whose bits the tree already uses for its index).
    enum AutomationState : uint32
    {
        kExpanded = 0x20,
        // Its track events came from an older file and still carry old tags.
        kConverted = 0x40,
        // Tags were checked against the device once.
        kConnectedOnce = 0x80,
        kIsolated = 0x100,
    };
    // The bit of the automation mode that puts the events into trim.
    static constexpr int32 kTrimMode = 0x100;

    // Named "Automation" when no name is given; no track.
    explicit MAutomationNode(const char16* name = nullptr);
    // Named "Automation", with one automation track of the root and connection
    // as its first track.
    MAutomationNode(MRoot* root, const PConnectionInfo& connection);
    // The track becomes the only one (retained, owner set).
    explicit MAutomationNode(MAutomationTrack* track);
    // For every track of the other node a new one with the same root and a
    // copy of its connection. A copy is bound to no device.
    MAutomationNode(const MAutomationNode& other);
    ~MAutomationNode() override;

    // The two automation identifiers answer the IAutomation2 side.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // Activation and deactivation of the node's events and tracks.
    bool refreshContent() override;
    bool invalidateContexts() override;
    void setRoot(MRoot* root) override;

    // ----- IAutomation2 -----
    Veltraxon::IProjectIterator* getEventAccessor() override;
    Veltraxon::IAutomationTrack* getStandardTrackEvent(int32 kind, bool create) override;
    // 0, or 4 without a device.
    static constexpr tresult kNoDevice = 4;
    tresult setWriteEnable(bool state) override;
    tresult setReadEnable(bool state) override;
    bool isReadEnabled() override;
    bool isWriteEnabled() override;
    // Expanding a node that shows nothing shows the next track event to show,
    // binding a node without device to its track's device first. False when
    // the state does not change.
    bool setExpanded(bool state) override;
    bool isExpanded() override { return (automationState & kExpanded) != 0; }
    int32 reserved1() override { return 0; }
    int32 reserved2() override { return 0; }
    int32 reserved3() override { return 0; }
    int32 reserved4() override { return 1; }

    // The track event of a standard kind: 0 volume (1025), 1 pan (1026),
    // 2 mute (1027).
    MAutomationTrackEvent* findStandardTrackEvent(int32 kind, bool create);

    // ----- Tracks -----
    int32 countTracks() const;
    MAutomationTrack* getTrack(int32 index) const;
    // The connected node of the track at index; none out of range.
    PDeviceNode* getTrackDevice(int32 index) const;
    // Appends the track (its reference is taken over) and becomes its owner.
    void addTrack(MAutomationTrack* track);
    // Appends the track with a reference of its own unless it is there already.
    void addTrackOnce(MAutomationTrack* track);
    // The track that holds the automation of the device node: the first one
    // for none; else the one connected to the node, or to the nearest node
    // above it that does not hand its automation to its parent.
    MAutomationTrack* findTrackFor(PDeviceNode* deviceNode) const;
    MAutomationTrackEvent* findTrackEvent(int32 tag, PDeviceNode* deviceNode = nullptr) const;
    MAutomationTrackEvent* findTrackEventByPath(int32 tag, const Veltraxon::String& path) const;
    MAutomationTrackEvent* createTrackEvent(int32 tag, PDeviceNode* deviceNode);
    MAutomationTrackEvent* findOrCreateTrackEventByPath(int32 tag, const Veltraxon::String& path);
    // A further track for a sub-node; none when the node hands its automation
    // to its parent, has a track already, or the node has no tracks.
    MAutomationTrack* createTrackFor(PDeviceNode* deviceNode);
    // Assigns the device: connects every track, resolves old tags; false for
    // none or when the first track refuses.
    bool connectDevice(PDeviceNode* device);
    // Removes the track of the device node with its track events.
    void removeTrackFor(PDeviceNode* deviceNode);
    // Without a connected automation track: makes the first one (a new
    // track's node has none) and connects it to the owner track's channel,
    // as the node's first showing does.
    void bindOwnerDevice();
    void resetConnections();
    // Spreads the points of an older track event, each carrying its tag under
    // 'ATag', over one track event per tag.
    bool distributeTaggedPoints(MAutomationTrackEvent* source);

    // ----- Showing -----
    MAutomationTrackEvent* nextTrackEventToShow();
    MAutomationTrackEvent* appendTrackEvent(bool create);
    int32 countShown(bool withAppended) const;
    void clearAppended();
    void setIsolated(bool state);
    bool isIsolated() const { return (automationState & kIsolated) != 0; }
    void setAutomationMode(int32 mode);
    int32 getAutomationMode() const { return automationMode; }
    // A mode of its own (not the global one) that puts the lanes into trim.
    bool isTrimMode() const { return automationMode >= 0 && (automationMode & kTrimMode) != 0; }
    bool isConverted() const { return (automationState & kConverted) != 0; }
    void setConverted(bool state);
    uint32 getAutomationState() const { return automationState; }

    // Counting automation track events only, in list order.
    MAutomationTrackEvent* trackEventAt(int32 index) const;
    int32 countTrackEvents() const;
    bool isShownAt(int32 index) const;
    void setShownAt(int32 index, bool state);
    // The parameter name from the track event's device node, or the tag in
    // decimal without one.
    bool getParameterNameAt(int32 index, Veltraxon::String& text) const;

    // ----- Older names -----
    // The device whose parameters the tracks automate; not held. The first
    // track's connected node when there is one.
    void bind(PDeviceNode* newDevice) { device = newDevice; }
    void unbind() { device = nullptr; }
    PDeviceNode* getDevice() const;
    // A word of state the track keeps in its binary form; negative when there
    // is none to keep.
    int32 getStateWord() const { return stateWord; }
    void setStateWord(int32 word) { stateWord = word; }
    // The expanded state under its first name.
    bool areLanesOpen() const { return (automationState & kExpanded) != 0; }
    bool setLanesOpen(bool state) { return setExpanded(state); }
    int32 countShownLanes(int32 option = 0) const { return countShown(option != 0); }
    // The plug-in face.
    Veltraxon::FUnknown* getInterface() const
    {
        return static_cast<Veltraxon::IAutomation2*>(const_cast<MAutomationNode*>(this));
    }
    // The automation track event of the parameter: by tag when it is one,
    // else by the stored parameter name; never creates.
    MAutomationTrackEvent* findOrCreateTrack(int32 parameterTag, const char8* parameterName);
    // Takes over an automation track found in a track list: a new automation
    // track event here shares its content and parameter. False otherwise.
    bool adoptTrack(MTrackEvent* found);

    // ----- Class-wide -----
    // The lock that guards the list of active nodes.
    static FLock& getAutomationLock();
    // The active nodes; read and changed under the lock.
    static CmArray& getActiveNodes();

private:
    friend class MAutomationTrackEvent;
    // Inserts through the node's accessor (appends).
    void insertTrackEvent(MAutomationTrackEvent* event);
    void takeTracksOfEvents();
    MAutomationTrackEvent* findEventOfTrack(MAutomationTrack* track, int32 tag) const;
    MAutomationTrack* findTrackByPath(const Veltraxon::String& path) const;
    MAutomationTrack* makeSubTrack(const Veltraxon::String& path);

    CmArray* tracks;
    int32 automationMode = -1;
    uint32 automationState = 0;
    PDeviceNode* device = nullptr;
    int32 stateWord = -1;
};

class MAutomationTrackEvent : public MTrackEvent, public Veltraxon::IAutomationTrack
{
    CM_DECLARE_CLASS(MAutomationTrackEvent, MTrackEvent)

    // Bits of the track flags.
    enum AutomationFlags : uint32
    {
        kTouched = 0x40,
        kLaneShown = 0x200,
        // Appended as a track of its own.
        kLaneHideLocked = 0x400,
        kAppended = 0x400,
        kLoaded = 0x800,
        kInPreview = 0x1000,
        kPreviewSuspended = 0x2000,
        kTrim = 0x4000,
    };
    // Bits of "TrackFlags".
    enum StoredFlags : int32
    {
        kStoredToggle = 0x1,
        kStoredContinuous2 = 0x2,
        kStoredShown = 0x4,
        kStoredAppended = 0x8,
        kStoredDiscrete = 0x10,
    };
    enum ValueKind : int32
    {
        kToggle = 0,
        kContinuous = 1,
        kContinuous2 = 2,
        kDiscrete = 3,
    };
    static constexpr uint32 kMinResolutionId = fourCharId("MinR");
    // The mixer channel's volume, linked to the difference value.
    static constexpr int32 kVolumeTag = 1025;

    // No point list, no track, tag -1.
    MAutomationTrackEvent();
    // A new point list of its own; the track gets a reference of the lane's.
    MAutomationTrackEvent(MAutomationTrack* track, int32 tag);
    // Older form: the given node as point list, the track (a reference of
    // the lane's), tag -1.
    MAutomationTrackEvent(MDataNode* node, MTrack* track);
    MAutomationTrackEvent(const MAutomationTrackEvent& other);
    ~MAutomationTrackEvent() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // Kind 1: a new empty track event of the same track and tag; kind 2 none.
    MEvent* duplicate(int32 level) override;
    bool refreshContent() override;
    bool invalidateContexts() override;
    void setSelected(bool state) override;
    bool isSelected() const override;
    void setRecording(bool state) override;
    void setMuted(bool state) override;
    const char16* getName() const override;
    bool setChildNode(MDataNode* node) override;
    MEditMethods* getEditMethods() const override;
    bool isAutomationTrack() const override { return true; }
    // A blocking device blocks the lane only while its parameter is missing
    // or disabled.
    bool isDeviceLocked() const override;

    // ----- IAutomationTrack -----
    int32 getValueKind() override { return valueKind; }
    // Shown and not appended.
    bool isShown() override { return canHide(); }

    // ----- Parameter -----
    // The older form: tag and a stored name.
    void setParameter(int32 tag, const char8* name);
    int32 getParameterTag() const { return parameterTag; }
    int32 getTag() const { return parameterTag; }
    void setTag(int32 tag) { parameterTag = tag; }
    // The stored name, else the device node's name of the tag; false when
    // neither is known.
    bool getParameterName(Veltraxon::String& name) const;
    int32 getKind() const { return valueKind; }
    void setValueKind(int32 kind) { valueKind = kind; }
    MAutomationTrack* getAutomationTrack() const;
    // Refers to another automation track (its reference is added).
    void moveToTrack(MAutomationTrack* target);
    PDeviceNode* getDeviceNode() const;
    bool isTrackWriteEnabled() const;
    UValue* getParameterValue() const;
    MDataNode* getPointList() const { return getChildNode(); }
    bool hasPoints() const;

    // ----- Lane state -----
    // The lane is shown and may be hidden.
    bool canHide() const { return (getTrackFlags() & (kLaneShown | kLaneHideLocked)) == kLaneShown; }
    void setLaneShown(bool state) { setTrackFlags(kLaneShown, state); }
    bool isLaneShown() const { return (getTrackFlags() & kLaneShown) != 0; }
    void setShown(bool state) { setLaneShown(state); }
    bool isAppended() const { return (getTrackFlags() & kAppended) != 0; }
    void setAppended(bool state) { setTrackFlags(kAppended, state); }
    // "TrackFlags" of the lane state and value kind; 0 for a hidden, not
    // appended continuous lane.
    int32 getStoredFlags() const;
    void applyStoredFlags(int32 stored);

    // ----- Values -----
    // The value at a global time: false where there is none (behind an end
    // point, or no points while virgin territories are in use).
    bool getValueAt(double time, float& value) const;
    // The curve's value state at the time (0 value, 1 none, 2 no points).
    int32 getValueState(double time, double& value) const;
    // Retained for the caller.
    PAutomationCurve* getCurve() const;
    // Installs the curve (the caller's reference is taken over); the old one
    // goes when no one else holds it.
    void setCurve(PAutomationCurve* curve);
    // Translates the points into a new curve.
    void updateCurve();
    void syncWithParameter();
    void setWriteState(void* state);
    void* getWriteState() const { return writeState; }
    void setPreviewState(bool inPreview, bool suspended);
    UFloatValue& getDifferenceValue() { return differenceValue; }
    void setDifference(float value) { differenceValue.setFloat(value); }
    bool getPath(Veltraxon::String& text) const;
    // Non-finite values become 1.0; a point within 0.001 in position and
    // 0.00001 in value of the one before leaves the list (into the collector,
    // else released).
    void cleanUpPoints(CmContainer* collector);

    // How the recorder's choice of virgin territories reaches the lanes; set
    // by the recorder at start-up, false until then.
    using VirginTerritoryTest = bool (*)();
    static VirginTerritoryTest setVirginTerritoryTest(VirginTerritoryTest test);
    static bool usesVirginTerritories();

private:
    void initialize(int32 tag);
    MAutomationNode* getOwnerNode() const;
    void linkChannel(bool state);
    MTrackEvent* findReferringEntry() const;

    int32 parameterTag = -1;
    int32 valueKind = kContinuous;
    void* writeState = nullptr;
    PAutomationCurve* curve = nullptr;
    UFloatValue differenceValue{-1.0f, 1.0f};
    FString parameterName;
};
