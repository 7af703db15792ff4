/*
 * Carries a MIDI track's events through insert effects in series and send effects side by side,
 * then out through a main stage and one stage for each send. Edits copy the slot list, change the
 * copy and exchange it, while readers bracket their use with acquire and leave. Settings live in
 * value objects; syncSwitches copies the switches into atomics, which the player thread reads and
 * automation overwrites. For a slice, playSlice runs the automation, advances the effects and
 * delivers their output. The stages turn ticks into transport seconds and count sounding notes, so
 * that note-offs get through a mute.
 */
#include "midi/channel/pmidichannel.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/values/fattributevalue.h"
#include "gui/description/fviewnode.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/views/pmidislotview.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/idevice.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

// The player-thread entry points call the effects', the track's and the ports'
// operations, which are not marked; nothing on those paths allocates or
// locks, which the realtime tree checks when it runs them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

CM_IMPLEMENT_CLASS(PMidiChannelDevice, PDevice, 1);
CM_IMPLEMENT_CLASS(PMidiChannel, PMixerChannel, 1);

namespace
{

// The first three hooks are shared by all channels and kept as bare pointers. Null stands for
// none, and their users test for it after each load.
std::atomic<IMidiOfflineRenderer*> gRenderer{nullptr};
std::atomic<const PMidiChannel::AutomationReader*> gAutomation{nullptr};
std::atomic<PMidiChannel::ViewFactory> gViewFactory{nullptr};
// Made on first demand by getGlobalInputTransformer and shared by the channels in global mode.
std::atomic<CmObject*> gGlobalTransformer{nullptr};
std::mutex gGlobalTransformerLock;

// The channel whose slice output this thread delivers now (see the header).
thread_local const PMidiChannel* tSliceChannel = nullptr;

// Marks the current thread as delivering one channel's slice output for as long as the object
// lives. deliverToStage compares the mark with its own channel to decide whether an event's times
// are ticks. The former mark is put back at the end, so that scopes can nest when one channel's
// output leads into another's.
class SliceScope
{
public:
    explicit SliceScope(const PMidiChannel* channel) QUIVRA_NONBLOCKING : previous(tSliceChannel)
    {
        tSliceChannel = channel;
    }
    ~SliceScope() QUIVRA_NONBLOCKING { tSliceChannel = previous; }
    SliceScope(const SliceScope&) = delete;
    SliceScope& operator=(const SliceScope&) = delete;

private:
    const PMidiChannel* previous;
};

// Where an edit happens, for the automation the edit may write.
double channelCursorTime()
{
    // Without a transport the edit counts as made at time 0.
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getCursorTime() : 0.0;
}

// Ticks to transport seconds: the transport's tempo map, or 120 beats per
// minute without a transport.
double ticksToTransportSeconds(double ticks) QUIVRA_NONBLOCKING
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(ticks);
    // 480 ticks to the quarter note and half a second for each: 960 ticks * 0.5 / 480 = 1.0
    // second.
    return ticks * 0.5 / 480.0;
}

// And back: a time the track's port made clock time of (or still in
// transport seconds, flag 0x800), as the effects count.
double eventTimeToTicks(double seconds, bool transportTime) QUIVRA_NONBLOCKING
{
    // Without a transport the same fixed tempo is used backwards, so 1.5 seconds give 1440 ticks,
    // and the flag plays no part. With one, clock time becomes running time first, since
    // secondsToPpq counts from the transport's own time.
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return seconds * 480.0 / 0.5;
    return transport->secondsToPpq(transportTime ? seconds : transport->clockToRunningTime(seconds));
}

// The main output stage's port. A destination asks the sources that play it
// through its connections: "SoloCount" (an instrument's input counting the
// soloed tracks that play it) is the channel's track's to answer.
class PMidiChannelOutput : public PMidiOutput
{
public:
    PMidiChannelOutput(PMidiChannelDevice* device, const char8* name) : PMidiOutput(device, name) {}

    bool notify(FMessage& message) override
    {
        // The device may have no channel, as a copied one has none. The message then takes the
        // ordinary way of a MIDI output, like any other message and like a channel without a
        // track.
        FNode* owner = getOwner();
        PMidiChannel* channel = owner && owner->isA("PMidiChannelDevice")
                                    ? static_cast<PMidiChannelDevice*>(owner)->getOwnerChannel()
                                    : nullptr;
        if (channel && message.isMessage("SoloCount"))
            if (IMidiChannelTrack* track = channel->getOwnerTrack())
                if (CmObject* object = track->getTrackObject()) return object->notify(message);
        return PMidiOutput::notify(message);
    }
};

// One counter for each channel and pitch, 16 * 128 = 2048 in all, indexed by channel * 128 +
// pitch. Channel 2, pitch 60 is slot 2 * 128 + 60 = 316.
constexpr int32 kNoteSlots = 16 * 128;
// readBinary accepts versions from 1 up to this one, so a changed layout needs a higher number
// here and a branch there for the older form.
constexpr int32 kBinaryVersion = 1;
// Send slots are stored with this added to their index.
constexpr int32 kSendSlotMark = 100;

} // namespace

IMidiOfflineRenderer* activeOfflineRenderer()
{
    return gRenderer.load(std::memory_order_acquire);
}

QUIVRA_OPTIONAL_SEAM(setActiveOfflineRendererSeam, "setActiveOfflineRenderer", "tessel_midi");

void setActiveOfflineRenderer(IMidiOfflineRenderer* renderer)
{
    setActiveOfflineRendererSeam.setInstalled(renderer != nullptr);
    // Pairs with the acquire load in activeOfflineRenderer: a thread that sees the renderer also
    // sees what was written to it before this store.
    gRenderer.store(renderer, std::memory_order_release);
}

int32 transformMidiInput(CmObject* transformer, PMidiEvent* event)
{
    // The transformer is a plain object to its holders, so its input face is looked up at run
    // time. An object without that face gives 0, as a null transformer or a null event does.
    if (!transformer || !event) return 0;
    if (auto* face = dynamic_cast<IMidiInputTransformer*>(transformer)) return face->transformInput(event);
    return 0;
}

// ---------------------------------------------------------------------------
// PMidiChannelDevice

PMidiChannelDevice::PMidiChannelDevice(PMidiChannel* channel) : PDevice("MidiChannelDevice"), channel(channel)
{
}

// The copy takes the controller values but no channel, because the source's channel knows just the
// device it made itself.
PMidiChannelDevice::PMidiChannelDevice(const PMidiChannelDevice& other)
    : PDevice(other), channel(nullptr), controllers(other.controllers)
{
}

template <int32... N>
const std::vector<PParamInfo>& PMidiChannelDevice::makeTable(std::integer_sequence<int32, N...>)
{
    // Built once, on first use, and then shared by all devices: the rows hold accessor functions,
    // not the addresses of one device's values.
    static const std::vector<PParamInfo> rows = []
    {
        // Static as well, because the rows keep the bare c_str pointers. Names that went away with
        // the lambda would leave those dangling.
        static const std::array<std::string, sizeof...(N)> names = {("controller" + std::to_string(N))...};
        return std::vector<PParamInfo>{
            {kControllerTag + N, &controllerAt<N>, names[N].c_str(), nullptr, nullptr, 1, 0}...};
    }();
    return rows;
}

std::intptr_t PMidiChannelDevice::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    const std::vector<PParamInfo>& rows = makeTable(std::make_integer_sequence<int32, kControllerCount>());
    if (selector == kInfoCount) return kControllerCount;
    return lookupInfo(this, selector, indexOrTag, name, rows.data(), kControllerCount);
}

// ---------------------------------------------------------------------------
// PMidiChannel

struct PMidiChannel::Stage
{
    PMidiInput* input = nullptr;   // the chain's end connects here
    PMidiOutput* output = nullptr; // and the stage leaves here
    // Note-ons this stage let through that no note-off has answered yet, by channel * 128 + pitch.
    // leaveStage counts up and down, and sendNoteOffs empties it.
    std::array<std::atomic<uint16>, kNoteSlots> sounding{};
};

const char16* const* PMidiChannel::transformerModeTexts()
{
    static const char16* const texts[] = {u"Off", u"Global", u"Local", nullptr};
    return texts;
}

PMidiChannel::PMidiChannel() : PMixerChannel("MidiChannel", u"MIDI Channel", nullptr, 0)
{
    // The defaults go in before setUp, which then binds the values and copies the switches into
    // their atomics. In the other order the atomics would start from the values as constructed.
    setDefaults();
    setUp();
}

PMidiChannel::PMidiChannel(IMidiChannelTrack* owner) : PMidiChannel()
{
    setOwnerTrack(owner);
    // A track's channel carries the track's own parameters in its first
    // insert from the start; a restored one gets it in `update`.
    makeBuiltIns();
    // The registry may lack the effect's class, so the flag follows what insert 0 really holds.
    trackFxInUse.setValue(getTrackParaEffect() ? 1 : 0);
}

PMidiChannel::PMidiChannel(const PMidiChannel& other)
    : PMixerChannel(other), volume(other.volume), pan(other.pan), mute(other.mute), monitor(other.monitor),
      recordEnable(other.recordEnable), trackFxInUse(other.trackFxInUse),
      insertOnValues(other.insertOnValues), sendOnValues(other.sendOnValues),
      sendChannelValues(other.sendChannelValues), transformerMode(other.transformerMode),
      bypassInsertsValue(other.bypassInsertsValue), bypassSendsValue(other.bypassSendsValue)
{
    // The copy's own transformer is a copy of the source's, attached to no
    // other channel.
    if (CmObject* own = other.transformer.load(std::memory_order_acquire))
        transformer.store(own->clone(), std::memory_order_release);
    // After the transformer is stored, not before: setUp runs syncSwitches, which in local mode
    // asks for the channel's own transformer and would make a fresh one if the copy weren't there
    // yet. The slots aren't copied; setUp gives the new channel an empty list and ports of its
    // own.
    setUp();
}

// New channels: volume 100, pan 0, inserts on, sends off and leaving the
// channels of their events alone.
void PMidiChannel::setDefaults()
{
    volume.setValue(100);
    pan.setValue(0);
    for (UIntValue& each : sendChannelValues)
        each.setValue(-1);
    for (UValue& each : insertOnValues)
        each.setValue(1);
}

void PMidiChannel::setUp()
{
    // Every touch of volume or pan is told, not coalesced in the idle pass.
    panVolume.setImmediateNotify(true);
    // The ports and stages come first, since getOutputPort and rebuildChain use the stages without
    // testing for them.
    makePorts();
    bindSwitches();
    syncSwitches();
    slots.store(new SlotList, std::memory_order_release);
    // -1 means that no lane has played the value yet. Normalised values start at 0, so
    // getPlayedValue can tell the two apart.
    for (std::atomic<float>& each : played)
        each.store(-1.0f, std::memory_order_relaxed);
    // No controller value is -1, so the first value a lane plays differs from this mark and goes
    // out.
    for (std::atomic<int32>& each : mixSent)
        each.store(-1, std::memory_order_relaxed);

    // One time object and one message of each sort serve all calls, so a slice allocates nothing
    // here. The next call overwrites what they point at, so an effect that needs the data after
    // its notify has to copy it.
    locateTime = new TTime;
    locateMessage = new FMessage("Locate");
    advanceMessage = new FMessage("Advance");
    readyMessage = new FMessage("Slice Ready");
    locateMessage->setObject("TTime", locateTime, 0);
    FAttributeValue pointer;
    pointer.setPointer(&currentSlice);
    advanceMessage->setValue("PlaySlice", pointer);
    // A message's values are found by key, which costs a key object each
    // time: the slice messages point at the channel's own record and bound
    // instead, set once here.
    pointer.setPointer(&readyUntil);
    readyMessage->setValue("Until", pointer);
}

void PMidiChannel::makePorts()
{
    device = new PMidiChannelDevice(this);
    // The last number comes back as the context in onMidiEvent: 0 for what enters the channel and
    // i + 1 for what reaches stage i.
    input = new PMidiInput(device, "Input", 0, this, 0);
    // The owning track's notes keep their running time through the channel:
    // an instrument's input places them in its blocks by transport time
    // (live, clock time is the host's up-time); the channel's outputs make
    // clock time for the ports that schedule by it.
    input->setTakesRunningTime(true);
    device->addInputPort(input, false);
    // One stage more than there are sends. Stage 0 is the main way out and send index i uses stage
    // i + 1, so index 0 leaves through the port named "Send 1".
    stages = new Stage[kSendCount + 1];
    for (int32 i = 0; i <= kSendCount; ++i)
    {
        std::string name = i == 0 ? std::string("Midi Out") : "Send " + std::to_string(i);
        stages[i].input = new PMidiInput(device, (name + " Stage").c_str(), 0, this, i + 1);
        device->addInputPort(stages[i].input, false);
        stages[i].output =
            i == 0 ? new PMidiChannelOutput(device, name.c_str()) : new PMidiOutput(device, name.c_str());
        device->addOutputPort(stages[i].output, false);
    }
}

// The switches are the channel's own values from the start, so that their
// changes reach `update` however they are set.
void PMidiChannel::bindSwitches()
{
    // The tag given here is how other methods know the value again: acceptValueChange goes by it,
    // and automation names its lanes with it. The indexed switches take consecutive tags from a
    // base, which automationValue turns back into an index.
    bindOwnValue(volume, kVolumeTag);
    bindOwnValue(pan, kPanTag);
    bindOwnValue(mute, kMuteTag);
    bindOwnValue(solo, kSoloTag);
    for (int32 i = 0; i < kInsertCount; ++i)
        bindOwnValue(insertOnValues[i], kInsertOnTag + i);
    for (int32 i = 0; i < kSendCount; ++i)
    {
        bindOwnValue(sendOnValues[i], kSendOnTag + i);
        bindOwnValue(sendChannelValues[i], kSendChannelTag + i);
    }
    bindOwnValue(transformerMode, kTransformerModeTag);
    bindOwnValue(bypassInsertsValue, kBypassInsertsTag);
    bindOwnValue(bypassSendsValue, kBypassSendsTag);
    bindOwnValue(editSetting, kEditSettingTag);
}

void PMidiChannel::syncSwitches()
{
    // Copies the value objects, which belong to the editing side, into the atomics that the player
    // thread reads. All the switches are copied at once, so whatever automation last put into
    // those atomics is replaced by the user's settings.
    for (int32 i = 0; i < kInsertCount; ++i)
        insertOn[i].store(insertOnValues[i].getValue() != 0, std::memory_order_release);
    for (int32 i = 0; i < kSendCount; ++i)
    {
        sendOn[i].store(sendOnValues[i].getValue() != 0, std::memory_order_release);
        sendChannel[i].store(sendChannelValues[i].getValue(), std::memory_order_release);
    }
    bypassInserts.store(bypassInsertsValue.getValue() != 0, std::memory_order_release);
    bypassSends.store(bypassSendsValue.getValue() != 0, std::memory_order_release);
    muted.store(mute.getValue() != 0, std::memory_order_release);
    // The transformer first, then the mode that has the input run it.
    const int32 mode = transformerMode.getValue();
    if (mode != kTransformerOff) getInputTransformer();
    liveTransformerMode.store(mode, std::memory_order_release);
}

PMidiChannel::~PMidiChannel()
{
    // Its targets are not counted and go before it.
    panVolume.clearTargets();
    // The messages only point at the channel's own time.
    if (locateMessage) locateMessage->setObject("TTime", nullptr, 0);
    // While the slot list is still there, as deactivate reaches the effects through it.
    deactivate();
    setOwnerTrack(nullptr);
    // No effect keeps sending into the stages once the channel goes.
    publish(nullptr);
    // This time it waits for the readers: the lists have to be freed and the outputs of their
    // effects cut off before the stages are deleted below.
    sweepRetired(true);
    // The device is counted and may outlive the channel, so its ports must not go on calling a
    // receiver that is gone.
    if (input) input->setReceiver(nullptr);
    for (int32 i = 0; i <= kSendCount; ++i)
        if (stages && stages[i].input) stages[i].input->setReceiver(nullptr);
    if (device)
    {
        device->disconnectAllPorts();
        device->releaseRef();
    }
    delete[] stages;
    if (CmObject* own = transformer.exchange(nullptr)) own->releaseRef();
    if (locateMessage) locateMessage->releaseRef();
    if (advanceMessage) advanceMessage->releaseRef();
    if (readyMessage) readyMessage->releaseRef();
    delete locateTime;
}

// ----- Ports -----

PPort* PMidiChannel::getInputPort() const
{
    return device ? device->getInputPort(0) : nullptr;
}

PMidiOutput* PMidiChannel::getOutputPort() const
{
    return stages[0].output;
}

PMidiOutput* PMidiChannel::getSendPort(int32 index) const
{
    return index >= 0 && index < kSendCount ? stages[index + 1].output : nullptr;
}

PDevice* PMidiChannel::getOutputDevice(int32 index)
{
    PPort* port = getOutputPort() ? getOutputPort()->getConnection(index) : nullptr;
    // A port's owner may be something other than a device, and then the answer is null.
    return port ? dynamic_cast<PDevice*>(port->getOwner()) : nullptr;
}

// ----- Values -----

const std::vector<PParamInfo>& PMidiChannel::table()
{
    static const std::vector<PParamInfo> rows = []
    {
        std::vector<PParamInfo> made = {
            {kVolumeTag, PPARAM_MEMBER(PMidiChannel, volume), "volume", nullptr, nullptr, 1, 0},
            {kPanTag, PPARAM_MEMBER(PMidiChannel, pan), "pan", nullptr, nullptr, 1, 0},
            {kMuteTag, PPARAM_MEMBER(PMidiChannel, mute), "Mute", nullptr, nullptr, 1, 0},
            {kSoloTag, PPARAM_MEMBER(PMidiChannel, solo), "solo", nullptr, nullptr, 0, 0},
            {kMonitorTag, PPARAM_MEMBER(PMidiChannel, monitor), "monitor", nullptr, nullptr, 0, 0},
            {kRecordEnableTag, PPARAM_MEMBER(PMidiChannel, recordEnable), "recordEnable", nullptr, nullptr, 0,
             0},
            {kMeterTag, PPARAM_MEMBER(PMidiChannel, meter), "meter", nullptr, nullptr, 0, 0},
            {kMeterHoldTag, PPARAM_MEMBER(PMidiChannel, meterHold), "meterHold", nullptr, nullptr, 0, 0},
            {kTrackFxInUseTag, PPARAM_MEMBER(PMidiChannel, trackFxInUse), "trackFxInUse", nullptr, nullptr, 0,
             0},
            {kTransformerModeTag, PPARAM_MEMBER(PMidiChannel, transformerMode), "inputTransformerMode",
             nullptr, nullptr, 0, 0},
            {kBypassInsertsTag, PPARAM_MEMBER(PMidiChannel, bypassInsertsValue), "bypassInserts", nullptr,
             nullptr, 1, 0},
            {kBypassSendsTag, PPARAM_MEMBER(PMidiChannel, bypassSendsValue), "bypassSends", nullptr, nullptr,
             1, 0},
        };
        static const char8* insertNames[kInsertCount] = {"insertOn0", "insertOn1", "insertOn2", "insertOn3",
                                                         "insertOn4"};
        static const char8* sendNames[kSendCount] = {"sendOn0", "sendOn1", "sendOn2", "sendOn3"};
        static const char8* channelNames[kSendCount] = {"sendChannel0", "sendChannel1", "sendChannel2",
                                                        "sendChannel3"};
        // A member row names one member, so each indexed switch has an accessor made for its
        // index. A higher slot count needs a further entry here and a further name above, or the
        // loops below push null ones.
        UValue* (*inserts[kInsertCount])(PDeviceNode*) = {&insertOnAt<0>, &insertOnAt<1>, &insertOnAt<2>,
                                                          &insertOnAt<3>, &insertOnAt<4>};
        UValue* (*sends[kSendCount])(PDeviceNode*) = {&sendOnAt<0>, &sendOnAt<1>, &sendOnAt<2>, &sendOnAt<3>};
        UValue* (*channels[kSendCount])(PDeviceNode*) = {&sendChannelAt<0>, &sendChannelAt<1>,
                                                         &sendChannelAt<2>, &sendChannelAt<3>};
        for (int32 i = 0; i < kInsertCount; ++i)
            made.push_back({kInsertOnTag + i, inserts[i], insertNames[i], nullptr, nullptr, 1, 0});
        for (int32 i = 0; i < kSendCount; ++i)
        {
            made.push_back({kSendOnTag + i, sends[i], sendNames[i], nullptr, nullptr, 1, 0});
            made.push_back({kSendChannelTag + i, channels[i], channelNames[i], nullptr, nullptr, 0, 0});
        }
        return made;
    }();
    return rows;
}

std::intptr_t PMidiChannel::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    const std::vector<PParamInfo>& rows = table();
    if (selector == kInfoCount) return static_cast<std::intptr_t>(rows.size());
    return lookupInfo(this, selector, indexOrTag, name, rows.data(), static_cast<int32>(rows.size()));
}

UValue* PMidiChannel::getParameterByTag(int32 tag)
{
    // Controller tags belong to the inner device. For other tags the channel's own table is asked
    // before the mixer base, so that a tag known to both gives the channel's value.
    if (tag >= kControllerTag && tag < kControllerTag + PMidiChannelDevice::kControllerCount)
        return device->getParameterByTag(tag);
    if (auto* value = reinterpret_cast<UValue*>(getInfo(kInfoValue, tag, nullptr))) return value;
    return PMixerChannel::getParameterByTag(tag);
}

void PMidiChannel::applyValueDefault(int32 tag)
{
    // Replaces the unset mark alone and leaves any other value as it is.
    if (tag == kVolumeTag && volume.getValue() == kVolumeUnset) volume.setValue(100);
    if (tag == kPanTag && pan.getValue() == kPanUnset) pan.setValue(0);
}

void PMidiChannel::update(CmObject* sender, int32 code)
{
    // Volume and pan end in this branch and don't reach syncSwitches, which mirrors neither. While
    // setParameterNormalized shows what a lane played, or while the channel is inactive, the
    // change still moves the knob but isn't passed on as an edit.
    if (code == UValue::kChanged && sender && (sender == &volume || sender == &pan))
    {
        // The pan-volume knob follows what was touched.
        panVolume.setPrimaryTarget(static_cast<UValue*>(sender));
        panVolume.setTextTarget(nullptr);
        panVolume.changed(UValue::kChanged);
        // Through the automation writer when it writes, then out of the port.
        if (!showingPlayback && isActive()) valueChanged(static_cast<UValue*>(sender), channelCursorTime());
        return;
    }
    if (code == UValue::kChanged && sender == &editSetting)
    {
        // showEditSetting has set the value to match a window that already opened or closed.
        // Acting on that change would open or close it a second time.
        if (editSettingFromWindow) return;
        // Switching on asks for the settings view and gives the returned reference back at once.
        // If no view came and no editor window is open either, the switch returns to 0, so that it
        // doesn't show an editor that isn't there.
        if (editSetting.getValue() == 0)
            closeEditor();
        else if (CmObject* view = createView(kSettingsView, 0))
            view->releaseRef();
        else if (!getEditorWindow())
            showEditSetting(false);
        return;
    }
    if (code == UValue::kChanged && sender == &solo)
    {
        // The solo manager holds the real state and this switch shows it. A change made by
        // showSolo arrives here too and must not turn into a new request.
        if (!showingSolo) requestSolo(solo.getValue() != 0);
        return;
    }
    if (code == UValue::kChanged && sender)
    {
        // For the channel's own switches it is enough to bring the atomics up to date. A sender
        // that none of these tests knows goes on to the mixer base.
        bool own = sender == &mute || sender == &transformerMode || sender == &bypassInsertsValue ||
                   sender == &bypassSendsValue;
        for (UValue& each : insertOnValues)
            own = own || sender == &each;
        for (UValue& each : sendOnValues)
            own = own || sender == &each;
        for (UIntValue& each : sendChannelValues)
            own = own || sender == &each;
        if (own)
        {
            syncSwitches();
            return;
        }
    }
    PMixerChannel::update(sender, code);
}

void PMidiChannel::showEditSetting(bool open)
{
    editSettingFromWindow = true;
    editSetting.setValue(open ? 1 : 0);
    editSettingFromWindow = false;
}

void PMidiChannel::editorOpened(CmObject* window)
{
    PMixerChannel::editorOpened(window);
    showEditSetting(true);
}

void PMidiChannel::editorClosed()
{
    PMixerChannel::editorClosed();
    showEditSetting(false);
}

void PMidiChannel::setInsertOn(int32 index, bool on)
{
    if (index < 0 || index >= kInsertCount) return;
    insertOnValues[index].setValue(on ? 1 : 0);
    // Called directly as well, so that the atomics are right on return even if the value told no
    // change. That can matter when automation has moved the atomic while the value object kept its
    // number.
    syncSwitches();
}

void PMidiChannel::setSendOn(int32 index, bool on)
{
    if (index < 0 || index >= kSendCount) return;
    sendOnValues[index].setValue(on ? 1 : 0);
    syncSwitches();
}

void PMidiChannel::setSendChannel(int32 index, int32 channel)
{
    if (index < 0 || index >= kSendCount) return;
    sendChannelValues[index].setValue(channel);
    syncSwitches();
}

bool PMidiChannel::isInsertOn(int32 index) const QUIVRA_NONBLOCKING
{
    return index >= 0 && index < kInsertCount && insertOn[index].load(std::memory_order_acquire);
}

bool PMidiChannel::isSendOn(int32 index) const QUIVRA_NONBLOCKING
{
    return index >= 0 && index < kSendCount && sendOn[index].load(std::memory_order_acquire);
}

bool PMidiChannel::isInsertBypassed(int32 index) const QUIVRA_NONBLOCKING
{
    // Bypassing the inserts as a whole spares index 0, the place of the built-in track effect.
    // That one depends on the two tests below alone.
    if (areInsertsBypassed() && index > 0) return true;
    if (!isInsertActive()) return true;
    return !isInsertOn(index);
}

bool PMidiChannel::isSendBypassed(int32 index) const QUIVRA_NONBLOCKING
{
    if (areSendsBypassed()) return true;
    return !isSendOn(index);
}

int32 PMidiChannel::getSendChannel(int32 index) const QUIVRA_NONBLOCKING
{
    // An index out of range gives -1, which is also the setting that leaves an event's channel
    // alone, so applySendChannel then changes nothing.
    return index >= 0 && index < kSendCount ? sendChannel[index].load(std::memory_order_acquire) : -1;
}

void PMidiChannel::applySendChannel(int32 index, PMidiEvent& event) const QUIVRA_NONBLOCKING
{
    const int32 channel = getSendChannel(index);
    if (channel >= 0) event.setChannel(channel);
}

bool PMidiChannel::isMuted() const QUIVRA_NONBLOCKING
{
    // Either mute is enough: the channel's own, which automation may have set, or the track's
    // output flag. Without a track the first decides alone.
    if (muted.load(std::memory_order_acquire)) return true;
    IMidiChannelTrack* owner = track.load(std::memory_order_acquire);
    return owner && owner->isTrackMuted();
}

void PMidiChannel::requestSolo(bool on)
{
    // A request for the state that holds already brings the switch in line and leaves the manager
    // out of it.
    if (on == isSoloed())
    {
        showSolo(on);
        return;
    }
    PSoloManager& manager = PSoloManager::instance();
    // The channel solos itself if the manager accepts it. Otherwise the first other member of its
    // coupling group that can be soloed stands in for it, and with neither the handler stays null
    // and no solo is set.
    PSoloHandler* handler = manager.isSoloable(this) ? this : nullptr;
    if (const PSoloHandler::List* group = handler ? nullptr : getCouplingGroup())
        for (PSoloHandler* member : *group)
            if (member != this && manager.isSoloable(member))
            {
                handler = member;
                break;
            }
    if (handler) manager.setSolo(handler, on, 0);
    // Without a track that solos, or in solo-defeat mode, the switch falls back.
    showSolo(isSoloed());
}

void PMidiChannel::showSolo(bool on)
{
    if ((solo.getValue() != 0) == on) return;
    // The flag keeps this change from coming back through update as a request. It is saved and put
    // back rather than cleared, so that a nested call doesn't end the outer one's protection.
    const bool was = showingSolo;
    showingSolo = true;
    solo.setValue(on ? 1 : 0);
    showingSolo = was;
}

bool PMidiChannel::soloStateChanged(bool on)
{
    showSolo(on);
    return on;
}

// ----- Track -----

void PMidiChannel::setOwnerTrack(IMidiChannelTrack* newTrack)
{
    IMidiChannelTrack* old = track.load();
    if (old == newTrack) return;
    // The channel leaves the old track's dependents before it joins the new one's. Setting the
    // same track again has returned above, so it isn't registered there twice.
    if (old && old->getTrackObject()) old->getTrackObject()->removeDependent(this);
    track.store(newTrack, std::memory_order_release);
    if (newTrack && newTrack->getTrackObject()) newTrack->getTrackObject()->addDependent(this);
}

// ----- Life -----

void PMidiChannel::update()
{
    // The switches come first, then the built-in effect, then the wiring. The flag is set last,
    // because it reports what insert 0 holds once makeBuiltIns has had its turn.
    syncSwitches();
    makeBuiltIns();
    rebuildChain();
    const SlotList* list = slots.load(std::memory_order_acquire);
    trackFxInUse.setValue(list && list->inserts[0] && getTrackParaEffect() ? 1 : 0);
}

bool PMidiChannel::activate()
{
    // The exchange lets one caller through for each change of state, so a second activate doesn't
    // reach the effects again. An effect put in later is activated by replaceSlot.
    if (active.exchange(true)) return true;
    SlotList* list = slots.load(std::memory_order_acquire);
    if (list)
    {
        for (IMidiSlotEffect* each : list->inserts)
            if (each) each->activate();
        for (IMidiSlotEffect* each : list->sends)
            if (each) each->activate();
    }
    return true;
}

bool PMidiChannel::deactivate()
{
    if (!active.exchange(false)) return true;
    SlotList* list = slots.load(std::memory_order_acquire);
    if (list)
    {
        for (IMidiSlotEffect* each : list->inserts)
            if (each) each->deactivate();
        for (IMidiSlotEffect* each : list->sends)
            if (each) each->deactivate();
    }
    return true;
}

void PMidiChannel::clearRecordActivity()
{
    meter.setValue(0);
    meterHold.setValue(0);
}

// ----- Slots -----

void PMidiChannel::attachEffect(IMidiSlotEffect* effect, PMidiChannel* owner, int32 index, bool insert)
{
    if (effect) effect->attach(owner, index, insert, !insert);
}

bool PMidiChannel::setInsert(int32 index, IMidiSlotEffect* effect)
{
    // The caller hands its reference on the effect to the channel, so a refused index has to
    // release it here. A null effect empties the slot.
    if (index < 0 || index >= kInsertCount)
    {
        if (effect && effect->getEffectDevice()) effect->getEffectDevice()->releaseRef();
        return false;
    }
    replaceSlot(true, index, effect);
    return true;
}

bool PMidiChannel::setSend(int32 index, IMidiSlotEffect* effect)
{
    // As in setInsert, a refused effect is released and not handed back.
    if (index < 0 || index >= kSendCount)
    {
        if (effect && effect->getEffectDevice()) effect->getEffectDevice()->releaseRef();
        return false;
    }
    replaceSlot(false, index, effect);
    return true;
}

// The new list holds a reference on each of its effects; the old list keeps
// its own until it is freed, so a reader inside it still finds its effects.
void PMidiChannel::replaceSlot(bool insert, int32 index, IMidiSlotEffect* effect)
{
    SlotList* list = nullptr;
    IMidiSlotEffect* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(slotLock);
        const SlotList* old = slots.load(std::memory_order_acquire);
        // The live list isn't changed in place, because the player thread may be walking it. The
        // edit goes into a copy, and the copy takes a reference on each effect it shares with the
        // old list.
        list = new SlotList(old ? *old : SlotList{});
        for (IMidiSlotEffect* each : list->inserts)
            if (each) each->getEffectDevice()->retain();
        for (IMidiSlotEffect* each : list->sends)
            if (each) each->getEffectDevice()->retain();
        IMidiSlotEffect*& slot = insert ? list->inserts[index] : list->sends[index];
        // The new list's reference on the old effect becomes ours until it is
        // unwired below.
        previous = slot;
        // The caller's reference becomes the new list's, hence no retain.
        slot = effect;
    }
    // Putting the same effect in again must not switch it off.
    if (previous && previous != effect && isActive()) previous->deactivate();
    // Attached and activated before the list is published, so that the player thread meets the
    // effect in a working state.
    attachEffect(effect, this, index, insert);
    if (effect && isActive()) effect->activate();
    publish(list);
    if (previous) previous->getEffectDevice()->releaseRef();
    // A copy: a view may leave the list while it hears the change.
    const std::vector<CmObject*> views = slotsViews[insert ? 0 : 1];
    // The views are told after the publish, so that one that asks for the slot finds the new
    // effect.
    for (CmObject* view : views)
    {
        FMessage message("Update Slot");
        message.setInt("Index", index);
        view->notify(message);
    }
}

IMidiSlotEffect* PMidiChannel::getInsert(int32 index) const
{
    if (index < 0 || index >= kInsertCount) return nullptr;
    // The pointer is returned without a reference of its own and is good for as long as the
    // channel's lists keep the effect. A caller that wants it longer has to retain its device.
    const SlotList* list = acquire();
    IMidiSlotEffect* effect = list ? list->inserts[index] : nullptr;
    leave();
    return effect;
}

IMidiSlotEffect* PMidiChannel::getSend(int32 index) const
{
    if (index < 0 || index >= kSendCount) return nullptr;
    const SlotList* list = acquire();
    IMidiSlotEffect* effect = list ? list->sends[index] : nullptr;
    leave();
    return effect;
}

IMidiSlotEffect* PMidiChannel::getTrackParaEffect() const
{
    IMidiSlotEffect* first = getInsert(0);
    if (!first || !first->getEffectDevice()) return nullptr;
    // The class decides, not the position: an effect of another class in insert 0 gives null here
    // and counts as a user insert.
    return first->getEffectDevice()->isA(kTrackFxClass) ? first : nullptr;
}

// The built-in track effect goes into insert 0 when its class is there and
// the slot is empty.
void PMidiChannel::makeBuiltIns()
{
    if (getInsert(0)) return;
    CmObject* made = FClassRegistry::instance()->createInstance(kTrackFxClass);
    if (!made) return;
    // The reference from createInstance goes to the slot through setInsert. An object that is no
    // slot effect is released instead.
    if (auto* effect = dynamic_cast<IMidiSlotEffect*>(made))
        setInsert(0, effect);
    else
        made->releaseRef();
}

// A new list goes live at once; the old one is retired and freed once no
// reader is inside a list any more (readers count before they load).
void PMidiChannel::publish(SlotList* list)
{
    SlotList* old = slots.exchange(list, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> guard(slotLock);
        if (old) retired.push_back(old);
    }
    // Wiring comes before sweeping: the new list's effects get their connections first, and then
    // sweepRetired cuts the outputs of those that dropped out.
    rebuildChain();
    sweepRetired(false);
}

void PMidiChannel::sweepRetired(bool wait)
{
    std::vector<SlotList*> freeing;
    {
        std::lock_guard<std::mutex> guard(slotLock);
        if (retired.empty()) return;
        while (readers.load(std::memory_order_acquire) != 0)
        {
            // The lists stay in the retired ones and a later publish tries again. The destructor
            // passes true, since for it there is no later call.
            if (!wait) return;
            std::this_thread::yield();
        }
        // Taken out under the lock but freed outside it, because releasing an effect can run its
        // destructor.
        freeing.swap(retired);
    }
    // An effect that left the chain keeps its output wired while a reader may
    // still pass an event through it, so that nothing in flight is lost; once
    // its last list goes it sends nowhere.
    const SlotList* live = slots.load(std::memory_order_acquire);
    // replaceSlot copies the slots it doesn't change, so an effect can be in a retired list and in
    // the live one. Its wiring then belongs to the live chain and must stay, while the retired
    // list's reference is still given back.
    auto isLive = [live](IMidiSlotEffect* effect)
    {
        if (!live) return false;
        for (IMidiSlotEffect* each : live->inserts)
            if (each == effect) return true;
        for (IMidiSlotEffect* each : live->sends)
            if (each == effect) return true;
        return false;
    };
    for (SlotList* list : freeing)
    {
        // The data pointer also tells which kind of slot this is, and so which of the two lengths
        // holds for the loop.
        for (auto* slotsOfKind : {list->inserts.data(), list->sends.data()})
        {
            const int32 count = slotsOfKind == list->inserts.data() ? kInsertCount : kSendCount;
            for (int32 i = 0; i < count; ++i)
            {
                IMidiSlotEffect* each = slotsOfKind[i];
                if (!each) continue;
                if (!isLive(each))
                    if (PPort* out = each->getEffectDevice()->getOutputPort(0)) out->disconnectAll();
                each->getEffectDevice()->releaseRef();
            }
        }
        delete list;
    }
}

const PMidiChannel::SlotList* PMidiChannel::acquire() const QUIVRA_NONBLOCKING
{
    // The reader is counted even when the list turns out null, so leave has to follow on that path
    // too. A missing leave would stop retired lists from being freed and keep the destructor
    // waiting for good.
    readers.fetch_add(1, std::memory_order_seq_cst);
    return slots.load(std::memory_order_seq_cst);
}

void PMidiChannel::leave() const QUIVRA_NONBLOCKING
{
    readers.fetch_sub(1, std::memory_order_release);
}

// Connects `out` to `to` alone. The new connection comes first and the old
// ones go after it, so that an event sent meanwhile still finds a way (the
// first connection takes it); a port wired so already stays untouched.
void PMidiChannel::wire(PPort* out, PPort* to)
{
    if (out->getConnectionCount() == 1 && out->getConnection(0) == to) return;
    if (!out->isConnectedTo(to)) out->connect(to);
    // From the end backwards, so that taking a connection out doesn't shift the ones still to be
    // looked at.
    for (int32 i = out->getConnectionCount() - 1; i >= 0; --i)
        if (PPort* other = out->getConnection(i); other && other != to) out->disconnect(other);
}

// Each insert's output port 0 feeds the next insert, the last one the main
// stage; each send its own stage.
void PMidiChannel::rebuildChain()
{
    const SlotList* list = acquire();
    if (list)
    {
        // Built from the last insert to the first, so that the input an effect has to feed is
        // known when its turn comes. With effects in slots 0 and 3, slot 3 is wired to the main
        // stage and slot 0 to the input of slot 3; the empty slots leave no gap.
        PPort* next = stages[0].input;
        for (int32 i = kInsertCount - 1; i >= 0; --i)
        {
            IMidiSlotEffect* effect = list->inserts[i];
            if (!effect || !effect->getEffectDevice()) continue;
            PDevice* effectDevice = effect->getEffectDevice();
            if (PPort* out = effectDevice->getOutputPort(0)) wire(out, next);
            // An effect without an input port can't be fed, so the one before it is wired past it.
            if (PPort* in = effectDevice->getInputPort(0)) next = in;
        }
        for (int32 i = 0; i < kSendCount; ++i)
        {
            IMidiSlotEffect* effect = list->sends[i];
            if (!effect || !effect->getEffectDevice()) continue;
            if (PPort* out = effect->getEffectDevice()->getOutputPort(0)) wire(out, stages[i + 1].input);
        }
    }
    leave();
}

// ----- Slice protocol -----

void PMidiChannel::notifyChains(FMessage& message) QUIVRA_NONBLOCKING
{
    const SlotList* list = acquire();
    if (list)
    {
        // The inserts behind the head would otherwise hear the message twice, once from here and
        // once from the effect before them. The sends form no chain, so each of them is told.
        for (IMidiSlotEffect* each : list->inserts)
            if (each)
            {
                each->getEffectDevice()->notify(message);
                break; // the head hands it on down the chain
            }
        for (IMidiSlotEffect* each : list->sends)
            if (each) each->getEffectDevice()->notify(message);
    }
    leave();
}

void PMidiChannel::locate(const TTime& time)
{
    *locateTime = time;
    notifyChains(*locateMessage);
}

void PMidiChannel::advance(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    // What the effects send while they hear the message is timed in ticks. The scope is what makes
    // deliverToStage turn it into seconds.
    SliceScope scope(this);
    // Copied before the notify, because the message points at this member and not at the caller's
    // record.
    currentSlice = slice;
    notifyChains(*advanceMessage);
}

void PMidiChannel::sliceReady(double until) QUIVRA_NONBLOCKING
{
    SliceScope scope(this);
    readyUntil = until;
    notifyChains(*readyMessage);
}

void PMidiChannel::chaseTo(const TTime& time, bool flag)
{
    // The automation is located with or without the flag, the effects with it alone. They come
    // second, so that they meet the switches the reader may have set for the new position.
    locateAutomation(time, flag);
    if (flag) locate(time);
}

void PMidiChannel::playSlice(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    // The order matters: automation sets the switches the effects work under, then the effects
    // compute the slice, then what they queued and is due goes out.
    playSliceAutomation(slice);
    advance(slice);
    deliverEffectOutput(slice);
}

void PMidiChannel::deliverEffectOutput(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    SliceScope scope(this);
    const SlotList* list = acquire();
    if (list)
    {
        // Each insert is asked, not just the head, as each has output of its own to deliver. Slot
        // order means that what one insert hands to the next has arrived before that next one is
        // asked.
        for (IMidiSlotEffect* each : list->inserts)
            if (each) each->deliverOutput(slice);
        for (IMidiSlotEffect* each : list->sends)
            if (each) each->deliverOutput(slice);
    }
    leave();
}

void PMidiChannel::deliverEffectOutputPpq(double bound) QUIVRA_NONBLOCKING
{
    PMidiSliceRecord slice;
    // The start and the flags keep their zero defaults, so the record stands for everything up to
    // the bound. The bound is in ticks, like the other slice times.
    slice.end = bound;
    slice.bound = bound;
    deliverEffectOutput(slice);
}

void PMidiChannel::resetEffectOutput()
{
    const SlotList* list = acquire();
    // This drops what the effects still hold back. Notes that have already left are ended by
    // sendNoteOffs.
    if (list)
    {
        for (IMidiSlotEffect* each : list->inserts)
            if (each) each->resetOutput();
        for (IMidiSlotEffect* each : list->sends)
            if (each) each->resetOutput();
    }
    leave();
}

QUIVRA_SEAM(pMidiChannelSetAutomationReaderSeam, "PMidiChannel::setAutomationReader", "tessel_midi");

void PMidiChannel::setAutomationReader(const AutomationReader* reader)
{
    pMidiChannelSetAutomationReaderSeam.setInstalled(reader != nullptr);
    gAutomation.store(reader, std::memory_order_release);
}

const PMidiChannel::AutomationReader* PMidiChannel::getAutomationReader()
{
    return gAutomation.load(std::memory_order_acquire);
}

void PMidiChannel::locateAutomation(const TTime& time, bool flag)
{
    const AutomationReader* reader = gAutomation.load(std::memory_order_acquire);
    if (!reader || !reader->locate) return;
    reader->locate(*this, time, flag);
    // The negative time sends the values at once. They go out even if they equal the last ones
    // sent, so that the receiver stands right after a jump.
    sendPlayedMix(-1.0, false);
}

void PMidiChannel::playSliceAutomation(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    // A renderer that leaves automation out ends the call here, before the reader has moved
    // anything.
    if (IMidiOfflineRenderer* renderer = activeOfflineRenderer())
        if (!renderer->playsAutomation()) return;
    const AutomationReader* reader = gAutomation.load(std::memory_order_acquire);
    if (!reader || !reader->playSlice) return;
    reader->playSlice(*this, slice);
    // The slice's end is in ticks and the controller event needs transport seconds. During play a
    // value goes out just when it differs from the last one sent.
    sendPlayedMix(ticksToTransportSeconds(slice.end), true);
}

void PMidiChannel::setAutomationLink(IDeviceAutomation* link)
{
    PMixerChannel::setAutomationLink(link);
    // A second copy of the link, in an atomic, for the player thread.
    playback.store(link, std::memory_order_release);
}

bool PMidiChannel::automationValue(double /*time*/, int32 tag, double value) QUIVRA_NONBLOCKING
{
    // This runs on the player thread, so it writes atomics and leaves the value objects alone.
    // Volume, pan and the controllers go into `played`, from where sendPlayedMix fetches the first
    // two. A tag that fits nothing gives false.
    const auto normalized = static_cast<float>(value);
    // A switch's value object truncates: on only at the top of its range.
    const bool on = normalized >= 1.0f;
    if (tag == kMuteTag)
        muted.store(on, std::memory_order_release);
    else if (tag >= kInsertOnTag && tag < kInsertOnTag + kInsertCount)
        insertOn[tag - kInsertOnTag].store(on, std::memory_order_release);
    else if (tag >= kSendOnTag && tag < kSendOnTag + kSendCount)
        sendOn[tag - kSendOnTag].store(on, std::memory_order_release);
    else if (tag == kBypassInsertsTag)
        bypassInserts.store(on, std::memory_order_release);
    else if (tag == kBypassSendsTag)
        bypassSends.store(on, std::memory_order_release);
    else if (const int32 index = playedIndex(tag); index >= 0)
        played[index].store(normalized, std::memory_order_release);
    else
        return false;
    return true;
}

// ----- Volume and pan out -----

int32 PMidiChannel::mixControllerOf(int32 tag) QUIVRA_NONBLOCKING
{
    // In MIDI, controller 7 is channel volume and 10 is pan. The -1 for other tags also tells
    // acceptValueChange which values to leave to the base.
    return tag == kVolumeTag ? 7 : tag == kPanTag ? 10 : -1;
}

int32 PMidiChannel::mixControllerValue(int32 tag, int32 value) QUIVRA_NONBLOCKING
{
    // A result of -1 means send nothing, so a fader at Off leaves the receiver's setting alone.
    // Volume 100 goes out as 100 and anything above 127 as 127. Pan 0 gives 64, pan -20 gives 44,
    // and pan 64 gives 128, which is held at 127.
    if (tag == kVolumeTag) return value <= kVolumeUnset ? -1 : std::min(value, 127);
    // As the MIDI file export writes it: the centre at 64, the right edge
    // (64 + 64) at the top.
    if (tag == kPanTag) return value <= kPanUnset ? -1 : std::clamp(value + 64, 0, 127);
    return -1;
}

int32 PMidiChannel::playedControllerValue(int32 tag, float normalized) QUIVRA_NONBLOCKING
{
    // The values' own steps (PMidiVolumeValue, UIntValue), with "Off" at the
    // bottom played as the lowest controller value: a lane drawn down to it
    // means silence (or hard left), not "leave it where it was".
    if (tag == kVolumeTag) return std::clamp(kVolumeUnset + int32(double(normalized) * 128.0), 0, 127);
    // Adding a half before truncating rounds to the nearest step. With the bottom at -64, 0.0
    // gives -64 + 0 + 64 = 0, 0.5 gives -64 + 64 + 64 = 64, the centre, and 1.0 gives 128, held at
    // 127.
    if (tag == kPanTag)
        return std::clamp(kPanUnset + int32(std::trunc(128.0 * double(normalized) + 0.5)) + 64, 0, 127);
    return -1;
}

bool PMidiChannel::acceptValueChange(UValue* value, double time)
{
    // A null value gets tag -1, which is no mix tag, and so goes to the base.
    const int32 tag = value ? value->getTag() : -1;
    if (mixControllerOf(tag) < 0) return PMixerChannel::acceptValueChange(value, time);
    // The address is tested as well as the tag, so another object with a mix tag sends nothing.
    // The change counts as accepted whether or not a controller went out.
    if ((value == &volume || value == &pan) && sendsMixControllers())
        if (const int32 controller = mixControllerValue(tag, value->getValue()); controller >= 0)
            sendMixController(tag, controller, -1.0, false);
    return true;
}

bool PMidiChannel::sendMixController(int32 tag, int32 value, double time, bool played) QUIVRA_NONBLOCKING
{
    IMidiOfflineRenderer* renderer = activeOfflineRenderer();
    IMidiChannelTrack* owner = track.load(std::memory_order_acquire);
    CmObject* object = owner ? owner->getTrackObject() : nullptr;
    // A renderer at work on another track doesn't concern this channel, which goes on sending to
    // its port.
    if (renderer && renderer->getRenderedTrack() && renderer->getRenderedTrack() != object)
        renderer = nullptr;
    // While the track renders offline nothing goes to the port: the render
    // takes what the lanes play when it plays the automation, and the file
    // export writes the fader's setting itself.
    if (renderer && (!played || !renderer->playsAutomation())) return false;
    // The mask keeps the channel within 0-15, the low half of the status byte. 0xB0 is control
    // change, so channel 2 gives 0xB2.
    const int32 channel = owner ? (owner->getTrackMidiChannel() & 0x0F) : 0;
    const PMidiEvent made(uint8(0xB0 | channel), uint8(mixControllerOf(tag)), uint8(value));
    // The player thread takes its event from the lock-free reserve; an edit
    // must not be lost to an empty one.
    PMidiEvent* event = played ? PMidiEvent::copyNonblocking(made) : new PMidiEvent(made);
    if (!event) return false;
    if (object) event->setSource(static_cast<Veltraxon::FUnknown*>(object));
    // Times from 0 up are transport seconds and are flagged as running time. A negative one asks
    // for the event to go out now.
    if (time >= 0.0)
    {
        event->setTime(time);
        event->setFlags(PEvent::kRunningTime);
    }
    else
    {
        event->setTime(-1.0);
        event->setFlags(PMidiEvent::kImmediate);
    }
    // Behind what the stage sent before, through the same queue; an edit
    // that finds it full goes at once rather than not at all.
    bool sent = renderer ? (renderer->receive(event), true) : stages[0].output->sendNonBlocking(event);
    if (!sent && !played)
    {
        stages[0].output->send(event);
        sent = true;
    }
    event->releaseRef();
    // Noted only once the event went out. A played value that the queue refused still differs from
    // this entry, so the next slice tries it again.
    if (sent) mixSent[size_t(playedIndex(tag))].store(value, std::memory_order_release);
    return sent;
}

void PMidiChannel::sendPlayedMix(double time, bool changedOnly) QUIVRA_NONBLOCKING
{
    if (!sendsMixControllers()) return;
    IDeviceAutomation* link = getAutomationPlayback();
    IAutomationCurveList* curves = link ? link->getCurveList() : nullptr;
    // Without an automation link or its curve list there is no lane that could be playing.
    if (!curves) return;
    for (const int32 tag : {kVolumeTag, kPanTag})
    {
        // Only a lane that plays now (its track reads, nobody holds the
        // value): what it played before may be stale.
        bool playing = false;
        for (int32 i = 0, n = curves->count(); i < n && !playing; ++i)
            if (IAutomationCurve* curve = curves->getCurve(i))
                playing = static_cast<int32>(curve->getTag()) == tag;
        float normalized = 0.0f;
        if (!playing || !getPlayedValue(tag, normalized)) continue;
        const int32 controller = playedControllerValue(tag, normalized);
        // The comparison is between controller values, not lane values, so a move smaller than one
        // step sends nothing. With the volume's bottom at -1, 0.500 and 0.503 both come to -1 + 64
        // = 63.
        if (!changedOnly || mixSent[size_t(playedIndex(tag))].load(std::memory_order_acquire) != controller)
            sendMixController(tag, controller, time, true);
    }
}

void PMidiChannel::setParameterNormalized(int32 tag, float normalized)
{
    // The flag tells update that the change shows what a lane has played. Without it the value
    // would be passed on like a user's edit. The former state is put back for nested calls.
    const bool was = showingPlayback;
    showingPlayback = true;
    PMixerChannel::setParameterNormalized(tag, normalized);
    showingPlayback = was;
}

bool PMidiChannel::getPlayedValue(int32 tag, float& normalized) const QUIVRA_NONBLOCKING
{
    // The result is written on success alone, so the caller has to look at the returned flag
    // before it uses the value.
    const int32 index = playedIndex(tag);
    if (index < 0) return false;
    const float value = played[index].load(std::memory_order_acquire);
    if (value < 0.0f) return false;
    normalized = value;
    return true;
}

int32 PMidiChannel::playedIndex(int32 tag) QUIVRA_NONBLOCKING
{
    // The places in `played`: volume 0, pan 1 and controller n at 2 + n, so controller 7 is at 9.
    // `mixSent` uses the first two places in the same way.
    if (tag == kVolumeTag) return 0;
    if (tag == kPanTag) return 1;
    if (tag >= kControllerTag && tag < kControllerTag + PMidiChannelDevice::kControllerCount)
        return 2 + tag - kControllerTag;
    return -1;
}

// ----- Input and output -----

bool PMidiChannel::hasEffects(const SlotList& list) QUIVRA_NONBLOCKING
{
    const auto any = [](auto& slots)
    { return std::any_of(std::begin(slots), std::end(slots), [](IMidiSlotEffect* each) { return each != nullptr; }); };
    return any(list.inserts) || any(list.sends);
}

bool PMidiChannel::isOwnTrackTimed(const PMidiEvent& event) const QUIVRA_NONBLOCKING
{
    // Tells whether the event's time is in seconds and has to be converted for the effects. An
    // event from another source stays as it is, and so does an immediate one or one with a
    // negative time, which has no position to convert.
    IMidiChannelTrack* owner = track.load(std::memory_order_acquire);
    CmObject* object = owner ? owner->getTrackObject() : nullptr;
    return object && event.getSource() == static_cast<Veltraxon::FUnknown*>(object) && event.getTime() >= 0 &&
           !(event.getFlags() & PMidiEvent::kImmediate);
}

int32 PMidiChannel::onMidiEvent(std::intptr_t context, PMidiEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return 0;
    // Positive contexts come from the stage inputs, which the ends of the chains feed. 0 is the
    // channel's own input and starts the way through the slots.
    if (context > 0) return deliverToStage(static_cast<int32>(context - 1), event);
    const SlotList* list = acquire();
    bool toInserts = false;
    if (list)
    {
        // The owning track times what it plays in seconds (its port made
        // clock time of them, and without effects they leave as they came);
        // the effects count in ticks, and the stages turn their slice output
        // back into transport seconds. The effects get a copy in ticks.
        PMidiEvent* timed = event;
        if (isOwnTrackTimed(*event) && hasEffects(*list))
            if (PMidiEvent* ticks = PMidiEvent::copyNonblocking(*event))
            {
                const bool transportTime = (event->getFlags() & PEvent::kRunningTime) != 0;
                const double start = eventTimeToTicks(event->getTime(), transportTime);
                // The end is converted by itself and the length taken as the difference, because a
                // tempo change within the note means that its length has no fixed rate of ticks.
                // At 120 beats per minute a note at 1.0 second lasting 0.5 runs from 960 to 1440,
                // a length of 480.
                const double end = eventTimeToTicks(event->getTime() + event->getLength(), transportTime);
                ticks->setTime(start);
                ticks->setLength(end > start ? end - start : 0.0);
                timed = ticks;
            }
        // The first insert takes the event and hands its output down the chain itself. The sends
        // get the same event beside it, from before the inserts.
        for (IMidiSlotEffect* each : list->inserts)
            if (each)
            {
                if (PPort* in = each->getEffectDevice()->getInputPort(0)) in->receive(timed);
                toInserts = true;
                break;
            }
        for (IMidiSlotEffect* each : list->sends)
            if (each)
                if (PPort* in = each->getEffectDevice()->getInputPort(0)) in->receive(timed);
        // Only the copy made above is this method's to release; the event belongs to the caller.
        if (timed != event) timed->releaseRef();
    }
    leave();
    // Without an insert the event goes straight to the main stage. It is the original in its own
    // time that leaves, not the copy in ticks, so nothing has to be turned back.
    if (!toInserts) leaveStage(0, event);
    return 1;
}

int32 PMidiChannel::deliverToStage(int32 stage, PMidiEvent* event) QUIVRA_NONBLOCKING
{
    if (stage < 0 || stage > kSendCount || !event) return 0;
    // Slice output of this channel's effects: ticks become transport seconds,
    // on a copy, since the sender (an effect's queue, another receiver) may
    // still hold the event in ticks. Without a copy the reserve could make,
    // only an event nobody else holds is converted where it is.
    if (tSliceChannel == this && event->getTime() >= 0 && !(event->getFlags() & PMidiEvent::kImmediate))
    {
        PMidiEvent* converted = PMidiEvent::copyNonblocking(*event);
        if (!converted && event->getRefCount() > 1) return 0;
        if (!converted)
        {
            converted = event;
            converted->retain();
        }
        const double start = ticksToTransportSeconds(converted->getTime());
        const double end = ticksToTransportSeconds(converted->getTime() + converted->getLength());
        converted->setTime(start);
        // As on the way in, both ends are converted and the length is their difference. A length
        // that would not come out positive is set to 0.
        converted->setLength(end > start ? end - start : 0.0);
        converted->setFlags(PEvent::kRunningTime);
        const int32 taken = leaveStage(stage, converted);
        converted->releaseRef();
        return taken;
    }
    return leaveStage(stage, event);
}

int32 PMidiChannel::leaveStage(int32 stage, PMidiEvent* event) QUIVRA_NONBLOCKING
{
    Stage& target = stages[stage];
    // Read once, so that a mute switched meanwhile can't split the decisions about one event.
    const bool off = isMuted();
    const uint8 status = event->getStatus();
    if (status == 0x80 || status == 0x90)
    {
        // Each stage counts for itself, because the main output and the sends can let different
        // notes through. The mask keeps the pitch within its 128 places.
        std::atomic<uint16>& count = target.sounding[event->getChannel() * 128 + (event->getData1() & 0x7F)];
        if (event->isNoteOn())
        {
            // 1 although nothing leaves: the event has been dealt with. The note isn't counted, so
            // its note-off is held back too if the mute is still on.
            if (off) return 1;
            count.fetch_add(1, std::memory_order_acq_rel);
        }
        else
        {
            // A note-off of a note this stage let through always passes.
            uint16 now = count.load(std::memory_order_acquire);
            bool counted = false;
            // A failed exchange loads the counter's present state into `now`. The loop therefore
            // ends with one count taken or with the counter at 0, and can't take it below 0.
            while (now > 0 && !(counted = count.compare_exchange_weak(now, uint16(now - 1))))
            {
            }
            // With a mute set after the note-on, the count goes from 1 to 0 and the note-off
            // passes, so the note doesn't hang. Without an open note there is nothing to end and a
            // muted stage stays silent.
            if (off && !counted) return 1;
        }
    }
    else if (off)
        return 1;

    // An active renderer takes the port's place, after the mute and the counting, if it renders
    // all tracks or this channel's own.
    if (IMidiOfflineRenderer* renderer = activeOfflineRenderer())
    {
        IMidiChannelTrack* owner = track.load(std::memory_order_acquire);
        CmObject* rendered = renderer->getRenderedTrack();
        if (!rendered || (owner && owner->getTrackObject() == rendered))
        {
            renderer->receive(event);
            return 1;
        }
    }
    target.output->sendNonBlocking(event);
    return 1;
}

void PMidiChannel::sendNoteOffs()
{
    // One note-off goes out for each open count, so a pitch started twice gets two. They don't
    // pass through leaveStage: taking the count here has already done its bookkeeping, and a mute
    // must not hold them back.
    for (int32 stage = 0; stage <= kSendCount; ++stage)
        for (int32 slot = 0; slot < kNoteSlots; ++slot)
        {
            std::atomic<uint16>& count = stages[stage].sounding[size_t(slot)];
            for (uint16 now = count.load(); now > 0; now = count.load())
            {
                // Another thread changed the counter meanwhile, or the weak exchange failed
                // without cause; the loop reads it again.
                if (!count.compare_exchange_weak(now, uint16(now - 1))) continue;
                // The slot number is taken apart again: 316 / 128 = 2 and 316 % 128 = 60, which
                // gives status 0x82 and pitch 60 with velocity 0.
                auto* off = new PMidiEvent(uint8(0x80 | (slot / 128)), uint8(slot % 128), 0);
                off->setFlags(PMidiEvent::kImmediate);
                // The stage's own way out, behind the notes it sent before; a
                // full queue sends it at once rather than lose it.
                if (!stages[stage].output->sendNonBlocking(off)) stages[stage].output->send(off);
                off->releaseRef();
            }
        }
}

int32 PMidiChannel::getSoundingNotes(int32 stage) const
{
    if (stage < 0 || stage > kSendCount) return 0;
    // Adds up the counts, so a pitch started twice makes two. While the player thread runs, the
    // sum is a snapshot.
    int32 total = 0;
    for (const auto& each : stages[stage].sounding)
        total += each.load();
    return total;
}

CmObject* PMidiChannel::getInputTransformer()
{
    // Goes by the value object and makes the transformer if there is none, so it belongs to the
    // editing side. In Off mode it still gives the channel's own one.
    if (transformerMode.getValue() == kTransformerGlobal) return getGlobalInputTransformer();
    return getOwnInputTransformer();
}

CmObject* PMidiChannel::getOwnInputTransformer()
{
    CmObject* own = transformer.load(std::memory_order_acquire);
    if (!own)
    {
        // If the class isn't registered this stores null, and the next call tries again.
        own = FClassRegistry::instance()->createInstance(kInputTransformerClass);
        transformer.store(own, std::memory_order_release);
    }
    return own;
}

CmObject* PMidiChannel::getLiveInputTransformer() const
{
    // The player-side counterpart of getInputTransformer: it reads atomics and makes nothing.
    // syncSwitches has the transformer made before it stores the mode. The answer is still null if
    // the class could not be created.
    switch (liveTransformerMode.load(std::memory_order_acquire))
    {
    case kTransformerOff:
        return nullptr;
    case kTransformerGlobal:
        return gGlobalTransformer.load(std::memory_order_acquire);
    default:
        return transformer.load(std::memory_order_acquire);
    }
}

CmObject* PMidiChannel::getGlobalInputTransformer()
{
    if (CmObject* made = gGlobalTransformer.load(std::memory_order_acquire)) return made;
    // The load above spares the lock once the object exists. The one below finds what another
    // thread made while this one waited for the lock, so that two first callers don't make two.
    std::lock_guard<std::mutex> guard(gGlobalTransformerLock);
    if (CmObject* made = gGlobalTransformer.load()) return made;
    CmObject* made = FClassRegistry::instance()->createInstance(kInputTransformerClass);
    gGlobalTransformer.store(made, std::memory_order_release);
    return made;
}

// ----- Views -----

QUIVRA_SEAM(pMidiChannelSetViewFactorySeam, "PMidiChannel::setViewFactory", "tessel_app");

void PMidiChannel::setViewFactory(ViewFactory factory)
{
    pMidiChannelSetViewFactorySeam.setInstalled(factory != nullptr);
    gViewFactory.store(factory, std::memory_order_release);
}

PMidiChannel::ViewFactory PMidiChannel::getViewFactory()
{
    return gViewFactory.load(std::memory_order_acquire);
}

CmObject* PMidiChannel::createView(int32 kind, int32 /*flags*/)
{
    // Without a factory the answer is null, which update takes as a settings view that could not
    // be opened.
    if (ViewFactory factory = gViewFactory.load(std::memory_order_acquire)) return factory(*this, kind, 0);
    return nullptr;
}

UValue* PMidiChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "panVolume") == 0) return &panVolume;
    // The title (tag 1024), which the track's name follows both ways.
    if (path && std::strcmp(path, "name") == 0) return getTitleValue();
    if (path && std::strcmp(path, "editSetting") == 0) return &editSetting;
    return PMixerChannel::findValueByPath(path);
}

int32 PMidiChannel::getSlotCount(int32 kind)
{
    // Kind 0 is the inserts and kind 1 the sends. Any other kind has no slots, which also makes
    // createSlotView refuse it.
    return kind == 0 ? kInsertCount : kind == 1 ? kSendCount : 0;
}

bool PMidiChannel::isSlotEmpty(int32 kind, int32 index)
{
    // An unknown kind or an index out of range counts as empty.
    return (kind == 0 ? getInsert(index) : kind == 1 ? getSend(index) : nullptr) == nullptr;
}

UView* PMidiChannel::createSlotView(int32 kind, int32 index)
{
    if (index < 0 || index >= getSlotCount(kind)) return nullptr;
    return new PMidiSlotView(this, kind, index);
}

namespace
{

// The slots view of a channel: it keeps the channel (its informer) alive
// while it lives and hears its slot changes; its slot views go before it
// lets go of the channel.
class MidiChannelSlotsView final : public USlotsView
{
public:
    MidiChannelSlotsView(PMidiChannel* channel, int32 kind)
        : USlotsView(Veltraxon::Rect(0, 0, PMidiSlotView::kWidth, PMidiSlotView::kHeight), kind, channel),
          channel(channel)
    {
        // Held so that the destructor can still sign off from the channel, which for its part
        // keeps a bare pointer to this view.
        channel->retain();
        channel->addSlotsView(kind, this);
    }
    MidiChannelSlotsView(const MidiChannelSlotsView&) = delete;
    ~MidiChannelSlotsView() override
    {
        removeAllViews();
        channel->removeSlotsView(getKind(), this);
        channel->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

private:
    PMidiChannel* channel;
};

} // namespace

UView* PMidiChannel::createSlotsView(int32 kind, const Veltraxon::Rect& frame)
{
    if (kind != 0 && kind != 1) return nullptr;
    auto* slots = new MidiChannelSlotsView(this, kind);
    const int32 spacing = kind == 0 ? kInsertSpacing : kSendSpacing;
    slots->setMargins(kSlotsMargin, kSlotsMargin, spacing, spacing);
    // The slots view sizes this holder to itself as slots fill and empty, so
    // the view around the holder keeps its own size.
    auto* holder = new UView(frame);
    holder->addView(slots);
    // The holder starts at the corner the description gave, with the size of the slots view
    // instead of the frame's own.
    holder->setFrameRect(URect(frame.left, frame.top, frame.left + slots->getWidth(), frame.top + slots->getHeight()),
                         false);
    return holder;
}

UView* PMidiChannel::createSubView(FViewNode* node)
{
    if (node)
    {
        // Two names in the view description stand for the slot lists, and the node supplies their
        // frame. Other names, and a null node, go to the mixer base.
        const std::string& name = node->getName();
        if (name == "insertSlots") return createSlotsView(0, node->getRect());
        if (name == "sendSlots") return createSlotsView(1, node->getRect());
    }
    return PMixerChannel::createSubView(node);
}

void PMidiChannel::addSlotsView(int32 kind, CmObject* view)
{
    if ((kind != 0 && kind != 1) || !view) return;
    std::vector<CmObject*>& views = slotsViews[static_cast<size_t>(kind)];
    // A view is listed once however often it is added, so it hears each change once and one
    // removal is enough. The pointer isn't counted: a view has to remove itself before it goes.
    if (std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}

void PMidiChannel::removeSlotsView(int32 kind, CmObject* view)
{
    if (kind != 0 && kind != 1) return;
    std::vector<CmObject*>& views = slotsViews[static_cast<size_t>(kind)];
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

int32 PMidiChannel::countSlotsViews(int32 kind) const
{
    return kind == 0 || kind == 1 ? static_cast<int32>(slotsViews[static_cast<size_t>(kind)].size()) : 0;
}

// ----- Storage -----
//
// Attributes go into the track's list (the track writes its own keys first);
// the effects are kept as objects with their slot ("InsertIndex" for each
// insert, "SendIndex" for each send, in the order of "Inserts" and "Sends").

namespace
{

// These texts are the stored format. A changed one would no longer find what was saved under the
// old text.
constexpr const char8* kKeyVolume = "Volume";
constexpr const char8* kKeyPan = "Pan";
constexpr const char8* kKeyMute = "Mute";
constexpr const char8* kKeyMonitor = "Monitor";
constexpr const char8* kKeyRecord = "RecordEnable";
constexpr const char8* kKeyTrackFx = "TrackFxInUse";
constexpr const char8* kKeyMode = "InputTransformerMode";
constexpr const char8* kKeyTransformer = "InputTransformer";
constexpr const char8* kKeyBypassInserts = "BypassInserts";
constexpr const char8* kKeyBypassSends = "BypassSends";
constexpr const char8* kKeyInsertOn = "InsertOn";
constexpr const char8* kKeySendOn = "SendOn";
constexpr const char8* kKeySendChannel = "SendChannel";
constexpr const char8* kKeyInserts = "Inserts";
constexpr const char8* kKeyInsertIndex = "InsertIndex";
constexpr const char8* kKeySends = "Sends";
constexpr const char8* kKeySendIndex = "SendIndex";

bool restoreInt(FAttributes& attributes, const char8* key, UValue& value)
{
    int32 number = 0;
    // A missing key leaves the value as it was, so a list that holds just the inserts, as a track
    // preset's does, doesn't reset the mute or the switches.
    if (!attributes.getInt(key, number)) return false;
    value.setValue(number);
    return true;
}

} // namespace

bool PMidiChannel::storeAttributes(FAttributes& attributes)
{
    // Taken from the value objects. What automation has put into the atomics alone isn't saved,
    // and neither is the solo state.
    attributes.setInt(kKeyVolume, volume.getValue());
    attributes.setInt(kKeyPan, pan.getValue());
    attributes.setInt(kKeyMute, mute.getValue());
    attributes.setInt(kKeyMonitor, monitor.getValue());
    attributes.setInt(kKeyRecord, recordEnable.getValue());
    attributes.setInt(kKeyTrackFx, trackFxInUse.getValue());
    attributes.setInt(kKeyMode, transformerMode.getValue());
    if (CmObject* own = transformer.load(std::memory_order_acquire))
        attributes.storeObject(kKeyTransformer, own);
    attributes.setInt(kKeyBypassInserts, bypassInsertsValue.getValue());
    attributes.setInt(kKeyBypassSends, bypassSendsValue.getValue());
    // addInt appends to a list under one key. The entries have no index of their own, so
    // restoreAttributes relies on their slot order.
    for (const UValue& each : insertOnValues)
        attributes.addInt(kKeyInsertOn, each.getValue());
    for (int32 i = 0; i < kSendCount; ++i)
    {
        attributes.addInt(kKeySendOn, sendOnValues[i].getValue());
        attributes.addInt(kKeySendChannel, sendChannelValues[i].getValue());
    }
    const SlotList* list = acquire();
    if (list)
    {
        // Empty slots are left out, so the index list has to say where each object belongs:
        // effects in slots 0 and 3 give two objects and the indices 0 and 3.
        for (int32 i = 0; i < kInsertCount; ++i)
            if (IMidiSlotEffect* effect = list->inserts[i])
            {
                // The owning list takes over a reference of its own.
                effect->getEffectDevice()->retain();
                attributes.addListObject(kKeyInserts, effect->getEffectDevice(), true);
                attributes.addInt(kKeyInsertIndex, i);
            }
        for (int32 i = 0; i < kSendCount; ++i)
            if (IMidiSlotEffect* effect = list->sends[i])
            {
                effect->getEffectDevice()->retain();
                attributes.addListObject(kKeySends, effect->getEffectDevice(), true);
                attributes.addInt(kKeySendIndex, i);
            }
    }
    leave();
    return true;
}

bool PMidiChannel::restoreAttributes(FAttributes& attributes)
{
    // A stored -1 or -64 is the user's "Off" and stays; only a value the list
    // lacks takes its default.
    if (!restoreInt(attributes, kKeyVolume, volume)) applyValueDefault(kVolumeTag);
    if (!restoreInt(attributes, kKeyPan, pan)) applyValueDefault(kPanTag);
    restoreInt(attributes, kKeyMute, mute);
    restoreInt(attributes, kKeyMonitor, monitor);
    restoreInt(attributes, kKeyRecord, recordEnable);
    restoreInt(attributes, kKeyTrackFx, trackFxInUse);
    restoreInt(attributes, kKeyMode, transformerMode);
    // Into the channel's own transformer, which live input may be running.
    if (attributes.getSubAttributes(kKeyTransformer))
        if (CmObject* own = getOwnInputTransformer()) attributes.restoreObject(kKeyTransformer, own);
    restoreInt(attributes, kKeyBypassInserts, bypassInsertsValue);
    restoreInt(attributes, kKeyBypassSends, bypassSendsValue);
    // The lists keep a read position, hence the rewinds. A list shorter than the slot count leaves
    // the remaining switches as they are, and surplus entries aren't read.
    attributes.rewindList(kKeyInsertOn);
    int32 number = 0;
    for (int32 i = 0; i < kInsertCount && attributes.nextInt32(kKeyInsertOn, number); ++i)
        insertOnValues[i].setValue(number);
    attributes.rewindList(kKeySendOn);
    attributes.rewindList(kKeySendChannel);
    for (int32 i = 0; i < kSendCount && attributes.nextInt32(kKeySendOn, number); ++i)
        sendOnValues[i].setValue(number);
    for (int32 i = 0; i < kSendCount && attributes.nextInt32(kKeySendChannel, number); ++i)
        sendChannelValues[i].setValue(number);

    // nextListObject gives a reference. replaceSlot takes it over, and an object that can't be
    // placed is released. A slot that the list doesn't name keeps the effect it has.
    for (bool insert : {true, false})
    {
        const char8* objects = insert ? kKeyInserts : kKeySends;
        const char8* indices = insert ? kKeyInsertIndex : kKeySendIndex;
        const int32 limit = insert ? kInsertCount : kSendCount;
        attributes.rewindList(objects);
        attributes.rewindList(indices);
        while (CmObject* object = attributes.nextListObject(objects))
        {
            int32 index = -1;
            auto* effect = dynamic_cast<IMidiSlotEffect*>(object);
            if (effect && attributes.nextInt32(indices, index) && index >= 0 && index < limit)
                replaceSlot(insert, index, effect);
            else
                object->releaseRef();
        }
    }
    // Brings the atomics in line with everything restored above, whether or not the single values
    // told their changes.
    syncSwitches();
    return true;
}

// Binary form: the node record, a version, the values, the switches (counts
// first, so that a reader knows what follows), then the effects, each with
// its slot (sends marked by 100 added to their index).
bool PMidiChannel::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !PMixerChannel::writeBinary(archive)) return false;
    bool ok = stream->writeInt32(kBinaryVersion);
    // readBinary takes the values by position, so this order and its list there have to change
    // together, with a new version.
    for (UValue* each : {static_cast<UValue*>(&volume), static_cast<UValue*>(&pan), &mute, &monitor,
                         &recordEnable, static_cast<UValue*>(&trackFxInUse),
                         static_cast<UValue*>(&transformerMode), &bypassInsertsValue, &bypassSendsValue})
        ok = ok && stream->writeInt32(each->getValue());
    ok = ok && stream->writeInt32(kInsertCount);
    for (const UValue& each : insertOnValues)
        ok = ok && stream->writeInt32(each.getValue());
    ok = ok && stream->writeInt32(kSendCount);
    for (int32 i = 0; i < kSendCount; ++i)
        ok = ok && stream->writeInt32(sendOnValues[i].getValue()) &&
             stream->writeInt32(sendChannelValues[i].getValue());

    // The effects are gathered with a reference each, and the list is left before any of them is
    // written. The slow archive work then doesn't hold up the freeing of retired lists.
    std::vector<std::pair<int32, IMidiSlotEffect*>> effects;
    const SlotList* list = acquire();
    if (list)
    {
        for (int32 i = 0; i < kInsertCount; ++i)
            if (list->inserts[i]) effects.emplace_back(i, list->inserts[i]);
        // Send index 2 is written as 102, so one number tells both the kind and the place.
        for (int32 i = 0; i < kSendCount; ++i)
            if (list->sends[i]) effects.emplace_back(kSendSlotMark + i, list->sends[i]);
        for (auto& each : effects)
            each.second->getEffectDevice()->retain();
    }
    leave();
    ok = ok && stream->writeInt32(static_cast<int32>(effects.size()));
    for (auto& each : effects)
    {
        ok = ok && stream->writeInt32(each.first) &&
             archive.writeObject(each.second->getEffectDevice(), false);
        // Released even after a failed write, since the loop above took a reference on each of
        // them.
        each.second->getEffectDevice()->releaseRef();
    }
    return ok && archive.getError() == 0;
}

bool PMidiChannel::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !PMixerChannel::readBinary(archive)) return false;
    int32 version = 0;
    // A version above the one this code writes is refused, as nothing here knows its layout.
    if (!stream->readInt32(version) || version < 1 || version > kBinaryVersion) return false;
    int32 number = 0;
    for (UValue* each : {static_cast<UValue*>(&volume), static_cast<UValue*>(&pan), &mute, &monitor,
                         &recordEnable, static_cast<UValue*>(&trackFxInUse),
                         static_cast<UValue*>(&transformerMode), &bypassInsertsValue, &bypassSendsValue})
    {
        // A stream that ends early gives false at once; the values read up to then stay set.
        if (!stream->readInt32(number)) return false;
        each->setValue(number);
    }
    int32 count = 0;
    // The count may be lower than the number of inserts, and the remaining switches then keep
    // their values. A negative or higher one is refused before it could index past the array.
    if (!stream->readInt32(count) || count < 0 || count > kInsertCount) return false;
    for (int32 i = 0; i < count; ++i)
    {
        if (!stream->readInt32(number)) return false;
        insertOnValues[i].setValue(number);
    }
    if (!stream->readInt32(count) || count < 0 || count > kSendCount) return false;
    for (int32 i = 0; i < count; ++i)
    {
        int32 channel = -1;
        if (!stream->readInt32(number) || !stream->readInt32(channel)) return false;
        sendOnValues[i].setValue(number);
        sendChannelValues[i].setValue(channel);
    }
    // Before the effects are read, so that the switches already hold when the first one goes into
    // its slot.
    syncSwitches();
    if (!stream->readInt32(count) || count < 0 || count > kInsertCount + kSendCount) return false;
    for (int32 i = 0; i < count; ++i)
    {
        int32 slot = -1;
        if (!stream->readInt32(slot)) return false;
        CmObject* object = archive.readObject(nullptr, false);
        auto* effect = object ? dynamic_cast<IMidiSlotEffect*>(object) : nullptr;
        // The mark is taken off again: 102 is send index 2, while 3 is insert index 3.
        const bool isSend = slot >= kSendSlotMark;
        const int32 index = isSend ? slot - kSendSlotMark : slot;
        // An object that is no slot effect, or whose index lies outside its kind, is released and
        // reading goes on with the next. replaceSlot takes over the reference of one that fits.
        if (effect && index >= 0 && index < (isSend ? kSendCount : kInsertCount))
            replaceSlot(!isSend, index, effect);
        else if (object)
            object->releaseRef();
        if (archive.getError() != 0) return false;
    }
    return archive.getError() == 0;
}

PMidiChannel* PMidiChannel::readOutputChannelData(const void* bytes, uint32 size)
{
    if (!bytes || size == 0) return nullptr;
    FMemoryStream stream;
    stream.writeRaw(bytes, size);
    // Writing has left the position at the end of the data, and the archive has to read from its
    // start.
    stream.rewind();
    FNewArchive archive(&stream, false);
    CmObject* object = archive.readObject("PMidiChannel", false);
    if (!object) return nullptr;
    // The class is checked before the static_cast below, which checks nothing itself. An object
    // read with an archive error is given up as well.
    if (archive.getError() != 0 || !object->isA("PMidiChannel"))
    {
        object->releaseRef();
        return nullptr;
    }
    // The reference from readObject goes to the caller, who has to release the channel.
    return static_cast<PMidiChannel*>(object);
}
