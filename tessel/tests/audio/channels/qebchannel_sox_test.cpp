// An outside check of the channels' hook-up: two audio channels playing
// sines are routed to a group channel and on to the output channel, the null
// device's block thread renders the mix, and the output is written to a WAV
// file that sox measures. The levels follow the faders and the pan law of
// the standard panner, and a muted channel is absent from the mix. Without
// sox the test fails.

#include "audio/buses/qebopbus.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "files/formats/formattesting.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

using namespace FormatTesting;

namespace ChannelSoxTesting
{

constexpr int32 kSoxBlock = 512;
// Blocks before the capture starts (the gains have ramped by then), and captured.
constexpr int64 kSettleBlocks = 8;
constexpr int64 kCapturedBlocks = 86;
constexpr double kPi = 3.14159265358979323846;

// A sine of its own pitch at 0.5 into every speaker of the arrangement.
class SineBus : public QebOpBus
{
public:
    SineBus(double hz, int32 arrangementType) : QebOpBus(u"sine", kTrack), hz(hz)
    {
        ASpeakerArrangement input(arrangementType);
        ASpeakerArrangement output(arrangementType);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        const double rate = root ? root->getSampleRate() : 44100.0;
        const int64 position = root ? root->getEnginePosition() : 0;
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c); target && (!root || target != root->getDiscardBuffer()))
                for (int32 i = 0; i < blockSize; ++i)
                    target[i] = static_cast<float>(
                        0.5 * std::sin(2.0 * kPi * hz * static_cast<double>(position + i) / rate));
        return true;
    }

    static std::vector<float> expected(double hz, int64 frames, double rate)
    {
        std::vector<float> values(static_cast<size_t>(frames));
        for (int64 i = 0; i < frames; ++i)
            values[static_cast<size_t>(i)] =
                static_cast<float>(0.5 * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
        return values;
    }

private:
    double hz;
};

// A unit holding the bus the output channel plays into: it records both
// speakers of the blocks it mixes once the settling blocks have passed.
class CaptureUnit : public QebProcessUnit
{
public:
    CaptureUnit() : QebProcessUnit(u"capture"), bus(u"capture bus")
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus.setArrangement(input, output);
        addChild(&bus);
        for (auto& side : sides)
            side.assign(static_cast<size_t>(kCapturedBlocks * kSoxBlock), 0.0f);
    }
    ~CaptureUnit() override { removeAllChildren(); }

    int32 inputUnitCount() const override { return bus.sourceCount(); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        QebOperator* source = bus.ownSourceAt(index);
        return source ? source->findUnit() : nullptr;
    }
    bool assignBuffers(ABufferPool* pool) override { return bus.connectBuffers(pool); }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        const bool mixed = bus.process();
        const int64 block = seen.fetch_add(1, std::memory_order_relaxed);
        const int64 at = (block - kSettleBlocks) * kSoxBlock;
        if (at < 0 || at + kSoxBlock > static_cast<int64>(sides[0].size())) return true;
        for (int32 c = 0; c < 2; ++c)
        {
            const float* source = bus.outputBufferAt(0, c);
            for (int32 i = 0; i < kSoxBlock; ++i)
                sides[static_cast<size_t>(c)][static_cast<size_t>(at + i)] =
                    mixed && source ? source[i] : 0.0f;
        }
        if (at + kSoxBlock == static_cast<int64>(sides[0].size()))
            full.store(true, std::memory_order_release);
        return true;
    }

    QebOpBus bus;
    std::vector<float> sides[2];
    std::atomic<int64> seen{0};
    std::atomic<bool> full{false};
};

// A 32-bit float WAV file of interleaved frames.
void writeWav(const std::string& path, const std::vector<std::vector<float>>& channels, int32 rate)
{
    const auto count = static_cast<uint32>(channels.size());
    Bytes body;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& channel : channels)
            body.f32(channel[i]);
    Bytes format;
    format.u16(3).u16(count).u32(static_cast<uint32>(rate)).u32(static_cast<uint32>(rate) * 4 * count);
    format.u16(4 * count).u16(32);
    Bytes riff;
    riff.id("WAVE").chunk("fmt ", format).chunk("data", body);
    Bytes file;
    file.chunk("RIFF", riff);
    std::ofstream(path, std::ios::binary) << file.str();
}

// The RMS amplitude sox measures in one channel of the file.
double rmsOf(const std::string& path, int channel, const std::string& folder)
{
    const RunResult result =
        run({"/usr/bin/sox", path, "-n", "remix", std::to_string(channel), "stat"}, folder);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string text = result.err + result.out;
    const size_t at = text.find("RMS     amplitude:");
    if (at == std::string::npos)
    {
        ADD_FAILURE() << "sox printed no RMS amplitude: " << text;
        return 0.0;
    }
    return std::atof(text.c_str() + at + std::strlen("RMS     amplitude:"));
}

double decibels(double rms, double reference)
{
    return rms > 0.0 ? 20.0 * std::log10(rms / reference) : -1000.0;
}

constexpr int32 kStereoPair[2] = {ASpeakerArrangement::kStereo, ASpeakerArrangement::kStereo};

// The project: two audio channels into a group, the group into the
// output channel, the output channel into the capture unit.
class Project
{
public:
    explicit Project(const int32 (&arrangements)[2] = kStereoPair) : units(root)
    {
        root.setDriverHost(&driver);
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        root.suspend();
        root.addChild(&capture);
        output = new QEBOutputChannel(nullptr, 20000, 0);
        groupChannel = new QEBGroupChannel(u"Group 1", nullptr);
        groupBus = new QebOpBus(u"Group 1", QebOpBus::kGroup);
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        groupBus->setArrangement(input, stereo);
        groupChannel->setInputBus(groupBus);
        ASpeakerArrangement outputIn(ASpeakerArrangement::kStereo);
        ASpeakerArrangement outputOut(ASpeakerArrangement::kStereo);
        output->getInputBus()->setArrangement(outputIn, outputOut);
        output->getProcessChannel()->setSource(output->getInputBus());
        groupChannel->setOutputBus(output->getInputBus());
        output->setOutputBus(&capture.bus);
        const double pitches[2] = {1000.0, 1500.0};
        for (int32 i = 0; i < 2; ++i)
        {
            audio[i] = new QEBAudioChannel(i == 0 ? u"Audio 1" : u"Audio 2", nullptr, 2);
            sines[i] = new SineBus(pitches[i], arrangements[i]);
            audio[i]->getProcessChannel()->setSource(sines[i]);
            audio[i]->setOutputBus(groupBus);
        }
        root.resumeLater();
    }
    ~Project()
    {
        driver.device.stop();
        root.suspend();
        for (int32 i = 0; i < 2; ++i)
        {
            audio[i]->releaseRef();
            sines[i]->releaseRef();
        }
        groupChannel->releaseRef();
        groupBus->releaseRef();
        output->releaseRef();
        root.removeChild(&capture);
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        root.resumeLater();
        root.flushPendingResumes();
    }

    // Sizes the graph and hands the channels' values to their units.
    void prepare()
    {
        QEBChannel* const channels[] = {audio[0], audio[1], groupChannel, output};
        for (QEBChannel* channel : channels)
            channel->handGainsToUnit(false);
        root.prepare();
        root.flushPendingResumes();
    }
    // Renders on the device's block thread; false when the capture never filled.
    bool render()
    {
        root.resume();
        if (!driver.device.start(&driver)) return false;
        const bool filled =
            qebTestWaitFor([&] { return capture.full.load(std::memory_order_acquire); }, 60000);
        driver.device.stop();
        return filled;
    }

    QebProcessRoot root;
    QebTestNullDriver driver{root, kSoxBlock};
    QebTestChannelUnits units;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    CaptureUnit capture;
    QEBOutputChannel* output = nullptr;
    QEBGroupChannel* groupChannel = nullptr;
    QebOpBus* groupBus = nullptr;
    QEBAudioChannel* audio[2] = {};
    SineBus* sines[2] = {};
};

} // namespace ChannelSoxTesting

using namespace ChannelSoxTesting;

// The standard panner is registered by the program's start-up records.
class QebChannelSox : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FInitializer::runAll(); }
};

TEST_F(QebChannelSox, TheMixFollowsFaderAndMute)
{
    QuivraTesting::TempFolder folder("channelsox");
    ASSERT_TRUE(haveTool("/usr/bin/sox", "sox"));
    const int32 rate = 44100;
    const std::string reference = folder.at("sine.wav");
    writeWav(reference, {SineBus::expected(1000.0, kCapturedBlocks * kSoxBlock, rate)}, rate);
    const double sine = rmsOf(reference, 1, folder.at(""));
    ASSERT_GT(sine, 0.3);

    // Both channels are stereo and their panners at the centre, where the
    // balance passes both sides at unity.
    struct Case
    {
        const char* name;
        double fader[2];
        bool muted[2];
        double level;
    } cases[] = {
        {"the first alone at unity", {1.0, 1.0}, {false, true}, 0.0},
        {"the first at half gain", {0.5, 1.0}, {false, true}, -6.02},
        {"the second alone at a quarter, the first muted", {1.0, 0.25}, {true, false}, -12.04},
        {"both muted", {1.0, 1.0}, {true, true}, -1000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Project project;
        for (int32 i = 0; i < 2; ++i)
        {
            project.audio[i]->getVolume().setGain(c.fader[i]);
            project.audio[i]->setMute(c.muted[i]);
        }
        project.prepare();
        ASSERT_TRUE(project.render()) << "the device rendered no mix";
        const std::string path = folder.at(std::string("mix") + std::to_string(&c - cases) + ".wav");
        writeWav(path, {project.capture.sides[0], project.capture.sides[1]}, rate);
        for (int side : {1, 2})
        {
            SCOPED_TRACE(side == 1 ? "left" : "right");
            const double measured = decibels(rmsOf(path, side, folder.at("")), sine);
            if (c.level < -100.0)
                EXPECT_LT(measured, -100.0);
            else
                EXPECT_NEAR(measured, c.level, 0.02);
        }
    }
}

TEST_F(QebChannelSox, AMonoChannelIsPannedByThePanLaw)
{
    QuivraTesting::TempFolder folder("channelsoxpan");
    ASSERT_TRUE(haveTool("/usr/bin/sox", "sox"));
    const int32 rate = 44100;
    const std::string reference = folder.at("sine.wav");
    writeWav(reference, {SineBus::expected(1000.0, kCapturedBlocks * kSoxBlock, rate)}, rate);
    const double sine = rmsOf(reference, 1, folder.at(""));
    ASSERT_GT(sine, 0.3);

    // A mono channel into the stereo group, the second channel muted. The
    // mixer's pan law 1 keeps the power at the centre (-3.01 dB a side) and
    // sends everything to one side at the ends.
    struct Case
    {
        const char* name;
        float pan;
        double left;
        double right;
    } cases[] = {
        {"centre", 0.5f, -3.01, -3.01},
        {"hard left", 0.0f, 0.0, -1000.0},
        {"hard right", 1.0f, -1000.0, 0.0},
    };
    const int32 arrangements[2] = {ASpeakerArrangement::kMono, ASpeakerArrangement::kStereo};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Project project(arrangements);
        ASSERT_EQ(project.mixer->getPanLaw(), 1);
        QebCtrlPanner* panner = project.audio[0]->getPanner();
        ASSERT_NE(panner, nullptr);
        // The real hook-up hands the panner its arrangements: mono to stereo.
        EXPECT_EQ(panner->getPannerType(), 4);
        project.audio[1]->setMute(true);
        project.prepare();
        UValue* pan = panner->getValueByTag(QebCtrlPanner::kPanX);
        ASSERT_NE(pan, nullptr);
        pan->setNormalizedValue(c.pan, true);
        // The idle pass hands the plug-in's changed value on.
        FDependencies::instance()->flushDeferred();
        ASSERT_TRUE(project.render()) << "the device rendered no mix";
        const std::string path = folder.at(std::string("pan") + std::to_string(&c - cases) + ".wav");
        writeWav(path, {project.capture.sides[0], project.capture.sides[1]}, rate);
        const double expected[2] = {c.left, c.right};
        for (int side : {1, 2})
        {
            SCOPED_TRACE(side == 1 ? "left" : "right");
            const double measured = decibels(rmsOf(path, side, folder.at("")), sine);
            if (expected[side - 1] < -100.0)
                EXPECT_LT(measured, -100.0);
            else
                EXPECT_NEAR(measured, expected[side - 1], 0.02);
        }
    }
}
