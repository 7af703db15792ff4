/*
 * Runs a column of track header rows: it builds views for the entries of a track list, stacks them
 * at the positions of a height scale, and turns clicks, focus moves, menus and drags into
 * selection changes and commands. The column is a dependent of both list and scale. A list change
 * goes through update to syncRows and on to layoutRows; a scale change goes to layoutRows alone.
 * The rows vector holds entries and the subviews hold their views, so the two must be kept in
 * step. A drag of the column's own track starts in onMouseDown, is marked by PTrackReorderFeedback
 * and ends in reorder; mark and drop both ask dropPlaceAt and dropDestination, so they agree on
 * the target.
 */
#include "editors/tracklist/ptrackcontrollist.h"

#include "audio/tracks/mtracktemplates.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utranslator.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/usprite.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/events/meventcontroller.h"
#include "model/folders/mfoldertrack.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cstring>

namespace
{

// The application's scheme current for the scope's life; the one current
// before comes back after it (a role kept as "none", as a dialog puts it
// back, so that a later application scheme is not pinned).
class TrackControlListApplicationScheme
{
public:
    // Both members are set before the body switches the scheme. previousWasRole reads previous, so
    // previous has to stay declared first.
    TrackControlListApplicationScheme()
        : previous(UScheme::getDefault()), previousWasRole(previous != UScheme::getApplicationScheme())
    {
        UScheme::setCurrent(nullptr);
    }
    ~TrackControlListApplicationScheme() { UScheme::setCurrent(previousWasRole ? previous : nullptr); }
    // A copy would put the earlier scheme back a second time, at the end of the wrong scope.
    TrackControlListApplicationScheme(const TrackControlListApplicationScheme&) = delete;
    TrackControlListApplicationScheme& operator=(const TrackControlListApplicationScheme&) = delete;

private:
    UScheme* previous;
    bool previousWasRole;
};

const UTranslatedString trackControlListAddTrack(u"Add Track");
const UTranslatedString trackControlListAddTrackFormat(u"Add %s Track");
const UTranslatedString trackControlListBrowseSounds(u"Browse Sounds...");
const UTranslatedString trackControlListCreatePreset(u"Create Track Preset...");
const UTranslatedString trackControlListApplyPreset(u"Apply Track Preset...");
const UTranslatedString trackControlListMoveTracks(u"Move Selected Tracks");

// The change code of an object that goes.
constexpr int32 kTrackControlListDestroyed = 2;

// The list's flag: no extra room below the last row.
constexpr int32 kTrackControlListNoExtraRoom = 0x8;

// Where a track lies in the node that holds it; -1 when it is not there.
int32 trackControlListIndexIn(MDataNode* node, MEvent* track)
{
    // The accessor belongs to this function and is released once the index is read. A null node
    // and a node that gives no accessor both end as "not there".
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return -1;
    const int32 index = accessor->indexOf(track);
    accessor->release();
    return index;
}

// Forms a recursion with collectTrackTree: this walks the events of one node, that one descends
// into each track's own nodes. Events that are not tracks are passed over, and a null node adds
// nothing.
void trackControlListAddTracksOf(MDataNode* node, std::vector<MTrackEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        if (event->isA("MTrackEvent"))
            PTrackControlList::collectTrackTree(static_cast<MTrackEvent*>(event), out);
    accessor->release();
}

// Where the entry stands in the list; -1 when it is not there.
int32 trackControlListIndexOf(PTrackList* list, PTrackListEntry* entry)
{
    // A null list or entry fails the loop condition at once, so callers may pass either without a
    // check of their own.
    for (int32 i = 0; list && entry && i < list->count(); ++i)
        if (list->entryAt(i) == entry) return i;
    return -1;
}

bool trackControlListHas(const std::vector<MTrackEvent*>& tracks, MTrackEvent* track)
{
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

bool trackControlListIsFolder(MTrackEvent* track)
{
    return track && track->isFolder();
}

// The name value of a track's controller: what a row's name field binds to.
UValue* trackControlListNameValue(MTrackEvent* track)
{
    // A track without a controller, or with one of another class, has no name value; callers then
    // treat its row as having no name field.
    CmObject* controller = track ? track->peekController() : nullptr;
    if (!controller || !controller->isA("MEventController")) return nullptr;
    return static_cast<MEventController*>(controller)->getValue("name");
}

bool trackControlListIsNameField(UView* view, UValue* name)
{
    // Compares the value objects themselves, not their text, so two tracks with the same name are
    // still told apart. A hidden field does not count, which keeps the focus from moving into it.
    return view && name && view->isA("UControl") && static_cast<UControl*>(view)->getValue() == name &&
           view->isShown();
}

// Searches depth first, the view itself before its children, and returns the first shown field
// bound to the value.
UView* trackControlListFindNameField(UView* row, UValue* name)
{
    if (!row || !name) return nullptr;
    if (trackControlListIsNameField(row, name)) return row;
    for (UView* child : row->subViews())
        if (UView* found = trackControlListFindNameField(child, name)) return found;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// PTrackControlList

PTrackControlList::PTrackControlList() = default;

PTrackControlList::PTrackControlList(const Veltraxon::Rect& frame, PTrackList* list) : UView(frame)
{
    // Takes the list and registers for its changes but builds no rows; these come with the first
    // update the list sends, or with rebuildRows.
    setTrackList(list);
    setWantsFocus(true);
}

PTrackControlList::~PTrackControlList()
{
    // Null runs just the letting-go half of each setter. The column must leave both dependents'
    // lists before it is gone, or a later change would be sent to a dead view.
    setTrackList(nullptr);
    setHeightScale(nullptr);
}

tresult PTrackControlList::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return CmObject::queryInterface(iid, obj);
}

void PTrackControlList::setTrackList(PTrackList* list)
{
    // The early return also protects the reference: for the same list, the release below could
    // destroy it before the retain. Rows are left as they are until the next update, which removes
    // those of entries the new list lacks.
    if (list == trackList) return;
    if (trackList)
    {
        trackList->removeDependent(this);
        trackList->releaseRef();
    }
    trackList = list;
    if (trackList)
    {
        trackList->retain();
        trackList->addDependent(this);
    }
}

void PTrackControlList::setHeightScale(UScale* scale)
{
    // Same pattern as setTrackList. The new scale takes effect at the next layoutRows; nothing is
    // laid out here.
    if (scale == heightScale) return;
    if (heightScale)
    {
        heightScale->removeDependent(this);
        heightScale->releaseRef();
    }
    heightScale = scale;
    if (heightScale)
    {
        heightScale->retain();
        heightScale->addDependent(this);
    }
}

void PTrackControlList::setAdjustHeight(bool state)
{
    // Changes the option alone. While it is set, computeHeight gives the bare height of the rows,
    // onSize fits the tracks to the parent's height, and the column's own click and hover handling
    // stands aside for the base class.
    options = state ? (options | kAdjustHeight) : (options & ~kAdjustHeight);
}

PTrackListEntry* PTrackControlList::getRowEntry(int32 index) const
{
    // Checks against the rows vector, whereas getRowBounds and entryAtY check against the track
    // list; the counts can differ until syncRows has run.
    return index >= 0 && index < countRows() ? rows[size_t(index)] : nullptr;
}

UView* PTrackControlList::findRowView(PTrackListEntry* entry) const
{
    // Finds the row through its link to the entry. removeRowView clears that link, so a row on its
    // way out is no longer found here.
    if (!entry) return nullptr;
    for (UView* child : subViews())
        if (child->isA("PTrackControls") && static_cast<PTrackControls*>(child)->getEntry() == entry)
            return child;
    return nullptr;
}

bool PTrackControlList::getRowBounds(int32 index, int32& top, int32& bottom) const
{
    // A row reaches from its own scale position to that of the next index. With index 1 at 40 and
    // index 2 at 100, row 1 gets top 40 and bottom 100. On false the two outputs are left
    // untouched.
    if (!heightScale || !trackList || index < 0 || index >= trackList->count()) return false;
    heightScale->getPosition(index, top);
    heightScale->getPosition(index + 1, bottom);
    return true;
}

PTrackListEntry* PTrackControlList::entryAtY(int32 y) const
{
    // Null stands for the empty area as well as for a missing list or scale. Callers rely on it: a
    // drop there goes to the end, and the context menu takes its form for no row.
    if (!heightScale || !trackList || y < 0) return nullptr;
    int32 index = -1;
    if (!heightScale->getIndex(y, index)) return nullptr;
    return index >= 0 && index < trackList->count() ? trackList->entryAt(index) : nullptr;
}

// ----- Rows -----

void PTrackControlList::addRow(PTrackListEntry* entry)
{
    if (!entry) return;
    // The entry is listed before its view is made and stays listed even if none results. syncRows
    // therefore does not try again on each update, but waits until the entry's edit state changes.
    rows.push_back(entry);
    createRow(entry);
}

void PTrackControlList::createRow(PTrackListEntry* entry)
{
    if (!entry || !trackList) return;
    // Rows are built in a deferred pass, which may run inside a dialog's
    // modal loop with the dialog's scheme current: the column lives in the
    // project window, whose views take the application's scheme.
    UView* made = nullptr;
    {
        const TrackControlListApplicationScheme scheme;
        made = entry->createTrackControls();
    }
    if (!made) return;
    // The new view's reference is held here, so a view of another class has to be released before
    // leaving.
    if (!made->isA("PTrackControls"))
    {
        made->releaseRef();
        return;
    }
    auto* row = static_cast<PTrackControls*>(made);
    row->setAttachment(kAttachLeft | kAttachRight);
    // The link goes both ways: the row knows its entry and the entry knows its view. removeRowView
    // undoes both halves.
    row->setEntry(entry);
    entry->addView(row);
    // A column that has no height yet first takes its parent's, so that the row is not added to a
    // flat view.
    if (getHeight() <= 0 && parent && parent->getHeight() > 0)
    {
        URect f = frame;
        f.bottom = f.top + parent->getHeight();
        parent->setChildFrame(this, f, false);
    }
    // Width and height are final here but the row still sits at the top; layoutRows moves it to
    // its place.
    row->setFrameRect(URect(0, 0, getWidth(), entry->getHeight(false)), false);
    row->refreshIndent();
    addView(row);
    // addView appends, so a row whose entry is not last has to move. With five rows and the new
    // entry at list index 2, the row stands at 4 and is put back in at 2. During a first fill in
    // list order the row is already in place.
    const int32 position = trackControlListIndexOf(trackList, entry);
    // removeView hands the reference back, insertView takes it again.
    if (position >= 0 && position < countSubViews() - 1)
    {
        removeView(row);
        insertView(position, row);
    }
}

void PTrackControlList::removeRowView(PTrackListEntry* entry)
{
    UView* row = findRowView(entry);
    if (!row) return;
    // The hovered view is a plain pointer into some row. If it stayed set, the next mouse move
    // would send a leave to a view that may be gone.
    if (hovered && hovered->isDescendantOf(row)) hovered = nullptr;
    entry->removeView(row);
    static_cast<PTrackControls*>(row)->setEntry(nullptr);
    removeView(row);
    // Drops the reference removeView handed back, which usually ends the row. The entry stays in
    // the rows vector, so syncRows can swap a view while it walks that vector.
    row->releaseRef();
}

void PTrackControlList::removeRow(PTrackListEntry* entry)
{
    removeRowView(entry);
    rows.erase(std::remove(rows.begin(), rows.end(), entry), rows.end());
}

void PTrackControlList::rebuildRows()
{
    // Old rows may hold the last outside references to their controllers. Holding each controller
    // across the rebuild keeps it cached, so the new rows bind to the same one.
    std::vector<CmObject*> controllers;
    for (PTrackListEntry* entry : rows)
        if (MTrackEvent* track = entry->getTrack())
            if (CmObject* controller = track->peekController())
            {
                controller->retain();
                controllers.push_back(controller);
            }
    // removeRow erases the entry from the vector, which is what ends this loop.
    while (!rows.empty())
        removeRow(rows.back());
    // Sends itself the list's change message; any code but the destroyed one leads to syncRows,
    // which finds no rows and makes them all.
    update(trackList, 0);
    // Let go only after the new rows have taken their own references.
    for (CmObject* controller : controllers)
        controller->releaseRef();
}

void PTrackControlList::syncRows()
{
    UWindow* window = getWindow();
    // The lock may already be set by a caller. The earlier state is kept and put back at the end,
    // so nested use does not unlock the window too soon.
    const bool wasSuspended = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    // Rows may be removed and re-added below; the next mouse move finds the hovered view anew.
    hovered = nullptr;
    // With a collection, a selection in any of its lists counts, so this list does not add a
    // second one at the end.
    PTrackListCollection* collection = trackList ? trackList->getCollection() : nullptr;
    const bool anySelected = collection ? collection->firstSelectedEntry() != nullptr
                                        : (trackList && trackList->firstSelectedEntry() != nullptr);
    // Read before new rows are added: a first fill creates rows in list order and needs no
    // sorting.
    const bool hadRows = !rows.empty();
    // Rows of entries that left the list.
    for (int32 i = countRows() - 1; i >= 0; --i)
        if (trackControlListIndexOf(trackList, rows[size_t(i)]) < 0) removeRow(rows[size_t(i)]);
    if (trackList)
    {
        // New entries.
        for (int32 i = 0; i < trackList->count(); ++i)
        {
            PTrackListEntry* entry = trackList->entryAt(i);
            if (std::find(rows.begin(), rows.end(), entry) == rows.end()) addRow(entry);
        }
        // Entries whose edit state changed get a row of the new kind.
        for (PTrackListEntry* entry : rows)
            if (entry->getFlags() & PTrackListEntry::kEditStateChanged)
            {
                // The controller stays cached while the old row goes: the
                // row of the new kind binds to the same one.
                MTrackEvent* track = entry->getTrack();
                CmObject* controller = track ? track->peekController() : nullptr;
                if (controller) controller->retain();
                // Swaps the view only; the entry keeps its slot in the vector being walked.
                removeRowView(entry);
                createRow(entry);
                if (controller) controller->releaseRef();
            }
        // Back into display order.
        if (hadRows && countSubViews() > 0)
        {
            // Each row is paired with its list index, all are taken out and then added again in
            // sorted order. Children B, A, C for a list A, B, C give the pairs 1, 0, 2 and come
            // back as A, B, C.
            std::vector<std::pair<int32, UView*>> ordered;
            for (UView* child : subViews())
            {
                if (!child->isA("PTrackControls")) continue;
                auto* row = static_cast<PTrackControls*>(child);
                row->refreshIndent();
                ordered.push_back({trackControlListIndexOf(trackList, row->getEntry()), row});
            }
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Walks the collected pairs and not subViews(), which changes with each removal.
            for (auto& [index, row] : ordered)
                removeView(row);
            // The vector is filled again alongside the views, because getNextFocus steps through
            // it in display order.
            rows.clear();
            // Each removeView handed its reference back; addView takes it.
            for (auto& [index, row] : ordered)
            {
                addView(row);
                rows.push_back(static_cast<PTrackControls*>(row)->getEntry());
            }
            // Entries without a row keep their place in the list's order.
            for (int32 i = 0; i < trackList->count(); ++i)
            {
                PTrackListEntry* entry = trackList->entryAt(i);
                if (std::find(rows.begin(), rows.end(), entry) == rows.end()) rows.push_back(entry);
            }
        }
    }
    // Runs even without a list, so that an emptied column shrinks too.
    layoutRows();
    // Keeps a track selected: if nothing was selected before the update, the first entry is.
    // During a bulk track change this is left out.
    if (!anySelected && trackList && trackList->count() > 0)
    {
        MRoot* root = trackList->getRoot();
        if (!root || !root->isBulkTrackChange()) trackList->setEntrySelected(trackList->entryAt(0), true);
    }
    if (window)
    {
        // Repaints only if this call set the lock itself; otherwise the outer holder keeps the
        // window locked.
        window->setUpdateLocked(wasSuspended);
        if (!wasSuspended) invalidate();
    }
}

void PTrackControlList::layoutRows()
{
    if (heightScale)
    {
        int32 previousBottom = 0;
        // Counting starts at 1 because position i is the lower edge of row i - 1. Positions 40 and
        // 100 place the first two rows at 0 to 40 and 40 to 100.
        int32 i = 1;
        for (UView* child : subViews())
        {
            int32 bottom = 0;
            heightScale->getPosition(i, bottom);
            const int32 top = previousBottom;
            // If the scale gives no position beyond the top, the row keeps its present height:
            // with top 100, bottom 0 and a row 30 high, it ends at 130. This keeps the rows
            // stacked without overlap.
            if (bottom <= top) bottom = top + child->getFrameRect().getHeight();
            const URect f(0, top, getWidth(), bottom);
            if (!(f == child->getFrameRect())) setChildFrame(child, f, true);
            previousBottom = bottom;
            ++i;
        }
    }
    // Must follow the loop, since computeHeight reads the bottom edge of the last row just placed.
    resizeSelf(computeHeight());
}

void PTrackControlList::resizeSelf(int32 height)
{
    // Equal height ends the matter. A new frame can lead back here through onSize, and this return
    // is what stops the round.
    if (height == frame.getHeight()) return;
    URect f = frame;
    f.bottom = f.top + height;
    if (parent)
        parent->setChildFrame(this, f, true);
    else
        setFrameRect(f, true);
}

int32 PTrackControlList::computeHeight()
{
    // Example: last row ending at 100, cell size 20, scroll view 300 high gives 300, so the empty
    // area below still takes clicks and drops. A scroll view 90 high gives 120. With the adjust
    // option it is 100. Without rows the cell is not added.
    int32 h = 0;
    if (UView* last = getLastSubView()) h = last->getFrameRect().bottom;
    if (getAdjustHeight()) return h;
    if (h != 0 && heightScale && trackList && !(trackList->getFlags() & kTrackControlListNoExtraRoom))
        h += heightScale->getCellSize();
    if (UView* scroll = findScrollView()) h = std::max(h, scroll->getHeight());
    return h;
}

bool PTrackControlList::onSize(const Veltraxon::Rect& oldContent)
{
    if (flags & kSizeFollows)
    {
        if (getAdjustHeight())
        {
            // Works the other way round here: the parent's height is given, and the list spreads
            // it over its tracks.
            if (trackList && parent) trackList->applyTotalHeight(parent->getHeight());
        }
        else if (computeHeight() != getHeight())
            resizeSelf(computeHeight());
    }
    return UView::onSize(oldContent);
}

void PTrackControlList::update(CmObject* sender, int32 message)
{
    // The destroyed code must not reach syncRows or layoutRows, since both would read from the
    // very object that is going. It falls through to the base class.
    if (sender && sender == trackList && message != kTrackControlListDestroyed)
        syncRows();
    else if (sender && sender == heightScale && message != kTrackControlListDestroyed)
        layoutRows();
    else
        UView::update(sender, message);
}

// ----- Clicks -----

void PTrackControlList::updateWindow()
{
    if (UWindow* window = getWindow()) window->updateNow(false);
}

void PTrackControlList::selectOnly(PTrackListEntry* entry)
{
    // Needs a track list; onMouseDown has checked it. With a collection the selection is cleared
    // in all of its lists, since clearing just this one would leave tracks selected elsewhere.
    PTrackListCollection* collection = trackList->getCollection();
    if (collection)
    {
        collection->deselectAll();
        collection->allowSoloFollow();
    }
    else
        trackList->deselectAll();
    trackList->setEntrySelected(entry, true);
    updateWindow();
}

UView* PTrackControlList::rowViewAt(const Veltraxon::Point& where, PTrackListEntry** entryOut) const
{
    PTrackListEntry* entry = entryAtY(where.y);
    // The entry is reported even when it has no row view, so callers have to check both.
    if (entryOut) *entryOut = entry;
    return findRowView(entry);
}

bool PTrackControlList::onMouseDown(const Veltraxon::Point& where)
{
    // Handles a click in stages: empty area, then controls inside the row, then selection, drag
    // and double click. viewTried records that the base class has already seen the click, so that
    // it is not sent twice.
    if (getAdjustHeight() || !trackList) return UView::onMouseDown(where);
    PTrackListEntry* entry = nullptr;
    UView* row = rowViewAt(where, &entry);
    if (!row || !entry || !entry->getTrack())
    {
        // In the empty area a double click adds a track and a single click does nothing. If there
        // are several lists, this one becomes the current one before the command runs.
        if (UPlatformController::isDoubleClick())
        {
            PTrackListCollection* collection = trackList->getCollection();
            if (collection && collection->countTrackLists() > 1) collection->setCurrentTrackList(trackList);
            GCommandManager::instance().executeCommand("AddTrack", "Default");
        }
        return true;
    }
    MTrackEvent* track = entry->getTrack();
    const int32 modifiers = UController::instance().getModifiers();
    const bool shift = (modifiers & UController::kShift) != 0;
    const bool command = (modifiers & UController::kCommand) != 0;
    UView* control = findViewAt(where, true);
    bool viewTried = false;
    if (control && control != row && control != this)
    {
        // Controls such as switches get the click before the selection is touched, and one that
        // takes it leaves the selection alone. The name field, the row itself and plain groups are
        // held back, so that a click on them selects the track first.
        UValue* name = trackControlListNameValue(track);
        const bool nameField = control->isA("UControl") && static_cast<UControl*>(control)->getValue() &&
                               static_cast<UControl*>(control)->getValue() == name;
        if (!nameField && !control->isA("PTrackControls") && !control->isA("UControlGroup"))
        {
            viewTried = true;
            if (UView::onMouseDown(where)) return true;
        }
    }
    if (!shift && !command)
    {
        // Read before selectOnly, because the step after the drag test needs the state from before
        // the click.
        const bool wasSelected = track->isSelected();
        if (!wasSelected) selectOnly(entry);
        if (!viewTried)
        {
            viewTried = true;
            if (UView::onMouseDown(where)) return true;
        }
        if (UPlatformController::isDragGesture())
        {
            // The column names itself as the source; isSource later tells this drag from foreign
            // ones. Only the clicked track travels in the pack, and reorder reads the rest of the
            // selection from the list.
            auto* pack = new UDragPack(track, this, 0);
            pack->doDrag();
            pack->releaseRef();
            return true;
        }
        // A click on one of several selected tracks narrows the selection only once it is known
        // not to be a drag. With three selected, dragging one moves all three, while a mere click
        // leaves that one.
        if (wasSelected && trackList->selectedCount() > 1) selectOnly(entry);
        if (UPlatformController::isDoubleClick())
        {
            FMessage doubleClick("TrackDoubleClick");
            doubleClick.setObject("Track", track, 0);
            if (UDesktop* desktop = UDesktop::getDesktop()) desktop->notify(doubleClick);
        }
        return true;
    }
    if (!track->isSelected())
    {
        // Read before the clicked entry is selected, which could otherwise be found as the first
        // one itself and leave a range of one row.
        PTrackListEntry* first = trackList->firstSelectedEntry();
        trackList->setEntrySelected(entry, true);
        if (shift && first)
        {
            int32 from = trackControlListIndexOf(trackList, first),
                  to = trackControlListIndexOf(trackList, entry);
            // The first selected entry may lie below the clicked one: first at 5 and a click at 2
            // gives 5 to 2, swapped to select 2 through 5.
            if (from > to) std::swap(from, to);
            for (int32 i = from; i <= to; ++i)
                trackList->setEntrySelected(trackList->entryAt(i), true);
        }
    }
    else
        trackList->setEntrySelected(entry, false);
    // With either modifier, a click on a selected track takes it out of the selection.
    updateWindow();
    // Shift clicks end here. A command click goes on to the base class unless it has been there
    // already.
    if (shift || viewTried) return true;
    return UView::onMouseDown(where);
}

// ----- Hover -----

bool PTrackControlList::onMouseMove(const Veltraxon::Point& where)
{
    if (getAdjustHeight()) return UView::onMouseMove(where);
    UView* row = rowViewAt(where);
    UView* found = nullptr;
    if (row)
    {
        // Collects the row's views that react to hovering. The array merely borrows them, so its
        // end must not release them.
        CmArray candidates(8, 8);
        candidates.ownership = 0;
        for (const char* kind : {"USeparatorView", "UScrollView", "USwitch", "UHoverPad"})
            row->findViewsOfClass(kind, candidates, true);
        // The first hit wins, and the array is filled class by class, so a separator comes before
        // a switch under the same point.
        for (int32 i = 0; i < candidates.count() && !found; ++i)
        {
            auto* view = static_cast<UView*>(candidates.at(i));
            // There is no direct way between the two views' coordinates here: the point goes from
            // the column to the window and from there to the candidate.
            Veltraxon::Point local = where;
            toWindowCoords(local);
            view->fromWindowCoords(local);
            URect bounds;
            view->getLocalRect(bounds);
            if (bounds.pointInside(local)) found = view;
        }
    }
    auto localOf = [this, where](UView* view)
    {
        Veltraxon::Point local = where;
        toWindowCoords(local);
        view->fromWindowCoords(local);
        return local;
    };
    // Leave goes to the old view before enter goes to the new one, and hovered changes last. Over
    // the empty area found is null, so the old view just gets its leave.
    if (found != hovered)
    {
        if (hovered) hovered->onMouseLeave(localOf(hovered));
        if (found)
        {
            // Resets the cursor before the enter call, so that a cursor set by the new view stays.
            if (!hovered) setCursor(nullptr);
            found->onMouseEnter(localOf(found));
        }
        hovered = found;
    }
    else if (hovered)
        hovered->onMouseMove(localOf(hovered));
    if (!hovered) setCursor(nullptr);
    return true;
}

bool PTrackControlList::onMouseLeave(const Veltraxon::Point& where)
{
    if (hovered)
    {
        // The view gets its leave once; clearing the pointer keeps a second leave of the column
        // from repeating it.
        Veltraxon::Point local = where;
        toWindowCoords(local);
        hovered->fromWindowCoords(local);
        hovered->onMouseLeave(local);
        hovered = nullptr;
    }
    return true;
}

// ----- Focus -----

void PTrackControlList::onFocusIn()
{
    UWindow* window = getWindow();
    CmObject* controller = window ? window->getController() : nullptr;
    if (!controller) return;
    // Tells the window's controller which list took the focus. Without a window or controller
    // there is nobody to tell.
    FMessage message("RequestFocus");
    message.setObject("TrackList", trackList, 0);
    controller->notify(message);
}

int32 PTrackControlList::rowIndexOfView(UView* view) const
{
    // Climbs from the view to the row that is a direct child of this column. A view outside any
    // row reaches the top and gives -1.
    for (UView* at = view; at; at = at->getParent())
        if (at->getParent() == this && at->isA("PTrackControls"))
        {
            const auto found =
                std::find(rows.begin(), rows.end(), static_cast<PTrackControls*>(at)->getEntry());
            return found == rows.end() ? -1 : int32(found - rows.begin());
        }
    return -1;
}

UView* PTrackControlList::getNextFocus(UView* current, bool forward)
{
    if (!current || !current->isA("UControl")) return nullptr;
    const int32 index = rowIndexOfView(current);
    if (index < 0) return nullptr;
    UValue* value = static_cast<UControl*>(current)->getValue();
    // Steps from name field to name field and handles nothing else; null is the answer for other
    // controls.
    if (!value || value != trackControlListNameValue(rows[size_t(index)]->getTrack())) return nullptr;
    // Rows without a name value or without a shown field are skipped: from row 1 forwards, with
    // the field of row 2 hidden, the focus goes to row 3.
    for (int32 i = index + (forward ? 1 : -1); i >= 0 && i < countRows(); i += forward ? 1 : -1)
    {
        PTrackListEntry* entry = rows[size_t(i)];
        UValue* name = trackControlListNameValue(entry->getTrack());
        if (!name) continue;
        if (UView* field = trackControlListFindNameField(findRowView(entry), name)) return field;
    }
    // At either end the present field is returned, so the focus stays and does not wrap round.
    return current;
}

// ----- Context menu -----

bool PTrackControlList::showsActiveProject() const
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    // Without a list or root the answer is false, so preset items and foreign drops are off.
    return root && root == MProject::instance()->getActiveRoot();
}

void PTrackControlList::addTrackItems(UMenu* menu, bool activeProject)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    const int32 count = registry ? registry->countComponents("Track Class") : 0;
    // The menu may already hold items. Positions are counted from here, so those stay in front.
    const int32 start = menu->getItemCount();
    int32 firstGroup = 0;
    for (int32 i = 0; i < count; ++i)
    {
        const char* name = registry->getComponentName("Track Class", i);
        if (!name) continue;
        const UTranslatedString translated(name);
        Veltraxon::String title;
        title.printf(Veltraxon::String(trackControlListAddTrackFormat.getText()).text8(),
                     Veltraxon::String(translated.getText()).text8());
        // Forms the picture's name from the class name without its blanks, so "Audio" gives
        // "bmAudioIcon".
        std::string bitmap = "bm";
        for (const char* c = name; *c; ++c)
            if (*c != ' ') bitmap += *c;
        bitmap += "Icon";
        const bool first =
            !std::strcmp(name, "Audio") || !std::strcmp(name, "Instrument") || !std::strcmp(name, "MIDI");
        // The three named classes go to the front in registry order, the others behind them. With
        // start 0 and the order Folder, Audio, MIDI, Audio goes to 0 and MIDI to 1, which leaves
        // Folder at 2.
        const int32 index = first ? start + firstGroup++ : -1;
        // The picture is fetched only if the description has a node of that name; other classes
        // get an item without an icon.
        UIDescription* description = UIWizard::instance()->peekDescription();
        UBitmap* icon = description && description->findBitmapNode(bitmap.c_str())
                            ? UBitmap::getBitmap(bitmap.c_str())
                            : nullptr;
        menu->addCommand("AddTrack", name, title.text16(), index, 0, icon);
    }
    // Needs both groups: without named classes, or with nothing after them, the line would divide
    // nothing.
    if (firstGroup > 0 && menu->getItemCount() > start + firstGroup)
        menu->insertCommandItem(start + firstGroup, UMenuItem::kSeparatorText, 0, nullptr);
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    if (activeProject)
        menu->addCommand("AddTrack", "From Track Presets", trackControlListBrowseSounds.getText());
}

bool PTrackControlList::contextMenu(FMessage& message)
{
    CmObject* object = message.getObject("Menu");
    if (!object || !object->isA("UMenu") || !trackList) return UView::notify(message);
    auto* menu = static_cast<UMenu*>(object);
    Veltraxon::Point where(0, 0);
    // Without a point in the message the column's origin is used, which counts as on the first row
    // if there is one.
    if (auto* point = dynamic_cast<UPoint*>(message.getObject("Where")))
        where = Veltraxon::Point(point->x, point->y);
    const bool onRow = rowViewAt(where) != nullptr;
    const bool active = showsActiveProject();
    if (onRow && active)
    {
        // Both conditions look at the first selected track, not at the row under the mouse; on
        // selection the command works on all selected tracks that can take presets.
        PTrackListEntry* first = trackList->firstSelectedEntry();
        MTrackEvent* track = first ? first->getTrack() : nullptr;
        MTrackTemplatesManager& presets = MTrackTemplatesManager::instance();
        if (track && presets.takesPresets(track))
        {
            // The column is given as the items' target, so their tags come back to notify as
            // "MenuSelect".
            menu->addCommandItem(trackControlListCreatePreset.getText(), kCreateTrackPresetTag, this);
            menu->addCommandItem(trackControlListApplyPreset.getText(), kApplyTrackPresetTag, this);
            menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        }
    }
    if (onRow)
    {
        auto* sub = new UMenu(trackControlListAddTrack.getText());
        addTrackItems(sub, active);
        // Goes in at the top, ahead of the preset items added above; the separator at 1 then
        // divides the two.
        menu->insertItem(sub, 0);
        menu->insertCommandItem(1, UMenuItem::kSeparatorText, 0, nullptr);
    }
    else
    {
        addTrackItems(menu, active);
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        GCommandManager& commands = GCommandManager::instance();
        for (const char8* name : {"Show All Used Automation", "Hide All Automation"})
            if (commands.findCommand("Automation", name) &&
                commands.canExecuteCommand("Automation", name) == Veltraxon::kResultOk)
                menu->addCommand("Automation", name);
    }
    PTrackListCollection* collection = trackList->getCollection();
    if (collection && collection->countTrackLists() > 1) collection->setCurrentTrackList(trackList);
    return GCommandManager::answer(message, 2);
}

void PTrackControlList::collectPresetTracks(CmContainer& out, PTrackListEntry* onRow)
{
    MTrackTemplatesManager& presets = MTrackTemplatesManager::instance();
    auto add = [&](MTrackEvent* track)
    {
        if (track && presets.isPresetCapable(track)) out.add(track);
    };
    if (onRow)
    {
        // A row that is not selected stands for itself; a selected one, or none, stands for the
        // whole selection. With tracks 1 and 3 selected, a drop on 2 reaches 2 alone, and a drop
        // on 3 reaches both.
        if (onRow->getTrack() && !onRow->getTrack()->isSelected())
        {
            add(onRow->getTrack());
            return;
        }
    }
    for (int32 i = 0; trackList && i < trackList->count(); ++i)
    {
        MTrackEvent* track = trackList->entryAt(i)->getTrack();
        if (track && track->isSelected()) add(track);
    }
}

bool PTrackControlList::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu")) return contextMenu(message);
    if (message.isMessage("MenuSelect"))
    {
        const int64 tag = message.getInt("Tag");
        if (tag == kCreateTrackPresetTag || tag == kApplyTrackPresetTag)
        {
            CmArray tracks(8, 8);
            tracks.ownership = 0;
            // No row is passed, so the selection at the time of the choice counts. It may be empty
            // or hold no capable track, and the manager's result then decides the answer.
            collectPresetTracks(tracks, nullptr);
            MTrackTemplatesManager& presets = MTrackTemplatesManager::instance();
            const bool done =
                tag == kCreateTrackPresetTag ? presets.createPreset(tracks) : presets.applyPreset(tracks);
            return GCommandManager::answer(message, done ? 1 : -1);
        }
    }
    return UView::notify(message);
}

// ----- Dragging tracks -----

void PTrackControlList::collectTrackTree(MTrackEvent* track, std::vector<MTrackEvent*>& out)
{
    // The check for a track already present avoids duplicates and also ends the recursion. The
    // order is the track, then a folder's children, then its automation tracks.
    if (!track || trackControlListHas(out, track)) return;
    out.push_back(track);
    if (track->isFolder()) trackControlListAddTracksOf(track->getChildNode(), out);
    trackControlListAddTracksOf(track->getAutomationNode(), out);
}

bool PTrackControlList::nodeAcceptsTrack(MDataNode* node, MTrackEvent* track)
{
    MDataNode* own = track ? track->getParentNode() : nullptr;
    if (!node || !own) return false;
    // An automation track may move only within its own node. Other tracks may go to any node of
    // the same class as their present one, which is how they get into and out of folders.
    if (own->isA("MAutomationNode")) return node == own;
    return std::strcmp(node->className(), own->className()) == 0;
}

PTrackControlList::DropPlace PTrackControlList::dropPlaceAt(int32 y, int32 draggedIndex) const
{
    DropPlace place;
    if (!trackList || !heightScale) return place;
    PTrackListEntry* entry = entryAtY(y);
    if (!entry)
    {
        // Row -1 means below the last row; dropDestination turns it into the end of the root's
        // node.
        place.row = -1;
        return place;
    }
    place.row = trackControlListIndexOf(trackList, entry);
    // A target above the dragged row means insert before it, a target below means insert after it.
    // From row 4 onto 2 is before, from row 1 onto 3 is after. An unknown dragged row counts as
    // before.
    place.before = draggedIndex < 0 || place.row <= draggedIndex;
    if (trackControlListIsFolder(entry->getTrack()))
    {
        int32 top = 0, bottom = 0;
        getRowBounds(place.row, top, bottom);
        const int32 middle = (top + bottom) / 2;
        // A folder splits into halves: the one the drag reaches first means beside it, as for
        // other rows, only when moving up or down past it. For a folder from 40 to 80, y 70 on the
        // way up and y 50 on the way down both go inside; exactly 60 never does.
        place.intoFolder = place.before ? y > middle : y < middle;
    }
    return place;
}

bool PTrackControlList::dropDestination(const DropPlace& place, MDataNode*& node, int32& index) const
{
    node = nullptr;
    index = 0;
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (place.row < 0)
    {
        node = root ? root->getChildNode() : nullptr;
        index = node ? node->count() : 0;
        return node != nullptr;
    }
    MTrackEvent* track = trackList->entryAt(place.row)->getTrack();
    if (!track) return false;
    if (place.intoFolder)
    {
        node = track->getChildNode();
        // A drop into a folder lands ahead of its present tracks.
        index = 0;
        return node != nullptr;
    }
    node = track->getParentNode();
    // This is the track's index in its own node, not its row, since folders and automation tracks
    // also take up rows. Before or after is not applied yet; reorder does that.
    index = trackControlListIndexIn(node, track);
    return node != nullptr && index >= 0;
}

int32 PTrackControlList::reorder(MTrackEvent* dragged, int32 y)
{
    if (!trackList || !dragged) return 0;
    const int32 draggedIndex = trackList->indexOfTrack(dragged);
    const DropPlace place = dropPlaceAt(y, draggedIndex);
    MTrackEvent* rowTrack = place.row >= 0 ? trackList->entryAt(place.row)->getTrack() : nullptr;
    // Dropping a track on itself changes nothing, and a row without a track offers no node to go
    // to.
    if (place.row >= 0 && (place.row == draggedIndex || !rowTrack)) return 0;
    std::vector<MTrackEvent*> draggedSet;
    collectTrackTree(dragged, draggedSet);
    // The target may lie inside the dragged track's own tree. Moving a folder into itself would
    // cut it off from the project, so this is refused.
    if (rowTrack && trackControlListHas(draggedSet, rowTrack)) return 0;
    MDataNode* destination = nullptr;
    int32 running = 0;
    if (!dropDestination(place, destination, running)) return 0;
    auto* macro = new MMacroCommand;
    MTrackEvent* last = nullptr;
    for (int32 i = 0; i < trackList->count(); ++i)
    {
        MTrackEvent* track = trackList->entryAt(i)->getTrack();
        if (!track || !track->isSelected()) continue;
        std::vector<MTrackEvent*> tree;
        collectTrackTree(track, tree);
        // The same check for each further selected track; one that holds the target is left out
        // while the others still move.
        if (rowTrack && trackControlListHas(tree, rowTrack)) continue;
        if (!nodeAcceptsTrack(destination, track)) continue;
        const bool sameNode = track->getParentNode() == destination;
        int32 index = running;
        // Indices count with the moved track taken out. In A B C D, dropping A and B after D uses
        // 3 twice: B C D A, then C D A B. Dropping C and D before A uses 0, then 1: C A B D, then
        // C D A B.
        if (sameNode)
        {
            if (place.before) ++running;
        }
        else
        {
            // From another node nothing moves up to fill a gap, so "after" needs one more.
            // Dropping P and Q after Y in X Y Z uses 2 and 3, giving X Y P Q Z.
            if (!place.before && !place.intoFolder) index = running + 1;
            ++running;
        }
        macro->add(new MMoveTrackCommand(track, destination, index));
        last = track;
    }
    // All selected tracks may have been left out; no empty command is then executed.
    if (macro->isEmpty() || !last)
    {
        macro->releaseRef();
        return 0;
    }
    // The document of the node the last moved track came from.
    MDataNode* from = last->getParentNode();
    // Read before the command runs, which changes the parent of the last track.
    MRoot* root = from && from->getRoot() ? from->getRoot() : trackList->getRoot();
    // All moves go into one command, so they are carried out under a single name.
    MCommand::execute(macro, trackControlListMoveTracks.getText(), root);
    macro->releaseRef();
    return 1;
}

namespace
{

MTrackEvent* trackControlListDraggedTrack(UDragPack* pack)
{
    // Null for an empty pack or a first object that is no track; reorder then returns 0.
    CmObject* object = pack && pack->count() > 0 ? pack->at(0) : nullptr;
    return object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object) : nullptr;
}

} // namespace

bool PTrackControlList::onDragEnter(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    if (pack->isSource(this))
    {
        MTrackEvent* track = trackControlListDraggedTrack(pack);
        // A drag of the column's own gets the reorder mark. Without a track in the pack, no mark
        // is shown.
        pack->setFeedback(track ? new PTrackReorderFeedback(track, this) : nullptr);
        return true;
    }
    if (showsActiveProject())
    {
        CmArray tracks(8, 8);
        tracks.ownership = 0;
        // The row under the mouse decides which tracks would take the preset, so the set is
        // collected again for each position.
        collectPresetTracks(tracks, entryAtY(where.y));
        if (MTrackTemplatesManager::instance().acceptsDrag(pack, tracks)) return true;
    }
    return UView::onDragEnter(where, pack);
}

bool PTrackControlList::onDragOver(const Veltraxon::Point& where, UDragPack* pack)
{
    return acceptsDrop(where, pack);
}

bool PTrackControlList::acceptsDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    // The column's own drag is accepted anywhere, even over places reorder will turn down; the
    // mark tells the user about those.
    if (pack->isSource(this)) return true;
    if (!showsActiveProject()) return false;
    CmArray tracks(8, 8);
    tracks.ownership = 0;
    collectPresetTracks(tracks, entryAtY(where.y));
    return MTrackTemplatesManager::instance().acceptsDrag(pack, tracks);
}

int32 PTrackControlList::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return 0;
    if (pack->isSource(this)) return reorder(trackControlListDraggedTrack(pack), where.y);
    if (showsActiveProject())
    {
        CmArray tracks(8, 8);
        tracks.ownership = 0;
        collectPresetTracks(tracks, entryAtY(where.y));
        MTrackTemplatesManager& presets = MTrackTemplatesManager::instance();
        // Asked again at the drop point, where the tracks can differ from those at the last move.
        if (presets.acceptsDrag(pack, tracks)) return presets.drop(pack, tracks) ? 1 : 0;
    }
    return UView::onDrop(where, pack);
}

// ---------------------------------------------------------------------------
// PTrackReorderFeedback

namespace
{

// The overlay reaches this far above and below the mark.
constexpr int32 kReorderFeedbackReach = 10;

void reorderFeedbackDraw(UDrawDevice& port, USprite* sprite)
{
    // The sprite carries the mark as its user value, so drawing needs no way back to the feedback
    // object.
    PTrackReorderFeedback::drawMark(port, sprite->getRect(),
                                    PTrackReorderFeedback::Mark(sprite->getUserValue()));
}

} // namespace

PTrackReorderFeedback::PTrackReorderFeedback(MTrackEvent* dragged, PTrackControlList* owner)
    : list(owner), track(dragged)
{
    PTrackList* trackList = list ? list->getTrackList() : nullptr;
    // Row and tree are taken once, at the start of the drag, and compute compares each position
    // against them. A track not in the list gives -1.
    trackIndex = trackList && track ? trackList->indexOfTrack(track) : -1;
    PTrackControlList::collectTrackTree(track, tracks);
}

PTrackReorderFeedback::~PTrackReorderFeedback()
{
    // Ends a mark still on screen; after an earlier hide there is no overlay and this does
    // nothing.
    end();
}

void PTrackReorderFeedback::show(UDragPack* pack, UView*)
{
    UPoint global;
    // The drag point is global, while the rest of this class works in the column's coordinates.
    if (pack) pack->getDragPoint(global);
    Veltraxon::Point local(global.x, global.y);
    if (list) list->globalToLocal(local);
    begin(local);
}

void PTrackReorderFeedback::hide(UDragPack*, UView*)
{
    end();
}

void PTrackReorderFeedback::move(UDragPack*, UView*, const UPoint& global)
{
    Veltraxon::Point local(global.x, global.y);
    if (list) list->globalToLocal(local);
    moveTo(local);
}

void PTrackReorderFeedback::begin(const Veltraxon::Point& where)
{
    // The horizontal position is fixed from here on; moveTo takes only the height from later
    // points.
    startX = where.x;
    moveTo(where);
}

void PTrackReorderFeedback::compute(const Veltraxon::Point& where)
{
    mark = kNoMark;
    PTrackList* trackList = list ? list->getTrackList() : nullptr;
    UScale* scale = list ? list->getHeightScale() : nullptr;
    if (!trackList || !scale) return;
    // Asks the same question reorder asks, with the same dragged row, so the mark shows where the
    // drop will go.
    const PTrackControlList::DropPlace place = list->dropPlaceAt(where.y, trackIndex);
    const int32 count = trackList->count();
    // The boundary to draw at: after row 2 is boundary 3, and below five rows it is boundary 5,
    // the lower edge of the last one.
    int32 insertion = place.row < 0 ? count : (place.before ? place.row : place.row + 1);
    insertion = std::min(insertion, count);
    auto boundary = [&](int32 index)
    {
        int32 y = 0;
        scale->getPosition(index, y);
        return y;
    };
    if (place.row < 0)
    {
        mark = kLineMark;
        markY = boundary(insertion);
    }
    else
    {
        MTrackEvent* rowTrack = trackList->entryAt(place.row)->getTrack();
        if (place.row == trackIndex || trackControlListHas(tracks, rowTrack))
        {
            mark = kRefusalMark;
            // A refused place is marked across the middle of its row, not at an edge, where it
            // would look like an insertion point.
            markY = (boundary(place.row) + boundary(place.row + 1)) / 2;
            return;
        }
        if (place.intoFolder)
        {
            mark = kFolderMark;
            markY = (boundary(place.row) + boundary(place.row + 1)) / 2;
        }
        else
        {
            mark = kLineMark;
            markY = boundary(insertion);
        }
    }
    MDataNode* node = nullptr;
    int32 index = 0;
    // Runs last and may turn a line or folder mark into a refusal at the same height. Only the
    // dragged track is tested; reorder tests the other selected ones itself.
    if (!list->dropDestination(place, node, index) || !PTrackControlList::nodeAcceptsTrack(node, track))
        mark = kRefusalMark;
}

void PTrackReorderFeedback::moveTo(const Veltraxon::Point& at)
{
    const Veltraxon::Point where(startX, at.y);
    compute(where);
    if (!list) return;
    // A mark at 100 gets the strip from 90 to 110, and the folder arrow, the tallest mark, needs 5
    // either way.
    const URect rect(0, markY - kReorderFeedbackReach, list->getWidth(), markY + kReorderFeedbackReach);
    // The overlay is made at the first move and reused afterwards; the later moves change just its
    // mark and position.
    if (!overlay)
    {
        overlay = new USprite(list, rect, mark, &reorderFeedbackDraw, UPoint(0, markY), 0);
        overlay->setPosition(UPoint(0, markY));
    }
    else
    {
        overlay->setUserValue(mark);
        overlay->setPosition(UPoint(0, markY));
    }
    overlay->show(nullptr);
}

void PTrackReorderFeedback::end()
{
    if (!overlay) return;
    // Wipes the visible part of the column from the overlay layer before the sprite goes. The
    // rectangle is in the column's coordinates and has to be shifted by the column's origin in the
    // window.
    if (USpriteOverlay* layer = overlay->getOverlay())
        if (list)
        {
            Veltraxon::Point origin(0, 0);
            list->toWindowCoords(origin);
            URect visible;
            list->getVisibleRect(visible);
            visible.offset(origin);
            layer->clear(visible);
            layer->beginDrawing();
            layer->endDrawing(visible);
        }
    overlay->hide(nullptr);
    overlay->release();
    // Makes a second call do nothing and lets a later begin create a new overlay.
    overlay = nullptr;
}

void PTrackReorderFeedback::drawMark(UDrawDevice& port, const Veltraxon::Rect& rect, Mark mark)
{
    // The strip is even about the mark, so its middle is the mark's height again: 90 and 110 give
    // 100.
    const int32 m = (rect.top + rect.bottom) / 2;
    switch (mark)
    {
    case kRefusalMark:
        port.setBrush(UBrush(UColor(12)));
        port.fillRect(Veltraxon::Rect(rect.left, m - 1, rect.right, m + 1));
        break;
    case kLineMark:
        // Two fills, the second one pixel smaller on each side, give a bar with a border: around
        // 100, 98 to 102 outside and 99 to 101 inside.
        port.setBrush(UBrush(UColor(15)));
        port.fillRect(Veltraxon::Rect(rect.left, m - 2, rect.right, m + 2));
        port.setBrush(UBrush(UColor(17)));
        port.fillRect(Veltraxon::Rect(rect.left + 1, m - 1, rect.right - 1, m + 1));
        break;
    case kFolderMark:
    {
        UPen pen(UColor(15));
        pen.setWidth(2);
        port.setPen(pen);
        // Draws an arrow pointing left: in a strip from 0 to 200 at height 100, the shaft runs
        // from 100 to 15, and the head's strokes end at 20, at heights 95 and 105.
        const int32 middle = (rect.left + rect.right) / 2, tip = rect.left + 15;
        port.moveTo(Veltraxon::Point(middle, m));
        port.lineTo(Veltraxon::Point(tip, m));
        port.moveTo(Veltraxon::Point(tip, m));
        port.lineTo(Veltraxon::Point(tip + 5, m - 5));
        port.moveTo(Veltraxon::Point(tip, m));
        port.lineTo(Veltraxon::Point(tip + 5, m + 5));
        break;
    }
    case kNoMark:
        break;
    }
}
