#pragma once
// TMTCGenerator, the studio's MIDI time code output: while the global
// transport runs it sends quarter frames up to 0.3 s ahead of the playback
// position, time-stamped so that the MIDI output schedules them, and at every
// locate (and every new position shown while the transport stands) a full
// frame. It follows the transport three ways: as a listener (start, locate),
// as a linear task every 0.1 s of transport time, and as a display of the
// transport device.
//
// Threads and locks: the task runs on the transport's timer thread inside its
// tick lock, broadcasts arrive under the transport's listener lock, and the
// display is told from the GUI thread's "Idle" under the idle lock. So the
// time code state sits behind a lock of the generator's own, taken last: while
// it is held nothing calls the transport's locked operations (tasks,
// listeners, locate, the tick lock), and the display path never takes the
// tick lock at all. Registration happens outside it.

#include "base/threads/flock.h"
#include "midi/pmididevice.h"
#include "transport/time/ttime.h"
#include "transport/transport/itransport.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transportdevices/itransportdisplay.h"

#include <atomic>

class PMidiOutput;
class TTask;

class TMTCGenerator : public PMidiDevice,
                      public ITransport,
                      public IWakeup,
                      public Veltraxon::ITransportDisplay
{
    CM_DECLARE_CLASS_IDENTITY(TMTCGenerator, PMidiDevice)
    FClass* classInfo() const override { return &TMTCGenerator::classRecord; }
    static FClass classRecord;

    static constexpr const char8* kDeviceName = "MTC Generator";
    static constexpr const char8* kOutputName = "MIDI Timecode Output";
    // Flags with which the start-up adds the generator to the studio.
    static constexpr uint32 kStudioFlags = 0x82;
    static constexpr double kWakeupPeriod = 0.1;
    // Quarter frames leave at most this far ahead of the playback position.
    static constexpr double kLookAhead = 0.3;
    // A locate to the same position sends no second full frame for this long.
    static constexpr int64 kFullFrameHoldOff = 2000;

    TMTCGenerator();
    TMTCGenerator(const TMTCGenerator&) = delete;
    TMTCGenerator& operator=(const TMTCGenerator&) = delete;
    ~TMTCGenerator() override;
    // One generator per studio.
    CmObject* clone() const override { return nullptr; }

    // The start-up: creates the generator and adds it to the studio.
    static void startUp();
    // Deactivates and forgets the start-up's generator (tests, shut-down); the
    // studio keeps it until the studio goes.
    static void shutDown();
    static TMTCGenerator* getInstance();

    // Whether quarter frames follow the cycle's jumps (process-wide, off at start).
    static bool getFollowCycle();
    static void setFollowCycle(bool state);
    // The millisecond clock of the full-frame hold-off; null restores the
    // system clock.
    static void setMillisecondClock(int64 (*clock)());

    // ----- FUnknown, for both interface bases -----
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Device -----
    // Registers with the transport only when "MTCSendPorts" names send ports;
    // answers true either way.
    bool activatePorts() override;
    bool deactivatePorts() override;
    bool resetPorts() override;
    // Writes the ports the output is connected to as "MTCSendPorts".
    void storeDeviceSettings() override;

    // ----- ITransport -----
    bool start() override;
    bool stop() override { return true; }
    bool locate(const TTime& position) override;
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }

    // ----- IWakeup: the task of the transport -----
    void wakeup(int32 message, double time) override;

    // ----- ITransportDisplay: the position the user sees -----
    void setPosition(double seconds) override;

    // ----- State, for tests and views -----
    bool isActive() const { return active.load(); }
    // A copy of the time code being sent; its piece field is the next piece.
    TTimeFields getTimecode();
    // The time of the next quarter frame, in frames of the transport's rate.
    TTime getNextQuarterFrameTime();
    bool areQuarterFramesWithheld() const { return withheld.load(); }

private:
    PMidiOutput* output() const;
    // Under the lock.
    void locateLocked(const TTime& position);
    void readFrameRate();
    void setCode(const TTime& position);
    void sendFullFrame();
    void sendQuarterFrame(double at);
    void followCycle();
    int64 now() const;

    FLock lock{"TMTCGenerator"};
    std::atomic<bool> active{false};
    TTime nextQuarterFrame{TTimeDomain::kFrames25, 1.0, 0.0};
    TTime sliceEnd;
    TTime lastLocated{TTimeDomain::kFrames25, 1.0, 0.0};
    TTime lastDisplayed;
    TTime offset;
    TTimeFields code{TTimeDomain::kFrames25};
    int32 framesPerSecond = 25;
    int32 frameType = TTimeDomain::kFrames25;
    bool dropFrame = false;
    TTask* task = nullptr;
    int64 holdOffUntil = 0;
    std::atomic<bool> withheld{false};
};
