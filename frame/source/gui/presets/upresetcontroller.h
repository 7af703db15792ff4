#pragma once
// The ready-made pieces through which the user works with a preset list
// value: a controller that offers the value and three command values ("store
// preset", "remove preset", "rename preset") to views of a skin and builds the
// "preset control" option menu; a hook that puts the three commands at the
// end of the preset menu itself; the option menu with its hierarchical pop-up
// for sub-lists and renaming by double click; and the preset view, a titled
// frame with the option menu and the buttons "Store" and "Remove".

#include "base/values/uvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uview.h"

class UPresetController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(UPresetController, FController)

    // Takes over the caller's reference to the value.
    explicit UPresetController(UPresetListValue* presetValue);
    UPresetController(const UPresetController&) = delete;
    UPresetController& operator=(const UPresetController&) = delete;
    ~UPresetController() override;
    CmObject* clone() const override { return nullptr; }

    // A non-zero edit of a command value runs its command on the preset value.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "preset list", and the command values, made on first request; names are
    // compared exactly.
    UValue* findValue(const char8* name) override;
    // The option menu for the view named "preset control"; none for others.
    UView* createView(const char8* name, FViewNode* node) override;

    UPresetListValue* getPresetValue() const { return presetValue; }

private:
    UValue* commandValue(UValue*& slot);

    UPresetListValue* presetValue;
    UValue* storeValue = nullptr;
    UValue* removeValue = nullptr;
    UValue* renameValue = nullptr;
};

class UPresetControllerHook : public CmObject, public Veltraxon::IPresetValueHook
{
    CM_DECLARE_CLASS_NO_RECORD(UPresetControllerHook, CmObject)

    // The value is not held: the value holds the hook.
    explicit UPresetControllerHook(UPresetListValue* value) : value(value) {}
    UPresetControllerHook(const UPresetControllerHook& other)
        : CmObject(other), Veltraxon::IPresetValueHook(), value(other.value)
    {
    }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 getActionCount() override { return 3; }
    // "Store Preset", "Remove Preset", "Rename Preset", translated.
    const char16* getActionTitle(int32 index) override;
    bool performAction(int32 index, CmObject* target, Veltraxon::IPresetStorage* storage) override;

private:
    UPresetListValue* value;
};

class UPresetOptionMenu : public UOptionMenu
{
    CM_DECLARE_CLASS_NO_RECORD(UPresetOptionMenu, UOptionMenu)

    // Opens its pop-up below itself.
    static constexpr int32 kMenuBelow = 0x10000;
    static constexpr int32 kInvisible = 0x400000;
    static constexpr int32 kHideFirst = 0x800000;

    UPresetOptionMenu(const URect& rect, UValue* value, int32 style);

    // Over a preset list value: a double click on a modifiable preset renames
    // it; a list with sub-lists pops its hierarchical menu; otherwise as any
    // option menu.
    bool onMouseDown(const Veltraxon::Point& where) override;
};

class UPresetView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UPresetView, UView)

    static constexpr int32 kStoreTag = 1000;
    static constexpr int32 kRemoveTag = 1001;

    // The preferred size from the default scheme's metrics.
    static int32 preferredWidth(bool horizontal);
    static int32 preferredHeight(bool horizontal);

    // At the rectangle's position with the preferred size; holds a reference
    // to the value.
    UPresetView(const URect& rect, UPresetListValue* value, bool horizontal);
    // Over the pool's kind-0 list of that name, in object mode on the target.
    UPresetView(const URect& rect, CmObject* target, const char8* listName, bool horizontal);
    UPresetView(const UPresetView&) = delete;
    UPresetView& operator=(const UPresetView&) = delete;
    ~UPresetView() override;
    CmObject* clone() const override { return nullptr; }

    // The buttons' edits: "Store" stores, "Remove" removes.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    UPresetOptionMenu* getOptionMenu() const { return optionMenu; }
    UView* getStoreButton() const { return storeButton; }
    UView* getRemoveButton() const { return removeButton; }

private:
    void build(UPresetListValue* value, bool horizontal);

    UPresetOptionMenu* optionMenu = nullptr;
    UView* storeButton = nullptr;
    UView* removeButton = nullptr;
    UValue* buttonValues[2] = {nullptr, nullptr};
};
