// MIDI through the program's ports: events per second and the p99 time from
// a send at an output to the receiver of an input, through the output, an
// out socket, the loopback backend (a cable from that destination to a
// source, delivered on the backend's input thread), the input socket and a
// PMidiInput. Beside it, the same events handed to a consumer thread through
// a bare lock-free queue: the least this crossing of threads can cost. The
// ALSA sequencer's path is measured by hand where /dev/snd/seq exists.

#include "base/threads/flockfreequeue.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "platform/midi/loopbackmidi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 1000;

// Send times by sequence number; the delivery side notes its own.
struct Latencies
{
    std::vector<Clock::time_point> sent = std::vector<Clock::time_point>(kBatch);
    std::vector<Clock::time_point> delivered = std::vector<Clock::time_point>(kBatch);
    std::atomic<int> count{0};
    std::vector<double> all;

    void collect()
    {
        for (int i = 0; i < kBatch; ++i)
            all.push_back(std::chrono::duration<double, std::micro>(delivered[i] - sent[i]).count());
    }
    void report(benchmark::State& state)
    {
        if (all.empty()) return;
        std::sort(all.begin(), all.end());
        state.counters["p99_us"] = all[std::size_t(double(all.size() - 1) * 0.99)];
        state.counters["median_us"] = all[all.size() / 2];
        state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    }
};

int sequenceOf(PMidiEvent* event)
{
    return event->getData1() << 7 | event->getData2();
}

class StampingReceiver : public IMidiEventReceiver
{
public:
    explicit StampingReceiver(Latencies& latencies) : latencies(latencies) {}
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        const int n = sequenceOf(event);
        if (n >= 0 && n < kBatch) latencies.delivered[std::size_t(n)] = Clock::now();
        latencies.count.fetch_add(1, std::memory_order_release);
        return 1;
    }
    Latencies& latencies;
};

void waitFor(const std::atomic<int>& count, int target)
{
    while (count.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

void PortsThroughLoopback(benchmark::State& state)
{
    Platform::Midi::LoopbackMidi loopback(0);
    const Platform::Midi::Endpoint out{"Bench", "Out"};
    const Platform::Midi::Endpoint in{"Bench", "In"};
    loopback.addDestination(out);
    loopback.addSource(in);
    loopback.connectCable(out, in);
    Platform::Midi::ScopedBackend scope(loopback);

    Latencies latencies;
    StampingReceiver receiver(latencies);
    auto* output = new PMidiOutput(nullptr, "Bench Out");
    auto* input = new PMidiInput(nullptr, "Bench In", 0, &receiver, 0);
    output->addDestination(PPortID("O|Bench|Out"));
    input->connect(PMidiSystem::instance().findSource("Bench", "In"));
    std::vector<PMidiEvent*> events;
    for (int n = 0; n < kBatch; ++n)
        events.push_back(new PMidiEvent(0xB0, uint8(n >> 7), uint8(n & 0x7F)));

    for (auto _ : state)
    {
        latencies.count.store(0);
        for (int n = 0; n < kBatch; ++n)
        {
            latencies.sent[std::size_t(n)] = Clock::now();
            output->send(events[std::size_t(n)]);
        }
        waitFor(latencies.count, kBatch);
        state.PauseTiming();
        latencies.collect();
        loopback.clearArrived();
        state.ResumeTiming();
    }
    latencies.report(state);
    for (PMidiEvent* event : events)
        event->release();
    input->disconnectAll();
    output->disconnectAll();
    input->release();
    output->release();
    PMidiSystem::instance().reset();
}
BENCHMARK(PortsThroughLoopback)->UseRealTime();

void BareLockFreeHandOff(benchmark::State& state)
{
    Latencies latencies;
    CmTLockFreeQueue<PMidiEvent*> queue(kBatch + 1);
    std::atomic<bool> stop{false};
    std::thread consumer(
        [&]
        {
            PMidiEvent* event = nullptr;
            while (!stop.load(std::memory_order_acquire))
                if (queue.pop(event))
                {
                    latencies.delivered[std::size_t(sequenceOf(event))] = Clock::now();
                    latencies.count.fetch_add(1, std::memory_order_release);
                }
                else
                    std::this_thread::yield();
        });
    std::vector<PMidiEvent*> events;
    for (int n = 0; n < kBatch; ++n)
        events.push_back(new PMidiEvent(0xB0, uint8(n >> 7), uint8(n & 0x7F)));

    for (auto _ : state)
    {
        latencies.count.store(0);
        for (int n = 0; n < kBatch; ++n)
        {
            latencies.sent[std::size_t(n)] = Clock::now();
            queue.push(events[std::size_t(n)]);
        }
        waitFor(latencies.count, kBatch);
        state.PauseTiming();
        latencies.collect();
        state.ResumeTiming();
    }
    stop = true;
    consumer.join();
    latencies.report(state);
    for (PMidiEvent* event : events)
        event->release();
}
BENCHMARK(BareLockFreeHandOff)->UseRealTime();

} // namespace
