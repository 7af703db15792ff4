#pragma once
// Shared parts of the engine's real-thread tests: the program's root on the
// null device's block thread with the process timer running, guards that put
// the program-wide state back, a loader whose audio is a function of the
// engine position, so that any sample read anywhere can be checked, and
// probes that note which units the root's blocks process.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"
#include "platform/threads/monotonic.h"

#include "../support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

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

// What the probe units of a test write, by the serial each unit draws: how
// many blocks processed it, whether the test removed it, whether it went;
// and how many times a block processed a unit the test had removed. (A unit
// processed after it went is a use after free, which the sanitizers report.) Entries outlive
// the units, so the audio thread never reads a unit's memory to learn that
// it was removed.
class IntegUnitLog
{
public:
    static constexpr int32 kUnits = 512;

    // -1 when the log is full: such a unit goes unwatched.
    int32 enrol()
    {
        const int32 serial = next.fetch_add(1);
        return serial < kUnits ? serial : -1;
    }
    void noteProcessed(int32 serial) QUIVRA_NONBLOCKING
    {
        processed[static_cast<size_t>(serial)].fetch_add(1, std::memory_order_relaxed);
        if (removed[static_cast<size_t>(serial)].load()) strays.fetch_add(1);
    }
    void noteGone(int32 serial) { gone[static_cast<size_t>(serial)].store(true); }
    void markRemoved(const std::vector<int32>& serials)
    {
        for (int32 serial : serials)
            if (serial >= 0) removed[static_cast<size_t>(serial)].store(true);
    }
    int64 timesProcessed(int32 serial) const
    {
        return serial >= 0 ? processed[static_cast<size_t>(serial)].load(std::memory_order_relaxed) : 0;
    }
    bool isGone(int32 serial) const { return serial >= 0 && gone[static_cast<size_t>(serial)].load(); }
    int32 enrolled() const { return std::min(next.load(), kUnits); }
    int64 strayBlocks() const { return strays.load(); }

    // The log the probe factory enrols new units in; null makes plain units.
    static std::atomic<IntegUnitLog*>& current()
    {
        static std::atomic<IntegUnitLog*> log{nullptr};
        return log;
    }

private:
    std::array<std::atomic<int64>, kUnits> processed{};
    std::array<std::atomic<bool>, kUnits> removed{};
    std::array<std::atomic<bool>, kUnits> gone{};
    std::atomic<int64> strays{0};
    std::atomic<int32> next{0};
};

// A mixer channel's unit as the program makes it, which notes in the
// current log every block that processes it and when it goes.
class IntegProbeChannelUnit : public QebProcessChannel
{
public:
    IntegProbeChannelUnit(QEBChannel& channel, const QebChannelDescription& description, IntegUnitLog& log)
        : QebProcessChannel(&channel, channel.getInserts(), channel.getSends(), channel.getEQOperator(),
                            channel.getPannerOperator(), description.listenPoint, description.recorderPoint,
                            channel.getOutputs(), channel.getFoldbacks()),
          log(log), serial(log.enrol())
    {
    }
    ~IntegProbeChannelUnit() override
    {
        if (serial >= 0) log.noteGone(serial);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (serial >= 0) log.noteProcessed(serial);
        return QebProcessChannel::process();
    }

    // The channel units' factory while a log is current: as the program's,
    // with a probe unit.
    static QebProcessUnit* make(QEBChannel& channel, const QebChannelDescription& description)
    {
        IntegUnitLog* log = IntegUnitLog::current().load();
        if (!log || description.controlChannel) return QebProcessChannel::makeUnit(channel, description);
        auto* unit = new IntegProbeChannelUnit(channel, description, *log);
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
        unit->setEQPosition(description.eqPosition);
        return unit;
    }
    // The serial of a channel's unit; -1 when it has none or no probe.
    static int32 serialOf(const QEBChannel* channel)
    {
        auto* unit = channel ? dynamic_cast<IntegProbeChannelUnit*>(channel->getUnit()) : nullptr;
        return unit ? unit->serial : -1;
    }

    IntegUnitLog& log;
    const int32 serial;
};

// The program's root with a look at every block: how many ran, how many
// were the last block a suspension waited for, and whether
// each unit of the order it processes is still one of its children. Any
// unit that left the root (it goes from the children at the latest when it
// is destroyed) yet is still processed counts as an orphan. Only pointers
// are compared; no unit is read.
class IntegProbeRoot : public QebProcessRoot
{
public:
    bool process() QUIVRA_NONBLOCKING override
    {
        const int32 count = getOrderCount();
        const QebProcessNode* const* held = children.data();
        const size_t childCount = children.size();
        for (int32 i = 0; i < count; ++i)
        {
            const QebProcessNode* unit = getOrderAt(i);
            bool found = false;
            for (size_t c = 0; c < childCount && !found; ++c)
                found = held[c] == unit;
            if (!found) orphans.fetch_add(1);
        }
        // The last block before a suspension: the suspending thread waits for it.
        if (isStopRequested()) acknowledgements.fetch_add(1);
        blocks.fetch_add(1);
        return QebProcessRoot::process();
    }

    // Waits until `more` further blocks ran; false when they did not come.
    bool waitBlocks(int64 more, int64 milliseconds = 60000)
    {
        const int64 target = blocks.load() + more;
        const auto deadline = Platform::MonotonicDeadline::after(milliseconds);
        while (blocks.load() < target)
        {
            if (deadline.hasPassed()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::atomic<int64> blocks{0};
    std::atomic<int64> orphans{0};
    std::atomic<int64> acknowledgements{0};
};
