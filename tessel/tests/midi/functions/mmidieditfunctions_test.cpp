/*
 * Runs MIDI functions by name on small projects built in memory and checks their answer, the notes
 * they leave and the number of undo entries. The usual path is to add parts and notes, select some
 * of them, call run and read the same note objects again. An answer of 1 means done, -1 that the
 * function is known but cannot go ahead, 0 that the name is unknown, and 5 comes from Quantize and
 * Legato when nothing is selected. Quantize settings, option groups, the dialog runner and the
 * menu's unit lookup outlive a single project, so tests that depend on them set them first.
 */
#include "functiontesting.h"

#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/functions/mmidimenu.h"
#include "model/contexts/mcandidatelists.h"
#include "model/quantize/mgridquantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace FunctionTesting;

// The category counts as much as the name: Quantize answers 5 under MIDI and 0 under Nothing. With
// no candidates a function that needs notes answers -1, which keeps it apart from an unknown name.
TEST(MMidiEditFunctions, TheDispatchTableAnswersByRow)
{
    FunctionProject project;
    // Nothing selected: every function finds no candidate.
    struct Case
    {
        const char8* category;
        const char8* name;
        int32 check;
        int32 run;
    };
    for (const Case& c : {Case{"MIDI", "ONote Conversion", 1, 1}, Case{"MIDI", "Quantize", 5, 5},
                          Case{"MIDI", "Delete Notes", -1, -1}, Case{"MIDI", "Restrict Polyphony", -1, -1},
                          Case{"MIDI", "Transpose", -1, -1}, Case{"MIDI", "Legato", 5, 5},
                          Case{"MIDI", "No Such Function", 0, 0}, Case{"Nothing", "Quantize", 0, 0},
                          Case{"Process Logical Preset", "Any", 0, 0},
                          Case{"File", "Export MIDI Loop", -1, -1}, Case{"Edit", "Open Nothing", 0, 0}})
    {
        // The second argument asks for a check without running. Both calls must agree, or a
        // command could be offered and then refused.
        EXPECT_EQ(project.run(c.name, true, c.category), c.check) << c.category << "/" << c.name;
        EXPECT_EQ(project.run(c.name, false, c.category), c.run) << c.category << "/" << c.name;
    }
}

// Puts one event of several kinds into a part and compares what two related commands leave. Both
// keep the note and the program change and remove controller 7, the pitch bend and both kinds of
// pressure. The continuous variant also keeps controllers 64, 65 and 121.
TEST(MMidiEditFunctions, ControllerRowsReachOneFunctionWithTheirFlag)
{
    struct Case
    {
        const char8* name;
        std::vector<int32> kept; // statuses and controller numbers left, as status * 1000 + number
    };
    // The keys are decimal sums: the note is 144 * 1000 + 60 = 144060, controller 64 is 176064 and
    // the program change 192005. The lists are written in ascending order because the result is
    // sorted before the comparison.
    for (const Case& c :
         {Case{"Delete Controllers", {0x90 * 1000 + 60, 0xC0 * 1000 + 5}},
          Case{"Delete Continous Controllers",
               {0x90 * 1000 + 60, 0xB0 * 1000 + 64, 0xB0 * 1000 + 65, 0xB0 * 1000 + 121, 0xC0 * 1000 + 5}}})
    {
        FunctionProject project;
        MMidiPartEvent* part = project.addPart(true, 1.0, 8.0);
        project.addNote(part, 0.0, 100.0);
        for (int32 number : {7, 64, 65, 121})
            insert(part->getChildNode(), controller(10.0 * number, 0, number, 1));
        insert(part->getChildNode(), bend(20.0, 0, 0, 64));
        auto* pressure = new MMidiAfterTouch(30);
        pressure->setStart(30.0);
        insert(part->getChildNode(), pressure);
        auto* poly = new MMidiPolyPressure(60, 30);
        poly->setStart(40.0);
        insert(part->getChildNode(), poly);
        auto* program = new MMidiProgramChange(5);
        program->setStart(50.0);
        insert(part->getChildNode(), program);
        project.select(part);

        EXPECT_EQ(project.run(c.name), 1) << c.name;
        std::vector<int32> kept;
        for (MMidiEvent* event : project.eventsOf(part))
            kept.push_back(event->getStatus() * 1000 + event->getData1());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.name;
        // However many events go, the command must be a single step for the user to undo.
        EXPECT_EQ(project.undoCount(), 1) << c.name;
    }
}

// Four parts are selected and one may remain. Each of the other three has a single reason to be
// left out, so a failure points at one rule.
TEST(MMidiEditFunctions, CandidatesSkipLockedEmptyAndSharedParts)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 8.0);
    project.addNote(part, 0.0, 100.0);
    // The copy shares the first part's content. Listing both would run a function twice over the
    // same notes.
    auto* shared = new MMidiPartEvent(*part, MMidiPartEvent::kShareContent);
    insert(project.tree.lane, shared);
    MMidiPartEvent* empty = project.addPart(true, 10.0, 2.0);
    MMidiPartEvent* locked = project.addPart(true, 20.0, 2.0);
    // The locked part gets a note so that the lock, and not missing content, is what excludes it.
    project.addNote(locked, 0.0, 100.0);
    locked->setLockFlag(MEvent::kLocked, true);
    for (MEvent* event : {static_cast<MEvent*>(part), static_cast<MEvent*>(shared),
                          static_cast<MEvent*>(empty), static_cast<MEvent*>(locked)})
        project.select(event);

    MEditCandidateList list(MEditCandidateList::kHoldContexts);
    CmBitSet flags;
    // Starts as true so that the false expected below has to be written by the call.
    bool fromContexts = true;
    EXPECT_TRUE(MMidiEditFunctions::collectMidiParts(&project.unit, list, flags, &fromContexts, nullptr));
    EXPECT_FALSE(fromContexts);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.eventAt(0), part);
    EXPECT_FALSE(flags.getBit(0));
}

// The part itself is not selected; it becomes a candidate through its note. The second note at 250
// would go to 240 if the whole part were quantized, so its unchanged start shows the limit.
TEST(MMidiEditFunctions, ASelectedNoteLimitsItsPartUnlessTheSelectionIsARange)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 20.0);
    MMidiNote* picked = project.addNote(part, 130.0, 50.0);
    MMidiNote* other = project.addNote(part, 250.0, 50.0);
    project.select(picked);
    EXPECT_EQ(project.run("Quantize"), 1);
    EXPECT_DOUBLE_EQ(picked->getStart(), 120.0);
    EXPECT_DOUBLE_EQ(other->getStart(), 250.0);
}

TEST(MMidiEditFunctions, ARangeTakesItsStartAndLeavesItsEnd)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 20.0);
    // Notes at the range start, inside and at the range end (0.5 s and 1 s
    // at 120 BPM are ticks 480 and 960).
    MMidiNote* atStart = project.addNote(part, 480.0, 10.0, 60, 10);
    MMidiNote* inside = project.addNote(part, 700.0, 10.0, 61, 10);
    MMidiNote* atEnd = project.addNote(part, 960.0, 10.0, 62, 10);
    project.select(atStart);
    // The range is half open: a note at tick 480 is taken and one at 960 is not, so two ranges
    // that meet never treat a note twice.
    project.unit.setTimeViewRange(TTime(TTimeDomain(), 0.5), TTime(TTimeDomain(), 1.0));
    EXPECT_EQ(project.run("Fixed Velocity"), 1);
    // The selected note does not limit its part under a range: the range does.
    EXPECT_EQ(atStart->getData2(), 100);
    EXPECT_EQ(inside->getData2(), 100);
    EXPECT_EQ(atEnd->getData2(), 10);
}

// Here the parts come from the unit's contexts instead of the selection. One selected note is
// enough to limit the open parts together: the second part has no selected note and must then stay
// untouched, not fall back to being changed as a whole.
TEST(MMidiEditFunctions, InAnEditorSelectedNotesLimitEveryOpenPart)
{
    FunctionProject project;
    MMidiPartEvent* first = project.addPart(true, 0.0, 20.0);
    MMidiPartEvent* second = project.addPart(true, 30.0, 20.0);
    MMidiNote* picked = project.addNote(first, 0.0, 10.0, 60, 10);
    MMidiNote* left = project.addNote(first, 100.0, 10.0, 60, 10);
    MMidiNote* other = project.addNote(second, 0.0, 10.0, 60, 10);
    MContext* parent = MContext::createContext(project.tree.lane);
    auto* firstContext = new MContext(*parent, first);
    auto* secondContext = new MContext(*parent, second);
    project.unit.firstContext = firstContext;
    project.unit.contextList = {firstContext, secondContext};
    project.view.setEnclosingViewer(nullptr);

    // No selection: every note of every editable part.
    EXPECT_EQ(project.run("Fixed Velocity"), 1);
    EXPECT_EQ(left->getData2(), 100);
    EXPECT_EQ(other->getData2(), 100);
    // Set directly on the notes, so the velocities are low again without an undo entry.
    for (MMidiNote* n : {picked, left, other})
        n->setData2(10);
    project.select(picked);
    EXPECT_EQ(project.run("Fixed Velocity"), 1);
    EXPECT_EQ(picked->getData2(), 100);
    EXPECT_EQ(left->getData2(), 10);
    EXPECT_EQ(other->getData2(), 10);
    // Nothing to change: no undo entry, still true.
    const int32 entries = project.undoCount();
    EXPECT_EQ(project.run("Fixed Velocity"), 1);
    EXPECT_EQ(project.undoCount(), entries);

    // The unit must not keep pointing at a context of this test once its reference is given up.
    project.unit.firstContext = project.rootContext;
    firstContext->releaseRef();
    secondContext->releaseRef();
    parent->releaseRef();
}

// Runs the same steps on a musical part and on one in the other time domain. Expected positions
// are in project ticks, and the helpers convert to and from the part's own units, so one set of
// numbers serves both.
TEST(MMidiEditFunctions, QuantizeMovesFromTheInitialPositionInBothDomains)
{
    for (bool musical : {true, false})
    {
        FunctionProject project;
        // Notes closer than this to a grid line stay. 1083 is 3 ticks from 1080 and is left alone;
        // 850 is 10 ticks from 840 and moves.
        PMidiSetup::instance()->getQuantizeOptions().nonQuantize = 5;
        MMidiPartEvent* part = project.addPart(musical, 1.5, 10.0);
        // Positions in project ticks: the part starts at tick 720.
        auto at = [&](double ticks) { return project.localOf(part, ticks); };
        // The length is a difference of two converted positions because 50 ticks are not 50 units
        // in a part that does not count in ticks.
        MMidiNote* late = project.addNote(part, at(850.0), at(900.0) - at(850.0));
        MMidiNote* near = project.addNote(part, at(1083.0), at(1100.0) - at(1083.0));
        MMidiController* volume = controller(at(850.0), 0, 7, 100);
        insert(part->getChildNode(), volume);
        const double volumeStart = volume->getStart();
        project.select(part);

        EXPECT_EQ(project.run("Quantize"), 1);
        EXPECT_NEAR(project.ticksOf(part, late->getStart()), 840.0, 1e-6) << musical;
        EXPECT_NEAR(project.ticksOf(part, near->getStart()), 1083.0, 1e-6) << musical;
        EXPECT_DOUBLE_EQ(volume->getStart(), volumeStart);
        EXPECT_EQ(project.undoCount(), 1);

        // Another grid starts again from where the note was played.
        auto* quarter = new MGridQuantize;
        // Grid 2 is quarters, 480 ticks. The lines count from the project start and not from the
        // part: 850 goes to 960, whereas counted from the part's start at 720 it would go back to
        // 720.
        quarter->setGrid(2);
        PMidiSetup::instance()->setQuantize(quarter);
        // The setup holds its own reference, so the test can give up the one from new before the
        // grid is used.
        quarter->releaseRef();
        EXPECT_EQ(project.run("Quantize"), 1);
        EXPECT_NEAR(project.ticksOf(part, late->getStart()), 960.0, 1e-6) << musical;

        // Undo Quantize gives the played start back and leaves the length.
        const double length = late->getLength();
        // A function of its own and not a step back in the history: it reads the position kept
        // with the note, so it still finds 850 after two quantize runs. Called again it has
        // nothing to move, answers 1 and adds no undo entry.
        EXPECT_EQ(project.run("Undo Quantize"), 1);
        EXPECT_NEAR(project.ticksOf(part, late->getStart()), 850.0, 1e-6) << musical;
        EXPECT_DOUBLE_EQ(late->getLength(), length);
        const int32 entries = project.undoCount();
        EXPECT_EQ(project.run("Undo Quantize"), 1);
        EXPECT_EQ(project.undoCount(), entries);
    }
}

TEST(MMidiEditFunctions, IterativeQuantizeGoesPartOfTheWayAndRandomStaysInItsSpread)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 20.0);
    MMidiNote* n = project.addNote(part, 130.0, 50.0);
    project.select(part);
    PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
    // At 50 percent the note goes half of the way from 130 to the line at 120, which gives 125.
    // The result is compared exactly although a random spread is set as well, so the spread must
    // not touch the iterative function.
    options.iterativeStrength = 50.0f;
    options.randomQuantize = 10;
    EXPECT_EQ(project.run("Iterative Quantize"), 1);
    EXPECT_DOUBLE_EQ(n->getStart(), 125.0);
    // A fixed seed makes the sequence of std::rand repeatable. The twenty runs must not add up
    // their offsets: each one has to land within 10 ticks of 120.
    std::srand(7);
    for (int32 i = 0; i < 20; ++i)
    {
        EXPECT_EQ(project.run("Quantize"), 1);
        EXPECT_LE(std::fabs(n->getStart() - 120.0), 10.0);
    }
}

// The order of the parts matters. The first is handled before a part with its own grid and uses
// the general one: 200 goes to 240. The third comes after it and takes over the quarters: it
// starts at tick 9600, so its note at 9800 goes to 9600, where the general grid would give 9840.
TEST(MMidiEditFunctions, APartsOwnGridServesTheLaterPartsWithoutOne)
{
    FunctionProject project;
    MMidiPartEvent* before = project.addPart(true, 0.0, 4.0);
    MMidiPartEvent* own = project.addPart(true, 10.0, 4.0, true);
    own->getQuantize()->setGrid(2); // quarters: 480
    MMidiPartEvent* after = project.addPart(true, 20.0, 4.0);
    MMidiNote* a = project.addNote(before, 200.0, 10.0);
    MMidiNote* b = project.addNote(own, 200.0, 10.0);
    MMidiNote* c = project.addNote(after, 200.0, 10.0);
    for (MEvent* part :
         {static_cast<MEvent*>(before), static_cast<MEvent*>(own), static_cast<MEvent*>(after)})
        project.select(part);
    EXPECT_EQ(project.run("Quantize"), 1);
    EXPECT_NEAR(project.ticksOf(before, a->getStart()), 240.0, 1e-6);
    EXPECT_NEAR(std::fmod(project.ticksOf(own, b->getStart()), 480.0), 0.0, 1e-6);
    EXPECT_NEAR(std::fmod(project.ticksOf(after, c->getStart()), 480.0), 0.0, 1e-6);
}

// Auto Quantize takes the place of the last undo step if that was a quantize, and otherwise adds
// one. Trying several grids in a row therefore costs the user one undo.
TEST(MMidiEditFunctions, AutoQuantizeReplacesTheQuantizeItRepeats)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 20.0);
    MMidiNote* n = project.addNote(part, 130.0, 50.0);
    project.select(part);
    EXPECT_EQ(project.run("Quantize"), 1);
    EXPECT_EQ(project.undoCount(), 1);
    auto* quarter = new MGridQuantize;
    quarter->setGrid(2);
    PMidiSetup::instance()->setQuantize(quarter);
    quarter->releaseRef();
    EXPECT_EQ(project.run("Auto Quantize"), 1);
    EXPECT_EQ(project.undoCount(), 1);
    // Measured from the played 130, the nearest quarter is 0.
    EXPECT_DOUBLE_EQ(n->getStart(), 0.0);
    // After an unrelated edit it adds a step.
    n->setData2(20);
    EXPECT_EQ(project.run("Fixed Velocity"), 1);
    const int32 entries = project.undoCount();
    EXPECT_EQ(entries, 2);
    auto* eighths = new MGridQuantize;
    eighths->setGrid(3);
    PMidiSetup::instance()->setQuantize(eighths);
    eighths->releaseRef();
    EXPECT_EQ(project.run("Auto Quantize"), 1);
    // Shows that the played position is the base: 130 is nearer to 240 than to 0, while the
    // current start of 0 would have stayed where it is.
    EXPECT_DOUBLE_EQ(n->getStart(), 240.0);
    EXPECT_EQ(project.undoCount(), entries + 1);
    // Undoing the new step gives back the quarter grid's result.
    EXPECT_TRUE(project.tree.root->testHistory->undo());
    EXPECT_DOUBLE_EQ(n->getStart(), 0.0);
    // The one quantize step left goes back to where the note was played.
    EXPECT_TRUE(project.tree.root->testHistory->undo());
    EXPECT_TRUE(project.tree.root->testHistory->undo());
    EXPECT_DOUBLE_EQ(n->getStart(), 130.0);
    EXPECT_EQ(project.undoCount(), 0);
}

// The next start is the first one later than the note's own, so the two notes at 0 do not cut each
// other to nothing. With no later note, the last one is stretched to the end of the part.
TEST(MMidiEditFunctions, LegatoEndsEachNoteAtTheNextStart)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 960.0);
    MMidiNote* first = project.addNote(part, 0.0, 50.0, 60);
    MMidiNote* chord = project.addNote(part, 0.0, 40.0, 64);
    MMidiNote* repeat = project.addNote(part, 240.0, 500.0, 60);
    MMidiNote* last = project.addNote(part, 480.0, 100.0, 67);
    project.select(part);
    EXPECT_EQ(project.run("Legato"), 1);
    EXPECT_DOUBLE_EQ(first->getLength(), 239.0); // before the same pitch: one tick short
    EXPECT_DOUBLE_EQ(chord->getLength(), 240.0);
    EXPECT_DOUBLE_EQ(repeat->getLength(), 500.0); // already reaches the next
    EXPECT_NEAR(last->getLength(), 960.0 - 480.0, 1e-6);
}

// Notes are doubles if start, pitch and channel agree; length and velocity may differ. Half a tick
// or another channel is enough to keep a note. Of the three controllers the one at 1000 goes
// because it repeats the value 90.
TEST(MMidiEditFunctions, DeleteDoublesKeepsOneOfIdenticalNotes)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4.0);
    MMidiNote* kept = project.addNote(part, 100.0, 10.0, 60, 100, 0);
    MMidiNote* twin = project.addNote(part, 100.0, 20.0, 60, 90, 0);
    MMidiNote* otherChannel = project.addNote(part, 100.0, 10.0, 60, 100, 1);
    MMidiNote* later = project.addNote(part, 100.5, 10.0, 60, 100, 0);
    insert(part->getChildNode(), controller(0.0, 0, 7, 90));
    insert(part->getChildNode(), controller(1000.0, 0, 7, 90));
    insert(part->getChildNode(), controller(1500.0, 0, 7, 80));
    project.select(part);
    EXPECT_EQ(project.run("Delete Doubles"), 1);
    std::vector<MMidiEvent*> left = project.eventsOf(part);
    int32 notes = 0;
    int32 controllers = 0;
    for (MMidiEvent* event : left)
        (event->getStatus() == 0x90 ? notes : controllers) += 1;
    EXPECT_EQ(notes, 3);
    EXPECT_EQ(controllers, 2);
    // Exactly one of the two must be gone, whichever it is. The pointers are compared as addresses
    // and not followed, since one of the notes has left the part.
    EXPECT_NE(std::find(left.begin(), left.end(), kept) == left.end(),
              std::find(left.begin(), left.end(), twin) == left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), otherChannel), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), later), left.end());
}

// The default limits are 120 ticks and velocity 20, and a note must be below a limit to meet it.
// With combination 0 both must be met: just the first note, 60 ticks at velocity 10, goes and two
// stay. With combination 1 one is enough, so the second goes by its length and the third by its
// velocity.
TEST(MMidiEditFunctions, DeleteNotesFollowsItsCriteria)
{
    struct Case
    {
        int32 combination;
        int32 left;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 0}})
    {
        // The group has to be removed first because its init leaves an existing group as it is,
        // including the combination of the previous round.
        FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kRemoveNotes);
        PMidiOptionGroups::initRemoveNotes();
        FDefaultPool::instance()
            ->getDefaults(PMidiOptionGroups::kRemoveNotes)
            ->setInt("Combination", c.combination);
        FunctionProject project;
        MMidiPartEvent* part = project.addPart(true, 0.0, 4.0);
        project.addNote(part, 0.0, 60.0, 60, 10);
        project.addNote(part, 100.0, 60.0, 61, 20);
        project.addNote(part, 200.0, 120.0, 62, 5);
        insert(part->getChildNode(), controller(0.0, 0, 7, 1));
        project.select(part);
        // The runner stands in for the user: it gets the dialog and sends it the OK tag, so the
        // function continues with the stored options.
        auto previous = PMidiOptionDialog::setRunner(
            [](PMidiOptionDialog& dialog)
            {
                UValue ok;
                ok.setTag(PMidiOptionDialog::kOkTag);
                dialog.update(&ok);
            });
        EXPECT_EQ(project.run("Delete Notes"), 1);
        int32 notes = 0;
        for (MMidiEvent* event : project.eventsOf(part))
            notes += event->getStatus() == 0x90 ? 1 : 0;
        EXPECT_EQ(notes, c.left) << c.combination;
        EXPECT_EQ(project.eventsOf(part).size(), size_t(c.left + 1));
        // Cancel: refused, no undo entry.
        PMidiOptionDialog::setRunner(nullptr);
        // Without a runner the dialog counts as cancelled.
        const int32 entries = project.undoCount();
        EXPECT_EQ(project.run("Delete Notes"), -1);
        EXPECT_EQ(project.undoCount(), entries);
        PMidiOptionDialog::setRunner(previous);
    }
}

TEST(MMidiOptionDialogs, GroupsAndEnablingRules)
{
    FDefaultPool* pool = FDefaultPool::instance();
    pool->removeDefaults(PMidiOptionGroups::kRemoveNotes);
    // Two groups start with one key set before init. Remove Notes leaves such a group alone, so
    // Use Ticks stays missing; Tap Tempo adds the key that is missing and keeps the 7.
    pool->getDefaults(PMidiOptionGroups::kRemoveNotes)->setInt("Minimum Ticks", 60);
    PMidiOptionGroups::initRemoveNotes();
    int32 value = 0;
    EXPECT_FALSE(pool->getDefaults(PMidiOptionGroups::kRemoveNotes)->getInt("Use Ticks", value));

    pool->removeDefaults(PMidiOptionGroups::kTapTempo);
    pool->getDefaults(PMidiOptionGroups::kTapTempo)->setInt("Quantize", 7);
    PMidiOptionGroups::initTapTempo();
    EXPECT_EQ(pool->getDefaults(PMidiOptionGroups::kTapTempo)->getInt("Quantize"), 7);
    EXPECT_TRUE(pool->getDefaults(PMidiOptionGroups::kTapTempo)->getInt("MoveToStart", value));
    EXPECT_EQ(value, 0);

    {
        // Missing keys read 0: both criteria off, so velocity is switched on.
        PRemoveNotesSetupDialog dialog;
        EXPECT_EQ(dialog.getMinimumTicks()->getValue(), 60);
        EXPECT_EQ(dialog.getUseTicks()->getValue(), 0);
        EXPECT_EQ(dialog.getUseVelocity()->getValue(), 1);
        // Velocity off while length is off: length goes on.
        dialog.getUseVelocity()->setValue(0);
        // Setting a value does not apply the rules by itself here; the dialog is told which
        // control changed, as it would be after a click. One criterion must stay on, and the
        // fields of the one that is off are disabled together with the combination.
        dialog.update(dialog.getUseVelocity());
        EXPECT_EQ(dialog.getUseTicks()->getValue(), 1);
        EXPECT_FALSE(dialog.getMinimumVelocity()->isEnabled());
        EXPECT_FALSE(dialog.getCombination()->isEnabled());
        EXPECT_TRUE(dialog.getMinimumTicks()->isEnabled());
    }

    for (const char8* name : {PMidiOptionGroups::kTranspose, PMidiOptionGroups::kVelocity,
                              PMidiOptionGroups::kMerge, PMidiOptionGroups::kLegato})
        pool->removeDefaults(name);
    PMidiOptionGroups::initTranspose();
    PMidiOptionGroups::initVelocity();
    PMidiOptionGroups::initMerge();
    PMidiOptionGroups::initLegato();
    EXPECT_EQ(pool->getDefaults(PMidiOptionGroups::kTranspose)->getInt("Top Note"), 127);
    EXPECT_TRUE(pool->getDefaults(PMidiOptionGroups::kVelocity)->getInt("Value 2", value));
    EXPECT_EQ(pool->getDefaults(PMidiOptionGroups::kMerge)->getInt("IncludeInserts"), 1);
    EXPECT_TRUE(pool->getDefaults(PMidiOptionGroups::kLegato)->getInt("Contextual", value));

    bool optimized = true;
    // The first argument makes splitting by channel unavailable, so the choice has to start on an
    // option that can be used.
    PMidiDissolveOptionsDialog dissolve(false, true, &optimized);
    EXPECT_FALSE(dissolve.isChannelsEnabled());
    EXPECT_EQ(dissolve.getChoice()->getValue(), PMidiDissolveOptionsDialog::kSeparatePitches);

    PVelocitySetupDialog velocity;
    velocity.applyTypeRange(1);
    velocity.getValue1()->setValue(300);
    EXPECT_EQ(velocity.getValue1()->getValue(), 300);
    EXPECT_FALSE(velocity.getValue2()->isEnabled());

    // Without its group a dialog keeps its starting values and stores nothing.
    pool->removeDefaults(PMidiOptionGroups::kMerge);
    {
        // The group is gone, and pressing OK must not bring it back. The lookup below passes false
        // because getDefaults otherwise creates a missing group.
        PMidiMergeOptionsDialog merge(false);
        EXPECT_EQ(merge.getBox(PMidiMergeOptionsDialog::kIncludeInserts)->getValue(), 1);
        UValue ok;
        ok.setTag(PMidiOptionDialog::kOkTag);
        merge.update(&ok);
        EXPECT_FALSE(merge.isCancelled());
    }
    EXPECT_EQ(pool->getDefaults(PMidiOptionGroups::kMerge, 0, false), nullptr);
    PMidiOptionGroups::initMerge();
}

// Goes through a table of groups, their init functions and expected values. The first key of each
// list is also used for the user's value, so its default must not be 9.
TEST(MMidiOptionDialogs, EveryGroupStartsWithTheDefaultsOfItsKeys)
{
    struct Group
    {
        const char8* name;
        bool (*init)();
        std::vector<std::pair<const char8*, int32>> keys;
    };
    const std::vector<Group> groups = {
        {PMidiOptionGroups::kTranspose,
         &PMidiOptionGroups::initTranspose,
         {{"Amount", 0},
          {"Top Note", 127},
          {"Bottom Note", 0},
          {"Use Range", 0},
          {"Use Scale Correction", 0},
          {"Key Note", 0},
          {"Scale Number", 0},
          {"Key Context", 0}}},
        {PMidiOptionGroups::kVelocity,
         &PMidiOptionGroups::initVelocity,
         {{"Type", 0}, {"Value 1", 0}, {"Value 2", 0}}},
        {PMidiOptionGroups::kRemoveNotes,
         &PMidiOptionGroups::initRemoveNotes,
         {{"Minimum Ticks", 120},
          {"Minimum Velocity", 20},
          {"Use Ticks", 1},
          {"Use Velocity", 1},
          {"Combination", 0}}},
        {PMidiOptionGroups::kTapTempo,
         &PMidiOptionGroups::initTapTempo,
         {{"Quantize", 3}, {"MoveToStart", 0}}},
        {PMidiOptionGroups::kMerge,
         &PMidiOptionGroups::initMerge,
         {{"IncludeInserts", 1}, {"IncludeSends", 0}, {"EraseDest", 0}, {"IncludeChase", 0}}},
        {PMidiOptionGroups::kLegato, &PMidiOptionGroups::initLegato, {{"Contextual", 0}}},
    };
    FDefaultPool* pool = FDefaultPool::instance();
    for (const Group& group : groups)
    {
        pool->removeDefaults(group.name);
        EXPECT_TRUE(group.init()) << group.name;
        FDefaults* defaults = pool->getDefaults(group.name, 0, false);
        ASSERT_NE(defaults, nullptr) << group.name;
        for (const auto& [key, value] : group.keys)
        {
            // Many defaults are 0, so the start value is one that no key has and an unwritten
            // result shows.
            int32 stored = -1000;
            EXPECT_TRUE(defaults->getInt(key, stored)) << group.name << " " << key;
            EXPECT_EQ(stored, value) << group.name << " " << key;
        }
        // A user's value survives the next start.
        defaults->setInt(group.keys[0].first, 9);
        group.init();
        EXPECT_EQ(defaults->getInt(group.keys[0].first), 9) << group.name;
        // Takes the 9 out again, so tests that run later find the normal defaults.
        pool->removeDefaults(group.name);
        group.init();
    }
}

namespace
{
// The menu takes a plain function for its lookup, which cannot capture the test's project, so the
// unit is handed over through this pointer. It is set only while that project exists.
ModelTesting::TestEditUnit* gMenuTestUnit = nullptr;
MEditUnit* menuTestUnit()
{
    return gMenuTestUnit;
}
} // namespace

TEST(MMidiEditFunctions, TheMenuAsksTheFocusUnitAndCheckModeChangesNothing)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 960.0);
    MMidiNote* n = project.addNote(part, 130.0, 50.0);
    gMenuTestUnit = &project.unit;
    auto previous = MMidiMenu::setEditUnitLookup(&menuTestUnit);
    // Sends a command the way the menu receives it: the action travels in a message whose name
    // decides between asking and running. The reference is given up after notify returns, since
    // the message refers to the action until then.
    auto ask = [](const char8* name, bool checking)
    {
        auto* action = new GAction("MIDI", name);
        FMessage message(checking ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 2);
        const bool handled = MMidiMenu::getInstance()->notify(message);
        action->releaseRef();
        return handled;
    };
    // Nothing selected: a row of -1 is unavailable, one of 5 still counts.
    EXPECT_FALSE(ask("Delete Notes", true));
    EXPECT_TRUE(ask("Quantize", true));
    project.select(part);
    EXPECT_TRUE(ask("Delete Notes", true));
    EXPECT_TRUE(ask("Quantize", true));
    EXPECT_DOUBLE_EQ(n->getStart(), 130.0) << "checking changes nothing";
    EXPECT_EQ(project.undoCount(), 0);
    EXPECT_TRUE(ask("Quantize", false));
    EXPECT_DOUBLE_EQ(n->getStart(), 120.0);
    EXPECT_EQ(project.undoCount(), 1);
    // The old lookup goes back before the pointer is cleared and the project ends, so the menu
    // cannot ask for a unit that is gone.
    MMidiMenu::setEditUnitLookup(previous);
    gMenuTestUnit = nullptr;
}
