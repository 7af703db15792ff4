#pragma once
// Stands in for what the audio engine offers the scrub clock until the engine
// supplies it: the current sample rate and block size, the scrub response
// factor and the keep-running flag, and the jog wheel device. The engine sets
// the record from its own thread while the audio thread and the transport's
// wake-up read it, so every field is atomic.

#include "base/object/ftypes.h"

#include <atomic>

struct EngineAudioSettings
{
    static inline std::atomic<double> sampleRate{44100.0};
    static inline std::atomic<int32> blockSize{512};
    // Scales how fast a scrub approaches its target.
    static inline std::atomic<double> scrubFactor{1.0};
    // Keeps slow scrub speeds running instead of stopping at once.
    static inline std::atomic<bool> keepRunning{false};

    static double getSampleRate() { return sampleRate.load(std::memory_order_relaxed); }
    static double getScrubFactor() { return scrubFactor.load(std::memory_order_relaxed); }
    static bool isKeepRunning() { return keepRunning.load(std::memory_order_relaxed); }
};

// A jog wheel device: its rotation in turns, 0.0 up to 1.0, wrapping.
class IJogDevice
{
public:
    virtual float getJogValue() = 0;

protected:
    ~IJogDevice() = default;
};
