// The tuner heard through the null device: a small mixer of real channel
// units plays two tones into "Stereo Out", whose first insert holds a
// switched-off plug-in standing for the tuner. Switching the tuner on must
// bring the selected channel's signal into that plug-in although the output's
// whole insert section is bypassed; switching off must take the plug-in out
// of the signal again.

#include "app/tuner/ptunercontroller.h"

#include "audio/channels/aslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/notify/fdependencies.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"
#include "tessel/tests/audio/support/qebtestrenderdriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int32 kTunerRenderBlock = 256;
using TunerRenderDriver = QebTestRenderDriver<kTunerRenderBlock>;

// The plug-in's engine side: passes its input on and keeps the largest
// input sample since the test last took it.
class TunerRenderEffect : public QebOpTestEffect
{
public:
    TunerRenderEffect() : QebOpTestEffect(u"tuner")
    {
        const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        setInputArrangement(0, stereo);
        setOutputArrangement(0, stereo);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        float peak = 0.0f;
        if (getMainInputChannels() > 0)
            if (const float* input = inputBufferAt(0, 0))
                for (int32 i = 0; i < blockSize; ++i)
                    peak = std::fmax(peak, std::fabs(input[i]));
        if (peak > heard.load(std::memory_order_relaxed)) heard.store(peak, std::memory_order_relaxed);
        return QebOpTestEffect::process();
    }
    std::atomic<float> heard{0.0f};
};

// Its device: switched on and off through the slot, with a bypass of its own.
class TunerRenderDevice : public QebCtrlEffect
{
public:
    TunerRenderDevice() : QebCtrlEffect(kEffect, "Tuner") {}
    UValue* findValueByPath(const char8* path) override
    {
        if (path && std::string(path) == "bypass") return &bypass;
        return QebCtrlEffect::findValueByPath(path);
    }
    UValue bypass;
};

class TunerRenderTest : public ::testing::Test
{
protected:
    TunerRenderTest() : driver(engine), rig(engine)
    {
        engine.setDriverHost(&driver);
        engine.suspend();
        for (float level : {0.25f, 0.125f})
        {
            auto* channel = new QEBAudioChannel(u"Audio", nullptr);
            rig.addChannel(channel).level = level;
            channels.push_back(channel);
        }
        // The tuner in the output's first slot, switched off; a second
        // plug-in after it.
        tunerEffect = new TunerRenderEffect;
        tunerDevice = new TunerRenderDevice;
        slot(0).setPlugin(tunerDevice, tunerEffect);
        tunerDevice->getOnValue().setValue(0);
        after = new QebOpTestEffect(u"after");
        afterDevice = new TunerRenderDevice;
        afterDevice->getOnValue().setValue(1);
        slot(1).setPlugin(afterDevice, after);
        engine.resumeLater();
        engine.prepare();
        rig.idle();
        engine.resume();
        driver.mix = rig.getStereoOutBus();

        // The mixer the tuner works on holds the rig's channels.
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        for (QEBAudioChannel* channel : channels)
            join(QEBMixerDevice::kDiskArray, channel);
        join(QEBMixerDevice::kOutputArray, &rig.getStereoOut());
        mixer->selectChannel(channels[0], true, PMixerDevice::kModeExclusive);
        // The routing as the channel model tells it to the solo manager.
        for (QEBAudioChannel* channel : channels)
        {
            PSoloManager::instance().addHandler(channel);
            rig.getStereoOut().addInput(channel);
        }

        QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                                 0.0);
        started = driver.device.start(&driver);
    }
    ~TunerRenderTest() override
    {
        driver.device.stop();
        QebProcessTimer::instance().reset();
        PSoloManager::instance().deactivateAllSolo();
        for (QEBAudioChannel* channel : channels)
        {
            PSoloManager::instance().setMute(channel, false);
            PSoloManager::instance().removeHandler(channel);
        }
        for (QEBChannel* channel : joined)
        {
            // The rig owns them: the mixer only lets go.
            mixer->removeChannel(channel);
            mixer->channelArray(QEBMixerDevice::kDiskArray).remove(channel);
            mixer->channelArray(QEBMixerDevice::kOutputArray).remove(channel);
        }
        FDependencies::instance()->flushDeferred(mixer);
        QEBMixerDevice::setInstance(nullptr);
        mixer->releaseRef();
        tunerEffect->releaseRef();
        tunerDevice->releaseRef();
        afterDevice->releaseRef();
        after->releaseRef();
    }

    void join(QEBMixerDevice::ChannelArray which, QEBChannel* channel)
    {
        mixer->channelArray(which).add(channel);
        mixer->insertChannelInOrder(channel);
        joined.push_back(channel);
    }
    APluginSlot& slot(int32 index)
    {
        return *static_cast<APluginSlot*>(rig.getStereoOut().getInserts()->slotAt(index));
    }
    // The largest input sample of the tuner over a stretch of blocks.
    float listen()
    {
        FDependencies::instance()->flushDeferred();
        rig.idle();
        // The plug-in after the tuner runs every block: the blocks are
        // counted by it (the driver keeps only so many).
        const int64 from = after->processed.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return after->processed.load() >= from + 8; }, 30000));
        tunerEffect->heard.store(0.0f);
        const int64 counted = after->processed.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return after->processed.load() >= counted + 16; }, 30000));
        return tunerEffect->heard.load();
    }

    QebProcessRoot engine;
    TunerRenderDriver driver;
    QebTestMixerRig rig;
    std::vector<QEBAudioChannel*> channels;
    std::vector<QEBChannel*> joined;
    QEBMixerDevice* mixer = nullptr;
    TunerRenderEffect* tunerEffect = nullptr;
    TunerRenderDevice* tunerDevice = nullptr;
    TunerRenderDevice* afterDevice = nullptr;
    QebOpTestEffect* after = nullptr;
    bool started = false;
};

} // namespace

TEST_F(TunerRenderTest, TheTunerPluginHearsTheOutputWhileTheTunerIsOnAndNotAfter)
{
    ASSERT_TRUE(started);
    EXPECT_EQ(listen(), 0.0f) << "switched off, the plug-in is out of the chain";

    auto* tuner = new PTunerController;
    tuner->setTunerEnabled(true);
    ASSERT_TRUE(tuner->isTunerOn());
    EXPECT_EQ(rig.getStereoOut().getInserts()->getBypassValue().getValue(), 1);
    EXPECT_TRUE(slot(1).isBypassed());
    EXPECT_FALSE(slot(0).isBypassed());
    // Only the selected channel's tone: the solo muted the other.
    EXPECT_EQ(listen(), 0.25f) << "slot 1 is on and taken out of the section bypass";

    tuner->setTunerEnabled(false);
    EXPECT_EQ(tunerDevice->getOnValue().getValue(), 0);
    EXPECT_FALSE(slot(1).isBypassed());
    EXPECT_EQ(listen(), 0.0f) << "switched off again, the plug-in is out of the chain";
    EXPECT_FALSE(channels[1]->isMuted());
    tuner->releaseRef();
}
