// The channel EQ's own automation: the device turns each lane's 0..1 value
// into the operator's units and posts it from the audio side, and a channel
// rendering on the null device plays its EQ's lanes after its own, so an
// automated band gain changes what the channel puts out while the device's
// values stay the user's.

#include "audio/channels/qebchannel.h"
#include "audio/channels/qebctrleq.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"

#include "tessel/tests/audio/eq/eeqchain.h"
#include "tessel/tests/audio/support/qebtestlanes.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{

// One lane at a value the test may move between blocks.
class CeqautoCurve final : public IAutomationCurve
{
public:
    CeqautoCurve(uint32 tag, double value) : tag(tag), value(value) {}
    CeqautoCurve(const CeqautoCurve& other) : tag(other.tag), value(other.value.load()) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    uint32 getTag() QUIVRA_NONBLOCKING override { return tag; }
    int32 getPoints(double, double, double, PAutomationPoint*, int32* count) QUIVRA_NONBLOCKING override
    {
        if (count) *count = 0;
        return 1;
    }
    int32 generateEvents(double, double, bool, double, double, int32,
                         PEventQueue*) QUIVRA_NONBLOCKING override
    {
        return 1;
    }
    int32 getValue(double, int32, double* out) QUIVRA_NONBLOCKING override
    {
        *out = value.load(std::memory_order_relaxed);
        return 0;
    }
    uint32 tag;
    std::atomic<double> value;
};

using CeqautoLanes = QebTestLanes<CeqautoCurve>;

float ceqautoDifference(EeqChain& a, EeqChain& b, int32 blocks)
{
    float largest = 0.0f;
    for (int32 i = 0; i < blocks; ++i)
    {
        const auto x = a.run();
        const auto y = b.run();
        for (int32 c = 0; c < kEeqChannels; ++c)
            for (size_t s = 0; s < x[static_cast<size_t>(c)].size(); ++s)
                largest =
                    std::max(largest, std::fabs(x[static_cast<size_t>(c)][s] - y[static_cast<size_t>(c)][s]));
    }
    return largest;
}

} // namespace

TEST(QebCtrlEQAutomation, LaneValuesReachTheOperatorInItsUnits)
{
    struct Case
    {
        const char* what;
        int32 tag;
        double lane;
        // What a GUI edit sends for the same setting; computed late, as the
        // frequency scale depends on the process-wide storage mode.
        double (*engine)();
    };
    const Case cases[] = {
        {"gain", QebCtrlEQ::kGainTag + 3, 0.75, [] { return 12.0; }},
        {"cut", QebCtrlEQ::kGainTag + 0, 0.125, [] { return -18.0; }},
        {"frequency", QebCtrlEQ::kFrequencyTag + 1, 0.5,
         [] { return (QEBFreqValue::isCubeRootMode() ? 0.125 : 0.5) * 19980.0 + 20.0; }},
        {"Q", QebCtrlEQ::kQTag + 1, 0.25, [] { return (35.67 * 0.25 + 0.33) / 36.0; }},
        {"band on", QebCtrlEQ::kOnTag + 2, 1.0, [] { return 1.0; }},
        {"bypass", QebCtrlEQ::kBypassTag, 1.0, [] { return 1.0; }},
        // Band 1 is a middle band (two types), band 0 a low band (eight).
        {"middle type", QebCtrlEQ::kTypeTag + 1, 0.8,
         [] { return static_cast<double>(QebEqTypeValue::filterCodeOf(QebEqTypeValue::kMiddleBand, 1)); }},
        {"low type", QebCtrlEQ::kTypeTag + 0, 0.3,
         [] { return static_cast<double>(QebEqTypeValue::filterCodeOf(QebEqTypeValue::kLowBand, 2)); }},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        EeqChain playedChain(false);
        EeqChain editedChain(false);
        auto* played = new QebCtrlEQ(&playedChain.eq);
        auto* edited = new QebCtrlEQ(&editedChain.eq);
        for (QebCtrlEQ* device : {played, edited})
        {
            device->reset();
            // Audible bands, so every setting shows in the output.
            device->setParameter(6.0f, QebCtrlEQ::kGainTag + 0);
            device->setParameter(-6.0f, QebCtrlEQ::kGainTag + 1);
            device->setParameter(-3.0f, QebCtrlEQ::kGainTag + 2);
            device->setParameter(9.0f, QebCtrlEQ::kGainTag + 3);
        }
        ASSERT_EQ(ceqautoDifference(playedChain, editedChain, 2), 0.0f);
        const int32 userGain = played->getBandGain(3).getValue();

        CeqautoLanes lanes;
        lanes.curves.reserve(2);
        lanes.curves.emplace_back(static_cast<uint32>(item.tag), item.lane);
        lanes.curves.emplace_back(4242u, 1.0);
        played->setAutomationLink(&lanes);
        played->playAutomation(0.0, 0.01);
        edited->setParameter(static_cast<float>(item.engine()), item.tag);
        EXPECT_LT(ceqautoDifference(playedChain, editedChain, 4), 1.0e-6f);
        EXPECT_EQ(played->getBandGain(3).getValue(), userGain);
        EXPECT_EQ(played->getBypassValue().getValue(), 0);

        played->setAutomationLink(nullptr);
        played->releaseRef();
        edited->releaseRef();
    }
    QEBFreqValue::setCubeRootMode(false);
}

namespace
{

struct CeqautoStopper
{
    ~CeqautoStopper()
    {
        root.suspend();
        driver.device.stop();
        for (QEBChannel* channel : channels)
        {
            channel->setAutomationLink(nullptr);
            if (QebCtrlEQ* eq = channel->getEQ()) eq->setAutomationLink(nullptr);
        }
        root.resumeLater();
    }
    QebProcessRoot& root;
    QebTestNullDriver& driver;
    std::vector<QEBChannel*> channels;
};

} // namespace

TEST(QebCtrlEQAutomation, AnAutomatedBandGainChangesWhatTheChannelRenders)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    root.setDriverHost(&driver);
    QebTestMixerRig rig(root);
    // Before the stopper: the blocks read them until it has stopped the device.
    CeqautoLanes eqLanes;
    CeqautoStopper stopper{root, driver, {}};
    QEBChannel& channel = rig.addAudioChannel();
    stopper.channels.push_back(&channel);
    QebCtrlEQ* eq = channel.getEQ();
    ASSERT_NE(eq, nullptr);
    ASSERT_NE(channel.getEQOperator(), nullptr);
    eq->reset();
    const int32 userGain = eq->getBandGain(3).getValue();

    // The channel has no lanes of its own; the EQ plays its high shelf's
    // gain, which the tone at the top of the range shows at once.
    eqLanes.curves.emplace_back(static_cast<uint32>(QebCtrlEQ::kGainTag + 3), 0.5);
    eq->setAutomationLink(&eqLanes);

    root.prepare();
    rig.idle();
    root.resume();
    ASSERT_TRUE(driver.device.start(&driver));

    auto peakAt = [&](double lane)
    {
        eqLanes.curves[0].value.store(lane, std::memory_order_relaxed);
        // Blocks already under way may still carry the previous value.
        const int64 settled = driver.blocks.load() + 8;
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.blocks.load() >= settled; }));
        QebTestMixerRig::takePeak(channel);
        const int64 measured = driver.blocks.load() + 16;
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.blocks.load() >= measured; }));
        return QebTestMixerRig::takePeak(channel);
    };
    const float flat = peakAt(0.5);
    const float boosted = peakAt(0.75); // +12 dB
    const float cut = peakAt(0.25);     // -12 dB
    const float flatAgain = peakAt(0.5);

    EXPECT_GT(flat, 0.0f);
    EXPECT_GT(boosted, 2.5f * flat);
    EXPECT_LT(cut, 0.4f * flat);
    EXPECT_NEAR(flatAgain, flat, 0.01f * flat);
    // The device's value is still the user's.
    EXPECT_EQ(eq->getBandGain(3).getValue(), userGain);
    QEBFreqValue::setCubeRootMode(false);
}
