// The transport's range mapping: one range shifted by the time offset
// without a mapper, the installed mapper's answer and generation otherwise.

#include "transport/transport/ttransportrangemapping.h"

#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Splits a range into two equal halves and lets the second begin again at 0, as a jump back would.
// The total length is kept: 1000 to 1100 becomes 1000 to 1050 and 0 to 50.
class TbufJumpMapper : public ITransportRangeMapper
{
public:
    bool mapRange(double from, double to, const TTimeDomain&, std::vector<TTimeRange>& ranges) override
    {
        // A refusal returns before anything is added to the ranges.
        if (refuse) return false;
        const double middle = (from + to) / 2.0;
        ranges.push_back(TTimeRange{from, middle});
        ranges.push_back(TTimeRange{0.0, to - middle});
        return true;
    }
    int32 getGeneration() override { return 12; }

    bool refuse = false;
};

// Leaves the mapping as the program had it: no mapper, no offset.
class TbufRangeMappingTest : public ::testing::Test
{
protected:
    // Mapper and offset are static and outlive a single test. Without this reset the next test
    // would start with a shifted range or with a pointer to a mapper that lived on an earlier
    // test's stack.
    void TearDown() override
    {
        TTransportRangeMapping::setMapper(nullptr);
        TTransportRangeMapping::setTimeOffset(0.0);
    }
};

} // namespace

TEST_F(TbufRangeMappingTest, WithoutAMapperTheRangeIsShiftedByTheTimeOffsetInItsDomain)
{
    struct Case
    {
        const char* what;
        double offsetSeconds;
        TTimeDomain domain;
        TTimeRange expected;
    };
    // The offset is given in seconds and converted into the domain's unit: 0.5 s at 48000 Hz is
    // 24000 samples, so 100 to 612 becomes 24100 to 24612. In seconds, -1.0 is added as it is.
    const Case cases[] = {
        {"no offset", 0.0, TTimeDomain(TTimeDomain::kSamples, 48000.0), {100.0, 612.0}},
        {"half a second in samples", 0.5, TTimeDomain(TTimeDomain::kSamples, 48000.0), {24100.0, 24612.0}},
        {"a second back in seconds", -1.0, TTimeDomain(), {99.0, 611.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TTransportRangeMapping::setTimeOffset(c.offsetSeconds);
        std::vector<TTimeRange> ranges{{7.0, 8.0}}; // replaced, not appended to
        ASSERT_TRUE(TTransportRangeMapping::mapRange(100.0, 612.0, c.domain, ranges));
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_DOUBLE_EQ(ranges[0].start, c.expected.start);
        EXPECT_DOUBLE_EQ(ranges[0].end, c.expected.end);
    }
    EXPECT_FALSE(TTransportRangeMapping::hasMapper());
    EXPECT_EQ(TTransportRangeMapping::getMapperGeneration(), -1);
}

TEST_F(TbufRangeMappingTest, AnInstalledMapperAnswersInsteadAndMayRefuse)
{
    TbufJumpMapper mapper;
    TTransportRangeMapping::setMapper(&mapper);
    // At 44100 Hz this offset would be 132300 samples. The first range still starts at 1000 below,
    // so it is not applied on top of the mapper's answer.
    TTransportRangeMapping::setTimeOffset(3.0); // the mapper's business now
    EXPECT_TRUE(TTransportRangeMapping::hasMapper());
    EXPECT_EQ(TTransportRangeMapping::getMapperGeneration(), 12);
    std::vector<TTimeRange> ranges;
    ASSERT_TRUE(TTransportRangeMapping::mapRange(1000.0, 1100.0, TTimeDomain(TTimeDomain::kSamples, 44100.0),
                                                 ranges));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start, 1000.0);
    EXPECT_EQ(ranges[0].end, 1050.0);
    EXPECT_EQ(ranges[1].start, 0.0);
    EXPECT_EQ(ranges[1].end, 50.0);

    mapper.refuse = true;
    // The mapper's refusal is passed on as false; there is no fallback to the plain shift by the
    // offset.
    EXPECT_FALSE(TTransportRangeMapping::mapRange(0.0, 10.0, TTimeDomain(), ranges));
    TTransportRangeMapping::setMapper(nullptr);
    EXPECT_EQ(TTransportRangeMapping::getMapperGeneration(), -1);
}
