// One idle pass of a generic remote handling 1,024 queued controller
// messages on 64 bound mixer faders (the table's translation, the bindings'
// mapping, the touches and the deferred notifying sets), beside a plain loop
// that decodes the same bytes and sets the same 64 values. The bounds table
// gives the ratio of the two, each repeat timing one right after the other.
#include "boundstable.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "model/devices/studio/pstudio.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int32 kRemoteBenchFaders = 64;
constexpr int32 kRemoteBenchMessages = 1024;

class RemoteBenchChannel : public PDeviceNode
{
public:
    explicit RemoteBenchChannel(const char8* id) : PDeviceNode(id) { fader.setEditBracketing(true); }
    UValue* getParameterByTag(int32 tag) override { return tag == 1025 ? &fader : PDeviceNode::getParameterByTag(tag); }
    UIntValue fader{0, 1000};
};

class RemoteBenchMixer : public PDevice
{
public:
    RemoteBenchMixer() : PDevice("Bench Mixer")
    {
        setTitle(u"Bench Mixer");
        for (int32 i = 0; i < kRemoteBenchFaders; ++i)
            addChannel(new RemoteBenchChannel(("Channel " + std::to_string(i)).c_str()));
    }
};

// The studio, the mixer and a remote whose 64 controls (controller 7 + k on
// channel c) drive the 64 faders.
struct RemoteBenchRig
{
    RemoteBenchRig()
    {
        studio = new PStudio;
        mixer = new RemoteBenchMixer;
        studio->addDevice(mixer, 0);
        remote = new PUniRemote("Bench Remote");
        auto* map = new PUniRemoteControlMap("Bench");
        for (int32 i = 0; i < kRemoteBenchFaders; ++i)
            map->addNewEntry("f", 0xB0, uint8(i % 16), uint16(7 + i / 16), 127, PUniRemoteControlEntry::kReceive);
        remote->setControlMap(map);
        auto* bank = new PUniRemoteBank(map, "Bench");
        bank->addDevice("Bench Mixer");
        for (int32 i = 0; i < kRemoteBenchFaders; ++i)
            bank->addEntry(i, new PUniRemoteBankValueEntry(1025, i, 0, 0, -1));
        remote->addBank(bank);
        studio->addDevice(remote, 0);
        remote->activatePorts();
        remote->reset();
        for (int32 m = 0; m < kRemoteBenchMessages; ++m)
        {
            const int32 control = m % kRemoteBenchFaders;
            bytes.push_back({uint8(0xB0 | (control % 16)), uint8(7 + control / 16), uint8((m * 7) % 128)});
        }
        for (int32 i = 0; i < kRemoteBenchFaders; ++i)
            faders.push_back(&static_cast<RemoteBenchChannel*>(mixer->getChannel(i))->fader);
    }
    ~RemoteBenchRig()
    {
        studio->removeAllDevices();
        studio->releaseRef();
    }

    // Queues the messages as the input thread does.
    void queue()
    {
        for (const auto& b : bytes)
        {
            auto* event = new PMidiEvent(b[0], b[1], b[2]);
            remote->receive(0, event);
            event->releaseRef();
        }
    }
    void idlePass()
    {
        FMessage idle("Idle");
        remote->notify(idle);
    }
    // The plain reference: decode each message and set the fader it names,
    // then the one notifying set per fader.
    void plainLoop()
    {
        std::vector<bool> moved(kRemoteBenchFaders, false);
        for (const auto& b : bytes)
        {
            if ((b[0] & 0xF0) != 0xB0) continue;
            const int32 control = (b[1] - 7) * 16 + (b[0] & 0x0F);
            if (control < 0 || control >= kRemoteBenchFaders) continue;
            UValue* fader = faders[std::size_t(control)];
            fader->setValue(int32(int64(b[2]) * 1000 / 127));
            moved[std::size_t(control)] = true;
        }
        for (int32 i = 0; i < kRemoteBenchFaders; ++i)
            if (moved[std::size_t(i)]) faders[std::size_t(i)]->setValueAndUpdate(faders[std::size_t(i)]->getIntValue());
    }

    PStudio* studio;
    PDevice* mixer;
    PUniRemote* remote;
    std::vector<std::array<uint8, 3>> bytes;
    std::vector<UValue*> faders;
};

void RemoteIdlePass(benchmark::State& state)
{
    RemoteBenchRig rig;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.queue();
        state.ResumeTiming();
        rig.idlePass();
    }
    state.SetItemsProcessed(state.iterations() * kRemoteBenchMessages);
}

void PlainDecodeAndSet(benchmark::State& state)
{
    RemoteBenchRig rig;
    for (auto _ : state)
        rig.plainLoop();
    state.SetItemsProcessed(state.iterations() * kRemoteBenchMessages);
}

} // namespace

BENCHMARK(RemoteIdlePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainDecodeAndSet)->Unit(benchmark::kMicrosecond);

namespace
{

constexpr int kRemoteBenchRepeats = 5;
constexpr int kRemoteBenchPasses = 200;

double remoteBenchNs(RemoteBenchRig& rig, bool remote)
{
    double total = 0.0;
    for (int pass = 0; pass < kRemoteBenchPasses; ++pass)
    {
        if (remote) rig.queue();
        const auto from = std::chrono::steady_clock::now();
        if (remote)
            rig.idlePass();
        else
            rig.plainLoop();
        total += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from)
                            .count());
    }
    return total / kRemoteBenchPasses;
}

void remoteBenchBounds()
{
    BenchSupport::BoundRows rows;
    // 6.5 measured on the development machine (a shared one, under load),
    // with room for its spread.
    BenchSupport::BoundRow& ratio =
        rows.add("idle pass, 1,024 messages on 64 faders", "plain decode-and-set loop", true, 8.0);
    RemoteBenchRig rig;
    for (int repeat = 0; repeat < kRemoteBenchRepeats; ++repeat)
    {
        const double plain = remoteBenchNs(rig, false);
        ratio.samples.push_back(remoteBenchNs(rig, true) / plain);
    }
    std::printf("\nGeneric remote bounds: medians of %d repeats, each ratio taken within one repeat\n",
                kRemoteBenchRepeats);
    BenchSupport::printBoundRows(rows, 40);
}

} // namespace

// The benchmarks as usual, then the bounds table; --bounds_only runs only the table.
int main(int argc, char** argv)
{
    return BenchSupport::runWithBounds(argc, argv, remoteBenchBounds);
}
