#pragma once
// PLogicalEditDialog, the logical editor window: the function of one preset
// with its description, the condition and action lists, the comment, the
// stored presets and, unless the preset runs on live input, "Do It", which
// runs the program's current preset over what the MIDI functions offer.
//
// A standalone window edits the current preset of the settings "Logical
// Edit" and is the settings' editor while it is open (one at a time); an
// embedded one edits a preset of its owner. Loading a stored preset into a
// standalone window replaces the current preset with a new one (keeping the
// run context), in an embedded one the lines of the same preset object.

#include "gui/presets/upresetlistvalue.h"
#include "gui/windows/upanel.h"

class FMemoryStream;
class LogPresetMenu;
class PLogicalEditActionListView;
class PLogicalEditFilterListView;
class UControl;
class ULabel;
class UOptionMenu;
class UStringListValue;
class UStringValue;
class UTextEdit;
class UValue;
class logicalPreset;

class PLogicalEditDialog : public UPanel, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(PLogicalEditDialog, UPanel)

    enum Tag : int32
    {
        kFunctionTag = 8192,
        kDoItTag = 8194,
        kPresetTag = 8198,
        kCommentTag = 8199,
    };
    static constexpr int32 kFrameWidth = 780;
    static constexpr int32 kFrameHeight = 410;
    // The least content size; the window grows to hold its lists.
    static constexpr int32 kContentWidth = 664;
    static constexpr int32 kContentHeight = 281;
    static constexpr int32 kWindowStyle = 0x420F2;
    static constexpr int32 kFunctionWidth = 120;
    static constexpr int32 kDescriptionWidth = 500;
    static constexpr int32 kCommentLabelWidth = 470;

    // Holds the preset.
    PLogicalEditDialog(logicalPreset* preset, bool embedded);
    PLogicalEditDialog(const PLogicalEditDialog&) = delete;
    PLogicalEditDialog& operator=(const PLogicalEditDialog&) = delete;
    ~PLogicalEditDialog() override;
    CmObject* clone() const override { return nullptr; }

    // A window belonging to another object (the MIDI effect).
    static PLogicalEditDialog* createEmbedded(logicalPreset* preset);
    // The standalone window of the settings' current preset: the open one
    // comes to the front (a window of the other domain closes first and the
    // preset becomes that domain's default), else a new one opens on the
    // desktop. Answers the window.
    static PLogicalEditDialog* openEditor(bool projectMode);
    // The open standalone window, or null.
    static PLogicalEditDialog* findOpen();
    // Adds opening the window and loading into it to the settings' editor
    // hooks (the start-up does, after the settings' own).
    static void installEditorHooks();

    logicalPreset* getPreset() const { return preset; }
    bool isEmbedded() const { return embedded; }
    PLogicalEditFilterListView* getFilterView() const { return filterView; }
    PLogicalEditActionListView* getActionView() const { return actionView; }
    UStringListValue* getFunctionValue() const { return functionValue; }
    UStringValue* getCommentValue() const { return commentValue; }
    // The description display's text.
    const char16* getDescription() const;
    // The "Do It" button's value; null for a preset of live input.
    UValue* getDoItValue() const { return doItValue; }
    UPresetListValue* getPresetController() const { return presetController; }

    // Removes and builds every child view from the current preset.
    void rebuildContent();
    // Reads a stored preset (the memory stream of a preset list entry) into
    // the window; false for other data or data holding no preset, which
    // leaves the window as it was.
    bool applyPresetData(CmObject* data);
    // A new memory stream of the preset's stored form, one reference.
    FMemoryStream* createPresetData();

    // ----- IPresetStorage -----
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void update(CmObject* sender, int32 message) override;
    using UPanel::update;

private:
    void setPreset(logicalPreset* shown);
    void layOutWindow();
    void showFunction();
    void takeFunction(int32 item);
    LogPresetMenu* presetMenu() const;

    PLogicalEditFilterListView* filterView = nullptr;
    PLogicalEditActionListView* actionView = nullptr;
    UOptionMenu* functionMenu = nullptr;
    UTextEdit* commentEdit = nullptr;
    ULabel* commentLabel = nullptr;
    ULabel* descriptionDisplay = nullptr;
    logicalPreset* preset = nullptr;
    logicalPreset* previousPreset = nullptr;
    bool embedded = false;
    UPresetListValue* presetController = nullptr;
    UStringListValue* functionValue = nullptr;
    UStringValue* commentValue = nullptr;
    UValue* doItValue = nullptr;
    UControl* doItButton = nullptr;
    UOptionMenu* presetView = nullptr;
    bool showing = false;
    int32 contentBottom = 0;
    int32 contentRight = 0;
};
