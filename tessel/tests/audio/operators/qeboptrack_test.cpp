// The track operator: where it reads its playback, the guards against bad
// samples and against audio before the clock's start, how the monitor signal
// is laid onto the track's channels and faded in and out, and what it tells
// direct monitoring.

#include "audio/buses/qebopbus.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/operators/qeboptrack.h"
#include "audio/sync/itimecodeinterpreter.h"
#include "base/object/fclass.h"

#include "ebasicgraph.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// The rig's usual block size. The helpers samples and played work with this length, so a test that
// prepares another size must not use them.
constexpr int32 kChantrackBlock = 256;
constexpr double kChantrackRate = 44100.0;

// Plays a value per channel and sample: 1000 x (channel + 1) + position, so
// a buffer shows where it was read from. The last sample of channel 0 can be
// replaced to test the bad-sample guard.
class ChantrackStream : public IAudioPlaybackStream
{
public:
    // The request is recorded before deliver is looked at, so a test can see what was asked even
    // if nothing came back. The range is half open, with end - start samples for each channel. A
    // result of 0 means that the outputs were not touched, 1 that they were filled.
    int32 process(int64 start, int64 end, int16 count, float** outputs) QUIVRA_NONBLOCKING override
    {
        ++calls;
        askedStart = start;
        askedEnd = end;
        askedCount = count;
        if (!deliver) return 0;
        for (int16 c = 0; c < count; ++c)
            for (int64 p = start; p < end; ++p)
                outputs[c][p - start] = valueAt(c, p);
        // Only one sample of one channel changes. Whatever then happens to the other channel shows
        // that the track judges the block as a whole.
        if (replaceLast) outputs[0][end - start - 1] = lastValue;
        return 1;
    }
    static float valueAt(int32 channel, int64 position)
    {
        // The remainder keeps the values small enough for a float to hold exactly: channel 0 at
        // position 44100 gives 1000 + 100 = 1100. Positions 1000 samples apart look alike, which
        // is why tests also compare askedStart.
        return static_cast<float>(1000 * (channel + 1)) + static_cast<float>(position % 1000);
    }

    int32 calls = 0;
    // The -1 in these three fields marks a stream that has not been asked yet.
    int64 askedStart = -1;
    int64 askedEnd = -1;
    int32 askedCount = -1;
    bool deliver = true;
    bool replaceLast = false;
    float lastValue = 0.0f;
};

// A monitor source whose channels the test fills; a channel can lose its buffer.
class ChantrackSource : public QebOpBus
{
public:
    explicit ChantrackSource(int32 channels) : QebOpBus(u"chantrack monitor source", kRecorder)
    {
        ASpeakerArrangement input;
        input.setChannelCount(channels);
        ASpeakerArrangement output(input);
        setArrangement(input, output);
    }
    // Channel c holds base + c throughout, so fill(10) gives 10 and 11 on a stereo source and a
    // sample tells which channel it came from. Channels without a buffer are skipped. Tests that
    // run several monitored blocks fill again before each one, so that no block depends on what
    // the last left behind.
    void fill(float base)
    {
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* buffer = outputBufferAt(0, c))
                for (int32 i = 0; i < blockSize; ++i)
                    buffer[i] = base + static_cast<float>(c);
    }
    // Use this after build, whose connectAll hands out the buffers.
    void dropBuffer(int32 channel) { out.current[0][channel] = nullptr; }
};

// Holds the sync clock still.
class ChantrackHoldingClock : public Veltraxon::ISyncClock
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The counts are constant because the object is a local of its test: its lifetime follows the
    // scope, not its references.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // The position argument is left unwritten, so a caller has to go by the result.
    bool getPosition(int64, int64&) QUIVRA_NONBLOCKING override { return false; }
    bool isReserved() QUIVRA_NONBLOCKING override { return false; }
    int32 getReserved() QUIVRA_NONBLOCKING override { return 1; }
};

class ChantrackRig : public EbasicGraph
{
protected:
    // The timer is one instance for the whole process. Its position and anchor are saved before a
    // test moves it, so that TearDown can put them back for the tests that follow.
    void SetUp() override
    {
        prepareAt(kChantrackBlock);
        timer.setSampleRate(kChantrackRate);
        savedPosition = timer.getPosition();
        savedAnchor = timer.getAnchorPosition();
    }
    void TearDown() override
    {
        // The program's clock goes back to standing where it stood.
        timer.setSyncClock(nullptr);
        // The order counts: with the sync clock taken off, the reset ends any run, then the saved
        // values go in, and the update over zero samples lets them take effect without moving on.
        timer.reset();
        timer.setAnchorPosition(savedAnchor);
        timer.setPosition(savedPosition);
        timer.update(0, 0, 0);
        EbasicGraph::TearDown();
    }

    // With sourceChannels at 0 the track gets no monitor source. Otherwise the source is set
    // before connectAll, so that the track and its source are connected in one pass.
    void build(int32 channels, int32 sourceChannels = 0)
    {
        track = make<QebOpTrack>(u"chantrack", &stream, nullptr);
        ASpeakerArrangement input;
        input.setChannelCount(channels);
        ASpeakerArrangement output(input);
        track->setArrangement(input, output);
        if (sourceChannels > 0)
        {
            source = make<ChantrackSource>(sourceChannels);
            track->setMonitorSource(source);
        }
        connectAll();
    }

    // The clock stands at `position`: the root's current position.
    void standAt(int64 position)
    {
        // The reset stops a clock that an earlier runFrom set going. The update covers zero
        // samples, so the clock stays at the anchor.
        timer.reset();
        timer.setAnchorPosition(position);
        timer.update(0, 0, 0);
    }
    // The clock runs: locked to a reference `lead` samples ahead of the
    // block that locks it, at timeline sample `anchor`.
    void runFrom(int64 anchor, int64 lead)
    {
        const int64 anchorHost = 10'000'000'000;
        timer.setReference(static_cast<double>(anchorHost) / 1e9,
                           static_cast<double>(anchor) / kChantrackRate);
        // The lead in nanoseconds, with half a sample added so that cutting off the fraction
        // cannot lose a whole one. A lead of 100 gives 100.5 / 44100 s, or 2278911 ns. The block
        // then starts that long before the reference, so with the anchor at 44100 its first sample
        // is 44000.
        const auto early = static_cast<int64>((static_cast<double>(lead) + 0.5) / kChantrackRate * 1e9);
        timer.update(anchorHost - early, 0, kChantrackBlock);
    }

    const float* output(int32 channel) const { return track->outputBufferAt(0, channel); }
    static std::vector<float> samples(const float* buffer) { return {buffer, buffer + kChantrackBlock}; }
    static std::vector<float> played(int32 channel, int64 start)
    {
        std::vector<float> values;
        for (int32 i = 0; i < kChantrackBlock; ++i)
            values.push_back(ChantrackStream::valueAt(channel, start + i));
        return values;
    }
    // The crossfade's gain at sample i over slice r: stepped before each sample.
    float fadeGain(bool in, int32 i) const
    {
        // With a slice of 64 the first sample has gain 1/64 on the way in and 63/64 on the way
        // out. Sample 63 reaches 1 or 0, and the minimum holds that end value for the rest of the
        // block.
        const int32 slice = track->getSliceSize();
        const float step = 1.0f / static_cast<float>(slice);
        const float steps = static_cast<float>(std::min(i + 1, slice));
        return in ? steps * step : 1.0f - steps * step;
    }

    QebProcessTimer& timer = QebProcessTimer::instance();
    int64 savedPosition = 0;
    int64 savedAnchor = 0;
    ChantrackStream stream;
    QebOpTrack* track = nullptr;
    // Null until build is given source channels or a test makes one itself.
    ChantrackSource* source = nullptr;
};

} // namespace

TEST_F(ChantrackRig, PlaybackIsReadAtTheRootPositionPlusTheLatency)
{
    const struct
    {
        double latencySamples;
        int64 position;
        // The latency moves the read position forward by whole samples and its fraction is
        // dropped: 5000 + 100.5 reads from 5100, and 123456 + 2048.2 from 125504.
        int64 expectedStart;
    } cases[] = {{0.0, 5000, 5000}, {100.5, 5000, 5100}, {0.0, 0, 0}, {2048.2, 123456, 125504}};
    build(2);
    // The clock stands in this test, and without this switch the stream would not be asked at all.
    track->setReadWhileStopped(true);
    for (const auto& test : cases)
    {
        // The track takes its latency in seconds, hence the division.
        track->setLatency(test.latencySamples / kChantrackRate);
        standAt(test.position);
        EXPECT_TRUE(ebasicRun(*track));
        EXPECT_EQ(stream.askedStart, test.expectedStart) << test.latencySamples;
        EXPECT_EQ(stream.askedEnd, test.expectedStart + kChantrackBlock);
        EXPECT_EQ(stream.askedCount, 2);
        EXPECT_EQ(samples(output(0)), played(0, test.expectedStart));
        EXPECT_EQ(samples(output(1)), played(1, test.expectedStart));
    }
}

TEST_F(ChantrackRig, NothingIsPlayedWithoutAStreamWhileStoppedOrWhenTheStreamHasNothing)
{
    build(2);
    standAt(1000);
    // Standing, and not told to read while stopped: the stream is not asked.
    EXPECT_FALSE(ebasicRun(*track));
    EXPECT_EQ(stream.calls, 0);
    // Running: it is.
    runFrom(44100, 0);
    EXPECT_TRUE(ebasicRun(*track));
    EXPECT_EQ(stream.calls, 1);
    EXPECT_EQ(stream.askedStart, 44100);

    // A stream that delivers nothing is still asked, which makes the second call. Once the stream
    // is taken away there is nobody to ask, so the count stays at 2.
    stream.deliver = false;
    EXPECT_FALSE(ebasicRun(*track));
    track->setPlaybackStream(nullptr);
    EXPECT_FALSE(ebasicRun(*track));
    EXPECT_EQ(stream.calls, 2);
}

TEST_F(ChantrackRig, ABadLastSampleOfChannelZeroSilencesOrGuardsTheWholeBlock)
{
    // Eight times the smallest denormal is still far below the smallest normal number, so this
    // remains a denormal.
    const float denormal = std::numeric_limits<float>::denorm_min() * 8.0f;
    // Infinities and NaN silence the block, and denormals of either sign get a tiny alternating
    // offset. Zero and the smallest normal number lie just outside the denormal range on either
    // side and must pass unchanged.
    const struct
    {
        const char* what;
        float last;
        bool silenced;
        bool guarded;
    } cases[] = {
        {"infinity", std::numeric_limits<float>::infinity(), true, false},
        {"minus infinity", -std::numeric_limits<float>::infinity(), true, false},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), true, false},
        {"denormal", denormal, false, true},
        {"negative denormal", -denormal, false, true},
        {"zero", 0.0f, false, false},
        {"smallest normal", std::numeric_limits<float>::min(), false, false},
    };
    build(2);
    track->setReadWhileStopped(true);
    standAt(0);
    stream.replaceLast = true;
    for (const auto& test : cases)
    {
        stream.lastValue = test.last;
        EXPECT_TRUE(ebasicRun(*track));
        for (int32 c = 0; c < 2; ++c)
        {
            std::vector<float> expected = played(c, 0);
            if (c == 0) expected.back() = test.last;
            for (int32 i = 0; i < kChantrackBlock; ++i)
            {
                // Both channels get the same treatment, although only channel 0 had the odd
                // sample. An offset of 1e-10 vanishes in values of 1000 and more, so it shows in
                // the replaced sample alone: index 255 is odd and ends up at about -1e-10.
                if (test.silenced)
                    expected[static_cast<size_t>(i)] = 0.0f;
                else if (test.guarded)
                    expected[static_cast<size_t>(i)] += (i % 2 == 0) ? 1e-10f : -1e-10f;
            }
            const std::vector<float> got = samples(output(c));
            for (int32 i = 0; i < kChantrackBlock; ++i)
                ASSERT_EQ(got[static_cast<size_t>(i)], expected[static_cast<size_t>(i)])
                    << test.what << ", channel " << c << ", sample " << i;
        }
    }
}

TEST_F(ChantrackRig, AudioBeforeTheClocksStartIsSilencedAndAHoldingClockSilencesAll)
{
    build(2);
    // The clock locks 100 samples ahead of the block: the block starts 100
    // samples before the start position.
    runFrom(44100, 100);
    ASSERT_TRUE(timer.isRunning());
    EXPECT_TRUE(ebasicRun(*track));
    EXPECT_EQ(stream.askedStart, 44000);
    for (int32 c = 0; c < 2; ++c)
    {
        // The stream is asked for the whole block from 44000. The 100 samples before 44100 are
        // then zeroed and the other 156 stay.
        std::vector<float> expected = played(c, 44000);
        std::fill(expected.begin(), expected.begin() + 100, 0.0f);
        EXPECT_EQ(samples(output(c)), expected) << c;
    }
    // The next block lies wholly after it.
    timer.update(0, kChantrackBlock, kChantrackBlock);
    EXPECT_TRUE(ebasicRun(*track));
    // This block starts at 44000 + 256 = 44256, past the start position, so nothing is cut from
    // it.
    EXPECT_EQ(samples(output(0)), played(0, 44000 + kChantrackBlock));

    ChantrackHoldingClock holding;
    timer.setSyncClock(&holding);
    // A silenced block still counts as one that was written: the run reports true and the outputs
    // hold zeros.
    EXPECT_TRUE(ebasicRun(*track));
    for (int32 c = 0; c < 2; ++c)
        EXPECT_EQ(samples(output(c)), std::vector<float>(kChantrackBlock, 0.0f)) << c;
}

TEST_F(ChantrackRig, TheMonitorSignalIsLaidOnTheTracksChannelsFromTheFirstOneWithoutASource)
{
    // Per track channel: the source channel added, or -1 for none.
    const struct
    {
        // A mono source feeds the first two track channels. A stereo source is laid on the first
        // pair and again on the second, and channels 4 and 5 stay without. A missing source
        // channel 1 is replaced by source channel 0, but a missing channel 0 has no replacement.
        int32 trackChannels;
        int32 sourceChannels;
        int32 droppedSourceChannel;
        std::vector<int32> fedFrom;
    } cases[] = {
        {2, 1, -1, {0, 0}},
        {2, 2, -1, {0, 1}},
        {6, 1, -1, {0, 0, -1, -1, -1, -1}},
        {6, 2, -1, {0, 1, 0, 1, -1, -1}},
        {1, 2, -1, {0}},
        // Channel 0 without its own source channel stays unmonitored.
        {2, 2, 0, {-1, 1}},
        {3, 3, 1, {0, 0, 2}},
    };
    for (const auto& test : cases)
    {
        ops.clear();
        build(test.trackChannels, test.sourceChannels);
        if (test.droppedSourceChannel >= 0) source->dropBuffer(test.droppedSourceChannel);
        // Without playback the output is the monitor signal alone, so it can be compared with
        // plain constants.
        track->setPlaybackStream(nullptr);
        // The request comes before start, so monitoring is fully on in the first block. Made after
        // start it would fade in, and the samples would not be constant.
        track->setMonitoringRequested(true);
        track->start();
        source->fill(10.0f);
        EXPECT_TRUE(ebasicRun(*track));
        for (int32 c = 0; c < test.trackChannels; ++c)
        {
            const int32 from = test.fedFrom[static_cast<size_t>(c)];
            const float expected = from < 0 ? 0.0f : 10.0f + static_cast<float>(from);
            EXPECT_EQ(samples(output(c)), std::vector<float>(kChantrackBlock, expected))
                << test.trackChannels << " from " << test.sourceChannels << ", channel " << c;
        }
    }
}

TEST_F(ChantrackRig, MonitoringFadesInAndOutOverTheSliceOnTopOfThePlayback)
{
    build(2, 2);
    track->setReadWhileStopped(true);
    standAt(0);
    track->start();
    ASSERT_FALSE(track->isMonitoring());
    const int32 slice = track->getSliceSize();
    // The slice has to be shorter than the block, so that a single block shows both the fade and
    // the level it ends on.
    ASSERT_LT(slice, kChantrackBlock);

    // Expects the playback plus the monitor signal, 20 on channel 0 and 21 on channel 1, times the
    // gain for that sample. The clock stands, so every block reads from position 0 and the
    // playback part stays the same. The tolerance is for rounding in the fade.
    auto expectBlock = [&](const char* what, auto gain)
    {
        for (int32 c = 0; c < 2; ++c)
        {
            const std::vector<float> base = played(c, 0);
            const std::vector<float> got = samples(output(c));
            for (int32 i = 0; i < kChantrackBlock; ++i)
                ASSERT_NEAR(got[static_cast<size_t>(i)],
                            base[static_cast<size_t>(i)] + gain(i) * (20.0f + static_cast<float>(c)), 1e-3)
                    << what << ", channel " << c << ", sample " << i;
        }
    };

    source->fill(20.0f);
    EXPECT_TRUE(ebasicRun(*track));
    expectBlock("off", [](int32) { return 0.0f; });

    track->setMonitoringRequested(true);
    source->fill(20.0f);
    EXPECT_TRUE(ebasicRun(*track));
    // The state already reads as on after the block that carries the fade.
    EXPECT_TRUE(track->isMonitoring());
    expectBlock("fading in", [&](int32 i) { return fadeGain(true, i); });
    source->fill(20.0f);
    EXPECT_TRUE(ebasicRun(*track));
    expectBlock("on", [](int32) { return 1.0f; });

    track->setMonitoringRequested(false);
    source->fill(20.0f);
    EXPECT_TRUE(ebasicRun(*track));
    // Likewise the state is off here, although this block still carried the input while it faded.
    EXPECT_FALSE(track->isMonitoring());
    expectBlock("fading out", [&](int32 i) { return fadeGain(false, i); });
    source->fill(20.0f);
    EXPECT_TRUE(ebasicRun(*track));
    expectBlock("off again", [](int32) { return 0.0f; });
}

TEST_F(ChantrackRig, WithoutPlaybackTheMonitoredTrackCarriesTheInputAlone)
{
    build(2, 2);
    track->setMonitoringRequested(true);
    track->start();
    EXPECT_TRUE(track->isMonitoring()); // a start takes the request at once, without a fade
    // Old content that must be overwritten: adding the input to it would give 102 and 103 instead
    // of 3 and 4.
    for (int32 c = 0; c < 2; ++c)
        std::fill(track->outputBufferAt(0, c), track->outputBufferAt(0, c) + kChantrackBlock, 99.0f);
    source->fill(3.0f);
    EXPECT_TRUE(ebasicRun(*track)); // the root stands: nothing is read, the input is heard
    EXPECT_EQ(stream.calls, 0);
    EXPECT_EQ(samples(output(0)), std::vector<float>(kChantrackBlock, 3.0f));
    EXPECT_EQ(samples(output(1)), std::vector<float>(kChantrackBlock, 4.0f));
}

TEST_F(ChantrackRig, HardwareMonitoringMakesTheRequestInaudibleUntilItEnds)
{
    build(2, 2);
    track->setReadWhileStopped(true);
    standAt(0);
    track->start();
    // Set before the request, so that the software path has no reason to begin a fade.
    track->setHardwareMonitoring(true);
    track->setMonitoringRequested(true);
    // Several blocks, so that a fade that set in late would show too.
    for (int32 block = 0; block < 3; ++block)
    {
        source->fill(50.0f);
        EXPECT_TRUE(ebasicRun(*track));
        EXPECT_EQ(samples(output(0)), played(0, 0)) << block;
        EXPECT_EQ(samples(output(1)), played(1, 0)) << block;
    }
    // Handed back: the input fades in rather than stepping in.
    track->setHardwareMonitoring(false);
    source->fill(50.0f);
    EXPECT_TRUE(ebasicRun(*track));
    const std::vector<float> base = played(0, 0);
    // The first sample carries one step of the fade, 50 divided by the slice size. The last one,
    // beyond the slice, carries the full 50.
    EXPECT_NEAR(output(0)[0], base[0] + fadeGain(true, 0) * 50.0f, 1e-3);
    EXPECT_NEAR(output(0)[kChantrackBlock - 1], base.back() + 50.0f, 1e-3);
}

TEST_F(ChantrackRig, DirectMonitoringHearsTheDelayOfTheSoftwarePath)
{
    const struct
    {
        int32 block;
        double latency;
    } cases[] = {{256, 0.0}, {256, 0.01}, {64, 0.5}, {1024, 0.002}};
    for (const auto& test : cases)
    {
        // The old operators go before the block size changes, so that the track is made anew at
        // the size under test.
        ops.clear();
        prepareAt(test.block);
        build(2);
        track->setLatency(test.latency);
        const double rate = track->getSampleRate();
        Veltraxon::INativeMonitor* monitor = nullptr;
        ASSERT_EQ(track->queryInterface(Veltraxon::INativeMonitor::iid, reinterpret_cast<void**>(&monitor)),
                  Veltraxon::kResultOk);
        ASSERT_EQ(monitor, static_cast<Veltraxon::INativeMonitor*>(track));
        // The two calls answer with different delays. The getter adds one slice to the latency,
        // while switching monitoring adds a whole block: at a rate of 48000, a block of 64 and a
        // latency of 0.5 s, the latter gives 0.5 + 64 / 48000, about 0.50133 s.
        EXPECT_DOUBLE_EQ(monitor->getMonitorDelay(), test.latency + track->getSliceSize() / rate)
            << test.block;
        EXPECT_DOUBLE_EQ(monitor->setMonitoring(true), test.latency + test.block / rate) << test.block;
        EXPECT_TRUE(track->isMonitoringRequested());
        monitor->setMonitoring(false);
        EXPECT_FALSE(track->isMonitoringRequested());
        // Gives back the reference obtained through queryInterface.
        monitor->release();
    }
}

TEST_F(ChantrackRig, TheMonitorSourceIsTheTracksOnlyInputAndSharesItsLatencyTarget)
{
    build(2);
    EXPECT_EQ(track->sourceCount(), 0);
    // The source joins a track that is already built. No connectAll follows, as this test runs no
    // block and looks only at the source count and the latency figures.
    source = make<ChantrackSource>(2);
    track->setMonitorSource(source);
    EXPECT_EQ(track->sourceCount(), 1);

    QebCompensationContext context;
    context.latency = 300;
    track->applyLatencyTarget(context);
    EXPECT_EQ(track->getRequiredLatency(), 300);
    EXPECT_EQ(source->getLatencyTarget(), 300);
    // The second target is smaller on purpose: it has to replace the 300 on both the track and its
    // source, not lose to it as a maximum would have it.
    context.latency = 120;
    track->applyLatencyTarget(context);
    EXPECT_EQ(track->getRequiredLatency(), 120);
    EXPECT_EQ(source->getLatencyTarget(), 120);
}

TEST(ChantrackKinds, TheRegistryMakesAPlainBusAndTheChannelATrackBus)
{
    // The registry passes only a class name, so the track starts as a plain bus with an empty
    // name, no stream and no monitor source. The channel's way of making it, with a name and a
    // stream, gives the track kind further down.
    CmObject* made = FClassRegistry::instance()->createInstance("QebOpTrack");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("QebOpBus"));
    auto* registered = static_cast<QebOpTrack*>(made);
    EXPECT_EQ(registered->getBusKind(), QebOpBus::kPlain);
    EXPECT_EQ(registered->getPlaybackStream(), nullptr);
    EXPECT_EQ(registered->getMonitorSource(), nullptr);
    EXPECT_EQ(registered->getName().length(), 0);
    // The object is counted, so the test gives up its reference instead of deleting it.
    registered->releaseRef();

    // Declared before the track and still alive when the track is released, so the track's pointer
    // to it stays valid.
    ChantrackStream stream;
    auto* track = new QebOpTrack(u"track", &stream, nullptr);
    EXPECT_EQ(track->getBusKind(), QebOpBus::kTrack);
    EXPECT_EQ(track->getPlaybackStream(), &stream);
    track->releaseRef();
}
