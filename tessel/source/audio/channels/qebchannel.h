#pragma once
// QEBChannel, the audio mixer channel: the object behind one strip of the
// mixer and the base of every audio-side channel kind.
//
// A kind's constructor runs the argument constructor (every value member set
// up, no components yet), sets `kind` and hands its configuration record to
// `create`, which builds the panner, the insert folder and its slots, the
// send, output and foldback folders, the EQ and last the processing unit,
// which joins the engine's root; then the channel resets itself softly. A
// channel the class registry makes (the default constructor) runs no
// `create` and has no components: every operation checks for them.
//
// The channel owns its components and its unit. It is never copied: a copy
// would own the same unit and folders twice, so `clone` answers null.
//
// Values are reached by tag through the parameter table (the first hand-out
// binds the value to the channel, so that its changes reach
// `parameterChanged`), by path text, and by the flat parameter identifiers
// of automation and remote descriptions (`mapParameterId`).
//
// The unit's class lives beside this one but is installed as a factory at
// start-up (`setUnitFactory`), so that tests can make channels without a
// unit. Without one a channel has no unit.

#include "audio/channels/aslot.h"
#include "audio/channels/ichannel.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebctrleq.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/graphics/ucolor.h"
#include "model/devices/channels/pmixerchannel.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <string>

class ASpeakerArrangement;
class AudioStream;
class CmContainer;
class FMessage;
class FStream;
class QebOpDroskBus;
class QebDroskBusPin;
class QebCtrlPanner;
class QebDirectMonitoringGainNode;
class QebDirectMonitoringRoot;
class QebProcessChannel;
class QebOpFreezePlayer;
class QebOpBus;
class QebOpEffect;
namespace Veltraxon
{
class FStreamer;
namespace Drosk
{
class IPort;
} // namespace Drosk
} // namespace Veltraxon
class QebOpEQ;
class QebOperator;
class QebProcessDroskOutputs;
class QebProcessRecorder;
class QebProcessUnit;
class QEBChannel;

// What a channel of one kind is made of; each kind's constructor hands one
// to `create`.
struct QebChannelConfig
{
    int32 insertCount = 0;
    int32 sendCount = 0;
    // The insert folder's pre/post separation: inserts before it run pre-fader.
    int32 separationPosition = 0;
    int32 outputCount = 0;
    int32 foldbackCount = 0;
    // The EQ's place in the processing chain.
    int32 eqPosition = 2;
    bool hasEQ = false;
    // The unit gets the pre- and post-fader listen patch points.
    bool listenPoint = false;
    // The unit gets a recorder patch point in front of its last operator.
    bool recorderPoint = false;
    // A control channel's unit instead of a plain channel unit.
    bool controlChannel = false;

    // The table of kinds.
    static QebChannelConfig audio();
    static QebChannelConfig group();
    static QebChannelConfig effectReturn();
    static QebChannelConfig synth();
    static QebChannelConfig input();
    static QebChannelConfig output();
    static QebChannelConfig exportChannel();
};
// The record as the engine's unit factory takes it.
struct QebChannelDescription : QebChannelConfig
{
    QebChannelDescription() = default;
    QebChannelDescription(const QebChannelConfig& config) : QebChannelConfig(config) {}
};

// The channel's automation as its unit sees it: whether there is any to
// play, and playing it for a block's time range. Records what it was asked.
class QebChannelAutomation
{
public:
    explicit QebChannelAutomation(QEBChannel* owner = nullptr) : owner(owner) {}
    QebChannelAutomation(const QebChannelAutomation&) = delete;
    QebChannelAutomation& operator=(const QebChannelAutomation&) = delete;

    bool isActive() const QUIVRA_NONBLOCKING { return active.load(std::memory_order_relaxed); }
    // Also tells the owner's unit whether its blocks play automation now.
    void setActive(bool state);
    // Seconds.
    void process(double t0, double t1) QUIVRA_NONBLOCKING;

    int64 getPassCount() const { return passes.load(std::memory_order_relaxed); }
    double getLastStart() const { return lastStart.load(std::memory_order_relaxed); }
    double getLastEnd() const { return lastEnd.load(std::memory_order_relaxed); }

private:
    QEBChannel* owner;
    std::atomic<bool> active{false};
    std::atomic<int64> passes{0};
    std::atomic<double> lastStart{0.0};
    std::atomic<double> lastEnd{0.0};
};

// A per-channel queue of meter readings waiting for the time they may show.
struct QebChannelMeterQueue
{
    static constexpr int32 kCapacity = 16;
    struct Reading
    {
        double time = 0.0;
        float level = 0.0f;
    };
    Reading readings[kCapacity];
    int32 count = 0;
    float lastLevel = 0.0f;
};

class QEBChannel : public PMixerChannel, public Veltraxon::Qeb::IChannel, public Veltraxon::IConnector
{
    CM_DECLARE_CLASS_IDENTITY(QEBChannel, PMixerChannel)
    FClass* classInfo() const override { return &QEBChannel::classRecord; }
    static FClass classRecord;
    // Two channels would own one unit and one set of folders.
    CmObject* clone() const override { return nullptr; }

public:
    // Bus sides.
    static constexpr int32 kInputSide = 7;
    static constexpr int32 kOutputSide = 8;

    // Kinds this class tests and stores but no class here creates.
    enum MoreKinds : int32
    {
        kTalkback = 9,
        kReturn = 10,
        kStudio = 12,
        kControlRoom = 14,
        kPhones = 15,
        kSpeaker = 16,
    };

    enum Tag : int32
    {
        kNameTag = 1024,
        kVolumeTag = 1025,
        kMuteTag = 1027,
        kSoloTag = 1028,
        kSelectedTag = 4000,
        kMonitorTag = 4001,
        kRecordEnableTag = 4002,
        kStreamCountTag = 4003,
        kAllMeterTag = 4009,
        kAllMeterMaxTag = 4010,
        kClipTag = 4011,
        kPeakTag = 4012,
        kWriteEnableTag = 4013,
        kReadEnableTag = 4014,
        kMeterTag = 4019,
        kBypassAllTag = 4039,
        kEditSettingTag = 4040,
        kRemotedTag = 4047,
        kEditInsertTag = 4096,
        kEditSendTag = 4097,
        kEditEQTag = 4098,
        kInputGainTag = 4099,
        kInputPhaseTag = 4100,
        kInputBusTag = 4101,
        kOutputBusTag = 4102,
        kVuSelectTag = 4103,
        kVuRangeTag = 4104,
        kAutomationMeterTag = 4105,
        kIOChangedTag = 4106,
        kInsertsViewSelectTag = 4107,
        kSendsViewSelectTag = 4108,
        kLinkedPannerTag = 4109,
        kListenTag = 4111,
        kListenPosTag = 4112,
        kFreezeTag = 4113,
        kVuCountTag = 4114,
        kResetTag = 4115,
        kClickTag = 4116,
        kClickVolumeTag = 4117,
        kClickPanTag = 4118,
        kSoloDefeatTag = 8203,
        // The stand-in's name of the listen-position tag; 4104 is the meter
        // range in the parameter table.
        kListenPositionTag = kVuRangeTag,
    };
    static constexpr int32 kParameterCount = 39;

    // Makes the unit of a channel (adding it to the root and placing its EQ
    // is the factory's part); the channel holds the reference returned.
    using UnitFactory = QebProcessUnit* (*)(QEBChannel& channel, const QebChannelDescription& description);
    static void setUnitFactory(UnitFactory factory);
    static UnitFactory getUnitFactory();

    // The class registry's and the older reader's channel: values only.
    QEBChannel();
    // The argument constructor every kind runs before `create`.
    QEBChannel(const char8* identifier, const char16* name, FNode* parent, int32 mixerOrder);
    QEBChannel(const QEBChannel&) = delete;
    QEBChannel& operator=(const QEBChannel&) = delete;
    // Detaches the editors, releases the unit first (while its slots still
    // exist), then the folders, the EQ and the panner, and leaves the buses,
    // the mixer group and the direct monitoring, all inside one suspension.
    ~QEBChannel() override;

    // Answers IChannel and IConnector; the rest as a mixer channel.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The tag text plug-in-side and driver-side code gives a bus channel.
    void setTagText(const char16* text) { tag = text ? text : u""; }
    const char16* getTagText() const { return tag.c_str(); }

    int32 getKind() const { return kind; }
    int32 getChannelKind() const override { return kind; }
    bool hasProcessUnit() const override { return processChannel != nullptr; }
    // "Audio", "Group", "Synth", "Instrument", "Inter-App", "FX", "Input",
    // "Output"; "Export" for the export channel; "" for others.
    static const char16* displayNameOfKind(int32 kind);
    virtual const char16* getDisplayName() const { return displayNameOfKind(kind); }
    // The property name that tests a kind ("disk", "submixer", ...); null for
    // kinds without one.
    static const char8* propertyOfKind(int32 kind);

    CmObject* getMixerDevice() const { return mixerDevice; }

    // ----- Virtual operations added here, in slot order -----
    virtual void setInputBus(QebOpBus* bus);
    virtual void setOutputBus(QebOpBus* bus);
    virtual void setListenBus(QebOpBus* bus);
    virtual void setRecorderBus(QebOpBus* bus);
    virtual void refreshRecorder();
    virtual void setSpeakerArrangement(const ASpeakerArrangement& arrangement);
    virtual void create(const QebChannelConfig& config);
    // The record/monitor state hook of the audio kinds; 0 here.
    virtual int32 setMonitorState(int32 /*state*/) { return 0; }
    virtual bool isAutomationActive();
    virtual void processAutomation(double fromTime, double toTime);
    virtual bool setMute(bool state);
    virtual bool setSolo(bool state);
    // What the solo manager tells the channel: shown on the mute and solo
    // switches without asking the manager again.
    bool muteStateChanged(bool mute) override;
    bool soloStateChanged(bool solo) override;
    virtual int32 retainChannel() { return retain(); }
    virtual int32 releaseChannel() { return releaseRef(); }
    // The unit of the recorder bus the channel records into; null for none.
    virtual QebProcessRecorder* getRecorderUnit() const { return recorderUnit; }
    // The input and output buses (one reference each; null for none).
    virtual QebOpBus* getInputBus() const { return inputBus; }
    virtual QebOpBus* getOutputBus() const { return outputBus; }
    // By side: kInputSide or kOutputSide; null otherwise.
    virtual QebOpBus* getBus(int32 side) const;
    // The input bus's arrangement, or a shared empty one without a bus.
    virtual const ASpeakerArrangement* getArrangement() const;
    virtual const ASpeakerArrangement* getOutputArrangement() const;
    // Kind 1: the input channel whose own bus is this channel's input bus.
    virtual QEBChannel* findSourceInputChannel() const;
    virtual void constrainDelayCompensation(bool on, int32 limit);
    virtual void releaseFreezeCache();
    virtual void releaseDirectMonitoring();
    virtual void createDirectMonitoring();
    virtual void collectDirectMonitoring(CmObject* root, CmContainer* list);
    virtual void refreshDirectMonitoring();
    virtual void makeSpeakerNames();
    // Group and effect-return channels provide their own input bus.
    virtual QebOpBus* createOwnInputBus() { return nullptr; }
    virtual QebCtrlPanner* createPanner();
    virtual bool acceptsOutput(QebOperator* op);
    // The controller-handler queries; their meaning for the caller is open.
    virtual int32 getControllerQuery1() const { return 3; }
    virtual int32 getControllerQuery2() const { return 3; }
    virtual int32 getControllerQuery3() const { return 0; }
    // IChannel: the bus record gets the channel's speakers and bus id.
    virtual tresult getBusInfo(Veltraxon::FUnknown* descriptor);
    // IConnector.
    tresult connect(Veltraxon::FUnknown* other) override;
    bool isConnected(Veltraxon::FUnknown* other) override;

    // ----- Overrides of the bases -----
    int32 countParameters() override { return kParameterCount; }
    int32 getParameterTag(int32 index) override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    UValue* getParameterByTag(int32 tag) override;
    // The value of a tag, bound to the channel; a QEBBusValue for 4101 and
    // 4102; null for unknown tags.
    virtual UValue* getValueByTag(int32 tag);
    UValue* findValueByPath(const char8* path) override;
    double plainToNormalized(int32 tag, double value) override;
    double normalizedToPlain(int32 tag, double value) override;
    bool hasProperty(const char8* property) override;
    // The flat identifiers of automation and remote descriptions: the owner
    // (this channel, the panner, the EQ, a send slot or an insert's plug-in)
    // and its tag. -1 when nothing claims it, -2 with false for identifiers
    // that are not automatable.
    virtual bool mapParameterId(int32 id, int32* ownerTag, CmObject** owner);
    virtual bool findParameterOwner(int32 tag, int32* ownerTag, CmObject** owner);
    void setMixerOrder(int32 order) override;
    void editorClosed() override;
    void editorOpened(CmObject* window) override;
    // "editSetting" switched on: the settings window shows the channel and
    // comes to the front; without one the switch goes back off.
    void openSettingsWindow(bool reuseOpen);
    IController* findObject(const char8* path) override;
    // The sub-controllers of the channel's templates: the slot folders
    // "inserts", "sends", "outputs" and "foldbacks".
    CmObject* queryValue(const char8* name) override;
    // A new list (the caller's): 1 the pages of the extended strip (13
    // entries, empty where the channel lacks the component), 0 the strip
    // widths; null for any other list.
    UValue* createChoiceList(int32 which) override;

    // ----- Views -----
    // The strip ids a mixer window asks for.
    static constexpr int32 kEQWindowView = 1006;
    static constexpr int32 kExtendedPagesFirst = 4225;
    static constexpr int32 kNarrowPagesFirst = 4480;
    // Kind 0 is the settings window (the node's factory); every other kind
    // is a strip of the table in createStripView.
    CmObject* createView(int32 kind, int32 flags) override;
    // A new view (the caller's) or null: a channel strip object for the
    // strip ids, else the skin's template for the id, built for the channel.
    CmObject* createStripView(int32 id);
    // The elements the channel makes itself: the EQ's and panner's displays,
    // "ChannelPannerView", then the folders' and the panner's own elements.
    UView* createSubView(FViewNode* node) override;
    // "QEB FX Channel Settings - " and so on by kind, then the name.
    Veltraxon::String editorTitle() const override;
    // The window of the EQ strip: opened once, later brought to the front.
    void openEQWindow();
    CmObject* getEQWindow() const { return eqWindow; }
    // The settings window's, the EQ window's, the folders' and the panner's
    // titles after the name changed.
    void updateWindowTitles();
    // The translated name of `of` (the channel's own kind when 0).
    void kindName(Veltraxon::String& out, int32 of = 0) const;
    // The colour of the channel's kind, which the routing view fills the
    // channel's column with.
    UColor kindColor() const;

    // ----- Presets and reset -----
    // Back to the defaults; `hard` also routes to the default buses.
    void resetChannel(bool hard);
    // No component that exists is active.
    bool isDefault() const;
    // Gives a folder's preset value its preset list.
    void attachPresetList(ASlotFolder* folder, const char16* title, const char8* storageKey,
                          const char8* templateKey);
    // Bypasses every insert while the audio device needs it and brings back
    // exactly those that were bypassed before.
    void suspendInserts(bool on);
    uint32 getBypassMask() const { return bypassMask; }

    // ----- Components -----
    // Folders; null when the kind has none of that kind.
    ASlotFolder* getInserts() const { return insertFolder; }
    ASlotFolder* getSends() const { return sendFolder; }
    ASlotFolder* getOutputs() const { return outputFolder; }
    ASlotFolder* getFoldbacks() const { return foldbackFolder; }
    // Null for kinds without an EQ.
    QebCtrlEQ* getEQ() const { return eq; }
    QebOpEQ* getEQOperator() const;
    QebCtrlPanner* getPanner() const { return panner; }
    QebOpEffect* getPannerOperator() const;
    QebChannelAutomation& getAutomation() { return automation; }
    const QebChannelConfig& getConfig() const { return config; }
    // The process unit; null without a unit factory or before `create`.
    QebProcessUnit* getUnit() const { return processChannel; }

    // ----- Values -----
    QEBVolumeValue& getVolume() { return volume; }
    QEBInputGainValue& getInputGain() { return inputGain; }
    UValue& getInputPhase() { return inputPhase; }
    QEBBusValue& getInputBusValue() { return inputBusValue; }
    QEBBusValue& getOutputBusValue() { return outputBusValue; }
    UValue& getSoloValue() { return solo; }
    UValue& getMuteValue() { return mute; }
    UValue& getSoloDefeatValue() { return soloDefeat; }
    UIntValue& getMonitorValue() { return monitor; }
    UValue& getListenValue() { return listen; }
    UValue& getListenPosValue() { return listenPos; }
    UValue& getClickValue() { return click; }
    QEBVolumeValue& getClickVolume() { return clickVolume; }
    QEBPanValue& getClickPan() { return clickPan; }
    UValue& getLinkedPanner() { return linkedPanner; }
    UValue& getEditInsert() { return editInsert; }
    UValue& getEditSend() { return editSend; }
    UValue& getEditEQ() { return editEQ; }
    UIntValue& getVuSelect() { return vuSelect; }
    UIntValue& getVuRange() { return vuRange; }
    UIntValue& getStreamCount() { return streamCount; }
    UStringListValue& getInsertsViewSelect() { return insertsViewSelect; }
    UStringListValue& getSendsViewSelect() { return sendsViewSelect; }
    QebChannelMeterValue& getMeter() { return meter; }
    QebMeterFloatValue& getPeak() { return peak; }
    UValue& getClip() { return clip; }
    QebMeterFloatValue& getAllMeter() { return allMeter; }
    QebMeterFloatValue& getAllMeterMax() { return allMeterMax; }
    // The input's per-speaker levels (an audio channel ties them to its
    // input channel's meters).
    QebChannelMeterValue& getInputMeter() { return inputMeter; }
    // The six meter proxies ("meter", "vuCount", "allMeter", "allMeterMax",
    // "peak", "clip"): with an input channel they show the input, through
    // `inputMeter` and that channel's summary values; null points them back
    // to the channel's own values.
    void pointMetersAtInput(QEBChannel* input);
    UValueProxy& getMeterProxy() { return meterProxy; }
    UValueProxy& getVuCountProxy() { return vuCountProxy; }
    UValueProxy& getAllMeterProxy() { return allMeterProxy; }
    UValueProxy& getAllMeterMaxProxy() { return allMeterMaxProxy; }
    UValueProxy& getPeakProxy() { return peakProxy; }
    UValueProxy& getClipProxy() { return clipProxy; }
    // Made by the first "speakerName" lookup or `makeSpeakerNames`.
    UStringValue* getSpeakerNames() const { return speakerNames; }

    // ----- Calls of the mixer device, recorded -----
    // Back to the defaults (`resetToDefaults`). `all`: resetting all or the
    // selected channels rather than one.
    virtual void reset(bool all);
    virtual void updateAfterRestore();
    virtual void constrainDelay(bool on, int64 samples);
    virtual void setMutePreSend(bool state);
    virtual void resetMeters();
    virtual void updateMeters(bool hold);
    virtual void setMeterFallback(float rate);
    // After a project's devices are restored: the channel connects its
    // routing again.
    virtual void rebuildConnections();
    // Before the mixer lets go of it: the channel drops its connections.
    virtual void dropConnections();
    // Peaks and clip back to 0 (each when asked).
    void resetMeters(bool peaks, bool clips);

    // The stand-in's names of the bus holding, without the routing around it.
    void attachInputBus(QebOpBus* bus);
    void attachOutputBus(QebOpBus* bus);

    // Passes over one stored entry of the older binary mixer's bus channels
    // (a channel's binary form: its name as a sized string, the version word
    // and the size-prefixed block), telling its name when `name` is given.
    // False on a short entry or a negative size.
    static bool readStoredEntry(Veltraxon::FStreamer& stream, Veltraxon::String* name);

    // ----- Stored state -----
    // What a user would lose: the name, the tag text, the values by tag (not
    // the selection) and the buses on both sides with their arrangements;
    // for a driver bus also its connections. Restoring suspends the root
    // while the buses change; false when a stored bus does not restore.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Another channel's stored state taken over as settings (paste, a mixer
    // settings file): as restoreAttributes, but the channel's own buses keep
    // their identifiers, arrangements and connections, which belong to the
    // bus configuration; taken over, two buses would share one identifier.
    // Without `withIdentity` (paste) only the values come over: the channel
    // keeps its name, tag text and routing, or every channel pasted into
    // would be named and routed as the one copied.
    virtual bool restoreSettings(FAttributes& attributes, bool withIdentity = true);
    // The values back at their defaults; name, buses and routing stay.
    void resetToDefaults() override;

    struct Calls
    {
        int32 resets = 0;
        bool lastResetAll = false;
        int32 updates = 0;
        int32 delayConstraints = 0;
        bool delayConstraintOn = false;
        int64 delayConstraintSamples = 0;
        int32 mutePreSendCalls = 0;
        bool mutePreSend = false;
        int32 meterResets = 0;
        int32 meterUpdates = 0;
        bool lastMeterHold = false;
        float meterFallback = 0.0f;
        int32 defaultResets = 0;
        int32 connectionRebuilds = 0;
        int32 connectionDrops = 0;
    };
    const Calls& getCalls() const { return calls; }

protected:
    // A kind's constructor: the argument constructor, the kind, then
    // `create` with the configuration.
    QEBChannel(int32 kind, const char16* name, CmObject* mixerDevice, const QebChannelConfig& config);
    // The same without `create`: a kind that builds its own components, or
    // asks its own `createPanner`, calls `create` from its body.
    QEBChannel(int32 kind, const char16* name, CmObject* mixerDevice);

    // Hands the gains and switches to the unit (after a reset, restore or
    // state update).
    void handValuesToUnit();

    // Set by each kind before `create`.
    int32 kind = 0;
    // The mixer device the kind was made for; not held.
    CmObject* mixerDevice = nullptr;
    // The unit whose bus is the channel's recorder bus; owned.
    QebProcessRecorder* recorderUnit = nullptr;
    // While the solo manager's answer is shown on the switches.
    bool showingSoloState = false;
    // Shows the manager's answer with `show` (setMute or setSolo), which then
    // does not ask the manager again.
    bool showSoloManagerState(bool (QEBChannel::*show)(bool), bool state);

private:
    static ASlotFolder* makeFolder(const char8* name, int32 count, bool sendSlots);
    // Member set-up shared by both constructors.
    void setUpValues(bool withOwners);
    // The destructor's steps with the engine suspended.
    void takeApart();
    // The insert plug-in behind a flat identifier, or null.
    PDevice* insertPlugin(int32 slotIndex) const;
    bool mapOwnId(int32 id, int32* ownerTag, CmObject** owner);
    // The meter channel behind the text after "meter" or "meterMax".
    UValue* meterChannelValue(const char8* rest, bool maxima);
    // How much of a stored state a restore takes over, each taking less.
    enum class RestoreScope
    {
        kWhole,    // the channel's own stored state: its buses too
        kSettings, // another channel's: name, tag, values and routing
        kValues    // a paste: the values only
    };
    bool restoreState(FAttributes& attributes, RestoreScope scope);

    static const PParamInfo parameterTable[kParameterCount + 1];

    // The fields, in the order the channel model gives them.
    QEBInputGainValue inputGain;
    UValue inputPhase;
    UIntValue streamCount{0, 1};
    UValue resetSwitch;
    UValue bypassAll;
    UValue ioChanged;
    UValue editSetting;
    // Set while the window notices move the switch: the channel hears its
    // own change as an edit, which must not open or close a window again.
    uint8 editSettingFromWindow = 0;
    UValue editInsert;
    UValue editSend;
    UValue editEQ;
    UStringListValue insertsViewSelect;
    UStringListValue sendsViewSelect;
    UIntValue automationMeter{0, 1};
    UValue recordEnable;
    UIntValue monitor{0, 1};
    UValue mute;
    UValue solo;
    UValue soloDefeat;
    QEBVolumeValue volume;
    QEBBusValue outputBusValue;
    QEBBusValue inputBusValue;
    UValue linkedPanner;
    UValue frozen;
    double lastMeterTime = 0.0;
    double peakHoldUntil = 0.0;
    float meterFallRate = 2.0f;
    QebMeterFloatValue peak;
    UValue clip;
    // The meter position: none, input, post-fader, output (the unit's meter
    // sources); a mixer device gives its own range at every reset.
    UIntValue vuSelect{0, 3};
    UIntValue vuRange{0, 1};
    UIntValue vuCount{0, 1};
    QebChannelMeterValue meter;
    QebChannelMeterValue inputMeter;
    QebMeterFloatValue allMeter;
    QebMeterFloatValue allMeterMax;
    UValueProxy meterProxy;
    UValueProxy allMeterProxy;
    UValueProxy allMeterMaxProxy;
    UValueProxy peakProxy;
    UValueProxy clipProxy;
    UValueProxy vuCountProxy;
    int32 meterQueueCount = 0;
    QebChannelMeterQueue* meterQueues = nullptr;
    UValue listen;
    UValue listenPos;
    UValue click;
    QEBVolumeValue clickVolume;
    QEBPanValue clickPan;
    CmObject* eqWindow = nullptr;
    QebDirectMonitoringGainNode* directMonitorInput = nullptr;
    QebDirectMonitoringGainNode* directMonitorOutput = nullptr;
    QebProcessUnit* processChannel = nullptr;
    QebOpBus* inputBus = nullptr;
    QebOpBus* outputBus = nullptr;
    QebOpBus* ownInputBus = nullptr;
    ASlotFolder* insertFolder = nullptr;
    ASlotFolder* sendFolder = nullptr;
    ASlotFolder* outputFolder = nullptr;
    ASlotFolder* foldbackFolder = nullptr;
    QebCtrlPanner* panner = nullptr;
    QebCtrlEQ* eq = nullptr;
    QebOpFreezePlayer* freezePlayer = nullptr;
    UStringValue* speakerNames = nullptr;
    int32 legacyInputBusId = 0;
    int32 legacyOutputBusId = 0;
    int32 legacySendBusIds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32 bypassMask = 0;
    bool legacyLoaded = false;
    std::u16string tag;

    // Not of the model: the automation the unit runs, the configuration
    // `create` was given, and the mixer device's recorded calls.
    QebChannelAutomation automation{this};
    QebChannelConfig config;
    Calls calls;
    bool created = false;

    // Routing and hook-up
public:
    // The unit when it is a channel unit, else null.
    QebProcessChannel* getProcessChannel() const;
    bool acceptsInput(QebOperator* op) const;
    // Handed on by the mixer device: mute the pre-fader sends of a muted
    // channel too; the mixer-wide pan law for the panner and the folders.
    void setMutePreSends(bool state);
    void setPanSetting(int32 value);
    // Hands input factor, fader gain, mute, listen and click to the unit and
    // the direct-monitoring nodes. With `stateUpdate` the mute flag also
    // follows the solo state.
    void handGainsToUnit(bool stateUpdate);
    // The input gain with its phase, and the fader, as linear factors.
    float inputFactor() const;
    float faderGain() const;
    // Not muted, and not silenced by another channel's solo.
    bool isAudible() const;
    // The automation the blocks play, published for the audio thread.
    void setAutomationLink(IDeviceAutomation* link) override;
    // The channel's own lanes or its EQ's.
    bool hasAutomationPlayback() const QUIVRA_NONBLOCKING
    {
        return playback.load(std::memory_order_acquire) != nullptr || (eq && eq->hasAutomationPlayback());
    }
    // Every change of the automation switch, the channel's link or its EQ's
    // link ends here: the unit keeps one flag of its own for the blocks, so
    // that a block need not reach through the channel into its EQ.
    void automationPlaybackChanged();
    // A block's span of the automation, played into `unit`'s gains and
    // switches: mute and fader directly, the panner link as a flag.
    void playAutomation(QebProcessChannel& unit, double fromTime, double toTime) QUIVRA_NONBLOCKING;
    // The panner group's link flag as the automation last set it.
    bool getAutomatedPannerLink() const { return automatedPannerLink.load(std::memory_order_relaxed); }
    // The nodes registered with `root` (not held) as well.
    void createDirectMonitoring(QebDirectMonitoringRoot* root);
    // The driver port behind a driver bus pin's first device port, with one
    // reference, when it can route to the hardware by itself; null otherwise.
    static Veltraxon::Drosk::IPort* monitorablePortOf(QebDroskBusPin* pin);
    QebDirectMonitoringGainNode* getDirectMonitorInput() const { return directMonitorInput; }
    QebDirectMonitoringGainNode* getDirectMonitorOutput() const { return directMonitorOutput; }

protected:
    // Where the unit reads the input bus; the audio-track channel's track
    // reads it as its monitor source instead.
    virtual void handInputBus(QebOpBus* bus);

private:
    // A restored input bus becomes the input bus; one the unit already read
    // is read again, so the chain takes over the speakers it came back with.
    void takeRestoredInputBus(QebOpBus* bus);
    void updateStreamCount();
    void handClickToUnit();
    void linkSoloPartners(QebOpBus* bus, bool link);
    void mirrorDirectMonitoring(bool muted);

    std::atomic<IDeviceAutomation*> playback{nullptr};
    std::atomic<bool> automatedPannerLink{false};
    QebDirectMonitoringRoot* directMonitorRoot = nullptr;

    // Metering
public:
    // The meter channels follow the speakers of the unit's meter point.
    void updateMeterCount();
    // The idle update: takes the unit's peaks, lets the display fall and
    // queues each reading until the output latency has passed.
    void updateMeterQueues(bool holdMaxima);
    UIntValue& getVuCount() { return vuCount; }
    float getMeterFallRate() const { return meterFallRate; }

private:
    int32 meterChannelCount() const;
    void showMeters(double now, bool holdMaxima);

    // Storage
public:
    // Restore modes: a project or undo (full), a restore while the engine
    // runs (the reader suspends it), one that keeps the routing rules like a
    // full one, and a preset's.
    enum RestoreMode : int32
    {
        kRestoreFull = 0,
        kRestoreRunning = 1,
        kRestoreKeepRouting = 2,
        kRestorePreset = 3,
    };
    bool readSettings(FAttributes& attributes, int32 mode) override;
    // The binary forms of earlier program versions, read only; two
    // generations told apart by the version word. False on a short read or
    // an archive error. (The one-argument form stays the device node's own,
    // which the mixer settings file writes and reads.)
    using PMixerChannel::readBinary;
    bool readBinary(FArchive& archive, int32 mode);
    // A track's state block: the marker word, then the binary form.
    bool readState(FArchive& archive, int32 mode) override;
    // The input bus's arrangement of a second-generation binary form, read
    // without a channel; false for the first generation.
    static bool peekInputArrangement(FArchive& archive, ASpeakerArrangement& arrangement);
    bool isLegacyLoaded() const { return legacyLoaded; }
    int32 getLegacyInputBusId() const { return legacyInputBusId; }
    int32 getLegacyOutputBusId() const { return legacyOutputBusId; }
    int32 getLegacySendBusId(int32 index) const
    {
        return index >= 0 && index < 8 ? legacySendBusIds[index] : -1;
    }
    // The mixer group the stored state named, until the mixer assigns it.
    const Veltraxon::String& getStoredGroupName() const { return restoredGroupName; }

private:
    void restoreName(FAttributes& attributes);
    bool readFirstGeneration(FArchive& archive, int32 mode, int32 version);
    bool readFirstGenerationSends(FStream& stream);
    bool readFirstGenerationInserts(FStream& stream);
    void applySoloFlags(int32 soloOn, int32 flags);
    static bool dropObject(FArchive& archive, const char8* className);
    void takeRecordFolder(CmObject* path);
    void checkSendFeedback();
    Veltraxon::String restoredGroupName;
    // Set while the mixer's settings and paste restore: the stored buses
    // belong to the bus configuration.
    bool keepOwnBuses = false;

    // Freeze
public:
    // The request the application fills in with "Path" (the folder the
    // "Freeze" folder lies in), "Start", "End" and "MaxEnd".
    static constexpr const char8* kFreezeParamsMessage = "GetFreezeParams";
    // The tail the freeze message asks for when it names none.
    static constexpr double kDefaultFreezeTail = 5.0;

    // True while a freeze player exists.
    bool isFrozen() const { return freezePlayer != nullptr; }
    QebOpFreezePlayer* getFreezePlayer() const { return freezePlayer; }
    // On: asks the application for the folder and the range, renders the
    // range and the tail (until ten seconds of silence, at most to the
    // project's end and, for a `maxTail` not negative, its whole seconds)
    // and plays the file instead of the live chain; true when frozen. Off:
    // unfreezes a frozen channel, deleting its file; false.
    bool freeze(bool on, double maxTail);
    // The unit takes the freeze player (or none), the inserts the freeze
    // covers are locked (or unlocked), and the controls follow.
    void activateFreeze(bool on, bool releaseInstance, bool keepOnState);
    // The device node's freeze switch: acts only when `on` matches whether a
    // freeze player exists; disables what would change the frozen signal.
    void setFreezeLock(bool on) override;
    void setFrozen(bool on) { setFreezeLock(on); }
    // Makes the freeze player on the rendered stream and keeps it.
    void createFreezePlayer(AudioStream* stream);
    // While frozen: whether unfreezing keeps the file.
    void setKeepFreezeFiles(bool keep);
    // While frozen: finds the freeze file (asking the application where it
    // should be); a missing one is warned about and unfreezes the channel.
    bool checkFreezeFile();
    // While frozen and the player has a file: adds its path (no reference).
    bool collectFreezeFile(CmContainer* list);

private:
    // Sends the freeze-parameter request; true when the application filled it in.
    bool askFreezeParams(FMessage& request);
    bool freezing = false;

    // Commands
public:
    // The owner's reaction to a change of a value bound to the channel with
    // a tag; true. A call while another one runs, for any channel, returns
    // at once.
    virtual bool parameterChanged(UValue* value, double time);
    static bool isParameterBusy();
    void update(CmObject* sender, int32 message) override;
    bool notify(FMessage& message) override;
    void applyModifiers(UValue* value, int32 modifiers) override;
    // Brings the channel's state up to date ("UpdateState"): converts the
    // older form's routing codes, checks the routing for feedback loops and
    // hands the values to the unit.
    void updateState();
    // The state update of a channel its project restored, once the project's
    // tracks are connected: a restore only stores what the routing values
    // name (an audio track's input, the input channel's recorder bus), and
    // an inserted track's update comes with its insertion.
    void projectLoaded() override;
    bool selectDefaultOutput();
    void warnFeedback();
    void attachJoystick();

protected:
    // The bus the channel provides as its input; taken over (one reference).
    QebOpBus* getOwnInputBus() const { return ownInputBus; }
    void setOwnInputBus(QebOpBus* bus);
    // The input bus a kind accepts; every one here.
    virtual bool acceptsInputBus(QebOpBus* /*bus*/) { return true; }

private:
    void nameChanged();
    void updateMeterPoint(int32 number);
    void routeSelectedChannels(bool input, bool consecutive);
    void closeEQWindow();
    bool dropSlot(FMessage& message);
    int32 meterPoint = 3;

    // Synth and group channels
public:
    // The two set-up operations of a new channel: `applyNewSetup` is what a
    // track that creates a channel calls with the set-up chosen for it;
    // nothing here.
    virtual void applySetup(FStream* /*stream*/, FAttributes* /*attributes*/) {}
    virtual void applyNewSetup(FStream* /*stream*/, FAttributes* /*attributes*/) {}

protected:
    // Group and effect-return channels: the input routing value's role, the
    // own bus (`createOwnInputBus`) as the input bus, listed with the mixer,
    // the output role and the mixer's main output without making one.
    void buildOwnBuses(int32 inputRole, int32 outputRole);
    // Takes the own bus out of the mixer's list; the destructors call it.
    void unlistOwnBus();
    // The freeze player read with an older binary form of a synth channel,
    // one reference; until the instrument slot takes it over.
    QebOpFreezePlayer* legacyFreezePlayer = nullptr;

    // Direct monitoring and EQ automation
private:
    // Adds a target (QebDirectMonitoringTarget) for every hardware output
    // that the channel's signal reaches from its output bus. `origin` and
    // `depth` end a walk that comes round again.
    void collectMonitoredPorts(CmContainer& list, const QEBChannel* origin, int32 depth);
    void handDirectMonitoringTargets(const CmContainer& list);
};

// A group channel sums the channels routed into its own group bus (kind
// 14, named after the channel) and plays to the main output.
class QEBGroupChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBGroupChannel, QEBChannel)
    FClass* classInfo() const override { return &QEBGroupChannel::classRecord; }
    static FClass classRecord;

public:
    // Bare: the kind's operations, no components (the class registry's).
    QEBGroupChannel();
    QEBGroupChannel(const char16* name, CmObject* mixerDevice);
    ~QEBGroupChannel() override;

    // "recordEnable" and "monitor" answer null: a group neither records nor monitors.
    UValue* findValueByPath(const char8* path) override;
    // A new name is told to the mixer as a new name of the group bus.
    bool parameterChanged(UValue* value, double time) override;
    // The set-up stream: the width of the group bus, then the output.
    void applySetup(FStream* stream, FAttributes* attributes) override;
    void applyNewSetup(FStream* stream, FAttributes* attributes) override;
    QebOpBus* createOwnInputBus() override;
};

// The mixer channel of an instrument output: its input is a bus of its own
// (kind 15) that the instrument plays into. The instrument's rack slot is
// found through the mixer's rack, for "editSynth" and for solo.
class ASynthSlot;
class QEBSynthChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBSynthChannel, QEBChannel)
    FClass* classInfo() const override { return &QEBSynthChannel::classRecord; }
    static FClass classRecord;

public:
    // The class registry's channel, and the base of a default instrument
    // channel: the values only.
    QEBSynthChannel();
    QEBSynthChannel(const char16* name, CmObject* mixerDevice);
    // Releases the legacy freeze player when it was not taken.
    ~QEBSynthChannel() override;
    // Copies what a bare channel has and shares the legacy freeze player.
    CmObject* clone() const override;

    // "editSynth" is the rack slot's "slot%d:edit"; "recordEnable" and
    // "monitor" answer null.
    UValue* findValueByPath(const char8* path) override;
    // The instrument's MIDI inputs hear the solo state too.
    bool setSolo(bool state) override;
    // A bus of kind 15 named "SynthChannel".
    QebOpBus* createOwnInputBus() override;

    // The rack slot one of whose outputs is this channel, with its position;
    // null without a rack or such a slot.
    virtual ASynthSlot* findInstrumentSlot(int32* index);

    // The older binary form's freeze player: read, and handed over once.
    bool readLegacyFreezePlayer(FArchive& archive);
    QebOpFreezePlayer* takeLegacyFreezePlayer();
    QebOpFreezePlayer* getLegacyFreezePlayer() const { return legacyFreezePlayer; }

    // The instrument slot's device, not held.
    CmObject* getInstrumentDevice() const override { return instrument; }
    void setInstrumentDevice(CmObject* device) { instrument = device; }
    // The identifier the deck knows an instrument output's channel by
    // (0x47 in the top byte, the rack slot, the output); 0 for none.
    int32 getOutputId() const { return outputId; }
    void setOutputId(int32 id) { outputId = id; }

protected:
    // The instrument channel's construction: the kind's own.
    QEBSynthChannel(int32 kind, const char16* name, CmObject* mixerDevice);

private:
    CmObject* instrument = nullptr;
    int32 outputId = 0;
};

// An effect-return channel carries a send effect: its own effect bus (kind
// 17) is what sends and outputs target, the effect sits in its first insert,
// and the effect's parameters are reached as the channel's own.
class QEBFxChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBFxChannel, QEBChannel)
    FClass* classInfo() const override { return &QEBFxChannel::classRecord; }
    static FClass classRecord;

public:
    QEBFxChannel();
    QEBFxChannel(const char16* name, CmObject* mixerDevice);
    ~QEBFxChannel() override;

    UValue* findValueByPath(const char8* path) override;
    bool parameterChanged(UValue* value, double time) override;
    // The first insert's plug-in owns every identifier (see the Algorithms
    // of the effect channel): bits 16..21 at 18 are its parameters (tag
    // 4201 + the low 16 bits), at 19 its tag 4100; false without a plug-in.
    bool mapParameterId(int32 id, int32* ownerTag, CmObject** owner) override;
    // Only the on flag reaches the unit.
    void constrainDelayCompensation(bool on, int32 limit) override;
    // The width of the effect bus, the effect by its number in the
    // registry's "Audio Module Class" list, then the output.
    void applySetup(FStream* stream, FAttributes* attributes) override;
    void applyNewSetup(FStream* stream, FAttributes* attributes) override;
    QebOpBus* createOwnInputBus() override;

    bool isLatencyExcluded() const { return latencyExcluded; }
    // Forwarded to the unit by whoever handles the setting; kept here.
    void setLatencyExcluded(bool state) { latencyExcluded = state; }

private:
    bool latencyExcluded = false;
};

// The channel of one driver input bus: it processes the bus and delivers the
// result on a recorder bus, which audio tracks take as their input.
class QEBInputChannel : public QEBChannel, public Veltraxon::Qeb::IIOChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBInputChannel, QEBChannel)
    FClass* classInfo() const override { return &QEBInputChannel::classRecord; }
    static FClass classRecord;

public:
    // Bare: the kind set, no components, buses or units until restored.
    QEBInputChannel();
    // Without an identifier text "InputChannel"; `build` false leaves the
    // channel bare.
    QEBInputChannel(const char8* identifier, const char16* name, FNode* parent, int32 order, bool build);
    // The mixer device's channel number `number`, built.
    QEBInputChannel(CmObject* mixerDevice, int32 number, int32 flags);
    // Unlists its buses and releases the recorder unit.
    ~QEBInputChannel() override;
    int32 getIdentifier() const { return identifier; }
    int32 getFlags() const { return flags; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IIOChannel.
    int32 isInput() override { return 1; }
    tresult getBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor) override;
    tresult setBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor) override;
    const char8* getTag() override;
    tresult getBusInfo(Veltraxon::FUnknown* descriptor) override;

    // "solo", "recordEnable" and "monitor" answer null.
    UValue* findValueByPath(const char8* path) override;
    // A new name goes to both buses.
    bool parameterChanged(UValue* value, double time) override;
    // Input channels read no automation: reading stays off. The switch's
    // value is still handed out (the mixer's switch for all channels sets
    // it), and it goes back to off.
    void setReadEnable(bool on, bool fromOwner) override;
    bool isReadEnabled() const override { return false; }
    void setOutputBus(QebOpBus* bus) override;
    void refreshRecorder() override;
    // A driver input bus named after the channel.
    QebOpBus* createOwnInputBus() override;
    bool acceptsOutput(QebOperator* op) override;

private:
    void buildInput();
    // The own input bus when it is a driver bus.
    QebOpDroskBus* driverBus() const;

    int32 identifier;
    int32 flags;
    Veltraxon::String tagText8;
};

// The channel of one driver output bus: other channels route into its own
// bus, and it plays the sum to the driver.
class QEBOutputChannel : public QEBChannel, public Veltraxon::Qeb::IIOChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBOutputChannel, QEBChannel)
    FClass* classInfo() const override { return &QEBOutputChannel::classRecord; }
    static FClass classRecord;

public:
    QEBOutputChannel();
    // Without an identifier text "OutputChannel", which also names the bus
    // and the driver-outputs unit.
    QEBOutputChannel(const char8* identifier, const char16* name, FNode* parent, int32 order, bool build);
    // Registers as an output of the solo manager.
    QEBOutputChannel(CmObject* mixerDevice, int32 number, int32 flags);
    // Unregisters from the solo manager, unlists its buses and releases the
    // driver-outputs unit.
    ~QEBOutputChannel() override;
    int32 getIdentifier() const { return identifier; }
    int32 getFlags() const { return flags; }
    QebProcessDroskOutputs* getOutputsUnit() const { return outputsUnit; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 isInput() override { return 0; }
    tresult getBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor) override;
    tresult setBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor) override;
    const char8* getTag() override;
    tresult getBusInfo(Veltraxon::FUnknown* descriptor) override;

    // "recordEnable" and "monitor" answer null.
    UValue* findValueByPath(const char8* path) override;
    bool parameterChanged(UValue* value, double time) override;
    void setOutputBus(QebOpBus* bus) override;
    // An engine bus of the output-channel kind named "Bus".
    QebOpBus* createOwnInputBus() override;
    bool acceptsOutput(QebOperator* op) override;

private:
    void buildOutput(const char8* busName);
    QebOpDroskBus* driverBus() const;

    int32 identifier;
    int32 flags;
    QebProcessDroskOutputs* outputsUnit = nullptr;
    Veltraxon::String tagText8;
};

// Renders a mixdown or a channel to a file; not one of the mixer's
// channels: no inserts, sends, EQ or routing, and a panner that is no
// channel panner.
class QEBExportChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBExportChannel, QEBChannel)
    FClass* classInfo() const override { return &QEBExportChannel::classRecord; }
    static FClass classRecord;

public:
    QEBExportChannel();
    QEBExportChannel(const char16* name, CmObject* mixerDevice, int32 identifier);
    int32 getIdentifier() const { return identifier; }
    const char16* getDisplayName() const override;
    QebCtrlPanner* createPanner() override;

private:
    int32 identifier = 0;
};

// The audio track channel lives in its own header; most callers come here.
#include "audio/channels/qebaudiochannel.h"
