#pragma once
// TMetronome, the click of the studio: one MIDI device with one output port
// that follows the global transport and sounds one click per beat (or per
// count-base note) of the signature at the play position, high on the first
// beat of a bar. Each click goes out as a MIDI note on its port and as an
// audio click queued in QebAudioClick, each switchable. Before recording it
// can count in bars at the tempo and signature of the record position and
// then start the transport so that recording begins at the count-in's end.
//
// Three kinds of time meet here: clock time (the transport clock's seconds,
// which stamp the MIDI notes and drive the wake-up), transport time (running
// seconds that go on through cycle jumps; the engine's sample position is
// transport time times the sample rate) and project time (the time line,
// mapped from transport time by the global time transformer). Musical
// positions are ticks, 480 to the quarter note; a beat of denominator d lasts
// 1920 / d ticks.
//
// It lives beside PMidiDevice, its base, rather than with the transport: a
// MIDI device needs the MIDI layer, which sits above the transport.
//
// Threads: activation, messages, settings and the count-in run on the GUI
// thread; the wake-up on the transport's timer thread under its tick lock;
// the transport handlers under the transport's listener lock. One lock of the
// metronome's own guards its state, taken inside those two locks. So while
// it is held, nothing here calls into an operation of the transport that
// takes the tick or listener lock (addTask, removeTask, addListener,
// removeListener, locateAndResume, lockTick): registration does those calls
// first and takes the lock afterwards. The transport device's switches are
// mirrored into atomics (as their dependent) for the timer thread.

#include "base/threads/flock.h"
#include "midi/pmididevice.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/itransport.h"
#include "transport/transport/tgtransport.h"

#include <atomic>

class FPath;
class PMidiOutput;
class TransportDevice;

class TMetronome : public PMidiDevice, public ITransport, public IWakeup
{
    CM_DECLARE_CLASS_IDENTITY(TMetronome, PMidiDevice)

public:
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    // One instance per process, not copied.
    CmObject* clone() const override { return nullptr; }

    static constexpr const char8* kDeviceName = "Metronome";
    static constexpr const char8* kOutputName = "Metronome Output";
    // Flags with which the start-up adds it to the studio.
    static constexpr uint32 kStudioFlags = 130;

    // Told when the count-in ends and the transport is about to start, on
    // the metronome's wake-up thread: the MIDI player prepares its passes.
    using CountInEndHook = void (*)();
    static void setCountInEndHook(CountInEndHook hook);

    enum Mode : int32
    {
        kIdle = 130,
        kRunning = 131,
        kCountingIn = 133,
        kCountInFinished = 134,
    };
    enum Flags : uint16
    {
        kWillRecord = 1,      // recording begins before the next click
        kPunchOutPending = 2, // recording ends before the next click
        kPrerollArmed = 8,    // record with pre-roll
    };
    // Wake-up identifiers: the transport's periodic task and the call at start.
    static constexpr int32 kTaskWakeup = 129;
    static constexpr int32 kStartWakeup = 128;
    static constexpr double kTaskInterval = 0.02;
    // Added to the transport's start delay to give the look-ahead.
    static constexpr double kLookAheadMargin = 0.15;
    // Length of a MIDI click note; flag bit set on click notes.
    static constexpr double kNoteLength = 0.1;

    // Parameter tags.
    static constexpr int32 kLevelTag = ('c' << 24) | ('l' << 16) | ('v' << 8) | 'l';
    static constexpr int32 kInRecordTag = ('c' << 24) | ('l' << 16) | ('v' << 8) | 'm';
    static constexpr int32 kInPlayTag = ('c' << 24) | ('l' << 16) | ('v' << 8) | 'n';

    TMetronome();
    TMetronome(const TMetronome&) = delete;
    TMetronome& operator=(const TMetronome&) = delete;
    ~TMetronome() override;

    // The one metronome, set by its constructor; null without one.
    static TMetronome* getInstance() { return instance.load(std::memory_order_acquire); }
    // What the start-up runs: creates the metronome and adds it to the studio.
    static void startUp();
    // Takes the metronome made by startUp out of the studio and releases it.
    static void shutDown();

    // ----- Device -----
    bool activatePorts() override;
    bool deactivatePorts() override;
    // After the dialog stored new settings: deactivates and activates again,
    // keeping the offset of a running click.
    bool resetPorts() override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    void update(CmObject* sender, int32 code) override;
    // "Activate", "Deactivate", "CountIn", "CountInStop", "Record with
    // Preroll", "WillRecord"; true for those handled.
    bool notify(FMessage& message) override;
    // As notify; "IsPrecountActive" answers 1 when the count-in is on, else -1.
    tresult handleMessage(FMessage* message) override;

    // ----- ITransport -----
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime&, const TTime&) override { return true; }

    // ----- IWakeup (timer thread) -----
    void wakeup(int32 message, double clockTime) override;
    // Between clicks of nothing: neither counting in nor running.
    bool isAsleep() override;

    // For recording tracks: the project seconds where the counted bars begin,
    // the clock time of the first count-in click and the record position.
    // False when the transport's count-in switch is off; else whether a
    // count-in runs or its end lies ahead.
    bool isCountingIn(double& barStart, double& origin, double& recordStart);

    // ----- State (tests, the settings dialog) -----
    int32 getMode() const { return mode.load(); }
    uint16 getFlags() const { return flags.load(); }
    bool isRegistered() const { return registered.load(); }
    bool isActivated() const { return activated.load(); }
    UIntValue& getLevel() { return level; }
    double getLookAhead() const { return lookAhead.load(); }
    double getNextClickTime() const { return nextClickTime.load(); }
    double getCountInEnd() const { return countInEnd.load(); }

    struct Settings
    {
        int32 midiClick = 1;
        int32 channel = 9;
        int32 highNote = 60;
        int32 highVelocity = 100;
        int32 lowNote = 60;
        int32 lowVelocity = 80;
        int32 audioClick = 1;
        int32 precount = 1;
        int32 precountBars = 2;
        int32 useSignatureOption = 0;
        int32 signatureNumerator = 4;
        int32 signatureDenominator = 4;
        int32 useCountBase = 0;
        int32 countBaseNumerator = 1;
        int32 countBaseDenominator = 4;
        int32 inPlay = 1;
        int32 inRecord = 1;
    };
    // A copy taken under the lock.
    Settings getSettings();

private:
    using BarBeatPosition = Veltraxon::BarBeatPosition;

    // The transport device's switches, as the timer thread reads them.
    struct Switches
    {
        std::atomic<bool> metronomeOn{false};
        std::atomic<bool> precountOn{false};
        std::atomic<bool> usePostRoll{false};
        std::atomic<double> postRoll{0.0};
    };

    // What a message asks of the metronome; kNotMine for messages of the base.
    static constexpr int32 kNotMine = -1000;
    int32 answer(FMessage& message);

    static TGTransport* transport() { return TGTransport::getGlobal(); }
    TransportDevice* transportDevice() const;

    // Settings of the device's group; a missing key keeps `value`.
    bool readInt(const char8* key, int32& value);
    void writeInt(const char8* key, int32 value);
    FPath* readPath(const char8* key);

    void registerClick();
    void unregisterClick();
    void readClickSettings();
    void applyLevel();
    void attachSwitches(TransportDevice* device);
    void detachSwitches();
    void readSwitches();
    void takeSignatureTrack();

    // Under the lock.
    void locateLocked(double position);
    void resync(double position);
    bool fillBar(double ticks, BarBeatPosition& bar);
    void startLocked();
    void stopLocked();
    void countIn();
    void countInClick();
    void runningClick(double now);
    bool decideClick();
    void emitClick(double time, bool high, bool countInClick);
    int32 countStep(int16 denominator) const;

    static inline std::atomic<TMetronome*> instance{nullptr};

    FLock lock{"TMetronome"};
    std::atomic<bool> registered{false};
    std::atomic<bool> activated{false};
    double reEntryOffset = 0.0;
    double clickPosition = 0.0;
    double projectClickPosition = 0.0;
    double musicalClickPosition = 0.0;
    int32 transformerGeneration = 0;
    BarBeatPosition clickBar;
    Veltraxon::ISignatureTrack* signatureTrack = nullptr;
    UIntValue level{0, 127};
    UValue clickInRecordValue;
    UValue clickInPlayValue;
    Settings settings;
    int32 countBaseTicks = 1920;
    std::atomic<double> startDelay{0.2};
    std::atomic<double> lookAhead{0.35};
    std::atomic<double> nextClickTime{0.0};
    TTask* wakeupHandle = nullptr;
    std::atomic<int32> mode{kIdle};
    std::atomic<uint16> flags{0};
    double countInStart = 0.0;
    std::atomic<double> countInEnd{0.0};
    BarBeatPosition countInBar;
    double countInInterval = 0.0;
    double recordPosition = 0.0;
    double countInOrigin = 0.0;
    double countInBarStart = 0.0;
    PMidiOutput* output = nullptr;
    Switches switches;
    TransportDevice* switchesOwner = nullptr;
    // "metronomeOn", "precountOn", "usePostRoll" and "postRoll" of that device.
    UValue* switchValues[4] = {};
    // The transport whose change notices it follows; not held, it tells of
    // its going.
    CmObject* dependency = nullptr;
};
