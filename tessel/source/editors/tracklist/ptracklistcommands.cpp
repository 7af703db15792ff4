/*
 * Carries out the track list's commands: zooming rows, toggling and stepping track parameters,
 * changing edit states, duplicating, moving the selection and folding. Messages from a list enter
 * through notify(), which hands actions to interpret(), and that finds the command by name in
 * small tables. The same path serves the question whether a command is possible and its execution,
 * told apart by the `asking` flag, so a command's conditions stand beside its work. Commands that
 * change the layout lock the window, change the entries, update the layout and deliver deferred
 * notifications before the lock ends.
 */
#include "editors/tracklist/ptracklistcommands.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/upopupwindow.h"
#include "midi/smf/ptrackcountlimits.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/editing/mcommandpreparer.h"
#include "model/events/meventcontroller.h"
#include "model/folders/mfoldertrack.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

const UTranslatedString trackListCommandsRowsPrompt(u"Type in number of rows");
const UTranslatedString trackListCommandsRows(u"Rows");
const UTranslatedString trackListCommandsTracksPrompt(u"Type in number of tracks");
const UTranslatedString trackListCommandsTracks(u"Tracks");
// The trailing blank belongs to the prefix: it separates the prefix from the track's name and is
// part of the comparison that recognises a name already carrying it.
const UTranslatedString trackListCommandsCopyOf(u"Copy of ");
const UTranslatedString trackListCommandsDuplicate(u"Duplicate Tracks");

// The exclusive zoom alternates the selected track between these rows.
constexpr int32 kTrackListCommandsExclusiveRows = 18;

// Locks a window's drawing for a command; a window that was not locked
// before is unlocked and redrawn at the end.
class TrackListCommandsLock
{
public:
    // Accepts a null window and then does nothing, so callers can pass on a window lookup that
    // failed. Locks may nest: an inner one finds the window locked, leaves it locked and leaves
    // the redraw to the outermost.
    explicit TrackListCommandsLock(UWindow* window) : window(window)
    {
        if (!window) return;
        wasLocked = window->isUpdateLocked();
        window->setUpdateLocked(true);
    }
    ~TrackListCommandsLock()
    {
        if (!window) return;
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->invalidate();
    }
    // A copy would restore the lock state a second time and could unlock the window before the
    // command is done.
    TrackListCommandsLock(const TrackListCommandsLock&) = delete;
    TrackListCommandsLock& operator=(const TrackListCommandsLock&) = delete;

private:
    UWindow* window;
    bool wasLocked = false;
};

// Sends out the notifications that are still waiting. Commands call it while their window lock is
// alive, so that what the receivers change is covered by the one redraw at the end.
void trackListCommandsDeliver()
{
    FDependencies::instance()->flushDeferred(nullptr);
}

bool trackListCommandsIs(const Veltraxon::String& text, const char8* name)
{
    return text == name;
}

// Gives null for a missing track, a missing controller and a controller of another class, so
// callers need a single test before they use the result.
MEventController* trackListCommandsController(MTrackEvent* track)
{
    CmObject* controller = track ? track->peekController() : nullptr;
    return controller && controller->isA("MEventController") ? static_cast<MEventController*>(controller)
                                                             : nullptr;
}

UValue* trackListCommandsValue(MTrackEvent* track, const char8* name)
{
    MEventController* controller = trackListCommandsController(track);
    return controller ? controller->getValue(name) : nullptr;
}

// The first view registered with the entry, the one whose window and
// parent the commands reach.
UView* trackListCommandsFirstView(PTrackListEntry* entry)
{
    return entry && entry->countViews() > 0 ? entry->getViewAt(0) : nullptr;
}

// The upper edge of the visible part, in the coordinates of the view that holds the entries'
// views. It is 0 for an empty list, for entries without views and when nothing is visible.
int32 trackListCommandsTopPixel(PTrackList& list)
{
    UView* first = list.count() > 0 ? trackListCommandsFirstView(list.entryAt(0)) : nullptr;
    UView* holder = first ? first->getParent() : nullptr;
    URect visible;
    if (!holder || !holder->getVisibleRect(visible)) return 0;
    return visible.top;
}

// The entry holding the pixel, heights of enlarged entries taken as their
// saved heights; -1 when none holds it. `fixedAbove` counts the fixed-height
// entries from the first through the one found (through the last without).
int32 trackListCommandsEntryAtPixel(PTrackList& list, int32 pixel, int32* fixedAbove = nullptr)
{
    int32 top = 0;
    int32 found = -1;
    int32 fixed = 0;
    for (int32 i = 0; i < list.count(); ++i)
    {
        PTrackListEntry* entry = list.entryAt(i);
        if (entry->getMinHeight() == entry->getMaxHeight()) ++fixed;
        const int32 bottom = top + entry->getHeight(true);
        // The top belongs to the entry and the bottom to the next one. With heights 20, 40 and 30,
        // pixel 20 lies in entry 1 and pixel 60 in entry 2; pixel 90 is past the end and gives -1.
        // An entry of height 0 can't be found.
        if (pixel >= top && pixel < bottom)
        {
            found = i;
            break;
        }
        top = bottom;
    }
    if (fixedAbove) *fixedAbove = fixed;
    return found;
}

// The tops of the entries as they are laid out now.
int32 trackListCommandsTopOf(PTrackList& list, int32 index)
{
    // Adds up the present heights, not the saved ones, so it has to run after the layout was
    // changed. An index past the end gives the height of all entries together.
    int32 top = 0;
    for (int32 i = 0; i < index && i < list.count(); ++i)
        top += list.entryAt(i)->getHeight(false);
    return top;
}

void trackListCommandsScrollTo(PTrackList& list, int32 y)
{
    UScrollView* scroll = PTrackListCommands::scrollViewOf(list);
    if (!scroll) return;
    UView* first = list.count() > 0 ? trackListCommandsFirstView(list.entryAt(0)) : nullptr;
    UView* holder = first ? first->getParent() : nullptr;
    URect visible;
    // Keeps the horizontal position: the left edge visible now is passed back to scrollTo(), and
    // just the vertical position changes.
    const int32 x = holder && holder->getVisibleRect(visible) ? visible.left : 0;
    // The heights just changed: the ranges first, so that the new top can be reached.
    scroll->adjustScrollRanges();
    scroll->scrollTo(x, y);
}

} // namespace

// ----- Hook and dispatch -----

void PTrackListCommands::install()
{
    // The handler is set on the class and not on one list, which is why notify() is given the list
    // it has to work on.
    PTrackList::setCommandHandler(&PTrackListCommands::notify);
}

int32 PTrackListCommands::notify(PTrackList& list, FMessage& message)
{
    // Both messages take the same route; the flag keeps a question from changing the list.
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return 0;
        return interpret(list, *static_cast<GAction*>(object), asking);
    }
    if (message.isMessage("BeginEdit") || message.isMessage("EndEdit"))
    {
        // The zoom of one interactive height change is one step of the zoom
        // history: its state before the change is recorded as it begins.
        if (message.getObject("Value") == list.getHeightValue() && message.isMessage("BeginEdit"))
            recordZoom(list);
        return 0;
    }
    if (message.isMessage("SetTrackEditMode"))
    {
        CmObject* tracks = message.getObject("Tracks");
        // Without a usable container the pointer is null, and setTrackEditMode() then goes by the
        // "Selected" flag, or takes the whole list.
        auto* container = tracks && tracks->isA("CmContainer") ? static_cast<CmContainer*>(tracks) : nullptr;
        return setTrackEditMode(list, container, int16(message.getInt("State")),
                                message.getInt("Selected") != 0);
    }
    if (message.isMessage("AllowSoloSync"))
    {
        if (PTrackListCollection* collection = list.getCollection()) collection->allowSoloFollow();
        return 2;
    }
    return 0;
}

int32 PTrackListCommands::interpret(PTrackList& list, GAction& action, bool asking)
{
    // The category is compared for zoom commands alone. A "Zoom" action with an unknown name ends
    // in 0 within that branch; actions of other categories are matched by name through the tables
    // further down.
    const Veltraxon::String category(action.getCategory());
    const Veltraxon::String name(action.getName());
    if (trackListCommandsIs(category, "Zoom"))
    {
        struct ZoomStep
        {
            const char8* name;
            ZoomMode mode;
            // True limits the step to the selected tracks; the two vertical commands change every
            // entry.
            bool selectedOnly;
        };
        static const ZoomStep steps[] = {
            {"Zoom In Tracks", ZoomMode::kIn, true},
            {"Zoom Out Tracks", ZoomMode::kOut, true},
            {"Zoom Tracks Exclusive", ZoomMode::kExclusive, true},
            {"Zoom In Vertical", ZoomMode::kIn, false},
            {"Zoom Out Vertical", ZoomMode::kOut, false},
        };
        for (const ZoomStep& step : steps)
            if (trackListCommandsIs(name, step.name))
            {
                if (asking) return 1;
                if (step.mode == ZoomMode::kExclusive) recordZoom(list);
                zoomStep(list, step.mode, step.selectedOnly);
                if (step.mode != ZoomMode::kExclusive) recordZoom(list);
                return 1;
            }
        struct RowPreset
        {
            const char8* name;
            int32 rows; // -1: asked for
            // Passed on to setAllRows(), which stores it as the setting for enlarging the selected
            // track.
            bool enlarge;
        };
        static const RowPreset presets[] = {
            {"Zoom Tracks Minimal", 0, false},          {"Zoom Tracks 1 Row", 1, false},
            {"Zoom Tracks Minimal (Enlarge)", 0, true}, {"Zoom Tracks 1 Row (Enlarge)", 1, true},
            {"Zoom Tracks 2 Rows", 2, false},           {"Zoom Tracks 3 Rows", 3, false},
            {"Zoom Tracks 4 Rows", 4, false},           {"Zoom Tracks N Rows", -1, false},
        };
        for (const RowPreset& preset : presets)
            if (trackListCommandsIs(name, preset.name))
            {
                // Tested before the question is answered, so that a list without a scroll view
                // reports -1 both when asked and when told to run.
                if (!scrollViewOf(list)) return -1;
                if (asking) return 1;
                int32 rows = preset.rows;
                // A dialog that is cancelled ends the command here, before the zoom history or a
                // height has been touched.
                if (rows < 0 && !UCommonDialog::askInteger(trackListCommandsRowsPrompt.getText(),
                                                           trackListCommandsRows.getText(), 4, 0,
                                                           list.getMaxRows(), rows))
                    return -1;
                return setAllRows(list, rows, preset.enlarge);
            }
        struct FitPreset
        {
            const char8* name;
            int32 count; // 0: all entries, -1: asked for
        };
        static const FitPreset fits[] = {
            {"Zoom Tracks Full", 0}, {"Zoom 4 Tracks", 4}, {"Zoom 8 Tracks", 8}, {"Zoom N Tracks", -1}};
        for (const FitPreset& fit : fits)
            if (trackListCommandsIs(name, fit.name))
            {
                if (!scrollViewOf(list)) return -1;
                if (asking) return 1;
                int32 count = fit.count;
                // The count 0 stands for the whole list and makes fitTracks() scroll to the top;
                // the fixed and typed counts keep an anchor entry in view.
                if (count == 0) return fitTracks(list, list.count(), true);
                if (count < 0)
                {
                    // The range 2 to the number of entries is empty with
                    // fewer than two entries: nothing to ask.
                    if (list.count() < 2) return -1;
                    if (!UCommonDialog::askInteger(trackListCommandsTracksPrompt.getText(),
                                                   trackListCommandsTracks.getText(),
                                                   std::min(8, list.count()), 2, list.count(), count))
                        return -1;
                    if (count < 2) return -1;
                }
                return fitTracks(list, count, false);
            }
        return 0;
    }
    for (const char8* toggle : {"Solo", "Solo Defeat", "Mute", "Record Enable", "Monitor"})
        if (trackListCommandsIs(name, toggle))
        {
            // The track controllers get a message of their own, named like the one that came in
            // and carrying the same action, because toggleTrackParameter() passes it on to each
            // selected track.
            FMessage command(asking ? "CanInterpret" : "Interpret");
            command.setObject("Action", &action, 0);
            return toggleTrackParameter(list, command, toggle, asking);
        }
    struct Parameter
    {
        const char8* name;
        const char8* parameter;
        // Limits the change to the first selected track, for parameters that open something rather
        // than set a state on each track.
        bool firstOnly;
        // True moves to the next value that fits; false sets the parameter's maximum directly.
        bool step;
    };
    static const Parameter parameters[] = {
        {"Lock/Unlock Track", "locked", false, true},
        {"Lane Display Type", "viewOrderType", false, true},
        {"Edit Channel Settings", "editSetting", true, true},
        {"Edit Qeb Instrument", "editSynth", true, true},
        {"Open Device Panel", "panels", true, false},
    };
    for (const Parameter& parameter : parameters)
        if (trackListCommandsIs(name, parameter.name))
            return stepTrackParameter(list, parameter.parameter, action.getTitle().text16(),
                                      parameter.firstOnly, parameter.step, asking);
    if (trackListCommandsIs(name, "Edit Inplace"))
    {
        CmObject* tracks = action.getObject("Tracks");
        auto* container = tracks && tracks->isA("CmContainer") ? static_cast<CmContainer*>(tracks) : nullptr;
        return editInPlace(list, container, asking);
    }
    if (trackListCommandsIs(name, "Duplicate Tracks")) return duplicateSelectedTracks(list, asking);
    struct SelectionStep
    {
        const char8* name;
        int32 direction;
        // True keeps the present selection and extends it; false clears it first.
        bool add;
    };
    static const SelectionStep selectionSteps[] = {{"Select Track: Prev", -1, false},
                                                   {"Select Track: Next", 1, false},
                                                   {"Select Track: Add Prev", -1, true},
                                                   {"Select Track: Add Next", 1, true}};
    for (const SelectionStep& step : selectionSteps)
        if (trackListCommandsIs(name, step.name))
            return stepSelection(list, step.direction, step.add, asking);
    if (trackListCommandsIs(name, "Folding: Toggle Selected Track")) return toggleFolding(list, asking);
    if (trackListCommandsIs(name, "Folding: Fold Tracks")) return setFolding(list, Folding::kFold, asking);
    if (trackListCommandsIs(name, "Folding: Unfold Tracks"))
        return setFolding(list, Folding::kUnfold, asking);
    if (trackListCommandsIs(name, "Folding: Toggle Tracks"))
        return setFolding(list, Folding::kToggle, asking);
    return 0;
}

// ----- Windows and zoom -----

UWindow* PTrackListCommands::windowOf(PTrackList& list)
{
    return list.getWindow();
}

// The way to the scroll view leads through the first entry's first view and that view's parent. An
// empty list, or one whose first entry has no view yet, therefore has no scroll view, and the
// commands that need one answer -1.
UScrollView* PTrackListCommands::scrollViewOf(PTrackList& list)
{
    UView* first = list.count() > 0 ? trackListCommandsFirstView(list.entryAt(0)) : nullptr;
    UView* holder = first ? first->getParent() : nullptr;
    UView* scroll = holder ? holder->findScrollView() : nullptr;
    return scroll && scroll->isA("UScrollView") ? static_cast<UScrollView*>(scroll) : nullptr;
}

// Does nothing when the list has no window or the window's controller is not a
// PTimeEditController, so callers needn't test for either.
void PTrackListCommands::recordZoom(PTrackList& list)
{
    UWindow* window = windowOf(list);
    CmObject* controller = window ? window->getController() : nullptr;
    if (controller && controller->isA("PTimeEditController"))
        static_cast<PTimeEditController*>(controller)->pushZoomHistory();
}

void PTrackListCommands::zoomStep(PTrackList& list, ZoomMode mode, bool selectedOnly)
{
    UWindow* window = windowOf(list);
    if (!window) return;
    TrackListCommandsLock lock(window);
    bool changed = false;
    for (int32 i = 0; i < list.count(); ++i)
    {
        PTrackListEntry* entry = list.entryAt(i);
        MTrackEvent* track = entry->getTrack();
        const bool selected = track && track->isSelected();
        const int32 rows = entry->getRows(false);
        int32 target = rows;
        if (mode == ZoomMode::kExclusive)
        {
            if (!selected && selectedOnly)
                target = 1;
            else
            {
                // Alternates by the present size: 5 rows become 18, and 18 or more become 1.
                // Entries that are not selected go to 1 row, so the selected tracks stand out.
                target = rows < kTrackListCommandsExclusiveRows ? kTrackListCommandsExclusiveRows : 1;
                if (entry->isEnlarged()) entry->setRows(1, true);
            }
        }
        else if (selected || !selectedOnly)
            target = rows + (mode == ZoomMode::kIn ? 1 : -1);
        // The rows are read again because the enlarged case above may just have changed them. The
        // call stands before `|| changed`: the other way round, the first success would keep later
        // entries from being set.
        if (target != entry->getRows(false)) changed = entry->setRows(target, false) || changed;
    }
    if (!changed) return;
    list.updateLayout(false);
    trackListCommandsDeliver();
}

int32 PTrackListCommands::setAllRows(PTrackList& list, int32 rows, bool enlarge)
{
    if (!scrollViewOf(list)) return -1;
    recordZoom(list);
    UWindow* window = windowOf(list);
    // Taken before the heights change, because afterwards the same pixel would fall into another
    // entry.
    const int32 found = trackListCommandsEntryAtPixel(list, trackListCommandsTopPixel(list));
    int32 selectedIndex = -1;
    {
        TrackListCommandsLock lock(window);
        for (int32 i = 0; i < list.count(); ++i)
        {
            PTrackListEntry* entry = list.entryAt(i);
            entry->setRows(rows, true);
            if (selectedIndex < 0 && entry->getTrack() && entry->getTrack()->isSelected()) selectedIndex = i;
        }
        list.updateLayout(false);
        trackListCommandsDeliver();
        // The first selected track is the anchor; without a selection it is the entry that was at
        // the upper edge before. Its top is computed only now, from the new heights, so the view
        // follows the entry and not the old pixel position.
        const int32 anchor = selectedIndex >= 0 ? selectedIndex : found;
        if (anchor >= 0) trackListCommandsScrollTo(list, trackListCommandsTopOf(list, anchor));
    }
    // A setting shared by all lists, since it is stored on the collection class and not on this
    // list.
    PTrackListCollection::setEnlargeSelectedTrack(enlarge);
    return 1;
}

int32 PTrackListCommands::fitTracks(PTrackList& list, int32 count, bool all)
{
    UScrollView* scroll = scrollViewOf(list);
    if (!scroll) return -1;
    int32 n = std::min(count, list.count());
    if (n < 2) return -1;
    int32 fixed = 0;
    const int32 found = trackListCommandsEntryAtPixel(list, trackListCommandsTopPixel(list), &fixed);
    n -= fixed;
    // Guards the division below: fixed-height entries can use up the whole count, and then no
    // entry is left to share the height.
    if (n <= 0) return -1;
    recordZoom(list);
    UWindow* window = windowOf(list);
    TrackListCommandsLock lock(window);
    // The share keeps its fraction, and `carry` hands what was cut off to the next entry. A height
    // of 250 for 4 entries gives a share of 62.5 and the heights 62, 63, 62 and 63, which add up
    // to 250 again.
    const double share = double(scroll->getHeight()) / n;
    double carry = 0.0;
    int32 selectedIndex = -1;
    for (int32 i = 0; i < list.count(); ++i)
    {
        PTrackListEntry* entry = list.entryAt(i);
        if (selectedIndex < 0 && entry->getTrack() && entry->getTrack()->isSelected()) selectedIndex = i;
        // An entry whose height can't change is left out and takes no part in the carry.
        if (entry->getMinHeight() == entry->getMaxHeight()) continue;
        entry->setHeight(int32(std::trunc(carry + share)), true);
        // Uses the height the entry really has now, not the one asked for. An entry that stops at
        // a limit passes the difference on to those after it.
        carry += share - entry->getHeight(true);
    }
    list.updateLayout(false);
    trackListCommandsDeliver();
    if (all)
        trackListCommandsScrollTo(list, 0);
    else
    {
        const int32 anchor = selectedIndex >= 0 ? selectedIndex : found;
        if (anchor >= 0) trackListCommandsScrollTo(list, trackListCommandsTopOf(list, anchor));
    }
    return 1;
}

// ----- Track parameters -----

int32 PTrackListCommands::toggleTrackParameter(PTrackList& list, FMessage& command, const char8* name,
                                               bool asking)
{
    if (asking) return 1;
    const std::string key(name);
    // "Solo Defeat" has no value name here, so its controllers are notified at once in the first
    // loop, without a look at any state.
    const char8* valueName = key == "Solo"            ? "solo"
                             : key == "Mute"          ? "mute"
                             : key == "Record Enable" ? "recordEnable"
                             : key == "Monitor"       ? "monitor"
                                                      : nullptr;
    struct Toggle
    {
        MEventController* controller;
        UValue* value;
        bool wasOff;
    };
    // Works in two passes: first the state of all selected tracks is noted, then each is switched.
    // In a single pass, a track that an earlier one switched along with itself would be noted with
    // its new state and switched back.
    std::vector<Toggle> toggles;
    for (int32 i = 0; i < list.count(); ++i)
    {
        MTrackEvent* track = list.entryAt(i)->getTrack();
        MEventController* controller =
            track && track->isSelected() ? trackListCommandsController(track) : nullptr;
        if (!controller) continue;
        UValue* value = valueName ? controller->getValue(valueName) : nullptr;
        if (!value)
        {
            controller->notify(command);
            continue;
        }
        if (key == "Solo") PSoloManager::instance().setSelectionFollows(true);
        toggles.push_back({controller, value, value->getValue() < 1});
    }
    PStudio* studio = key == "Record Enable" ? PStudio::instance() : nullptr;
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    auto* audio = device ? static_cast<PAudioDevice*>(device) : nullptr;
    // Arming several tracks is one batch for the device; only a batch this
    // command began is ended here.
    const bool batch = audio && audio->recordEnableGroup(true);
    for (const Toggle& toggle : toggles)
    {
        // Two linked tracks that were both off show it: notifying the first turns both on, the
        // second now reads 1 although it was off, and so it is skipped.
        const int32 now = toggle.value->getValue();
        // Toggling an earlier track may have switched this one with it (a
        // linked group): it is not switched back.
        if (toggle.wasOff ? now == 0 : now != 0) toggle.controller->notify(command);
    }
    if (batch) audio->recordEnableGroup(false);
    return 1;
}

int32 PTrackListCommands::stepTrackParameter(PTrackList& list, const char8* parameter, const char16* title,
                                             bool firstOnly, bool step, bool asking)
{
    if (asking) return 1;
    PTrackListEntry* first = list.firstSelectedEntry();
    MTrackEvent* track = first ? first->getTrack() : nullptr;
    // The first selected track leads: its value gives the range, the starting point and the text,
    // and without an enabled value there the command answers -1.
    UValue* value = trackListCommandsValue(track, parameter);
    if (!value || !value->isEnabled()) return -1;
    auto* strings = value->isA("UStringListValue") ? static_cast<UStringListValue*>(value) : nullptr;
    const int32 minimum = value->getMin(), maximum = value->getMax();
    std::vector<MTrackEvent*> selected;
    for (int32 i = 0; i < list.count(); ++i)
        if (MTrackEvent* each = list.entryAt(i)->getTrack())
            if (each->isSelected()) selected.push_back(each);
    int32 candidate = maximum;
    Veltraxon::String text;
    // Gives an empty text for a value that is not a string list and for an index without a string.
    auto textOf = [strings](int32 index)
    {
        const char16* found = strings ? strings->getString(index) : nullptr;
        return Veltraxon::String(found ? found : u"");
    };
    // Tells whether all selected tracks can take the candidate. String lists are searched by text,
    // since the same choice may have another index in another track; other values need a maximum
    // that reaches the number. Tracks without the parameter, or with it disabled, don't count
    // against it.
    auto fitsAll = [&](int32 number, const Veltraxon::String& candidateText)
    {
        if (firstOnly) return true;
        for (MTrackEvent* each : selected)
        {
            UValue* other = trackListCommandsValue(each, parameter);
            if (!other || !other->isEnabled()) continue;
            if (other->isA("UStringListValue"))
            {
                if (static_cast<UStringListValue*>(other)->indexOf(candidateText.text16()) < 0) return false;
            }
            else if (other->getMax() < number)
                return false;
        }
        return true;
    };
    if (!step)
        text = textOf(candidate);
    else
    {
        const int32 start = value->getValue();
        candidate = start;
        for (;;)
        {
            // Goes round the range once. With 0 to 3 and a start of 2 it tries 3, 0 and 1; back at
            // 2 nothing else fits and the result is -1. A range with a single value ends the same
            // way on its first step.
            candidate = candidate >= maximum ? minimum : candidate + 1;
            if (candidate == start) return -1;
            text = textOf(candidate);
            if (fitsAll(candidate, text)) break;
        }
    }
    UController& controller = UController::instance();
    // The modifier keys are cleared while the values are set, so that code run by these updates
    // finds none in the controller, and are put back afterwards. A return added between the two
    // calls would leave them cleared.
    const int32 modifiers = controller.getModifiers();
    controller.setModifiers(0);
    for (MTrackEvent* each : selected)
    {
        UValue* target = trackListCommandsValue(each, parameter);
        if (!target || !target->isEnabled()) continue;
        if (target->isA("UStringListValue") && strings)
        {
            // Looks the text up again in this track's own list, because the leading track's index
            // may mean another entry here. A list without the text keeps its value.
            const int32 index = static_cast<UStringListValue*>(target)->indexOf(text.text16());
            if (index >= 0) target->setValueAndUpdate(index);
        }
        else
            target->setValueAndUpdate(candidate);
        if (firstOnly) break;
    }
    controller.setModifiers(modifiers);
    // The message shows the chosen text after the command's title, so numeric parameters, which
    // have no text, show none.
    if (strings && !text.isEmpty())
    {
        Veltraxon::String shown(title ? title : u"");
        shown.append(u": ");
        shown.append(text);
        UPopupWindow::showMessage(shown.text16(), 2200);
    }
    return 1;
}

// ----- Edit states -----

namespace
{

// Without a container the selection decides. With one, the track has to be in it and is taken out
// when found, so the same track is not matched a second time. True implies a track that is not
// null.
bool trackListCommandsTakeTrack(CmContainer* tracks, MTrackEvent* track)
{
    if (!tracks) return track && track->isSelected();
    if (!track || !tracks->containsIdentical(track)) return false;
    tracks->remove(track);
    return true;
}

void trackListCommandsSettle(PTrackList& list)
{
    list.updateLayout(false);
    list.changed(0);
    // The marks are cleared last, so that whatever reads them during updateLayout() or changed()
    // still finds them set.
    for (int32 i = 0; i < list.count(); ++i)
        list.entryAt(i)->clearEditStateChanged();
}

} // namespace

int32 PTrackListCommands::editInPlace(PTrackList& list, CmContainer* tracks, bool asking)
{
    std::vector<PTrackListEntry*> concerned;
    for (int32 i = 0; i < list.count(); ++i)
    {
        PTrackListEntry* entry = list.entryAt(i);
        if (trackListCommandsTakeTrack(tracks, entry->getTrack())) concerned.push_back(entry);
    }
    if (asking)
    {
        if (concerned.empty()) return -1;
        PTrackListEntry* first = concerned.front();
        if (first->getEditState() == 1) return 1;
        // Entering the state needs an entry that supports it and a track that is not locked;
        // leaving it, handled above, needs neither. The track can't be null, because
        // trackListCommandsTakeTrack() accepted it.
        return first->supportsEditState(1) && !first->getTrack()->isLocked() ? 1 : -1;
    }
    bool changed = false;
    // Each entry is flipped by its own state, so a mixed selection stays mixed. The call comes
    // before `|| changed` so that it runs for each entry.
    for (PTrackListEntry* entry : concerned)
        changed = entry->setEditState(entry->getEditState() == 1 ? 0 : 1) || changed;
    if (changed) trackListCommandsSettle(list);
    return 1;
}

int32 PTrackListCommands::setTrackEditMode(PTrackList& list, CmContainer* tracks, int16 state,
                                           bool selectedOnly)
{
    // The list's default changes just when the command is meant for the whole list and the state
    // is not 1; a command for given or selected tracks leaves it alone.
    if (!tracks && state != 1 && !selectedOnly) list.setDefaultEditState(state);
    bool changed = false;
    for (int32 i = 0; i < list.count(); ++i)
    {
        PTrackListEntry* entry = list.entryAt(i);
        MTrackEvent* track = entry->getTrack();
        if (!entry->supportsEditState(state)) continue;
        if (state == 1 && track && track->isLocked()) continue;
        if (tracks)
        {
            if (!trackListCommandsTakeTrack(tracks, track)) continue;
        }
        else if (selectedOnly && !(track && track->isSelected()))
            continue;
        // An entry already in the state is passed over and doesn't count as a change, so repeating
        // the command causes no new layout.
        if (entry->getEditState() == state) continue;
        changed = entry->setEditState(state) || changed;
    }
    if (changed) trackListCommandsSettle(list);
    return 1;
}

// ----- Duplication -----

bool PTrackListCommands::canDuplicate(PTrackList& list, MTrackEvent* track)
{
    if (!track || !track->isDuplicable()) return false;
    MRoot* root = list.getRoot();
    // Without a root there is no count to check against, and the track's own answer is enough.
    if (!root) return true;
    PTrackCountLimits limits(root);
    return limits.canAddOne(track);
}

int32 PTrackListCommands::duplicateSelectedTracks(PTrackList& list, bool asking)
{
    if (asking)
    {
        // The answer rests on the first selected track alone: -1 without one, 0 when it can't be
        // duplicated.
        PTrackListEntry* first = list.firstSelectedEntry();
        if (!first || !first->getTrack()) return -1;
        return canDuplicate(list, first->getTrack()) ? 1 : 0;
    }
    struct Group
    {
        MDataNode* node;
        std::vector<PTrackListEntry*> entries;
    };
    // The tracks are gathered by parent node in list order, because the insert positions further
    // down are counted separately for each node.
    std::vector<Group> groups;
    for (int32 i = 0; i < list.count(); ++i)
    {
        PTrackListEntry* entry = list.entryAt(i);
        MTrackEvent* track = entry->getTrack();
        if (!track || !track->isSelected() || !canDuplicate(list, track)) continue;
        MDataNode* node = track->getParentNode();
        auto group =
            std::find_if(groups.begin(), groups.end(), [node](const Group& g) { return g.node == node; });
        if (group == groups.end())
            groups.push_back({node, {entry}});
        else
            group->entries.push_back(entry);
    }
    MRoot* root = list.getRoot();
    if (groups.empty() || !root) return -1;
    // Has to follow the gathering above, which reads the selection; from here on the copies are
    // the ones to be selected.
    list.deselectAll();
    // All insertions are collected in one preparer and committed together, under a single command
    // name.
    MCommandPreparer preparer(root, nullptr, false);
    const Veltraxon::String prefix(trackListCommandsCopyOf.getText());
    const bool enlarging = PTrackListCollection::isEnlargeSelectedTrack();
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
    {
        int32 k = 0;
        for (PTrackListEntry* entry : group->entries)
        {
            MTrackEvent* track = entry->getTrack();
            MEvent* copy = track->duplicate(0);
            if (!copy || !copy->isA("MTrackEvent"))
            {
                // A copy of another class is given back and skipped. `k` is not raised for it, so
                // the positions after it leave no gap.
                if (copy) copy->releaseRef();
                continue;
            }
            auto* newTrack = static_cast<MTrackEvent*>(copy);
            // Takes the saved height, so the copy doesn't keep the temporary height of an enlarged
            // track.
            if (enlarging && entry->isEnlarged()) newTrack->setHeight(entry->getHeight(true));
            Veltraxon::String name(track->getName() ? track->getName() : u"");
            // A name that already starts with the prefix stays as it is: "Bass" becomes "Copy of
            // Bass", and a copy of that is again called "Copy of Bass".
            if (name.compareAt(0, prefix, prefix.length()) != 0)
            {
                Veltraxon::String prefixed(prefix);
                prefixed.append(name);
                name = prefixed;
            }
            newTrack->setName(name.text16());
            // Stays -1 when there is no node, no accessor, or the track is not found in its node.
            int32 index = -1;
            if (MAccessor* accessor = group->node ? group->node->createAccessor(MAccessor::kRead) : nullptr)
            {
                const int32 at = accessor->indexOf(track);
                accessor->release();
                // Places the copy right after its original; `k` makes room for the copies prepared
                // before it in this node. Tracks at 0 and 1 get the positions 1 and 3, giving
                // original, copy, original, copy.
                if (at >= 0) index = at + 1 + k;
            }
            newTrack->setSelected(true);
            preparer.prepareInsertTrack(newTrack, group->node, index, false);
            ++k;
        }
    }
    preparer.commit(trackListCommandsDuplicate.getText());
    return 1;
}

// ----- Selection steps and visibility -----

int32 PTrackListCommands::stepSelection(PTrackList& list, int32 direction, bool add, bool asking)
{
    if (direction == 0) return 0;
    int32 first = -1, last = -1;
    for (int32 i = 0; i < list.count(); ++i)
    {
        MTrackEvent* track = list.entryAt(i)->getTrack();
        if (!track || !track->isSelected()) continue;
        if (first < 0) first = i;
        last = i;
    }
    // Steps from the outer edges of the selection: with entries 2 and 5 selected, a step back goes
    // to 1 and a step forward to 6. Without a selection either direction starts at entry 0.
    const int32 target = first < 0 ? 0 : (direction < 0 ? first - 1 : last + 1);
    const bool inside = target >= 0 && target < list.count();
    if (asking) return inside ? 1 : 0;
    // At the end of the list, or in an empty one, the command counts as done and leaves the
    // selection as it was.
    if (!inside) return 1;
    PTrackListEntry* entry = list.entryAt(target);
    UView* view = trackListCommandsFirstView(entry);
    TrackListCommandsLock lock(view ? view->getWindow() : nullptr);
    if (!add)
    {
        // A collection clears the selection in all its lists; a list that stands alone clears its
        // own.
        if (PTrackListCollection* collection = list.getCollection())
            collection->deselectAll();
        else
            list.deselectAll();
    }
    if (PTrackListCollection* collection = list.getCollection()) collection->allowSoloFollow();
    list.setEntrySelected(entry, true);
    list.scrollIntoView(entry);
    return 1;
}

// ----- Folding -----

namespace
{

bool trackListCommandsDeepFolding()
{
    return PTrackListCollection::isDeepTrackFolding();
}

// Appends a folder before the folders inside it and goes down to any depth. The accessor is
// released after the loop, and the pointers in `out` carry no reference of their own.
void trackListCommandsNestedFolders(MTrackEvent* folder, std::vector<MFolderTrack*>& out)
{
    MDataNode* node = folder ? folder->getChildNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        if (event->isA("MFolderTrack"))
        {
            out.push_back(static_cast<MFolderTrack*>(event));
            trackListCommandsNestedFolders(static_cast<MTrackEvent*>(event), out);
        }
    accessor->release();
}

} // namespace

int32 PTrackListCommands::toggleFolding(PTrackList& list, bool asking)
{
    PTrackListEntry* entry = list.firstSelectedEntry();
    MTrackEvent* track = entry ? entry->getTrack() : nullptr;
    if (asking)
    {
        if (!entry) return 1;
        return track && (track->isFolder() || track->getAutomationNode()) ? 1 : -1;
    }
    if (!track) return 1;
    UView* view = trackListCommandsFirstView(entry);
    TrackListCommandsLock lock(view ? view->getWindow() : nullptr);
    if (!track->isA("MFolderTrack"))
    {
        // A track that is no folder folds its automation instead, if it has any.
        if (MAutomationNode* node = track->getAutomationNode()) node->setExpanded(!node->isExpanded());
    }
    else
    {
        auto* folder = static_cast<MFolderTrack*>(track);
        // Decided once, from the selected folder, and given to the nested ones as well. They all
        // end up like the outer folder, whatever state each had before.
        const bool open = !folder->isExpanded();
        folder->setExpanded(open, false);
        if (trackListCommandsDeepFolding())
        {
            std::vector<MFolderTrack*> nested;
            trackListCommandsNestedFolders(folder, nested);
            for (MFolderTrack* inner : nested)
                inner->setExpanded(open, false);
        }
    }
    trackListCommandsDeliver();
    return 1;
}

int32 PTrackListCommands::setFolding(PTrackList& list, Folding mode, bool asking)
{
    std::vector<MFolderTrack*> folders;
    const bool deep = trackListCommandsDeepFolding();
    for (int32 i = 0; i < list.count(); ++i)
    {
        MTrackEvent* track = list.entryAt(i)->getTrack();
        if (!track || !track->isA("MFolderTrack")) continue;
        auto* folder = static_cast<MFolderTrack*>(track);
        // Without deep folding just the outermost folders take part, those with a nesting depth of
        // 0.
        if (!deep && MFolderTrack::getNestingDepth(folder) != 0) continue;
        // With deep folding a nested folder can be reached from its parent and as an entry of the
        // list. It may stand in the vector once only, since toggling it twice would bring back its
        // old state.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        if (deep)
        {
            std::vector<MFolderTrack*> nested;
            trackListCommandsNestedFolders(folder, nested);
            for (MFolderTrack* inner : nested)
                if (std::find(folders.begin(), folders.end(), inner) == folders.end())
                    folders.push_back(inner);
        }
    }
    const int32 count = int32(folders.size());
    // Counts the open folders so that the question can be answered: folding needs an open one,
    // unfolding a closed one, and toggling at least one of each.
    const int32 open =
        int32(std::count_if(folders.begin(), folders.end(), [](MFolderTrack* f) { return f->isExpanded(); }));
    if (asking)
    {
        switch (mode)
        {
        case Folding::kFold:
            return count > 0 && open > 0 ? 1 : -1;
        case Folding::kUnfold:
            return count > 0 && count > open ? 1 : -1;
        case Folding::kToggle:
            return open > 0 && open < count ? 1 : -1;
        }
        return -1;
    }
    UView* view = list.count() > 0 ? trackListCommandsFirstView(list.entryAt(0)) : nullptr;
    TrackListCommandsLock lock(view ? view->getWindow() : nullptr);
    for (MFolderTrack* folder : folders)
    {
        // Toggling is decided folder by folder, so in a mixed list the open ones close and the
        // closed ones open.
        const bool target = mode == Folding::kFold     ? false
                            : mode == Folding::kUnfold ? true
                                                       : !folder->isExpanded();
        // Folders already in the wanted state are not set again.
        if (folder->isExpanded() != target) folder->setExpanded(target, false);
    }
    trackListCommandsDeliver();
    return 1;
}
