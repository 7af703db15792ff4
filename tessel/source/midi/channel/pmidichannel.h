#pragma once
// PMidiChannel, the mixer channel of a MIDI track: its values (name, volume,
// pan, mute, monitor, record enable, meters, the slot switches and the
// controllers of its controller device), its ports, and the effects of its
// insert and send slots.
//
// Signal flow. What the track plays arrives at the input port (port 0 of the
// controller device) and goes to the head of the insert chain and to every
// send slot. The effects of a chain are connected through their ports: each
// one's output port 0 feeds the next insert's input, the last insert feeds the
// main output stage, each send its own send stage. Without effects the input
// goes straight to the main stage. Each stage leaves through its own output
// port ("Midi Out", "Send 1" ... "Send 4").
// What the owning track plays is timed in seconds (clock time, as its port
// puts it out): the effects, which count in ticks, get a copy in ticks;
// without effects the main stage gets it as it came.
//
// The slice protocol travels the same way: `locate` ("Locate" with the object
// "TTime"), `advance` ("Advance" with "PlaySlice", a pointer to the slice
// record) and `sliceReady` ("Slice Ready" with "Until", a pointer to the bound
// in ticks, a double) are handed to the head of each chain, and each effect hands them on
// to the devices behind its output port, so an effect processes a slice before
// the effects behind it. The messages are made once per channel and only their
// values change, so the player thread allocates nothing for them.
//
// Two clocks. Effects put out two kinds of events, both flagged 0x800: slice
// output, timed in ticks, which they send while the channel delivers their
// output for a slice (`deliverEffectOutput`, on the player thread), and wake-up
// output, timed in transport seconds, which they send from the transport's
// wake-up thread. The flag alone cannot tell them apart, but the output stage
// can: while a channel delivers effect output on a thread, whatever reaches
// that channel's stages on that thread came by the slice path, and its start
// and end are turned from ticks into transport seconds (0x800 kept). Anything
// else is in transport seconds already. The output port then makes clock time
// of transport seconds (`PEvent::convertToClockTime`) as for every sender.
// The stages leave through their ports' queue (`PMidiOutput::sendNonBlocking`),
// note-offs included, so that the outputs' sender thread puts everything out
// in the order it left and the player neither locks nor calls the devices
// behind the channel.
//
// Muting. A muted channel (its "Mute" value, or the track's mute flag) lets
// nothing out but the note-offs of notes it sent before: each stage counts the
// notes it let through, so no note hangs when the mute comes mid-note.
//
// Solo. The channel is coupled with its track, which the solo manager knows:
// a change of the "solo" switch is a solo request of the track, and the
// manager's answer (the solo it spread to the channel) is what the switch
// shows. The other tracks' mute flags silence them while the solo lasts.
//
// Offline rendering. While an offline renderer is active for the channel's
// track (or for all tracks), the stages hand their output to it instead of
// their ports.
//
// Automation. The automation track that automates the channel hands itself
// over as the channel's link; on the player thread the automation reader
// (PMidiChannelAutomation) plays its lanes before each slice. The switches'
// mirrors take a lane's value at once, so the chain plays it in that slice;
// the values the GUI shows follow in the automation track's idle pass, since
// a value is the GUI thread's to set.
//
// Volume and pan out. The channel's volume and pan go out of the main output
// stage's port as controllers 7 and 10 on the track's MIDI channel, past the
// inserts and the mute, as the patch does: a change of the value (the fader,
// the Inspector, the track's patch sending it again) at once, an "Off" value
// not at all. While a lane of one plays, each slice sends the value it holds
// at the slice's end, stamped with that time, when it is not what went out
// last (so a lane takes over again from an edit between two slices). A
// part's own controller at that time belongs to the next slice and leaves
// after it, so the part's is what stays. A locate sends what the lanes hold
// at the new place at once. The value shown again from played automation is
// not sent again.
//
// Threads. The GUI thread edits values and exchanges effects; the player thread
// runs the slice protocol; MIDI input (thru) arrives on the input thread; the
// transport's wake-ups on their own. The slot switches are mirrored into
// atomics the moment their values change, and the effect list is published as
// a whole: readers take the current list without a lock, and a replaced list
// (with the references it holds on its effects) is freed by a later change on
// the GUI thread once no reader is inside it, never on the player thread.

#include "base/values/ustringlistvalue.h"
#include "gui/layout/urowcolumn.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/channel/pmidichannelvalues.h"
#include "midi/imidieventreceiver.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "platform/threads/nonblocking.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

class FArchive;
class FViewNode;
class PMidiChannel;
class PMidiInput;
class PMidiOutput;
class TTime;

// What an input transformer answers for an event it wants dropped.
constexpr int32 kInputTransformerDrop = 2;

// The face of an input transformer (made by class name "InputTransformer").
class IMidiInputTransformer
{
public:
    // 2 drops the event; anything else lets it pass (maybe changed).
    virtual int32 transformInput(PMidiEvent* event) = 0;

protected:
    ~IMidiInputTransformer() = default;
};

// The transformer's answer for the event; 0 without a transformer, so that
// input passes unchanged.
int32 transformMidiInput(CmObject* transformer, PMidiEvent* event);

namespace MidiChannelDetail
{
// N integer values of one range.
template <std::size_t... I>
std::array<UIntValue, sizeof...(I)> makeIntValues(int32 minimum, int32 maximum, std::index_sequence<I...>)
{
    return {((void)I, UIntValue(minimum, maximum))...};
}
} // namespace MidiChannelDetail

// The device of a MIDI channel: it owns the channel's ports and the values of
// the 128 controllers (tags 10083 + controller number).
class PMidiChannelDevice : public PDevice
{
    CM_DECLARE_CLASS(PMidiChannelDevice, PDevice)

    static constexpr int32 kControllerTag = 10083;
    static constexpr int32 kControllerCount = 128;

    explicit PMidiChannelDevice(PMidiChannel* channel = nullptr);
    PMidiChannelDevice(const PMidiChannelDevice& other);

    const char8* getDeviceKind() override { return "MIDI"; }
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;

    PMidiChannel* getOwnerChannel() const { return channel; }
    UIntValue& getController(int32 number) { return controllers[number]; }

private:
    template <int32 N>
    static UValue* controllerAt(PDeviceNode* node)
    {
        return &static_cast<PMidiChannelDevice*>(node)->controllers[N];
    }
    template <int32... N>
    static const std::vector<PParamInfo>& makeTable(std::integer_sequence<int32, N...>);

    PMidiChannel* channel;
    std::array<UIntValue, kControllerCount> controllers =
        MidiChannelDetail::makeIntValues(0, 127, std::make_index_sequence<kControllerCount>());
};

class PMidiChannel : public PMixerChannel,
                     public IMidiEventReceiver,
                     public ISlotsViewInformer,
                     public IMidiAutomationHandler
{
    CM_DECLARE_CLASS(PMidiChannel, PMixerChannel)

    // Slots by index: insert 0 holds the built-in track effect.
    static constexpr int32 kInsertCount = 5;
    static constexpr int32 kSendCount = 4;

    // Tags.
    static constexpr int32 kVolumeTag = 1025;
    static constexpr int32 kPanTag = 1026;
    static constexpr int32 kMuteTag = 1027;
    static constexpr int32 kMonitorTag = 4001;
    static constexpr int32 kRecordEnableTag = 4002;
    static constexpr int32 kMeterTag = 4010;
    static constexpr int32 kMeterHoldTag = 4012;
    static constexpr int32 kTrackFxInUseTag = 10023;
    static constexpr int32 kSendOnTag = 10030;   // + send index
    static constexpr int32 kInsertOnTag = 10052; // + insert index
    // Our own: per send the MIDI channel its effects write (-1 unchanged), the
    // input-transformer mode and the two bypass switches.
    static constexpr int32 kSendChannelTag = 10070; // + send index
    static constexpr int32 kTransformerModeTag = 10075;
    static constexpr int32 kBypassInsertsTag = 10076;
    static constexpr int32 kBypassSendsTag = 10077;
    // 1 while the channel's settings window is open (the audio channel's tag).
    static constexpr int32 kEditSettingTag = 4040;
    static constexpr int32 kControllerTag = PMidiChannelDevice::kControllerTag;

    // "Off": a volume of -1, a pan of -64; what the values' hook turns into
    // defaults where nothing was stored.
    static constexpr int32 kVolumeUnset = -1;
    static constexpr int32 kPanUnset = -64;

    static constexpr const char8* kTrackFxClass = "TrackParaEffect";
    static constexpr const char8* kInputTransformerClass = "InputTransformer";

    // For the class registry (archives); owns no track.
    PMidiChannel();
    // The channel of a track (not held: the track owns the channel), with
    // Track FX in insert 0 once its class is registered.
    explicit PMidiChannel(IMidiChannelTrack* track);
    // The values and switches; no track, no effects.
    PMidiChannel(const PMidiChannel& other);
    ~PMidiChannel() override;

    // ----- Ports and devices -----
    // The controller device's input port 0.
    PPort* getInputPort() const;
    // The main output stage's port.
    PMidiOutput* getOutputPort() const;
    // The port of send `index`; null outside.
    PMidiOutput* getSendPort(int32 index) const;
    PMidiChannelDevice* getControllerDevice() const { return device; }
    // The device behind the output port's index-th connection; null when none.
    PDevice* getOutputDevice(int32 index);
    // Whether the output device chooses programs through its preset list; no
    // device definitions yet, so programs go as bank select and program change.
    bool hasDevicePresets() { return false; }

    // ----- Values -----
    UValue* findValue(const char8* name) { return findValueByPath(name); }
    UValue* getParameterByTag(int32 tag) override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    // The device node's value hook: a volume at -1 becomes 100, a pan at -64
    // becomes 0; other tags stay. Restoring applies it to a value its list
    // lacks; a stored -1 or -64 is "Off" and is kept.
    void applyValueDefault(int32 tag);
    PMidiVolumeValue& getVolumeValue() { return volume; }
    PMidiPanValue& getPanValue() { return pan; }
    // Follows volume or pan, whichever was touched last.
    PMidiPanVolumeValue& getPanVolumeValue() { return panVolume; }
    // Also "panVolume", "name" for the title and "editSetting", whose 1
    // opens the settings window (or brings it to the front) and whose 0
    // closes it; the window sets it as it opens and closes.
    UValue* findValueByPath(const char8* path) override;
    UValue& getEditSettingValue() { return editSetting; }
    void editorOpened(CmObject* window) override;
    void editorClosed() override;
    UValue& getMuteValue() { return mute; }
    UValue& getSoloValue() { return solo; }
    // Reacts to its own values (slot switches into the atomics).
    void update(CmObject* sender, int32 code) override;
    using PMixerChannel::update;

    // ----- Track -----
    // Registers with the track's object as a dependent; null detaches.
    void setOwnerTrack(IMidiChannelTrack* track);
    IMidiChannelTrack* getOwnerTrack() const { return track.load(); }
    // The track's thru check: every event passes.
    bool acceptsThru(PMidiEvent* /*event*/) const { return true; }
    static bool acceptsThru(PMidiChannel* channel, PMidiEvent* event)
    {
        return !channel || channel->acceptsThru(event);
    }

    // ----- Life -----
    // Rebuilds the chain's connections and the values that depend on what was
    // read (after restoring or reading the archived form).
    void update();
    bool activate();
    bool deactivate();
    bool isActive() const QUIVRA_NONBLOCKING { return active.load(std::memory_order_acquire); }
    // No instrument channel is linked to MIDI channels yet.
    void updateInstrumentLink() {}
    // Meters to 0.
    void clearRecordActivity();

    // ----- Slots -----
    // Takes over the caller's reference (null empties the slot); attaches,
    // and activates it when the channel is active. GUI thread.
    bool setInsert(int32 index, IMidiSlotEffect* effect);
    bool setSend(int32 index, IMidiSlotEffect* effect);
    // No reference added; null for an empty slot. Any thread while the caller
    // keeps the channel.
    IMidiSlotEffect* getInsert(int32 index) const;
    IMidiSlotEffect* getSend(int32 index) const;
    IMidiSlotEffect* getTrackParaEffect() const;

    void setInsertOn(int32 index, bool on);
    void setSendOn(int32 index, bool on);
    void setBypassInserts(bool on) { bypassInsertsValue.setValue(on ? 1 : 0), syncSwitches(); }
    void setBypassSends(bool on) { bypassSendsValue.setValue(on ? 1 : 0), syncSwitches(); }
    bool isInsertOn(int32 index) const QUIVRA_NONBLOCKING;
    bool isSendOn(int32 index) const QUIVRA_NONBLOCKING;
    bool areInsertsBypassed() const QUIVRA_NONBLOCKING
    {
        return bypassInserts.load(std::memory_order_acquire);
    }
    bool areSendsBypassed() const QUIVRA_NONBLOCKING { return bypassSends.load(std::memory_order_acquire); }
    // What inserts ask: the channel processes (it is active).
    bool isInsertActive() const QUIVRA_NONBLOCKING { return isActive(); }
    // The effect base's rule: insert 0 keeps running under bypass-all-inserts.
    bool isInsertBypassed(int32 index) const QUIVRA_NONBLOCKING;
    bool isSendBypassed(int32 index) const QUIVRA_NONBLOCKING;
    // -1 leaves events unchanged.
    int32 getSendChannel(int32 index) const QUIVRA_NONBLOCKING;
    void setSendChannel(int32 index, int32 channel);
    // What a send's effects do to a channel message they put out.
    void applySendChannel(int32 index, PMidiEvent& event) const QUIVRA_NONBLOCKING;
    bool isMuted() const QUIVRA_NONBLOCKING;
    // The manager's solo shows on the "solo" switch.
    bool soloStateChanged(bool on) override;

    // ----- Slice protocol (player thread) -----
    void locate(const TTime& time);
    void advance(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    void sliceReady(double until) QUIVRA_NONBLOCKING;
    // The automation reader moves to the time; with `flag` the chain locates.
    void chaseTo(const TTime& time, bool flag);
    // Automation, "Advance", then the slots' output up to the slice's bound.
    void playSlice(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    void deliverEffectOutput(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    // The same with a bound in ticks.
    void deliverEffectOutputPpq(double bound) QUIVRA_NONBLOCKING;
    void resetEffectOutput();

    // ----- Automation -----
    // The reader of the channel's automation lanes, installed by the start-up
    // of PMidiChannelAutomation; without one nothing is read. Its playSlice
    // moves to the slice's start first when the slice's chase flag is set.
    struct AutomationReader
    {
        void (*locate)(PMidiChannel& channel, const TTime& time, bool flag);
        void (*playSlice)(PMidiChannel& channel, const PMidiSliceRecord& slice);
    };
    static void setAutomationReader(const AutomationReader* reader);
    static const AutomationReader* getAutomationReader();
    void locateAutomation(const TTime& time, bool flag);
    // Nothing during an offline render whose play-automation option is off.
    void playSliceAutomation(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    // The node's link (GUI thread), also kept where the player thread reads it.
    void setAutomationLink(IDeviceAutomation* link) override;
    IDeviceAutomation* getAutomationPlayback() const QUIVRA_NONBLOCKING
    {
        return playback.load(std::memory_order_acquire);
    }
    // A lane's value, as the reader plays it. The switches (mute, insert and
    // send on, the two bypasses) take it at once, as the channel's value
    // would take it; volume, pan and the controllers keep it as their played
    // value. The values themselves follow the lanes in the automation track's
    // idle pass, on the GUI thread. False for a tag the channel does not play.
    bool automationValue(double time, int32 tag, double value) QUIVRA_NONBLOCKING override;
    // What the lane of volume, pan or a controller played last, normalised;
    // false while none played.
    bool getPlayedValue(int32 tag, float& normalized) const QUIVRA_NONBLOCKING;
    // The played value shown on volume, pan or a controller (the automation
    // track's idle pass): not sent out again.
    void setParameterNormalized(int32 tag, float normalized) override;

    // ----- Volume and pan out -----
    // The controller a volume or pan value sends: 7 or 10; -1 for other tags.
    static int32 mixControllerOf(int32 tag) QUIVRA_NONBLOCKING;
    // The controller value of the fader's volume (0-127) or pan (-63 to 64 to
    // 1-127, the centre 64); -1 for "Off".
    static int32 mixControllerValue(int32 tag, int32 value) QUIVRA_NONBLOCKING;
    // The same of a lane's normalised value: its bottom is 0, not "Off".
    static int32 playedControllerValue(int32 tag, float normalized) QUIVRA_NONBLOCKING;
    // Whether volume and pan go out as controllers; an instrument's MIDI
    // channel hides them (its instrument channel has its own).
    virtual bool sendsMixControllers() const QUIVRA_NONBLOCKING { return true; }
    // A change of volume or pan: its controller goes out now (see the top).
    bool acceptValueChange(UValue* value, double time) override;

    // ----- Input -----
    // "Midi In" of the track and the input port: on to the chains; the
    // effects' stage outputs too, from the player thread.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) QUIVRA_NONBLOCKING override;
    // The input-transformer modes: none runs on the input, the setup's
    // global transformer, the channel's own.
    enum TransformerMode : int32
    {
        kTransformerOff = 0,
        kTransformerGlobal = 1,
        kTransformerOwn = 2,
    };
    // Mode 1: the setup's global transformer; otherwise the channel's own,
    // made on first use. Null while the class is not registered. GUI thread.
    CmObject* getInputTransformer();
    // The channel's own whatever the mode, made on first use. GUI thread.
    CmObject* getOwnInputTransformer();
    int32 getInputTransformerMode() const { return transformerMode.getValue(); }
    // The transformer the input runs: null in mode 0. Never makes one: the
    // mode's change makes it on the GUI thread, and the channel's own lives
    // as long as the channel.
    CmObject* getLiveInputTransformer() const QUIVRA_NONBLOCKING;
    static CmObject* getGlobalInputTransformer();

    // ----- Storage -----
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // The binary form (the object archive's read of the channel).
    bool readArchive(FArchive& archive) { return readBinary(archive); }
    bool writeArchive(FArchive& archive) { return writeBinary(archive); }
    // The older form a track kept as "OutputChannelData": a binary object
    // archive holding one channel. New reference, null when unreadable.
    static PMidiChannel* readOutputChannelData(const void* bytes, uint32 size);

    // ----- Views -----
    // Through the view factory the application installs (kind 0 the
    // settings window, the track mixer's sections); null without one.
    CmObject* createView(int32 kind, int32 flags) override;
    using ViewFactory = CmObject* (*)(PMidiChannel& channel, int32 kind, int32 index);
    static void setViewFactory(ViewFactory factory);
    static ViewFactory getViewFactory();
    // "insertSlots" and "sendSlots" of a description built with the channel
    // as controller (createSlotsView over the element's rectangle); other
    // elements as the device node.
    UView* createSubView(FViewNode* node) override;

    // ----- Slot views (kind 0 inserts, 1 sends) -----
    static constexpr int32 kSlotsMargin = 6;
    static constexpr int32 kInsertSpacing = 0;
    static constexpr int32 kSendSpacing = 3;
    int32 getSlotCount(int32 kind) override;
    bool isSlotEmpty(int32 kind, int32 index) override;
    // A PMidiSlotView of the slot; null outside the slots.
    UView* createSlotView(int32 kind, int32 index) override;
    // A view over `frame` holding the USlotsView of the kind (margins 6 and
    // 6, spacing 0 for inserts and 3 for sends), which the slots view resizes
    // as slots fill and empty; null for another kind. The slots view holds a
    // reference to the channel, hears "Update Slot" with "Index" when a slot
    // of its kind changes, and undoes both when it goes.
    UView* createSlotsView(int32 kind, const Veltraxon::Rect& frame);
    // The slots views of a kind that hear "Update Slot" (not held).
    void addSlotsView(int32 kind, CmObject* view);
    void removeSlotsView(int32 kind, CmObject* view);
    int32 countSlotsViews(int32 kind) const;

    // A note-off, at once, for every note the stages let through and did not
    // end yet (a preview's stop, an unlinked output). Not on the player thread.
    void sendNoteOffs();

    // Events that reached a stage (tests and meters): the main stage is 0,
    // send i is i + 1.
    int32 getSoundingNotes(int32 stage) const;

private:
    struct Stage;
    // The published effect list; holds a reference on each effect.
    struct SlotList
    {
        std::array<IMidiSlotEffect*, kInsertCount> inserts{};
        std::array<IMidiSlotEffect*, kSendCount> sends{};
    };
    class StageReceiver;

    void setUp();
    void makePorts();
    void bindSwitches();
    void syncSwitches();
    // Publishes a new list (GUI thread) and frees what readers left.
    void publish(SlotList* list);
    void sweepRetired(bool wait);
    const SlotList* acquire() const QUIVRA_NONBLOCKING;
    void leave() const QUIVRA_NONBLOCKING;
    void rebuildChain();
    static void wire(PPort* out, PPort* to);
    void notifyChains(FMessage& message) QUIVRA_NONBLOCKING;
    int32 deliverToStage(int32 stage, PMidiEvent* event) QUIVRA_NONBLOCKING;
    static bool hasEffects(const SlotList& list) QUIVRA_NONBLOCKING;
    // Played by the owning track, timed in seconds.
    bool isOwnTrackTimed(const PMidiEvent& event) const QUIVRA_NONBLOCKING;
    int32 leaveStage(int32 stage, PMidiEvent* event) QUIVRA_NONBLOCKING;
    void replaceSlot(bool insert, int32 index, IMidiSlotEffect* effect);
    // The switch's request, to the handler of the coupling group the manager
    // knows (the track's); the switch then shows the outcome.
    void requestSolo(bool on);
    void showSolo(bool on);
    void setDefaults();
    // "editSetting" showing the window's state, heard by nobody as a request.
    void showEditSetting(bool open);
    void bindTrack(IMidiChannelTrack* newTrack);
    static void attachEffect(IMidiSlotEffect* effect, PMidiChannel* owner, int32 index, bool insert);
    void makeBuiltIns();

    template <int32 N>
    static UValue* insertOnAt(PDeviceNode* node)
    {
        return &static_cast<PMidiChannel*>(node)->insertOnValues[N];
    }
    template <int32 N>
    static UValue* sendOnAt(PDeviceNode* node)
    {
        return &static_cast<PMidiChannel*>(node)->sendOnValues[N];
    }
    template <int32 N>
    static UValue* sendChannelAt(PDeviceNode* node)
    {
        return &static_cast<PMidiChannel*>(node)->sendChannelValues[N];
    }
    static const std::vector<PParamInfo>& table();

    // Values.
    PMidiVolumeValue volume;
    PMidiPanValue pan;
    PMidiPanVolumeValue panVolume;
    UValue mute;
    UValue solo;
    bool showingSolo = false;
    UValue monitor;
    UValue recordEnable;
    UIntValue meter{0, 127};
    UIntValue meterHold{0, 127};
    UIntValue trackFxInUse{0, 1};
    std::array<UValue, kInsertCount> insertOnValues;
    std::array<UValue, kSendCount> sendOnValues;
    std::array<UIntValue, kSendCount> sendChannelValues =
        MidiChannelDetail::makeIntValues(-1, 15, std::make_index_sequence<kSendCount>());
    // "Off", "Global", "Local": the TransformerMode.
    static const char16* const* transformerModeTexts();
    UStringListValue transformerMode{transformerModeTexts()};
    UValue bypassInsertsValue;
    UValue bypassSendsValue;
    UValue editSetting;
    // Set while the window's own opening or closing shows on "editSetting".
    bool editSettingFromWindow = false;

    // Their mirror for the other threads.
    std::array<std::atomic<bool>, kInsertCount> insertOn{};
    std::array<std::atomic<bool>, kSendCount> sendOn{};
    std::array<std::atomic<int32>, kSendCount> sendChannel{};
    std::atomic<bool> bypassInserts{false};
    std::atomic<bool> bypassSends{false};
    std::atomic<bool> muted{false};
    std::atomic<int32> liveTransformerMode{kTransformerOff};
    std::atomic<bool> active{false};
    std::atomic<IMidiChannelTrack*> track{nullptr};
    std::atomic<IDeviceAutomation*> playback{nullptr};
    // A controller of volume or pan out of the main stage's port: at `time`
    // (transport seconds), or now below 0. While the track renders offline
    // only a `played` one goes, into the render that plays automation. Not
    // `played` (an edit) it allocates and may block; `played` (the player
    // thread) neither. False when nothing went.
    bool sendMixController(int32 tag, int32 value, double time, bool played) QUIVRA_NONBLOCKING;
    // What the lanes of volume and pan hold goes out at `time` (now below 0):
    // after a slice when it is not what the channel sent last (a lane that
    // changed, an edit between, an event the reserve could not give), after
    // a locate whatever was sent.
    void sendPlayedMix(double time, bool changedOnly) QUIVRA_NONBLOCKING;
    // Set while played automation is shown on the values (GUI thread).
    bool showingPlayback = false;
    // The controller values volume and pan sent last, -1 before the first;
    // a lane sends only a new one.
    std::array<std::atomic<int32>, 2> mixSent{};

    // Volume, pan, then the controllers; below 0 while none played.
    static constexpr int32 kPlayedCount = 2 + PMidiChannelDevice::kControllerCount;
    // The tag's place in `played`; -1 for others.
    static int32 playedIndex(int32 tag) QUIVRA_NONBLOCKING;
    std::array<std::atomic<float>, kPlayedCount> played;

    PMidiChannelDevice* device = nullptr;
    PMidiInput* input = nullptr;
    Stage* stages = nullptr; // main, then one per send
    // The channel's own input transformer; written on the GUI thread only.
    std::atomic<CmObject*> transformer{nullptr};

    std::atomic<SlotList*> slots{nullptr};
    mutable std::atomic<int32> readers{0};
    std::mutex slotLock; // writers only
    std::vector<SlotList*> retired;

    // Made once; only their values change (see the header's top).
    FMessage* locateMessage = nullptr;
    FMessage* advanceMessage = nullptr;
    FMessage* readyMessage = nullptr;
    PMidiSliceRecord currentSlice;
    double readyUntil = 0.0;
    TTime* locateTime = nullptr;
    std::array<std::vector<CmObject*>, 2> slotsViews;
};
