// A hosted MIDI plug-in whose values the GUI thread rebuilds (a new slot)
// while parameter events play on another thread: the playback side reads
// the values only whole, and the rebuild waits for a pass inside them. The
// thread tree checks the order of every access.
#include "../effecttesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"

#include "base/components/fcomponentregistry.h"
#include "midi/effects/plugin/pmidieffectplugin.h"
#include "model/devices/events/pevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace EffectTesting;

TEST(MidiPluginHostThreads, ParameterEventsDuringARebuildReadOnlyWholeValues)
{
    registerEffects();
    PMidiEffectPlugin::installHosting();
    plugintesting::InstalledPlugin plug("QvMidiPlug");
    CmObject* made = FComponentRegistry::instance()->createComponent(nullptr, PMidiEffectBase::kCategory,
                                                                     plug.name.c_str());
    ASSERT_NE(made, nullptr);
    auto* host = dynamic_cast<PMidiEffectPlugin*>(PMidiEffectBase::wrapMidiEffect(made, plug.component()));
    ASSERT_NE(host, nullptr);
    EffectRig<PMidiEffectPlugin> rig(1, true, host);
    ASSERT_NE(host->getParameterByTag(0), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int64> passes{0};
    std::thread playback(
        [&]
        {
            auto* event = new PParamEvent(0, 0, 100.0, 0.5f);
            event->startValue = 0.5f;
            while (!stop.load())
            {
                host->handleParameterEvent(event);
                passes.fetch_add(1);
            }
            event->releaseRef();
        });
    // Rebuilds while passes run, until some passes fell among them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (passes.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const int64 first = passes.load();
    int32 rounds = 0;
    while ((rounds < 50 || passes.load() < first + 1000) && std::chrono::steady_clock::now() < deadline)
    {
        host->attach(rig.channel, 1, true, false);
        ++rounds;
    }
    stop.store(true);
    playback.join();
    EXPECT_GT(passes.load(), first) << "the passes ran during the rebuilds";
    ASSERT_NE(host->getParameterByTag(0), nullptr) << "the values are whole again";
}
