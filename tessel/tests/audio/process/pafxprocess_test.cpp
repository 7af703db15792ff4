// The plug-in offline process: latency compensation, the tail, channel
// arrangements, the program kept per plug-in, and the stored forms.

#include "audio/process/pafxprocess.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/settings/fdefaultpool.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "processtesting.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include <gtest/gtest.h>

using namespace ProcessTesting;

namespace
{

// What the next test device is made with.
struct FxDeviceSetUp
{
    // In samples; handed to the test effect when the device is constructed.
    int64 latency = 0;
    float gain = 1.0f;
    // Stereo unless a test says otherwise, so a mono clip meets a two-channel plug-in by default.
    int32 arrangement = ASpeakerArrangement::kStereo;
    // Left and centre instead of left and right.
    bool leftAndCentre = false;
    // When false, the device reports itself as not loaded and has no operator to give out.
    bool loads = true;
};

// The registry creates the devices through a callback that has no room for test settings, so they
// travel through this one shared object. A device reads it in its constructor; later changes don't
// reach devices that already exist.
FxDeviceSetUp& fxSetUp()
{
    static FxDeviceSetUp setUp;
    return setUp;
}

// Raised in the device's constructor and lowered in its destructor. A test that ends with a count
// above zero has left a reference behind.
int32& fxDevicesAlive()
{
    static int32 alive = 0;
    return alive;
}

// A plug-in device around the test effect; its program is one float, the
// effect's gain.
class FxTestDevice : public QebCtrlEffect
{
public:
    FxTestDevice()
    {
        ++fxDevicesAlive();
        const FxDeviceSetUp& setUp = fxSetUp();
        loaded = setUp.loads;
        effect.setLatencySamples(setUp.latency);
        effect.gain = setUp.gain;
        effect.delayOffline = true;
        ASpeakerArrangement buses(setUp.arrangement);
        if (setUp.leftAndCentre)
        {
            const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
            const ASpeakerArrangement surround(ASpeakerArrangement::k51);
            buses.removeAll();
            // Keeps the first stereo speaker and adds the first 5.1 speaker that stereo lacks. The
            // bus still has two channels, but shares just one speaker with a stereo clip.
            buses.addSpeaker(stereo.getSpeaker(0)->getType());
            for (int32 i = 0; i < surround.getSpeakerCount(); ++i)
                if (stereo.findSpeaker(surround.getSpeaker(i)->getType()) < 0)
                {
                    buses.addSpeaker(surround.getSpeaker(i)->getType());
                    break;
                }
        }
        // Without a component the buses stay as made here.
        effect.setInputCount(1);
        effect.setOutputCount(1);
        // Input and output get the same arrangement, so the effect has equal channels on both
        // sides.
        effect.setInputArrangement(0, buses);
        effect.setOutputArrangement(0, buses);
    }
    ~FxTestDevice() override { --fxDevicesAlive(); }
    bool isLoaded() const override { return loaded; }
    QebOpEffect* getOperator() const override
    {
        // The method is const but its callers need an effect they can change. The effect is a
        // member, so the pointer holds as long as the device does.
        return loaded ? const_cast<QebOpTestEffect*>(&effect) : nullptr;
    }
    bool unloadPlugin() override
    {
        // Unloading is just counted here; the effect itself goes with the device.
        ++unloads;
        return true;
    }
    // The whole program is the four raw bytes of the gain, which is why the tests expect a program
    // size of 4. A short write counts as a failure.
    bool saveComponentState(Veltraxon::IBStream* stream) override
    {
        int32 done = 0;
        return stream->write(&effect.gain, 4, &done) == Veltraxon::kResultOk && done == 4;
    }
    bool restoreComponentState(Veltraxon::IBStream* stream) override
    {
        // The value is read into a local first, so a failed or short read leaves the gain as it
        // was.
        int32 done = 0;
        float value = 0.0f;
        if (stream->read(&value, 4, &done) != Veltraxon::kResultOk || done != 4) return false;
        effect.gain = value;
        return true;
    }

    QebOpTestEffect effect;
    bool loaded;
    int32 unloads = 0;
};

CmObject* createFxTestDevice(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new FxTestDevice;
}

// The same digits appear in the registration and in the settings path of the fixture. All of them
// have to agree, or the process finds no device or the clean-up misses its stored settings.
constexpr const char16* kFxTestId = u"46585445535450524F43455353303031";

} // namespace

class PlugInProcess : public ProcessTest
{
protected:
    static void SetUpTestSuite()
    {
        // The suite's set-up can run more than once in one program when tests are repeated, so the
        // flag keeps the device class from being registered twice.
        static bool registered = false;
        if (registered) return;
        registered = true;
        const Veltraxon::FUID uid = Veltraxon::FUID::fromHex("46585445535450524F43455353303031");
        FComponentRegistry::instance()->registerComponent(
            "Audio Module Class", "Fx Test Device", FComponentDescription::kManyInstances, createFxTestDevice,
            reinterpret_cast<const char*>(uid.toTUID()));
    }
    void SetUp() override
    {
        ProcessTest::SetUp();
        // Tests change the shared settings freely; resetting them here makes each test start from
        // stereo, gain 1 and no latency.
        fxSetUp() = FxDeviceSetUp();
        // A program stored by an earlier run would replace the gain a test sets up, so the
        // plug-in's settings group is removed before the test and again after it.
        FDefaultPool::instance()->removeDefaults("AudioProcess\\46585445535450524F43455353303031");
    }
    void TearDown() override
    {
        FDefaultPool::instance()->removeDefaults("AudioProcess\\46585445535450524F43455353303031");
        ProcessTest::TearDown();
    }

    // The caller releases the process. The device settings have to be in place before this call,
    // because the plug-in can be present as soon as it returns.
    PAFxProcess* fxProcess(PAudioClip* clip, int32 start, int32 count)
    {
        auto* process = new PAFxProcess(kFxTestId);
        process->setTarget(clip, start, count);
        return process;
    }
};

TEST_F(PlugInProcess, LatencyIsCompensatedSoTheOutputStaysAligned)
{
    for (int64 latency : {int64(0), int64(100), int64(1500)})
    {
        SCOPED_TRACE(latency);
        fxSetUp().latency = latency;
        fxSetUp().gain = 0.5f;
        fxSetUp().arrangement = ASpeakerArrangement::kMono;
        PAudioClip* clip = floatClip("latency.qraw", 9000, 1);
        const std::vector<float> before = framesOf(clip);
        PAFxProcess* process = fxProcess(clip, 1000, 5000);
        ASSERT_TRUE(process->canProcess(nullptr));
        // The process reports the effect's own latency, while the frames written below stay at
        // 5000 for each of the three values: the delay is made up for and not added to the result.
        EXPECT_EQ(process->getLatency(), latency);
        ASSERT_TRUE(process->processToEditFile(folder));
        EXPECT_EQ(process->getFramesWritten(), 5000);
        const std::vector<float> after = framesOf(clip);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            // The clip is mono, so a sample index is a frame index. With a latency of 100 and no
            // compensation, the result of frame 1000 would land at 1100 and this comparison by
            // index would fail.
            const bool inside = i >= 1000 && i < 6000;
            ASSERT_NEAR(after[i], inside ? 0.5f * before[i] : before[i], 1e-6) << i;
        }
        process->releaseRef();
    }
}

TEST_F(PlugInProcess, ATailWritesThePlugInsResponseToSilenceWithTheFollowingAudioOnTop)
{
    fxSetUp().gain = 0.5f;
    fxSetUp().arrangement = ASpeakerArrangement::kMono;
    PAudioClip* clip = floatClip("fxtail.qraw", 100000, 1);
    const std::vector<float> before = framesOf(clip);
    PAFxProcess* process = fxProcess(clip, 500, 5000);
    process->setTailEnabled(true);
    process->setTailLength(2000);
    ASSERT_TRUE(process->processToEditFile(folder));
    // 2000 ms at 44100 frames a second are 88200 frames. Range and tail end at frame 93700, still
    // inside the clip of 100000, so its length doesn't change.
    EXPECT_EQ(process->getFramesWritten(), 5000 + 88200);
    const std::vector<float> after = framesOf(clip);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 500; i < 5500; ++i)
        ASSERT_NEAR(after[i], 0.5f * before[i], 1e-6) << i;
    // The plug-in hears silence in the tail: what is left is the dry audio.
    for (size_t i = 5500; i < 5500 + 88200; ++i)
        ASSERT_NEAR(after[i], before[i], 1e-6) << i;
    process->releaseRef();
}

TEST_F(PlugInProcess, AMonoClipThroughAStereoPlugInIsWrittenFromTwoChannels)
{
    // The arrangement is left at its stereo default, which gives the mono clip two plug-in
    // channels.
    fxSetUp().gain = 0.25f;
    PAudioClip* clip = floatClip("mono.qraw", 4000, 1);
    const std::vector<float> before = framesOf(clip);
    PAFxProcess* process = fxProcess(clip, 0, 4000);
    ASSERT_TRUE(process->processToEditFile(folder));
    // Each of the two channels carries 0.25 times the input. A plain sum of them would give 0.5,
    // so the expected 0.25 shows that they are brought back to the level of one.
    const std::vector<float> after = framesOf(clip);
    ASSERT_EQ(after.size(), before.size());
    // Both processed channels meet again in the mono edit file.
    for (size_t i = 0; i < after.size(); i += 97)
        EXPECT_NEAR(after[i], 0.25f * before[i], 1e-6) << i;
    process->releaseRef();
}

TEST_F(PlugInProcess, AnOutputChannelTheBusLacksPassesDry)
{
    // The plug-in's buses are left and centre: the clip's right channel has
    // no speaker there.
    fxSetUp().leftAndCentre = true;
    fxSetUp().gain = 0.5f;
    PAudioClip* clip = floatClip("lacks.qraw", 3000, 2);
    const std::vector<float> before = framesOf(clip);
    PAFxProcess* process = fxProcess(clip, 0, 3000);
    ASSERT_TRUE(process->processToEditFile(folder));
    const std::vector<float> after = framesOf(clip);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < 3000; ++k)
    {
        // Samples are interleaved: even indices are the left channel, which the bus knows and the
        // effect halves, odd ones the right channel, which comes through unchanged.
        ASSERT_NEAR(after[2 * k], 0.5f * before[2 * k], 1e-6) << k;
        ASSERT_NEAR(after[2 * k + 1], before[2 * k + 1], 1e-6) << k;
    }
    process->releaseRef();
}

TEST_F(PlugInProcess, TheProgramIsKeptPerPlugInAfterARun)
{
    fxSetUp().gain = 0.75f;
    PAudioClip* clip = floatClip("program.qraw", 2000, 2);
    {
        // Without a stored program the plug-in keeps its own default.
        PAFxProcess* process = fxProcess(clip, 0, 2000);
        ASSERT_NE(process->getPlugin(), nullptr);
        EXPECT_EQ(static_cast<FxTestDevice*>(process->getPlugin())->effect.gain, 0.75f);
        // Changing the live device gives a program that differs from the 0.75 each new device
        // starts with, so the two can be told apart later.
        static_cast<FxTestDevice*>(process->getPlugin())->effect.gain = 0.3f;
        process->setMix(0.9, 0.1);
        ASSERT_TRUE(process->processToEditFile(folder));
        // endProcess unloaded the plug-in after storing its program.
        EXPECT_EQ(process->getPlugin(), nullptr);
        process->releaseRef();
    }
    FDefaults* group =
        FDefaultPool::instance()->getDefaults("AudioProcess\\46585445535450524F43455353303031", 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->getObject("program", "FMemoryStream"), nullptr);
    EXPECT_NEAR(group->getFloat("Wet Coefficient"), 0.9, 1e-6);
    // The next process starts with what was kept.
    fxSetUp().gain = 0.75f;
    // The new device is constructed with 0.75 again. A gain of 0.3 can therefore come just from
    // the program stored by the first run.
    PAFxProcess* next = fxProcess(clip, 0, 2000);
    ASSERT_NE(next->getPlugin(), nullptr);
    EXPECT_FLOAT_EQ(static_cast<FxTestDevice*>(next->getPlugin())->effect.gain, 0.3f);
    double wet = 0, dry = 0;
    next->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.9, 1e-6);
    EXPECT_NEAR(dry, 0.1, 1e-6);
    next->releaseRef();
    // Covers both devices: the one unloaded at the end of the first run and the one released with
    // the second process.
    EXPECT_EQ(fxDevicesAlive(), 0);
}

TEST_F(PlugInProcess, UnknownAndFailingPlugInsCannotProcess)
{
    PAudioClip* clip = floatClip("unknown.qraw", 100, 1);
    // An identifier nobody registered is refused quietly, whereas the registered plug-in that
    // fails to load further down raises an alert.
    auto* unknown = new PAFxProcess(u"00000000000000000000000000000042");
    unknown->setTarget(clip, 0, 100);
    EXPECT_FALSE(unknown->canProcess(nullptr));
    EXPECT_TRUE(ClipTesting::alertLog().empty());
    EXPECT_FALSE(PAFxProcess::isInstalled(u"not an identifier"));
    unknown->releaseRef();

    // Has to be set before the process exists, since the device takes the value when it is
    // constructed.
    fxSetUp().loads = false;
    auto* failing = new PAFxProcess(kFxTestId);
    failing->setTarget(clip, 0, 100);
    EXPECT_FALSE(failing->canProcess(nullptr));
    ASSERT_FALSE(ClipTesting::alertLog().empty());
    EXPECT_EQ(ClipTesting::alertLog().back().text,
              u"Sorry, but the plug-in 46585445535450524F43455353303031 could not be installed.");
    EXPECT_FALSE(failing->processToEditFile(folder));
    failing->releaseRef();
    // The device that refused to load was still constructed, so it has to be released as well.
    EXPECT_EQ(fxDevicesAlive(), 0);
}

TEST_F(PlugInProcess, TheStoredFormsKeepTheIdentifierAndTheProgram)
{
    fxSetUp().gain = 0.6f;
    PAudioClip* clip = floatClip("stored.qraw", 100, 1);
    PAFxProcess* process = fxProcess(clip, 10, 50);
    process->setTailEnabled(true);
    process->setTailLength(120);

    FMemoryStream bytes;
    {
        // The writing archive is gone at the end of this block, before the bytes are rewound and
        // read back.
        FNewArchive archive(&bytes, true);
        ASSERT_TRUE(archive.writeObject(process, false));
    }
    // Nothing set the program by hand: storing the process fetched it from the plug-in.
    EXPECT_EQ(process->getProgram().getSize(), 4);
    bytes.rewind();
    FNewArchive reading(&bytes, false);
    // The object is asked for by the name of its base class; the cast relies on the archive making
    // the stored class again.
    auto* read = static_cast<PAFxProcess*>(reading.readObject("PAudioProcess", false));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), kFxTestId);
    EXPECT_EQ(read->getProgram().getSize(), 4);
    EXPECT_EQ(read->getFrameCount(), 50);
    EXPECT_TRUE(read->isTailEnabled());
    EXPECT_EQ(read->getTitle(), kFxTestId);
    read->releaseRef();

    FAttributes list;
    ASSERT_TRUE(process->storeAttributes(list));
    EXPECT_EQ(list.getBinarySize("Program"), 4u);
    // Made without an identifier, so whatever it knows afterwards comes from the attribute list.
    auto* restored = new PAFxProcess;
    ASSERT_TRUE(restored->restoreAttributes(list));
    EXPECT_EQ(restored->getProgram().getSize(), 4);
    restored->releaseRef();
    // Without an identifier nothing is restored.
    FAttributes empty;
    auto* nameless = new PAFxProcess;
    EXPECT_FALSE(nameless->restoreAttributes(empty));
    nameless->releaseRef();

    // A copy keeps the program and loads a plug-in of its own.
    auto* copy = static_cast<PAFxProcess*>(process->clone());
    // The copy carries the program bytes but no device. Asking whether it can process loads one,
    // and it must differ from the source's so that the two don't share effect state.
    EXPECT_EQ(copy->getPlugin(), nullptr);
    EXPECT_EQ(copy->getProgram().getSize(), process->getProgram().getSize());
    EXPECT_TRUE(copy->canProcess(nullptr));
    EXPECT_NE(copy->getPlugin(), process->getPlugin());
    copy->releaseRef();
    process->releaseRef();
    EXPECT_EQ(fxDevicesAlive(), 0);
}
