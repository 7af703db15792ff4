// The pitch-mark stream: its playlist's plan and crossfades, and the stream
// taking its marks from the clip or analysing once.

#include "audio/events/paudioclip.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/ppitchmarklist.h"
#include "streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{

// Serves as the time map: a straight line through zero from output frames to source frames. A
// slope of 0.5 puts output frame 1000 at source frame 500, so the source is played at half speed,
// and a slope of 2 runs through it twice as fast.
class ZPlaneSlopeHook : public ITimeWarpHook
{
public:
    explicit ZPlaneSlopeHook(double slope) : slope(slope) {}
    double sourcePositionAt(int64 frame) override { return static_cast<double>(frame) * slope; }
    double slope;
};

// Gapless marks every `period` frames.
PPitchMarkList* zplaneMarks(int32 count, float period)
{
    // The list is returned with one reference, which the caller releases after the playlist has
    // finished with it.
    auto* list = new PPitchMarkList;
    for (int32 i = 0; i < count; ++i)
    {
        PitchMark mark;
        mark.position = static_cast<int64>(i * period);
        mark.length = period;
        list->append(mark);
    }
    return list;
}

AudioTesting::MemoryStream* zplaneSource(int64 frames)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = 1;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* stream = new AudioTesting::MemoryStream(coding, frames);
    auto* samples = reinterpret_cast<float*>(stream->bytes.data());
    // The sine repeats every 200 frames, as do the marks most tests use, so one period could pass
    // for another. The small ramp over 7 frames prevents that: 200 leaves a remainder of 4 when
    // divided by 7, so samples one period apart differ by 0.003 or 0.004.
    for (int64 k = 0; k < frames; ++k)
        samples[k] =
            static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * static_cast<double>(k) / 200.0) +
                               0.001 * static_cast<double>(k % 7));
    return stream;
}

// The accessor hands out 32-bit float samples, the form the playlist renders in. The caller
// releases it.
AudioAccessor* zplaneReader(AudioStream* stream)
{
    auto* reader = new AudioAccessor(stream, AudioCoding::kRead, 1);
    reader->setSampleFormat(AudioCoding::kFloat);
    reader->setSampleSize(32);
    return reader;
}

// Marks of the given lengths, one after the other.
PPitchMarkList* zplaneMarksOfLengths(std::initializer_list<float> lengths)
{
    auto* list = new PPitchMarkList;
    int64 position = 0;
    for (float length : lengths)
    {
        PitchMark mark;
        mark.position = position;
        mark.length = length;
        list->append(mark);
        // The next mark starts after the whole frames of this one plus one more, so a fractional
        // length cannot overlap it: 100.4 moves the position on by 101.
        position += static_cast<int64>(length) + 1;
    }
    return list;
}

} // namespace

TEST(PPsolaPlaylist, HandedMarksGetTheirLengthsOverTheRateRoundedHalfUp)
{
    struct Case
    {
        std::initializer_list<float> lengths;
        int32 first;
        int32 second;
    };
    // Half of 100.4 is 50.2 and gives 50, half of 101 is 50.5 and goes up to 51, and half of 0.6
    // is 0.3 and gives 0. Half of 3.0e10 does not fit in 32 bits, so the length stops at the
    // largest or smallest int32. The smallest is written as a difference because 2147483648 is not
    // an int literal.
    for (const Case& item : {Case{{100.0f, 100.4f}, 50, 50}, Case{{101.0f, 0.6f}, 51, 0},
                             Case{{3.0e10f, -3.0e10f}, 2147483647, -2147483647 - 1}})
    {
        PPitchMarkList* marks = zplaneMarksOfLengths(item.lengths);
        PPsolaPlaylist playlist;
        // The rate comes before the marks on purpose. Lengths made by a later change of rate are
        // truncated, so 101 at rate 2 would give 50 instead of 51.
        playlist.setRate(2.0);
        playlist.setPitchMarks(marks);
        ASSERT_EQ(playlist.countSegments(), 2);
        EXPECT_EQ(playlist.segmentAt(0).length, item.first) << *item.lengths.begin();
        EXPECT_EQ(playlist.segmentAt(1).length, item.second) << *item.lengths.begin();
        // Repeats are filled in by planning, which has not run yet, so they must still be 0.
        EXPECT_EQ(playlist.segmentAt(0).repeats, 0);
        marks->releaseRef();
    }
}

TEST(PPsolaPlaylist, TheHeldListHandedAgainKeepsItsPlanAndAnotherReplacesIt)
{
    PPitchMarkList* marks = zplaneMarks(20, 200.0f);
    PPitchMarkList* other = zplaneMarksOfLengths({90.0f});
    ZPlaneSlopeHook hook(1.0);
    PPsolaPlaylist playlist;
    playlist.setHook(&hook);
    playlist.setRate(1.0);
    playlist.setPitchMarks(marks);
    playlist.ensurePlanned(1000);
    const int64 planned = playlist.getPlannedEnd();
    ASSERT_GT(planned, 0);
    // Counted while the playlist already has its own reference, so a drop of one below shows that
    // it let go of the list.
    const int32 held = marks->getRefCount();

    // Not read again: the plan made so far stays, and no reference is added.
    playlist.setPitchMarks(marks);
    EXPECT_EQ(playlist.getPlannedEnd(), planned);
    EXPECT_EQ(playlist.segmentAt(0).length, 200);
    EXPECT_EQ(marks->getRefCount(), held);

    playlist.setPitchMarks(other);
    EXPECT_EQ(marks->getRefCount(), held - 1);
    EXPECT_EQ(playlist.countSegments(), 1);
    // A plan belongs to the marks it was made from, so replacing the list must take the planned
    // end back to 0.
    EXPECT_EQ(playlist.getPlannedEnd(), 0);
    playlist.setPitchMarks(nullptr);
    EXPECT_EQ(other->getRefCount(), 1);
    EXPECT_EQ(playlist.countSegments(), 0);
    marks->releaseRef();
    other->releaseRef();
}

// Before the stream sets its rate (or with one no length can be divided by)
// the marks are held without lengths; the first usable rate makes them.
TEST(PPsolaPlaylist, MarksHandedBeforeAUsableRateWaitForIt)
{
    // The value -1 means that setRate is not called at all, and the others are handed over. NaN
    // compares unequal to -1, so it does reach setRate.
    for (double rate : {-1.0, 0.0, std::numeric_limits<double>::infinity(), std::nan("")})
    {
        PPitchMarkList* marks = zplaneMarksOfLengths({100.0f, 101.0f});
        PPsolaPlaylist playlist;
        if (rate != -1.0) playlist.setRate(rate);
        playlist.setPitchMarks(marks);
        EXPECT_EQ(playlist.countSegments(), 0) << rate;
        // The second reference shows that the playlist already holds the list, although it has no
        // segments to show for it yet.
        EXPECT_EQ(marks->getRefCount(), 2) << rate;
        playlist.setRate(2.0);
        ASSERT_EQ(playlist.countSegments(), 2) << rate;
        EXPECT_EQ(playlist.segmentAt(1).length, 50) << rate; // 101 / 2, truncated as a rate change does
        playlist.setPitchMarks(nullptr);
        marks->releaseRef();
    }
}

TEST(PPsolaPlaylist, TheWindowRisesAsASquaredSineInSinglePrecision)
{
    PPsolaPlaylist playlist;
    playlist.createWindow();
    EXPECT_EQ(playlist.fadeAt(0), 0.0f);
    // The sine of a quarter turn times 4095 / 8191, squared, is about 0.499904. The entry lies
    // just below one half because the table's middle falls between two entries.
    EXPECT_EQ(playlist.fadeAt(4095), 0.49990416f);
    EXPECT_EQ(playlist.fadeAt(8191), 1.0f);
    // Equal neighbours are allowed, since near both ends the curve is so flat that two entries may
    // round to the same float.
    for (int32 i = 1; i < PPsolaPlaylist::kFadeSize; ++i)
        ASSERT_GE(playlist.fadeAt(i), playlist.fadeAt(i - 1)) << i;
}

TEST(PPsolaPlaylist, PlansRepeatsByTheMapsSlope)
{
    PPitchMarkList* marks = zplaneMarks(100, 200.0f);
    struct Case
    {
        double slope;
        double repeatsPerPeriod;
    };
    // At slope 1 each period is played once. At 0.5 the output is twice as long and each period is
    // needed twice, while at 2 about every other period is left out, with 0 repeats.
    for (const Case& item : {Case{1.0, 1.0}, Case{0.5, 2.0}, Case{2.0, 0.5}})
    {
        ZPlaneSlopeHook hook(item.slope);
        PPsolaPlaylist playlist;
        playlist.setHook(&hook);
        playlist.setPitchMarks(marks);
        playlist.setRate(1.0);
        playlist.ensurePlanned(16000);
        int64 repeats = 0;
        int32 segments = 0;
        // Segments 10 to 29 keep clear of the start of the plan. At slope 0.5 they cover source
        // frames 2000 to 6000, which is output 4000 to 12000 and inside the 16000 frames planned.
        // Over 20 segments the tolerance of 0.1 allows a difference of two repeats.
        for (int32 i = 10; i < 30; ++i)
        {
            repeats += playlist.segmentAt(i).repeats;
            ++segments;
        }
        EXPECT_NEAR(static_cast<double>(repeats) / segments, item.repeatsPerPeriod, 0.1) << item.slope;
    }
    marks->releaseRef();
}

TEST(PPsolaPlaylist, TheRateSetsTheLengthsAndTheSameRateChangesNothing)
{
    PPitchMarkList* marks = zplaneMarks(20, 201.0f);
    ZPlaneSlopeHook hook(1.0);
    PPsolaPlaylist playlist;
    playlist.setHook(&hook);
    playlist.setPitchMarks(marks);
    playlist.setRate(1.5);
    EXPECT_EQ(playlist.segmentAt(3).length, 134); // 201 / 1.5, truncated
    playlist.ensurePlanned(1000);
    const int64 planned = playlist.getPlannedEnd();
    const int32 next = playlist.getNextSegment();
    // Setting the same rate again must not throw away the plan, so both the planned end and the
    // next segment stay. A different rate changes the lengths, and planning starts over from
    // segment 0.
    playlist.setRate(1.5);
    EXPECT_EQ(playlist.getPlannedEnd(), planned);
    EXPECT_EQ(playlist.getNextSegment(), next);
    playlist.setRate(0.5);
    EXPECT_EQ(playlist.segmentAt(3).length, 402);
    EXPECT_EQ(playlist.getPlannedEnd(), 0);
    EXPECT_EQ(playlist.getNextSegment(), 0);
    // This test never calls createWindow, so the fade table must have been made by the calls
    // above.
    EXPECT_EQ(playlist.fadeAt(0), 0.0f);
    EXPECT_NEAR(playlist.fadeAt(8191), 1.0f, 1e-6);
    marks->releaseRef();
}

TEST(PPsolaPlaylist, RateOneOverGaplessMarksIsTheSource)
{
    AudioTesting::MemoryStream* source = zplaneSource(20000);
    PPitchMarkList* marks = zplaneMarks(100, 200.0f);
    ZPlaneSlopeHook hook(1.0);
    PPsolaPlaylist playlist;
    playlist.setHook(&hook);
    playlist.setPitchMarks(marks);
    playlist.setRate(1.0);
    // Planned well past output frame 6000, where the rendering below ends, so that the render does
    // not run out of periods.
    playlist.ensurePlanned(19000);
    AudioAccessor* reader = zplaneReader(source);
    std::vector<float> out(5000);
    ASSERT_EQ(playlist.render(reader, out.data(), 5000, 1000), 5000);
    const auto* samples = reinterpret_cast<const float*>(source->bytes.data());
    // At slope 1 over gapless marks, the stretch of source leading up to the next mark is the
    // current period itself. Fading from one to the other therefore mixes equal samples, and the
    // result matches the source if the two gains add up to 1.
    for (int32 k = 0; k < 5000; ++k)
        ASSERT_NEAR(out[static_cast<std::size_t>(k)], samples[1000 + k], 1e-6) << k;
    reader->releaseRef();
    marks->releaseRef();
    source->releaseRef();
}

TEST(PPsolaPlaylist, BelowHalfRateAPeriodIsAFadeOutAndTheNextLeadIn)
{
    AudioTesting::MemoryStream* source = zplaneSource(20000);
    PPitchMarkList* marks = zplaneMarks(50, 200.0f);
    ZPlaneSlopeHook hook(0.5);
    PPsolaPlaylist playlist;
    playlist.setHook(&hook);
    playlist.setPitchMarks(marks);
    playlist.setRate(0.5);
    playlist.ensurePlanned(8000);
    EXPECT_EQ(playlist.segmentAt(2).length, 400);
    // The two cursors are made by hand instead of taken from the plan. They start one 200-frame
    // period apart in the source, but each lasts 400 output frames, since 200 / 0.5 = 400.
    PPsolaPlaylist::Cursor current{1000, 400, 0, 0};
    PPsolaPlaylist::Cursor next{1200, 400, 0, 1};
    AudioAccessor* reader = zplaneReader(source);
    // The buffer starts at 9, far outside the signal's range, so a frame left unwritten in the
    // silent middle would show.
    std::vector<float> out(400, 9.0f);
    ASSERT_EQ(playlist.renderPeriod(reader, out.data(), current, next, 400), 400);
    const auto* samples = reinterpret_cast<const float*>(source->bytes.data());
    // The start: the period itself, not yet faded; the middle: nothing of
    // either; the end: the next period's lead-in almost whole.
    EXPECT_NEAR(out[1], samples[current.source + 1], 1e-3);
    EXPECT_NEAR(out[199], 0.0f, 1e-3);
    EXPECT_NEAR(out[200], 0.0f, 1e-6);
    // The lead-in is aligned to end where the next period starts, so output frame 399 is source
    // frame 1200 - 400 + 399 = 1199, the last one before the mark at 1200.
    EXPECT_NEAR(out[399], samples[next.source - 400 + 399], 1e-3);
    reader->releaseRef();
    marks->releaseRef();
    source->releaseRef();
}

TEST(AudioZPlaneStream, TakesTheClipsMarksOrAnalysesOnceAndKeepsThem)
{
    AudioTesting::MemoryStream* source = zplaneSource(30000);
    auto* clip = new PAudioClip;
    {
        // Marks already kept with the clip are used as they are.
        PPitchMarkList* kept = zplaneMarks(150, 200.0f);
        clip->setObject("OLA src segments", kept, 1);
        auto* stream = new AudioZPlaneStream(source);
        stream->setStretchFactor(1.0);
        stream->buildTimeMap(clip, nullptr);
        AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
        ASSERT_NE(access, nullptr);
        // The same pointer shows that opening the stream did not put a new analysis in place of
        // the marks already there.
        EXPECT_EQ(clip->getObject("OLA src segments", "PPitchMarkList"), kept);
        std::vector<float> out(4000);
        access->setPosition(2000);
        ASSERT_EQ(access->read(4000, out.data()), 4000);
        const auto* samples = reinterpret_cast<const float*>(source->bytes.data());
        // At stretch 1 the output position is the source position, so frame 100 of a read starting
        // at 2000 must be source frame 2100.
        EXPECT_NEAR(out[100], samples[2100], 1e-5);
        access->close();
        access->destroy();
        stream->releaseRef();
    }
    {
        // Without: one analysis, stored for the next opening.
        auto* fresh = new PAudioClip;
        auto* stream = new AudioZPlaneStream(source);
        stream->buildTimeMap(fresh, nullptr);
        AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
        ASSERT_NE(access, nullptr);
        CmObject* analysed = fresh->getObject("OLA src segments", "PPitchMarkList");
        ASSERT_NE(analysed, nullptr);
        // The source holds 30000 / 200 = 150 periods, so more than 100 marks means that the
        // analysis followed the sine through most of it.
        EXPECT_GT(static_cast<PPitchMarkList*>(analysed)->getCount(), 100);
        access->close();
        access->destroy();
        access = stream->openAccessStream(AudioCoding::kRead);
        // An equal pointer after the second opening means the stored list was used again, not
        // replaced by a new one.
        EXPECT_EQ(fresh->getObject("OLA src segments", "PPitchMarkList"), analysed);
        access->close();
        access->destroy();
        stream->releaseRef();
        fresh->releaseRef();
    }
    {
        // No clip: it does not open.
        auto* stream = new AudioZPlaneStream(source);
        // The marks are looked up in the clip and stored there, so without one the opening has to
        // return null.
        stream->buildTimeMap(nullptr, nullptr);
        EXPECT_EQ(stream->openAccessStream(AudioCoding::kRead), nullptr);
        stream->releaseRef();
    }
    clip->releaseRef();
    source->releaseRef();
}
