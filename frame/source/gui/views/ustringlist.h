#pragma once
// String lists and list boxes.
//
// A `UStringList` is a one-column matrix view of texts, one per row, that
// keeps the selected row in an integer value (-1: none; always within
// -1..count - 1), can insert in sorted order, can show its entries
// translated (storing the keys), and can let the user edit an entry in
// place. An entry "~-~" is drawn as a separator line. `UStringListWithTranslation`
// keeps each shown text with a key of its own.
//
// A `UListBox` shows a value's range as such a list and writes the picked
// row back into the value. `UStringListPanel` is the service behind
// `Veltraxon::IStringListPanel`: a window with a string list that plug-ins
// open and fill through the host classes.

#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ufont.h"
#include "gui/views/umatrixview.h"

#include <vector>

class CmContainer;
class UStringList;
class UWindow;

class CmStringWithId : public CmString
{
    CM_DECLARE_CLASS_IDENTITY(CmStringWithId, CmString)

    CmStringWithId(const char16* text, int32 id) : CmString(text), id(id) {}
    CmStringWithId(const CmStringWithId& other) = default;
    CmObject* clone() const override { return new CmStringWithId(*this); }

    int32 getId() const { return id; }
    void setId(int32 value) { id = value; }

private:
    int32 id = 0;
};

class UStringListDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UStringListDef, UMatrixDef)

    explicit UStringListDef(UStringList* list) : list(list) {}
    CmObject* clone() const override { return nullptr; }

    // The in-place edit's value changed.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    bool cellClicked(const URect& rect, int32 column, int32 row, bool forced) override;
    bool getRowText(int32 row, Veltraxon::String& out) override;
    void beginDraw() override;
    void nextDrawRow() override;
    void endDraw() override;

    // The row an edit is open for, or -1.
    int32 getEditedRow() const { return editedRow; }

private:
    CmString* entryAt(int32 row) const;

    UStringList* list;
    int32 iterationRow = -1;
    int32 editedRow = -1;
    UValue* editValue = nullptr;
};

class UStringList : public UMatrixView
{
    CM_DECLARE_CLASS_IDENTITY(UStringList, UMatrixView)

    static constexpr int32 kEditOnDoubleClick = 0x1;
    static constexpr int32 kEditOnClick = 0x2;
    static constexpr int32 kTranslated = 0x4;

    UStringList(const URect& frame, uint64 matrixStyle, int32 listStyle = 0, const char16* title = nullptr);
    UStringList(const UStringList&) = delete;
    UStringList& operator=(const UStringList&) = delete;
    ~UStringList() override;

    void selectRow(int32 row) override;
    void deselectRow(int32 row) override;
    void deselectAll() override;

    void addString(const char16* text);
    // In the system's 8-bit encoding.
    void addString(const char* text);
    // At 0..count; another index inserts nothing.
    bool insertString(int32 index, const char16* text);
    void addStringSorted(const char16* text);
    void setString(int32 row, const char16* text);
    // The shared empty string for a row without entry.
    const Veltraxon::String& getString(int32 row) const;
    int32 getCount() const { return int32(entries.size()); }
    int32 countStrings() const { return getCount(); }
    bool removeAt(int32 row);
    virtual void removeAll();
    // The texts of the container's strings (CmString elements).
    void setStrings(const CmContainer& strings);
    int32 getSelection() const { return selection.getValue(); }
    void setSelection(int32 row);
    UIntValue& getSelectionValue() { return selection; }
    void setFont(const UFont& newFont) { font = newFont; }
    const UFont& getFont() const { return font; }
    void attachToSelection(CmObject* object, int32 tag) { selection.setFormatter(object, tag, false); }
    void setMarkedRow(int32 row) { markedRow = row; }
    int32 getMarkedRow() const { return markedRow; }
    int32 getListStyle() const { return listStyle; }
    int32 getStyle() const { return listStyle; }
    // The entry objects in row order (for the definition).
    CmString* getEntry(int32 row) const;

    // Names the log window and the mixer's warnings window use.
    void setCellLayout(int32 layout) { cellLayout = layout; }
    int32 getCellLayout() const { return cellLayout; }
    void setTextFont(int32 number, int32 size);
    int32 getFontNumber() const { return fontNumber; }
    int32 getFontSize() const { return font.getSize(); }
    void scrollDown() { scrollByStep(2); }
    using UScrollView::getScrollValue;
    // The vertical position.
    int32 getScrollValue() const;

protected:
    // The entry takes over the caller's reference; -1 appends.
    void insertEntry(int32 index, CmString* entry);
    void afterCountChange();
    void widenFor(const char16* text);
    // Where a text goes in sorted order.
    int32 sortedIndex(const CmString& entry) const;

    std::vector<CmString*> entries;

private:
    int32 markedRow = -1;
    int32 listStyle = 0;
    UIntValue selection{-1, -1};
    UFont font;
    int32 cellLayout = 0;
    int32 fontNumber = 9;
};

class UStringListWithTranslation : public UStringList
{
    CM_DECLARE_CLASS_IDENTITY(UStringListWithTranslation, UStringList)

    UStringListWithTranslation(const URect& frame, uint64 matrixStyle, const char16* title = nullptr);
    ~UStringListWithTranslation() override;

    using UStringList::addString;
    // Shown is the translation of `text` (and the key the text itself) with
    // `translate`; else shown is `text` and the key `key`.
    void addString(const char16* text, bool translate, const char16* key);
    // The shown text (`shown`) or the key of a row; null for none.
    const char16* getString(int32 row, bool shown) const;
    void removeAll() override;

private:
    std::vector<CmString*> keys;
};

class UListBox;

class UListBoxDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UListBoxDef, UMatrixDef)

    explicit UListBoxDef(UListBox* box) : box(box) {}
    CmObject* clone() const override { return nullptr; }

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    // The picked row goes into the box's value.
    bool rowSelected(int32 row) override;
    bool getRowText(int32 row, Veltraxon::String& out) override;

private:
    UListBox* box;
};

class UListBox : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(UListBox, UControl)

    static constexpr int32 kSelectStyle = 0x800000;

    UListBox(const URect& frame, int32 matrixStyle, const char16* title, UValue* value);
    UListBox(const UListBox&) = delete;
    UListBox& operator=(const UListBox&) = delete;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    void updateRows(bool select);
    UMatrixView* getMatrixView() const;
    void setFromList(bool state) { fromList = state; }
    // How often the whole box was redrawn from a value change.
    int32 getFullRedraws() const { return fullRedraws; }
    // The matrix style it was made with.
    int32 getMatrixStyle() const { return matrixStyle; }

private:
    int32 matrixStyle = 0;
    bool fromList = false;
    int32 fullRedraws = 0;
};

namespace Veltraxon
{

// A window with a string list for plug-ins. Results: 0 done, 1 already
// done, 5 not opened.
class IStringListPanel : public FUnknown
{
public:
    virtual tresult open(const char16* title) = 0;
    virtual tresult show(bool state) = 0;
    virtual tresult addString(const char16* text) = 0;
    virtual tresult removeAll() = 0;
    virtual int32 getCount() = 0;

    static const FUID iid;

protected:
    ~IStringListPanel() = default;
};

} // namespace Veltraxon

class UStringListPanel : public CmObject, public Veltraxon::IStringListPanel
{
    CM_DECLARE_CLASS_IDENTITY(UStringListPanel, CmObject)

    static constexpr Veltraxon::tresult kAlreadyDone = 1;
    static constexpr Veltraxon::tresult kNotOpened = 5;

    UStringListPanel() = default;
    UStringListPanel(const UStringListPanel&) = delete;
    ~UStringListPanel() override;
    CmObject* clone() const override { return nullptr; }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    Veltraxon::tresult open(const char16* title) override;
    Veltraxon::tresult show(bool state) override;
    Veltraxon::tresult addString(const char16* text) override;
    Veltraxon::tresult removeAll() override;
    int32 getCount() override;

    UWindow* getWindow() const { return window; }
    UStringList* getList() const { return list; }

private:
    UStringList* list = nullptr;
    UWindow* window = nullptr;
};
