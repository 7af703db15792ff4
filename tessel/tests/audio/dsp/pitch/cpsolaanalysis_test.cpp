/*
 * Feeds streams to a pitch-mark analyser and checks the marks it leaves in a list that the test
 * owns. PsolaFixture creates the list, binds an analyser to it, cuts samples into blocks in feed
 * and copies the marks out in all. The usual order is feed, finish, all, because finish closes the
 * stream and the checks on its end need that done. For the tones made by psolaTone, the period in
 * frames, sample rate over frequency, is the yardstick for the distance between marks.
 */
#include "audio/dsp/pitch/cpitchmarks.h"
#include "audio/dsp/pitch/cpsolaanalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

// A list and an analyser bound to it, destroyed analyser first.
struct PsolaFixture
{
    // Both objects are owned here: the constructor fills the pointers and the destructor releases
    // them, so a fixture must not be copied.
    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;

    PsolaFixture(float rate, int32_t blockSize, int32_t channels, int32_t tracker, int32_t variant)
    {
        // The list has to exist first, since the analyser's factory takes it as an argument and
        // writes its marks there.
        CPitchMarksIf::CreateInstance(marks);
        marks->init(8192);
        // EXPECT is used because GoogleTest's fatal ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(PitchResult::kNoError, CPSOLAAnalysisIf::CreateInstance(analysis, marks, rate, blockSize,
                                                                          channels, tracker, variant));
    }
    ~PsolaFixture()
    {
        CPSOLAAnalysisIf::DestroyInstance(analysis);
        CPitchMarksIf::DestroyInstance(marks);
    }

    // Mono blocks of `block` frames, the last one completed with silence.
    void feed(const std::vector<float>& x, int block)
    {
        // One buffer serves all blocks, so it is cleared before each copy; otherwise a short last
        // block would end in samples of the block before it.
        std::vector<float> chunk(block);
        for (size_t at = 0; at < x.size(); at += block)
        {
            std::fill(chunk.begin(), chunk.end(), 0.0f);
            std::copy(x.begin() + at, x.begin() + std::min(x.size(), at + block), chunk.begin());
            const float* channels[] = {chunk.data()};
            // A failed ASSERT only leaves feed; the calling test goes on with what has been fed so
            // far.
            ASSERT_EQ(PitchResult::kNoError, analysis->process(channels, block));
        }
    }

    std::vector<PitchMarkData> all() const
    {
        // getMarks hands out a pointer into marks it does not copy for the caller, so the vector
        // is built at once and later calls on the list cannot change it.
        PitchMarkData* data = nullptr;
        const int32_t n = marks->getMarks(&data);
        return std::vector<PitchMarkData>(data, data + n);
    }
};

// Three harmonics weighted 1, 0.5 and 0.25 keep the sum within 1.75 times the amplitude, so the
// default 0.4 stays below 0.7.
std::vector<float> psolaTone(double f0, double rate, int n, double amplitude = 0.4)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * std::numbers::pi * f0 * i / rate;
        x[i] = static_cast<float>(amplitude * (std::sin(t) + 0.5 * std::sin(2 * t) + 0.25 * std::sin(3 * t)));
    }
    return x;
}

} // namespace

TEST(PitchPsola, FreshAnalysersHoldOneEmptyMark)
{
    // The starting mark must be the same for all four pairs of variant and tracker setting.
    for (int32_t variant : {1, 0})
        for (int32_t tracker : {1, 0})
        {
            PsolaFixture f(44100.0f, 1024, 2, tracker, variant);
            const std::vector<PitchMarkData> marks = f.all();
            ASSERT_EQ(1u, marks.size());
            EXPECT_EQ(0, marks[0].position);
            EXPECT_EQ(0.0f, marks[0].level);
            EXPECT_EQ(0.0f, marks[0].onsetStrength);
            EXPECT_EQ(0.0f, marks[0].harmonicity);
            EXPECT_EQ(0.0f, marks[0].pitchChange);
            EXPECT_EQ(0.0f, marks[0].period);
            // finish without input adds nothing.
            f.analysis->finish();
            EXPECT_EQ(1, f.marks->getNumMarks());
        }
}

TEST(PitchPsola, MarksFollowTheToneAndStayWithinTheInput)
{
    struct Case
    {
        float rate;
        double f0;
        int32_t tracker, variant;
    } cases[] = {
        {44100.0f, 220.0, 1, 1},  {48000.0f, 150.0, 1, 1}, {96000.0f, 330.0, 1, 1},
        {192000.0f, 247.0, 1, 1}, {44100.0f, 220.0, 1, 0}, {44100.0f, 110.0, 1, 0},
    };
    for (const Case& c : cases)
    {
        PsolaFixture f(c.rate, 1024, 1, c.tracker, c.variant);
        const int length = static_cast<int>(c.rate) * 2;
        f.feed(psolaTone(c.f0, c.rate, length), 4096);
        f.analysis->finish();
        const std::vector<PitchMarkData> marks = f.all();
        // feed pads the last block with silence, so the analyser sees whole blocks: 88200 frames
        // at 44100 Hz become 22 blocks, or 90112 frames, and marks may lie in the padding.
        const int end = (length + 4095) / 4096 * 4096;
        const double period = c.rate / c.f0;
        ASSERT_GT(marks.size(), 10u);
        int close = 0;
        for (size_t i = 1; i < marks.size(); ++i)
        {
            // Strictly rising positions rule out duplicates and keep every distance below
            // positive.
            ASSERT_GT(marks[i].position, marks[i - 1].position) << i;
            ASSERT_LE(marks[i].position, end);
            const int distance = marks[i].position - marks[i - 1].position;
            // Only marks past the first quarter second and more than four periods before the end
            // of the tone count. At 44100 Hz and 220 Hz the period is 200.45 frames and a distance
            // may miss it by about 5.
            if (marks[i].position > c.rate / 4 && marks[i].position < length - period * 4 &&
                std::abs(distance - period) <= 0.02 * period + 1)
                ++close;
        }
        // For 220 Hz at 44100 Hz this is (88200 - 11025 - 802) / 200.45, about 381 periods, so at
        // least 343 distances must fit.
        const double expected = (length - c.rate / 4 - period * 4) / period;
        EXPECT_GT(close, 0.9 * expected) << c.rate << " " << c.f0 << " variant " << c.variant;
        // The marks have to reach the end of the stream, with two periods and one block of slack.
        EXPECT_GT(marks.back().position, end - 2 * period - 4096) << c.rate << " " << c.f0;
        // The middle mark is far from both the start and the silent padding.
        EXPECT_GT(marks[marks.size() / 2].harmonicity, 4.0f) << c.rate << " " << c.f0;
    }
}

TEST(PitchPsola, SilenceStillGetsMarks)
{
    PsolaFixture f(44100.0f, 1024, 2, 1, 1);
    std::vector<float> silence(4096, 0.0f);
    const float* channels[] = {silence.data(), silence.data()};
    for (int i = 0; i < 10; ++i)
        f.analysis->process(channels, 4096);
    f.analysis->finish();
    const std::vector<PitchMarkData> marks = f.all();
    EXPECT_GT(marks.size(), 5u);
    for (const PitchMarkData& m : marks)
    {
        EXPECT_EQ(0.0f, m.harmonicity);
        // Ten blocks of 4096 frames make 40960, so no mark may lie past the input.
        EXPECT_LE(m.position, 40960);
    }
}

TEST(PitchPsola, WithoutTrackerQuietPassagesHaveNoHarmonicity)
{
    PsolaFixture f(44100.0f, 1024, 1, 0, 1);
    std::vector<float> x = psolaTone(220.0, 44100.0, 44100, 0.4);
    const std::vector<float> quiet = psolaTone(220.0, 44100.0, 44100, 0.005);
    x.insert(x.end(), quiet.begin(), quiet.end());
    f.feed(x, 4096);
    f.analysis->finish();
    int loud = 0, silent = 0;
    for (const PitchMarkData& m : f.all())
    {
        // The ranges leave out the surroundings of frame 44100, where the loud tone gives way to
        // the quiet one.
        if (m.position > 4096 && m.position < 40000) loud += m.harmonicity == 12.0f;
        // A single non-zero value costs 1000, so the final check on the sum fails unless more than
        // 1005 other marks make up for it.
        if (m.position > 50000) silent += m.harmonicity == 0.0f ? 1 : -1000;
        EXPECT_EQ(0.0f, m.level);
    }
    EXPECT_GT(loud, 5);
    EXPECT_GT(silent, 5);
}

TEST(PitchPsola, FinishKeepsAMarkExactlyAtTheEnd)
{
    PsolaFixture f(44100.0f, 1024, 1, 1, 1);
    // No audio is fed: the spacer lands at 1024, the block size given to this fixture, and finish
    // must not remove it.
    f.analysis->addSpacerMark();
    f.analysis->finish();
    const std::vector<PitchMarkData> marks = f.all();
    ASSERT_EQ(2u, marks.size());
    EXPECT_EQ(1024, marks[1].position);
}

TEST(PitchPsola, ResetStartsAStreamInTheSameList)
{
    for (int32_t variant : {1, 0})
    {
        PsolaFixture f(44100.0f, 1024, 1, 1, variant);
        f.feed(psolaTone(220.0, 44100.0, 20000), 4096);
        EXPECT_GT(f.marks->getNumMarks(), 1);
        f.analysis->reset();
        // reset also acts on the bound list: the marks of the first stream go and the single mark
        // at 0 of a fresh analyser is back.
        ASSERT_EQ(1, f.marks->getNumMarks());
        EXPECT_EQ(0, f.marks->getPosition(0));
        f.feed(psolaTone(220.0, 44100.0, 20000), 4096);
        EXPECT_GT(f.marks->getNumMarks(), 10) << variant;
    }
}

TEST(PitchPsola, BlocksThatDoNotFitAreRefused)
{
    PsolaFixture f(44100.0f, 1024, 1, 1, 1);
    std::vector<float> big(40000, 0.1f);
    const float* channels[] = {big.data()};
    EXPECT_EQ(PitchResult::kInvalidArgumentError, f.analysis->process(channels, 40000));
    EXPECT_EQ(PitchResult::kInvalidArgumentError, f.analysis->process(channels, -2));
    // The count shows that a refused block is not stored in part. The cast is unchecked and relies
    // on variant 1 creating a CPSOLAAnalysis.
    EXPECT_EQ(0, static_cast<CPSOLAAnalysis*>(f.analysis)->getBufferedCount());
    EXPECT_EQ(PitchResult::kNoError, f.analysis->process(nullptr, 0));
    EXPECT_EQ(PitchResult::kNoError, f.analysis->process(nullptr, 100)); // nothing to add
}

// Passes run as soon as their input is there and wait for it otherwise, the
// tracker seeing one continuous stream: the marks do not depend on how the
// input is cut into blocks.
TEST(PitchPsola, MarksDoNotDependOnTheBlockSizes)
{
    // At 11025 Hz the tracker's input needs no resampling, so its hops and
    // the marks' periods meet the buffer at other points than at 44100 Hz.
    struct Case
    {
        float rate;
        double f0;
        // The floor keeps the comparison from passing on nearly empty lists. In the first case
        // 86016 frames hold about 351 periods, of which 300 must be marked.
        size_t least;
    } cases[] = {{44100.0f, 180.0, 300}, {11025.0f, 45.0, 60}, {11025.0f, 170.0, 300}};
    for (const Case& c : cases)
    {
        // The length, 86016 frames, is a multiple of 4096, 1024 and 7 alike, so feed pads none of
        // the runs. A length that left a remainder would give the runs different amounts of
        // silence and different last marks.
        const std::vector<float> x = psolaTone(c.f0, c.rate, 4096 * 21);
        std::vector<std::vector<PitchMarkData>> runs;
        for (int block : {4096, 1024, 7})
        {
            PsolaFixture f(c.rate, 1024, 1, 1, 1);
            f.feed(x, block);
            f.analysis->finish();
            runs.push_back(f.all());
        }
        ASSERT_GT(runs[0].size(), c.least) << c.rate << " " << c.f0;
        for (size_t r = 1; r < runs.size(); ++r)
        {
            ASSERT_EQ(runs[0].size(), runs[r].size()) << r;
            for (size_t i = 0; i < runs[0].size(); ++i)
            {
                // The values are compared exactly, floats included, because equal input must take
                // the same arithmetic path whatever the block size.
                ASSERT_EQ(runs[0][i].position, runs[r][i].position) << r << " " << i;
                ASSERT_EQ(runs[0][i].period, runs[r][i].period) << r << " " << i;
                ASSERT_EQ(runs[0][i].onsetStrength, runs[r][i].onsetStrength) << r << " " << i;
                ASSERT_EQ(runs[0][i].harmonicity, runs[r][i].harmonicity) << r << " " << i;
            }
        }
    }
}
