#pragma once
// The preference page of the edit modifiers: the user gives the actions of
// each group other modifier keys. The page edits a copy of the global pool;
// the assignments travel in the settings document "Edit Modifiers".

#include "gui/preferences/gpreference.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uview.h"

class GEditModifierPool;
class GEditModifiers;
class GEditModifierView;
class UStringList;
class UTextDisplay;

// Draws a group's actions: column 0 the action's name, column 1 its keys.
class PToolActionDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(PToolActionDef, UMatrixDef)

    PToolActionDef() = default;
    PToolActionDef(const PToolActionDef& other) = default;

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // The text a cell shows; false for other columns or without a group.
    bool getCellText(int32 column, int32 row, Veltraxon::String& out) const;

    GEditModifiers* group = nullptr;
};

class GEditModifierView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GEditModifierView, UView)

    static constexpr int32 kCategoryTag = 1000;
    static constexpr int32 kAssignTag = 1001;

    // Builds the page over `pool` (not owned) and shows its first group.
    GEditModifierView(const URect& frame, GEditModifierPool* pool);
    GEditModifierView(const GEditModifierView&) = delete;
    GEditModifierView& operator=(const GEditModifierView&) = delete;
    ~GEditModifierView() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    void onIdle(int64 now) override;
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    // The group of list entry `index` into the table.
    void selectGroup(int32 index);
    // The keys held now; a change shows in the modifier display.
    void setHeldModifiers(uint32 modifiers);
    // Gives the first selected action the held keys (none: clears it); a
    // combination another action has is moved only when the user agrees.
    void assign();

    UStringList* getCategoryList() const { return categoryList; }
    UMatrixView* getActionTable() const { return actionTable; }
    PToolActionDef* getActionDef() const { return actionDef; }
    UTextDisplay* getModifierDisplay() const { return modifierDisplay; }
    uint32 getHeldModifiers() const { return heldModifiers; }
    GEditModifierPool* getPool() const { return pool; }

private:
    GEditModifierPool* pool;
    UStringList* categoryList = nullptr;
    UMatrixView* actionTable = nullptr;
    PToolActionDef* actionDef = nullptr;
    UTextDisplay* modifierDisplay = nullptr;
    UValue* assignValue = nullptr;
    uint32 heldModifiers = 0;
};

class GEditModifierPreference : public GPreference
{
    CM_DECLARE_CLASS_IDENTITY(GEditModifierPreference, GPreference)

    static constexpr const char16* kDocumentName = u"Edit Modifiers";
    static constexpr const char8* kRootElement = "EditModifiers";
    static constexpr int32 kMinimumWidth = 350;

    GEditModifierPreference();
    GEditModifierPreference(const GEditModifierPreference&) = delete;
    GEditModifierPreference& operator=(const GEditModifierPreference&) = delete;
    ~GEditModifierPreference() override;
    CmObject* clone() const override { return nullptr; }

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    void revert() override;
    void apply() override;
    UView* createView(const URect& frame) override;
    void closeView() override;
    bool getDefaultsPath(FString& out) const override;
    void save() override;
    void load() override;

    GEditModifierPool* getEditCopy() const { return editCopy; }
    GEditModifierPool* getSavedCopy() const { return savedCopy; }
    GEditModifierView* getView() const { return view; }

private:
    GEditModifierPool* editCopy = nullptr;
    // The registered combinations, kept at the first restore: what revert
    // returns to.
    GEditModifierPool* savedCopy = nullptr;
    GEditModifierView* view = nullptr;
};
