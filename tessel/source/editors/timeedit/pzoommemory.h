#pragma once
// PZoomMemory, the small zoom-preset button beside a time editor's zoom
// slider. Its press pops up the editor's zoom presets, the "Zoom to
// Locators" and "Zoom Full" commands while they are enabled, "Add" and
// "Organize...". A preset holds one number, the zoom in seconds per pixel,
// so it means the same in editors of any time display; applying it records
// the current zoom in the zoom history first and zooms around the transport
// position. The "Zoom"/"Zoom Preset n" commands apply the presets by
// position, for the editor of the active project in the active window only.
//
// PZoomLocations is a record of older project files; it is read and
// dropped.

#include "gui/presets/upresetlistvalue.h"
#include "gui/views/uview.h"

class FPresetList;
class PTimeEditController;
class UMenu;

class PZoomMemory : public UView, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(PZoomMemory, UView)

    // Menu item tags.
    static constexpr int32 kAddTag = 1000;
    static constexpr int32 kOrganizeTag = 1001;

    // The controller is not held: it owns the frame the button lives in.
    PZoomMemory(const Veltraxon::Rect& frame, PTimeEditController* controller);
    PZoomMemory(const PZoomMemory&) = delete;
    PZoomMemory& operator=(const PZoomMemory&) = delete;
    ~PZoomMemory() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The button pressed: the menu opens.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "MenuSelect" of "Add" and "Organize...", and the preset commands.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;

    // IPresetStorage: "Zoom Factor" in seconds per pixel from the target
    // controller's time scale (none without one), and applying such a list.
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // The menu as the press shows it; one reference for the caller.
    UMenu* createMenu();
    // 1 performed (or would be), 0 not for this view, -1 no action.
    int32 interpretCommand(FMessage& message, bool checkOnly);

    PTimeEditController* getController() const { return controller; }
    UPresetListValue* getPresetValue() const { return presetValue; }
    FPresetList* getPresetList() const;
    UView* getButton() const { return button; }
    UValue* getButtonValue() const { return buttonValue; }
    // The editor's preset list name: its settings group (else its class)
    // and "/Zoom".
    static Veltraxon::String presetListName(PTimeEditController* controller);

private:
    void openMenu();
    bool isForActiveProject();

    UPresetListValue* presetValue = nullptr;
    PTimeEditController* controller = nullptr;
    UValue* buttonValue = nullptr;
    UView* button = nullptr;
    bool opening = false;
};

class PZoomLocations : public CmObject
{
    CM_DECLARE_CLASS(PZoomLocations, CmObject)

    PZoomLocations() = default;
    PZoomLocations(const PZoomLocations& other) = default;

    // A count, then per entry a name, two times and two numbers: read and
    // dropped. A negative count reads nothing; the first entry that is cut
    // short or damaged ends the read with false, so a hostile count cannot
    // keep it going past the data.
    bool readBinary(FArchive& archive) override;
    // Nothing is kept, so nothing is written.
    bool writeBinary(FArchive&) override { return true; }
};
