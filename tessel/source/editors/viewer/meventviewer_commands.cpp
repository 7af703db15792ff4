// The event viewer's command handler: every menu and key command of an event
// editor arrives here as an action, first to ask ("CanInterpret") and then to
// run ("Interpret"), and is sorted by its category and name. What the viewer
// does not know goes on to the time view. Also the selection commands and
// the viewer's reaction to changes of the document.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gnavigationname.h"
#include "gui/commands/ukeycode.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meventselection.h"
#include "model/events/mevent.h"
#include "model/events/meventfilter.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pcolorcontroller.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Events that merely touch the cycle range at a boundary do not count as in it.
constexpr double kCommandLoopTolerance = 1e-6;

// The transport and the range selection take a TTime, while this code reckons in plain seconds.
// The value is tagged with the seconds domain and not converted: 2.5 becomes 2.5 in that domain.
TTime commandTime(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

// Both tests are needed: a point event has no length here whatever its getLength says, and an
// ordinary event of length 0.0 counts as a point too.
bool commandHasLength(MEvent* event)
{
    return !event->isPointEvent() && event->getLength() > 0.0;
}

// The events of a context in start order, the accessor released.
template <typename Visit>
bool commandEachEventOf(const MEditUnit& unit, MContext* context, Visit visit)
{
    // A visitor that returns false ends the walk, yet the answer is still true: false means that
    // no accessor was to be had, not that nothing was found. Callers therefore carry their
    // findings out through captured variables. The one release follows the loop, so a visitor must
    // end the walk by its return value.
    MAccessor* accessor = unit.createAccessor(MAccessor::kRead, context);
    if (!accessor) return false;
    accessor->first();
    while (MEvent* event = accessor->next())
        if (!visit(event)) break;
    accessor->release();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The handler

bool MEventViewer::notify(FMessage& message)
{
    const bool interpret = message.isMessage("Interpret");
    if (!interpret && !message.isMessage("CanInterpret"))
    {
        // This message is answered here with -1, so unlike other foreign messages it does not
        // reach the time view.
        if (message.isMessage("Move Events Prepare")) return GCommandManager::answer(message, -1);
        return MTimeView::notify(message);
    }
    // A missing action or an object of another class is refused before the cast below, which
    // relies on this check.
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return GCommandManager::answer(message, -1);
    const int32 result = interpretAction(message, static_cast<GAction*>(object), !interpret);
    // kNotHandled is -1000 so that it cannot be confused with the real answers 2, 1, 0 and -1. It
    // is turned into a call of the time view here and is not passed to the sender as an answer.
    if (result == kNotHandled) return MTimeView::notify(message);
    return GCommandManager::answer(message, result);
}

int32 MEventViewer::interpretAction(FMessage& message, GAction* action, bool checkOnly)
{
    // The edit methods come before the viewer's own commands and can replace any of them. An
    // answer other than 0 is final, a refusal of -1 included; 0 lets the sorting by category go
    // on.
    if (MEditMethods* methods = getEditMethods(nullptr))
        if (const int32 answer = methods->interpretCommand(this, action, checkOnly); answer != 0)
            return answer;
    const std::string category = action->getCategory().text8();
    if (category == "Edit") return interpretEdit(action, checkOnly);
    if (category == "Nudge")
    {
        // Without the option the answer is 0 and not kNotHandled, so the time view does not get
        // the nudge either. With it, whatever is not an event selection, a null selection
        // included, goes to nudgeRange.
        if (!hasOption(kNudgeEnabled)) return 0;
        GSelection* selection = getSelection();
        if (selection && selection->isA("MEventSelection")) return nudge(action, checkOnly);
        return nudgeRange(action, checkOnly);
    }
    if (category == "Navigate") return interpretNavigate(action, checkOnly);
    if (category == "Color") return interpretColor(message, action, checkOnly);
    return kNotHandled;
}

int32 MEventViewer::interpretEdit(GAction* action, bool checkOnly)
{
    // The names are tested in two groups. Those up to "Repeat" mean the same for every selection
    // and are settled first; the later ones depend on the selection's class. A new command placed
    // in the first group would hide one of the same name in the second.
    const std::string name = action->getName().text8();

    // For every kind of selection.
    if (name == "Paste") return pasteAtCursor(action, false, checkOnly, false);
    if (name == "Paste Time") return pasteAtCursor(action, true, checkOnly, false);
    if (name == "Size") return sizeEvents(action, checkOnly);
    if (name == "Select All")
    {
        if (!checkOnly) selectAll(true);
        return 1;
    }
    if (name == "Select None")
    {
        GSelection* selection = getSelection();
        // An empty selection answers 0 both when asked and when run. A run that clears something
        // answers 2, while the question answers 1.
        if (!selection || selection->isEmpty()) return 0;
        if (checkOnly) return 1;
        selectAll(false);
        return 2;
    }
    if (name == "Select in Loop") return selectInLoop(checkOnly);
    if (name == "Select Equal Vertical") return selectEqualVertical(checkOnly);
    if (name == "Invert Selection") return invertSelection(checkOnly);
    if (name == "Loop Selection" || name == "Locate Selection")
    {
        GSelection* selection = getSelection();
        if (!selection || selection->isEmpty()) return 0;
        // The question looks no further than a selection that is not empty. The transport and the
        // selection's range are tested when the command runs, which can then still answer 0.
        if (checkOnly) return 1;
        double start = 0.0, end = 0.0;
        TransportDevice* device = TransportDevice::getInstance();
        if (!device || !getSelectionRange(selection, start, end)) return 0;
        // For a selection from 2.0 to 6.0 seconds, "Loop Selection" sets the locators to 2.0 and
        // 6.0, and "Locate Selection" goes to 2.0 and leaves the end unused.
        if (name == "Loop Selection")
            device->setLocators(commandTime(start), commandTime(end), false);
        else
            device->locate(commandTime(start), 0);
        return 1;
    }
    if (name == "Mute Objects") return muteSelection(action, kMute, checkOnly);
    if (name == "Unmute Objects") return muteSelection(action, kUnmute, checkOnly);
    if (name == "Mute/Unmute Objects") return muteSelection(action, kToggleMute, checkOnly);
    if (name == "Copy To Tracks") return copyToTracks(getSelection(), action, checkOnly);
    // The lock commands belong to the editors that register them; here they
    // only say whether the viewer offers them.
    if (name == "Lock" || name == "Unlock") return hasOption(kLockCommands) ? 1 : 0;
    // In step mode the split commands answer 0 in both passes, before any of their own code runs.
    if (name == "Split At Cursor") return hasViewerFlag(kStepMode) ? 0 : splitAtCursor(action, checkOnly);
    if (name == "Split Loop") return hasViewerFlag(kStepMode) ? 0 : splitLoop(action, checkOnly);
    if (name == "Glue") return glue(action, checkOnly);
    if (name == "Open") return interpretOpen(action, checkOnly);
    if (name == "Split") return hasViewerFlag(kStepMode) ? 0 : splitEvents(action, checkOnly);
    if (name == "Repeat") return repeatEvents(action, checkOnly);

    // By the kind of selection.
    GSelection* selection = getSelection();
    // A "Destination" marks the "Duplicate" that ends a mouse gesture. Without one, "Duplicate" is
    // the plain command and goes to duplicateEvents, for events and ranges alike.
    const bool hasDestination = action->getObject("Destination") != nullptr;
    if (selection && selection->isA("PRangeSelection"))
    {
        static const char* const kRangeNames[] = {"Delete",   "Crop Range",  "InsertSilence", "Delete Time",
                                                  "Cut Time", "Split Range", "Cut",           "Copy",
                                                  "Move",     "Duplicate"};
        // The table is searched before the option is tested, so a name that is not a range command
        // still reaches the time view when kTimeRangeOnly makes this viewer refuse its own range
        // commands.
        if (std::find(std::begin(kRangeNames), std::end(kRangeNames), name) == std::end(kRangeNames))
            return kNotHandled;
        if (hasOption(kTimeRangeOnly)) return -1;
        if (name == "Delete") return deleteRange(action, checkOnly);
        if (name == "Crop Range") return cropRange(action, checkOnly);
        if (name == "InsertSilence") return insertSilence(action, checkOnly);
        if (name == "Delete Time") return deleteTime(action, checkOnly);
        if (name == "Cut Time") return cutTime(action, checkOnly);
        if (name == "Split Range") return splitRange(action, checkOnly);
        if (name == "Cut") return cutRange(action, checkOnly);
        if (name == "Copy") return copySelection(action, checkOnly);
        // Just "Move" and "Duplicate" are left at this point. "Move" goes to the mouse edit with
        // or without a destination. moveOrCopyRange has no asking pass, so the question is
        // answered here from whether the range is empty.
        if (name == "Move" || hasDestination)
            return checkOnly ? (selection->isEmpty() ? 0 : 1) : moveOrCopyRange(action);
        // This is the fall-through for the whole table: a name added to kRangeNames without a
        // branch of its own above would run as "Duplicate".
        return duplicateEvents(action, checkOnly);
    }
    static const char* const kEventNames[] = {"Move",   "Duplicate",     "Move to Cursor",
                                              "Delete", "Delete Later",  "Cut",
                                              "Copy",   "Move to Front", "Move to Back"};
    // The table comes before the null test, so without a selection an unknown name still goes to
    // the time view, while a known one answers 0.
    if (std::find(std::begin(kEventNames), std::end(kEventNames), name) == std::end(kEventNames))
        return kNotHandled;
    if (!selection) return 0;
    if (name == "Move" || (name == "Duplicate" && hasDestination)) return moveOrCopyEvents(action, checkOnly);
    if (name == "Duplicate") return duplicateEvents(action, checkOnly);
    if (name == "Move to Cursor") return moveToCursor(action, checkOnly);
    if (name == "Delete") return deleteEvents(action, checkOnly);
    if (name == "Delete Later")
    {
        // "Delete Later" depends on the point carried by the action, not on what is selected, and
        // the question answers 1 without looking at that point.
        if (checkOnly) return 1;
        CmObject* where = action->getObject("Where");
        PTimeScale* scale = getTimeScale();
        if (!where || !where->isA("UPoint") || !scale) return -1;
        // The pixel is converted in the time scale's own domain, and the result is turned into
        // seconds for deleteFrom. Just the x of the point counts.
        TTime time(scale->getDomain(), 0.0);
        if (!pixelToTime(static_cast<UPoint*>(where)->x, time)) return -1;
        return deleteFrom(time.seconds()) ? 1 : 0;
    }
    if (name == "Cut") return cutEvents(action, checkOnly);
    if (name == "Copy") return copyEvents(action, checkOnly);
    if (name == "Move to Front") return arrangeLayer(action, true, checkOnly);
    // "Move to Back" is the one name left. Any name added to kEventNames needs its branch above
    // this line, or it would arrange layers.
    return arrangeLayer(action, false, checkOnly);
}

int32 MEventViewer::interpretNavigate(GAction* action, bool checkOnly)
{
    GSelection* selection = getSelection();
    // With a range selection the arrow commands are left to the time view, before the name is even
    // parsed.
    if (selection && selection->isA("PRangeSelection")) return kNotHandled;
    int32 direction = 0;
    bool add = false;
    // A name outside the table is refused also when only asked.
    if (!parseNavigationName(action->getName().text8(), direction, add)) return -1;
    if (checkOnly) return 1;
    if (direction == UKeyCode::kLeft || direction == UKeyCode::kRight)
    {
        // Left and right move through the events and need no value axis, so they are handled
        // before the vertical lock is asked.
        if (hasOption(kNoNavigation)) return -1;
        navigate(direction == UKeyCode::kRight, add);
        return 1;
    }
    if (isVerticalLocked(nullptr)) return 0;
    // "Top" and "Bottom" take the step of "Up".
    int32 step = add ? bigValueStep() : 1;
    // The two sign changes are independent and cancel each other. With the base step of 10, "Down
    // More" gives -10; in a view with kValuesTopDown it goes from 10 to -10 and back to 10.
    if (hasOption(kValuesTopDown)) step = -step;
    if (direction == UKeyCode::kDown) step = -step;
    moveSelectionVertically(step, nullptr);
    return 1;
}

int32 MEventViewer::interpretColor(FMessage& message, GAction* action, bool checkOnly)
{
    // Every path of this method answers 1, for unknown names too, so no "Color" action goes on to
    // the time view.
    if (checkOnly) return 1;
    const std::string name = action->getName().text8();
    if (name == "Apply")
    {
        // Only a colour of this project's palette applies to its events.
        MRoot* root = getFirstRoot();
        // The palettes are compared by identity: another colour set with equal colours does not
        // count. The answer is 1 even when nothing is coloured.
        CmObject* colors = action->getObject("ColorSet");
        if (root && colors && colors == PColorController::instance().getEventColors(root))
            colorizeSelection(action);
        return 1;
    }
    if (name == "Setup Changed")
    {
        // The window's controller may hand the action back to its views,
        // this one among them: it is passed up once.
        if (forwardingColorSetup) return 1;
        UWindow* window = getWindow();
        if (CmObject* controller = window ? window->getController() : nullptr)
        {
            // The flag has to be a member, because the nested call comes back through notify while
            // the controller is still working. That inner call sees it set and answers 1, which
            // ends the circle.
            forwardingColorSetup = true;
            controller->notify(message);
            forwardingColorSetup = false;
        }
        return 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Changes of the document

void MEventViewer::update(CmObject* sender, int32 message)
{
    GSelection* selection = peekSelection();
    // Each kind of selection has its own way to drop what it knows about its events. A null
    // selection or one of another class is left alone, so callers need no test.
    auto revalidate = [selection]
    {
        if (!selection) return;
        if (selection->isA("MEventSelection"))
            static_cast<MEventSelection*>(selection)->invalidate();
        else if (selection->isA("PRangeSelection"))
            static_cast<PRangeSelection*>(selection)->invalidateObjects();
    };
    MRoot* root = getFirstRoot();
    if (sender && root && sender == root)
    {
        // A root notice matters when at least one shown context has a structure or content change
        // on its node. Otherwise it ends here and does not reach the time view.
        bool changed = false;
        for (MContext* context : contextList())
            if (MDataNode* node = context->getContentNode();
                node && (node->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)) != 0)
            {
                changed = true;
                break;
            }
        if (!changed) return;
        // The skip is used up by the first notice that passes the test above; unrelated root
        // notices leave it set. The skipped notice is kept from the time view as well.
        if (hasOption(kSkipNextRefresh))
        {
            setOption(kSkipNextRefresh, false);
            return;
        }
        revalidate();
        MTimeView::update(sender, message);
        return;
    }
    // Notices that do not come from the root reach the time view in any case. A range selection is
    // not revalidated here, unlike after a root notice.
    if (sender && sender == getFirstContext() && selection && selection->isA("MEventSelection")) revalidate();
    MTimeView::update(sender, message);
}

// ---------------------------------------------------------------------------
// Selection commands

namespace
{

// A plain function, as forEachEvent takes a function with a data pointer; `data` must be the
// viewer. Events of contexts that are not editable are passed over, and true keeps the walk going.
bool commandSelectVisit(MEvent* event, MContext* context, void* data)
{
    auto* viewer = static_cast<MEventViewer*>(data);
    if (viewer->isContextEditable(context)) viewer->getSelection()->add(event);
    return true;
}

} // namespace

bool MEventViewer::selectAll(bool all)
{
    GSelection* selection = getSelection();
    if (!selection) return false;
    // Notification is off while events are added or removed, so that a large selection does not
    // notify for each one. It must be on again before selectionChanged reports the result once.
    selection->setNotify(false);
    if (!all) selectionWillChange(selection);
    if (all && selection->isA("PRangeSelection"))
    {
        // The range runs from 0.0 to the latest end found. An event ending at 3.0 and a point
        // event at 4.5 give 0.0 to 4.5; without events the range is 0.0 to 0.0.
        double latest = 0.0;
        // The plus sign turns the lambda into a plain function pointer. It therefore cannot
        // capture, and `latest` travels through the data pointer.
        forEachEvent(
            +[](MEvent* event, MContext* context, void* data)
            {
                double& end = *static_cast<double*>(data);
                end = std::max(end, commandHasLength(event) ? context->getEventEnd(event)
                                                            : context->getEventStart(event));
                return true;
            },
            &latest);
        auto* range = static_cast<PRangeSelection*>(selection);
        range->setRange(commandTime(0.0), commandTime(latest));
        if (range->getRowScale()) range->setFlag(PRangeSelection::kFullVertical, true);
    }
    else if (all)
        forEachEvent(&commandSelectVisit, this);
    else
        selection->removeAll();
    selection->setNotify(true);
    if (all) selectionChanged(selection);
    return true;
}

int32 MEventViewer::selectInLoop(bool checkOnly)
{
    GSelection* selection = getSelection();
    double start = 0.0, end = 0.0;
    if (!selection || !TransportDevice::currentLocators(start, end)) return -1;
    if (PTimeEditController* controller = findTimeEditController())
    {
        TTime low, high;
        if (controller->getScaleRange(low, high))
        {
            // The cycle is cut to the editor's range: locators 2 to 10 in an editor showing 4 to 8
            // give 4 to 8. Locators 1 to 3 in an editor showing 5 to 9 give start 5 and end 3,
            // which the next test refuses.
            start = std::max(start, low.seconds());
            end = std::min(end, high.seconds());
        }
    }
    if (!(end > start)) return -1;
    const bool isRange = selection->isA("PRangeSelection");
    // A range can be set whether or not events lie in it, so the question needs no search.
    if (isRange && checkOnly) return 1;
    if (!checkOnly)
    {
        // Once notification is off, a run must reach the lines at the end that turn it on again.
        // The return inside the event branch belongs to the asking pass, which does not switch it
        // off.
        selection->setNotify(false);
        if (!selection->isEmpty())
        {
            selectionWillChange(selection);
            if (!isRange) deselectEditableEvents();
        }
    }
    if (isRange)
        static_cast<PRangeSelection*>(selection)->setRange(commandTime(start), commandTime(end));
    else
    {
        bool found = false;
        for (MContext* context : contextList())
        {
            if (!isContextEditable(context)) continue;
            commandEachEventOf(*this, context,
                               [&](MEvent* event)
                               {
                                   const double eventStart = context->getEventStart(event);
                                   const double eventEnd = context->getEventEnd(event);
                                   // With a cycle from 4 to 8, an event from 3 to 4.0000005
                                   // overlaps by 0.0000005, less than the tolerance, and stays
                                   // out; one from 3 to 4.5 is taken.
                                   const bool touches = eventEnd - start <= kCommandLoopTolerance ||
                                                        end - eventStart <= kCommandLoopTolerance;
                                   if (eventEnd > start && eventStart < end && !touches)
                                   {
                                       found = true;
                                       // One hit answers the question, so the asking pass stops
                                       // this walk and then the loop over the contexts.
                                       if (checkOnly) return false;
                                       selection->add(event);
                                   }
                                   // Events come in start order, so none after the first that
                                   // starts beyond the cycle's end can lie in it. The end time is
                                   // no ground for stopping, as a later event may last longer.
                                   return eventStart <= end;
                               });
            if (found && checkOnly) break;
        }
        // The two passes differ when no event lies in the cycle: the question answers 0, while a
        // run clears the old selection and answers 1.
        if (checkOnly) return found ? 1 : 0;
    }
    selection->setNotify(true);
    selectionChanged(selection);
    return 1;
}

bool MEventViewer::selectionContains(bool selectionOnly, MEventFilter* filter)
{
    if (!selectionOnly)
    {
        bool any = false;
        for (MContext* context : contextList())
        {
            commandEachEventOf(*this, context,
                               [&](MEvent* event)
                               {
                                   // `any` is overwritten for each event, which works because the
                                   // walk stops at the first true. Without a filter the first
                                   // event settles it.
                                   any = !filter || filter->accepts(event);
                                   return !any;
                               });
            if (any) return true;
        }
        return false;
    }
    GSelection* selection = getSelection();
    if (!selection || selection->isEmpty()) return false;
    const bool isRange = selection->isA("PRangeSelection");
    // An event selection that is not empty is proof enough without a filter. A range may span time
    // that holds no events, so its objects have to be fetched.
    if (!filter && !isRange) return true;
    std::vector<CmObject*> elements;
    if (isRange)
    {
        CmArray* objects = static_cast<PRangeSelection*>(selection)->getObjects();
        if (!objects) return false;
        for (int32 i = 0, n = objects->count(); i < n; ++i)
            elements.push_back(objects->at(i));
    }
    else
    {
        // The iterator is owned here and freed at the end of the block. A null iterator leaves the
        // list empty, and the answer is then false.
        std::unique_ptr<CmIterator> each(selection->newIterator());
        while (each && !each->done())
            if (CmObject* element = each->next()) elements.push_back(element);
    }
    if (!filter) return !elements.empty();
    return std::any_of(elements.begin(), elements.end(),
                       [filter](CmObject* element) {
                           // The list can hold null entries or elements that are not events, so
                           // both are ruled out before the cast.
                           return element && element->isA("MEvent") &&
                                  filter->accepts(static_cast<MEvent*>(element));
                       });
}

int32 MEventViewer::selectEqualVertical(bool checkOnly)
{
    GSelection* selection = getSelection();
    if (isVerticalLocked(nullptr) || !selection || !selection->isA("MEventSelection")) return -1;
    std::vector<MEvent*> selected;
    static_cast<MEventSelection*>(selection)->collectEvents(selected);
    if (selected.empty()) return -1;
    if (checkOnly) return 1;
    // The first collected event sets the value. With events at 60 and 64 selected, 60 first, the
    // first context's other events at 60 join; the one at 64 stays selected, but brings in no
    // others.
    const int32 value = selected.front()->getVertical();
    commandEachEventOf(*this, getFirstContext(),
                       [&](MEvent* event)
                       {
                           if (event->getVertical() == value) selection->add(event);
                           return true;
                       });
    selectionChanged(selection);
    return 1;
}
