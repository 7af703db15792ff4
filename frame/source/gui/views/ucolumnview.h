#pragma once
// The header strip above a multi-column view. It draws the titles of the
// visible columns of a UColumnList, marks the sorting column, and lets the
// user resize columns at their right edges (a double click there sizes a
// column to its content), choose the sorting column and direction by clicking
// and reorder columns by dragging. The list is the model: the header changes
// it and hears its notices; the content view below (the companion) is heard
// for its size, which the header follows.
//
// Under a setup name the arrangement (order, widths, visibility) is kept in
// the default settings and written back when the header goes.

#include "base/strings/fstring.h"
#include "gui/graphics/ufont.h"
#include "gui/views/uview.h"

class FAttributes;
class UColumn;
class UColumnList;

class UColumnView : public UView
{
    CM_DECLARE_CLASS(UColumnView, UView)

    // Tracking bit: set while a mouse-down is handled.
    static constexpr uint32 kTrackingMouseDown = 0x1;
    // The pointer within this many pixels of a right edge resizes.
    static constexpr int32 kEdgeSlop = 3;
    // The title area ends this far before a cell's right edge.
    static constexpr int32 kTitleEndMargin = 5;
    // Fewer than two visible columns: this much wider than the companion.
    static constexpr int32 kSingleColumnExtra = 30;
    // Cursor numbers over a resize edge and over a movable title.
    static constexpr int32 kResizeCursor = 8;
    static constexpr int32 kMoveCursor = 5;

    UColumnView();
    // List and companion are retained (either may be null); the header hears
    // both.
    UColumnView(const Veltraxon::Rect& frame, UColumnList* list, UView* companion);
    UColumnView(const UColumnView& other);
    UColumnView& operator=(const UColumnView&) = delete;
    // Stores the arrangement under the setup name, if any.
    ~UColumnView() override;

    // False when it is the present list.
    bool setColumnList(UColumnList* list);
    UColumnList* getColumnList() const { return columnList; }
    UView* getCompanion() const { return companion; }
    const UFont& getFont() const { return font; }
    // Redraws at once unless drawing is deferred.
    void refresh();
    // Keeps the name and applies the arrangement stored under it.
    void restoreSetup(const char16* name);
    const FString& getSetupName() const { return setupName; }

    UColumn* getResizeColumn() const { return resizeColumn; }
    UColumn* getClickColumn() const { return clickColumn; }
    uint32 getTracking() const { return tracking; }

    // The stored arrangement of a list: "columns", one list per column in
    // display order with "width", "number" and "visible".
    static void storeArrangement(const UColumnList& list, FAttributes& out);
    // Reorders the list as stored (columns not named keep their order
    // behind); no notice. An arrangement naming a number twice or one the
    // list cannot have is not applied; stored widths below 1 are passed over.
    static bool applyArrangement(UColumnList& list, FAttributes& stored);
    // Where a column at `position` whose left edge was `left` lands after a
    // drag of `moved` pixels.
    static int32 dropPosition(const UColumnList& list, int32 position, int32 left, int32 moved);

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

private:
    // Hover: the resize and click columns and the tip at `x`, with the cursor.
    void hover(int32 x);
    void trackWidth(UColumn& column, const Veltraxon::Point& start);
    void sizeToContent(UColumn& column);
    void clickColumnAt(UColumn& column, const Veltraxon::Point& start);
    void dragColumn(UColumn& column, const Veltraxon::Point& start);
    // Tells the list's dependents of a width with the window's updates locked
    // around it, then draws the window at once.
    void announceWidth();
    // Scrolls the pointer's x into sight when it left the visible part.
    void followPointer(int32 x);

    UView* companion = nullptr;
    UColumn* resizeColumn = nullptr;
    UColumn* clickColumn = nullptr;
    UColumnList* columnList = nullptr;
    UFont font;
    FString setupName;
    uint32 tracking = 0;
};
