// Copying a span of a container into a transfer.

#include "base/containers/cmlinkedlist.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mlistnode.h"
#include "model/transfer/mtransfermatrix.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// Marks the pieces of a split, so that a test tells a split piece from a trim.
class XferSplitMarkEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(XferSplitMarkEvent, TimedEvent)

    XferSplitMarkEvent(double start, double length) : TimedEvent(start, length) {}
    XferSplitMarkEvent(const XferSplitMarkEvent& other) = default;

    // The base class makes the two pieces; when it refuses, neither piece is touched. The piece
    // before the cut gets -1 and the piece after it 1, while an event that is merely trimmed keeps
    // the extra value 0 the tests expect.
    bool splitAt(MContext* context, double time, MEvent*& left, MEvent*& right) override
    {
        if (!TimedEvent::splitAt(context, time, left, right)) return false;
        left->setExtraValue(-1.0);
        right->setExtraValue(1.0);
        return true;
    }
};

struct XferCopy
{
    double start;
    double length;
    double extra;
    // Exact comparison of doubles is enough here, since the expected values are small whole
    // numbers that a double holds without rounding. Comparing two vectors uses this operator item
    // by item.
    bool operator==(const XferCopy& other) const
    {
        return start == other.start && length == other.length && extra == other.extra;
    }
};

// Google Test finds this operator through the namespace of XferCopy and prints the copies with it
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const XferCopy& copy)
{
    return out << "(" << copy.start << ", " << copy.length << ", " << copy.extra << ")";
}

// Null gives an empty list. at(0) is the first link and is null when there are no events, so the
// loop then does not run. Starts are returned as the transfer stores them, which is counted from
// the start of the copied span.
std::vector<XferCopy> xferCopiesOf(const MTransferTrack* transfer)
{
    std::vector<XferCopy> copies;
    if (!transfer) return copies;
    for (auto* link = static_cast<CmIDLink*>(transfer->getEvents().at(0)); link; link = link->getNext())
    {
        auto* event = static_cast<MEvent*>(link);
        copies.push_back({event->getStart(), event->getLength(), event->getExtraValue()});
    }
    return copies;
}

// A project with one track in seconds.
struct XferTrackTree
{
    // The track has to hold its own reference on the node, because the first one is given up here
    // while add() and the tests go on using node. Both pointers are valid only as long as the
    // tree.
    XferTrackTree(const char16* name = u"Track")
    {
        node = new MListNode(name);
        track = new TestTrack(node);
        node->releaseRef();
        Tree::insert(tree.top, track);
    }

    // Returns the event under its own type, so that a test can go on setting it up once it is in
    // the tree. The node keeps its events by start and not by call order: the recording event at
    // 4.0 is added last but listed between 3.0 and 5.0.
    template <class T>
    T* add(T* event)
    {
        Tree::insert(node, event);
        return event;
    }

    Tree tree;
    MDataNode* node;
    TestTrack* track;
};

} // namespace

TEST(ContainerTransfer, CopiesWhatLiesInTheSpanCutToIt)
{
    XferTrackTree project;
    project.add(new TimedEvent(0.0, 2.0));         // touches the start: left out
    project.add(new XferSplitMarkEvent(1.0, 2.0)); // reaches over the start
    project.add(new PointEvent(2.0));              // on the start
    project.add(new TimedEvent(3.0, 1.0));         // inside
    project.add(new XferSplitMarkEvent(5.0, 3.0)); // reaches over the end
    project.add(new PointEvent(6.0));              // on the end
    project.add(new TimedEvent(6.0, 1.0));         // touches the end: left out
    project.add(new TimedEvent(9.0, 1.0));         // after the span
    // Lies wholly inside the span, yet is in none of the expected lists: an event that is
    // recording is left out even when all events are asked for.
    auto* recording = project.add(new TimedEvent(4.0, 0.5));
    recording->setRecording(true);

    struct Case
    {
        int32 flags;
        std::vector<XferCopy> copies;
    };
    // The span runs from 2.0 for a length of 4.0, so to 6.0. The event from 1.0 to 3.0 keeps the
    // part from 2.0 and becomes start 0.0, length 1.0; the one from 5.0 to 8.0 becomes start 3.0,
    // length 1.0. Trimming leaves their extra value at 0, splitting shows 1 for the right piece
    // and -1 for the left one, and with whole events only both are dropped.
    const Case cases[] = {
        {MEditMethods::kTransferAllEvents,
         {{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {3.0, 1.0, 0.0}, {4.0, 0.0, 0.0}}},
        {MEditMethods::kTransferAllEvents | MEditMethods::kTransferCutBySplitting,
         {{0.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {3.0, 1.0, -1.0}, {4.0, 0.0, 0.0}}},
        {MEditMethods::kTransferAllEvents | MEditMethods::kTransferWholeEventsOnly,
         {{0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {4.0, 0.0, 0.0}}},
    };
    MContext root(project.tree.root);
    MContext context(root, project.track);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        MTransferTrack* transfer =
            MEditMethods::getDefault().createTransfer(&context, 2.0, 4.0, c.flags, 0, nullptr);
        // The comparison may come before the null check because the helper accepts null. ASSERT_NE
        // then leaves the test before the pointer is dereferenced.
        EXPECT_EQ(xferCopiesOf(transfer), c.copies);
        ASSERT_NE(transfer, nullptr);
        // The source events are untouched.
        EXPECT_EQ(startsOf(project.node), (std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 6.0, 9.0}));
        EXPECT_EQ(transfer->getSource(), project.track);
        EXPECT_EQ(transfer->getRow(), 0);
        transfer->releaseRef();
    }
    // Nothing lies between 20.0 and 25.0, and the result is null rather than a transfer without
    // events, so callers have to check for it.
    EXPECT_EQ(MEditMethods::getDefault().createTransfer(&context, 20.0, 5.0, 0x1, 0, nullptr), nullptr);
}

TEST(ContainerTransfer, WithoutAllEventsOnlyRecordableEventsAreTakenAndCopiesLoseThePositionLock)
{
    XferTrackTree project;
    auto* locked = project.add(new TimedEvent(1.0, 1.0));
    locked->raise(MEvent::kPositionLocked);
    auto* notRecordable = project.add(new TimedEvent(2.0, 1.0));
    notRecordable->setRecordable(false);
    MContext root(project.tree.root);
    MContext context(root, project.track);

    // Flags 0 take the first event only and clear the lock bit in its copy. With 0x1 below, both
    // events are taken and the bit stays. The first event is the copy of locked in both cases, as
    // 1.0 comes before 2.0.
    MTransferTrack* plain = MEditMethods::getDefault().createTransfer(&context, 0.0, 10.0, 0, 0, nullptr);
    ASSERT_EQ(plain->countEvents(), 1);
    EXPECT_EQ(plain->getFirstEvent()->getFlags() & MEvent::kPositionLocked, 0u);
    EXPECT_EQ(plain->getFirstEvent()->getStart(), 1.0);
    plain->releaseRef();

    MTransferTrack* all = MEditMethods::getDefault().createTransfer(&context, 0.0, 10.0, 0x1, 0, nullptr);
    ASSERT_EQ(all->countEvents(), 2);
    EXPECT_NE(all->getFirstEvent()->getFlags() & MEvent::kPositionLocked, 0u);
    all->releaseRef();

    // The track copy is made only without bit 8; this track kind gives none
    // anyway (its content-less copy is no track), so the flag only must not hurt.
    MTransferTrack* noTemplate =
        MEditMethods::getDefault().createTransfer(&context, 0.0, 10.0, 0x9, 0, nullptr);
    ASSERT_NE(noTemplate, nullptr);
    EXPECT_EQ(noTemplate->getTrackTemplate(), nullptr);
    noTemplate->releaseRef();
}

TEST(ContainerTransfer, MembersOfOneGroupFromTwoTracksShareOneCopiedGroup)
{
    XferTrackTree project(u"First");
    auto* secondNode = new MListNode(u"Second");
    auto* second = new TestTrack(secondNode);
    secondNode->releaseRef();
    Tree::insert(project.tree.top, second);
    auto* a = project.add(new TimedEvent(1.0, 1.0));
    auto* b = new TimedEvent(2.0, 1.0);
    Tree::insert(secondNode, b);
    auto* loner = project.add(new TimedEvent(3.0, 1.0));
    MVirtualGroupEvent* group = project.tree.root->createVirtualGroup(u"Kit");
    ASSERT_TRUE(group->getGroup()->insertEvent(a));
    ASSERT_TRUE(group->getGroup()->insertEvent(b));

    MTransferMatrix matrix;
    // Both calls below get this one map. The first meets the group through a and makes its
    // counterpart in the matrix; the second meets it through b and adds to that same counterpart.
    // The map is declared after the matrix, so it is destroyed while the matrix it points to still
    // exists.
    MTransferGroupMap map(&matrix);
    MContext root(project.tree.root);
    MContext firstContext(root, project.track);
    MContext secondContext(root, second);
    MTransferTrack* first = MEditMethods::getDefault().createTransfer(&firstContext, 0.0, 10.0, 1, 0, &map);
    MTransferTrack* other = MEditMethods::getDefault().createTransfer(&secondContext, 0.0, 10.0, 1, 0, &map);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(matrix.getVirtualGroups().count(), 1);
    auto* copied = static_cast<MVirtualGroupEvent*>(matrix.getVirtualGroups().at(0));
    EXPECT_TRUE(FString(copied->getName()) == u"Kit");
    ASSERT_EQ(copied->getGroup()->count(), 2);
    EXPECT_EQ(copied->getGroup()->eventAt(0), first->getFirstEvent());
    EXPECT_EQ(copied->getGroup()->eventAt(1), other->getFirstEvent());
    // The last event of this transfer is the copy of loner, which starts at 3.0 against 1.0 for a.
    // It has no group in the project and so gets none in the matrix.
    EXPECT_EQ(matrix.findVirtualGroupOf(first->getLastEvent()), nullptr);
    EXPECT_EQ(map.counterpartOf(group), copied);
    // The project's own group still holds the originals only.
    EXPECT_TRUE(group->getGroup()->containsEvent(a));
    EXPECT_FALSE(loner->isInGroup());
    // The matrix takes over both references here, which is why the transfers are not released as
    // in the other tests.
    matrix.addTrack(first);
    matrix.addTrack(other);
}

TEST(ContainerTransfer, TheTracksAutomationTravelsAsAutoTracks)
{
    XferTrackTree project;
    auto* automation = new MAutomationNode(u"Automation");
    project.track->setAutomationNode(automation);
    auto* volumeNode = new MListNode(u"Volume");
    auto* volume = new MAutomationTrackEvent(volumeNode, nullptr);
    volume->setParameter(7, "Volume");
    auto* emptyNode = new MListNode(u"Pan");
    auto* empty = new MAutomationTrackEvent(emptyNode, nullptr);
    empty->setParameter(8, "Pan");
    Tree::insert(automation, volume);
    Tree::insert(automation, empty);
    Tree::insert(volumeNode, new MParamEvent(3.0, 0.25f));
    Tree::insert(volumeNode, new MParamEvent(30.0, 0.25f));

    MContext root(project.tree.root);
    MContext context(root, project.track);
    // No event of the track itself: the automation alone makes the transfer.
    MTransferTrack* transfer = MEditMethods::getDefault().createTransfer(&context, 2.0, 4.0, 0x1, 0, nullptr);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->countEvents(), 0);
    // Pan has no points and yields no auto track, so Volume is the only one.
    ASSERT_EQ(transfer->getAutoTracks().count(), 1);
    auto* copied = static_cast<MTransferAutoTrack*>(transfer->getAutoTracks().at(0));
    EXPECT_EQ(copied->getParameterTag(), 7);
    EXPECT_TRUE(copied->getParameterName() == "Volume");
    // The point inside, between the curve's values at both borders.
    std::vector<double> starts;
    // With the span from 2.0 to 6.0, the point at 3.0 comes to 1.0. The borders come to 0.0 and
    // 4.0 although the source has no points there, and the point at 30.0 is not copied.
    for (const XferCopy& copy : xferCopiesOf(copied->getTransfer()))
        starts.push_back(copy.start);
    EXPECT_EQ(starts, (std::vector<double>{0.0, 1.0, 4.0}));
    transfer->releaseRef();

    // A context that is not the track's own copies no automation.
    auto* part = new ContainerEvent(0.0, 10.0, nullptr);
    Tree::insert(project.node, part);
    // The part lies below the track in the context and holds no events. As the track's automation
    // is not looked at from here, nothing is left to copy and the result is null.
    MContext inPart(context, part);
    EXPECT_EQ(MEditMethods::getDefault().createTransfer(&inPart, 2.0, 4.0, 0x1, 0, nullptr), nullptr);

    // The test has kept its own references on these nodes since their creation and gives them up
    // after the last use.
    volumeNode->releaseRef();
    emptyNode->releaseRef();
    automation->releaseRef();
}
