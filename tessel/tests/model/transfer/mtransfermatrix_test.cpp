/*
 * Builds transfer tracks, folders and matrices by hand and checks how they merge, move, split,
 * clone and convert their ranges. Loose tracks come from xferTrackWith, while tests that need a
 * source track or a tempo map use XferTracks with an MContext on its root. Ownership matters
 * throughout: addEvent, addAutoTrack, addChild and addTrack take over the caller's reference, so a
 * test releases only what it has not handed on. Event times are in the unit of their track's
 * domain, so 1.0 can be a second, a tick or a frame.
 */
#include "model/transfer/mtransfermatrix.h"

#include "base/containers/cmlinkedlist.h"
#include "model/contexts/mcontext.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// An event with a snap offset (its inner position).
class XferSnapEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(XferSnapEvent, TimedEvent)

    XferSnapEvent(double start, double snap) : TimedEvent(start, 1.0), snap(snap) {}
    XferSnapEvent(const XferSnapEvent& other) = default;

    // Counted from the event's own start, not from the start of the track: an event at 1.0 with a
    // snap of 0.5 shifts a range by 0.5.
    double getInnerPosition() const override { return snap; }

    double snap;
};

// A counted object that tells whether it is still alive.
class XferProbe : public CmObject
{
public:
    // Writes to the caller's flag now and again on destruction, so the flag has to outlive the
    // probe.
    explicit XferProbe(bool& alive) : alive(alive) { alive = true; }
    ~XferProbe() override { alive = false; }
    bool& alive;
};

// A track whose content-less copy is a track of its own kind, or, when asked,
// an event of another kind.
class XferTemplateTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(XferTemplateTrack, TestTrack)

    explicit XferTemplateTrack(MDataNode* node) : TestTrack(node) {}
    XferTemplateTrack(const XferTemplateTrack& other) = default;

    // Level 1 asks for the content-less copy; other levels keep the base class's behaviour. The
    // clone's node is taken away, so the template brings no events along. The plain event is
    // returned before anything is cloned.
    MEvent* duplicate(int32 level) override
    {
        if (level != 1) return TestTrack::duplicate(level);
        if (copiesAsPlainEvent) return new TimedEvent(0.0, 0.0);
        auto* copy = static_cast<MEvent*>(clone());
        copy->setChildNode(nullptr);
        return copy;
    }

    bool copiesAsPlainEvent = false;
};

// at(0) is null for a track without events, which gives an empty list.
std::vector<double> xferStarts(const MTransferTrack& track)
{
    std::vector<double> starts;
    for (auto* link = static_cast<CmIDLink*>(track.getEvents().at(0)); link; link = link->getNext())
        starts.push_back(static_cast<MEvent*>(link)->getStart());
    return starts;
}

// The caller owns the returned track. Made without a context, it has row 0 and no source, and its
// events are 1.0 long in whatever unit the domain counts.
MTransferTrack* xferTrackWith(std::initializer_list<double> starts, const TTimeDomain& domain = TTimeDomain())
{
    auto* track = new MTransferTrack(nullptr, 0, false);
    track->setDomain(domain);
    for (double start : starts)
        track->addEvent(new TimedEvent(start, 1.0));
    return track;
}

// A project with one seconds track "Lin" and one musical track "Mus" under a
// tempo map.
struct XferTracks
{
    // The root gets the map's tempo and signature tracks, so that a context made on it can convert
    // between seconds and ticks. The nodes are released once the tracks hold them, and the tracks
    // then belong to the tree.
    XferTracks()
    {
        tree.root->tempo = tempo.tempoTrack();
        tree.root->signature = tempo.signatureTrack();
        auto* linearNode = new MListNode(u"Lin");
        auto* musicalNode = new MListNode(u"Mus");
        musicalNode->setDomain(tempo.musical());
        linear = new TestTrack(linearNode);
        musical = new XferTemplateTrack(musicalNode);
        linearNode->releaseRef();
        musicalNode->releaseRef();
        Tree::insert(tree.top, linear);
        Tree::insert(tree.top, musical);
    }

    // Declared before the tree, so it is destroyed after it: the root refers to this map's tracks
    // for as long as it lives.
    TempoMap tempo;
    Tree tree;
    TestTrack* linear;
    XferTemplateTrack* musical;
};

} // namespace

TEST(MTransferTrack, MergeJoinsDisjointRangesInOrderAndRefusesOverlaps)
{
    struct Case
    {
        std::initializer_list<double> into;
        std::initializer_list<double> other;
        bool merged;
        std::vector<double> result;
    };
    // The order of the two tracks does not matter as long as their ranges do not interlock: 0.0 to
    // 5.0 is put before 10.0 to 20.0 from either side. In the third case 5.0 falls between 0.0 and
    // 10.0, so the merge is refused. An empty track on either side merges without conflict.
    const Case cases[] = {
        {{10.0, 20.0}, {0.0, 5.0}, true, {0.0, 5.0, 10.0, 20.0}},
        {{0.0, 5.0}, {10.0, 20.0}, true, {0.0, 5.0, 10.0, 20.0}},
        {{0.0, 10.0}, {5.0, 15.0}, false, {0.0, 10.0}},
        {{}, {3.0, 4.0}, true, {3.0, 4.0}},
        {{3.0, 4.0}, {}, true, {3.0, 4.0}},
    };
    for (const Case& c : cases)
    {
        MTransferTrack* into = xferTrackWith(c.into);
        MTransferTrack* other = xferTrackWith(c.other);
        // Taken before the merge, because success moves the events out of other and leaves it
        // empty. A refusal must leave both tracks as they were. Either way the caller still has to
        // release other.
        const int32 otherCount = other->countEvents();
        EXPECT_EQ(into->merge(other), c.merged);
        EXPECT_EQ(xferStarts(*into), c.result);
        EXPECT_EQ(other->countEvents(), c.merged ? 0 : otherCount);
        into->releaseRef();
        other->releaseRef();
    }
}

TEST(MTransferTrack, MergeRefusesAnotherDomainAndJoinsAutomationPairwise)
{
    MTransferTrack* seconds = xferTrackWith({0.0});
    // 5.0 lies clear of 0.0, so only the differing domain can be the reason for the refusal. The
    // same holds for 50.0 in the drop-frame pair below.
    MTransferTrack* frames = xferTrackWith({5.0}, TTimeDomain(TTimeDomain::kFrames25, 0.0));
    EXPECT_FALSE(seconds->merge(frames));
    EXPECT_EQ(frames->countEvents(), 1);
    // Drop-frame counting is another domain even at the same rate.
    MTransferTrack* plain30 = xferTrackWith({0.0}, TTimeDomain(TTimeDomain::kFrames2997, 0.0));
    MTransferTrack* drop30 = xferTrackWith({50.0}, TTimeDomain(TTimeDomain::kFrames2997Drop, 0.0));
    EXPECT_FALSE(plain30->merge(drop30));
    EXPECT_EQ(plain30->countEvents(), 1);
    plain30->releaseRef();
    drop30->releaseRef();

    MTransferTrack* later = xferTrackWith({5.0});
    // Automation is paired by parameter. Tag 7 is in both tracks and its points 1.0 and 6.0 are
    // joined; tag 8 is only in later and is not added to seconds, whose count stays at 1.
    seconds->addAutoTrack(new MTransferAutoTrack(xferTrackWith({1.0}), 7, "Volume"));
    later->addAutoTrack(new MTransferAutoTrack(xferTrackWith({6.0}), 7, "Volume"));
    later->addAutoTrack(new MTransferAutoTrack(xferTrackWith({8.0}), 8, "Pan"));
    EXPECT_TRUE(seconds->merge(later));
    EXPECT_EQ(xferStarts(*seconds), (std::vector<double>{0.0, 5.0}));
    auto* automation = static_cast<MTransferAutoTrack*>(seconds->getAutoTracks().at(0));
    EXPECT_EQ(xferStarts(*automation->getTransfer()), (std::vector<double>{1.0, 6.0}));
    EXPECT_EQ(seconds->getAutoTracks().count(), 1);
    seconds->releaseRef();
    frames->releaseRef();
    later->releaseRef();
}

TEST(MTransferFolder, MergesChildByChildAndClonesWithoutChildren)
{
    auto* folder = new MTransferFolder(nullptr, 4);
    folder->addChild(xferTrackWith({0.0}));
    folder->addChild(xferTrackWith({1.0}));
    auto* later = new MTransferFolder(nullptr, 4);
    later->addChild(xferTrackWith({10.0}));
    MTransferTrack* plain = xferTrackWith({20.0});

    // A folder merges only with another folder, and the refused track keeps its event.
    EXPECT_FALSE(folder->merge(plain));
    EXPECT_EQ(plain->countEvents(), 1);
    // Children are paired by position: the first takes over 10.0, and the second, which has no
    // partner in later, stays as it is.
    EXPECT_TRUE(folder->merge(later));
    auto* first = static_cast<MTransferTrack*>(folder->getChildren().at(0));
    auto* second = static_cast<MTransferTrack*>(folder->getChildren().at(1));
    EXPECT_EQ(xferStarts(*first), (std::vector<double>{0.0, 10.0}));
    EXPECT_EQ(xferStarts(*second), (std::vector<double>{1.0}));

    // The clone keeps its kind and row but none of the children, so it can serve as an empty shell
    // to be filled.
    auto* clone = static_cast<MTransferFolder*>(folder->clone());
    EXPECT_TRUE(clone->isFolder());
    EXPECT_TRUE(clone->isTypeOf("MTransferFolder"));
    EXPECT_EQ(clone->getRow(), 4);
    EXPECT_EQ(clone->countChildren(), 0);
    clone->releaseRef();
    folder->releaseRef();
    later->releaseRef();
    plain->releaseRef();
}

TEST(MTransferTrack, MoveByAddsTicksToMusicalAndSecondsToLinearTracks)
{
    TempoMap tempo;
    MTransferTrack* musical = xferTrackWith({0.0, 960.0}, tempo.musical());
    MTransferTrack* seconds = xferTrackWith({0.0, 2.5});
    MTransferTrack* frames = xferTrackWith({25.0}, TTimeDomain(TTimeDomain::kFrames25, 0.0));
    frames->addAutoTrack(new MTransferAutoTrack(xferTrackWith({0.5}), 1, "Volume"));
    // The first argument is in seconds and the second in ticks, and the track's domain decides
    // which one applies. The musical track adds 480, so 960 becomes 1440, and the seconds track
    // adds 1.0, so 2.5 becomes 3.5.
    musical->moveBy(1.0, 480.0);
    seconds->moveBy(1.0, 480.0);
    frames->moveBy(1.0, 480.0);
    EXPECT_EQ(xferStarts(*musical), (std::vector<double>{480.0, 1440.0}));
    EXPECT_EQ(xferStarts(*seconds), (std::vector<double>{1.0, 3.5}));
    // One second is 25 frames here, so 25 becomes 50. The automation of this track has a domain of
    // its own, counts in seconds and goes from 0.5 to 1.5.
    EXPECT_DOUBLE_EQ(frames->getFirstEvent()->getStart(), 50.0);
    auto* automation = static_cast<MTransferAutoTrack*>(frames->getAutoTracks().at(0));
    EXPECT_DOUBLE_EQ(automation->getTransfer()->getFirstEvent()->getStart(), 1.5);

    MTransferFolder folder(nullptr, 0);
    // addChild takes over one reference, so the extra one lets the test keep using and releasing
    // musical. The folder passes the move on to its child: 480 becomes 960 and 1440 becomes 1920.
    musical->retain();
    folder.addChild(musical);
    folder.moveBy(1.0, 480.0);
    EXPECT_EQ(xferStarts(*musical), (std::vector<double>{960.0, 1920.0}));
    musical->releaseRef();
    seconds->releaseRef();
    frames->releaseRef();
}

TEST(MTransferTrack, RecordsTheSourceTrackAndClonesWithoutContent)
{
    XferTracks project;
    MContext root(project.tree.root);
    MContext context(root, project.musical);

    auto* plain = new MTransferTrack(&context, 3, false);
    EXPECT_STREQ(plain->getTrackClass(), "XferTemplateTrack");
    EXPECT_TRUE(plain->getName() == u"Mus");
    EXPECT_EQ(plain->getSource(), project.musical);
    EXPECT_EQ(plain->getRow(), 3);
    EXPECT_EQ(plain->getOrdinal(), 0);
    EXPECT_TRUE(plain->getDomain().isMusical());
    EXPECT_EQ(plain->getTrackTemplate(), nullptr);

    // The last argument asks for a template, made by the source track's content-less copy. It must
    // therefore be another object than the source, of the same class and without a node.
    auto* withTemplate = new MTransferTrack(&context, 1, true);
    ASSERT_NE(withTemplate->getTrackTemplate(), nullptr);
    EXPECT_NE(static_cast<MEvent*>(withTemplate->getTrackTemplate()), project.musical);
    EXPECT_TRUE(withTemplate->getTrackTemplate()->isTypeOf("XferTemplateTrack"));
    EXPECT_EQ(withTemplate->getTrackTemplate()->getChildNode(), nullptr);
    withTemplate->addEvent(new TimedEvent(1.0, 1.0));
    withTemplate->addAutoTrack(new MTransferAutoTrack(xferTrackWith({0.0}), 1, "Volume"));
    withTemplate->setOrdinal(4);

    // The clone describes the same track but is detached from it: class, name, row, ordinal and
    // template are carried over, while source, events and automation are not. The template is
    // shared, not copied.
    auto* clone = static_cast<MTransferTrack*>(withTemplate->clone());
    EXPECT_EQ(clone->getTrackTemplate(), withTemplate->getTrackTemplate());
    EXPECT_STREQ(clone->getTrackClass(), "XferTemplateTrack");
    EXPECT_TRUE(clone->getName() == u"Mus");
    EXPECT_EQ(clone->getRow(), 1);
    EXPECT_EQ(clone->getOrdinal(), 4);
    EXPECT_EQ(clone->getSource(), nullptr);
    EXPECT_EQ(clone->countEvents(), 0);
    EXPECT_EQ(clone->getAutoTracks().count(), 0);
    // The clone holds its own reference on the template.
    withTemplate->releaseRef();
    EXPECT_TRUE(clone->getTrackTemplate()->isA("TestTrack"));
    clone->releaseRef();
    plain->releaseRef();

    // A copy that is no track event makes no template.
    project.musical->copiesAsPlainEvent = true;
    auto* untemplated = new MTransferTrack(&context, 0, true);
    EXPECT_EQ(untemplated->getTrackTemplate(), nullptr);
    untemplated->releaseRef();
}

// An offset of 0.0 with a length of -1.0 is the state before placing. The clone points to the same
// inner transfer, so the points exist once and have to survive the release of the first owner;
// inner is read again afterwards to show it.
TEST(MTransferAutoTrack, StartsUnplacedAndClonesWithItsOwnReference)
{
    MTransferTrack* inner = xferTrackWith({0.0});
    auto* automation = new MTransferAutoTrack(inner, 12, "Cutoff");
    EXPECT_EQ(automation->offset, 0.0);
    EXPECT_EQ(automation->length, -1.0);
    automation->offset = 2.0;
    automation->length = 4.0;
    auto* copy = static_cast<MTransferAutoTrack*>(automation->clone());
    automation->releaseRef();
    EXPECT_EQ(copy->getTransfer(), inner);
    EXPECT_EQ(copy->getParameterTag(), 12);
    EXPECT_TRUE(copy->getParameterName() == "Cutoff");
    EXPECT_EQ(copy->offset, 2.0);
    EXPECT_EQ(copy->length, 4.0);
    EXPECT_EQ(inner->countEvents(), 1);
    copy->releaseRef();
}

TEST(MTransferMatrix, FindsTracksByClassRowAndCollectsLeavesThroughFolders)
{
    MTransferMatrix matrix;
    EXPECT_EQ(matrix.getFirstTrackRow(), -1);
    EXPECT_EQ(matrix.findTrackByClass(nullptr), nullptr);

    auto* folder = new MTransferFolder(nullptr, 2);
    auto* inner = new MTransferFolder(nullptr, 3);
    MTransferTrack* a = xferTrackWith({});
    MTransferTrack* b = xferTrackWith({});
    MTransferTrack* c = xferTrackWith({});
    // A folder refuses itself as a child. Otherwise a walk through the children, such as
    // collectTracks, would never end.
    EXPECT_FALSE(folder->addChild(folder));
    folder->addChild(a);
    inner->addChild(b);
    folder->addChild(inner);
    matrix.addTrack(folder);
    matrix.addTrack(c);
    // This is the row of the first track in the list, not the lowest row: c has row 0 but was
    // added second. Without tracks the answer is -1, as checked above.
    EXPECT_EQ(matrix.getFirstTrackRow(), 2);
    EXPECT_EQ(matrix.findTrackByClass(nullptr), folder);
    EXPECT_EQ(matrix.findTrackByClass("MAudioTrackEvent"), nullptr);

    // Folders are entered in order and not listed themselves, so b, two levels down, comes between
    // a and c. Collecting leaves the tracks in the matrix, from which c is moved afterwards.
    CmLinkedList leaves;
    EXPECT_TRUE(matrix.collectTracks(leaves));
    ASSERT_EQ(leaves.count(), 3);
    EXPECT_EQ(leaves.at(0), a);
    EXPECT_EQ(leaves.at(1), b);
    EXPECT_EQ(leaves.at(2), c);

    MTransferMatrix other;
    MTransferTrack* stranger = xferTrackWith({});
    // A track that is not in the matrix is refused and stays with the caller, who has to release
    // it. After the successful move, c belongs to the other matrix.
    EXPECT_FALSE(matrix.moveTrackTo(stranger, other));
    EXPECT_TRUE(matrix.moveTrackTo(c, other));
    EXPECT_EQ(matrix.countTracks(), 1);
    EXPECT_EQ(other.findTrackByClass(nullptr), c);
    stranger->releaseRef();

    CmLinkedList none;
    EXPECT_FALSE(MTransferMatrix().collectTracks(none));
}

TEST(MTransferMatrix, RangesFollowEachOtherThroughTheContext)
{
    XferTracks project;
    MContext root(project.tree.root);
    MTransferMatrix matrix;
    // Up to 2.0 seconds the map counts 960 ticks a second, and the third second adds only 480, so
    // 3.0 seconds are 2400 ticks.
    matrix.setLinearRange(1.0, 3.0, &root);
    EXPECT_DOUBLE_EQ(matrix.getMusicalRange().getStart(), 960.0);
    EXPECT_DOUBLE_EQ(matrix.getMusicalRange().getEnd(), 1920.0 + 480.0);
    // Only the start is converted and both lengths are kept. The musical range goes to 480 and
    // keeps 2400 - 960 = 1440 ticks, although its end, 1920, then no longer matches 2.5 seconds on
    // the map.
    matrix.moveLinearTo(0.5, &root);
    EXPECT_DOUBLE_EQ(matrix.getLinearRange().getEnd(), 2.5);
    EXPECT_DOUBLE_EQ(matrix.getMusicalRange().getStart(), 480.0);
    EXPECT_DOUBLE_EQ(matrix.getMusicalRange().getLength(), 1440.0);

    matrix.setMusicalRange(0.0, 1920.0, &root);
    EXPECT_DOUBLE_EQ(matrix.getLinearRange().getEnd(), 2.0);
    // Without a context nothing can be converted. A move then leaves the other range alone,
    // whereas setting a range, as below, resets the other one to 0.0.
    matrix.moveMusicalTo(960.0, nullptr);
    EXPECT_DOUBLE_EQ(matrix.getMusicalRange().getEnd(), 2880.0);
    EXPECT_DOUBLE_EQ(matrix.getLinearRange().getStart(), 0.0);

    matrix.setLinearRange(4.0, 5.0, nullptr);
    EXPECT_EQ(matrix.getMusicalRange().getStart(), 0.0);
    EXPECT_EQ(matrix.getMusicalRange().getEnd(), 0.0);
}

TEST(MTransferMatrix, TransferEventRecordsKeepTheirObjectsAlive)
{
    bool firstAlive = false;
    bool secondAlive = false;
    auto* first = new XferProbe(firstAlive);
    auto* second = new XferProbe(secondAlive);
    auto* matrix = new MTransferMatrix;
    auto* a = new MTransferEvent(first);
    auto* b = new MTransferEvent(second, 86390.0);
    auto* c = new MTransferEvent;
    first->releaseRef();
    second->releaseRef();
    matrix->addTransferEvent(a);
    matrix->insertTransferEventAfter(b, c); // c is not there: appended
    // The list was a, b after the append; putting c behind a gives a, c, b.
    matrix->insertTransferEventAfter(c, a);
    ASSERT_EQ(matrix->getTransferEvents().count(), 3);
    EXPECT_EQ(*matrix->getTransferEvents().at(0), a);
    EXPECT_EQ(*matrix->getTransferEvents().at(1), c);
    EXPECT_EQ(*matrix->getTransferEvents().at(2), b);

    // The records are new ones, but they refer to the same objects. Each copied record holds its
    // own reference, which keeps the probes alive after the first matrix is gone.
    auto* clone = static_cast<MTransferMatrix*>(matrix->clone());
    ASSERT_EQ(clone->getTransferEvents().count(), 3);
    EXPECT_NE(*clone->getTransferEvents().at(0), a);
    EXPECT_EQ((*clone->getTransferEvents().at(0))->getObject(), first);
    EXPECT_EQ((*clone->getTransferEvents().at(0))->getTime(), 0.0);
    EXPECT_EQ((*clone->getTransferEvents().at(2))->getTime(), 86390.0) << "a copied row keeps its time";

    matrix->removeTransferEvent(a);
    EXPECT_EQ(matrix->getTransferEvents().count(), 2);
    // A record that is not in the list is ignored, and the count stays the same.
    MTransferEvent stranger;
    matrix->removeTransferEvent(&stranger);
    EXPECT_EQ(matrix->getTransferEvents().count(), 2);
    matrix->releaseRef();
    EXPECT_TRUE(firstAlive); // the clone's record still holds it
    clone->releaseRef();
    EXPECT_FALSE(firstAlive);
    EXPECT_FALSE(secondAlive);
}

TEST(MTransferMatrix, VirtualGroupsHoldCopiedMembers)
{
    MTransferMatrix matrix;
    MVirtualGroupEvent* group = matrix.addVirtualGroup(u"Drums");
    MVirtualGroupEvent* other = matrix.addVirtualGroup(u"Bass");
    auto* member = new TimedEvent(0.0, 1.0);
    // Same start and length as member, so finding no group for it shows that members are looked up
    // by identity and not by value.
    auto* equalButOther = new TimedEvent(0.0, 1.0);
    ASSERT_TRUE(other->getGroup()->insertEvent(member));
    EXPECT_EQ(matrix.findVirtualGroupOf(member), other);
    EXPECT_EQ(matrix.findVirtualGroupOf(equalButOther), nullptr);
    EXPECT_EQ(matrix.findVirtualGroupOf(nullptr), nullptr);
    EXPECT_EQ(matrix.getVirtualGroups().count(), 2);
    EXPECT_TRUE(FString(group->getName()) == u"Drums");
    // The group took its own reference on the member, so the test still has to give back both of
    // its own.
    member->releaseRef();
    equalButOther->releaseRef();
}

TEST(MTransferMatrix, SplitByDomainSeparatesFoldersAndTracks)
{
    XferTracks project;
    MContext root(project.tree.root);
    MContext linearContext(root, project.linear);
    MContext musicalContext(root, project.musical);

    auto* matrix = new MTransferMatrix;
    matrix->setLinearRange(1.0, 2.0, &root);
    // The folder comes from the musical track but also holds a linear child, so neither result can
    // simply take it over.
    auto* folder = new MTransferFolder(&musicalContext, 5);
    MTransferTrack* linearChild = new MTransferTrack(&linearContext, 6, false);
    MTransferTrack* musicalChild = new MTransferTrack(&musicalContext, 7, false);
    folder->addChild(linearChild);
    folder->addChild(musicalChild);
    matrix->addTrack(folder);
    MTransferTrack* loose = new MTransferTrack(&linearContext, 8, false);
    matrix->addTrack(loose);
    MVirtualGroupEvent* group = matrix->addVirtualGroup(u"G");

    MTransferMatrix linear;
    MTransferMatrix musical;
    // Each result gets a new folder with the old name and row, holding the children of its domain.
    // The loose linear track follows into the linear result, making 2 tracks there and 1 in the
    // musical one. The source is left empty.
    EXPECT_TRUE(matrix->splitByDomain(linear, musical));
    EXPECT_EQ(matrix->countTracks(), 0);
    ASSERT_EQ(linear.countTracks(), 2);
    ASSERT_EQ(musical.countTracks(), 1);
    for (MTransferMatrix* part : {&linear, &musical})
    {
        auto* split = static_cast<MTransferTrack*>(part->getTracks().at(0));
        ASSERT_TRUE(split->isFolder());
        EXPECT_TRUE(split->getName() == u"Mus");
        EXPECT_EQ(split->getRow(), 5);
        EXPECT_EQ(static_cast<MTransferFolder*>(split)->countChildren(), 1);
        EXPECT_DOUBLE_EQ(part->getLinearRange().getStart(), 1.0);
        EXPECT_DOUBLE_EQ(part->getMusicalRange().getStart(), 960.0);
        ASSERT_EQ(part->getVirtualGroups().count(), 1);
        auto* copy = static_cast<MVirtualGroupEvent*>(part->getVirtualGroups().at(0));
        EXPECT_NE(copy, group);
        // Each result has its own group event, but all of them refer to the same group, so the
        // members are not divided or copied.
        EXPECT_EQ(copy->getGroup(), group->getGroup());
    }
    auto* linearFolder = static_cast<MTransferFolder*>(linear.getTracks().at(0));
    auto* musicalFolder = static_cast<MTransferFolder*>(musical.getTracks().at(0));
    // The children are moved, not cloned, so these are the same objects as before. The linear
    // folder has also lost the musical domain of the folder it came from.
    EXPECT_EQ(linearFolder->getChildren().at(0), linearChild);
    EXPECT_FALSE(linearFolder->getDomain().isMusical());
    EXPECT_EQ(musicalFolder->getChildren().at(0), musicalChild);
    EXPECT_EQ(linear.getTracks().at(1), loose);
    matrix->releaseRef();
}

TEST(MTransferMatrix, SplitOfNestedFoldersKeepsTheNesting)
{
    TempoMap tempo;
    auto* outer = new MTransferFolder(nullptr, 0);
    auto* inner = new MTransferFolder(nullptr, 1);
    inner->addChild(xferTrackWith({}, tempo.musical()));
    inner->addChild(xferTrackWith({}));
    outer->addChild(inner);
    MTransferFolder* linearOut = nullptr;
    MTransferFolder* musicalOut = nullptr;
    // Both results are created by the call and belong to the caller, who releases them below. The
    // inner folder is split as well, so each side has a folder of row 1 with one child.
    outer->split(linearOut, musicalOut);
    EXPECT_EQ(outer->countChildren(), 0);
    ASSERT_NE(linearOut, nullptr);
    ASSERT_NE(musicalOut, nullptr);
    for (MTransferFolder* out : {linearOut, musicalOut})
    {
        ASSERT_EQ(out->countChildren(), 1);
        auto* nested = static_cast<MTransferTrack*>(out->getChildren().at(0));
        ASSERT_TRUE(nested->isFolder());
        EXPECT_EQ(nested->getRow(), 1);
        EXPECT_EQ(static_cast<MTransferFolder*>(nested)->countChildren(), 1);
    }
    EXPECT_TRUE(musicalOut->getDomain().isMusical());
    linearOut->releaseRef();
    musicalOut->releaseRef();
    outer->releaseRef();
}

TEST(MTransferMatrix, SnapOffsetMovesTheRangeSoTheSnapPointLandsOnTheStart)
{
    XferTracks project;
    MContext root(project.tree.root);
    MTransferMatrix matrix;
    // The first track's first event has no snap offset: the second track decides.
    matrix.addTrack(xferTrackWith({0.0}));
    auto* snapping = new MTransferTrack(nullptr, 1, false);
    snapping->addEvent(new XferSnapEvent(1.0, 0.5));
    matrix.addTrack(snapping);

    MRange musical(0.0, 0.0);
    MRange linear(10.0, 12.0);
    // Only the snap offset counts, not the event's start at 1.0: 10.0 - 0.5 = 9.5, and the end
    // moves along. Without a context the musical range stays as it was.
    matrix.applySnapOffset(musical, linear, nullptr);
    EXPECT_DOUBLE_EQ(linear.getStart(), 9.5);
    EXPECT_DOUBLE_EQ(linear.getEnd(), 11.5);
    EXPECT_EQ(musical.getStart(), 0.0);

    MTransferMatrix musicalMatrix;
    auto* ticks = new MTransferTrack(nullptr, 0, false);
    ticks->setDomain(project.tempo.musical());
    ticks->addEvent(new XferSnapEvent(480.0, 240.0));
    musicalMatrix.addTrack(ticks);
    MRange beats(1920.0, 2400.0);
    MRange seconds(2.0, 3.0);
    // The first event is in ticks, so the musical range moves first: 1920 - 240 = 1680. The linear
    // start follows through the tempo map, as 1680 / 960 = 1.75 seconds.
    musicalMatrix.applySnapOffset(beats, seconds, &root);
    EXPECT_DOUBLE_EQ(beats.getStart(), 1680.0);
    EXPECT_DOUBLE_EQ(seconds.getStart(), 1.75);

    MTransferMatrix plain;
    // An event that does not start at 0.0 but has no snap offset leaves the range alone.
    plain.addTrack(xferTrackWith({2.0}));
    MRange untouched(5.0, 6.0);
    plain.applySnapOffset(musical, untouched, &root);
    EXPECT_EQ(untouched.getStart(), 5.0);
}
