// The project window's values, pages and views by name, and its reactions
// to changes of the project, the transport, the audio device and its own
// values.

#include "app/projectwindow/parrangecontroller.h"
#include "app/projectwindow/parrangeeditarea.h"

#include "app/arrange/leadingzerosecondsvalue.h"
#include "app/arrange/mrootkeyandtemposcanner.h"
#include "app/arrange/parrangeviews.h"
#include "app/playorder/pplayordercontroller.h"
#include "app/project/parrangement.h"
#include "app/projectwindow/parrangeviewsupport.h"
#include "app/projectwindow/pmediabrowserpresets.h"
#include "app/settings/pconfigcontroller.h"
#include "app/tuner/ptunercontroller.h"
#include "audio/deck/qebdeck.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/info/peventinfoview.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangevaluedevice.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptrackcontrollist.h"
#include "editors/tracklist/ptrackcontrolmemory.h"
#include "editors/tracklist/ptracklistcommands.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/gselection.h"
#include "gui/layout/ualignview.h"
#include "gui/menus/ucustommenubar.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/content/contentmanager.h"
#include "midi/pvirtualkeyboardcontroller.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/utaptempovalue.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/studio/pstudio.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"
#include "model/events/meventcontroller.h"
#include "model/events/prootkeyholder.h"
#include "model/events/prootkeyvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtrackwalk.h"
#include "remote/premoteviewscontroller.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{

// The studio's audio device; null without one.
QebDeck* arrangeViewsAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    // The device is looked up under one class name and used as another, so the class check
    // decides. A studio without a device, or with one that is no QebDeck, gives null, and the
    // callers test for that.
    return device && device->isA("QebDeck") ? static_cast<QebDeck*>(device) : nullptr;
}

// An index no track has: the insertion goes to the end.
constexpr int32 kArrangeViewsAtEnd = 0x7FFFFFFF;

const UTranslatedString arrangeViewsZoomFull(u"Zoom Full");
const UTranslatedString arrangeViewsZoomPart(u"Zoom Part");
const UTranslatedString arrangeViewsZoomLast(u"Zoom Last");

// The first track of the root's track list that is of the class.
MEvent* arrangeViewsFindTrack(MRoot* root, const char* className)
{
    MDataNode* node = root ? root->getChildNode() : nullptr;
    // A null root or a root without a track list ends in a null accessor here, so callers may pass
    // a null root. The loop leaves by break rather than return, because the accessor must be
    // released after a hit as well as after a miss.
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return nullptr;
    MEvent* found = nullptr;
    while (MEvent* event = accessor->next())
        if (event->isA(className))
        {
            found = event;
            break;
        }
    accessor->release();
    return found;
}

// Performed straight away, outside the history: the user never made it.
void arrangeViewsInsertAtEnd(MRoot* root, MEvent* track)
{
    MDataNode* tracks = root ? root->getChildNode() : nullptr;
    if (!tracks || !track) return;
    // This reference is for the command, as in addTracks. The caller keeps its own and releases it
    // afterwards, as updateAutomationDisplay and updateGlobalTracks do with the track they have
    // just made.
    track->retain();
    MCommand* command = new MInsertTrackCommand(track, tracks, kArrangeViewsAtEnd);
    MCommand::perform(command);
    command->releaseRef();
}

// The mixer's first main channel: its first output.
PDeviceNode* arrangeViewsFirstMainChannel()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    CmArray& outputs = mixer->channelArray(QEBMixerDevice::kOutputArray);
    // An empty output array and a first output of another class both count as no channel.
    // updateAutomationDisplay then neither finds nor makes a device track.
    CmObject* first = outputs.count() > 0 ? outputs.at(0) : nullptr;
    return first && first->isA("PDeviceNode") ? static_cast<PDeviceNode*>(first) : nullptr;
}

// The automation overlay of a device track's row in the list: open in the
// display mode (2 the track in front, 3 the automation), closed with 0.
void arrangeViewsSetOverlay(PTrackList& list, MEvent* track, int16 state)
{
    auto* shown = track && track->isA("MTrackEvent") ? static_cast<MTrackEvent*>(track) : nullptr;
    PTrackListEntry* entry = shown ? list.findEntry(shown) : nullptr;
    // Without a row in this list there is nothing to open or close, and a row already in the
    // wanted state is left alone. A caller that wants an overlay opened must therefore make sure
    // the row exists first, as updateAutomationDisplay does with its rebuild.
    if (!entry || entry->getEditState() == state) return;
    CmArray tracks;
    tracks.ownership = 0;
    tracks.add(shown);
    PTrackListCommands::setTrackEditMode(list, &tracks, state, false);
}

// The device track that automates the channel; null when the project has none.
MEvent* arrangeViewsDeviceTrackOf(MRoot* root, PDeviceNode* channel)
{
    // The match is by identity of the device object, not by name or path, so a device track counts
    // only once it is connected to this very channel.
    MDataNode* node = root && channel ? root->getChildNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return nullptr;
    MEvent* found = nullptr;
    while (MEvent* event = accessor->next())
        if (event->isA("MDeviceTrackEvent") && static_cast<MDeviceTrackEvent*>(event)->getDevice() == channel)
        {
            found = event;
            break;
        }
    accessor->release();
    return found;
}

// A control bound to the value has the keyboard: the user is typing into it.
bool arrangeViewsIsTypingInto(UValue* value)
{
    auto* focus = static_cast<UView*>(UController::instance().getFocusView());
    // The control must hold this same value object. Another control that merely shows an equal
    // number does not count as being typed into.
    return value && focus && focus->isA("UControl") && static_cast<UControl*>(focus)->getValue() == value;
}

void arrangeViewsDeliverDeferred()
{
    // Delivers waiting notices now instead of later. Callers that set a value and then depend on
    // its dependents having reacted, such as the page switch and the global tracks' switch, call
    // this between the two steps.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
}

// 3 shown and editable, 2 shown, 0 none.
int32 arrangeViewsAutomationMode(PArrangeController& controller)
{
    UValue* show = controller.getOwnValue("showAutomation");
    UValue* edit = controller.getOwnValue("editAutomation");
    // Editing wins over showing, so the mode is 3 even if only the edit switch is on. The
    // reactions to the two switches keep them in step, so that hidden automation does not report
    // itself as editable.
    if (edit && edit->getValue()) return 3;
    if (show && show->getValue()) return 2;
    return 0;
}

bool arrangeViewsIsActiveProject(PArrangeController& controller)
{
    MProject* project = MProject::instance();
    // A controller without a root is not active, even while the project has no active root either.
    return project && controller.getRoot() && project->getActiveRoot() == controller.getRoot();
}

// The project's tempo is its first tempo event's; changing it there keeps
// the event's function.
void arrangeViewsSetProjectTempo(MRoot* root, float tempo)
{
    MTempoTrackEvent* track = root ? root->getTempoTrackEvent() : nullptr;
    if (!track) return;
    // With no tempo event yet, the tempo goes in at position 0 with function 0. Otherwise the
    // first event's own position and function are read before the call and handed back with the
    // new tempo.
    double position = 0.0;
    int32 function = 0;
    if (MTempoEvent* first = track->eventAt(0))
    {
        position = first->getStart();
        function = first->getFunction();
    }
    track->setTempoAt(position, tempo, function);
}

// Adopting the tempo of new material is no edit of the user's, so it is done
// outside the history: recorded, the adoption that follows an undo (material
// back in an emptied project) emptied the redo stack and took the user's next
// Ctrl+Z. Without a first tempo event it is set as the user would.
void arrangeViewsAdoptProjectTempo(MRoot* root, float tempo)
{
    MTempoTrackEvent* track = root ? root->getTempoTrackEvent() : nullptr;
    MTempoEvent* first = track ? track->eventAt(0) : nullptr;
    if (!first)
    {
        arrangeViewsSetProjectTempo(root, tempo);
        return;
    }
    // A tempo less than 0.0001 BPM away counts as the same and makes no command. Adopting 120 in a
    // project that already runs at 120 thus changes nothing and sends no notices.
    if (std::fabs(first->getBpm() - tempo) < 0.0001f) return;
    auto* command = new MSetTempoCommand(first, track->getTempoNode(), tempo);
    MCommand::perform(command);
    command->releaseRef();
}

// A tempo track that plays (not the fixed rehearsal tempo).
bool arrangeViewsTempoTrackActive(MRoot* root)
{
    MTempoTrackEvent* track = root ? root->getTempoTrackEvent() : nullptr;
    // A project without a tempo track event counts as inactive, so a tapped tempo is dropped
    // there.
    return track && !track->isRehearsalMode();
}

// The event's place in the event area takes it and its owner (the track,
// say) is not locked: the docked editor may edit it.
bool arrangeViewsIsEditableHere(PTrackViewList& area, MEvent* event)
{
    MContext* place = area.contextOfEvent(event);
    MEditMethods* methods = place ? place->getEditMethods() : nullptr;
    // The context is tested before its methods are used: an event that has no place in this area
    // cannot be edited here. A place without an owner passes the lock test below.
    if (!methods || !methods->canAccept(event, place)) return false;
    MEvent* owner = place->getOwner();
    return !owner || !owner->isLocked();
}

// The controller of the selected events, as the info line makes it: one
// event's with its context in the event area, several events' with the
// selection and the area, highlighted. One reference for the caller; null
// when the event's class registers none.
CmObject* arrangeViewsEventController(PEditorView& view, GSelection& selection, PTrackViewList& area)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* first = selection.isEmpty() ? nullptr : selection.at(0);
    if (!registry || !first || !first->isA("MEvent")) return nullptr;
    const bool single = selection.count() == 1;
    // The category picks the kind of controller: one selected event gets the controller of a
    // single event, two or more get the one the info line uses for several. The first event's
    // class decides in both cases, even if the others are of other classes.
    CmObject* made = registry->createComponentByClass(first, single ? MEvent::kControllerCategory
                                                                    : PEventInfoView::kControllerCategory);
    // A controller of another kind takes neither context nor selection, so it is returned as made.
    // The caller still owns its one reference and must release it.
    if (!made || !made->isA("MEventController")) return made;
    auto* controller = static_cast<MEventController*>(made);
    if (single)
        controller->setContext(area.contextOfEvent(static_cast<MEvent*>(first)));
    else
    {
        std::vector<MEvent*> events;
        for (int32 i = 0; i < selection.count(); ++i)
            if (CmObject* object = selection.at(i); object && object->isA("MEvent"))
                events.push_back(static_cast<MEvent*>(object));
        // The event list is given to the view, and the controller works on what the view returns.
        // updateEditorView therefore empties the view's controller selection only after the old
        // editor has been closed.
        controller->setSelection(view.setControllerSelection(events), &area);
        controller->setHighlight(true);
    }
    return made;
}

// The project grew or shrank (its set-up, recording past its end): the
// window's scale follows its span, and the views their scale.
void arrangeViewsFollowProjectSpan(PArrangeController& controller)
{
    PTimeEditController* editor = controller.getTimeEditController();
    PTimeScale* scale = editor ? editor->getTimeScale() : nullptr;
    MRoot* root = controller.getRoot();
    // Does nothing unless the window's current controller is the time editor itself, so that a
    // scale that is not in use is not refreshed.
    if (!scale || !root || controller.getController() != editor) return;
    // Both ends are compared in seconds. Document changes that leave the span alone, such as a
    // rename, stop here and spare the views a refresh.
    if (scale->getOrigin().seconds() == root->getStart() && scale->getEnd().seconds() == root->getEnd())
        return;
    editor->refreshViews(true);
}

// "Before Close" to the current editor's controller, then its views go.
void arrangeViewsCloseEditor(PEditorView& view)
{
    // Looks at the first sub view alone, because updateEditorView adds one editor view at a time.
    // An empty view is fine: no message is sent and the removal finds nothing to do.
    UView* child = view.countSubViews() > 0 ? view.getSubView(0) : nullptr;
    if (child && child->isA("UBaseView"))
    {
        IController* controller = static_cast<UBaseView*>(child)->getController();
        CmObject* object =
            controller ? CmObject::castFromUnknown(controller, "MTimeEditController") : nullptr;
        if (object)
        {
            // The message goes out while the editor's views still exist, so the controller can
            // still read them. Removing the views first would leave it nothing to save from.
            FMessage message("Before Close");
            object->notify(message);
        }
    }
    view.removeEditorViews();
}

// The domain the counters count in: the project's bars and beats for the
// musical counters, clock time for the others.
TTimeDomain arrangeViewsCounterDomain(PArrangeController& controller, bool musical)
{
    TTimeDomain domain;
    MRoot* root = controller.getRoot();
    // Both the tempo and the signature track are needed to count in bars and beats. If either is
    // missing the domain stays as constructed, even for the musical counters.
    if (musical && root && root->getTempoTrack() && root->getSignatureTrack())
        domain.setMusical(root->getTempoTrack(), root->getSignatureTrack());
    return domain;
}

// The position's fields in the counters' domain (format 0 bars, beats, ...;
// format 1 days, hours, minutes, seconds, ...).
bool arrangeViewsPositionFields(PArrangeController& controller, UValue* position, bool musical,
                                TTimeFields& fields)
{
    if (!position || !position->isA("TTimeValue")) return false;
    TTimeValue shown(arrangeViewsCounterDomain(controller, musical));
    // The limits are opened wide before the time goes in, so that a position before zero or far
    // past the end is converted as it is and not held to a narrower range.
    shown.setMinTime(TTime(shown.getDomain(), -1e12));
    shown.setMaxTime(TTime(shown.getDomain(), 1e12));
    shown.setTime(static_cast<TTimeValue*>(position)->getTime());
    shown.getFields(fields);
    return true;
}

// The counters follow the transport unless the user types into them: the bar
// guards the musical pair, either time counter the time pair.
void arrangeViewsTakePosition(PArrangeController& controller, UValue* position, int32 firstField,
                              const char8* firstName, const char8* secondName)
{
    UValue* first = controller.getOwnValue(firstName);
    UValue* second = controller.getOwnValue(secondName);
    // The first field's number also selects the format: 0 reads bar and beat, 2 reads minutes and
    // seconds of the time format, whose fields 0 and 1 are days and hours. A position of 65
    // seconds gives 1 in the minute counter and 5 in the second counter.
    const bool musical = firstField == 0;
    const bool guarded = musical ? arrangeViewsIsTypingInto(first)
                                 : arrangeViewsIsTypingInto(first) || arrangeViewsIsTypingInto(second);
    TTimeFields fields;
    if (guarded || !arrangeViewsPositionFields(controller, position, musical, fields)) return;
    if (first) first->setValue(static_cast<int32>(fields.getField(firstField)));
    if (second) second->setValue(static_cast<int32>(fields.getField(firstField + 1)));
}

// Locates the transport to the counters (the bar, or minutes and seconds),
// the finer fields at their start; the counters read the position back.
void arrangeViewsLocate(PArrangeController& controller, int32 positionTag, bool musical)
{
    TransportDevice* transport = TransportDevice::getInstance();
    UValue* position = transport ? transport->findValueByTag(positionTag) : nullptr;
    if (!position) return;
    TTimeValue target(arrangeViewsCounterDomain(controller, musical));
    // The lower limit is zero, unlike in arrangeViewsPositionFields, since this time is a place to
    // go to and not one to display.
    target.setMinTime(TTime(target.getDomain(), 0.0));
    target.setMaxTime(TTime(target.getDomain(), 1e12));
    TTimeFields fields(musical ? 0 : 1);
    if (musical)
    {
        UValue* bar = controller.getOwnValue("barCount");
        // Bars and beats count from 1, so the fields that are not typed get 1 and the target is
        // the very start of the bar. Typing 5 gives 5, 1, 1. The time fields count from 0 instead.
        fields.setField(0, bar ? bar->getValue() : 1);
        fields.setField(1, 1);
        fields.setField(2, 1);
    }
    else
    {
        UValue* minutes = controller.getOwnValue("minuteCount");
        UValue* seconds = controller.getOwnValue("secondCount");
        fields.setField(2, minutes ? minutes->getValue() : 0);
        fields.setField(3, seconds ? seconds->getValue() : 0);
    }
    target.setFields(fields, false);
    transport->locate(target.getTime(), 0);
    // Reading back goes through the same typing guard. While the bar control has the keyboard,
    // neither bar nor beat is rewritten, so the user's text is not replaced under the cursor.
    if (musical)
        arrangeViewsTakePosition(controller, position, 0, "barCount", "beatCount");
    else
        arrangeViewsTakePosition(controller, position, 2, "minuteCount", "secondCount");
}

void arrangeViewsRunCommand(PArrangeController& controller, const char8* category, const char8* name)
{
    // The action lives on the stack and the message only borrows it, hence the 0. The command has
    // to be done with it when notify returns; nothing may keep the pointer.
    GAction action(category, name);
    FMessage message("Interpret");
    message.setObject("Action", &action, 0);
    controller.notify(message);
}

// Applies a tapped tempo above 0 to an active tempo track and locates the
// transport again to where it is.
void arrangeViewsApplyTappedTempo(PArrangeController& controller, float tempo)
{
    MRoot* root = controller.getRoot();
    // Written as a negated comparison so that a NaN tempo is rejected along with zero and negative
    // ones. Infinity passes that comparison and is caught by the second test.
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !arrangeViewsTempoTrackActive(root)) return;
    arrangeViewsSetProjectTempo(root, tempo);
    TransportDevice* transport = TransportDevice::getInstance();
    UValue* position =
        transport ? transport->findValueByTag(PArrangeController::kTransportMusicalPositionTag) : nullptr;
    // The musical position is kept and its clock time moves with the new tempo. In 4/4 at a steady
    // tempo, bar 5 begins at 8 seconds at 120 BPM but at 9.6 seconds at 100 BPM, so the transport
    // has to be located again after the tempo is set.
    if (position && position->isA("TTimeValue"))
        transport->locate(static_cast<TTimeValue*>(position)->getTime(), 0);
}

void arrangeViewsDisarmTap(PArrangeController& controller)
{
    UValue* tap = controller.getOwnValue("tapTempo");
    // The tap value is disabled before the switch goes to 0. The switch's own reaction applies the
    // tempo if it finds the tap value still enabled, so the other order could apply a tempo a
    // second time.
    if (tap && tap->isA("UTapTempoValue")) tap->setEnabled(false);
    if (UValue* armed = controller.getOwnValue("tapTempoActivate")) armed->setValue(0);
}

void arrangeViewsSetSwitch(PArrangeController& controller, const char8* name, bool on)
{
    if (UValue* value = controller.getOwnValue(name)) value->setValue(on ? 1 : 0);
}

// The reactions to the controller's own values, by tag; false for a tag
// left to the base.
bool arrangeViewsOwnValueChanged(PArrangeController& controller, UValue* value)
{
    using C = PArrangeController;
    // The plain number of the value. Depending on the tag it is a switch, an index, a root key or
    // a display mode, so some cases below compare it with more than zero.
    const int32 on = value->getValue();
    switch (value->getTag())
    {
    case C::kPlayTag:
        if (TransportDevice* transport = TransportDevice::getInstance())
        {
            if (on)
                transport->start();
            else
                transport->stop();
        }
        return true;
    case C::kBarCountTag:
        arrangeViewsLocate(controller, C::kTransportMusicalPositionTag, true);
        return true;
    case C::kMinuteCountTag:
    case C::kSecondCountTag:
        arrangeViewsLocate(controller, C::kTransportTimePositionTag, false);
        return true;
    case C::kNewFileTag:
    case C::kOpenFileTag:
    case C::kSaveFileTag:
    case C::kAddTrackTag:
    {
        // These buttons act when pressed. The change back to 0 is taken as handled without running
        // the command again.
        if (!on) return true;
        static const char8* const commands[][2] = {{"File", "New Project"},
                                                   {"File", "Open Project"},
                                                   {"File", "Save Project"},
                                                   {"Project", "Add Track"}};
        // The tag picks the row, so the four tags must be consecutive and in the table's order:
        // the tag after kNewFileTag gives row 1, "Open Project". A new button of this kind needs
        // its tag and its row in the same place.
        const auto& command = commands[value->getTag() - C::kNewFileTag];
        arrangeViewsRunCommand(controller, command[0], command[1]);
        return true;
    }
    case C::kShowAutomationTag:
        // Editing goes off together with showing. If it stayed on, arrangeViewsAutomationMode
        // would still return 3 and updateAutomationDisplay would give the lists an editable mode
        // although the rows are gone.
        if (!on)
            if (UValue* edit = controller.getOwnValue("editAutomation"); edit && edit->getValue())
                edit->setValue(0);
        controller.updateAutomationDisplay();
        return true;
    case C::kEditAutomationTag:
        // Showing follows editing in both directions: switching editing on shows the automation
        // and switching it off hides it. The comparison avoids setting a value that already
        // agrees.
        if (UValue* show = controller.getOwnValue("showAutomation"); show && show->getValue() != on)
            show->setValue(on);
        controller.updateAutomationDisplay();
        return true;
    case C::kZoomCommandsTag:
    {
        static const char8* const zooms[] = {"Zoom Full", "Zoom to Selection Horizontally", "Zoom Last"};
        // The index is the entry's place in the zoomCommands list that findValue fills, so entry
        // 1, shown as "Zoom Part", runs "Zoom to Selection Horizontally". Values outside 0 to 2
        // are ignored.
        if (on >= 0 && on < 3) arrangeViewsRunCommand(controller, "Zoom", zooms[on]);
        return true;
    }
    case C::kShowTransposeTrackTag:
    case C::kShowPlayorderTrackTag:
        controller.updateGlobalTracks();
        return true;
    case C::kRootKeyTag:
    {
        // The holder takes the choice even when it is the "no key" value. The walk over the tracks
        // runs for a real key alone, so clearing the key leaves the tracks' material as it is.
        PRootKeyHolder::instance().setRootKey(static_cast<uint16>(on));
        if (static_cast<uint16>(on) != MRootKeyAndTempoScanner::kNoRootKey)
            if (MRoot* root = controller.getRoot())
            {
                MRootKeyInitializer initializer(static_cast<int16>(on));
                MTrackWalker::walk(initializer, root->getChildNode());
            }
        // Editors that show pitches transposed show them from the new key.
        if (MEditUnit::isGlobalDisplayTransposed()) PTimeEditController::redrawAllEditors();
        return true;
    }
    case C::kShowEditZoneTag:
    {
        // Switching the zone off stores the current page in the defaults, and switching it on
        // brings that page back. If nothing has been stored yet, the page stays as it is.
        FDefaultPool* pool = FDefaultPool::instance();
        FDefaults* defaults = pool ? pool->getDefaults(C::kDefaultsGroup, C::kDefaultsIndex, true) : nullptr;
        UValue* page = controller.getOwnValue("multiZoneSelect");
        if (!defaults || !page) return true;
        if (!on)
            defaults->setInt("MultiZoneSelect", page->getValue());
        else
        {
            int32 stored = 0;
            if (defaults->getInt("MultiZoneSelect", stored))
            {
                UWindowUpdateLock hold(controller.getWindow());
                // Notices that were already waiting are delivered before the page changes, and
                // those of the change right after it, all while the window's drawing is held. The
                // user then sees the finished page and not the steps between.
                arrangeViewsDeliverDeferred();
                page->setValue(static_cast<int32>(stored));
                arrangeViewsDeliverDeferred();
            }
        }
        return true;
    }
    case C::kShowImagesTag:
        controller.applyImageWidths();
        return true;
    case C::kPilotDisplayModeTag:
        // The three switches mirror the one mode, so at most one of them is on. With mode 0 all
        // three are off.
        arrangeViewsSetSwitch(controller, "pilotDisplayTuner", on == C::kPilotTuner);
        arrangeViewsSetSwitch(controller, "pilotDisplayKeyboard", on == C::kPilotKeyboard);
        arrangeViewsSetSwitch(controller, "pilotDisplayLogo", on == C::kPilotLogo);
        if (PTunerController* tuner = PTunerController::getInstance())
            if (UValue* enable = tuner->findValue("enableTuner");
                enable && enable->getValue() != (on == C::kPilotTuner ? 1 : 0))
                enable->editValue(on == C::kPilotTuner ? 1 : 0);
        // The keyboard is made the first time it is switched on.
        if (auto* keyboard = on == C::kPilotKeyboard ? static_cast<PVirtualKeyboardController*>(
                                                           controller.findSubController("virtualkeyboard"))
                                                     : controller.getVirtualKeyboardController())
            keyboard->setActive(on == C::kPilotKeyboard);
        return true;
    case C::kPilotDisplayTunerTag:
    case C::kPilotDisplayKeyboardTag:
    case C::kPilotDisplayLogoTag:
        if (UValue* mode = controller.getOwnValue("pilotDisplayMode"))
        {
            // Turns a switch into a mode by its distance from the tuner's tag: the tuner gives 1,
            // the next tag 2, the one after it 3. This holds as long as the three tags are
            // consecutive and in the order of the modes. Switching any of them off gives 0.
            mode->setValue(on ? value->getTag() - C::kPilotDisplayTunerTag + 1 : 0);
            // The mode's reaction is called directly, so the other switches, the tuner and the
            // keyboard are up to date on return, whether or not setValue announces the change. The
            // call goes one level deep, since the mode's case does not call back.
            arrangeViewsOwnValueChanged(controller, mode);
        }
        return true;
    case C::kTapTempoTag:
        // 0 ends a series: the last good tempo goes into the tempo track.
        if (value->getFloatValue() == 0.0f && value->isA("UTapTempoValue") && value->isEnabled())
        {
            // The last tempo is read before disarming, and the tapping is disarmed before the
            // tempo is applied. The value itself is already 0 at this point, so the tempo cannot
            // be taken from it.
            const auto lastTempo = static_cast<float>(static_cast<UTapTempoValue*>(value)->getLastTempo());
            arrangeViewsDisarmTap(controller);
            arrangeViewsApplyTappedTempo(controller, lastTempo);
        }
        return true;
    case C::kTapTempoActivateTag:
    {
        UValue* tap = controller.getOwnValue("tapTempo");
        if (!tap || !tap->isA("UTapTempoValue")) return true;
        if (on)
            tap->setEnabled(true);
        else if (tap->isEnabled())
        {
            // Switching off by hand uses the tempo currently shown. If no tempo has come about
            // yet, the 0 is rejected by arrangeViewsApplyTappedTempo. If the series has already
            // ended by itself, the tap value is disabled and this branch is skipped.
            arrangeViewsApplyTappedTempo(controller, tap->getFloatValue());
            tap->setEnabled(false);
        }
        return true;
    }
    default:
        // False makes update pass the change on to the base class.
        return false;
    }
}

// The track list of a skin node's "tracklistID", made when the collection
// has none of that number.
PTrackList* arrangeViewsTrackListFor(PArrangeController& controller, FViewNode* node)
{
    const char* idText = node->getAttribute("tracklistID");
    // A missing attribute, or one that does not begin with a number, gives list 0.
    const int32 number = idText ? std::atoi(idText) : 0;
    PTrackListCollection* lists = controller.getTrackListCollection();
    if (!lists) return nullptr;
    if (PTrackList* list = lists->getTrackList(number)) return list;
    auto* list = new PTrackList(controller.getRoot(), number);
    if (number != PArrangeController::kMainTrackList)
        list->setFlags(list->getFlags() | PTrackList::kSecondary);
    // The mode is set before the list joins the collection, so that a list made while automation
    // is showing starts in the same mode as the others. Later changes reach it through
    // updateAutomationDisplay.
    list->setAutomationMode(arrangeViewsAutomationMode(controller));
    lists->addTrackList(list);
    // Looked up again by number, so the caller gets what the collection really holds, or null if
    // it did not take the list.
    return lists->getTrackList(number);
}

} // namespace

// ----- PArrangeEditorController -----

PArrangeEditorController::PArrangeEditorController() = default;

PArrangeEditorController::~PArrangeEditorController() = default;

bool PArrangeEditorController::notify(FMessage& message)
{
    return MTimeEditController::notify(message);
}

UView* PArrangeEditorController::createMainView(const Veltraxon::Rect& rect)
{
    // The template's ruler takes the scale as the units' content sets it.
    updateScaleRange();
    // Without the "ProjectEditor" template there is no view, and the caller gets null.
    UView* view = UIWizard::instance()->createView("ProjectEditor", this);
    if (!view) return nullptr;
    view->setFrameRect(rect, true);
    // Grows and shrinks with the window, as the editor's main view of any
    // other editor does (the maximized window opens larger than the template).
    view->setAttachment(static_cast<uint16>(UView::kAttachAll));
    return view;
}

// ----- Values by name -----

UValue* PArrangeController::findValue(const char8* name)
{
    // Fixed names come first, then the play range device, the track mixer and the transport, and
    // the controller's own values last. The first hit wins, so an own value named like one of a
    // device's would not be found through here.
    if (!name) return nullptr;
    const std::string key(name);
    if (key == "soloDisplay") return PSoloManager::instance().getSoloDisplay();
    if (key == "muteDisplay") return PSoloManager::instance().getMuteDisplay();
    auto* editor = timeEditController && timeEditController->isA("MTimeEditController")
                       ? static_cast<MTimeEditController*>(timeEditController)
                       : nullptr;
    if (key == "autoScrollButton") return editor ? editor->getAutoScrollValue() : nullptr;
    if (key == "audioSnapButton") return PSnapper::getZeroCrossingValue();
    if (key == "snapOnOff") return timeEditController ? timeEditController->getSnapValue() : nullptr;
    if (key == "snapMode")
    {
        PTimeSnapper* snapper = timeEditController ? timeEditController->getSnapper() : nullptr;
        return snapper && snapper->isA("PSnapper") ? static_cast<PSnapper*>(snapper)->getModeValue()
                                                   : nullptr;
    }
    if (key == "projectSettings")
    {
        // Made on first request, and only then does the controller start to depend on the audio
        // device. The flag tells update that the device's notices are meant for this text; without
        // a request no work is spent on it.
        if (!projectSettings)
        {
            projectSettings = new UStringValue;
            refreshProjectSettings();
            if (PAudioDevice* device = arrangeViewsAudioDevice())
            {
                device->addDependent(this);
                dependsOnAudioDevice = true;
            }
        }
        return projectSettings;
    }
    if (key == "dataZoom")
    {
        // The first event area with a data scale supplies the value. With several such areas, the
        // order of the edit views decides, and with none there is no zoom value.
        for (int32 i = 0; i < countEditViews(); ++i)
        {
            UView* view = getEditViewAt(i);
            if (view && view->isA("PTrackViewList") && static_cast<PTrackViewList*>(view)->hasDataScale())
                return static_cast<PTrackViewList*>(view)->getDataZoomValue();
        }
        return nullptr;
    }
    if (key == "quantMenu")
    {
        // Made once and then shared, so that several controls asking for this name show and change
        // the same value.
        if (!quantizeMenu) quantizeMenu = createQuantizeMenuValue();
        return quantizeMenu;
    }
    if (key == "zoomCommands")
    {
        if (!zoomCommands)
        {
            // The order of the three texts is a contract with the command table in
            // arrangeViewsOwnValueChanged, which uses the chosen index directly. Reordering or
            // inserting one here means doing the same there.
            zoomCommands = new UStringListValue;
            for (const UTranslatedString* text :
                 {&arrangeViewsZoomFull, &arrangeViewsZoomPart, &arrangeViewsZoomLast})
                zoomCommands->appendString(text->getText());
            // This value is not in the own values' container, so it reports under its own tag and
            // update compares it separately.
            zoomCommands->setController(this, kZoomCommandsTag, false);
        }
        return zoomCommands;
    }
    if (playRangeDevice)
        if (UValue* value = playRangeDevice->findValue(name)) return value;
    if (PTrackMixerDevice* mixer = PTrackMixerDevice::getInstance())
        if (UValue* value = mixer->findValueByPath(name)) return value;
    if (TransportDevice* transport = TransportDevice::getInstance())
        if (UValue* value = transport->findValueByPath(name))
        {
            if (key == "tempo" && value->isA("UFloatValue"))
            {
                // The transport's own value is returned, not a copy, so this format applies
                // wherever that value is displayed. Setting it on every lookup is harmless, as the
                // result is the same.
                static_cast<UFloatValue*>(value)->setPrecision(1);
                value->setUnitSteps(true);
            }
            return value;
        }
    return values ? values->findValue(name) : nullptr;
}

// ----- Pages by name -----

CmObject* PArrangeController::findSubController(const char8* name)
{
    // Most pages are shared controllers that are only passed on here. The keyboard, the play order
    // page and the media browser belong to this controller and are made when first asked for, so
    // merely asking for one of these names can create it.
    if (!name) return nullptr;
    const std::string key(name);
    if (key == "mixerdevice") return QEBMixerDevice::getInstance();
    if (key == "transport") return TransportDevice::getInstance();
    if (key == "config") return PConfigController::getInstance();
    if (key == "tuner") return PTunerController::getInstance();
    if (key == "virtualkeyboard")
    {
        if (!virtualKeyboard) virtualKeyboard = new PVirtualKeyboardController;
        return virtualKeyboard;
    }
    if (key == "remote") return PRemoteViewsController::getInstance();
    if (key == "playorder")
    {
        // The page needs a play order track. Until the project has one, the result is null and the
        // next request tries again.
        if (!playOrderController)
            if (MEvent* track = findPlayOrderTrack()) playOrderController = new PPlayOrderController(track);
        return playOrderController;
    }
    if (key == "mediaBrowser")
    {
        if (!mediaBrowser)
        {
            WzMedia::MediaBrowserConfiguration configuration("Karnbox");
            // The stored defaults are loaded first, and the preset locations, the root and the
            // flags are set on top of them. Loading afterwards could overwrite these settings.
            configuration.loadFromDefaults();
            for (const auto& preset : PMediaBrowserPresets::make(WzMedia::ContentManager::instance()))
                configuration.locationPresets.push_back({preset.path, preset.title});
            configuration.root = PMediaBrowserPresets::kRoot;
            // The page's tree holds the drives, the presets and the content.
            configuration.setFlags(WzMedia::MediaBrowserController::kDrivesFlag |
                                       WzMedia::MediaBrowserController::kPresetLocationsFlag |
                                       WzMedia::MediaBrowserController::kContentLocationsFlag,
                                   true);
            mediaBrowser = new WzMedia::MediaBrowserController;
            mediaBrowser->setConfiguration(configuration);
        }
        return mediaBrowser;
    }
    return MEditUnitController::findSubController(name);
}

// ----- Views by name -----

UView* PArrangeController::createView(const char8* name, FViewNode* node)
{
    // The code below reads the rectangle and attributes from the node, so a call without a node or
    // a name is left to the base class.
    if (!name || !node) return MEditUnitController::createView(name, node);
    const std::string key(name);
    URect rect = node->getRect();
    if (key == "TrackEditArea" || key == "TrackControlList")
    {
        // The event area and the header column ask with the same "tracklistID" and so share one
        // list; whichever view is created first makes it. That keeps rows and headers in step.
        PTrackList* list = arrangeViewsTrackListFor(*this, node);
        if (!list) return nullptr;
        return key == "TrackEditArea" ? PArrangeEditArea::create(*this, list, node)
                                      : PArrangeEditArea::createTrackControls(list, node);
    }
    if (key == "EditorView")
    {
        // There is one editor view for each controller. A repeated request returns the existing
        // view with one more reference and ignores the new rectangle. The member itself holds no
        // reference, which is why the view has to report its end through editorViewGone.
        if (!editorView)
            editorView = new PEditorView(this, rect);
        else
            editorView->retain();
        return editorView;
    }
    if (key == "InspectorView")
    {
        if (!inspectorView)
            inspectorView = new PTrackInspectorView(this, rect);
        else
            inspectorView->retain();
        return inspectorView;
    }
    if (key == "TrackMixer")
    {
        PTrackMixerDevice* mixer = PTrackMixerDevice::getInstance();
        UView* view = mixer ? mixer->createFirstWindowView(rect) : nullptr;
        // Kept, so that the page follows the mixer's channels.
        if (view) view->retain();
        if (mixerPage) mixerPage->release();
        mixerPage = view;
        return view;
    }
    if (key == "TempoDropZone") return new PTempoDropView(this, rect);
    if (key == "RootKeyDropZone") return new PRootKeyDropView(this, rect);
    if (key == "MenuBar")
    {
        UMenuBar* bar = createMenuBar();
        const bool titled = node->getBoolAttribute("titledbitmaps", false);
        auto* view = new UCustomMenuBar(rect, bar, nullptr, titled ? UCustomMenuBar::kTitledBitmaps : 0);
        // The view has taken the bar by now, and the local reference from createMenuBar is given
        // up.
        if (bar) bar->releaseRef();
        return view;
    }
    return MEditUnitController::createView(name, node);
}

// ----- The project's span -----

bool PArrangeController::getContentStart(TTime& time)
{
    MRoot* root = getRoot();
    // Without a root the caller's time is left untouched and the result is false. The root counts
    // in seconds, so its start is wrapped in the seconds domain before it is passed on.
    if (!root) return false;
    time.setTime(TTime(TTimeDomain::secondsDomain, root->getStart()));
    return true;
}

bool PArrangeController::getContentEnd(TTime& time)
{
    MRoot* root = getRoot();
    if (!root) return false;
    time.setTime(TTime(TTimeDomain::secondsDomain, root->getEnd()));
    return true;
}

// ----- Changes -----

void PArrangeController::update(CmObject* subject, int32 code)
{
    if (!subject) return MEditUnitController::update(subject, code);
    // Subject and code must both match. Other notices of the mixer device go on to the tests
    // below.
    if (code == QebProjectWindowHook::kMixerChanged &&
        subject == static_cast<CmObject*>(QEBMixerDevice::getInstance()))
    {
        // A channel came or went: the mixer page shows the strips anew.
        PTrackMixerDevice* mixer = PTrackMixerDevice::getInstance();
        if (mixer && mixerPage && mixerPage->getParent()) mixer->fillFirstWindowView(*mixerPage);
        return;
    }
    // All notices of the audio device end here, but only a change of the remaining record time in
    // the active project renews the text. Background projects' windows keep their last one.
    if (dependsOnAudioDevice && subject == arrangeViewsAudioDevice())
    {
        if (code == QebDeck::kRemainingRecordTimeChanged && arrangeViewsIsActiveProject(*this))
            refreshProjectSettings();
        return;
    }
    if (subject == document)
    {
        refreshTitle();
        arrangeViewsFollowProjectSpan(*this);
        // The document's other open time editors hear of the change too.
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        {
            UWindow* window = UDesktop::getWindow(i);
            CmObject* owner = window ? window->getController() : nullptr;
            // This controller is left out, because passing the change back to it would run this
            // same branch again without end.
            if (owner && owner != static_cast<CmObject*>(this) && owner->isA("PTimeEditController"))
                owner->update(subject, code);
        }
        return;
    }
    if (subject == getRoot())
    {
        // The scan walks the tracks, so mayScanRootKeyAndTempo first rules out states in which
        // they are incomplete or have not changed.
        if (mayScanRootKeyAndTempo()) takeRootKeyAndTempo();
        return;
    }
    if (subject == &PRootKeyHolder::instance())
    {
        if (UValue* key = getOwnValue("rootkey")) key->setValue(PRootKeyHolder::instance().getKey());
        return;
    }
    if (TransportDevice* transport = TransportDevice::getInstance())
    {
        // The subject is compared with the transport's value objects, fetched by tag for each
        // notice. Field 0 starts the bar and beat pair, field 2 in the next case the minute and
        // second pair.
        if (subject == transport->findValueByTag(kTransportMusicalPositionTag))
        {
            arrangeViewsTakePosition(*this, static_cast<UValue*>(subject), 0, "barCount", "beatCount");
            return;
        }
        if (subject == transport->findValueByTag(kTransportTimePositionTag))
        {
            arrangeViewsTakePosition(*this, static_cast<UValue*>(subject), 2, "minuteCount", "secondCount");
            return;
        }
        if (subject == transport->findValueByTag(kTransportRunTag))
        {
            if (UValue* play = getOwnValue("play")) play->setValue(static_cast<UValue*>(subject)->getValue());
            return;
        }
    }
    // The class is checked before the cast, since subjects of other kinds also get this far. A
    // value that has no reaction of its own still reaches the base class below.
    if (subject == zoomCommands ||
        (subject->isA("UValue") && values && values->indexOfValue(static_cast<UValue*>(subject)) >= 0))
        if (arrangeViewsOwnValueChanged(*this, static_cast<UValue*>(subject))) return;
    MEditUnitController::update(subject, code);
}

// ----- Change helpers -----

void PArrangeController::updateAutomationDisplay()
{
    UValue* show = getOwnValue("showAutomation");
    const int32 mode = arrangeViewsAutomationMode(*this);
    UWindowUpdateLock hold(getWindow());
    MRoot* root = getRoot();
    PDeviceNode* channel = arrangeViewsFirstMainChannel();
    PTrackList* automationList = getTrackList(kAutomationTrackList);
    if (show && show->getValue())
    {
        MEvent* track = arrangeViewsDeviceTrackOf(root, channel);
        // A device track is made only for a channel whose kind is known. For an unknown kind
        // nothing is inserted and the list stays without a row.
        if (!track && root && channel &&
            MDeviceTrackEvent::classifyDevice(channel) != MDeviceTrackEvent::kUnknown)
        {
            Veltraxon::String path;
            channel->getPath(path);
            path.toMultiByte();
            const PConnectionInfo connection(path.text8());
            auto* made = new MDeviceTrackEvent(root, connection, MDeviceTrackEvent::classifyDevice(channel));
            if (MTrack* data = made->getTrack()) data->setChannel(channel);
            made->setDomain(root->getDomain());
            made->setName(channel->getTitleString().text16());
            // The list number and the channel are set before the insertion, so that the track is
            // already complete when the project announces it and lands in the automation list, not
            // in the main one.
            made->setInt(kTrackListId, kAutomationTrackList);
            arrangeViewsInsertAtEnd(root, made);
            made->releaseRef();
            // Searched again instead of taken from the insertion: only a track that is really in
            // the project goes on to the list below, otherwise the result is null and the display
            // step is skipped.
            track = arrangeViewsDeviceTrackOf(root, channel);
        }
        // A busy list is left alone. Otherwise the order counts: mode, then row, then overlay, as
        // the overlay can only open in a row that exists.
        if (track && automationList && !automationList->isBusy())
        {
            automationList->setAutomationMode(mode);
            // Hiding emptied the list: the channel's row comes back.
            if (!automationList->containsTrack(static_cast<MTrackEvent*>(track))) automationList->rebuild();
            arrangeViewsSetOverlay(*automationList, track, static_cast<int16>(mode));
            automationList->updateLayout(true);
        }
    }
    else if (automationList)
    {
        // The channel's overlay closes in its row, then the rows go.
        if (MEvent* track = arrangeViewsDeviceTrackOf(root, channel))
            arrangeViewsSetOverlay(*automationList, track, 0);
        automationList->removeEntriesOf(nullptr);
    }
    // Every list gets the mode, not just the automation list, so that the main tracks switch along
    // with it. Hiding passes 0, since the reaction to the show switch has already turned editing
    // off.
    if (PTrackListCollection* lists = getTrackListCollection())
        for (int32 i = 0; i < lists->countTrackLists(); ++i)
            if (PTrackList* list = lists->getTrackListAt(i)) list->setAutomationMode(mode);
}

void PArrangeController::updateGlobalTracks()
{
    MRoot* root = getRoot();
    UValue* transposeShown = getOwnValue("showTransposeTrack");
    UValue* playOrderShown = getOwnValue("showPlayorderTrack");
    UValue* global = getOwnValue("showGlobalTracks");
    UWindowUpdateLock hold(getWindow());
    // Only the transpose track is made on demand. For the play order, switching it on shows a
    // track that exists and does not create one.
    if (root && transposeShown && transposeShown->getValue() &&
        !arrangeViewsFindTrack(root, "MTransposeTrackEvent"))
    {
        FComponentRegistry* registry = FComponentRegistry::instance();
        CmObject* made = registry ? registry->createComponent(static_cast<CmObject*>(root), "Track Class",
                                                              "TransposeTrack")
                                  : nullptr;
        if (made && made->isA("MEvent")) arrangeViewsInsertAtEnd(root, static_cast<MEvent*>(made));
        // The insertion has retained the track for itself, so this reference goes in either case,
        // also for an object that is no event.
        if (made) made->releaseRef();
    }
    bool anyShown = false;
    const struct
    {
        const char* className;
        UValue* shown;
        const char8* heightName;
    } globals[] = {{"MTransposeTrackEvent", transposeShown, "transposeTrackHeight"},
                   {"MPlayRangeTrackEvent", playOrderShown, "playorderTrackHeight"}};
    for (const auto& entry : globals)
    {
        MEvent* track = arrangeViewsFindTrack(root, entry.className);
        if (!track) continue;
        int32 height = 0;
        // Without a height in the skin, the track keeps the one it has.
        if (PArrangeViewSupport::findSkinSize(entry.heightName, height))
            track->setInt(kFixedHeightId, height);
        track->setInt(kTrackListId, kGlobalTrackList);
        const bool on = entry.shown && entry.shown->getValue();
        // A shown track has no hidden attribute at all; the attribute is removed, not set to 0.
        if (on)
            track->removeAttribute(kTrackHiddenId);
        else
            track->setInt(kTrackHiddenId, 1);
        anyShown = anyShown || on;
    }
    // The switch goes to 0, its notices are delivered, the list is rebuilt, and only then does it
    // get its final state. Its dependents therefore see a real change even when the strip was
    // already showing, for example when the second global track joins the first. With both tracks
    // off it stays at 0.
    if (global) global->setValue(0);
    arrangeViewsDeliverDeferred();
    if (PTrackList* list = getTrackList(kGlobalTrackList)) list->rebuild();
    if (global) global->setValue(anyShown ? 1 : 0);
    arrangeViewsDeliverDeferred();
    applyImageWidths();
}

bool PArrangeController::mayScanRootKeyAndTempo()
{
    MRoot* root = getRoot();
    if (!root || !root->getTempoTrackEvent()) return false;
    // A bulk edit announces its end with a change of its own; a locked root
    // is not activated yet or closing; while the project list is busy
    // (activating, removing, loading, saving) the tracks are in passing.
    if ((root->getRootState() & MRoot::kRootBulkEdit) || root->isLocked()) return false;
    if (MProject::instance()->isBusy()) return false;
    // Only a change of the tracks' structure or content can bring new
    // material: a rename, the tempo or the modified state alone does not.
    const MDataNode* tracks = root->getChildNode();
    // A root without a track list is not scanned either.
    return tracks && (tracks->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)) != 0;
}

void PArrangeController::takeRootKeyAndTempo()
{
    MRoot* root = getRoot();
    if (!root || !root->getTempoTrackEvent()) return;
    MRootKeyAndTempoScanner scanner;
    MTrackWalker::walk(scanner, root->getChildNode());
    PRootKeyHolder& holder = PRootKeyHolder::instance();
    const uint16 unset = MRootKeyAndTempoScanner::kNoRootKey;
    // A key found in the material is taken only while the project has none. If the project is in
    // one key and a loop in another is added, the project's key stays. Adopting also gives the key
    // to the material already there, as choosing one by hand does.
    if (holder.getRootKey() == unset && scanner.getRootKey() != unset)
    {
        holder.setRootKey(scanner.getRootKey());
        MRootKeyInitializer initializer(static_cast<int16>(scanner.getRootKey()));
        MTrackWalker::walk(initializer, root->getChildNode());
    }
    else if (scanner.getRootKey() == unset && !scanner.hasFoundEvent())
        holder.setRootKey(unset);
    if (scanner.hasFoundEvent())
    {
        // The tempo is adopted once per filling of the project. The first loop, say at 96 BPM,
        // sets an empty project to 96; a second one at 140 changes nothing. Once the material is
        // gone, the last branch arms the adoption again.
        if (scanner.hasTempo() && scanner.getTempo() > 0.0 && getAdoptsTempo())
        {
            // Cleared before the tempo is set, because that change can lead back here through
            // update, and a second pass must not adopt again.
            setAdoptsTempo(false);
            arrangeViewsAdoptProjectTempo(root, static_cast<float>(scanner.getTempo()));
        }
    }
    else
        setAdoptsTempo(true);
}

void PArrangeController::applyImageWidths()
{
    UWindow* shown = getWindow();
    UValue* images = getOwnValue("showImages");
    if (!shown) return;
    // The numbers are the widths used when the skin does not define its own.
    const int32 width = images && images->getValue() ? PArrangeViewSupport::skinSize("trackListExtend", 200)
                                                     : PArrangeViewSupport::skinSize("trackListNormal", 160);
    // The skin names these align views' group "showImages".
    const uint32 group = CmString::hash("showImages", 0xFFFFFFFF);
    CmArray aligned;
    shown->findViewsOfClass("UAlignView", aligned, true);
    for (int32 i = 0; i < aligned.count(); ++i)
    {
        auto* view = static_cast<UAlignView*>(aligned.at(i));
        if (view->getNameHash() != group) continue;
        URect frame = view->getFrameRect();
        // Only the right edge moves: a view from 10 to 170 becomes 10 to 210 at a width of 200.
        frame.right = frame.left + width;
        view->setFrameRect(frame, true);
    }
}

void PArrangeController::refreshProjectSettings()
{
    // Nothing to do until a view has asked for "projectSettings". Without an audio device the last
    // text stays.
    if (!projectSettings) return;
    QebDeck* deck = arrangeViewsAudioDevice();
    if (!deck) return;
    const Veltraxon::String text = PArrangeViewSupport::formatProjectSettings(
        deck->getSampleRate(), deck->getRecordSampleWidth(), deck->getRemainingRecordTime());
    projectSettings->setText(text.text16(), false);
}

void PArrangeController::updateEditorView(bool close, bool holdDrawingFlag)
{
    PEditorView* view = editorView;
    if (!view) return;
    if (close)
    {
        // The list of shown events is emptied first, so that the next selection is not mistaken
        // for the one already displayed. The controller selection goes last, as the closing
        // editor's event controller may still be using it.
        view->setShownEvents({});
        arrangeViewsCloseEditor(*view);
        view->setControllerSelection({});
        return;
    }
    PTrackViewList* area = getTrackViewList(kMainTrackList);
    GSelection* selection = area ? area->getSelection() : nullptr;
    std::vector<MEvent*> events;
    MEditorConstructor* constructor = nullptr;
    MRoot* root = getRoot();
    CmObject* first = selection && !selection->isEmpty() ? selection->at(0) : nullptr;
    // The contexts of the selected events the constructor's editor shows.
    CmArray contexts;
    contexts.ownership = 2;
    if (first && first->isA("MEvent") && root && area)
    {
        // The first selected event decides which editor opens. Events that this editor cannot show
        // are dropped by filterContexts, so with an audio event first and a MIDI part second the
        // audio editor opens.
        constructor = MEditorConstructor::findConstructorFor(first);
        CmArray candidates;
        candidates.ownership = 1;
        for (int32 i = 0; constructor && i < selection->count(); ++i)
        {
            CmObject* object = selection->at(i);
            if (!object || !object->isA("MEvent") ||
                !arrangeViewsIsEditableHere(*area, static_cast<MEvent*>(object)))
                continue;
            auto* event = static_cast<MEvent*>(object);
            // The root's context for the event is preferred. The place in the event area serves as
            // parent for a new context only when the root has none.
            MEditContext* context = root->contextFor(event);
            // An event without content of its own (an audio event) gets
            // its context below the one it sits in here.
            if (!context)
                if (auto* place = dynamic_cast<MEditContext*>(area->contextOfEvent(event)))
                    context = new MEditContext(*place, event);
            if (context) candidates.add(context);
        }
        if (constructor) constructor->filterContexts(candidates, contexts);
        // The list is taken from the filtered contexts, not from the selection, so the comparison
        // below concerns what the editor would really display.
        for (int32 i = 0; i < contexts.count(); ++i)
            events.push_back(static_cast<MContext*>(contexts.at(i))->getOwner());
    }
    if (!constructor) events.clear();
    // The same events again keep the open editor. With nothing to show, the function stops only if
    // the view is already empty; otherwise it goes on and closes the editor that is still there.
    if (view->showsEvents(events) && (!events.empty() || view->countSubViews() == 0)) return;

    // The lock lives until the function returns, so the closing of the old editor and the building
    // of the new one are drawn as one step.
    std::optional<UWindowUpdateLock> hold;
    if (holdDrawingFlag) hold.emplace(view, true);
    // Recorded before the old editor closes. If closing causes another call for the same events,
    // the test above finds them already shown and returns.
    view->setShownEvents(events);
    arrangeViewsCloseEditor(*view);
    view->setControllerSelection({});
    if (constructor && !events.empty())
    {
        MEditUnitController* unit = constructor->getEditUnitController(contexts);
        // Not while a manipulation holds the selection's notices back.
        if (unit && selection->isNotifying())
            if (CmObject* eventController = arrangeViewsEventController(*view, *selection, *area))
            {
                unit->setSubController(eventController);
                // The unit holds the event controller from here on, so the reference that
                // arrangeViewsEventController handed over is given up.
                eventController->releaseRef();
            }
        auto* editor = new MTimeEditController;
        editor->setMainEditor(true);
        editor->setParentController(this);
        // The editor takes over the unit's reference.
        if (unit) editor->addUnit(unit);
        const URect frame = view->getFrameRect();
        // The editor is placed relative to its parent, so the origin is 0: a frame from 100, 400
        // to 900, 700 gives 0, 0, 800, 300.
        const URect local(0, 0, frame.getWidth(), frame.getHeight());
        const std::string kind = constructor->getCategory() ? constructor->getCategory() : "";
        // Categories other than these two have no template and use the editor's own main view. The
        // same fallback applies when the skin cannot build the template.
        const char* templateName = kind == "audio" ? "AudioEditor" : kind == "midi" ? "MidiEditor" : nullptr;
        UView* built = templateName ? UIWizard::instance()->createView(templateName, editor) : nullptr;
        if (built)
            built->setFrameRect(local, false);
        else
            built = editor->createMainView(local);
        if (built)
        {
            if (built->isA("UBaseView")) static_cast<UBaseView*>(built)->setController(editor);
            built->setAttachment(UView::kAttachAll);
            // The editor hears "Before Open" once its view has its controller and before the view
            // is added, so it can prepare itself without being visible half done.
            FMessage open("Before Open");
            editor->notify(open);
            view->addView(built);
            if (UValue* border = editor->getShowPartBorderValue()) border->setValue(1);
            if (UValue* scroll = editor->getAutoScrollValue()) scroll->setValue(1);
        }
        editor->releaseRef();
    }
}

void PArrangeController::editorViewGone(PEditorView* view)
{
    // The pointer is cleared only if it still means this view, so an older view that goes late
    // does not drop a newer one. Nothing is released, as the member held no reference.
    if (editorView == view) editorView = nullptr;
}

void PArrangeController::inspectorViewGone(PTrackInspectorView* view)
{
    if (inspectorView == view) inspectorView = nullptr;
}

MEvent* PArrangeController::getInspectedTrack()
{
    PTrackList* list = getTrackList(kMainTrackList);
    PTrackListEntry* entry = list ? list->firstSelectedEntry() : nullptr;
    // With several tracks selected, the first selected row of the main list is the inspected one.
    // Selections in the other lists do not count.
    return entry ? entry->getTrack() : nullptr;
}

FAttributes* PArrangeController::storeGuiStateOf(MRoot* root)
{
    for (int32 i = 0; root && i < UDesktop::countWindows(); ++i)
    {
        PArrangeController* controller = fromWindow(UDesktop::getWindow(i));
        if (!controller || controller->getRoot() != root) continue;
        auto* state = new FAttributes;
        // The caller owns the returned attributes and must release them. The first window of the
        // root decides: if it stores nothing, the result is null and no other window is asked.
        if (controller->storeAttributes(*state)) return state;
        state->releaseRef();
        return nullptr;
    }
    return nullptr;
}

void PArrangeController::followActiveProject(MRoot* root)
{
    for (int32 i = 0; root && i < UDesktop::countWindows(); ++i)
    {
        PArrangeController* controller = fromWindow(UDesktop::getWindow(i));
        // Windows of other kinds give no controller and are passed over. The hook goes to the
        // first window showing the root; without such a window, or with a null root, it stays
        // where it is.
        if (!controller || controller->getRoot() != root) continue;
        QebProjectWindowHook::install(controller);
        return;
    }
}
