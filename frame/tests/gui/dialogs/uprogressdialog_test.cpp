// The progress dialog: its values, the built-in and template layouts, the
// keys and the abort value that cancel, the refused close box, the GUI pump's
// pacing and the remaining-time estimate on an injected clock; the
// multi-step dialog and the plug-in progress interface.

#include "../windows/windowtesting.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/uplugprogress.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextview.h"
#include "gui/windows/udesktop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// Milliseconds read by everything that asks the injected clock. Time stands still until a test
// writes here, so elapsed times are exact and no test sleeps. SetUp does not reset it, so a test
// that depends on time sets its own start value first.
int64 gProgressNow = 1'000'000;
// A plain function with no state of its own, because SetUp hands its address to
// UController::setClock.
int64 progressTestClock()
{
    return gProgressNow;
}

// One entry per GUI pass since the last clear, true for a full pass and false for a light one.
// Pacing tests clear it just before the action they measure, since building or showing a dialog
// can add entries too.
std::vector<bool> gProgressPasses;
// Takes the place of the real GUI pass and only notes its kind. No input or deferred notices are
// handled here, which is why tests that need notices delivered call flushDeferred themselves.
void recordProgressPass(bool full)
{
    gProgressPasses.push_back(full);
}

// A comparable copy of a URect, so that a whole frame is checked in one expectation and a mismatch
// prints all four edges through the operator below.
struct ProgressRect
{
    int32 left, top, right, bottom;
    bool operator==(const ProgressRect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ProgressRect& r)
{
    return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
ProgressRect progressRectOf(const URect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// The direct sub-view bound to the value of `tag`, of the class asked.
UView* progressViewOf(UProgressDialog* dialog, int32 tag, const char* className)
{
    // Views are matched by the identity of the value they show, not by position or title, so a
    // layout may reorder its views freely. The class name is needed as well, since one value could
    // be shown by views of different classes.
    UValue* value = dialog->getDialogController()->findValueByTag(tag);
    for (UView* child : dialog->subViews())
    {
        // The callers cast the result statically to the class they asked for, so this test has to
        // come before any match is returned.
        if (!child->isA(className)) continue;
        // Text views and controls are each asked through their own type for the value. A text view
        // whose value differs still falls through to the control check, which compares the same
        // pointer and so cannot give a false match.
        if (auto* text = dynamic_cast<UTextView*>(child); text && text->getValue() == value) return child;
        if (auto* control = dynamic_cast<UControl*>(child); control && control->getValue() == value) return child;
    }
    return nullptr;
}

// Reads the text from the controller, not from a view, so it also works where the layout has no
// view for the tag, such as the time value without style 0x10.
std::string progressTextOf(UProgressDialog* dialog, int32 tag)
{
    Veltraxon::String text;
    dialog->getDialogController()->toStringOf(tag, text);
    return utf8Of(text);
}

// The application wizard's description replaced for the scope's life.
class ProgressSkinScope
{
public:
    explicit ProgressSkinScope(const std::string& templates)
    {
        saved = UIWizard::instance()->peekDescription();
        // The scope needs its own reference while another description is installed; without it the
        // old one might not survive until the destructor puts it back.
        if (saved) saved->retain();
        UIWizard::instance()->setDescription(nullptr);
        // The templates are wrapped here, so a test passes only its template elements. They must
        // be in place before a dialog is constructed, because the layout is chosen while it is
        // being built.
        UIWizard::instance()->parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
    }
    ~ProgressSkinScope()
    {
        // Put back first and released second, so the scope's reference still covers the
        // description during the hand-over. When there was none before, null is restored and
        // nothing is released.
        UIWizard::instance()->setDescription(saved);
        if (saved) saved->release();
    }
    // A copy would restore the same description and release its single reference twice.
    ProgressSkinScope(const ProgressSkinScope&) = delete;
    ProgressSkinScope& operator=(const ProgressSkinScope&) = delete;

private:
    UIDescription* saved = nullptr;
};

// Runs each test on the test clock and the recording pass, and keeps the previous hooks so that
// other fixtures in the same program are not affected. Dialogs are not tracked here: each test
// closes those it opens.
class ProgressDialogTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The schemes have to exist before the metrics below are read from the modal dialog's
        // scheme.
        UScheme::createDefaultSchemes();
        savedClock = UController::setClock(progressTestClock);
        savedPass = UProgressDialog::setGuiPass(recordProgressPass);
        gProgressPasses.clear();
        // Expected frames are computed from the scheme's own metrics, so the layout test does not
        // depend on the scheme's particular margin or button height.
        margin = UModalDialog::getScheme()->getMetric(UScheme::kMargin);
        buttonHeight = UModalDialog::getScheme()->getMetric(UScheme::kButtonHeight);
    }
    void TearDown() override
    {
        UProgressDialog::setGuiPass(savedPass);
        UController::setClock(savedClock);
        // Mouse buttons live in the shared controller and force full passes, so a button left down
        // by a failed test would change the pacing of the next one.
        UController::instance().setMouseButtons(0);
        UScheme::setCurrent(nullptr);
        WindowFixture::TearDown();
    }

    UController::Clock savedClock = nullptr;
    UProgressDialog::GuiPass savedPass = nullptr;
    int32 margin = 0;
    int32 buttonHeight = 0;
};

} // namespace

// Plug-ins, templates and the other tests find the values by these names and tags, so both are
// fixed here along with the order of creation. The value for abort and the two for steps exist
// even in a plain dialog that shows no view for them.
TEST_F(ProgressDialogTest, TheValuesCarryTheirTagsAndTheTitleDefaultsToProgress)
{
    auto* dialog = new UProgressDialog;
    UProcessDialogController* controller = dialog->getDialogController();
    struct Row
    {
        const char* name;
        int32 tag;
        const char* className;
    };
    const Row rows[] = {{"title", 200, "UStringValue"},      {"info", 201, "UStringValue"},
                        {"time", 202, "UStringValue"},       {"abort", 206, "UValue"},
                        {"progress", 203, "UProgressIntValue"}, {"step", 205, "UStringValue"},
                        {"stepprogress", 204, "UProgressIntValue"}};
    // An assertion that stops the test, because the loop below reads names by index and a shorter
    // list would make the later rows meaningless.
    ASSERT_EQ(controller->countValues(), 7);
    for (int32 i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(controller->getNameAt(i), rows[i].name) << "in the order the dialog makes them";
        UValue* value = controller->findValue(rows[i].name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getTag(), rows[i].tag);
        EXPECT_TRUE(value->isA(rows[i].className));
    }
    EXPECT_EQ(utf8Of(dialog->getTitle()), "Progress");
    EXPECT_EQ(progressTextOf(dialog, 200), "Progress") << "the title value follows the window";
    EXPECT_EQ(UProgressDialog::getTemplateStyle(), -2) << "no template";
    dialog->close();

    // Starts true so that the reset by the constructor can be seen; a flag that was already false
    // would prove nothing.
    bool flag = true;
    dialog = new UProgressDialog(u"Copying", &flag, 0);
    EXPECT_FALSE(flag) << "the caller's flag starts false";
    EXPECT_EQ(progressTextOf(dialog, 200), "Copying");
    dialog->close();
}

// Checks the layouts used when no template exists. Both kinds share the same upper rows, and the
// multi-step one is 70 units taller to hold a second text and bar. Optional views are tested in
// both directions: present when asked for and absent otherwise.
TEST_F(ProgressDialogTest, TheBuiltInLayoutsPlaceTheirViews)
{
    struct Case
    {
        const char* name;
        bool multiStep;
        int32 flags;
        bool withFlag;
    };
    const Case cases[] = {{"plain", false, 0, false},
                          {"time line and abort", false, 0x10, true},
                          {"busy", false, 0x4, false},
                          {"multi-step", true, 0, false},
                          {"multi-step with time and abort", true, 0x10, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool flag = false;
        // The presence of the pointer is what brings the abort button, not the value of the flag,
        // which is false in either case.
        bool* given = c.withFlag ? &flag : nullptr;
        UProgressDialog* dialog = c.multiStep ? new UMultiStepProgressDialog(nullptr, given, c.flags)
                                              : new UProgressDialog(nullptr, given, c.flags);
        const int32 width = 400;
        const int32 height = c.multiStep ? 210 : 140;
        EXPECT_EQ(dialog->getWidth(), width);
        EXPECT_EQ(dialog->getHeight(), height);
        const int32 m = margin;
        // Right edge of the content: the views span from one margin to the other, so both sides
        // move together when the scheme's margin changes.
        const int32 r = width - m;

        auto* info = static_cast<UTextView*>(progressViewOf(dialog, 201, "UTextView"));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(progressRectOf(info->getFrameRect()), (ProgressRect{m, 30, r, 50}));
        EXPECT_EQ(info->getStyle(), 0x2001);

        auto* bar = static_cast<UNativeProgressBar*>(progressViewOf(dialog, 203, "UProgressBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(dialog->getProgressBar(), bar);
        EXPECT_EQ(progressRectOf(bar->getFrameRect()), (ProgressRect{m, 50, r, 75}));
        EXPECT_EQ(bar->getStyle(), c.flags | 0x1) << "the dialog's flags with 0x1";
        EXPECT_EQ(bar->getValue()->getMax(), 100);

        auto* time = static_cast<UTextView*>(progressViewOf(dialog, 202, "UTextView"));
        EXPECT_EQ(time != nullptr, (c.flags & 0x10) != 0) << "the time line only with 0x10";
        if (time)
        {
            EXPECT_EQ(progressRectOf(time->getFrameRect()), (ProgressRect{m, 85, r, 105}));
            EXPECT_EQ(time->getStyle(), 1);
        }

        // Asked for as a UControl, the base class, so the check does not depend on which button
        // class the layout uses.
        UView* abort = progressViewOf(dialog, 206, "UControl");
        EXPECT_EQ(abort != nullptr, c.withFlag) << "the abort button only with a flag";
        EXPECT_EQ(dialog->getAbortControl(), abort);
        if (abort)
        {
            // Anchored to the lower right corner: 100 wide, one scheme button high and one margin
            // away from both edges. As it is computed from the height, the same expression fits
            // the 140 and the 210 high dialog.
            EXPECT_EQ(progressRectOf(abort->getFrameRect()),
                      (ProgressRect{r - 100, height - m - buttonHeight, r, height - m}));
            EXPECT_EQ(utf8Of(abort->getTitle()), "Abort");
        }

        auto* step = static_cast<UTextView*>(progressViewOf(dialog, 205, "UTextView"));
        auto* stepBar = static_cast<UNativeProgressBar*>(progressViewOf(dialog, 204, "UProgressBar"));
        EXPECT_EQ(step != nullptr, c.multiStep);
        EXPECT_EQ(stepBar != nullptr, c.multiStep);
        if (c.multiStep)
        {
            ASSERT_NE(step, nullptr);
            ASSERT_NE(stepBar, nullptr);
            EXPECT_EQ(progressRectOf(step->getFrameRect()), (ProgressRect{m, 110, r, 130}));
            EXPECT_EQ(progressRectOf(stepBar->getFrameRect()), (ProgressRect{m, 130, r, 155}));
            // The cast is valid only inside this branch, where the case has built the multi-step
            // class.
            EXPECT_EQ(static_cast<UMultiStepProgressDialog*>(dialog)->getStepProgressBar(), stepBar);
            EXPECT_EQ(stepBar->getStyle(), c.flags | 0x1);
            EXPECT_EQ(stepBar->getValue()->getMax(), 100);
        }
        dialog->close();
    }
}

// Cancelling and consuming are separate: every key is reported as handled, while only Escape and
// Ctrl+. with a flag present cancel. Cancelling merely raises the flag; the operation that owns
// the dialog notices it and closes the dialog itself.
TEST_F(ProgressDialogTest, KeysCancelOnlyWithAFlagAndAreAlwaysConsumed)
{
    struct Case
    {
        const char* name;
        UKeyCode key;
        bool withFlag;
        bool cancels;
    };
    // Escape is recognised by its virtual key or by its character 0x1B alone. The period needs the
    // command modifier and no other, so adding the option key to it makes the chord a different
    // one that does not cancel.
    const Case cases[] = {
        {"Escape without a flag", UKeyCode(0x1B, UKeyCode::kEscape, 0), false, false},
        {"Ctrl+. without a flag", UKeyCode(u'.', 0, UKeyCode::kCommand), false, false},
        {"Escape", UKeyCode(0x1B, UKeyCode::kEscape, 0), true, true},
        {"Escape by its character", UKeyCode(0x1B, 0, 0), true, true},
        {"Ctrl+.", UKeyCode(u'.', 0, UKeyCode::kCommand), true, true},
        {"Alt+Ctrl+.", UKeyCode(u'.', 0, static_cast<uint8>(UKeyCode::kCommand | UKeyCode::kOption)), true, false},
        {"a plain period", UKeyCode(u'.', 0, 0), true, false},
        {"a letter", UKeyCode(u'a', 0, 0), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool flag = false;
        auto* dialog = new UProgressDialog(nullptr, c.withFlag ? &flag : nullptr, 0);
        dialog->show();
        EXPECT_TRUE(dialog->onKeyDown(c.key)) << "no key goes past the dialog";
        EXPECT_EQ(flag, c.cancels);
        EXPECT_EQ(dialog->isCanceled(), c.cancels);
        EXPECT_FALSE(dialog->isDisposed()) << "keys never close it";
        dialog->close();
    }
}

// The abort value can be changed by a button, a template control or code, so the dialog listens to
// its change notice and not to a click. Closing by the user is refused since the operation is
// still running; only the code that owns the dialog ends it with close.
TEST_F(ProgressDialogTest, AnyChangeOfTheAbortValueCancelsAndTheCloseBoxIsRefused)
{
    bool flag = false;
    auto* dialog = new UProgressDialog(nullptr, &flag, 0);
    dialog->show();
    EXPECT_EQ(UController::instance().getExclusiveWindow(), dialog) << "it takes the input while shown";
    UValue* abort = dialog->getDialogController()->findValueByTag(206);
    // Even a write of the value it has: the notice is what counts.
    abort->changed(1);
    // The change notice may be waiting in the deferred queue, and the recording pass never empties
    // it. Without this flush the checks below could run before the dialog has heard of the change.
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(dialog->isCanceled());

    FMessage closeBox("closeWindow");
    // True means that the message was handled, which stops it from travelling on; it does not mean
    // that the window closed, as the next check shows.
    EXPECT_TRUE(dialog->notify(closeBox));
    EXPECT_FALSE(dialog->isDisposed()) << "the close box does not end it";
    EXPECT_FALSE(dialog->canClose());
    // This extra reference keeps the object alive after close, so that its disposed state and its
    // reference count can still be read. It is given back after the last check.
    dialog->retain();
    EXPECT_TRUE(dialog->close());
    EXPECT_TRUE(dialog->isDisposed());
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
    EXPECT_EQ(UDesktop::getPlane(dialog), -1) << "off the desktop";
    EXPECT_EQ(dialog->getRefCount(), 1) << "only the test's reference is left";
    dialog->release();

    // Without a flag the value changes nothing.
    dialog = new UProgressDialog;
    dialog->getDialogController()->findValueByTag(206)->changed(1);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(dialog->isCanceled());
    dialog->close();
}

// An operation may learn only after construction that it can be cancelled. The first flag
// therefore extends the finished layout by one view, and later flags replace just the pointer that
// a cancel writes to.
TEST_F(ProgressDialogTest, TheFirstCancelFlagAddsTheAbortButtonAndALaterOneOnlySwaps)
{
    auto* dialog = new UProgressDialog;
    ASSERT_EQ(dialog->getAbortControl(), nullptr);
    const int32 viewsBefore = dialog->countSubViews();
    bool first = false;
    dialog->setCancelFlag(&first);
    UControl* abort = dialog->getAbortControl();
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(dialog->countSubViews(), viewsBefore + 1);
    EXPECT_TRUE(abort->isShown());

    // Starts true, unlike the flag given to a constructor, to show that swapping keeps a cancel
    // that the caller has already noted in its new flag.
    bool second = true;
    dialog->setCancelFlag(&second);
    EXPECT_EQ(dialog->getAbortControl(), abort);
    EXPECT_EQ(dialog->countSubViews(), viewsBefore + 1) << "no second button";
    EXPECT_TRUE(second) << "the new flag is not reset";
    EXPECT_EQ(dialog->getCancelFlag(), &second);
    dialog->getDialogController()->findValueByTag(206)->changed(1);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(first) << "the old flag is no longer written";
    dialog->close();
}

// A template is chosen by the dialog's class name, and its views are tied to the values by their
// names. Here the two classes get different templates, so one test covers both a bar that is
// adopted and a view of the same name that cannot be.
TEST_F(ProgressDialogTest, TheTemplateAdoptsItsBarsAndHidesTheAbortUntilAFlagComes)
{
    ProgressSkinScope skin(
        "<template name='UProgressDialog' size='0,0,300,90'>"
        "<text name='info' size='5,5,295,20'/>"
        "<progressbar name='progress' size='5,25,295,40'/>"
        "<progressbar name='stepprogress' size='5,45,295,60'/>"
        "<button name='abort' title='Stop' size='200,65,295,85'/></template>"
        "<template name='UMultiStepProgressDialog' size='0,0,300,90'>"
        "<text name='progress' size='5,25,295,40'/>"
        "<progressbar name='stepprogress' size='5,45,295,60'/></template>");
    // The flag 0x4 is passed to see what the adopted bar does with it: its style becomes exactly
    // 0x4, where the built-in layout would give 0x5.
    auto* dialog = new UProgressDialog(nullptr, nullptr, 0x4);
    EXPECT_EQ(dialog->getWidth(), 300) << "the window takes the template's size";
    EXPECT_EQ(dialog->getHeight(), 90);
    ASSERT_NE(dialog->getProgressBar(), nullptr);
    EXPECT_EQ(dialog->getProgressBar()->getStyle(), 0x4) << "the dialog's flags, nothing added";
    UControl* abort = dialog->getAbortControl();
    ASSERT_NE(abort, nullptr);
    EXPECT_FALSE(abort->isShown());
    UProcessDialogController* controller = dialog->getDialogController();
    EXPECT_FALSE(controller->hasProperty("canCancel"));
    bool flag = false;
    // With a template the button already exists but is hidden, so the first flag only reveals it.
    // The property canCancel appears at the same moment, which lets a controller's user ask
    // whether cancelling is possible.
    dialog->setCancelFlag(&flag);
    EXPECT_TRUE(abort->isShown()) << "shown, not built again";
    EXPECT_EQ(dialog->getAbortControl(), abort);
    EXPECT_TRUE(controller->hasProperty("canCancel"));
    EXPECT_FALSE(controller->hasProperty("cancancel")) << "names compare exactly";
    dialog->close();

    // A "progress" that is no progress bar is not adopted; the step bar is.
    auto* multi = new UMultiStepProgressDialog(nullptr, nullptr, 0x4);
    // The template gives the name to a text view, so the pointer stays null. Code that uses
    // getProgressBar on a dialog with a template must allow for that.
    EXPECT_EQ(multi->getProgressBar(), nullptr);
    ASSERT_NE(multi->getStepProgressBar(), nullptr);
    EXPECT_EQ(multi->getStepProgressBar()->getStyle(), 0x4) << "the adopted step bar takes the flags";
    EXPECT_EQ(multi->getWidth(), 300);
    multi->close();
}

// The remaining time is elapsed / fraction - elapsed, so 10 s at 0.25 gives 40 - 10 = 30 s. The
// table then covers what is laid over that formula: a quiet start, a restart at 0, the units
// shown, damping of small rises, coarser steps for early guesses and fractions out of range.
TEST_F(ProgressDialogTest, TheEstimateFollowsTheClock)
{
    struct Step
    {
        // Counted from the start of the case, not from the previous step, so the times within one
        // case must not decrease.
        int64 at; // milliseconds after the run began
        float fraction;
        const char* shows; // the time line afterwards
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const char* none = "";
    // A rise is held back while it is small against the value shown: from 100 s, 104 is ignored
    // and 106 appears; from 1000 s, 1010 is ignored and 1011 appears. Early guesses are rounded
    // down: 2.196 s at 0.005 leaves about 437 s and shows 430, while 8.909 s at 0.02 leaves about
    // 436.5 s and shows 435. In the restart case only the last 10 s count; without the restart, 15
    // s at a quarter would show 45 s.
    const Case cases[] = {
        {"nothing in the first half second", {{400, 0.25f, none}}},
        {"10 s at a quarter", {{10'000, 0.25f, "Estimated Time Remaining: 30sec"}}},
        {"a fraction of 0 restarts the clock",
         {{5'000, 0.0f, none}, {15'000, 0.25f, "Estimated Time Remaining: 30sec"}}},
        {"hours and minutes", {{3'725'000, 0.5f, "Estimated Time Remaining: 1hour 02minutes"}}},
        {"minutes and seconds", {{125'000, 0.5f, "Estimated Time Remaining: 2minutes 05sec"}}},
        {"upward jitter at 100 s",
         {{100'000, 0.5f, "Estimated Time Remaining: 1minutes 40sec"},
          {104'000, 0.5f, "Estimated Time Remaining: 1minutes 40sec"},
          {106'000, 0.5f, "Estimated Time Remaining: 1minutes 46sec"}}},
        {"upward jitter at 1000 s",
         {{1'000'000, 0.5f, "Estimated Time Remaining: 16minutes 40sec"},
          {1'010'000, 0.5f, "Estimated Time Remaining: 16minutes 40sec"},
          {1'011'000, 0.5f, "Estimated Time Remaining: 16minutes 51sec"}}},
        {"a smaller value is shown",
         {{1'000'000, 0.5f, "Estimated Time Remaining: 16minutes 40sec"},
          {1'000'000, 0.502f, "Estimated Time Remaining: 16minutes 32sec"}}},
        {"below 1 % to tens of seconds", {{2'196, 0.005f, "Estimated Time Remaining: 7minutes 10sec"}}},
        {"below 3 % to fives of seconds", {{8'909, 0.02f, "Estimated Time Remaining: 7minutes 15sec"}}},
        {"more than done counts as done", {{10'000, 2.0f, "Estimated Time Remaining: 0sec"}}},
        {"not a number counts as nothing", {{10'000, std::nanf(""), none}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the dialog is built, because the run is timed from its construction unless a
        // fraction of 0 restarts it. Each case uses a new dialog, so the value held back by the
        // damping does not leak into the next.
        gProgressNow = 5'000'000;
        auto* dialog = new UProgressDialog(nullptr, nullptr, 0x10);
        for (const Step& step : c.steps)
        {
            gProgressNow = 5'000'000 + step.at;
            dialog->showTimeEstimate(step.fraction);
            EXPECT_EQ(progressTextOf(dialog, 202), step.shows) << "at " << step.at;
        }
        dialog->close();
    }
}

// Here the estimate is reached through the ordinary setters: 10 of 0 to 40 is a quarter, and 10 s
// at a quarter leaves 30 s. The second half sets minimum and maximum to the same number, where the
// usual (value - minimum) / (maximum - minimum) would divide by zero.
TEST_F(ProgressDialogTest, TheProgressValueDrivesTheEstimateAndAnEmptyRangeIsSafe)
{
    gProgressNow = 7'000'000;
    auto* dialog = new UProgressDialog(nullptr, nullptr, 0x10);
    dialog->setMinimum(0);
    dialog->setMaximum(40);
    gProgressNow += 10'000;
    dialog->setProgress(10);
    EXPECT_EQ(progressTextOf(dialog, 202), "Estimated Time Remaining: 30sec");
    EXPECT_EQ(dialog->getProgress(), 10);
    // An empty range divides by nothing: at its end it counts as done.
    dialog->setMaximum(10);
    dialog->setMinimum(10);
    gProgressNow += 1'000;
    dialog->setProgress(10);
    EXPECT_EQ(progressTextOf(dialog, 202), "Estimated Time Remaining: 0sec");
    dialog->close();
}

// The fraction of the whole job is (step + detail fraction) / step maximum, with steps counted
// from 0. The detail bar alone would say half done here, which holds for the current step but not
// for the job.
TEST_F(ProgressDialogTest, TheMultiStepEstimateCoversTheWholeJob)
{
    gProgressNow = 9'000'000;
    auto* dialog = new UMultiStepProgressDialog(nullptr, nullptr, 0x10);
    dialog->setStepMaximum(4);
    dialog->setMaximum(100);
    gProgressNow += 10'000;
    // Written to the value directly and not through setProgress, so the estimate checked below is
    // the one made by setStep from both levels.
    dialog->getDialogController()->findValueByTag(203)->setValue(50);
    dialog->setStep(2); // (2 + 0.5) / 4 = 0.625: 10 s / 0.625 - 10 s = 6 s
    EXPECT_EQ(progressTextOf(dialog, 202), "Estimated Time Remaining: 6sec");
    dialog->close();

    // A step maximum of 0 is taken as 1: the detail alone, at half.
    gProgressNow = 9'000'000;
    dialog = new UMultiStepProgressDialog(nullptr, nullptr, 0x10);
    dialog->setStepMaximum(0);
    dialog->getDialogController()->findValueByTag(203)->setValue(50);
    gProgressNow += 10'000;
    dialog->setStep(0);
    EXPECT_EQ(progressTextOf(dialog, 202), "Estimated Time Remaining: 10sec");
    dialog->close();
}

// Long operations call the pump very often, so it limits itself: a full pass when more than 250 ms
// have gone by since the last full one or a button is down, otherwise a light pass when more than
// 30 ms have gone by since the last pass, otherwise nothing.
TEST_F(ProgressDialogTest, TheGuiPumpIsPacedByTheClockAndTheMouse)
{
    // The pace of a shown dialog, which holds the input.
    auto* dialog = new UProgressDialog(u"Pacing");
    dialog->show();
    struct Step
    {
        int64 at;
        int32 buttons;
        int expected; // 1 full pass, 0 light pass, -1 nothing
    };
    const int64 base = 0x4000'0000;
    // The rows depend on their order, since each is measured from the passes before it. The first
    // has a button down, which forces a full pass and gives the later rows a known starting point
    // whatever pass ran earlier.
    const Step steps[] = {
        {0, 1, 1},       // a button down: always a full pass
        {100, 0, 0},     // 100 ms later: a light one
        {120, 0, -1},    // 20 ms after that: nothing
        {131, 0, 0},     // more than 30 ms after the light one
        {250, 0, 0},     // 250 ms after the full one is not more than 250: light
        {251, 0, 1},     // but 251 is
        {252, 1, 1},     // a button down at once again
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.at);
        gProgressNow = base + step.at;
        UController::instance().setMouseButtons(step.buttons);
        // Cleared for each row, so the vector shows what this one call did and a second pass in
        // the same call would be noticed.
        gProgressPasses.clear();
        UProgressDialog::updateGui();
        if (step.expected < 0)
            EXPECT_TRUE(gProgressPasses.empty());
        else
            EXPECT_EQ(gProgressPasses, std::vector<bool>{step.expected == 1});
    }
    // A write to a progress value pumps too.
    gProgressNow = base + 1'000;
    // The write comes 748 ms after the last full pass, so the pace allows a pass, and exactly one
    // is expected. The value belongs to no dialog, which shows that the pumping is done by the
    // value itself.
    gProgressPasses.clear();
    auto* value = new UProgressIntValue(0, 10);
    value->setValue(3);
    EXPECT_EQ(gProgressPasses.size(), 1u);

    // A value written by what a pass handles does not start a pass inside it.
    static UProgressIntValue* written = nullptr;
    written = value;
    UProgressDialog::setGuiPass(
        [](bool full)
        {
            gProgressPasses.push_back(full);
            // The write from inside the pass still has to take effect, turning 5 into 6, but must
            // not pump again. A nested pass would write in turn, and each write could lead into
            // the next.
            written->setValue(written->getValue() + 1);
        });
    gProgressNow = base + 2'000;
    gProgressPasses.clear();
    value->setValue(5);
    EXPECT_EQ(gProgressPasses, std::vector<bool>{true});
    EXPECT_EQ(value->getValue(), 6);
    // The lambda goes before the value does, as a later pass would otherwise write through a
    // pointer to a released object.
    UProgressDialog::setGuiPass(recordProgressPass);
    value->releaseRef();
    dialog->close();
}

// Only a shown dialog holds the input, and only then may a pass be full. The button is held down
// and the times are 300 ms apart, so both conditions for a full pass are met and the missing show
// is the one thing that keeps the passes light.
TEST_F(ProgressDialogTest, UntilItIsShownItsPassesHandOutNoInput)
{
    // An operation fills its dialog in, then shows it: a pass that handed
    // out input meanwhile would run a key or click meant for the project
    // window (a save, a delete) inside the operation that is starting.
    const int64 base = 0x4000'0000;
    gProgressNow = base;
    auto* dialog = new UProgressDialog(u"Processing...");
    UController::instance().setMouseButtons(1);
    gProgressPasses.clear();
    dialog->setText(u"Reverse");
    gProgressNow = base + 300;
    dialog->setMaximum(100);
    dialog->setProgress(0);
    gProgressNow = base + 600;
    dialog->setProgress(1);
    // Four setter calls at three clock readings give three passes: calls at the same reading are 0
    // ms apart, and a light pass needs more than 30 ms since the one before.
    EXPECT_EQ(gProgressPasses, (std::vector<bool>{false, false, false}))
        << "only light passes, even with a button down and the full pace due";

    gProgressNow = base + 900;
    gProgressPasses.clear();
    // The button is still down from above, so showing the dialog is all that changes between the
    // light passes and this full one.
    dialog->show();
    EXPECT_EQ(gProgressPasses, std::vector<bool>{true}) << "shown, it holds the input and pumps it";
    dialog->close();

    gProgressNow = base + 1'200;
    gProgressPasses.clear();
    // The button is still down here too, and 300 ms have passed, yet the pass is light because
    // closing the dialog gave up the input.
    UProgressDialog::updateGui();
    EXPECT_EQ(gProgressPasses, std::vector<bool>{false}) << "gone, input waits for the main loop again";
    UController::instance().setMouseButtons(0);
}

// Draws each kind with all its optional parts, the time line and the abort button, and compares
// the pixels with a stored picture named after the case. Clock, texts and values are all fixed, so
// the picture does not vary between runs.
TEST_F(ProgressDialogTest, TheRenderedDialogsMatchTheirReferences)
{
    struct Case
    {
        const char* name;
        bool multiStep;
    };
    const Case cases[] = {{"progressdialog", false}, {"multistepprogressdialog", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gProgressNow = 3'000'000;
        bool flag = false;
        UProgressDialog* dialog = c.multiStep ? new UMultiStepProgressDialog(u"Copying Files", &flag, 0x10)
                                              : new UProgressDialog(u"Copying Files", &flag, 0x10);
        dialog->setText(u"Take 3.wav");
        if (c.multiStep)
        {
            dialog->setStepMaximum(4);
            dialog->setStepText(u"Step 2 of 4");
            dialog->getDialogController()->findValueByTag(203)->setValue(50);
            gProgressNow += 10'000;
            // The job stands at (1 + 0.5) / 4 = 0.375 after 10 s, so the time line is filled from
            // both levels. Step 1 goes with the text for the second step because steps count from
            // 0.
            dialog->setStep(1);
        }
        else
        {
            gProgressNow += 10'000;
            dialog->setProgress(25);
        }
        dialog->show();
        // What the pump's pass would deliver (the test's pass hook runs none).
        FDependencies::instance()->flushDeferred(nullptr);
        // The drawing has to be finished before the back buffer is read, and after the flush
        // above, or the picture could miss the latest texts and values.
        dialog->updateNow(true);
        Platform::Image picture;
        ASSERT_TRUE(dialog->getBackBuffer()->toImage(picture));
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, c.name), "");
        dialog->close();
    }
}

// ----- The plug-in progress interface ---------------------------------------

TEST_F(ProgressDialogTest, PlugProgressAnswersItsCodesThroughARun)
{
    auto* progress = new UPlugProgress;
    // Starts true to make two things visible: a refused start passes without a dialog, and the
    // successful one sets the flag to false.
    bool cancel = true;
    EXPECT_EQ(progress->setValue(3), 5) << "before start";
    EXPECT_EQ(progress->show(), 5);
    EXPECT_EQ(progress->finish(), 5);
    EXPECT_EQ(progress->start(7, u"Odd", &cancel), 1);
    EXPECT_EQ(progress->getDialog(), nullptr) << "an unknown kind leaves it idle";
    EXPECT_EQ(progress->setText(u"x"), 5);

    EXPECT_EQ(progress->start(1, u"Scanning", &cancel), 0);
    EXPECT_FALSE(cancel) << "the dialog resets the plug-in's flag";
    ASSERT_NE(progress->getDialog(), nullptr);
    EXPECT_EQ(progress->getDialog()->getStyleFlags(), 0x10);
    EXPECT_FALSE(progress->getDialog()->isVisible()) << "not shown until show";
    EXPECT_EQ(progress->start(1, u"Again", nullptr), 4) << "a dialog is open";
    EXPECT_EQ(progress->show(), 0);
    EXPECT_TRUE(progress->getDialog()->isVisible());
    EXPECT_EQ(progress->finish(), 0);
    EXPECT_EQ(progress->getDialog(), nullptr);
    EXPECT_EQ(progress->finish(), 5);

    UController::instance().setQuitRequested(true);
    EXPECT_EQ(progress->start(1, u"Quitting", nullptr), 4);
    // Reset at once, since the request is kept in the shared controller and would make the start
    // below, and those of later tests, answer 4.
    UController::instance().setQuitRequested(false);

    EXPECT_EQ(progress->start(3, u"Busy", nullptr), 0);
    EXPECT_EQ(progress->getDialog()->getStyleFlags(), 0x4);
    EXPECT_FALSE(progress->isMultiStep());
    progress->release(); // a plug-in that never finished: the dialog goes too
}

// In a multi-step run the plain calls address the step level, tags 204 and 205, and the Sub calls
// address the detail level, 203 and 201. With a single level the plain calls go to 203 and 201,
// and the Sub calls answer 1.
TEST_F(ProgressDialogTest, PlugProgressAddressesTheLevelOfItsKind)
{
    struct Case
    {
        int32 kind;
        bool multiStep;
    };
    const Case cases[] = {{1, false}, {2, true}, {3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto* progress = new UPlugProgress;
        ASSERT_EQ(progress->start(c.kind, nullptr, nullptr), 0);
        UProcessDialogController* values = progress->getDialog()->getDialogController();
        EXPECT_EQ(progress->getDialog()->isA("UMultiStepProgressDialog"), c.multiStep);
        EXPECT_EQ(progress->setSubMaximum(50), c.multiStep ? 0 : 1);
        EXPECT_EQ(progress->setSubText(u"detail"), c.multiStep ? 0 : 1);
        // Checked before setText below, because in a single-level run that call writes the same
        // value 201 and would hide a refused text that had been stored after all.
        EXPECT_EQ(progressTextOf(progress->getDialog(), 201), c.multiStep ? "detail" : "")
            << "a refused call changes nothing";
        EXPECT_EQ(progress->setMaximum(40), 0);
        EXPECT_EQ(values->findValueByTag(c.multiStep ? 204 : 203)->getMax(), 40);
        EXPECT_EQ(progress->setText(u"level"), 0);
        EXPECT_EQ(progressTextOf(progress->getDialog(), c.multiStep ? 205 : 201), "level");

        // advance always moves the detail level.
        values->findValueByTag(203)->setValue(10);
        EXPECT_EQ(progress->advance(5), 0);
        EXPECT_EQ(values->getIntValueOf(203), 15);
        EXPECT_EQ(progress->finish(), 0);
        progress->release();
    }

    // After a multi-step run, a single-level one writes "progress" again.
    auto* progress = new UPlugProgress;
    ASSERT_EQ(progress->start(2, nullptr, nullptr), 0);
    ASSERT_EQ(progress->finish(), 0);
    ASSERT_EQ(progress->start(1, nullptr, nullptr), 0);
    EXPECT_EQ(progress->setValue(7), 0);
    EXPECT_EQ(progress->getDialog()->getDialogController()->getIntValueOf(203), 7);
    EXPECT_EQ(progress->getDialog()->getDialogController()->getIntValueOf(204), 0);
    progress->release();
}

// Plug-ins reach the interface only by asking for its identifier, and they may call it from any
// thread. The first half checks the lookup, the second that calls from another thread are refused
// without touching the dialog.
TEST_F(ProgressDialogTest, PlugProgressIsServedByItsIdentifierAndOnlyOnTheGuiThread)
{
    const unsigned char bytes[16] = {0x19, 0x7F, 0x1B, 0x0A, 0x14, 0x44, 0x47, 0x7F,
                                     0x93, 0x65, 0xD3, 0xC6, 0xF0, 0xB5, 0xAC, 0xA2};
    // Compared byte by byte, since a plug-in carries its own copy of the identifier: a change in a
    // single byte or in their order would make its query fail.
    EXPECT_EQ(std::memcmp(Veltraxon::IProgress::iid.toTUID(), bytes, 16), 0);

    // Registered at start-up; a test program may not have run the registrars.
    if (Veltraxon::FUnknown* probe = FHostClasses::getInstance(Veltraxon::IProgress::iid))
        probe->release();
    else
        UPlugProgress::registerHostClass();
    Veltraxon::FUnknown* first = FHostClasses::getInstance(Veltraxon::IProgress::iid);
    Veltraxon::FUnknown* second = FHostClasses::getInstance(Veltraxon::IProgress::iid);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "each query makes a new object";
    void* face = nullptr;
    // A successful query adds a reference, so the interface pointer and the object it came from
    // are each released at the end.
    ASSERT_EQ(first->queryInterface(Veltraxon::IProgress::iid, &face), Veltraxon::kResultOk);
    auto* progress = static_cast<Veltraxon::IProgress*>(face);
    EXPECT_EQ(progress->start(1, u"Worker", nullptr), 0);

    // The worker only stores its answers, and they are read after join, so the two threads never
    // use the array at the same time and no lock is needed.
    tresult fromWorker[3] = {};
    std::thread worker(
        [&]
        {
            fromWorker[0] = progress->setValue(1);
            fromWorker[1] = progress->finish();
            fromWorker[2] = progress->start(1, nullptr, nullptr);
        });
    worker.join();
    EXPECT_EQ(fromWorker[0], 4) << "refused off the GUI thread";
    EXPECT_EQ(fromWorker[1], 4);
    EXPECT_EQ(fromWorker[2], 4);
    // Success here needs an open dialog, so it proves that the worker's finish, sent earlier, did
    // not close it.
    EXPECT_EQ(progress->finish(), 0) << "the worker changed nothing";
    progress->release();
    first->release();
    second->release();
}

// The take functions answer whether a window may have the input. While the dialog is shown, that
// holds for the dialog and for a window that came up in front of it later, but not for windows
// behind it, modal or not. The order on the desktop decides, not the plane alone.
TEST_F(ProgressDialogTest, WhileShownItSwallowsInputMeantForOtherWindows)
{
    auto* document = new UWindow(Rect(0, 0, 200, 100), 0, u"Document");
    document->show();
    // A modal window that was up before the operation began.
    auto* before = new UWindow(Rect(20, 20, 180, 80), 0, u"Before");
    UDesktop::addWindow(before, UDesktop::kModalPlane);
    // Gives the test a reference to keep through the removal and disposal at the end, where the
    // single release gives it back.
    before->retain();
    before->show();
    // A control check: the modal window does receive keys now, so the refusals further down are
    // caused by the dialog.
    EXPECT_TRUE(UPlatformController::takeKey(before));
    auto* dialog = new UProgressDialog(u"Saving");
    dialog->show();
    EXPECT_FALSE(UPlatformController::takeKey(document)) << "keys for another window are swallowed";
    EXPECT_FALSE(UPlatformController::takeMouseDown(document)) << "and clicks";
    EXPECT_FALSE(UPlatformController::takeKey(before)) << "also for a modal window behind the dialog";
    EXPECT_FALSE(UPlatformController::takeMouseDown(before));
    EXPECT_FALSE(UPlatformController::takeMouseUp(before));
    EXPECT_TRUE(UPlatformController::takeKey(dialog));
    EXPECT_TRUE(UPlatformController::takeMouseDown(dialog));

    // A question the operation asks comes up in front of the dialog: the user
    // answers it by key or click, while the other windows still get nothing.
    auto* question = new UWindow(Rect(20, 20, 180, 80), 0, u"Question");
    UDesktop::addWindow(question, UDesktop::kModalPlane);
    question->retain();
    question->show();
    EXPECT_TRUE(UPlatformController::takeKey(question));
    EXPECT_TRUE(UPlatformController::takeMouseDown(question));
    EXPECT_TRUE(UPlatformController::takeMouseUp(question));
    EXPECT_FALSE(UPlatformController::takeKey(document));
    EXPECT_FALSE(UPlatformController::takeMouseDown(before));
    // Taken off the desktop before it is disposed of, so the desktop does not go on listing a dead
    // window. The same order is kept for the other modal window below.
    UDesktop::removeWindow(question);
    question->dispose();
    question->release();

    dialog->close();
    UDesktop::removeWindow(before);
    before->dispose();
    before->release();
    EXPECT_TRUE(UPlatformController::takeKey(document)) << "the input comes back when it goes";
    document->dispose();
    document->release();
}
