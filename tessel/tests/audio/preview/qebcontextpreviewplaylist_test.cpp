// The context renderer: which files it takes, the warp tabs and root key of
// its clip, where its loops lie (with and without the cycle), the warp
// stream each loop plays through, the project's key, what it plays in
// project time (a file at another rate at its own pitch), and the
// previewer's context mode around it.

#include "audio/dsp/pitchratio.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/files/audiofile.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/preview/paudiopreviewer.h"
#include "audio/preview/qebrenderer.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/containers/cmtarray.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "model/tempo/mtransposeplayer.h"
#include "streams/streamtesting.h"
#include "tessel/tests/audio/audiotesting.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tsingletempotrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/transport/ttransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace
{

// Drives the context renderer and the previewer around it against a fixture project of 120 beats
// per minute in 44.1 kHz, where a beat is half a second or 22050 frames. Generated sine files
// carry beat, tempo and key attributes; made() turns one into a renderer, which finds the
// fixture's transport by itself. Tests then ask the renderer for a loop at a time, look into the
// loop's stream, or have it fill buffers. The previewer runs a worker thread, so its output is
// caught by a sink that a replaced factory creates and that the tests read through a shared static
// pointer.
constexpr double kContextRate = 44100.0;

// Answers fixed key changes (positions in seconds) for whatever it is asked.
class ContextTranspose final : public ITransposeContext
{
public:
    // Clears the out pointer before refusing, so a caller that ignores the result still finds null
    // and not an old value.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // Nothing is counted: the object lives on a test's stack, so references neither keep it alive
    // nor destroy it. Whoever was given its address must let go of it before the test's scope
    // ends.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool setRootKey(int16) override { return false; }
    int16 getRootKey() override { return 0; }
    int16 getRootKeyShift(int16) override { return 0; }
    // Notes the question for the test to check, then hands out the whole list whatever range was
    // asked. A test must therefore set points that suit the loop it is about to request. An empty
    // list answers false, which stands for a project without key changes.
    bool getTranspositions(const TTimeDomain&, double from, double to, int16, int16 partKey,
                           CmTArray<TransposePoint>& out) override
    {
        askedFrom = from;
        askedTo = to;
        askedKey = partKey;
        if (points.empty()) return false;
        for (const TransposePoint& point : points)
            out.add(point);
        return true;
    }
    bool hasTransposition(bool) override { return !points.empty(); }

    std::vector<TransposePoint> points;
    // The asked values start at -1, which no expectation here uses, so a check on them fails if
    // the renderer never asked.
    double askedFrom = -1.0;
    double askedTo = -1.0;
    int16 askedKey = -1;
};

// Keeps the first frames the previewer writes, then takes its time.
class ContextSink final : public AudioStreamPlayer
{
public:
    explicit ContextSink(int32 channels) : AudioStreamPlayer(channels) {}
    // Hands itself out for writing only; any other mode gets null, as there is nothing to read
    // back from it.
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        return (mode & AudioCoding::kWrite) ? this : nullptr;
    }
    // Runs on the previewer's worker thread while the test reads, hence the lock around kept. The
    // frames counter goes up only after the samples are stored, so a test that has seen a count in
    // written can read those frames.
    int32 write(int32 frames, const void* buffer) override
    {
        const auto* samples = static_cast<const float*>(buffer);
        {
            std::lock_guard<std::mutex> hold(lock);
            // The size is tested before the block is added, so the last block kept may carry the
            // store past 20000 samples; after that, blocks are counted but dropped. With two
            // channels, the 4096 frames the tests read take 8192 samples and fit well inside.
            if (kept.size() < 20000)
                kept.insert(kept.end(), samples, samples + static_cast<size_t>(frames) * channels);
        }
        written.fetch_add(frames);
        played.fetch_add(frames);
        // Sleeps after the lock is released, so at() is not held up, and slows a worker that would
        // otherwise write without pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return frames;
    }
    // Polls up to 4000 times at 5 ms, about 20 seconds, so a worker that never writes ends in a
    // failed check and not in a hang. The counter is read once more at the end to include frames
    // that came during the last sleep.
    bool waitFor(int64 frames)
    {
        for (int32 i = 0; i < 4000 && written.load() < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return written.load() >= frames;
    }
    // Gives the first channel of an interleaved frame. A frame beyond the kept samples reads as
    // silence, which makes a level check fail instead of reading past the vector.
    float at(int32 frame)
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto index = static_cast<size_t>(frame) * static_cast<size_t>(channels);
        return index < kept.size() ? kept[index] : 0.0f;
    }
    // The factory is a plain function that gets only a channel count, so the newest sink is passed
    // to the test through this static. It owns one reference, which a test must drop by exchanging
    // in null when it is done.
    static inline std::atomic<ContextSink*> last{nullptr};

private:
    std::mutex lock;
    std::vector<float> kept;
};

// Two references leave here: the caller's, and the retained one held by last. Swapping in the new
// sink releases the one before it, so several plays in a row leave only the newest for the test to
// give back.
AudioStreamPlayer* makeContextSink(int32 channels)
{
    auto* sink = new ContextSink(channels);
    sink->retain(); // read after the previewer let it go
    if (ContextSink* before = ContextSink::last.exchange(sink)) before->releaseRef();
    return sink;
}

class ContextPreview : public AudioTesting::AudioFileTest
{
protected:
    // Builds the project that the renderers measure against. The tracks are released right after
    // they are handed over, so the fixture keeps only its reference to the transport.
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        transport = new TGTransport;
        transport->setSampleRate(kContextRate);
        auto* tempo = new TSingleTempoTrack(120.0f);
        transport->setTempoTrack(tempo);
        tempo->releaseRef();
        auto* signature = new TDefaultSignatureTrack;
        transport->setSignatureTrack(signature);
        signature->releaseRef();
    }
    void TearDown() override
    {
        // The pointer is null when a test has already given up the transport to try creation
        // without one.
        if (transport)
        {
            transport->stopClock();
            transport->releaseRef();
        }
        AudioTesting::AudioFileTest::TearDown();
    }

    // A mono loop of `beats` beats at `tempo`, a sine of a period of 100
    // frames (441 Hz at the project's rate).
    AudioFile* loopFile(const std::string& name, int64 beats, double tempo, double seconds = -1.0,
                        double rate = kContextRate)
    {
        // Length follows from beats and tempo at the file's own rate: 4 beats at 100 per minute
        // are 2.4 s, or 105840 frames at 44.1 kHz, while at 120 they are 2 s, or 88200.
        const auto frames = static_cast<int64>(std::llround(static_cast<double>(beats) * 60.0 / tempo * rate));
        AudioFile* file =
            floatFile(name, 1, frames, rate,
                      [](int32, int64 frame) {
                          return static_cast<float>(
                              0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(frame) / 100.0));
                      });
        file->setIntInfo("MusicalBeats", beats, 0);
        file->setFloatInfo("MusicalTempo", tempo, 0);
        // A negative value writes no attribute at all, while 0 writes one that holds 0. The
        // creation cases need both.
        if (seconds >= 0.0) file->setFloatInfo("MusicalSeconds", seconds, 0);
        return file;
    }

    // The reference may hold null, since creation refuses unsuitable streams; callers check get()
    // before using it.
    static CmRef<QebContextPreviewPlaylist> made(AudioStream* stream)
    {
        return CmRef<QebContextPreviewPlaylist>(QebContextPreviewPlaylist::create(nullptr, stream));
    }

    // The loop's time, in beats of the project's 120 per minute.
    static std::pair<double, double> beatsOf(PAudioSegment* segment)
    {
        return {segment->getStart() * 2.0, segment->getEnd() * 2.0};
    }

    // Sets a cycle of 8 s, or 16 beats, from the given time. An ASSERT in a helper returns from
    // the helper only: the failure is recorded, but the calling test goes on with its next line.
    void cycleFrom(double leftSeconds)
    {
        ASSERT_TRUE(transport->startClock());
        transport->setCycleOn(true);
        transport->setLocators(TTime(TTimeDomain::secondsDomain, leftSeconds),
                               TTime(TTimeDomain::secondsDomain, leftSeconds + 8.0));
        ASSERT_TRUE(transport->isCycleActive());
    }

    // Owned by the fixture. A test that releases it early must also set it to null, or TearDown
    // would release it a second time.
    TGTransport* transport = nullptr;
};

} // namespace

TEST_F(ContextPreview, IsMadeOnlyForABeatLoopFileUnderATempoAndASignature)
{
    struct Case
    {
        const char* what;
        int64 beats;
        double tempo;
        double seconds;
        bool made;
    } cases[] = {
        {"four beats at 120", 4, 120.0, -1.0, true},  {"one beat", 1, 90.0, -1.0, true},
        {"a tempo of exactly 1", 1, 1.0, -1.0, true}, {"no beats", 0, 120.0, -1.0, false},
        {"a tempo below 1", 4, 0.5, -1.0, false},     {"a description in seconds", 4, 120.0, 2.0, false},
        {"a second count of 0", 4, 120.0, 0.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The index in the table keeps the file names apart. Beats and tempo are raised to at
        // least 1 for writing, because 0 beats would give a file of no frames; the attributes
        // under test are put in afterwards, so the audio itself stays ordinary and only its
        // description differs.
        AudioFile* file = loopFile(std::string("made") + std::to_string(&c - cases) + ".wav",
                                   std::max<int64>(c.beats, 1), std::max(c.tempo, 1.0), c.seconds);
        if (c.beats == 0) file->setIntInfo("MusicalBeats", 0, 0);
        if (c.tempo < 1.0) file->setFloatInfo("MusicalTempo", c.tempo, 0);
        EXPECT_EQ(made(file).get() != nullptr, c.made);
    }

    // A stream that is no file, and no transport at all.
    CmRef<AudioTesting::MemoryStream> memory(StreamTesting::floatRamp(1000));
    EXPECT_EQ(made(memory.get()).get(), nullptr);
    AudioFile* file = loopFile("late.wav", 4, 120.0);
    transport->releaseRef();
    transport = nullptr;
    EXPECT_EQ(made(file).get(), nullptr);
}

TEST_F(ContextPreview, TheClipPinsTheFileToItsBeatsAndTakesItsRootKey)
{
    // Four beats at 100 per minute: 2.4 s, whose last frame lies at 4 beats.
    AudioFile* file = loopFile("tabs.wav", 4, 100.0);
    file->setIntInfo("MusicalRootKey", 5, 0);
    auto renderer = made(file);
    ASSERT_NE(renderer.get(), nullptr);
    EXPECT_EQ(renderer->getBeats(), 4);
    PAudioClip* clip = renderer->getClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isMusical());
    CmObject* scale = clip->getObject("Scale");
    ASSERT_NE(scale, nullptr);
    ASSERT_TRUE(scale->isA("TWarpScale"));
    auto* tabs = dynamic_cast<PAudioWarpScale*>(scale);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->getTabCount(), 2);
    EXPECT_EQ(tabs->getTab(0)->position, 0.0);
    EXPECT_EQ(tabs->getTab(0)->warped, 0.0);
    // The pin is on the last frame, not on the count: 105840 frames put the second tab at 105839.
    EXPECT_EQ(tabs->getTab(1)->position, static_cast<double>(file->getFrameCount() - 1));
    EXPECT_NEAR(tabs->getTab(1)->warped, 4.0 * QebContextPreviewPlaylist::kTicksPerBeat, 1e-6);
    int64 key = -1;
    EXPECT_TRUE(clip->getInt("RootKey", key));
    EXPECT_EQ(key, 5);

    // Without a root key the clip has none.
    auto plain = made(loopFile("plain.wav", 4, 100.0));
    ASSERT_NE(plain.get(), nullptr);
    // Only the returned false counts here; key still holds what the earlier read left in it.
    EXPECT_FALSE(plain->getClip()->getInt("RootKey", key));
}

TEST_F(ContextPreview, LoopsStartOnMultiplesOfTheirBeatsAndFollowOneAnother)
{
    auto renderer = made(loopFile("four.wav", 4, 120.0));
    ASSERT_NE(renderer.get(), nullptr);
    // A time is doubled into beats and rounded down to a multiple of four: 5.1 s is beat 10.2, so
    // its loop runs from 8 to 12, and 1.99 s is beat 3.98, still in the first. A time before the
    // project's start gets the loop at 0, not one at negative beats.
    struct Case
    {
        double seconds;
        double firstBeat;
    } cases[] = {
        {0.0, 0.0}, {-3.0, 0.0}, {1.99, 0.0}, {2.0, 4.0}, {5.1, 8.0}, {5.9, 8.0},
    };
    for (const Case& c : cases)
    {
        PAudioSegment* loop = renderer->getEventAt(c.seconds, nullptr);
        ASSERT_NE(loop, nullptr) << c.seconds;
        EXPECT_DOUBLE_EQ(beatsOf(loop).first, c.firstBeat) << c.seconds;
        EXPECT_DOUBLE_EQ(beatsOf(loop).second, c.firstBeat + 4.0) << c.seconds;
        EXPECT_EQ(loop->getOffset(), 0.0);
        loop->releaseRef();
    }

    // Asked again inside the same loop: the very same one, not made anew.
    PAudioSegment* first = renderer->getEventAt(4.2, nullptr);
    PAudioSegment* again = renderer->getEventAt(5.7, nullptr);
    EXPECT_EQ(first, again);
    // The length is that of one loop in project frames: 4 beats at 120 are 2 s of 44100 frames.
    EXPECT_EQ(renderer->getLength(), 88200);
    // Continuing: the next loop starts where the last one ended.
    PAudioSegment* next = renderer->getEventAt(first->getEnd(), first);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_DOUBLE_EQ(next->getStart(), first->getEnd());
    EXPECT_DOUBLE_EQ(beatsOf(next).second, 16.0);
    // Although first and again are the same object, each call gave out a reference of its own, so
    // it is released once for each.
    for (PAudioSegment* segment : {first, again, next})
        segment->releaseRef();
}

TEST_F(ContextPreview, TheCycleStartAlignsTheLoops)
{
    AudioFile* file = loopFile("cycle.wav", 4, 120.0);
    auto renderer = made(file);
    ASSERT_NE(renderer.get(), nullptr);
    // The cycle from beat 5: loops start at beats 1, 5, 9, ... (offset -3).
    cycleFrom(2.5);
    // 2.5 s is beat 5, one past a multiple of four, which gives the offset 1 - 4 = -3. 5.1 s is
    // beat 10.2 and falls in the loop from 9 to 13.
    PAudioSegment* loop = renderer->getEventAt(5.1, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(renderer->getLoopOffset(), -3);
    EXPECT_DOUBLE_EQ(beatsOf(loop).first, 9.0);
    EXPECT_DOUBLE_EQ(beatsOf(loop).second, 13.0);
    // The time at beat 9 exactly is the first of that loop, not the last of
    // the one before.
    PAudioSegment* onStart = renderer->getEventAt(4.5, nullptr);
    EXPECT_DOUBLE_EQ(beatsOf(onStart).first, 9.0);
    // 4.49 s is beat 8.98, just short of the start at 9.
    PAudioSegment* before = renderer->getEventAt(4.49, nullptr);
    EXPECT_DOUBLE_EQ(beatsOf(before).first, 5.0);
    for (PAudioSegment* segment : {loop, onStart, before})
        segment->releaseRef();

    // A cycle start off the beat by more than two ticks keeps the alignment.
    transport->setLocators(TTime(TTimeDomain::secondsDomain, 3.0 + 10.0 / 960.0),
                           TTime(TTimeDomain::secondsDomain, 12.0));
    loop = renderer->getEventAt(5.1, nullptr);
    EXPECT_EQ(renderer->getLoopOffset(), -3);
    EXPECT_DOUBLE_EQ(beatsOf(loop).first, 9.0);
    loop->releaseRef();
    // One on beat 6 moves the loops to 2, 6, 10, ...
    transport->setLocators(TTime(TTimeDomain::secondsDomain, 3.0), TTime(TTimeDomain::secondsDomain, 12.0));
    loop = renderer->getEventAt(5.1, nullptr);
    // Beat 6 is two past a multiple of four, so the offset is 2 - 4 = -2, and beat 10.2 now falls
    // in the loop that starts at 10.
    EXPECT_EQ(renderer->getLoopOffset(), -2);
    EXPECT_DOUBLE_EQ(beatsOf(loop).first, 10.0);
    loop->releaseRef();

    // A loop of one beat is never moved; the cycle off puts loops back on 0.
    auto single = made(loopFile("single.wav", 1, 120.0));
    ASSERT_NE(single.get(), nullptr);
    loop = single->getEventAt(5.1, nullptr);
    EXPECT_EQ(single->getLoopOffset(), 0);
    EXPECT_DOUBLE_EQ(beatsOf(loop).first, 10.0);
    loop->releaseRef();
    transport->setCycleOn(false);
    // The left locator stays on beat 6, which gave -2 before; that the offset falls back to 0 is
    // therefore due to the cycle being off.
    transport->setLocators(TTime(TTimeDomain::secondsDomain, 3.0), TTime(TTimeDomain::secondsDomain, 12.0));
    loop = renderer->getEventAt(5.1, nullptr);
    EXPECT_EQ(renderer->getLoopOffset(), 0);
    EXPECT_DOUBLE_EQ(beatsOf(loop).first, 8.0);
    loop->releaseRef();
}

TEST_F(ContextPreview, EachLoopPlaysThroughAWarpStreamOfTheGivenSettings)
{
    // Recorded at 100 per minute, the loop plays in the project's 120: its
    // 2.4 s become 2 s.
    AudioFile* file = loopFile("warp.wav", 4, 100.0);
    auto renderer = made(file);
    ASSERT_NE(renderer.get(), nullptr);
    PAudioSegment* loop = renderer->getEventAt(0.5, nullptr);
    ASSERT_NE(loop, nullptr);
    // The stream pointer is not released by the test, so the loop's reference is held until the
    // last check on warp.
    auto* warp = dynamic_cast<AudioWarpStream*>(loop->getStream());
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->getSource(), static_cast<AudioStream*>(file));
    EXPECT_EQ(warp->getGrainSize(), 1740.0);
    EXPECT_EQ(warp->getWarpPrecision(), 3.0);
    EXPECT_EQ(warp->getWarpOverlap(), 0.2);
    EXPECT_EQ(warp->getWarpVariance(), 1.0);
    // The loop gets shorter, 105840 source frames into 88200, yet the pitch factor stays 1: the
    // tempo alone does not transpose it.
    EXPECT_DOUBLE_EQ(warp->getPitchFactor(), 1.0);
    EXPECT_EQ(warp->getClip(), renderer->getClip());
    EXPECT_EQ(warp->getFrameCount(), 88200);
    EXPECT_EQ(renderer->getLength(), 88200);
    loop->releaseRef();
}

TEST_F(ContextPreview, ALoopAtAnotherRateThanTheProjectsKeepsItsPitchAndLength)
{
    // A period of 100 frames is fileRate / 100 Hz at the file's own rate: the
    // loop plays at that pitch in the project's 44.1 kHz, 4 beats in 2 s.
    struct Case
    {
        double fileRate;
    } cases[] = {{48000.0}, {22050.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fileRate);
        AudioFile* file =
            loopFile("rate" + std::to_string(static_cast<int>(c.fileRate)) + ".wav", 4, 120.0, -1.0, c.fileRate);
        auto renderer = made(file);
        ASSERT_NE(renderer.get(), nullptr);
        PAudioSegment* loop = renderer->getEventAt(0.0, nullptr);
        ASSERT_NE(loop, nullptr);
        auto* warp = dynamic_cast<AudioWarpStream*>(loop->getStream());
        ASSERT_NE(warp, nullptr);
        // The factor makes up for the difference in rates: 48000 / 44100 is about 1.088 and 22050
        // / 44100 is 0.5. Either way the 2 s of the file become 88200 project frames.
        EXPECT_DOUBLE_EQ(warp->getPitchFactor(), c.fileRate / kContextRate);
        EXPECT_EQ(warp->getFrameCount(), 88200);
        loop->releaseRef();
        EXPECT_EQ(renderer->getLength(), 88200);

        // One second from the loop's middle: the zero crossings count twice
        // the frequency.
        const int32 frames = 44100;
        // The filler is positive, so frames that fill() leaves untouched add no crossings and pull
        // the count below the expected one.
        std::vector<float> played(frames, 9.0f);
        float* buffers[] = {played.data()};
        // Frames 22050 to 66150 lie wholly within the first loop, which keeps the joint between
        // two loops out of the count.
        ASSERT_TRUE(renderer->fill(22050, 22050 + frames, 1, buffers));
        int32 crossings = 0;
        for (int32 f = 1; f < frames; ++f)
            if ((played[static_cast<size_t>(f - 1)] < 0.0f) != (played[static_cast<size_t>(f)] < 0.0f)) ++crossings;
        // At 48000 the sine is 480 Hz and gives 960 crossings in the second; at 22050 it is 220.5
        // Hz and gives 441. Played without the rate's factor, the first file would sound at 441 Hz
        // and give 882, far outside the one per cent allowed.
        const double expected = 2.0 * c.fileRate / 100.0;
        EXPECT_NEAR(crossings, expected, expected * 0.01);
    }
}

TEST_F(ContextPreview, TheProjectsKeyAgainstTheRootKeyPitchesEachPieceOfTheLoop)
{
    AudioFile* file = loopFile("key.wav", 4, 120.0);
    file->setIntInfo("MusicalRootKey", 3, 0);
    auto renderer = made(file);
    ASSERT_NE(renderer.get(), nullptr);
    ContextTranspose keys;
    renderer->setTransposeContext(&keys);

    // One key over the whole loop: one warp stream, pitched by it.
    keys.points = {{2, 4.0}};
    // 4.5 s is beat 9, so the loop spans beats 8 to 12, and the key question must cover exactly
    // 4.0 to 6.0 s. The later steps ask at 8.5 and 12.5 s to reach other loops, because a time
    // inside the same loop would return the one already made, with its old pitches.
    PAudioSegment* loop = renderer->getEventAt(4.5, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(keys.askedKey, 3);
    EXPECT_DOUBLE_EQ(keys.askedFrom, 4.0);
    EXPECT_DOUBLE_EQ(keys.askedTo, 6.0);
    // Once the context reports key changes, the loop's stream is a cluster of warp streams, even
    // when a single key covers all of it.
    auto* cluster = dynamic_cast<AudioCluster*>(loop->getStream());
    ASSERT_NE(cluster, nullptr);
    ASSERT_EQ(cluster->countSegments(), 1);
    auto* warp = dynamic_cast<AudioWarpStream*>(cluster->getSegment(0)->getStream());
    ASSERT_NE(warp, nullptr);
    EXPECT_DOUBLE_EQ(warp->getPitchFactor(), semitonesToRatio(2));
    loop->releaseRef();

    // A change half-way: the second half plays through a stream of its own.
    keys.points = {{-1, 8.0}, {5, 9.0}};
    loop = renderer->getEventAt(8.5, nullptr);
    ASSERT_NE(loop, nullptr);
    cluster = dynamic_cast<AudioCluster*>(loop->getStream());
    ASSERT_NE(cluster, nullptr);
    ASSERT_EQ(cluster->countSegments(), 2);
    EXPECT_EQ(cluster->getSegment(0)->getStart(), 0);
    EXPECT_EQ(cluster->getSegment(1)->getStart(), 44100);
    EXPECT_EQ(cluster->getFrameCount(), 88200);
    auto* low = dynamic_cast<AudioWarpStream*>(cluster->getSegment(0)->getStream());
    auto* high = dynamic_cast<AudioWarpStream*>(cluster->getSegment(1)->getStream());
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_NE(low, high);
    EXPECT_DOUBLE_EQ(low->getPitchFactor(), semitonesToRatio(-1));
    EXPECT_DOUBLE_EQ(high->getPitchFactor(), semitonesToRatio(5));
    loop->releaseRef();

    // No key changes: the plain warp stream.
    keys.points.clear();
    loop = renderer->getEventAt(12.5, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_NE(dynamic_cast<AudioWarpStream*>(loop->getStream()), nullptr);
    loop->releaseRef();
    // The context is declared after the renderer and so is destroyed before it; the renderer must
    // not be left holding its address.
    renderer->setTransposeContext(nullptr);
}

TEST_F(ContextPreview, FillPlaysTheLoopInProjectTimeAndTheContextPositionCountsInsideIt)
{
    auto renderer = made(loopFile("fill.wav", 4, 120.0));
    ASSERT_NE(renderer.get(), nullptr);
    // A mono loop into two buffers, across the end of one loop into the next.
    const int32 frames = 4096;
    // Filled with a value beyond the sine's 0.5, so a right buffer that was left out would differ
    // from the left one.
    std::vector<float> left(frames, 9.0f);
    std::vector<float> right(frames, 9.0f);
    float* buffers[] = {left.data(), right.data()};
    // Half the range lies on each side of frame 88200, where the second loop begins.
    const int64 from = 88200 - frames / 2;
    ASSERT_TRUE(renderer->fill(from, from + frames, 2, buffers));
    EXPECT_EQ(left, right);
    double before = 0.0;
    double after = 0.0;
    for (int32 f = 0; f < frames / 2; ++f)
    {
        before += std::abs(left[static_cast<size_t>(f)]);
        after += std::abs(left[static_cast<size_t>(f + frames / 2)]);
    }
    // A sine of height 0.5 has a mean magnitude of about 0.32, and 2048 frames hold some twenty
    // periods, so 0.1 tells sound from silence with room to spare.
    EXPECT_GT(before / (frames / 2), 0.1) << "the end of the first loop sounds";
    EXPECT_GT(after / (frames / 2), 0.1) << "the next loop sounds at once";
    // Without any buffers to write to, fill() reports failure.
    EXPECT_FALSE(renderer->fill(0, frames, 0, buffers));

    struct Case
    {
        double seconds;
        int64 inside;
    } cases[] = {{0.0, 0}, {1.5, 66150}, {2.0, 0}, {5.1, 48510}};
    for (const Case& c : cases)
    {
        renderer->setContextTime(static_cast<int64>(std::llround(c.seconds * kContextRate)));
        EXPECT_EQ(renderer->getContextPosition(), c.inside) << c.seconds;
    }
}

TEST_F(ContextPreview, ThePreviewerTriesItFirstInContextModeAndOtherwiseLeavesTheMode)
{
    // The factory is set through a static function and outlasts the previewer, so the old one is
    // kept to be put back at the end.
    const AudioStreamPlayer::Factory before = AudioStreamPlayer::setFactory(&makeContextSink);
    CmRef<PAudioPreviewer> previewer(new PAudioPreviewer);
    AudioFile* file = loopFile("mode.wav", 4, 120.0);
    CmRef<AudioTesting::MemoryStream> memory(StreamTesting::floatRamp(100000));
    struct Case
    {
        const char* what;
        bool context;
        bool loopFile;
        bool contextAfter;
    } cases[] = {
        {"context mode, a loop file", true, true, true},
        {"context mode, no loop", true, false, false},
        {"no context mode, a loop file", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set anew for each case, since stop() below leaves context mode.
        previewer->setContextMode(c.context);
        CmObject* media = c.loopFile ? static_cast<CmObject*>(file) : static_cast<CmObject*>(memory.get());
        ASSERT_TRUE(previewer->play(media, 0, 0, false));
        // Media that cannot be played in context still plays, but the previewer drops the mode and
        // its request flag.
        EXPECT_EQ(previewer->isContextMode(), c.contextAfter);
        EXPECT_EQ((previewer->getPreviewFlags() & PAudioPreviewer::kFlagContextRequest) != 0, c.contextAfter);
        // The file's own 88200 frames equal its loop in the project, so the length tells the two
        // media apart but not the two modes.
        EXPECT_EQ(previewer->getLength(), c.loopFile ? 88200 : 100000);
        // What the worker hands the player is the loop, in project time.
        ContextSink* sink = ContextSink::last.load();
        ASSERT_NE(sink, nullptr);
        ASSERT_TRUE(sink->waitFor(4096));
        if (c.contextAfter)
        {
            double level = 0.0;
            for (int32 f = 0; f < 4096; ++f)
                level += std::abs(sink->at(f));
            EXPECT_GT(level / 4096.0, 0.1);
        }
        // Stopping ends the mode even in the case where the context preview was really playing.
        previewer->stop();
        EXPECT_FALSE(previewer->isContextMode());
    }
    AudioStreamPlayer::setFactory(before);
    // Done after the old factory is back, when no new sink can be placed in last, and drops the
    // reference kept for reading.
    if (ContextSink* sink = ContextSink::last.exchange(nullptr)) sink->releaseRef();
}

TEST_F(ContextPreview, AContextPreviewCannotPauseAndPlaysWhileTheTransportRuns)
{
    const AudioStreamPlayer::Factory before = AudioStreamPlayer::setFactory(&makeContextSink);
    CmRef<PAudioPreviewer> previewer(new PAudioPreviewer);
    // Start and stop reach the previewer at once from a transport of its own.
    TTransport notices;
    previewer->setTransport(&notices);
    AudioFile* file = loopFile("runs.wav", 4, 120.0);
    // Lets queued messages arrive on the test's own thread, so the state read after a start or
    // stop reflects it.
    auto deliver = []
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    };

    notices.start();
    previewer->setContextMode(true);
    ASSERT_TRUE(previewer->play(static_cast<CmObject*>(file), 0, 0, false));
    ASSERT_TRUE(previewer->isContextMode());
    EXPECT_FALSE(previewer->setPaused(true)) << "a context preview follows the project";
    EXPECT_EQ(previewer->getState(), Veltraxon::IAudioPreviewer::kPlaying);
    EXPECT_EQ(previewer->getLength(), 88200);
    const int64 position = previewer->getPosition();
    // The worker is running, so no exact position can be expected, only one inside the loop.
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 88200);
    // Another start leaves it playing; the stop ends it.
    notices.start();
    deliver();
    // Tests the playing bit alone, so other bits in the state would not matter here.
    EXPECT_NE(previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying, 0);
    notices.stop();
    deliver();
    EXPECT_EQ(previewer->getState(), 0);
    // The request for context mode is gone along with the playback.
    EXPECT_EQ(previewer->getPreviewFlags(), 0);

    // The transport is declared after the previewer and is destroyed first, so the previewer is
    // detached from it while both still exist.
    previewer->setTransport(nullptr);
    previewer->stop();
    AudioStreamPlayer::setFactory(before);
    if (ContextSink* sink = ContextSink::last.exchange(nullptr)) sink->releaseRef();
}
