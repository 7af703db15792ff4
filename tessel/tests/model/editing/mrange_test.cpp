// Ranges, range lists and the event sorter's order.

#include "support/modeltesting.h"

#include "model/editing/meventsorter.h"
#include "model/editing/mrange.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

using RangeSpans = std::vector<std::pair<double, double>>;

// Reads the list by index until get() answers false, so its end depends on that answer for the
// first index past the last range. The spans come back in list order, which lets the tests check
// sorting as well as merging.
RangeSpans rangeSpansOf(const MRangeList& list)
{
    RangeSpans spans;
    double start = 0.0;
    double end = 0.0;
    for (int32 i = 0; list.get(i, start, end); ++i)
        spans.push_back({start, end});
    return spans;
}

} // namespace

// Walks one range through its setters. An end below the start is raised to the start: set(5, 2)
// gives 5..5. moveTo() keeps the length, so 2..6 moved to 10 ends at 14. unite() only ever widens:
// 1..3 lowers the start to 1 but leaves the end at 14.
TEST(MRange, KeepsItsEndBehindItsStart)
{
    MRange range;
    EXPECT_EQ(range.getStart(), 0.0);
    EXPECT_EQ(range.getEnd(), 0.0);
    range.set(5.0, 2.0);
    EXPECT_EQ(range.getStart(), 5.0);
    EXPECT_EQ(range.getEnd(), 5.0);
    range.set(2.0, 6.0);
    range.moveTo(10.0);
    EXPECT_EQ(range.getStart(), 10.0);
    EXPECT_EQ(range.getEnd(), 14.0);
    range.unite(1.0, 3.0);
    EXPECT_EQ(range.getStart(), 1.0);
    EXPECT_EQ(range.getEnd(), 14.0);
    range.unite(12.0, 20.0);
    EXPECT_EQ(range.getEnd(), 20.0);
    MRange copy;
    copy = range;
    EXPECT_EQ(copy.getLength(), 19.0);
}

TEST(MRangeList, MergesOverlappingAndTouchingRanges)
{
    struct Case
    {
        const char* name;
        RangeSpans added;
        RangeSpans expected;
    };
    // Each case adds its spans in the given order to a fresh list. In "one covering several", 0..9
    // swallows the first three spans, while 10..11 stays apart because 9 does not reach 10. In
    // "empty ranges", the second 3..3 touches the first and merges into it, but 7..7 remains as a
    // span of its own.
    const std::vector<Case> cases{
        {"disjoint, kept sorted",
         {{10.0, 12.0}, {0.0, 2.0}, {5.0, 6.0}},
         {{0.0, 2.0}, {5.0, 6.0}, {10.0, 12.0}}},
        {"overlapping", {{0.0, 5.0}, {3.0, 8.0}}, {{0.0, 8.0}}},
        {"touching", {{0.0, 5.0}, {5.0, 8.0}}, {{0.0, 8.0}}},
        {"touching before", {{5.0, 8.0}, {0.0, 5.0}}, {{0.0, 8.0}}},
        {"one covering several",
         {{1.0, 2.0}, {4.0, 5.0}, {7.0, 8.0}, {10.0, 11.0}, {0.0, 9.0}},
         {{0.0, 9.0}, {10.0, 11.0}}},
        {"bridging two", {{0.0, 2.0}, {4.0, 6.0}, {2.0, 4.0}}, {{0.0, 6.0}}},
        {"inside another", {{0.0, 10.0}, {2.0, 3.0}}, {{0.0, 10.0}}},
        {"given backwards", {{5.0, 1.0}}, {{1.0, 5.0}}},
        {"empty ranges", {{3.0, 3.0}, {3.0, 3.0}, {7.0, 7.0}}, {{3.0, 3.0}, {7.0, 7.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MRangeList list;
        for (const auto& span : c.added)
            list.add(span.first, span.second);
        EXPECT_EQ(rangeSpansOf(list), c.expected);
        // Checks count() separately, because rangeSpansOf() never asks for it.
        EXPECT_EQ(list.count(), static_cast<int32>(c.expected.size()));
    }
}

TEST(MRangeList, GetOutsideTheListAnswersFalse)
{
    MRangeList list;
    // The value -1 occurs in no range here, so the check after the failed calls shows that get()
    // leaves its outputs alone when it answers false.
    double start = -1.0;
    double end = -1.0;
    EXPECT_FALSE(list.get(0, start, end));
    list.add(1.0, 2.0);
    EXPECT_FALSE(list.get(-1, start, end));
    EXPECT_FALSE(list.get(1, start, end));
    EXPECT_EQ(start, -1.0);
    EXPECT_TRUE(list.get(0, start, end));
    EXPECT_EQ(end, 2.0);
}

// Lane 0 comes before lane 1, and inside lane 0 secondary 0 comes before 5. That puts
// laneZeroSecond, which starts at 0, behind laneZeroLate, which starts at 8. Starts decide only
// among the rest: 2, 4, 4, 8.
TEST(MEventSorter, OrdersByVerticalThenSecondaryPositionThenStart)
{
    std::vector<TimedEvent*> events;
    auto make = [&events](double start, int32 vertical, int32 secondary, int32 priority)
    {
        auto* event = new TimedEvent(start, 1.0, vertical);
        event->secondary = secondary;
        event->priority = priority;
        events.push_back(event);
        return event;
    };
    // The secondary position ranks before the start; the z order is no key.
    TimedEvent* laneOneLate = make(9.0, 1, 0, 0);
    TimedEvent* laneZeroSecond = make(0.0, 0, 5, 0);
    TimedEvent* laneZeroLate = make(8.0, 0, 0, 0);
    TimedEvent* laneZeroEarly = make(2.0, 0, 0, 9);
    TimedEvent* equalFirst = make(4.0, 0, 0, 3);
    TimedEvent* equalSecond = make(4.0, 0, 0, 0);

    MEventSorterArray sorted(2);
    for (TimedEvent* event : events)
        EXPECT_TRUE(sorted.add(event));
    std::vector<MEvent*> order;
    for (int32 i = 0; i < sorted.count(); ++i)
        order.push_back(sorted.eventAt(i));
    // Equal keys keep the order in which they came.
    EXPECT_EQ(order, (std::vector<MEvent*>{laneZeroEarly, equalFirst, equalSecond, laneZeroLate, laneZeroSecond,
                                           laneOneLate}));
    EXPECT_EQ(sorted.eventAt(sorted.count()), nullptr);
    // Drops the references from new only after the last look at the sorted events.
    for (TimedEvent* event : events)
        event->releaseRef();
}

// Fills the list through addRange() but reads it back through get(), so both have to work on the
// same ranges.
TEST(MRangeList, AddRangeMergesNeighboursThatTouch)
{
    const RangeSpans three{{1.0, 2.0}, {5.0, 7.0}, {9.0, 10.0}};
    struct Case
    {
        const char* name;
        RangeSpans start;
        std::pair<double, double> added;
        RangeSpans expected;
    };
    // The span 2..5 meets 1..2 at one end and 5..7 at the other, and all three become 1..7. The
    // span 6..9.5 overlaps 5..7 and 9..10, which gives 5..10.
    const std::vector<Case> cases{
        {"into an empty list", {}, {5.0, 7.0}, {{5.0, 7.0}}},
        {"before", {{5.0, 7.0}}, {1.0, 2.0}, {{1.0, 2.0}, {5.0, 7.0}}},
        {"behind", {{1.0, 2.0}, {5.0, 7.0}}, {9.0, 10.0}, three},
        {"touching both neighbours", three, {2.0, 5.0}, {{1.0, 7.0}, {9.0, 10.0}}},
        {"covering all", three, {0.0, 20.0}, {{0.0, 20.0}}},
        {"overlapping two", three, {6.0, 9.5}, {{1.0, 2.0}, {5.0, 10.0}}},
        {"between", three, {3.0, 4.0}, {{1.0, 2.0}, {3.0, 4.0}, {5.0, 7.0}, {9.0, 10.0}}},
        {"inside one", three, {5.5, 6.0}, three},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MRangeList list;
        for (const auto& [a, b] : c.start)
            list.addRange(a, b);
        list.addRange(c.added.first, c.added.second);
        EXPECT_EQ(rangeSpansOf(list), c.expected);
    }
    MRangeList list;
    list.addRange(1.0, 2.0);
    double start = -1.0;
    double end = -1.0;
    EXPECT_FALSE(list.getRangeAt(1, start, end));
    EXPECT_FALSE(list.getRangeAt(-1, start, end));
    EXPECT_EQ(start, -1.0);
    ASSERT_TRUE(list.getRangeAt(0, start, end));
    EXPECT_EQ(end, 2.0);
}

TEST(MRange, ExtendMoveAndSet)
{
    MRange range(0.0, 0.0);
    // An empty range adds nothing of its own: 0..0 extended by 3..4 becomes 3..4, not 0..4. Once
    // it has a length it grows to cover both, so adding 1..2 gives 1..4.
    range.extend(3.0, 4.0);
    EXPECT_EQ(range.getStart(), 3.0);
    EXPECT_EQ(range.getEnd(), 4.0);
    range.extend(1.0, 2.0);
    EXPECT_EQ(range.getStart(), 1.0);
    EXPECT_EQ(range.getEnd(), 4.0);

    struct Move
    {
        double start;
        double end;
        double to;
        double newEnd;
    };
    // The third case is built backwards. Moving 5..2 to 10 gives 10..10 rather than 10..7, so
    // moveTo() does not carry a negative length along.
    for (const Move& m :
         std::vector<Move>{{3.0, 4.0, 10.0, 11.0}, {5.0, 5.0, 10.0, 10.0}, {5.0, 2.0, 10.0, 10.0}})
    {
        MRange moved(m.start, m.end);
        moved.moveTo(m.to);
        EXPECT_EQ(moved.getStart(), m.to);
        EXPECT_EQ(moved.getEnd(), m.newEnd) << m.start << ".." << m.end;
    }
    range.set(4.0, 2.0);
    EXPECT_EQ(range.getStart(), 4.0);
    EXPECT_EQ(range.getEnd(), 4.0);
    EXPECT_TRUE(range.isEmpty());
    // The constructor keeps what it is given.
    MRange given(7.0, 3.0);
    EXPECT_EQ(given.getEnd(), 3.0);
    // The clone is a separate object with its own reference, which has to be released below.
    auto* clone = static_cast<MRange*>(given.clone());
    EXPECT_EQ(clone->getStart(), 7.0);
    EXPECT_STREQ(clone->className(), "MRange");
    clone->releaseRef();
}
