// The event area's message handler and its command dispatch: the messages it
// answers itself, the commands it carries out through its own operations or
// hands to the track list, the time view it is, and what none of them takes
// goes row by row to the track rows' edit units, then to the document's edit
// interpreters and to the selected tracks' header controls.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "model/commands/mcommand.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/project/ieditunit.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Wraps the unit's notify so that the caller gets a numeric answer, which the row walk needs to
// tell 0, 1, 2, 5 and -1 apart.
int32 messagesAskUnit(Veltraxon::IEditUnit* unit, FMessage& message)
{
    return GCommandManager::askThrough(message, [&] { return unit->notify(message); });
}

std::string messagesText(const FString& text)
{
    // Building a std::string from a null pointer is undefined, so a text without characters
    // becomes an empty string.
    return text.text8() ? text.text8() : "";
}

bool messagesStartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix does not match and does not throw: "Fold" against "Folding"
    // compares four characters with seven and gives a nonzero result.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The track header commands, answered by the track list.
bool messagesIsHeaderCommand(const std::string& name)
{
    static const char* const kNames[] = {"Solo",
                                         "Solo Defeat",
                                         "Mute",
                                         "Record Enable",
                                         "Open Device Panel",
                                         "Monitor",
                                         "Edit Channel Settings",
                                         "Edit QEB Instrument",
                                         "Lock/Unlock Track",
                                         "Lane Display Type"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Whether the action or one of its descendants carries an edit.
bool messagesHasRecorded(GAction* action)
{
    return action && action->hasExecutor();
}

} // namespace

// ---------------------------------------------------------------------------
// Messages

bool PTrackViewList::handleMessage(FMessage& message)
{
    if (message.isMessage("Select Objects"))
    {
        // A missing list, or an object that is no container, is answered with -1 instead of being
        // passed on.
        auto* objects = dynamic_cast<CmContainer*>(message.getObject("List"));
        if (objects) findObjects(objects);
        return GCommandManager::answer(message, objects ? 2 : -1);
    }
    if (message.isMessage("Project Activate"))
    {
        followLocators(true);
        redraw();
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("Project Deactivate"))
    {
        followLocators(false);
        redraw();
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("Get Object Times"))
    {
        auto* event = dynamic_cast<MEvent*>(message.getObject("Object"));
        PTrackView* view = event ? getTrackViewOfEvent(event) : nullptr;
        const int32 answer = view ? messagesAskUnit(view, message) : 0;
        return GCommandManager::answer(message, answer);
    }
    if (message.isMessage("Selection Changed"))
    {
        CmObject* initiator = message.getObject("Initiator");
        CmObject* model = message.getObject("Model");
        MRoot* root = trackList ? trackList->getRoot() : nullptr;
        // Changes this view made itself, and those whose model is this project's root, are not
        // taken over from the context list. A message without a model counts as coming from
        // elsewhere.
        if (initiator != static_cast<CmObject*>(this) && (!model || model != static_cast<CmObject*>(root)))
            if (auto* contexts = dynamic_cast<CmContainer*>(message.getObject("ContextList")))
                contextListChanged(*contexts);
        // On to the later tests like any other message.
    }
    else if (message.isMessage("RequestFocus"))
    {
        // The request names the track list it is meant for, so a view on another list answers 0
        // and stays where it is.
        if (!trackList || message.getObject("TrackList") != static_cast<CmObject*>(trackList))
            return GCommandManager::answer(message, 0);
        if (GEditUnitController* unit = getUnitController()) unit->bringViewerToFront(this);
        return GCommandManager::answer(message, 1);
    }
    else if (message.isMessage("AllowSoloSync"))
    {
        if (!trackList) return GCommandManager::answer(message, 0);
        return GCommandManager::answer(message, GCommandManager::ask(trackList, message));
    }
    else if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        // Without an action object the message falls through to the time view at the end.
        if (auto* action = dynamic_cast<GAction*>(message.getObject("Action")))
            return GCommandManager::answer(
                message, dispatchCommand(message, action, message.isMessage("CanInterpret")));
    }
    else if (message.isMessage("Prepare Move"))
        return GCommandManager::answer(message, 1);
    else if (message.isMessage("Play Feedback"))
    {
        auto* event = dynamic_cast<MEvent*>(message.getObject("Event"));
        PTrackView* view = event ? getTrackViewOfEvent(event) : nullptr;
        if (!view) return GCommandManager::answer(message, -1);
        // The row's own answer is dropped; having found a row for the event is what makes this 1.
        messagesAskUnit(view, message);
        return GCommandManager::answer(message, 1);
    }
    return MTimeView::notify(message);
}

// Each locator pointer doubles as the mark that this view is registered with it. A second
// activation therefore does not register twice, and a deactivation without a prior activation does
// nothing.
void PTrackViewList::followLocators(bool follow)
{
    if (follow)
    {
        TransportDevice* device = TransportDevice::getInstance();
        if (!device) return;
        if (!leftLocator)
        {
            leftLocator = &device->getCycleLeftValue();
            leftLocator->addDependent(this);
        }
        if (!rightLocator)
        {
            rightLocator = &device->getCycleRightValue();
            rightLocator->addDependent(this);
        }
        // The locators may have moved while the view was not following them, so the span is
        // brought up to date at once and does not wait for the next change.
        updateLocatorSpan();
        return;
    }
    // Unregistering needs the pointers, so they are cleared only afterwards; once cleared, a later
    // activation registers anew.
    if (leftLocator) leftLocator->removeDependent(this);
    if (rightLocator) rightLocator->removeDependent(this);
    leftLocator = nullptr;
    rightLocator = nullptr;
}

MRoot* PTrackViewList::getFirstRoot() const
{
    return trackList ? trackList->getRoot() : nullptr;
}

int32 PTrackViewList::askBase(FMessage& message)
{
    // The base class is named explicitly. A virtual call could lead back into this view's own
    // dispatch and never reach the time view.
    return GCommandManager::askThrough(message, [&] { return MTimeView::notify(message); });
}

// ---------------------------------------------------------------------------
// The command table

int32 PTrackViewList::dispatchCommand(FMessage& message, GAction* action, bool canInterpret)
{
    // The first matching test decides, so the order is part of the behaviour.
    // kEventCommandNotHandled means the operation does not know the command and the next one is
    // tried; 0, -1 and the other answers are real answers.
    const std::string category = messagesText(action->getCategory());
    const std::string name = messagesText(action->getName());
    if (category == "Range") return askBase(message);
    // Tested ahead of the other categories, because this command is recognised by its name and the
    // range, not by its category.
    if (const int32 played = playSelectionPosition(action, canInterpret); played != kEventCommandNotHandled)
        return played;
    if (category == "Transport")
        return name == "Locators to Selection" ? locatorsToSelection(message, canInterpret)
                                               : askBase(message);
    if (category == "Project")
    {
        if (name == "Duplicate Tracks" || name == "Edit Inplace" ||
            messagesStartsWith(name, "Select Track:") || messagesStartsWith(name, "Folding"))
            return trackList ? GCommandManager::ask(trackList, message) : 0;
        return dispatchToRows(message, action, canInterpret);
    }
    if (category == "Nudge" || category == "Navigate")
    {
        const int32 answer = interpretEventCommand(action, canInterpret);
        // A refusal by the area's own operation is final; the time view is asked only when that
        // operation does not know the command.
        return answer != kEventCommandNotHandled ? answer : askBase(message);
    }
    if (category == "Color")
    {
        // Both the area's operation and the rows are always asked. A nonzero answer from the rows
        // wins: with applied 1 and rows 0 the result is 1, while with applied not handled and rows
        // 0 it is 0.
        const int32 applied = interpretEventCommand(action, canInterpret);
        const int32 rows = dispatchToRows(message, action, canInterpret);
        return rows != 0 || applied == kEventCommandNotHandled ? rows : applied;
    }
    if (category != "Edit") return dispatchToRows(message, action, canInterpret);

    // Tested before the selection is needed, so the header commands reach the track list even when
    // the area has no selection.
    if (messagesIsHeaderCommand(name)) return trackList ? GCommandManager::ask(trackList, message) : 0;
    if (!getSelection()) return 0;
    if (name == "Open")
    {
        const int32 opened = interpretOpen(action, canInterpret);
        return opened != 0 ? opened : MProjectActionInterpreter::interpretAll(this, action, canInterpret);
    }
    // A MIDI editor opened by its name ("Open Key Editor") opens on the
    // area's selection, as "Open" does: a row, which has no selection of its
    // own, would refuse it for the whole area.
    if (MMidiEditorContructor::findRegistered(action->getName()))
        return MProjectActionInterpreter::interpretAll(this, action, canInterpret);
    if (name == "Mute Objects") return muteSelection(action, kMute, canInterpret);
    if (name == "Unmute Objects") return muteSelection(action, kUnmute, canInterpret);
    if (name == "Mute/Unmute Objects") return muteSelection(action, kToggleMute, canInterpret);
    if (name == "Lock" || name == "Unlock") return 1;
    if (name == "Insert Bars")
    {
        MRoot* root = trackList ? trackList->getRoot() : nullptr;
        MEvent* signature = root ? root->getSignatureTrackEvent() : nullptr;
        // Bars are inserted through the edit methods of the signature track event, so without a
        // root, a signature track or such methods the command is answered with 0.
        MEditMethods* methods = signature ? signature->getEditMethods() : nullptr;
        return methods ? methods->interpretCommand(this, action, canInterpret) : 0;
    }
    if (name == "Activate Next Part" || name == "Activate Previous Part")
        return activatePart(message, canInterpret);
    if (const int32 answer = interpretEventCommand(action, canInterpret); answer != kEventCommandNotHandled)
        return answer;
    // Reached only by edits the area does not know itself. The time view comes before the rows,
    // and the rows are asked only if it answers 0.
    if (const int32 answer = askBase(message); answer != 0) return answer;
    return dispatchToRows(message, action, canInterpret);
}

int32 PTrackViewList::activatePart(FMessage& message, bool canInterpret)
{
    for (PTrackListEntry* entry : entries)
    {
        Veltraxon::IEditUnit* unit = entry->getEditUnit();
        MTrackEvent* track = entry->getTrack();
        // There is no neighbour to move to with fewer than two contexts, so such units are passed
        // over. The first selected row that fits gets the message unchanged, since its action name
        // tells next from previous.
        if (!unit || !track || !track->isSelected() || unit->contextList().size() < 2) continue;
        if (canInterpret) return 1;
        return messagesAskUnit(unit, message);
    }
    return -1;
}

int32 PTrackViewList::playSelectionPosition(GAction* action, bool canInterpret)
{
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    // Only a range without length is handled here. One from 8.0 to 8.0 seconds is a position to
    // play from, whereas 8.0 to 12.0 is returned as not handled and takes the usual way.
    if (!range || messagesText(action->getName()) != "Play Selection Range" ||
        range->getStart().seconds() != range->getEnd().seconds())
        return kEventCommandNotHandled;
    if (canInterpret) return 1;
    TransportDevice* device = TransportDevice::getInstance();
    if (!device) return -1;
    // The command works as a toggle: while the transport runs, it stops without moving to the
    // position.
    if (device->isRunning())
        device->stop();
    else
    {
        device->locate(range->getStart(), 0);
        device->start();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The rows

int32 PTrackViewList::dispatchToRows(FMessage& message, GAction* action, bool canInterpret)
{
    GSelection* selection = peekSelection();
    auto* range = dynamic_cast<PRangeSelection*>(selection);
    int32 answer = 0;
    // A query without a range and with nothing selected skips the rows and goes on to the
    // interpreters and headers.
    if (!entries.empty() && !(canInterpret && !range && (!selection || selection->isEmpty())))
    {
        // The widest limits apply unless a range is restricted vertically, so object selections
        // and full-height ranges reach all rows.
        int32 first = 0, last = std::numeric_limits<int32>::max();
        if (range && !range->hasFlag(PRangeSelection::kFullVertical))
        {
            first = range->getFirstRow();
            last = range->getLastRow();
        }
        // Track classes whose rows said 5: done for all of their class.
        std::vector<const char*> finished;
        const auto isFinished = [&finished](const char* name)
        { return std::find(finished.begin(), finished.end(), name) != finished.end(); };
        // Category, name, arguments and title; no executor, no children.
        GAction* copy = canInterpret ? nullptr : action->cloneWithoutExecutor();
        bool recorded = false;
        int32 row = -1;
        for (PTrackListEntry* entry : entries)
        {
            Veltraxon::IEditUnit* unit = entry->getEditUnit();
            if (!unit) continue;
            // Only entries with an edit unit are counted: if the second of three entries has none,
            // the third is row 1. The count must go up before the range tests, or skipped rows
            // would shift the later ones.
            if (++row > last) break;
            if (row < first) continue;
            if (canInterpret && range && !range->isRowSelected(row)) continue;
            MTrackEvent* track = entry->getTrack();
            const char* trackClass = track ? track->className() : nullptr;
            if (trackClass && isFinished(trackClass)) continue;
            if (canInterpret)
            {
                // In a query any answer other than 0 and 5 is final, including -1. A 5 only rules
                // out further rows of the same class.
                answer = messagesAskUnit(unit, message);
                if (answer == 5)
                {
                    if (trackClass) finished.push_back(trackClass);
                    continue;
                }
                if (answer != 0) return answer;
                continue;
            }
            FMessage interpret("Interpret");
            interpret.setObject("Action", copy, 0);
            answer = messagesAskUnit(unit, interpret);
            if (answer == 1)
            {
                copy->releaseRef();
                return 1;
            }
            if (answer == 2 && messagesHasRecorded(copy))
            {
                // The action takes over the used copy, which is not released here, and the next
                // row gets a fresh one. Reusing it would mix this row's edit into the next row's.
                action->addSubAction(copy);
                copy = action->cloneWithoutExecutor();
                recorded = true;
            }
            else if (answer == 5 && trackClass)
                finished.push_back(trackClass);
            else if (answer == -1)
                break;
        }
        // What is left is the copy no row put to use; those that were used now belong to the
        // action.
        if (copy) copy->releaseRef();
        if (recorded)
        {
            UTranslator* translator = UTranslator::global();
            const char16* key = action->getName().text16();
            // Without a translator the untranslated command name serves as the title.
            action->setTitle(translator ? translator->translate(key) : key);
            action->setUndoable(true);
            GEditController* controller = getEditController();
            GActionProcessorBase* history = controller ? controller->getActionProcessor() : nullptr;
            // If the view has no edit controller, or the controller has no processor, the entry
            // goes to the history that belongs to the root.
            if (!history) history = MCommand::historyOf(trackList ? trackList->getRoot() : nullptr);
            // The whole action is added once, so three recording rows give one entry with three
            // sub-actions and are undone together.
            if (history) history->addAction(action);
            return 1;
        }
    }
    // Reached only when no row recorded an edit, so the interpreters cannot run on top of recorded
    // row edits.
    if (const int32 interpreted = MProjectActionInterpreter::interpretAll(this, action, canInterpret))
        return interpreted;
    // This is the answer of the last row asked, not a sum over the rows; a 0 leaves the command to
    // the track headers.
    if (answer != 0) return answer;
    // A header that answers 2 has taken the command for its row; the other
    // selected rows are asked too. Without another answer the command still
    // counts as handled: the 2 is not lost to the base's 0.
    bool headerHandled = false;
    if (trackList)
        for (int32 i = 0; i < trackList->count(); ++i)
        {
            PTrackListEntry* entry = trackList->entryAt(i);
            MTrackEvent* track = entry ? entry->getTrack() : nullptr;
            UView* controls = track && track->isSelected() ? entry->getTrackControls() : nullptr;
            if (!controls) continue;
            const int32 heard = GCommandManager::ask(controls, message);
            // Anything but 0 and 2 ends the round at once, so a refusal or a final 1 from one
            // header keeps the later ones from being asked.
            if (heard != 0 && heard != 2) return heard;
            if (heard == 2) headerHandled = true;
        }
    // The time view is asked last, and its own nonzero answer takes precedence over what the
    // headers said.
    const int32 base = askBase(message);
    return base == 0 && headerHandled ? 2 : base;
}
