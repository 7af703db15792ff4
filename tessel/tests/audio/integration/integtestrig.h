#pragma once
// Shared pieces of the engine's real-thread tests: the program's root on the
// null device's block thread with the process timer running, guards that put
// the program-wide state back, and a loader whose audio is a function of the
// engine position, so that any sample read anywhere can be checked.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"
#include "platform/threads/monotonic.h"

#include "../support/qebtestnulldriver.h"

#include <gtest/gtest.h>

// The test signal of buffer (or port) `source`, channel `channel`, at an
// engine position: never zero, different per source, channel and sample, and
// exact in a float.
inline float integSignal(int32 source, int32 channel, int64 position)
{
    const int64 step = (position * 7 + source * 131 + channel * 29) % 4093;
    return 0.125f + static_cast<float>(step) / 8192.0f;
}

// Reads integSignal for one source; any thread may call it.
class IntegSignalLoader : public IAudioLoader
{
public:
    explicit IntegSignalLoader(int32 source) : source(source) {}
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override
    {
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < count; ++i)
                buffers[c][i] = integSignal(source, c, position + i);
        reads.fetch_add(1, std::memory_order_relaxed);
        return count;
    }
    bool prefetch(int64, int64) override { return false; }
    int64 getPositionOffset() override { return 0; }

    const int32 source;
    std::atomic<int64> reads{0};
};

// Makes `root` the program's root for the guard's lifetime.
class IntegProgramRoot
{
public:
    explicit IntegProgramRoot(QebProcessRoot& root) : previous(QebProcessRoot::instance())
    {
        QebProcessRoot::setInstance(&root);
    }
    ~IntegProgramRoot() { QebProcessRoot::setInstance(previous); }
    IntegProgramRoot(const IntegProgramRoot&) = delete;
    IntegProgramRoot& operator=(const IntegProgramRoot&) = delete;

private:
    QebProcessRoot* previous;
};

// Runs the process timer from the next block on (the engine "plays"), and
// stops it again at the end.
class IntegTimerRunning
{
public:
    IntegTimerRunning()
    {
        QebProcessTimer::instance().setReference(double(Platform::monotonicNanoseconds()) * 1e-9, 0.0);
    }
    ~IntegTimerRunning() { QebProcessTimer::instance().reset(); }
    IntegTimerRunning(const IntegTimerRunning&) = delete;
    IntegTimerRunning& operator=(const IntegTimerRunning&) = delete;
};

// The preload and loader threads of the program's preload thread, started
// through the recorder and stopped again.
class IntegPreloadThreads
{
public:
    explicit IntegPreloadThreads(QEBRecorder& recorder) : recorder(recorder) { recorder.startThreads(); }
    ~IntegPreloadThreads() { recorder.stopThreads(); }
    IntegPreloadThreads(const IntegPreloadThreads&) = delete;
    IntegPreloadThreads& operator=(const IntegPreloadThreads&) = delete;

private:
    QEBRecorder& recorder;
};
