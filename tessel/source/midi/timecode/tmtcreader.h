#pragma once
// TMtcReader, the studio's MIDI time code input: it assembles quarter frames,
// full frames and two machine-control messages from one MIDI input, decides
// when the incoming code runs steadily enough to lock, then starts the global
// transport at the received position and keeps it running while the code
// keeps coming. Code that only stands or jumps moves the project cursor.
//
// Lock states: idle, locking on the first moving frame, locked once the lock
// count ("LockFrames") is counted down in steps of exactly two frames. Standing
// code, a drop-out of "DropOutFrames" wake-ups of 0.05 s or a transport
// stopped by hand return to idle; the last two block locking again for
// "InhibitMilliseconds".
//
// Threads and locks: events arrive on the MIDI input's delivery thread, the
// drop-out count runs on the transport's timer thread, switching on and off on
// the GUI thread. All state sits behind one short lock of the reader's own;
// what a step decides to do to the transport and the transport device is
// carried out after the lock is let go. Cursor moves and texts touch GUI
// values, so they are posted to the GUI thread.

#include "midi/imidieventreceiver.h"
#include "midi/pmididevice.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"

#include <atomic>
#include <mutex>

class TTask;
class TransportDevice;

class TMtcReader : public PMidiDevice, public IMidiEventReceiver, public IWakeup
{
    CM_DECLARE_CLASS_IDENTITY(TMtcReader, PMidiDevice)
    FClass* classInfo() const override { return &TMtcReader::classRecord; }
    static FClass classRecord;

    static constexpr const char8* kDeviceName = "MTC Reader";
    static constexpr const char8* kInputName = "MTC MIDI Input";
    static constexpr uint32 kStudioFlags = 0x82;
    static constexpr double kWakeupPeriod = 0.05;

    enum LockState : int32
    {
        kIdle = 0,
        kLocking = 1,
        kLocked = 3,
    };

    TMtcReader();
    TMtcReader(const TMtcReader&) = delete;
    TMtcReader& operator=(const TMtcReader&) = delete;
    ~TMtcReader() override;
    // One reader per studio.
    CmObject* clone() const override { return nullptr; }

    // The start-up: creates the reader and adds it to the studio.
    static void startUp();
    // Deactivates and forgets it; the studio keeps it until the studio goes.
    static void shutDown();
    static TMtcReader* getInstance();
    // The millisecond clock of the inhibit time; null restores the system clock.
    static void setMillisecondClock(int64 (*clock)());

    // ----- Device -----
    bool activatePorts() override;
    bool deactivatePorts() override;
    bool resetPorts() override;
    // The input port's "InputDevice" and "InputPort" selection.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // "SyncActivate" and "SyncDeactivate" from the transport device; answers
    // false for both. Also the reader's own posted cursor moves.
    bool notify(FMessage& message) override;
    // "ApplyPortSettings".
    bool hasProperty(const char8* name) override;
    CmObject* createView(int32 kind, int32 flags) override;

    // ----- IMidiEventReceiver: the input thread -----
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;

    // ----- IWakeup: the drop-out count -----
    void wakeup(int32 message, double time) override;

    // ----- State, for tests and views -----
    bool isReading() const { return reading.load(); }
    bool isSyncEnabled() const { return syncEnabled.load(); }
    int32 getLockState();
    // The last accepted position, in frames of the frame type taken at start.
    TTime getPosition();
    // Read at every start and kept; nothing applies it to the incoming code.
    double getTimecodeOffset();

private:
    struct Actions;
    struct Settings
    {
        int32 dropOutFrames = 10;
        int32 lockFrames = 3;
        int32 inhibitMilliseconds = 500;
    };

    void startReading();
    void stopReading();
    static Settings readSettings();
    int64 now() const;

    // The steps, under the lock; they only fill in what is to be done.
    void quarterFrame(uint8 data, double time, bool shuttling, const Settings& settings, Actions& actions);
    void systemExclusive(const uint8* bytes, int32 length, const Settings& settings, Actions& actions);
    void positionMessage(int32 hours, int32 minutes, int32 seconds, int32 frames, bool withRate, int32 rate,
                         const Settings& settings, Actions& actions);
    void reportRate(int32 rate, Actions& actions);
    bool acceptFrame();
    void lockStep(const Settings& settings, Actions& actions);
    void moveCursor(bool fromSync, Actions& actions);
    // Outside the lock.
    void carryOut(Actions& actions);

    std::mutex stateLock;
    std::atomic<bool> syncEnabled{false};
    std::atomic<bool> deviceActive{false};
    std::atomic<bool> reading{false};
    TTask* task = nullptr;
    // Behind the lock.
    int32 lockState = kIdle;
    int32 piece = 0;
    int32 lastPiece = -1;
    int32 frameType = TTimeDomain::kFrames25;
    int32 lowNibble = 0;
    int32 rateCode = 0;
    int32 dropOutCount = 0;
    int32 lockCount = 0;
    int32 standstillCount = 0;
    bool resync = true;
    bool standing = false;
    TTime position;
    double previousPosition = -1.0;
    double pieceZeroTime = 0.0;
    TTimeFields code;
    int64 inhibitUntil = 0;
    double timecodeOffset = 0.0;
    // The transformer's offset and length in the frame domain, read before
    // the lock is taken.
    double transformerOffset = 0.0;
    double transformerLength = -1.0;
};

// TMtcPosition, an observable position made from time code messages for
// display: full frames and machine-control responses set it at once, quarter
// frames at the end of each cycle, running forwards or backwards. The value
// counts in the transport's frame domain and shows no display offset.
class TMtcPosition : public CmObject
{
    CM_DECLARE_CLASS(TMtcPosition, CmObject)

    TMtcPosition();
    TMtcPosition(const TMtcPosition& other) = default;

    // Takes a quarter frame or a position message; other events change nothing.
    void handleMidiEvent(const PMidiEvent* event);

    TTimeValue& getValue() { return value; }
    const TTimeFields& getTimecode() const { return code; }
    int32 getRateCode() const { return rateCode; }

private:
    void setValue();

    TTimeValue value;
    TTimeFields code;
    int32 lastPiece = -1;
    int32 lowNibble = 0;
    int32 highNibble = 0;
    int32 rateCode = 0;
};
