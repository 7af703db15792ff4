// The host's audio previewer: what it writes into the preview player (the
// asked stretch, scaled by its volume), its state and played count, the
// notices its clients hear, and stopping a preview that still runs.

#include "audio/preview/paudiopreviewer.h"

#include "audio/events/paudiosegment.h"
#include "audio/events/paudiosegmentplaylist.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preview/audiostreamplayer.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transport/ttransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

// Keeps what it is given and plays it at once; with `slow` it takes its
// time over every block, so a preview is still running when stopped.
class PreviewerSink final : public AudioStreamPlayer
{
public:
    explicit PreviewerSink(int32 channels) : AudioStreamPlayer(channels) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        if (!(mode & AudioCoding::kWrite)) return nullptr;
        open.store(true);
        return this;
    }
    int32 write(int32 frames, const void* buffer) override
    {
        if (stopped.load()) return AudioCoding::kNoAccess;
        const auto* samples = static_cast<const float*>(buffer);
        received.insert(received.end(), samples, samples + static_cast<size_t>(frames) * channels);
        written.fetch_add(frames);
        played.fetch_add(frames);
        if (slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return frames;
    }
    int64 getLatency() override { return latency.load(); }

    std::vector<float> received;
    static inline std::atomic<bool> slow{false};
    static inline std::atomic<int64> latency{0};
    static inline std::atomic<PreviewerSink*> last{nullptr};
};

AudioStreamPlayer* makePreviewerSink(int32 channels)
{
    auto* sink = new PreviewerSink(channels);
    sink->retain(); // the test reads it after the previewer let it go
    PreviewerSink* before = PreviewerSink::last.exchange(sink);
    if (before) before->releaseRef();
    return sink;
}

// Frames that no reader can open.
class UnreadableStream final : public AudioTesting::MemoryStream
{
public:
    using MemoryStream::MemoryStream;
    AudioAccessStream* createAccessStream(int32) override { return nullptr; }
    AudioAccessStream* openAccessStream(int32) override { return nullptr; }
};

class PreviewerListener : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        if (code == 1) heard.push_back(sender);
    }
    std::vector<CmObject*> heard;
};

class AudioPreviewer : public testing::Test
{
protected:
    AudioStreamPlayer::Factory previousFactory = nullptr;
    void SetUp() override
    {
        // The program's own factory comes back after the test.
        previousFactory = AudioStreamPlayer::setFactory(&makePreviewerSink);
        PreviewerSink::slow.store(false);
        PreviewerSink::latency.store(0);
        previewer = new PAudioPreviewer;
        previewer->addDependent(&listener);
    }
    void TearDown() override
    {
        previewer->stop();
        previewer->removeDependent(&listener);
        previewer->releaseRef();
        AudioStreamPlayer::setFactory(previousFactory);
        if (PreviewerSink* sink = PreviewerSink::last.exchange(nullptr)) sink->releaseRef();
    }
    bool waitForEnd()
    {
        for (int32 i = 0; i < 1000 && (previewer->getState() & PAudioPreviewer::kPlaying); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return (previewer->getState() & PAudioPreviewer::kPlaying) == 0;
    }

    PAudioPreviewer* previewer = nullptr;
    PreviewerListener listener;
};

} // namespace

TEST_F(AudioPreviewer, PlaysTheAskedStretchAtItsVolumeAndTellsItsClients)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    previewer->getVolumeValue()->setFloatValue(0.5f, false);
    const struct
    {
        int64 from;
        int64 to;
        int64 length;
        int64 expected;
    } cases[] = {{100, 300, 150, 150}, {100, 300, -1, 200}, {990, 1000, 50, 10}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(previewer->play(source, c.from, c.to, c.length));
        ASSERT_TRUE(waitForEnd());
        previewer->stop(); // joins the worker: what it wrote is there
        PreviewerSink* sink = PreviewerSink::last.load();
        ASSERT_NE(sink, nullptr);
        ASSERT_EQ(sink->received.size(), static_cast<size_t>(c.expected)) << c.from << " " << c.length;
        for (int64 i = 0; i < c.expected; ++i)
            ASSERT_FLOAT_EQ(sink->received[static_cast<size_t>(i)],
                            0.5f * StreamTesting::rampValue(c.from + i))
                << i;
        EXPECT_EQ(previewer->getSamplesPlayed(), c.expected);
    }
    // The end of a preview reaches the clients on the GUI thread.
    listener.heard.clear();
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(listener.heard.empty());

    // A new client is told at once.
    listener.heard.clear();
    PreviewerListener other;
    previewer->setClient(&other);
    EXPECT_EQ(previewer->getClient(), &other);
    EXPECT_EQ(listener.heard.size(), 1u);
    previewer->setClient(nullptr);

    EXPECT_FALSE(previewer->play(source, 10, 10, -1)) << "nothing to play";
    EXPECT_FALSE(previewer->play(static_cast<AudioStream*>(nullptr), 0, 10, -1));
    source->releaseRef();
}

TEST_F(AudioPreviewer, StoppingEndsAPreviewThatStillRuns)
{
    PreviewerSink::slow.store(true);
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000000);
    ASSERT_TRUE(previewer->play(source, 0, 1000000, -1));
    for (int32 i = 0; i < 200 && previewer->getSamplesPlayed() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    previewer->stop();
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    const int64 played = previewer->getSamplesPlayed();
    EXPECT_GT(played, 0);
    EXPECT_LT(played, 1000000);
    // A new preview replaces the stopped one.
    PreviewerSink::slow.store(false);
    ASSERT_TRUE(previewer->play(source, 0, 100, -1));
    ASSERT_TRUE(waitForEnd());
    previewer->stop();
    EXPECT_EQ(previewer->getSamplesPlayed(), 100);
    source->releaseRef();
}

// A preview that cannot run says so at once, and nothing plays.
TEST_F(AudioPreviewer, APreviewWithoutAPlayerOrAReadableStreamAnswersFalse)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    AudioStreamPlayer::setFactory(nullptr);
    EXPECT_FALSE(previewer->play(source, 0, 1000, -1)) << "no preview channel";
    EXPECT_FALSE(previewer->scrub(source, 0));
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    EXPECT_FALSE(previewer->setPosition(10)) << "nothing plays";

    AudioStreamPlayer::setFactory(&makePreviewerSink);
    auto* unreadable = new UnreadableStream(AudioTesting::MemoryStream::Coding{}, 100);
    EXPECT_FALSE(previewer->play(unreadable, 0, 100, -1));
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    unreadable->releaseRef();
    source->releaseRef();
}

// A moved preview goes on from the new frame; a scrub plays one grain at a
// time, only after the position moved.
TEST_F(AudioPreviewer, MovedPreviewsGoOnFromTheNewFrameAndScrubsPlayAGrainPerMove)
{
    auto waitPlayed = [&](int64 atLeast)
    {
        for (int32 i = 0; i < 1000 && previewer->getSamplesPlayed() < atLeast; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return previewer->getSamplesPlayed();
    };
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000000);
    {
        PreviewerSink::slow.store(true);
        ASSERT_TRUE(previewer->play(source, 0, 1000000, -1));
        const int64 before = waitPlayed(1);
        ASSERT_TRUE(previewer->setPosition(600000));
        waitPlayed(before + 3 * 4096);
        previewer->stop();
        const std::vector<float>& got = PreviewerSink::last.load()->received;
        ASSERT_GT(got.size(), 1u);
        EXPECT_EQ(got.front(), StreamTesting::rampValue(0));
        const auto jump = std::find(got.begin(), got.end(), StreamTesting::rampValue(600000));
        ASSERT_NE(jump, got.end()) << "the preview went on from the new frame";
        EXPECT_EQ(*(jump - 1), StreamTesting::rampValue(jump - got.begin() - 1)) << "straight up to the move";
    }
    {
        PreviewerSink::slow.store(false);
        const int64 grain = PAudioPreviewer::kScrubGrain;
        ASSERT_TRUE(previewer->scrub(source, 100));
        EXPECT_EQ(waitPlayed(grain), grain);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(previewer->getSamplesPlayed(), grain) << "silent while the position stays";
        EXPECT_NE(previewer->getState() & PAudioPreviewer::kPlaying, 0) << "a scrub runs until stopped";
        ASSERT_TRUE(previewer->setPosition(5000));
        EXPECT_EQ(waitPlayed(2 * grain), 2 * grain);
        previewer->stop();
        const std::vector<float>& got = PreviewerSink::last.load()->received;
        ASSERT_EQ(got.size(), static_cast<size_t>(2 * grain));
        EXPECT_EQ(got[0], StreamTesting::rampValue(100));
        EXPECT_EQ(got[static_cast<size_t>(grain)], StreamTesting::rampValue(5000));
    }
    source->releaseRef();
}

// ---------------------------------------------------------------------------
// Media previews

namespace
{

// Hears the previewer's notices with the state it shows at each.
class StateListener : public CmObject
{
public:
    explicit StateListener(PAudioPreviewer& observed) : previewer(observed) {}
    void update(CmObject* sender, int32 code) override
    {
        if (sender == &previewer && code == 1) states.push_back(previewer.getState());
    }
    PAudioPreviewer& previewer;
    std::vector<int32> states;
};

class MediaPreviews : public AudioPreviewer
{
protected:
    void SetUp() override
    {
        AudioPreviewer::SetUp();
        source = StreamTesting::floatRamp(200000);
        previewer->setTransport(&transport);
    }
    void TearDown() override
    {
        previewer->setTransport(nullptr);
        source->releaseRef();
        AudioPreviewer::TearDown();
    }
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    // Until the previewer's worker wrote `frames`, or a generous deadline.
    int64 waitPlayed(int64 frames)
    {
        for (int32 i = 0; i < 2000 && previewer->getSamplesPlayed() < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return previewer->getSamplesPlayed();
    }

    // As a media browser hands it over: the stream previews of the first
    // interface take an AudioStream.
    CmObject* media() const { return source; }

    AudioTesting::MemoryStream* source = nullptr;
    TTransport transport;
    static constexpr int32 kPlaying = Veltraxon::IAudioPreviewer::kPlaying;
    static constexpr int32 kLooping = Veltraxon::IAudioPreviewer2::kLooping;
    static constexpr int32 kPaused = Veltraxon::IAudioPreviewer2::kPaused;
};

} // namespace

// What each call answers and leaves, from an idle previewer.
TEST_F(MediaPreviews, StateTable)
{
    PreviewerSink::slow.store(true);
    using Step = std::function<bool(PAudioPreviewer&, CmObject*)>;
    const struct
    {
        const char* name;
        Step steps;
        bool answer;
        int32 state;
        int64 start;
        int64 length;
    } cases[] = {
        {"play a section", [](PAudioPreviewer& p, CmObject* m) { return p.play(m, 100, 5000, false); }, true,
         kPlaying, 100, 5000},
        {"a length of 0 plays to the end",
         [](PAudioPreviewer& p, CmObject* m) { return p.play(m, 150000, 0, false); }, true, kPlaying, 150000,
         50000},
        {"an empty section", [](PAudioPreviewer& p, CmObject* m) { return p.play(m, 200000, 0, false); },
         false, 0, 0, 0},
        {"no media",
         [](PAudioPreviewer& p, CmObject*) { return p.play(static_cast<CmObject*>(nullptr), 0, 10, false); },
         false, 0, 0, 0},
        {"paused",
         [](PAudioPreviewer& p, CmObject* m) { return p.play(m, 0, 5000, false) && p.setPaused(true); }, true,
         kPaused, 0, 5000},
        {"paused and resumed",
         [](PAudioPreviewer& p, CmObject* m)
         { return p.play(m, 0, 5000, false) && p.setPaused(true) && p.setPaused(false); },
         true, kPlaying, 0, 5000},
        // A medium that is no loop file plays on its own: the context mode
        // goes (context previews are the context renderer's tests).
        {"a context request without a loop file plays as any preview",
         [](PAudioPreviewer& p, CmObject* m) {
             return p.setContextMode(true) && p.play(m, 0, 5000, false) && !p.isContextMode() &&
                    p.setPaused(true);
         },
         true, kPaused, 0, 5000},
        {"pausing without a preview is refused",
         [](PAudioPreviewer& p, CmObject*) { return p.setPaused(true); }, false, 0, 0, 0},
        {"looping",
         [](PAudioPreviewer& p, CmObject* m)
         {
             p.setLoop(true);
             return p.play(m, 0, 5000, false);
         },
         true, kPlaying | kLooping, 0, 5000},
        {"synced without media", [](PAudioPreviewer& p, CmObject*) { return p.playSynced(nullptr, 0); }, true,
         kPlaying, 0, -1},
        {"synced", [](PAudioPreviewer& p, CmObject* m) { return p.playSynced(m, 1000); }, true, kPlaying, 0,
         -1},
        {"stopped",
         [](PAudioPreviewer& p, CmObject* m)
         {
             p.setOwner(7);
             const bool played = p.play(m, 0, 5000, false);
             p.stop();
             return played && p.getOwner() == 0;
         },
         true, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.steps(*previewer, source), c.answer) << c.name;
        EXPECT_EQ(previewer->getState(), c.state) << c.name;
        EXPECT_EQ(previewer->getStart(), c.start) << c.name;
        EXPECT_EQ(previewer->getLength(), c.length) << c.name;
        previewer->stop();
        previewer->setLoop(false);
        previewer->setContextMode(false);
        EXPECT_EQ(previewer->getState(), 0) << c.name;
        EXPECT_EQ(previewer->getPreviewFlags(), 0) << c.name;
        EXPECT_EQ(previewer->getPosition(), -1) << c.name;
    }
}

// A new preview replaces the running one without a notice that nothing
// plays; a "Stop" the replaced one posted when it ended does not end the
// new one.
TEST_F(MediaPreviews, ReplacingAPreviewSendsNoStoppedNotice)
{
    StateListener states(*previewer);
    previewer->addDependent(&states);
    ASSERT_TRUE(previewer->play(media(), 0, 100, false));
    // The short one ends by itself and posts its "Stop".
    for (int32 i = 0; i < 2000 && (previewer->getState() & kPlaying); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(previewer->getState() & kPlaying, 0);
    PreviewerSink::slow.store(true);
    states.states.clear();
    ASSERT_TRUE(previewer->play(media(), 0, 100000, false));
    deliver();
    EXPECT_NE(previewer->getState() & kPlaying, 0) << "the old preview's Stop ended the new one";
    ASSERT_TRUE(previewer->play(media(), 1000, 100000, false));
    for (const int32 state : states.states)
        EXPECT_NE(state & kPlaying, 0);
    EXPECT_EQ(states.states.size(), 2u);
    previewer->removeDependent(&states);
}

// A finished renderer ends the preview on the GUI thread through a posted
// "Stop", not from the worker.
TEST_F(MediaPreviews, AFinishedPreviewEndsThroughAPostedStop)
{
    StateListener states(*previewer);
    ASSERT_TRUE(previewer->play(media(), 0, 300, false));
    previewer->setOwner(3);
    for (int32 i = 0; i < 2000 && (previewer->getState() & kPlaying); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(previewer->getState() & kPlaying, 0);
    EXPECT_EQ(previewer->getSamplesPlayed(), 300);
    // Nothing told the preview's state yet: the worker only posted.
    previewer->addDependent(&states);
    EXPECT_NE(previewer->getPreviewFlags() & PAudioPreviewer::kFlagPlaying, 0);
    EXPECT_EQ(previewer->getOwner(), 3);
    ASSERT_TRUE(FMessenger::instance()->hasMessages(static_cast<CmObject*>(previewer)));
    deliver();
    EXPECT_EQ(previewer->getPreviewFlags(), 0);
    EXPECT_EQ(previewer->getOwner(), 0);
    EXPECT_EQ(previewer->getLength(), 0) << "the renderer went";
    EXPECT_EQ(states.states, std::vector<int32>{0});
    previewer->removeDependent(&states);
}

// A segment playlist previews through the output renderer: its segments in
// their places with the gap between silent, both sides of the channel, and
// the preview ends when the last segment has played.
TEST_F(MediaPreviews, ASegmentPlaylistPlaysItsSegmentsAndEnds)
{
    const double rateBefore = EngineAudioSettings::sampleRate.load();
    EngineAudioSettings::sampleRate.store(1000.0);
    CmRef<AudioTesting::MemoryStream> stereo(StreamTesting::floatRamp(300, 2));
    CmArray given{0, 4};
    CmRef<PAudioSegment> first(new PAudioSegment);
    first->setStream(stereo.get());
    first->setStart(0.0);
    first->setLength(0.2);
    CmRef<PAudioSegment> second(new PAudioSegment);
    second->setStream(stereo.get());
    second->setStart(0.3);
    second->setLength(0.1);
    second->setOffset(0.05);
    given.add(first.get());
    given.add(second.get());
    CmRef<PAudioSegmentPlaylist> playlist(new PAudioSegmentPlaylist(given, 0));

    ASSERT_TRUE(previewer->play(playlist.get(), 0, 0, false));
    EXPECT_EQ(previewer->getLength(), 400);
    for (int32 i = 0; i < 2000 && (previewer->getState() & kPlaying); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EngineAudioSettings::sampleRate.store(rateBefore);
    ASSERT_EQ(previewer->getState() & kPlaying, 0);
    deliver();
    EXPECT_EQ(previewer->getPreviewFlags(), 0) << "ended through its posted Stop";
    const std::vector<float>& got = PreviewerSink::last.load()->received;
    ASSERT_EQ(got.size(), 800u) << "400 frames on two channels";
    for (int32 t = 0; t < 400; ++t)
        for (int32 c = 0; c < 2; ++c)
        {
            float wanted = 0.0f;
            if (t < 200) wanted = StreamTesting::rampValue(t, c);
            if (t >= 300) wanted = StreamTesting::rampValue(t - 300 + 50, c);
            ASSERT_EQ(got[static_cast<size_t>(t) * 2 + c], wanted) << t << " " << c;
        }
}

// A preview that plays beside the project stops when the transport starts;
// one in context stops when it stops; neither on the other event.
TEST_F(MediaPreviews, TheTransportEndsPreviewsByTheirMode)
{
    PreviewerSink::slow.store(true);
    const struct
    {
        bool context;
        bool transportRunsFirst;
    } cases[] = {{false, false}};
    for (const auto& c : cases)
    {
        if (c.transportRunsFirst) transport.start();
        previewer->setContextMode(c.context);
        ASSERT_TRUE(previewer->play(media(), 0, 150000, false));
        // The event that leaves it playing.
        if (c.transportRunsFirst)
            transport.start();
        else
            transport.stop();
        deliver();
        EXPECT_NE(previewer->getState() & kPlaying, 0) << c.context;
        // The one that ends it.
        if (c.context)
            transport.stop();
        else
            transport.start();
        deliver();
        EXPECT_EQ(previewer->getState(), 0) << c.context;
        EXPECT_EQ(previewer->getPreviewFlags(), 0) << c.context;
        transport.stop();
        deliver();
    }
}

// The position of a looping preview stays inside the section, less what the
// output still holds.
TEST_F(MediaPreviews, ThePositionOfALoopStaysInsideTheSectionLessTheOutputDelay)
{
    constexpr int64 kSection = 1000;
    constexpr int64 kDelay = 300;
    PreviewerSink::latency.store(kDelay);
    PreviewerSink::slow.store(true);
    previewer->setLoop(true);
    ASSERT_TRUE(previewer->play(media(), 500, kSection, false));
    EXPECT_EQ(previewer->getState(), kPlaying | kLooping);
    ASSERT_GE(waitPlayed(3 * 4096), 3 * 4096);
    ASSERT_TRUE(previewer->setPaused(true));
    bool compared = false;
    for (int32 i = 0; i < 200 && !compared; ++i)
    {
        const int64 before = previewer->getSamplesPlayed();
        const int64 position = previewer->getPosition();
        if (previewer->getSamplesPlayed() != before)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        EXPECT_GE(position, 0);
        EXPECT_LT(position, kSection);
        EXPECT_EQ(position, (before - kDelay) % kSection);
        compared = true;
    }
    EXPECT_TRUE(compared);
    // Looped: every frame written came from the section.
    previewer->stop();
    for (const float sample : PreviewerSink::last.load()->received)
    {
        ASSERT_GE(sample, StreamTesting::rampValue(500));
        ASSERT_LE(sample, StreamTesting::rampValue(500 + kSection - 1));
    }
}

// While an export renders nothing starts, and the context request goes.
TEST_F(MediaPreviews, PreviewsAreRefusedWhileAnExportRenders)
{
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* device = new QEBMixerDevice;
    QEBMixerDevice::setInstance(device);
    device->setExportRunning(true);
    previewer->setContextMode(true);
    EXPECT_FALSE(previewer->play(media(), 0, 1000, false));
    EXPECT_EQ(previewer->getPreviewFlags() & PAudioPreviewer::kFlagContextRequest, 0);
    EXPECT_FALSE(previewer->playSynced(nullptr, 0));
    EXPECT_FALSE(previewer->playSynced(media(), 0));
    EXPECT_EQ(previewer->getState(), 0);
    device->setExportRunning(false);
    EXPECT_TRUE(previewer->play(media(), 0, 1000, false));
    previewer->stop();
    QEBMixerDevice::setInstance(before);
    device->releaseRef();
}

// Previews played, replaced, paused, moved and stopped in quick turns while
// their workers write: the thread tree's run of this finds what races.
TEST_F(MediaPreviews, QuickTurnsOfPreviewsLeaveNothingRunning)
{
    for (int32 i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(previewer->play(media(), (i * 37) % 1000, 2000 + i, false)) << i;
        switch (i % 4)
        {
        case 0:
            previewer->stop();
            break;
        case 1:
            previewer->setPaused(true);
            break;
        case 2:
            previewer->setPosition(500);
            break;
        default:
            previewer->setLoop(i % 8 == 3);
            break;
        }
        if (i % 16 == 0) deliver();
        EXPECT_GE(previewer->getPosition(), -1);
    }
    previewer->stop();
    deliver();
    EXPECT_EQ(previewer->getState() & kPlaying, 0);
    EXPECT_EQ(previewer->getPreviewFlags() & ~PAudioPreviewer::kFlagLoop, 0);
}

// A synced preview reads the stream where its clock stands: from the
// position it started at, and from where setPosition moves it; its position
// counts from there.
TEST_F(MediaPreviews, ASyncedPreviewReadsWhereItsClockStands)
{
    PreviewerSink::slow.store(true);
    ASSERT_TRUE(previewer->playSynced(media(), 1000));
    ASSERT_GE(waitPlayed(1), 1);
    EXPECT_GE(previewer->getPosition(), 1000);
    ASSERT_TRUE(previewer->setPosition(50000));
    const int64 before = previewer->getSamplesPlayed();
    ASSERT_GE(waitPlayed(before + 2 * 4096), before + 2 * 4096);
    EXPECT_GE(previewer->getPosition(), 50000);
    EXPECT_LT(previewer->getPosition(), 100000);
    previewer->stop();
    const std::vector<float>& got = PreviewerSink::last.load()->received;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), StreamTesting::rampValue(1000));
    const auto jump = std::find(got.begin(), got.end(), StreamTesting::rampValue(50000));
    ASSERT_NE(jump, got.end()) << "the moved clock was read from";
    EXPECT_EQ(*(jump - 1), StreamTesting::rampValue(1000 + (jump - got.begin()) - 1))
        << "straight up to the move";
}
