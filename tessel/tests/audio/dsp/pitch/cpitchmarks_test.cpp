/*
 * Checks the list of pitch marks: its accessors, its two searches and the rules for its storage.
 * Marks are appended at increasing positions, and both searches walk forward from a given index,
 * using -1 for no answer. Storage comes from appends, from init or from setMarks, and which came
 * first decides what later calls may do. The helper never calls init, so its lists have grown by
 * appends alone.
 */
#include "audio/dsp/pitch/cpitchmarks.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The list comes from CreateInstance and goes back through DestroyInstance instead of a plain
// delete.
struct MarksDeleter
{
    void operator()(CPitchMarksIf* marks) const { CPitchMarksIf::DestroyInstance(marks); }
};
using MarksPtr = std::unique_ptr<CPitchMarksIf, MarksDeleter>;

// The marks carry a position and zeros, which is enough for the searches.
MarksPtr marksAt(std::initializer_list<int32_t> positions)
{
    CPitchMarksIf* made = nullptr;
    EXPECT_EQ(PitchResult::kNoError, CPitchMarksIf::CreateInstance(made));
    for (int32_t p : positions)
        made->addMark(p, 0, 0, 0, 0);
    return MarksPtr(made);
}

} // namespace

TEST(PitchMarks, AccessorsOutOfRangeAnswerMinusOne)
{
    MarksPtr empty = marksAt({});
    EXPECT_EQ(-1, empty->getLastPosition());
    EXPECT_EQ(0, empty->getNumMarks());
    MarksPtr marks = marksAt({10, 30});
    EXPECT_EQ(30, marks->getLastPosition());
    EXPECT_EQ(20, marks->getDistanceToNext(0));
    // One index below the range and one just past it: with two marks the valid indices are 0 and
    // 1.
    for (int32_t i : {-1, 2})
    {
        EXPECT_EQ(-1, marks->getPosition(i));
        EXPECT_EQ(-1, marks->getPeriod(i));
        EXPECT_EQ(-1.0f, marks->getLevel(i));
        EXPECT_EQ(-1.0f, marks->getOnsetStrength(i));
        EXPECT_EQ(-1.0f, marks->getHarmonicity(i));
        EXPECT_EQ(-1.0f, marks->getPitchChange(i));
    }
    EXPECT_EQ(-1, marks->getDistanceToNext(1)); // the last
}

TEST(PitchMarks, RecordsKeepTheFieldOrderWhateverTheArgumentOrder)
{
    MarksPtr marks = marksAt({});
    // The arguments after the position are harmonicity, level, onset strength, pitch change and
    // period. All the values differ, so two swapped fields would show.
    marks->addMarkWithPeriod(5, 12.0f, 0.25f, 0.5f, -0.1f, 99.9f);
    marks->addMark(9, 3.0f, 0.0f, 0.0f, 0.0f);
    PitchMarkData* data = nullptr;
    ASSERT_EQ(2, marks->getMarks(&data));
    EXPECT_EQ(5, data[0].position);
    EXPECT_EQ(0.25f, data[0].level);
    EXPECT_EQ(0.5f, data[0].onsetStrength);
    EXPECT_EQ(12.0f, data[0].harmonicity);
    EXPECT_EQ(-0.1f, data[0].pitchChange);
    // The record holds the period as a float, while getPeriod returns it cut to an integer, 99.9
    // to 99.
    EXPECT_EQ(99, marks->getPeriod(0));
    EXPECT_EQ(0.0f, data[1].period);
    EXPECT_EQ(3.0f, marks->getHarmonicity(1));
}

TEST(PitchMarks, FindNearestStopsWhereTheDistanceStopsFalling)
{
    MarksPtr marks = marksAt({0, 100, 200, 300});
    struct Case
    {
        int32_t start, position, expected;
    } cases[] = {
        {0, 0, 0},     {0, 140, 1},  {0, 150, 1}, // a tie goes to the earlier mark
        {0, 240, 2},   {0, 260, -1},              // still falling at the last mark
        {0, 1000, -1}, {-1, 0, -1},  {3, 300, -1}, {2, 210, 2},
    };
    // For 140 the distances run 140, 40, 60, so the walk stops at mark 1. For 260 they run 260,
    // 160, 60, 40 and never rise, so the answer is -1 even though the last mark is the nearest. A
    // caller has to expect that near the end of the list.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, marks->findNearest(c.start, c.position)) << c.start << " " << c.position;
    // A single mark has no successor to compare with, so even an exact hit gives -1.
    EXPECT_EQ(-1, marksAt({5})->findNearest(0, 5));
}

TEST(PitchMarks, AdvanceMovesToTheFirstMarkBeyondTheDistance)
{
    MarksPtr marks = marksAt({0, 100, 200, 300});
    struct Case
    {
        int32_t index, distance, result, indexAfter;
    } cases[] = {
        {0, 150, 200, 2}, {0, 100, 200, 2}, {1, 0, 100, 2}, {1, -5, 0, 1},
        {1, 500, -1, 1},  {4, 10, 0, 4},    {5, 10, -1, 5}, {-1, 10, -1, -1},
    };
    // The result is the distance moved, not a position: from mark 1 at 100 with distance 0, the
    // first mark beyond is 200, so it returns 100 and sets the index to 2. A mark exactly at the
    // distance does not count. The search includes the starting mark, so -5 stays there and
    // returns 0. When no mark is far enough the index is left alone. An index equal to the count
    // returns 0, one further on returns -1.
    for (const Case& c : cases)
    {
        int32_t index = c.index;
        EXPECT_EQ(c.result, marks->advance(index, c.distance)) << c.index << " " << c.distance;
        EXPECT_EQ(c.indexAfter, index) << c.index << " " << c.distance;
    }
    int32_t index = 0;
    // In an empty list index 0 equals the count too, yet the answer is -1 and not 0.
    EXPECT_EQ(-1, marksAt({})->advance(index, 1));
}

TEST(PitchMarks, StorageLifecycle)
{
    MarksPtr marks = marksAt({});
    // The capacity is not part of the interface, so the test casts to the class behind it; `marks`
    // still owns the object.
    auto* list = static_cast<CPitchMarks*>(marks.get());
    marks->addMark(7, 1, 2, 3, 4); // never initialised: room for exactly one
    EXPECT_EQ(1, list->getCapacity());
    marks->addMark(8, 0, 0, 0, 0);
    EXPECT_EQ(2, list->getCapacity());
    // init after appends keeps the records.
    ASSERT_EQ(PitchResult::kNoError, marks->init(16));
    EXPECT_EQ(16, list->getCapacity());
    EXPECT_EQ(2, marks->getNumMarks());
    EXPECT_EQ(7, marks->getPosition(0));
    EXPECT_EQ(2.0f, marks->getLevel(0));
    PitchMarkData* before = nullptr;
    marks->getMarks(&before);
    // A second init is refused and must not touch the storage, so a pointer from getMarks stays
    // valid across it.
    EXPECT_EQ(PitchResult::kAlreadyInitializedError, marks->init(32));
    PitchMarkData* after = nullptr;
    marks->getMarks(&after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(16, list->getCapacity());

    // The list now holds positions 7 to 11; keeping the last two leaves 10 and 11, with 10 moved
    // to index 0.
    for (int32_t p = 9; p < 12; ++p)
        marks->addMark(p, 0, 0, 0, 0);
    EXPECT_EQ(0, marks->keepLast(2));
    EXPECT_EQ(2, marks->getNumMarks());
    EXPECT_EQ(10, marks->getPosition(0));
    EXPECT_EQ(0, marks->keepLast(50)); // more than exist: all stay
    EXPECT_EQ(2, marks->getNumMarks());
    EXPECT_EQ(10, marks->getPosition(0));
    marks->removeLast();
    marks->removeLast();
    // The third call finds the list already empty and must leave the count at 0.
    marks->removeLast();
    EXPECT_EQ(0, marks->getNumMarks());
    marks->addMark(1, 0, 0, 0, 0);
    // Empties the list but keeps its storage for the next marks.
    marks->reset();
    EXPECT_EQ(0, marks->getNumMarks());
    EXPECT_EQ(16, list->getCapacity());
}

TEST(PitchMarks, SetMarksChecksTheCapacityOfAppends)
{
    const PitchMarkData records[3] = {{1, 0, 0, 0, 0, 10}, {2, 0, 0, 0, 0, 20}, {3, 0, 0, 0, 0, 30}};
    MarksPtr appended = marksAt({4, 5});
    // Two appends left room for two records, so three are refused and the old marks stay as they
    // were.
    EXPECT_EQ(PitchResult::kInvalidArgumentError, appended->setMarks(records, 3));
    EXPECT_EQ(2, appended->getNumMarks());
    EXPECT_EQ(4, appended->getPosition(0));
    EXPECT_EQ(PitchResult::kNoError, appended->setMarks(records, 2));
    EXPECT_EQ(1, appended->getPosition(0));

    MarksPtr fresh = marksAt({});
    // Nothing is allocated yet, so the list can take whatever count is given.
    EXPECT_EQ(PitchResult::kNoError, fresh->setMarks(records, 3));
    EXPECT_EQ(3, fresh->getNumMarks());
    EXPECT_EQ(30, fresh->getPeriod(2));
    // Once allocated, any count replaces the list.
    EXPECT_EQ(PitchResult::kNoError, fresh->setMarks(records + 1, 1));
    EXPECT_EQ(1, fresh->getNumMarks());
    EXPECT_EQ(2, fresh->getPosition(0));
    EXPECT_EQ(PitchResult::kInvalidArgumentError, fresh->setMarks(nullptr, 2));
    EXPECT_EQ(PitchResult::kNoError, CPitchMarksIf::DestroyInstance(nullptr));
}
