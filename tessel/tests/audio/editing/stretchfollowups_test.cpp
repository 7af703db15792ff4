// What follows a time stretch: the stretch lengths recomputed with exact
// fractions (data/stretchlengths.py), a failed stretch, the snap point and
// the new clip, and rebasing an event onto a frozen clip.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/ptimestretchpostcommand.h"
#include "audio/process/paudioprocess.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace AudioCommandTesting;

namespace
{

// Checks the command that follows a time stretch, and the rebasing of an event onto a frozen clip,
// with no audio being processed. StretchFollowUpWork is a work item that carries nothing but the
// done flag the follow-up command looks for. The fixture's stretch() wraps work and command in a
// macro and performs it, and the tests then read the event and undo or redo through that same
// macro. Rebasing goes another way: a preparer collects the changes and they take effect when it
// performs them.
class StretchFollowUpWork : public PAudioWork
{
    CM_DECLARE_CLASS_NO_RECORD(StretchFollowUpWork, PAudioWork)

    explicit StretchFollowUpWork(bool done) { flags = done ? kWorkDone : 0; }
    StretchFollowUpWork(const StretchFollowUpWork& other) = default;
};

// The macro that stretch() returns belongs to the caller, who must release it after the last undo
// or redo.
class StretchFollowUpTest : public AudioCommandFixture
{
protected:
    // The stretch's macro with the follow-up command in it, performed.
    MMacroCommand* stretch(MAudioEvent* audio, double factor, bool done, PAudioClip* newClip = nullptr,
                           int32 newOffset = 0)
    {
        auto* macro = new MMacroCommand;
        auto* work = new StretchFollowUpWork(done);
        macro->add(new PTimeStretchPostCommand(macro, work, newClip, audio, node, false, 0.0, factor, newOffset));
        // Gives up the test's own reference before the macro runs, so from here on the work is
        // reachable only through the command.
        work->releaseRef();
        MCommand::perform(macro);
        return macro;
    }
};

TEST_F(StretchFollowUpTest, LengthsFollowTheFactorAsTheExactTableSays)
{
    std::ifstream table(QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "stretchlengths.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    int cases = 0;
    while (std::getline(table, line))
    {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        double frames = 0.0, factor = 0.0, length = 0.0;
        fields >> frames >> factor >> length;
        MAudioEvent* audio = event(0.0, frames);
        MMacroCommand* macro = stretch(audio, factor, true);
        // Compared without tolerance: the table holds exact results, so a length that is off by a
        // rounding error fails.
        EXPECT_EQ(audio->getLength(), length);
        // Undone through the macro; the follow-up command is not kept.
        EXPECT_FALSE(macro->containsKind("PTimeStretchPostCommand"));
        MCommand::performUndo(macro);
        EXPECT_EQ(audio->getLength(), frames);
        macro->redoIt();
        // The factor must not be applied to the stretched length again: 1000 frames at factor 2
        // give 2000 after the redo, not 4000.
        EXPECT_EQ(audio->getLength(), length) << "a redo stretches once";
        macro->releaseRef();
        ++cases;
    }
    // Without this a table holding only comments would pass, because the loop would check nothing.
    EXPECT_GE(cases, 6);
}

TEST_F(StretchFollowUpTest, AFailedStretchAddsNothing)
{
    MAudioEvent* audio = event(0.0, 1000.0);
    auto* macro = new MMacroCommand;
    auto* work = new StretchFollowUpWork(false);
    auto* post = new PTimeStretchPostCommand(macro, work, nullptr, audio, node, false, 0.0, 2.0, 0);
    work->releaseRef();
    // The command is performed on its own and never added to the macro, so the macro stays empty
    // unless the command puts something into it. For the same reason both need a release below.
    MCommand::perform(post);
    EXPECT_TRUE(post->hasFailed());
    EXPECT_TRUE(macro->isEmpty());
    EXPECT_EQ(audio->getLength(), 1000.0);
    post->releaseRef();
    macro->releaseRef();
}

TEST_F(StretchFollowUpTest, TheSnapPointAndTheNewClipFollow)
{
    MAudioEvent* snapped = event(0.0, 4.0);
    snapped->setSnapPosition(1.0);
    MMacroCommand* first = stretch(snapped, 2.0, true);
    EXPECT_DOUBLE_EQ(snapped->getSnapPosition(), 2.0);
    EXPECT_TRUE(first->containsKind("MSnapPointCommand"));
    first->releaseRef();

    MAudioEvent* unsnapped = event(5.0, 4.0);
    PAudioClip* stretched = sizedClip(48000.0f, 960000);
    MMacroCommand* second = stretch(unsnapped, 2.0, true, stretched);
    // An event without a snap point gets no snap command, not even one that changes nothing.
    EXPECT_FALSE(second->containsKind("MSnapPointCommand"));
    EXPECT_EQ(unsnapped->getAudioClip(), stretched);
    MCommand::performUndo(second);
    EXPECT_EQ(unsnapped->getAudioClip(), clip);
    second->releaseRef();
    stretched->releaseRef();
}

TEST_F(StretchFollowUpTest, RebasingOntoAFrozenClip)
{
    // Same domain, no offset, no snap, neutral factors: nothing to do.
    MAudioEvent* neutral = event(0.0, 2.0);
    PAudioClip* same = sizedClip(48000.0f, 96000);
    same->setDomain(context->getEventDomain(neutral));
    MCommandPreparer quiet(root, nullptr, false);
    MAudioEditInterpreter::rebaseFrozenEvent(&quiet, same, neutral, context);
    EXPECT_TRUE(quiet.isEmpty());
    same->releaseRef();

    // Into the clip's own domain of 48 kHz frames, keeping 2 s.
    MAudioEvent* moved = event(3.0, 2.0, 0.5);
    moved->setSnapPosition(0.25);
    moved->setPitchFactor(1.5);
    MCommandPreparer preparer(root, nullptr, false);
    MAudioEditInterpreter::rebaseFrozenEvent(&preparer, clip, moved, context);
    ASSERT_FALSE(preparer.isEmpty());
    ASSERT_TRUE(preparer.performNow());
    // Offset, snap point and pitch all started away from neutral (0.5, 0.25 and 1.5), so a reset
    // that was left out would show here.
    EXPECT_DOUBLE_EQ(moved->getOffset(), 0.0);
    EXPECT_DOUBLE_EQ(moved->getSnapPosition(), 0.0);
    EXPECT_DOUBLE_EQ(moved->getPitchFactor(), 1.0);
    EXPECT_NEAR(moved->getLength(), 96000.0, 1e-6);
}

} // namespace
