// Playback in chain order, heard from outside: one audio track plays a WAV
// clip of two tones, the arranger track holds the ranges B (first tone) and
// A (second tone), and the chain B x2, A is rendered through the null
// device's block thread with play order on. sox cuts the clip's ranges and
// splices them in chain order; numpy finds the render equal to the splice
// sample for sample. Flattening the same chain and rendering without play
// order gives the same samples. Without sox or numpy the test fails.

#include "playordertesting.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/operators/qeboptrack.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "files/formats/formattesting.h"
#include "model/audio/mautofadesetting.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"
#include "tessel/tests/audio/support/qebtestrenderdriver.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace PlayOrderTesting;

namespace
{

constexpr double kOrderRate = 44100.0;
constexpr int32 kOrderBlock = 256;
// A quarter second in samples: every range and step is whole samples long.
constexpr int64 kQuarter = 11025;
// Range B over the first tone, range A over the second; silence between.
constexpr int64 kRangeBStart = 0;
constexpr int64 kRangeAStart = 2 * kQuarter;
constexpr int64 kClipFrames = 4 * kQuarter;
// The chain B x2, A.
constexpr int64 kChainFrames = 3 * kQuarter;

// The clip: a tone of period 50 in its first quarter, silence in the
// second, a tone of period 21 after it; every value a multiple of 2^-16, so
// the chain's samples are exact.
float orderClipSample(int32 channel, int64 frame)
{
    if (frame >= kQuarter && frame < kRangeAStart) return 0.0f;
    const int64 period = frame < kRangeAStart ? 50 : 21;
    const int64 phase = (frame + channel * 7) % period;
    const double wave =
        std::sin(6.283185307179586 * static_cast<double>(phase) / static_cast<double>(period));
    return static_cast<float>(std::lround(wave * 8000.0)) / 65536.0f;
}

// The audio file fixture, driven by hand beside the arranger fixture.
class OrderClipFiles : public FormatTesting::FormatTest
{
public:
    void TestBody() override {}
    void begin() { SetUp(); }
    void end() { TearDown(); }
    using FormatTest::at;
    using FormatTest::readFile;
    using FormatTest::root;
    using FormatTest::writeFrames;
};

using OrderRenderDriver = QebTestRenderDriver<kOrderBlock>;

class PlayOrderRenderTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        files.begin();
    }
    void TearDown() override
    {
        files.end();
        ArrangerFixture::TearDown();
    }

    static void insertInto(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(event));
        accessor->release();
    }

    // The audio track with the clip from 0 s, its whole length.
    void addClipTrack()
    {
        std::vector<float> samples(static_cast<size_t>(kClipFrames * 2));
        for (int64 f = 0; f < kClipFrames; ++f)
            for (int32 c = 0; c < 2; ++c)
                samples[static_cast<size_t>(f * 2 + c)] = orderClipSample(c, f);
        AudioFile* file = files.writeFrames("clip.wav", 2, 32, static_cast<float>(kOrderRate), samples);
        audioTrack = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        // No automatic fades: the render is the clip as it is.
        audioTrack->setAutoFadeSettings(new MAutoFadeSetting);
        insertInto(root->getChildNode(), audioTrack);
        auto* clip = new PAudioClip(file);
        auto* event = new MAudioEvent(clip);
        clip->releaseRef();
        event->setStart(0.0);
        event->setLength(static_cast<double>(kClipFrames) / kOrderRate);
        insertInto(audioTrack->getChildNode(), event);
    }

    // What the audio track plays through the global time transformer up to
    // running time `frames`: interleaved, from the first position played.
    struct Render
    {
        int64 first = 0;
        std::vector<float> samples;
    };
    Render render(int64 frames)
    {
        RecTestDeck deck{kOrderRate};
        QebProcessRoot engine;
        OrderRenderDriver driver(engine, 2048);
        engine.setDriverHost(&driver);
        QebTestMixerRig rig(engine);
        engine.suspend();
        QEBAudioChannel& channel = rig.addAudioChannel(u"Audio");
        QebTestMixerRig::unitOf(channel).setSource(channel.getTrack());
        channel.setPreloadTime(4.0);
        channel.setPlayContext(nullptr);
        audioTrack->getAudioTrack()->setChannel(&channel);
        EXPECT_TRUE(audioTrack->getAudioTrack()->connect());
        engine.resumeLater();
        engine.prepare();
        rig.idle();
        engine.resume();
        driver.mix = rig.getStereoOutBus();
        // The buffer is filled through the loader, which maps running time to
        // project time slice by slice; no refill runs while the device plays.
        channel.prefetch(0, 0);
        EXPECT_TRUE(channel.getTimeBuffer()->fillFresh(0, frames + 2 * kOrderBlock));

        QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                                 0.0);
        EXPECT_TRUE(driver.device.start(&driver));
        const int32 needed = static_cast<int32>(frames / kOrderBlock) + 40;
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.count.load() >= needed; }, 60000));
        driver.device.stop();
        QebProcessTimer::instance().reset();
        audioTrack->getAudioTrack()->disconnect();
        audioTrack->getAudioTrack()->setChannel(nullptr);

        // The played blocks in position order, from the first one on: the
        // device starts a few samples after position 0.
        std::map<int64, const OrderRenderDriver::Block*> played;
        for (const OrderRenderDriver::Block& block : driver.blocks)
            if (block.position >= 0) played[block.position] = &block;
        Render out;
        if (played.empty()) return out;
        out.first = played.begin()->first;
        int64 position = out.first;
        for (const auto& [at, block] : played)
        {
            if (at != position || position >= frames) break;
            for (int32 i = 0; i < kOrderBlock && position + i < frames; ++i)
                for (int32 c = 0; c < 2; ++c)
                    out.samples.push_back(block->samples[c][i]);
            position += kOrderBlock;
        }
        // The null device's clock runs from when it was started, so on a busy
        // machine its first block lies later; the render still has to reach
        // back into the first range, so that both seams of the chain are heard.
        EXPECT_LT(out.first, kQuarter);
        EXPECT_EQ(static_cast<int64>(out.samples.size()), (frames - out.first) * 2) << "blocks are missing";
        return out;
    }

    FormatTesting::RunResult run(const std::vector<std::string>& arguments)
    {
        return FormatTesting::run(arguments, files.root);
    }

    OrderClipFiles files;
    MAudioTrackEvent* audioTrack = nullptr;
};

} // namespace

TEST_F(PlayOrderRenderTest, ChainPlaybackEqualsTheClipSplicedInChainOrder)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    const FormatTesting::RunResult probe = run({"/usr/bin/python3", "-c", "import numpy"});
    ASSERT_EQ(probe.status, 0) << "numpy is missing: install python3-numpy (./dev deps)";

    addClipTrack();
    MPlayRangeEvent* a = addRange(u"A", static_cast<double>(kRangeAStart) / kOrderRate, 0.25);
    MPlayRangeEvent* b = addRange(u"B", static_cast<double>(kRangeBStart) / kOrderRate, 0.25);
    setChain({{b, 2}, {a, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    // Running time 0 is the chain's start: the render from position 0 is the chain.
    ASSERT_DOUBLE_EQ(TEternalToProjectTransformer::instance().toProjectTime(0.0, TTimeDomain::secondsDomain),
                     static_cast<double>(kRangeBStart) / kOrderRate);
    const Render ordered = render(kChainFrames);
    ASSERT_FALSE(ordered.samples.empty());
    files.writeFrames("ordered.wav", 2, 32, static_cast<float>(kOrderRate), ordered.samples);

    // The same chain written out, played straight.
    track->enableEngine(false);
    locateTo(0.0);
    TEternalToProjectTransformer::instance().setActive(nullptr);
    TEternalToProjectTransformer::instance().rebase(true);
    ASSERT_DOUBLE_EQ(TEternalToProjectTransformer::instance().toProjectTime(0.0, TTimeDomain::secondsDomain),
                     0.0);
    FAttributes options;
    options.setInt("keepPlayOrderTrack", 1);
    track->flatten(track->getActiveChain(), &options);
    root->clearUpdateQueue();
    const Render flat = render(kChainFrames);
    ASSERT_FALSE(flat.samples.empty());
    files.writeFrames("flat.wav", 2, 32, static_cast<float>(kOrderRate), flat.samples);

    // sox cuts and splices, numpy compares.
    const std::string range = std::to_string(kQuarter) + "s";
    for (const auto& [name, from] :
         {std::pair<std::string, int64>{"a", kRangeAStart}, std::pair<std::string, int64>{"b", kRangeBStart}})
    {
        const FormatTesting::RunResult cut =
            run({"/usr/bin/sox", files.at("clip.wav"), files.at(name + ".wav"), "trim",
                 std::to_string(from) + "s", range});
        ASSERT_EQ(cut.status, 0) << cut.err;
    }
    const FormatTesting::RunResult splice = run(
        {"/usr/bin/sox", files.at("b.wav"), files.at("b.wav"), files.at("a.wav"), files.at("splice.wav")});
    ASSERT_EQ(splice.status, 0) << splice.err;
    for (const char* name : {"ordered", "flat", "splice", "a", "b", "clip"})
    {
        const FormatTesting::RunResult raw =
            run({"/usr/bin/sox", files.at(std::string(name) + ".wav"), "-t", "raw", "-e", "floating-point",
                 "-b", "32", files.at(std::string(name) + ".raw")});
        ASSERT_EQ(raw.status, 0) << raw.err;
    }
    // Each render begins at the first position the device played.
    std::ofstream(files.at("compare.py"))
        << "import os, sys, numpy\n"
           "def load(name):\n"
           "    path = os.path.join(sys.argv[1], name + '.raw')\n"
           "    return numpy.fromfile(path, dtype='<f4').reshape(-1, 2)\n"
           "splice, a, b, clip = load('splice'), load('a'), load('b'), load('clip')\n"
           "if len(splice) != 3 * len(a) or len(a) != len(b) or numpy.array_equal(a, b):\n"
           "    sys.exit('the cut ranges are wrong')\n"
           "if numpy.array_equal(splice, clip[:len(splice)]):\n"
           "    sys.exit('the chain order is the clip as it lies')\n"
           "for name, first in (('ordered', int(sys.argv[2])), ('flat', int(sys.argv[3]))):\n"
           "    got, expected = load(name), splice[first:]\n"
           "    if got.shape != expected.shape:\n"
           "        sys.exit('%s: %s frames instead of %s' % (name, got.shape, expected.shape))\n"
           "    wrong = numpy.nonzero(numpy.any(got != expected, axis=1))[0]\n"
           "    if len(wrong):\n"
           "        sys.exit('%s: %d frames differ, the first at %d' % (name, len(wrong), wrong[0] + "
           "first))\n";
    const FormatTesting::RunResult compared =
        run({"/usr/bin/python3", files.at("compare.py"), files.root, std::to_string(ordered.first),
             std::to_string(flat.first)});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}
