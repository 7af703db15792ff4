#pragma once
// TransportDevice, the user's side of the transport: the one device "Transport"
// of the studio, holding every transport control and display as a value (play,
// stop, record, wind and locate buttons, cycle and punch switches, the time
// displays and their formats, tempo and signature, pre- and post-roll, the
// metronome and count-in switches, record modes, marker buttons, MIDI lamps).
//
// Presses of those values and the "Transport" commands turn into calls on the
// global transport; the transport's change notices (delivered on the GUI
// thread) flow back into the values, so the panel, key commands, menus and
// remotes all see one state. Lamps and mirrored values are set quietly: their
// dependents hear the change, but the device's own press handlers do not run.
//
// Threads: everything runs on the GUI thread except noteMidiInActivity and
// noteMidiOutActivity, which only raise an atomic level that the next "Idle"
// applies to the lamp. "Idle" arrives under the GUI controller's idle lock,
// which must never be held while the transport's tick lock is taken: what the
// idle turn must do to the transport (stop at the project end, locate after a
// cursor move) goes out as a message the device posts to itself, delivered
// after the idle lock was let go.

#include "base/values/ustringlistvalue.h"
#include "model/devices/nodes/pdevice.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/scrub/ishuttleclockprovider.h"
#include "transport/time/ttime.h"
#include "transport/transport/itransportdevice.h"
#include "transport/values/ttimevalue.h"
#include "transport/values/ttransportdisplayhost.h"
#include "transportdevices/ualphavalue.h"

#include <atomic>
#include <vector>

class FArchive;
class GAction;
class IMarkerSource;
namespace Veltraxon
{
class IMarkerTrack;
}
class ITransport;
class TGTransport;
class TZolSlave;
struct TOptionValueAccess;

class TransportDevice : public PDevice, public Veltraxon::ITransportDevice2, public TTransportDisplayHost
{
    CM_DECLARE_CLASS_IDENTITY(TransportDevice, PDevice)

    // Tags of the values outside the parameter table.
    enum Tag : int32
    {
        kMarkerWindow = 0,
        kReturnToZero = 1,
        kGotoEnd = 2,
        kGotoNextMarker = 3,
        kGotoPrevMarker = 4,
        kStepBar = 5,
        kStepBackBar = 6,
        kToMarker = 1000,     // to 1011
        kSetMarker = 1100,    // to 1111
        kMarkerButton = 1200, // to 1214
        kToLeftLocator = 1300,
        kToRightLocator = 1301,
        kSetLeftLocator = 1302,
        kSetRightLocator = 1303,
        kMarkerButtonL = 1304,
        kMarkerButtonR = 1305,
        kRehearsalTempo = 3000,
        kStart = 4015,
        kStop = 4016,
        kForward = 4017,
        kRewind = 4018,
        kRecord = 4019,
        kPunchIn = 4020,
        kPunchOut = 4021,
        kCycle = 4022,
        kTime = 4023,
        kDisplayTime = 4024,
        kTimeFormat = 4025,
        kTempo = 4026,
        kSignature = 4027,
        kPunchInTime = 4028,
        kPunchOutTime = 4029,
        kCycleLeftTime = 4030,
        kCycleRightTime = 4031,
        kPreRoll = 4032,
        kPostRoll = 4033,
        kSyncActive = 4034,
        kEditMode = 4036,
        kUsePreRoll = 4037,
        kUsePostRoll = 4038,
        kNudgeUp = 4096,
        kNudgeDown = 4097,
        kMessage = 4098,
        kMetronomeOn = 4099,
        kPrecountOn = 4100,
        kMasterOn = 4101,
        kTime2 = 4102,
        kTimeFormat2 = 4103,
        kTimeDomain = 4104,
        kTimeDomain2 = 4105,
        kSwapTimeFormats = 4106,
        kRecordMode = 4107,
        kCycleRecordMode = 4108,
        kRecordFromLeftLocator = 4109,
        kMidiInActivity = 4110,
        kMidiOutActivity = 4111,
        kFastRewind = 4112,
        kFastForward = 4113,
        kOnButtonRecord = 4116,
        kPanelTag = 5015,
        // Values pressed by commands only.
        kJogLeft = 6000,
        kJogRight = 6001,
        kNudgeFrameUp = 6002,
        kNudgeFrameDown = 6003,
        kJog = 6004,
        kShuttle = 6005,
    };

    static constexpr int32 kParameterRows = 67;
    // Flags with which the start-up adds the device to the studio.
    static constexpr uint32 kStudioFlags = 386;
    // Markers of the state stream: "T2" and a version.
    static constexpr uint32 kStreamVersion0 = 0x54320000;
    static constexpr uint32 kStreamVersion1 = 0x54320001;
    // Wind modes.
    static constexpr int32 kWindFixed = 0;
    static constexpr int32 kWindAdjustToZoom = 1;

    TransportDevice();
    TransportDevice(const TransportDevice&) = delete;
    TransportDevice& operator=(const TransportDevice&) = delete;
    ~TransportDevice() override;
    CmObject* clone() const override { return nullptr; }

    // The one device, set by the start-up; null before.
    static TransportDevice* getInstance();
    // The locators in seconds: the installed device's, else the global
    // transport's; false without either.
    static bool currentLocators(double& left, double& right);
    static void setInstance(TransportDevice* device);
    // Creates the device, adds it to the studio, registers the commands and
    // the preferences (see transportsettings.cpp); what the start-up runs.
    static void startUp();
    // Takes the device out of the studio and forgets it (tests, shut-down).
    static void shutDown();
    // The operations through which the global transport touches the option
    // values; the start-up installs them. A touch off the GUI thread waits
    // for `applyOptionTouches`, which the device's idle turn calls.
    static const TOptionValueAccess* optionValueAccess();
    static void applyOptionTouches();
    // The timer on which activation starts the global transport's clock; null
    // gives the clock a timer of its own.
    static void setActivationTimer(class TTimer* timer);
    // The transport commands as registered, in order.
    static int32 countCommands();
    static const struct GCommandEntry* getCommandTable();

    // The four options of the "Transport" preferences.
    struct Options
    {
        std::atomic<bool> returnToStartOnStop{false};
        std::atomic<bool> deactivatePunchInOnStop{true};
        std::atomic<bool> stopAfterAutoPunchOut{false};
        std::atomic<bool> stopPlaybackWhileWinding{false};
    };
    static Options& options();

    // ----- FUnknown -----
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- ITransportDevice2, in slot order -----
    bool start() override;
    bool stop() override;
    bool isRunning() override { return running; }
    tresult setRecord(bool on) override;
    bool isRecord() override { return record.getValue() != 0; }
    double getPosition() override;
    tresult locate(double seconds) override;
    double getDisplayPosition() override;
    tresult setCursor(double seconds) override;
    tresult setCycle(double left, double right) override;
    double getCycleLeft() override;
    double getCycleRight() override;
    tresult setCycleActive(bool on) override;
    bool isCycleActive() override { return cycle.getValue() != 0; }
    double getPreRollTime() override;
    tresult setPreRollTime(double seconds) override;
    bool isPreRollOn() override { return usePreRoll.getValue() != 0; }
    tresult setPreRollOn(bool on) override;
    double getPostRollTime() override;
    tresult setPostRollTime(double seconds) override;
    bool isPostRollOn() override { return usePostRoll.getValue() != 0; }
    tresult setPostRollOn(bool on) override;
    bool isPunchIn() override { return punchIn.getValue() != 0; }
    tresult setPunchIn(bool on) override;
    bool isPunchOut() override { return punchOut.getValue() != 0; }
    tresult setPunchOut(bool on) override;
    bool isSyncActive() override { return syncActive.getValue() != 0; }
    tresult setSyncActive(bool on) override;
    Veltraxon::IValue2* getOptionValue(const char8* name) override;
    tresult addTransportDisplay(Veltraxon::ITransportDisplay* display) override;
    tresult removeTransportDisplay(Veltraxon::ITransportDisplay* display) override;
    tresult addZolSlave(IZolTarget* target) override;
    tresult removeZolSlave(IZolTarget* target) override;

    // ----- Own virtual operations -----
    // Sub-devices are asked for value paths after the device; not held.
    virtual void addSubDevice(PDeviceNode* device);
    virtual void removeSubDevice(PDeviceNode* device);

    // ----- Device node and device -----
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Activation and deactivation.
    bool activatePorts() override;
    bool deactivatePorts() override;
    void storeDeviceSettings() override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    UValue* findValueByPath(const char8* path) override;
    // Kind 0: the transport panel's window (opened when absent), with a
    // reference for the caller; none otherwise.
    CmObject* createView(int32 kind, int32 flags) override;
    // Every tag but timeDomain's.
    void setParameterValue(int32 tag, int32 value) override;

    // ----- Operations of other components -----
    // Callers pass 0 (ordinary), 9 (by frames) or 6 (the project); all alike.
    void locate(const TTime& time, int32 mode);
    void setCursorPosition(const TTime& time, bool local);
    void chasePosition(const TTime& time) { setCursorPosition(time, true); }
    // The position a stop returns to becomes the project start.
    void clearStartPosition() { startPosition = TTime(TTimeDomain::secondsDomain, 0.0); }
    void locateForPlayOrder(const TTime& time);
    bool isEditModeOn() const { return editMode.getValue() != 0; }
    int32 getRecordMode() const { return recordMode.getValue(); }
    int32 getCycleRecordMode() const { return cycleRecordMode.getValue(); }
    // Any thread; raise the lamp to `level` at the next "Idle".
    void noteMidiInActivity(int32 level);
    void noteMidiOutActivity(int32 level);
    TTimeValue& getTimeValue() { return time; }
    TTimeValue& getDisplayTimeValue() { return displayTime; }
    TTimeValue& getCycleLeftValue() { return cycleLeftTime; }
    TTimeValue& getCycleRightValue() { return cycleRightTime; }
    TTimeValue& getPunchOutTimeValue() { return punchOutTime; }
    TTimeValue& getPreRollValue() { return preRoll; }
    TTimeValue& getPostRollValue() { return postRoll; }
    void setMarkerSource(IMarkerSource* source) { markerSource = source; }
    IMarkerSource* getMarkerSource() const { return markerSource; }
    // While a marker track is set, the markers the device locates to come
    // from it (next and previous, numbered and cycle markers); markers are
    // still set in the marker source.
    // Keeps one reference and releases the track it held before.
    void setMarkerTrack(Veltraxon::IMarkerTrack* track);
    Veltraxon::IMarkerTrack* getMarkerTrack() const { return markerTrack; }
    // The end of the range of `time` and `displayTime`.
    void setProjectLength(const TTime& length);
    void attachMetronome(CmObject* device) { metronome = device; }
    // Null selects the built-in clock; the clock is told to attach the jog.
    void setTransportClock(IShuttleClockProvider* provider);
    IShuttleClockProvider* getTransportClock() const { return clock; }
    // Posts "DisplayMessage" with "Text" to the receiver.
    static void postDisplayMessage(CmObject* receiver, const char16* text);
    void setWindSpeed(double speed) { fixedWindSpeed = speed; }
    double getWindSpeed() const { return fixedWindSpeed; }
    double getCurrentWindSpeed() const { return windSpeed; }
    void setFastWindFactor(double factor) { fastWindFactor = factor; }
    double getFastWindFactor() const { return fastWindFactor; }
    void setWindMode(int32 mode) { windMode = mode; }
    int32 getWindMode() const { return windMode; }
    // Hooks that other components call; nothing to do.
    void timecodeReading(bool /*on*/) {}
    void mixerProcessing(bool /*on*/) {}
    // Set by the start-up of the mixer; the transport's wake-ups use it.
    void setTransportTarget(ITransport* newTarget) { target = newTarget; }
    ITransport* getTransportTarget() const { return target; }

    // ----- Synchronisation and time code (transportsync.cpp) -----
    void reloadSyncSources();
    PDevice* getTimecodeSource() const { return timecodeSource; }
    PDevice* getMachineControl() const { return machineControl; }
    void setFrameRate(int32 type);
    void setTimecodeOffset(const TTime& offset);
    void addTimecodeOffset(TTime& time) const;
    void setDisplayOffset(const TTime& offset);
    const TTime& getDisplayOffset() const { return displayOffset; }
    const TTime& getTimecodeOffset() const { return timecodeOffset; }
    void setDisplayMode(int32 mode);
    int32 getDisplayMode() const { return displayMode; }
    // Milliseconds between two position displays in display mode 1 (0: at
    // every idle pass); the time editors set it from their zoom.
    void setDisplayInterval(double milliseconds)
    {
        displayInterval = milliseconds > 0.0 ? milliseconds : 0.0;
    }
    double getDisplayInterval() const { return displayInterval; }
    // Puts the two times in order, sets the global transport's locators and
    // the device's copies; with `activate` also switches the cycle on,
    // locates to the left locator (less the pre-roll when it is used) and
    // starts.
    void setLocators(const TTime& left, const TTime& right, bool activate)
    {
        applyCycle(left, right, activate);
    }
    // Edit mode that is held back: the editors then treat the cursor as in
    // playback, not as in edit mode.
    bool isEditModeHeld() const { return editModeHeld; }
    void setEditModeHeld(bool state) { editModeHeld = state; }
    // The state flag: while set, a nudge in an editor neither scrolls nor
    // locates.
    bool isStateFlagSet() const { return stateFlag; }
    void setStateFlag(bool state) { stateFlag = state; }
    void setPrimaryTimeFormat(int32 type);
    // The time-code offset minus the display offset.
    TTime getProjectStart() const;
    void convertIncomingTimecode(TTime& time) const;
    // True when `type` equals the last report, which it becomes either way.
    bool reportFrameRate(int32 type);
    int32 getLastFrameRateReport() const { return lastFrameRate; }
    void openSyncDialog();
    int32 getDropOutFrames() const { return dropOutFrames; }
    int32 getLockFrames() const { return lockFrames; }
    int32 getInhibitMilliseconds() const { return inhibitMilliseconds; }
    // The bar display offset of musical displays (0 unless set).
    int32 getBarDisplayOffset() const { return barDisplayOffset; }
    void setBarDisplayOffset(int32 offset) { barDisplayOffset = offset; }

    // ----- What the time values ask of the device (any thread for the running display) -----
    TTime getDisplayTimeOffset() override { return getProjectStart(); }
    int32 getDisplayBarOffset() override { return barDisplayOffset; }
    CmObject* getDisplayFormatObject() override { return &timeFormat; }
    bool getRunningDisplayTime(TTime& out) override;

    // ----- State read by tests and views -----
    bool isRecording() const { return recording; }
    bool isWindingForward() const { return windingForward; }
    bool isWindingBackward() const { return windingBackward; }
    double getPendingCursor() const { return pendingCursor; }
    const TTime& getStartPosition() const { return startPosition; }
    UValue* getPrerolling() const { return prerolling; }
    UAlphaValue& getJogValue() { return jog; }
    UIntValue& getShuttleValue() { return shuttle; }
    // A shuttle wind is in progress: the shuttle value stands away from 500.
    // Safe on any thread: it reads the copy the device keeps of the value.
    bool isShuttling() const { return shuttleNow.load(std::memory_order_relaxed) != 500; }
    // The value with the tag, also outside the table; null when none.
    UValue* findValueByTag(int32 tag);
    // Runs a "Transport" command as a key command would; answers whether it
    // was carried out.
    bool interpret(GAction* action);
    bool canInterpret(GAction* action, bool& checked);

private:
    friend struct TransportDeviceTable;
    // While it lives, changes the device makes to its own values reach their
    // dependents but not the press handlers.
    struct Quiet
    {
        explicit Quiet(TransportDevice& owner) : owner(owner) { ++owner.quiet; }
        ~Quiet() { --owner.quiet; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
        TransportDevice& owner;
    };

    TGTransport* global() const;
    void bindValues();
    // Lamps and the mirror of the global transport.
    void updateLamps();
    void transportChanged();
    // The value handler (transportdeviceactions.cpp).
    void handleValueChange(UValue* value);
    void onStart(bool pressed);
    void onStop(bool pressed);
    void onRecord(bool pressed);
    void recordSwitchPath();
    void onWind(UValue& changed, bool forwardDirection);
    void onCycle();
    void onTimeChanged();
    void onNudge(bool up, bool byFrames);
    void onStepBar(bool forwardDirection);
    void onGotoMarker(bool next);
    void onOneButtonRecord();
    void locateToMarker(int32 n);
    void setMarkerAt(int32 n);
    // The markers located to: the marker track's while one is set, else the
    // marker source's. False when there is none.
    bool findAdjacentMarker(int32 direction, double& seconds);
    bool findCycleMarker(int32 n, double& left, double& right);
    void applyCycle(const TTime& left, const TTime& right, bool andStart);
    void onIdle();
    void applyMidiActivity();
    void returnToZero();
    void gotoEnd();
    // Sets the value quietly (dependents hear it, the handler does not run).
    void setQuietly(UValue& value, int32 number);
    void setTimeQuietly(TTimeValue& value, const TTime& time);
    void toggle(UValue& value);
    void press(UValue& value) { value.setValueAndUpdate(1); }
    bool windingNow() const { return windingForward || windingBackward; }
    double playPosition() const;
    void announceTimeValues();
    void loadDefaults();
    void applyRestoredState();
    bool windHeld(UValue& value, GAction* action);

    // ----- The parameter table's values, in table order -----
    UValue startValue;
    UValue stopValue;
    UValue forward;
    UValue rewind;
    UValue fastForward;
    UValue fastRewind;
    UValue returnToZeroValue;
    UValue gotoEndValue;
    UValue gotoNextMarker;
    UValue gotoPrevMarker;
    UValue record;
    UValue onButtonRecord;
    UValue nudgeUp;
    UValue nudgeDown;
    UValue stepBar;
    UValue stepBackBar;
    UValue punchIn;
    UValue punchOut;
    UValue cycle;
    TTimeValue time;
    TTimeProxyValue time2;
    TTimeValue displayTime;
    TTimeValue punchInTime;
    TTimeValue punchOutTime;
    TTimeValue cycleLeftTime;
    TTimeValue cycleRightTime;
    TPrerollValue preRoll;
    TPrerollValue postRoll;
    TTimeFormatValue timeFormat;
    TTimeFormatValue timeFormat2;
    TTimeDomainValue timeDomain;
    TTimeDomainValue timeDomain2;
    UValue swapTimeFormats;
    TTempoValue tempo;
    TSignatureValue signature;
    UValue syncActive;
    UStringValue message;
    UValue metronomeOn;
    UValue precountOn;
    UValue masterOn;
    UValue editMode;
    UValue usePreRoll;
    UValue usePostRoll;
    UStringListValue recordMode;
    UStringListValue cycleRecordMode;
    UValue recordFromLeftLocator;
    UIntValue midiInActivity{0, 127};
    UIntValue midiOutActivity{0, 127};
    UValue markerButtonL;
    UValue markerButtonR;
    UValue markerButtons[15];
    UValue markerWindow;
    UValue rehearsalTempo;

    // ----- Further members -----
    UValue setMarkers[12];
    UValue toMarkers[12];
    UValue toLeftLocator;
    UValue toRightLocator;
    UValue setLeftLocator;
    UValue setRightLocator;
    UValue jogLeft;
    UValue jogRight;
    UValue nudgeFrameUp;
    UValue nudgeFrameDown;
    UAlphaValue jog;
    // The jog value as the clocks' jog device: one turn is the whole range.
    struct JogDevice final : IJogDevice
    {
        explicit JogDevice(UAlphaValue& value) : value(value) {}
        float getJogValue() override;
        UAlphaValue& value;
    } jogDevice{jog};
    UIntValue shuttle{0, 1000};
    // The shuttle value for the time-code reader's input thread. The device
    // hears every change notice of the value, its own quiet settings
    // included, and copies the number there.
    std::atomic<int32> shuttleNow{500};
    TTime timecodeOffset;
    TTime displayOffset;
    int32 displayMode = 0;
    // Written and read by the time-code devices on their own threads too.
    std::atomic<int32> lastFrameRate{-1};
    int32 barDisplayOffset = 0;
    float savedTempo = 120.0f;
    // Follows displayTime: the last position located to after a cursor move.
    TTimeValue cursorTwin;
    TTime startPosition;
    double pendingCursor = 0.0;
    double windSpeed = 4.0;
    double fixedWindSpeed = 4.0;
    double fastWindFactor = 4.0;
    int32 windMode = kWindAdjustToZoom;
    std::vector<Veltraxon::ITransportDisplay*> displays;
    std::vector<PDeviceNode*> subDevices;
    std::vector<TZolSlave*> slaves;
    CmObject* metronome = nullptr;
    PDevice* timecodeSource = nullptr;
    PDevice* machineControl = nullptr;
    ITransport* target = nullptr;
    IMarkerSource* markerSource = nullptr;
    Veltraxon::IMarkerTrack* markerTrack = nullptr;
    IShuttleClockProvider* clock = nullptr;
    DefaultShuttleClockProvider* defaultClock = nullptr;
    // displayTime in seconds for other threads.
    std::atomic<double> runningDisplay{0.0};
    bool running = false;
    bool recording = false;
    // Read by the time-code generator on the transport's timer thread.
    std::atomic<bool> windingForward{false};
    std::atomic<bool> windingBackward{false};
    bool startLatch = false;
    bool recordLatch = false;
    int32 dropOutFrames = 10;
    int32 lockFrames = 3;
    int32 inhibitMilliseconds = 500;
    UValue* prerolling = nullptr;
    // The wind button that started the winding.
    UValue* windButton = nullptr;
    // Set while one-button recording holds the cycle off.
    bool oneButtonArmed = false;
    bool transportWasRunning = false;
    // The position shown at the last "Idle"; -1 forgets it.
    double shownPosition = -1.0;
    double displayInterval = 0.0;
    // The position the displays were told last.
    double displayedPosition = -1.0;
    int64 lastDisplayTime = 0;
    bool editModeHeld = false;
    bool stateFlag = false;
    // Raised by the MIDI threads, applied on "Idle".
    std::atomic<int32> pendingMidiIn{0};
    std::atomic<int32> pendingMidiOut{0};
    int32 quiet = 0;
};
