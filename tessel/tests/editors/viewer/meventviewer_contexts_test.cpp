// The event viewer's context lookup over several parts: the context under a
// time (and value), the hint first, the latest start before the time, the
// earliest as the fallback, editability, and the contexts of an edit-unit row
// with the row's last context as the fallback.

#include "tessel/tests/editors/viewer/rowviewertesting.h"

#include <gtest/gtest.h>

using namespace RowViewerTesting;

namespace
{

// A track in a row of its own.
class RowTrack : public MidiPartTesting::PartTestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(RowTrack, PartTestTrack)

    RowTrack(MDataNode* node, int32 row) : PartTestTrack(node), row(row) {}
    RowTrack(const RowTrack& other) = default;
    // The row lookup tests rely on this value: secondTrack is built with 1, so part C is found in
    // row 1 while A and B stay in row 0.
    int32 getVertical() const override { return row; }
    int32 row;
};

// Parts A (10-20 s) and B (30-40 s) on the fixture's track, row 0; part C
// (10-20 s) on a second track in row 1.
class ContextLookupTest : public RowViewerTest
{
protected:
    void SetUp() override
    {
        // Must run first, since the steps below use the base fixture's track, root, contexts and
        // viewer.
        RowViewerTest::SetUp();
        b = addPart(trackContent, trackContext, 30.0, bContent, bPart);
        secondTrack = new RowTrack(secondTrackContent, 1);
        insertEvent(top, secondTrack);
        secondTrackContent->setRoot(root);
        // Has to exist before the next call, which makes it the parent of part C's context.
        secondTrackContext = new MEditContext(*rootContext, secondTrack);
        c = addPart(secondTrackContent, secondTrackContext, 10.0, cContent, cPart);
        viewer()->addContext(b);
        viewer()->addContext(c);
    }
    void TearDown() override
    {
        RowViewerTest::TearDown();
        // Contexts are released child first: c goes before secondTrackContext, the parent it was
        // built on. The data nodes follow once these contexts are released.
        for (MEditContext* context : {b, c, secondTrackContext})
            context->releaseRef();
        for (MDataNode* node : {bContent, cContent, secondTrackContent})
            node->releaseRef();
    }
    // Builds one ten-second part under trackNode, so a start of 30.0 gives 30-40 s. The node and
    // part come back through the reference parameters; the returned context is the caller's to
    // release, which TearDown does.
    MEditContext* addPart(MDataNode* trackNode, MEditContext* parent, double start, MListNode*& node,
                          EventViewTesting::ViewPart*& owner)
    {
        node = new MListNode(u"Content");
        owner = new EventViewTesting::ViewPart(node);
        owner->start = start;
        owner->length = 10.0;
        insertEvent(trackNode, owner);
        node->setRoot(root);
        return new MEditContext(*parent, owner);
    }

    MEditContext* a() { return partContext; }
    MListNode* bContent = nullptr;
    MListNode* cContent = nullptr;
    MListNode* secondTrackContent = new MListNode(u"Track 2");
    EventViewTesting::ViewPart* bPart = nullptr;
    EventViewTesting::ViewPart* cPart = nullptr;
    RowTrack* secondTrack = nullptr;
    MEditContext* secondTrackContext = nullptr;
    MEditContext* b = nullptr;
    MEditContext* c = nullptr;
};

TEST_F(ContextLookupTest, FindsTheContextUnderATime)
{
    struct Case
    {
        const char* name;
        MContext* hint;
        double time;
        bool all;
        MContext* expected;
    };
    // At 15.0 both A and C hold the time, so the hint decides: none gives A, c gives C. With c as
    // hint and 35.0, C is returned although B holds the time, because the search stays on the
    // hint's track. Setting all drops the fallback, so 25.0 gives null.
    const Case cases[] = {
        {"inside the first", nullptr, 15.0, false, a()},
        {"inside the second part of the track", nullptr, 35.0, false, b},
        {"between parts: the latest start before", nullptr, 25.0, false, a()},
        {"before all: the earliest", nullptr, 5.0, false, a()},
        {"between parts, containing only", nullptr, 25.0, true, nullptr},
        {"inside, containing only", nullptr, 35.0, true, b},
        {"the hint when it holds the time", c, 15.0, false, c},
        {"the hint's track when it does not", c, 35.0, false, c},
        {"a hint from elsewhere counts as none", rootContext, 15.0, false, a()},
    };
    for (const Case& each : cases)
        EXPECT_EQ(viewer()->findContextAt(each.hint, each.time, -1, each.all), each.expected) << each.name;
}

TEST_F(ContextLookupTest, OnlyTheActiveContextIsEditableWhenAsked)
{
    viewer()->setEditActiveContextOnly(true);
    EXPECT_EQ(viewer()->findContextAt(nullptr, 35.0, -1, false), a());
    // Passing true lifts the active-only limit, so the part that really holds 35.0 is found.
    EXPECT_EQ(viewer()->findContextAt(nullptr, 35.0, -1, true), b);
}

TEST_F(ContextLookupTest, FindsTheContextOfARowFallingBackToItsLast)
{
    struct Case
    {
        int32 row;
        double time;
        MContext* expected;
    };
    // A time of 20.0 still belongs to A, so a part's end counts as inside here. In the gap at 25.0
    // the row falls back to B, its last context, where findContextAt gives A. Row 5 has no
    // contexts, so there is nothing to fall back to.
    const Case cases[] = {
        {0, 15.0, a()}, {0, 35.0, b}, {0, 20.0, a()}, {0, 25.0, b},
        {0, 99.0, b},   {1, 15.0, c}, {1, 50.0, c},   {5, 15.0, nullptr},
    };
    for (const Case& each : cases)
        EXPECT_EQ(viewer()->findContextInRow(each.row, each.time), each.expected)
            << each.row << " at " << each.time;
}

} // namespace
