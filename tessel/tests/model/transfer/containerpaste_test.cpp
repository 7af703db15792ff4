// Pasting a transfer into a container: placement, cutting at the span end,
// domain changes, overlap removal, groups, automation and the failures.

#include "commands/commandtesting.h"

#include "base/actions/gactionprocessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mlistnode.h"
#include "model/transfer/mtransfermatrix.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

using XferSpans = std::vector<std::pair<double, double>>;

XferSpans xferSpansOf(MDataNode* node)
{
    XferSpans spans;
    for (int32 i = 0; i < node->count(); ++i)
        spans.push_back({node->eventAt(i)->getStart(), node->eventAt(i)->getLength()});
    return spans;
}

// Stands for an automation point, the only event an automation track takes.
// Automation points, as the automation lanes hold them.
using XferParamEvent = MParamEvent;

// A part whose full copy has content of its own.
class XferDeepPart : public ContainerEvent
{
    CM_DECLARE_CLASS_NO_RECORD(XferDeepPart, ContainerEvent)

    XferDeepPart(double start, double length, MDataNode* node) : ContainerEvent(start, length, node) {}
    XferDeepPart(const XferDeepPart& other) = default;

    MEvent* duplicate(int32 level) override
    {
        MEvent* copy = ContainerEvent::duplicate(level);
        if (level == 0 && copy && getChildNode())
        {
            auto* content = static_cast<MDataNode*>(getChildNode()->clone());
            copy->setChildNode(content);
            content->releaseRef();
        }
        return copy;
    }
};

// A container kind that takes every event.
class XferAcceptingMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* /*context*/) override
    {
        return object && object->isA("MEvent");
    }
};

MEditMethods& xferMethods()
{
    static XferAcceptingMethods methods;
    return methods;
}

// Takes every event but cannot copy any.
class XferCopyFailingMethods : public XferAcceptingMethods
{
public:
    bool duplicateObjects(MRoot* /*root*/, const CmContainer& /*source*/, CmContainer& /*destination*/,
                          int32 /*mode*/) override
    {
        return false;
    }
};

// Binds the "Delete Overlaps" preference on for its scope.
class XferDeleteOverlapsScope
{
public:
    XferDeleteOverlapsScope() { MEditMethods::bindDeleteOverlaps(&value); }
    ~XferDeleteOverlapsScope() { MEditMethods::bindDeleteOverlaps(nullptr); }
    XferDeleteOverlapsScope(const XferDeleteOverlapsScope&) = delete;
    XferDeleteOverlapsScope& operator=(const XferDeleteOverlapsScope&) = delete;

private:
    uint8 value = 1;
};

// A project under the tempo map (120 bpm to 2 s, then 60) with tracks in
// seconds or in musical time.
struct XferPasteProject
{
    XferPasteProject()
    {
        MReplaceCommand::finishBatch();
        tree.root->tempo = tempo.tempoTrack();
        tree.root->signature = tempo.signatureTrack();
        root = new MContext(tree.root);
    }
    ~XferPasteProject()
    {
        tree.root->history->clear();
        for (MContext* context : contexts)
            context->releaseRef();
        root->releaseRef();
        MReplaceCommand::finishBatch();
    }
    XferPasteProject(const XferPasteProject&) = delete;
    XferPasteProject& operator=(const XferPasteProject&) = delete;

    // A new track; its context is kept until the end of the test.
    MContext* addTrack(bool musical, TestTrack** trackOut = nullptr, const char16* name = u"Track")
    {
        auto* node = new MListNode(name);
        if (musical) node->setDomain(tempo.musical());
        auto* track = new TestTrack(node);
        node->releaseRef();
        Tree::insert(tree.top, track);
        if (trackOut) *trackOut = track;
        contexts.push_back(new MContext(*root, track));
        return contexts.back();
    }

    MTimeRangePair span(double from, double to) const { return MTimeRangePair(from, to, root); }

    TempoMap tempo;
    CommandTree tree;
    MContext* root;
    std::vector<MContext*> contexts;
};

MTransferTrack* xferTransferOf(const TTimeDomain& domain, const XferSpans& spans)
{
    auto* transfer = new MTransferTrack(nullptr, 0, false);
    transfer->setDomain(domain);
    for (const auto& [start, length] : spans)
        transfer->addEvent(new TimedEvent(start, length));
    return transfer;
}

} // namespace

TEST(ContainerPaste, PlacesCopiesRelativeToTheSpanAndCutsThemAtItsEnd)
{
    struct Case
    {
        bool musical;
        XferSpans transfer;
        double from;
        double to;
        XferSpans pasted;
    };
    const Case cases[] = {
        // Seconds: the third event begins after the span's end and is left out.
        {false, {{0.0, 1.0}, {2.0, 3.0}, {5.0, 1.0}}, 10.0, 14.0, {{10.0, 1.0}, {12.0, 2.0}}},
        // Ticks: 3 s to 5 s are ticks 2400 to 3360 under the tempo map.
        {true, {{0.0, 240.0}, {480.0, 960.0}, {1200.0, 100.0}}, 3.0, 5.0, {{2400.0, 240.0}, {2880.0, 480.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.musical);
        XferPasteProject project;
        MContext* context = project.addTrack(c.musical);
        MTransferTrack* transfer =
            xferTransferOf(c.musical ? project.tempo.musical() : TTimeDomain(), c.transfer);
        MCommandPreparer preparer(project.tree.root, nullptr, false);
        EXPECT_TRUE(xferMethods().insertTransfer(&preparer, context, transfer, project.span(c.from, c.to), 0,
                                                 0, nullptr));
        ASSERT_TRUE(preparer.commit(u"Paste"));
        EXPECT_EQ(xferSpansOf(context->getContentNode()), c.pasted);
        // The transfer is not changed, so it can be pasted again.
        EXPECT_EQ(transfer->countEvents(), static_cast<int32>(c.transfer.size()));
        EXPECT_EQ(transfer->getFirstEvent()->getStart(), c.transfer[0].first);
        project.tree.root->history->undo();
        EXPECT_EQ(context->getContentNode()->count(), 0);
        transfer->releaseRef();
    }
}

TEST(ContainerPaste, AMusicalTransferPastedIntoALinearContainerKeepsGlobalTimes)
{
    XferPasteProject project;
    MContext* musical = project.addTrack(true);
    MContext* linear = project.addTrack(false);
    // 1 s and 2 s; half a second and (at 60 bpm) one second long.
    Tree::insert(musical->getContentNode(), new TimedEvent(960.0, 480.0));
    Tree::insert(musical->getContentNode(), new TimedEvent(1920.0, 480.0));
    // A part whose content counts in ticks.
    auto* content = new MListNode(u"Content");
    content->setDomain(project.tempo.musical());
    Tree::insert(content, new TimedEvent(0.0, 480.0));
    auto* part = new XferDeepPart(1440.0, 480.0, content);
    content->releaseRef();
    Tree::insert(musical->getContentNode(), part);

    MTransferMatrix matrix;
    matrix.setLinearRange(1.0, 3.0, project.root);
    MTransferGroupMap map(&matrix);
    MTransferTrack* transfer = MEditMethods::getDefault().createTransfer(musical, 1.0, 2.0, 0x1, 0, &map);
    ASSERT_NE(transfer, nullptr);
    matrix.addTrack(transfer);

    MCommandPreparer preparer(project.tree.root, nullptr, false);
    ASSERT_TRUE(
        xferMethods().insertTransfer(&preparer, linear, transfer, project.span(5.0, 7.0), 0, 0, &map));
    ASSERT_TRUE(preparer.commit(u"Paste"));
    MDataNode* node = linear->getContentNode();
    ASSERT_EQ(node->count(), 3);
    EXPECT_DOUBLE_EQ(node->eventAt(0)->getStart(), 5.0);
    EXPECT_DOUBLE_EQ(node->eventAt(0)->getLength(), 0.5);
    EXPECT_DOUBLE_EQ(node->eventAt(1)->getStart(), 5.5);
    EXPECT_DOUBLE_EQ(node->eventAt(2)->getStart(), 6.0);
    EXPECT_DOUBLE_EQ(node->eventAt(2)->getLength(), 1.0);
    // The pasted part's content now counts in seconds.
    MDataNode* pastedContent = node->eventAt(1)->getChildNode();
    ASSERT_NE(pastedContent, nullptr);
    EXPECT_NE(pastedContent, content);
    EXPECT_FALSE(pastedContent->getDomain().isMusical());
    EXPECT_TRUE(content->getDomain().isMusical());

    // Without the source matrix the domains cannot be bridged.
    MCommandPreparer refused(project.tree.root, nullptr, false);
    EXPECT_FALSE(
        xferMethods().insertTransfer(&refused, linear, transfer, project.span(5.0, 7.0), 0, 0, nullptr));
}

TEST(ContainerPaste, OverlapRemovalIsOnePostCommandForTheWholeContainer)
{
    XferDeleteOverlapsScope deleteOverlaps;
    XferPasteProject project;
    MContext* context = project.addTrack(false);
    MTransferTrack* transfer = xferTransferOf(TTimeDomain(), {{0.0, 1.0}, {1.0, 1.0}, {2.0, 1.0}});

    MCommandPreparer preparer(project.tree.root, nullptr, false);
    ASSERT_TRUE(xferMethods().insertTransfer(&preparer, context, transfer, project.span(0.0, 5.0),
                                             MEditMethods::kPasteSelect, 0, nullptr));
    MMacroCommand* post = preparer.getPostMacro(false);
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(post->countCommands(), 1);
    ASSERT_TRUE(post->commandAt(0)->isA("MRemoveOverlapsPostCommand"));
    EXPECT_EQ(static_cast<MRemoveOverlapsPostCommand*>(post->commandAt(0))->getEditedEvents().count(), 3);

    MCommandPreparer keeping(project.tree.root, nullptr, false);
    ASSERT_TRUE(xferMethods().insertTransfer(&keeping, context, transfer, project.span(0.0, 5.0),
                                             MEditMethods::kPasteKeepOverlaps, 0, nullptr));
    EXPECT_EQ(keeping.getPostMacro(false), nullptr);

    ASSERT_TRUE(preparer.commit(u"Paste"));
    MDataNode* node = context->getContentNode();
    ASSERT_EQ(node->count(), 3);
    for (int32 i = 0; i < node->count(); ++i)
        EXPECT_TRUE(node->eventAt(i)->isSelected());
    transfer->releaseRef();
}

TEST(ContainerPaste, RefusalsAndEmptyPastes)
{
    XferPasteProject project;
    TestTrack* track = nullptr;
    MContext* context = project.addTrack(false, &track);
    MTransferTrack* transfer = xferTransferOf(TTimeDomain(), {{0.0, 1.0}});
    MEditMethods& methods = xferMethods();

    // Automation only, and the track has no automation: nothing, but no failure.
    MCommandPreparer automationOnly(project.tree.root, nullptr, false);
    EXPECT_TRUE(methods.insertTransfer(&automationOnly, context, transfer, project.span(0.0, 5.0),
                                       MEditMethods::kPasteAutomationOnly, 0, nullptr));
    EXPECT_TRUE(automationOnly.isEmpty());
    EXPECT_EQ(automationOnly.getPostMacro(false), nullptr);

    // Something that is neither a transfer nor an event.
    MCommandPreparer foreign(project.tree.root, nullptr, false);
    CmObject stranger;
    EXPECT_FALSE(methods.insertTransfer(&foreign, context, &stranger, project.span(0.0, 5.0), 0, 0, nullptr));
    EXPECT_TRUE(foreign.isEmpty());

    // A locked track takes nothing.
    track->setLockFlag(MEvent::kLocked, true);
    MCommandPreparer locked(project.tree.root, nullptr, false);
    EXPECT_FALSE(methods.insertTransfer(&locked, context, transfer, project.span(0.0, 5.0), 0, 0, nullptr));
    EXPECT_TRUE(locked.isEmpty());
    transfer->releaseRef();
}

TEST(ContainerPaste, InsertedTimeAndKeptPriorities)
{
    struct Case
    {
        int32 flags;
        XferSpans spans;
        bool newPriority;
    };
    const Case cases[] = {
        {0, {{2.0, 1.0}, {10.0, 1.0}}, true},
        {MEditMethods::kPasteInsertTime, {{2.0, 1.0}, {12.0, 1.0}}, true},
        {MEditMethods::kPasteKeepPriorities, {{2.0, 1.0}, {10.0, 1.0}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        XferPasteProject project;
        MContext* context = project.addTrack(false);
        auto* later = new TimedEvent(10.0, 1.0);
        later->setPriority(3);
        Tree::insert(context->getContentNode(), later);
        MTransferTrack* transfer = xferTransferOf(TTimeDomain(), {{0.0, 1.0}});
        static_cast<TimedEvent*>(transfer->getFirstEvent())->setPriority(1);
        MCommandPreparer preparer(project.tree.root, nullptr, false);
        ASSERT_TRUE(xferMethods().insertTransfer(&preparer, context, transfer, project.span(2.0, 4.0),
                                                 c.flags, 0, nullptr));
        ASSERT_TRUE(preparer.commit(u"Paste"));
        EXPECT_EQ(xferSpansOf(context->getContentNode()), c.spans);
        const int32 priority = context->getContentNode()->eventAt(0)->getPriority();
        if (c.newPriority)
            EXPECT_NE(priority, 1);
        else
            EXPECT_EQ(priority, 1);
        transfer->releaseRef();
    }
}

TEST(ContainerPaste, AFailedCopyPastesNothingAndCopiesOnlyTheAutomation)
{
    XferPasteProject project;
    TestTrack* track = nullptr;
    MContext* context = project.addTrack(false, &track);
    Tree::insert(context->getContentNode(), new TimedEvent(1.0, 1.0));
    XferCopyFailingMethods failing;
    MTransferTrack* transfer = xferTransferOf(TTimeDomain(), {{0.0, 1.0}});
    MCommandPreparer preparer(project.tree.root, nullptr, false);
    EXPECT_FALSE(failing.insertTransfer(&preparer, context, transfer, project.span(2.0, 4.0), 0, 0, nullptr));
    EXPECT_TRUE(preparer.isEmpty());
    EXPECT_EQ(failing.createTransfer(context, 0.0, 5.0, 0x1, 0, nullptr), nullptr);

    auto* automation = new MAutomationNode(u"Automation");
    track->setAutomationNode(automation);
    auto* volumeNode = new MListNode(u"Volume");
    auto* volume = new MAutomationTrackEvent(volumeNode, nullptr);
    volume->setParameter(7, "Volume");
    Tree::insert(automation, volume);
    Tree::insert(volumeNode, new XferParamEvent(2.0));
    MTransferTrack* automationOnly = failing.createTransfer(context, 0.0, 5.0, 0x1, 0, nullptr);
    ASSERT_NE(automationOnly, nullptr);
    EXPECT_EQ(automationOnly->countEvents(), 0);
    EXPECT_EQ(automationOnly->getAutoTracks().count(), 1);
    automationOnly->releaseRef();
    transfer->releaseRef();
    volumeNode->releaseRef();
    automation->releaseRef();
}

TEST(ContainerPaste, WithPartNameToTrackAPastedPartTakesTheTracksName)
{
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on);
        uint8 preference = on ? 1 : 0;
        MEditMethods::bindPartNameToTrack(&preference);
        XferPasteProject project;
        MContext* context = project.addTrack(false, nullptr, u"Bass");
        auto* content = new MListNode(u"Riff");
        auto* transfer = new MTransferTrack(nullptr, 0, false);
        transfer->addEvent(new XferDeepPart(0.0, 1.0, content));
        content->releaseRef();
        MCommandPreparer preparer(project.tree.root, nullptr, false);
        ASSERT_TRUE(xferMethods().insertTransfer(&preparer, context, transfer, project.span(0.0, 2.0), 0, 0,
                                                 nullptr));
        ASSERT_TRUE(preparer.commit(u"Paste"));
        ASSERT_EQ(context->getContentNode()->count(), 1);
        EXPECT_TRUE(FString(context->getContentNode()->eventAt(0)->getName()) == (on ? u"Bass" : u"Riff"));
        // The transfer's own part keeps its name.
        EXPECT_TRUE(FString(transfer->getFirstEvent()->getName()) == u"Riff");
        transfer->releaseRef();
        MEditMethods::bindPartNameToTrack(nullptr);
    }
}

TEST(ContainerPaste, ASingleEventIsPlacedAtTheSpanStart)
{
    XferPasteProject project;
    MContext* context = project.addTrack(false);
    auto* event = new TimedEvent(0.0, 2.0);
    MCommandPreparer preparer(project.tree.root, nullptr, false);
    ASSERT_TRUE(xferMethods().insertTransfer(&preparer, context, event, project.span(4.0, 5.0),
                                             MEditMethods::kPasteSelect, 0, nullptr));
    ASSERT_TRUE(preparer.commit(u"Paste"));
    ASSERT_EQ(context->getContentNode()->count(), 1);
    EXPECT_EQ(context->getContentNode()->eventAt(0), event);
    EXPECT_EQ(event->getStart(), 4.0);
    EXPECT_TRUE(event->isSelected());
    event->releaseRef();
}

TEST(ContainerPaste, MembersOfOneCopiedGroupFromTwoTracksLandInOneNewGroup)
{
    XferPasteProject project;
    MContext* first = project.addTrack(false);
    MContext* second = project.addTrack(false);
    auto* a = new TimedEvent(1.0, 1.0);
    auto* b = new TimedEvent(2.0, 1.0);
    Tree::insert(first->getContentNode(), a);
    Tree::insert(second->getContentNode(), b);
    MVirtualGroupEvent* group = project.tree.root->createVirtualGroup(u"Kit");
    ASSERT_TRUE(group->getGroup()->insertEvent(a));
    ASSERT_TRUE(group->getGroup()->insertEvent(b));

    MTransferMatrix matrix;
    matrix.setLinearRange(0.0, 4.0, project.root);
    MTransferGroupMap copyMap(&matrix);
    MTransferTrack* firstTransfer =
        MEditMethods::getDefault().createTransfer(first, 0.0, 4.0, 1, 0, &copyMap);
    MTransferTrack* secondTransfer =
        MEditMethods::getDefault().createTransfer(second, 0.0, 4.0, 1, 0, &copyMap);
    matrix.addTrack(firstTransfer);
    matrix.addTrack(secondTransfer);

    MTransferGroupMap pasteMap(&matrix);
    MCommandPreparer preparer(project.tree.root, nullptr, false);
    ASSERT_TRUE(xferMethods().insertTransfer(&preparer, first, firstTransfer, project.span(10.0, 14.0), 0, 0,
                                             &pasteMap));
    ASSERT_TRUE(xferMethods().insertTransfer(&preparer, second, secondTransfer, project.span(10.0, 14.0), 0,
                                             0, &pasteMap));
    ASSERT_TRUE(preparer.commit(u"Paste"));

    ASSERT_EQ(project.tree.root->getVirtualGroups().count(), 2);
    auto* made = static_cast<MVirtualGroupEvent*>(project.tree.root->getVirtualGroups().at(1));
    EXPECT_TRUE(FString(made->getName()) == u"Kit");
    ASSERT_EQ(made->getGroup()->count(), 2);
    EXPECT_EQ(made->getGroup()->eventAt(0)->getStart(), 11.0);
    EXPECT_EQ(made->getGroup()->eventAt(1)->getStart(), 12.0);
    EXPECT_EQ(made->getGroup()->eventAt(0)->getParentNode(), first->getContentNode());
    EXPECT_EQ(made->getGroup()->eventAt(1)->getParentNode(), second->getContentNode());
    EXPECT_EQ(group->getGroup()->count(), 2);
}

TEST(ContainerPaste, AutomationGoesToTheAutomationTrackOfTheSameParameter)
{
    XferPasteProject project;
    TestTrack* track = nullptr;
    MContext* context = project.addTrack(false, &track);
    auto* automation = new MAutomationNode(u"Automation");
    track->setAutomationNode(automation);
    auto* volumeNode = new MListNode(u"Volume");
    auto* volume = new MAutomationTrackEvent(volumeNode, nullptr);
    volume->setParameter(7, "Volume");
    Tree::insert(automation, volume);

    MTransferTrack* transfer = xferTransferOf(TTimeDomain(), {{0.0, 1.0}});
    auto* points = new MTransferTrack(nullptr, 0, false);
    points->addEvent(new XferParamEvent(0.5));
    transfer->addAutoTrack(new MTransferAutoTrack(points, 7, "Volume"));
    auto* unknown = new MTransferTrack(nullptr, 0, false);
    unknown->addEvent(new XferParamEvent(0.25));
    transfer->addAutoTrack(new MTransferAutoTrack(unknown, 9, "Pan"));

    struct Case
    {
        int32 flags;
        int32 trackEvents;
        int32 automationEvents;
    };
    const Case cases[] = {
        {0, 1, 1},
        {MEditMethods::kPasteNoAutomation, 1, 0},
        {MEditMethods::kPasteAutomationOnly, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        MCommandPreparer preparer(project.tree.root, nullptr, false);
        ASSERT_TRUE(xferMethods().insertTransfer(&preparer, context, transfer, project.span(2.0, 4.0),
                                                 c.flags, 0, nullptr));
        ASSERT_TRUE(preparer.commit(u"Paste"));
        EXPECT_EQ(context->getContentNode()->count(), c.trackEvents);
        if (!c.automationEvents)
        {
            EXPECT_EQ(volumeNode->count(), 0);
        }
        // The pasted point lands in place; the lane's paste adds the curve's
        // values at both borders around it.
        bool landed = false;
        for (int32 i = 0; i < volumeNode->count(); ++i)
            landed = landed || volumeNode->eventAt(i)->getStart() == 2.5;
        EXPECT_EQ(landed, c.automationEvents != 0);
        project.tree.root->history->undo();
    }
    transfer->releaseRef();
    volumeNode->releaseRef();
    automation->releaseRef();
}
