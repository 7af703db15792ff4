// What a user does on a channel strip arrives as a change of one of the
// channel's values. A value the channel owns with a tag reaches
// `parameterChanged` first (the owner's reaction: gains and switches to the
// unit, the channel marked modified); then the same notice is the dependents'
// one, which `update` handles by tag (routing, windows, questions), ending in
// the device node's edit handling. Messages (clicks on the peak display, slot
// drops, the state update) come through `notify`.
//
// `parameterChanged` is guarded by one busy flag for the whole process: a
// call made while an earlier one runs, for this channel or another, returns
// at once. An edit passed on to the channel's mixer group therefore moves the
// other members' values but not their units. GUI thread only.

#include "audio/buses/qebopbus.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/ubaseview.h"
#include "model/devices/channels/psolomanager.h"
#include "transport/transport/tgtransport.h"

#include <cstring>
#include <vector>

namespace
{

bool gParameterBusy = false;
// Set while solo mode 3 turns a solo press into a defeat change.
bool gDefeatToggling = false;

double cursorTime()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getCursorTime() : 0.0;
}

// Sets and clears the busy flag; an early return leaves it cleared.
struct BusyScope
{
    BusyScope() { gParameterBusy = true; }
    ~BusyScope() { gParameterBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

bool isIOChannel(int32 kind)
{
    return kind == QEBChannel::kInput || kind == QEBChannel::kOutput;
}

int32 speakerCountOf(const ASpeakerArrangement* arrangement)
{
    return arrangement ? arrangement->getSpeakerCount() : 0;
}

// The value set and announced, so that its own channel applies it.
void announce(UValue& value, int32 number)
{
    value.setValueAndUpdate(number);
}

void setSlotEdit(ASlotFolder* folder, int32 tag, int32 number)
{
    if (!folder) return;
    for (int32 i = 0; i < folder->countSlots(); ++i)
        if (ASlot* slot = folder->slotAt(i))
            if (UValue* edit = slot->getParameterByTag(tag)) edit->setValue(number);
}

} // namespace

bool QEBChannel::isParameterBusy()
{
    return gParameterBusy;
}

// ---------------------------------------------------------------------------
// The owner's reaction

bool QEBChannel::parameterChanged(UValue* value, double time)
{
    if (!value || gParameterBusy) return true;
    // A freeze renders and then changes other values, whose reactions must
    // run: it stays outside the busy scope.
    if (value->getTag() == kFreezeTag && value == &frozen)
    {
        freeze(value->getValue() > 0, -1.0);
        frozen.setValue(isFrozen() ? 1 : 0);
        return true;
    }
    BusyScope busy;
    // A group-linked edit goes to the channel's mixer group first.
    if (value->getFlags() & kGroupLinked)
    {
        const int32 keys = UController::instance().getModifiers();
        const bool reset =
            keys == UController::kOption || keys == (UController::kOption | UController::kShift);
        passToGroup(value, time, reset, 0);
    }
    const int32 number = value->getValue();
    switch (value->getTag())
    {
    case kClipTag:
        resetMeters(true, true);
        break;
    case kInputBusTag:
        if (QebDeck* deck = QebDeck::instance(); !(deck && deck->isRecording()))
        {
            if (value != &inputBusValue) inputBusValue.setBusId(number);
            setModified();
        }
        else if (value == &inputBusValue)
        {
            // Routing the input while recording would move the take's source.
            inputBusValue.setBusId(inputBus ? inputBus->getBusId() : 0, false);
        }
        break;
    case kInputGainTag:
    case kInputPhaseTag:
        handValuesToUnit();
        setModified();
        break;
    case kOutputBusTag:
        if (value != &outputBusValue) outputBusValue.setBusId(number);
        setModified();
        break;
    case kVuSelectTag:
        updateMeterPoint(number);
        break;
    case kLinkedPannerTag:
        if (panner) panner->setGroupLinked(number != 0);
        break;
    case kMuteTag:
    {
        PSoloManager& manager = PSoloManager::instance();
        if (showingSoloState || !manager.isRegistered(this))
        {
            setMute(number != 0);
        }
        else
        {
            // The manager decides: during a solo a mute is a solo request.
            manager.setMute(this, number != 0);
            if ((mute.getValue() != 0) != isMuted()) setMute(isMuted());
        }
        handValuesToUnit();
        setModified();
        break;
    }
    case kSoloTag:
    {
        // Solo mode 3 is the dependents' reaction: it puts solo back and
        // turns the defeat over once per press.
        PSoloManager& manager = PSoloManager::instance();
        if (manager.getMode() == PSoloManager::kDefeatMode) break;
        if (soloDefeat.getValue() != 0)
        {
            if (solo.getValue() != 0) solo.setValue(0);
        }
        else if (showingSoloState || !manager.isSoloable(this))
        {
            setSolo(number != 0);
        }
        else
        {
            manager.setSolo(this, number != 0, 0);
            if ((solo.getValue() != 0) != isSoloed()) setSolo(isSoloed());
        }
        // The switch already holds the new state, so setSolo finds nothing
        // to change and would leave the project unmarked.
        if (!showingSoloState) setModified();
        break;
    }
    case kMonitorTag:
        setMonitorState(number >= 1 ? 1 : 0);
        setModified();
        break;
    case kNameTag:
        nameChanged();
        setModified();
        break;
    case kVolumeTag:
        handValuesToUnit();
        if (!(value->getFlags() & 0x400)) resetMeters(false, true);
        setModified();
        break;
    default:
        break;
    }
    return true;
}

void QEBChannel::nameChanged()
{
    const Veltraxon::String& name = getName();
    if (QebProcessRecorder* recorder = getRecorderUnit())
        if (QebOpBus* bus = recorder->getBus())
        {
            bus->setName(name);
            if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->notifyBusChanged(bus);
        }
    if ((kind == kSubmixer || kind == kFxMixer) && inputBus) inputBus->setName(name);
    updateWindowTitles();
    changed(1);
}

void QEBChannel::updateMeterPoint(int32 number)
{
    meterPoint = number == 0 ? 1 : number == 2 ? 2 : 3;
    if (auto* unit = getProcessChannel()) unit->setMeterSource(meterPoint);
}

// ---------------------------------------------------------------------------
// The dependents' reaction

void QEBChannel::update(CmObject* sender, int32 message)
{
    if (message == 2 && sender && sender == eqWindow)
    {
        eqWindow->removeDependent(this);
        eqWindow = nullptr;
        editEQ.setValue(0);
        return;
    }
    if (message != 1 || !sender || !sender->isA("UValue"))
    {
        PMixerChannel::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    const double time = cursorTime();
    // The values the channel owns with a tag hear their change first.
    if (value->getOwner() == this && value->getTag() != 0) parameterChanged(value, time);

    const int32 keys = UController::instance().getModifiers();
    const bool shift = (keys & UController::kShift) != 0;
    const bool option = (keys & UController::kOption) != 0;
    const bool command = (keys & UController::kCommand) != 0;
    const int32 number = value->getValue();
    switch (value->getTag())
    {
    case kEditEQTag:
        if (!eq)
        {
            editEQ.setValue(0);
            return;
        }
        if (number != 0)
            openEQWindow();
        else if (eqWindow)
        {
            if (command)
                editEQ.setValue(1);
            else
                closeEQWindow();
        }
        return;
    case kFreezeTag:
        // The switch shows whether the channel is frozen, whatever was asked.
        frozen.setValue(isFrozen() ? 1 : 0);
        break;
    case kSoloDefeatTag:
    {
        // The switch shows the defeat turned over; the manager takes that
        // state (following the switch, so that a repeated notice cannot turn
        // it over again) and un-solos a defeated channel.
        if (isSoloDefeated() != (number != 0)) PSoloManager::instance().setSoloDefeat(this, number != 0);
        if (isSoloDefeated() && solo.getValue() != 0) solo.setValue(0);
        setModified();
        return;
    }
    case kClickVolumeTag:
    case kClickPanTag:
    case kClickTag:
        handValuesToUnit();
        break;
    case kResetTag:
        if (number == 1)
        {
            if (UAlert::showMessage(u"Are you sure you want to reset this Channel?", u"Reset", u"No") != 1)
                return;
            resetSwitch.setValue(0);
            resetChannel(true);
            updateState();
        }
        break;
    case kListenTag:
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            mixer && mixer->getListenDefeat().getValue() == 0)
        {
            handValuesToUnit();
            mixer->updateListen(this);
        }
        else if (number != 0)
        {
            listen.setValue(0);
        }
        break;
    case kListenPosTag:
        handValuesToUnit();
        break;
    case kInputBusTag:
        // Only an audio track's input is chosen by the value ("hasIBusses"):
        // the other kinds' inputs are buses of their own, and a value that is
        // not routable never routes.
        if (kind != kDisk || inputBusValue.getRole() == QEBBusValue::kNotRoutable) return;
        if (inputBusValue.isEnabled() || frozen.getValue() != 0)
        {
            setInputBus(inputBusValue.getBus());
            if (option || shift) routeSelectedChannels(true, shift);
        }
        return;
    case kOutputBusTag:
        if (outputBusValue.getRole() == QEBBusValue::kNotRoutable) return;
        setOutputBus(outputBusValue.getBus());
        if (option || shift) routeSelectedChannels(false, shift);
        return;
    case kAllMeterMaxTag:
        if (number == 0) resetMeters(true, false);
        return;
    case kSelectedTag:
        // No track-mixer device exists to follow the selection; the mixer
        // device's own selection sets this value and must not hear it back.
        if (number != 0)
        {
            attachJoystick();
            if (getGroup()) passToGroup(value, -1.0, shift || option, 0);
        }
        return;
    case kRecordEnableTag:
        // The audio device has no batch state yet to bracket a group's
        // record-enable changes with.
        PChannel::valueChanged(value, -1.0);
        if (getGroup()) passToGroup(value, -1.0, shift || option, 0);
        return;
    case kAllMeterTag:
    case kPeakTag:
    case kBypassAllTag:
        return;
    case kSoloTag:
    {
        const int32 mode = PSoloManager::instance().getMode();
        if (mode == PSoloManager::kDefeatMode)
        {
            // Solo stays off in this mode; putting it back notifies again,
            // and that notice must not turn the defeat over a second time.
            if (gDefeatToggling) return;
            gDefeatToggling = true;
            solo.setValue(0);
            PSoloManager::instance().setSolo(this, !isSoloDefeated(), mode);
            soloDefeat.setValue(isSoloDefeated() ? 1 : 0);
            gDefeatToggling = false;
            return;
        }
        if (mode == 2)
        {
            PChannel::valueChanged(value, time);
            return;
        }
        if (soloDefeat.getValue() != 0)
        {
            solo.setValue(0);
            return;
        }
        break;
    }
    case kEditSettingTag:
        if (editSettingFromWindow) return;
        if (shift)
        {
            setSlotEdit(insertFolder, 4101, option ? 1 : 0);
            editInsert.setValue(0);
            editSetting.setValue(number != 0 ? 0 : 1);
            return;
        }
        if (number == 0 && !command)
            closeEditor();
        else if (number == 0 && getEditorWindow())
        {
            editSettingFromWindow = 1;
            editSetting.setValue(1);
            editSettingFromWindow = 0;
            openSettingsWindow(false);
        }
        else
            openSettingsWindow(!option);
        return;
    case kEditInsertTag:
        setSlotEdit(insertFolder, 4101, option ? 0 : 1);
        editInsert.setValue(0);
        return;
    case kEditSendTag:
        setSlotEdit(sendFolder, 4101, option ? 0 : 1);
        editSend.setValue(0);
        return;
    default:
        break;
    }
    // The default step: the device node's edit handling (automation), then
    // the base. The group had its share in `parameterChanged`.
    PChannel::valueChanged(value, time);
    PMixerChannel::update(sender, message);
}

// The routing chosen with Option or Shift held goes to the other selected
// channels too; with Shift each gets the next bus of the list.
void QEBChannel::routeSelectedChannels(bool input, bool consecutive)
{
    UController::instance().setModifiers(0);
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    std::vector<QEBChannel*> targets;
    const int32 ownSpeakers = speakerCountOf(getArrangement());
    for (int32 i = 0;; ++i)
    {
        QEBChannel* channel = mixer->getChannelAtIndex(i);
        if (!channel) break;
        if (channel == this || !channel->isSelected() || isIOChannel(channel->getKind())) continue;
        if (input && speakerCountOf(channel->getArrangement()) != ownSpeakers) continue;
        targets.push_back(channel);
    }

    // The buses handed out in turn with Shift.
    std::vector<int32> buses;
    int32 start = -1;
    QEBBusValue& own = input ? inputBusValue : outputBusValue;
    QebOpBus* ownBus = own.getBus();
    if (consecutive && ownBus)
    {
        const CmArray& list =
            mixer->channelArray(input ? QEBMixerDevice::kInputArray : QEBMixerDevice::kOutputArray);
        for (int32 i = 0; i < list.count(); ++i)
        {
            auto* channel = static_cast<QEBChannel*>(list.at(i));
            QebOpBus* bus = channel ? (input ? channel->getOutputBus() : channel->getInputBus()) : nullptr;
            if (!bus) continue;
            if (!input && bus != ownBus && bus->containsBus(ownBus))
            {
                // A child bus of an output channel: its siblings in turn.
                buses.clear();
                for (int32 c = 0; c < bus->childBusCount(); ++c)
                    if (QebOpBus* child = bus->childBusAt(c))
                    {
                        if (child == ownBus) start = static_cast<int32>(buses.size());
                        buses.push_back(child->getBusId());
                    }
                break;
            }
            if (bus == ownBus) start = static_cast<int32>(buses.size());
            buses.push_back(bus->getBusId());
        }
    }

    int32 next = start;
    for (QEBChannel* channel : targets)
    {
        int32 busId = own.getBusId();
        if (consecutive && !buses.empty() && start >= 0)
        {
            next = (next + 1) % static_cast<int32>(buses.size());
            busId = buses[static_cast<size_t>(next)];
        }
        announce(input ? channel->getInputBusValue() : channel->getOutputBusValue(), busId);
    }
}

void QEBChannel::attachJoystick()
{
    // No joystick device exists in the studio yet.
}

void QEBChannel::closeEQWindow()
{
    if (!eqWindow) return;
    CmObject* window = eqWindow;
    eqWindow = nullptr;
    window->removeDependent(this);
    editEQ.setValue(0);
    // Its views show this channel's EQ: the window goes with the switch.
    if (window->isA("UBaseView")) static_cast<UBaseView*>(window)->closeWindow();
}

// ---------------------------------------------------------------------------
// Messages

bool QEBChannel::notify(FMessage& message)
{
    if (message.isMessage("TD Mouse Down"))
    {
        int64 tagNumber = 0;
        if (message.getInt("Tag", tagNumber) == Veltraxon::kResultOk && tagNumber == kPeakTag)
        {
            resetMeters(true, true);
            return true;
        }
        return PMixerChannel::notify(message);
    }
    if (message.isMessage("UpdateState"))
    {
        if (!isIOChannel(kind)) updateState();
        return true;
    }
    if (message.isMessage("ASlotDragging")) return dropSlot(message);
    if (message.isMessage("FreezeChannel"))
    {
        double maxTail = kDefaultFreezeTail;
        if (double given = 0.0; message.getFloat("maxTail", given) == Veltraxon::kResultOk) maxTail = given;
        freeze(!isFrozen(), maxTail);
        frozen.setValue(isFrozen() ? 1 : 0);
        return true;
    }
    return PMixerChannel::notify(message);
}

bool QEBChannel::dropSlot(FMessage& message)
{
    CmObject* sourceObject = message.getObject("sourceFolder");
    CmObject* targetObject = message.getObject("targetFolder");
    CmObject* sourceSlotObject = message.getObject("sourceSlot");
    CmObject* targetSlotObject = message.getObject("targetSlot");
    int64 copy = 0;
    int64 replace = 0;
    message.getInt("sourceCopy", copy);
    message.getInt("targetReplace", replace);
    if (!targetObject || !targetObject->isA("ASlotFolder") || !sourceObject ||
        !sourceObject->isA("ASlotFolder"))
        return true;
    auto* source = static_cast<ASlotFolder*>(sourceObject);
    auto* target = static_cast<ASlotFolder*>(targetObject);
    // A folder whose channel went since the drop moves nothing.
    if (target->getOwner() != this || !source->getOwner()) return true;
    const int32 sourceIndex = sourceSlotObject && sourceSlotObject->isA("ASlot")
                                  ? source->indexOf(static_cast<ASlot*>(sourceSlotObject))
                                  : -1;
    ASlot* targetSlot =
        targetSlotObject && targetSlotObject->isA("ASlot") ? static_cast<ASlot*>(targetSlotObject) : nullptr;
    const int32 targetIndex = targetSlot ? target->indexOf(targetSlot) : -1;
    if (sourceIndex < 0 || targetIndex < 0) return true;

    if (replace == 1 && !targetSlot->isEmpty())
    {
        Veltraxon::String name(targetSlot->getDevice() ? targetSlot->getDevice()->getTitleString()
                                                       : Veltraxon::String(u""));
        name.toWideString();
        Veltraxon::String question;
        question.printf(u"Are you sure you want to replace the plugin \"%s\"?",
                        name.text16() ? name.text16() : u"");
        if (UAlert::showMessage(question.text16(), u"Replace", u"Cancel") != 1) return true;
    }
    target->moveSlot(source, sourceIndex, targetIndex, copy == 1, replace == 1);
    return true;
}

// ---------------------------------------------------------------------------
// State update

void QEBChannel::projectLoaded()
{
    if (!isIOChannel(kind)) updateState();
}

void QEBChannel::updateState()
{
    if (legacyLoaded)
    {
        legacyLoaded = false;
        inputBusValue.selectByRoutingCode(legacyInputBusId);
        outputBusValue.selectByRoutingCode(legacyOutputBusId);
        if (sendFolder)
        {
            for (int32 i = 0; i < 8; ++i)
            {
                ASlot* slot = sendFolder->slotAt(i);
                if (slot && slot->isA("ASendSlot") && legacySendBusIds[i] != -1)
                    static_cast<ASendSlot*>(slot)->getOutputBusValue().selectByRoutingCode(
                        legacySendBusIds[i]);
            }
            sendFolder->updateActive();
        }
    }

    if (kind < kInput)
    {
        QebOpBus* bus = outputBusValue.getBus();
        if (bus && !acceptsOutput(bus))
        {
            outputBusValue.resetToDefault();
            warnFeedback();
            bus = outputBusValue.getBus();
            // A default that is refused too is no bus at all.
            if (bus && !acceptsOutput(bus))
            {
                outputBusValue.setBusId(0, false);
                bus = nullptr;
            }
        }
        // A channel already on its bus keeps its routing untouched.
        if (bus != outputBus) setOutputBus(bus);
    }

    for (ASlotFolder* folder : {sendFolder, outputFolder, foldbackFolder})
        if (folder) folder->updateSendDestinations(this);

    if (kind == kDisk)
    {
        QebOpBus* bus = inputBusValue.getBus();
        if (bus && !acceptsInputBus(bus))
        {
            inputBusValue.setBusId(0, false);
            warnFeedback();
            bus = nullptr;
        }
        setInputBus(bus);
        setMonitorState(monitor.getValue());
    }

    // The panner's link flag and the meter point follow their values again;
    // the values' dependents hear nothing new.
    for (UValue* value : {&linkedPanner, static_cast<UValue*>(&vuSelect)})
        parameterChanged(value, -1.0);

    // The mixer group a stored state named, once: a channel the user takes
    // out of its group later stays out at the next update.
    if (!restoredGroupName.isEmpty())
    {
        if (!getGroup()) PMixerDevice::setChannelGroup(this, restoredGroupName);
        restoredGroupName = Veltraxon::String(u"");
    }

    handValuesToUnit();
    checkFreezeFile();
}

bool QEBChannel::selectDefaultOutput()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    QebOpBus* bus = mixer ? mixer->getBusList().firstOutputBus() : nullptr;
    if (!bus) return false;
    outputBusValue.setValue(bus->getBusId());
    return true;
}

void QEBChannel::warnFeedback()
{
    Veltraxon::String name(getName());
    name.toWideString();
    Veltraxon::String text;
    text.printf(u"A feedback connection has been reset for channel \"%s\".",
                name.text16() ? name.text16() : u"");
    UAlert::showMessage(text.text16(), u"OK");
}

void QEBChannel::applyModifiers(UValue* value, int32 modifiers)
{
    if (value && value->getTag() == kListenTag)
    {
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
            mixer->setListenMode((modifiers & UController::kCommand) ? 2 : 1);
        return;
    }
    PMixerChannel::applyModifiers(value, modifiers);
}

void QEBChannel::openSettingsWindow(bool reuseOpen)
{
    // With the track mixer an open settings window of another channel shows
    // this one instead of a second window opening.
    if (reuseOpen && !getEditorWindow() && PTrackMixerDevice::getInstance())
        if (QEBMixerDevice::SettingsWindowSwitch function = QEBMixerDevice::getSettingsWindowSwitch())
            function(this);
    // Made when missing, else brought to the front.
    if (CmObject* view = createView(kSettingsView, 0))
        view->releaseRef();
    else if (!getEditorWindow())
    {
        editSettingFromWindow = 1;
        editSetting.setValue(0);
        editSettingFromWindow = 0;
    }
}
