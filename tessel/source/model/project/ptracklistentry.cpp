/*
 * Builds one row of a track list from its track, keeps the row height within limits and swaps the
 * edit unit when the edit state changes. The constructor reads limits and state from the track,
 * gets a factory through the component registry and lets makeEditUnit create the first unit. After
 * construction, height changes go through setHeight, which decides whether the track, the saved
 * height, the editor height or the shared enlarged height takes the new value. That choice depends
 * on the enlarged flag and editState, so both are updated before it is called.
 */
#include "model/project/ptracklistentry.h"

#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "gui/views/uview.h"
#include "model/contexts/mcontext.h"
#include "model/project/editunitfactory.h"
#include "model/project/ieditunit.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PTrackListEntry, CmObject, 1);

namespace
{

// Track attributes read by the constructor: the fixed height is in pixels, the two limits are in
// rows.
constexpr uint32 kFixedHeightKey = fourCharId("FixH");
constexpr uint32 kMinRowsKey = fourCharId("MinR");
constexpr uint32 kMaxRowsKey = fourCharId("MaxR");

// Resizing an enlarged row in edit state 0 from code writes here too; other rows already enlarged
// keep their height until they are sized again.
int32 gEnlargedHeight = 85;

} // namespace

int32 PTrackListEntry::getEnlargedHeight()
{
    return gEnlargedHeight;
}

void PTrackListEntry::setEnlargedHeight(int32 pixels)
{
    gEnlargedHeight = std::clamp(pixels, 1, PTrackList::kHeightLimit);
}

PTrackListEntry::PTrackListEntry() = default;

PTrackListEntry::PTrackListEntry(MTrackEvent* track, PTrackList* list, int16 state) : list(list)
{
    if (list)
    {
        minHeight = list->getMinHeight();
        maxHeight = list->getMaxHeight();
        height = trackViewHeight = list->getDefaultHeight();
    }
    if (!track) return;
    editState = track->isInPlaceEditing() ? 1 : state;

    int64 fixed = 0;
    // A fixed height outside 1 to the limit is ignored, and the row is then sized like any other.
    if (track->getInt(kFixedHeightKey, fixed) && fixed >= 1 && fixed <= PTrackList::kHeightLimit)
    {
        minHeight = maxHeight = height = static_cast<int32>(fixed);
    }
    else
    {
        // The member `track` is still null here, so setHeight does not write a snapped or limited
        // height back to the track.
        if (track->getRawHeight() != 0)
            setHeight(track->getRawHeight(), false);
        else if (list && list->count() > 0)
        {
            // A new track is as high as the rows above it; a row of fixed
            // height (an automation folder's) sets no height for others.
            for (int32 i = 0, n = list->count(); i < n; ++i)
                if (PTrackListEntry* above = list->entryAt(i); above && !above->isFixedHeight())
                {
                    height = above->getHeight(true);
                    break;
                }
            // Written even when every row above is of fixed height; the track then gets the list's
            // default height.
            track->setHeight(height);
        }
        if (list)
        {
            // Rows from the file: kept so that no row passes the height limit.
            const int64 rowLimit = (PTrackList::kHeightLimit - list->getTopMargin()) / list->getRowHeight();
            int64 rows = 0;
            // Zero or fewer rows stands for the list's minimum height. With a top margin of 1 and
            // rows of 12 pixels, 3 rows give 1 + 3 * 12 = 37. The maximum below follows the same
            // rule.
            if (track->getInt(kMinRowsKey, rows))
                minHeight = rows <= 0 ? list->getMinHeight()
                                      : list->getTopMargin() + static_cast<int32>(std::min(rows, rowLimit)) *
                                                                   list->getRowHeight();
            if (track->getInt(kMaxRowsKey, rows))
                maxHeight = rows <= 0 ? list->getMinHeight()
                                      : list->getTopMargin() + static_cast<int32>(std::min(rows, rowLimit)) *
                                                                   list->getRowHeight();
            // If the limits cross, the maximum wins; clamp needs a low bound that is not above the
            // high one. The height is fitted again because setHeight above knew only the list's
            // limits.
            if (minHeight > maxHeight) minHeight = maxHeight;
            height = std::clamp(height, minHeight, maxHeight);
        }
    }

    track->retain();
    this->track = track;
    if (track->isSelected() && list) list->signalSelectionChanged();

    // The component comes with a reference: a factory keeps it until the destructor, anything else
    // gives it up at once.
    if (CmObject* made =
            FComponentRegistry::instance()->createComponentByClass(track, EditUnitFactory::kCategory))
    {
        if (made->isA("EditUnitFactory"))
            factory = static_cast<EditUnitFactory*>(made);
        else
            made->releaseRef();
    }
    if (factory && !factory->hasView(editState)) editState = 0;
    // When the editor cannot be made, the row falls back to the track view and the track's
    // in-place state is cleared to match.
    if (!makeEditUnit() && editState != 0)
    {
        editState = 0;
        track->setInPlaceEditing(false);
        makeEditUnit();
    }
}

PTrackListEntry::~PTrackListEntry()
{
    if (editUnit) editUnit->release();
    if (factory) factory->releaseRef();
    if (track) track->releaseRef();
    views.clear();
}

// Creates the unit for the current editState, so callers set that first. The old unit is
// deactivated and released only once the new one exists; on failure it stays in place. A row
// detached from its list passes a null context.
bool PTrackListEntry::makeEditUnit()
{
    if (!factory || !track) return false;
    MRoot* root = list ? list->getRoot() : nullptr;
    MEditContext* context = root ? root->contextFor(track) : nullptr;
    Veltraxon::IEditUnit* made = factory->createView(editState, context);
    if (context) context->releaseRef();
    if (!made) return false;
    if (editUnit)
    {
        editUnit->activate(false);
        editUnit->release();
    }
    editUnit = made;
    return true;
}

int32 PTrackListEntry::getHeight(bool withEnlarge) const
{
    return withEnlarge && isEnlarged() ? savedHeight : height;
}

int32 PTrackListEntry::getRows(bool withEnlarge) const
{
    const int32 h = getHeight(withEnlarge);
    const int32 rowHeight = list ? list->getRowHeight() : PTrackList::kDefaultRowHeight;
    const int32 listMin = list ? list->getMinHeight() : PTrackList::kDefaultMinHeight;
    // The minimum counts as 0 rows only when a full row is taller than it. With rows of 18 and a
    // minimum of 13, height 13 gives 0 and height 40 gives (40 + 9) / 18 = 2; with rows of 12,
    // height 13 gives (13 + 6) / 12 = 1.
    if (h <= listMin && rowHeight > listMin) return 0;
    return (h + rowHeight / 2) / rowHeight;
}

bool PTrackListEntry::setHeight(int32 pixels, bool user)
{
    if (pixels > minHeight)
    {
        if (list && list->isSnapped())
        {
            const int32 rowHeight = list->getRowHeight();
            // Rounds to the nearest whole row, at least one. With rows of 18 and a top margin of
            // 1, 50 pixels become 59 / 18 = 3 rows, so 1 + 54 = 55. Capping first keeps a huge
            // request from overflowing the addition.
            const int32 rows =
                std::max(1, (std::min(pixels, PTrackList::kHeightLimit) + rowHeight / 2) / rowHeight);
            pixels = list->getTopMargin() + rows * rowHeight;
        }
    }
    else
        pixels = minHeight;
    pixels = std::min(pixels, maxHeight);

    const bool enlarged = isEnlarged();
    // A user resize of an enlarged row replaces the saved height, so that is the value to compare
    // with.
    const int32 compared = user && enlarged ? savedHeight : height;
    if (pixels == compared) return false;
    if (user && enlarged)
        savedHeight = pixels;
    else
    {
        height = pixels;
        if (enlarged)
        {
            if (editState == 1)
                editorHeight = pixels;
            else
                gEnlargedHeight = pixels;
        }
    }
    // The track learns only the normal height: what code sets on an enlarged row is not passed on.
    if ((user || !enlarged) && track) track->setHeight(pixels);
    return true;
}

bool PTrackListEntry::setRows(int32 rows, bool user)
{
    if (!list)
        return setHeight(rows == 0 ? minHeight
                                   : PTrackList::kDefaultTopMargin + rows * PTrackList::kDefaultRowHeight,
                         user);
    // The product is formed in 64 bits, so a large row count is clamped instead of overflowing.
    const int64 wanted = rows == 0 ? list->getMinHeight()
                                   : list->getTopMargin() + static_cast<int64>(rows) * list->getRowHeight();
    return setHeight(static_cast<int32>(std::clamp<int64>(wanted, 0, PTrackList::kHeightLimit)), user);
}

bool PTrackListEntry::setEnlarged(bool state)
{
    if (state == isEnlarged()) return false;
    if (state)
    {
        // The normal height is saved before setHeight overwrites it. The flag changes before
        // setHeight in both branches: set, it keeps the enlarged size from the track; cleared, it
        // lets the normal height through.
        savedHeight = height;
        flags |= kEnlarged;
        setHeight(editState == 1 ? editorHeight : gEnlargedHeight, false);
    }
    else
    {
        flags &= static_cast<uint16>(~kEnlarged);
        setHeight(savedHeight, false);
    }
    return true;
}

void PTrackListEntry::setInPlaceAttribute(bool state)
{
    if (track) track->setInPlaceEditing(state);
}

bool PTrackListEntry::setEditState(int16 state)
{
    if (state == editState) return false;
    const int16 old = editState;
    editState = state;
    // Without a unit only the state is recorded; getEditUnitView can make the unit for it later.
    if (!editUnit) return true;
    if (!makeEditUnit())
    {
        editState = old;
        setInPlaceAttribute(old == 1);
        return false;
    }
    setInPlaceAttribute(state == 1);
    flags |= kEditStateChanged;
    // The height being left is remembered for its state, then the other state's height is applied.
    // In an unsnapped row limited to 376 and not enlarged, entering the editor from 36 with
    // editorHeight 400 keeps 36 as trackViewHeight and gives 376; going back keeps 376 as
    // editorHeight and restores 36.
    if (old == 1)
        editorHeight = height;
    else
        trackViewHeight = getHeight(true);
    setHeight(state == 1 ? editorHeight : (isEnlarged() ? gEnlargedHeight : trackViewHeight), false);
    return true;
}

bool PTrackListEntry::supportsEditState(int16 state) const
{
    return factory && factory->hasView(state);
}

void PTrackListEntry::addView(UView* view)
{
    if (view && !hasView(view)) views.push_back(view);
}

void PTrackListEntry::removeView(UView* view)
{
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

bool PTrackListEntry::hasView(UView* view) const
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

UView* PTrackListEntry::getViewAt(int32 index) const
{
    return index >= 0 && index < countViews() ? views[static_cast<std::size_t>(index)] : nullptr;
}

UView* PTrackListEntry::getTrackControls() const
{
    for (UView* view : views)
        if (view->isA("PTrackControls")) return view;
    return nullptr;
}

UWindow* PTrackListEntry::getWindow() const
{
    return views.empty() ? nullptr : views.front()->getWindow();
}

UView* PTrackListEntry::getEditUnitView()
{
    if (!factory) return nullptr;
    if (UView* view = factory->getView()) return view;
    // A unit is made only when the factory has no view and the row has no unit; the factory is
    // then asked once more.
    if (!editUnit) makeEditUnit();
    return factory->getView();
}

UView* PTrackListEntry::createTrackControls()
{
    return factory ? factory->createControls() : nullptr;
}

bool PTrackListEntry::storeAttributes(FAttributes& attributes)
{
    // The normal height is stored, since the enlarged state is not saved with the row.
    attributes.setInt("Height", getHeight(true));
    attributes.setInt("TrackViewHeight", trackViewHeight);
    attributes.setInt("EditorHeight", editorHeight);
    attributes.setInt("EditState", editState);
    if (editUnit) editUnit->storeState(attributes);
    return true;
}

bool PTrackListEntry::restoreAttributes(FAttributes& attributes)
{
    // Values from the file stay within the pixel limit.
    int64 value = 0;
    // The clamp runs before the cast: 4294967332 cast directly would wrap to 36, whereas here it
    // becomes the limit.
    if (attributes.getInt64("Height", value))
        setHeight(static_cast<int32>(std::clamp<int64>(value, 0, PTrackList::kHeightLimit)), true);
    if (attributes.getInt64("TrackViewHeight", value))
        trackViewHeight = static_cast<int32>(std::clamp<int64>(value, 0, PTrackList::kHeightLimit));
    if (attributes.getInt64("EditorHeight", value))
        editorHeight = static_cast<int32>(std::clamp<int64>(value, 0, PTrackList::kHeightLimit));
    // Read after EditorHeight, because setEditState sizes the row from it. Values other than 0 and
    // 1 are ignored.
    if (attributes.getInt64("EditState", value) && (value == 0 || value == 1))
        setEditState(static_cast<int16>(value));
    // Comes last because setEditState may have replaced the unit.
    if (editUnit) editUnit->restoreState(attributes);
    return true;
}
