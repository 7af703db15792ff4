// The standard dialog: how Escape answers by whether it can be cancelled,
// the title, the controller's veto on OK, "modal ok", its size limits, the
// default button's place in its row, and templates that cannot be built.

#include "../windows/windowtesting.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/schemes/uscheme.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <functional>

using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// No test here waits for a user: play() installs a runner that gets the dialog in the user's
// place, acts on it at once and returns.
class StandardDialogTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
    }
    void TearDown() override
    {
        // The runner is shared by all modal dialogs and calls a function that may hold references
        // to a finished test's locals, so it goes before the next test starts.
        UModalDialog::setRunner(nullptr);
        WindowFixture::TearDown();
    }
    // The user's part for the next runs.
    static void play(std::function<void(UStandardDialog&)> user)
    {
        // Static, because the runner calls it long after play() has returned. A second play()
        // replaces it, and what it captured must still be alive when a dialog runs.
        static std::function<void(UStandardDialog&)> current;
        current = std::move(user);
        UModalDialog::setRunner(
            [](UModalDialog& shown)
            {
                // The cast is unchecked, so a test using play() may run standard dialogs only.
                current(static_cast<UStandardDialog&>(shown));
                // Runs that end in true and in false both get this 0, so the answer comes from the
                // dialog's own state and not from the runner.
                return 0;
            });
    }
    // The tests pass the new view straight to a dialog and never release it themselves.
    static UView* content(const char16* title = nullptr)
    {
        auto* view = new UView(Rect(0, 0, 240, 120));
        if (title) view->setTitle(title);
        return view;
    }
};

const UKeyCode kEscape(0, UKeyCode::kEscape, 0);

} // namespace

TEST_F(StandardDialogTest, EscapeAnswersByWhetherTheDialogCanBeCancelled)
{
    play([](UStandardDialog& dialog) { dialog.onKeyDown(kEscape); });
    EXPECT_FALSE(UStandardDialog::runModal(content(), 0, true, u"Cancellable"));
    // The third argument is the difference: the same Escape gives false when cancelling is allowed
    // and true when it is not.
    EXPECT_TRUE(UStandardDialog::runModal(content(), 0, false, u"Not cancellable"));
    play([](UStandardDialog& dialog) { dialog.pressOk(); });
    EXPECT_TRUE(UStandardDialog::runModal(content(), 0, true, u"Confirmed"));
    // Presses Cancel through its control's value, found by tag, so the path from button to answer
    // is covered and not just the key.
    play([](UStandardDialog& dialog)
         { dialog.findControlByTag(UStandardDialog::kCancelTag)->getValue()->editValue(1); });
    EXPECT_FALSE(UStandardDialog::runModal(content(), 0, true, u"Cancel pressed"));
}

TEST_F(StandardDialogTest, TheCallersTitleWinsUnlessEmpty)
{
    struct Case
    {
        const char16* title;
        const char16* shown;
    };
    // Both an empty and a null title fall back to the title of the content view.
    for (const Case& c : {Case{u"Caller", u"Caller"}, Case{u"", u"Content"}, Case{nullptr, u"Content"}})
    {
        auto* dialog = new UStandardDialog(content(u"Content"), 0, true, c.title, nullptr, nullptr);
        EXPECT_TRUE(dialog->getTitle() == c.shown);
        dialog->release();
    }
}

TEST_F(StandardDialogTest, TheControllerMayKeepTheDialogOpenAndModalOkConfirms)
{
    RecordingController controller;
    // An answer of -1 to "modal apply" refuses the OK; the 0 set further down lets it through.
    controller.answers["modal apply"] = -1;
    play(
        [&](UStandardDialog& dialog)
        {
            dialog.pressOk();
            EXPECT_FALSE(dialog.isDisposed()) << "the controller refused";
            // A refused OK leaves the dialog counted as cancelled, so closing it by other means
            // would not pass for a confirmation.
            EXPECT_TRUE(dialog.isCancelled());
            controller.answers["modal apply"] = 0;
            dialog.pressOk();
            EXPECT_TRUE(dialog.isDisposed());
        });
    auto* dialog =
        new UStandardDialog(content(), 0, true, u"Veto", nullptr, static_cast<IController*>(&controller));
    // The accepted OK disposes of the dialog during the run. This extra reference keeps it
    // readable afterwards; the two releases below match it and the new.
    dialog->retain();
    dialog->runModal();
    EXPECT_FALSE(dialog->isCancelled());
    EXPECT_EQ(controller.count("modal apply"), 2);
    dialog->setController(static_cast<IController*>(nullptr));
    dialog->release();
    dialog->release();

    play(
        [](UStandardDialog& dialog)
        {
            FMessage ok("modal ok");
            // The message settles the answer, and the Escape after it no longer turns that into
            // false although this dialog can be cancelled.
            dialog.notify(ok);
            dialog.onKeyDown(kEscape);
        });
    EXPECT_TRUE(UStandardDialog::runModal(content(), 0, true, u"Told")) << "\"modal ok\" before the close";
    play(
        [](UStandardDialog& dialog)
        {
            FMessage ok("modal ok");
            FMessage cancel("modal cancel");
            dialog.notify(ok);
            // The later message wins: "modal cancel" takes back the confirmation.
            dialog.notify(cancel);
            dialog.onKeyDown(kEscape);
        });
    EXPECT_FALSE(UStandardDialog::runModal(content(), 0, true, u"Told twice"));
}

TEST_F(StandardDialogTest, TheSizeIsTheMinimumAndTheDefaultButtonComesFirstInItsRow)
{
    auto* dialog = new UStandardDialog(content(), 0, true, u"Limits", nullptr, nullptr);
    URect limits;
    dialog->getSizeLimits(limits);
    // The size the dialog is built with is its minimum, and the largest int32 as maximum leaves
    // growth unlimited.
    EXPECT_EQ(limits, URect(dialog->getWidth(), dialog->getHeight(), 0x7FFFFFFF, 0x7FFFFFFF));
    const int32 m = UScheme::getDialogScheme()->getMetric(0);
    // Metric 0 is the margin at the left and top. With a margin of 10 the 240 by 120 content would
    // lie at (10, 10, 250, 130).
    EXPECT_EQ(dialog->getContent()->getFrameRect(), URect(m, m, m + 240, m + 120)) << "kept its size";
    UView* row = dialog->getButtonRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getSubView(1), dialog->getDefaultButton()) << "added after Cancel";
    dialog->show();
    EXPECT_EQ(row->getSubView(0), dialog->getDefaultButton()) << "moved first once attached";
    dialog->dispose();
    dialog->release();
}

TEST_F(StandardDialogTest, ATemplateThatCannotBeBuiltShowsNothingAndRestoresTheScheme)
{
    // A scheme of the test's own, so that putting back the previous scheme can be told from
    // falling back to a default one.
    auto* current = new UScheme;
    UScheme::setCurrent(current);
    bool shown = false;
    play([&](UStandardDialog&) { shown = true; });
    EXPECT_FALSE(UStandardDialog::runModal("NoSuchTemplate", nullptr));
    EXPECT_FALSE(shown);
    EXPECT_EQ(UScheme::getDefault(), current);

    QuivraTesting::SkinTemplate options("Options", "size='0,0,90,30'",
                                        "<view name='Body' size='0,0,90,30'/>");
    UScheme* during = nullptr;
    UScheme* dialogScheme = UScheme::getDialogScheme();
    play(
        [&](UStandardDialog& dialog)
        {
            // Read inside the run, because the dialog scheme is the default only for that time.
            during = UScheme::getDefault();
            dialog.pressOk();
        });
    EXPECT_TRUE(UStandardDialog::runModal("Options", nullptr));
    EXPECT_EQ(during, dialogScheme);
    EXPECT_EQ(UScheme::getDefault(), current) << "put back after the run";
    // Taken out of use before the release, so the current scheme never points to a released
    // object.
    UScheme::setCurrent(nullptr);
    current->release();
}
