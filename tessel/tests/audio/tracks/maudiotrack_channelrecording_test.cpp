// A channel records a generated input into a take file and its audio track
// makes the event of it: the track hears the channel through the messenger,
// soxi reads the take, and sox finds the event's samples to be the input's.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "gui/application/gdocument.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

#include "../audiotesting.h"
#include "../files/formats/formattesting.h"
#include "../support/qebtestchannelunits.h"
#include "../support/qebtestdriver.h"
#include "../support/rectestdeck.h"
#include "../support/qebtestgeneratedinput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

constexpr double kChanRecRate = 44100.0;
constexpr int32 kChanRecBlock = 512;

// The generated input at engine position p, exact in a 32-bit float file.
float chanRecInputAt(int32 channel, int64 position)
{
    // For positions from 0 up, step runs from 0 to 12006, so samples stay between -6000/8192
    // (about -0.732) and 6006/8192 (about 0.733) and never clip. Whole steps over a power of two
    // have no rounding error, which is what lets the test compare with ASSERT_EQ. The pattern
    // repeats after 12007 frames, so a take shifted by a few frames, or with its channels swapped,
    // does not match. Channel 1 at position 0 gives (577 - 6000) / 8192.
    const int64 step = (position * 31 + channel * 577) % 12007;
    return (static_cast<float>(step) - 6000.0f) / 8192.0f;
}

using ChanRecInput = QebTestGeneratedInput<chanRecInputAt>;

// Holds one project with one audio track, and a hand-driven engine clock. A test calls
// makeChannel(), then startClock(), then runBlocks() to let time pass; nothing advances by itself,
// and posted messages arrive only when deliver() is called. The timer and the transport are
// process-wide, so their former state is saved in SetUp() and put back in TearDown().
class TrackChannelRecordingTest : public FormatTesting::FormatTest
{
protected:
    void SetUp() override
    {
        FormatTesting::FormatTest::SetUp();
        engine.setDriverHost(&driver);
        engine.prepare();
        timer.setSampleRate(kChanRecRate);
        savedPosition = timer.getPosition();
        savedAnchor = timer.getAnchorPosition();
        // 32 bits keep the generated floats unchanged in the take; a narrower width could round
        // them.
        deck.get()->setRecordSampleWidth(32);
        folder = new FNPath(FNPath::fromNative(root, FPath::kFolder));
        previousTransport = TransportDevice::getInstance();
        transport = new TransportDevice;
        TransportDevice::setInstance(transport);
        project = new MRoot(&document);
        track = new MAudioTrackEvent(project, PConnectionInfo(), u"Vocals");
        MAccessor* accessor = project->getChildNode()->createAccessor(MAccessor::kWrite);
        // The fixture's own reference, given back in TearDown(), keeps the track pointer valid
        // whatever the project does with its events.
        track->retain();
        EXPECT_TRUE(accessor->insert(track));
        accessor->releaseRef();
    }
    void TearDown() override
    {
        // Messages still queued are delivered while the channel, track and project they may
        // concern are alive.
        deliver();
        channelObject.reset();
        engine.removeAllChildren();
        if (input) input->releaseRef();
        timer.reset();
        timer.setAnchorPosition(savedAnchor);
        timer.setPosition(savedPosition);
        timer.update(0, 0, 0);
        track->releaseRef();
        project->clearUpdateQueue();
        project->releaseRef();
        TransportDevice::setInstance(previousTransport);
        transport->releaseRef();
        folder->releaseRef();
        FormatTesting::FormatTest::TearDown();
    }

    // Builds the generated input with its buffers and a channel that records from it into the test
    // folder. Call it once per test: input is overwritten without a release. The returned pointer
    // is borrowed, as channelObject keeps the reference.
    QEBAudioChannel* makeChannel(int32 channels)
    {
        input = new ChanRecInput(u"generated input");
        engine.addChild(input);
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        ASpeakerArrangement output(arrangement);
        input->setArrangement(arrangement, output);
        input->resizeRing();
        pool.beginAssignment(kChanRecBlock);
        input->connectBuffers(&pool);
        pool.settle();
        input->connectBuffers(&pool);
        auto* made = new QEBAudioChannel(u"Vocals", nullptr, channels);
        channelObject.reset(made);
        EXPECT_TRUE(made->setRecordFolder(folder));
        made->setInputBus(input);
        return made;
    }

    void startClock()
    {
        // The reference of 10.0 seconds matches the 10'000'000'000 nanoseconds passed to update(),
        // so frame 0 falls on that instant.
        timer.setReference(10.0, 0.0);
        driverPosition = 0;
        timer.update(10'000'000'000, driverPosition, kChanRecBlock);
    }
    // The input is processed before the engine, so the channel finds this block's samples ready.
    // The clock moves on only afterwards, by 512 frames at 22676 ns each, which is 1/44100 s
    // rounded.
    void runBlocks(int32 count)
    {
        for (int32 b = 0; b < count; ++b)
        {
            input->process();
            engine.process();
            driverPosition += kChanRecBlock;
            timer.update(10'000'000'000 + driverPosition * 22676, driverPosition, kChanRecBlock);
        }
    }
    static double secondsOf(int64 frames) { return static_cast<double>(frames) / kChanRecRate; }
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }

    // Returns soxi's answer without its line end, so "2\n" compares equal to "2". A failing run is
    // reported but does not stop the test.
    std::string soxi(const char* option, const std::string& file)
    {
        const FormatTesting::RunResult run = FormatTesting::run({"/usr/bin/soxi", option, file}, root);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string text = run.out;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // The channel is reference counted, so the unique_ptr must release it and not delete it.
    struct ChannelRelease
    {
        void operator()(QEBAudioChannel* c) const { c->releaseRef(); }
    };

    RecTestDeck deck{kChanRecRate};
    QebTestDriver driver{kChanRecRate, kChanRecBlock};
    QebProcessRoot engine;
    // Built on engine, so it has to be declared after it; it is then also destroyed first.
    QebTestChannelUnits units{engine};
    ABufferPool pool;
    QebProcessTimer& timer = QebProcessTimer::instance();
    ChanRecInput* input = nullptr;
    std::unique_ptr<QEBAudioChannel, ChannelRelease> channelObject;
    FNPath* folder = nullptr;
    int64 driverPosition = 0;
    int64 savedPosition = 0;
    int64 savedAnchor = 0;
    GDocument document;
    MRoot* project = nullptr;
    MAudioTrackEvent* track = nullptr;
    TransportDevice* transport = nullptr;
    TransportDevice* previousTransport = nullptr;
};

} // namespace

TEST_F(TrackChannelRecordingTest, TheTracksEventPlaysTheTakeAsTheInputWasHeard)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/soxi", "sox"));
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    QEBAudioChannel* target = makeChannel(2);
    target->setRecordListener(track->getAudioTrack());
    startClock();
    // 50 blocks put the clock at frame 25600 before recording is asked for. The punch-in at 20000
    // is by then 5600 frames in the past, so the take has to reach back into input already heard.
    runBlocks(50);
    ASSERT_TRUE(target->prepareRecordFile());
    const int64 punchIn = 20000;
    // The stop lies ahead of what was written, as the transport's position does.
    const int64 stop = punchIn + 150000;
    ASSERT_TRUE(target->startRecording(secondsOf(punchIn)));
    // The recording side only posted: the project is untouched until the GUI
    // thread delivers.
    EXPECT_EQ(track->getChildNode()->count(), 0);
    deliver();
    ASSERT_EQ(track->getChildNode()->count(), 1);
    for (int32 i = 0; i < 12; ++i)
    {
        // Each round lets 20 * 512 = 10240 frames gather before they are written.
        runBlocks(20);
        target->writeRecordedAudio();
    }
    // The idle message arrives with the transport at frame 60000, in mid-take. The final length
    // checked below is 150000 frames, so this position must not decide it.
    transport->getTimeValue().setSeconds(secondsOf(punchIn + 40000), false);
    FMessage idle("Idle");
    target->notify(idle);
    // The last write came at block 290, frame 148480. These blocks carry the clock to 174080, past
    // the stop at 170000, and the tail must reach the file without another writeRecordedAudio()
    // call.
    runBlocks(50);
    ASSERT_TRUE(target->stopRecording(secondsOf(stop)));
    deliver();
    EXPECT_FALSE(track->getAudioTrack()->isRecording());

    // Still one event: stopping completes the one made at the start and adds no second.
    ASSERT_EQ(track->getChildNode()->count(), 1);
    auto* event = static_cast<MAudioEvent*>(track->getChildNode()->eventAt(0));
    EXPECT_EQ(track->getAudioTrack()->getLastRecordedEvent(), event);
    MContext* context = MContext::createContext(track->getChildNode());
    // Both tolerances are far below one frame, about 22.7 microseconds, so an event off by a
    // single frame fails.
    EXPECT_NEAR(context->getEventStart(event), secondsOf(punchIn), 1e-9);
    EXPECT_NEAR(context->getEventLength(event), secondsOf(stop - punchIn), 1e-6);
    EXPECT_NEAR(context->getEventOffset(event), 0.0, 1e-9);
    context->releaseRef();
    PAudioClip* clip = event->getAudioClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(PPool::of(project)->containsItem(clip));
    EXPECT_EQ(clip->getFrameCount(), stop - punchIn);

    // Every take file reads in soxi, and the event's take is the input.
    ASSERT_EQ(target->countFinishedTakes(), 1);
    const QebRecordedTake& take = *target->getFinishedTake(0);
    EXPECT_EQ(soxi("-t", take.path), "wav");
    EXPECT_EQ(soxi("-c", take.path), "2");
    // soxi counts samples per channel, so a stereo take of 150000 frames answers 150000, not
    // 300000.
    EXPECT_EQ(soxi("-s", take.path), std::to_string(stop - punchIn));
    // Raw output has no header, so the file is nothing but interleaved floats, frame f of channel
    // c at index f * 2 + c.
    const FormatTesting::RunResult raw = FormatTesting::run(
        {"/usr/bin/sox", take.path, "-t", "raw", "-e", "floating-point", "-b", "32", at("take.raw")}, root);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<float> samples = FormatTesting::floatsOf(readFile("take.raw"));
    ASSERT_EQ(static_cast<int64>(samples.size()), (stop - punchIn) * 2);
    // The expected value is taken from the take's own start position, which ties each sample to
    // the engine position it was heard at. The first mismatch ends the test, sparing up to 300000
    // messages.
    for (int64 f = 0; f < stop - punchIn; ++f)
        for (int32 c = 0; c < 2; ++c)
            ASSERT_EQ(samples[static_cast<size_t>(f * 2 + c)], chanRecInputAt(c, take.startPosition + f))
                << "frame " << f << " channel " << c;
    // The channel lets go of its listener before TearDown() releases channel and track.
    target->setRecordListener(nullptr);
}
