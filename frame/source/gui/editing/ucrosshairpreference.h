#pragma once
// The cross-hair cursor's preference page: edits the cursor's global
// settings (ucrosshaircursor.h) through five values bound by name to the
// skin's "CrossHairCursorPreference" template, keeps them in the default
// settings and in presets, and answers the key command "Tools - Use Cross
// Hair Cursor" of "Preferences", which switches the cursor on and off even
// while the page is closed (an open page's check box follows).
//
// The page's values exist from their first request until the preference
// goes; revert, apply and the refreshes touch only the values that exist.

#include "base/controller/icontroller.h"
#include "gui/preferences/gpreference.h"

class CCursorWidthValue;
class UColorValue;
class UIntValue;
class UValue;

class UCrossHairPreference : public GPreference, public IController
{
    CM_DECLARE_CLASS_IDENTITY(UCrossHairPreference, GPreference)

    static constexpr const char8* kCommandCategory = "Preferences";
    static constexpr const char8* kCommandName = "Tools - Use Cross Hair Cursor";
    static constexpr const char8* kTemplateName = "CrossHairCursorPreference";
    // The page's defaults, which differ from the settings' start values.
    static constexpr uint32 kRevertMaskColor = 0xAAFFAA;
    static constexpr int32 kRevertLineStyle = 2;

    // Registers with the command manager as a receiver of command messages.
    UCrossHairPreference();
    UCrossHairPreference(const UCrossHairPreference&) = delete;
    UCrossHairPreference& operator=(const UCrossHairPreference&) = delete;
    ~UCrossHairPreference() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "ColorCell Selected" and the cross-hair key command; anything else 0.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    void revert() override;
    void apply() override;
    UView* createView(const URect& frame) override;
    bool isSection() const override { return true; }
    // "Cross Hair Cursor".
    bool getDefaultsPath(FString& out) const override;
    void save() override;
    void load() override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // IController: the page's values by control name ("enabled", "maskWidth",
    // "maskColor", "lineColor", "lineStyle"), made on first request.
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* name) override;
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

    // The key command (no default key), then a page under `path` of the
    // process-wide manager; false without a manager or when it refused.
    static bool registerPreference(const char16* const* path);

    // The values that exist, null before their first request.
    UValue* peekEnabled() const { return enabledValue; }
    CCursorWidthValue* peekMaskWidth() const { return maskWidthValue; }
    UColorValue* peekMaskColor() const { return maskColorValue; }
    UColorValue* peekLineColor() const { return lineColorValue; }
    UIntValue* peekLineStyle() const { return lineStyleValue; }

private:
    // The existing values from the global settings.
    void refreshValues();

    UValue* enabledValue = nullptr;
    CCursorWidthValue* maskWidthValue = nullptr;
    UColorValue* maskColorValue = nullptr;
    UColorValue* lineColorValue = nullptr;
    UIntValue* lineStyleValue = nullptr;
};
