/*
 * Runs the MIDI menu's clean-up entries by name over small hand-built parts and checks the
 * lengths, the events left and the undo count. A test keeps the pointers of the notes it adds,
 * selects the part or single notes, runs the entry, then reads the notes back or asks
 * cleanupHolds() whether they are still there. The number prompt, the text runner and the option
 * dialog's runner are hooks that outlive a FunctionProject. Tests that replace one keep the
 * earlier value and set it back at the end, or the next test would run with the wrong answers.
 */
#include "functiontesting.h"

#include "gui/prompt/ucommondialog.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "midi/dialogs/pmidioptiondialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace FunctionTesting;

namespace
{

// Answers the number prompt with one voice, without a dialog.
int32 cleanupVoices(const char16*, const char16*, int32, int32, int32)
{
    return 1;
}

// Zero is what askNumber() returns for a cancelled prompt. It cannot be mistaken for a number of
// voices, as the lowest that can be entered is 1.
int32 cleanupCancel(const char16*, const char16*, int32, int32, int32)
{
    return 0;
}

// Compares addresses and does not read the event, so it can be asked about an event that the run
// has taken out.
bool cleanupHolds(FunctionProject& project, MMidiPartEvent* part, MEvent* event)
{
    std::vector<MMidiEvent*> left = project.eventsOf(part);
    return std::find(left.begin(), left.end(), event) != left.end();
}

} // namespace

TEST(MMidiCleanupFunctions, MonoAndPolyOverlapsReachTheirFunction)
{
    for (bool mono : {true, false})
    {
        // Each mode needs its own project, because the run shortens the notes it works on.
        FunctionProject project;
        MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
        MMidiNote* held = project.addNote(part, 0.0, 200.0, 60);
        MMidiNote* other = project.addNote(part, 100.0, 50.0, 62);
        MMidiNote* repeat = project.addNote(part, 150.0, 100.0, 60);
        project.select(part);
        EXPECT_EQ(project.run(mono ? "Delete Overlaps (mono)" : "Delete Overlaps (poly)"), 1);
        if (mono)
        {
            // Pitch 60 starts again at 150, so the note from 0 to 200 is cut to 150. The note of
            // pitch 62 at 100 does not count in this mode.
            EXPECT_DOUBLE_EQ(held->getLength(), 150.0);
            EXPECT_DOUBLE_EQ(other->getLength(), 50.0);
        }
        else
        {
            // The held note is cut at the next group; the next group is cut
            // at the one after it.
            EXPECT_DOUBLE_EQ(held->getLength(), 100.0);
            // Runs from 100 to 150 and so ends just where the next group begins, which leaves
            // nothing to cut.
            EXPECT_DOUBLE_EQ(other->getLength(), 50.0);
            EXPECT_DOUBLE_EQ(repeat->getLength(), 100.0);
        }
    }
}

// The next start after the chord at 0 is 240: the note of 300 is cut to 240, while the one of 200
// has ended by then and keeps its length. The note at 240 ends at 340, where the last one starts,
// and touching is not an overlap.
TEST(MMidiCleanupFunctions, PolyCutsAHeldChordAtTheNextChordOnly)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
    MMidiNote* longer = project.addNote(part, 0.0, 300.0, 60);
    MMidiNote* shorter = project.addNote(part, 0.0, 200.0, 64);
    MMidiNote* next = project.addNote(part, 240.0, 100.0, 67);
    MMidiNote* atEnd = project.addNote(part, 340.0, 100.0, 69);
    project.select(part);
    EXPECT_EQ(project.run("Delete Overlaps (poly)"), 1);
    EXPECT_DOUBLE_EQ(longer->getLength(), 240.0);
    EXPECT_DOUBLE_EQ(shorter->getLength(), 200.0);
    EXPECT_DOUBLE_EQ(next->getLength(), 100.0);
    EXPECT_DOUBLE_EQ(atEnd->getLength(), 100.0);
}

// Only the notes at 0 and 150 are selected, so the first is cut to 150. The note from 300 to 500
// would be cut at 400 if it took part, but it keeps its 200 ticks.
TEST(MMidiCleanupFunctions, OnlyDeleteOverlapsIsLimitedToSelectedNotes)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
    MMidiNote* picked = project.addNote(part, 0.0, 200.0, 60);
    MMidiNote* unpicked = project.addNote(part, 300.0, 200.0, 60);
    project.addNote(part, 150.0, 10.0, 60);
    project.addNote(part, 400.0, 10.0, 60);
    MMidiNote* twin = project.addNote(part, 300.0, 200.0, 60);
    project.select(picked);
    project.select(project.eventsOf(part)[1]); // the note at 150
    EXPECT_EQ(project.run("Delete Overlaps (mono)"), 1);
    EXPECT_DOUBLE_EQ(picked->getLength(), 150.0);
    EXPECT_DOUBLE_EQ(unpicked->getLength(), 200.0);
    // Delete Doubles cleans the whole part all the same.
    EXPECT_EQ(project.run("Delete Doubles"), 1);
    // The two equal notes at 300 are not selected, yet one of them goes. Unequal answers mean that
    // exactly one is left, whichever it is.
    EXPECT_NE(cleanupHolds(project, part, unpicked), cleanupHolds(project, part, twin));
}

// The part is in seconds and one voice is allowed. Of the three notes at 0 one stays, and the note
// from 0.2 to 0.5 is cut at 0.3, where the next begins, which leaves 0.1. The lengths are compared
// with a tolerance, since 0.3 - 0.2 is not exactly 0.1 in a double.
TEST(MMidiCleanupFunctions, RestrictPolyphonyKeepsTheLastOfAChord)
{
    FunctionProject project;
    auto previous = MMidiEditFunctions::setNumberPrompt(&cleanupVoices);
    MMidiPartEvent* part = project.addPart(false, 0.3, 10.0);
    MMidiNote* a = project.addNote(part, 0.0, 0.1, 60);
    MMidiNote* b = project.addNote(part, 0.0, 0.1, 64);
    MMidiNote* c = project.addNote(part, 0.0, 0.1, 67);
    MMidiNote* held = project.addNote(part, 0.2, 0.3, 60);
    MMidiNote* later = project.addNote(part, 0.3, 0.1, 62);
    MMidiNote* apart = project.addNote(part, 1.0, 0.1, 62);
    project.select(part);
    EXPECT_EQ(project.run("Restrict Polyphony"), 1);
    const int32 kept = int32(cleanupHolds(project, part, a)) + int32(cleanupHolds(project, part, b)) +
                       int32(cleanupHolds(project, part, c));
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(cleanupHolds(project, part, project.eventsOf(part)[0]));
    EXPECT_NEAR(held->getLength(), 0.1, 1e-12);
    EXPECT_NEAR(later->getLength(), 0.1, 1e-12);
    EXPECT_NEAR(apart->getLength(), 0.1, 1e-12);
    // A cancelled prompt makes the entry answer -1 and adds no undo step.
    MMidiEditFunctions::setNumberPrompt(&cleanupCancel);
    const int32 entries = project.undoCount();
    EXPECT_EQ(project.run("Restrict Polyphony"), -1);
    EXPECT_EQ(project.undoCount(), entries);
    MMidiEditFunctions::setNumberPrompt(previous);
}

// A number outside 1 to 100 is moved to the nearer end (500 gives 100, 0 gives 1). Text that is no
// number, empty text and a cancelled dialog all give 0. The number prompt is cleared first, so
// that askNumber() goes through the text dialog.
TEST(MMidiCleanupFunctions, TheVoicesPromptReadsAWholeNumberInItsRange)
{
    auto previous = MMidiEditFunctions::setNumberPrompt(nullptr);
    struct Case
    {
        const char16* typed;
        bool confirmed;
        int32 expected;
    };
    for (const Case& c : {Case{u"3", true, 3}, Case{u"500", true, 100}, Case{u"0", true, 1},
                          Case{u"x2", true, 0}, Case{u"", true, 0}, Case{u"4", false, 0}})
    {
        // The runner holds a reference to this pass's case, so it is replaced again before the
        // pass ends.
        auto before = UCommonDialog::setTextRunner(
            [&c](const char16*, const char16*, const char16* initial, Veltraxon::String& out)
            {
                EXPECT_EQ(std::u16string(initial), u"1");
                out = Veltraxon::String(c.typed);
                return c.confirmed;
            });
        EXPECT_EQ(MMidiEditFunctions::askNumber(u"Allow", u"Voices", 1, 1, 100), c.expected) << c.expected;
        UCommonDialog::setTextRunner(before);
    }
    MMidiEditFunctions::setNumberPrompt(previous);
}

// On channel 0 the pedal is down from 100 to 400. The note from 120 to 150 is held until 400 and
// becomes 280 long. The note that ends at 30 is over before the pedal, and the one that ends at
// 590 already outlasts it, so both keep their lengths. Channel 1 has a release without a press:
// its note stays as it is, and so does the release, while the complete pair is removed.
TEST(MMidiCleanupFunctions, PedalsBecomeNoteLengthsPerChannel)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
    MMidiNote* before = project.addNote(part, 10.0, 20.0, 60, 100, 0);
    MMidiNote* sustained = project.addNote(part, 120.0, 30.0, 62, 100, 0);
    MMidiNote* longer = project.addNote(part, 90.0, 500.0, 64, 100, 0);
    MMidiNote* otherChannel = project.addNote(part, 120.0, 30.0, 62, 100, 1);
    MMidiController* down = controller(100.0, 0, 64, 127);
    MMidiController* up = controller(400.0, 0, 64, 0);
    MMidiController* lonelyUp = controller(500.0, 1, 64, 0);
    for (MEvent* event :
         {static_cast<MEvent*>(down), static_cast<MEvent*>(up), static_cast<MEvent*>(lonelyUp)})
        insert(part->getChildNode(), event);
    project.select(part);
    EXPECT_EQ(project.run("Pedals to Note Length"), 1);
    EXPECT_DOUBLE_EQ(before->getLength(), 20.0);
    EXPECT_DOUBLE_EQ(sustained->getLength(), 280.0);
    EXPECT_DOUBLE_EQ(longer->getLength(), 500.0);
    EXPECT_DOUBLE_EQ(otherChannel->getLength(), 30.0);
    EXPECT_FALSE(cleanupHolds(project, part, down));
    EXPECT_FALSE(cleanupHolds(project, part, up));
    EXPECT_TRUE(cleanupHolds(project, part, lonelyUp));
}

TEST(MMidiCleanupFunctions, NothingToChangeLeavesNoUndoEntry)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
    // The note already has the insert velocity, so Fixed Velocity finds nothing to change.
    project.addNote(part, 0.0, 100.0, 60, PMidiSetup::instance()->getInsertVelocity());
    insert(part->getChildNode(), controller(0.0, 0, 7, 100));
    project.select(part);
    for (const char8* name : {"Fixed Velocity", "Thin Out", "ONote Conversion", "Delete Doubles"})
    {
        EXPECT_EQ(project.run(name), 1) << name;
        EXPECT_EQ(project.undoCount(), 0) << name;
    }
    // A repeated value is thinned out as one undoable step.
    MMidiController* repeated = controller(200.0, 0, 7, 100);
    // Same channel, controller and value as the event at 0, so it adds nothing and is thinned out.
    insert(part->getChildNode(), repeated);
    EXPECT_EQ(project.run("Thin Out"), 1);
    EXPECT_FALSE(cleanupHolds(project, part, repeated));
    EXPECT_EQ(project.undoCount(), 1);
}

TEST(MMidiCleanupFunctions, DeleteNotesKeepsTheRangeEndAndUnselectedNotes)
{
    // Start from the built-in option values, not from those an earlier dialog left. The runner
    // then confirms the dialog without touching them.
    FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kRemoveNotes);
    PMidiOptionGroups::initRemoveNotes();
    auto previous = PMidiOptionDialog::setRunner(
        [](PMidiOptionDialog& dialog)
        {
            UValue ok;
            ok.setTag(PMidiOptionDialog::kOkTag);
            dialog.update(&ok);
        });
    {
        FunctionProject project;
        MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
        MMidiNote* atStart = project.addNote(part, 480.0, 10.0, 60, 5);
        MMidiNote* atEnd = project.addNote(part, 960.0, 10.0, 60, 5);
        project.select(part);
        // At 120 BPM a second is 960 ticks, so the range is 480 to 960. Its start belongs to it
        // and its end does not.
        project.unit.setTimeViewRange(TTime(TTimeDomain(), 0.5), TTime(TTimeDomain(), 1.0));
        EXPECT_EQ(project.run("Delete Notes"), 1);
        EXPECT_FALSE(cleanupHolds(project, part, atStart));
        EXPECT_TRUE(cleanupHolds(project, part, atEnd));
    }
    {
        FunctionProject project;
        MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
        MMidiNote* picked = project.addNote(part, 0.0, 10.0, 60, 5);
        MMidiNote* unpicked = project.addNote(part, 100.0, 10.0, 60, 5);
        MContext* parent = MContext::createContext(project.tree.lane);
        auto* context = new MContext(*parent, part);
        // With the part's own context in front and no enclosing viewer, the unit stands for an
        // editor, where the selected notes count and not the whole part.
        project.unit.firstContext = context;
        project.unit.contextList = {context};
        project.view.setEnclosingViewer(nullptr);
        project.select(picked);
        EXPECT_EQ(project.run("Delete Notes"), 1);
        EXPECT_FALSE(cleanupHolds(project, part, picked));
        EXPECT_TRUE(cleanupHolds(project, part, unpicked));
        // No note under the thresholds: no undo entry.
        const int32 entries = project.undoCount();
        unpicked->setSelected(true);
        // Raises the velocity from 5 to 100, so that the selected note no longer qualifies for
        // deletion.
        unpicked->setData2(100);
        project.unit.selected = {unpicked};
        EXPECT_EQ(project.run("Delete Notes"), 1);
        EXPECT_EQ(project.undoCount(), entries);
        project.unit.firstContext = project.rootContext;
        context->releaseRef();
        parent->releaseRef();
    }
    PMidiOptionDialog::setRunner(previous);
}
