// The progress hooks that show a dialog: one dialog for nested brackets, the
// cancel state taken when it closes, a hook without a dialog, the busy bar,
// and a step hook reporting into its parent's dialog.

#include "../windows/windowtesting.h"

#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace WindowTesting;

namespace
{

// The time the controller sees while these tests run. Tests add 1000 for a second and do not set
// it back, so across tests it only moves forward.
int64 gDialogHookNow = 5'000'000;
int64 dialogHookClock()
{
    return gDialogHookNow;
}

// One entry for each GUI pass a dialog asks for, true for a full one. Recording takes the place of
// the pass itself.
std::vector<bool> gDialogHookPasses;
void recordDialogHookPass(bool full)
{
    gDialogHookPasses.push_back(full);
}

// Reads the info line through the dialog's controller, by tag, so it does not depend on where or
// how the text is drawn.
std::string dialogHookInfo(UProgressDialog* dialog)
{
    Veltraxon::String text;
    dialog->getDialogController()->toStringOf(UProcessDialogController::kInfoTag, text);
    return utf8Of(text);
}

// What the user's click on Abort does to the dialog.
void dialogHookAbort(UProgressDialog* dialog)
{
    // The flush delivers the deferred notices before this returns; the tests look at the cancel
    // flag right afterwards.
    dialog->getDialogController()->findValueByTag(UProcessDialogController::kAbortTag)->changed(1);
    FDependencies::instance()->flushDeferred(nullptr);
}

// Puts a clock and a GUI pass under the tests' control in place of the installed ones, and puts
// those back afterwards. The record of passes is emptied for each test.
class DialogHookTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        savedClock = UController::setClock(dialogHookClock);
        savedPass = UProgressDialog::setGuiPass(recordDialogHookPass);
        gDialogHookPasses.clear();
    }
    void TearDown() override
    {
        // Undone before the base class tears down its part, the reverse of the order in SetUp().
        UProgressDialog::setGuiPass(savedPass);
        UController::setClock(savedClock);
        UScheme::setCurrent(nullptr);
        WindowFixture::TearDown();
    }

    // The window that currently holds exclusive input; null here means that no dialog is shown.
    static CmObject* exclusive() { return UController::instance().getExclusiveWindow(); }

    UController::Clock savedClock = nullptr;
    UProgressDialog::GuiPass savedPass = nullptr;
};

} // namespace

TEST_F(DialogHookTest, NestedBracketsKeepOneDialogAndTheLastEndTakesItsCancelState)
{
    // Declared before the hook, so the flag outlives the hook that points to it.
    bool cancel = false;
    UDialogHook hook(u"Copying file...");
    hook.setCancelFlag(&cancel);
    EXPECT_EQ(hook.getDialog(), nullptr) << "no dialog before the first begin";

    hook.begin();
    UProgressDialog* dialog = hook.getDialog();
    ASSERT_NE(dialog, nullptr);
    // Our own reference keeps the object readable after the hook has closed it, for the
    // isDisposed() and reference count checks further down.
    dialog->retain();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(exclusive(), dialog);
    EXPECT_EQ(utf8Of(dialog->getTitle()), "Copying file...");
    EXPECT_NE(dialog->getAbortControl(), nullptr) << "the flag given before the dialog reaches it";

    // The hook counts its brackets: this second begin() needs an end() of its own, and only the
    // end() matching the first closes the dialog.
    hook.begin();
    EXPECT_EQ(hook.getDialog(), dialog) << "an inner begin opens no second dialog";
    hook.setMaximum(10);
    hook.setProgress(4);
    // advance() adds to the current value: 4 + 3 = 7.
    hook.advance(3);
    EXPECT_EQ(dialog->getProgress(), 7) << "the hook's progress is the dialog's";
    hook.setText(u"kick.wav");
    EXPECT_EQ(dialogHookInfo(dialog), "kick.wav");
    hook.end();
    EXPECT_EQ(hook.getDialog(), dialog) << "the inner end leaves it open";
    EXPECT_FALSE(dialog->isDisposed());

    dialogHookAbort(dialog);
    EXPECT_TRUE(cancel);
    // isCanceled() answers while the dialog is open, whereas wasCancelled() keeps the outcome for
    // after it has gone, so the two differ until the last end().
    EXPECT_TRUE(hook.isCanceled());
    EXPECT_FALSE(hook.wasCancelled()) << "taken only when the dialog closes";
    hook.end();
    EXPECT_EQ(hook.getDialog(), nullptr);
    EXPECT_TRUE(hook.wasCancelled());
    EXPECT_TRUE(dialog->isDisposed());
    EXPECT_EQ(exclusive(), nullptr);
    EXPECT_EQ(dialog->getRefCount(), 1) << "only the test's reference is left";
    dialog->release();
    // The old object still exists, held by the test until just now, but the hook has let go of it:
    // a later setProgress() has no target and the progress reads 0.
    hook.setProgress(9);
    EXPECT_EQ(hook.getProgress(), 0) << "the closed dialog's value is no longer the hook's";

    // A second run opens a dialog of its own, and its state replaces the first.
    hook.begin();
    ASSERT_NE(hook.getDialog(), nullptr);
    // The flag is still true from the first run's abort. If opening did not clear it, the second
    // run would seem cancelled from the start.
    EXPECT_FALSE(cancel) << "the new dialog starts the flag afresh";
    hook.end();
    EXPECT_FALSE(hook.wasCancelled());
}

TEST_F(DialogHookTest, AHookWithoutADialogIgnoresTextAndProgress)
{
    UDialogHook hook(u"Deleting Files...");
    // Each call comes before any begin(), so none may open a dialog or fail for lack of one.
    // Progress and text are dropped; the busy state alone is kept.
    hook.setMaximum(100);
    hook.setProgress(40);
    hook.advance(5);
    hook.setText(u"take.wav");
    hook.update();
    hook.setIndeterminate(true);
    EXPECT_EQ(hook.getDialog(), nullptr);
    EXPECT_EQ(exclusive(), nullptr) << "nothing is shown";
    EXPECT_EQ(hook.getProgress(), 0);
    EXPECT_TRUE(gDialogHookPasses.empty()) << "no GUI pass without a dialog";
    EXPECT_TRUE(hook.isIndeterminate()) << "the state is kept in the hook";

    // Opened later, the dialog shows the busy bar the hook was told of.
    hook.begin();
    ASSERT_NE(hook.getDialog(), nullptr);
    ASSERT_NE(hook.getDialog()->getProgressBar(), nullptr);
    // Taken from the state set before the dialog existed.
    EXPECT_NE(hook.getDialog()->getProgressBar()->getStyle() & UNativeProgressBar::kIndeterminate, 0);
    EXPECT_EQ(dialogHookInfo(hook.getDialog()), "") << "the text told before is not replayed";
    hook.end();
}

TEST_F(DialogHookTest, TheOpeningConstructorShowsItsTextAndTheDestructorClosesIt)
{
    UProgressDialog* dialog = nullptr;
    {
        // This constructor opens the dialog itself, without a begin(). No end() follows either, so
        // the close at the end of the block is the destructor's work.
        UDialogHook hook(u"Deleting Files...", u"Deleting Files...", 0);
        dialog = hook.getDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->retain();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialogHookInfo(dialog), "Deleting Files...");
        // 101 steps of 1 must land exactly on the maximum, with no step lost.
        hook.setMaximum(101);
        for (int32 i = 0; i < 101; ++i)
            hook.advance(1);
        EXPECT_EQ(dialog->getProgress(), 101);
    }
    EXPECT_TRUE(dialog->isDisposed()) << "a dialog still shown goes with its hook";
    EXPECT_EQ(exclusive(), nullptr);
    dialog->release();

    // Without a text the info line stays empty; one bracket closes it.
    UDialogHook plain(u"Converting file...", nullptr, 0);
    ASSERT_NE(plain.getDialog(), nullptr);
    EXPECT_EQ(dialogHookInfo(plain.getDialog()), "");
    // The opening in the constructor does not count as a bracket: one begin() and one end() are
    // enough to close the dialog.
    plain.begin();
    plain.end();
    EXPECT_EQ(plain.getDialog(), nullptr);
}

TEST_F(DialogHookTest, SetIndeterminateSwitchesOnlyTheBusyBitOfTheBar)
{
    struct Case
    {
        const char* name;
        int32 dialogFlags;
    };
    // The built-in bar carries the dialog's flags and 0x1.
    const Case cases[] = {{"plain", 0}, {"with a time line", UProgressDialog::kTimeLine},
                          {"made busy", UProgressDialog::kIndeterminate}};
    for (const Case& c : cases)
    {
        // Names the case in a failure message, since all three share the same checks.
        SCOPED_TRACE(c.name);
        UDialogHook hook(u"Progress", c.dialogFlags);
        hook.begin();
        UNativeProgressBar* bar = hook.getDialog() ? hook.getDialog()->getProgressBar() : nullptr;
        ASSERT_NE(bar, nullptr);
        // The bits that must survive both switches. The busy bit is masked out because the third
        // case starts with it: after setIndeterminate(false) it has to be gone even though the
        // dialog was opened with it.
        const int32 others = (c.dialogFlags | 0x1) & ~UNativeProgressBar::kIndeterminate;
        hook.setIndeterminate(true);
        EXPECT_EQ(bar->getStyle(), others | UNativeProgressBar::kIndeterminate);
        EXPECT_TRUE(hook.isIndeterminate());
        hook.setIndeterminate(false);
        EXPECT_EQ(bar->getStyle(), others);
        EXPECT_FALSE(hook.isIndeterminate());
        hook.end();
    }
}

TEST_F(DialogHookTest, UpdateLetsTheShownDialogRedraw)
{
    UDialogHook hook(u"Copying file...");
    hook.begin();
    // Opening the dialog may already have recorded passes; emptied here, the list shows only what
    // update() causes.
    gDialogHookPasses.clear();
    gDialogHookNow += 1000;
    hook.update();
    EXPECT_EQ(gDialogHookPasses, std::vector<bool>{true}) << "a full pass after a second";
    hook.end();
    gDialogHookPasses.clear();
    // Enough time passes for another full pass, so an empty list is due to the closed dialog and
    // not to the clock.
    gDialogHookNow += 1000;
    hook.update();
    EXPECT_TRUE(gDialogHookPasses.empty()) << "closed, the hook lets nothing run";
}

TEST_F(DialogHookTest, ACancelFlagGivenWhileShownGetsTheAbortButton)
{
    UDialogHook hook(u"Copying file...");
    hook.begin();
    UProgressDialog* dialog = hook.getDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getAbortControl(), nullptr) << "no flag, no abort";
    bool cancel = false;
    // The button must appear in a dialog that is already open, and the flag must be connected to
    // it, which the abort below proves.
    hook.setCancelFlag(&cancel);
    EXPECT_EQ(hook.getCancelFlag(), &cancel);
    ASSERT_NE(dialog->getAbortControl(), nullptr);
    dialogHookAbort(dialog);
    EXPECT_TRUE(cancel);
    hook.end();
    EXPECT_TRUE(hook.wasCancelled());
}

TEST_F(DialogHookTest, AStepReportsIntoItsParentsDialogAndSeesTheAbort)
{
    bool cancel = false;
    UDialogHook parent(u"Converting file...");
    parent.setCancelFlag(&cancel);
    parent.begin();
    UProgressDialog* dialog = parent.getDialog();
    ASSERT_NE(dialog, nullptr);
    {
        // The step borrows both the parent's dialog and its cancel flag, and so must not outlive
        // the parent.
        UStepProgressHook step(parent);
        EXPECT_EQ(step.getCancelFlag(), &cancel);
        step.setMaximum(8);
        step.setProgress(3);
        EXPECT_EQ(dialog->getProgress(), 3);
        step.setText(u"take.aif");
        EXPECT_EQ(dialogHookInfo(dialog), "take.aif");
        dialogHookAbort(dialog);
        cancel = false; // the step's own copy is what is tested
        // A second later a GUI pass is due, so this one update() has to show both effects: the
        // dialog's passes run, and the cancel state is written to the flag again.
        gDialogHookNow += 1000;
        step.update();
        EXPECT_TRUE(cancel) << "the dialog's cancel state reaches the flag";
        EXPECT_TRUE(step.isCanceled());
        EXPECT_FALSE(gDialogHookPasses.empty()) << "the dialog handled its events";
    }
    // Checked after the step's destructor has run; the parent's bracket is still open.
    EXPECT_EQ(parent.getDialog(), dialog) << "the step never closes the parent's dialog";
    parent.end();
    EXPECT_EQ(parent.getDialog(), nullptr);

    // A parent showing nothing gives its step nothing to show.
    UStepProgressHook idle(parent);
    idle.setProgress(5);
    idle.setText(u"none");
    idle.update();
    EXPECT_EQ(idle.getProgress(), 0);
    EXPECT_EQ(exclusive(), nullptr);
}

TEST_F(DialogHookTest, AdvanceStopsAtTheEndOfTheRange)
{
    UDialogHook hook(u"Progress");
    hook.begin();
    hook.setMaximum(std::numeric_limits<int32>::max());
    // One below the maximum, so adding the largest int32 would give 4294967293, far beyond what an
    // int32 holds. The sum has to stop at 2147483647 instead of wrapping to a negative value.
    hook.setProgress(std::numeric_limits<int32>::max() - 1);
    hook.advance(std::numeric_limits<int32>::max());
    EXPECT_EQ(hook.getProgress(), std::numeric_limits<int32>::max());
    hook.end();
}
