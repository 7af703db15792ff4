// The mixdown export through the live graph: a project built in code (an
// audio channel playing a known signal into a device output) rendered
// offline into a wave file, which sox counts and which holds the signal
// sample for sample. The ranges end inside the writer's 512-frame chunk and
// on its boundary, where the closing call has nothing left to write.

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/export/paudioexport.h"
#include "audio/export/paudioexportcontroller.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "gui/dialogs/ualert.h"
#include "platform/threads/nonblocking.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include "../files/formats/formattesting.h"
#include "../support/qebtestchannelunits.h"
#include "../support/qebtestdriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace MixdownRenderTesting
{

// The engine's block size, equal to the writer's chunk. 110250 frames make 215 chunks and 170
// frames over, while 192000 make exactly 375.
constexpr int32 kBlock = 512;

// Gives a value that depends only on position and channel, so the test can recompute what the file
// must hold. For positions from 0 the numerator runs from -900 to 899, and dividing by 1024 is
// exact in float, which allows comparing with plain equality. Position 0 of channel 0 gives
// -900/1024 and position 1 of channel 1 gives (29 + 11 - 900)/1024 = -860/1024, so a shift by one
// sample or swapped channels shows up.
float valueAt(int64 position, int32 channel) QUIVRA_NONBLOCKING
{
    return static_cast<float>((position * 29 + channel * 11) % 1800 - 900) / 1024.0f;
}

// A track bus that computes its output from the root's position instead of reading any input. It
// keeps no play position of its own, so a jump to the start of the export range needs no reset
// here.
class SignalSource : public QebOpBus
{
public:
    SignalSource() : QebOpBus(u"signal", kTrack)
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        const int64 position = root ? root->getCurrentPosition() : 0;
        // Channels without a buffer, or whose buffer is the root's discard buffer, are skipped.
        // The others are filled with a whole block, sample i carrying the value for position + i.
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c); target && (!root || target != root->getDiscardBuffer()))
                for (int32 i = 0; i < blockSize; ++i)
                    target[i] = valueAt(position + i, c);
        return true;
    }
};

// Puts a driver output bus into the engine as a unit. Buffer connection and processing are passed
// on to the bus, and the units feeding it are found through the bus's own sources.
class OutputUnit : public QebProcessUnit
{
public:
    OutputUnit() : QebProcessUnit(u"Stereo Out"), bus(u"Stereo Out", QebOpBus::kDriverOutput)
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus.setArrangement(input, output);
        addChild(&bus);
    }
    // The bus is a member, destroyed before the base class destructor runs, so it must leave the
    // child list while it still exists.
    ~OutputUnit() override { removeAllChildren(); }
    int32 inputUnitCount() const override { return bus.sourceCount(); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        QebOperator* source = bus.ownSourceAt(index);
        return source ? source->findUnit() : nullptr;
    }
    bool assignBuffers(ABufferPool* pool) override { return bus.connectBuffers(pool); }
    bool process() QUIVRA_NONBLOCKING override
    {
        // When the unit may not enter processing, the bus is left untouched and the caller gets
        // false.
        if (!enterProcess()) return false;
        bus.process();
        return true;
    }
    QebOpBus bus;
};

class TestExport : public PAudioExport
{
public:
    // The flag is set before the controller is handed out, so no caller sees it without it.
    PAudioExportController* createController() override
    {
        auto* made = new PAudioExportController;
        made->setNoDefaults(true);
        return made;
    }
};

// A project rate and the range exported at it.
struct MixdownRange
{
    // Start and end are seconds on the project's timeline, and frames is (end - start) * rate:
    // (3.5 - 1.0) * 44100 = 110250.
    double rate;
    double start;
    double end;
    int64 frames;
};

// Builds the graph by hand: the signal source feeds the audio channel, which plays into the output
// unit's bus. The mixer instance and the alert presenter are global, so SetUp keeps the previous
// ones and TearDown puts them back for the tests that follow.
class MixdownRenderTest : public FormatTesting::FormatTest, public testing::WithParamInterface<MixdownRange>
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        // An alert raised during the export becomes a test failure carrying its text, and is
        // answered with 1 at once instead of waiting for a user.
        previousPresenter = UAlert::setPresenter(
            [](const FAlertRequest& request) -> int32
            {
                ADD_FAILURE() << "alert: " << (request.text ? Veltraxon::String(request.text).text8() : "");
                return 1;
            });
        transport = new TGTransport;
        transport->setSampleRate(GetParam().rate);
        transport->startClock();
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        // The engine is suspended while its driver and block size change. The driver gets its rate
        // before the engine gets the driver, and the slice size is computed from the rate the
        // engine then reports.
        engine.suspend();
        driver.rate = GetParam().rate;
        engine.setDriverHost(&driver);
        engine.setBlockSize(kBlock, QebProcessRoot::computeSliceSize(kBlock, engine.getSampleRate()));
        engine.addChild(&out);
        mixer->getBusList().addBus(&out.bus);
        channel = new QEBAudioChannel(u"Audio 1", mixer, 2);
        source = new SignalSource;
        channel->getProcessChannel()->setSource(source);
        channel->setOutputBus(&out.bus);
        channel->handGainsToUnit(false);
        mixer->channelArray(QEBMixerDevice::kDiskArray).add(channel);
        // TearDown releases the channel twice, so this extra reference must be taken; change the
        // two places together.
        channel->addRef();
        engine.resumeLater();
        engine.prepare();
        engine.flushPendingResumes();
        engine.resume();
    }

    void TearDown() override
    {
        // Null when the test stopped before creating the exporter. It is released first, while the
        // engine, mixer and channel are still whole.
        if (exporter) exporter->releaseRef();
        engine.flushPendingResumes();
        // Processing is suspended before channel, source and buses are taken apart below.
        engine.suspend();
        mixer->channelArray(QEBMixerDevice::kDiskArray).removeAll();
        channel->releaseRef();
        channel->releaseRef();
        source->releaseRef();
        mixer->getBusList().removeBus(&out.bus);
        engine.removeChild(&out);
        // The previous mixer is put back before this one is released, so the global instance does
        // not keep pointing at a released object.
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        transport->stopClock();
        transport->releaseRef();
        QebProcessTimer::instance().reset();
        engine.resumeLater();
        engine.flushPendingResumes();
        UAlert::setPresenter(previousPresenter);
        FormatTest::TearDown();
    }

    // Members are destroyed in reverse order: the driver is declared before the engine that holds
    // its address and so outlives it, and the units declared after the engine go before it.
    QebTestDriver driver;
    QebProcessRoot engine;
    QebTestChannelUnits units{engine};
    UAlert::Presenter previousPresenter = nullptr;
    TGTransport* transport = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    OutputUnit out;
    QEBAudioChannel* channel = nullptr;
    SignalSource* source = nullptr;
    TestExport* exporter = nullptr;
};

} // namespace MixdownRenderTesting

using MixdownRenderTesting::MixdownRenderTest;

TEST_P(MixdownRenderTest, AnOfflineMixdownWritesExactlyTheRangeIntoTheFile)
{
    const MixdownRenderTesting::MixdownRange range = GetParam();
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/soxi", "sox"));
    std::filesystem::create_directory(at("mix"));
    exporter = new MixdownRenderTesting::TestExport;
    PAudioExportController* controller = exporter->ensureController();
    ASSERT_NE(controller, nullptr);
    Veltraxon::String folder(at("mix").c_str());
    // Converted first because text16 below needs the wide form of the path.
    folder.toWideString();
    controller->setStringValueOf(PAudioExportController::kAudioExportPath, folder.text16());
    controller->setStringValueOf(PAudioExportController::kAudioExportFileName, u"Mix");
    auto* formats = dynamic_cast<UStringListValue*>(controller->findValueByTag(PAudioExportController::kFileFormat));
    ASSERT_NE(formats, nullptr);
    // The format is picked by its name, so the test does not depend on its place in the list.
    formats->setIntValue(formats->indexOf(u"Wave File"), true);
    // The transport's rate is selected; 32-bit float, written unconverted.
    EXPECT_EQ(controller->getSelectedRate(), static_cast<int32>(range.rate));
    EXPECT_EQ(controller->getSelectedBitDepth(), 32);
    // The export's output is the audio channel, chosen by its identifier, not the bus it plays
    // into.
    controller->findValueByTag(PAudioExportController::kOutput)->setIntValue(channel->getChannelIdentifier(), true);
    static_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kStartTime))
        ->setSeconds(range.start, false);
    static_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kEndTime))
        ->setSeconds(range.end, false);

    // The file is read right after this call, so the render and the closing of the file must be
    // done when it returns.
    ASSERT_TRUE(exporter->performExport());
    engine.flushPendingResumes();

    // With -s, soxi prints the number of samples per channel, which is the frame count, followed
    // by a newline.
    const FormatTesting::RunResult soxi = FormatTesting::run({"/usr/bin/soxi", "-s", at("mix/Mix.wav")}, root);
    EXPECT_EQ(soxi.status, 0) << soxi.err;
    EXPECT_EQ(soxi.out, std::to_string(range.frames) + "\n");
    const std::vector<float> frames = readFrames(open("mix/Mix.wav"));
    // The samples are interleaved, two to a frame: channel c of frame i sits at 2 * i + c.
    ASSERT_EQ(frames.size(), 2u * static_cast<size_t>(range.frames));
    // The source works with timeline positions, so file frame 0 must hold the value at the range
    // start: 1.0 s at 44100 gives position 44100, and the last of 110250 frames is position
    // 154349.
    const auto first = static_cast<int64>(range.start * range.rate);
    for (int64 i = 0; i < range.frames; ++i)
        for (int32 c = 0; c < 2; ++c)
            ASSERT_EQ(frames[static_cast<size_t>(2 * i + c)], MixdownRenderTesting::valueAt(first + i, c))
                << i << " " << c;
    // No temporary stays behind.
    int32 entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(at("mix")))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// 110250 frames end inside a chunk; 192000 and the minute's 2880000 are whole
// chunks (a minute at 48 kHz failed with "An error occurred during the export!").
INSTANTIATE_TEST_SUITE_P(Ranges, MixdownRenderTest,
                         testing::Values(MixdownRenderTesting::MixdownRange{44100.0, 1.0, 3.5, 110250},
                                         MixdownRenderTesting::MixdownRange{48000.0, 1.0, 5.0, 192000},
                                         MixdownRenderTesting::MixdownRange{48000.0, 0.0, 60.0, 2880000}),
                         [](const testing::TestParamInfo<MixdownRenderTesting::MixdownRange>& info)
                         { return "Frames" + std::to_string(info.param.frames); });
