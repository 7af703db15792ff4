/*
 * Checks how PMarkerTrackAccessor searches and counts markers, against fakes built from plain
 * vectors and fields, so no project, transport or real engine takes part. MarkerTestRanges
 * supplies the range starts and list entries, MarkerTestEngine supplies a mode and records the
 * jump it is asked for, and MarkerTestAccessor overrides the two lookups that give the accessor
 * its locators and its engine. Direction 0 searches forward and 1 backward. The position passed to
 * a search is both input and output, and has to stay put when nothing is found.
 */
#include "app/markers/pmarkertrackaccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

class MarkerTestRanges : public IMarkerPlayRanges
{
public:
    int32 countPlayRanges() override { return static_cast<int32>(starts.size()); }
    // The index goes straight into the vector, so a caller has to stay within 0 to
    // countPlayRanges() - 1.
    double getPlayRangeStart(int32 index) override { return starts[static_cast<size_t>(index)]; }
    int32 countPlayOrderEntries() override { return static_cast<int32>(entries.size()); }
    double getPlayOrderEntryStart(int32 entry) override { return entries[static_cast<size_t>(entry)]; }

    std::vector<double> starts;
    std::vector<double> entries;
};

class MarkerTestEngine : public IMarkerPlayOrderEngine
{
public:
    IMarkerPlayRanges* getBoundTrack() override { return bound; }
    int32 getMode() override { return mode; }
    int32 getCurrentEntry() override { return current; }
    // Only records the request and leaves `current` alone, so the next search starts from whatever
    // entry the test sets.
    void jumpToPlayRange(int32 index, bool option) override
    {
        jumpedRange = index;
        jumpOption = option;
    }
    void jumpToEntry(int32 entry, bool option) override
    {
        jumpedEntry = entry;
        jumpOption = option;
    }

    IMarkerPlayRanges* bound = nullptr;
    int32 mode = 0;
    int32 current = 0;
    // -1 is no index, so it stands for "no jump yet"; a test sets it again before it expects none.
    int32 jumpedRange = -1;
    int32 jumpedEntry = -1;
    bool jumpOption = false;
};

class MarkerTestAccessor : public PMarkerTrackAccessor
{
public:
    using PMarkerTrackAccessor::PMarkerTrackAccessor;
    bool getLocators(double& l, double& r) const override
    {
        l = left;
        r = right;
        return true;
    }
    IMarkerPlayOrderEngine* findEngine() const override { return engine; }

    double left = 0.0;
    double right = 0.0;
    IMarkerPlayOrderEngine* engine = nullptr;
};

// NaN differs even from itself, so results are tested with std::isnan and not with EXPECT_EQ.
constexpr double kMarkerNone = NAN;

// What findMarker answers: the found time, or NaN for none (the position stays).
double markerFind(PMarkerTrackAccessor& accessor, int32 direction, double from)
{
    double position = from;
    const int32 found = accessor.findMarker(direction, position);
    if (!found)
    {
        EXPECT_EQ(position, from) << "a failed search moved the position";
        return kMarkerNone;
    }
    EXPECT_EQ(found, 1);
    return position;
}

} // namespace

TEST(PMarkerTrackAccessor, PlayRangeStartsAndLocatorsAreTheMarkers)
{
    MarkerTestRanges ranges;
    ranges.starts = {2.0, 4.0, 8.0};
    // With locators 3/6 the markers are 2, 3, 4, 6 and 8, so the count is 5, and from 4.0 the
    // neighbours are 6.0 and 3.0. Equal locators add nothing to the count, yet a search still
    // stops at them: 7/7 counts 3 and finds 7.0 from 4.0. The search is strict, so from 8.0
    // forward the marker at 8.0 is no answer.
    const struct
    {
        double left, right;
        int32 count;
        int32 direction;
        double from, expected;
    } cases[] = {
        {0, 0, 3, 0, 4.0, 8.0},         {0, 0, 3, 1, 4.0, 2.0},         {0, 0, 3, 0, 8.0, kMarkerNone},
        {3, 6, 5, 0, 4.0, 6.0},         {3, 6, 5, 1, 4.0, 3.0},         {3, 6, 5, 1, 1.0, kMarkerNone},
        {3, 6, 5, 0, 9.0, kMarkerNone}, {3, 6, 5, 1, 9.0, 8.0},         {3, 6, 5, 0, 1.0, 2.0},
        {3, 6, 5, 1, 2.5, 2.0},         {3, 6, 5, 0, 8.5, kMarkerNone}, // swapped locators answer the same
        {6, 3, 5, 0, 4.0, 6.0},         {6, 3, 5, 1, 4.0, 3.0},         {6, 3, 5, 1, 1.0, kMarkerNone},
        {7, 7, 3, 0, 4.0, 7.0},         {7, 7, 3, 1, 8.0, 7.0},         {0, 10, 4, 0, 8.0, 10.0},
        {0, 10, 4, 1, 12.0, 10.0},      {3, 6, 5, 2, 4.0, kMarkerNone},
    };
    for (const auto& c : cases)
    {
        MarkerTestAccessor accessor(&ranges);
        accessor.left = c.left;
        accessor.right = c.right;
        SCOPED_TRACE(testing::Message()
                     << c.left << "/" << c.right << " dir " << c.direction << " from " << c.from);
        EXPECT_EQ(accessor.getMarkerCount(), c.count);
        const double found = markerFind(accessor, c.direction, c.from);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(found)) << found;
        else
            EXPECT_EQ(found, c.expected);
    }
}

TEST(PMarkerTrackAccessor, ThePlayingEngineJumpsInstead)
{
    MarkerTestRanges ranges;
    ranges.starts = {2.0, 4.0, 8.0};
    ranges.entries = {2.0, 8.0, 8.0, 4.0};
    MarkerTestEngine engine;
    // The engine counts only while it is bound to the very object the accessor reads; the end of
    // this test binds another one.
    engine.bound = &ranges;
    MarkerTestAccessor accessor(&ranges);
    accessor.left = 3.0;
    accessor.right = 6.0;
    accessor.engine = &engine;

    // Playing a list: the entries wrap forward, stop at the first backward.
    engine.mode = IMarkerPlayOrderEngine::kModeList;
    // Entry 3 is the last of four, so forward wraps to entry 0, which starts at 2.0.
    engine.current = 3;
    EXPECT_EQ(markerFind(accessor, 0, 5.0), 2.0);
    EXPECT_EQ(engine.jumpedEntry, 0);
    EXPECT_TRUE(engine.jumpOption);
    engine.current = 0;
    EXPECT_EQ(markerFind(accessor, 1, 5.0), 2.0);
    EXPECT_EQ(engine.jumpedEntry, 0);
    // Entries 1 and 2 both start at 8.0. Landing on entry 2 from position 0.0 shows that the step
    // goes by entry index and not by time.
    engine.current = 1;
    EXPECT_EQ(markerFind(accessor, 0, 0.0), 8.0);
    EXPECT_EQ(engine.jumpedEntry, 2);

    // An empty list jumps nowhere.
    ranges.entries.clear();
    engine.jumpedEntry = -1;
    EXPECT_TRUE(std::isnan(markerFind(accessor, 0, 5.0)));
    EXPECT_EQ(engine.jumpedEntry, -1);

    // Jumping between ranges: the locators are no markers then.
    engine.mode = IMarkerPlayOrderEngine::kModeRanges;
    // The right locator at 6.0 lies nearer, but this mode passes over it to range 2 at 8.0.
    EXPECT_EQ(markerFind(accessor, 0, 4.0), 8.0);
    EXPECT_EQ(engine.jumpedRange, 2);
    EXPECT_EQ(markerFind(accessor, 1, 4.0), 2.0);
    EXPECT_EQ(engine.jumpedRange, 0);
    engine.jumpedRange = -1;
    EXPECT_TRUE(std::isnan(markerFind(accessor, 0, 8.0)));
    EXPECT_EQ(engine.jumpedRange, -1);

    // Another mode, or an engine bound to another track: the locators count.
    for (int32 mode : {0, 3})
    {
        engine.mode = mode;
        EXPECT_EQ(markerFind(accessor, 0, 4.0), 6.0) << mode;
    }
    MarkerTestRanges other;
    engine.bound = &other;
    engine.mode = IMarkerPlayOrderEngine::kModeRanges;
    EXPECT_EQ(markerFind(accessor, 0, 4.0), 6.0);
    EXPECT_EQ(engine.jumpedRange, -1);
}

TEST(PMarkerTrackAccessor, OffersOnlyItsMarkerSearchThroughTheInterface)
{
    MarkerTestRanges ranges;
    ranges.starts = {2.0};
    // Made with new because it counts references: its life ends with releaseRef, not with the
    // scope.
    auto* accessor = new MarkerTestAccessor(&ranges);
    void* face = nullptr;
    ASSERT_EQ(accessor->queryInterface(Veltraxon::IMarkerTrack::iid, &face), Veltraxon::kResultOk);
    auto* track = static_cast<Veltraxon::IMarkerTrack*>(face);
    double position = 5.0, end = 7.0;
    // The searches that offer nothing return 0 and must leave their output arguments untouched,
    // which the 5.0 and 7.0 below confirm.
    EXPECT_EQ(track->getMarkerPosition(1, position), 0);
    EXPECT_EQ(track->getCycleMarkerCount(), 0);
    EXPECT_EQ(track->getCycleMarker(1, position, end), 0);
    EXPECT_EQ(position, 5.0);
    EXPECT_EQ(end, 7.0);
    EXPECT_EQ(track->findMarker(1, position), 1);
    EXPECT_EQ(position, 2.0);
    // Drops the reference queryInterface added; the one left is from creation.
    EXPECT_EQ(track->release(), 1u);

    EXPECT_TRUE(accessor->isA("PMarkerTrackAccessor"));
    EXPECT_TRUE(accessor->isA("CmObject"));
    auto* copy = static_cast<PMarkerTrackAccessor*>(accessor->clone());
    ASSERT_NE(copy, nullptr);
    // A clone shares the track pointer and does not copy the ranges.
    EXPECT_EQ(copy->getTrack(), &ranges);
    copy->releaseRef();
    accessor->releaseRef();
}
