// Editing folders: summary ranges hand their edits to the covered events,
// range edits reach the tracks inside, and folder ranges copy and paste with
// the folder's track structure.

#include "model/editing/mfoldereditmethods.h"

#include "base/containers/cmlinkedlist.h"
#include "foldertesting.h"
#include "model/contexts/mcandidatelists.h"
#include "model/commands/mreplacecommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/mrange.h"
#include "model/editing/mtimerangepair.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace FolderTesting;
using ModelTesting::TimedEvent;

namespace
{

// A part whose end may only move inside [lowestEnd, highestEnd].
class FeditLimitedPart : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(FeditLimitedPart, TimedEvent)

    FeditLimitedPart(double start, double end, double lowestEnd, double highestEnd)
        : TimedEvent(start, end - start), lowestEnd(lowestEnd), highestEnd(highestEnd)
    {
    }
    FeditLimitedPart(const FeditLimitedPart& other) = default;

    // The start may lie anywhere from 0 to the part's present end, so the end limits are what
    // decides the drag tests. Returning true tells the caller that the limits apply.
    bool getSizeLimits(MContext* /*context*/, int32 /*mode*/, double& lowestStartOut, double& highestStartOut,
                       double& lowestEndOut, double& highestEndOut) override
    {
        lowestStartOut = 0.0;
        highestStartOut = getStart() + getLength();
        lowestEndOut = lowestEnd;
        highestEndOut = highestEnd;
        return true;
    }

    double lowestEnd;
    double highestEnd;
};

// A part that joins with any later part into one spanning both.
class FeditGluePart : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(FeditGluePart, TimedEvent)

    FeditGluePart(double start, double end) : TimedEvent(start, end - start) {}
    FeditGluePart(const FeditGluePart& other) = default;

    // The joined part runs from this start to the other's end, with any gap between them included:
    // [0, 1] and [3, 4] give [0, 4]. It relies on the other part being the later one, and neither
    // part is changed.
    MEvent* glue(MContext* /*context*/, MEvent* other) override
    {
        return new FeditGluePart(getStart(), other->getStart() + other->getLength());
    }
};

// A preparer whose edits reach into open folders.
class FeditWidePreparer : public MCommandPreparer
{
public:
    using MCommandPreparer::MCommandPreparer;
    // The table of range edits uses this scope to tell a refused edit of an open folder from an
    // allowed one.
    int32 getEditScope() const override { return 1; }
};

// The edit methods of the tracks below: they take every event.
class FeditTrackMethods : public MEditMethods
{
public:
    // Null is refused before its class is asked for.
    bool canAccept(CmObject* object, MContext* /*context*/) override { return object && object->isA("MEvent"); }
};

// Stands in for a real kind of track: its edit methods accept events, and it can be duplicated
// without its parts, which pasting and mapping need in order to make new tracks.
class FeditTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(FeditTrack, MTrackEvent)

    FeditTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    FeditTrack(const FeditTrack& other) = default;

    // One stateless object serves all tracks of this class and lives until the program ends, so
    // callers must not release it.
    MEditMethods* getEditMethods() const override
    {
        static FeditTrackMethods methods;
        return &methods;
    }
    // Level 1: the track with an empty node of its own.
    MEvent* duplicate(int32 level) override
    {
        // Other levels keep the behaviour of the base class.
        if (level != 1) return MTrackEvent::duplicate(level);
        auto* copy = static_cast<MEvent*>(clone());
        auto* node = new MListNode(u"Parts");
        // The new node takes the place of whatever the clone came with, so the copy starts without
        // parts. The mapping test relies on this when it expects no events in a mapped track.
        copy->setChildNode(node);
        node->releaseRef();
        return copy;
    }
};

// The track holds on to its node and data, so the references from new are dropped here. The track
// itself is returned with one reference, to be handed to the tree or to whoever asked for a new
// track.
FeditTrack* feditNewTrack()
{
    auto* parts = new MListNode(u"Parts");
    auto* data = new MTrack;
    auto* track = new FeditTrack(parts, data);
    parts->releaseRef();
    data->releaseRef();
    return track;
}

// The tree takes over the track's reference, so the returned pointer is borrowed and must not be
// released.
FeditTrack* feditAddTrack(MDataNode* into)
{
    FeditTrack* track = feditNewTrack();
    ModelTesting::Tree::insert(into, track);
    return track;
}

// Makes a plain track for any timed event, as the track kinds do for theirs.
class FeditTrackMaker : public MTrackEventConstructor
{
public:
    // The event plays no part in the choice, as there is one kind of track to make.
    MTrackEvent* create(CmObject* /*event*/, MRoot* /*root*/) override { return feditNewTrack(); }
    bool accepts(CmObject* event, MRoot* /*root*/) override { return event && event->isA("TimedEvent"); }
};

// Registered for one test.
struct FeditMakerScope
{
    // The constructor array is shared by the whole test program, so a registration left behind
    // would change which tracks later tests create.
    FeditMakerScope() : maker(new FeditTrackMaker)
    {
        EXPECT_TRUE(MTrackEventConstructorArray::instance().registerConstructor(maker));
    }
    // Runs as well when a failed ASSERT leaves the test early.
    ~FeditMakerScope() { MTrackEventConstructorArray::instance().unregisterConstructor(maker); }
    FeditMakerScope(const FeditMakerScope&) = delete;
    FeditMakerScope& operator=(const FeditMakerScope&) = delete;
    FeditTrackMaker* maker;
};

// A closed folder with two tracks and its summary, edited in the summary's
// context.
struct FeditFolder
{
    // With a count of 1 the second track stays null, which gives the paste test a folder that is
    // short of tracks.
    explicit FeditFolder(int32 tracks = 2)
    {
        folder = project.addFolder(nullptr, u"Band");
        first = feditAddTrack(folder->getTrackList());
        if (tracks > 1) second = feditAddTrack(folder->getTrackList());
    }
    // The context works on the summary, so it goes first. Both go before the project, whose
    // destructor runs after this body.
    ~FeditFolder()
    {
        if (summaryContext) summaryContext->releaseRef();
        if (summary) summary->releaseRef();
    }
    FeditFolder(const FeditFolder&) = delete;
    FeditFolder& operator=(const FeditFolder&) = delete;

    // The folder is closed first, since the summary stands for a closed folder. Call this after
    // adding the parts that the ranges should cover.
    void makeSummary()
    {
        folder->setExpanded(false, true);
        MEditContext* context = project.folderContext(folder);
        summary = new MFolderDataTrack(context);
        // The new context hangs below the same parent as the folder's context but has the summary
        // as its owner. The parent is reached through the folder's context, so that one is
        // released last.
        summaryContext = new MEditContext(*context->getParent(), summary);
        context->releaseRef();
    }
    // Borrowed, and good only until the summary makes its ranges anew.
    MFolderDataEvent* range(int32 index) const
    {
        return static_cast<MFolderDataEvent*>(summary->getChildNode()->eventAt(index));
    }

    Project project;
    MFolderTrack* folder;
    MTrackEvent* first;
    MTrackEvent* second = nullptr;
    MFolderDataTrack* summary = nullptr;
    MEditContext* summaryContext = nullptr;
};

// Listed in the order of the node, so an expected list also checks the number and order of the
// parts.
std::vector<double> feditEnds(MDataNode* node)
{
    std::vector<double> ends;
    for (int32 i = 0; i < node->count(); ++i)
        ends.push_back(node->eventAt(i)->getStart() + node->eventAt(i)->getLength());
    return ends;
}

} // namespace

TEST(MFolderEditMethods, MutingARangeMutesTheCoveredEventsOfUnlockedTracksAndOnlyRecounts)
{
    FeditFolder fixture;
    TimedEvent* open = Project::addPart(fixture.first, 0.0, 2.0);
    TimedEvent* locked = Project::addPart(fixture.second, 1.0, 3.0);
    TimedEvent* outside = Project::addPart(fixture.first, 10.0, 11.0);
    // Locks the whole track and not the part, so the part below it must be left out of edits
    // although the range covers it.
    fixture.second->setLockFlag(MEvent::kLocked, true);
    fixture.makeSummary();
    // The parts [0, 2] and [1, 3] merge into range 0, although one of their tracks is locked. The
    // part [10, 11] forms range 1.
    ASSERT_EQ(fixture.summary->countSummaryEvents(), 2);
    MFolderEditMethods& methods = MFolderEditMethods::getSummaryInstance();

    MCommandPreparer preparer(fixture.project.root, nullptr, false);
    // Cleared so that the next check sees just the flags raised by the mute.
    fixture.summary->getChildNode()->clearFlags(~0u);
    EXPECT_TRUE(methods.mute(&preparer, fixture.summaryContext, fixture.range(0), true));
    // Compared as a whole and not by a mask: a content change raised beside this flag would fail
    // the test, because muting must not ask for new ranges.
    EXPECT_EQ(fixture.summary->getChildNode()->getFlags(), 0x100u);
    // Until here the edit has only been collected in the preparer, and now it reaches the events.
    preparer.performNow();
    EXPECT_TRUE(open->isMuted());
    EXPECT_FALSE(locked->isMuted());
    EXPECT_FALSE(outside->isMuted());

    // Only folder ranges are edited this way.
    MCommandPreparer refused(fixture.project.root, nullptr, false);
    // The part is covered by range 0 but is no range itself. The refusal must also leave the
    // preparer empty, or a later run would carry out half an edit.
    EXPECT_FALSE(methods.mute(&refused, fixture.summaryContext, open, true));
    EXPECT_FALSE(methods.removeEvent(&refused, fixture.summaryContext, open));
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_TRUE(methods.canAccept(fixture.range(0), nullptr));
    EXPECT_FALSE(methods.canAccept(open, nullptr));

    // Removing the range removes what it covers on unlocked tracks.
    MCommandPreparer removal(fixture.project.root, nullptr, false);
    // Selected to show that the removal deselects the event at once, before the collected commands
    // run.
    open->setSelected(true);
    EXPECT_TRUE(methods.removeEvent(&removal, fixture.summaryContext, fixture.range(0)));
    EXPECT_FALSE(open->isSelected());
    removal.performNow();
    // The first track keeps [10, 11], which lies in the other range, and the second keeps its
    // locked part.
    EXPECT_EQ(fixture.first->getChildNode()->count(), 1);
    EXPECT_EQ(fixture.second->getChildNode()->count(), 1);
}

TEST(MFolderEditMethods, DraggingARangeEndMovesTheCoveredEndsWithinTheirLimits)
{
    // The range is [0, 4]: a part [0, 4] whose end may lie in [1, 5] and a
    // part [1, 3] whose end may lie in [2.5, 9].
    const struct
    {
        const char* name;
        int32 mode;
        // The distance moved is the target minus the range's end of 4: a target of 6 asks for 2
        // more and a target of 2 for 2 less.
        double target;
        // With the target 6 the first part may end no later than 5, which cuts the distance for
        // all parts from 2 to 1. The first part then ends at 5 and the second at 4.
        std::vector<double> firstEnds;
        // An empty list means that the part was removed. With the target 2 the second part would
        // end at 3 - 2 = 1, below its lowest end of 2.5. Without limits it stays, with its end on
        // its own start.
        std::vector<double> secondEnds;
    } cases[] = {
        {"stops at the first part's latest end", MEditMethods::kEditEnd, 6.0, {5.0}, {4.0}},
        {"removes the part that would end too early", MEditMethods::kEditEnd, 2.0, {2.0}, {}},
        {"without limits moves by the distance", MEditMethods::kEditEnd | MFolderEditMethods::kRangeNoLimits,
         6.0, {6.0}, {5.0}},
        {"without limits removes nothing", MEditMethods::kEditEnd | MFolderEditMethods::kRangeNoLimits, 2.0,
         {2.0}, {1.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FeditFolder fixture;
        ModelTesting::Tree::insert(fixture.first->getChildNode(), new FeditLimitedPart(0.0, 4.0, 1.0, 5.0));
        ModelTesting::Tree::insert(fixture.second->getChildNode(), new FeditLimitedPart(1.0, 3.0, 2.5, 9.0));
        fixture.makeSummary();
        // The second part lies inside the first, so both are covered by the single range being
        // dragged.
        ASSERT_EQ(fixture.summary->countSummaryEvents(), 1);
        MCommandPreparer preparer(fixture.project.root, nullptr, false);
        EXPECT_TRUE(MFolderEditMethods::getSummaryInstance().setEventTime(
            c.mode, fixture.range(0), fixture.summaryContext, &preparer, c.target));
        preparer.performNow();
        EXPECT_EQ(feditEnds(fixture.first->getChildNode()), c.firstEnds);
        EXPECT_EQ(feditEnds(fixture.second->getChildNode()), c.secondEnds);
    }
}

TEST(MFolderEditMethods, RangeEditsOnAnOpenFolderNeedTheWideScopeAndInsertTimeNeverRuns)
{
    enum Op
    {
        kSplit,
        kDeleteRange,
        kDeleteTime,
        kInsertTime
    };
    const struct
    {
        Op op;
        bool expanded;
        // Picks the preparer whose scope reaches into open folders. A closed folder is edited
        // without it.
        bool wide;
        // Goes to the range deletion alone, where it opens the folder to the edit even with the
        // narrow scope.
        bool force;
        // Stands for both the answer and whether any command was collected: a refused edit must
        // leave nothing behind. Inserting time into an open folder is refused even with the wide
        // scope.
        bool done;
    } cases[] = {
        {kSplit, false, false, false, true},       {kSplit, true, false, false, false},
        {kSplit, true, true, false, true},         {kDeleteRange, true, false, false, false},
        {kDeleteRange, true, false, true, true},   {kDeleteTime, false, false, false, true},
        {kDeleteTime, true, false, false, false},  {kInsertTime, false, false, false, true},
        {kInsertTime, true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " open " << c.expanded << " wide " << c.wide
                                        << " force " << c.force);
        FeditFolder fixture;
        Project::addPart(fixture.first, 0.0, 4.0);
        // A nested folder's track is reached as well.
        MFolderTrack* inner = fixture.project.addFolder(fixture.folder->getTrackList(), u"Inner");
        MTrackEvent* deep = fixture.project.addTrack(inner->getTrackList());
        Project::addPart(deep, 0.0, 4.0);
        fixture.folder->setExpanded(c.expanded, true);
        MEditContext* context = fixture.project.folderContext(fixture.folder);
        FeditWidePreparer wide(fixture.project.root, nullptr, false);
        MCommandPreparer narrow(fixture.project.root, nullptr, false);
        // Both preparers exist in each case, and the one not chosen simply stays empty.
        MCommandPreparer& preparer = c.wide ? wide : narrow;
        MFolderEditMethods& methods = MFolderEditMethods::getFolderInstance();
        bool answer = false;
        switch (c.op)
        {
        case kSplit: answer = methods.splitRange(&preparer, context, 1.0, 2.0, false, false, nullptr); break;
        case kDeleteRange:
            answer = methods.deleteRange(&preparer, context, 1.0, 2.0, false, nullptr, c.force);
            break;
        case kDeleteTime:
            answer = methods.deleteTime(&preparer, context, 1.0, 2.0, false, false, nullptr, 0);
            break;
        case kInsertTime:
            answer = methods.insertTime(&preparer, context, MTimeRangePair(1.0, 3.0, context), false, false,
                                        nullptr, 0);
            break;
        }
        EXPECT_EQ(answer, c.done);
        EXPECT_EQ(preparer.isEmpty(), !c.done);
        preparer.performNow();
        if (c.done)
        {
            // The exact outcome of each edit is not checked here. It is enough that the nested
            // track no longer has its single end at 4, which shows that the edit passed through
            // both folders.
            EXPECT_NE(feditEnds(deep->getChildNode()), (std::vector<double>{4.0}));
        }
        context->releaseRef();
    }
}

TEST(MFolderEditMethods, PastingAFolderRangeMakesTheMissingTracksAtTheEnd)
{
    // The target lacks tracks for some of the copied parts, and the paste asks the registered
    // constructors to make them.
    FeditMakerScope makers;
    FeditFolder source;
    Project::addPart(source.first, 1.0, 2.0);
    Project::addPart(source.second, 1.5, 3.0);
    MFolderTrack* nested = source.project.addFolder(source.folder->getTrackList(), u"Inner");
    Project::addPart(feditAddTrack(nested->getTrackList()), 2.0, 2.5);
    MEditContext* sourceContext = source.project.folderContext(source.folder);
    MTransferTrack* copied =
        MFolderEditMethods::getFolderInstance().createTransfer(sourceContext, 0.0, 4.0, 0x1, 0, nullptr);
    sourceContext->releaseRef();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->isFolder());
    auto* folderCopy = static_cast<MTransferFolder*>(copied);
    // The nested folder counts as one child beside the two tracks, and its own track is held
    // inside it.
    ASSERT_EQ(folderCopy->countChildren(), 3);
    std::vector<int32> rows;
    // The children form a linked list, so the walk starts at the first and follows the links. The
    // row is the position of the track in the source folder and decides where it goes in the
    // target.
    for (auto* link = static_cast<CmILink*>(folderCopy->getChildren().at(0)); link; link = link->getNext())
        rows.push_back(static_cast<MTransferTrack*>(link)->getRow());
    EXPECT_EQ(rows, (std::vector<int32>{0, 1, 2}));

    // The target folder holds one track; its summary selects the pasted span.
    FeditFolder target(1);
    target.makeSummary();
    MCommandPreparer preparer(target.project.root, nullptr, false);
    // The copy was taken from 0 on and goes to 10, so all ends move by 10: 2 becomes 12, 3 becomes
    // 13 and 2.5 becomes 12.5.
    const MTimeRangePair span(10.0, 14.0, target.summaryContext);
    EXPECT_TRUE(MFolderEditMethods::getSummaryInstance().insertTransfer(&preparer, target.summaryContext,
                                                                        copied, span, 0, 0, nullptr));
    // The request for the selection is stored while the paste is prepared, before any part exists.
    // The summary's next rebuild can then select the range that has these ends.
    auto* selection = static_cast<MRange*>(target.summary->getObject(MFolderDataTrack::kSelectRangeId, "MRange"));
    ASSERT_NE(selection, nullptr);
    EXPECT_DOUBLE_EQ(selection->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(selection->getEnd(), 14.0);
    preparer.performNow();

    MDataNode* list = target.folder->getChildNode();
    ASSERT_EQ(list->count(), 3);
    // Row 0 finds the track that was already there and uses it, so two tracks are made and not
    // three.
    EXPECT_EQ(list->eventAt(0), static_cast<MEvent*>(target.first));
    EXPECT_EQ(feditEnds(target.first->getChildNode()), (std::vector<double>{12.0}));
    EXPECT_FALSE(list->eventAt(1)->isA("MFolderTrack"));
    EXPECT_EQ(feditEnds(list->eventAt(1)->getChildNode()), (std::vector<double>{13.0}));
    ASSERT_TRUE(list->eventAt(2)->isA("MFolderTrack"));
    MDataNode* innerList = list->eventAt(2)->getChildNode();
    ASSERT_EQ(innerList->count(), 1);
    EXPECT_EQ(feditEnds(innerList->eventAt(0)->getChildNode()), (std::vector<double>{12.5}));

    // Only folder transfers paste into folders.
    MCommandPreparer refused(target.project.root, nullptr, false);
    // The first child is the transfer of a plain track, so it is turned down and leaves no
    // commands.
    EXPECT_FALSE(MFolderEditMethods::getSummaryInstance().insertTransfer(
        &refused, target.summaryContext, folderCopy->getChildren().at(0), span, 0, 0, nullptr));
    EXPECT_TRUE(refused.isEmpty());
    // Released last, because the folder copy used above is this same object under another type.
    copied->releaseRef();
}

TEST(MFolderEditMethods, PastingAProjectRangeIntoAnEmptyProjectMakesTheFolders)
{
    FeditMakerScope makers;
    // Without and with track copies in the transfers (flag bit 3).
    for (const int32 flags : {0x1, 0x9})
    {
        SCOPED_TRACE(flags);
        FeditFolder source;
        Project::addPart(source.first, 1.0, 2.0);
        Project::addPart(source.second, 1.5, 3.0);
        // Taken from the project's root, so the folder itself is part of what is copied, unlike a
        // transfer made from within the folder.
        MTransferMatrix* matrix = source.project.root->createTransferMatrix(0.0, 4.0, flags, 0);
        ASSERT_NE(matrix, nullptr);

        Project target;
        MCommandPreparer outer(target.root, nullptr, false);
        EXPECT_TRUE(target.root->pasteTransferMatrix(outer.getMacro(), matrix, 0.0, 0, 0));
        outer.performNow();
        ASSERT_EQ(target.tracks->count(), 1);
        MEvent* folder = target.tracks->eventAt(0);
        ASSERT_TRUE(folder->isA("MFolderTrack"));
        EXPECT_EQ(std::u16string(folder->getName()), u"Band");
        MDataNode* inside = folder->getChildNode();
        ASSERT_EQ(inside->count(), 2);
        // Pasted at 0, where the copied range began, so the parts keep their times.
        EXPECT_EQ(feditEnds(inside->eventAt(0)->getChildNode()), (std::vector<double>{2.0}));
        EXPECT_EQ(feditEnds(inside->eventAt(1)->getChildNode()), (std::vector<double>{3.0}));
        matrix->releaseRef();
    }

    // A folder transfer that carries no copy of its folder still gets one.
    auto* matrix = new MTransferMatrix;
    Project target;
    MContext rootContext(target.root);
    // The matrix is put together by hand, so it has to be told the range of 0 to 4 that its events
    // belong to.
    matrix->setLinearRange(0.0, 4.0, &rootContext);
    auto* folderShare = new MTransferFolder(nullptr, 0);
    auto* inner = new MTransferTrack(nullptr, 0, false);
    // The event covers [1, 1.5]. Pasted at 2 it ends at 1.5 + 2 = 3.5.
    inner->addEvent(new TimedEvent(1.0, 0.5));
    folderShare->addChild(inner);
    matrix->addTrack(folderShare);
    MCommandPreparer outer(target.root, nullptr, false);
    EXPECT_TRUE(target.root->pasteTransferMatrix(outer.getMacro(), matrix, 2.0, 0, 0));
    outer.performNow();
    ASSERT_EQ(target.tracks->count(), 1);
    ASSERT_TRUE(target.tracks->eventAt(0)->isA("MFolderTrack"));
    MDataNode* inside = target.tracks->eventAt(0)->getChildNode();
    ASSERT_EQ(inside->count(), 1);
    EXPECT_EQ(feditEnds(inside->eventAt(0)->getChildNode()), (std::vector<double>{3.5}));
    // Releasing the matrix is all that is needed: the folder share, its track and the event were
    // each handed on when they were added.
    matrix->releaseRef();
}

TEST(MFolderEditMethods, CopiedRangesAreChainedWithTheirDistances)
{
    FeditFolder fixture;
    Project::addPart(fixture.first, 1.0, 2.0);
    Project::addPart(fixture.second, 5.0, 7.0);
    fixture.makeSummary();
    ASSERT_EQ(fixture.summary->countSummaryEvents(), 2);
    CmLinkedList picked;
    picked.add(fixture.range(0));
    // Anything else among the events is passed over.
    picked.add(fixture.first);
    picked.add(fixture.range(1));
    MTransferTrack* first = MFolderEditMethods::copyRanges(&MFolderEditMethods::getSummaryInstance(),
                                                           fixture.summaryContext, picked, 0x1, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isFolder());
    MTransferTrack* second = first->getChained();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getChained(), nullptr);
    // Measured from start to start, 5 - 1 = 4, and not as the gap of 3 between the end of the
    // first range and the start of the second.
    EXPECT_DOUBLE_EQ(second->chainSeconds, 4.0);
    // Each copy holds the events of its own range only.
    auto eventsOf = [](MTransferTrack* transfer)
    {
        std::vector<int32> counts;
        auto* folder = static_cast<MTransferFolder*>(transfer);
        for (auto* link = static_cast<CmILink*>(folder->getChildren().at(0)); link; link = link->getNext())
            counts.push_back(static_cast<MTransferTrack*>(link)->countEvents());
        return counts;
    };
    // Each copy keeps an entry for both tracks, even for the one without events in that range, so
    // the rows still match when it is pasted.
    EXPECT_EQ(eventsOf(first), (std::vector<int32>{1, 0}));
    EXPECT_EQ(eventsOf(second), (std::vector<int32>{0, 1}));
    // The chained copy goes with the first one and is not released separately.
    first->releaseRef();

    CmLinkedList none;
    // A list without any range gives null and not an empty transfer, so callers have to check the
    // result.
    none.add(fixture.first);
    EXPECT_EQ(MFolderEditMethods::copyRanges(&MFolderEditMethods::getSummaryInstance(), fixture.summaryContext,
                                             none, 0x1, nullptr),
              nullptr);
}

TEST(MFolderEditMethods, MappingATrackMakesItsPlaceInTheTargetFolderOnce)
{
    FeditFolder source;
    MFolderTrack* nested = source.project.addFolder(source.folder->getTrackList(), u"Drums");
    FeditTrack* kick = feditAddTrack(nested->getTrackList());
    kick->setName(u"Kick");
    source.makeSummary();
    // The target is a folder of the same project with one track of another kind.
    MFolderTrack* target = source.project.addFolder(nullptr, u"Target");
    // A track of another class cannot take the place of the mapped one, so a new track has to be
    // made even though the folder is not empty.
    source.project.addTrack(target->getTrackList());

    MCommandPreparer preparer(source.project.root, nullptr, false);
    // Remembers the places made so far. Share one map over all tracks of an edit, or the same
    // folder and track would be made again for each call.
    MFolderEditMethods::TrackMap cache;
    MEditContext* mapped = MFolderEditMethods::mapTrackInto(source.summary, target, source.first, &preparer, cache);
    ASSERT_NE(mapped, nullptr);
    EXPECT_TRUE(cache.changed);
    // The event is kept past the release of its context, to be compared with what ends up in the
    // target folder.
    MEvent* madeFirst = mapped->getOwner();
    EXPECT_TRUE(madeFirst->isA("FeditTrack"));
    mapped->releaseRef();

    // The nested track needs a folder at position 2 and the track inside it;
    // a second mapping finds both in the cache.
    mapped = MFolderEditMethods::mapTrackInto(source.summary, target, kick, &preparer, cache);
    ASSERT_NE(mapped, nullptr);
    MEvent* madeKick = mapped->getOwner();
    EXPECT_EQ(std::u16string(madeKick->getName()), u"Kick");
    EXPECT_EQ(madeKick->getChildNode()->count(), 0);
    mapped->releaseRef();
    const size_t made = cache.entries.size();
    // The entries are the first track, the nested folder and the track inside it.
    EXPECT_EQ(made, 3u);
    mapped = MFolderEditMethods::mapTrackInto(source.summary, target, kick, &preparer, cache);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->getOwner(), madeKick);
    EXPECT_EQ(cache.entries.size(), made);
    mapped->releaseRef();

    preparer.performNow();
    MDataNode* list = target->getChildNode();
    ASSERT_EQ(list->count(), 3);
    // The new track goes to position 0, where its source stands, and the track of the other kind
    // moves behind it. The nested folder is third in both folders.
    EXPECT_EQ(list->eventAt(0), madeFirst);
    ASSERT_TRUE(list->eventAt(2)->isA("MFolderTrack"));
    EXPECT_EQ(std::u16string(list->eventAt(2)->getName()), u"Drums");
    EXPECT_EQ(list->eventAt(2)->getChildNode()->eventAt(0), madeKick);

    // A track outside the summary's folder has no place there.
    MCommandPreparer outside(source.project.root, nullptr, false);
    // Lies directly in the project's track list. The same filled cache is passed on, so earlier
    // entries must not lead to a match either.
    MTrackEvent* loose = source.project.addTrack(nullptr);
    EXPECT_EQ(MFolderEditMethods::mapTrackInto(source.summary, target, loose, &outside, cache), nullptr);
    EXPECT_TRUE(outside.isEmpty());
}

TEST(MFolderEditMethods, GluingRangesGluesTheirUnlockedEventsTrackByTrack)
{
    FeditFolder fixture;
    ModelTesting::Tree::insert(fixture.first->getChildNode(), new FeditGluePart(0.0, 1.0));
    ModelTesting::Tree::insert(fixture.first->getChildNode(), new FeditGluePart(3.0, 4.0));
    ModelTesting::Tree::insert(fixture.second->getChildNode(), new FeditGluePart(0.0, 1.0));
    auto* pinned = new FeditGluePart(3.0, 4.0);
    // Here the part is locked and its track is not, so the lock has to be checked for each event
    // as well.
    pinned->setLockFlag(MEvent::kLocked, true);
    ModelTesting::Tree::insert(fixture.second->getChildNode(), pinned);
    fixture.makeSummary();
    // The parts of both tracks coincide in time, which gives the ranges [0, 1] and [3, 4]. Each
    // covers one part of each track.
    ASSERT_EQ(fixture.summary->countSummaryEvents(), 2);

    CmLinkedList ranges;
    ranges.add(fixture.range(0));
    ranges.add(fixture.range(1));
    MCommandPreparer preparer(fixture.project.root, nullptr, false);
    EXPECT_TRUE(MFolderEditMethods::getSummaryInstance().glue(&preparer, ranges, fixture.summaryContext));
    preparer.performNow();
    MReplaceCommand::finishBatch();
    EXPECT_EQ(feditEnds(fixture.first->getChildNode()), (std::vector<double>{4.0}));
    // The later part alone would also end at 4, so the start at 0 is what proves the join.
    EXPECT_EQ(fixture.first->getChildNode()->eventAt(0)->getStart(), 0.0);
    // The locked part stays and leaves its track's part alone.
    EXPECT_EQ(feditEnds(fixture.second->getChildNode()), (std::vector<double>{1.0, 4.0}));
}

TEST(MFolderEditMethods, AnEventIsSelectedThroughTheFolderWhenItsRangeIs)
{
    FeditFolder fixture;
    TimedEvent* early = Project::addPart(fixture.first, 0.0, 1.0);
    TimedEvent* late = Project::addPart(fixture.second, 5.0, 6.0);
    // Belongs to no track and so to no range of the summary.
    auto* stranger = new TimedEvent(0.0, 1.0);
    MFolderEditMethods& methods = MFolderEditMethods::getFolderInstance();
    // Without a summary nothing is selected through the folder.
    EXPECT_FALSE(methods.isSelectedViaFolder(fixture.folder, early, nullptr));
    fixture.makeSummary();
    fixture.folder->setObject(MFolderTrack::kDataTrackId, fixture.summary, 0, 3);
    ASSERT_EQ(fixture.folder->getDataTrack(), fixture.summary);
    // Selects the range [5, 6], which covers the late part. The early part lies in the range that
    // stays unselected.
    fixture.range(1)->setSelected(true);
    EXPECT_FALSE(methods.isSelectedViaFolder(fixture.folder, early, nullptr));
    EXPECT_TRUE(methods.isSelectedViaFolder(fixture.folder, late, nullptr));
    EXPECT_FALSE(methods.isSelectedViaFolder(fixture.folder, stranger, nullptr));
    // The late part is covered by the selected range, but the first argument is a plain track and
    // not a folder, so the answer is no.
    EXPECT_FALSE(methods.isSelectedViaFolder(fixture.first, late, nullptr));
    // It was never put into a tree, so the test still holds its reference.
    stranger->releaseRef();
}
