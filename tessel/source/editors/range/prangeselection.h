#pragma once
// PRangeSelection: the selection of a time view while the range tool is
// active: one span of time (start..end in the view's time) across a set of
// rows of the view. Its container size is the range state: 0 empty (also a
// span from 0.0 to 0.0, and after removeAll, which keeps the times), 1 a
// single position, 2 a span. Objects are never added; with the object mode
// the selection answers the objects its owner finds inside the span.
//
// Every change invalidates the collected objects, is heard by the listeners
// registered for the selection (unless a quiet step runs), reaches the
// dependents while notifications are on and, with "CycleFollowsRangeSelection",
// moves the transport's locators to the span once, at the next idle pass.
//
// PStoredRangeSelection is the form a view keeps under "StoredSelection"
// while the program runs; a new range selection for that view starts from it.

#include "base/containers/cmarray.h"
#include "base/containers/cmbitset.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucolor.h"
#include "transport/time/ttime.h"

namespace Veltraxon
{
struct Rect;
}
class PStoredRangeSelection;
class PTimeView;
class UDrawPort;
class UScale;
class URect;
class UView;

class PRangeSelection : public GSelection
{
    CM_DECLARE_CLASS(PRangeSelection, GSelection)

    // The flag word's bits beside the notification switch (1).
    static constexpr uint32 kShown = 2;
    static constexpr uint32 kFullVertical = 4;
    static constexpr uint32 kEndIsActive = 8;
    // The times are kept relative to the start of the content of the owner
    // view's unit controller (see toDisplayTime).
    static constexpr uint32 kConverted = 16;
    static constexpr uint32 kAnchorAtFirstRow = 32;
    static constexpr uint32 kQuietStep = 64;
    static constexpr uint32 kObjectMode = 128;
    static constexpr uint32 kObjectsValid = 256;
    static constexpr uint32 kCycleUpdatePending = 512;

    // The range states (`size`).
    static constexpr int32 kEmpty = 0;
    static constexpr int32 kPosition = 1;
    static constexpr int32 kSpan = 2;

    PRangeSelection();
    // The owner is the view (not held); the row scale may be null (not held).
    // A "StoredSelection" of the owner is restored.
    PRangeSelection(PTimeView* owner, UScale* rowScale);
    PRangeSelection(const PRangeSelection& other);
    PRangeSelection& operator=(const PRangeSelection&) = delete;
    ~PRangeSelection() override;

    // ----- Container and selection -----
    int32 size() const override { return countField; }
    int32 count() const override;
    bool isEmpty() const override { return countField == kEmpty; }
    bool add(CmObject*) override { return false; }
    bool remove(CmObject*) override { return false; }
    bool removeAt(CmIterator*) override { return false; }
    bool removeAt(int32) override { return false; }
    // The previous state; an empty selection stays silent.
    int32 removeAllAndAnswer();
    void removeAll() override { removeAllAndAnswer(); }
    bool contains(const CmObject*) const override { return false; }
    CmIterator* newIterator() const override;
    int32 getSelectionKind() const override { return kRangeSelection; }
    void storeSelection() override { store(); }
    // Start and end in seconds of the owner's project time.
    bool getRange(double& start, double& end) const override;
    void invalidateObjects();

    // ----- Times -----
    void setRange(const TTime& t1, const TTime& t2);
    void setStart(const TTime& time);
    void setEnd(const TTime& time);
    // t1 <= t2.
    void extendTo(const TTime& t1, const TTime& t2);
    void setRangeAndRows(const TTime& t1, const TTime& t2, int32 firstRow, int32 lastRow);
    void copyFrom(const PRangeSelection& other);
    using CmContainer::copyFrom;
    // Everything of the other, the owner and the whole flag word included;
    // silent.
    void assign(const PRangeSelection& other);
    // Silent.
    void restore(const PStoredRangeSelection& stored);
    void setDomain(const TTimeDomain& domain);
    const TTimeDomain& getDomain() const { return start.domain; }
    const TTime& getStart() const { return start; }
    const TTime& getEnd() const { return end; }
    // The display conversion of the converted mode: a kept time plus the
    // start of the owner view's unit controller's content (in the time's
    // domain), and back. Outside the mode, or while the controller reports
    // no start, the time is answered as it is.
    TTime toDisplayTime(const TTime& time) const;
    TTime fromDisplayTime(const TTime& time) const;

    // ----- Pixels (through the owner) -----
    void setPixelRange(int32 x1, int32 x2);
    void setStartPixel(int32 x);
    void setEndPixel(int32 x);
    void setFromRect(const Veltraxon::Rect& rect);
    bool getPixelRange(int32& x1, int32& x2) const;
    int32 getStartPixel() const;
    int32 getEndPixel() const;
    int32 getTop() const;
    int32 getBottom() const;
    void getVerticalRange(int32& top, int32& bottom) const;
    bool getRect(URect& rect) const;

    // ----- Rows -----
    void selectRows(int32 from, int32 to);
    bool selectRowsAndNotify(int32 from, int32 to);
    // Only with a row scale; negative rows are ignored. Silent.
    void addRow(int32 row);
    void removeRow(int32 row);
    int32 getFirstRow() const;
    int32 getLastRow() const;
    void setFirstRow(int32 row);
    void setLastRow(int32 row);
    void getSelectedRowSpan(int32& first, int32& last) const;
    bool isRowSelected(int32 row) const;
    bool isRowSelectedAt(int32 y) const;
    int32 getSelectedRowCount() const;
    bool isContiguous() const;
    int32 rowAt(int32 y) const;
    void getRowBounds(int32 row, int32& top, int32& bottom) const;
    bool moveRows(int32 delta, bool keepInside);
    const CmBitSet& getRows() const { return rows; }
    UScale* getRowScale() const { return rowScale; }

    // ----- Objects -----
    void setObjectMode(bool on);
    // The objects inside the span, collected on demand; null without the
    // object mode.
    CmArray* getObjects();

    // ----- Drawing -----
    // The owner keeps the rectangle; the viewer redraws what is visible.
    void show(UView* viewer);
    void hide(UView* viewer);
    void drawArea(UDrawPort& port, const Veltraxon::Rect& clip, const UColor& colour);
    void drawMarker(UDrawPort& port, const Veltraxon::Rect& clip);

    // ----- Flags and owner -----
    bool hasFlag(uint32 bit) const { return (flags & bit) != 0; }
    void setFlag(uint32 bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }
    PTimeView* getOwnerView() const;
    // A PStoredRangeSelection of this one under the owner's "StoredSelection".
    void store();

    // ----- Notification -----
    void changed(int32 message) override;
    using CmObject::changed;
    // "Idle" moves the locators when the cycle follows the selection.
    bool notify(FMessage& message) override;

    // Listeners hear update(selection, 1) of every change; not held.
    static void addListener(PRangeSelection* selection, CmObject* listener);
    static void removeListener(PRangeSelection* selection, CmObject* listener);

    static const UColor& getObjectColor();
    static void setObjectColor(const UColor& colour);
    static const UColor& getBackColor();
    static void setBackColor(const UColor& colour);
    static const UColor& getThirdColor();
    static void setThirdColor(const UColor& colour);
    static bool isCycleFollowing();
    static void setCycleFollowing(bool on);
    static void registerPreferences();

private:
    // The converted mode's offset in the domain; false outside the mode or
    // without one.
    bool getDisplayOffset(const TTimeDomain& domain, double& offset) const;
    void updateState();
    bool shownRect(URect& rect) const;
    void fillRows(UDrawPort& port, const Veltraxon::Rect& clip, int32 left, int32 right);

    TTime start;
    TTime end;
    UScale* rowScale = nullptr;
    CmBitSet rows;
    CmArray objects;
};

class PStoredRangeSelection : public CmObject
{
    CM_DECLARE_CLASS(PStoredRangeSelection, CmObject)

    PStoredRangeSelection() = default;
    explicit PStoredRangeSelection(const PRangeSelection& selection);
    PStoredRangeSelection(const PStoredRangeSelection& other) = default;

    TTime start;
    TTime end;
    CmBitSet rows;
    bool fullVertical = false;
};
