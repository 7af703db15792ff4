#pragma once
// MTrackEvent, the event of one track in a track list. It joins the track data
// object (MTrack, the track's link to its device or mixer channel), the child
// node with the track's parts and events, and an optional automation node with
// the track's automation tracks; it owns one reference to each. It also keeps
// the track's height in the track list, its time offset ("Delay"), its loop
// handler and, made on first use, its colour and icon controllers.
//
// A track becomes part of a project through `refreshContent` (attaching: the
// track connects, the device gets the loop handler and the controllers, the
// device's selection value follows the track's selection) and leaves it
// through `invalidateContexts` (detaching, in reverse).
//
// The content node reports its changes to the track (the message
// "UpdateDone" with the node), and contexts inside a track widen the track's
// dirty range to the times that changed, which its views redraw.
//
// Two process-wide preferences steer selection: record follows the selected
// track, and the mixer's selection follows the project's.

#include "base/containers/cmtarray.h"
#include "model/events/mevent.h"
#include "model/interfaces/itrack.h"
#include "model/tracks/mtrack.h"

class FArchive;
class MAccessor;
class MAutomationNode;
class MContext;
class MEditContext;
class MMacroCommand;
class MTrackIconController;
class MTrackEvent;
class MTrackList;
class PDeviceNode;
class PSoloHandler;
class TrackLoopHandler;
class UValue;

// The plug-in face of a track event. It answers for the event and counts on
// the event's reference count.
class MTrackInterfacePart final : public Veltraxon::ITrack2
{
public:
    explicit MTrackInterfacePart(MTrackEvent& track) : track(track) {}
    MTrackInterfacePart(const MTrackInterfacePart&) = delete;
    MTrackInterfacePart& operator=(const MTrackInterfacePart&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    bool isAutomationTrack() override;
    bool isFolder() override;
    PSoloHandler* getSoloHandler() override;
    bool isFolderData() override;
    int32 countSummaryEvents() override;
    double getSummaryStart(int32 index) override;
    double getSummaryLength(int32 index) override;

private:
    MTrackEvent& track;
};

class MTrackEvent : public MEvent
{
    CM_DECLARE_CLASS(MTrackEvent, MEvent)

    // The name of the message a track receives when its content node's changes
    // are announced; it carries the node under "Node".
    static constexpr const char* kUpdateDone = "UpdateDone";

    // Track flags.
    enum TrackFlags : uint32
    {
        // The kind offers no lock value (automation, tempo, signature,
        // transpose and play-range tracks).
        kTrackNoLockEdit = 0x01,
        // Events that begin before their part are dropped rather than cut, and
        // gluing parts keeps events whole.
        kTrackKeepEventsWhole = 0x02,
        kTrackLocked = 0x04,
        kTrackLoopActive = 0x08,
        // Whether the loop was on when the last editor of the track went.
        kTrackLoopWasActive = 0x10,
        // Meaning per kind (a folder's expanded state, ...).
        kTrackKindFlag = 0x20,
    };

    // A height of 0 reads as this one.
    static constexpr int32 kDefaultHeight = 35;

    // Extra values of the event base that tracks use.
    static constexpr uint32 kSelectionValueId = fourCharId("Slct");
    static constexpr uint32 kInPlaceId = fourCharId("InPl");
    static constexpr uint32 kLaneModeId = fourCharId("Auto");
    static constexpr uint32 kAutomationStateId = fourCharId("DrpC");
    static constexpr uint32 kDirtyLeftId = fourCharId("DrtL");
    static constexpr uint32 kDirtyRightId = fourCharId("DrtR");

    // Device value tags.
    static constexpr int32 kSelectionTag = 4000;
    static constexpr int32 kRecordEnableTag = 4002;

    // Empty: no track, no nodes; a loop handler of its own.
    MTrackEvent();
    // Keeps both with one reference each and becomes an owner of the node.
    MTrackEvent(MDataNode* node, MTrack* track);
    // Takes its own references to what the source holds, a loop handler of its
    // own, and neither controller; 'Slct' and the dirty range are not copied.
    MTrackEvent(const MTrackEvent& other);
    // Releases track, nodes, loop handler and controllers, and drops the
    // messages still queued for it.
    ~MTrackEvent() override;

    // Answers ITrack and ITrack2 with the track part; the rest as the event.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool notify(FMessage& message) override;

    // ----- Event operations -----
    // Level 0: a whole copy through an in-memory binary archive, without the
    // extra values that are never copied. Other levels as the event does.
    MEvent* duplicate(int32 level) override;
    // Whether the track's mixer channel carries device-node flag 0x40 (a
    // channel that must not be changed from outside); false without track or
    // channel.
    static constexpr uint32 kFlaggedChannelBit = 0x40;
    virtual bool hasFlaggedChannel() const;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    // Inside a project: the project's length in the child node's domain.
    double getLength() const override;
    // Attaching and detaching (see above).
    bool refreshContent() override;
    bool invalidateContexts() override;
    // Nothing when the state does not change; otherwise the mixer and the
    // record-enable value may follow (see the two preferences).
    void setSelected(bool state) override;
    // Also posts "RecordStateChanged" to itself, handled on the GUI thread.
    void setRecording(bool state) override;
    void setMuted(bool state) override;
    void setUserFlag(bool state) override;
    bool isLocked() const override;
    void setRoot(MRoot* root) override;
    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override { return childNode; }
    void setDomain(const TTimeDomain& domain) override;
    // The content as events do, then the automation tracks, and one command
    // that moves the automation node into the domain.
    bool changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                      CmContainer& visited) override;
    bool isTrack() const override { return true; }
    uint32 persistentFlagMask() const override { return MEvent::persistentFlagMask() | kSelected; }

    // ----- Own virtual operations, in slot order -----
    virtual int64 nextPriority();
    // As the child node: a reference and ownership each.
    virtual bool setAutomationNode(MAutomationNode* node);
    virtual MAutomationNode* getAutomationNode() const { return automationNode; }
    // A read accessor over the automation node; null without one.
    virtual MAccessor* createAutomationAccessor();
    virtual bool isAutomationTrack() const { return false; }
    virtual bool isFolder() const { return false; }
    // The folder that holds this track; with `outermost` the outermost one of
    // an unbroken chain of folders, else the nearest.
    virtual MTrackEvent* getEnclosingFolder(bool outermost);
    virtual bool isTrackRemovable();
    virtual bool isDuplicable() { return isRecordable(); }
    // Stores the pointer without adding or dropping a reference: the caller
    // hands its reference over, or takes the track away with null.
    virtual void setTrack(MTrack* newTrack);
    // No reference added.
    virtual MTrack* getTrack() const { return track; }
    // With the cycle on: a part starting after the left locator starts there,
    // grown at its start.
    virtual bool extendToCycleStart(MEvent* part, MContext* context);
    // With the cycle on: a part ending 0.00001 s or more away from the right
    // locator is sized to end there.
    virtual bool fitToCycleEnd(MEvent* part, MContext* context);
    virtual bool usesLanes() const { return false; }
    virtual void trackHook() {}
    // Bit 0x40 of the device's flag word.
    virtual bool isDeviceLocked() const;
    virtual PSoloHandler* getSoloHandler() const { return nullptr; }
    // Hands the dirty range to the track data object.
    virtual bool flushDirtyRange();
    // The named value of the event controller, else of the device; with a
    // reference for the caller; null when neither has it.
    virtual Veltraxon::FUnknown* getValueInterface(const char8* name);
    virtual bool isLinearTime() const;
    // Linear seconds or the project's musical domain, through a macro command
    // handed to the project edit or performed at once. 0 done, 2 without an
    // edit context, 4 when the change failed.
    virtual int32 setTimeDomainForSdk(MContext* context, bool linear, Veltraxon::FUnknown* projectEdit);
    virtual Veltraxon::FUnknown* getAutomationInterface() const;
    virtual Veltraxon::FUnknown* getDeviceInterface() const;
    virtual bool isDirtyRangeEmpty() const;
    virtual Veltraxon::FUnknown* getAudioInterface() const { return nullptr; }
    // The ranges of a track that summarises a folder's contents; none here.
    virtual int32 countSummaryEvents() const { return 0; }
    virtual double getSummaryStart(int32 /*index*/) const { return 0.0; }
    virtual double getSummaryLength(int32 /*index*/) const { return 0.0; }

    // ----- Track state -----
    uint32 getTrackFlags() const { return trackFlags; }
    void setTrackFlags(uint32 bits, bool state)
    {
        if (state)
            trackFlags |= bits;
        else
            trackFlags &= ~bits;
    }
    // The loop bit is set and the transport is not rendering offline.
    bool isLoopActive() const;
    void setLoopActive(bool state) { setTrackFlags(kTrackLoopActive, state); }
    void setTrackLocked(bool state) { setTrackFlags(kTrackLocked, state); }
    TrackLoopHandler* getLoopHandler() const { return loopHandler; }
    Veltraxon::ITrack2* getTrackInterface() { return &interfacePart; }

    // 0 reads as kDefaultHeight.
    int32 getHeight() const { return height != 0 ? height : kDefaultHeight; }
    // As stored: 0 when the track has none yet.
    int32 getRawHeight() const { return height; }
    void setHeight(int32 value) { height = value; }
    // Seconds; "Delay".
    double getDelay() const { return delay; }
    void setDelay(double value) { delay = value; }
    // The track data object's own offset plus the delay.
    virtual double getTimeOffset() const;
    uint16 getLaneMode() const { return laneMode; }
    void setLaneMode(uint16 mode) { laneMode = mode; }

    // Converts a transport position (musical ticks with `musical`, else
    // seconds) into project seconds, through the loop while it is active.
    double mapLoopTime(double position, bool musical);

    // ----- Enabled state -----
    // A disabled track keeps its events and settings; its header shows it
    // greyed. The state is one of the extra values, so it is saved with the
    // track (absent: enabled).
    static constexpr uint32 kDisabledId = fourCharId("TDis");
    bool isTrackEnabled() const { return getIntOrZero(kDisabledId) == 0; }
    void setTrackEnabled(bool state)
    {
        if (state)
            IDList::removeAttribute(kDisabledId);
        else
            setInt(kDisabledId, 1);
    }

    // ----- Dirty range -----
    // Widens the range; both ends are set when it is incomplete.
    virtual void extendDirtyRange(double from, double to);
    virtual void clearDirtyRange();
    // False unless both ends exist.
    bool getDirtyRange(double& left, double& right) const;

    // ----- In-place editing -----
    bool isInPlaceEditing() const;
    void setInPlaceEditing(bool state);

    // ----- Lanes (a part's lane is its vertical position) -----
    // The lane a part gets: in lane mode 1 one more than the parts sounding at
    // its start, else one above the highest overlapping part that is not being
    // recorded (0 when none overlaps).
    int32 nextFreeLane(MEvent* part, MContext* context);
    // Renumbers lanes 0 to 255 in use to 0, 1, 2 ... outside the history.
    void compactLanes();
    void layoutLanes(MContext* context);

    // ----- Selection and record -----
    // Selects or deselects the track's entry in the project's track list, so
    // that every view follows; without an entry `setSelected`. Answers 0.
    int32 selectThroughTrackList(MContext* context, bool state);
    // The device's record-enable value follows, when the track is attached
    // and the value is enabled.
    void applyRecordOnSelect(bool state);
    // Armed for recording: its device's record-enable value is on while it is
    // attached, or it records (the recording flag). A change of that value
    // refreshes the track's rows as the recording flag does.
    bool isRecordArmed();

    static bool isRecordOnSelectEnabled();
    static void setRecordOnSelectEnabled(bool state);
    static bool isMixerSelectionSynced();
    static void setMixerSelectionSynced(bool state);
    // The track events' program-wide option, which the application switches
    // on at construction; off until then.
    static inline bool programOption = false;
    static void setProgramOption(bool state) { programOption = state; }
    static bool hasProgramOption() { return programOption; }
    // Files the two preferences with the preference manager, when there is
    // one, after reading both flags from the defaults pool.
    static void registerPreferences();

    // ----- Controllers -----
    // Made on first use; null while no colour controller can be made.
    CmObject* ensureColorController();
    MTrackIconController* ensureIconController();
    CmObject* getColorController() const { return colorController; }
    MTrackIconController* getIconController() const { return iconController; }
    // How colour controllers are made, installed by the track colours; none
    // is made while nothing is installed. Answers the previous maker.
    using ColorControllerMaker = CmObject* (*)(MTrackEvent* track);
    static ColorControllerMaker setColorControllerMaker(ColorControllerMaker maker);

    // Sets "viewOrderType" of the track's event controller and tells it.
    static void setViewOrderType(MTrackEvent* track, int32 type);

    // Applies the "Default Track Time Type" setting to a new track: 0 musical,
    // 1 linear seconds, 2 as the transport's main display shows time.
    static void setEditorTimeDomain(MTrackEvent* track, MRoot* root);
    // The transport's main-display value (a time-domain value), installed by
    // the transport devices; null without one.
    using MainDisplayValueFinder = UValue* (*)();
    static MainDisplayValueFinder setMainDisplayValueFinder(MainDisplayValueFinder finder);
    static constexpr const char8* kSettingsGroup = "Editing";
    static constexpr const char8* kDefaultTimeTypeKey = "Default Track Time Type";

private:
    void attachDevice();
    void detachDevice();
    PDeviceNode* getDevice() const;
    MRoot* findRoot(MContext* context) const;
    // Takes over the caller's reference, releases the old track.
    void adoptTrack(MTrack* newTrack);
    // A muted track event mutes its track data object after a restore.
    void muteTrack();

    MTrackInterfacePart interfacePart{*this};
    uint16 laneMode = 0;
    int32 height = 0;
    MTrack* track = nullptr;
    MDataNode* childNode = nullptr;
    MAutomationNode* automationNode = nullptr;
    TrackLoopHandler* loopHandler = nullptr;
    // The device's record switch while attached, heard for the rows. Not an
    // attribute: copies (the clipboard's) took an attribute along without
    // being the value's dependent, and the value goes with its device.
    UValue* recordSwitch = nullptr;
    void forgetRecordSwitch();
    uint32 trackFlags = 0;
    double start = 0.0;
    double length = 0.0;
    double delay = 0.0;
    CmObject* colorController = nullptr;
    MTrackIconController* iconController = nullptr;
};

// Builds a fitting new track for an event that has none (a dropped audio file,
// a MIDI loop, a pasted folder). The track kinds register theirs at start-up.
class MTrackEventConstructor
{
public:
    virtual ~MTrackEventConstructor() = default;
    // A new track event for the object in the root, or null. The object is
    // what reaches the track list: mostly an event, but also a file that
    // brings its own track (a MIDI loop).
    virtual MTrackEvent* create(CmObject* object, MRoot* root) = 0;
    virtual bool accepts(CmObject* object, MRoot* root) = 0;
};

// The constructors in the order they were added; the array owns them.
class MTrackEventConstructorArray : public CmTArray<MTrackEventConstructor*>
{
public:
    MTrackEventConstructorArray() : CmTArray<MTrackEventConstructor*>(0, 10) {}
    MTrackEventConstructorArray(const MTrackEventConstructorArray&) = delete;
    MTrackEventConstructorArray& operator=(const MTrackEventConstructorArray&) = delete;
    // Deletes every constructor.
    ~MTrackEventConstructorArray() override;

    // The process-wide array, made on first use and destroyed at exit.
    static MTrackEventConstructorArray& instance();
    // The start-up texts: the default time type choices "Musical", "Time
    // Linear", "Follow Transport Main Display" (values 0 to 2), then the
    // option's title.
    static int32 countTexts();
    static const char16* getText(int32 index);

    // Takes over the constructor; false, with the constructor deleted, for
    // null or when the array cannot grow.
    bool registerConstructor(MTrackEventConstructor* constructor);
    // The first constructor, in the order they were added, that accepts the
    // event; null when none does.
    MTrackEventConstructor* findConstructor(CmObject* object, MRoot* root) const;
    bool accepts(CmObject* object, MRoot* root) const { return findConstructor(object, root) != nullptr; }
    // The first accepting constructor's new track event; null when none
    // accepts.
    MTrackEvent* create(CmObject* object, MRoot* root) const;
    // Takes the constructor out and deletes it; false when it is not here.
    bool unregisterConstructor(MTrackEventConstructor* constructor);
};
