// Copying a time range of a whole project and pasting it into the same
// project, an empty one and one with other tracks.

#include "base/containers/cmlinkedlist.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/mreplacecommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// The edit methods of the tracks below: they take every event.
class XferRootMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* /*context*/) override
    {
        return object && object->isA("MEvent");
    }
};

// A track whose events are taken by the methods above and whose content-less
// copy is a track with an empty node of the same name and domain.
class XferRootTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(XferRootTrack, TestTrack)

    explicit XferRootTrack(const char16* name) : TestTrack(nullptr)
    {
        auto* node = new MListNode(name);
        setChildNode(node);
        node->releaseRef();
    }
    XferRootTrack(const XferRootTrack& other) = default;

    MEditMethods* getEditMethods() const override
    {
        static XferRootMethods methods;
        return &methods;
    }
    MEvent* duplicate(int32 level) override
    {
        if (level != 1) return TestTrack::duplicate(level);
        auto* copy = static_cast<MEvent*>(clone());
        auto* node = new MListNode(getName());
        node->setDomain(getChildNode()->getDomain());
        copy->setChildNode(node);
        node->releaseRef();
        return copy;
    }
};

// Makes a track for the events of one class only.
class XferEventTrackMaker : public MTrackEventConstructor
{
public:
    MTrackEvent* create(CmObject* /*event*/, MRoot* /*root*/) override { return new XferRootTrack(u"Made"); }
    bool accepts(CmObject* event, MRoot* /*root*/) override { return event && event->isA("PointEvent"); }
};

std::string xferAscii(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

struct XferProject
{
    XferProject() : root(new MRoot(&document)) { MReplaceCommand::finishBatch(); }
    ~XferProject()
    {
        root->getActionHistory()->clear();
        root->clearUpdateQueue();
        root->releaseRef();
        MReplaceCommand::finishBatch();
    }
    XferProject(const XferProject&) = delete;
    XferProject& operator=(const XferProject&) = delete;

    XferRootTrack* addTrack(const char16* name, std::initializer_list<double> starts = {})
    {
        auto* track = new XferRootTrack(name);
        EXPECT_TRUE(Tree::insert(root->getChildNode(), track));
        for (double start : starts)
            EXPECT_TRUE(Tree::insert(track->getChildNode(), new TimedEvent(start, 1.0)));
        return track;
    }

    // Pastes through one macro committed as one undoable step.
    void paste(MTransferMatrix* matrix, double time, int32 flags)
    {
        MCommandPreparer outer(root, nullptr, false);
        EXPECT_TRUE(root->pasteTransferMatrix(outer.getMacro(), matrix, time, flags, 0));
        outer.commit(u"Paste");
    }

    // The names of the track list's tracks in order.
    std::vector<std::string> trackNames() const
    {
        std::vector<std::string> names;
        MDataNode* list = root->getChildNode();
        for (int32 i = 0; i < list->count(); ++i)
            names.push_back(xferAscii(list->eventAt(i)->getName()));
        return names;
    }

    GDocument document;
    MRoot* root;
};

} // namespace

TEST(RootTransfer, CopiesEveryTrackRowByRowAndPastesBackIntoTheSameTracks)
{
    XferProject project;
    XferRootTrack* a = project.addTrack(u"A", {1.0, 3.0, 7.0});
    XferRootTrack* b = project.addTrack(u"B", {2.0});
    MTransferMatrix* matrix = project.root->createTransferMatrix(0.0, 4.0, 0x1, 0);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->flags & MTransferMatrix::kProjectCopy, MTransferMatrix::kProjectCopy);
    EXPECT_DOUBLE_EQ(matrix->getLinearRange().getEnd(), 4.0);
    EXPECT_DOUBLE_EQ(matrix->getMusicalRange().getEnd(), 3840.0);
    ASSERT_EQ(matrix->countTracks(), 4);
    std::vector<std::string> classes;
    int32 expectedRow = 0;
    for (auto* link = static_cast<CmILink*>(matrix->getTracks().at(0)); link; link = link->getNext())
    {
        auto* transfer = static_cast<MTransferTrack*>(link);
        classes.push_back(transfer->getTrackClass());
        EXPECT_EQ(transfer->getRow(), expectedRow);
        EXPECT_EQ(transfer->getOrdinal(), expectedRow++);
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"MTempoTrackEvent", "MSignatureTrackEvent", "XferRootTrack",
                                                 "XferRootTrack"}));

    const int32 undoBefore = project.root->getActionHistory()->countUndo();
    project.paste(matrix, 10.0, 0);
    EXPECT_EQ(startsOf(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0, 11.0, 13.0}));
    EXPECT_EQ(startsOf(b->getChildNode()), (std::vector<double>{2.0, 12.0}));
    EXPECT_EQ(project.root->getActionHistory()->countUndo(), undoBefore + 1);
    project.root->getActionHistory()->undo();
    EXPECT_EQ(startsOf(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0}));
    EXPECT_EQ(startsOf(b->getChildNode()), (std::vector<double>{2.0}));

    // Only the selected track takes its share.
    b->setSelected(true);
    project.paste(matrix, 20.0, 0x1000);
    EXPECT_EQ(startsOf(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0}));
    EXPECT_EQ(startsOf(b->getChildNode()), (std::vector<double>{2.0, 22.0}));
    matrix->releaseRef();

    MRoot bare;
    EXPECT_EQ(bare.createTransferMatrix(0.0, 4.0, 0x1, 0), nullptr);
}

TEST(RootTransfer, PastingIntoAnEmptyProjectMakesTheTracksInMatrixOrder)
{
    XferProject source;
    source.addTrack(u"Drums", {1.0});
    XferRootTrack* bass = source.addTrack(u"Bass", {0.5, 2.0});
    // Musical content, so that the new track must count in the new project's tempo.
    auto* musicalNode = static_cast<MDataNode*>(bass->getChildNode());
    musicalNode->setDomain(TTimeDomain(source.root->getTempoTrack(), source.root->getSignatureTrack()));
    MTransferMatrix* matrix = source.root->createTransferMatrix(0.0, 4.0, 0x1, 0);
    ASSERT_NE(matrix, nullptr);

    XferProject target;
    target.paste(matrix, 0.0, 0);
    EXPECT_EQ(target.trackNames(), (std::vector<std::string>{"Drums", "Bass"}));
    MDataNode* list = target.root->getChildNode();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(startsOf(list->eventAt(0)->getChildNode()), (std::vector<double>{1.0}));
    EXPECT_EQ(list->eventAt(1)->getChildNode()->count(), 2);
    const TTimeDomain& domain = list->eventAt(1)->getChildNode()->getDomain();
    ASSERT_TRUE(domain.isMusical());
    EXPECT_EQ(domain.getTempoTrack(), target.root->getTempoTrack());
    EXPECT_NE(list->eventAt(1), static_cast<MEvent*>(bass));

    // One step undoes the tracks and their content.
    target.root->getActionHistory()->undo();
    EXPECT_EQ(list->count(), 0);
    matrix->releaseRef();
}

TEST(RootTransfer, WithoutATrackCopyTheTrackConstructorsMakeTheTrack)
{
    XferProject source;
    XferRootTrack* points = source.addTrack(u"Points");
    Tree::insert(points->getChildNode(), new PointEvent(1.0));
    source.addTrack(u"Plain", {2.0});
    // Bit 8: the transfers carry no copy of their tracks.
    MTransferMatrix* matrix = source.root->createTransferMatrix(0.0, 4.0, 0x9, 0);
    ASSERT_NE(matrix, nullptr);
    for (auto* link = static_cast<CmILink*>(matrix->getTracks().at(0)); link; link = link->getNext())
        EXPECT_EQ(static_cast<MTransferTrack*>(link)->getTrackTemplate(), nullptr);

    auto* maker = new XferEventTrackMaker;
    ASSERT_TRUE(MTrackEventConstructorArray::instance().registerConstructor(maker));
    XferProject target;
    target.paste(matrix, 0.0, 0);
    MTrackEventConstructorArray::instance().unregisterConstructor(maker);
    // The point event found a constructor; the plain one did not and is passed over.
    EXPECT_EQ(target.trackNames(), (std::vector<std::string>{"Points"}));
    MDataNode* list = target.root->getChildNode();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(startsOf(list->eventAt(0)->getChildNode()), (std::vector<double>{1.0}));
    matrix->releaseRef();
}

TEST(RootTransfer, OtherTracksArePairedByClassPreferringEqualNames)
{
    XferProject source;
    source.addTrack(u"B", {1.0});
    source.addTrack(u"C", {2.0});
    MTransferMatrix* copied = source.root->createTransferMatrix(0.0, 4.0, 0x1, 0);
    ASSERT_NE(copied, nullptr);
    // Only the two tracks' shares travel.
    MTransferMatrix globals;
    copied->moveTrackTo(copied->findTrackByClass("MTempoTrackEvent"), globals);
    copied->moveTrackTo(copied->findTrackByClass("MSignatureTrackEvent"), globals);
    ASSERT_EQ(copied->countTracks(), 2);

    XferProject target;
    XferRootTrack* a = target.addTrack(u"A");
    XferRootTrack* b = target.addTrack(u"B");
    target.paste(copied, 10.0, 0);
    EXPECT_EQ(startsOf(b->getChildNode()), (std::vector<double>{11.0}));
    EXPECT_EQ(startsOf(a->getChildNode()), (std::vector<double>{12.0}));
    target.root->getActionHistory()->undo();

    // Only selected tracks take shares, and no track is made for the rest.
    a->setSelected(true);
    target.paste(copied, 10.0, 0x1000);
    EXPECT_EQ(startsOf(a->getChildNode()), (std::vector<double>{12.0}));
    EXPECT_EQ(b->getChildNode()->count(), 0);
    EXPECT_EQ(target.trackNames(), (std::vector<std::string>{"A", "B"}));
    target.root->getActionHistory()->undo();

    // With one track of the class, the first share (B) takes it, whatever its
    // name, and the share left over (C) gets a new track of its name.
    XferProject small;
    XferRootTrack* only = small.addTrack(u"C");
    small.paste(copied, 0.0, 0);
    EXPECT_EQ(startsOf(only->getChildNode()), (std::vector<double>{1.0}));
    EXPECT_EQ(small.trackNames(), (std::vector<std::string>{"C", "C"}));
    EXPECT_EQ(startsOf(small.root->getChildNode()->eventAt(1)->getChildNode()), (std::vector<double>{2.0}));
    copied->releaseRef();
}
