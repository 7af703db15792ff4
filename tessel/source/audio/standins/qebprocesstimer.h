#pragma once
// Stands in for the engine's reference clock until the engine provides it:
// whether the engine's clock runs, and the sample position it counts from,
// which the metronome sets before a count-in so that the engine's clicks line
// up with the counted bars. Set from the GUI thread, read by the audio
// thread: both fields are atomic.

#include "base/object/ftypes.h"

#include <atomic>

class QebProcessTimer
{
public:
    // The one timer, made on first use.
    static QebProcessTimer& instance()
    {
        static QebProcessTimer timer;
        return timer;
    }

    bool isRunning() const { return running.load(std::memory_order_acquire); }
    void setRunning(bool state) { running.store(state, std::memory_order_release); }
    int64 getSamplePosition() const { return samplePosition.load(std::memory_order_acquire); }
    void setSamplePosition(int64 position) { samplePosition.store(position, std::memory_order_release); }

private:
    QebProcessTimer() = default;

    std::atomic<bool> running{false};
    std::atomic<int64> samplePosition{0};
};
