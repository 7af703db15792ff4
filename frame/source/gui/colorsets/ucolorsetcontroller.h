#pragma once
// The controller behind one grid of colour cells that shows and edits a
// colour set: a cell per colour, in the names layout also a text field per
// colour name, and fade strips a skin template may add. The grid comes from
// the skin's template "<set name> SetupView" when there is one (which may
// insert a built-in layout by name), else from the standard layout.
//
// Cells and fields are bound to values owned by this controller whose tag
// says the index: 14560 + index for a cell's colour, 1456 + index for a
// name. A user's edit reaches the set at once; the set's notice recolours
// the cells and renames the fields, and a built-in grid grows or shrinks
// with the set (inside a scroll view once it outgrows its place). The busy
// flag cuts off the echo of either direction.
//
// A click on a cell selects it; a single click is handed on to the cell's
// window as "ColorCell Selected" with "ColorSet" and "Index".

#include "gui/graphics/urect.h"
#include "gui/values/fcontroller.h"

#include <vector>

class UColorCell;
class UColorSet;
class UColorValue;
class UTextEdit;
class UView;

class UColorSetController : public FController
{
    CM_DECLARE_CLASS(UColorSetController, FController)

    static constexpr int32 kCellTagBase = 14560;
    static constexpr int32 kNameTagBase = 1456;
    static constexpr int32 kTagRange = 10000;
    static constexpr int32 kCellSize = 22;
    static constexpr int32 kNameFieldWidth = 88;
    static constexpr int32 kCellStyle = 40;
    static constexpr uint16 kNamesLayout = 0x01;
    static constexpr uint16 kStandardLayout = 0x02;
    static constexpr uint16 kBusy = 0x04;
    // The scroll view a grid that outgrows its place goes into.
    static constexpr uint64 kScrollStyle = 258;

    // Takes a reference to the set and depends on it; null: no set.
    explicit UColorSetController(UColorSet* set = nullptr);
    // A fresh controller on the same set: cells and views stay the
    // original's.
    UColorSetController(const UColorSetController& other);
    UColorSetController& operator=(const UColorSetController&) = delete;
    ~UColorSetController() override;

    // Builds the grid for the rectangle, keeps it as the view and answers it
    // (the caller takes it over).
    UView* createSetupView(const URect& rect);

    // "colorCell<n>": a new colour value for index n (one reference for the
    // caller, dropped again when the cell is made). Nothing else.
    UValue* findValue(const char8* name) override;
    // "ColorSet StdSetupView", "ColorSet EditNamesSetupView", "colorfadeview"
    // with "cellA" and "cellB".
    UView* createView(const char8* name, FViewNode* node) override;
    // A cell built by a template joins the cells.
    UView* verifyView(UView* view, FViewNode* node) override;

    // True when the selection changed.
    bool selectCell(int32 index);

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;

    UView* getView() const { return view; }
    UColorCell* getSelectedCell() const { return selectedCell; }
    // The cell's colour index by its value's tag; -1 for none.
    static int32 indexOfCell(const UColorCell* cell);
    int32 countCells() const { return int32(cells.size()); }
    UColorCell* getCell(int32 index) const;
    int32 countNameFields() const { return int32(nameFields.size()); }
    UTextEdit* getNameField(int32 index) const;
    UColorSet* getColorSet() const { return set; }
    uint16 getFlags() const { return flags; }

private:
    UColorValue* makeCellValue(int32 index);
    UView* buildStandardLayout(const URect& rect);
    UView* buildNamesLayout(const URect& rect);
    void addCell(UView* container, const URect& rect, int32 index);
    void addNameField(UView* container, const URect& rect, int32 index);
    // Where the built-in layout puts the cell (and field) of an index.
    URect cellRectOf(int32 index) const;
    URect fieldRectOf(int32 index) const;
    void resizeGrid();
    UView* container() const;

    UView* view = nullptr;
    UColorCell* selectedCell = nullptr;
    std::vector<UColorCell*> cells;
    std::vector<UTextEdit*> nameFields;
    UColorSet* set = nullptr;
    uint16 flags = 0;
    // The built-in layout's geometry.
    int32 margin = 0;
    int32 half = 0;
    int32 step = 0;
    int32 columns = 1;
    int32 fieldHeight = 0;
};
