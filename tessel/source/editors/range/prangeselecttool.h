#pragma once
// The range tool: makes and changes the range selection of a time view with
// the mouse. On a press it chooses what the drag may change (a new span, the
// existing span's moving edge, only its rows, or the clicked row toggled in
// or out) and hands the drag to a PRangeSelectManipulator, which tracks the
// pointer with snapping until release. During the drag the selection tells
// its dependents nothing; the one notice at the end carries the result.

#include "base/values/uvalue.h"
#include "gui/editing/gmanipulator.h"
#include "gui/tools/gtool.h"
#include "gui/tools/imodifiercallback.h"
#include "transport/time/ttime.h"

#include <algorithm>

class PRangeSelection;
class PTimeView;
class UScale;

class PRangeSelectTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(PRangeSelectTool, GTool)

    // Tool state bits.
    static constexpr uint32 kDragsContents = 1;
    static constexpr uint32 kInside = 4;
    static constexpr uint32 kOnTimeEdge = 8;
    static constexpr uint32 kOnRowEdge = 16;
    static constexpr uint32 kShowsB = 32;

    PRangeSelectTool() = default;
    // Shares selection B, with a reference of its own.
    PRangeSelectTool(const PRangeSelectTool& other);
    PRangeSelectTool& operator=(const PRangeSelectTool&) = delete;
    ~PRangeSelectTool() override;

    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    bool finishManipulation(GManipulator* manipulator) override;
    const char16* getTitle() override;
    // The skin's "bmRangeTool"; null without a skin.
    UBitmap* getIcon() override;
    uint32 getSelectionKinds() const override { return 2; }
    const char8* getName() const override { return "Range Tool"; }
    // Leaving a time view keeps selection B there under "StoredSelection B";
    // coming to one that keeps it shows B.
    void setViewer(GViewer* newViewer) override;

    // Exchanges the shown selection with selection B; the first time B
    // becomes a copy of the shown one (or the view's stored B).
    void swapSelections();
    PRangeSelection* getSelectionB() const { return selectionB; }

    // The pointer over the span: inside, on a time edge or on a row edge;
    // when that changes the cursor for the point is shown.
    void mouseMoved(const Veltraxon::Point& where, bool flag) override;
    void updateHover(const Veltraxon::Point& where);
    // Over the span (when its contents may be dragged) 5, or 2 with a
    // "Range Tool" option held; on a time edge 6, on a row edge 7; else 2.
    UCursor* getCursor(const Veltraxon::Point& where) override;
    int32 getCursorId() const;
    // "Range Tool" options pressed: the key set is not empty and equals the
    // modifier keys held now exactly; a missing group never is.
    static bool isModifierOptionPressed(const char8* option);
    // The "Range Tool" group with the keys of both options ("Exclude Row",
    // "Select Full Vertical"); an existing group takes the keys.
    static void registerModifiers(uint32 excludeRowKeys, uint32 fullVerticalKeys);
    // One option's keys, the group made when missing.
    static void setModifierOption(const char8* option, uint32 keys);

    uint32 getToolState() const { return toolState; }
    void setToolState(uint32 bits) { toolState = bits; }

private:
    // A double click on an object: its span and rows, or open it when the
    // span is that already.
    void selectObjectSpan(GViewer* viewer, PRangeSelection& selection, CmObject* object, bool shift);
    // The span's contents dragged from the viewer (in-process drag pack).
    void dragContents(GViewer* viewer, PRangeSelection& selection, int32 modifiers);

    uint32 toolState = 0;
    PRangeSelection* selectionB = nullptr;
};

class PRangeSelectManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(PRangeSelectManipulator, GManipulator)

    // Mode bits: edit the existing span, keep the times, keep the rows,
    // toggle the clicked row.
    static constexpr int32 kEdit = 1;
    static constexpr int32 kRowsOnly = 2;
    static constexpr int32 kTimesOnly = 4;
    static constexpr int32 kToggleRow = 8;

    PRangeSelectManipulator(GViewer* viewer, const Veltraxon::Point& where, UScale* rowScale, int32 mode);
    PRangeSelectManipulator(const PRangeSelectManipulator& other) = default;

    // The drag until release; false when the viewer's selection is not a
    // range selection.
    bool track() override;
    // The result into the selection, notifications back on.
    bool finishDrag();

    int32 getMinRow() const { return std::min(anchorRow, currentRow); }
    int32 getMaxRow() const { return std::max(anchorRow, currentRow); }
    // The earlier and later of anchor and current time; both mark the end
    // as the moving edge when the anchor is not later than the current time.
    TTime earlierTime();
    TTime laterTime();
    int32 getMode() const { return mode; }

private:
    PRangeSelection* selection() const;
    PTimeView* timeView() const;
    void snap(TTime& time, int32 y);
    int32 rowAtPoint(int32 y) const;

    TTime anchorTime;
    TTime currentTime;
    int32 anchorRow = 0;
    int32 currentRow = 0;
    int32 mode = 0;
    UScale* rowScale = nullptr;
};

// What the drag of a span's contents asks of the modifier keys: a copy
// needs exactly the copy keys, a constraint all of the constraint keys
// (others may be held too). An empty set never matches.
class PTimeRangeDragModifierCallback : public IModifierCallback
{
public:
    PTimeRangeDragModifierCallback(uint32 copyKeys, uint32 constrainKeys)
        : copyKeys(copyKeys), constrainKeys(constrainKeys)
    {
    }
    bool isCopy(uint32 modifiers) const override { return copyKeys != 0 && modifiers == copyKeys; }
    bool isConstrained(uint32 modifiers) const override
    {
        return constrainKeys != 0 && (modifiers & constrainKeys) == constrainKeys;
    }
    uint32 getCopyKeys() const { return copyKeys; }
    uint32 getConstrainKeys() const { return constrainKeys; }

private:
    uint32 copyKeys;
    uint32 constrainKeys;
};

// The row numbers of the range selection's info line: a step up of a value
// box lowers the number, so rows step the way they lie on screen.
class UInverseIntValue : public UIntValue
{
    CM_DECLARE_CLASS(UInverseIntValue, UIntValue)

    UInverseIntValue(int32 minimum = 0, int32 maximum = 1) : UIntValue(minimum, maximum) {}
    UInverseIntValue(const UInverseIntValue& other) = default;

    void increment() override { UIntValue::decrement(); }
    void decrement() override { UIntValue::increment(); }
};
