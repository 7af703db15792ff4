// MTimeView's message handler and change handler: the commands every event
// view answers on its selection and the cursor, the service messages of the
// editing layer, and the following of the transport's edit mode.

#include "editors/timeview/mtimeview.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/meventimage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/tmetronome.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Each row holds a category, a name and a default key, with 0 where a command has no key. The
// category picks the branch in notify, and the name is compared as text in interpretEditCommand or
// interpretTransportCommand, so a renamed row must be renamed there too. Those two also answer
// names that have no row here, such as "Locate Next Event".
const GCommandEntry kTimeViewCommands[] = {
    {"Edit", "Left Selection Side to Cursor", u'e', 0, 0, 0},
    {"Edit", "Right Selection Side to Cursor", u'd', 0, 0, 0},
    {"Edit", "Select from Start to Cursor", 0, 0, 0, 0},
    {"Edit", "Select from Cursor to End", 0, 0, 0, 0},
    {"Transport", "Locators to Selection", u'p', 0, 0, 0},
    {"Transport", "Locate Selection", u'l', 0, 0, 0},
    {"Transport", "Locate Selection End", 0, 0, 0, 0},
    {"Transport", "Loop Selection", u'g', 0, UKeyCode::kShift, 0},
};

// The start-up runs after the preferences are loaded; the command manager
// takes registrations then (it refuses them only while it reads its files).
FInitializer timeViewCommandsInitializer(&MTimeView::registerCommands, "MTimeView");

// One pointer for all views. While it is null, isCountInRunning asks the metronome.
bool (*gCountInQuery)() = nullptr;

// What the command tables answer for a name they do not know.
constexpr int32 kPassOn = -1000;

// The commands compute in plain seconds; this tags a value with the seconds domain for the calls
// that take a TTime.
TTime commandSeconds(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

// Without a translator the title is used untranslated, so a commit still gets a name.
const char16* commandTitle(const char16* title)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(title) : title;
}

// Null stands both for no selection and for one of another kind, so callers need a single test
// before they use range operations.
PRangeSelection* rangeOf(GSelection* selection)
{
    return selection && selection->isA("PRangeSelection") ? static_cast<PRangeSelection*>(selection)
                                                          : nullptr;
}

// The span of the current context's owner in its enclosing context.
bool ownerSpan(MContext* context, double& start, double& end)
{
    if (!context || !context->isA("MEditContext")) return false;
    MEditContext* parent = static_cast<MEditContext*>(context)->getParent();
    MEvent* owner = context->getOwner();
    if (!parent || !owner) return false;
    // The owner lies in the parent context, so the parent supplies its times. Both outputs are
    // written only on success; on false they keep what the caller put in.
    start = parent->getEventStart(owner);
    end = parent->getEventEnd(owner);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up

const GCommandEntry* MTimeView::getCommandTable()
{
    return kTimeViewCommands;
}

// Taken from the array itself, so a new row in the table needs no second change.
int32 MTimeView::countCommands()
{
    return static_cast<int32>(std::size(kTimeViewCommands));
}

void MTimeView::registerCommands()
{
    static bool registered = false;
    GCommandManager& manager = GCommandManager::instance();
    // A second registration would list every default key twice.
    if (registered || manager.isLoading()) return;
    // Set only after the loading check: a call turned away while the manager is loading leaves the
    // flag false, and a later call can still register.
    registered = true;
    manager.registerCommands(kTimeViewCommands, countCommands());
}

bool MTimeView::isCountInRunning()
{
    // An installed query replaces the metronome's answer entirely. Without a query and without a
    // metronome the answer is false.
    if (gCountInQuery) return gCountInQuery();
    TMetronome* metronome = TMetronome::getInstance();
    return metronome && metronome->getMode() == TMetronome::kCountingIn;
}

QUIVRA_OPTIONAL_SEAM(mTimeViewSetCountInQuerySeam, "MTimeView::setCountInQuery", "tessel_editors");

void MTimeView::setCountInQuery(bool (*query)())
{
    // The seam is told on both ways, installed for a query and not installed for null, so its
    // state follows the pointer set below.
    mTimeViewSetCountInQuerySeam.setInstalled(query != nullptr);
    gCountInQuery = query;
}

// ---------------------------------------------------------------------------
// Messages

bool MTimeView::notify(FMessage& message)
{
    // Both messages take the same path. "CanInterpret" only turns queryOnly on, and each command
    // then has to return its availability before it changes anything.
    const bool interpret = message.isMessage("Interpret");
    if (interpret || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return PTimeView::notify(message);
        auto& action = *static_cast<GAction*>(object);
        const bool queryOnly = !interpret;
        // text8 can give null, and a std::string must not be built from a null pointer.
        const std::string category = action.getCategory().text8() ? action.getCategory().text8() : "";
        if (category == "Edit")
        {
            const int32 result = interpretEditCommand(action, queryOnly);
            // 0 and -1 are real answers here, which is why an unknown name has its own value. On
            // kPassOn control falls through to the edit methods below.
            if (result != kPassOn) return GCommandManager::answer(message, result);
        }
        else if (category == "Transport")
        {
            // The answer 0 can mean a known command that is not available, so a separate flag
            // tells whether the name was recognised at all.
            bool handled = false;
            const int32 result = interpretTransportCommand(action, queryOnly, handled);
            if (handled) return GCommandManager::answer(message, result);
            // Here 0 does mean that the command was not taken. A "Transport" command then goes to
            // the base class and never reaches the edit methods.
            if (const int32 played = playAroundSelection(&action, queryOnly); played != 0)
                return GCommandManager::answer(message, played);
            return PTimeView::notify(message);
        }
        // A track's row answers no event with its event area's context (the
        // project's, without edit methods): its own content's methods then
        // take the command ("Audio" for an audio track's events).
        MEditMethods* methods = getEditMethods(nullptr);
        if (!methods)
            if (MContext* own = getFirstContext()) methods = own->getEditMethods();
        // A nonzero answer, refusal included, ends the search; 0 hands the command to the time
        // view.
        if (methods)
            if (const int32 answer = methods->interpretCommand(this, &action, queryOnly); answer != 0)
                return GCommandManager::answer(message, answer);
        return PTimeView::notify(message);
    }
    if (message.isMessage("Snap Time"))
    {
        auto* time = static_cast<TTime*>(message.getObject("Time"));
        if (time)
        {
            // A message without "Vertical" is snapped as at row position 0. The sender's own time
            // object is changed in place, and the base class still gets the message afterwards.
            int64 vertical = 0;
            message.getInt("Vertical", vertical);
            snapTime(*time, static_cast<int32>(vertical), message.getObject("Manipulator"), 0);
        }
        return PTimeView::notify(message);
    }
    if (message.isMessage("Get Object Times"))
    {
        CmObject* object = message.getObject("Object");
        auto* left = static_cast<TTime*>(message.getObject("Left"));
        auto* right = static_cast<TTime*>(message.getObject("Right"));
        // Answered 0 before either time is written, so the sender's times are unchanged when the
        // object is no event or one of the times is absent.
        if (!object || !object->isA("MEvent") || !left || !right) return GCommandManager::answer(message, 0);
        auto* event = static_cast<MEvent*>(object);
        MContext* context = contextOfEvent(event);
        if (!context) return GCommandManager::answer(message, 0);
        // The context computes the borders in seconds; they go into the sender's two time objects,
        // which carry the result back beside the answer 1.
        left->setTime(commandSeconds(context->getEventStart(event)));
        right->setTime(commandSeconds(context->getEventEnd(event)));
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("ToolConfigure"))
    {
        CmObject* tool = message.getObject("Tool");
        int64 tag = 0;
        message.getInt("OptionTag", tag);
        if (!tool) return GCommandManager::answer(message, 0);
        if (tool->isA("GSelectTool"))
        {
            setSelectToolOption(static_cast<int32>(tag));
            return GCommandManager::answer(message, 1);
        }
        if (tool->isA("PRangeSelectTool"))
        {
            GTool* current = getTool();
            if (current && current->isA("PRangeSelectTool"))
            {
                auto* range = static_cast<PRangeSelectTool*>(current);
                // The tag names the wanted state, not a toggle: with kShowsB set, tag 1 changes
                // nothing and tag 0 swaps. Comparing both sides as booleans lets any nonzero tag
                // count as B, and sending the same tag twice swaps once at most.
                if (((range->getToolState() & PRangeSelectTool::kShowsB) != 0) != (tag != 0))
                    range->swapSelections();
            }
            return GCommandManager::answer(message, 1);
        }
        return GCommandManager::answer(message, 0);
    }
    if (message.isMessage("Wheel"))
    {
        int64 axis = 0;
        int64 distance = 0;
        message.getInt("Axis", axis);
        message.getInt("Distance", distance);
        const int32 modifiers = UController::instance().getModifiers();
        // An axis of 1 is vertical whatever the modifiers. Axis 0 is vertical only while neither
        // modifier bit 1 nor 4 is down: with modifiers 4 it gives false, with modifiers 2 it gives
        // true. Any other axis value gives false.
        const bool vertical = axis == 1 || (axis == 0 && (modifiers & (1 | 4)) == 0);
        // The image hears the wheel first, and only a step it does not take goes on to the time
        // view.
        if (MEventImage* image = getViewImage();
            image && image->handleStep(static_cast<int32>(distance), vertical))
            return GCommandManager::answer(message, 1);
        return PTimeView::notify(message);
    }
    if (message.isMessage("ContextMenu"))
    {
        MEventImage* image = getViewImage();
        auto* point = dynamic_cast<UPoint*>(message.getObject("Where"));
        CmObject* menu = message.getObject("Menu");
        if (image && point && menu && menu->isA("UMenu"))
        {
            // The object under the pointer may be something other than an event; the image is then
            // asked with a null event and can still add entries for the empty area.
            CmObject* found = findObjectAt(Veltraxon::Point(point->x, point->y));
            MEvent* event = found && found->isA("MEvent") ? static_cast<MEvent*>(found) : nullptr;
            const int32 answer = image->addToContextMenu(static_cast<UMenu*>(menu), 0, event);
            // Only 1 and -1 settle the menu here. After any other answer the base class handles
            // the message as well.
            if (answer == 1 || answer == -1) return GCommandManager::answer(message, answer);
        }
        return PTimeView::notify(message);
    }
    return PTimeView::notify(message);
}

int32 MTimeView::playAroundSelection(GAction* action, bool queryOnly)
{
    // The leading :: selects the free function from the play selection interface; without it the
    // name would resolve to this method.
    return ::playAroundSelection(this, action, queryOnly);
}

// ---------------------------------------------------------------------------
// "Edit"

int32 MTimeView::interpretEditCommand(GAction& action, bool queryOnly)
{
    const std::string name = action.getName().text8() ? action.getName().text8() : "";
    if (name == "Left Selection Side to Cursor") return moveSelectionSide(true, queryOnly);
    if (name == "Right Selection Side to Cursor") return moveSelectionSide(false, queryOnly);
    if (name == "Select from Start to Cursor") return selectToOrFromCursor(true, queryOnly);
    if (name == "Select from Cursor to End") return selectToOrFromCursor(false, queryOnly);
    if (name == "Move Insert Cursor To Part Start") return moveInsertCursorToPartStart(queryOnly);
    if (name == "Activate Next Part") return activateNeighbourPart(true, queryOnly);
    if (name == "Activate Previous Part") return activateNeighbourPart(false, queryOnly);
    if (name == "New Version")
    {
        // What a new version makes is not settled; the answer tells the menu
        // whether there is something to make it of.
        GSelection* selection = getSelection();
        return selection && !selection->isEmpty() ? 1 : 2;
    }
    return kPassOn;
}

// The static cast is valid only after the isA test. Null also covers a view whose controller is of
// another kind, so callers must have a way to go on without one.
MTimeEditController* MTimeView::timeEditOwner()
{
    PTimeEditController* controller = findTimeEditController();
    return controller && controller->isA("MTimeEditController")
               ? static_cast<MTimeEditController*>(controller)
               : nullptr;
}

bool MTimeView::cursorTimeIn(const PRangeSelection& range, TTime& time)
{
    // The time is created in the range's own domain, so that the result can be given to setStart,
    // setEnd or setRange directly. Without a time edit controller it stays at 0.
    time = TTime(range.getDomain(), 0.0);
    if (MTimeEditController* owner = timeEditOwner()) time.setTime(owner->getCursorTime());
    // In the converted mode the range keeps its times from an offset.
    if (range.hasFlag(PRangeSelection::kConverted)) time = range.fromDisplayTime(time);
    return true;
}

// Moves one border of a range selection to the cursor and leaves the other to the range. Without a
// range the query says 0 and the execution -1.
int32 MTimeView::moveSelectionSide(bool left, bool queryOnly)
{
    PRangeSelection* range = rangeOf(getSelection());
    if (!range) return queryOnly ? 0 : -1;
    if (queryOnly) return 1;
    TTime cursor;
    cursorTimeIn(*range, cursor);
    // The notice before the change lets views deal with the old extent, and selectionChanged below
    // with the new one. Each change of a range in these commands sits between the two calls.
    selectionWillChange(range);
    // A range with a row scale but no selected row would cover no rows at all, so it is widened to
    // the full height before its border moves.
    if (range->getRowScale() && range->getSelectedRowCount() == 0)
        range->setFlag(PRangeSelection::kFullVertical, true);
    if (left)
        range->setStart(cursor);
    else
        range->setEnd(cursor);
    selectionChanged(range);
    return 1;
}

// Works in two ways: a range selection gets new borders, while an event selection is filled with
// the events found on one side of the cursor. The second way also serves a range when there is no
// time edit controller.
int32 MTimeView::selectToOrFromCursor(bool fromStart, bool queryOnly)
{
    GSelection* selection = getSelection();
    PRangeSelection* range = rangeOf(selection);
    MTimeEditController* owner = timeEditOwner();
    if (range && owner)
    {
        TTime cursor;
        cursorTimeIn(*range, cursor);
        // From the start to a cursor at 0 there is nothing to span, so the query refuses that
        // case. The other direction is always offered.
        if (queryOnly) return fromStart && cursor.value == 0.0 ? -1 : 1;
        // A change made by a command: the range shows in every view.
        selectionWillChange(range);
        if (range->getSelectedRowCount() == 0) range->setFlag(PRangeSelection::kFullVertical, true);
        range->setFlag(PRangeSelection::kShown, true);
        if (fromStart)
            range->setRange(TTime(range->getDomain(), 0.0), cursor);
        else
        {
            // The right border is the latest end among the controller's contexts, not just this
            // view's. With ends at 8, 20 and 12 seconds the range reaches to 20; with no contexts
            // it stays at 0.
            double latest = 0.0;
            CmIterator* walk = owner->getContexts().newIterator();
            while (CmObject* object = walk ? walk->next() : nullptr)
                if (object->isA("MContext"))
                    latest = std::max(latest, static_cast<MContext*>(object)->getEnd().seconds());
            delete walk;
            TTime end(range->getDomain(), 0.0);
            end.setTime(commandSeconds(latest));
            // The end was found in display time, while a converted range stores its times from an
            // offset; cursorTimeIn has already done the same for the cursor.
            if (range->hasFlag(PRangeSelection::kConverted)) end = range->fromDisplayTime(end);
            range->setRange(cursor, end);
        }
        selectionChanged(range);
        return 1;
    }
    if (!selection) return 0;
    int32 cursorX = 0;
    // Without a controller cursorX stays 0. Selecting from the start then gives a right side of
    // -1, an empty rectangle and the answer 0.
    if (owner) timeToPixel(owner->getCursorTime(), cursorX);
    URect rect;
    getLocalRect(rect);
    // The cursor's own column belongs to neither side: with the cursor at pixel 120 the rectangle
    // ends at 119 or begins at 121.
    if (fromStart)
        rect.right = cursorX - 1;
    else
        rect.left = cursorX + 1;
    if (rect.isEmpty()) return 0;
    if (queryOnly) return 1;
    // The selection's own notices are off while events leave and join one at a time; the explicit
    // calls around the loop report the change as a whole. Every path from here on must reach the
    // matching setNotify(true).
    selection->setNotify(false);
    if (!selection->isEmpty())
    {
        selectionWillChange(selection);
        // Only events of editable contexts are taken out, so selected events of locked contexts
        // stay selected beside the new ones.
        deselectEditableEvents();
    }
    CmLinkedList found;
    findObjectsInRect(rect, found);
    CmIterator* walk = found.newIterator();
    while (CmObject* object = walk ? walk->next() : nullptr)
        selection->add(object);
    delete walk;
    selectionChanged(selection);
    selection->setNotify(true);
    return 1;
}

// The current context's part is an event of the parent context, so its start has to be read there.
// If any of the links is absent the answer is -1, for the query too.
int32 MTimeView::moveInsertCursorToPartStart(bool queryOnly)
{
    MContext* context = getFirstContext();
    MEvent* part = context ? context->getPart() : nullptr;
    MEditContext* parent =
        context && context->isA("MEditContext") ? static_cast<MEditContext*>(context)->getParent() : nullptr;
    PTimeEditController* controller = getTimeEditController();
    if (!context || !part || !parent || !controller) return -1;
    if (queryOnly) return 1;
    controller->setInsertCursor(commandSeconds(parent->getEventStart(part)));
    return 1;
}

int32 MTimeView::activateNeighbourPart(bool next, bool queryOnly)
{
    // With a single context there is no neighbour to switch to.
    if (countContexts() < 2) return -1;
    if (queryOnly) return 1;
    // The current context stands first in the list, so the second is the next and the last is the
    // previous one. With A, B, C and A current, next activates B and previous activates C; with
    // two contexts both lead to the same one.
    activateContext(next ? getSecondContext() : getLastContext(), true, true);
    return 1;
}

void MTimeView::deselectEditableEvents()
{
    GSelection* selection = getSelection();
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection) return;
    // The events are gathered first and removed after the walk, since removing them during it
    // would change the selection under its iterator.
    std::vector<CmObject*> leaving;
    CmIterator* walk = selection->newSelectionIterator();
    while (CmObject* object = walk ? walk->next() : nullptr)
        if (object->isA("MEvent"))
            if (MContext* context = contextOfEvent(static_cast<MEvent*>(object));
                context && isContextEditable(context))
                leaving.push_back(object);
    delete walk;
    for (CmObject* object : leaving)
        selection->remove(object);
}

// ---------------------------------------------------------------------------
// "Transport"

int32 MTimeView::interpretTransportCommand(GAction& action, bool queryOnly, bool& handled)
{
    const std::string name = action.getName().text8() ? action.getName().text8() : "";
    // Assumed true so that the returns below need not set it; only a name that matches nothing
    // resets it.
    handled = true;
    if (name == "Locators to Selection" || name == "Locate Selection" || name == "Locate Selection End" ||
        name == "Loop Selection" || name == "Locate Selection Grab")
        return locateToSelection(name, queryOnly);
    if (name == "Locate Next Event") return locateToEventBoundary(true, queryOnly);
    if (name == "Locate Previous Event") return locateToEventBoundary(false, queryOnly);
    handled = false;
    return 0;
}

// Called after a cycle or position was sent to the device: first the transport works off its
// commands, then the idle pass lets the program react to the result. In the other order the idle
// pass would run on the state from before the command.
void MTimeView::waitForTransport()
{
    if (TGTransport* transport = TGTransport::getGlobal()) transport->waitForCommands();
    UController::instance().onIdle();
}

// First settles the span to use, then where it goes: to the editor's own cursor line or to the
// transport device. The span is the selection's range or, when there is none, that of the current
// context's owner, so the commands also work on a part with nothing selected.
int32 MTimeView::locateToSelection(const std::string& name, bool queryOnly)
{
    MTimeEditController* owner = timeEditOwner();
    GSelection* selection = getSelection();
    if (!selection || !getTimeScale()) return 0;
    double start = 0.0;
    double end = 0.0;
    if (name == "Locate Selection Grab")
    {
        // The grab variant uses the earliest snap position instead of the range, and has no
        // fallback to the part.
        if (!getEarliestSelectedPosition(start)) return -1;
        end = start;
    }
    else if (!getSelectionRange(selection, start, end) && !ownerSpan(getFirstContext(), start, end))
        return 0;
    if (owner && (owner->getStateFlags() & PTimeEditController::kNoTransport))
    {
        // An editor with its own time frame has no locators of its own here.
        if (name != "Locate Selection") return -1;
        if (!queryOnly) owner->showCursorTime(commandSeconds(start));
        return 1;
    }
    if (queryOnly) return 1;
    TransportDevice* device = TransportDevice::getInstance();
    if (!device) return 1;
    if (name == "Loop Selection")
    {
        // The new borders are in place before the cycle is switched on, so playback does not loop
        // over the previous ones in between.
        device->setCycle(start, end);
        device->setCycleActive(true);
    }
    else if (name == "Locators to Selection")
        device->setCycle(start, end);
    else
        device->locate(commandSeconds(name == "Locate Selection End" ? end : start), 0);
    waitForTransport();
    return 1;
}

// Searches from the transport's position, not from the selection, and moves the transport there.
int32 MTimeView::locateToEventBoundary(bool forward, bool queryOnly)
{
    if (queryOnly) return 1;
    // A view inside another event view leaves the boundaries to it.
    if (UView* parent = getParent(); parent && parent->isA("MTimeView")) return 0;
    TransportDevice* device = TransportDevice::getInstance();
    if (!device) return 1;
    const double cursor = device->getPosition();
    const double found = findNextEventBoundary(cursor, forward);
    // The search gives back its starting position when there is no boundary to go to; the
    // transport is then left alone and the command still counts as done.
    if (found != cursor)
    {
        device->locate(commandSeconds(found), 0);
        waitForTransport();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Range operations

int32 MTimeView::nudgeRange(GAction* action, bool queryOnly)
{
    // Without a range, a time scale, a snap step or a known name the answer is -1, and all of this
    // is tested before the query returns. The query thus refuses the same cases as the execution.
    PRangeSelection* range = rangeOf(getSelection());
    if (!range || !action) return -1;
    PTimeScale* scale = getTimeScale();
    if (!scale) return -1;
    const TTimeDomain domain = scale->getDomain();
    TTime gridStep(domain, 0.0);
    if (!getSnapStep(gridStep)) return -1;
    // The step is computed in the time scale's domain, because adding it to times is only
    // meaningful when both have the same unit.
    double step = gridStep.convertTo(domain);
    if (step == 0.0) return -1;
    // A missing or zero "Repeat" means one step. With a step of 0.25 and "Repeat" 4, "Start Left"
    // moves the start by -1.0 and adds 0.0 to the end.
    if (const int64 repeat = action->getInt("Repeat"); repeat != 0) step *= static_cast<double>(repeat);
    const std::string name = action->getName().text8() ? action->getName().text8() : "";
    // Plain "Left" and "Right" set both flags and shift the whole range with its length kept; the
    // "Start" and "End" names move a single border.
    const bool moveStart = name == "Left" || name == "Right" || name == "Start Left" || name == "Start Right";
    const bool moveEnd = name == "Left" || name == "Right" || name == "End Left" || name == "End Right";
    if (!moveStart && !moveEnd) return -1;
    if (queryOnly) return 1;
    const double delta = name.find("Left") != std::string::npos ? -step : step;
    UWindow* window = getWindow();
    // The earlier lock state is kept and restored, so a caller that already holds the lock keeps
    // it and does its own update later.
    const bool wasLocked = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    selectionWillChange(range);
    // The range may store its times from an offset, so they are taken to display time for the sum
    // and brought back with fromDisplayTime.
    TTime start = range->toDisplayTime(range->getStart());
    TTime end = range->toDisplayTime(range->getEnd());
    TTime newStart(domain, start.convertTo(domain) + (moveStart ? delta : 0.0));
    TTime newEnd(domain, end.convertTo(domain) + (moveEnd ? delta : 0.0));
    // Writes the sum back into a time that kept the range's own domain, which the conversion back
    // to stored times expects.
    start.setTime(newStart);
    end.setTime(newEnd);
    range->setRange(range->fromDisplayTime(start), range->fromDisplayTime(end));
    selectionChanged(range);
    if (window)
    {
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->updateNow(false);
    }
    return 1;
}

int32 MTimeView::moveRangeSelectionToEvent(bool forward, bool queryOnly, bool extend)
{
    PRangeSelection* range = rangeOf(getSelection());
    if (!range) return -1;
    if (queryOnly) return 1;
    // The search begins at the border that is to move. For a range from 2 to 5, extending forward
    // looks from 5 and extending backward from 2; without extending, both directions look from 2.
    const double from =
        range->toDisplayTime(forward && extend ? range->getEnd() : range->getStart()).seconds();
    const double found = findNextEventBoundary(from, forward);
    // No further boundary: the range stays as it is, no change is announced, and the command still
    // counts as done.
    if (found == from) return 1;
    TTime target(range->getDomain(), 0.0);
    target.setTime(commandSeconds(found));
    target = range->fromDisplayTime(target);
    // The window comes up to date once, when the lock ends.
    UWindowUpdateLock lock(static_cast<UView*>(this));
    selectionWillChange(range);
    if (extend && forward)
        range->setEnd(target);
    else if (extend)
        range->setStart(target);
    else
        range->setRange(target, target);
    selectionChanged(range);
    return 1;
}

int32 MTimeView::cutAtRange(bool head, bool queryOnly)
{
    GSelection* selection = getSelection();
    PRangeSelection* range = rangeOf(selection);
    MEditCandidateList candidates;
    if (range)
    {
        // With a range, the candidates come from the events it touches; otherwise they are the
        // selected events themselves.
        CmLinkedList inRange;
        collectObjectsInRange(*range, inRange);
        collectCandidates(&candidates, inRange);
    }
    else if (selection)
        collectCandidates(&candidates, *selection);
    if (candidates.count() == 0) return -1;
    // Collects the trims of all candidates, so that one commit makes them a single step.
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    // The cut position is the chosen border of the range in display seconds, or the edit cursor
    // for an event selection.
    double at = 0.0;
    if (range)
        at = range->toDisplayTime(head ? range->getStart() : range->getEnd()).seconds();
    else if (PTimeEditController* controller = getTimeEditController())
        at = controller->getCursorTime().seconds();
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MContext* context = candidates.contextAt(i);
        MEditMethods* methods = context ? context->getEditMethods() : nullptr;
        // A context without edit methods cannot trim; its events are passed over and the others
        // are still cut.
        if (!methods) continue;
        const bool cut = methods->trimEdge(&preparer, head, candidates.eventAt(i), context, at, queryOnly);
        // For a query one event that can be cut is enough, so the rest are not asked.
        if (queryOnly && cut) return 1;
    }
    // A query that gets this far found nothing to cut. An execution in which no event gave a
    // change ends here too, without an empty step and with the range untouched.
    if (queryOnly || preparer.isEmpty()) return -1;
    preparer.commit(commandTitle(head ? u"Cut Head" : u"Cut Tail"));
    if (range)
    {
        // Both borders meet at the cut: a range from 2 to 5 becomes 2 to 2 after a head cut and 5
        // to 5 after a tail cut.
        selectionWillChange(range);
        if (head)
            range->setEnd(range->getStart());
        else
            range->setStart(range->getEnd());
        selectionChanged(range);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Notices

void MTimeView::locateToEarliestSelection()
{
    UWindow* window = getWindow();
    // Only a view in the active window or the foremost document window moves the transport, so
    // views in windows behind do not pull the position about when they hear of a selection.
    const bool front = window && (window == UDesktop::getActiveWindow() ||
                                  window == UDesktop::getFrontWindow(UDesktop::kDocumentPlane));
    if (!front) return;
    double earliest = 0.0;
    if (!getEarliestSelectedPosition(earliest)) return;
    if (TransportDevice* device = TransportDevice::getInstance()) device->locate(commandSeconds(earliest), 0);
}

void MTimeView::update(CmObject* sender, int32 code)
{
    // Senders are told apart by identity. A notice from the root ends here and is not passed to
    // the base class, unlike those of the selection and the transport.
    if (sender && sender == static_cast<CmObject*>(getFirstRoot()))
    {
        rootChanged();
        return;
    }
    TransportDevice* device = TransportDevice::getInstance();
    GSelection* selection = peekSelection();
    if (sender && sender == selection)
    {
        // Only event selections are followed in edit mode, not ranges. During a count-in the
        // position is left alone; the transport branch below catches up afterwards.
        if (code == 1 && selection->getSelectionKind() == GSelection::kObjectSelection && device &&
            device->isEditModeOn() && !isCountInRunning())
            locateToEarliestSelection();
        PTimeView::update(sender, code);
        return;
    }
    TGTransport* transport = TGTransport::getGlobal();
    if (sender && transport && sender == static_cast<CmObject*>(transport))
    {
        const bool editMode = device && device->isEditModeOn();
        const bool countIn = isCountInRunning();
        PTimeEditController* controller = findTimeEditController();
        // State bit 0x10 keeps the cursor line of an editor in edit mode.
        const bool keepsCursor =
            controller && controller->isA("MTimeEditController") &&
            (controller->getStateFlags() & PTimeEditController::kPointFollowPlayback) != 0;
        // The cursor line is hidden only when edit mode is on, no count-in runs and the controller
        // does not keep the cursor. With edit mode on during a count-in it is therefore shown.
        const bool shown = !(editMode && !countIn && !keepsCursor);
        // The transport may report often, so showCursor is called only when the state really
        // differs.
        if (shown != hasViewerFlag(kCursorShown)) showCursor(shown);
        // A selection made during a count-in is located to once it ends.
        if (editMode && countIn)
            setViewerFlag(kLocatePending, true);
        else if (editMode && hasViewerFlag(kLocatePending))
        {
            // Cleared before locating, so a further transport notice caused by the locate does not
            // find the request still pending and locate again.
            setViewerFlag(kLocatePending, false);
            locateToEarliestSelection();
        }
    }
    PTimeView::update(sender, code);
}
