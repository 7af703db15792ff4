/*
 * Lets a test run preload passes against settable state and a clock that moves only when read. A
 * test gives its tracks' buffers to the host and sets the host's atomics; a pass then asks the
 * host for state and buffers, and loads end in the loader's read, whose log the test takes and
 * compares. Mutexes guard the logs and the buffer list, and atomics hold the host's settings, so a
 * test may change these while another thread runs passes.
 */
#pragma once
// Fakes for the preload thread's tests: a loader that records what it was
// asked to read and writes a ramp (sample = position), and a host whose
// engine, transport, clocks and buffers the test sets.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/preload/qebpreloadthread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct PreloadRead
{
    // First frame and length, not an end: {97952, 57330} covers frames up to but not including
    // 155282.
    int64 position;
    int32 count;
    bool operator==(const PreloadRead& other) const = default;
};

class PreloadFakeLoader : public IAudioLoader
{
public:
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override
    {
        {
            // The lock ends before readDelay runs, so a test can still take the log while a read
            // is held, and finds that read in it.
            std::lock_guard<std::mutex> guard(mutex);
            reads.push_back({position, count});
            threads.push_back(std::this_thread::get_id());
        }
        if (readDelay) readDelay();
        // Channel 1 lies half a step above channel 0: frame 103 holds 103 and 103.5. A float keeps
        // that half only below 8388608.
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < count; ++i)
                buffers[c][i] = static_cast<float>(position + i) + 0.5f * static_cast<float>(c);
        return count;
    }
    bool prefetch(int64 /*from*/, int64 /*to*/) override
    {
        // Counts refused calls too.
        prefetches.fetch_add(1);
        return handlesPrefetch.load();
    }
    int64 getPositionOffset() override { return positionOffset; }

    std::vector<PreloadRead> takeReads()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<PreloadRead> taken;
        // Leaves the log empty, so the next call returns only later reads; the thread ids stay and
        // pile up.
        taken.swap(reads);
        return taken;
    }
    std::vector<std::thread::id> readingThreads()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return threads;
    }

    std::atomic<bool> handlesPrefetch{false};
    std::atomic<int32> prefetches{0};
    int64 positionOffset = 0;
    // Runs inside every read (a test holds a read there).
    void (*readDelay)() = nullptr;

private:
    std::mutex mutex;
    std::vector<PreloadRead> reads;
    std::vector<std::thread::id> threads;
};

// A loader with its buffer.
struct PreloadFakeTrack
{
    explicit PreloadFakeTrack(int32 channels = 2, int32 frames = 88200) : buffer(&loader)
    {
        buffer.setSize(channels, frames);
    }
    // Must stay declared before buffer, which is built with its address and destroyed first.
    PreloadFakeLoader loader;
    QEBTimeBuffer buffer;
};

class PreloadFakeHost : public IQebPreloadHost
{
public:
    bool hasEngine() override { return engine.load(); }
    int64 getEnginePosition() override { return position.load(); }
    double getSampleRate() override { return rate.load(); }
    void prefetchPlugins(double seconds) override { pluginTime.store(seconds); }
    int32 getTransportState() override
    {
        // Loaded once, so the count matches the answer given even if a test changes the state
        // meanwhile.
        const int32 answer = state.load();
        if (answer == QEBPreloadThread::kTransportOffline) offlineAnswers.fetch_add(1);
        return answer;
    }
    bool isTransportRunning() override { return running.load(); }
    bool isTransportAtRest() override { return atRest.load(); }
    bool getScrubPosition(double& samples) override
    {
        if (!scrubbing.load()) return false;
        samples = scrubSamples.load();
        return true;
    }
    double getPreloadTime() override { return preloadTime.load(); }
    bool writeRecordedAudio(bool channels) override
    {
        // One playing pass and two scrubbing ones leave 1 here and 3 in previewWrites.
        channelWrites.fetch_add(channels ? 1 : 0);
        previewWrites.fetch_add(1);
        return recording.load();
    }
    void readAheadPreview() override { previewReads.fetch_add(1); }
    void collectTimeBuffers(std::vector<QEBTimeBuffer*>& list) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Appends bare pointers and keeps no lock afterwards, so tracks must outlive any pass that
        // collected them.
        list.insert(list.end(), buffers.begin(), buffers.end());
    }
    bool getSmallestLoadedEnd(int64& end) override
    {
        if (!hasPlayingChannels.load()) return false;
        end = loadedEnd.load();
        return true;
    }
    bool isPunchOutPending() override { return punchOutPending.load(); }
    // Returns the time before the step: with 300000000, successive calls give 0, 0.3 and 0.6 s. A
    // step of 0 freezes the clock.
    int64 getHostTimeNanos() override { return nanos.fetch_add(nanosStep.load()); }
    int64 getMilliseconds() override { return millis.fetch_add(millisStep.load()); }

    void setBuffers(std::vector<QEBTimeBuffer*> list)
    {
        std::lock_guard<std::mutex> guard(mutex);
        buffers = std::move(list);
    }

    std::atomic<bool> engine{true};
    std::atomic<int64> position{100000};
    std::atomic<double> rate{44100.0};
    std::atomic<double> pluginTime{-1.0};
    std::atomic<int32> state{QEBPreloadThread::kTransportIdle};
    // Times the thread was told the transport is offline.
    std::atomic<int32> offlineAnswers{0};
    std::atomic<bool> running{false};
    std::atomic<bool> atRest{false};
    std::atomic<bool> scrubbing{false};
    std::atomic<double> scrubSamples{0.0};
    std::atomic<double> preloadTime{2.0};
    std::atomic<bool> recording{false};
    std::atomic<int32> channelWrites{0};
    std::atomic<int32> previewWrites{0};
    std::atomic<int32> previewReads{0};
    std::atomic<bool> hasPlayingChannels{false};
    std::atomic<int64> loadedEnd{0};
    std::atomic<bool> punchOutPending{false};
    std::atomic<int64> nanos{0};
    std::atomic<int64> nanosStep{0};
    std::atomic<int64> millis{0};
    std::atomic<int64> millisStep{0};

private:
    std::mutex mutex;
    std::vector<QEBTimeBuffer*> buffers;
};
