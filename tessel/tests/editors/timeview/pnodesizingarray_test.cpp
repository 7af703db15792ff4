// How far a gesture's events reach per context, and the commands that make
// the parts holding them grow onto the grid.
#include "editors/timeview/pnodesizingarray.h"

#include "editors/timescale/ptimescale.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include <gtest/gtest.h>

#include <memory>

using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;

namespace
{

// A part from 4 to 8 s in a root, with its edit context inside the root's.
class NodeSizingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->setStart(4.0);
        part->setLength(4.0);
        MAccessor* accessor = top->createAccessor(MAccessor::kWrite);
        accessor->insert(part);
        accessor->release();
        content->setRoot(root);
        rootContext = std::make_unique<MEditContext>(root);
        partContext = std::make_unique<MEditContext>(*rootContext, part);
        grid.setZoom(0.05); // a grid line every second
        ASSERT_DOUBLE_EQ(grid.getGridUnit(), 1.0);
    }
    void TearDown() override
    {
        partContext.reset();
        rootContext.reset();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    // The part's start and end after the enlarging commands ran; undoing
    // them puts the part back.
    std::pair<double, double> partAfter(PNodeSizingArray& records, PTimeScale* scale,
                                        int32* commands = nullptr)
    {
        const double before[] = {part->getStart(), part->getLength()};
        auto* macro = new MMacroCommand;
        records.addEnlargeCommands(macro, scale);
        if (commands) *commands = macro->countCommands();
        MCommand::perform(macro);
        const std::pair<double, double> after{part->getStart(), part->getStart() + part->getLength()};
        MCommand::performUndo(macro);
        EXPECT_DOUBLE_EQ(part->getStart(), before[0]);
        EXPECT_DOUBLE_EQ(part->getLength(), before[1]);
        macro->releaseRef();
        return after;
    }

    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* part = nullptr;
    std::unique_ptr<MEditContext> rootContext;
    std::unique_ptr<MEditContext> partContext;
    PTimeScale grid;
};

} // namespace

TEST_F(NodeSizingTest, OneRecordPerContextWidenedByEveryRange)
{
    PNodeSizingArray records;
    EXPECT_TRUE(records.isA("CmArray"));
    records.includeRange(partContext.get(), 2.0, 3.0);
    records.includeRange(partContext.get(), 1.0, 2.5);
    ASSERT_EQ(records.count(), 1);
    PNodeSizingData* record = records.find(partContext.get());
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->minStart, 1.0);
    EXPECT_DOUBLE_EQ(record->maxEnd, 3.0);
    EXPECT_TRUE(record->isA("PNodeSizingData"));
    EXPECT_TRUE(record->isA("CmObject"));

    records.includeRange(rootContext.get(), 5.0, 6.0);
    records.includeRange(partContext.get(), 1.5, 7.0);
    ASSERT_EQ(records.count(), 2);
    EXPECT_DOUBLE_EQ(records.find(partContext.get())->minStart, 1.0);
    EXPECT_DOUBLE_EQ(records.find(partContext.get())->maxEnd, 7.0);
    EXPECT_DOUBLE_EQ(records.find(rootContext.get())->minStart, 5.0);

    // A copy has records of its own.
    PNodeSizingArray copy(records);
    copy.includeRange(partContext.get(), 0.5, 1.0);
    EXPECT_DOUBLE_EQ(records.find(partContext.get())->minStart, 1.0);
    EXPECT_DOUBLE_EQ(copy.find(partContext.get())->minStart, 0.5);
}

TEST_F(NodeSizingTest, PartsGrowOntoTheGridWithoutLeavingAnEventOutside)
{
    const struct
    {
        double start;
        double end;
        bool withGrid;
        int32 commands;
        double partStart;
        double partEnd;
    } cases[] = {
        // Inside the part: nothing to do.
        {4.0, 8.0, true, 0, 4.0, 8.0},
        {5.0, 7.0, true, 0, 4.0, 8.0},
        // The nearest lines lie outside the range: taken.
        {2.4, 9.6, true, 2, 2.0, 10.0},
        // The nearest lines would cut the range: the lines beyond.
        {2.6, 9.3, true, 2, 2.0, 10.0},
        // On a line already.
        {3.0, 9.0, true, 2, 3.0, 9.0},
        // One side only.
        {1.2, 6.0, true, 1, 1.0, 8.0},
        {5.0, 8.4, true, 1, 4.0, 9.0},
        // Without a scale the range itself.
        {2.6, 9.3, false, 2, 2.6, 9.3},
    };
    for (const auto& c : cases)
    {
        part->setStart(4.0);
        part->setLength(4.0);
        PNodeSizingArray records;
        records.includeRange(partContext.get(), c.start, c.end);
        int32 commands = -1;
        const auto [start, end] = partAfter(records, c.withGrid ? &grid : nullptr, &commands);
        EXPECT_EQ(commands, c.commands) << c.start << ".." << c.end;
        EXPECT_NEAR(start, c.partStart, 1e-9) << c.start << ".." << c.end;
        EXPECT_NEAR(end, c.partEnd, 1e-9) << c.start << ".." << c.end;
    }
}

TEST_F(NodeSizingTest, ContextsThatCannotGrowAreSkipped)
{
    // The root's own context lies in none.
    PNodeSizingArray outermost;
    outermost.includeRange(rootContext.get(), 0.0, 2000.0);
    int32 commands = -1;
    partAfter(outermost, &grid, &commands);
    EXPECT_EQ(commands, 0);

    // A size-locked part keeps its size.
    part->setLockFlag(MEvent::kSizeLocked, true);
    PNodeSizingArray locked;
    locked.includeRange(partContext.get(), 1.0, 12.0);
    const auto [start, end] = partAfter(locked, &grid, &commands);
    EXPECT_EQ(commands, 0);
    EXPECT_DOUBLE_EQ(start, 4.0);
    EXPECT_DOUBLE_EQ(end, 8.0);

    // A context without an owner is skipped as well.
    PNodeSizingArray none;
    none.includeRange(nullptr, 1.0, 12.0);
    partAfter(none, &grid, &commands);
    EXPECT_EQ(commands, 0);
}

TEST_F(NodeSizingTest, APartInsideAnotherGrowsInTheOuterPartsTime)
{
    // A part at 4..8 s of an outer part that starts at 10 s: its times count
    // from there, so it lies at 14..18 s of the project.
    auto* outerContent = new MListNode(u"Outer");
    outerContent->setRoot(root);
    auto* outer = new ViewPart(outerContent);
    outerContent->releaseRef();
    outer->setStart(10.0);
    outer->setLength(100.0);
    MAccessor* accessor = top->createAccessor(MAccessor::kWrite);
    accessor->insert(outer);
    accessor->release();
    auto* innerContent = new MListNode(u"Inner");
    innerContent->setRoot(root);
    auto* inner = new ViewPart(innerContent);
    innerContent->releaseRef();
    inner->setStart(4.0);
    inner->setLength(4.0);
    accessor = outerContent->createAccessor(MAccessor::kWrite);
    accessor->insert(inner);
    accessor->release();
    MEditContext outerContext(*rootContext, outer);
    MEditContext innerContext(outerContext, inner);
    ASSERT_DOUBLE_EQ(outerContext.getEventStart(inner), 14.0);

    // Events from 12.6 to 19.3 s: the part grows to the lines beyond, 12 and
    // 20 s of the project, which are 2 and 10 s in the outer part.
    PNodeSizingArray records;
    records.includeRange(&innerContext, 12.6, 19.3);
    auto* macro = new MMacroCommand;
    records.addEnlargeCommands(macro, &grid);
    EXPECT_EQ(macro->countCommands(), 2);
    MCommand::perform(macro);
    EXPECT_NEAR(inner->getStart(), 2.0, 1e-9);
    EXPECT_NEAR(inner->getStart() + inner->getLength(), 10.0, 1e-9);
    EXPECT_NEAR(outerContext.getEventStart(inner), 12.0, 1e-9);
    EXPECT_NEAR(outerContext.getEventEnd(inner), 20.0, 1e-9);
    MCommand::performUndo(macro);
    EXPECT_DOUBLE_EQ(inner->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(inner->getLength(), 4.0);
    macro->releaseRef();
}
