// The MIDI functions' option dialogs in the program's window (the runner the
// start-up installs; the start-up test checks that it does): a control for every value a dialog describes, in
// its rows; the user's edits reach the dialog's rules through the window; OK applies and stores, Escape
// cancels and stores nothing; labels follow the dialog.

#include "midi/dialogs/pmidioptionwindow.h"

#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/uplatformdisplay.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "platform/display/display.h"

#include "midi/views/pbarrange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Every control below the view, depth first.
void optionWindowControls(UView* view, std::vector<UControl*>& found)
{
    // The test for null sits in the loop condition, so a null view simply adds nothing.
    for (int32 i = 0; view && i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        // A control is added before its own children, and those are searched too, because a
        // control may contain others. The resulting order is what the radio button check further
        // down relies on.
        if (auto* control = dynamic_cast<UControl*>(child)) found.push_back(control);
        optionWindowControls(child, found);
    }
}

// Dialog and control share one value object, so comparing pointers finds the control even when two
// values hold the same number. Null means that no control shows the value.
UControl* optionWindowControlOf(UView& window, UValue* value)
{
    std::vector<UControl*> controls;
    optionWindowControls(&window, controls);
    for (UControl* control : controls)
        if (control->getValue() == value) return control;
    return nullptr;
}

// "(none)" means the row has no label at all, which differs from a label whose text is empty; the
// velocity test depends on telling them apart.
std::string optionWindowLabel(PMidiOptionWindow& window, int32 index)
{
    ULabel* label = window.getLabel(index);
    return label ? utf8Of(label->getTitle()) : "(none)";
}

// Plays the user in the option window: `play` acts, then the window closes
// with Return (OK) or Escape.
class MidiOptionWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // Clearing the runner also returns the old one. This has to happen before install puts the
        // window's runner in its place, or there would be nothing to restore.
        previousOptionRunner = PMidiOptionDialog::setRunner(nullptr);
        PMidiOptionWindow::install();
        // Stands in for the modal loop: instead of waiting for input it lets the test act on the
        // open window and then presses the closing key, so dialog.run() returns without a user.
        previousDialogRunner = UModalDialog::setRunner(
            [this](UModalDialog& shown)
            {
                auto* window = dynamic_cast<PMidiOptionWindow*>(&shown);
                EXPECT_NE(window, nullptr) << "the option dialog runs in the program's window";
                // EXPECT does not stop the function, so the null case has to leave here.
                if (!window) return 0;
                ++runs;
                if (play) play(*window);
                // Sent even if `play` has already closed the dialog. A test that wants to prove
                // its own key closed it must therefore check that inside `play`.
                shown.onKeyDown(UKeyCode(0, confirm ? UKeyCode::kReturn : UKeyCode::kEscape, 0));
                return 0;
            });
    }
    // Undone in reverse order. The modal runner captures this fixture and the display is one of
    // its members, so neither may stay registered once the fixture is destroyed.
    void TearDown() override
    {
        UModalDialog::setRunner(std::move(previousDialogRunner));
        PMidiOptionDialog::setRunner(std::move(previousOptionRunner));
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    UModalDialog::Runner previousDialogRunner;
    PMidiOptionDialog::Runner previousOptionRunner;
    // May capture the test's locals by reference, because it is called while dialog.run() is still
    // on the stack.
    std::function<void(PMidiOptionWindow&)> play;
    // Chooses the closing key: Return when true, Escape when false.
    bool confirm = true;
    // Lets a test prove that the window really ran; otherwise checks inside `play` could be
    // skipped without notice.
    int32 runs = 0;
};

TEST_F(MidiOptionWindowTest, TransposeShowsItsControlsAndOkAppliesWhatTheUserEdited)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(PMidiOptionGroups::kTranspose);
    ASSERT_NE(group, nullptr);
    // The group is shared by the whole process, so the starting values are set before the dialog
    // is made; values left by another test would otherwise leak in.
    group->setInt("Amount", 0);
    group->setInt("Use Range", 0);
    PTransposeSettings settings;
    PTransposeSetupDialog dialog(settings);
    play = [&](PMidiOptionWindow& window)
    {
        EXPECT_EQ(utf8Of(window.getTitle()), "Transpose");
        EXPECT_EQ(window.getWidth(), 290);
        const std::vector<std::string> labels = {"Semitones",     "(none)",        "Current Key",
                                                 "Current Scale", "(none)",        "New Scale",
                                                 "(none)",        "Upper Barrier", "Lower Barrier"};
        // Inside the lambda an ASSERT leaves only the lambda. The window is then still closed with
        // the key and the checks after run() still take place.
        ASSERT_EQ(window.countControls(), static_cast<int32>(labels.size()));
        for (int32 i = 0; i < window.countControls(); ++i)
            EXPECT_EQ(optionWindowLabel(window, i), labels[static_cast<size_t>(i)]) << i;
        // Each value must have its own control somewhere in the window, wherever the layout puts
        // it.
        for (UValue* value : {dialog.getAmount(), dialog.getUseScaleCorrection(), dialog.getKeyContext(),
                              dialog.getOldScale(), dialog.getKeyNote(), dialog.getScaleNumber(),
                              dialog.getUseRange(), dialog.getTopNote(), dialog.getBottomNote()})
            EXPECT_NE(optionWindowControlOf(window, value), nullptr);
        EXPECT_NE(window.findControlByTag(UModalDialog::kOkTag), nullptr);

        // The range switch is the user's click: the barriers follow the rule.
        EXPECT_FALSE(dialog.getTopNote()->isEnabled());
        // editValue applies the dialog's rules at once, so the barriers can be checked on the very
        // next line.
        dialog.getUseRange()->editValue(1);
        EXPECT_TRUE(dialog.getTopNote()->isEnabled());
        EXPECT_TRUE(dialog.getBottomNote()->isEnabled());
        // The lower barrier pushed above the upper one takes it along.
        dialog.getTopNote()->editValue(60);
        dialog.getBottomNote()->editValue(72);
        EXPECT_EQ(dialog.getTopNote()->getValue(), 72);
        dialog.getAmount()->editValue(5);
    };
    dialog.run();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialog.isConfirmed());
    // OK writes to two places, the caller's settings record and the stored defaults, and both are
    // checked. The upper barrier arrives as 72 and not the 60 first entered.
    EXPECT_EQ(settings.amount, 5);
    EXPECT_TRUE(settings.useRange);
    EXPECT_EQ(settings.topNote, 72);
    EXPECT_EQ(settings.bottomNote, 72);
    EXPECT_EQ(group->getInt("Amount"), 5);
    EXPECT_EQ(group->getInt("Use Range"), 1);
    // The window let go of the values.
    EXPECT_EQ(dialog.getAmount()->getController(), nullptr);
}

// The program's value boxes step when clicked (its drag mode) and take no
// focus by themselves: the first box the user can edit has the keyboard when
// the window opens, a typed number replaces its value, and one Return takes
// the number and confirms.
TEST_F(MidiOptionWindowTest, ATypedAmountIsTakenAndOneReturnConfirmsIt)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(PMidiOptionGroups::kTranspose);
    ASSERT_NE(group, nullptr);
    group->setInt("Amount", 3);
    PTransposeSettings settings;
    PTransposeSetupDialog dialog(settings);
    // The mouse mode is shared by all value boxes. It is remembered here and put back after the
    // run, so later tests find it unchanged.
    const int32 mode = UValueBox::getMouseMode();
    UValueBox::setMouseMode(2);
    play = [&](PMidiOptionWindow& window)
    {
        auto* box = dynamic_cast<UValueBox*>(optionWindowControlOf(window, dialog.getAmount()));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(UController::instance().getFocusView(), box);
        EXPECT_TRUE(box->isEditing());
        // The digits go in one at a time, each with two deliverKey calls that differ in the flag.
        // The result must be 12: appending to the old value would give 312.
        for (char16 digit : {u'1', u'2'})
        {
            const UKeyCode key(digit, static_cast<uint8>(UKeyCode::kLetterOffset + digit), 0);
            window.deliverKey(key, true);
            window.deliverKey(key, false);
        }
        // The digits alone must not close the dialog, so the closing seen two lines further on is
        // the work of Return.
        EXPECT_FALSE(dialog.isClosed());
        // Delivered through the window as a user's key would be, and before the fixture sends its
        // own Return.
        window.deliverKey(UKeyCode(0, UKeyCode::kReturn, 0), true);
        EXPECT_TRUE(dialog.isClosed()) << "Return took the number and confirmed";
    };
    dialog.run();
    UValueBox::setMouseMode(mode);
    EXPECT_TRUE(dialog.isConfirmed());
    EXPECT_EQ(settings.amount, 12) << "the typed number replaced the 3";
    EXPECT_EQ(group->getInt("Amount"), 12);
}

TEST_F(MidiOptionWindowTest, EscapeCancelsAndStoresNothing)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(PMidiOptionGroups::kTranspose);
    ASSERT_NE(group, nullptr);
    group->setInt("Amount", 3);
    PTransposeSettings settings;
    PTransposeSetupDialog dialog(settings);
    confirm = false;
    play = [&](PMidiOptionWindow&) { dialog.getAmount()->editValue(9); };
    dialog.run();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dialog.isConfirmed());
    // The record keeps the 0 it was made with, although the dialog started from the stored 3 and
    // was edited to 9. Three different numbers show which one ended up where.
    EXPECT_EQ(settings.amount, 0) << "the record is written on OK only";
    EXPECT_EQ(group->getInt("Amount"), 3);
}

TEST_F(MidiOptionWindowTest, TheVelocityBoxesTakeTheLabelsOfTheChosenType)
{
    PVelocitySetupDialog dialog;
    play = [&](PMidiOptionWindow& window)
    {
        // The labels are read straight after the edit, with no redraw or new window between. Row 2
        // keeps its label but with empty text, so "" is expected and not "(none)".
        dialog.getType()->editValue(PVelocitySetupDialog::kAddSubtract);
        EXPECT_EQ(optionWindowLabel(window, 1), "Amount");
        EXPECT_EQ(optionWindowLabel(window, 2), "");
        dialog.getType()->editValue(PVelocitySetupDialog::kLimit);
        EXPECT_EQ(optionWindowLabel(window, 0), "Type");
        EXPECT_EQ(optionWindowLabel(window, 1), "Upper");
        EXPECT_EQ(optionWindowLabel(window, 2), "Lower");
        EXPECT_TRUE(dialog.getValue2()->isEnabled());
        // The upper value is set first, so that 100 for the lower one really crosses it: 90 has to
        // rise to 100.
        dialog.getValue1()->editValue(90);
        dialog.getValue2()->editValue(100);
        EXPECT_EQ(dialog.getValue1()->getValue(), 100) << "the upper bound follows the lower one up";
    };
    dialog.run();
    EXPECT_TRUE(dialog.isConfirmed());
}

TEST_F(MidiOptionWindowTest, DissolveOffersOnlyTheSeparationThatApplies)
{
    for (const bool channels : {false, true})
    {
        SCOPED_TRACE(channels ? "channels and pitches" : "pitches only");
        // Passed by address, so the dialog can write the user's choice back. It starts as true and
        // is edited to 0, which makes the write after OK visible.
        bool optimized = true;
        PMidiDissolveOptionsDialog dialog(channels, true, &optimized);
        play = [&](PMidiOptionWindow& window)
        {
            std::vector<UControl*> controls;
            optionWindowControls(&window, controls);
            // Collected in the order of the window's tree: the channel choice comes first and the
            // pitch choice second. Only the first depends on `channels`; the second is enabled in
            // both runs.
            std::vector<bool> radioEnabled;
            for (UControl* control : controls)
                if (control->isA("URadioButton")) radioEnabled.push_back(control->getValue()->isEnabled());
            // The outer parentheses are needed because the macro would otherwise split its
            // arguments at the comma inside the braces.
            EXPECT_EQ(radioEnabled, (std::vector<bool>{channels, true}));
            dialog.getOptimizedDisplay()->editValue(0);
        };
        dialog.run();
        EXPECT_FALSE(dialog.isCancelled());
        // No radio button was touched, so this is the choice the dialog starts with: channels
        // where they are offered, otherwise pitches.
        EXPECT_EQ(dialog.getChoice()->getValue(), channels ? PMidiDissolveOptionsDialog::kSeparateChannels
                                                           : PMidiDissolveOptionsDialog::kSeparatePitches);
        EXPECT_FALSE(optimized);
    }
}

// Below the minimum length, a bar shows it as a part of a bar; its span
// holds the stored length, which OK writes back unchanged.
TEST_F(MidiOptionWindowTest, DeleteNotesShowsTheMinimumLengthOnABarThatHoldsIt)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(PMidiOptionGroups::kRemoveNotes);
    ASSERT_NE(group, nullptr);
    // A stored length, with the span and the largest value the bar must then show.
    struct Case
    {
        int32 ticks, mode, maximum;
    };
    // One bar is 1920 ticks here, so the spans reach 1920, 3840 and 7680. A length of 120 fits in
    // one bar, 3000 is beyond 1920 and needs two, and 7680 lies exactly on the end of four bars
    // and must not be cut.
    for (const Case& c : {Case{120, PBarRange::kBar, 1920}, Case{3000, PBarRange::kTwoBars, 3840},
                          Case{7680, PBarRange::kFourBars, 7680}})
    {
        SCOPED_TRACE(c.ticks);
        // Stored before the dialog is made, since the dialog takes its starting length from here.
        group->setInt("Minimum Ticks", c.ticks);
        group->setInt("Use Ticks", 1);
        PRemoveNotesSetupDialog dialog;
        play = [&](PMidiOptionWindow& window)
        {
            std::vector<UControl*> controls;
            optionWindowControls(&window, controls);
            // Found by class, because the bar works on the same value as the dialog and a search
            // by value could stop at another control that shows it.
            PBarRange* bar = nullptr;
            for (UControl* control : controls)
                if (control->isA("PBarRange")) bar = static_cast<PBarRange*>(control);
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->getValue(), dialog.getMinimumTicks());
            EXPECT_EQ(bar->getMode(), c.mode);
            EXPECT_EQ(dialog.getMinimumTicks()->getMax(), c.maximum);
            EXPECT_EQ(dialog.getMinimumTicks()->getValue(), c.ticks);
            ASSERT_NE(bar->getModeValue(), nullptr) << "with the menu of spans";
            EXPECT_EQ(bar->getFrameRect().getWidth() - 4, bar->getWidth()) << "framed";
        };
        dialog.run();
        EXPECT_TRUE(dialog.isConfirmed());
        // Nothing was edited, so choosing a span and pressing OK must leave the stored length
        // exactly as it was.
        EXPECT_EQ(group->getInt("Minimum Ticks"), c.ticks);
    }
}

} // namespace
