/*
 * Models one send of a mixer channel: a switch, a level, a pre/post choice, a pan and a
 * destination bus, each held as a value object. Setters and user edits alike change these values;
 * their change messages come back to update(), which stores the new state, announces it with
 * changed() and marks slot and channel as modified. The destination is settled in
 * updateDestination(), and the evaluating flag keeps the values' own messages from re-entering it.
 * Restored sends whose bus does not exist yet wait in a shared list until it appears. Played
 * automation runs through atomics on the engine side, and the idle message brings the played level
 * back to the display.
 */
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/aslotblock.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/cmref.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalueproxy.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "transport/transport/tgtransport.h"

#include <cstring>
#include <vector>

namespace
{

// Time stamp handed to valueChanged() with an edit of level or switch; 0.0 when there is no
// transport.
double asendCursorTime()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getCursorTime() : 0.0;
}

// Titles go in pairs, and kSendParameters picks them by index: row 0 takes entries 0 and 1, row 4
// takes 8 and 9. An entry inserted in the middle shifts the titles of the rows after it.
UTranslatedString gSendTitles[] = {
    UTranslatedString(u"Send Enable"), UTranslatedString(u"FXOn"),          UTranslatedString(u"Send Level"),
    UTranslatedString(u"Level"),       UTranslatedString(u"Send Pre/Post"), UTranslatedString(u"FXPre"),
    UTranslatedString(u"Send Edit"),   UTranslatedString(u"FXEdit"),        UTranslatedString(u"Output Bus"),
    UTranslatedString(u"Out"),
};

UTranslatedString gFeedbackText(u"A feedback connection has been reset for channel \"%s\".");

// The unit of the bus: what a send into it would depend on.
QebProcessUnit* asendUnitOf(QebOpBus* bus)
{
    // A null unit is a valid answer: acceptable() then sees no dependency and lets the bus pass.
    return bus ? bus->findUnit() : nullptr;
}

} // namespace

ASendSlot::ASendSlot(QEBChannel* owner, int32 slotIndex, bool userBus)
    : patcher(new QebOpOutputPatcher(u"send patcher")), channel(owner), volumeValue(new QEBVolumeValue),
      userOutputBus(userBus)
{
    // The base owns the routing operator from here on.
    setRouting(patcher);
    setKind(kSendSlot);
    setIndex(slotIndex);
    // evaluating and showingPlayback are raised just around a set call, so update() must run
    // inside that call to see them. A message delivered later would be taken for a user's edit.
    for (UValue* value : {&onValue, volumeValue, &prePostValue, static_cast<UValue*>(&outputBus), &connected})
        value->setImmediateNotify(true);
    onValue.setFormatter(this, kOnTag, false);
    volumeValue->setFormatter(this, kVolumeTag, false);
    prePostValue.setFormatter(this, kPrePostTag, false);
    // A slot without an index, such as -1, counts as send 0.
    outputBus.setSendIndex(getIndex() < 0 ? 0 : getIndex());
    outputBus.setFormatter(this, kOutputBusTag, false);
    // The role chooses the default destination by the channel's kind; a
    // send of no channel has none.
    if (channel)
    {
        // Choosing the role can change the bus value; the flag keeps update() from settling the
        // destination now, as reset() below does it once.
        evaluating = true;
        outputBus.setRole(QEBBusValue::kSend, channel);
        evaluating = false;
    }
    UController::instance().addIdleClient(this);
    reset();
}

namespace
{

// The sends waiting for a stored destination (see isAwaitingDestination).
std::vector<ASendSlot*>& sendsAwaitingDestination()
{
    // Built on first use, so it is ready whenever the first send needs it. It holds bare pointers
    // without references, which is why the destructor takes the slot out.
    static std::vector<ASendSlot*> waiting;
    return waiting;
}

} // namespace

// Undoes the constructor's registrations before the values go: the waiting list and the idle
// clients both still point at this slot. The connected value is missing from the loop because it
// was given no formatter.
ASendSlot::~ASendSlot()
{
    std::erase(sendsAwaitingDestination(), this);
    UController::instance().removeIdleClient(this);
    for (UValue* value : {&onValue, volumeValue, &prePostValue, static_cast<UValue*>(&outputBus)})
        value->setFormatter(nullptr, value->getTag(), false);
    volumeValue->releaseRef();
    if (editProxy)
    {
        // Others may still hold the proxy after our reference goes; without a target it no longer
        // leads to another slot's value.
        static_cast<UValueProxy*>(editProxy)->setTarget(nullptr);
        editProxy->releaseRef();
    }
    holdOperator(nullptr);
    // Our reference may not be the last one; the patcher must not keep
    // pointing at this slot's automation.
    patcher->setLevelAutomation(nullptr);
}

// Creates the proxy on first request and keeps one reference to it for the life of the slot.
// updateStates() goes through here too, so the reset() in the constructor already brings it into
// being.
UValue& ASendSlot::getEditValue()
{
    if (!editProxy)
    {
        auto* proxy = new UValueProxy;
        proxy->setTag(kEditTag);
        editProxy = proxy;
    }
    return *editProxy;
}

// ---------------------------------------------------------------------------
// The destination

void ASendSlot::setTargetBus(int32 busId)
{
    // Setting the bus it already has does nothing, so no routing is rebuilt. For a new bus the
    // flag silences update(), and outputBusChanged() is called by hand; unlike a change made on
    // the value itself, the choice does not mark the project as modified here.
    if (busId == outputBus.getBusId()) return;
    evaluating = true;
    outputBus.setBusId(busId);
    evaluating = false;
    outputBusChanged();
}

// Checks the present destination again, for instance after routing elsewhere has changed. With no
// owner passed, a destination that has become a loop is reset without a message.
void ASendSlot::refreshTarget()
{
    updateDestination(nullptr);
}

// Tells whether a send from the owner may feed this bus. No bus is fine, since nothing is fed;
// three kinds of bus are refused whoever the owner is. The loop test needs a unit on both sides,
// and passes when one is lacking.
bool ASendSlot::acceptable(QebOpBus* bus, QEBChannel* owner) const
{
    if (!bus) return true;
    if (bus->isA("QebOpDroskInputBus") || bus->isA("QebOpDroskOutputBus") || bus->isA("QebOpRecorder"))
        return false;
    if (!owner) return true;
    QebProcessUnit* own = owner->getUnit();
    QebProcessUnit* other = asendUnitOf(bus);
    // A bus inside the channel's own unit loops as surely as one it feeds.
    return !own || !other || (own != other && !own->dependsOn(other));
}

// Settles on the first destination that holds: the chosen bus, then the default, then none. If the
// chosen bus would loop and the default would too, the bus id ends as 0. The owner, when given,
// replaces the channel in the loop test and lends its name to the message. Slots without a user
// bus skip the search and just refresh their states.
void ASendSlot::updateDestination(QEBChannel* owner)
{
    if (userOutputBus)
    {
        // resetToDefault() and setBusId() change the bus value, and without the flag update()
        // would call outputBusChanged() and so come back into this function.
        evaluating = true;
        // The bus value stores its refusal of a loop: that is feedback too.
        bool feedback = outputBus.getBusId() == QEBBusValue::kLoopRefused;
        QebOpBus* bus = outputBus.getBus();
        if (!bus)
        {
            outputBus.resetToDefault();
            bus = outputBus.getBus();
        }
        if (!acceptable(bus, owner ? owner : channel))
        {
            feedback = true;
            outputBus.resetToDefault();
            bus = outputBus.getBus();
            if (!acceptable(bus, owner ? owner : channel))
            {
                outputBus.setBusId(0, false);
                bus = nullptr;
            }
        }
        // Lowered outright, not put back to what it was: a caller that still needs its own
        // evaluating would lose it here, so callers lower theirs before they call.
        evaluating = false;
        if (feedback && owner)
        {
            Veltraxon::String text;
            Veltraxon::String name(owner->getName());
            name.toWideString();
            text.printf(gFeedbackText.getText(), name.text16());
            text.toWideString();
            UAlert::showMessage(text.text16());
        }
    }
    // The states are brought up to date before the message goes out, so listeners to
    // kRoutingRebuilt find them settled. The switch goes off last, with evaluating down, so that
    // it passes through update() like any other change.
    connected.setValue(getTargetBus() ? 1 : 0);
    updateStates();
    changed(kRoutingRebuilt);
    // Without a destination the switch cannot stay on.
    if (!getTargetBus() && onValue.getValue() != 0) onValue.setValue(0);
}

void ASendSlot::updateStates()
{
    QebOpBus* destination = getTargetBus();
    auto* edit = static_cast<UValueProxy*>(&getEditValue());
    // Cleared first, so the proxy stays empty when the destination is missing, of another kind, or
    // has no plug-in slot as its first insert, and does not go on opening the previous one.
    edit->setTarget(nullptr);
    edit->setTag(kEditTag);
    // The send's editor switch opens what it feeds: the first insert of an
    // effect-return, group or output channel.
    if (QEBMixerDevice* mixer = destination ? QEBMixerDevice::getInstance() : nullptr)
        if (QEBChannel* fed = mixer->findChannelWithBus(destination, true))
        {
            const int32 kind = fed->getKind();
            if (kind == PMixerChannel::kFxMixer || kind == PMixerChannel::kSubmixer ||
                kind == PMixerChannel::kOutput)
                if (ASlotFolder* inserts = fed->getInserts())
                    if (ASlot* first = inserts->slotAt(0); first && first->isA("APluginSlot"))
                        edit->setTarget(&static_cast<APluginSlot*>(first)->getEditValue());
        }
    // oldOn means the bypass has switched the send off and will switch it on again; until then the
    // user's switch stays locked.
    onValue.setEnabled(destination && !oldOn);
    prePostValue.setEnabled(destination);
    volumeValue->setEnabled(destination);
    panValue.setEnabled(destination);
}

void ASendSlot::outputBusChanged()
{
    // A destination chosen meanwhile ends the wait for the stored one.
    std::erase(sendsAwaitingDestination(), this);
    // -1 stands for no wait; 0 or more is the switch state to give back once the bus is there.
    awaitedOn = -1;
    // A channel output (no user bus) only loses its destination here; the
    // unit routes it. Without a destination the switch goes off there.
    updateDestination(nullptr);
}

void ASendSlot::setPanner(QebOperator* pannerOperator)
{
    if (pannerOperator == getOperator()) return;
    // The extra reference keeps the old operator alive until the function ends, so it still exists
    // while changed() tells listeners to move to the new one.
    QebOperator* previous = getOperator();
    if (previous) previous->retain();
    const CmRef<QebOperator> keep(previous);
    holdOperator(pannerOperator);
    changed(kOperatorChanged);
}

// ---------------------------------------------------------------------------
// Switch, level, pre/post

void ASendSlot::switchOn(bool on)
{
    // Goes through the value, so update() and onChanged() do the work; without a destination the
    // request is refused there and the send stays off.
    onValue.setValue(on ? 1 : 0);
}

void ASendSlot::setLevel(float gain)
{
    static_cast<QEBVolumeValue*>(volumeValue)->setGain(gain);
}

void ASendSlot::setPrePost(int32 value)
{
    prePostValue.setValue(value != 0 ? 1 : 0);
}

// Brings the active state in line with the switch and tells the channel and folder.
void ASendSlot::onChanged()
{
    const bool on = onValue.getValue() != 0;
    if (on && !getTargetBus())
    {
        // Refused: the value goes back, and that change does the rest.
        onValue.setValue(0);
        return;
    }
    // Compared with the active state, not the old value, so a repeat sends nothing. A refused
    // switch-on ends here as well: the value falls back to 0 while the send was inactive all
    // along.
    if (on == isActive()) return;
    // Stored before the message, so a listener that asks isActive() gets the new state.
    storeActive(on);
    changed(on ? kSwitchedOn : kSwitchedOff);
    ASlotFolder* parent = getFolder();
    // The channels reading the destination bus share this channel's solo
    // while the send is on; another send into the same bus keeps them.
    if (auto* channelUnit = dynamic_cast<QebProcessChannel*>(getUnit()))
    {
        channelUnit->linkSendTargetChannels(this, on);
        // Runs just when switching off. If sends 1 and 2 of one channel feed the same bus and 1
        // goes off, the unlink above also cuts the channels 2 needs, so each send still on is
        // linked again.
        for (int32 i = 0; !on && parent && i < parent->countSlots(); ++i)
            if (ASlot* slot = parent->slotAt(i); slot != this && slot && slot->isA("ASendSlot"))
                if (auto* other = static_cast<ASendSlot*>(slot);
                    other->isOn() && other->getUnit() == channelUnit)
                    channelUnit->linkSendTargetChannels(other, true);
    }
    if (parent) parent->updateActive();
}

// Puts the defaults back and settles the destination anew. The flag holds back valueChanged() and
// the modified mark for switch and level, yet onChanged() still runs, so a send that was on is
// properly switched off. It has to be lowered before updateDestination().
void ASendSlot::reset()
{
    evaluating = true;
    oldOn = false;
    onValue.setValue(0);
    onValue.setEditBracketing(true);
    static_cast<QEBVolumeValue*>(volumeValue)->setGain(defaultLevel);
    volumeValue->setEditBracketing(true);
    prePostValue.setValue(0);
    outputBus.setSendIndex(getIndex() < 0 ? 0 : getIndex());
    outputBus.resetToDefault();
    panValue.setFloat(0.5f);
    evaluating = false;
    updateDestination(nullptr);
}

// Switches the send off for the time of a bypass and remembers in oldOn that it was on. On,
// bypass, bypass again, release: the second bypass finds the value at 0 and leaves oldOn alone, so
// the release gives 1 back. A send that was off stays off.
void ASendSlot::setBypass(bool on)
{
    if (on)
    {
        if (onValue.getValue() >= 1)
        {
            oldOn = true;
            onValue.setValue(0);
        }
    }
    else if (oldOn)
    {
        oldOn = false;
        // If the destination went away during the bypass, onChanged() refuses this and the send
        // stays off.
        onValue.setValue(1);
    }
    onValue.setEnabled(!on && getTargetBus() != nullptr);
}

// Entry point for changes of the slot's own values; messages from other senders go to the base
// class.
void ASendSlot::update(CmObject* sender, int32 code)
{
    const bool own =
        sender == volumeValue || sender == &onValue || sender == &prePostValue || sender == &outputBus;
    if (!own)
    {
        ASlot::update(sender, code);
        return;
    }
    if (code != UValue::kChanged) return;
    // The slots hang in the channel's folders, outside its device tree, so
    // the channel carries the mark the project asks for.
    const auto markModified = [this]
    {
        setModified();
        if (channel) channel->setModified();
    };
    if (sender == volumeValue)
    {
        // Played automation shown again is neither recorded nor sent back:
        // the engine has it already.
        const float gain = static_cast<QEBVolumeValue*>(volumeValue)->getGain();
        // The level is stored on every path, including playback and restoring; exchange() also
        // yields the old gain, so an equal value is not announced. Relaxed order is enough, as no
        // other data hangs on this number.
        const bool changedGain = level.exchange(gain, std::memory_order_relaxed) != gain;
        if (showingPlayback || evaluating) return;
        if (changedGain) changed(kLevelChanged);
        valueChanged(volumeValue, asendCursorTime());
        markModified();
    }
    else if (sender == &onValue)
    {
        // Compares before and after because onChanged() may refuse: a switch-on without
        // destination leaves the active state as it was, and so is neither recorded nor marked.
        const bool wasActive = isActive();
        onChanged();
        if (!evaluating && isActive() != wasActive)
        {
            valueChanged(&onValue, asendCursorTime());
            markModified();
        }
    }
    else if (sender == &prePostValue)
    {
        // Enabling the value tells its dependents too: only a new choice moves the send.
        const bool pre = prePostValue.getValue() != 0;
        if (pre == preFader) return;
        preFader = pre;
        if (getTargetBus() || getUnit()) changed(kPrePostSwitched);
        markModified();
    }
    else if (!evaluating)
    {
        outputBusChanged();
        markModified();
    }
}

// ---------------------------------------------------------------------------
// Automation playback

void ASendSlot::setAutomationLink(IDeviceAutomation* link)
{
    ASlot::setAutomationLink(link);
    // A second copy of the link for the engine side, which must not go through the base class. The
    // release store pairs with the acquire load in processLevelAutomation().
    playback.store(link, std::memory_order_release);
}

void ASendSlot::setEngineSend(QebOpChannelSplitter* splitter, int32 sendIndex)
{
    // Index first, splitter second: the release store publishes both, and the reader loads them
    // the other way round. Swapped, a pass could use the new splitter with the old index.
    engineIndex.store(sendIndex, std::memory_order_relaxed);
    engineSplitter.store(splitter, std::memory_order_release);
}

// Plays the curves' values at the end of the span, t1, into the splitter. It must not block, so it
// talks to the rest of the slot through atomics alone and leaves the value objects untouched.
void ASendSlot::processLevelAutomation(double /*t0*/, double t1) QUIVRA_NONBLOCKING
{
    // Counted before the early returns, so a pass that plays nothing counts too.
    automationPasses.fetch_add(1, std::memory_order_relaxed);
    IDeviceAutomation* link = playback.load(std::memory_order_acquire);
    QebOpChannelSplitter* splitter = engineSplitter.load(std::memory_order_acquire);
    if (!link || !splitter) return;
    IAutomationCurveList* curves = link->getCurveList();
    if (!curves) return;
    const int32 index = engineIndex.load(std::memory_order_relaxed);
    const int32 count = curves->count();
    for (int32 i = 0; i < count; ++i)
    {
        IAutomationCurve* curve = curves->getCurve(i);
        double value = 0.0;
        // A result other than 0 means the curve gave no value here; the splitter then keeps what
        // it had.
        if (!curve || curve->getValue(t1, 1, &value) != 0) continue;
        switch (static_cast<int32>(curve->getTag()))
        {
        case kOnTag:
            // The shown switch stays the user's.
            splitter->setSendOn(index, value > 0.0);
            break;
        case kVolumeTag:
        {
            // The curve holds a fraction of the fader's travel, not a gain: 0.5 becomes half of
            // kMaxPosition, and the volume law turns that position into the gain.
            const auto gain =
                static_cast<float>(QebVolumeLaw::positionToGain(QebVolumeLaw::kMaxPosition * value));
            splitter->setSendGain(index, gain);
            // Level before count: the release on the count makes the level visible to
            // showPlayedLevel() once it sees the new count.
            playedLevel.store(gain, std::memory_order_relaxed);
            playedCount.fetch_add(1, std::memory_order_release);
            break;
        }
        default:
            break;
        }
    }
}

// Shows the latest played level if there is a new one and tells whether it did. If the count went
// from 5 to 8 since the last call, the value is set once, to the newest gain.
bool ASendSlot::showPlayedLevel()
{
    const uint32 count = playedCount.load(std::memory_order_acquire);
    if (count == shownCount) return false;
    shownCount = count;
    const float gain = playedLevel.load(std::memory_order_relaxed);
    // With this flag up, update() stores the gain and stops, so playback is not written back as an
    // edit.
    showingPlayback = true;
    static_cast<QEBVolumeValue*>(volumeValue)->setGain(gain);
    showingPlayback = false;
    return true;
}

bool ASendSlot::notify(FMessage& message)
{
    // The idle message ends here and does not reach the base class.
    if (message.isMessage("Idle"))
    {
        showPlayedLevel();
        return true;
    }
    return ASlot::notify(message);
}

// ---------------------------------------------------------------------------
// Lookup

UValue* ASendSlot::findValue(const char8* path)
{
    // The pan and connected values are reached by path here; they have no row in the parameter
    // table and no case in getParameterByTag().
    if (!path) return nullptr;
    if (std::strcmp(path, "on") == 0) return &onValue;
    if (std::strcmp(path, "volume") == 0) return volumeValue;
    if (std::strcmp(path, "prePost") == 0) return &prePostValue;
    if (std::strcmp(path, "outputBus") == 0) return &outputBus;
    if (std::strcmp(path, "edit") == 0) return &getEditValue();
    if (std::strcmp(path, "isConnected") == 0) return &connected;
    if (std::strcmp(path, "panner:panX") == 0) return &panValue;
    return nullptr;
}

UValue* ASendSlot::findValueByPath(const char8* path)
{
    if (UValue* own = findValue(path)) return own;
    return ASlot::findValueByPath(path);
}

namespace
{

// Automatable rows bracket their edits for automation writing.
const PParamInfo kSendParameters[] = {
    {ASendSlot::kOnTag,
     [](PDeviceNode* node) -> UValue* { return &static_cast<ASendSlot*>(node)->getOnValue(); }, "on",
     &gSendTitles[0], &gSendTitles[1], 1, 1},
    {ASendSlot::kVolumeTag,
     [](PDeviceNode* node) -> UValue* { return &static_cast<ASendSlot*>(node)->getVolumeValue(); }, "volume",
     &gSendTitles[2], &gSendTitles[3], 1, 1},
    {ASendSlot::kPrePostTag,
     [](PDeviceNode* node) -> UValue* { return &static_cast<ASendSlot*>(node)->getPrePostValue(); },
     "prePost", &gSendTitles[4], &gSendTitles[5], 0, 0},
    {ASendSlot::kEditTag,
     [](PDeviceNode* node) -> UValue* { return &static_cast<ASendSlot*>(node)->getEditValue(); }, "edit",
     &gSendTitles[6], &gSendTitles[7], 0, 0},
    {ASendSlot::kOutputBusTag,
     [](PDeviceNode* node) -> UValue* { return &static_cast<ASendSlot*>(node)->getOutputBusValue(); },
     "outputBus", &gSendTitles[8], &gSendTitles[9], 0, 0},
};
// Derived from the table, so a new row is counted by itself; getParameterByTag() needs its own
// case for the new tag.
constexpr int32 kSendParameterCount =
    static_cast<int32>(sizeof(kSendParameters) / sizeof(kSendParameters[0]));

} // namespace

std::intptr_t ASendSlot::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    if (selector == kInfoCount) return kSendParameterCount;
    return lookupInfo(this, selector, indexOrTag, name, kSendParameters, kSendParameterCount);
}

UValue* ASendSlot::getParameterByTag(int32 tag)
{
    switch (tag)
    {
    case kOnTag:
        return &onValue;
    case kVolumeTag:
        return volumeValue;
    case kPrePostTag:
        return &prePostValue;
    case kOutputBusTag:
        return &outputBus;
    case kEditTag:
        return &getEditValue();
    default:
        return ASlot::getParameterByTag(tag);
    }
}

FString ASendSlot::getParameterCategory(int32 /*tag*/)
{
    return FString("sends");
}

// ---------------------------------------------------------------------------
// Storage

bool ASendSlot::storeAttributes(FAttributes& attributes)
{
    // Switch, pre/post and OldOn are written just when set; a missing entry reads back as off
    // because restoring begins with reset(). A bypassed send thus stores OldOn without On.
    if (onValue.getValue() != 0) attributes.setInt("On", 1);
    if (prePostValue.getValue() > 0) attributes.setInt("Pre", 1);
    attributes.storeObject("Volume", volumeValue);
    attributes.storeObject("Output", &outputBus);
    attributes.storeObject("Panner", &panValue);
    if (oldOn) attributes.setInt("OldOn", 1);
    return true;
}

bool ASendSlot::restoreAttributes(FAttributes& attributes)
{
    reset();
    // Raised after reset(), which lowers it. Without it, restoring "Output" would run
    // updateDestination(), and a bus that does not exist yet would be replaced by the default
    // before the wait could begin.
    evaluating = true;
    int32 number = 0;
    if (attributes.getInt("Pre", number)) prePostValue.setValue(number != 0 ? 1 : 0);
    attributes.restoreObject("Volume", volumeValue);
    attributes.restoreObject("Output", &outputBus);
    attributes.restoreObject("Panner", &panValue);
    evaluating = false;
    int64 old = 0;
    attributes.getInt64("OldOn", old);
    oldOn = old > 0;
    // -1 marks a missing entry, for which restoredDestination() leaves the switch as reset() set
    // it.
    number = -1;
    attributes.getInt("On", number);
    restoredDestination(number);
    return true;
}

// Finishes a restore once the values are in. Say the stored bus is 7 and the switch 1: if bus 7
// exists, the destination is settled and the switch set; if not, id 7 is kept, awaitedOn becomes
// 1, and the switch stays off and locked. updateDestination() must be avoided in that case, as it
// would swap the missing bus for the default.
void ASendSlot::restoredDestination(int32 on)
{
    std::erase(sendsAwaitingDestination(), this);
    awaitedOn = -1;
    const int32 busId = outputBus.getBusId();
    if (userOutputBus && busId != 0 && busId != QEBBusValue::kLoopRefused && !outputBus.getBus())
    {
        // Kept, and switched off, until its bus is back.
        awaitedOn = on < 0 ? 0 : on;
        sendsAwaitingDestination().push_back(this);
        connected.setValue(0);
        updateStates();
        onValue.setEnabled(false);
        return;
    }
    updateDestination(nullptr);
    // Comes after the destination, since onChanged() refuses to switch on without one.
    if (on >= 0) onValue.setValue(on != 0 ? 1 : 0);
    onValue.setEnabled(!oldOn && getTargetBus() != nullptr);
}

// Ends the wait, whether or not the bus has come: if it is still missing, updateDestination()
// falls back to the default, and the stored switch state then applies to that. awaitedOn is read
// before it is cleared.
void ASendSlot::resolveAwaited()
{
    const int32 on = awaitedOn;
    std::erase(sendsAwaitingDestination(), this);
    awaitedOn = -1;
    updateDestination(nullptr);
    if (getTargetBus()) onValue.setValue(on != 0 ? 1 : 0);
    onValue.setEnabled(!oldOn && getTargetBus() != nullptr);
}

void ASendSlot::destinationRestored(int32 busId)
{
    // Resolving one may change the list: work on a copy.
    const std::vector<ASendSlot*> waiting = sendsAwaitingDestination();
    // The wait is checked again for each send, because resolving an earlier one may have ended it.
    for (ASendSlot* send : waiting)
        if (send->isAwaitingDestination() && send->outputBus.getBusId() == busId) send->resolveAwaited();
}

// Ends every wait still open, whatever bus it is for, so sends whose bus did not come back take
// the default destination.
void ASendSlot::resolveAwaitedDestinations()
{
    const std::vector<ASendSlot*> waiting = sendsAwaitingDestination();
    for (ASendSlot* send : waiting)
        if (send->isAwaitingDestination()) send->resolveAwaited();
}

bool ASendSlot::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    reset();
    if (!stream) return false;
    int32 version = 0;
    if (!stream->readInt32(version) || version > 1000) return false;
    AslotBoundedBlock block(*stream);
    if (!block.begin()) return false;
    evaluating = true;
    int32 on = 0;
    int32 prePost = 0;
    int32 busId = 0;
    float pan = 0.5f;
    // The order must match writeBinary(). The level is loaded straight into its value, so
    // evaluating has to be up already; the other fields wait in locals until the whole read has
    // succeeded.
    bool ok = stream->readInt32(on) && volumeValue->load(*stream) && stream->readInt32(prePost) &&
              stream->readInt32(busId) && stream->readFloat(pan);
    int32 old = 0;
    // The field exists from version 2 on; an older block leaves old at 0, which means not
    // bypassed.
    if (ok && version >= 2) ok = stream->readInt32(old);
    ok = ok && block.inside();
    if (ok)
    {
        prePostValue.setValue(prePost != 0 ? 1 : 0);
        outputBus.setBusId(busId, false);
        panValue.setFloat(pan);
    }
    evaluating = false;
    // Finished before the check of ok, so the block is closed after a failed read as well.
    const bool ended = block.finish();
    if (!ok) return false;
    oldOn = old == 1;
    restoredDestination(on != 0 ? 1 : 0);
    return ended;
}

bool ASendSlot::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(kBinaryVersion)) return false;
    AslotBlockWriter block(*stream);
    // Bypass is written last, as version 2 expects. A send still waiting writes the id of its
    // missing bus, so the choice survives another save.
    const bool ok = block.begin() && stream->writeInt32(onValue.getValue()) && volumeValue->save(*stream) &&
                    stream->writeInt32(prePostValue.getValue()) && stream->writeInt32(outputBus.getBusId()) &&
                    stream->writeFloat(panValue.getFloat()) && stream->writeInt32(oldOn ? 1 : 0);
    return ok && block.finish();
}
