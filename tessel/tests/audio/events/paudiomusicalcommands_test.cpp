// The clip's musical-mode, warp and slice commands: exchanges and their
// undo, uniting of a run of edits of one clip, the quantize command's two
// scales, and the tab commands that keep the very same tab object.

#include "audio/events/aiffrexdata.h"
#include "audio/events/paudiocliptransposelockcommand.h"
#include "audio/events/paudiomusicalcommands.h"
#include "audio/events/pwarpcommands.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/warp/paudiowarpscale.h"
#include "audiocommandtesting.h"

#include <gtest/gtest.h>

using namespace AudioCommandTesting;

namespace
{

// Every test here works on the fixture's clip. Those that need warp tabs have to call giveScale
// first, since the clip starts without a scale.
class MusicalClipCommandTest : public AudioCommandFixture
{
protected:
    // A scale of two tabs; the clip takes it over.
    PAudioWarpScale* giveScale(double second = 1000.0)
    {
        auto* scale = new PAudioWarpScale(clip);
        scale->addTab(0.0, 0.0);
        // The two arguments end up as the tab's position and its warped value, so by default the
        // second tab sits at 48000 and is warped to 1000.
        scale->addTab(48000.0, second);
        clip->setObjectAttribute(scale, "Warpscale");
        return scale;
    }
};

TEST_F(MusicalClipCommandTest, SignatureAndBeatsExchangeWithZeroesMadeSafe)
{
    // The command is built before the clip gets 3/8, yet undo has to give 3/8 back. The old
    // signature must therefore be picked up when the command is performed, not when it is
    // constructed.
    auto* signature = new PAudioSignatureCommand(clip, 0, 0);
    clip->setMusicalSignature(3, 8);
    MCommand::perform(signature);
    int32 numerator = 0, denominator = 0;
    clip->getMusicalSignature(numerator, denominator);
    // Both zeroes are replaced by 4, so 0/0 turns into 4/4 and no zero denominator reaches the
    // clip.
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    MCommand::performUndo(signature);
    clip->getMusicalSignature(numerator, denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 8);
    signature->releaseRef();

    clip->setMusicalSignature(4, 4);
    struct Case
    {
        int32 bars, beats, total;
    };
    // The total is counted in the clip's signature: in 4/4, 2 bars and 3 beats give 2 * 4 + 3 =
    // 11. Nothing at all would give 0, which is raised to 1.
    for (const Case& c : {Case{2, 3, 11}, Case{0, 0, 1}})
    {
        auto* beats = new PAudioBeatsCommand(clip, c.bars, c.beats);
        MCommand::perform(beats);
        ASSERT_NE(clip->getGridDefinition(), nullptr);
        EXPECT_EQ(clip->getGridDefinition()->getBeats(), c.total);
        beats->releaseRef();
    }
}

TEST_F(MusicalClipCommandTest, ARunOfEditsOfOneClipIsOneStep)
{
    UnitingHistory history;
    int64 left = 0, right = 0;
    // The starting range is read rather than assumed, so the comparison after the undo holds for
    // whatever range the fixture gave the clip.
    clip->getLoopRange(left, right);
    history.run(new PAudioLoopPointsCommand(clip, 100, 2000));
    history.run(new PAudioLoopPointsCommand(clip, 200, 3000));
    EXPECT_EQ(history.steps(), 1);
    // One undo has to skip the 100 to 2000 range in between: the united step keeps the old value
    // of its first command and the new value of its last.
    history.undo();
    int64 backLeft = -1, backRight = -1;
    clip->getLoopRange(backLeft, backRight);
    EXPECT_EQ(backLeft, left);
    EXPECT_EQ(backRight, right);

    UnitingHistory signatures;
    signatures.run(new PAudioSignatureCommand(clip, 3, 4));
    signatures.run(new PAudioSignatureCommand(clip, 5, 4));
    // A command for a different clip ends the run. 3/4 and 5/4 on the first clip make one step and
    // 7/8 on this one makes the second.
    PAudioClip* other = sizedClip(48000.0f, 1000);
    signatures.run(new PAudioSignatureCommand(other, 7, 8));
    EXPECT_EQ(signatures.steps(), 2);
    // The history is emptied before the test lets go of the second clip, so no step kept for undo
    // still refers to it.
    signatures.history->clear();
    other->releaseRef();

    UnitingHistory locks;
    locks.run(new PAudioClipTransposeLockCommand(clip, true));
    locks.run(new PAudioClipTransposeLockCommand(clip, false));
    locks.run(new PAudioClipTransposeLockCommand(clip, true));
    // The step count is what shows the uniting, because undoing the third command alone would also
    // leave the clip unlocked.
    EXPECT_EQ(locks.steps(), 1);
    locks.undo();
    EXPECT_FALSE(clip->isTransposeLocked());
}

TEST_F(MusicalClipCommandTest, RootKeyWithTheCurrentKeyIsNotKept)
{
    clip->setRootKey(5);
    // Whether there is anything to undo depends on the key the clip already has: 5 over 5 changes
    // nothing, while 9 over 5 below does.
    auto* same = new PAudioRootKeyCommand(clip, 5);
    MCommand::perform(same);
    EXPECT_FALSE(same->isUndoable());
    same->releaseRef();

    auto* other = new PAudioRootKeyCommand(clip, 9);
    MCommand::perform(other);
    EXPECT_TRUE(other->isUndoable());
    EXPECT_EQ(clip->getRootKey(), 9);
    MCommand::performUndo(other);
    EXPECT_EQ(clip->getRootKey(), 5);
    other->releaseRef();
}

TEST_F(MusicalClipCommandTest, StretchSettingsExchangeAsOneRecord)
{
    // All four settings are compared together, so undo has to restore the complete record and not
    // just the values that happened to change.
    const PAudioStretchSettings before = PAudioStretchPresetCommand::settingsOf(*clip);
    const PAudioStretchSettings wanted{2, 2048, 0.4, 0.5};
    auto* command = new PAudioStretchPresetCommand(clip, wanted);
    MCommand::perform(command);
    EXPECT_TRUE(PAudioStretchPresetCommand::settingsOf(*clip) == wanted);
    MCommand::performUndo(command);
    EXPECT_TRUE(PAudioStretchPresetCommand::settingsOf(*clip) == before);
    command->releaseRef();
}

TEST_F(MusicalClipCommandTest, QuantizeWithoutAWarpScaleChangesNothing)
{
    // Without a scale to work on, the command must neither create one nor count as something to
    // undo.
    auto* command = new PAudioSetQuantizeCommand(clip, 3, 0.0, false);
    MCommand::perform(command);
    EXPECT_FALSE(command->isUndoable());
    EXPECT_EQ(clip->getWarpScale(), nullptr);
    command->releaseRef();
}

TEST_F(MusicalClipCommandTest, UnitedQuantizeRedoesScaleGridAndSwingOfTheLast)
{
    clip->setMusicalSignature(4, 4);
    PAudioWarpScale* original = giveScale();
    // Known settings that differ from both commands, so that the undo check can tell the starting
    // state from the one in between.
    clip->setQuantizeSettings(2, 0.0);

    UnitingHistory history;
    history.run(new PAudioSetQuantizeCommand(clip, 3, 0.0, true));
    history.run(new PAudioSetQuantizeCommand(clip, 4, 0.5, true));
    EXPECT_EQ(history.steps(), 1);
    CmObject* last = clip->getWarpScale();
    ASSERT_NE(last, nullptr);
    // Quantizing puts another scale object on the clip instead of editing the tabs in place. The
    // original stays intact for undo, which is why the checks below compare pointers.
    ASSERT_NE(last, original);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(clip->getWarpScale(), original);
    int32 grid = 0;
    // The start value is one the clip does not have, so the 0.0 expected below can only have been
    // written by the call.
    double swing = -1.0;
    clip->getQuantizeSettings(grid, swing);
    EXPECT_EQ(grid, 2);
    EXPECT_EQ(swing, 0.0);

    // Redo must land on the result of the second command: its scale object, grid 4 and swing 0.5,
    // not grid 3 and swing 0.0 of the first.
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(clip->getWarpScale(), last);
    clip->getQuantizeSettings(grid, swing);
    EXPECT_EQ(grid, 4);
    EXPECT_EQ(swing, 0.5);

    // Without the continuous flag each is its own step.
    UnitingHistory steps;
    steps.run(new PAudioSetQuantizeCommand(clip, 3, 0.0, false));
    steps.run(new PAudioSetQuantizeCommand(clip, 5, 0.0, false));
    EXPECT_EQ(steps.steps(), 2);
}

// ---------------------------------------------------------------------------
// Warp scale, tabs and slices

TEST_F(MusicalClipCommandTest, TabInsertUndoRedoKeepTheSameTab)
{
    PAudioWarpScale* scale = giveScale();
    auto* tab = new PWarpTab(24000.0, 400.0);
    auto* command = new PWarpInsertTabCommand(clip, tab);
    MCommand::perform(command);
    EXPECT_EQ(scale->getTabCount(), 3);
    EXPECT_GE(scale->indexOfTab(tab), 0);
    // Undo takes the tab out of the scale but must not destroy it, because redo puts the same
    // object back and the pointer is used again below.
    MCommand::performUndo(command);
    EXPECT_EQ(scale->indexOfTab(tab), -1);
    command->redoIt();
    EXPECT_EQ(scale->getTab(scale->indexOfTab(tab)), tab);
    EXPECT_EQ(command->getTab(), tab);
    command->releaseRef();
    // The scale still holds it.
    EXPECT_EQ(scale->indexOfTab(tab), 1);
    EXPECT_EQ(tab->position, 24000.0);
}

TEST_F(MusicalClipCommandTest, RemoveThenUndoThenDestroyLeavesTheTabInTheScale)
{
    PAudioWarpScale* scale = giveScale();
    PWarpTab* tab = scale->getTab(1);
    // Counted before the command exists, so every reference the command takes, at construction or
    // later, has to be given back by the time it is destroyed.
    const int32 references = tab->getRefCount();
    auto* command = new PWarpRemoveTabCommand(clip, tab);
    MCommand::perform(command);
    EXPECT_EQ(scale->indexOfTab(tab), -1);
    MCommand::performUndo(command);
    // After the undo the tab belongs to the scale again, so destroying the command may drop only
    // the command's own hold on it.
    command->releaseRef();
    ASSERT_EQ(scale->indexOfTab(tab), 1);
    EXPECT_EQ(tab->getRefCount(), references);
    EXPECT_EQ(tab->position, 48000.0);
    EXPECT_EQ(tab->warped, 1000.0);
}

TEST_F(MusicalClipCommandTest, AScaleOfNoneRemovesItAndUndoBringsItBack)
{
    PAudioWarpScale* scale = giveScale();
    // A null scale means removal. The command has to keep the old scale alive meanwhile, as undo
    // is expected to return the same object.
    auto* command = new PWarpScaleSetCommand(clip, nullptr, "Warpscale");
    MCommand::perform(command);
    EXPECT_EQ(clip->getWarpScale(), nullptr);
    MCommand::performUndo(command);
    EXPECT_EQ(clip->getWarpScale(), scale);
    command->releaseRef();

    // Whole-scale exchanges of one clip unite; undo restores the first.
    UnitingHistory history;
    history.run(new PWarpScaleSetCommand(clip, new PAudioWarpScale(clip), "Warpscale"));
    history.run(new PWarpScaleSetCommand(clip, new PAudioWarpScale(clip), "Warpscale"));
    EXPECT_EQ(history.steps(), 1);
    history.undo();
    EXPECT_EQ(clip->getWarpScale(), scale);
}

TEST_F(MusicalClipCommandTest, MovesUniteOnlyForTheSameTabAndNegativeOnesAreIgnored)
{
    PAudioWarpScale* scale = giveScale();
    PWarpTab* first = scale->getTab(0);
    PWarpTab* second = scale->getTab(1);

    // One negative value rejects the whole move: the position stays at 48000 although 100 alone
    // would be acceptable.
    auto* negative = new PWarpMoveTabCommand(clip, second, 100.0, -1.0);
    MCommand::perform(negative);
    EXPECT_EQ(second->position, 48000.0);
    EXPECT_EQ(second->warped, 1000.0);
    negative->releaseRef();

    UnitingHistory history;
    history.run(new PWarpMoveTabCommand(clip, second, 50000.0, 1100.0));
    history.run(new PWarpMoveTabCommand(clip, second, 52000.0, 1200.0));
    EXPECT_EQ(history.steps(), 1);
    history.run(new PWarpMoveTabCommand(clip, first, 10.0, 20.0));
    // Another tab: a step of its own, so both moves can be undone.
    EXPECT_EQ(history.steps(), 2);
    // The first undo takes back only the other tab's move and leaves this one at 52000. The second
    // goes straight to 48000 and 1000, past the 50000 in between.
    history.undo();
    EXPECT_EQ(first->position, 0.0);
    EXPECT_EQ(second->position, 52000.0);
    history.undo();
    EXPECT_EQ(second->position, 48000.0);
    EXPECT_EQ(second->warped, 1000.0);
}

TEST_F(MusicalClipCommandTest, SliceListsExchange)
{
    auto* slices = new AiffRexData(2);
    slices->addSlice(0, 1000, 0.0);
    slices->addSlice(1000, 1000, 240.0);
    auto* command = new PAudioSliceCommand(clip, slices);
    MCommand::perform(command);
    ASSERT_NE(clip->getRexData(), nullptr);
    // The clip uses the very list that was handed in, not a copy, and redo has to bring back that
    // same object.
    EXPECT_EQ(clip->getRexData(), slices);
    EXPECT_EQ(clip->getRexData()->countSlices(), 2);
    MCommand::performUndo(command);
    EXPECT_EQ(clip->getRexData(), nullptr);
    command->redoIt();
    EXPECT_EQ(clip->getRexData(), slices);

    // An empty list removes the slicing.
    auto* empty = new PAudioSliceCommand(clip, new AiffRexData);
    MCommand::perform(empty);
    EXPECT_EQ(clip->getRexData(), nullptr);
    empty->releaseRef();
    command->releaseRef();
}

} // namespace
