// An offline render the way the freeze exporters drive it: tracks of 24-bit
// and 16-bit files, mono and stereo, each on its own channel into "Stereo
// Out", the read-ahead windows loaded whenever less than half of one is
// ahead, on as many threads as the root renders on, or beside the blocks on
// the loader threads. On 4 threads the mix is the same samples as on 1,
// either way, and its mono part is the files' sum at the pan law's -3 dB.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/operators/qeboptrack.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "platform/threads/spinwait.h"

#include "../files/formats/formattesting.h"
#include "../preload/preloadtestfakes.h"
#include "../support/qebtestdriver.h"
#include "../support/qebtestfiletracks.h"
#include "../support/qebtestmixerrig.h"
#include "../support/rectestdeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace OfflineRenderTesting
{

constexpr double kRate = 44100.0;
// Not a divisor of the window: loads fall inside blocks.
constexpr int32 kBlock = 384;
constexpr int64 kFrames = 3 * 44100;
// The mono tracks play before this frame, the stereo ones from it on.
constexpr int64 kStereoFrom = 2 * 44100;
constexpr float kPanGain = 0.70710677f;

struct TrackPlan
{
    int32 channels;
    int32 bits;
    // Timeline start and file offset, in frames; the event plays to the file's end.
    int64 start;
    int64 offset;
    int64 fileFrames;
};

const TrackPlan kPlans[] = {
    {1, 24, 0, 0, kStereoFrom},
    {1, 24, 1000, 0, 60000},
    {1, 24, 0, 20000, kStereoFrom + 20000},
    {1, 16, 300, 0, kStereoFrom - 300},
    {1, 16, 44100, 7, 44100 + 7},
    {1, 24, 70001, 0, 5000},
    {2, 24, kStereoFrom, 0, 30000},
    {2, 16, kStereoFrom + 5000, 100, 20000},
};

// Sample f of channel c of track t's file, exact in the file's width.
float fileSample(int32 track, int32 channel, int64 frame, int32 bits)
{
    const int64 range = bits == 16 ? 32768 : 8388608;
    const int64 step = (frame * (2 * track + 5) + channel * 911 + track * 131) % 2001 - 1000;
    return static_cast<float>(static_cast<double>(step * (range / 8192)) / static_cast<double>(range));
}

class OfflineRenderTest : public FormatTesting::FormatTest
{
protected:
    void TearDown() override
    {
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        clips.clear();
        FormatTesting::FormatTest::TearDown();
    }

    PAudioClip* clipOf(int32 track)
    {
        const TrackPlan& plan = kPlans[track];
        std::vector<float> samples;
        for (int64 f = 0; f < plan.fileFrames; ++f)
            for (int32 c = 0; c < plan.channels; ++c)
                samples.push_back(fileSample(track, c, f, plan.bits));
        AudioFile* file = writeFrames("track" + std::to_string(track) + ".wav", plan.channels, plan.bits,
                                      static_cast<float>(kRate), samples);
        clips.push_back(new PAudioClip(file));
        return clips.back();
    }

    // The whole mix of "Stereo Out", interleaved, rendered on `threads`.
    // `beside`: the loads go beside the blocks on the loader threads
    // (`loadAhead`) instead of in turn with them.
    std::vector<float> render(int32 threads, bool beside = false)
    {
        RecTestDeck deck{kRate};
        QebTestDriver driver(kRate, kBlock);
        QebProcessRoot root;
        root.setDriverHost(&driver);
        std::vector<float> mix;
        {
            QebTestMixerRig rig(root);
            GDocument document;
            auto* project = new MRoot(&document);
            std::vector<MAudioTrackEvent*> tracks;
            std::vector<QEBAudioChannel*> channels;
            root.suspend();
            for (int32 t = 0; t < static_cast<int32>(std::size(kPlans)); ++t)
            {
                const TrackPlan& plan = kPlans[t];
                MAudioTrackEvent* track =
                    qebTestAddFileTrack(project, clipOf(t), static_cast<double>(plan.start) / kRate,
                                        static_cast<double>(plan.fileFrames - plan.offset) / kRate,
                                        static_cast<double>(plan.offset) / kRate);
                bool connected = true;
                channels.push_back(qebTestPlayTrack(rig, track, plan.channels, connected));
                EXPECT_TRUE(connected);
                tracks.push_back(track);
            }
            root.resumeLater();
            qebTestStartOffline(root, threads);

            PreloadFakeHost host;
            host.rate = kRate;
            host.state = QEBPreloadThread::kTransportOffline;
            std::vector<QEBTimeBuffer*> buffers;
            for (QEBAudioChannel* channel : channels)
            {
                channel->prefetch(0, 0);
                buffers.push_back(channel->getTimeBuffer());
            }
            host.setBuffers(buffers);
            QEBPreloadThread preload(&host);
            preload.startThreads();
            {
                const QEBPreloadThread::PauseGuard pause(preload);
                const QebProcessChannel& stereoOut = QebTestMixerRig::unitOf(rig.getStereoOut());
                QebOpBus* bus = rig.getStereoOutBus();
                root.setOfflinePosition(0);
                int32 loads = 0;
                for (int64 at = 0; at < kFrames; at += kBlock)
                {
                    if (beside ? preload.loadAhead(at, kBlock, root.getThreadCount())
                               : preload.loadWhenLow(at, root.getThreadCount()))
                        ++loads;
                    root.processOffline();
                    for (int32 i = 0; i < kBlock && at + i < kFrames; ++i)
                        for (int32 c = 0; c < 2; ++c)
                        {
                            const float* side =
                                stereoOut.isChainStopped() ? nullptr : bus->outputBufferAt(0, c);
                            mix.push_back(side ? side[i] : 0.0f);
                        }
                }
                preload.finishLoadAhead();
                // A load at the start, then one whenever half a window (1 s)
                // is used; beside the blocks, whenever a quarter is.
                if (!beside || threads < 2 || Platform::usableProcessorCount() < 2)
                    EXPECT_EQ(loads, 3);
                else
                    EXPECT_GE(loads, 5);
            }
            preload.stopThreads();
            root.setMultiprocessing(false);
            for (MAudioTrackEvent* track : tracks)
            {
                track->getAudioTrack()->disconnect();
                track->getAudioTrack()->setChannel(nullptr);
            }
            project->clearUpdateQueue();
            project->releaseRef();
        }
        root.flushPendingResumes();
        return mix;
    }

    std::vector<PAudioClip*> clips;
};

} // namespace OfflineRenderTesting

using OfflineRenderTesting::OfflineRenderTest;

TEST_F(OfflineRenderTest, FourThreadsRenderTheSameSamplesAsOneAndTheMonoMixIsTheFilesSum)
{
    using namespace OfflineRenderTesting;
    const std::vector<float> one = render(1);
    const std::vector<float> four = render(4);
    ASSERT_EQ(one.size(), static_cast<size_t>(kFrames * 2));
    ASSERT_EQ(four.size(), one.size());
    int64 differing = 0;
    for (size_t i = 0; i < one.size(); ++i)
        if (std::memcmp(&one[i], &four[i], sizeof(float)) != 0 && differing++ < 5)
            ADD_FAILURE() << "frame " << i / 2 << " side " << i % 2 << ": " << four[i] << " on 4 threads, "
                          << one[i] << " on 1";
    EXPECT_EQ(differing, 0);

    // Before the stereo tracks: every mono track at -3 dB on both sides.
    int64 wrong = 0;
    for (int64 f = 0; f < kStereoFrom; ++f)
    {
        double expected = 0.0;
        for (int32 t = 0; t < static_cast<int32>(std::size(kPlans)); ++t)
        {
            const TrackPlan& plan = kPlans[t];
            const int64 k = f - plan.start + plan.offset;
            if (plan.channels == 1 && f >= plan.start && k < plan.fileFrames)
                expected += static_cast<double>(fileSample(t, 0, k, plan.bits) * kPanGain);
        }
        for (int32 c = 0; c < 2; ++c)
            if (std::fabs(one[static_cast<size_t>(f * 2 + c)] - expected) > 1e-6 && wrong++ < 5)
                ADD_FAILURE() << "frame " << f << " side " << c << ": " << one[static_cast<size_t>(f * 2 + c)]
                              << " instead of " << expected;
    }
    EXPECT_EQ(wrong, 0);

    // The stereo tracks sound after it.
    double stereoPeak = 0.0;
    for (size_t i = static_cast<size_t>(kStereoFrom * 2); i < one.size(); ++i)
        stereoPeak = std::max(stereoPeak, std::fabs(static_cast<double>(one[i])));
    EXPECT_GT(stereoPeak, 0.01);
}

TEST_F(OfflineRenderTest, LoadsBesideTheBlocksOnSeveralThreadsRenderTheSameSamplesAsLoadsInTurn)
{
    using namespace OfflineRenderTesting;
    const std::vector<float> inTurn = render(1);
    ASSERT_EQ(inTurn.size(), static_cast<size_t>(kFrames * 2));
    for (int32 threads : {1, 2, 4})
    {
        const std::vector<float> beside = render(threads, true);
        ASSERT_EQ(beside.size(), inTurn.size()) << threads << " threads";
        int64 differing = 0;
        for (size_t i = 0; i < inTurn.size(); ++i)
            if (std::memcmp(&inTurn[i], &beside[i], sizeof(float)) != 0 && differing++ < 5)
                ADD_FAILURE() << threads << " threads, frame " << i / 2 << " side " << i % 2 << ": "
                              << beside[i] << " with the loads beside the blocks, " << inTurn[i] << " in turn";
        EXPECT_EQ(differing, 0) << threads << " threads";
    }
}
