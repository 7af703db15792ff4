// The clip's grid: the tempo map, grid lines and their marks, the conversions
// (against a bar-by-bar sum written out here) and the track interfaces.

#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Counts the change notices a grid sends to its dependent.
class GridNoticeCounter : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == 1) ++notices;
    }
    int notices = 0;
};

// A grid of `beats` beats in 4/4 at 120 BPM.
PGridDefinition* gridOfBeats(int32 beats)
{
    auto* grid = new PGridDefinition;
    grid->setBeats(beats);
    return grid;
}

double timeAt(PGridDefinition& grid, int64 index, int32 level)
{
    double seconds = 0.0;
    EXPECT_TRUE(grid.positionToTime(index, level, seconds));
    return seconds;
}

} // namespace

TEST(GridDefinitionTest, DefaultGridConvertsAtOneHundredTwentyAndBeforeTheDownbeatAtTheUpbeatTempo)
{
    PGridDefinition grid;
    EXPECT_DOUBLE_EQ(grid.ppqToSeconds(1920.0), 2.0);
    EXPECT_DOUBLE_EQ(grid.secondsToPpq(2.0), 1920.0);
    EXPECT_DOUBLE_EQ(grid.ppqToSeconds(-480.0), -0.5);
    EXPECT_DOUBLE_EQ(grid.secondsToPpq(-0.5), -480.0);
    EXPECT_DOUBLE_EQ(grid.ppqToSeconds(0.0), 0.0);

    // Before the downbeat the upbeat's own tempo counts, not the base tempo.
    FAttributes stored;
    ASSERT_TRUE(grid.storeAttributes(stored));
    stored.setFloat("offsetTempo", 60.0);
    ASSERT_TRUE(grid.restoreAttributes(stored));
    EXPECT_DOUBLE_EQ(grid.ppqToSeconds(-480.0), -1.0);
    EXPECT_DOUBLE_EQ(grid.ppqToSeconds(480.0), 0.5);

    // The owner's origin is added to both results.
    grid.setOrigin(10.0, 960.0);
    EXPECT_DOUBLE_EQ(grid.ppqToSeconds(960.0 + 1920.0), 12.0);
    EXPECT_DOUBLE_EQ(grid.secondsToPpq(12.0), 960.0 + 1920.0);
}

TEST(GridDefinitionTest, TempoMarkSetsItsBarAndTheBarsAfterAndIsRemovedAtTheBaseTempo)
{
    PGridDefinition* grid = gridOfBeats(8);
    grid->setTempoAtBar(1, 60.0f);
    ASSERT_EQ(grid->getTempoMarks().size(), 1u);
    EXPECT_EQ(grid->getTempoMarks()[0].bar, 1);
    EXPECT_DOUBLE_EQ(grid->getTempoMarks()[0].tempoScaling, 0.5);

    EXPECT_DOUBLE_EQ(timeAt(*grid, 1, 0), 2.0);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 2, 0) - timeAt(*grid, 1, 0), 4.0);
    double seconds = 0.0, perQuarter = 0.0;
    grid->tempoTime(8, 2, seconds, perQuarter);
    EXPECT_DOUBLE_EQ(seconds, 6.0);
    EXPECT_DOUBLE_EQ(perQuarter, 1.0);
    EXPECT_FLOAT_EQ(grid->averageTempo(), 80.0f);
    float tempo = 0.0f;
    EXPECT_TRUE(grid->tempoAtBar(1, tempo));
    EXPECT_FLOAT_EQ(tempo, 60.0f);
    EXPECT_FALSE(grid->tempoAtBar(5, tempo));
    EXPECT_FLOAT_EQ(tempo, 60.0f);
    EXPECT_DOUBLE_EQ(grid->ppqToSeconds(3840.0), 6.0);
    EXPECT_DOUBLE_EQ(grid->secondsToPpq(6.0), 3840.0);
    EXPECT_DOUBLE_EQ(grid->secondsToPpq(4.0), 1920.0 + 960.0);

    // Beyond its 8 beats nothing is set.
    grid->clearChangeFlags();
    grid->setTempoAtBar(3, 100.0f);
    EXPECT_EQ(grid->getTempoMarks().size(), 1u);
    EXPECT_EQ(grid->getChangeFlags(), 0);

    grid->setTempoAtBar(1, 120.0f);
    EXPECT_TRUE(grid->getTempoMarks().empty());
    EXPECT_EQ(grid->getChangeFlags(), PGridDefinition::kTempoMarksChanged);
    EXPECT_FLOAT_EQ(grid->averageTempo(), 120.0f);
    grid->releaseRef();
}

TEST(GridDefinitionTest, ConversionsFollowEveryTempoMarkOverFiveHundredBarsAndDropTheCacheOnChange)
{
    // Marks every seventh bar from 80 to 160 BPM; the reference sums the bars.
    PGridDefinition* grid = gridOfBeats(2000);
    grid->setSignature(3, 4);
    grid->setBeats(1500);
    for (int32 bar = 1; bar < 500; bar += 7)
        grid->setTempoAtBar(bar, 80.0f + static_cast<float>((bar * 13) % 80));
    const auto reference = [grid](int64 bar)
    {
        double seconds = 0.0;
        for (int64 b = 0; b < bar; ++b)
        {
            float tempo = 0.0f;
            grid->tempoAtBar(static_cast<int32>(b), tempo);
            seconds += 3.0 * 60.0 / tempo;
        }
        return seconds;
    };
    for (int64 bar : {0, 1, 2, 7, 8, 9, 99, 250, 498, 499})
    {
        const double ticks = static_cast<double>(bar) * 1440.0;
        EXPECT_NEAR(grid->ppqToSeconds(ticks), reference(bar), 1e-9) << "bar " << bar;
        EXPECT_NEAR(grid->secondsToPpq(reference(bar)), ticks, 1e-6) << "bar " << bar;
        // Inside the bar as well, at a quarter and a bit.
        const double inside = grid->ppqToSeconds(ticks + 500.0);
        EXPECT_NEAR(grid->secondsToPpq(inside), ticks + 500.0, 1e-6) << "bar " << bar;
    }
    // Past the grid's end the last tempo goes on.
    float last = 0.0f;
    grid->tempoAtBar(500, last);
    EXPECT_NEAR(grid->ppqToSeconds(510 * 1440.0) - grid->ppqToSeconds(500 * 1440.0), 10 * 180.0 / last, 1e-9);

    // A changed mark must not answer from the old bar times.
    const double before = grid->ppqToSeconds(400 * 1440.0);
    grid->setTempoAtBar(3, 40.0f);
    EXPECT_NEAR(grid->ppqToSeconds(400 * 1440.0), reference(400), 1e-9);
    EXPECT_GT(grid->ppqToSeconds(400 * 1440.0), before);
    grid->setTempo(100.0f);
    EXPECT_NEAR(grid->ppqToSeconds(400 * 1440.0), reference(400), 1e-9);
    grid->setSignature(4, 4);
    EXPECT_NEAR(grid->ppqToSeconds(300 * 1920.0), reference(300) * 4.0 / 3.0, 1e-9);
    grid->releaseRef();
}

TEST(GridDefinitionTest, FineLinesLieBetweenTheirNeighboursAndFollowAMovedOne)
{
    PGridDefinition* grid = gridOfBeats(8);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 1, 3), 0.25);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 3, 3), 0.75);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 5, 7), 5 * 0.5 / 32);

    // The second quarter half a quarter later: the eighths on both sides
    // follow the straight lines to it.
    ASSERT_TRUE(grid->setVariation(1, 2, 0.5));
    EXPECT_DOUBLE_EQ(timeAt(*grid, 1, 2), 0.75);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 1, 3), 0.375);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 3, 3), 0.875);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 5, 3), 1.25);
    EXPECT_DOUBLE_EQ(grid->ppqToSeconds(480.0), 0.75);
    EXPECT_NEAR(grid->secondsToPpq(0.375), 240.0, 1e-9);
    EXPECT_TRUE(grid->hasVariationAtPpq(480.0));
    EXPECT_FALSE(grid->hasVariationAtPpq(960.0));
    int64 index = 0;
    int32 level = 0;
    EXPECT_DOUBLE_EQ(grid->previousVariation(3, 3, index, level), 480.0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(level, 3);
    EXPECT_DOUBLE_EQ(grid->nextVariation(3, 3, index, level), -1.0);
    EXPECT_EQ(index, -1);
    // A mark more than one unit away is no neighbour.
    EXPECT_DOUBLE_EQ(grid->previousVariation(5, 3, index, level), -1.0);
    EXPECT_FALSE(grid->isPlain());
    grid->releaseRef();
}

TEST(GridDefinitionTest, AFinerMarkedNeighbourWithinOneUnitAnchorsTheLine)
{
    PGridDefinition* grid = gridOfBeats(8);
    // The sixteenth at 600 ticks a quarter of a quarter late (+0.125 s).
    ASSERT_TRUE(grid->setVariation(5, 4, 0.25));
    EXPECT_DOUBLE_EQ(timeAt(*grid, 5, 4), 0.625 + 0.125);
    int64 index = 0;
    int32 level = 0;
    // Seen from the eighth at 720 ticks it is expressed on its own level.
    EXPECT_DOUBLE_EQ(grid->previousVariation(3, 3, index, level), 600.0);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(level, 4);
    // The eighth lies on the line from the mark to the next quarter.
    EXPECT_DOUBLE_EQ(timeAt(*grid, 3, 3), 0.75 + (1.0 - 0.75) * (720.0 - 600.0) / (960.0 - 600.0));
    // A mark later than the line it would anchor is no left anchor.
    PGridDefinition* early = gridOfBeats(8);
    ASSERT_TRUE(early->setVariation(5, 4, -1.5));
    EXPECT_DOUBLE_EQ(timeAt(*early, 3, 3), 0.75);

    // Marks between the finest lines (from a file) are nobody's neighbour.
    FAttributes stored;
    ASSERT_TRUE(grid->storeAttributes(stored));
    auto* between = new FAttributes;
    between->setFloat("PPQ Source", 727.5);
    between->setFloat("Beat Offset", 0.5);
    stored.queueObject("VariationMark", between);
    ASSERT_TRUE(grid->restoreAttributes(stored));
    EXPECT_DOUBLE_EQ(grid->nextVariation(3, 3, index, level), -1.0);
    EXPECT_EQ(level, -1);
    EXPECT_FALSE(grid->hasVariationAtPpq(-100.0));
    early->releaseRef();
    grid->releaseRef();
}

TEST(GridDefinitionTest, VariationsInsertRemoveAndPinNeighbours)
{
    PGridDefinition* grid = gridOfBeats(8);
    grid->clearChangeFlags();
    // Offset 0 on an empty position inserts; on a mark it removes.
    ASSERT_TRUE(grid->setVariation(3, 2, 0.0));
    EXPECT_EQ(grid->getVariations().size(), 1u);
    EXPECT_EQ(grid->getChangeFlags(), PGridDefinition::kVariationsChanged);
    EXPECT_TRUE(grid->isFileDirty());
    ASSERT_TRUE(grid->setVariation(3, 2, 0.0));
    EXPECT_TRUE(grid->getVariations().empty());
    EXPECT_FALSE(grid->removeVariation(3, 2));

    // Bars of a grid shorter than one bar cannot be marked.
    PGridDefinition* shortGrid = gridOfBeats(3);
    EXPECT_FALSE(shortGrid->setVariation(0, 0, 0.25));
    EXPECT_TRUE(shortGrid->getVariations().empty());
    shortGrid->releaseRef();

    bool before = false, after = false;
    ASSERT_TRUE(grid->setPositionTime(4, 3, 1.1, before, after));
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    ASSERT_EQ(grid->getVariations().size(), 3u);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 4, 3), 1.1);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 3, 3), 0.75);
    EXPECT_DOUBLE_EQ(timeAt(*grid, 5, 3), 1.25);
    // Marked neighbours are not pinned again.
    ASSERT_TRUE(grid->setPositionTime(4, 3, 1.05, before, after));
    EXPECT_FALSE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(grid->getVariations().size(), 3u);

    // The same displacement for every following whole note.
    PGridDefinition* repeated = gridOfBeats(16);
    ASSERT_TRUE(repeated->setPositionTimeRepeated(1, 2, 0.6));
    for (int64 q : {1, 5, 9, 13})
        EXPECT_NEAR(timeAt(*repeated, q, 2), q * 0.5 + 0.1, 1e-12) << q;
    EXPECT_NEAR(timeAt(*repeated, 2, 2), 1.0, 1e-12);
    repeated->releaseRef();
    grid->releaseRef();
}

TEST(GridDefinitionTest, LevelsAndUnits)
{
    const struct
    {
        int32 level;
        double ticks;
    } cases[] = {{0, 1920}, {1, 960}, {2, 480}, {3, 240}, {4, 120},
                 {5, 60},   {6, 30},  {7, 15},  {8, 0},   {-1, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PGridDefinition::ticksOfLevel(c.level), c.ticks) << c.level;

    PGridDefinition grid;
    grid.setSignature(6, 8);
    grid.setBeats(15);
    EXPECT_DOUBLE_EQ(grid.ticksPerUnit(0), 1440.0);
    EXPECT_DOUBLE_EQ(grid.ticksPerUnit(3), 240.0);
    EXPECT_EQ(grid.unitCount(0), 2);
    EXPECT_EQ(grid.unitCount(3), 15);
    EXPECT_EQ(grid.unitCount(1), 3);
    EXPECT_EQ(grid.ticksToIndex(1500.0, 0), 1);
    EXPECT_EQ(grid.ticksToIndex(-250.0, 3), -1);
    // A denominator of 0 is refused.
    grid.setSignature(3, 0);
    int32 numerator = 0, denominator = 0;
    grid.getSignature(numerator, denominator);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
}

TEST(GridDefinitionTest, LengthInBarsAndBeatsWithAndWithoutTempoMarks)
{
    const struct
    {
        int32 numerator, denominator;
        int64 frames;
        int32 bars, beats;
    } plain[] = {
        {4, 4, 176400, 2, 0},
        {3, 4, 176400, 2, 2},
        {4, 4, 0, 0, 0},
        // Past 2^31 frames: 2^33 frames at 44.1 kHz are 194783 s, 389566 quarters.
        {4, 4, int64(1) << 33, 97391, 2},
    };
    for (const auto& c : plain)
    {
        PGridDefinition grid;
        grid.setSignature(c.numerator, c.denominator);
        int32 bars = -1, beats = -1;
        grid.lengthToBarsBeats(44100.0, c.frames, bars, beats);
        EXPECT_EQ(bars, c.bars) << c.frames;
        EXPECT_EQ(beats, c.beats) << c.frames;
    }
    PGridDefinition* grid = gridOfBeats(16);
    grid->setTempoAtBar(1, 60.0f);
    int32 bars = -1, beats = -1;
    // 2 s of bar 0, 4 s of bar 1 and 3 s (three beats) of bar 2.
    grid->lengthToBarsBeats(44100.0, 9 * 44100, bars, beats);
    EXPECT_EQ(bars, 2);
    EXPECT_EQ(beats, 3);
    grid->lengthToBarsBeats(0.0, 9 * 44100, bars, beats);
    EXPECT_EQ(bars, 0);
    grid->releaseRef();
}

TEST(GridDefinitionTest, TempoBelowOneIsRaisedAndKeepingMarksKeepsTheirBarsTempi)
{
    PGridDefinition* grid = gridOfBeats(16);
    grid->setTempo(0.5f);
    EXPECT_FLOAT_EQ(grid->getTempo(), 1.0f);
    grid->setTempo(100.0f);
    grid->setTempoAtBar(2, 50.0f);
    grid->setTempoKeepingMarks(200.0f, 2);
    float tempo = 0.0f;
    grid->tempoAtBar(2, tempo);
    EXPECT_FLOAT_EQ(tempo, 50.0f);
    grid->tempoAtBar(1, tempo);
    EXPECT_FLOAT_EQ(tempo, 200.0f);
    EXPECT_EQ(grid->getChangeFlags() & 3, 3);
    grid->releaseRef();
}

TEST(GridDefinitionTest, RhythmCopyAndClearAndWhatTheDependentHears)
{
    PRhythmInfo rhythm;
    rhythm.tempo = 0.25;
    rhythm.numerator = 3;
    rhythm.denominator = 8;
    rhythm.bars = 2;
    rhythm.beats = 1;
    PGridDefinition fromRhythm(rhythm);
    EXPECT_FLOAT_EQ(fromRhythm.getTempo(), 1.0f);
    EXPECT_EQ(fromRhythm.getBeats(), 7);
    EXPECT_EQ(fromRhythm.getChangeFlags(), PGridDefinition::kTempoChanged |
                                               PGridDefinition::kSignatureChanged |
                                               PGridDefinition::kBeatsChanged);
    EXPECT_TRUE(fromRhythm.isFileDirty());
    // A signature that makes no bar is not taken.
    rhythm.numerator = 0;
    PGridDefinition refused(rhythm);
    int32 numerator = 0, denominator = 0;
    refused.getSignature(numerator, denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);

    PGridDefinition* grid = gridOfBeats(16);
    grid->setTempoAtBar(2, 90.0f);
    grid->setVariation(3, 2, 0.25);
    grid->setOffset(0.5);
    auto* copy = static_cast<PGridDefinition*>(grid->clone());
    EXPECT_TRUE(copy->isEqual(grid));
    EXPECT_EQ(copy->getVariations().size(), 1u);
    EXPECT_DOUBLE_EQ(copy->ppqToSeconds(5000.0), grid->ppqToSeconds(5000.0));

    auto* counter = new GridNoticeCounter;
    copy->attach(counter);
    copy->setTempo(100.0f);
    EXPECT_EQ(counter->notices, 0);
    copy->setTempoAtBar(1, 80.0f);
    EXPECT_EQ(counter->notices, 1);
    copy->clearChangeFlags();
    copy->clear();
    EXPECT_EQ(counter->notices, 2);
    EXPECT_TRUE(copy->isPlain());
    EXPECT_EQ(copy->getChangeFlags(), PGridDefinition::kTempoMarksChanged |
                                          PGridDefinition::kVariationsChanged |
                                          PGridDefinition::kOffsetChanged);
    // The source keeps its marks.
    EXPECT_EQ(grid->getVariations().size(), 1u);
    EXPECT_EQ(grid->getTempoMarks().size(), 1u);
    copy->releaseRef();
    counter->releaseRef();
    grid->releaseRef();
}

TEST(GridDefinitionTest, AnswersAsTempoAndSignatureTrack)
{
    PGridDefinition* grid = gridOfBeats(12);
    grid->setSignature(3, 4);
    grid->clearChangeFlags();

    void* face = nullptr;
    ASSERT_EQ(grid->queryInterface(Veltraxon::ITempoTrack::iid, &face), Veltraxon::kResultOk);
    auto* tempoTrack = static_cast<Veltraxon::ITempoTrack*>(face);
    EXPECT_FALSE(tempoTrack->isChangePending());
    EXPECT_FLOAT_EQ(tempoTrack->getTempo(960.0), 1.0f);
    EXPECT_FLOAT_EQ(tempoTrack->getTempoAtTime(3.0), 1.0f);
    tempoTrack->setRehearsalTempo(60.0f);
    EXPECT_FLOAT_EQ(tempoTrack->getRehearsalTempo(), 60.0f);
    EXPECT_TRUE(tempoTrack->isChangePending());
    EXPECT_DOUBLE_EQ(tempoTrack->ppqToSeconds(1440.0), 3.0);
    EXPECT_FALSE(tempoTrack->isRehearsalMode());
    tempoTrack->release();

    ASSERT_EQ(grid->queryInterface(Veltraxon::ISignatureTrack::iid, &face), Veltraxon::kResultOk);
    auto* signatureTrack = static_cast<Veltraxon::ISignatureTrack*>(face);
    Veltraxon::BarBeatPosition info;
    ASSERT_TRUE(signatureTrack->getBarInfo(2 * 1440 + 480 + 100.5, info));
    // The record is packed: its fields are read by value.
    const int64 barStart = info.barStart, barEnd = info.barEnd, bar = info.bar;
    const int64 signatureAt = info.signaturePosition, nextSignature = info.nextSignaturePosition;
    const int32 beat = info.beat;
    const double tick = info.tick;
    const int16 numerator = info.numerator, denominator = info.denominator;
    EXPECT_EQ(barStart, 2880);
    EXPECT_EQ(barEnd, 4320);
    EXPECT_EQ(bar, 2);
    EXPECT_EQ(beat, 1);
    EXPECT_DOUBLE_EQ(tick, 100.0);
    EXPECT_EQ(signatureAt, 0);
    EXPECT_EQ(nextSignature, INT64_MAX);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);
    EXPECT_DOUBLE_EQ(signatureTrack->barToPpq(2, 1, 100.0), 2 * 1440 + 480 + 100.0);
    EXPECT_TRUE(signatureTrack->isChangePending64());
    signatureTrack->release();
    EXPECT_EQ(grid->getRefCount(), 1);
    grid->releaseRef();
}

// ---------------------------------------------------------------------------
// Conversions through the kept line times

namespace
{

// The conversions as the grid answered them by walking down the levels for
// every line it needed (positionToTime walks them still): the kept times
// must give the very same doubles. Each line is walked once per walk (a walk
// of a fine line visits its coarser neighbours again and again): a walk
// lives only while its grid does not change.
struct GridWalk
{
    PGridDefinition& grid;
    double originSeconds = 0.0;
    double originPpq = 0.0;
    mutable std::vector<double> walked{};

    int64 lastLine() const
    {
        int32 numerator = 4, denominator = 4;
        grid.getSignature(numerator, denominator);
        return static_cast<int64>(128.0f / static_cast<float>(denominator) * static_cast<float>(grid.getBeats()));
    }
    double line(int64 index) const
    {
        const int64 lines = lastLine() + 2;
        if (index < 0 || index >= lines) return timeAt(grid, index, PGridDefinition::kFinestLevel);
        if (walked.empty()) walked.assign(static_cast<size_t>(lines), std::nan(""));
        double& seconds = walked[static_cast<size_t>(index)];
        if (std::isnan(seconds)) seconds = timeAt(grid, index, PGridDefinition::kFinestLevel);
        return seconds;
    }
    double toSeconds(double ppq) const
    {
        const double d = ppq - originPpq;
        if (!(d > 0.0)) return d * 60.0 / (grid.getOffsetTempo() * 480.0) + originSeconds;
        int32 numerator = 4, denominator = 4;
        grid.getSignature(numerator, denominator);
        const double x = d / 15.0;
        const int64 last = lastLine();
        double seconds = 0.0;
        if (x >= static_cast<double>(last) + 1.0)
        {
            float endTempo = 0.0f;
            grid.tempoAtBar(grid.getBeats() / numerator, endTempo);
            seconds = line(last) + (d - static_cast<double>(last) * 15.0) * 60.0 / (endTempo * 480.0);
        }
        else
        {
            const auto i = static_cast<int64>(x);
            const double f = x - static_cast<double>(i);
            seconds = line(i);
            if (f > 0.0) seconds += (line(i + 1) - seconds) * f;
        }
        return seconds + originSeconds;
    }
    // Inside the grid, where its lines lie in time order: the last line at or
    // before the time, and the fraction to the next.
    double toPpq(double seconds) const
    {
        const double d = seconds - originSeconds;
        if (!(d > 0.0)) return d * 480.0 * grid.getOffsetTempo() / 60.0 + originPpq;
        int64 lo = 0, hi = lastLine() + 1;
        while (hi - lo > 1)
        {
            const int64 mid = lo + (hi - lo) / 2;
            (line(mid) <= d ? lo : hi) = mid;
        }
        const double t0 = line(lo);
        if (d == t0) return static_cast<double>(lo) * 15.0 + originPpq;
        const double t1 = line(lo + 1);
        return (static_cast<double>(lo) + (t1 > t0 ? (d - t0) / (t1 - t0) : 0.0)) * 15.0 + originPpq;
    }
};

struct GridConversionCase
{
    const char* name;
    std::function<void(PGridDefinition&)> build;
    double originSeconds = 0.0;
    double originPpq = 0.0;
};

// Tempo marks every third bar and a moved eighth in every bar.
void gridMarkedBars(PGridDefinition& grid)
{
    grid.setBeats(4 * 40);
    for (int32 bar = 1; bar < 40; bar += 3)
        grid.setTempoAtBar(bar, 80.0f + static_cast<float>((bar * 13) % 80));
    for (int32 bar = 0; bar < 40; ++bar)
        grid.setVariation(int64(bar) * 8 + 3, 3, 0.1);
}

const std::vector<GridConversionCase>& gridConversionCases()
{
    static const std::vector<GridConversionCase> cases = {
        {"plain 4/4", [](PGridDefinition& grid) { grid.setBeats(64); }},
        {"tempo marks and moved eighths", gridMarkedBars},
        {"7/8 with marks on fine lines",
         [](PGridDefinition& grid)
         {
             grid.setSignature(7, 8);
             grid.setBeats(7 * 12);
             grid.setOffset(0.3);
             grid.setTempoAtBar(2, 95.0f);
             grid.setTempoAtBar(5, 140.0f);
             grid.setVariation(37, 5, 0.05);
             grid.setVariation(301, 7, -0.02);
             grid.setVariation(610, 7, 0.03);
         }},
        {"3/4 shortened below its later tempo marks",
         [](PGridDefinition& grid)
         {
             grid.setSignature(3, 4);
             grid.setBeats(3 * 20);
             for (int32 bar : {4, 8, 12, 16})
                 grid.setTempoAtBar(bar, 60.0f + bar * 5.0f);
             grid.setBeats(3 * 10);
         }},
        {"the musical origin of a clip", gridMarkedBars, 2.5, 960.0},
    };
    return cases;
}

// Ticks before the first downbeat, on and between lines through the grid,
// and past its end.
std::vector<double> gridConversionTicks(const GridWalk& walk)
{
    std::vector<double> ticks = {-900.0, -15.0, -0.5, 0.0};
    const double end = static_cast<double>(walk.lastLine()) * 15.0;
    for (double at = 0.25; at < end + 4000.0; at += 61.3)
        ticks.push_back(at);
    for (double at = 0.0; at < end + 4000.0; at += 240.0)
        ticks.push_back(at);
    for (double& at : ticks)
        at += walk.originPpq;
    return ticks;
}

void expectWalkedConversions(PGridDefinition& grid, const GridWalk& changedWalk)
{
    // The lines as the grid lies now.
    const GridWalk walk{grid, changedWalk.originSeconds, changedWalk.originPpq};
    const double end = static_cast<double>(walk.lastLine()) * 15.0 + walk.originPpq;
    int32 checked = 0;
    for (double ticks : gridConversionTicks(walk))
    {
        const double seconds = walk.toSeconds(ticks);
        ASSERT_EQ(grid.ppqToSeconds(ticks), seconds) << "at " << ticks << " ticks";
        if (ticks >= end) continue; // past the grid its search is the grid's own
        ASSERT_EQ(grid.secondsToPpq(seconds), walk.toPpq(seconds)) << "at " << ticks << " ticks";
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

} // namespace

TEST(GridDefinitionTest, ConversionsThroughTheKeptLinesGiveTheWalkedTimesExactly)
{
    for (const GridConversionCase& c : gridConversionCases())
    {
        SCOPED_TRACE(c.name);
        PGridDefinition grid;
        c.build(grid);
        grid.setOrigin(c.originSeconds, c.originPpq);
        GridWalk walk{grid, c.originSeconds, c.originPpq};
        // Twice: from the walk as lines are first kept, and from the kept lines.
        expectWalkedConversions(grid, walk);
        expectWalkedConversions(grid, walk);
        // Past the end the last tempo goes on from the grid's end: the way
        // back lands where the way there started.
        const double end = static_cast<double>(walk.lastLine()) * 15.0 + c.originPpq;
        for (double past : {end + 1.0, end + 500.0, end + 9000.0})
            EXPECT_NEAR(grid.secondsToPpq(grid.ppqToSeconds(past)), past, 1e-6) << past;
    }
}

// Every change of the tempo map or the lines drops the times kept from
// before it, whichever way it reaches the grid.
TEST(GridDefinitionTest, KeptLineTimesFollowEveryChange)
{
    const std::vector<std::pair<const char*, std::function<void(PGridDefinition&)>>> changes = {
        {"base tempo", [](PGridDefinition& grid) { grid.setTempo(97.0f); }},
        {"signature", [](PGridDefinition& grid) { grid.setSignature(5, 8); }},
        {"a tempo mark", [](PGridDefinition& grid) { grid.setTempoAtBar(2, 55.0f); }},
        {"a tempo mark taken away", [](PGridDefinition& grid) { grid.removeTempoAtBar(4); }},
        {"a new base tempo keeping the marks", [](PGridDefinition& grid) { grid.setTempoKeepingMarks(150.0f, 3); }},
        {"a moved line", [](PGridDefinition& grid) { grid.setVariation(21, 4, 0.3); }},
        {"a moved line changed", [](PGridDefinition& grid) { grid.setVariation(11, 3, -0.2); }},
        {"a moved line taken away", [](PGridDefinition& grid) { grid.removeVariation(19, 3); }},
        {"a line dragged in time",
         [](PGridDefinition& grid)
         {
             bool before = false, after = false;
             grid.setPositionTime(45, 4, timeAt(grid, 45, 4) + 0.04, before, after);
         }},
        // A pin keeps its line where it is: it moves nothing, and the kept
        // times must stay right through it all the same.
        {"a pinned line", [](PGridDefinition& grid) { grid.pinPosition(77, 5); }},
        {"cleared", [](PGridDefinition& grid) { grid.clear(); }},
        {"restored from another grid",
         [](PGridDefinition& grid)
         {
             PGridDefinition other;
             other.setBeats(4 * 40);
             other.setTempo(133.0f);
             other.setVariation(5, 3, 0.25);
             FAttributes stored;
             ASSERT_TRUE(other.storeAttributes(stored));
             ASSERT_TRUE(grid.restoreAttributes(stored));
         }},
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE(name);
        PGridDefinition grid;
        gridMarkedBars(grid);
        GridWalk walk{grid};
        // Every line kept, then the change.
        std::vector<double> before;
        for (double ticks : gridConversionTicks(walk))
            before.push_back(grid.secondsToPpq(grid.ppqToSeconds(ticks)) + grid.ppqToSeconds(ticks));
        change(grid);
        expectWalkedConversions(grid, walk);
        std::vector<double> after;
        for (double ticks : gridConversionTicks(walk))
            after.push_back(grid.secondsToPpq(grid.ppqToSeconds(ticks)) + grid.ppqToSeconds(ticks));
        if (std::string(name) != "a pinned line") EXPECT_NE(after, before) << "the change moved nothing";
    }
}
