#pragma once
// TAudioTimeCodeHandler lets a time code read from an audio input drive the
// global transport. The outside component calls the interpreter on its own
// thread; the handler classifies each position (started, running, jumped,
// stopped, moved), queues the resulting transport commands in a ring of five
// slots (four usable; a full ring drops new commands), and the GUI thread
// carries them out at its "Idle" processing. It also stops the transport when
// the code stays away for more than 0.5 s, and shows its state ("Offline",
// "Idle", "Sync") on the transport device.
//
// Threads: the state words are atomics, read by any side. The ring has two
// producers, the component's thread (every position) and the GUI thread (the
// drop-out stop), so both pushes run under one short lock that also keeps the
// position's fields consistent; the consumer never takes it. Activation
// changes reset the ring only while the GUI thread is not consuming (the
// handler is then no idle client).
//
// Made through the host classes under ITimeCodeInterpreter's identifier, a new
// handler for every request.

#include "audio/sync/itimecodeinterpreter.h"
#include "base/memory/cmtringbuffer.h"
#include "base/object/cmobject.h"

#include <atomic>
#include <mutex>

class TAudioTimeCodeHandler : public CmObject,
                              public Veltraxon::ITimeCodeInterpreter,
                              public Veltraxon::ISyncClock
{
    CM_DECLARE_CLASS_IDENTITY(TAudioTimeCodeHandler, CmObject)

public:
    // Flag bits.
    static constexpr uint16 kActive = 0x1;
    static constexpr uint16 kRunning = 0x4;
    static constexpr uint16 kReceived = 0x8;
    static constexpr uint16 kPositionPending = 0x40;
    static constexpr uint16 kReceivedSinceReset = 0x80;
    static constexpr uint16 kMovedWhileStopped = 0x100;
    static constexpr uint16 kDropOutWatch = 0x200;

    enum Status : uint16
    {
        kSteady = 0,
        kStarted = 1,
        kStopped = 2,
        kMoved = 3,
        kJumped = 4,
    };

    struct TransportCommand
    {
        enum Kind : int32
        {
            kLocate = 0,
            kStopAndLocate = 1,
            kStart = 2,
        };
        int64 position = 0; // samples, the sample offset not yet removed
        int64 systemTime = 0;
        int32 kind = kLocate;
    };

    static constexpr int32 kQueueSlots = 5;
    // A jump of a running code beyond this many samples stops and relocates.
    static constexpr int64 kJumpSamples = 5000;
    // Where a jump first locates, past the new position.
    static constexpr int64 kJumpLocateAhead = 10000;
    // A negative position this far from the last is a decoding error.
    static constexpr int64 kDecodeErrorSamples = 50000;
    static constexpr double kDropOutSeconds = 0.5;

    TAudioTimeCodeHandler();
    TAudioTimeCodeHandler(const TAudioTimeCodeHandler&) = delete;
    TAudioTimeCodeHandler& operator=(const TAudioTimeCodeHandler&) = delete;
    ~TAudioTimeCodeHandler() override;
    CmObject* clone() const override { return nullptr; }

    // ----- FUnknown -----
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- ITimeCodeInterpreter (the component's thread) -----
    void setActive(bool on) override;
    void timeCodeReceived(int64 position, bool running, int64 systemTime, int64 sampleTime,
                          int32 advance) override;
    void locate(int64 position) override;
    void setSampleOffset(int64 offset) override { sampleOffset.store(offset); }

    // ----- ISyncClock -----
    bool getPosition(int64 sampleTime, int64& position) QUIVRA_NONBLOCKING override;
    bool isReserved() QUIVRA_NONBLOCKING override { return false; }
    int32 getReserved() QUIVRA_NONBLOCKING override { return 0; }

    // "Idle": the drop-out watch, then the queued commands. Answers true.
    bool notify(FMessage& message) override;

    // ----- State, for the transport display and tests -----
    uint16 getFlags() const { return flags.load(); }
    uint16 getStatus() const { return status.load(); }
    int64 getLastPosition() const { return lastPosition.load(); }
    int64 getSampleOffset() const { return sampleOffset.load(); }
    int32 countQueuedCommands() const { return commands.getUsed(); }
    // The consumer's side of the ring: the oldest command, false when none.
    bool takeCommand(TransportCommand& command) { return commands.read(command); }

    // The host-class getter: a new handler, as its interpreter.
    static Veltraxon::FUnknown* create();

private:
    // Pushes under the push lock (held by the caller); false when dropped.
    bool push(int64 position, int32 kind);
    void queueByStatus(uint16 newStatus);
    void reset();
    void processDropOut();
    void carryOut(const TransportCommand& command);
    static void show(const char16* text);

    std::atomic<uint16> flags{kDropOutWatch};
    std::atomic<uint16> status{kSteady};
    std::atomic<int64> sampleOffset{0};
    std::atomic<int64> lastPosition{0};
    std::atomic<int64> lastSampleTime{0};
    std::atomic<int64> lastSystemTime{0};
    Veltraxon::CmTRingBuffer<TransportCommand> commands{kQueueSlots};
    // Around both pushes and the position's fields; never taken by the consumer.
    std::mutex pushLock;
};
