#pragma once
// PControllerLaneMemory, the small button of a MIDI editor that remembers
// controller lane set-ups: its press pops up the stored set-ups (the preset
// list "ControllerLaneSetups", shared by every editor and kept between runs),
// three fixed layouts (no lanes, velocity only, the controllers the part
// uses), "Add" storing the current lanes and "Organize...".
//
// GUI thread only.

#include "gui/presets/upresetlistvalue.h"
#include "gui/views/uview.h"

class FPresetList;
class MMidiEditController;
class UMenu;

class PControllerLaneMemory : public UView, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(PControllerLaneMemory, UView)

    static constexpr const char8* kPresetListName = "ControllerLaneSetups";
    static constexpr const char8* kDefaultBitmap = "bmZoomMemory";
    // Menu item tags.
    static constexpr int32 kAddTag = 5000;
    static constexpr int32 kOrganizeTag = 5001;
    static constexpr int32 kNoLanesTag = 5002;
    static constexpr int32 kVelocityOnlyTag = 5003;
    static constexpr int32 kUsedControllersTag = 5004;

    // The editor is not held: it owns the window the button lives in. A null
    // bitmap name takes the default bitmap; without either the button is a
    // square toggle.
    PControllerLaneMemory(const Veltraxon::Rect& frame, MMidiEditController* editor, const char8* bitmapName);
    PControllerLaneMemory(const PControllerLaneMemory&) = delete;
    PControllerLaneMemory& operator=(const PControllerLaneMemory&) = delete;
    ~PControllerLaneMemory() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The button pressed: the menu opens under the view.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "MenuSelect" of the fixed entries; every one counts as handled.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;

    // IPresetStorage: the editor's current lanes, and applying a lane set-up
    // (anything else is refused).
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // The menu as the press shows it; one reference for the caller.
    UMenu* createMenu();

    MMidiEditController* getEditor() const { return editor; }
    UPresetListValue* getPresetValue() const { return presetValue; }
    FPresetList* getPresetList() const;
    UView* getButton() const { return button; }
    UValue* getButtonValue() const { return buttonValue; }

private:
    void openMenu();

    UPresetListValue* presetValue = nullptr;
    MMidiEditController* editor = nullptr;
    UValue* buttonValue = nullptr;
    UView* button = nullptr;
    bool opening = false;
};
