/*
 * Keeps one child view for each track list entry that can supply one, stacked by the list's height
 * scale, and routes the editor's work to these rows. Notices arrive in update(): a changed list
 * rebuilds entries and children together, a changed height scale lays the rows out again, and
 * document or time scale changes are passed down. Questions about points, events and selections go
 * to the track views in row coordinates, and rectangles come back shifted into this view's. Entry
 * index and child index are different numbers, because an entry without a view takes no row.
 */
#include "editors/tracklist/ptrackviewlist.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/strings/vstring.h"
#include "editors/automation/moverlaytimeview.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscale.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meventselection.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Destroyed notices of the list and the scales (CmObject's code 2).
constexpr int32 kDestroyedNotice = 2;

// The time scale's bit 5: a click in empty space moves the editor's cursor
// instead of locating the transport.
constexpr uint32 kTimeScaleKeepsTransport = 0x20;

bool listHolds(PTrackList* list, PTrackListEntry* entry)
{
    for (int32 i = 0; i < list->count(); ++i)
        if (list->entryAt(i) == entry) return true;
    return false;
}

// A row is a track view, or an overlay whose front view (the track's or its
// lane's) answers for the row.
PTrackView* trackViewOf(UView* child)
{
    if (child && child->isA("MOverlayTimeView"))
        child = static_cast<MOverlayTimeView*>(child)->getFrontView();
    // Null also for a row that shows some other kind of editor, so callers test the result even
    // when the child itself exists.
    return child && child->isA("PTrackView") ? static_cast<PTrackView*>(child) : nullptr;
}

// With a row whose frame starts at left 0 and top 40, the point (10, 55) becomes (10, 15).
Veltraxon::Point toChild(const Veltraxon::Point& point, UView* child)
{
    const URect& f = child->getFrameRect();
    return Veltraxon::Point(point.x - f.left, point.y - f.top);
}

// Keeps the window's redraws for the end of a bulk change.
class WindowUpdateLock
{
public:
    // Locks can nest. An inner one finds the window already locked, leaves it so and skips the
    // update; only the lock that found it unlocked triggers the redraw. A view without a window
    // makes the whole object a no-op.
    explicit WindowUpdateLock(UView* view) : window(view->getWindow())
    {
        if (!window) return;
        wasLocked = window->isUpdateLocked();
        window->setUpdateLocked(true);
    }
    ~WindowUpdateLock()
    {
        if (!window) return;
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->updateNow(false);
    }
    // A copy would unlock the window a second time, and too early.
    WindowUpdateLock(const WindowUpdateLock&) = delete;
    WindowUpdateLock& operator=(const WindowUpdateLock&) = delete;

private:
    UWindow* window;
    bool wasLocked = false;
};

} // namespace

// Registers with everything whose notices update() handles: the list, its root, the two cycle
// locators and the content zoom. The destructor has to undo each of these. No rows are made here;
// they come with insertEntry() or trackListChanged().
PTrackViewList::PTrackViewList(const Veltraxon::Rect& frame, PTrackList* list)
    : MTimeView(frame, nullptr), trackList(list)
{
    if (trackList)
    {
        // This reference keeps the list alive until the destructor releases it, so trackList can
        // be used without a check for a list that has gone.
        trackList->retain();
        trackList->addDependent(this);
        setValueScale(trackList->getHeightScale());
        // The document's changes reach the rows through the area.
        if ((followedRoot = trackList->getRoot())) followedRoot->addDependent(this);
        if (followedRoot) followTempoTrack(followedRoot->getTempoTrackEvent());
    }
    setGridLevel(1);
    setAttachment(getAttachment() | kAttachBottom);
    setWantsFocus(true);
    setViewerFlag(1, true);
    setViewerFlag(8, true);
    if (TransportDevice* device = TransportDevice::getInstance())
    {
        leftLocator = &device->getCycleLeftValue();
        rightLocator = &device->getCycleRightValue();
        leftLocator->addDependent(this);
        rightLocator->addDependent(this);
    }
    // The reference from new belongs to this view and is given back in the destructor.
    contentZoom = new UScale(1.0, 1.0, 100.0);
    contentZoom->addDependent(this);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->addRecordListener(this);
}

// Leaves the notifying objects first, then takes the rows down, and releases the track list last,
// after its entries have been given back.
PTrackViewList::~PTrackViewList()
{
    releaseSynchronizer();
    if (leftLocator) leftLocator->removeDependent(this);
    if (rightLocator) rightLocator->removeDependent(this);
    contentZoom->removeDependent(this);
    contentZoom->releaseRef();
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeRecordListener(this);
    while (!entries.empty())
    {
        PTrackListEntry* entry = entries.back();
        // Has to run before pop_back: removeTrackView() does nothing once entries is empty, so the
        // last row would keep its view. The entry is released after that, as it is still needed to
        // find the view.
        removeTrackView(entry);
        entries.pop_back();
        entry->releaseRef();
    }
    if (followedRoot) followedRoot->removeDependent(this);
    followTempoTrack(nullptr);
    if (trackList)
    {
        trackList->removeDependent(this);
        trackList->releaseRef();
    }
}

int32 PTrackViewList::getTrackListNumber() const
{
    return trackList ? trackList->getNumber() : -1;
}

// ---------------------------------------------------------------------------
// Rows and track views

int32 PTrackViewList::getEntryCount() const
{
    return static_cast<int32>(entries.size());
}

// Takes a child index, not an entry index. Null when the row is out of range or is not a track
// view.
PTrackView* PTrackViewList::getTrackViewAt(int32 row) const
{
    return row >= 0 && row < countSubViews() ? trackViewOf(getSubView(row)) : nullptr;
}

// The height scale turns y into an index, and that index is then checked against the children,
// since the scale may answer for a position below the last row. On false, row is left as it was.
bool PTrackViewList::rowAt(int32 y, int32& row) const
{
    UScale* scale = getValueScale();
    if (!scale || countSubViews() == 0 || y < 0) return false;
    int32 index = -1;
    scale->getIndex(y, index);
    if (index < 0 || index >= countSubViews()) return false;
    row = index;
    return true;
}

// Also called with the row after the last one, because rowTop(row + 1) serves as the bottom edge
// of a row. Without a scale the answer is 0.
int32 PTrackViewList::rowTop(int32 row) const
{
    int32 y = 0;
    if (UScale* scale = getValueScale()) scale->getPosition(row, y);
    return y;
}

// Returns the direct child under the point, which may be an overlay, while trackView receives the
// track view inside it or null. On a miss nothing is written, so callers set their variables
// beforehand; onDragOver() relies on its row staying -1.
UView* PTrackViewList::hitTrackView(const Veltraxon::Point& point, PTrackView** trackView, int32* row) const
{
    int32 found = -1;
    if (!rowAt(point.y, found)) return nullptr;
    UView* child = getSubView(found);
    if (trackView) *trackView = trackViewOf(child);
    if (row) *row = found;
    return child;
}

// Walks up the parents until it meets the direct child of this area. For a track view inside an
// overlay that is the overlay, whose frame is the one that counts for the row's position.
UView* PTrackViewList::getRowView(PTrackView* trackView) const
{
    for (UView* view = trackView; view; view = view->getParent())
        if (view->getParent() == this) return view;
    return nullptr;
}

URect PTrackViewList::getRowFrame(PTrackView* trackView) const
{
    UView* child = getRowView(trackView);
    return child ? child->getFrameRect() : URect();
}

// Goes by the track view's first context; null if that context has no track or its track is not an
// MTrackEvent.
MTrackEvent* PTrackViewList::getTrackOf(PTrackView* trackView) const
{
    if (!trackView) return nullptr;
    MContext* context = trackView->getFirstContext();
    MEvent* track = context ? context->getTrack() : nullptr;
    return track && track->isA("MTrackEvent") ? static_cast<MTrackEvent*>(track) : nullptr;
}

// The row the entry's view takes: the entries before it that have a view.
int32 PTrackViewList::rowOfEntry(PTrackListEntry* entry) const
{
    int32 row = 0;
    for (PTrackListEntry* candidate : entries)
    {
        // With entries A, B and C where B has no view, C gets row 1 although its entry index is 2.
        // An entry that has no view yet gets the row it will take, which is what createTrackView()
        // needs.
        if (candidate == entry) break;
        for (UView* child : subViews())
            if (candidate->hasView(child))
            {
                ++row;
                break;
            }
    }
    return row;
}

// The way back from a child index to an entry index. In the example of A, B and C with no view for
// B, row 1 gives 2.
int32 PTrackViewList::entryIndexOfRow(int32 row) const
{
    UView* child = row >= 0 && row < countSubViews() ? getSubView(row) : nullptr;
    if (!child) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->hasView(child)) return static_cast<int32>(i);
    return -1;
}

// Finds the event's context first, then the row that shows the context's track. True means the
// context was found; row can still be -1 when no track view shows that track. Each output may be
// null if the caller does not want it.
bool PTrackViewList::findTrackViewOfEvent(MEvent* event, MTrackEvent** track, int32* row,
                                          MContext** context) const
{
    MContext* found = contextOfEvent(event);
    if (!found) return false;
    MEvent* event0 = found->getTrack();
    auto* owner = event0 && event0->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event0) : nullptr;
    if (context) *context = found;
    if (track) *track = owner;
    if (row)
    {
        *row = -1;
        for (int32 i = 0; i < countSubViews(); ++i)
            if (PTrackView* view = trackViewOf(getSubView(i)); view && getTrackOf(view) == owner)
            {
                *row = i;
                break;
            }
    }
    return true;
}

// A context without a row leaves found at -1, for which getTrackViewAt() answers null, so callers
// test the view and not the row.
PTrackView* PTrackViewList::getTrackViewOfEvent(MEvent* event, MContext** context, int32* row) const
{
    int32 found = -1;
    if (!findTrackViewOfEvent(event, nullptr, &found, context)) return nullptr;
    if (row) *row = found;
    return getTrackViewAt(found);
}

// Goes through the entries rather than the contexts, so the track is found by its entry even if
// the row's first context belongs to something else.
PTrackView* PTrackViewList::getTrackViewOfTrack(MTrackEvent* track) const
{
    if (!track) return nullptr;
    for (PTrackListEntry* entry : entries)
        if (entry->getTrack() == track)
            for (UView* child : subViews())
                if (entry->hasView(child)) return trackViewOf(child);
    return nullptr;
}

// The number returned is the index in entries, not the child index that getTrackViewAt() takes.
// The two differ as soon as an earlier entry has no view.
int32 PTrackViewList::getRowOfTrackView(PTrackView* trackView) const
{
    if (!trackView) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->hasView(getRowView(trackView))) return static_cast<int32>(i);
    return -1;
}

MTrackEvent* PTrackViewList::getTrackAt(const Veltraxon::Point& point) const
{
    PTrackView* view = nullptr;
    hitTrackView(point, &view);
    return getTrackOf(view);
}

// Spans the full width of the area and takes top and bottom from the height scale, not from the
// child's frame.
bool PTrackViewList::getTrackRect(MTrackEvent* track, URect& rect) const
{
    PTrackView* view = getTrackViewOfTrack(track);
    if (!view) return false;
    UView* child = getRowView(view);
    for (int32 row = 0; row < countSubViews(); ++row)
        if (getSubView(row) == child)
        {
            rect = URect(0, rowTop(row), getWidth(), rowTop(row + 1));
            return true;
        }
    return false;
}

// Replaces y by the top of the lane under it. With a row at 40 whose second lane starts 30 pixels
// down, y = 85 gives local 45, the walk stops at 30 and y becomes 70. On false, y is unchanged.
bool PTrackViewList::snapToLane(int32& y) const
{
    PTrackView* view = nullptr;
    UView* child = hitTrackView(Veltraxon::Point(0, y), &view);
    if (!child || !view || view->isSingleLane()) return false;
    const int32 local = y - child->getFrameRect().top;
    const int32 lane = view->laneAt(local);
    if (lane < 0) return false;
    // A track view with lanes gives its lane's top through laneAt of the
    // lane's first pixel; walk up to it.
    int32 top = local;
    while (top > 0 && view->laneAt(top - 1) == lane)
        --top;
    y = top + child->getFrameRect().top;
    return true;
}

// Passes each event of the shown contexts to the visitor until it returns false, which ends the
// whole walk and makes the result false.
bool PTrackViewList::forEachEvent(EventVisitor visitor, void* data) const
{
    // Several contexts can share one content node. Remembering the nodes visits such events once,
    // with the first context that led to them.
    std::vector<MDataNode*> visited;
    for (UView* child : subViews())
    {
        PTrackView* view = trackViewOf(child);
        if (!view) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            MAccessor* accessor = node->createAccessor(MAccessor::kRead);
            if (!accessor) continue;
            bool go = true;
            while (MEvent* event = accessor->next())
                if (!(go = visitor(event, context, data))) break;
            // Released before the early return below, so a visitor that stops the walk does not
            // leave the accessor behind.
            accessor->release();
            if (!go) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Keeping the track views in step with the list

void PTrackViewList::insertEntry(PTrackListEntry* entry, int32 index)
{
    if (!entry) return;
    // The reference that entries holds; removeEntry(), the destructor and the reordering in
    // trackListChanged() give it back.
    entry->retain();
    if (index >= 0 && index < getEntryCount())
        entries.insert(entries.begin() + index, entry);
    else
        entries.push_back(entry);
    // Comes after the insertion because rowOfEntry() counts the entries standing before this one.
    createTrackView(entry);
}

// Makes the entry's view and puts it at its row. An entry that supplies no view stays in entries
// without a row. The time scale is set before the view becomes a child.
void PTrackViewList::createTrackView(PTrackListEntry* entry)
{
    // Computed before the entry is told of its new view. The row is then the number of viewed
    // entries before it, and at that moment the new child has not been added.
    const int32 row = rowOfEntry(entry);
    UView* view = entry ? entry->getEditUnitView() : nullptr;
    if (!view) return;
    auto* trackView = dynamic_cast<MTimeView*>(view);
    if (trackView) trackView->setTimeScale(getTimeScale());
    entry->addView(view);
    WindowUpdateLock lock(this);
    // The reference getEditUnitView gave is the child list's.
    addView(view);
    URect f = view->getFrameRect();
    f.top = rowTop(row);
    f.bottom = rowTop(row + 1);
    f.left = 0;
    f.right = getWidth();
    setChildFrame(view, f, true);
    // addView() appends, so a view that belongs further up is taken out and inserted at its row.
    // The extra retain keeps it alive between the two calls.
    if (row + 1 < countSubViews())
    {
        view->retain();
        removeView(view);
        insertView(row, view);
        view->releaseRef();
    }
    // An editor inside the row (no time view of its own) shows the area's
    // time scale through its edit unit.
    if (!trackView)
        if (auto* unit = entry->getEditUnit()) unit->setTimeScale(getTimeScale());
    if (auto* unit = entry->getEditUnit()) unit->activate(true);
}

// Takes the view away but leaves the entry in entries, so trackListChanged() can follow it with
// createTrackView() and get the same row again.
void PTrackViewList::removeTrackView(PTrackListEntry* entry)
{
    if (entries.empty() || !entry) return;
    UView* found = nullptr;
    for (UView* child : subViews())
        if (entry->hasView(child)) found = child;
    if (!found) return;
    // hoverChild is a plain pointer; if it stayed, the next mouse move would send onMouseLeave to
    // the removed view.
    if (hoverChild == found) clearHover();
    entry->removeView(found);
    removeView(found);
    // removeView() hands the child list's reference back, and this gives it up.
    found->releaseRef();
    // The cache may point to the view just removed, so contextOfEvent() has to search afresh.
    contextCacheView = nullptr;
}

// Deactivates the edit unit, then removes the view, then drops the entry. The entry's reference
// goes last because both earlier steps still use it.
void PTrackViewList::removeEntry(PTrackListEntry* entry)
{
    auto at = std::find(entries.begin(), entries.end(), entry);
    if (at == entries.end()) return;
    if (countSubViews() > 0)
    {
        if (auto* unit = entry->getEditUnit()) unit->activate(false);
        removeTrackView(entry);
    }
    entries.erase(at);
    entry->releaseRef();
}

// Brings entries and children in line with the track list in four passes: drop entries the list no
// longer holds, insert new ones at their list index, rebuild views whose edit state changed, then
// restore the list's order. Layout and selection follow once the rows are final.
void PTrackViewList::trackListChanged()
{
    WindowUpdateLock lock(this);
    // Holds this view until the releaseRef() at the end, so that nothing set off by the rebuild
    // can destroy it halfway.
    retain();
    const int32 before = getEntryCount();
    // Runs backwards because removeEntry() erases from the vector; the indexes still to come do
    // not move.
    for (int32 i = getEntryCount() - 1; i >= 0; --i)
        if (!listHolds(trackList, entries[size_t(i)])) removeEntry(entries[size_t(i)]);
    contextCacheView = nullptr;
    for (int32 i = 0; i < trackList->count(); ++i)
    {
        PTrackListEntry* entry = trackList->entryAt(i);
        if (std::find(entries.begin(), entries.end(), entry) == entries.end()) insertEntry(entry, i);
    }
    // Loops over a copy, so that entries may change while views are being made.
    for (PTrackListEntry* entry : std::vector<PTrackListEntry*>(entries))
        if (entry->getFlags() & PTrackListEntry::kEditStateChanged)
        {
            removeTrackView(entry);
            createTrackView(entry);
        }
    // Skipped when there were no entries before, as the insertions above then followed the list's
    // order already.
    if (countSubViews() > 0 && before > 0)
    {
        // Children back into the list's order.
        std::vector<UView*> ordered(size_t(trackList->count()), nullptr);
        // Slot i receives the view of list entry i. If the list went from A, B, C to C, A, B, the
        // slots hold the views of C, A and B; an entry without a view leaves its slot null.
        for (UView* child : subViews())
            for (int32 i = 0; i < trackList->count(); ++i)
                if (trackList->entryAt(i)->hasView(child)) ordered[size_t(i)] = child;
        for (UView* child : ordered)
            if (child) removeView(child); // the reference comes back to us
        for (PTrackListEntry* entry : entries)
            entry->releaseRef();
        entries.clear();
        for (int32 i = 0; i < trackList->count(); ++i)
        {
            // Passes the reference that removeView() returned back to the child list, so no
            // release is needed here.
            if (ordered[size_t(i)]) addView(ordered[size_t(i)]);
            PTrackListEntry* entry = trackList->entryAt(i);
            entry->retain();
            entries.push_back(entry);
        }
    }
    layoutRows();
    if (auto* events = dynamic_cast<MEventSelection*>(peekSelection())) events->invalidate();
    // Tells the rows about the current selection again, since rows made above have not heard of
    // it. A range selection is left out because it is handled by the base class and not by the
    // rows.
    if (GSelection* selection = peekSelection(); selection && !selection->isA("PRangeSelection"))
        selectionChanged(selection);
    setViewerFlag(kSelectionDisplayDirty, true);
    clearHover();
    releaseRef();
}

// Stacks the children without gaps, each starting at the bottom of the one before. If the scale
// puts rows 1 and 2 at 40 and 100, the first two frames run from 0 to 40 and from 40 to 100. Rows
// already in place are neither resized nor redrawn.
void PTrackViewList::layoutRows()
{
    int32 previousBottom = 0;
    int32 counter = 1;
    for (UView* child : subViews())
    {
        const int32 bottom = rowTop(counter++);
        URect f = child->getFrameRect();
        if (f.top != previousBottom || f.bottom != bottom)
        {
            f.top = previousBottom;
            f.bottom = bottom;
            setChildFrame(child, f, true);
            child->invalidate();
        }
        previousBottom = bottom;
    }
    WindowUpdateLock lock(this);
    fitHeight();
}

// Bottom of the last row plus one cell of the height scale, but no less than the scroll view's
// height. A last row ending at 300 with a cell of 20 gives 320, or 500 in a scroll view 500 high.
// A secondary list and an empty one get no extra cell.
int32 PTrackViewList::getContentHeight() const
{
    int32 h = 0;
    if (UView* last = getLastSubView()) h = last->getFrameRect().bottom;
    if (UScale* scale = getValueScale();
        scale && h > 0 && !(trackList && (trackList->getFlags() & PTrackList::kSecondary)))
        h += scale->getCellSize();
    if (UView* scroll = findScrollView(); scroll && h < scroll->getHeight()) h = scroll->getHeight();
    return h;
}

void PTrackViewList::fitHeight()
{
    URect f = getFrameRect();
    f.bottom = f.top + getContentHeight();
    // Goes through the parent when there is one, so the parent takes part in the change of its
    // child's frame.
    if (parent)
        parent->setChildFrame(this, f, true);
    else
        setFrameRect(f, true);
}

bool PTrackViewList::onSize(const Veltraxon::Rect& oldContent)
{
    const bool follows = (getAttachment() & kAttachBottom) != 0;
    if (follows && getContentHeight() != getHeight())
    {
        // fitHeight() changes this view's size and can lead back into onSize(). With the bottom
        // attachment off, that inner call skips this branch, so the two do not call each other
        // endlessly.
        setAttachment(getAttachment() & ~kAttachBottom);
        fitHeight();
        setAttachment(getAttachment() | kAttachBottom);
    }
    return MTimeView::onSize(oldContent);
}

// An index of -1 just clears the selection. Any other index adds its entry, after clearing the
// others if exclusive is set.
void PTrackViewList::selectTrackEntry(PTrackList* list, int32 index, bool exclusive)
{
    if (!list) return;
    if (index == -1 || exclusive) list->deselectAll();
    if (index >= 0)
        if (PTrackListEntry* entry = list->entryAt(index)) list->setEntrySelected(entry, true);
}

// Goes by the descriptor's class name through isA(), so an object of a derived class matches too.
bool PTrackViewList::matchesClass(CmObject* object, CmObject* descriptor)
{
    if (!object || !descriptor) return false;
    const char* name = descriptor->className();
    return name && object->isA(name);
}

// ---------------------------------------------------------------------------
// Notices

void PTrackViewList::update(CmObject* sender, int32 code)
{
    // Both selection calls come before the branches below, most of which return early.
    if (sender && sender == peekSelection() && code != kDestroyedNotice) broadcastSelectionChanged();
    followSelectionNotice(sender, code);
    if (sender && sender == followedTempo)
    {
        if (code == kDestroyedNotice)
            followedTempo = nullptr;
        else
            tempoTrackChanged();
        return;
    }
    // Tested before the sender branches, so that a destroyed sender is not treated as one that
    // merely changed.
    if (code == kDestroyedNotice)
    {
        if (sender && sender == followedRoot)
        {
            // Forgetting the root also keeps the destructor from calling removeDependent() on an
            // object that is gone. The tempo track was reached through the root and is let go with
            // it.
            followedRoot = nullptr;
            followTempoTrack(nullptr);
        }
        return MTimeView::update(sender, code);
    }
    if (sender && sender == trackList)
    {
        trackListChanged();
        return;
    }
    if (sender && sender == getValueScale())
    {
        layoutRows();
        return;
    }
    if (sender && (sender == leftLocator || sender == rightLocator))
    {
        updateLocatorSpan();
        return;
    }
    if (sender && sender == contentZoom)
    {
        invalidate();
        return;
    }
    if (sender && (sender == static_cast<CmObject*>(getTimeScale()) ||
                   sender == static_cast<CmObject*>(TGTransport::getGlobal())))
    {
        for (UView* child : subViews())
            child->update(sender, code);
        MTimeView::update(sender, code);
        return;
    }
    if (MRoot* root = followedRoot; sender && sender == root)
    {
        // A document change can move events between contexts, so the cached view is no longer a
        // reliable first guess.
        contextCacheView = nullptr;
        // The root may have a different tempo track event by now; following it again on each
        // notice keeps followedTempo current.
        followTempoTrack(root->getTempoTrackEvent());
        if (auto* events = dynamic_cast<MEventSelection*>(peekSelection())) events->invalidate();
        // Not while a live manipulation changes the document.
        if (!(root->getRootState() & MRoot::kRootBulkEdit)) setViewerFlag(kSelectionDisplayDirty, true);
        WindowUpdateLock lock(this);
        for (UView* child : subViews())
            child->update(sender, code);
        return;
    }
    MTimeView::update(sender, code);
}

// Redraws the area covered by the old and the new cycle span together. Locators at pixels 100 and
// 300 give 100 to 301; moving the left one to 120 redraws 100 to 301 once more, which wipes the
// part that was given up. The stored span stays as it was if either time has no pixel position.
void PTrackViewList::updateLocatorSpan()
{
    PTimeScale* scale = getTimeScale();
    if (!leftLocator || !rightLocator || !scale) return;
    int32 a = 0, b = 0;
    if (!timeToPixel(leftLocator->getTime(), a) || !timeToPixel(rightLocator->getTime(), b)) return;
    // A left locator right of the right one leaves an empty span.
    const int32 left = a, right = b + 1;
    if (left == locatorSpanLeft && right == locatorSpanRight) return;
    URect area(std::min({left, right, locatorSpanLeft, locatorSpanRight}), 0,
               std::max({left, right, locatorSpanLeft, locatorSpanRight}), getHeight());
    URect visible;
    // The new span is stored below even when nothing of it is in sight, so the next comparison
    // starts from the right values.
    if (getVisibleRect(visible) && area.bound(visible)) redrawRect(area);
    locatorSpanLeft = left;
    locatorSpanRight = right;
}

// Hands the scale to the rows that are time views, and to the edit units of entries whose edit
// state is 1. The locator span comes last, because its pixel positions depend on the new scale.
bool PTrackViewList::setTimeScale(PTimeScale* scale)
{
    const bool result = MTimeView::setTimeScale(scale);
    for (UView* child : subViews())
        if (auto* view = dynamic_cast<MTimeView*>(child)) view->setTimeScale(scale);
    for (PTrackListEntry* entry : entries)
        if (auto* unit = entry->getEditUnit(); unit && entry->getEditState() == 1) unit->setTimeScale(scale);
    updateLocatorSpan();
    return result;
}

// ---------------------------------------------------------------------------
// Mouse and drag routing

UView* PTrackViewList::findViewAt(const Veltraxon::Point&, bool)
{
    // The area claims every point for itself, so mouse events arrive here and the handlers below
    // pass them on to the rows in row coordinates.
    return this;
}

void PTrackViewList::clearHover()
{
    hoverView = nullptr;
    hoverChild = nullptr;
}

// In a row with several contexts, first activates the one that was clicked: that of the event
// under the mouse or, in empty space, the one at the clicked time. This happens before the base
// class handles the click, so it already finds that context active.
bool PTrackViewList::onMouseDown(const Veltraxon::Point& where)
{
    PTrackView* view = nullptr;
    UView* child = hitTrackView(where, &view);
    if (child && view && view->countContexts() > 1)
    {
        MEvent* event = nullptr;
        MContext* context = nullptr;
        const Veltraxon::Point local = toChild(where, child);
        if (view->findEventAt(local, event, context) && context)
        {
            if (context != view->getFirstContext()) view->activateContext(context, false, false);
        }
        else
        {
            TTime time;
            if (pixelToTime(where.x, time))
                if (MContext* at = view->getContextAt(time.seconds()); at && at != view->getFirstContext())
                    view->activateContext(at, false, false);
        }
    }
    return MTimeView::onMouseDown(where);
}

// The row under the mouse is asked first; the base class gets the event only if that row does not
// take it.
bool PTrackViewList::onMouseUp(const Veltraxon::Point& where)
{
    if (UView* child = hitTrackView(where); child && child->onMouseUp(toChild(where, child))) return true;
    return MTimeView::onMouseUp(where);
}

// Turns moves within the area into enter and leave calls for the rows. On a change of row the old
// one hears onMouseLeave before the new one hears onMouseEnter, and hoverChild remembers which row
// has to be told next time.
bool PTrackViewList::onMouseMove(const Veltraxon::Point& where)
{
    PTrackView* view = nullptr;
    UView* child = hitTrackView(where, &view);
    if (!child)
    {
        // Below the last row there is no new row to enter, but the old one still has to learn that
        // the mouse has gone.
        if (hoverChild) hoverChild->onMouseLeave(toChild(where, hoverChild));
        clearHover();
        return true;
    }
    if (child != hoverChild)
    {
        if (hoverChild) hoverChild->onMouseLeave(toChild(where, hoverChild));
        child->onMouseEnter(toChild(where, child));
        hoverChild = child;
        hoverView = view;
    }
    if (child->onMouseMove(toChild(where, child))) return true;
    return MTimeView::onMouseMove(where);
}

bool PTrackViewList::onMouseEnter(const Veltraxon::Point& where)
{
    PTrackView* view = nullptr;
    if (UView* child = hitTrackView(where, &view))
    {
        child->onMouseEnter(toChild(where, child));
        hoverChild = child;
        hoverView = view;
    }
    return MTimeView::onMouseEnter(where);
}

bool PTrackViewList::onMouseLeave(const Veltraxon::Point& where)
{
    if (hoverChild) hoverChild->onMouseLeave(toChild(where, hoverChild));
    clearHover();
    return MTimeView::onMouseLeave(where);
}

void PTrackViewList::onIdle(int64 now)
{
    MTimeView::onIdle(now);
}

// dragRow is an index that may be out of date if rows were removed during the drag, hence the
// range check.
bool PTrackViewList::onDragLeave(const Veltraxon::Point& where, UDragPack* pack)
{
    if (UView* child = dragRow >= 0 && dragRow < countSubViews() ? getSubView(dragRow) : nullptr)
        child->onDragLeave(toChild(where, child), pack);
    dragRow = -1;
    return MTimeView::onDragLeave(where, pack);
}

bool PTrackViewList::onDragOver(const Veltraxon::Point& where, UDragPack* pack)
{
    int32 row = -1;
    UView* child = hitTrackView(where, nullptr, &row);
    // Both values are -1 outside the rows, so moving on through empty space sends no further
    // onDragLeave.
    if (row != dragRow)
    {
        if (UView* old = dragRow >= 0 && dragRow < countSubViews() ? getSubView(dragRow) : nullptr)
            old->onDragLeave(toChild(where, old), pack);
        dragRow = child ? row : -1;
    }
    if (child) child->onDragOver(toChild(where, child), pack);
    return MTimeView::onDragOver(where, pack);
}

// ---------------------------------------------------------------------------
// What the editing layer asks

void PTrackViewList::selectionWillChange(GSelection* selection)
{
    // Range selections belong to the whole area and stay with the base class; other selections go
    // to the rows.
    if (selection && selection->isA("PRangeSelection")) return MTimeView::selectionWillChange(selection);
    forwardSelectionNotice(selection, true);
}

void PTrackViewList::selectionChanged(GSelection* selection)
{
    if (selection && selection->isA("PRangeSelection")) return MTimeView::selectionChanged(selection);
    forwardSelectionNotice(selection, false);
}

// Only the rows in sight redraw their part of the selection, all under one
// window lock.
void PTrackViewList::forwardSelectionNotice(GSelection* selection, bool before)
{
    extendDirection = 0;
    if (entries.empty()) return;
    URect visible;
    const bool anyVisible = getVisibleRect(visible);
    {
        WindowUpdateLock lock(this);
        for (UView* child : subViews())
        {
            PTrackView* view = trackViewOf(child);
            // A row that is not a track view, or lies outside the visible part, is passed over.
            if (!view || !anyVisible || !child->getFrameRect().rectOverlap(visible)) continue;
            if (before)
                view->selectionWillChange(selection);
            else
                view->selectionChanged(selection);
        }
    }
    if (before || (selection && selection->isNotifying())) setViewerFlag(kSelectionDisplayDirty, true);
}

bool PTrackViewList::manipulationFinished(GManipulator* manipulator)
{
    const bool result = MTimeView::manipulationFinished(manipulator);
    // A click of the select tool in empty space (the end within two pixels
    // of the start) locates there.
    if (!isLocateWhenClickedInEmptySpace() || !manipulator || !manipulator->isA("GSelectManipulator") ||
        manipulator->getPhase() != 3)
        return result;
    // The manipulator's start point is compared with the mouse position in this view's coordinates
    // at the time the manipulation ends. From (100, 50), an end at (101, 49) counts as a click and
    // one at (110, 50) as a drag.
    const Veltraxon::Point start(manipulator->getStartPoint().x, manipulator->getStartPoint().y);
    const Veltraxon::Point end = GManipulator::getMouseIn(this);
    if (!URect(start.x - 2, start.y - 2, start.x + 2, start.y + 2).pointInside(end)) return result;
    PTimeScale* scale = getTimeScale();
    TTime time(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    if (!scale || !pixelToTime(start.x, time)) return result;
    PTimeEditController* controller = getTimeEditController();
    // Clears the manipulating flag before the cursor is shown at the clicked time. Without a
    // controller nothing happens.
    const auto takeCursor = [controller, &time]
    {
        if (!controller) return;
        controller->setStateFlags(controller->getStateFlags() & ~PTimeEditController::kManipulating);
        controller->showCursorTime(time);
    };
    // The controller's flag has priority over the time scale's: kNoTransport moves the cursor
    // without asking the scale. Otherwise the transport locates, unless the scale's bit is set.
    if (controller && (controller->getStateFlags() & PTimeEditController::kNoTransport))
        takeCursor();
    else if (!(scale->getFlags() & kTimeScaleKeepsTransport))
    {
        if (TransportDevice* transport = TransportDevice::getInstance()) transport->locate(time, 0);
    }
    else
        takeCursor();
    return result;
}

// Collects objects from each row the rectangle touches and returns true if at least one was added.
// With rows from 0 to 40 and 40 to 100, a rectangle from 30 to 50 covers both, and the second row
// is asked for its own 0 to 10.
bool PTrackViewList::getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    if (entries.empty()) return false;
    int32 first = 0, last = 0;
    // rowAt() refuses a negative y, so a rectangle begun above the area starts at the first row.
    // One that begins below the last row finds nothing.
    if (!rowAt(std::max(0, rect.top), first)) return false;
    // The bottom edge is exclusive, so a rectangle ending exactly at a row's top does not include
    // that row. An end below the rows falls back on the last one.
    if (!rowAt(rect.bottom - 1, last)) last = countSubViews() - 1;
    bool added = false;
    for (int32 row = first; row <= last; ++row)
    {
        UView* child = getSubView(row);
        PTrackView* view = trackViewOf(child);
        if (!view) continue;
        const URect& f = child->getFrameRect();
        URect local(rect.left - f.left, rect.top - f.top, rect.right - f.left, rect.bottom - f.top);
        if (!local.bound(URect(0, 0, f.getWidth(), f.getHeight()))) continue;
        CmLinkedList found;
        if (!view->getObjectsInRect(local, found)) continue;
        for (int32 i = 0; i < found.count(); ++i)
            if (CmObject* object = found.at(i))
            {
                out.add(object);
                added = true;
            }
    }
    return added;
}

// Asks the event's track view for the rectangle and moves it down to its row. Rows start at the
// left edge of the area, so there is no horizontal shift.
bool PTrackViewList::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    int32 row = -1;
    PTrackView* view = getTrackViewOfEvent(event, nullptr, &row);
    if (!view || !view->getEventRect(event, context ? context : contextOfEvent(event), rect)) return false;
    rect.offset(0, rowTop(row));
    return true;
}

bool PTrackViewList::getObjectRect(CmObject* object, URect& rect)
{
    if (!object || !object->isA("MEvent")) return false;
    return getEventRect(static_cast<MEvent*>(object), nullptr, rect);
}

bool PTrackViewList::getSelectionRect(GSelection* selection, URect& rect)
{
    if (selection && selection->isA("PRangeSelection")) return MTimeView::getSelectionRect(selection, rect);
    if (countSubViews() == 0) return false;
    // Starts inside out, so the first row's part sets all four edges. If no row adds a part, the
    // bounds stay inverted and are turned into an empty rectangle below.
    URect bounds(2147483647, 2147483647, -2147483647, -2147483647);
    for (UView* child : subViews())
    {
        PTrackView* view = trackViewOf(child);
        URect part;
        if (!view || !view->getSelectionRect(selection, part) || part.isEmpty()) continue;
        part.offset(child->getFrameRect().left, child->getFrameRect().top);
        bounds.join(part);
    }
    if (bounds.left > bounds.right || bounds.top > bounds.bottom) bounds = URect(0, 0, 0, 0);
    rect = bounds;
    return !rect.isEmpty();
}

// Asks the track view that answered last time before it searches the others, as successive
// questions often concern the same row. A null event gives the area's own first context.
MContext* PTrackViewList::contextOfEvent(MEvent* event) const
{
    if (!event) return getFirstContext();
    // The view's own contexts only: a track view's own answer falls back on
    // this area.
    auto search = [event](PTrackView* view) { return view->MEditUnit::contextOfEvent(event); };
    if (contextCacheView)
        if (MContext* found = search(contextCacheView)) return found;
    for (UView* child : subViews())
    {
        PTrackView* view = trackViewOf(child);
        if (!view || view == contextCacheView) continue;
        if (MContext* found = search(view))
        {
            contextCacheView = view;
            return found;
        }
    }
    return nullptr;
}

// False in empty space, and also over a row that is not a track view.
bool PTrackViewList::findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context)
{
    PTrackView* view = nullptr;
    UView* child = hitTrackView(point, &view);
    return child && view && view->findEventAt(toChild(point, child), event, context);
}

// Joins the ranges of all rows: 2 to 5 in one and 1 to 3 in another give 1 to 5.
bool PTrackViewList::getSelectionRange(GSelection* selection, double& start, double& end)
{
    GSelection* which = selection ? selection : peekSelection();
    if (which && which->isA("PRangeSelection")) return MTimeView::getSelectionRange(selection, start, end);
    // With no answer from a row, start stays at the maximum and end at 0, which the comparison at
    // the end reports as false. The outputs have been overwritten even then.
    start = std::numeric_limits<double>::max();
    end = 0;
    for (UView* child : subViews())
    {
        PTrackView* view = trackViewOf(child);
        double s = 0, e = 0;
        if (!view || !view->getSelectionRange(selection, s, e)) continue;
        start = std::min(start, s);
        end = std::max(end, e);
    }
    return end >= start;
}

bool PTrackViewList::getEventsTimeRange(TTime& start, TTime& end)
{
    if (entries.empty()) return false;
    // Compared in seconds, so that rows may answer in different time domains. Unlike
    // getSelectionRange(), this leaves the outputs alone on false.
    double first = std::numeric_limits<double>::max(), last = 0;
    for (UView* child : subViews())
    {
        PTrackView* view = trackViewOf(child);
        TTime s, e;
        if (!view || !view->getEventsTimeRange(s, e)) continue;
        first = std::min(first, s.seconds());
        last = std::max(last, e.seconds());
    }
    if (last < first) return false;
    start = TTime(TTimeDomain::secondsDomain, first);
    end = TTime(TTimeDomain::secondsDomain, last);
    return true;
}

bool PTrackViewList::findNearestSnapTime(double& result, double seconds, bool skipSelected)
{
    result = 0;
    double distance = std::fabs(seconds);
    bool any = false;
    for (UView* child : subViews())
    {
        PTrackView* view = trackViewOf(child);
        double found = 0;
        if (!view || !view->findNearestSnapTime(found, seconds, skipSelected)) continue;
        // The first answer is taken whatever its distance; later ones must be strictly closer. For
        // 10 seconds, answers of 8 and then 11 give 11, while 8 and then 12 stay at 8.
        if (!any || std::fabs(found - seconds) < distance)
        {
            distance = std::fabs(found - seconds);
            result = found;
        }
        any = true;
    }
    return any;
}

namespace
{

// Tracks and the tracks inside them; the children of other objects are not
// visited.
void trackViewListCollectTracks(MDataNode* node, const char* type, CmContainer& container)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        if (!event->isA("MTrackEvent")) continue;
        // Compares the exact class name, so a track of a derived class does not count, and adds no
        // event twice.
        if (std::strcmp(event->className(), type) == 0 && !container.contains(event)) container.add(event);
        // Descends into tracks of other types as well, since a wanted track may lie inside one of
        // them.
        trackViewListCollectTracks(event->getChildNode(), type, container);
    }
    accessor->release();
}

} // namespace

// Starts at the root's child node and so covers the whole document, not just the tracks with a row
// here. The result tells whether the container holds anything afterwards, including what it held
// before.
bool PTrackViewList::collectTracksOfType(const char* type, CmContainer& container)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!root || !type) return false;
    trackViewListCollectTracks(root->getChildNode(), type, container);
    return container.count() > 0;
}

double PTrackViewList::getContentZoom()
{
    return contentZoom->getZoom();
}

// ---------------------------------------------------------------------------
// Drawing

void PTrackViewList::drawBackground(UDrawPort& port, const Veltraxon::Rect& rect)
{
    MTimeView::drawBackground(port, rect);
}

void PTrackViewList::drawBackgroundHook(UDrawPort& port, const Veltraxon::Rect& rect)
{
    drawCycleShade(port, rect);
}

// The arrangement's grid colours, whether or not the skin's colours are in.
bool PTrackViewList::drawGrid(UDrawPort& port, const Veltraxon::Rect& rect)
{
    // The base class is not called, so without a time scale no grid is drawn at all.
    if (PTimeScale* scale = getTimeScale())
        scale->drawGrid(port, rect, getGridLevel(), PTimeScale::kProjectColors);
    return true;
}

// The track views draw themselves as children.
void PTrackViewList::drawEvents(UDrawPort&, const Veltraxon::Rect&) {}

bool PTrackViewList::notify(FMessage& message)
{
    // "Edit"/"Insert" is heard before it is handled.
    if (message.isMessage("Interpret"))
        if (auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
            action && action->isAction("Edit", "Insert"))
        {
            Command command;
            command.name = "Edit/Insert";
            // The count stays at the command's initial value if the action carries no transfer
            // matrix.
            if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
                command.transferObjects = matrix->getTransferEvents().count();
            int64 selected = 0;
            // True only if the action has a SelectedTrack value and that value is not 0.
            command.selectedTrack = action->getInt("SelectedTrack", selected) && selected != 0;
            commands.push_back(command);
        }
    // The message goes on in either case; recording the command does not use it up.
    return handleMessage(message);
}
