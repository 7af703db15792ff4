#pragma once
// QEBMixerDevice, the audio mixer of the program and the owner of the engine's
// channel set: the channels by kind in one mixer index order, the default
// input and output buses, the export and preview channels, the meter, load
// and overload values of the mixer and performance views, the listen values
// and the delay-compensation constraint.
//
// Everything here runs on the GUI thread. The audio thread and the driver
// layer only leave flags and figures that the "Idle" pass reads (the process
// timer's overload byte, the engine load, the preload thread's disk load). Every
// change of the channel set suspends the root and ends with a deferred resume,
// which the next idle pass carries out first.
//
// There is one instance, reachable through `getInstance`; the engine start-up
// creates it. Tests may install one of their own.

#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/ichannelmanager.h"
#include "audio/mixer/pmixerdevice.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmref.h"
#include "base/strings/vstring.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class ASpeakerArrangement;
class ASynthSlot;
class AudioStreamPlayer;
class FArchive;
class CmContainer;
class FAttributes;
class FPath;
class FStream;
class GAction;
class PPort;
class QebDirectMonitoringManager;
class QebOpBus;
class QebOpDroskBus;
class QEBExportChannel;
class QEBInputChannel;
class QEBOutputChannel;
class QEBPreviewAudioChannel;
struct QebLegacyIOBlock;
class UProgressDialog;
class UView;
class UWindow;

namespace Veltraxon
{

class FStreamer;

// Who decides how listen (solo-listen) behaves: mode 2 lets one channel listen
// at a time.
class IListenModeHandler : public FUnknown
{
public:
    virtual void setListenMode(int32 mode) = 0;
    virtual int32 getListenMode() = 0;

    static const FUID iid;

protected:
    ~IListenModeHandler() = default;
};

} // namespace Veltraxon

class QEBMixerDevice : public PMixerDevice,
                       public Veltraxon::Qeb::IChannelManager,
                       public Veltraxon::IListenModeHandler,
                       public IQebRootMixerHost
{
    CM_DECLARE_CLASS_IDENTITY(QEBMixerDevice, PMixerDevice)
    FClass* classInfo() const override { return &QEBMixerDevice::classRecord; }
    static FClass classRecord;

public:
    // Tags of the device's own values.
    static constexpr int32 kResetMixerTag = 8199;
    static constexpr int32 kDiskLoadTag = 4097;
    static constexpr int32 kCpuLoadTag = 4098;
    static constexpr int32 kDiskOverloadTag = 4099;
    static constexpr int32 kCpuOverloadTag = 4100;
    static constexpr int32 kMeterPositionTag = 4101;
    static constexpr int32 kDelayCompConstrainedTag = 4103;
    static constexpr int32 kListenPosTag = 4104;
    static constexpr int32 kListenDisplayTag = 4105;
    static constexpr int32 kListenDefeatTag = 4106;
    static constexpr int32 kRoutingTargetTag = 4107;
    static constexpr int32 kWriteEnableTag = 4013;
    static constexpr int32 kReadEnableTag = 4014;

    static constexpr int32 kMeterMaximum = 32767;
    // The values the value table lists; the rest are found by tag or name.
    static constexpr int32 kListedValueCount = 5;
    static constexpr int32 kValueTableRows = 9;

    // Idle passes the overload light stays on after an overload, and after
    // a report of the driver layer.
    static constexpr int32 kOverloadPasses = 100;
    static constexpr int32 kDriverOverloadPasses = 20;
    // A fresh overload restarts the countdown only from here or below.
    static constexpr int32 kOverloadRestartBelow = 9;
    // The pass on which the overload alert is posted.
    static constexpr int32 kOverloadAlertPass = 15;
    static constexpr int32 kPeakHoldMs = 3000;

    // The defaults group and its keys.
    static constexpr const char8* kDefaultsGroup = "QEBMixerDevice";
    static constexpr const char8* kMeterHoldKey = "Meter Hold";
    static constexpr const char8* kMeterHoldModeKey = "Meter Hold Mode";
    static constexpr const char8* kMeterFastKey = "Meter Fast";
    static constexpr const char8* kAskExportWarningKey = "Ask Export Warning";

    // Message names.
    static constexpr const char8* kIdle = "Idle";
    static constexpr const char8* kChangeSelectionChannel = "Change Selection Channel";
    static constexpr const char8* kOverloadDetected = "overloadDetected";
    static constexpr const char8* kResyncRequested = "resyncRequested";
    static constexpr const char8* kCpuOverloadMessage = "CPU Overload";
    static constexpr const char16* kCpuOverloadAlert = u"CPU Overload/Audio drop out detected.";

    // The channel arrays (the first has no role here).
    enum ChannelArray : int32
    {
        kUnusedArray = 0,
        kInputArray = 1,
        kDiskArray = 2,
        kInstrumentArray = 3,
        kSynthArray = 4,
        kInterAppArray = 5,
        kSubmixerArray = 6,
        kFxmixerArray = 7,
        kOutputArray = 8,
        kPreviewArray = 9,
        kArrayCount = 10,
    };
    // The arrays the mixer index walks, in its order.
    static constexpr ChannelArray kMixerIndexOrder[] = {
        kInputArray,    kInstrumentArray, kDiskArray,    kSynthArray,
        kInterAppArray, kSubmixerArray,   kFxmixerArray, kOutputArray,
    };

    // Flag bits.
    static constexpr uint32 kDirectMonitoringRebuild = 1;
    static constexpr uint32 kPreviewsRefused = 2;
    static constexpr uint32 kIOUpdatePending = 4;

    // Identifiers of the bus channels and the export channel.
    static constexpr int32 kInputIdentifierBase = 10000;
    static constexpr int32 kOutputIdentifierBase = 20000;
    static constexpr int32 kExportIdentifier = 55555;
    // Pins of all input (output) driver buses together.
    static constexpr int32 kMaxBusPins = 128;

    // Change notices of the channel set.
    static constexpr int32 kInputBusesChanged = 107;
    static constexpr int32 kOutputBusesChanged = 108;
    static constexpr int32 kDefaultOutputChanged = 9999;
    static constexpr int32 kDefaultInputChanged = 10000;

    // The member state only: the engine start-up builds the buses, the
    // preview channel and the connections around it. The device becomes the
    // mixer host of the program-wide root when that has none.
    QEBMixerDevice();
    QEBMixerDevice(const QEBMixerDevice&) = delete;
    QEBMixerDevice& operator=(const QEBMixerDevice&) = delete;
    ~QEBMixerDevice() override;
    CmObject* clone() const override { return nullptr; }

    // The program-wide mixer device; null when there is none.
    static QEBMixerDevice* getInstance() { return current.load(std::memory_order_acquire); }
    static void setInstance(QEBMixerDevice* device) { current.store(device, std::memory_order_release); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Overrides -----
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;
    int32 countParameters() override { return kListedValueCount; }
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    UValue* getParameterByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    // Kind 1000 the performance window (none while one is open), 1001 the
    // instrument rack's window, 1002 the channel load window.
    CmObject* createView(int32 kind, int32 flags) override;
    bool hasProperty(const char8* name) override;

    // ----- Device windows -----
    static constexpr int32 kPerformanceView = 1000;
    static constexpr int32 kInstrumentRackView = 1001;
    static constexpr int32 kChannelLoadView = 1002;
    static constexpr const char8* kPerformanceWindowClass = "QEBPerformanceWindow";
    // The studio's device windows of the mixer, registered by the engine's
    // start-up with the view kinds as owner words.
    static constexpr const char8* kPerformancePanel = "Qeb Performance";
    static constexpr const char8* kInstrumentsPanel = "Qeb Instruments";
    static constexpr const char8* kChannelLoadPanel = "Qeb Channel Load";
    // Makes the performance window's view for the mixer's controller; the
    // window belongs to the application layer.
    using PerformanceWindowMaker = UView* (*)(IController* controller);
    static void setPerformanceWindowMaker(PerformanceWindowMaker maker);
    static PerformanceWindowMaker getPerformanceWindowMaker();
    // The routing window: the mixer's command ("Devices", "Routing") opens
    // it, or brings the open one to the front. Its model is the mixer, so
    // that routing changes find it by class and model.
    static constexpr const char8* kRoutingWindowClass = "QebRoutingWindow";
    static constexpr const char8* kDevicesCommandCategory = "Devices";
    static constexpr const char8* kRoutingCommand = "Routing";
    using RoutingWindowMaker = UWindow* (*)(QEBMixerDevice* mixer);
    static void setRoutingWindowMaker(RoutingWindowMaker maker);
    static RoutingWindowMaker getRoutingWindowMaker();
    // The open or a new routing window; null without maker.
    UWindow* openRoutingWindow();
    // The studio's create function of the mixer's device windows: the
    // current mixer's view of that kind; null without mixer.
    static UView* makeDeviceWindow(int32 kind);
    // Activation: idle passes, the transport, meter clients, the meter
    // settings and the scrub clock.
    bool activatePorts() override;
    // The first channel makes the channels node, a QEBChannelsNode.
    bool insertChannel(PDeviceNode* node, int32 index) override;
    // Re-activation does nothing.
    bool resetPorts() override { return true; }
    void addMeterClient(bool add) override { meterClients += add ? 1 : -1; }
    void resetChannels(bool selectedOnly) override;

    // ----- Own virtual operations -----
    // "defaultOutputChannel", "outputChannel<n>", "fxReturnChannel<n>".
    virtual CmObject* findObjectByName(const char8* name);
    void setListenMode(int32 mode) override { listenMode = mode; }
    int32 getListenMode() override { return listenMode; }

    // ----- Root re-ordering (IQebRootMixerHost) -----
    void rootPrepared() override {}
    void applyDelayConstraint() override { reapplyDelayCompensationConstraint(); }
    void refreshChannelCounts() override;
    void refreshInputUnits() override;
    void reapplyDelayCompensationConstraint();

    // ----- Operations -----
    void saveSettings();
    void beginReconfiguration();
    void endReconfiguration();
    bool isReconfiguring() const { return reconfiguring != 0; }
    void updateIO(bool force);
    void markIOUpdateNeeded() { flags |= kIOUpdatePending; }
    bool isIOUpdateNeeded() const { return (flags & kIOUpdatePending) != 0; }
    void setIOUpdateSuppressed(bool state) { ioUpdateSuppressed = state ? 1 : 0; }
    bool isIOUpdateSuppressed() const { return ioUpdateSuppressed != 0; }
    int32 getIOUpdateCount() const { return ioUpdates; }
    // Called at the end of every IO update that ran (tests; GUI thread).
    void setIOUpdateHook(void (*hook)(void* context), void* context)
    {
        ioUpdateHook = hook;
        ioUpdateContext = context;
    }
    void updateDirectMonitoring();
    void rebuildDirectMonitoring();
    QebDirectMonitoringManager* getDirectMonitoring() const { return directMonitoring; }
    // Whether a channel monitoring in hardware meters its input.
    bool metersInputWhileMonitoring() const { return mapInputMetering != 0; }
    void setMetersInputWhileMonitoring(bool on) { mapInputMetering = on ? 1 : 0; }

    void setDelayCompensationConstraint(bool on, double thresholdSeconds);
    void applyDelayCompensationConstraint();
    bool isConstraintOn() const { return constraintOn != 0; }
    double getDelayCompensationThreshold() const { return delayThreshold; }

    void setMeterFallback(float rate);
    void resetMeters(bool overs, bool maxima);
    void updateMeters(bool hold);
    float getFastFallback() const { return fastFallback; }
    float getSlowFallback() const { return slowFallback; }
    // The fallback a new channel gets: fast when meterFast is on.
    float currentFallback();
    void setMutePreSend(bool state);
    bool getMutePreSend() const { return mutePreSend != 0; }
    // Modes 0 to 4; anything else stores 0.
    void setPanLaw(int32 mode);
    int32 getPanLaw() const { return panLaw; }
    float panLawGain() const;
    float getPanLawGain() const { return panLawGain(); }

    // Preview instrument channels registered from outside; the device holds a
    // reference on each until it is unregistered.
    int32 registerPreviewChannel(QEBChannel* channel);
    void unregisterPreviewChannel(QEBChannel* channel);
    int32 previewChannelCount() const;
    QEBChannel* previewChannelAt(int32 index) const;

    bool updateListen(QEBChannel* channel);
    void closeChannelWindows();
    void setProgressDialog(UProgressDialog* dialog) { progress = dialog; }
    void setProgressText(const char16* text);
    void setProgress(float value);
    int32 countInputBusChannels() const;
    int32 countOutputBusChannels() const;

    void addWarning(const char16* text);
    void clearWarnings();
    int32 countWarnings() const { return static_cast<int32>(warnings.size()); }
    const char16* getWarning(int32 index) const;

    // Settings and warnings files.
    // The file commands' codes; the texts are the dialogs' titles.
    enum SettingsFileCode : int32
    {
        kSaveSelectedChannels = 5101,
        kLoadSelectedChannels = 5102,
        kSaveQebSynths = 5103,
        kLoadQebSynths = 5104,
        kSaveAllMixerSettings = 5105,
        kLoadAllMixerSettings = 5106,
    };
    static constexpr const char8* kSettingsFileTypeName = "Qeb Mixer Settings";
    static constexpr const char8* kSettingsDefaultPathKey = "Project";
    static constexpr const char16* kInvalidSettingsFileAlert =
        u"The file could not be opened because it contains invalid data.";
    static constexpr const char16* kKindMismatchAlert =
        u"Cannot load settings of a channel \"%s\" into a channel \"%s\": Channel Type Mismatch.";
    static constexpr const char16* kExportWarningsQuestion =
        u"Do you want to export these warnings as text file?";
    static constexpr const char16* kWarningsFileName = u"mixerWarnings.txt";
    // Asks for a file and saves or loads the channels' settings; other codes
    // do nothing.
    void mixerSettingsFile(int32 code);
    // Shows the warnings, offers to export them, and empties the list.
    void showWarnings();
    // Writes the settings of every channel (or the selected ones) in mixer
    // index order; false when a write failed.
    bool writeSettingsFile(FStream& stream, bool selectedOnly);
    // Loads the stream's chunks into the channels (the selected ones, or all
    // by mixer index), each read within its size and left at its end; false,
    // with nothing changed and the alert shown, when the header is not a
    // settings file's. Suspends the root around it.
    bool readSettingsFile(FStream& stream, bool selectedOnly);
    // The same through a file beside `path` that replaces it only when
    // complete; and the reading from a file.
    bool saveSettingsFile(FPath& path, bool selectedOnly);
    bool loadSettingsFile(FPath& path, bool selectedOnly);
    // The warnings as text, replacing `path` only when complete.
    bool writeWarningsFile(FPath& path) const;
    // The warnings file's content: U+FEFF, then the lines, each ending in CR.
    std::u16string warningsText(const Veltraxon::String& date) const;

    // ----- Channel removal and upkeep -----
    // Notice codes of the routing value and of a channel that goes.
    static constexpr int32 kRoutingChanged = 1;
    static constexpr int32 kChannelGoing = 3;
    // Takes the channel out of every array, default and route, and out of the
    // device, under the global transport's listener lock and a suspension.
    bool removeMixerChannel(QEBChannel* channel);
    // Every channel in mixer index order, except those of `exceptClass`.
    void removeAllChannels(const char8* exceptClass = nullptr);
    // Back to the default state: audio, group, effect-return and inter-app
    // channels go, the bus and instrument channels stay, reset.
    void reset();
    // The studio's reset of every device after the device list is loaded.
    void portsReset() override { reset(); }
    // Before the device goes away: leaves the idle passes, the transport and
    // the meters, and removes every channel. The engine stays suspended until
    // the device is activated again or destroyed (the studio also stops its
    // devices to restart them).
    bool deactivatePorts() override;
    bool isDeactivated() const { return deactivated != 0; }
    // Removes a child bus and clears every route to it.
    void removeChildBus(QebOpBus* bus);
    // Every route that uses `from` uses `to` instead; false when either is
    // missing or the kinds differ.
    bool transferRouting(QEBChannel* from, QEBChannel* to);
    // Every route that uses the bus reads it again.
    void notifyBusChanged(QebOpBus* bus);
    // Set while many channels change: the routing window is not refreshed.
    void setBatch(bool on) { batch = on ? 1 : 0; }
    bool isBatch() const { return batch != 0; }
    // While set, the routing value sends no notice.
    void setNoticesSuppressed(bool on) { noticesSuppressed = on ? 1 : 0; }
    bool areNoticesSuppressed() const { return noticesSuppressed != 0; }
    void refreshRoutingWindow();
    // The routing value's notice 1, unless suppressed.
    void signalRouting();
    // The removed flags of the default buses are the idle pass's marks to
    // pick new defaults.
    bool isDefaultInputRemoved() const { return repickInput != 0; }
    bool isDefaultOutputRemoved() const { return repickOutput != 0; }
    // ----- IChannelManager -----
    using PMixerDevice::removeChannel;
    Veltraxon::Qeb::IChannel* createIOChannel(bool isInput, const char16* busName, const char16* tag,
                                              Veltraxon::Qeb::IBusDescriptor2* connections) override;
    tresult removeChannel(Veltraxon::FUnknown* object) override;

    // ----- Commands -----
    // The class of the channel-settings views the settings commands act on.
    static constexpr const char8* kSettingsViewClass = "PTrackEffectWindow";
    static constexpr const char8* kMixerCommandCategory = "Mixer";
    static constexpr const char8* kAudioCommandCategory = "Audio";
    static constexpr const char8* kConstrainDelayCommand = "Constrain Delay Compensation";
    // "CanInterpret" and "Interpret" with the command (a GAction) under
    // "Action". False for every other message, and for a "CanInterpret" of a
    // command the device does not take, which the base then answers; else
    // `answer` is 1 (taken), 0 (not taken) or -1 ("Interpret" without an
    // action).
    bool interpretCommand(FMessage& message, int32& answer);
    // Every "Mixer" command, and "Audio" / "Constrain Delay Compensation".
    static bool takesCommand(const GAction& action);
    // Carries the command of `message` out: 1 when taken, else 0. A "Mixer"
    // command of no other row goes to the track mixer device, whose answer
    // decides.
    int32 runCommand(FMessage& message, const GAction& action);
    // The open settings windows of audio channels count themselves in.
    void settingsWindowOpened() { ++settingsWindows; }
    void settingsWindowClosed()
    {
        if (settingsWindows > 0) --settingsWindows;
    }
    int32 countSettingsWindows() const { return settingsWindows; }
    // Switches the first open channel-settings window to a channel that no
    // open one shows; the windows belong to the application layer, which
    // installs it at start-up.
    using SettingsWindowSwitch = void (*)(PDeviceNode* channel);
    static void setSettingsWindowSwitch(SettingsWindowSwitch function);
    static SettingsWindowSwitch getSettingsWindowSwitch();
    // Brings the last open channel-settings view to the front, in a window of
    // its own when its window is of another class than the first view's.
    void showNextSettingsView();
    // Closes the window of every open channel-settings view.
    void closeSettingsViews();

    // ----- Mixer-wide operations -----
    // The reset questions and their buttons ("No" is the second).
    static constexpr const char16* kResetChannelQuestion = u"Are you sure you want to reset this Channel?";
    static constexpr const char16* kResetChannelsQuestion =
        u"More than one channel are selected!\nAre you sure you want to reset the selected Channels?";
    static constexpr const char16* kResetMixerQuestion = u"Are you sure you want to reset all Qeb?";
    static constexpr const char16* kResetButton = u"Reset";
    static constexpr const char16* kNoButton = u"No";
    // What the preview's holder hears through its update when the mixer
    // takes the preview channel back.
    static constexpr int32 kPreviewTakenBack = 1;
    // What collectInstrumentSlots collects: the rack's slots, and the slots
    // of the instrument channels and the registered outside channels.
    static constexpr int32 kRackSlots = 8;
    static constexpr int32 kChannelSlots = 32;
    // The class of the channel-settings windows, whose views the settings
    // commands act on.
    static constexpr const char8* kChannelSettingsWindow = kSettingsViewClass;

    // The reactions to the device's own values (copy, paste, resets, meters,
    // listen, delay compensation); the mixer base has reacted before.
    void reactToValue(UValue* value, int32 code);
    bool hasClipboard() const { return clipboard != nullptr; }
    // Set by the reset question; the next "Idle" resets the mixer.
    bool isResetPending() const { return resetPending != 0; }
    // Only channels of this mixer; with `show` the first channel-settings
    // window follows the channel.
    void selectChannel(PDeviceNode* channel, bool show, int32 mode) override;
    // A channel that leaves the mixer: its settings window closes.
    void forgetShownChannel(PDeviceNode* channel);
    // Automation read and write of every channel and, with the setting
    // "SynthsUseAllReadWrite", of every slot of the instrument rack.
    bool setReadEnabled(bool on) override;
    bool isReadEnabled() const override;
    bool setWriteEnabled(bool on) override;
    bool isWriteEnabled() const override;

    // Lends the preview channel, prepared to play through the default (else
    // the first) output bus; another requester's preview is taken back
    // first, telling it. Null while an export runs, while a preview is still
    // active, or without a preview channel or output bus. With
    // `stopTransport` the transport stops and that output's inserts and EQ
    // are bypassed until the preview is given back.
    QEBPreviewAudioChannel* acquirePreviewChannel(CmObject* requester, bool stopTransport);
    // Gives it back; a requester other than the holder (or null) tells the
    // holder first. Nothing without an active preview.
    void releasePreviewChannel(CmObject* requester);
    bool isPreviewActive() const { return previewActive != 0; }
    CmObject* getPreviewHolder() const { return previewRequester; }

    // A plug-in's port by the plug-in's name, compared ignoring case; "Name 2"
    // is the second plug-in of that name. Null for a device of the studio.
    // `input` as the base's: true looks among input ports.
    PPort* findPort(const char8* deviceName, const char8* portName, bool input) override;

    // Studio sends of every channel in mixer index order (or the selected
    // ones). `parts`: 1 volume, 2 pan, 4 pre/post. A volume or pan below 0
    // takes the channel's own; send index -1 is every send up to the first
    // missing one.
    bool setStudioSends(int32 sendIndex, bool selectedOnly, int32 parts, float volume, float pan,
                        int32 prePost);
    bool copyPanToStudioSends(int32 sendIndex, bool selectedOnly, int32 prePost);
    bool copyVolumeToStudioSends(int32 sendIndex, bool selectedOnly, int32 prePost);

    // Appends the instrument slots `what` asks for (kRackSlots,
    // kChannelSlots); answers how many were appended.
    int32 collectInstrumentSlots(CmContainer& list, int32 what);
    // Every freeze player of the slots and channels drops its open file.
    void releaseFreezeStreams();
    // Appends the path of every freeze player's file; true when any.
    bool collectFreezeFiles(CmContainer& list);

    // ----- Storage and bus configuration -----
    // The project's mixer state: the input and output channels, the default
    // input and output, the instrument rack and the mute-pre-send setting.
    bool storeAttributes(FAttributes& attributes) override;
    // Rebuilds it with the engine suspended; false when a bus channel or the
    // rack fails to restore (what was restored so far stays).
    bool restoreAttributes(FAttributes& attributes) override;
    // The input (or output) buses with their names, arrangements, hardware
    // connections and child buses; always true.
    bool storeBusConfiguration(FAttributes& attributes, bool inputs);
    // Applies a stored bus configuration. Without `keepExisting` every channel
    // of the direction goes and each entry makes a new one; with it channels
    // are reused by arrangement and the unmatched ones go. Always true.
    bool restoreBusConfiguration(FAttributes& attributes, bool inputs, bool keepExisting);
    // Called by the studio on project activation: rebuilds the connections,
    // takes the meter position over and, after an older binary load, folds the
    // old master level into the outputs.
    void restoreDone() override;
    // Once the activated project's tracks brought their channels back: the
    // sends still waiting for a stored destination take their default.
    void refreshDevice() override;
    // Set by the older binary reader; cleared by restoreDone.
    void setLegacyLoad(bool on) { legacyLoad = on; }
    bool isLegacyLoad() const { return legacyLoad; }
    // The gain of the older form's master level (1.0 when none was read).
    void setLegacyMasterGain(double gain) { legacyMasterGain = gain; }
    double getLegacyMasterGain() const { return legacyMasterGain; }
    // The progress dialog a restore opened; null when none is open.
    UProgressDialog* getLoadingProgress() const { return loadingProgress.get(); }

    // ----- Binary and legacy load -----
    // Chunked versions this program reads; below kChunkedBase the older form
    // follows, and the two versions between are refused.
    static constexpr int32 kChunkedBase = 0x60000000;
    static constexpr int32 kChunkedFirst = 0x60000002;
    static constexpr int32 kChunkedLast = 0x60000006;
    static constexpr uint32 kMixerTag = 0xAB19CD28;
    static constexpr uint32 kInputsTag = 0xAB19CD29;
    static constexpr uint32 kOutputsTag = 0xAB19CD2A;
    static constexpr uint32 kRackTag = 0xAB19CD2B;
    // Version words of the older form.
    static constexpr int32 kLegacyBase = 0x54320000;
    static constexpr int32 kLegacyLast = 0x54320007;
    static constexpr uint32 kLegacyInstrumentMarker = 0xFEDCFEDC;
    static constexpr int32 kMaxLegacyInstruments = 64;
    static constexpr int32 kMaxLegacyMasterInserts = 5;
    static constexpr const char16* kLoadingMixerTitle = u"Loading Mixer";
    static constexpr const char16* kLoadingInstrumentsText = u"Loading Qeb Instruments";
    static constexpr const char16* kAssigningDefaultsText = u"Assigning Default Input/Output";
    static constexpr const char16* kMissingFxWarning =
        u"The plug-in \"%s\" could not be found for FX Channel \"%d\"!";
    static constexpr const char16* kMissingMasterInsertWarning =
        u"The plug-in \"%s\" could not be found for Master Insert \"%d\"!";
    static constexpr const char16* kMissingSynthWarning =
        u"The plug-in \"%s\" could not be found for Qeb Synth \"%d\"!";
    // Reads the mixer from a binary archive stream: the whole channel set is
    // replaced. False, with the channels read so far kept, the flags cleared
    // and the engine's resume scheduled, when the data is refused or ends.
    bool readBinary(FArchive& archive) override;
    // The older form after its version word (or its first word, when that is
    // no version); true when the archive reports no error at the end.
    bool readLegacy(FArchive& archive, int32 version);
    // The channel (or the instrument's plug-in device) an older routing code
    // names: kind in bits 16 to 21, index in bits 22 to 31. Not held.
    CmObject* channelForLegacyCode(int32 code);
    static int32 legacyCodeKind(int32 code) { return (static_cast<uint32>(code) >> 16) & 0x3F; }
    static int32 legacyCodeIndex(int32 code) { return static_cast<int32>(static_cast<uint32>(code) >> 22); }
    // Where position 0 to 7 of the older surround master went.
    int32 getLegacyOutputIndex(int32 position) const;
    // The effect-return channels the older form made, in record order.
    int32 countImportedFxChannels() const;
    QEBChannel* getImportedFxChannel(int32 index) const;
    // Closes and drops the "Loading Mixer" dialog a load opened (the one
    // getLoadingProgress answers); a binary load leaves it open for
    // restoreDone.
    void closeLoadProgress();

    // ----- Instrument rack -----
    static constexpr int32 kRackSlotCount = 64;
    // The "Qeb Instruments" folder of 64 instrument slots (ASynthSlot), made
    // by the start-up; null before.
    ASlotFolder* getInstrumentRack() const { return instrumentRack.get(); }
    // The rack's node below the mixer: the rack window's node.
    PDeviceNode* getInstrumentRackNode() const { return instrumentRackNode; }
    // The rack slot at `index` (0 to 63), or null.
    ASynthSlot* getSynthSlot(int32 index) const;
    // The rack slot that owns a synth channel, or null.
    ASynthSlot* findSynthSlotOf(const QEBChannel* channel) const;

    // ----- Engine start-up -----
    // What the start-up builds around the member state: the driver's device,
    // the root's preparation, the default buses, the preview channel and the
    // first IO update. Every suspension it makes is paired with a deferred
    // resume.
    void build();

    // ----- Channels by kind, default buses (channel creation) -----
    // The device's channel for a channel ID and track number stays reachable.
    using PMixerDevice::createChannel;
    QEBChannel* createChannel(CmObject* owner, int32 kind);
    QebOpDroskBus* createInputBus(const char16* name, int32 arrangementType, bool connectDefaultPorts);
    QebOpDroskBus* createOutputBus(const char16* name, int32 arrangementType, bool connectDefaultPorts);
    // The same with the speakers given.
    QebOpDroskBus* createInputBus(const char16* name, const ASpeakerArrangement& arrangement,
                                  bool connectDefaultPorts);
    QebOpDroskBus* createOutputBus(const char16* name, const ASpeakerArrangement& arrangement,
                                   bool connectDefaultPorts);
    // The stored bus channels of the older binary mixer, each in the
    // channel's binary form, read through the mixer's archive (or skipped).
    bool restoreInputChannels(FArchive& archive, bool skip);
    bool restoreOutputChannels(FArchive& archive, bool skip);
    bool makeBusNameUnique(Veltraxon::String& name, uint32 kindBit, QebOpBus* bus);
    QebOpBus* ensureDefaultInputBus(bool create);
    QebOpBus* ensureDefaultOutputBus(bool create);
    void setDefaultInputByBus(QebOpBus* bus);
    void setDefaultOutputByBus(QebOpBus* bus);
    QEBInputChannel* defaultInputChannel() const;
    QEBOutputChannel* defaultOutputChannel() const;
    QebOpBus* defaultOutputBusOrFirst();
    QEBExportChannel* createExportChannel(const char16* name);
    void releaseExportChannel();
    QEBChannel* findChannelWithBus(QebOpBus* bus, bool inputSide) const;
    QEBChannel* getChannelAtIndex(int32 index) const;
    // A bus of a channel of this mixer (child buses included) by its
    // identifier; null for 0 or an identifier no bus has.
    QebOpBus* findBusById(int32 busId) const;
    int32 countChannelsOfKind(int32 kind) const;
    QEBChannel* channelOfKind(int32 kind, int32 index) const;

    // ----- State -----
    CmArray& channelArray(ChannelArray which) { return channels[which]; }
    const CmArray& channelArray(ChannelArray which) const { return channels[which]; }
    QebOpBus* getDefaultInputBus() const { return defaultInputBus; }
    QebOpBus* getDefaultOutputBus() const { return defaultOutputBus; }
    void setDefaultInputBus(QebOpBus* bus) { defaultInputBus = bus; }
    void setDefaultOutputBus(QebOpBus* bus) { defaultOutputBus = bus; }
    QebMixerBusList& getBusList() { return busList; }
    QEBExportChannel* getExportChannel() const { return exportChannel; }
    QEBPreviewAudioChannel* getPreviewChannel() const { return previewChannel; }
    // The output channel whose input bus has this identifier, or null.
    QEBChannel* outputChannelOfBusId(int32 busId) const;
    // Held by the device.
    void setPreviewChannel(QEBPreviewAudioChannel* channel);
    int32 getOverloadCountdown() const { return overloadCountdown; }
    int32 getMeterClientCount() const { return meterClients; }
    uint32 getFlags() const { return flags; }
    void markDirectMonitoringRebuild() { flags |= kDirectMonitoringRebuild; }
    void markResetPending() { resetPending = 1; }
    void markRepickOutput() { repickOutput = 1; }
    void markRepickInput() { repickInput = 1; }
    bool isLoading() const { return loading != 0; }
    void setLoading(bool state) { loading = state ? 1 : 0; }
    bool getKeepInputChannels() const { return keepInputChannels != 0; }
    void setKeepInputChannels(bool state) { keepInputChannels = state ? 1 : 0; }
    UValue& getResetMixerValue() { return resetMixer; }
    UIntValue& getDiskLoadMeter() { return diskLoadMeter; }
    UIntValue& getCpuLoadMeter() { return cpuLoadMeter; }
    UValue& getDiskOverload() { return diskOverload; }
    UValue& getCpuOverload() { return cpuOverload; }
    UIntValue& getMeterPosition() { return meterPosition; }
    UValue& getDelayCompConstrained() { return delayCompConstrained; }
    UValue& getListenPos() { return listenPos; }
    UValue& getListenDisplay() { return listenDisplay; }
    UValue& getListenDefeat() { return listenDefeat; }
    UValue& getRoutingTarget() { return routingTarget; }
    QEBVolumeValue& getSurroundGain() { return surroundGain; }
    static QEBVolumeValue unityVolume()
    {
        QEBVolumeValue value;
        value.resetToDefault();
        return value;
    }

    // ----- What the audio preview uses -----
    // The preview channel now playing `player`, or null (none, or an export
    // runs).
    QEBPreviewAudioChannel* startPreview(AudioStreamPlayer* player);
    // Gives the preview track its normal playback stream back.
    void endPreview(AudioStreamPlayer* player);
    void setPreviewTrackChannel(QEBPreviewAudioChannel* channel) { previewTrackChannel = channel; }
    QEBPreviewAudioChannel* getPreviewTrackChannel() const { return previewTrackChannel; }
    // The preview channel lent to `requester` to play a renderer through
    // itself: the channel becomes its track's playback stream. Null as for
    // startPreview, and without a track.
    QEBPreviewAudioChannel* startChannelPreview(CmObject* requester);
    // Gives the track its normal stream back once no block is inside the
    // channel; nothing for another requester.
    void endChannelPreview(CmObject* requester);
    // The channel a renderer plays through now, or null.
    // Read by the engine's prefetch side.
    QEBPreviewAudioChannel* getChannelPreview() const
    {
        return channelPreview.load(std::memory_order_acquire);
    }
    AudioStreamPlayer* getPreviewPlayer() const { return previewPlayer; }
    // Set by the exporter for the length of an export; previews are refused,
    // and one that plays when the export starts is taken back first.
    void setExportRunning(bool state);
    bool isExportRunning() const { return exportRunning.load(std::memory_order_acquire); }
    // Seconds of the engine's output stage and the frames of the preview
    // path. False without an output stage.
    bool getOutputLatency(double& seconds, int64& extraFrames) const;
    void setOutputLatency(bool present, double seconds, int64 extraFrames);

    // ----- Program-wide settings of the mixer -----
    static bool overloadWarnings() { return overloadWarningsSetting.load(); }
    static void setOverloadWarnings(bool on) { overloadWarningsSetting.store(on); }
    // The option the program's start-up switches on once the input buses are
    // built; off until then.
    static void setStartupOption(bool on) { startupOptionSetting.store(on); }
    static bool hasStartupOption() { return startupOptionSetting.load(); }

protected:
    // Idle pass steps.
    void idle();
    void updateLoad();
    void updateOverload();
    void updateDiskLoad();
    int32 nextIdentifier() { return identifierCounter++; }
    // The share of the block time the last driver callbacks took, and the
    // process timer's lost-lock mark (taken); tests put figures of their own.
    virtual double readEngineLoad();
    virtual bool takeEngineOverload();
    // The global transport plays.
    virtual bool isTransportRunning();

private:
    // Every channel of the arrays input to output, in mixer index order.
    template <typename Visit>
    void forEachChannel(Visit visit) const;
    QEBChannel* channelIn(ChannelArray which, int32 index) const;
    void clearPreviewChannels();
    // Reads (or skips) stored input or output channels.
    bool restoreBusChannels(FArchive& archive, bool skip, bool inputs);
    // A restored bus channel's main output feeds its own bus, as a new one's.
    void routeRestoredBusChannel(QEBChannel* channel, bool input);

    static inline std::atomic<QEBMixerDevice*> current{nullptr};
    static inline std::atomic<bool> overloadWarningsSetting{false};
    static inline std::atomic<bool> startupOptionSetting{false};
    static inline int32 identifierCounter = 0;

    int32 overloadCountdown = 0;
    int32 meterClients = 0;
    int32 settingsWindows = 0;
    std::vector<Veltraxon::String> warnings;
    CmLinkedList importedFxChannels;
    FAttributes* clipboard = nullptr;
    UValue resetMixer;
    UIntValue diskLoadMeter{0, kMeterMaximum};
    UIntValue cpuLoadMeter{0, kMeterMaximum};
    UValue diskOverload;
    UValue cpuOverload;
    UIntValue meterPosition{0, 3};
    UValue delayCompConstrained;
    UValue listenPos;
    UValue listenDisplay;
    UValue listenDefeat;
    UValue routingTarget;
    PDeviceNode* instrumentRackNode = nullptr;
    QEBExportChannel* exportChannel = nullptr;
    QebMixerBusList busList;
    QEBPreviewAudioChannel* previewChannel = nullptr;
    QebOpBus* defaultInputBus = nullptr;
    QebOpBus* defaultOutputBus = nullptr;
    UProgressDialog* progress = nullptr;
    CmArray channels[kArrayCount];
    int32 previewState[2] = {0, 0};
    int64 nextPeakRelease = 0;
    int32 peakHoldTime = kPeakHoldMs;
    float fastFallback = 4.6f;
    float slowFallback = 2.3f;
    int32 panLaw = 1;
    QEBVolumeValue surroundGain = unityVolume();
    int32 outputIndexMap[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    double delayThreshold = 0.0;
    CmObject* previewRequester = nullptr;
    int32 listenMode = 0;
    uint32 flags = 0;
    uint8 previewActive = 0;
    uint8 resetPending = 0;
    [[maybe_unused]] uint8 spareBytes[2] = {0, 0};
    [[maybe_unused]] uint8 outputsChanged = 0;
    uint8 constraintOn = 0;
    uint8 mutePreSend = 1;
    uint8 ioUpdateSuppressed = 1;
    uint8 loading = 0;
    uint8 mapInputMetering = 1;
    uint8 reconfiguring = 0;
    [[maybe_unused]] uint8 spare = 0;
    uint8 repickOutput = 0;
    uint8 repickInput = 0;
    uint8 keepInputChannels = 0;
    QebDirectMonitoringManager* directMonitoring = nullptr;
    // The root whose re-ordering calls back into the device; not held.
    QebProcessRoot* hostedRoot = nullptr;

    // The preview player's side (until the preview handling grows it).
    QEBPreviewAudioChannel* previewTrackChannel = nullptr;
    std::atomic<QEBPreviewAudioChannel*> channelPreview{nullptr};
    CmObject* channelPreviewHolder = nullptr;
    AudioStreamPlayer* previewPlayer = nullptr;
    bool hasOutputStage = false;
    double latencySeconds = 0.0;
    int64 latencyFrames = 0;
    std::atomic<bool> exportRunning{false};
    void (*ioUpdateHook)(void*) = nullptr;
    void* ioUpdateContext = nullptr;
    int32 ioUpdates = 0;

    // Channel removal and upkeep state.
    uint8 batch = 0;
    uint8 noticesSuppressed = 0;
    // Set by deactivatePorts while its suspension is held.
    uint8 deactivated = 0;
    // Schedules the resume that pairs deactivatePorts' suspension.
    void endDeactivation();

    // Mixer-wide operations state.
    template <typename Visit>
    void forEachRackSlot(Visit visit) const;
    void updatePasteAvailable();
    void copySelectedChannel(int32 number);
    void pasteIntoSelectedChannels();
    void resetSelectedChannels();
    // The audio preview's player as a requester of the preview channel.
    QEBPreviewAudioChannel* lendPreviewTo(AudioStreamPlayer* player);
    bool takePreviewBackFrom(AudioStreamPlayer* player);
    // The preview's channel stops feeding `bus` (or a bus inside it), which
    // is going.
    void dropPreviewRouteInto(QebOpBus* bus);
    // The bus the lent preview plays through, by identifier: it may go
    // while the preview runs.
    int32 previewBusId = 0;
    bool reactingToValue = false;

    // Storage and bus configuration state.
    // The older form's master level, multiplied into the outputs; channels
    // that fed the old stereo master move to the surround output's stereo
    // child.
    void foldLegacyMasterLevel();
    // Takes a channel that is about to go out of the bus list.
    void unlistBuses(QEBChannel* channel);
    // The program's root suspended for a change of the channel set; the
    // resume waits for the next idle pass, so a burst costs one rebuild.
    static void suspendEngine();
    static void resumeEngineLater();
    bool legacyLoad = false;
    double legacyMasterGain = 1.0;
    // Opened by a restore, closed by restoreDone.
    // Dropping it closes the dialog, which ends it.
    struct ProgressCloser
    {
        void operator()(UProgressDialog* dialog) const;
    };
    std::unique_ptr<UProgressDialog, ProgressCloser> loadingProgress;

    // Binary and legacy load state.
    bool readChunked(FArchive& archive, int32 version);
    bool failBinaryLoad();
    bool readLegacyFxReturns(FStream& stream, int32 version, int32 count);
    bool readLegacyMasterInserts(FStream& stream, int32 version, QEBChannel* target);
    void readLegacyInstruments(FArchive& archive, FStream& stream);
    void applyLegacyIOBlock(const QebLegacyIOBlock& block);
    bool readLegacySurround(FArchive& archive, FStream& stream, int32 version, int64 masterInserts);
    void removeLegacyChannel(QEBChannel* channel);

    // Instrument rack state.
    CmRef<ASlotFolder> instrumentRack;
};
