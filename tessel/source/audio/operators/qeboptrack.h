#pragma once
// The source operator of an audio track's channel. Once per block it reads
// the track's playback into its output buffers from the channel's playback
// stream, at the root's current position plus its own latency, and while the
// track monitors its input it adds the live signal of a monitor source
// operator on top. Switching monitoring crossfades the monitor signal over
// the slice, so it never steps in or out.
//
// The channel writes the requested flags on the GUI thread; the audio thread
// reads them once per block, so a change is heard from the next block on.
// The playback stream and the monitor source are published with release and
// read with acquire, so a stream installed while the engine runs is seen
// whole.

#include "audio/buses/qebopbus.h"
#include "audio/monitoring/inativemonitor.h"
#include "audio/operators/qebplaybackstream.h"

#include <atomic>

class Brisolde;
class OptChannelSplitter;
class QebProcessTimer;

class QebOpTrack : public QebOpBus, public Veltraxon::INativeMonitor
{
    CM_DECLARE_CLASS_IDENTITY(QebOpTrack, QebOpBus)
    FClass* classInfo() const override { return &QebOpTrack::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // The registry's form: no name, a plain bus, no stream, no monitor source.
    QebOpTrack();
    // A track bus; neither the stream nor the monitor source is held.
    QebOpTrack(const char16* name, IAudioPlaybackStream* stream, QebOperator* monitorSource);

    // FUnknown: answers INativeMonitor as well.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Bus behaviour.
    void start() override;
    // The bus's buffers, then the fade buffer.
    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;
    // 1 with a monitor source, else 0: the channel's unit runs after the
    // monitor source's.
    int32 sourceCount() const override;
    // The stored target alone.
    int64 getRequiredLatency() override;
    // Stored as a bus stores it, and handed on to the monitor source.
    void applyLatencyTarget(QebCompensationContext& context) override;

    // INativeMonitor, in seconds: latency + slice / rate.
    double getMonitorDelay() override;
    // Sets monitoring requested; answers latency + block / rate.
    double setMonitoring(bool on) override;

    IAudioPlaybackStream* getPlaybackStream() const { return playback.load(std::memory_order_acquire); }
    void setPlaybackStream(IAudioPlaybackStream* stream)
    {
        playback.store(stream, std::memory_order_release);
    }
    QebOperator* getMonitorSource() const { return monitor.load(std::memory_order_acquire); }
    // Asks the root to sort its units again: the track now depends on the
    // monitor source's unit.
    void setMonitorSource(QebOperator* source);

    bool isMonitoringRequested() const { return monitoringRequested.load(std::memory_order_relaxed); }
    void setMonitoringRequested(bool on) { monitoringRequested.store(on, std::memory_order_relaxed); }
    bool isReadWhileStopped() const { return readWhileStopped.load(std::memory_order_relaxed); }
    void setReadWhileStopped(bool on) { readWhileStopped.store(on, std::memory_order_relaxed); }
    bool isHardwareMonitoring() const { return hardwareMonitoring.load(std::memory_order_relaxed); }
    void setHardwareMonitoring(bool on) { hardwareMonitoring.store(on, std::memory_order_relaxed); }
    // Whether the monitor signal is added now (audio thread's view).
    bool isMonitoring() const { return monitoring; }
    // The channel's stream mode, mirrored for the engine: 2, the time buffer
    // is not read (scrubbing still is).
    int32 getStreamMode() const QUIVRA_NONBLOCKING { return streamMode.load(std::memory_order_relaxed); }
    void setStreamMode(int32 mode) { streamMode.store(mode, std::memory_order_relaxed); }
    // Set while the channel writes a take that has no fixed end.
    bool isRecording() const QUIVRA_NONBLOCKING { return recording.load(std::memory_order_relaxed); }
    void setRecording(bool on) { recording.store(on, std::memory_order_relaxed); }

    // The first part of each block: the playback into the output buffers.
    // False without a stream, while the root stands (unless told to read
    // while stopped), or when the stream delivered nothing.
    bool readPlayback() QUIVRA_NONBLOCKING;

private:
    // The engine samples [start, start + n) before the timer's start position
    // are silenced; a holding sync clock silences all.
    void applyTimerGate(int64 start, int32 channels, float** outputs) QUIVRA_NONBLOCKING;
    void addMonitorSignal(QebOperator* source, int32 channels) QUIVRA_NONBLOCKING;

    std::atomic<IAudioPlaybackStream*> playback{nullptr};
    std::atomic<QebOperator*> monitor{nullptr};
    Brisolde* primitives;
    OptChannelSplitter* splitter;
    // Taken at construction: the audio thread must not look it up.
    QebProcessTimer* timer;
    float* fadeBuffer = nullptr;
    std::atomic<bool> readWhileStopped{false};
    std::atomic<bool> monitoringRequested{false};
    std::atomic<bool> hardwareMonitoring{false};
    std::atomic<int32> streamMode{0};
    std::atomic<bool> recording{false};
    // Audio thread only (and `start`, which runs while the unit is held).
    bool monitoring = false;
    bool fadeOutPending = false;
    bool fadeInPending = false;
};
