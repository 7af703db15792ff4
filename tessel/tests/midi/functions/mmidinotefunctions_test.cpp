// Transpose and Velocity through the MIDI menu, with their dialogs played
// by a runner, on musical and linear parts over a tempo ramp with offsets.

#include "functiontesting.h"

#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/model/mscaleevent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace FunctionTesting;

namespace
{

// Plays a dialog: the script sets its values, then OK (or Cancel).
struct NoteFunctionRunner
{
    // Installs a runner for as long as this object lives. The script is copied into the runner,
    // but what the script itself captures by reference must outlive this object. An empty script
    // is allowed and leaves the dialog's starting values, so only the closing button is pressed.
    explicit NoteFunctionRunner(std::function<void(PMidiOptionDialog&)> script, bool ok = true)
    {
        previous = PMidiOptionDialog::setRunner(
            [script, ok](PMidiOptionDialog& dialog)
            {
                if (script) script(dialog);
                UValue end;
                // The button is told apart by its tag alone, so a temporary value with the right
                // tag is enough to end the dialog.
                end.setTag(ok ? PMidiOptionDialog::kOkTag : PMidiOptionDialog::kCancelTag);
                dialog.update(&end);
            });
    }
    // Puts back the runner found at construction. Objects in nested scopes therefore have to end
    // in reverse order, which blocks do by themselves.
    ~NoteFunctionRunner() { PMidiOptionDialog::setRunner(previous); }
    // A copy would put the previous runner back a second time, possibly while another runner is
    // meant to be active.
    NoteFunctionRunner(const NoteFunctionRunner&) = delete;
    NoteFunctionRunner& operator=(const NoteFunctionRunner&) = delete;
    PMidiOptionDialog::Runner previous;
};

// Sets a value and tells the dialog, as a click would.
void noteFunctionSet(PMidiOptionDialog& dialog, UValue* value, int32 number)
{
    value->setValue(number);
    dialog.update(value);
}

// One row of the pitch table. The vectors pitches and expected run in parallel, so they need the
// same length.
struct TransposeCase
{
    const char* name;
    int32 amount;
    // The barriers are written to the dialog even when this is false, so such rows carry the full
    // span 0-127.
    bool useRange;
    int32 bottom;
    int32 top;
    bool scale;
    std::vector<int32> pitches;
    std::vector<int32> expected;
};

// Fills in the whole Transpose dialog from one row. The cast is unchecked, so this may be used
// only while "Transpose" is the command that opens the dialog.
void transposeScript(PMidiOptionDialog& base, const TransposeCase& c)
{
    auto& dialog = static_cast<PTransposeSetupDialog&>(base);
    noteFunctionSet(dialog, dialog.getAmount(), c.amount);
    noteFunctionSet(dialog, dialog.getUseRange(), c.useRange ? 1 : 0);
    // Raising the top to 127 first keeps the barriers from pushing each other while the bottom is
    // set. The final top is then lowered to a number at or above that bottom.
    noteFunctionSet(dialog, dialog.getTopNote(), 127);
    noteFunctionSet(dialog, dialog.getBottomNote(), c.bottom);
    noteFunctionSet(dialog, dialog.getTopNote(), c.top);
    noteFunctionSet(dialog, dialog.getUseScaleCorrection(), c.scale ? 1 : 0);
    // From "No Scale" in C to C major.
    noteFunctionSet(dialog, dialog.getKeyContext(), 0);
    noteFunctionSet(dialog, dialog.getOldScale(), MScaleProcessor::kNoScale);
    noteFunctionSet(dialog, dialog.getKeyNote(), 0);
    noteFunctionSet(dialog, dialog.getScaleNumber(), 0);
}

// Removes both groups from the shared pool and creates them anew. Without this a test would start
// from whatever the last confirmed dialog stored, and the expected values would depend on the
// order of the tests.
void resetNoteFunctionGroups()
{
    FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kTranspose);
    FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kVelocity);
    PMidiOptionGroups::initTranspose();
    PMidiOptionGroups::initVelocity();
}

} // namespace

// Runs each row on a musical and on a linear part, since the pitch result must not depend on the
// part's time base.
TEST(MMidiNoteFunctions, TransposeMovesCorrectsAndFoldsPitches)
{
    // With range 60-72, 50 goes up to 62 and 80 down to 68. In the narrow range 58 jumps to 70,
    // above the top, and is cut to 65. For the scale row 64 becomes 65, already in C major, while
    // 60 becomes 61 and is corrected to 62. With amount 3, 126 becomes 129, folds back to 117 and
    // stays there because 117 is in the scale.
    const std::vector<TransposeCase> cases = {
        {"range 60-72", 0, true, 60, 72, false, {50, 80, 66}, {62, 68, 66}},
        {"range narrower than an octave", 0, true, 60, 65, false, {58}, {65}},
        {"C major from no scale", 1, false, 0, 127, true, {64, 60}, {65, 62}},
        {"up by a fifth", 7, false, 0, 127, false, {60, 0}, {67, 7}},
        // Past the ends of the note range a pitch folds back by octaves.
        {"past 127", 12, false, 0, 127, false, {120, 127}, {120, 127}},
        {"below 0", -12, false, 0, 127, false, {5, 11, 12}, {5, 11, 0}},
        {"past 127 with a scale", 3, false, 0, 127, true, {126}, {117}},
    };
    for (bool musical : {true, false})
        for (const TransposeCase& c : cases)
        {
            resetNoteFunctionGroups();
            FunctionProject project(true);
            MMidiPartEvent* part = project.addPart(musical, 1.0, musical ? 3840.0 : 4.0);
            // The offset is smaller than the start of the first note, 240 against 480 or 0.25
            // against 0.5, so each note still lies behind it.
            part->setOffset(musical ? 240.0 : 0.25);
            std::vector<MMidiNote*> notes;
            for (size_t i = 0; i < c.pitches.size(); ++i)
                notes.push_back(project.addNote(part, (musical ? 480.0 : 0.5) * double(i + 1), 10.0,
                                                c.pitches[i]));
            project.select(part);
            NoteFunctionRunner runner([&c](PMidiOptionDialog& dialog) { transposeScript(dialog, c); });
            // Taken after the project is built, so the comparison below counts only what the
            // command adds.
            const int32 before = project.undoCount();
            EXPECT_EQ(project.run("Transpose"), 1) << c.name;
            for (size_t i = 0; i < notes.size(); ++i)
                EXPECT_EQ(notes[i]->getData1(), c.expected[i]) << c.name << " note " << i << " musical " << musical;
            // The command answers 1 even when each pitch ends where it began, but then it must
            // leave no undo step. The row "past 127" shows this: 120 and 127 go up an octave and
            // fold straight back.
            const bool changed = c.pitches != c.expected;
            EXPECT_EQ(project.undoCount(), before + (changed ? 1 : 0)) << c.name;
        }
}

TEST(MMidiNoteFunctions, TransposeKeepsLengthsAndTouchesOnlyTakenNotes)
{
    resetNoteFunctionGroups();
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 3840.0);
    // Velocity 90 and channel 3 are given so that the checks below can tell whether replacing the
    // pitch disturbed them.
    MMidiNote* taken = project.addNote(part, 0.0, 120.0, 60, 90, 3);
    MMidiNote* other = project.addNote(part, 480.0, 120.0, 62);
    // A controller keeps its number in the same data byte in which a note keeps its pitch. If the
    // function treated it as a note, 64 would become 62.
    insert(part->getChildNode(), controller(10.0, 0, 64, 40));
    // A selected note limits its part to the selected notes.
    project.select(taken);
    NoteFunctionRunner runner(
        [](PMidiOptionDialog& dialog)
        { noteFunctionSet(dialog, static_cast<PTransposeSetupDialog&>(dialog).getAmount(), -2); });
    EXPECT_EQ(project.run("Transpose"), 1);
    EXPECT_EQ(taken->getData1(), 58);
    EXPECT_DOUBLE_EQ(taken->getLength(), 120.0);
    EXPECT_EQ(taken->getData2(), 90);
    EXPECT_EQ(taken->getChannel(), 3);
    EXPECT_EQ(other->getData1(), 62);
    // 0xB0 is the MIDI status of a controller, so this looks up the event inserted above without
    // holding a pointer to it.
    for (MMidiEvent* event : project.eventsOf(part))
        if (event->getStatus() == 0xB0)
        {
            EXPECT_EQ(event->getData1(), 64);
        }
    // One step undoes it.
    project.tree.root->testHistory->undo();
    EXPECT_EQ(taken->getData1(), 60);
}

// Goes through the ways the command can end without work. The answer is -1 in each of them, and
// the last two lines make sure that neither the note nor the undo list was touched.
TEST(MMidiNoteFunctions, TransposeAnswersFalseWhenItCannotOrNeedNotRun)
{
    resetNoteFunctionGroups();
    {
        // Nothing selected: no candidate, no dialog.
        FunctionProject project;
        // Counts the dialogs opened, since a return value of -1 alone does not tell a refusal
        // beforehand from a cancelled dialog.
        int32 shown = 0;
        NoteFunctionRunner runner([&shown](PMidiOptionDialog&) { ++shown; });
        EXPECT_EQ(project.run("Transpose"), -1);
        EXPECT_EQ(project.run("Transpose", true), -1);
        EXPECT_EQ(shown, 0);
    }
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 3840.0);
    MMidiNote* n = project.addNote(part, 0.0, 120.0, 60);
    project.select(part);
    // With true the command only says whether it could run: it answers 1 here, yet the pitch and
    // the undo count stay as they were.
    EXPECT_EQ(project.run("Transpose", true), 1);
    {
        // Cancel changes nothing and stores nothing.
        NoteFunctionRunner runner(
            [](PMidiOptionDialog& dialog)
            { noteFunctionSet(dialog, static_cast<PTransposeSetupDialog&>(dialog).getAmount(), 5); },
            false);
        EXPECT_EQ(project.run("Transpose"), -1);
        // The script did set 5 in the dialog, so 0 in the pool shows that the values are stored
        // only on OK.
        EXPECT_EQ(FDefaultPool::instance()->getDefaults(PMidiOptionGroups::kTranspose)->getInt("Amount"), 0);
    }
    {
        // Amount 0 with both switches off has nothing to do.
        NoteFunctionRunner runner(nullptr);
        EXPECT_EQ(project.run("Transpose"), -1);
    }
    EXPECT_EQ(n->getData1(), 60);
    EXPECT_EQ(project.undoCount(), 0);
}

// Drives the dialog directly, without the command, to check which fields are enabled, how the
// barriers push each other, and where the values go on OK.
TEST(MMidiNoteFunctions, TransposeDialogKeepsBarriersInOrderAndRemembersItsSettings)
{
    resetNoteFunctionGroups();
    PTransposeSettings settings;
    {
        PTransposeSetupDialog dialog(settings);
        // A group without "Old Scale" starts it on "No Scale".
        EXPECT_EQ(dialog.getOldScale()->getValue(), MScaleProcessor::kNoScale);
        EXPECT_EQ(dialog.getTopNote()->getValue(), 127);
        EXPECT_FALSE(dialog.getTopNote()->isEnabled());
        EXPECT_FALSE(dialog.getScaleNumber()->isEnabled());
        noteFunctionSet(dialog, dialog.getUseRange(), 1);
        EXPECT_TRUE(dialog.getTopNote()->isEnabled());
        EXPECT_TRUE(dialog.getBottomNote()->isEnabled());
        // The two switches are independent: turning on the range must not enable the scale fields.
        EXPECT_FALSE(dialog.getKeyNote()->isEnabled());
        noteFunctionSet(dialog, dialog.getUseScaleCorrection(), 1);
        for (UValue* value : {dialog.getScaleNumber(), dialog.getKeyNote(), dialog.getOldScale(),
                              dialog.getKeyContext()})
            EXPECT_TRUE(value->isEnabled());
        noteFunctionSet(dialog, dialog.getBottomNote(), 70);
        noteFunctionSet(dialog, dialog.getTopNote(), 60);
        // The upper barrier below the lower one pulls the lower one down.
        EXPECT_EQ(dialog.getBottomNote()->getValue(), 60);
        // The push works the other way too: with both barriers at 60, a bottom of 64 lifts the top
        // to 64.
        noteFunctionSet(dialog, dialog.getBottomNote(), 64);
        EXPECT_EQ(dialog.getTopNote()->getValue(), 64);
        noteFunctionSet(dialog, dialog.getAmount(), -3);
        noteFunctionSet(dialog, dialog.getKeyNote(), 2);
        noteFunctionSet(dialog, dialog.getScaleNumber(), 4);
        noteFunctionSet(dialog, dialog.getKeyContext(), 7);
        noteFunctionSet(dialog, dialog.getOldScale(), 1);
        EXPECT_EQ(settings.amount, 0); // only OK fills the record
        UValue ok;
        ok.setTag(PMidiOptionDialog::kOkTag);
        dialog.update(&ok);
        EXPECT_TRUE(dialog.isConfirmed());
    }
    // The dialog is already gone here, so the results must have been copied into the caller's
    // record.
    EXPECT_EQ(settings.amount, -3);
    EXPECT_EQ(settings.topNote, 64);
    EXPECT_EQ(settings.bottomNote, 64);
    EXPECT_TRUE(settings.useRange);
    EXPECT_TRUE(settings.useScaleCorrection);
    EXPECT_EQ(settings.keyNote, 2);
    EXPECT_EQ(settings.scaleNumber, 4);
    EXPECT_EQ(settings.keyContext, 7);
    EXPECT_EQ(settings.oldScale, 1);
    // The next dialog starts where this one ended.
    PTransposeSettings again;
    PTransposeSetupDialog next(again);
    EXPECT_EQ(next.getAmount()->getValue(), -3);
    EXPECT_EQ(next.getTopNote()->getValue(), 64);
    EXPECT_EQ(next.getKeyContext()->getValue(), 7);
    EXPECT_EQ(next.getOldScale()->getValue(), 1);
    // Both switches were stored as on, so the fields they control have to be enabled from the
    // start, without any update() call.
    EXPECT_TRUE(next.getTopNote()->isEnabled());
    EXPECT_TRUE(next.getKeyNote()->isEnabled());
}

namespace
{

// One row of the velocity table. The type decides what the two values mean: 0 adds value1, 1 takes
// it as a percentage, and 2 uses value1 as upper and value2 as lower limit.
struct VelocityCase
{
    const char* name;
    int32 type;
    int32 value1;
    int32 value2;
    std::vector<int32> velocities;
    // When filled, it needs one entry for each velocity, as it is read with the same index.
    std::vector<bool> selected; // empty: the whole part
    std::vector<int32> expected;
};

} // namespace

TEST(MMidiNoteFunctions, VelocityAddsCompressesExpandsAndLimits)
{
    // Adding 20 to 120 gives 140, held at 127. At 50 percent around the average 60, 40 lies 20
    // below and moves 10 up to 50. At 200 percent 50 lies 10 below 60 and moves 20 down to 30. At
    // 300 percent around 64, 126 would pass the upper end and is held at 127. Limit 100/30 moves
    // 120 to 100 and 10 to 30 but leaves 64 alone.
    const std::vector<VelocityCase> cases = {
        {"add 20", 0, 20, 0, {100, 120}, {}, {120, 127}},
        {"subtract to 0", 0, -50, 0, {30, 60}, {}, {0, 10}},
        {"compress 50", 1, 50, 0, {40, 60, 80}, {}, {50, 60, 70}},
        {"compress 0", 1, 0, 0, {40, 60, 80}, {}, {60, 60, 60}},
        {"expand 200", 1, 200, 0, {50, 70}, {}, {30, 90}},
        {"100 changes nothing", 1, 100, 0, {40, 60, 80}, {}, {40, 60, 80}},
        // Expanding never reaches 0: the room to 0 is the velocity itself.
        {"expand 300 stays audible", 1, 300, 0, {2, 126}, {}, {1, 127}},
        {"compress the loudest alone", 1, 50, 0, {40, 60, 80}, {false, false, true}, {40, 60, 60}},
        {"limit 100/30", 2, 100, 30, {120, 10, 64}, {}, {100, 30, 64}},
    };
    for (bool musical : {true, false})
        for (const VelocityCase& c : cases)
        {
            resetNoteFunctionGroups();
            FunctionProject project(true);
            MMidiPartEvent* part = project.addPart(musical, 0.5, musical ? 3840.0 : 4.0);
            part->setOffset(musical ? 120.0 : 0.125);
            std::vector<MMidiNote*> notes;
            for (size_t i = 0; i < c.velocities.size(); ++i)
                notes.push_back(project.addNote(part, (musical ? 480.0 : 0.5) * double(i + 1), 10.0,
                                                60 + int32(i), c.velocities[i]));
            // Selecting the part takes all its notes; selecting single notes limits the change to
            // them, so in the mixed row 40 and 60 must stay.
            if (c.selected.empty())
                project.select(part);
            else
                for (size_t i = 0; i < notes.size(); ++i)
                    if (c.selected[i]) project.select(notes[i]);
            NoteFunctionRunner runner(
                [&c](PMidiOptionDialog& base)
                {
                    auto& dialog = static_cast<PVelocitySetupDialog&>(base);
                    // The type goes first because it sets the range of the first value. A ratio of
                    // 200 lies within 0-300 but outside the -127 to 127 of an amount.
                    noteFunctionSet(dialog, dialog.getType(), c.type);
                    noteFunctionSet(dialog, dialog.getValue1(), c.value1);
                    noteFunctionSet(dialog, dialog.getValue2(), c.value2);
                });
            EXPECT_EQ(project.run("Velocity"), 1) << c.name;
            for (size_t i = 0; i < notes.size(); ++i)
                EXPECT_EQ(notes[i]->getData2(), c.expected[i]) << c.name << " note " << i << " musical " << musical;
            // The project is new in each pass, so the count is compared with 0 or 1 directly. The
            // row with ratio 100 runs and answers 1, but adds no step.
            EXPECT_EQ(project.undoCount(), c.velocities != c.expected ? 1 : 0) << c.name;
        }
}

TEST(MMidiNoteFunctions, VelocityFormulaOverEveryStartingVelocity)
{
    // Compress/expand stays within 1-127 whatever the velocity, the ratio
    // and the average; add/subtract may give 0.
    for (int32 ratio : {0, 1, 50, 99, 101, 150, 300})
        for (double average : {1.0, 40.5, 64.0, 126.0})
            for (int32 v = 0; v <= 127; ++v)
            {
                const int32 n = MMidiEditFunctions::velocityOf(1, ratio, 0, average, 0, v);
                EXPECT_GE(n, 1) << ratio << " " << average << " " << v;
                EXPECT_LE(n, 127) << ratio << " " << average << " " << v;
            }
    // 100 - 127 is -27, which is held at 0 and not at 1 as with a ratio.
    EXPECT_EQ(MMidiEditFunctions::velocityOf(0, -127, 0, 0.0, 0, 100), 0);
}

// Checks first what each type shows and allows, then how the two limits push each other, and last
// what OK stores for the next dialog.
TEST(MMidiNoteFunctions, VelocityDialogFollowsItsType)
{
    resetNoteFunctionGroups();
    struct Case
    {
        int32 type;
        const char16* label1;
        const char16* unit1;
        const char16* label2;
        int32 min1;
        int32 max1;
        bool value2;
    };
    // Only Limit needs a second number, so the other two types have an empty second label and a
    // disabled field.
    for (const Case& c : {Case{0, u"Amount", u"", u"", -127, 127, false},
                          Case{1, u"Ratio", u"%", u"", 0, 300, false},
                          Case{2, u"Upper", u"", u"Lower", 0, 127, true}})
    {
        PVelocitySetupDialog dialog;
        noteFunctionSet(dialog, dialog.getType(), c.type);
        // Wrapped in a u16string so that the characters are compared and not the addresses of the
        // two literals.
        EXPECT_EQ(std::u16string(dialog.getValue1Label()), c.label1);
        EXPECT_EQ(std::u16string(dialog.getValue1Unit()), c.unit1);
        EXPECT_EQ(std::u16string(dialog.getValue2Label()), c.label2);
        EXPECT_EQ(dialog.getValue1()->getMin(), c.min1);
        EXPECT_EQ(dialog.getValue1()->getMax(), c.max1);
        EXPECT_EQ(dialog.getValue2()->isEnabled(), c.value2);
    }
    PVelocitySetupDialog dialog;
    noteFunctionSet(dialog, dialog.getType(), PVelocitySetupDialog::kLimit);
    noteFunctionSet(dialog, dialog.getValue1(), 100);
    noteFunctionSet(dialog, dialog.getValue2(), 30);
    // An upper limit of 20 falls below the lower limit of 30 and pulls it down to 20. Two lines
    // on, a lower limit of 90 lifts the upper one to 90.
    noteFunctionSet(dialog, dialog.getValue1(), 20);
    EXPECT_EQ(dialog.getValue2()->getValue(), 20);
    noteFunctionSet(dialog, dialog.getValue2(), 90);
    EXPECT_EQ(dialog.getValue1()->getValue(), 90);
    // Outside Limit the two values do not pull each other.
    noteFunctionSet(dialog, dialog.getType(), PVelocitySetupDialog::kAddSubtract);
    // -20 is far below the 90 in the second value, which would pull it down under Limit. Here it
    // has to stay at 90, and it is stored that way although this type does not use it.
    noteFunctionSet(dialog, dialog.getValue1(), -20);
    EXPECT_EQ(dialog.getValue2()->getValue(), 90);
    UValue ok;
    ok.setTag(PMidiOptionDialog::kOkTag);
    dialog.update(&ok);
    // This dialog was given no settings record, so the pool is the one place where the outcome of
    // OK can be read.
    FDefaults* group = FDefaultPool::instance()->getDefaults(PMidiOptionGroups::kVelocity);
    EXPECT_EQ(group->getInt("Type"), 0);
    EXPECT_EQ(group->getInt("Value 1"), -20);
    EXPECT_EQ(group->getInt("Value 2"), 90);
    // The next dialog starts there, with the ranges of its type.
    PVelocitySetupDialog next;
    EXPECT_EQ(next.getType()->getValue(), 0);
    EXPECT_EQ(next.getValue1()->getValue(), -20);
    EXPECT_FALSE(next.getValue2()->isEnabled());
}

TEST(MMidiNoteFunctions, VelocityCancelAndMissingGroupChangeNothing)
{
    resetNoteFunctionGroups();
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 3840.0);
    MMidiNote* n = project.addNote(part, 0.0, 120.0, 60, 100);
    project.select(part);
    // Shared by both runs below. It sets only the first value, so the type stays as the fresh
    // group has it.
    auto script = [](PMidiOptionDialog& base)
    {
        auto& dialog = static_cast<PVelocitySetupDialog&>(base);
        noteFunctionSet(dialog, dialog.getValue1(), 10);
    };
    {
        NoteFunctionRunner runner(script, false);
        EXPECT_EQ(project.run("Velocity"), -1);
    }
    // From here on the command finds no stored settings. It has to answer -1 even though the
    // runner now presses OK.
    FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kVelocity);
    {
        NoteFunctionRunner runner(script);
        EXPECT_EQ(project.run("Velocity"), -1);
    }
    EXPECT_EQ(n->getData2(), 100);
    EXPECT_EQ(project.undoCount(), 0);
    // Creates the removed group again, so that tests running later in the same process find it in
    // the pool.
    resetNoteFunctionGroups();
}
