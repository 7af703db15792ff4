// Channel values moved on the GUI thread while the null device renders
// 10^5 blocks back to back (a fifth under the order sanitizers): faders, pans (the panner's and the click's, a
// gain pair), mutes and solos reach the units as whole values. A probe unit in the same order
// reads every unit's gains on the audio thread and counts any pair that was
// never written as one; the sanitizer trees check the rest (no race, no
// allocation or lock inside a block).

#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "model/devices/channels/psolomanager.h"

#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"
#include "tessel/tests/audio/support/qebteststress.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{

constexpr int64 kChthreadsBlocks = qebTestStressCount(100000);
constexpr std::array<float, 4> kChthreadsPans = {0.0f, 0.25f, 0.5f, 1.0f};
constexpr std::array<double, 3> kChthreadsGains = {1.0, 0.5, 0.125};
constexpr int32 kChthreadsChannels = 3;

// Reads the units' gains in every block it runs.
class ChthreadsProbe : public QebProcessUnit
{
public:
    ChthreadsProbe() : QebProcessUnit(u"gain probe") {}

    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        for (int32 i = 0; i < kChthreadsChannels; ++i)
        {
            const QebProcessChannel* unit = units[static_cast<size_t>(i)];
            if (!unit) continue;
            const QebGainPair::Gains pair = unit->getClickLevels();
            if (!written(pair)) torn.fetch_add(1, std::memory_order_relaxed);
            const float fader = unit->getFaderGain();
            if (!(fader >= 0.0f && fader <= 1.0f)) badFaders.fetch_add(1, std::memory_order_relaxed);
        }
        blocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    // The pairs the GUI thread hands over, and the units' start value.
    bool written(QebGainPair::Gains pair) const QUIVRA_NONBLOCKING
    {
        if (pair.first == 1.0f && pair.second == 1.0f) return true;
        for (int32 i = 0; i < allowedCount; ++i)
            if (pair.first == allowed[static_cast<size_t>(i)].first &&
                pair.second == allowed[static_cast<size_t>(i)].second)
                return true;
        return false;
    }

    std::array<QebGainPair::Gains, kChthreadsGains.size() * kChthreadsPans.size()> allowed{};
    int32 allowedCount = 0;
    std::array<const QebProcessChannel*, kChthreadsChannels> units{};
    std::atomic<int64> torn{0};
    std::atomic<int64> badFaders{0};
    std::atomic<int64> blocks{0};
};

// Stops the device before the rig takes the graph apart, also when an
// assertion ends the test early.
struct ChthreadsStopper
{
    ~ChthreadsStopper()
    {
        root.suspend();
        driver.device.stop();
        root.removeChild(&probe);
        for (QEBChannel* channel : registered)
        {
            PSoloManager::instance().setSolo(channel, false, 1);
            PSoloManager::instance().removeHandler(channel);
        }
        root.resumeLater();
    }
    QebProcessRoot& root;
    QebTestNullDriver& driver;
    ChthreadsProbe& probe;
    std::vector<QEBChannel*> registered;
};

} // namespace

TEST(QebChannelThreads, ValuesMovedOnTheGuiThreadReachTheUnitsWhole)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    root.setDriverHost(&driver);
    QebTestMixerRig rig(root);
    ChthreadsProbe probe;
    ChthreadsStopper stopper{root, driver, probe, {}};
    std::array<QEBChannel*, kChthreadsChannels> channels{};
    for (int32 i = 0; i < kChthreadsChannels; ++i)
    {
        channels[static_cast<size_t>(i)] = &rig.addAudioChannel();
        probe.units[static_cast<size_t>(i)] = &QebTestMixerRig::unitOf(*channels[static_cast<size_t>(i)]);
        PSoloManager::instance().addHandler(channels[static_cast<size_t>(i)]);
        stopper.registered.push_back(channels[static_cast<size_t>(i)]);
    }
    // Every pair the edits below can hand over, as the channel computes it.
    for (size_t edit = 0; edit < probe.allowed.size(); ++edit)
    {
        QEBChannel& channel = *channels[0];
        channel.getClickVolume().setGain(kChthreadsGains[edit % kChthreadsGains.size()]);
        channel.getClickPan().setNormalizedValue(kChthreadsPans[edit / kChthreadsGains.size()], false);
        channel.handGainsToUnit(false);
        probe.allowed[edit] = probe.units[0]->getClickLevels();
        ++probe.allowedCount;
    }
    root.suspend();
    root.addChild(&probe);
    root.resumeLater();
    root.prepare();
    rig.idle();
    root.resume();
    ASSERT_TRUE(driver.device.start(&driver));

    // The GUI thread: one value after another, as a user's edits come.
    int64 edits = 0;
    while (driver.blocks.load() < kChthreadsBlocks)
    {
        QEBChannel& channel = *channels[static_cast<size_t>(edits % kChthreadsChannels)];
        const double gain = kChthreadsGains[static_cast<size_t>(edits % 3)];
        channel.getVolume().setGain(gain);
        channel.getClickVolume().setGain(gain);
        channel.getClickPan().setNormalizedValue(kChthreadsPans[static_cast<size_t>((edits / 3) % 4)], false);
        if (QebCtrlPanner* panner = channel.getPanner())
            if (UValue* pan = panner->findValueByPath("panX"))
                pan->setNormalizedValue(kChthreadsPans[static_cast<size_t>(edits % 4)], true);
        channel.setMute(edits % 5 == 0);
        channel.setSolo(edits % 7 == 0);
        PSoloManager::instance().setSolo(&channel, edits % 7 == 0, 1);
        for (QEBChannel* each : channels)
            each->handGainsToUnit(true);
        ++edits;
        if (edits % 64 == 0) std::this_thread::yield();
    }
    root.suspend();
    EXPECT_GE(probe.blocks.load(), kChthreadsBlocks / 2);
    EXPECT_GT(edits, 0);
    EXPECT_EQ(probe.torn.load(), 0) << "a block read a gain pair that was never written";
    EXPECT_EQ(probe.badFaders.load(), 0);
    root.resumeLater();
}
