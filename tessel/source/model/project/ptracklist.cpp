/*
 * Keeps the rows of a track list in step with the track tree of a root, one entry per shown track,
 * in display order. rebuild walks the tree, reuses the entries it has and drops the rest; a change
 * of members in the root starts it again. Row heights live in the entries; updateLayout copies
 * them into heightScale and their average into heightValue, whose change by the user comes back
 * through update and is spread over the rows. Many notices are deferred or gathered until idle, so
 * code that needs a new layout at once flushes them.
 */
#include "model/project/ptracklist.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscale.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/automation/mautomationnode.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace
{

constexpr uint32 kTrackListIdKey = fourCharId("TLID");
constexpr uint32 kTrackHiddenKey = fourCharId("THid");
// Deeper nesting than this is not walked (a malformed document).
constexpr int32 kMaxFolderDepth = 64;

PTrackList::CommandHandler gCommandHandler = nullptr;

} // namespace

// The first size in the scheme section with the name wins. A missing wizard, description, skin or
// section gives the fallback, so a list can be made without a skin.
int32 PTrackList::getSkinDefine(const char8* name, int32 fallback)
{
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    FSkinNode* skin = description ? description->getRoot() : nullptr;
    FTagNode* scheme = skin ? skin->peekSection(FSchemeNode::kKind) : nullptr;
    if (!scheme) return fallback;
    for (int32 i = 0, n = scheme->countChildren(); i < n; ++i)
    {
        FTagNode* child = scheme->getChild(i);
        if (child->getKind() == FTagNode::kSizeKind && child->getName() == name)
            return static_cast<FSizeNode*>(child)->getValue();
    }
    return fallback;
}

namespace
{

// Silences the height scale for a batch and restores what it was.
class SilentScale
{
public:
    // While the scale is silent, updateLayout returns at once, so a batch of row changes does not
    // lay out after each row. The batch must therefore end its scope before it calls updateLayout
    // itself. Restoring the earlier state, not just true, lets batches nest.
    explicit SilentScale(UScale* scale) : scale(scale), was(scale && scale->isNotifying())
    {
        if (scale) scale->setNotify(false);
    }
    ~SilentScale()
    {
        if (scale) scale->setNotify(was);
    }
    SilentScale(const SilentScale&) = delete;
    SilentScale& operator=(const SilentScale&) = delete;

private:
    UScale* scale;
    bool was;
};

void deliverDeferred()
{
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
}

} // namespace

CM_IMPLEMENT_CLASS(PTrackList, CmObject, 1);

QUIVRA_SEAM(pTrackListSetCommandHandlerSeam, "PTrackList::setCommandHandler", "tessel_editors");

void PTrackList::setCommandHandler(CommandHandler handler)
{
    pTrackListSetCommandHandlerSeam.setInstalled(handler != nullptr);
    gCommandHandler = handler;
}

PTrackList::CommandHandler PTrackList::getCommandHandler()
{
    return gCommandHandler;
}

// The order counts: the skin sizes and the snapped flag set the range, the range must stand before
// the default goes in, and lastHeightValue is read back so that it matches what the value kept.
// setRoot comes last because its rebuild lays out into heightScale.
PTrackList::PTrackList(MRoot* root, int32 listId) : listId(listId)
{
    readSkinSizes();
    flags |= kSnapped;
    applyHeightRange();
    heightValue.setValue(defaultRows);
    lastHeightValue = heightValue.getValue();
    heightScale = new UScale(1.0, 0.0, 1.0);
    heightScale->setCellSize(getDefaultHeight());
    heightValue.setFormatter(this, 0, false);
    heightValue.setKind(4);
    heightValue.setEditMessages(true);
    setRoot(root);
}

PTrackList::~PTrackList()
{
    heightValue.setFormatter(nullptr, 0, false);
    // setRoot releases the rows and in doing so defers a notice and may post a message for this
    // list. Cancelling has to follow it, or they could reach a deleted object; the scale goes last
    // because the layout still uses it.
    setRoot(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    if (heightScale) heightScale->releaseRef();
}

void PTrackList::readSkinSizes()
{
    // Sizes beyond the row limit would overflow the pixel heights.
    rowHeight = std::clamp(getSkinDefine("trackRowHeight", kDefaultRowHeight), 1, kHeightLimit);
    minHeight = std::clamp(getSkinDefine("trackMinHeight", kDefaultMinHeight), 1, kHeightLimit);
    topMargin = std::clamp(getSkinDefine("tcTopMargin", kDefaultTopMargin), 0, kHeightLimit - rowHeight);
    maxRows =
        std::clamp(getSkinDefine("tcMaxRows", kDefaultMaxRows), 1, (kHeightLimit - topMargin) / rowHeight);
    defaultRows = std::clamp(getSkinDefine("tcDefaultRows", kDefaultRows), 0, maxRows);
}

void PTrackList::applyHeightRange()
{
    // heightValue counts rows while snapped and pixels otherwise, so the flag must be set before
    // this runs, and lastHeightValue is in the same unit.
    if (isSnapped())
    {
        heightValue.setMin(0);
        heightValue.setMax(maxRows);
    }
    else
    {
        heightValue.setMin(minHeight);
        heightValue.setMax(getMaxHeight());
    }
}

void PTrackList::setRoot(MRoot* newRoot)
{
    // The list leaves the former root first, then drops its rows, so no entry of the former tree
    // is left for rebuild to reuse. Null as track removes every row.
    if (root) root->removeDependent(this);
    root = newRoot;
    if (root) root->addDependent(this);
    // A selection was shown only when there were rows.
    if (!entries.empty()) removeEntriesOf(nullptr);
    deferChanged(1);
    rebuild();
}

PTrackListEntry* PTrackList::entryAt(int32 index) const
{
    return index >= 0 && index < count() ? entries[static_cast<std::size_t>(index)] : nullptr;
}

PTrackListEntry* PTrackList::findEntry(MTrackEvent* track) const
{
    if (!track) return nullptr;
    for (PTrackListEntry* entry : entries)
        if (entry->getTrack() == track) return entry;
    return nullptr;
}

int32 PTrackList::indexOfTrack(MTrackEvent* track) const
{
    for (int32 i = 0; i < count(); ++i)
        if (track && entries[static_cast<std::size_t>(i)]->getTrack() == track) return i;
    return -1;
}

// The entries a rebuild keeps, by track, and the rows in display order.
struct PTrackList::RebuildWalk
{
    std::unordered_map<MTrackEvent*, PTrackListEntry*> existing;
    std::unordered_set<PTrackListEntry*> shownSet;
    std::vector<PTrackListEntry*> shown;
};

// Appends the shown tracks of a node depth first: a track, then an open folder's content, then its
// open automation lanes. List id and hidden mark are tested at the top level only, so what lies in
// a folder goes with the folder.
void PTrackList::walkNode(MDataNode* node, RebuildWalk& walk, bool topLevel, int32 depth)
{
    if (!node || depth > kMaxFolderDepth) return;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event || !event->isTrack() || !event->isA("MTrackEvent")) continue;
        auto* track = static_cast<MTrackEvent*>(event);
        if (event->isA("MAutomationTrackEvent") && !static_cast<MAutomationTrackEvent*>(event)->isLaneShown())
            continue;
        // A negative listId takes every top-level track that passes the tests above, hidden ones
        // too. Otherwise the ids must match, and a track without one counts as 0: it is shown by
        // list 0 and skipped by list 1.
        if (topLevel && listId >= 0)
        {
            int64 hidden = 0;
            if (event->getInt(kTrackHiddenKey, hidden) && hidden == 1) continue;
            int64 id = 0;
            if (!event->getInt(kTrackListIdKey, id)) id = 0;
            if (id != listId) continue;
        }
        PTrackListEntry*& entry = walk.existing[track];
        // A track reached twice (a malformed tree) is listed once.
        if (entry && walk.shownSet.count(entry)) continue;
        if (!entry)
        {
            entry = new PTrackListEntry(track, this, defaultEditState);
            entries.insert(entries.begin(), entry);
        }
        walk.shownSet.insert(entry);
        walk.shown.push_back(entry);
        if (event->isA("MFolderTrack") && static_cast<MFolderTrack*>(event)->isExpanded())
            walkNode(event->getChildNode(), walk, false, depth + 1);
        MAutomationNode* lanes = track->getAutomationNode();
        if (lanes && lanes->isExpanded()) walkNode(lanes, walk, false, depth + 1);
    }
}

void PTrackList::rebuild()
{
    // Entries of tracks that stay are reused, so what they hold, such as the row height, outlives
    // the rebuild.
    RebuildWalk walk;
    walk.existing.reserve(entries.size());
    for (PTrackListEntry* entry : entries)
        walk.existing.emplace(entry->getTrack(), entry);
    if (root) walkNode(root->getChildNode(), walk, true, 0);
    bool removed = false;
    for (int32 i = count() - 1; i >= 0; --i)
    {
        PTrackListEntry* entry = entries[static_cast<std::size_t>(i)];
        if (walk.shownSet.count(entry)) continue;
        entries.erase(entries.begin() + i);
        entry->detachFromList();
        entry->releaseRef();
        removed = true;
    }
    // What is left in entries is the same set as shown, so the move only gives it display order;
    // no reference changes hands.
    if (walk.shown.size() == entries.size()) entries = std::move(walk.shown);
    updateLayout(false);
    deferChanged(1);
    if (removed) signalSelectionChanged();
}

bool PTrackList::removeEntriesOf(MTrackEvent* track)
{
    for (int32 i = count() - 1; i >= 0; --i)
    {
        PTrackListEntry* entry = entries[static_cast<std::size_t>(i)];
        if (track && entry->getTrack() != track) continue;
        entries.erase(entries.begin() + i);
        entry->detachFromList();
        entry->releaseRef();
    }
    updateLayout(false);
    deferChanged(1);
    signalSelectionChanged();
    return true;
}

bool PTrackList::removeEntry(PTrackListEntry* entry)
{
    auto found = std::find(entries.begin(), entries.end(), entry);
    if (!entry || found == entries.end()) return false;
    entries.erase(found);
    entry->detachFromList();
    entry->releaseRef();
    signalSelectionChanged();
    deferChanged(1);
    return true;
}

PTrackListEntry* PTrackList::insertEntryBefore(MTrackEvent* track, MTrackEvent* newTrack)
{
    if (!newTrack) return nullptr;
    auto* entry = new PTrackListEntry(newTrack, this, defaultEditState);
    // An unknown or null track puts the new row at the end. In a list A, B, C, before B means
    // index 1; insertEntryAfter gives index 2. The list owns the entry, and the caller gets the
    // pointer without a reference.
    const int32 at = indexOfTrack(track);
    entries.insert(at < 0 ? entries.end() : entries.begin() + at, entry);
    deferChanged(1);
    return entry;
}

PTrackListEntry* PTrackList::insertEntryAfter(MTrackEvent* track, MTrackEvent* newTrack)
{
    if (!newTrack) return nullptr;
    auto* entry = new PTrackListEntry(newTrack, this, defaultEditState);
    const int32 at = indexOfTrack(track);
    entries.insert(at < 0 ? entries.end() : entries.begin() + at + 1, entry);
    deferChanged(1);
    return entry;
}

PTrackListEntry* PTrackList::firstSelectedEntry() const
{
    for (PTrackListEntry* entry : entries)
        if (entry->getTrack() && entry->getTrack()->isSelected()) return entry;
    return nullptr;
}

int32 PTrackList::selectedCount() const
{
    int32 n = 0;
    for (PTrackListEntry* entry : entries)
        if (entry->getTrack() && entry->getTrack()->isSelected()) ++n;
    return n;
}

void PTrackList::setEntrySelected(PTrackListEntry* entry, bool state)
{
    MTrackEvent* track = entry ? entry->getTrack() : nullptr;
    if (!track || track->isSelected() == state) return;
    track->setSelected(state);
    if (UView* controls = entry->getTrackControls()) controls->invalidateFrame();
    signalSelectionChanged();
}

void PTrackList::deselectAll()
{
    // Loops over a copy, so a change of entries during the calls cannot upset the loop.
    for (PTrackListEntry* entry : std::vector<PTrackListEntry*>(entries))
        setEntrySelected(entry, false);
}

void PTrackList::signalSelectionChanged()
{
    // Many changes before the next idle message count as one: the first sets the flag and posts
    // the message, the others stop here.
    if (flags & kSelectionPending) return;
    flags |= kSelectionPending;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage("Idle"), false);
}

void PTrackList::deliverSelectionChanged()
{
    if (FMessenger* messenger = FMessenger::instance())
        if (UDesktop* desktop = UDesktop::getDesktop())
        {
            auto* message = new FMessage("Selection Changed");
            message->setObject("Model", root, 0);
            message->setObject("Initiator", this, 0);
            messenger->postMessage(static_cast<CmObject*>(desktop), message, false);
        }
    // Cleared before the two steps below, so a selection change they cause posts a new notice.
    flags &= static_cast<uint16>(~kSelectionPending);
    if (collection) collection->soloFollowsSelection();
    if (PTrackListCollection::isEnlargeSelectedTrack()) enlargeBySelection(false);
}

void PTrackList::enlargeBySelection(bool forced)
{
    const bool on = PTrackListCollection::isEnlargeSelectedTrack();
    // With the option on, rows follow their selection. With it off, only a forced call goes on,
    // and it shrinks each enlarged row.
    if (!on && !forced) return;
    bool changed = false;
    for (PTrackListEntry* entry : entries)
    {
        const bool selected = entry->getTrack() && entry->getTrack()->isSelected();
        if (on && selected && !entry->isEnlarged())
            changed |= entry->setEnlarged(true);
        else if ((!on || !selected) && entry->isEnlarged())
            changed |= entry->setEnlarged(false);
    }
    if (changed) updateLayout(false);
}

void PTrackList::scrollIntoView(PTrackListEntry* entry)
{
    if (!entry) entry = firstSelectedEntry();
    UView* controls = entry ? entry->getTrackControls() : nullptr;
    UView* parent = controls ? controls->getParent() : nullptr;
    if (!parent) return;
    parent->scrollRectIntoView(controls->getFrameRect(), false);
}

bool PTrackList::isFullyVisible(PTrackListEntry* entry) const
{
    UView* controls = entry ? entry->getTrackControls() : nullptr;
    if (!controls) return false;
    URect visible;
    if (!controls->getVisibleRect(visible)) return false;
    const URect& frame = controls->getFrameRect();
    return visible.getWidth() == frame.getWidth() && visible.getHeight() == frame.getHeight();
}

void PTrackList::setSnapped(bool state)
{
    if (isSnapped() == state) return;
    if (state)
        flags |= kSnapped;
    else
        flags &= static_cast<uint16>(~kSnapped);
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->setInt("Tracklist", "Snapped", state ? 1 : 0);
    applyHeightRange();
    updateLayout(false);
}

void PTrackList::updateLayout(bool immediate)
{
    // The muted scale doubles as a guard: a call made while a batch or another layout runs returns
    // here.
    if (!heightScale || !heightScale->isNotifying()) return;
    heightScale->setNotify(false);
    heightScale->removeAllTabs();
    int64 sum = 0;
    int32 counted = 0;
    for (int32 p = 0; p < count(); ++p)
    {
        PTrackListEntry* entry = entries[static_cast<std::size_t>(p)];
        // Rows count from 1 in this scale, unlike the tabs of a height snapshot, which count from
        // 0.
        heightScale->insertTab(p + 1, entry->getHeight());
        // Fixed rows keep their tab but stay out of the average. Rows of 1, 2 and 4 give 7 / 3,
        // that is 2; when there are only fixed rows, heightValue stays as it is.
        if (entry->isFixedHeight()) continue;
        sum += isSnapped() ? entry->getRows(false) : entry->getHeight();
        ++counted;
    }
    if (counted > 0)
    {
        // Noted first: the value's notice must not read as the user's move.
        lastHeightValue = static_cast<int32>(sum / counted);
        heightValue.setValue(lastHeightValue);
        lastHeightValue = heightValue.getValue();
    }
    heightScale->setNotify(true);
    if (immediate)
        heightScale->changed(1);
    else
        heightScale->deferChanged(1);
}

int32 PTrackList::getTotalHeight() const
{
    int64 sum = 0;
    for (PTrackListEntry* entry : entries)
        sum += entry->getHeight();
    return static_cast<int32>(std::min<int64>(sum, INT32_MAX));
}

void PTrackList::applyTotalHeight(int32 pixels)
{
    const int64 sum = getTotalHeight();
    if (entries.empty() || pixels == 0 || sum == 0) return;
    const double factor = static_cast<double>(pixels) / static_cast<double>(sum);
    // Carries the rounding error to the next row. Three rows of 10 stretched to 50 pixels: 16.67
    // gives 17 and carries -0.33, 16.33 gives 16 and carries 0.33, 17 gives 17, and the sum is 50.
    double carry = 0.0;
    {
        SilentScale silent(heightScale);
        for (PTrackListEntry* entry : entries)
        {
            const double exact = entry->getHeight() * factor + carry;
            const int32 given = static_cast<int32>(std::lround(exact));
            entry->setHeight(given, false);
            carry = exact - given;
        }
    }
    updateLayout(false);
    deliverDeferred();
}

bool PTrackList::fitRange(int32 top, int32 bottom, UView* view, bool onlyRange)
{
    if (top >= bottom || entries.empty() || !view) return false;
    UView* scroll = view->findScrollView();
    if (!scroll) return false;
    // The range fills the view less 20 pixels, and newTop later steps back 10 to leave space
    // above. A view of 420 and a range from 100 to 300 give factor 2. With rows of 50, the row at
    // 100 moves to 200 and newTop becomes 190; with onlyRange the rows above keep their height and
    // it becomes 90.
    const double factor = (scroll->getFrameRect().getHeight() - 20) / static_cast<double>(bottom - top);
    int32 newTop = 0;
    {
        SilentScale silent(heightScale);
        int32 oldY = 0;
        int32 newY = 0;
        bool found = false;
        for (PTrackListEntry* entry : entries)
        {
            const int32 oldHeight = entry->getHeight();
            const bool inRange = oldY < bottom && oldY + oldHeight > top;
            if (!onlyRange || inRange)
                entry->setHeight(static_cast<int32>(entry->getHeight() * factor), false);
            const int32 height = entry->getHeight();
            if (!found && top >= oldY && top < oldY + oldHeight)
            {
                found = true;
                newTop = newY + (oldHeight > 0 ? height * (top - oldY) / oldHeight : 0);
            }
            oldY += oldHeight;
            newY += height;
        }
    }
    if (newTop > 9) newTop -= 10;
    updateLayout(false);
    deliverDeferred();
    scrollValue.setValue(newTop);
    deliverDeferred();
    return true;
}

UScale* PTrackList::createHeightSnapshot() const
{
    // The scale serves as a plain container: its cell size holds the scroll position, tabs from 0
    // the row heights, and one extra tab at the end the shared enlarged height. Three rows give
    // tabs 0 to 3. The caller owns the result.
    auto* snapshot = new UScale(1.0, 0.0, 1.0);
    snapshot->setCellSize(const_cast<UScrollValue&>(scrollValue).getValue());
    int32 p = 0;
    for (PTrackListEntry* entry : entries)
        snapshot->insertTab(p++, entry->getHeight(true));
    snapshot->insertTab(p, PTrackListEntry::getEnlargedHeight());
    return snapshot;
}

void PTrackList::applyHeightSnapshot(CmObject* object)
{
    if (!object || !object->isA("UScale")) return;
    auto* snapshot = static_cast<UScale*>(object);
    const int32 tabs = snapshot->getTabCount();
    if (tabs <= 0) return;
    // Set first, since the loop below gives it to enlarged rows. Rows are matched by position, not
    // by track: a snapshot of five rows on a list of three fills three, and entryAt returns null
    // for the rest.
    PTrackListEntry::setEnlargedHeight(snapshot->getTab(tabs - 1).size);
    {
        SilentScale silent(heightScale);
        for (int32 i = 0; i < tabs - 1; ++i)
        {
            const UTab& tab = snapshot->getTab(i);
            PTrackListEntry* entry = entryAt(tab.index);
            if (!entry) continue;
            entry->setHeight(tab.size, true);
            if (entry->isEnlarged()) entry->setHeight(PTrackListEntry::getEnlargedHeight(), false);
        }
    }
    updateLayout(false);
    deliverDeferred();
    scrollValue.setValue(snapshot->getCellSize());
}

UWindow* PTrackList::getWindow() const
{
    return entries.empty() ? nullptr : entries.front()->getWindow();
}

CmObject* PTrackList::getTimeEditController() const
{
    UWindow* window = getWindow();
    CmObject* controller = window ? window->getController() : nullptr;
    return controller && controller->isA("PTimeEditController") ? controller : nullptr;
}

void PTrackList::heightValueChanged()
{
    UWindow* window = getWindow();
    const bool wasLocked = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    // The scroll position is kept as a fraction, as the range changes with the heights: 100 in a
    // range of 0 to 400 is 0.25 and becomes 200 in a range of 0 to 800.
    const int32 range = scrollValue.getMax() - scrollValue.getMin();
    const double position =
        range > 0 ? static_cast<double>(scrollValue.getValue() - scrollValue.getMin()) / range : 0.0;
    const int32 value = heightValue.getValue();
    // Rows move by the difference, not to the value, so they keep their distances: when the value
    // goes from 2 to 3, rows of 1 and 4 become 2 and 5.
    const int32 delta = value - lastHeightValue;
    lastHeightValue = value;
    {
        SilentScale silent(heightScale);
        for (PTrackListEntry* entry : entries)
        {
            if (isSnapped())
                entry->setRows(std::max(0, entry->getRows(true) + delta), true);
            else
                entry->setHeight(entry->getHeight(true) + delta, true);
        }
    }
    // Immediate, because the scroll range is read again right after.
    updateLayout(true);
    const int32 newRange = scrollValue.getMax() - scrollValue.getMin();
    scrollValue.setValue(scrollValue.getMin() + static_cast<int32>(std::lround(position * newRange)));
    deliverDeferred();
    if (window)
    {
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->invalidateFrame();
    }
}

void PTrackList::update(CmObject* sender, int32 message)
{
    if (sender == &heightValue)
    {
        // updateLayout notes its average before writing it, so its own notice finds equal numbers
        // and ends here.
        if (message == 1 && heightValue.getValue() != lastHeightValue) heightValueChanged();
        return;
    }
    if (root && sender == root)
    {
        MDataNode* node = root->getChildNode();
        if (node && (node->getFlags() & MDataNode::kChangeMembers)) rebuild();
    }
}

bool PTrackList::readBinary(FArchive& archive)
{
    // The stored form is read past and ignored. The count comes from the
    // file: nothing is sized by it, and reading stops at the first failure.
    FStream* stream = archive.getStream();
    int32 countRead = 0;
    // Each record is a track object and five numbers. A stream that ends early still answers true,
    // so this part does not report a failure to the loading code.
    if (!stream || !stream->readInt32(countRead)) return true;
    for (int32 i = 0; i < countRead; ++i)
    {
        CmObject* track = archive.readObject("MTrackEvent");
        if (!track) return true;
        track->releaseRef();
        int32 values[5] = {};
        for (int32& value : values)
            if (!stream->readInt32(value)) return true;
    }
    return true;
}

bool PTrackList::storeAttributes(FAttributes& attributes)
{
    for (PTrackListEntry* entry : entries)
    {
        MTrackEvent* track = entry->getTrack();
        if (!track || !root) continue;
        // Number and list are written in pairs, and restoreAttributes reads both in the same
        // order; a skipped row must skip both.
        attributes.addInt("UID", root->assignEventID(track));
        auto* list = new FAttributes;
        entry->storeAttributes(*list);
        attributes.queueObject("TrackListEntry", list);
    }
    return true;
}

bool PTrackList::restoreAttributes(FAttributes& attributes)
{
    for (;;)
    {
        int64 id = 0;
        if (!attributes.nextInt("UID", id)) break;
        FAttributes* list = attributes.nextObject("TrackListEntry");
        if (!list) break;
        // The range is tested before the cast, which could otherwise cut a larger number down to
        // some other track's id. A pair without a matching row is read and dropped, so the rows
        // must exist before this runs.
        MEvent* event =
            root && id > 0 && id <= INT32_MAX ? root->findEventByID(static_cast<int32>(id), true) : nullptr;
        PTrackListEntry* entry =
            event && event->isA("MTrackEvent") ? findEntry(static_cast<MTrackEvent*>(event)) : nullptr;
        if (entry) entry->restoreAttributes(*list);
        list->releaseRef();
    }
    updateLayout(true);
    changed(1);
    // Comes last, so that restored rows do not count as edited.
    for (PTrackListEntry* entry : entries)
        entry->clearEditStateChanged();
    return true;
}

bool PTrackList::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        if (flags & kSelectionPending) deliverSelectionChanged();
        return true;
    }
    return interpret(message) > 0;
}

int32 PTrackList::interpret(FMessage& message)
{
    // Without a handler 0 comes back, and notify reports the message as not handled.
    return gCommandHandler ? gCommandHandler(*this, message) : 0;
}
