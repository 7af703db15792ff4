// The common prompt dialog: what Cancel and OK leave in the results, where the
// text field starts with and without the skin's template, the login rows, the
// frames of the prompts, the title that widens the dialog, and the storage
// layer's login prompt reaching it.

#include "../windows/windowtesting.h"

#include "base/containers/cmarray.h"
#include "base/notify/floginprompt.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/uidescription.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/values/uvaluecontainer.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Runs the common dialog's ask functions without a user. play() replaces the modal runner: when an
// ask function runs its dialog, the test's lambda gets it, reads or fills the fields, and its
// answer presses OK or Cancel; the test then checks what the ask function returned and left in its
// result arguments. The player stays in force until the next play() or TearDown. Skin, runner and
// show hook are process-wide, so the fixture keeps the old skin description and puts it back
// afterwards.
std::string promptNarrow(const Veltraxon::String& text)
{
    return utf8Of(text);
}

class PromptTest : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        previous = UIWizard::instance()->peekDescription();
        // setDescription() in useSkin() replaces this description, so a reference of our own keeps
        // it alive until TearDown.
        if (previous) previous->retain();
        useSkin("");
    }
    void TearDown() override
    {
        // The runner and the hook lead to lambdas that refer to locals of the finished test, so
        // both are removed before anything else.
        UModalDialog::setRunner(nullptr);
        UCommonDialog::setShowHook(nullptr);
        // The old description goes back in before our reference to it is dropped, so it cannot die
        // in between.
        UIWizard::instance()->setDescription(previous);
        if (previous) previous->release();
        // The base fixture was set up first and is taken down last.
        WindowFixture::TearDown();
    }
    // A description of its own for the application wizard.
    static void useSkin(const std::string& templates)
    {
        // A separate wizard parses the text, and the application's wizard is handed only the
        // finished description. Callers pass just the template elements; the enclosing skin is
        // added here.
        UIWizard parser;
        parser.parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
        UIWizard::instance()->setDescription(parser.getDescription());
    }
    // The user's part: sees the dialog, answers OK (true) or Cancel.
    static void play(std::function<bool(UCommonDialog&)> user)
    {
        // The runner captures nothing and finds the current player in this static, so a second
        // play() in the same test simply swaps the player.
        static std::function<bool(UCommonDialog&)> current;
        current = std::move(user);
        UModalDialog::setRunner(
            [](UModalDialog& shown)
            {
                // The cast holds only while the dialogs run under play() are common dialogs; any
                // other modal dialog would be misread here.
                auto& dialog = static_cast<UCommonDialog&>(shown);
                const bool ok = current(dialog);
                // Editing the button's value to 1 stands for a click on it.
                dialog.findControlByTag(ok ? UModalDialog::kOkTag : UModalDialog::kCancelTag)
                    ->getValue()
                    ->editValue(1);
                // The same value is returned for OK and Cancel, so what an ask function answers
                // comes from the button pressed above.
                return 0;
            });
    }
    // A failed assertion leaves this helper only; the calling test carries on. The class check has
    // to come before the cast.
    static void type(UView* field, const char16* text)
    {
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isA("UTextEdit"));
        static_cast<UTextEdit*>(field)->setText(Veltraxon::String(text));
    }
    // Unlike type(), this does not fail the test for a missing field or one of another class; it
    // reads as no text.
    static std::string textOf(UView* field)
    {
        Veltraxon::String text;
        if (field && field->isA("UTextEdit")) static_cast<UTextEdit*>(field)->getText(text);
        return promptNarrow(text);
    }

    // Null if the wizard had no description; otherwise it holds one reference from SetUp to
    // TearDown.
    UIDescription* previous = nullptr;
};

} // namespace

TEST_F(PromptTest, CancelLeavesEveryResult)
{
    play(
        [](UCommonDialog& dialog)
        {
            // Changes the field before cancelling, so the test shows that edited text is dropped
            // and not merely that nothing was entered.
            if (dialog.getInputView()) type(dialog.getInputView(), u"typed");
            return false;
        });
    // The old result, the initial text and the typed text all differ, so a wrong one would be
    // recognised: "kept" must survive both "start" and "typed".
    Veltraxon::String text(u"kept");
    EXPECT_FALSE(UCommonDialog::askText(u"Title", u"Name", u"start", text, false));
    EXPECT_EQ(promptNarrow(text), "kept");
    Veltraxon::String name(u"old name");
    Veltraxon::String password(u"old password");
    EXPECT_FALSE(UCommonDialog::askLogin(u"Login", nullptr, u"a", u"b", name, password));
    EXPECT_EQ(promptNarrow(name), "old name");
    EXPECT_EQ(promptNarrow(password), "old password");
    Veltraxon::String chosen(u"none");
    EXPECT_FALSE(UCommonDialog::askTextFromList(u"Pick", u"Item", u"one", chosen,
                                                {Veltraxon::String(u"one"), Veltraxon::String(u"two")}));
    EXPECT_EQ(promptNarrow(chosen), "none");
    // Cancelled numbers answer 0 even outside their range.
    EXPECT_EQ(UCommonDialog::askInteger(u"Count", u"N", 7, 5, 10), 0);
    // The 0 cannot come from limiting the value to the range, which would give at least 5.
    EXPECT_EQ(UCommonDialog::askNumber(u"Gain", u"dB", 7.0f, 5.0f, 10.0f), 0.0f);
}

TEST_F(PromptTest, OkHandsBackWhatWasEnteredAndNumbersInTheirRange)
{
    play(
        [](UCommonDialog& dialog)
        {
            type(dialog.getInputView(), u"entered");
            return true;
        });
    Veltraxon::String text(u"kept");
    EXPECT_TRUE(UCommonDialog::askText(u"Title", u"Name", u"start", text, false));
    EXPECT_EQ(promptNarrow(text), "entered");
    // From here on the player confirms without typing, so the prompts below return what they
    // started with.
    play([](UCommonDialog&) { return true; });
    EXPECT_EQ(UCommonDialog::askInteger(u"Count", u"N", 7, 5, 10), 7);
    // 70 lies above the range 5 to 10 and comes back as its upper end.
    EXPECT_EQ(UCommonDialog::askInteger(u"Count", u"N", 70, 5, 10), 10);
    EXPECT_FLOAT_EQ(UCommonDialog::askNumber(u"Gain", u"dB", 7.5f, 5.0f, 10.0f), 7.5f);
    Veltraxon::String chosen;
    // Starts on the second item, so an answer that merely fell back to the first would be noticed.
    EXPECT_TRUE(UCommonDialog::askTextFromList(u"Pick", u"Item", u"two", chosen,
                                               {Veltraxon::String(u"one"), Veltraxon::String(u"two")}));
    EXPECT_EQ(promptNarrow(chosen), "two");
}

TEST_F(PromptTest, WithoutTemplateTheFieldStartsFromTheInitialText)
{
    std::vector<std::string> started;
    std::vector<std::string> kinds;
    play(
        [&](UCommonDialog& dialog)
        {
            EXPECT_FALSE(dialog.hasTemplateContent());
            started.push_back(textOf(dialog.getInputView()));
            kinds.push_back(dialog.getInputView()->className());
            return false;
        });
    // Differs from the initial text, which tells the two possible sources of the field's start
    // apart.
    Veltraxon::String result(u"result text");
    UCommonDialog::askText(u"T", u"P", u"initial", result, false);
    // With a null initial text the field starts blank and does not fall back to the result, which
    // still holds "result text" because the first prompt was cancelled. The last argument turns
    // the field into a password display.
    UCommonDialog::askText(u"T", u"P", nullptr, result, true);
    EXPECT_EQ(started, (std::vector<std::string>{"initial", ""}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"UTextEdit", "UPasswordDisplay"}));
}

TEST_F(PromptTest, WithTemplateTheFieldStartsFromTheResultText)
{
    // The dialog looks for its template and the fields in it by name, so these names have to stay
    // as they are.
    useSkin("<template name='CommonDialog' size='0,0,300,80'>"
            "<label name='title' size='10,5,60,20'/><edit name='userinput' size='10,30,200,20'/>"
            "</template>");
    std::vector<std::string> started;
    play(
        [&](UCommonDialog& dialog)
        {
            EXPECT_TRUE(dialog.hasTemplateContent());
            // The kind of prompt is also published as a value named "type" among the dialog's
            // values.
            EXPECT_EQ(dialog.getValues()->findValue("type")->getValue(), UCommonDialog::kTextInput);
            started.push_back(textOf(dialog.getInputView()));
            // The field now belongs to the template, so this checks that its text still finds its
            // way into the result.
            type(dialog.getInputView(), u"through the proxy");
            return true;
        });
    Veltraxon::String result(u"result text");
    EXPECT_TRUE(UCommonDialog::askText(u"T", u"P", u"initial", result, false));
    // The opposite of the case without a template: the initial text "initial" is passed over.
    EXPECT_EQ(started, (std::vector<std::string>{"result text"}));
    EXPECT_EQ(promptNarrow(result), "through the proxy");
}

TEST_F(PromptTest, AWiderTitleGrowsTheDialogByHalfTheDifferenceOnEachSide)
{
    useSkin("<template name='CommonDialog' size='0,0,300,80'>"
            "<label name='title' size='10,5,40,20'/><edit name='userinput' size='10,30,200,20'/>"
            "</template>");
    struct Case
    {
        const char16* title;
        bool wider;
    };
    for (const Case& c :
         {Case{u"A considerably longer title than the label is wide", true}, Case{u"T", false}})
    {
        // Built directly and never run, so neither player nor hook is involved and the test itself
        // has to dispose of the dialog and release it.
        auto* dialog =
            new UCommonDialog(URect(0, 0, 350, 90), c.title, 0, UCommonDialog::kTextInput, nullptr);
        UView* label = dialog->getTitleView();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(promptNarrow(static_cast<ULabel*>(label)->getText()),
                  promptNarrow(Veltraxon::String(c.title)));
        // Both sizes are taken before fitTitle(), which changes the label and, for a long title,
        // the dialog.
        const int32 before = label->getFrameRect().getWidth();
        const URect frameBefore = dialog->getFrameRect();
        dialog->fitTitle();
        const int32 grown = label->getFrameRect().getWidth() - before;
        const URect frameAfter = dialog->getFrameRect();
        if (c.wider)
        {
            // A growth of 1 would halve to 0 and leave the edges where they were, so the checks
            // below need at least 2.
            ASSERT_GT(grown, 1);
            // Whole-number halves: a label that grows by 41 moves each edge by 20, which widens
            // the dialog by 40.
            EXPECT_EQ(frameAfter.left, frameBefore.left - grown / 2);
            EXPECT_EQ(frameAfter.right, frameBefore.right + grown / 2);
            EXPECT_EQ(frameAfter.getHeight(), frameBefore.getHeight());
        }
        else
        {
            // The label may shrink to fit a short title, but the dialog does not follow it.
            EXPECT_LE(grown, 0);
            EXPECT_EQ(frameAfter, frameBefore) << "a narrower title leaves the width";
        }
        dialog->dispose();
        dialog->release();
    }
}

TEST_F(PromptTest, PromptFramesAndLoginRows)
{
    struct Shown
    {
        int32 width;
        int32 height;
        int32 labels;
    };
    std::vector<Shown> shown;
    // Called once for each prompt below, so the entries of shown follow the order of the calls.
    UCommonDialog::setShowHook(
        [&](UCommonDialog& dialog)
        {
            CmArray labels(0, 10);
            // Collects the labels inside the dialog; only their number is used, to tell whether a
            // message row was added.
            dialog.findViewsOfClass("ULabel", labels, true);
            shown.push_back(
                {dialog.getFrameRect().getWidth(), dialog.getFrameRect().getHeight(), labels.count()});
        });
    play([](UCommonDialog&) { return false; });
    Veltraxon::String text;
    Veltraxon::String name;
    Veltraxon::String password;
    UCommonDialog::askText(u"T", u"P", nullptr, text, false);
    UCommonDialog::askInteger(u"T", u"N", 0, 0, 9);
    // An empty list and a null start are accepted, and the prompt still appears.
    UCommonDialog::askTextFromList(u"T", u"L", nullptr, text, {});
    UCommonDialog::askLogin(u"T", nullptr, nullptr, nullptr, name, password);
    UCommonDialog::askLogin(u"T", u"Please log in", nullptr, nullptr, name, password);
    // Must stop the test if it fails, since the lines below index up to shown[4].
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].width, 350);
    EXPECT_EQ(shown[0].height, 90);
    EXPECT_EQ(shown[1].width, 250);
    EXPECT_EQ(shown[1].height, 100);
    EXPECT_EQ(shown[2].width, 350);
    EXPECT_EQ(shown[2].height, 90);
    EXPECT_EQ(shown[3].width, 350);
    EXPECT_EQ(shown[3].height, 180);
    // Without a message no label row; with one, one label more.
    EXPECT_EQ(shown[4].labels, shown[3].labels + 1);
}

TEST_F(PromptTest, LoginFillsBothResultsAndTheStorageLoginPromptReachesIt)
{
    play(
        [](UCommonDialog& dialog)
        {
            // Only the name is typed: the input view of the login prompt is its name field. The
            // password comes back from the initial value "secret", so both fields are shown to
            // reach their results.
            type(dialog.getInputView(), u"user");
            return true;
        });
    Veltraxon::String name;
    Veltraxon::String password;
    EXPECT_TRUE(UCommonDialog::askLogin(u"Login", nullptr, nullptr, u"secret", name, password));
    EXPECT_EQ(promptNarrow(name), "user");
    EXPECT_EQ(promptNarrow(password), "secret");
    // In a child process: the program's whole start-up runs there.
    EXPECT_EXIT(
        {
            FLoginPrompt::setPrompt(nullptr);
            FInitializer::runAll();
            Veltraxon::String user;
            Veltraxon::String secret;
            const bool asked = FLoginPrompt::ask(u"Server", nullptr, nullptr, u"pw", user, secret);
            std::exit(asked && utf8Of(user) == "user" && utf8Of(secret) == "pw" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(PromptTest, ThePromptsLookAsTheReferencesShow)
{
    struct Shot
    {
        std::string name;
        std::function<void()> ask;
    };
    // The player reads this by reference, so it always names the prompt being asked.
    std::string current;
    // Problems are collected instead of asserted at once, so one bad picture does not keep the
    // other prompts from being compared.
    std::vector<std::string> problems;
    play(
        [&](UCommonDialog& dialog)
        {
            Platform::EventLoop loop(&display);
            // The runner takes the place of the normal modal run, so the dialog has to be shown
            // and its events handled here.
            dialog.show();
            // Lets pending events through so that the dialog draws itself. It stops at the first
            // round that handles none and after 20 at the latest, so a steady stream of events
            // cannot hang the test.
            for (int i = 0; i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e)
                                                   { UWindow::dispatchEvent(e); }) > 0;
                 ++i)
            {
            }
            Platform::Image image;
            // The picture comes from the dialog's back buffer; a missing buffer or a failed
            // conversion is noted as a problem and nothing is compared.
            if (!dialog.getBackBuffer() || !dialog.getBackBuffer()->toImage(image))
                problems.push_back(current + ": no picture");
            else if (std::string problem =
                         QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, current);
                     !problem.empty())
                problems.push_back(current + ": " + problem);
            return false;
        });
    Veltraxon::String text;
    Veltraxon::String name;
    Veltraxon::String password;
    const Shot shots[] = {
        {"prompt_text", [&] { UCommonDialog::askText(u"Rename", u"Name", u"Track 1", text, false); }},
        {"prompt_login",
         [&] { UCommonDialog::askLogin(u"Server", u"Please log in", u"user", u"secret", name, password); }},
        {"prompt_integer", [&] { UCommonDialog::askInteger(u"Count", u"N", 4, 1, 16); }},
    };
    for (const Shot& shot : shots)
    {
        // Has to be set before ask(), because the player runs inside that call and uses the name
        // to pick the reference.
        current = shot.name;
        shot.ask();
    }
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
}
