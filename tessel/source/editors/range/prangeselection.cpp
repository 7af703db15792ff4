/*
 * Turns times, pixels and row numbers into one selection and tells the rest of the program when it
 * moves. A setter that announces its change writes the two times, lets updateState derive the
 * range state from them and ends in changed(), which drops the collected objects before it tells
 * listeners and dependents. changed() may also enter the selection as an idle client; the Idle
 * message then arrives in notify, which passes the times to the transport. Pixel conversion needs
 * a time view as owner, and row positions need the row scale. The listener pairs, the three
 * colours and the cycle switch are shared by all selections.
 */
#include "editors/range/prangeselection.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/views/uscale.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

CM_IMPLEMENT_CLASS(PRangeSelection, GSelection, 1);
CM_IMPLEMENT_CLASS(PStoredRangeSelection, CmObject, 1);

namespace
{

// changed() reads this at each change, and registerPreferences hands its address to the preference
// value, so it has to live as long as the program.
bool gRangeCycleFollows = false;

UColor& rangeObjectColour()
{
    // Each level from 0 to 255 is scaled to a 16-bit channel, so 88 becomes 22528. As a local
    // static the colour is built on first use, whichever code asks first.
    static UColor colour(uint16(88 * 256), uint16(125 * 256), uint16(144 * 256));
    return colour;
}

UColor& rangeBackColour()
{
    static UColor colour(uint16(157 * 256), uint16(184 * 256), uint16(210 * 256));
    return colour;
}

UColor& rangeThirdColour()
{
    static UColor colour(uint16(70 * 256), uint16(100 * 256), uint16(114 * 256));
    return colour;
}

// The global pairs (selection, listener), in the order they were added.
std::vector<std::pair<PRangeSelection*, CmObject*>>& rangeListeners()
{
    // One selection may appear in several pairs, and the same pair may appear more than once.
    static std::vector<std::pair<PRangeSelection*, CmObject*>> pairs;
    return pairs;
}

FInitializer rangeSelectionPreferencesInitializer(&PRangeSelection::registerPreferences, "PRangeSelection");

// The constructor reads and store() writes under this key, so both must keep using the same one.
const char8* const kRangeStoredKey = "StoredSelection";

} // namespace

// ---------------------------------------------------------------------------
// Construction

PRangeSelection::PRangeSelection() : start(TTimeDomain(), 0.0), end(TTimeDomain(), 0.0), objects(0, 10) {}

PRangeSelection::PRangeSelection(PTimeView* owner, UScale* rowScale)
    : GSelection(owner), start(TTimeDomain(), 0.0), end(TTimeDomain(), 0.0), rowScale(rowScale),
      objects(0, 200)
{
    if (!owner) return;
    CmObject* stored = owner->getAttributes().getObject(kRangeStoredKey, "PStoredRangeSelection");
    // restore() is silent, so nobody is notified while the selection is still being constructed.
    if (stored) restore(*static_cast<PStoredRangeSelection*>(stored));
}

PRangeSelection::PRangeSelection(const PRangeSelection& other)
    : GSelection(other), start(other.start), end(other.end), rowScale(other.rowScale), rows(other.rows),
      objects(0, 10)
{
    // The collected objects are not copied, so the valid bit must not be either. The idle
    // registration belongs to the other selection; with the pending bit copied, changed() would
    // never register this one.
    flags = other.flags & ~(kObjectsValid | kCycleUpdatePending);
}

PRangeSelection::~PRangeSelection()
{
    // The idle list must be left before the object goes, or the next Idle message would reach a
    // destroyed selection.
    if (hasFlag(kCycleUpdatePending)) UController::instance().removeIdleClient(this);
    auto& pairs = rangeListeners();
    // The pairs hold plain pointers, so all entries for this selection go with it; a later object
    // at the same address would otherwise inherit its listeners.
    pairs.erase(
        std::remove_if(pairs.begin(), pairs.end(), [this](const auto& pair) { return pair.first == this; }),
        pairs.end());
}

// Takes copies of the times and rows, and of the flags only the full vertical one. The range state
// is not kept, since restore() derives it again.
PStoredRangeSelection::PStoredRangeSelection(const PRangeSelection& selection)
    : start(selection.getStart()), end(selection.getEnd()), rows(selection.getRows()),
      fullVertical(selection.hasFlag(PRangeSelection::kFullVertical))
{
}

// ---------------------------------------------------------------------------
// Container and selection

int32 PRangeSelection::count() const
{
    // Outside the object mode the answer is 0 even while size() reports a span.
    if (!hasFlag(kObjectMode)) return 0;
    // Collecting on demand fills the cached array, which is why a const method has to cast here.
    CmArray* found = const_cast<PRangeSelection*>(this)->getObjects();
    return found ? found->count() : 0;
}

int32 PRangeSelection::removeAllAndAnswer()
{
    const int32 previous = countField;
    if (previous == kEmpty) return previous;
    // The state is set directly because the times stay as they are: with 2.0 to 4.0 kept,
    // updateState would call the selection a span again.
    countField = kEmpty;
    rows.clearAll();
    changed(1);
    return previous;
}

CmIterator* PRangeSelection::newIterator() const
{
    if (!hasFlag(kObjectMode)) return nullptr;
    CmArray* found = const_cast<PRangeSelection*>(this)->getObjects();
    // The iterator runs over the cached array, which the next change empties, so it should not be
    // kept across a change.
    return found ? found->newIterator() : nullptr;
}

bool PRangeSelection::getRange(double& startSeconds, double& endSeconds) const
{
    // The two results are left untouched for an empty selection, so the caller must check the
    // answer first.
    if (countField == kEmpty) return false;
    // The origin is added to copies; the kept times stay relative to the view.
    TTime from(start);
    TTime to(end);
    if (PTimeView* view = getOwnerView())
    {
        view->addTimeOrigin(from);
        view->addTimeOrigin(to);
    }
    startSeconds = from.seconds();
    endSeconds = to.seconds();
    return true;
}

void PRangeSelection::invalidateObjects()
{
    // Clearing the bit makes the next getObjects() collect again. The array itself stays in place,
    // so a pointer answered earlier now sees it empty.
    setFlag(kObjectsValid, false);
    objects.removeAll();
}

PTimeView* PRangeSelection::getOwnerView() const
{
    // The class is tested before the cast. A null owner or one of another class gives null, and
    // the pixel setters then return without a change.
    return owner && owner->isA("PTimeView") ? static_cast<PTimeView*>(owner) : nullptr;
}

// Leaves the offset alone when it answers false, so callers start it at 0.0 and test the result.
bool PRangeSelection::getDisplayOffset(const TTimeDomain& domain, double& offset) const
{
    if (!hasFlag(kConverted)) return false;
    PTimeView* view = getOwnerView();
    GEditUnitController* unit = view ? view->getUnitController() : nullptr;
    if (!unit || !unit->isA("PEditUnitController")) return false;
    TTime contentStart(domain, 0.0);
    if (!static_cast<PEditUnitController*>(unit)->getContentStart(contentStart)) return false;
    offset = contentStart.convertTo(domain);
    return true;
}

TTime PRangeSelection::toDisplayTime(const TTime& time) const
{
    TTime shown(time);
    double offset = 0.0;
    // With content starting at 8.0, a kept 2.0 is shown as 10.0; fromDisplayTime subtracts the
    // same 8.0 to get back to 2.0.
    if (getDisplayOffset(time.domain, offset)) shown.value += offset;
    return shown;
}

TTime PRangeSelection::fromDisplayTime(const TTime& time) const
{
    TTime kept(time);
    double offset = 0.0;
    if (getDisplayOffset(time.domain, offset)) kept.value -= offset;
    return kept;
}

void PRangeSelection::updateState()
{
    // The raw values decide: 0.0 to 0.0 is empty, 3.0 to 3.0 a position and 0.0 to 1.5 a span. A
    // single position at 0.0 therefore cannot be represented.
    if (start.value == 0.0 && end.value == 0.0)
        countField = kEmpty;
    else
        countField = end == start ? kPosition : kSpan;
}

// ---------------------------------------------------------------------------
// Times

void PRangeSelection::setRange(const TTime& t1, const TTime& t2)
{
    const bool ordered = t1 <= t2;
    start.setTime(ordered ? t1 : t2);
    end.setTime(ordered ? t2 : t1);
    // The limit comes before updateState because it can change the state: -2.0 to 3.0 becomes the
    // span 0.0 to 3.0, while -2.0 to 0.0 becomes empty.
    if (start.value < 0.0) start.value = 0.0;
    updateState();
    changed(1);
}

void PRangeSelection::setStart(const TTime& time)
{
    start.setTime(time);
    if (start.value < 0.0) start.value = 0.0;
    // A start moved past the end takes the end along: 1.0 to 4.0 with a new start of 6.0 becomes
    // the position 6.0.
    if (start > end) end.setTime(start);
    updateState();
    changed(1);
}

void PRangeSelection::setEnd(const TTime& time)
{
    end.setTime(time);
    // The mirror case of setStart: 3.0 to 8.0 with a new end of 1.0 collapses to the position 1.0.
    if (end < start) start.setTime(end);
    updateState();
    changed(1);
}

void PRangeSelection::extendTo(const TTime& t1, const TTime& t2)
{
    // An emptied selection still holds its old times, so they must be replaced here, not widened.
    if (countField == kEmpty)
    {
        start.setTime(t1);
        end.setTime(t2);
    }
    else
    {
        // Only ever widens: 2.0 to 4.0 extended by 3.0 to 6.0 becomes 2.0 to 6.0.
        if (t1 < start) start.setTime(t1);
        if (t2 > end) end.setTime(t2);
    }
    updateState();
    changed(1);
}

void PRangeSelection::setRangeAndRows(const TTime& t1, const TTime& t2, int32 firstRow, int32 lastRow)
{
    const bool ordered = t1 <= t2;
    start.setTime(ordered ? t1 : t2);
    end.setTime(ordered ? t2 : t1);
    updateState();
    // The silent form is used so that listeners hear one change, after both times and rows are in
    // place.
    selectRows(firstRow, lastRow);
    changed(1);
}

// Takes over times and rows only and announces the change; owner, row scale and flags stay this
// selection's own, unlike in assign().
void PRangeSelection::copyFrom(const PRangeSelection& other)
{
    start.setTime(other.start);
    end.setTime(other.end);
    rows = other.rows;
    updateState();
    changed(1);
}

void PRangeSelection::assign(const PRangeSelection& other)
{
    start = other.start;
    end = other.end;
    // Copied, not derived, so that a selection emptied with its times kept is still empty here.
    countField = other.countField;
    rows = other.rows;
    rowScale = other.rowScale;
    owner = other.owner;
    flags = other.flags & ~(kObjectsValid | kCycleUpdatePending);
    // A pending locator update of this selection stays registered.
    if (UController::instance().isIdleClient(this)) flags |= kCycleUpdatePending;
    objects.removeAll();
}

void PRangeSelection::restore(const PStoredRangeSelection& stored)
{
    start = stored.start;
    end = stored.end;
    rows = stored.rows;
    setFlag(kFullVertical, stored.fullVertical);
    updateState();
}

void PRangeSelection::setDomain(const TTimeDomain& domain)
{
    // Both ends move together, since getDomain() answers the start's domain for the whole
    // selection.
    start.setDomain(domain);
    end.setDomain(domain);
}

// ---------------------------------------------------------------------------
// Pixels

void PRangeSelection::setPixelRange(int32 x1, int32 x2)
{
    PTimeView* view = getOwnerView();
    if (!view) return;
    // Before the two are put in order, x1 is limited only at the left edge and x2 only at the
    // right. In a view 800 wide, -5 and 900 become 0 and 800.
    x1 = std::max(x1, 0);
    x2 = std::min(x2, view->getWidth());
    TTime t1(start.domain, 0.0);
    TTime t2(end.domain, 0.0);
    view->pixelToTime(std::min(x1, x2), t1);
    view->pixelToTime(std::max(x1, x2), t2);
    start.setTime(t1);
    end.setTime(t2);
    updateState();
    changed(1);
}

void PRangeSelection::setStartPixel(int32 x)
{
    PTimeView* view = getOwnerView();
    if (!view) return;
    TTime time(start.domain, 0.0);
    view->pixelToTime(std::max(x, 0), time);
    start.setTime(time);
    // As in setStart, the end follows a start that has passed it, so the order holds before the
    // state is derived.
    if (end < start) end.setTime(start);
    updateState();
    changed(1);
}

void PRangeSelection::setEndPixel(int32 x)
{
    PTimeView* view = getOwnerView();
    if (!view) return;
    TTime time(end.domain, 0.0);
    view->pixelToTime(std::min(x, view->getWidth()), time);
    end.setTime(time);
    if (start > end) start.setTime(end);
    updateState();
    changed(1);
}

void PRangeSelection::setFromRect(const Veltraxon::Rect& rect)
{
    // Rows are set first and silently; setPixelRange then sends the single notification for both.
    if (rowScale && !hasFlag(kFullVertical)) selectRows(rowAt(rect.top), rowAt(rect.bottom));
    setPixelRange(rect.left, rect.right);
}

bool PRangeSelection::getPixelRange(int32& x1, int32& x2) const
{
    if (countField == kEmpty) return false;
    x1 = getStartPixel();
    x2 = getEndPixel();
    return true;
}

int32 PRangeSelection::getStartPixel() const
{
    int32 x = 0;
    if (PTimeView* view = getOwnerView()) view->timeToPixel(start, x);
    return x;
}

int32 PRangeSelection::getEndPixel() const
{
    int32 x = 0;
    if (PTimeView* view = getOwnerView()) view->timeToPixel(end, x);
    return x;
}

int32 PRangeSelection::getTop() const
{
    if (!rowScale || hasFlag(kFullVertical)) return 0;
    int32 y = 0;
    // With no row selected getFirstRow() is -1, so the lookup falls back to row 0.
    rowScale->getRowPosition(std::max(getFirstRow(), 0), y);
    return y;
}

int32 PRangeSelection::getBottom() const
{
    if (!rowScale || hasFlag(kFullVertical))
    {
        PTimeView* view = getOwnerView();
        return view ? view->getHeight() : 0;
    }
    int32 y = 0;
    // The bottom edge is the top of the row after the last: rows 2 to 4 end where row 5 begins.
    // With no row selected this gives row 0, the same as getTop(), and so a height of zero.
    rowScale->getRowPosition(std::max(getLastRow(), -1) + 1, y);
    return y;
}

void PRangeSelection::getVerticalRange(int32& top, int32& bottom) const
{
    top = getTop();
    bottom = getBottom();
}

bool PRangeSelection::getRect(URect& rect) const
{
    int32 x1 = 0;
    int32 x2 = 0;
    if (!getPixelRange(x1, x2))
    {
        // The rectangle is reset as well, because shownRect goes on to use it without looking at
        // the answer.
        rect = URect();
        return false;
    }
    rect = URect(x1, getTop(), x2, getBottom());
    return true;
}

// ---------------------------------------------------------------------------
// Rows

void PRangeSelection::selectRows(int32 from, int32 to)
{
    rows.clearAll();
    // A negative first row is raised to 0, and a last row before the first is raised to it: -1 to
    // 3 selects rows 0 to 3, while 5 to 2 selects row 5 alone.
    const int32 first = std::max(from, 0);
    const int32 last = std::max(first, to);
    if (rows.size() < last + 1) rows.setSize(last + 1);
    for (int32 row = first; row <= last; ++row)
        rows.setBit(row);
}

bool PRangeSelection::selectRowsAndNotify(int32 from, int32 to)
{
    selectRows(from, to);
    changed(1);
    return true;
}

void PRangeSelection::addRow(int32 row)
{
    if (!rowScale || row < 0) return;
    const int32 last = rowScale->getRowCount() - 1;
    if (last < 0) return;
    // A row beyond the scale counts as the last one: with 10 rows, row 15 sets row 9.
    rows.setBit(std::min(row, last));
}

void PRangeSelection::removeRow(int32 row)
{
    if (row >= 0 && row < rows.size()) rows.clearBit(row);
}

int32 PRangeSelection::getFirstRow() const
{
    if (rowScale && hasFlag(kFullVertical)) return 0;
    const int32 first = rows.firstSet();
    return first < 0 ? -1 : first;
}

int32 PRangeSelection::getLastRow() const
{
    // A scale without rows gives -1 here, the same answer as for no selected row.
    if (rowScale && hasFlag(kFullVertical)) return rowScale->getRowCount() - 1;
    const int32 last = rows.lastSet();
    return last < 0 ? -1 : last;
}

void PRangeSelection::setFirstRow(int32 row)
{
    // Fills the whole stretch, so gaps between rows are lost. From rows 2 to 5, a first row of 3
    // leaves 3 to 5, and a first row of 7 leaves row 7 alone.
    selectRowsAndNotify(row, std::max(getLastRow(), row));
}

void PRangeSelection::setLastRow(int32 row)
{
    const int32 first = getFirstRow();
    // With nothing selected the row is selected alone. From rows 2 to 5, a last row of 1 gives
    // just row 1, because the first row moves down with it.
    selectRowsAndNotify(first < 0 ? row : std::min(first, row), row);
}

void PRangeSelection::getSelectedRowSpan(int32& first, int32& last) const
{
    // Reads the row set itself and ignores the full vertical flag, which getFirstRow and
    // getLastRow put first when there is a row scale.
    first = rows.firstSet();
    last = rows.lastSet();
    if (first < 0) first = -1;
    if (last < 0) last = -1;
}

bool PRangeSelection::isRowSelected(int32 row) const
{
    if (hasFlag(kFullVertical)) return true;
    return row >= 0 && row < rows.size() && rows.getBit(row);
}

bool PRangeSelection::isRowSelectedAt(int32 y) const
{
    if (!rowScale) return true;
    return isRowSelected(rowAt(y));
}

int32 PRangeSelection::getSelectedRowCount() const
{
    if (hasFlag(kFullVertical)) return rowScale ? rowScale->getRowCount() : 0;
    return rows.countSet();
}

bool PRangeSelection::isContiguous() const
{
    if (hasFlag(kFullVertical)) return true;
    const int32 first = rows.firstSet();
    const int32 last = rows.lastSet();
    // No row and a single row both count as contiguous. Rows 2, 3 and 5 do not, since row 4 is
    // clear.
    if (first < 0 || first == last) return true;
    for (int32 row = first; row <= last; ++row)
        if (!rows.getBit(row)) return false;
    return true;
}

int32 PRangeSelection::rowAt(int32 y) const
{
    int32 row = 0;
    if (rowScale) rowScale->getRowAt(y, row);
    return row;
}

void PRangeSelection::getRowBounds(int32 row, int32& top, int32& bottom) const
{
    top = 0;
    bottom = 0;
    if (!rowScale) return;
    rowScale->getRowPosition(row, top);
    // A row ends where the next one starts, so neighbouring rows share an edge.
    rowScale->getRowPosition(row + 1, bottom);
}

bool PRangeSelection::moveRows(int32 delta, bool keepInside)
{
    if (delta == 0) return true;
    int32 n = rowScale ? rowScale->getRowCount() : rows.size();
    if (keepInside)
    {
        if (n < 2) return false;
        // A selected row at the edge refuses the whole move, leaving the rows unchanged and the
        // listeners silent.
        if (delta < 0 && isRowSelected(0)) return false;
        if (delta > 0 && isRowSelected(n - 1)) return false;
    }
    else
    {
        // The set grows to make room: 5 rows moved by 2 need 7 bits, so that row 4 can land on 6.
        // Moving towards zero still drops rows whose target is negative.
        n += std::abs(delta);
    }
    // The result goes into a second set because source and target rows overlap; shifted in place,
    // a bit just set could be read again as a source.
    CmBitSet moved(n);
    for (int32 row = 0; row < n; ++row)
    {
        const int32 target = row + delta;
        if (target >= 0 && target < n && isRowSelected(row)) moved.setBit(target);
    }
    rows = moved;
    changed(1);
    return true;
}

// ---------------------------------------------------------------------------
// Objects

void PRangeSelection::setObjectMode(bool on)
{
    if (on == hasFlag(kObjectMode)) return;
    // Objects collected under the previous mode must not survive the switch.
    invalidateObjects();
    setFlag(kObjectMode, on);
}

CmArray* PRangeSelection::getObjects()
{
    if (!hasFlag(kObjectMode)) return nullptr;
    if (!hasFlag(kObjectsValid))
    {
        objects.removeAll();
        if (countField != kEmpty)
            if (PTimeView* view = getOwnerView()) view->collectObjectsInRange(*this, objects);
        // Set even when nothing was found or there is no view, so an empty result is not collected
        // again until the next change.
        setFlag(kObjectsValid, true);
    }
    return &objects;
}

// ---------------------------------------------------------------------------
// Drawing

bool PRangeSelection::shownRect(URect& rect) const
{
    getRect(rect);
    // A position has no width and would never be redrawn, so it gets one pixel: 120 to 120 becomes
    // 120 to 121.
    if (rect.right == rect.left) rect.right = rect.left + 1;
    return countField != kEmpty;
}

void PRangeSelection::show(UView* viewer)
{
    // Set before the redraw is requested, because drawArea paints nothing without it.
    setFlag(kShown, true);
    URect rect;
    shownRect(rect);
    if (PTimeView* view = getOwnerView()) view->setRangeRect(rect);
    if (!viewer) return;
    URect visible;
    viewer->getVisibleRect(visible);
    if (rect.bound(visible)) viewer->redrawRect(rect);
}

void PRangeSelection::hide(UView* viewer)
{
    // Cleared before the redraw is requested, so that the repaint leaves the area out.
    setFlag(kShown, false);
    URect rect;
    shownRect(rect);
    if (!viewer) return;
    URect visible;
    viewer->getVisibleRect(visible);
    if (rect.bound(visible)) viewer->redrawRect(rect);
}

void PRangeSelection::fillRows(UDrawPort& port, const Veltraxon::Rect& clip, int32 left, int32 right)
{
    const int32 last = getLastRow();
    // With no row selected the loop would run from 0 to -1, so nothing is filled.
    for (int32 row = std::max(getFirstRow(), 0); row <= last; ++row)
    {
        if (!isRowSelected(row)) continue;
        int32 top = 0;
        int32 bottom = 0;
        getRowBounds(row, top, bottom);
        Veltraxon::Rect band(left, top, right, bottom);
        if (band.bound(clip)) port.fillRect(band);
    }
}

void PRangeSelection::drawArea(UDrawPort& port, const Veltraxon::Rect& clip, const UColor& colour)
{
    if (!hasFlag(kShown) || countField == kEmpty) return;
    int32 x1 = getStartPixel();
    int32 x2 = getEndPixel();
    if (x2 == x1) x2 = x1 + 1;
    // Without a row scale, or with full vertical, the area takes the height of the clip; otherwise
    // the selected rows decide it below.
    URect rect(x1, clip.top, x2, clip.bottom);
    if (rowScale && !hasFlag(kFullVertical))
    {
        rect.top = getTop();
        rect.bottom = getBottom();
    }
    // The view gets the rectangle before clipping, so it knows the whole area and not just the
    // part being painted.
    if (PTimeView* view = getOwnerView()) view->setRangeRect(rect);
    Veltraxon::Rect clipped(rect);
    if (!clipped.bound(clip)) return;
    port.setBrush(UBrush(colour));
    // One fill is enough without gaps. Otherwise the rows are filled one by one, so that
    // unselected rows between them stay unpainted.
    if (isContiguous() || !rowScale)
        port.fillRect(clipped);
    else
        fillRows(port, clip, x1, x2);
}

void PRangeSelection::drawMarker(UDrawPort& port, const Veltraxon::Rect& clip)
{
    // Neither the shown flag nor the range state is tested here, unlike in drawArea, so the caller
    // decides when a marker is due.
    const int32 x = getStartPixel();
    int32 top = clip.top;
    int32 bottom = clip.bottom;
    if (rowScale && !hasFlag(kFullVertical))
    {
        top = getTop();
        bottom = getBottom();
    }
    // The marker is four pixels wide around the start: for x = 100 it covers 99 to 103, the object
    // colour on 99 to 101 and the back colour on 101 to 103.
    Veltraxon::Rect whole(x - 1, top, x + 3, bottom);
    if (!whole.bound(clip)) return;
    const bool byRow = rowScale && !isContiguous();
    const UColor* colours[] = {&rangeObjectColour(), &rangeBackColour()};
    for (int32 half = 0; half < 2; ++half)
    {
        const int32 left = x - 1 + 2 * half;
        port.setBrush(UBrush(*colours[half]));
        if (byRow)
        {
            fillRows(port, clip, left, left + 2);
            continue;
        }
        Veltraxon::Rect band(left, top, left + 2, bottom);
        if (band.bound(clip)) port.fillRect(band);
    }
}

// ---------------------------------------------------------------------------
// Store

void PRangeSelection::store()
{
    PTimeView* view = getOwnerView();
    if (!view) return;
    // The stored object is a snapshot; later changes reach it only when store() runs again.
    view->getAttributes().setObject(kRangeStoredKey, new PStoredRangeSelection(*this), 1);
}

// ---------------------------------------------------------------------------
// Notification

void PRangeSelection::changed(int32 message)
{
    // Comes before the notifications, so a listener that asks for the objects gets them for the
    // new span.
    invalidateObjects();
    // A quiet step silences only these listeners; dependents and the locator update are still
    // served below.
    if (!hasFlag(kQuietStep))
    {
        // A listener may remove itself while it hears the change.
        const auto pairs = rangeListeners();
        for (const auto& [selection, listener] : pairs)
            if (selection == this) listener->update(this, 1);
    }
    if (isNotifying()) GSelection::changed(message);
    // The pending bit allows one registration at a time, so many changes during a drag lead to one
    // locator move at the next idle pass.
    if (hasFlag(kCycleUpdatePending) || !gRangeCycleFollows) return;
    PTimeView* view = getOwnerView();
    PTimeEditController* controller = view ? view->getTimeEditController() : nullptr;
    if (!controller || (controller->getStateFlags() & PTimeEditController::kNoTransport) != 0) return;
    UController::instance().addIdleClient(this);
    setFlag(kCycleUpdatePending, true);
}

bool PRangeSelection::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return GSelection::notify(message);
    if (hasFlag(kCycleUpdatePending))
    {
        // The times are read now, not when the update was requested, so the locators get the
        // latest span.
        TTime left(start);
        TTime right(end);
        if (PTimeView* view = getOwnerView())
        {
            view->addTimeOrigin(left);
            view->addTimeOrigin(right);
        }
        if (TransportDevice* device = TransportDevice::getInstance()) device->setLocators(left, right, false);
        // Cleared only after setLocators: a changed() running inside that call still finds the bit
        // set and does not register a second time.
        setFlag(kCycleUpdatePending, false);
        UController::instance().removeIdleClient(this);
    }
    return true;
}

void PRangeSelection::addListener(PRangeSelection* selection, CmObject* listener)
{
    // Duplicates are not filtered, so a pair added twice hears each change twice.
    if (selection && listener) rangeListeners().emplace_back(selection, listener);
}

void PRangeSelection::removeListener(PRangeSelection* selection, CmObject* listener)
{
    auto& pairs = rangeListeners();
    auto found = std::find(pairs.begin(), pairs.end(), std::make_pair(selection, listener));
    // Removes the first match only; a pair added twice has to be removed twice.
    if (found != pairs.end()) pairs.erase(found);
}

// ---------------------------------------------------------------------------
// Colours and preference

const UColor& PRangeSelection::getObjectColor()
{
    return rangeObjectColour();
}

void PRangeSelection::setObjectColor(const UColor& colour)
{
    // Overwrites the shared colour in place, so references answered earlier show the new one. No
    // redraw is requested here.
    rangeObjectColour() = colour;
}

const UColor& PRangeSelection::getBackColor()
{
    return rangeBackColour();
}

void PRangeSelection::setBackColor(const UColor& colour)
{
    rangeBackColour() = colour;
}

const UColor& PRangeSelection::getThirdColor()
{
    return rangeThirdColour();
}

void PRangeSelection::setThirdColor(const UColor& colour)
{
    rangeThirdColour() = colour;
}

bool PRangeSelection::isCycleFollowing()
{
    return gRangeCycleFollows;
}

void PRangeSelection::setCycleFollowing(bool on)
{
    // Takes effect at the next change. An update already pending is still carried out, because
    // notify does not look at this switch.
    gRangeCycleFollows = on;
}

void PRangeSelection::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Returns before anything is allocated; the switch then keeps its current value.
    if (!manager) return;
    auto* follow = new GPrefBoolValue(u"Cycle Follows Range Selection", &gRangeCycleFollows);
    // The location has to be known before load() can look the value up.
    follow->setDefaultsLocation("Edit", "CycleFollowsRangeSelection");
    follow->load();
    // The path is a list of names closed by a null pointer.
    const char16* editing[] = {u"Editing", nullptr};
    manager->addPreference(follow, editing);
}
