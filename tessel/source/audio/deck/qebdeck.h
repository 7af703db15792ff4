#pragma once
// QebDeck, the program's one audio device ("Qeb Multitrack"): the device of
// the studio through which the device model, the mixer device, the channels
// and outside callers reach the audio engine. It owns the record settings
// (rate and factor, sample width, file format, folder, shift, latency
// compensation, pre-record time), the engine options (audio boost,
// multiprocessing, preload time, release of the hardware), the scrub
// preferences and the auto monitoring mode. It makes the global recorder,
// starts and stops the recorder's service threads with its activation,
// reacts to the driver manager's notifications and answers the host
// interfaces IAudioDevice and IAudioDeviceManager.
//
// Its files split by concern: qebdeck.cpp (settings, rate, driver, messages,
// activation), qebdeck_channels.cpp (channels, record files, disk check) and
// qebdeck_transport.cpp (transport reactions, auto monitoring, scrub,
// exclusive sections). Everything runs on the GUI thread; the transport and
// the recorder call in while holding their own locks.

#include "audio/deck/iaudiodevice.h"
#include "audio/recording/qebrecorder.h"
#include "audio/recording/qebtakenameprovider.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/root/iproject.h"
#include "transport/time/ttime.h"
#include "transport/transport/itransport.h"

#include <atomic>

class FDefaults;
class FMessage;
class FNPath;
class QEBAudioChannel;
class QEBMixerDevice;
class QEBRecorder;
class TGTransport;
namespace Veltraxon
{
class IRefClock;
}

class QebDeck : public PAudioDevice,
                public ITransport,
                public Veltraxon::IProjectNotification,
                public Veltraxon::IAudioDevice,
                public IQebRecorderCallback,
                public Veltraxon::IAudioDeviceManager,
                public IQebTakeNameProvider
{
    CM_DECLARE_CLASS(QebDeck, PAudioDevice)

    static constexpr const char8* kDeviceName = "Qeb Multitrack";
    static constexpr const char16* kDeviceTitle = u"Qeb Multitrack";
    // The settings group is named like the device.
    static constexpr const char8* kSettingsGroup = kDeviceName;
    static constexpr const char8* kRecordShiftKey = "RecordShiftSamples";
    static constexpr const char8* kLatencyCompensationKey = "RecordLatencyCompensation";
    static constexpr const char8* kReleaseHardwareKey = "ReleaseHardware";
    static constexpr const char8* kPreRecordKey = "PreRecordMilliseconds";
    static constexpr const char8* kAudioBoostKey = "AudioBoost";
    static constexpr const char8* kPreloadSecondsKey = "PreloadSeconds";
    static constexpr const char8* kMultiProcessingKey = "MultiProcessing";
    // Keys of the older layout, carried over at start-up.
    static constexpr const char8* kPreloadAmountKey = "PreloadAmount";
    static constexpr const char8* kInputLatencyKey = "InputLatency";
    static constexpr int32 kDefaultPreloadSeconds = 2;

    // Change notices.
    static constexpr int32 kRemainingRecordTimeChanged = 100;
    static constexpr int32 kSampleRateChanged = 101;
    static constexpr int32 kRecordSampleWidthChanged = 102;
    static constexpr int32 kRecordEnableChanged = 103;

    // Messages the device handles, and the ones it sends.
    static constexpr const char8* kIdle = "Idle";
    static constexpr const char8* kSyncActivate = "SyncActivate";
    static constexpr const char8* kSyncDeactivate = "SyncDeactivate";
    static constexpr const char8* kOverloadDetected = "overloadDetected";
    static constexpr const char8* kResyncRequested = "resyncRequested";
    static constexpr const char8* kSampleRateChangedMessage = "sampleRateChanged";
    static constexpr const char8* kDriverStopped = "droskStopped";
    static constexpr const char8* kBlockSizeChanged = "blockSizeChanged";
    static constexpr const char8* kLatencyChanged = "latencyChanged";
    static constexpr const char8* kUpdateMonitoringActivation = "Update Monitoring Activation";
    static constexpr const char8* kDeviceWasReset = "deviceWasReset";
    static constexpr const char8* kRateChangedNotice = "Sample Rate Changed";
    static constexpr const char8* kRateAttribute = "Rate";
    static constexpr const char8* kNewDriverNotice = "NewUbraDriver";
    static constexpr const char8* kUpdatePriority = "UpdatePriority";
    static constexpr const char8* kLevelAttribute = "level";
    static constexpr const char16* kDriverFailedText =
        u"Audio Engine Error: Could not activate Ubra Driver %s.";
    static constexpr const char16* kDiskFullText = u"Audio recording aborted. The Disk is full!\n";

    // Idle: the disk check also runs this long after the last one while the
    // transport runs with record engaged.
    static constexpr int64 kDiskCheckIntervalMs = 15000;

    // The state word the transport broadcasts.
    static constexpr int32 kStateIdle = 0;
    static constexpr int32 kStateOffline = 1;
    static constexpr int32 kStateScrub = 2;

    // Auto monitoring modes.
    enum AutoMonitoring : int32
    {
        kManualMonitoring = 0,
        kWhileRecordEnabled = 1,
        kWhileRecordRunning = 2,
        kTapemachineStyle = 3,
    };

    // The flag word.
    enum Flag : uint32
    {
        kLatencyCompensation = 1u << 0,
        kReleaseHardware = 1u << 1,
        kAudioBoost = 1u << 2,
        kHardwareActive = 1u << 3,
        kSyncActive = 1u << 4,
        kChannelAdded = 1u << 5,
        kStoppedByExclusive = 1u << 6,
        kRecordingEnded = 1u << 7,
        kRefreshVolume = 1u << 8,
        kDiskCheckDue = 1u << 9,
    };
    static constexpr uint32 kInitialFlags = kLatencyCompensation | kHardwareActive | kDiskCheckDue;

    // Makes the recorder and makes it the global one; hands the process
    // timer's reference clock to the global transport.
    QebDeck();
    // Every field; the record folder is shared. The copy makes no recorder.
    QebDeck(const QebDeck& other);
    QebDeck& operator=(const QebDeck&) = delete;
    // Releases the recorder (clearing the global one), the record folder and
    // the global deck; gives the global transport back the clock it had.
    ~QebDeck() override;

    // The one deck, or null. Not held.
    static QebDeck* instance();
    static void setInstance(QebDeck* deck);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Where the bodies are: qebdeck.cpp unless marked (channels) for
    // qebdeck_channels.cpp or (transport) for qebdeck_transport.cpp.

    // ----- Device node and device -----
    // The mixer device's values under their tags.
    UValue* getParameterByTag(int32 tag) override;
    bool notify(FMessage& message) override;
    // Activation and deactivation (see qebdeck.cpp for the order).
    bool activatePorts() override;
    bool deactivatePorts() override;
    // (channels) Channels of the device model are the mixer device's audio
    // channels.
    int32 countChannels() override;
    PDeviceNode* getChannel(int32 index) override;
    bool removeChannel(PDeviceNode* channel) override;
    // The root's suspend and deferred resume.
    void suspendProcessing() override;
    void resumeProcessing() override;
    // The seven keys of the settings group.
    void storeDeviceSettings() override;

    // ----- Audio device -----
    bool restart() override { return true; }
    using PAudioDevice::createChannel;
    // (channels)
    PDeviceNode* createChannel(int32 kind, CmObject* arguments) override;
    int32 remainingChannels(int32 kind) override;
    void setRecordFolder(CmObject* object) override;
    void closeRecordFiles() override;
    void reopenRecordFiles() override { prepareRecordFiles(); }
    bool isRecording() override;
    // (channels)
    CmObject* getRecordFileFormat() override;
    int32 getRecordFileFormatIndex() const override { return recordFileFormat; }
    bool setRecordFileFormatIndex(int32 index) override;
    void listRecordFileFormats(CmContainer& container) override;
    bool recordEnableGroup(bool begin) override;
    bool setSampleRate(double rate, double factor) override;
    double getSampleRate() const override { return sampleRate; }
    double getRateFactor() const override { return rateFactor; }
    bool isRateSupported(double rate) override;
    // (channels)
    void setRecordSampleWidth(int32 bits) override;
    int32 getRecordSampleWidth() const override { return recordSampleWidth; }
    // (transport)
    int32 beginExclusive(bool stopTransport) override;
    int32 endExclusive() override;
    // (channels)
    void relocatePaths(const FNPath& oldFolder, const FNPath& newFolder) override;

    // ----- IAudioDevice -----
    int32 setBusy(int32 value) override;

    // ----- ITransport (transport) -----
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool prepareLocate(const TTime& position) override;
    bool locateDone() override;
    bool setLocators(const TTime& left, const TTime& right) override;
    bool cycleJump() override;
    double getStartLatency() override;
    bool setTransportState(int32 state) override;

    // ----- IProjectNotification -----
    // (channels) A project became current: its folder becomes the record folder.
    void projectActivated(Veltraxon::IProject2* project) override;
    void projectDeactivated(Veltraxon::IProject2* /*project*/) override {}
    void projectAdded(Veltraxon::IProject2* /*project*/) override {}
    void projectRemoved(Veltraxon::IProject2* /*project*/) override {}
    tresult canCloseProject(Veltraxon::IProject2* /*project*/) override { return Veltraxon::kResultOk; }
    int32 getNotificationPriority() const { return 3; }

    // ----- IQebRecorderCallback (transport) -----
    void recordEnableChanged(QEBAudioChannel* channel) override;
    void recordStateChanged(QEBAudioChannel* channel, bool started) override;

    // ----- IAudioDeviceManager -----
    int32 selectDriver(const char16* name, bool showErrors) override;
    tresult openControlPanel() override;
    int32 getClockSource() override;
    tresult getLatencies(int64& outputLatency, int64& inputLatency) override;

    // ----- Settings and engine options -----
    // Reads the settings group (made empty when missing).
    void restoreSettings();
    // The group of the default settings store; made when `create` and missing.
    static FDefaults* getSettingsGroup(bool create);
    void setPreRecordTime(double seconds);
    double getPreRecordTime() const { return preRecordTime; }
    void setAudioBoost(bool on);
    bool getAudioBoost() const { return hasFlag(kAudioBoost); }
    // The "UpdatePriority" message to every device, then the workers' priority.
    void updatePriorities();
    // Whether the machine counts more than one processor; tests may pretend.
    static bool hasSeveralProcessors();
    static void setProcessorCountForTesting(int32 count);
    void setReleaseHardware(bool on) { setFlag(kReleaseHardware, on); }
    bool getReleaseHardware() const { return hasFlag(kReleaseHardware); }
    // Releases or takes back the hardware (see qebdeck.cpp).
    void setHardwareActive(bool active);
    bool isHardwareActive() const { return hasFlag(kHardwareActive); }
    int32 getBusy() const { return busy; }

    // ----- Record settings read by the channels -----
    double getEffectiveRate() const { return sampleRate * rateFactor; }
    FNPath* getRecordFolder() const override { return recordFolder; }
    int32 getRecordShift() const { return recordShift; }
    void setRecordShift(int32 samples) { recordShift = samples; }
    bool getLatencyCompensation() const { return hasFlag(kLatencyCompensation); }
    void setLatencyCompensation(bool on) { setFlag(kLatencyCompensation, on); }
    int32 getRemainingRecordTime() const { return remainingRecordTime; }
    // The deck's take-name provider (not held); none by default, and then
    // the counter rule names every take. The deck's start-up makes the deck
    // the provider the channels ask, and the deck passes the question on.
    void setTakeNameProvider(IQebTakeNameProvider* provider)
    {
        takeNames.store(provider, std::memory_order_release);
    }
    IQebTakeNameProvider* getTakeNameProvider() const { return takeNames.load(std::memory_order_acquire); }
    bool getTakeName(const char16* baseName, int32 counter, Veltraxon::String& name) override;
    TTime& getTimeConverter() { return timeConverter; }
    // A transport time in samples at the effective rate, rounded.
    int64 toSamples(const TTime& time) const;

    // ----- Scrub preferences -----
    double getScrubResponse() const { return scrubResponse; }
    void setScrubResponse(double value) { scrubResponse = value; }
    double getScrubVolume() const { return scrubVolume; }
    void setScrubVolume(double value) { scrubVolume = value; }
    bool getCpuSavingScrub() const { return cpuSavingScrub; }
    void setCpuSavingScrub(bool on) { cpuSavingScrub = on; }

    // ----- Channels and record files (channels) -----
    // Every armed audio channel prepares its record file.
    void prepareRecordFiles();
    // The free-space check; see qebdeck_channels.cpp.
    void checkDiskSpace();
    // Every audio channel of the mixer device renews its record file.
    void renewRecordFiles();

    // ----- Transport reactions and monitoring (transport) -----
    int32 getAutoMonitoringMode() const { return autoMonitoringMode; }
    // Stores the mode and applies it to every audio channel.
    void setAutoMonitoringMode(int32 mode);
    void applyAutoMonitoring(QEBAudioChannel* channel);
    void applyAutoMonitoringToAll();
    void setScrubMode(bool on);
    int64 getLocatedPosition() const { return locatedPosition; }
    int32 getExclusiveCount() const { return exclusiveCount; }

    // ----- External sync -----
    void activateSync();
    void deactivateSync();

    // ----- Flags -----
    // The transport's listener calls come on its timer thread while the idle
    // pass sets other bits on the GUI thread: each bit changes on its own.
    uint32 getFlags() const { return flags.load(); }
    bool hasFlag(uint32 flag) const { return (flags.load() & flag) != 0; }
    void setFlag(uint32 flag, bool on)
    {
        if (on)
            flags.fetch_or(flag);
        else
            flags.fetch_and(~flag);
    }
    int64 getLastDiskCheck() const { return lastDiskCheck; }
    QEBRecorder* getRecorder() const { return recorder; }

protected:
    // The idle duties, in order.
    void idle();
    // The driver change of selectDriver; true on success.
    bool changeDriver(const char16* name, bool showErrors);
    // The "sampleRateChanged" notification.
    void driverRateChanged();
    // The device name text, for the preferences and the settings group.
    static const char8* settingsGroupName() { return kSettingsGroup; }

    // Fields, in the order the device keeps them.
    double sampleRate = 44100.0;
    double rateFactor = 1.0;
    int32 recordSampleWidth = 16;
    int32 recordFileFormat = 0;
    FNPath* recordFolder = nullptr;
    int32 busy = 0;
    double preRecordTime = 0.0;
    double scrubResponse = 0.5;
    double scrubVolume = 0.5;
    bool cpuSavingScrub = true;
    int64 locatedPosition = 0;
    int32 exclusiveCount = 0;
    TTime timeConverter;
    int32 recordShift = 0;
    int32 autoMonitoringMode = kManualMonitoring;
    int32 remainingRecordTime = 0;
    int64 lastDiskCheck = 0;
    std::atomic<uint32> flags{kInitialFlags};

    // Whether the transport's clock ran when the hardware was released.
    bool clockRanBeforeRelease = false;
    QEBRecorder* recorder = nullptr;

private:
    void restoreTransportClock();

    // The global transport's clock before the constructor put in the process
    // timer (held), and that transport (not held: only compared).
    Veltraxon::IRefClock* replacedClock = nullptr;
    TGTransport* clockTransport = nullptr;
    std::atomic<IQebTakeNameProvider*> takeNames{nullptr};
};
