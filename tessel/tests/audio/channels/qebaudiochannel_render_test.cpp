// End to end: a project of 32 audio tracks whose events play WAV clips
// through their audio channels. Each channel is its time buffer's loader; the buffers are
// filled through it, the null device's block thread plays the mixer, and
// what "Stereo Out" mixed is written into a WAV file, which sox reads back
// and which must equal the mix computed straight from the clips.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/operators/qeboptrack.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"

#include "../files/formats/formattesting.h"
#include "../support/qebtestmixerrig.h"
#include "../support/qebtestnulldriver.h"
#include "../support/qebtestrenderdriver.h"
#include "../support/rectestdeck.h"

#include "platform/audiodriver/nulldevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace
{

constexpr int32 kRenderTracks = 32;
constexpr int32 kRenderBlock = 256;
constexpr int64 kRenderFrames = 44100;
constexpr double kRenderRate = 44100.0;

// Clip sample of track `track`, channel `channel`, frame `frame`: small, so
// that 32 of them add up well inside a float's exact range of steps.
float renderClipSample(int32 track, int32 channel, int64 frame)
{
    const int64 step = (frame * (track + 3) + channel * 211 + track * 97) % 509;
    return (static_cast<float>(step) - 254.0f) / 65536.0f;
}

using RenderDriver = QebTestRenderDriver<kRenderBlock>;

class RenderTest : public FormatTesting::FormatTest
{
protected:
    // The node takes over the caller's reference.
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(event));
        accessor->release();
    }

    AudioFile* clip(int32 track, int64 frames)
    {
        std::vector<float> samples(static_cast<size_t>(frames * 2));
        for (int64 f = 0; f < frames; ++f)
            for (int32 c = 0; c < 2; ++c)
                samples[static_cast<size_t>(f * 2 + c)] = renderClipSample(track, c, f);
        return writeFrames("clip" + std::to_string(track) + ".wav", 2, 32, static_cast<float>(kRenderRate),
                           samples);
    }
};

} // namespace

TEST_F(RenderTest, ThirtyTwoChannelsOverWavClipsRenderTheReferenceMix)
{
    RecTestDeck deck{kRenderRate};
    QebProcessRoot engine;
    RenderDriver driver(engine);
    engine.setDriverHost(&driver);
    QebTestMixerRig rig(engine);
    engine.suspend();
    // Track i plays its clip from `offset` frames on, placed at `start`:
    // one event on a track of the project, whose playlist the channel reads.
    GDocument document;
    auto* project = new MRoot(&document);
    std::vector<MAudioTrackEvent*> tracks;
    std::vector<QEBAudioChannel*> channels;
    std::vector<int64> starts, offsets;
    for (int32 i = 0; i < kRenderTracks; ++i)
    {
        QEBAudioChannel& channel = rig.addAudioChannel(u"Audio");
        // The track plays in place of the rig's tone.
        QebTestMixerRig::unitOf(channel).setSource(channel.getTrack());
        channel.setPreloadTime(4.0);
        channel.setPlayContext(nullptr);
        starts.push_back(i * 300);
        offsets.push_back(i * 17);
        auto* track = new MAudioTrackEvent(project, PConnectionInfo(), u"Audio");
        // No automatic fades: the mix is the clips as they are.
        track->setAutoFadeSettings(new MAutoFadeSetting);
        insert(project->getChildNode(), track);
        auto* clipOfTrack = new PAudioClip(clip(i, kRenderFrames + 20000));
        auto* event = new MAudioEvent(clipOfTrack);
        clipOfTrack->releaseRef();
        event->setStart(starts.back() / kRenderRate);
        event->setLength((kRenderFrames + 10000) / kRenderRate);
        event->setOffset(offsets.back() / kRenderRate);
        insert(track->getChildNode(), event);
        track->getAudioTrack()->setChannel(&channel);
        ASSERT_TRUE(track->getAudioTrack()->connect());
        tracks.push_back(track);
        channels.push_back(&channel);
    }
    engine.resumeLater();
    engine.prepare();
    rig.idle();
    engine.resume();
    driver.mix = rig.getStereoOutBus();
    // The loader maps through the transport's time mapping; the buffers are
    // filled at the positions the tracks read.
    for (QEBAudioChannel* channel : channels)
    {
        // Connecting marked everything for reading again; that is taken here,
        // before the buffers are filled, so that no refill runs while the
        // device plays.
        channel->prefetch(0, 0);
        ASSERT_TRUE(channel->getTimeBuffer()->fillFresh(0, kRenderFrames + 2 * kRenderBlock));
    }

    QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                             0.0);
    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor([&] { return driver.count.load() >= 400; }, 60000));
    driver.device.stop();
    QebProcessTimer::instance().reset();

    // The blocks that played inside the buffered range, in position order.
    std::map<int64, const RenderDriver::Block*> played;
    for (const RenderDriver::Block& block : driver.blocks)
        if (block.position >= 0 && block.position + kRenderBlock <= kRenderFrames)
            played[block.position] = &block;
    ASSERT_GE(played.size(), 100u);
    int64 first = played.begin()->first;
    std::vector<float> render;
    int64 position = first;
    for (const auto& [at, block] : played)
    {
        if (at != position) break;
        for (int32 i = 0; i < kRenderBlock; ++i)
            for (int32 c = 0; c < 2; ++c)
                render.push_back(block->samples[c][i]);
        position += kRenderBlock;
    }
    const int64 frames = static_cast<int64>(render.size() / 2);
    ASSERT_GE(frames, 100 * kRenderBlock);

    // The render as a WAV file, read back through sox.
    writeFrames("render.wav", 2, 32, static_cast<float>(kRenderRate), render);
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    const FormatTesting::RunResult raw = FormatTesting::run(
        {"/usr/bin/sox", at("render.wav"), "-t", "raw", "-e", "floating-point", "-b", "32", at("render.raw")},
        root);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<float> rendered = FormatTesting::floatsOf(readFile("render.raw"));
    ASSERT_EQ(rendered.size(), render.size());

    int64 wrong = 0;
    for (int64 f = 0; f < frames; ++f)
        for (int32 c = 0; c < 2; ++c)
        {
            const int64 p = first + f;
            double expected = 0.0;
            for (int32 i = 0; i < kRenderTracks; ++i)
                if (p >= starts[static_cast<size_t>(i)])
                    expected += renderClipSample(
                        i, c, offsets[static_cast<size_t>(i)] + p - starts[static_cast<size_t>(i)]);
            const float got = rendered[static_cast<size_t>(f * 2 + c)];
            // Every clip sample is a multiple of 2^-16 well inside a float's
            // range, so the 32 of them add up exactly in any order.
            if (static_cast<double>(got) != expected && wrong++ < 5)
                ADD_FAILURE() << "frame " << p << " channel " << c << ": " << got << " instead of "
                              << expected;
        }
    EXPECT_EQ(wrong, 0);
    for (MAudioTrackEvent* track : tracks)
    {
        track->getAudioTrack()->disconnect();
        track->getAudioTrack()->setChannel(nullptr);
    }
    for (QEBAudioChannel* channel : channels)
        EXPECT_EQ(channel->getPlaylist(), nullptr);
    project->clearUpdateQueue();
    project->releaseRef();
}
