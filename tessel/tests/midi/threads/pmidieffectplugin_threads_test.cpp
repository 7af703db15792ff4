// A hosted MIDI plug-in on real threads: the player plays slices, the MIDI
// input thread hands in notes and the plug-in changes its own parameter
// while it processes, while the GUI thread runs its idle passes; then the
// plug-in asks for other wake-up periods from a thread of its own. What the
// other threads asked of the GUI thread arrives there, and only there.

#include "midi/effects/plugin/pmidieffectplugin.h"

#include "../effects/effecttesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"

#include "audio/plugins/interface/qebmidieffect.h"
#include "base/components/fcomponentregistry.h"
#include "base/plugins/fplugstate.h"
#include "midi/effects/plugin/pmeaccessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EffectTesting;

namespace
{

Veltraxon::IPlugParameter* threadPlugParameter(PMidiEffectPlugin& host, int32 index)
{
    void* face = nullptr;
    host.getPlugin()->queryInterface(Veltraxon::kIPlugObjectIid.toTUID(), &face);
    auto* list = static_cast<Veltraxon::IPlugParameterList*>(face);
    Veltraxon::IPlugParameter* parameter = nullptr;
    if (list)
    {
        list->getParameterAt(index, &parameter);
        list->release();
    }
    return parameter;
}

} // namespace

TEST(PMidiEffectPluginThreads, OtherThreadsLeaveTheGuiSideToTheIdlePass)
{
    registerEffects();
    PMidiEffectPlugin::installHosting();
    plugintesting::InstalledPlugin plug("QvMidiPlug");
    CmObject* made = FComponentRegistry::instance()->createComponent(nullptr, PMidiEffectBase::kCategory,
                                                                     plug.name.c_str());
    ASSERT_NE(made, nullptr);
    auto* host = dynamic_cast<PMidiEffectPlugin*>(PMidiEffectBase::wrapMidiEffect(made, plug.component()));
    ASSERT_NE(host, nullptr);
    {
        EffectRig<PMidiEffectPlugin> rig(1, true, host);
        // Quiet, and "Transpose" one up at every process call.
        threadPlugParameter(*host, 1)->setValue(3);
        threadPlugParameter(*host, 0)->setValue(-24);
        auto* transpose = static_cast<UFloatValue*>(host->getParameterByTag(0));
        const float before = transpose->getFloat();

        constexpr int kSlices = 60;
        std::atomic<int> running{2};
        std::thread player(
            [&]
            {
                for (int i = 0; i < kSlices; ++i)
                    rig.slice(i * 480.0, (i + 1) * 480.0);
                --running;
            });
        std::thread input(
            [&]
            {
                for (int i = 0; i < kSlices; ++i)
                {
                    PMidiEvent* event = note(0x90, 60, 100, i * 480.0 + 240.0);
                    host->getInputPort(0)->receive(event);
                    event->releaseRef();
                }
                --running;
            });
        // Nothing reached the GUI side from the other threads before an idle pass.
        EXPECT_FLOAT_EQ(transpose->getFloat(), before);
        FMessage idleMessage("Idle");
        while (running.load() > 0)
        {
            host->notify(idleMessage);
            std::this_thread::yield();
        }
        player.join();
        input.join();
        host->notify(idleMessage);
        // Every slice moved the plug-in's own parameter: 60 steps from -24
        // end at its maximum, and the host's value shows it.
        EXPECT_EQ(threadPlugParameter(*host, 0)->getValue(), 24);
        EXPECT_FLOAT_EQ(transpose->getFloat(), 1.0f);

        // The plug-in asks for other wake-up periods from its own thread:
        // the effect is re-activated in the idle pass, with the last one.
        std::thread plugThread(
            [&]
            {
                for (int ticks = 16; ticks <= 40; ++ticks)
                    host->getAccessor()->setWakeupPeriod(ticks);
            });
        plugThread.join();
        EXPECT_EQ(host->getWakeupTicks(), 15.0);
        host->notify(idleMessage);
        EXPECT_EQ(host->getWakeupTicks(), 40.0);
        clear(*rig.capture);
    }
}
