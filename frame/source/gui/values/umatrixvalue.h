#pragma once
// The matrix value: a value that stands for a whole matrix of cells, handed
// to code outside the toolkit (plug-in editors, the GUI description's
// "matrix" views) as `Veltraxon::IMatrix`. It owns a `UPlugMatrixDef`, the
// definition the matrix view shows, whose columns are described by name, kind
// and options and whose cell contents come from a cell source the outside
// code installs. The value's integer is the first selected row; cells are
// addressed by row and column name.

#include "base/object/funknown.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/views/umatrixview.h"

#include <vector>

class UBitmap;
class UMatrixValue;

namespace Veltraxon
{

// Supplies and stores the cells of a matrix value; every answer is a result
// code, kResultOk on success. Column names are 8-bit texts.
class IMatrixCellSource : public FUnknown
{
public:
    virtual tresult getCellText(int32 row, const char8* column, const char16*& text) = 0;
    virtual tresult setCellText(int32 row, const char8* column, const char16* text) = 0;
    virtual tresult getCellState(int32 row, const char8* column, bool& state) = 0;
    virtual tresult setCellState(int32 row, const char8* column, bool state) = 0;

    static const FUID iid;

protected:
    ~IMatrixCellSource() = default;
};

class IMatrix : public FUnknown
{
public:
    virtual tresult setSource(IMatrixCellSource* source) = 0;
    virtual tresult setRowCount(int32 count) = 0;
    // -1 redraws the whole matrix.
    virtual tresult refreshRow(int32 row) = 0;
    // -1 selects (deselects) every row.
    virtual tresult select(int32 row) = 0;
    virtual tresult deselect(int32 row) = 0;
    virtual int32 getRowCount() = 0;
    virtual bool isSelected(int32 row) = 0;
    // -1 when none is selected.
    virtual int32 getFirstSelected() = 0;
    // An unknown column name scrolls to column 0 of the row.
    virtual tresult showCell(const char8* column, int32 row) = 0;

    static const FUID iid;

protected:
    ~IMatrix() = default;
};

// The identifier under which the host classes make a matrix value.
extern const FUID kMatrixValueClassId;

} // namespace Veltraxon

// One column of a plug-in matrix: the name the source knows it by, its kind
// and options, the alignment of its text and the picture of a bitmap column.
class UPlugColDef : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UPlugColDef, CmObject)

    // Kinds (low 16 bits of a column's style word) and options (high 16 bits).
    static constexpr uint16 kText = 0x1;
    static constexpr uint16 kCounter = 0x2;
    static constexpr uint16 kCheckBox = 0x4;
    static constexpr uint16 kCheckMark = 0x8;
    static constexpr uint16 kBitmap = 0x10;
    static constexpr uint16 kEditable = 0x1;
    static constexpr uint16 kDoubleClick = 0x2;

    // The bitmap is retained.
    UPlugColDef(const char8* name, uint32 style, int32 alignment, UBitmap* bitmap);
    UPlugColDef(const UPlugColDef&) = delete;
    ~UPlugColDef() override;
    CmObject* clone() const override { return nullptr; }

    Veltraxon::String name;
    uint16 kind = 0;
    uint16 options = 0;
    int32 alignment = 0;
    UBitmap* bitmap = nullptr;
};

class UPlugMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UPlugMatrixDef, UMatrixDef)

    explicit UPlugMatrixDef(UMatrixValue* owner);
    UPlugMatrixDef(const UPlugMatrixDef&) = delete;
    ~UPlugMatrixDef() override;
    CmObject* clone() const override { return nullptr; }

    // The name, the kind in the low and the options in the high 16 bits of
    // the style, the alignment and the bitmap (retained when given).
    void addColumn(const char8* name, uint32 style, int32 alignment, UBitmap* bitmap);
    // The first column of exactly that name; -1 for none.
    int32 findColumn(const char8* name) const;
    int32 countColumns() const { return int32(columns.size()); }
    const UPlugColDef* getColumn(int32 index) const;
    // Releases the old source and retains the new one (null allowed).
    void setSource(Veltraxon::IMatrixCellSource* newSource);
    Veltraxon::IMatrixCellSource* getSource() const { return source; }
    // The view's row count when a view is attached; stored either way.
    void setRowCount(int32 count);
    int32 getStoredRowCount() const { return rowCount; }
    UMatrixValue* getOwner() const { return owner; }
    // The owner value goes while the view may still show the definition.
    void forgetOwner(const UMatrixValue* value)
    {
        if (owner == value) owner = nullptr;
    }

    // The cells through the source by (row, column name): null or false on
    // failure.
    const char16* getCellText(int32 row, int32 column);
    bool setCellText(int32 row, int32 column, const char16* text);
    bool getCellState(int32 row, int32 column, bool& state);
    bool setCellState(int32 row, int32 column, bool state);

    void setView(UMatrixView* newView) override;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    bool rowSelected(int32 row) override;
    // The edit control's text ends an edit.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

private:
    Veltraxon::IMatrixCellSource* source = nullptr;
    UMatrixValue* owner;
    std::vector<UPlugColDef*> columns;
    int32 rowCount = 0;
};

class UMatrixValue : public UIntValue, public Veltraxon::IMatrix
{
    CM_DECLARE_CLASS_IDENTITY(UMatrixValue, UIntValue)

    UMatrixValue();
    // The integer part; the definition is shared, with a reference of its own.
    UMatrixValue(const UMatrixValue& other);
    ~UMatrixValue() override;
    CmObject* clone() const override { return new UMatrixValue(*this); }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    Veltraxon::tresult setSource(Veltraxon::IMatrixCellSource* source) override;
    Veltraxon::tresult setRowCount(int32 count) override;
    Veltraxon::tresult refreshRow(int32 row) override;
    Veltraxon::tresult select(int32 row) override;
    Veltraxon::tresult deselect(int32 row) override;
    int32 getRowCount() override;
    bool isSelected(int32 row) override;
    int32 getFirstSelected() override;
    Veltraxon::tresult showCell(const char8* column, int32 row) override;

    // The first selected row: 0 without a view, -1 when none is selected.
    int32 getValue() const override;
    // Selects the row (adding to the selection unless the view selects singly).
    void setValue(int32 row) override;
    int32 getMin() const override { return 0; }
    void setMin(int32) override {}
    // The row count minus 1.
    int32 getMax() const override;
    // m + 1 rows, so that setting the maximum read keeps the rows.
    void setMax(int32 maximum) override;

    // The definition the matrix view shows; the value keeps its own reference.
    UPlugMatrixDef* getDefinition() const { return definition; }
    // The row the definition was told of (rowSelected), without telling.
    void takeSelectedRow(int32 row);

private:
    UMatrixView* view() const { return definition ? definition->getView() : nullptr; }

    UPlugMatrixDef* definition = nullptr;
};
