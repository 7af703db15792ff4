// The audio event commands: the shared rules (no change and refused access
// are not undoable, drags unite into one step), fades and their curves,
// crossfades made, removed, passed and relinked, and the property and clip
// commands with the pool.

#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "audiocommandtesting.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "model/curves/minterpolator.h"
#include "audio/pool/ppool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace AudioCommandTesting;

namespace
{

// Runs the audio event commands against events made by the fixture and checks the event, its
// crossfade partners and whether the command counts as undoable. Most tests perform and undo a
// command directly and release it themselves, so they can question it between the steps. Where
// several commands should merge, they go through UnitingHistory, which takes the commands and
// counts the steps left. Undo is often checked by pointer, because the very curve or fade that was
// replaced has to come back. The node stands between command and event: it can be told to refuse
// access, and it lists the events it was told about.
MInterpolator* eventCommandsCurve(double xMax, double level)
{
    auto* curve = new MLinearInterpolator;
    curve->setXRange(0.0, xMax);
    curve->addPoint({0.0, level});
    // The end value mirrors the start: level 0.2 over 10.0 gives the points (0, 0.2) and (10,
    // 0.8). Since getValue(0.0) returns the level, the tests can recognise a curve by the number
    // it was made with.
    curve->addPoint({xMax, 1.0 - level});
    // The callers below hand the curve straight to a command or an attribute and do not release
    // it.
    return curve;
}

// Adds nothing to the fixture. It gives these tests a suite name of their own, while the clip
// commands further down extend the same base with a filled pool.
class AudioEventCommandsTest : public AudioCommandFixture
{
};

// ---------------------------------------------------------------------------
// Shared rules

TEST_F(AudioEventCommandsTest, ValueCommandsUniteADragAndRefuseWithoutAccessOrChange)
{
    // One row per command that sets a single number. make builds the command for an event, node
    // and value, and read fetches that number back from the event, so one loop can hold all six
    // commands to the same rules.
    struct Case
    {
        const char* name;
        std::function<MCommand*(MAudioEvent*, MDataNode*, double)> make;
        std::function<double(MAudioEvent*)> read;
        // What an untouched event reads: 0 for the fade lengths and the snap point, 1 for the
        // volume, pitch and stretch factors. Undo is compared with it too.
        double start;
    };
    const Case cases[] = {
        {"fade-in", [](MAudioEvent* e, MDataNode* n, double v) { return new MFadeInLengthCommand(e, n, v); },
         [](MAudioEvent* e) { return e->getFadeInLength(); }, 0.0},
        {"fade-out", [](MAudioEvent* e, MDataNode* n, double v) { return new MFadeOutLengthCommand(e, n, v); },
         [](MAudioEvent* e) { return e->getFadeOutLength(); }, 0.0},
        {"snap", [](MAudioEvent* e, MDataNode* n, double v) { return new MSnapPointCommand(e, n, v); },
         [](MAudioEvent* e) { return e->getSnapPoint(); }, 0.0},
        {"volume", [](MAudioEvent* e, MDataNode* n, double v) { return new MAudioVolumeCommand(e, n, v); },
         [](MAudioEvent* e) { return static_cast<double>(e->getVolume()); }, 1.0},
        {"pitch", [](MAudioEvent* e, MDataNode* n, double v) { return new PAudioPitchCommand(e, n, v); },
         [](MAudioEvent* e) { return e->getPitchFactor(); }, 1.0},
        {"stretch", [](MAudioEvent* e, MDataNode* n, double v) { return new PAudioStretchCommand(e, n, v); },
         [](MAudioEvent* e) { return e->getStretchFactor(); }, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MAudioEvent* audio = event(1.0, 4.0);
        // The undo check below expects this value again, so a different default has to stop the
        // test here rather than look like a failed undo.
        ASSERT_EQ(c.read(audio), c.start);
        UnitingHistory history;
        // The values are binary fractions, so they stay exact in a float as well as in a double,
        // and the checks can compare with EXPECT_EQ.
        for (double value : {0.25, 0.5, 0.75})
            history.run(c.make(audio, node, value));
        EXPECT_EQ(c.read(audio), 0.75);
        // Three commands on one event leave one step. Undoing it has to skip the intermediate 0.25
        // and 0.5 and go back to the value before the first command.
        EXPECT_EQ(history.steps(), 1);
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(c.read(audio), c.start);
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(c.read(audio), 0.75);

        // Another event is a step of its own.
        MAudioEvent* other = event(6.0, 1.0);
        history.run(c.make(other, node, 0.5));
        EXPECT_EQ(history.steps(), 2);

        // Refused access changes nothing and is not kept.
        node->refuse = true;
        // 0.125 differs from the 0.75 the event holds and from both start values, so the reading
        // tells clearly whether the command ran. It is performed without the history so that the
        // test still holds it when asking isUndoable.
        MCommand* refused = c.make(audio, node, 0.125);
        MCommand::perform(refused);
        // Access is given back before the last check, where the command has to drop out because
        // nothing changes and not because the node refuses.
        node->refuse = false;
        // The std::string makes this a comparison of the text; two const char pointers would be
        // compared by address.
        if (std::string(c.name) == "volume")
        {
            // It asks for no accessor and always stays undoable.
            EXPECT_EQ(c.read(audio), 0.125);
            EXPECT_TRUE(refused->isUndoable());
        }
        else
        {
            EXPECT_EQ(c.read(audio), 0.75);
            EXPECT_FALSE(refused->isUndoable());
        }
        refused->releaseRef();

        // The value the event has already: nothing to keep (but the volume).
        MCommand* same = c.make(other, node, 0.5);
        MCommand::perform(same);
        // The right side is the expected answer itself: true for the volume row, false for the
        // other five.
        EXPECT_EQ(same->isUndoable(), std::string(c.name) == "volume");
        same->releaseRef();
    }
}

// Checks the class records by name: each single command has to sit directly under MCommand, and
// the two that are built from several commands under MMacroCommand.
TEST_F(AudioEventCommandsTest, CommandsAreRecordedWithMCommandAsBase)
{
    for (const char* name :
         {"MFadeInLengthCommand", "MFadeOutLengthCommand", "MFadeInCurveCommand", "MFadeOutCurveCommand",
          "MFadeInRemoveCommand", "MFadeOutRemoveCommand", "MFadeInSpliceCommand", "MFadeOutSpliceCommand",
          "MCrossFadeRemoveCommand", "MCrossFadePassCommand", "MCrossFadeLinkCommand", "MCrossfadeSymmetricCommand",
          "MSnapPointCommand", "MAudioVolumeCommand", "MVolumeCurveCommand", "MAEDescriptionCommand",
          "PAudioPitchCommand", "PAudioStretchCommand", "MAudioClipRenameCommand", "MAudioClipReplaceCommand"})
    {
        SCOPED_TRACE(name);
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), "MCommand");
        // The record creates the object without an event, node or value, so each of these classes
        // must cope with being made empty and released again without having run.
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isTypeOf(name));
        made->releaseRef();
    }
    // For the two macro commands just the base is checked; no instance is made.
    for (const char* name : {"MCrossfadeCommand", "MCrossfadeCurveCommand"})
    {
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->getParent()->getName(), "MMacroCommand");
    }
}

// ---------------------------------------------------------------------------
// Fades

TEST_F(AudioEventCommandsTest, FadeInLengthMakesTheFadeAndUndoLeavesItAtZero)
{
    MAudioEvent* audio = event(0.0, 4.0);
    ASSERT_EQ(audio->getFadeIn(), nullptr);
    auto* command = new MFadeInLengthCommand(audio, node, 0.5);
    MCommand::perform(command);
    ASSERT_NE(audio->getFadeIn(), nullptr);
    // Kept to show that undo sets the length back but leaves this fade object on the event. The
    // event therefore ends with a fade of length 0, not with none as at the start.
    MFadeIn* fade = audio->getFadeIn();
    EXPECT_EQ(audio->getFadeInLength(), 0.5);
    MCommand::performUndo(command);
    EXPECT_EQ(audio->getFadeIn(), fade);
    EXPECT_EQ(audio->getFadeInLength(), 0.0);
    command->releaseRef();
}

// The fade-out of the left event and the fade-in of the right one form one crossfade, so changing
// either length has to notify the node about both events, whichever of them the command was given.
TEST_F(AudioEventCommandsTest, FadeLengthsTellTheCrossfadePartner)
{
    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.0, 4.0);
    left->setCrossfadePartner(right);

    auto* out = new MFadeOutLengthCommand(left, node, 1.0);
    MCommand::perform(out);
    EXPECT_TRUE(node->wasTold(left));
    EXPECT_TRUE(node->wasTold(right));
    out->releaseRef();

    // Both events are in the list from the first command. Without clearing it, the checks for the
    // second command would pass whatever that command did.
    node->told.clear();
    auto* in = new MFadeInLengthCommand(right, node, 1.0);
    MCommand::perform(in);
    EXPECT_TRUE(node->wasTold(right));
    EXPECT_TRUE(node->wasTold(left));
    in->releaseRef();
}

TEST_F(AudioEventCommandsTest, ANewCurveKeepsTheFadeLengthAndUndoBringsTheOldCurveBack)
{
    MAudioEvent* audio = event(0.0, 4.0);
    audio->setFadeOutLength(1.5);
    // The length setter also creates the fade with a curve, which gives the command something to
    // replace and undo something to bring back.
    MInterpolator* before = audio->getFadeOutCurve();
    ASSERT_NE(before, nullptr);

    // The curve spans 10.0 while the fade is 1.5 long. The length has to stay 1.5 afterwards, so
    // the new curve is fitted to the fade and does not stretch it to its own range.
    auto* command = new MFadeOutCurveCommand(audio, node, eventCommandsCurve(10.0, 0.2));
    MCommand::perform(command);
    EXPECT_TRUE(command->isUndoable());
    EXPECT_NE(audio->getFadeOutCurve(), before);
    EXPECT_DOUBLE_EQ(audio->getFadeOutLength(), 1.5);
    MCommand::performUndo(command);
    // Compared by address: the old curve has to survive while the new one is in use, because undo
    // returns the same object and not a copy.
    EXPECT_EQ(audio->getFadeOutCurve(), before);
    EXPECT_DOUBLE_EQ(audio->getFadeOutLength(), 1.5);
    command->releaseRef();

    // Neither a curve on the event nor in the command: nothing happens.
    MAudioEvent* bare = event(5.0, 1.0);
    auto* empty = new MFadeInCurveCommand(bare, node, nullptr);
    MCommand::perform(empty);
    EXPECT_FALSE(empty->isUndoable());
    // The next command relies on this, since it needs an event that still has no fade-in.
    EXPECT_EQ(bare->getFadeIn(), nullptr);
    empty->releaseRef();

    // An event without the fade gets one with the curve.
    auto* fresh = new MFadeInCurveCommand(bare, node, eventCommandsCurve(0.3, 0.0));
    MCommand::perform(fresh);
    ASSERT_NE(bare->getFadeIn(), nullptr);
    // With no earlier fade to keep a length from, the length comes from the curve's own range, 0.0
    // to 0.3.
    EXPECT_DOUBLE_EQ(bare->getFadeInLength(), 0.3);
    fresh->releaseRef();
}

TEST_F(AudioEventCommandsTest, RemovingAFadePutsTheSameObjectBack)
{
    MAudioEvent* audio = event(0.0, 4.0);
    audio->setFadeOutLength(1.0);
    // The removed fade has to outlive its time off the event, as undo is expected to return this
    // same pointer with its length of 1.0.
    MFadeOut* fade = audio->getFadeOut();
    auto* command = new MFadeOutRemoveCommand(audio);
    MCommand::perform(command);
    EXPECT_EQ(audio->getFadeOut(), nullptr);
    EXPECT_TRUE(command->isUndoable());
    MCommand::performUndo(command);
    EXPECT_EQ(audio->getFadeOut(), fade);
    EXPECT_DOUBLE_EQ(audio->getFadeOutLength(), 1.0);
    command->releaseRef();

    // The event has its fade-out back but has had no fade-in at all, so this removal finds nothing
    // and must not become an undo step.
    auto* nothing = new MFadeInRemoveCommand(audio);
    MCommand::perform(nothing);
    EXPECT_FALSE(nothing->isUndoable());
    nothing->releaseRef();
}

TEST_F(AudioEventCommandsTest, SpliceOnlyChangesAnExistingFade)
{
    MAudioEvent* audio = event(0.0, 4.0);
    // Unlike the fade length commands, which create a missing fade, this one leaves an event
    // without a fade-in alone and reports nothing to undo.
    auto* none = new MFadeInSpliceCommand(audio, node, 0.5);
    MCommand::perform(none);
    EXPECT_FALSE(none->isUndoable());
    none->releaseRef();

    // Setting a length creates the fade, so the same kind of command now has something to change.
    audio->setFadeInLength(1.0);
    UnitingHistory history;
    history.run(new MFadeInSpliceCommand(audio, node, 0.2));
    history.run(new MFadeInSpliceCommand(audio, node, 0.3));
    EXPECT_DOUBLE_EQ(audio->getFadeInSplice(), 0.3);
    EXPECT_EQ(history.steps(), 1);
    history.undo();
    // 0.5 is the splice the new fade had before either command. Undo must reach it in one go and
    // not stop at the 0.2 of the first command.
    EXPECT_DOUBLE_EQ(audio->getFadeInSplice(), 0.5);
}

// ---------------------------------------------------------------------------
// Crossfades

TEST_F(AudioEventCommandsTest, RemovingACrossfadeZeroesSymmetricFadesOnly)
{
    // Both runs lose the link between the events. In the symmetric run the fades are cleared with
    // it, while in the asymmetric run they belong to each event and stay as they are.
    for (bool symmetric : {true, false})
    {
        SCOPED_TRACE(symmetric ? "symmetric" : "asymmetric");
        MAudioEvent* left = event(0.0, 4.0);
        MAudioEvent* right = event(3.0, 4.0);
        left->setFadeOutLength(1.0);
        // The two lengths differ on purpose: an undo that mixed up the sides would put 0.8 on the
        // left or 1.0 on the right.
        right->setFadeInLength(0.8);
        left->setCrossfadePartner(right);
        left->setCrossfadeSymmetric(symmetric);

        auto* command = new MCrossFadeRemoveCommand(left, node);
        MCommand::perform(command);
        EXPECT_EQ(left->getNextPartner(), nullptr);
        EXPECT_EQ(right->getPrevPartner(), nullptr);
        EXPECT_DOUBLE_EQ(left->getFadeOutLength(), symmetric ? 0.0 : 1.0);
        EXPECT_DOUBLE_EQ(right->getFadeInLength(), symmetric ? 0.0 : 0.8);
        // The link has to return in both directions, from left to right and back, together with
        // the two lengths. In the asymmetric run the lengths have been the same throughout.
        MCommand::performUndo(command);
        EXPECT_EQ(left->getNextPartner(), right);
        EXPECT_EQ(right->getPrevPartner(), left);
        EXPECT_DOUBLE_EQ(left->getFadeOutLength(), 1.0);
        EXPECT_DOUBLE_EQ(right->getFadeInLength(), 0.8);
        command->releaseRef();
    }
    MAudioEvent* lonely = event(8.0, 1.0);
    auto* nothing = new MCrossFadeRemoveCommand(lonely, node);
    MCommand::perform(nothing);
    EXPECT_FALSE(nothing->isUndoable());
    nothing->releaseRef();
}

TEST_F(AudioEventCommandsTest, CrossfadingWithANewPartnerRemovesTheOldCrossfadeFirst)
{
    // E1 runs from 0 to 4, E3 from 3.5 to 5.5 and E2 from 3 to 7. E1 first crossfades with E3 over
    // their overlap of 0.5, and E2 then takes E3's place.
    MAudioEvent* e1 = event(0.0, 4.0);
    MAudioEvent* e3 = event(3.5, 2.0);
    MAudioEvent* e2 = event(3.0, 4.0);
    e1->setFadeOutLength(0.5);
    e3->setFadeInLength(0.5);
    e1->setCrossfadePartner(e3);

    auto* command = new MCrossfadeCommand(e1, e2, context, false);
    // The constructor already puts the single commands together, so they can be inspected before
    // anything runs. The removal has to come first, as E1 can have just one next partner.
    ASSERT_GT(command->countCommands(), 0);
    EXPECT_TRUE(command->commandAt(0)->isTypeOf("MCrossFadeRemoveCommand"));
    MCommand::perform(command);
    EXPECT_EQ(e1->getNextPartner(), e2);
    EXPECT_EQ(e2->getPrevPartner(), e1);
    // E3 must not go on pointing at E1, or two events would claim the same left partner.
    EXPECT_EQ(e3->getPrevPartner(), nullptr);
    // The overlap of E1 (ends at 4.0) and E2 (starts at 3.0).
    EXPECT_DOUBLE_EQ(e1->getFadeOutLength(), 1.0);
    EXPECT_DOUBLE_EQ(e2->getFadeInLength(), 1.0);

    // The steps are taken back as a whole: the new link goes, the old one returns with its 0.5
    // fades, and E2 is left with no fade length.
    MCommand::performUndo(command);
    EXPECT_EQ(e1->getNextPartner(), e3);
    EXPECT_EQ(e3->getPrevPartner(), e1);
    EXPECT_EQ(e2->getPrevPartner(), nullptr);
    EXPECT_DOUBLE_EQ(e1->getFadeOutLength(), 0.5);
    EXPECT_DOUBLE_EQ(e3->getFadeInLength(), 0.5);
    EXPECT_DOUBLE_EQ(e2->getFadeInLength(), 0.0);

    command->redoIt();
    EXPECT_EQ(e1->getNextPartner(), e2);
    command->releaseRef();
}

TEST_F(AudioEventCommandsTest, CrossfadeCurvesComeFromThePresetAndTheSymmetricFlagOnRequest)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    auto* preset = new FAttributes;
    auto* fadeOut = new FAttributes;
    // The two sides start at 0.9 and 0.1, so the checks below can tell which preset curve ended up
    // on which event.
    fadeOut->setObject("Curve", eventCommandsCurve(1.0, 0.9), 1);
    auto* fadeIn = new FAttributes;
    fadeIn->setObject("Curve", eventCommandsCurve(1.0, 0.1), 1);
    preset->setObject("FadeOut", fadeOut, 1);
    preset->setObject("FadeIn", fadeIn, 1);
    ASSERT_TRUE(pool->setObject("Crossfade Settings", "Crossfade Preset", preset));
    // The default pool is shared by the whole process. The destructor takes the preset out again
    // even when an ASSERT leaves the test early, so later crossfades do not pick it up.
    struct PresetGone
    {
        ~PresetGone() { FDefaultPool::instance()->setObject("Crossfade Settings", "Crossfade Preset", nullptr); }
    } gone;

    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.0, 4.0);
    // The flag starts as false so that the last constructor argument, true here, has a visible
    // effect that undo can reverse.
    left->setCrossfadeSymmetric(false);
    auto* command = new MCrossfadeCommand(left, right, context, true);
    MCommand::perform(command);
    ASSERT_NE(left->getFadeOutCurve(), nullptr);
    ASSERT_NE(right->getFadeInCurve(), nullptr);
    EXPECT_NEAR(left->getFadeOutCurve()->getValue(0.0), 0.9, 1e-9);
    EXPECT_NEAR(right->getFadeInCurve()->getValue(0.0), 0.1, 1e-9);
    EXPECT_TRUE(left->isCrossfadeSymmetric());
    MCommand::performUndo(command);
    EXPECT_FALSE(left->isCrossfadeSymmetric());
    EXPECT_EQ(left->getNextPartner(), nullptr);
    command->releaseRef();
}

TEST_F(AudioEventCommandsTest, CrossfadeWithoutAccessLinksNothing)
{
    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.0, 4.0);
    auto* command = new MCrossfadeCommand(left, right, context, false);
    // The command is built while access is still granted and is refused when it runs. Having its
    // single commands ready must not be enough to link the events or to make an undo step.
    node->refuse = true;
    MCommand::perform(command);
    node->refuse = false;
    EXPECT_FALSE(command->isUndoable());
    EXPECT_EQ(left->getNextPartner(), nullptr);
    EXPECT_EQ(right->getPrevPartner(), nullptr);
    command->releaseRef();
}

TEST_F(AudioEventCommandsTest, PassAndLinkMoveTheCrossfadeAndCopyLengthsOnTheFirstRunOnly)
{
    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.0, 4.0);
    left->setFadeOutLength(1.0);
    right->setFadeInLength(0.7);
    left->setCrossfadePartner(right);

    // The piece that takes the left event's place.
    MAudioEvent* piece = event(2.0, 2.0);
    auto* pass = new MCrossFadePassCommand(left, piece, node);
    MCommand::perform(pass);
    EXPECT_EQ(left->getNextPartner(), nullptr);
    EXPECT_EQ(piece->getNextPartner(), right);
    EXPECT_EQ(right->getPrevPartner(), piece);
    // The first run copies the length of the left event's fade-out, 1.0, to the piece that takes
    // over the crossfade.
    EXPECT_DOUBLE_EQ(piece->getFadeOutLength(), 1.0);
    MCommand::performUndo(pass);
    EXPECT_EQ(left->getNextPartner(), right);
    EXPECT_EQ(piece->getNextPartner(), nullptr);
    EXPECT_EQ(right->getPrevPartner(), left);
    // A changed length between undo and redo shows whether redo copies again: it would overwrite
    // the 0.2 with 1.0. Redo has to restore the links and leave the length alone.
    piece->setFadeOutLength(0.2);
    pass->redoIt();
    EXPECT_EQ(piece->getNextPartner(), right);
    EXPECT_DOUBLE_EQ(piece->getFadeOutLength(), 0.2);
    pass->releaseRef();

    // The piece that takes the right event's place.
    MAudioEvent* replacement = event(3.0, 1.0);
    // Starts from the state the redo left, with the piece linked to the right event. This command
    // swaps the right side of the crossfade, where the pass command above swapped the left.
    auto* link = new MCrossFadeLinkCommand(piece, replacement, node);
    MCommand::perform(link);
    EXPECT_EQ(piece->getNextPartner(), replacement);
    EXPECT_EQ(replacement->getPrevPartner(), piece);
    EXPECT_EQ(right->getPrevPartner(), nullptr);
    // The right event's 0.7 is copied, not the overlap with the piece, which would be 1.0.
    EXPECT_DOUBLE_EQ(replacement->getFadeInLength(), 0.7);
    EXPECT_TRUE(node->wasTold(right));
    MCommand::performUndo(link);
    EXPECT_EQ(piece->getNextPartner(), right);
    EXPECT_EQ(right->getPrevPartner(), piece);
    link->releaseRef();
}

TEST_F(AudioEventCommandsTest, CrossfadeCurveCommandChangesBothSidesInOneStep)
{
    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.0, 4.0);
    left->setFadeOutLength(1.0);
    right->setFadeInLength(1.0);
    left->setCrossfadePartner(right);
    MInterpolator* outBefore = left->getFadeOutCurve();
    MInterpolator* inBefore = right->getFadeInCurve();

    UnitingHistory history;
    // The command is given the left event alone and has to reach the right one through the
    // crossfade link. The first curve is for the left fade-out, the second for the right fade-in.
    history.run(new MCrossfadeCurveCommand(left, node, eventCommandsCurve(1.0, 0.8), eventCommandsCurve(1.0, 0.2)));
    history.run(new MCrossfadeCurveCommand(left, node, eventCommandsCurve(1.0, 0.7), eventCommandsCurve(1.0, 0.3)));
    EXPECT_EQ(history.steps(), 1);
    EXPECT_NEAR(left->getFadeOutCurve()->getValue(0.0), 0.7, 1e-9);
    EXPECT_NEAR(right->getFadeInCurve()->getValue(0.0), 0.3, 1e-9);
    // One undo takes back both commands on both events, past the 0.8 and 0.2 of the first, to the
    // curve objects from before.
    history.undo();
    EXPECT_EQ(left->getFadeOutCurve(), outBefore);
    EXPECT_EQ(right->getFadeInCurve(), inBefore);
}

// ---------------------------------------------------------------------------
// Properties

TEST_F(AudioEventCommandsTest, PitchOfOneLeavesNoEntry)
{
    MAudioEvent* audio = event(0.0, 4.0);
    auto* up = new PAudioPitchCommand(audio, node, 1.5);
    MCommand::perform(up);
    EXPECT_TRUE(audio->find(MAudioEvent::kPitchFactorId) != nullptr);
    MCommand::performUndo(up);
    // A factor of 1.0 is stored as no entry at all. Undo therefore has to remove the entry, so
    // that the event looks like one whose pitch was not touched.
    EXPECT_EQ(audio->find(MAudioEvent::kPitchFactorId), nullptr);
    EXPECT_EQ(audio->getPitchFactor(), 1.0);
    up->releaseRef();
}

TEST_F(AudioEventCommandsTest, SnapPointBeforeTheOffsetReadsAsTheOffset)
{
    MAudioEvent* audio = event(0.0, 4.0, 2.0);
    // The offset is 2.0, so 0.5 lies before the part of the clip that the event plays and
    // getSnapPoint returns 2.0 instead. After undo the reading has to be 2.0 again.
    audio->setSnapPoint(0.5);
    auto* command = new MSnapPointCommand(audio, node, 3.0);
    MCommand::perform(command);
    EXPECT_EQ(audio->getSnapPoint(), 3.0);
    MCommand::performUndo(command);
    EXPECT_EQ(audio->getSnapPoint(), 2.0);
    command->releaseRef();
}

TEST_F(AudioEventCommandsTest, VolumeCurveAndDescriptionExchange)
{
    MAudioEvent* audio = event(0.0, 4.0);
    auto* curve = new MVolumeCurveCommand(audio, node, eventCommandsCurve(4.0, 0.5));
    MCommand::perform(curve);
    EXPECT_NE(audio->getVolumeCurve(), nullptr);
    MCommand::performUndo(curve);
    EXPECT_EQ(audio->getVolumeCurve(), nullptr);
    curve->releaseRef();

    auto* text = new MAEDescriptionCommand(audio, node, u"Lead");
    MCommand::perform(text);
    // Stops the test before a null pointer is made into a string. An event without a description
    // returns null here, which is also what undo has to bring back.
    ASSERT_NE(audio->getDescription(), nullptr);
    EXPECT_EQ(std::u16string(audio->getDescription()), u"Lead");
    EXPECT_TRUE(text->isUndoable());
    MCommand::performUndo(text);
    EXPECT_EQ(audio->getDescription(), nullptr);
    text->releaseRef();
}

// Adds three named clips to the project's pool, so that the place of a clip and renaming through
// the pool can be tested. The fixture's own clip stays outside the pool.
class AudioClipSwapCommandTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        pool = PPool::of(root);
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, where the loop
        // then finds no clips and does not touch the null pool.
        ASSERT_NE(pool, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            // At 48000 samples per second the clips last 1, 2 and 3 seconds.
            PAudioClip* clip = sizedClip(48000.0f, 48000 * (i + 1));
            clip->setName(i == 0 ? u"one" : i == 1 ? u"two" : u"three");
            pool->insertMedium(clip);
            clips.push_back(clip);
        }
    }
    void TearDown() override
    {
        // The clips leave the pool before the base fixture is torn down, as the pool was found
        // through its root.
        for (PAudioClip* clip : clips)
        {
            pool->removeFromTree(clip);
            clip->releaseRef();
        }
        AudioCommandFixture::TearDown();
    }
    PPool* pool = nullptr;
    std::vector<PAudioClip*> clips;
};

TEST_F(AudioClipSwapCommandTest, ReplacingInThePoolKeepsThePlaceThroughUndoAndRedo)
{
    // The middle clip is used so that a replacement put at the front or the end of the pool would
    // show: its index has to be 1.
    auto* audio = new MAudioEvent(clips[1]);
    audio->setLength(2.0);
    audio->retain();
    node->insertEvent(audio);
    made.push_back(audio);
    // 96000 samples are 2 seconds, the same as the clip it replaces, so the event's length of 2.0
    // still fits.
    PAudioClip* fresh = sizedClip(48000.0f, 96000);
    fresh->setName(u"fresh");

    auto* command = new MAudioClipReplaceCommand(audio, node, fresh, 0);
    command->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
    MCommand::perform(command);
    EXPECT_EQ(audio->getAudioClip(), fresh);
    EXPECT_EQ(pool->indexOfMedium(fresh), 1);
    MCommand::performUndo(command);
    EXPECT_EQ(audio->getAudioClip(), clips[1]);
    EXPECT_EQ(pool->indexOfMedium(fresh), -1);
    command->redoIt();
    // redoIt was called without a history, so the test marks the command as done itself before
    // letting go of it.
    command->setState(MCommand::kCommandDone);
    EXPECT_EQ(audio->getAudioClip(), fresh);
    EXPECT_EQ(pool->indexOfMedium(fresh), 1);
    command->releaseRef();
    // TearDown handles just the clips in its own list. The redo left this one in the pool, so it
    // has to be taken out here.
    pool->removeFromTree(fresh);
    fresh->releaseRef();
}

TEST_F(AudioClipSwapCommandTest, KeepRangeLeavesOffsetAndLengthWhileAdaptCutsTheLength)
{
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "keep" : "adapt");
        MAudioEvent* audio = event(0.0, 2.5, 0.5);
        // Two seconds of material: the event would reach past it.
        auto* command = new MAudioClipReplaceCommand(audio, node, clips[1], keep ? 0 : 1);
        if (keep) command->setFlags(MAudioClipReplaceCommand::kKeepRange);
        MCommand::perform(command);
        EXPECT_EQ(audio->getAudioClip(), clips[1]);
        EXPECT_DOUBLE_EQ(audio->getOffset(), 0.5);
        EXPECT_NEAR(audio->getLength(), keep ? 2.5 : 1.5, 1e-9);
        MCommand::performUndo(command);
        EXPECT_EQ(audio->getAudioClip(), clip);
        EXPECT_NEAR(audio->getLength(), 2.5, 1e-9);
        command->releaseRef();
    }
}

TEST_F(AudioClipSwapCommandTest, RenameGoesThroughThePool)
{
    auto* command = new MAudioClipRenameCommand(clips[0], u"renamed");
    MCommand::perform(command);
    EXPECT_TRUE(command->isUndoable());
    EXPECT_EQ(std::u16string(clips[0]->getName().text16()), u"renamed");
    // The old name has to be held by the command, since the clip carries the new one by now.
    MCommand::performUndo(command);
    EXPECT_EQ(std::u16string(clips[0]->getName().text16()), u"one");
    command->releaseRef();

    // An empty name is refused; a clip outside a pool has no one to ask.
    auto* empty = new MAudioClipRenameCommand(clips[0], u"");
    MCommand::perform(empty);
    EXPECT_FALSE(empty->isUndoable());
    EXPECT_EQ(std::u16string(clips[0]->getName().text16()), u"one");
    empty->releaseRef();
    // The fixture's clip was not inserted into the pool, so the rename has to drop out without an
    // undo step.
    auto* outside = new MAudioClipRenameCommand(clip, u"x");
    MCommand::perform(outside);
    EXPECT_FALSE(outside->isUndoable());
    outside->releaseRef();
}

} // namespace
