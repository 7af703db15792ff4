// The selection commands of the event area: Select All and None, Invert,
// Select in Loop and from or to the cursor. Rows are reached through their
// edit units, so every row kind (a track view, an overlay of a track and its
// lane) takes part; a node two rows share is walked once.
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/fattributevalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ieditunit.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Events at a locator within this distance count as touching it.
constexpr double kLocatorTolerance = 1e-6;

// Calls visit(row, context, event) for the events of every row with a unit;
// false from the visit stops the walk.
template <typename Visit>
void forEachRowEvent(PTrackList* list, bool skipLocked, Visit visit)
{
    if (!list) return;
    std::vector<MDataNode*> visited;
    for (int32 row = 0; row < list->count(); ++row)
    {
        PTrackListEntry* entry = list->entryAt(row);
        Veltraxon::IEditUnit* unit = entry ? entry->getEditUnit() : nullptr;
        if (!unit) continue;
        MTrackEvent* track = entry->getTrack();
        if (skipLocked && track && track->isLocked()) continue;
        for (MContext* context : unit->contextList())
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            MAccessor* events = unit->newEventIterator(0, context);
            if (!events) continue;
            bool goOn = true;
            while (goOn)
            {
                MEvent* event = events->next();
                if (!event) break;
                goOn = visit(row, context, event);
            }
            events->release();
            if (!goOn) return;
        }
    }
}

std::string actionName(GAction* action)
{
    const char8* name = action->getName().text8();
    return name ? name : "";
}

} // namespace

int32 PTrackViewList::interpretSelectionCommand(GAction* action, bool canInterpret)
{
    if (!action) return kEventCommandNotHandled;
    const char8* category = action->getCategory().text8();
    if (!category || std::string(category) != "Edit") return kEventCommandNotHandled;
    const std::string name = actionName(action);
    if (name == "Select All") return selectAll(true, canInterpret);
    if (name == "Invert Selection") return invertSelection(canInterpret);
    if (name == "Select in Loop") return selectInLoop(canInterpret);
    if (name == "Select from Start to Cursor") return selectFromCursor(false, canInterpret);
    if (name == "Select from Cursor to End") return selectFromCursor(true, canInterpret);
    if (name == "Select All on Tracks") return selectAllOnTracks(action, canInterpret);
    if (name == "Select None")
    {
        // Heard before it is handled, as every "Select None" of the area.
        if (!canInterpret)
        {
            Command heard;
            heard.name = "Edit/Select None";
            int64 selectedTrack = 0;
            heard.selectedTrack = action->getInt("SelectedTrack", selectedTrack) && selectedTrack != 0;
            commands.push_back(heard);
        }
        return selectAll(false, canInterpret);
    }
    return kEventCommandNotHandled;
}

int32 PTrackViewList::selectAll(bool select, bool canInterpret)
{
    GSelection* selection = getSelection();
    if (!selection) return -1;
    if (!select)
    {
        if (canInterpret) return selection->isEmpty() ? -1 : 1;
        selectionWillChange(selection);
        selection->removeAll();
        if (selection->isA("PRangeSelection")) selectionChanged(selection);
        return 1;
    }
    if (countSubViews() == 0) return -1;

    if (auto* range = dynamic_cast<PRangeSelection*>(selection))
    {
        if (canInterpret) return 1;
        const int32 rows = trackList ? trackList->count() : 0;
        // From +infinity: a project whose every event starts late still
        // gets its own earliest start.
        double earliest = std::numeric_limits<double>::infinity();
        double latest = 0.0;
        std::vector<bool> rowHasEvents(static_cast<size_t>(std::max(rows, 0)), false);
        forEachRowEvent(trackList, false,
                        [&](int32 row, MContext* context, MEvent* event)
                        {
                            rowHasEvents[static_cast<size_t>(row)] = true;
                            earliest = std::min(earliest, context->getEventStart(event));
                            latest = std::max(latest, context->getEventEnd(event));
                            return true;
                        });
        selectionWillChange(range);
        range->selectRows(0, rows - 1);
        for (int32 row = 0; row < rows; ++row)
            if (!rowHasEvents[static_cast<size_t>(row)]) range->removeRow(row);
        if (latest > 0.0)
            range->setRange(TTime(TTimeDomain::secondsDomain, earliest),
                            TTime(TTimeDomain::secondsDomain, latest));
        selectionChanged(range);
        return 1;
    }

    bool any = false;
    const bool wasNotifying = selection->isNotifying();
    if (!canInterpret)
    {
        selectionWillChange(selection);
        selection->setNotify(false);
    }
    forEachRowEvent(trackList, false,
                    [&](int32, MContext*, MEvent* event)
                    {
                        if (!event->isEditable()) return true;
                        any = true;
                        if (canInterpret) return false;
                        selection->add(event);
                        return true;
                    });
    if (canInterpret) return any ? 1 : -1;
    selection->setNotify(wasNotifying);
    selectionChanged(selection);
    return any ? 1 : -1;
}

int32 PTrackViewList::invertSelection(bool canInterpret)
{
    GSelection* selection = getSelection();
    if (!selection || selection->isA("PRangeSelection") || countSubViews() == 0) return -1;
    if (canInterpret) return selection->isEmpty() ? -1 : 1;
    const bool wasNotifying = selection->isNotifying();
    selectionWillChange(selection);
    selection->setNotify(false);
    forEachRowEvent(trackList, false,
                    [&](int32, MContext*, MEvent* event)
                    {
                        if (event->isSelected())
                            selection->remove(event);
                        else if (event->isEditable())
                            selection->add(event);
                        return true;
                    });
    selection->setNotify(wasNotifying);
    selectionChanged(selection);
    return 1;
}

int32 PTrackViewList::selectInLoop(bool canInterpret)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return -1;
    const double left = transport->getLeftLocator().seconds();
    const double right = transport->getRightLocator().seconds();
    if (!(left < right)) return -1;
    return selectInRange(left, right, canInterpret);
}

int32 PTrackViewList::selectInRange(double from, double to, bool canInterpret)
{
    GSelection* selection = getSelection();
    if (!selection) return -1;
    if (from > to) std::swap(from, to);
    if (!canInterpret && !selection->isEmpty())
    {
        selectionWillChange(selection);
        selection->removeAll();
        if (selection->isA("PRangeSelection")) selectionChanged(selection);
    }
    if (auto* range = dynamic_cast<PRangeSelection*>(selection))
    {
        if (canInterpret) return 1;
        selectionWillChange(range);
        range->setFlag(PRangeSelection::kFullVertical, true);
        range->setRange(TTime(TTimeDomain::secondsDomain, std::max(0.0, from)),
                        TTime(TTimeDomain::secondsDomain, to));
        range->selectRows(0, countSubViews() - 1);
        selectionChanged(range);
        return 1;
    }

    bool any = false;
    const bool wasNotifying = selection->isNotifying();
    if (!canInterpret)
    {
        selectionWillChange(selection);
        selection->setNotify(false);
    }
    forEachRowEvent(trackList, true,
                    [&](int32, MContext* context, MEvent* event)
                    {
                        const double start = context->getEventStart(event);
                        const double length = context->getEventEnd(event) - start;
                        const double end = length > 0.0 ? start + length : start;
                        // Touching a locator is not inside; a zero-length
                        // event inside the range is.
                        const bool inside = end > from && to > start &&
                                            std::fabs(end - from) > kLocatorTolerance &&
                                            std::fabs(start - to) > kLocatorTolerance;
                        if (!inside || !event->isEditable()) return true;
                        any = true;
                        if (canInterpret) return false;
                        selection->add(event);
                        return true;
                    });
    if (canInterpret) return any ? 1 : -1;
    selection->setNotify(wasNotifying);
    selectionChanged(selection);
    return 1;
}

int32 PTrackViewList::selectFromCursor(bool toEnd, bool canInterpret)
{
    GSelection* selection = getSelection();
    if (!selection || selection->isA("PRangeSelection") || countSubViews() == 0) return -1;
    // The cursor line is the time editor's; another controller has none.
    auto* editor = dynamic_cast<MTimeEditController*>(findTimeEditController());
    if (!editor) return -1;
    const int32 cursorX = editor->getCursorPixel();
    if (canInterpret) return toEnd || cursorX != 0 ? 1 : -1;

    const bool wasNotifying = selection->isNotifying();
    selection->setNotify(false);
    if (!selection->isEmpty())
    {
        selectionWillChange(selection);
        selection->removeAll();
    }
    selectionWillChange(selection);
    forEachRowEvent(trackList, false,
                    [&](int32, MContext* context, MEvent* event)
                    {
                        const double seconds =
                            toEnd ? context->getEventStart(event) : context->getEventEnd(event);
                        int32 x = 0;
                        if (!timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x)) return true;
                        if (toEnd ? x >= cursorX : x <= cursorX) selection->add(event);
                        return true;
                    });
    selection->setNotify(wasNotifying);
    selectionChanged(selection);
    return 1;
}

int32 PTrackViewList::selectAllOnTracks(GAction* action, bool canInterpret)
{
    GSelection* selection = getSelection();
    const int32 rows = trackList ? trackList->count() : 0;
    if (rows == 0 || !selection) return -1;
    // A header's menu names its own row, selected or not; else the rows of
    // the selected tracks.
    CmObject* named = action ? action->getObject("TrackListEntry") : nullptr;
    auto counts = [&](int32 row)
    {
        PTrackListEntry* entry = trackList->entryAt(row);
        MTrackEvent* track = entry ? entry->getTrack() : nullptr;
        if (!track) return false;
        return named ? static_cast<CmObject*>(entry) == named : track->isSelected();
    };
    std::vector<std::pair<MEvent*, int32>> taken;
    double earliest = std::numeric_limits<double>::infinity();
    double latest = 0.0;
    const bool range = selection->isA("PRangeSelection");
    forEachRowEvent(trackList, false,
                    [&](int32 row, MContext* context, MEvent* event)
                    {
                        if (!counts(row) || (!range && !event->isEditable())) return true;
                        taken.push_back({event, row});
                        earliest = std::min(earliest, context->getEventStart(event));
                        latest = std::max(latest, context->getEventEnd(event));
                        return !(canInterpret && !range);
                    });
    if (taken.empty()) return -1;
    if (canInterpret) return 1;

    if (auto* rangeSelection = dynamic_cast<PRangeSelection*>(selection))
    {
        selectionWillChange(rangeSelection);
        rangeSelection->selectRows(0, rows - 1);
        for (int32 row = 0; row < rows; ++row)
            if (std::none_of(taken.begin(), taken.end(),
                             [row](const auto& each) { return each.second == row; }))
                rangeSelection->removeRow(row);
        rangeSelection->setRange(TTime(TTimeDomain::secondsDomain, earliest),
                                 TTime(TTimeDomain::secondsDomain, latest));
        selectionChanged(rangeSelection);
        return 1;
    }
    const bool wasNotifying = selection->isNotifying();
    selectionWillChange(selection);
    selection->setNotify(false);
    if (!selection->isEmpty()) selection->removeAll();
    for (const auto& each : taken)
        selection->add(each.first);
    selection->setNotify(wasNotifying);
    selectionChanged(selection);
    return 1;
}

// ---------------------------------------------------------------------------
// The broadcast

void PTrackViewList::broadcastSelectionChanged()
{
    GSelection* selection = peekSelection();
    showSelectionInInfoLine(selection);
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!selection || !root || !getWindow()) return;
    // A change taken over from another editor is not echoed back.
    if (listFlags & kContextListChanged)
    {
        listFlags &= static_cast<uint16>(~kContextListChanged);
        return;
    }
    FMessenger* messenger = FMessenger::instance();
    UDesktop* desktop = UDesktop::getDesktop();
    if (!messenger || !desktop) return;
    auto* message = new FMessage("Selection Changed");
    // Delivered later: the message holds what it names until then.
    message->setObject("Model", root, 2);
    message->setObject("Selection", selection, 2);
    message->setObject("Initiator", this, 2);
    FAttributeValue unit;
    unit.setPointer(static_cast<MEditUnit*>(this));
    message->setValue("EditUnit", unit);
    message->setInt("IsProjectSelection", 1);
    CmLinkedList* contexts = nullptr;
    for (int32 row = 0; row < trackList->count(); ++row)
    {
        PTrackListEntry* entry = trackList->entryAt(row);
        Veltraxon::IEditUnit* rowUnit = entry ? entry->getEditUnit() : nullptr;
        if (!rowUnit || entry->getEditState() != 1) continue;
        if (!contexts) contexts = new CmLinkedList;
        for (MContext* context : rowUnit->contextList())
            if (context) contexts->add(context);
    }
    if (contexts) message->setObject("ContextList", contexts, 1);
    messenger->postMessage(static_cast<CmObject*>(desktop), message, false);
}
