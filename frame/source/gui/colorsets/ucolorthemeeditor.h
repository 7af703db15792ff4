#pragma once
// The theme editor: a panel that edits the current colour theme in a
// two-column list (a swatch and the id of each item, then a row that adds an
// item) with the theme's preset selector below it. A click on a swatch runs
// the colour selector, and every colour it applies recolours the look at
// once; a click on an id renames the item (an empty name removes it); the
// last row adds an item, offering the scheme's colour names.
//
// At most one editor is open; another skin, or another theme, closes it.

#include "gui/colorsets/ucolortheme.h"
#include "gui/description/uguidescription.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/upanel.h"

class UColorThemeItem;
class UValue;

class UThemeMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UThemeMatrixDef, UMatrixDef)

    static constexpr int32 kSwatchWidth = 20;

    // The theme is not held: the manager keeps it.
    explicit UThemeMatrixDef(UColorTheme* theme);
    UThemeMatrixDef(const UThemeMatrixDef&) = delete;
    UThemeMatrixDef& operator=(const UThemeMatrixDef&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    bool onCellClick(int32 column, int32 row) override;
    // What a click on a cell does.
    void cellAction(int32 column, int32 row);
    // The colour selector's applied colours while an item is edited.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    UColorTheme* getTheme() const { return theme; }
    UColorThemeItem* getEditedItem() const { return editedItem; }
    // The 39 ids the add row offers: "scheme." and each scheme colour name.
    static std::vector<Veltraxon::String> schemeItemIds();

private:
    void updateRowCount();

    UColorTheme* theme;
    UColorThemeItem* editedItem = nullptr;
    int32 editedRow = -1;
};

class UColorThemeView : public UView, public IColorThemeDependent
{
    CM_DECLARE_CLASS_IDENTITY(UColorThemeView, UView)

    static constexpr int32 kRowHeight = 16;
    static constexpr uint32 kMatrixStyle = 0x18001A;
    static constexpr uint32 kColumnSet = 3; // columnsMovable | columnsResizable

    UColorThemeView(const URect& rect, UColorTheme* theme);
    UColorThemeView(const UColorThemeView&) = delete;
    UColorThemeView& operator=(const UColorThemeView&) = delete;
    ~UColorThemeView() override;
    CmObject* clone() const override { return nullptr; }

    void themeChanged(UColorTheme* theme, UColorThemeItem* item) override;

    UMatrixView* getMatrix() const;
    UThemeMatrixDef* getDefinition() const;
    // The preset selector, the second child.
    UView* getPresetView() const;
};

class UColorThemePanel : public UPanel, public ISkinDependent
{
    CM_DECLARE_CLASS_IDENTITY(UColorThemePanel, UPanel)

    static constexpr int32 kWidth = 400;
    static constexpr int32 kHeight = 300;
    static constexpr int32 kWindowStyle = 12499;
    static constexpr int32 kCloseTag = 0;

    UColorThemePanel();
    UColorThemePanel(const UColorThemePanel&) = delete;
    UColorThemePanel& operator=(const UColorThemePanel&) = delete;
    ~UColorThemePanel() override;

    // Brings the open editor to the front, or opens one.
    static void openEditor();
    // The open editor, or null.
    static UColorThemePanel* findOpen();

    // The close button's press closes the window (posted).
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    void skinChanged() override;

    UColorThemeView* getEditorView() const { return editorView; }
    UView* getCloseButton() const { return closeButton; }

private:
    UColorThemeView* editorView = nullptr;
    UView* closeButton = nullptr;
    UValue* closeValue = nullptr;
};
