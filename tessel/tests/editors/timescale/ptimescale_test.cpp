// The time scale: conversions, zoom limits and the zoom value's curve, the
// grid numbers per display format, and snapping to steps and to the grid.
#include "editors/timescale/ptimescale.h"

#include "editors/timescale/ptimescalevalues.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tsingletempotrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TTime timeScaleSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Counts the scale's change notices and what they said.
class ScaleListener : public CmObject
{
public:
    // Takes the flags while the notice is being delivered, because the scale clears its change
    // flags afterwards. The unchecked cast means that this listener may be attached to time scales
    // only.
    void update(CmObject* sender, int32 code) override
    {
        if (code != 1) return;
        ++notices;
        lastFlags = static_cast<PTimeScale*>(sender)->getFlags();
    }
    int32 notices = 0;
    uint32 lastFlags = 0;
};

// A 4/4 project at 120 beats per minute: a bar is 1920 ticks, 2 seconds.
struct MusicalTracks
{
    MusicalTracks()
    {
        // Both tracks are reference counted, and this struct holds the reference that its
        // destructor releases. The tests declare it before the scale, so the scale is destroyed
        // first and never outlives its tracks.
        tempo = new TSingleTempoTrack(120.0f);
        signature = new TDefaultSignatureTrack;
    }
    ~MusicalTracks()
    {
        tempo->releaseRef();
        signature->releaseRef();
    }
    Veltraxon::ITempoTrack* tempoTrack() { return tempo; }
    Veltraxon::ISignatureTrack* signatureTrack() { return signature; }
    // Times in this domain count ticks. In 4/4 a bar of 1920 ticks gives 480 to a quarter and 120
    // to a sixteenth, the numbers that the snapping tests below rely on.
    TTimeDomain domain() { return TTimeDomain(tempoTrack(), signatureTrack()); }
    TSingleTempoTrack* tempo;
    TDefaultSignatureTrack* signature;
};

// Answers a fixed step and records what it was asked.
class RecordingQuantizer : public ITimeScaleQuantizer
{
public:
    // Rounds down to a multiple of 160 and adds a whole step when going forward: 500 gives 480, or
    // 640 forward. The other two directions get the same answer, so a test has to check
    // `lastDirection` to tell them apart.
    double quantize(double ticks, Veltraxon::ISignatureTrack*, int32 direction) override
    {
        lastTicks = ticks;
        lastDirection = direction;
        return std::floor(ticks / 160.0) * 160.0 + (direction == PTimeScale::kForward ? 160.0 : 0.0);
    }
    // Both records start at -1, which no test passes in, so a quantizer that was never asked is
    // recognizable.
    double lastTicks = -1.0;
    int32 lastDirection = -1;
};

} // namespace

TEST(TimeScale, PixelsRoundToNearestAndSaturateAtBothEnds)
{
    PTimeScale scale;
    scale.setZoom(0.5);
    scale.setOrigin(timeScaleSeconds(10.0));
    int32 x = 0;
    struct Case
    {
        double seconds;
        int32 pixel;
    };
    // At half a second per pixel from an origin of 10 s, 10.25 is pixel 0.5 and rounds up to 1,
    // while 10.24 is 0.48 and stays at 0. Left of the origin 9.74 is -0.52 and becomes -1, and
    // 9.76 is -0.48 and becomes 0.
    for (const Case& c :
         {Case{10.0, 0}, Case{10.24, 0}, Case{10.25, 1}, Case{9.74, -1}, Case{9.76, 0}, Case{110.0, 200}})
    {
        scale.timeToPixel(timeScaleSeconds(c.seconds), x);
        EXPECT_EQ(x, c.pixel) << c.seconds;
    }
    // Converting a double outside the int32 range is undefined in C++, so the scale has to clamp
    // before it converts. NaN fits neither end and is given pixel 0.
    scale.timeToPixel(timeScaleSeconds(1e300), x);
    EXPECT_EQ(x, std::numeric_limits<int32>::max());
    scale.timeToPixel(timeScaleSeconds(-1e300), x);
    EXPECT_EQ(x, std::numeric_limits<int32>::min());
    scale.timeToPixel(timeScaleSeconds(std::nan("")), x);
    EXPECT_EQ(x, 0);
    TTime back;
    scale.pixelToTime(7, back);
    // 10 + 7 * 0.5 = 13.5.
    EXPECT_DOUBLE_EQ(back.seconds(), 13.5);
}

TEST(TimeScale, ZoomLimitsClampAndTheRangeKeepsThePixelsInside)
{
    // The cast gives the null pointer a type, so that the constructor taking a controller is
    // chosen. A scale made this way starts with its own default zoom and with the snap flag set.
    PTimeScale owned(static_cast<PTimeEditController*>(nullptr));
    EXPECT_DOUBLE_EQ(owned.getZoom(), 0.05);
    EXPECT_TRUE(owned.getFlags() & PTimeScale::kSnapLocating);

    PTimeScale scale;
    // The end must stay on a pixel that an int32 can hold. With an end of 2147483647 * 0.01 s, the
    // finest zoom that allows this is 0.01 s per pixel, so the request for 0.001 is raised to it.
    scale.setEnd(timeScaleSeconds(2147483647.0 * 0.01));
    scale.setZoom(0.001);
    EXPECT_DOUBLE_EQ(scale.getZoom(), 0.01); // the range minimum
    scale.setZoom(1e9);
    EXPECT_DOUBLE_EQ(scale.getZoom(), 100000.0);
    scale.setZoom(1.0);
    // Raising the minimum above the current zoom of 1.0 moves the zoom along at once, with no
    // further `setZoom()`.
    scale.setMinZoom(2.0);
    EXPECT_DOUBLE_EQ(scale.getZoom(), 2.0);
    scale.setMinZoom(200000.0); // at or above the maximum: ignored
    EXPECT_DOUBLE_EQ(scale.getMinZoom(), 2.0);
    scale.setMaxZoom(1.0); // below the minimum: ignored
    EXPECT_DOUBLE_EQ(scale.getMaxZoom(), 100000.0);
    // 3.0 lies above the minimum of 2.0 and is accepted, unlike the 1.0 before it; the zoom of 50
    // is then held at 3.
    scale.setMaxZoom(1.5 * 2.0);
    scale.setZoom(50.0);
    EXPECT_DOUBLE_EQ(scale.getZoom(), 3.0);
}

TEST(TimeScale, TheSameDomainAgainAnnouncesNothing)
{
    PTimeScale scale;
    ScaleListener listener;
    scale.addDependent(&listener);
    scale.setDisplayFormat(TTimeDomain::kFrames25);
    EXPECT_EQ(listener.notices, 1);
    // The flag is looked at in the copy taken during the notice, since the scale itself has
    // already cleared it by now.
    EXPECT_TRUE(listener.lastFlags & PTimeScale::kDisplayChanged);
    EXPECT_FALSE(scale.getFlags() & PTimeScale::kDisplayChanged); // cleared after the notice
    scale.setDisplayFormat(TTimeDomain::kFrames25);
    // Names the domain already shown, so it counts as no change even though it comes in through
    // the other setter.
    scale.setDomain(TTimeDomain(TTimeDomain::kFrames25, 0.0));
    EXPECT_EQ(listener.notices, 1);
    scale.setZoom(scale.getZoom());
    EXPECT_EQ(listener.notices, 1);
    scale.setZoom(0.25);
    EXPECT_EQ(listener.notices, 2);
    EXPECT_TRUE(listener.lastFlags & PTimeScale::kZoomChanged);
    // The listener is declared after the scale and is destroyed before it, so it has to be
    // detached while it still exists.
    scale.removeDependent(&listener);
}

TEST(TimeScale, TheZoomValueFollowsTheCurveBetweenTheLimits)
{
    EXPECT_NEAR(PTimeScale::zoomCurveExponent(), 5.129283, 1e-6);
    PTimeScale scale;
    scale.setEnd(timeScaleSeconds(1800.0));
    scale.setZoom(0.05);
    PTimeScaleValue* value = scale.getZoomValue();
    // The expected values fit (1 - n) ^ 5.129283 * 100000 for a normalized value n: 1 - 0.94090 =
    // 0.0591, which raised to the exponent is about 5.0e-7, and that gives 0.05 s per pixel. The
    // minimum zoom is too small to show here.
    EXPECT_NEAR(value->getNormalized(), 0.94090, 1e-5);
    EXPECT_NEAR(scale.zoomOfNormalized(0.0), 100000.0, 1e-9);
    // The scale runs backwards: 0 is the coarsest zoom and 1 the finest, at which the end of 1800
    // s falls on the last int32 pixel, about 8.4e-7 s per pixel.
    EXPECT_NEAR(scale.zoomOfNormalized(1.0), 1800.0 / 2147483647.0, 1e-15);
    // The round trip is compared as a ratio because the zooms span almost six powers of ten; a
    // fixed margin would be far too loose for 0.001 or too tight for 900.
    for (double z : {0.001, 0.05, 3.0, 900.0})
        EXPECT_NEAR(scale.zoomOfNormalized(scale.normalizedOfZoom(z)) / z, 1.0, 1e-9) << z;
    // A zoom the scale sets itself does not come back as a request: without an
    // owner nothing would take it, and the zoom stays.
    value->setNormalized(0.5f);
    EXPECT_DOUBLE_EQ(scale.getZoom(), 0.05);
}

TEST(TimeScale, GridNumbersPerDisplayFormat)
{
    struct Case
    {
        const char* name;
        int32 type;
        // Used by the sample row alone; the other formats ignore it and leave it at 0.
        double rate;
        double zoom; // seconds per pixel
        // Counted in the unit of the display format: seconds, samples or frames.
        double unit;
        int32 major;
        int32 medium;
        // -1 leaves the label distance of that row unchecked.
        int32 label;
    };
    // In the first row a line every 0.1 s at 5 ms per pixel stands every 20 pixels, so a label on
    // each fifth line keeps the default 100 pixels. In the second, 35 samples fall on a pixel and
    // a 500-sample step is about 14 pixels wide. The last two rows are zoomed out so far that a
    // whole day is less than a pixel; the unit then stays at one day, written as 86400 s or as
    // that many seconds' worth of frames.
    const Case cases[] = {
        {"seconds at 5 ms", TTimeDomain::kSeconds, 0.0, 0.005, 0.1, 10, 5, 5},
        {"samples, 350 per 10 px", TTimeDomain::kSamples, 35000.0, 0.001, 500.0, 5, 0, -1},
        {"25 fps, half a frame per 10 px", TTimeDomain::kFrames25, 0.0, 0.5 / 25.0 / 10.0, 1.0, 25, 5, -1},
        {"user rate, a frame per 10 px", TTimeDomain::kUserFrames, 0.0, 1.0 / 60.0 / 10.0, 6.0, 10, 5, -1},
        {"seconds beyond the last row", TTimeDomain::kSeconds, 0.0, 100000.0, 86400.0, 24, 12, -1},
        {"frames beyond the last row", TTimeDomain::kFrames25, 0.0, 100000.0, 86400.0 * 25.0, 24, 12, -1},
    };
    for (const Case& c : cases)
    {
        // A new scale for each row keeps the format, rate and zoom of one from reaching the next.
        PTimeScale scale;
        if (c.type == TTimeDomain::kSamples) scale.setSampleRate(c.rate);
        scale.setDisplayFormat(c.type);
        scale.setZoom(c.zoom);
        EXPECT_NEAR(scale.getGridUnit(), c.unit, 1e-9) << c.name;
        EXPECT_EQ(scale.getMajorEvery(), c.major) << c.name;
        EXPECT_EQ(scale.getMediumEvery(), c.medium) << c.name;
        if (c.label > 0)
        {
            EXPECT_EQ(scale.getLabelEvery(), c.label) << c.name;
        }
    }
}

TEST(TimeScale, ASmallerLabelSpacingLabelsCloserStepsButNeverCloserThanItAllows)
{
    // A new scale keeps labels 100 pixels apart; a preview's ruler asks 40.
    bool closer = false;
    for (double zoom : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.5, 2.0})
    {
        SCOPED_TRACE(zoom);
        PTimeScale wide;
        EXPECT_EQ(wide.getLabelSpacing(), 100);
        wide.setZoom(zoom);
        PTimeScale narrow;
        narrow.setLabelSpacing(40);
        narrow.setZoom(zoom);
        // Equal distances are allowed at a single zoom, since both may land on the same step.
        // `closer` collects whether any zoom gave a real difference; without it, a scale that
        // ignored the setting would pass.
        EXPECT_LE(narrow.getLabelEvery(), wide.getLabelEvery());
        closer = closer || narrow.getLabelEvery() < wide.getLabelEvery();
        // Labels stand at least nine tenths of the spacing apart.
        const double pixels = narrow.getLabelEvery() * narrow.getGridUnit() / zoom;
        // Lines per label times seconds per line, divided by seconds per pixel, gives the label
        // distance in pixels: 5 * 0.1 / 0.005 = 100.
        EXPECT_GE(pixels + 1e-9, 40 * 0.91) << "label every " << narrow.getLabelEvery();
        // Set after the zoom, the grid is computed again.
        wide.setLabelSpacing(40);
        // The order of the two setters must not matter: spacing then zoom on one scale, zoom then
        // spacing on the other.
        EXPECT_EQ(wide.getLabelEvery(), narrow.getLabelEvery());
    }
    EXPECT_TRUE(closer) << "40 pixels never labelled closer steps than 100";
    PTimeScale scale;
    scale.setLabelSpacing(0);
    EXPECT_EQ(scale.getLabelSpacing(), 1) << "below one pixel every pixel's line would be labelled";
}

TEST(TimeScale, TheUserRateTakesTheSecondsGridOnceTenPixelsHoldAFrame)
{
    PTimeScale scale;
    scale.setDisplayFormat(TTimeDomain::kUserFrames);
    // The threshold is tried from both sides. Just below one frame in ten pixels the lines still
    // stand on single frames, a little over ten pixels apart; at exactly one frame the grid
    // changes over.
    scale.setZoom(0.99 / 60.0 / 10.0); // 10 px hold 0.99 frame
    EXPECT_DOUBLE_EQ(scale.getGridUnit(), 1.0);
    EXPECT_EQ(scale.getMajorEvery(), 30);       // the sub-second row of the other rates
    scale.setZoom(1.0 / 60.0 / 10.0);           // exactly one frame
    // The unit stays in frames after the change to the seconds table: 0.1 s at 60 frames a second
    // is 6.
    EXPECT_DOUBLE_EQ(scale.getGridUnit(), 6.0); // 0.1 s of the seconds table
    EXPECT_EQ(scale.getMajorEvery(), 10);
}

TEST(TimeScale, GridLevelsOfALinearDisplay)
{
    PTimeScale scale;
    scale.setZoom(0.005);
    int32 x = 0;
    int32 level = 0;
    scale.getGridLine(5, x, level);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(level, 2);
    scale.getGridLine(10, x, level);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(level, 3);
    scale.getGridLine(3, x, level);
    EXPECT_EQ(level, 1);
}

TEST(TimeScale, MusicalLabelsKeepFurtherApartBeyondBar200000)
{
    MusicalTracks tracks;
    PTimeScale scale;
    scale.setTracks(tracks.tempoTrack(), tracks.signatureTrack());
    scale.setDisplayFormat(TTimeDomain::kMusical);
    // A bar is 2 s: 40 px at 0.05 s per pixel, 28.6 px at 0.07.
    scale.setEnd(timeScaleSeconds(10.0));
    scale.setZoom(0.05);
    EXPECT_EQ(scale.getLabelEvery(), 1);
    scale.setZoom(0.07);
    // Bars 28.6 pixels wide are too narrow to label each one, so every second bar is labelled, 57
    // pixels apart.
    EXPECT_EQ(scale.getLabelEvery(), 2);
    // Beyond bar 200000 the least distance is 60 px.
    scale.setEnd(timeScaleSeconds(2.0 * 200001.5));
    scale.setZoom(0.05);
    // Bars of 40 pixels were wide enough before, but fall short of 60, so the labels move to every
    // second bar, 80 pixels apart.
    EXPECT_EQ(scale.getLabelEvery(), 2);
    scale.setZoom(0.07);
    // Two bars are 57 pixels, just under the limit, and the distance goes on to four bars, not
    // three.
    EXPECT_EQ(scale.getLabelEvery(), 4);
}

TEST(TimeScaleSnapping, TheSnapStepOfEachFamily)
{
    struct Case
    {
        int32 type;
        int32 index;
        double step;
    };
    // The same index means a different step in each family, and the step is counted in the
    // family's own unit: index 3 is one second in both the seconds and the sample row, written as
    // 1.0 and as 48000 samples at the rate set below.
    for (const Case& c : {Case{TTimeDomain::kSeconds, 0, 0.001}, Case{TTimeDomain::kSeconds, 3, 1.0},
                          Case{TTimeDomain::kFrames2997, 5, 30.0}, Case{TTimeDomain::kFrames25, 0, 0.0125},
                          Case{TTimeDomain::kFilm16mm, 4, 40.0}, Case{TTimeDomain::kFilm35mm, 4, 64.0},
                          Case{TTimeDomain::kSamples, 3, 48000.0}})
    {
        PTimeScale scale;
        scale.setSampleRate(48000.0);
        scale.setDisplayFormat(c.type);
        scale.getSnapValue()->setValue(c.index);
        EXPECT_NEAR(scale.getSnapStep(), c.step, 1e-9) << c.type << "/" << c.index;
    }
}

TEST(TimeScaleSnapping, StepsTakeTheDirectionAndNeverGoBeforeZero)
{
    PTimeScale scale;
    scale.getSnapValue()->setValue(2); // 100 ms
    struct Case
    {
        double in;
        // 0 takes the nearest step, 1 goes back and 2 goes forward.
        int32 direction;
        double out;
    };
    // Forward from 0.2, which already lies on a step, goes on to 0.3 instead of staying. The
    // nearest step to -0.4 is itself below zero and is raised to 0.
    for (const Case& c : {Case{0.26, 0, 0.3}, Case{0.24, 0, 0.2}, Case{0.26, 1, 0.2}, Case{0.21, 2, 0.3},
                          Case{0.2, 2, 0.3}, Case{-0.4, 0, 0.0}})
    {
        TTime t = timeScaleSeconds(c.in);
        EXPECT_TRUE(scale.snapToStep(t, c.direction));
        EXPECT_NEAR(t.seconds(), c.out, 1e-12) << c.in << " " << c.direction;
    }
    // Steps are laid on the displayed time, not the stored one: 0.01 + 0.05 = 0.06 goes back to
    // 0.0, and taking the offset off again leaves -0.05.
    scale.setDisplayOffset(timeScaleSeconds(0.05));
    TTime nearZero = timeScaleSeconds(0.01);
    scale.snapToStep(nearZero, 1);
    EXPECT_DOUBLE_EQ(nearZero.seconds(), 0.0); // -0.05 becomes 0
}

TEST(TimeScaleSnapping, FramesAtTheDropRateSnapToWholeSeconds)
{
    PTimeScale scale;
    scale.setDisplayFormat(TTimeDomain::kFrames2997);
    scale.getSnapValue()->setValue(5);
    // Given in frames, the scale's own unit. The step is 30 frames, and 44 is 14 away from 30 but
    // 16 from 60.
    TTime t(scale.getDomain(), 44.0);
    scale.snapToStep(t, 0);
    EXPECT_DOUBLE_EQ(t.value, 30.0);
}

TEST(TimeScaleSnapping, SnappingToTheShownGrid)
{
    PTimeScale scale;
    scale.setZoom(0.05); // a line every second
    ASSERT_DOUBLE_EQ(scale.getGridUnit(), 1.0);
    struct Case
    {
        double in;
        int32 direction;
        double out;
    };
    // A time on a line stays there for nearest and backward but moves a whole line on for forward.
    // Halfway between two lines, 2.5 goes up to 3.0.
    for (const Case& c : {Case{2.0, 2, 3.0}, Case{2.0, 1, 2.0}, Case{2.0, 0, 2.0}, Case{2.5, 0, 3.0},
                          Case{2.4, 0, 2.0}, Case{2.6, 1, 2.0}, Case{2.1, 2, 3.0}})
    {
        TTime t = timeScaleSeconds(c.in);
        scale.snap(t, c.direction);
        EXPECT_NEAR(t.seconds(), c.out, 1e-9) << c.in << " " << c.direction;
    }
    // The result keeps the time's own domain.
    TTime samples(TTimeDomain(TTimeDomain::kSamples, 1000.0), 2600.0);
    scale.snap(samples, 0);
    EXPECT_EQ(samples.domain.getType(), TTimeDomain::kSamples);
    EXPECT_NEAR(samples.value, 3000.0, 1e-9);
}

TEST(TimeScaleSnapping, AMusicalGridSnapsToBarsOrSixteenthsByTheBarWidth)
{
    MusicalTracks tracks;
    PTimeScale scale;
    scale.setTracks(tracks.tempoTrack(), tracks.signatureTrack());
    scale.setDisplayFormat(TTimeDomain::kMusical);
    scale.setEnd(timeScaleSeconds(60.0));
    const TTimeDomain ticks = tracks.domain();
    // 35 px per bar: bar lines only.
    scale.setZoom(2.0 / 35.0);
    // Tick 2420 is 500 past the bar line at 1920 and 1420 short of the one at 3840. `snap()`
    // overwrites its argument, so every check below starts from a new time.
    TTime t(ticks, 1920.0 + 500.0);
    scale.snap(t, PTimeScale::kNearest);
    EXPECT_DOUBLE_EQ(t.value, 1920.0);
    t = TTime(ticks, 1920.0 + 500.0);
    scale.snap(t, PTimeScale::kForward);
    EXPECT_DOUBLE_EQ(t.value, 3840.0);
    // 400 px per bar: sixteenths.
    scale.setZoom(2.0 / 400.0);
    t = TTime(ticks, 1920.0 + 500.0);
    scale.snap(t, PTimeScale::kNearest);
    EXPECT_DOUBLE_EQ(t.value, 1920.0 + 480.0);
    t = TTime(ticks, 1920.0 + 500.0);
    scale.snap(t, PTimeScale::kBackward);
    EXPECT_DOUBLE_EQ(t.value, 1920.0 + 480.0);
    t = TTime(ticks, 1920.0 + 500.0);
    scale.snap(t, PTimeScale::kForward);
    EXPECT_DOUBLE_EQ(t.value, 1920.0 + 600.0);
}

TEST(TimeScaleSnapping, AQuantizerTakesTheDirectionUnchanged)
{
    MusicalTracks tracks;
    RecordingQuantizer quantizer;
    PTimeScale scale;
    scale.setTracks(tracks.tempoTrack(), tracks.signatureTrack());
    scale.setDisplayFormat(TTimeDomain::kMusical);
    // From here on the quantizer decides the steps of a musical display in place of the scale's
    // own.
    scale.setQuantizer(&quantizer);
    EXPECT_EQ(scale.getSnapIndex(), 2);
    EXPECT_DOUBLE_EQ(scale.getSnapStep(), 160.0); // the forward answer for tick 1
    for (int32 direction : {0, 1, 2})
    {
        TTime t(tracks.domain(), 500.0);
        scale.snapToStep(t, direction);
        // The tick reaches the quantizer as it is, neither rounded nor shifted, so the rounding
        // seen below is the quantizer's alone.
        EXPECT_DOUBLE_EQ(quantizer.lastTicks, 500.0);
        EXPECT_EQ(quantizer.lastDirection, direction);
        EXPECT_DOUBLE_EQ(t.value, direction == 2 ? 640.0 : 480.0);
    }
    scale.setQuantizer(nullptr);
}

TEST(TimeScaleSnapping, MusicalStepsWalkDownToTheirLevel)
{
    MusicalTracks tracks;
    PTimeScale scale;
    scale.setTracks(tracks.tempoTrack(), tracks.signatureTrack());
    scale.setDisplayFormat(TTimeDomain::kMusical);
    struct Case
    {
        int32 index;
        double in;
        int32 direction;
        double out;
    };
    // From tick 2500, index 0 finds the bar lines at 1920 and 3840. Index 1 finds 2400, a quarter
    // after the first bar line. Index 3 goes up to 2520, which is 20 ticks away, and not back to
    // 2400, and index 5 reaches 2490, the finest step tried here.
    for (const Case& c : {Case{0, 2500.0, 1, 1920.0}, Case{0, 2500.0, 2, 3840.0}, Case{1, 2500.0, 0, 2400.0},
                          Case{2, 2500.0, 1, 2400.0}, Case{3, 2500.0, 0, 2520.0}, Case{5, 2500.0, 1, 2490.0}})
    {
        scale.getSnapValue()->setValue(c.index);
        TTime t(tracks.domain(), c.in);
        scale.snapToStep(t, c.direction);
        EXPECT_DOUBLE_EQ(t.value, c.out) << c.index << " " << c.direction;
    }
}

TEST(TimeScale, AFollowingScaleTakesItsParentsZoomAndRangeButNotItsDisplay)
{
    PTimeScale parent;
    parent.setEnd(timeScaleSeconds(100.0));
    parent.setZoom(0.2);
    parent.setDisplayFormat(TTimeDomain::kFrames25);
    PTimeScale* follower = PTimeScale::createFollowing(&parent);
    EXPECT_DOUBLE_EQ(follower->getZoom(), 0.2);
    EXPECT_DOUBLE_EQ(follower->getEnd().seconds(), 100.0);
    // The parent shows frames, yet the follower keeps the seconds it started with.
    EXPECT_EQ(follower->getDomain().getType(), TTimeDomain::kSeconds);
    parent.setOrigin(timeScaleSeconds(5.0));
    parent.setZoom(0.4);
    // Set on the parent after the follower was made, so the follower keeps up with later changes
    // and did not just copy the first values.
    EXPECT_DOUBLE_EQ(follower->getZoom(), 0.4);
    EXPECT_DOUBLE_EQ(follower->getOrigin().seconds(), 5.0);
    // The follower holds a reference to its parent, so it has to be released before the parent, a
    // local variable here, goes out of scope.
    EXPECT_EQ(parent.getRefCount(), 2);
    follower->releaseRef();
    EXPECT_EQ(parent.getRefCount(), 1);
}

TEST(TimeScale, ACloneHasItsOwnValuesAndTheSameAxis)
{
    PTimeScale scale;
    scale.setEnd(timeScaleSeconds(600.0));
    scale.setDisplayFormat(TTimeDomain::kFrames30);
    scale.setZoom(0.02);
    scale.setFlag(PTimeScale::kOffersLinearModes, true);
    scale.getSnapValue()->setValue(4);
    auto* copy = static_cast<PTimeScale*>(scale.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isA("PTimeScale"));
    EXPECT_DOUBLE_EQ(copy->getZoom(), 0.02);
    EXPECT_EQ(copy->getDomain().getType(), TTimeDomain::kFrames30);
    EXPECT_DOUBLE_EQ(copy->getEnd().seconds(), 600.0);
    EXPECT_TRUE(copy->getFlags() & PTimeScale::kOffersLinearModes);
    // If the two scales shared these values, choosing a snap step or a zoom on the copy would
    // change the original as well.
    EXPECT_NE(copy->getSnapValue(), scale.getSnapValue());
    EXPECT_NE(copy->getZoomValue(), scale.getZoomValue());
    copy->setZoom(0.04);
    EXPECT_DOUBLE_EQ(scale.getZoom(), 0.02);
    // The clone arrives with a reference that belongs to the caller, who has to give it back.
    copy->releaseRef();
}
