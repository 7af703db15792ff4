#pragma once
// Customisable views: a row or column of items, each an independent view
// built from a template of the GUI description. The user chooses which
// items show and in which order through a context menu ("Customize View")
// and a setup dialog; the choice is kept per view in the default settings
// (group: the settings' name, key "Setup"), can be kept as named presets,
// and can go back to the description's default. Instead of the items the
// view can show one of several predefined variants, each a single view.
//
// The items and their rules live in a settings object shared by the view,
// the menu and the dialog. The stored setup is outside input: a setup whose
// lists are incomplete, whose orders collide or lie outside the items, or
// that would move a fixed item, changes only the hidden flags.
//
// This file also registers the builder's row of the "customview" element
// and what the description asks for to make settings by name.

#include "base/strings/vstring.h"
#include "gui/dialogs/udialogcontroller.h"
#include "gui/layout/uviewlayouter.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/views/umatrixview.h"

#include <vector>

class FAttributes;
class FCustomSettingsNode;
class IController;
class UCustomView;
class UMenu;
class UPresetController;

class UCustomSettingsItem : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UCustomSettingsItem, CmObject)

    // Flags.
    static constexpr uint16 kFixed = 0x1;
    static constexpr uint16 kHidden = 0x2;
    static constexpr uint16 kVariant = 0x8;
    static constexpr uint16 kSizable = 0x10;
    static constexpr uint16 kFloating = 0x20;

    UCustomSettingsItem(const char8* name, const char16* title, const char8* condition, uint16 flags);
    UCustomSettingsItem(const UCustomSettingsItem& other) = default;
    CmObject* clone() const override { return new UCustomSettingsItem(*this); }

    Veltraxon::String name;
    Veltraxon::String alternative;
    Veltraxon::String title;
    Veltraxon::String condition;
    uint16 group = 0;
    int16 index = -1;
    uint16 flags = 0;

    bool isFixed() const { return (flags & kFixed) != 0; }
    bool isHidden() const { return (flags & kHidden) != 0; }
    void setHidden(bool on) { flags = static_cast<uint16>(on ? (flags | kHidden) : (flags & ~kHidden)); }
};

class UCustomViewSettings : public CmObject, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(UCustomViewSettings, CmObject)

    // Flags.
    static constexpr uint16 kGrouping = 0x1;
    static constexpr uint16 kReorder = 0x2;
    static constexpr uint16 kSizeWindow = 0x4;
    static constexpr uint16 kExtended = 0x8;
    static constexpr uint16 kNoMenu = 0x10;
    static constexpr uint16 kVertical = 0x20;

    // Menu tags.
    static constexpr int32 kShowAllTag = 1001;
    static constexpr int32 kFirstVariantTag = 1002;
    static constexpr int32 kDefaultTag = 2001;
    static constexpr int32 kFirstPresetTag = 2002;
    static constexpr int32 kMenuPresets = 21;
    static constexpr int32 kSetupTag = 2023;

    static constexpr const char8* kSetupKey = "Setup";
    static constexpr const char8* kSetupTemplate = "CustomViewSetup";

    UCustomViewSettings(const char8* name, const char16* title);
    UCustomViewSettings(const UCustomViewSettings&) = delete;
    UCustomViewSettings& operator=(const UCustomViewSettings&) = delete;
    ~UCustomViewSettings() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A new settings object (one reference) from the description's
    // "customsettings" element of that name; null without one.
    static UCustomViewSettings* createFromDescription(const char8* name);
    static UCustomViewSettings* createFromNode(FCustomSettingsNode* node);

    // Takes over the caller's reference.
    void addItem(UCustomSettingsItem* item);
    void addVariant(UCustomSettingsItem* item);
    // The first item, then the first variant, of that name.
    UCustomSettingsItem* findItem(const char8* name) const;
    int32 countItems() const { return static_cast<int32>(items.size()); }
    UCustomSettingsItem* getItem(int32 index) const;
    int32 countVariants() const { return static_cast<int32>(variants.size()); }
    UCustomSettingsItem* getVariant(int32 index) const;
    const Veltraxon::String& getName() const { return name; }
    const Veltraxon::String& getTitle() const { return title; }
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits) { flags = bits; }
    int32 getVariant() const { return variant; }
    void setVariantIndex(int32 index) { variant = static_cast<int16>(index); }
    UCustomView* getView() const { return view; }
    IController* getController() const { return controller; }

    // The view, its layout part and the controller (a reference taken).
    void setView(UCustomView* newView, IController* newController, UViewLayouter* newLayouter);

    // Operations added, in slot order.
    virtual bool descriptionFinished() { return true; }
    virtual bool isItemAvailable(UCustomSettingsItem* item);
    virtual void resetView();
    virtual void loadSetup();
    virtual void saveSetup();
    // A new list (one reference) filled by storeSetup.
    virtual FAttributes* createPresetData();
    // Only an FAttributes: applySetup, rebuild and the dependents told.
    virtual bool applyPresetData(CmObject* object);
    virtual void buildItemViews();
    virtual void setItemVisible(UCustomSettingsItem* item, bool visible);
    virtual bool getItemShortcut(UCustomSettingsItem*, UKeyCode&) { return false; }
    virtual UView* createItemView(UCustomSettingsItem* item, IController* itemController);
    virtual void variantViewAdded(UView*) {}

    bool applySetup(FAttributes& attributes);
    bool storeSetup(FAttributes& attributes);
    void rebuild();
    void showAll();
    // The customisation menu (one reference).
    UMenu* createMenu();
    void executeMenuCommand(int32 tag);
    bool popupMenu(const Veltraxon::Point& where);
    // Unlinks each item of the list and inserts it next to the target,
    // keeping their order.
    void moveItemsBefore(UCustomSettingsItem* target, const std::vector<UCustomSettingsItem*>& moved);
    void moveItemsAfter(UCustomSettingsItem* target, const std::vector<UCustomSettingsItem*>& moved);

    // Picks from a menu the settings built (the window's context menu).
    bool notify(FMessage& message) override;

    // IPresetStorage.
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

private:
    std::vector<UCustomSettingsItem*> items;
    std::vector<UCustomSettingsItem*> variants;
    Veltraxon::String name;
    Veltraxon::String title;
    IController* controller = nullptr;
    uint16 flags = 0;
    int16 variant = -1;
    UCustomView* view = nullptr;
    UViewLayouter* layouter = nullptr;
};

class UCustomView : public UView, public UViewLayouter
{
    CM_DECLARE_CLASS_IDENTITY(UCustomView, UView)

    // A reference to the settings is taken.
    UCustomView(UCustomViewSettings* settings, IController* controller, const URect& frame);
    UCustomView(const UCustomView&) = delete;
    UCustomView& operator=(const UCustomView&) = delete;
    // Stores the setup and lets the settings go.
    ~UCustomView() override;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;
    // The first attachment loads the stored setup and builds the items.
    bool attached(UView* parent) override;

    UCustomViewSettings* getSettings() const { return settings; }
    bool isSetupPending() const { return (state & kSetupPending) != 0; }

private:
    static constexpr uint16 kSetupPending = 0x1;
    UCustomViewSettings* settings;
    uint16 state = 0;
};

class UCustomItemsDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UCustomItemsDef, UMatrixDef)

    UCustomItemsDef(UCustomViewSettings* settings, bool showHidden);
    CmObject* clone() const override { return nullptr; }

    // The matrix follows the number of rows; redrawn only when asked.
    void refresh(bool redraw);
    // The item of a row: not fixed, available, hidden as the list shows.
    UCustomSettingsItem* itemAt(int32 row) const;
    int32 countRows() const;
    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;

private:
    UCustomViewSettings* settings;
    bool showHidden;
};

class UCustomSettingsDlgController : public UDialogController
{
    CM_DECLARE_CLASS_IDENTITY(UCustomSettingsDlgController, UDialogController)

    static constexpr int32 kShowItems = 100;
    static constexpr int32 kHideItems = 101;
    static constexpr int32 kMoveUp = 102;
    static constexpr int32 kMoveDown = 103;

    UCustomSettingsDlgController(const char8* templateName, UCustomViewSettings* settings);
    UCustomSettingsDlgController(const UCustomSettingsDlgController&) = delete;
    UCustomSettingsDlgController& operator=(const UCustomSettingsDlgController&) = delete;
    ~UCustomSettingsDlgController() override;
    CmObject* clone() const override { return nullptr; }

    UView* createView(const char8* name, FViewNode* node) override;
    // "Preset": the preset controller, made on first request.
    CmObject* queryValue(const char8* name) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    UMatrixView* getVisibleList() const { return visibleList; }
    UMatrixView* getHiddenList() const { return hiddenList; }
    UCustomItemsDef* getVisibleDef() const { return visibleDef; }
    UCustomItemsDef* getHiddenDef() const { return hiddenDef; }

private:
    void toggleSelected(bool fromHidden);
    void moveSelected(bool up);

    UPresetController* presetController = nullptr;
    UCustomItemsDef* visibleDef = nullptr;
    UCustomItemsDef* hiddenDef = nullptr;
    UMatrixView* visibleList = nullptr;
    UMatrixView* hiddenList = nullptr;
    UCustomViewSettings* settings;
};
