#pragma once
// Finishes each lap of a MIDI recording while the transport's cycle loops:
// at every jump back to the cycle start the lap just played is recorded into
// the record part and, in the lap modes, moved into a part of its own.
//
// Locks: the transport calls `cycleJump` under its listener lock; the wrap
// then takes the track's `stateLock` and, while it changes the document, the
// project's model lock for writing (listener lock, then `stateLock`, then
// the model lock). The manager never takes the listener lock under
// `stateLock`: it is registered after the punch in released `stateLock`, and
// a manager that is done only leaves the track; the track unregisters and
// releases it on its next "Idle".

#include "base/object/cmobject.h"
#include "transport/transport/itransport.h"

class MMidiTrackEvent;
class MMidiPartEvent;
class TTransport;

class MCycleRecordManager : public CmObject, public ITransport
{
    CM_DECLARE_CLASS_NO_RECORD(MCycleRecordManager, CmObject)

public:
    // What the manager asks of the transport; the global transport unless
    // another is installed (a test's).
    class Transport
    {
    public:
        virtual ~Transport() = default;
        // The broadcaster the manager listens to; null: none.
        virtual TTransport* getBroadcaster() = 0;
        virtual bool isCycleActive() = 0;
        virtual bool isRecording() = 0;
        // Project seconds.
        virtual double getLeftLocator() = 0;
        virtual double getRightLocator() = 0;
    };
    // Null goes back to the global transport.
    static void setTransport(Transport* transport);
    static Transport& getTransport();

    explicit MCycleRecordManager(MMidiTrackEvent* owner);
    MCycleRecordManager(const MCycleRecordManager& other);
    MCycleRecordManager& operator=(const MCycleRecordManager&) = delete;
    ~MCycleRecordManager() override;

    // Under the track's `stateLock`, from the punch in and out.
    void recordStarted();
    void recordStopped();
    // The lap just played; the track's `stateLock` is taken here.
    void onCycleWrap();

    // ITransport
    bool start() override { return false; }
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }
    bool cycleJump() override
    {
        onCycleWrap();
        return true;
    }

    // Listening to `broadcaster` (outside `stateLock`); the one it listens
    // to, for the unregistering.
    void registerWith(TTransport* broadcaster);
    TTransport* getRegistration() const { return registration; }
    bool isFinished() const { return finished; }
    int32 getLapCount() const { return lapCount; }
    MMidiPartEvent* getLastLapPart() const { return lastLapPart; }

private:
    // Leaves the track, which releases the manager on its next "Idle".
    void finish();
    void replaceLapInPart(double left, double right);
    void makeLap(int32 mode, int32 rawMode, double left, double right);

    MMidiTrackEvent* owner = nullptr;
    MMidiPartEvent* lastLapPart = nullptr;
    int32 lapCount = 0;
    TTransport* registration = nullptr;
    bool finished = false;
};
