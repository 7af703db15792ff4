#pragma once
// PAutoTrackController, the controller behind an automation lane's controls
// in the track list and the inspector (one per MAutomationTrackEvent, made
// through the event's 'Ctrl' cache). It hands the lane's templates their
// values (name, lock, mute, read and write switches, preview, the parameter
// menu, the live parameter, add and hide buttons), carries out the lane's
// messages ("RemoveAuto", "RunAddDialog", "RemoveParameter", "RemoveUnused",
// "SelectTrack") and keeps the switches in step with the automation track,
// the node and the automation recorder.
//
// PAutoTagListValue is the parameter menu: the device's parameters, those
// carrying automation first and marked " *", then the remove operations.
// Removing a parameter's events cannot be undone, so it asks first.

#include "editors/tracklist/ptrackcontroller.h"
#include "gui/values/umenuvalue.h"

#include <vector>

class CmArray;
class MAutomationNode;
class MAutomationTrack;
class MAutomationTrackEvent;
class PAutoTrackController;
class PDeviceNode;
class PParameterDescription;
class UStringValue;
class UValueProxy;

class PAutoTagListValue : public UMenuValue
{
    CM_DECLARE_CLASS_IDENTITY(PAutoTagListValue, UMenuValue)

public:
    // Item tags of the fixed items.
    static constexpr int32 kRemoveParameterTag = -1999;
    static constexpr int32 kRemoveThisTag = -1998;
    static constexpr int32 kRemoveTrackTag = -1997;
    static constexpr int32 kRemoveEffectsTag = -1996;
    static constexpr int32 kRemoveEqTag = -1995;
    static constexpr int32 kRemoveUnusedTag = -1994;
    static constexpr int32 kRunAddDialogTag = -2000;

    // Neither the controller nor the track event is held: the controller owns
    // the value and holds the event.
    PAutoTagListValue(PAutoTrackController* controller, MAutomationTrackEvent* track);
    PAutoTagListValue(const PAutoTagListValue&) = delete;
    PAutoTagListValue& operator=(const PAutoTagListValue&) = delete;
    ~PAutoTagListValue() override;

    CmObject* clone() const override { return nullptr; }

    // Rebuilds the entries and items from the device of the lane's node.
    void buildMenu() override;
    // "MenuSelect" with "Tag" = the chosen item tag.
    bool notify(FMessage& message) override;
    // Carries out the choice of an item tag (what "MenuSelect" does).
    void selectItem(int32 itemTag);
    // Makes the item of the lane's own parameter the current one; false when
    // the menu has none.
    bool selectCurrent();
    // The entry text of the lane's own parameter.
    void ownText(Veltraxon::String& out) const;
    // The menu's title is the lane's own parameter (ownText): while the lane
    // is on screen the menu lists only the other parameters, so no entry
    // stands for it.
    using UMenuValue::getText;
    void getText(Veltraxon::String& out) const override { ownText(out); }

    // The entries, in menu order (held by the list).
    int32 countEntries() const { return static_cast<int32>(entries.size()); }
    PParameterDescription* getEntry(int32 index) const;

    // The text of a parameter: its name at the device node (the translation
    // of "Unknown" when empty), behind the path of the sub-device below the
    // lane's device ("a:b - name").
    static void parameterText(PDeviceNode* device, PDeviceNode* node, int32 tag, Veltraxon::String& out);

private:
    void clearEntries();
    void addEntry(const Veltraxon::String& text, PDeviceNode* node, int32 tag);
    void addDeviceEntries(PDeviceNode* device, PDeviceNode* node, bool marked);

    PAutoTrackController* controller = nullptr;
    MAutomationTrackEvent* track = nullptr;
    std::vector<PParameterDescription*> entries;
};

class PAutoTrackController : public PTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PAutoTrackController, PTrackController)

public:
    // Bit 0 of the flag word.
    static constexpr uint32 kReadOnly = 0x1;
    // The track's change messages this controller follows.
    static constexpr int32 kDeviceChanged = 1002;
    static constexpr int32 kReadOrLanesChanged = 1003;
    static constexpr int32 kWriteChanged = 1004;
    static constexpr int32 kParametersChanged = 1023;
    // View styles of the "meter".
    static constexpr int32 kMeterStyle = 6;
    static constexpr int32 kMeterBackColorStyle = 38;

    // Becomes a dependent of the lane, its node and the device's automation
    // track; the values of the lane are made and synchronised.
    explicit PAutoTrackController(MAutomationTrackEvent* track);
    ~PAutoTrackController() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    int32 handleNotify(FMessage& message) override;
    // The lane's values; other names go to an attached sub-controller, then
    // to the base.
    UValue* getValue(const char8* name) override;
    // "meter": an owner-drawn view bound to "diff"; others go to the base.
    UView* createSubObject(FViewNode* node) override;
    // "toggleType", "discreteType", "showmeter", "canAddTrack", "previewMode".
    bool checkCondition(const char8* name) override;
    // A "selectParameter" text display shows the menu's title.
    UView* adaptView(UView* view, FViewNode* node) override;
    // The read-only flag; enables "locked", "muteAutomation" and "panels"
    // only while it is off.
    void setFrozen(bool frozen) override;
    void setReadOnly(bool state);
    bool isReadOnly() const { return (flags & kReadOnly) != 0; }

    MAutomationTrackEvent* getAutomationTrackEvent() const;
    // The node that holds the lane; null when it is in none.
    MAutomationNode* getAutomationNode() const;
    PAutoTagListValue* getParameterMenu() const { return selectParameterValue; }

    // Read and write switches and preview from the track and the recorder.
    void syncSwitches();

    // The "Inspector View" factory and the "EventController" component for
    // "MAutomationTrackEvent"; idempotent.
    static void registerComponents();

private:
    void removeAuto();
    void runAddDialog();
    void removeParameter();
    void removeUnused();
    void selectTrack(int32 tag, PDeviceNode* device);
    bool addTrack();
    void refreshDevice();
    void refreshName();
    void refreshParameterName();
    void applyMute(bool state);
    // The one question before an edit that cannot be undone.
    static bool confirmRemoval();
    static void removePoints(MAutomationTrackEvent* lane);
    // Puts `moved` right behind `lane` in the node's order.
    static void moveBehind(MAutomationNode* node, MEvent* lane, MEvent* moved);
    void observe(bool attach);

    uint32 flags = 0;
    UStringValue* nameValue = nullptr;
    UValue* mutedValue = nullptr;
    UValue* addTrackValue = nullptr;
    UValue* hideTrackValue = nullptr;
    UValue* previewValue = nullptr;
    PAutoTagListValue* selectParameterValue = nullptr;
    UStringValue* parameterNameValue = nullptr;
    UValue* panelsValue = nullptr;
    UValueProxy* parameterValue = nullptr;
    UValue* readEnableValue = nullptr;
    UValue* writeEnableValue = nullptr;
    // The automation track observed (held).
    MAutomationTrack* observedTrack = nullptr;
    // The node observed (not held: it owns the lane).
    MAutomationNode* observedNode = nullptr;
};
