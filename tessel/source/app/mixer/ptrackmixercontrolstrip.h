#pragma once
// The control strip at the left of a track mixer window: the skin's template
// "TrackMixerControlStrip" bound to the strip's values by name. Its switches
// act on the whole window (strip width and extended view, the kinds of
// channels shown, the hide marks, the command target, the sections) and each
// is bound to a "Mixer" command, so a key command and the switch do the same.
// A switch that triggers an action springs back to 0 once the action ran.
//
// The same source holds the track mixer device's view maker, which the
// start-up record "PTrackMixerWindow" installs.

#include "base/controller/icontroller.h"
#include "gui/views/ubaseview.h"

class PTrackMixerDevice;
class PTrackMixerViewTypeMenu;
class PTrackMixerWindow;
class UCommandContainer;
class UIntValue;
class UPresetListValue;
class UStringListValue;
class UValueContainer;

class PTrackMixerControlStrip : public UBaseView, public IController
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerControlStrip, UBaseView)

    static constexpr const char8* kTemplate = "TrackMixerControlStrip";
    static constexpr const char8* kNormalTemplate = "TrackMixerControlStripNormal";
    static constexpr const char8* kCommandModeChanged = "Command Mode Changed";
    static constexpr int32 kViewTypeTag = 8204;
    static constexpr int32 kExtendedListTag = 8205;
    static constexpr int32 kHideTypeTag = 8206;
    static constexpr int32 kFilterTag = 0x64466C74;
    static constexpr int32 kMenuTag = 0x76776D6E;
    static constexpr int32 kShowIOTag = 0x7368696F;
    static constexpr int32 kShowExtendedTag = 0x73686578;
    static constexpr int32 kShowFadersTag = 0x73686661;
    static constexpr int32 kConnectionsTag = 0x73766377;
    static constexpr int32 kPresetStoreTag = 0x6D707374;
    static constexpr int32 kPresetRemoveTag = 0x6D707265;
    static constexpr int32 kPresetTriggerTag = 0x6D707472;
    static constexpr const char8* kPresetMenuView = "mixerPresetMenu";
    static constexpr const char8* kConnectionsPanel = "QEB Connections";
    // The style of the skin's own option menus, so the preset menu looks
    // like the strip's view menu beside it.
    static constexpr int32 kPresetMenuStyle = 0;
    static constexpr int32 kRevealAllTag = 1207;
    static constexpr int32 kFirstStyleTag = 1100;
    static constexpr int32 kLastStyleTag = 1112;
    static constexpr int32 kFirstFilterTag = 1200;
    static constexpr int32 kLastFilterTag = 1206;
    static constexpr int32 kFirstHideTag = 1208;
    static constexpr int32 kLastHideTag = 1210;
    static constexpr int32 kFirstTargetTag = 1211;
    static constexpr int32 kLastTargetTag = 1214;

    // Each of the last three may be null: without a view type the strip
    // makes a list of its own, without a window it has no inputs and outputs
    // switches and queues nothing.
    PTrackMixerControlStrip(PTrackMixerDevice* device, UValue* viewType, UValue* presetValue,
                            PTrackMixerWindow* window);
    PTrackMixerControlStrip(const PTrackMixerControlStrip&) = delete;
    PTrackMixerControlStrip& operator=(const PTrackMixerControlStrip&) = delete;
    ~PTrackMixerControlStrip() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The content anew from the template, and the strip sized to it.
    void rebuild();
    static bool hasTemplate();
    // The strip's own values, then "windowViewMenu", "windowViewType",
    // "windowExtViewType", "windowHideType", then the device's.
    UValue* findValue(const char8* name);

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    bool notify(FMessage& message) override;

    // IController
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override { return findValue(path); }
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* name) override;
    // "mixerPresetMenu": the preset option menu over the mixer presets (none
    // without them); any other view is the device's.
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    PTrackMixerWindow* getMixerWindow() const { return window; }
    UValueContainer* getValues() const { return values; }
    UCommandContainer* getCommands() const { return commands; }
    UStringListValue* getExtendedViewList() const { return extendedViewList; }
    UIntValue* getDisplayFilter() const { return displayFilter; }

    // The device's views of the kinds 0 to 3, 1002 and 1003.
    static CmObject* makeDeviceView(PTrackMixerDevice& device, int32 kind);
    // What the start-up record runs: installs the maker.
    static void startUp();

private:
    UValue* bind(UValue* value, const char8* command);
    void setViewTypeFromSections();
    void valueChanged(UValue& value);
    void springBack(UValue& value);
    void queueToWindow(const char8* name);
    UPresetListValue* presets() const;
    void popUpPresets();

    PTrackMixerDevice* device;
    PTrackMixerWindow* window;
    UValueContainer* values = nullptr;
    UCommandContainer* commands = nullptr;
    PTrackMixerViewTypeMenu* viewMenu = nullptr;
    UStringListValue* extendedViewList = nullptr;
    UValue* viewType = nullptr;
    bool ownViewType = false;
    UIntValue* hideType = nullptr;
    UIntValue* displayFilter = nullptr;
    UValue* showIO = nullptr;
    UValue* showExtended = nullptr;
    UValue* showFaders = nullptr;
    UValue* presetValue = nullptr;
    bool settingUp = true;
};
