#pragma once
// The track mixer window: the control strip at the left and, in a scrolling
// row to its right, a strip for every channel of the track mixer's merged
// list that the window's filter accepts. The window's settings (display
// filter, view type, inputs and master switches, scroll position) live in
// the device's own entry of the track mixer's attribute set, so all windows
// of the device share them and they are saved with the window ("ChannelData")
// and with the device. The commands of the categories "Mixer", "Mixer*" and
// "Edit" act on the command target: the channels the command mode names
// (1 merged, 2 inputs, 4 outputs, 8 only selected ones).

#include "app/mixer/pmixerwindow.h"
#include "base/controller/icontroller.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/editing/iviewstorage.h"

#include <vector>

class PDeviceNode;
class PTrackMixerAttributesSet;
class PTrackMixerChannelFilter;
class PTrackMixerChannelStrip;
class PTrackMixerControlStrip;
class PTrackMixerDevice;
class UExtendedValue;
class UIntValue;
class UPresetListValue;

class PTrackMixerWindow;

// The main window's handler of the key commands "Show Ext Strip <view> ID
// <channel path>" of the category "Track Mixer Window": the channel's strip
// shows that extended view.
class PTrackMixerWindowCommandHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerWindowCommandHandler, CmObject)

    static constexpr const char8* kCategory = "Track Mixer Window";
    static constexpr const char8* kShowExtStrip = "Show Ext Strip";

    // Registers with the command manager; the window is not held.
    explicit PTrackMixerWindowCommandHandler(PTrackMixerWindow* window);
    PTrackMixerWindowCommandHandler(const PTrackMixerWindowCommandHandler& other);
    PTrackMixerWindowCommandHandler& operator=(const PTrackMixerWindowCommandHandler&) = delete;
    ~PTrackMixerWindowCommandHandler() override;
    CmObject* clone() const override { return new PTrackMixerWindowCommandHandler(*this); }

    // 1 for a "Show Ext Strip" command (carried out for "Interpret"), -1 for
    // a message without an action or another command of the category, 0 for
    // anything else.
    bool notify(FMessage& message) override;

private:
    PTrackMixerWindow* window;
};

class PTrackMixerWindow : public PMixerWindow, public IController, public IViewStorage
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerWindow, PMixerWindow)

    static constexpr int32 kWindowStyle = 0x31F3;
    static constexpr int32 kViewTypeTag = 0x200C;
    static constexpr int32 kDefaultFilter = 5;
    static constexpr int32 kAllKinds = 0x7FFFFFFF;
    static constexpr int32 kMinimumRowWidth = 40;
    // The window settings' codes in the device's entry.
    static constexpr uint32 kFilterCode = 0x64466C74;
    static constexpr uint32 kViewTypeCode = 0x78746E64;
    static constexpr uint32 kMasterCode = 0x6D737472;
    static constexpr uint32 kInputsCode = 0x696E7075;
    static constexpr uint32 kScrollCode = 0x68506F73;
    // Tags of the channel values the commands set.
    static constexpr int32 kVolumeTag = 1025;
    static constexpr int32 kMuteTag = 1027;
    static constexpr int32 kSoloTag = 1028;
    static constexpr int32 kRecordEnableTag = 4002;
    static constexpr int32 kSoloDefeatTag = 0x200B;
    static constexpr const char8* kRemoveChannel = "Remove Channel";
    static constexpr const char8* kEndScreenUpdate = "EndScreenUpdate";
    static constexpr const char8* kShowSelectedChannel = "Show Selected Channel";
    static constexpr const char8* kChannelDataKey = "ChannelData";

    // `attributes` (not held) keeps the settings; `windowIndex` 0 is the main
    // window, 1 to 3 the further ones.
    PTrackMixerWindow(PTrackMixerDevice* device, PTrackMixerAttributesSet* attributes, int32 windowIndex);
    ~PTrackMixerWindow() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The mixer devices' view: they hand out the window's "viewInputs" and
    // "viewOutputs" through it (the device is told of the window while it
    // lives, and of none when the window it knows goes).
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* name) override { return getValue(name); }
    UView* createSubView(FViewNode* /*node*/) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    tresult handleMessage(FMessage* message) override;
    void reservedControllerSlot() override {}

    // IViewStorage: the window's own settings, the set under "ChannelData"
    // (restoring also reads the two older forms); the base view's state is
    // storeAttributes' and restoreAttributes' own. False without a set.
    bool storeViewState(const char8* key, FAttributes& attributes) override;
    bool restoreViewState(const char8* key, FAttributes& attributes) override;

    // ----- Overrides -----
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& message) override;
    bool onKeyDown(const UKeyCode& key) override;
    UView* createStrip(PMixerChannel* channel) override;
    void fitToStrips() override;

    // The scroll position, the panels' widths.
    void storeLayout();
    // The display filter and the view type into the device's entry when it
    // has none of them yet.
    void storeMissingSettings();
    // Requests 3 and 5 remove the output panel, 4 shows it again; 0 to 2
    // change no panel (the inputs have none). Each places the row again.
    void removePanel(int32 request);
    PTrackMixerChannelStrip* findStripOfChannel(PDeviceNode* channel);
    // The strips of the merged list's output channels (the channel filter
    // passes none of them) right of the row, while the master value is on;
    // none when there is no output.
    URowColumn* getOutputPanel() const { return outputPanel; }

    // ----- Command targets -----
    bool collectTargetChannels(std::vector<PMixerChannel*>& list, int32 mode);
    bool collectTargetStrips(std::vector<PTrackMixerChannelStrip*>& list, int32 mode);
    int32 firstTargetValue(int32 mode, const char8* name);
    void setTargetValue(int32 mode, const char8* name, int32 value, bool withUpdate);
    void setTargetText(int32 mode, const char8* name, const char16* text);
    // The question when no channel is a target; "All Channels" sets mode 7.
    void askCommandTargetAll();

    PTrackMixerDevice* getTrackMixer() const;
    PTrackMixerControlStrip* getControlStrip() const { return controlStrip; }
    PTrackMixerWindowCommandHandler* getCommandHandler() const { return commandHandler; }
    UExtendedValue* getViewType() const { return viewType; }
    UIntValue* getDisplayFilter() const { return displayFilter; }
    PTrackMixerChannelFilter* getTrackFilter() const { return trackFilter; }
    PTrackMixerAttributesSet* getAttributesSet() const { return attributesSet; }
    int32 getWindowIndex() const { return windowIndex; }
    // The merged list's mixer channels that have a strip here.
    std::vector<PMixerChannel*> shownMergedChannels() const;

    // The window identifier of the main window and of the further ones.
    static constexpr const char8* kMainIdentifier = "mixer";

private:
    int32 interpretCommand(FMessage& message, bool asking);
    int32 interpretStarred(FMessage& message, const Veltraxon::String& name, bool asking);
    int32 interpretEdit(FMessage& message, const Veltraxon::String& name, bool asking);
    void changeCommandMode(const Veltraxon::String& name);
    void addContextMenuItems(FMessage& message);
    void readSettings();
    void applyViewType();
    void placeRow();
    void showOutputPanel();
    void dropOutputPanel();
    // The panel as the master value says, with the device's outputs of now.
    void refreshOutputPanel();
    int32 outputPanelWidth() const;
    std::vector<PMixerChannel*> selectedChannels() const;
    void selectByKey(PMixerChannel* target, uint8 modifiers);
    bool updatesLocked() const;
    void setUpdatesLocked(bool locked);

    PTrackMixerControlStrip* controlStrip = nullptr;
    URowColumn* outputPanel = nullptr;
    PTrackMixerWindowCommandHandler* commandHandler = nullptr;
    UExtendedValue* viewType = nullptr;
    UIntValue* displayFilter = nullptr;
    UValue* selectedChannel = nullptr;
    UPresetListValue* presetValue = nullptr;
    PTrackMixerChannelFilter* trackFilter = nullptr;
    PTrackMixerAttributesSet* attributesSet = nullptr;
    int32 windowIndex = 0;
    bool readingSettings = false;
};
