/*
 * Exercises edits of the routing table at the junction between a previous patcher and the one
 * behind it, usually with a section operator on the left speaker. An edit concerns two sets of
 * lists, the previous patcher's outputs and this patcher's inputs, and the tests read both as
 * names such as "X:1" or "Q:2". The edits change these tables, while rebuildRouting carries them
 * into the connections that audio uses. The fixture also records who is told, so that a refused
 * edit can be shown to send nothing.
 */
#include "epatchjunction.h"

namespace
{

const ASpeakerArrangement epatchEditStereo(ASpeakerArrangement::kStereo);

ASpeakerArrangement epatchEditLeft()
{
    ASpeakerArrangement left;
    left.addSpeaker(1);
    return left;
}

// A channel that holds the second patcher and counts its routing notices.
class EpatchRoutingOwner : public QebProcessNode, public IQebRoutingOwner
{
public:
    EpatchRoutingOwner() : QebProcessNode(u"epatch channel") {}
    void routingChanged(QebOpPatcher* patcher) override { told.push_back(patcher); }
    std::vector<QebOpPatcher*> told;
};

} // namespace

class EpatchRoutingEdits : public EpatchJunction
{
protected:
    void SetUp() override
    {
        EpatchJunction::SetUp();
        // Moves Q below the owner, so that its parent is the one that takes routing notices.
        root.removeChild(&second);
        root.addChild(&owner);
        owner.addChild(&second);
        second.addDependent(&notices);
    }
    void TearDown() override
    {
        // The listener and the owner are members of this class and are destroyed before the
        // patcher, a member of the base, so the patcher must let go of both here.
        second.removeDependent(&notices);
        owner.removeChild(&second);
        root.removeChild(&owner);
        EpatchJunction::TearDown();
    }

    // Left through a left-only section, right around it.
    void buildLeftSection()
    {
        const ASpeakerArrangement left = epatchEditLeft();
        // Lays the defaults the tests start from: left goes from P to X:1 and from X into Q, right
        // goes straight from P to Q:2.
        build(epatchEditStereo, &left);
        owner.told.clear();
        notices.codes.clear();
    }

    EpatchRoutingOwner owner;
    EpatchListener notices;
};

TEST_F(EpatchRoutingEdits, ToggleBypassAddsAndRemovesOnBothSidesButNeverAroundTheSection)
{
    buildLeftSection();
    EXPECT_TRUE(second.isBypassed(ASpeakerProperty(2)));
    EXPECT_FALSE(second.passesSection(ASpeakerProperty(2)));
    EXPECT_TRUE(second.passesSection(ASpeakerProperty(1)));
    EXPECT_FALSE(second.isBypassed(ASpeakerProperty(1)));

    // The first call removes the record on both sides, the second puts the pair back. Each tells
    // the owner once and sends one notice, hence two of each below.
    ASSERT_TRUE(second.toggleBypass(ASpeakerProperty(2)));
    EXPECT_TRUE(outputsOfFirst(2).empty());
    EXPECT_TRUE(inputsOfSecond(2).empty());
    EXPECT_FALSE(second.isBypassed(ASpeakerProperty(2)));
    ASSERT_TRUE(second.toggleBypass(ASpeakerProperty(2)));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"Q:2"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
    EXPECT_EQ(owner.told, (std::vector<QebOpPatcher*>{&second, &second}));
    EXPECT_EQ(notices.codes, (std::vector<int32>{1, 1}));

    // Refused: a speaker passing the section, one the junction lacks, a patcher
    // without a previous one. Nothing changes and nobody is told.
    EXPECT_FALSE(second.toggleBypass(ASpeakerProperty(1)));
    EXPECT_FALSE(second.toggleBypass(ASpeakerProperty(3)));
    EXPECT_FALSE(first.toggleBypass(ASpeakerProperty(2)));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(owner.told.size(), 2u);
    EXPECT_EQ(notices.codes.size(), 2u);
}

TEST_F(EpatchRoutingEdits, SlotsAreFreeUnlessTheyRouteIntoTheSection)
{
    buildLeftSection();
    // Slots count from 0, so slot 0 is speaker 1 and slot 1 is speaker 2. The bypass at right
    // leaves its slot free.
    EXPECT_FALSE(second.isInputSlotFree(0));
    EXPECT_TRUE(second.isInputSlotFree(1));
    EXPECT_FALSE(first.isOutputSlotFree(0));
    EXPECT_TRUE(first.isOutputSlotFree(1));
    // The last patcher has no next one; the first no section in front.
    EXPECT_TRUE(second.isOutputSlotFree(0));
    EXPECT_TRUE(first.isInputSlotFree(0));
}

TEST_F(EpatchRoutingEdits, RotatingMovesTheSectionToTheNextSpeakerAndBack)
{
    buildLeftSection();
    section.gain = 0.5f;

    // The first shift moves the previous patcher's outputs, the second this patcher's inputs. The
    // section keeps speaker 1 at its own end, so X:1 moves from left to right and the bypass takes
    // the place freed at left.
    ASSERT_TRUE(second.rotateRouting(1, 1));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"Q:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"P:1"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"X:1"}));
    EXPECT_FALSE(owner.told.empty());

    // The owner here records the notice without acting on it, so the test rebuilds the connections
    // itself before assigning buffers.
    second.rebuildRouting();
    attachEnds();
    connectAll();
    runBlock();
    for (int32 i = 0; i < frames(); ++i)
    {
        // At sample 1 left arrives unchanged as 100001, and right passes the section as 200001 *
        // 0.5 = 100000.5.
        ASSERT_FLOAT_EQ(sink.received[0][static_cast<size_t>(i)], epatchSignal(0, i)) << i;
        ASSERT_FLOAT_EQ(sink.received[1][static_cast<size_t>(i)], 0.5f * epatchSignal(1, i)) << i;
    }

    // The last slots now route into the section: nothing moves.
    owner.told.clear();
    EXPECT_FALSE(second.rotateRouting(1, 1));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"X:1"}));
    EXPECT_TRUE(owner.told.empty());

    ASSERT_TRUE(second.rotateRouting(-1, -1));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"Q:2"}));
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
}

TEST_F(EpatchRoutingEdits, UnequalShiftsRotateOneSideAlone)
{
    buildLeftSection();
    // Only this patcher's inputs: the section's output moves to right.
    ASSERT_TRUE(second.rotateRouting(0, 1));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"Q:2"}));
    // The bypass follows the previous outputs, which stayed: right keeps P:2 beside the section's
    // X:1, and left has no input.
    EXPECT_TRUE(inputsOfSecond(1).empty());
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"X:1", "P:2"}));

    // Only the previous outputs: the section's input moves, this side stays.
    second.resetToDefaultRouting();
    ASSERT_TRUE(second.rotateRouting(1, 0));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"Q:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"X:1"}));
    // Here the outputs moved and the bypass went with them, so left receives both and right
    // nothing.
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1", "P:1"}));
    EXPECT_TRUE(inputsOfSecond(2).empty());
}

TEST_F(EpatchRoutingEdits, RotatingNeedsTwoSpeakersOnEverySide)
{
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    build(mono);
    EXPECT_FALSE(second.rotateRouting(1, 1));
    EXPECT_FALSE(second.rotateRouting(0, 1));
    EXPECT_EQ(outputsOfFirst(0), (EpatchNames{"Q:0"}));
    // The list was not cleared after build, so this also shows that a build without a section
    // tells the owner nothing.
    EXPECT_TRUE(owner.told.empty());
}

TEST_F(EpatchRoutingEdits, ResetToDefaultRoutingLaysTheDefaultsAgain)
{
    buildLeftSection();
    ASSERT_TRUE(second.rotateRouting(1, 1));
    // After the rotation left is the bypass; removing it leaves a table that differs from the
    // defaults in all four lists.
    ASSERT_TRUE(second.toggleBypass(ASpeakerProperty(1)));
    owner.told.clear();
    notices.codes.clear();

    second.resetToDefaultRouting();
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"Q:2"}));
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
    // The whole reset counts as one edit: one call to the owner and one notice.
    EXPECT_EQ(owner.told.size(), 1u);
    EXPECT_EQ(notices.codes, (std::vector<int32>{1}));

    // Without a previous patcher there is no junction to reset.
    EpatchListener firstNotices;
    first.addDependent(&firstNotices);
    first.resetToDefaultRouting();
    first.removeDependent(&firstNotices);
    EXPECT_TRUE(firstNotices.codes.empty());
}

TEST_F(EpatchRoutingEdits, MovingASlotOutOfRangeChangesNothing)
{
    buildLeftSection();
    // Stereo has slots 0 and 1, so -1 lies before the first and 2 just past the last.
    for (auto [from, to] : {std::pair{-1, 0}, std::pair{0, 2}, std::pair{2, 0}})
    {
        second.moveInputSlot(from, to);
        first.moveOutputSlot(from, to);
    }
    second.moveOutputSlot(0, 1); // no next patcher
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
    EXPECT_TRUE(owner.told.empty());
}
