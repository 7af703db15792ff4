// A dialog controller: values by name and index, the change handling and the
// modal run through the installed runner.

#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/udialogcontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/schemes/uscheme.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Doubles "count" into "twice" whenever "count" changes.
class DoublingDialog : public UDialogController
{
public:
    DoublingDialog() : UDialogController("DoublingDialog", nullptr)
    {
        // The order of these calls fixes the indices valueChanged() relies on: "count" is 0 and
        // "twice" is 1. The upper limit of 200 holds the double of the largest count, 100.
        addValue(new UIntValue(0, 100), "count");
        addValue(new UIntValue(0, 200), "twice");
    }
    void valueChanged(int32 index, UValue* value) override
    {
        changed.push_back(index);
        // Written quietly, because an ordinary change of "twice" would come back here as index 1
        // and be recorded as well.
        if (index == 0) setQuietly(getValueAt(1), value->getValue() * 2);
    }
    std::vector<int32> changed;
};

} // namespace

TEST(UDialogControllerTest, ValuesByNameAndIndexAndTheirChanges)
{
    auto* dialog = new DoublingDialog;
    EXPECT_EQ(dialog->indexOf("count"), 0);
    EXPECT_EQ(dialog->indexOf("twice"), 1);
    EXPECT_EQ(dialog->indexOf("none"), -1);
    EXPECT_EQ(dialog->findValue("twice"), dialog->getValueAt(1));
    // Both refusals, the taken name and the null value, give -1 and leave the number of values at
    // 2.
    EXPECT_EQ(dialog->addValue(new UIntValue(0, 1), "count"), -1) << "a name is taken once";
    EXPECT_EQ(dialog->addValue(nullptr, "other"), -1);
    EXPECT_EQ(dialog->countValues(), 2);

    // The change is looked for only after idle(), which lets pending notices through: 21 gives 42
    // in "twice", and one index, 0, is recorded.
    dialog->findValue("count")->setValue(21);
    UController::instance().idle();
    EXPECT_EQ(dialog->findValue("twice")->getValue(), 42);
    EXPECT_EQ(dialog->changed, (std::vector<int32>{0}))
        << "a value set by the dialog itself is not handled again";
    // The quiet write must turn notices off only for its own duration; left off, later changes of
    // "twice" would go unnoticed.
    EXPECT_TRUE(dialog->findValue("twice")->isNotifyEnabled());

    // A value of someone else's tells the dialog nothing.
    UIntValue foreign(0, 10);
    // Calls update() by hand with a sender the dialog does not hold. The record keeps its single
    // entry, so the sender is checked and not just the code.
    dialog->update(&foreign, UValue::kChanged);
    EXPECT_EQ(dialog->changed.size(), 1u);
    dialog->releaseRef();
}

// A controller whose default control tag is set by the test.
class TaggedDialog : public UDialogController
{
public:
    // Takes the template's name, so each test can pair the dialog with a template it registers
    // itself. The values go in with an explicit tag, which lets two of them share one.
    explicit TaggedDialog(const char8* name) : UDialogController(name)
    {
        // The template's two buttons both carry tag 5.
        getValues().addValue(new UValue, nullptr, 5, "first");
        getValues().addValue(new UValue, nullptr, 5, "second");
    }
    int32 getDefaultControlTag() override { return defaultTag; }
    // Read anew in each run, so a test can change it between runs of the same dialog.
    int32 defaultTag = 1;
};

// What a dialog looked like while it ran. It holds copies of texts and numbers, because the window
// is not there to be asked once the run is over.
struct Shown
{
    int32 defaultTag = 0; // 0: no default button
    std::string defaultTitle;
    int32 width = 0;
    bool hasOk = false;
    bool hasCancel = false;
    bool hasHelp = false;
    std::string name;
    bool running = false;
};

// Runs the dialog with a runner that looks at the window and returns at once, so no input is
// needed. Whatever depends on the dialog being open, such as isRunning(), has to be read inside
// the lambda.
Shown runAndLook(UDialogController& dialog, int32 style = 0)
{
    Shown seen;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            // Without a default button the tag stays 0 and the title empty.
            if (UControl* button = shown.getDefaultButton())
            {
                seen.defaultTag = button->getTag();
                seen.defaultTitle = utf8Of(button->getTitle());
            }
            seen.width = shown.getFrameRect().getWidth();
            seen.hasOk = shown.findControlByTag(UModalDialog::kOkTag) != nullptr;
            seen.hasCancel = shown.findControlByTag(UModalDialog::kCancelTag) != nullptr;
            seen.hasHelp = shown.getFrameRect().getWidth() > 0 && shown.countSubViews() > 2;
            seen.name = utf8Of(shown.getSettingsName());
            seen.running = dialog.isRunning();
            return 0;
        });
    dialog.runDialog(style, nullptr);
    // The runner refers to this function's locals, so it must not stay installed after the return.
    UModalDialog::setRunner(nullptr);
    return seen;
}

TEST(UDialogControllerTest, TheTemplateDecidesTheButtonsAndTheDialogsWidth)
{
    // The body is only 20 by 20, much narrower than a row of buttons, so the buttons have to
    // decide the width.
    QuivraTesting::SkinTemplate narrow("NarrowDialog", "size='0,0,20,20' buttons='ok|cancel' help='narrow'",
                                       "<view name='Body' size='0,0,20,20'/>");
    TaggedDialog dialog("NarrowDialog");
    // The expected width is worked out from the dialogs' scheme if one is set, otherwise from the
    // default one.
    UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
    const Shown seen = runAndLook(dialog);
    EXPECT_EQ(seen.name, "NarrowDialog") << "the window keeps its settings under the template's name";
    EXPECT_TRUE(seen.running);
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_TRUE(seen.hasOk);
    EXPECT_TRUE(seen.hasCancel);
    const int32 margin = scheme->getMetric(UScheme::kMargin);
    // Three buttons, ok, cancel and help, with a margin at each end and between neighbours, make
    // three widths and four margins.
    EXPECT_GE(seen.width, 3 * scheme->getMetric(2) + 4 * margin);
    EXPECT_EQ(std::u16string(dialog.getTitle().text()), u"NarrowDialog")
        << "the template name without a title";

    // Cancel alone still gets its button: a dialog with no way out would hang.
    QuivraTesting::SkinTemplate cancelOnly("CancelOnly", "size='0,0,80,40' buttons='cancel'",
                                           "<view name='Body' size='0,0,80,40'/>");
    TaggedDialog cancel("CancelOnly");
    const Shown cancelSeen = runAndLook(cancel);
    EXPECT_FALSE(cancelSeen.hasOk);
    EXPECT_TRUE(cancelSeen.hasCancel);
}

TEST(UDialogControllerTest, TheDefaultControlIsOkOrTheFirstControlOfTheTagDepthFirst)
{
    // "First" sits one level deeper, inside Inner, and "Second" is a direct child of Body. A
    // search level by level would reach "Second" before it, so finding "First" shows that a branch
    // is followed to its end. The shared tag leaves the title as the only way to tell them apart.
    QuivraTesting::SkinTemplate tagged(
        "TaggedDialog", "size='0,0,200,80' buttons='ok'",
        "<view name='Body' size='0,0,200,80'><view name='Inner' size='0,0,200,40'>"
        "<button name='first' tag='5' size='0,0,50,20' title='First'/></view>"
        "<button name='second' tag='5' size='0,40,50,60' title='Second'/></view>");
    TaggedDialog dialog("TaggedDialog");
    Shown seen = runAndLook(dialog);
    EXPECT_EQ(seen.defaultTag, UModalDialog::kOkTag) << "tag 1 with OK leaves OK the default";
    dialog.defaultTag = 5;
    seen = runAndLook(dialog);
    EXPECT_EQ(seen.defaultTag, 5);
    EXPECT_EQ(seen.defaultTitle, "First");
    // No control has tag 77; the dialog must fall back to OK rather than end up with no default
    // button.
    dialog.defaultTag = 77;
    seen = runAndLook(dialog);
    EXPECT_EQ(seen.defaultTag, UModalDialog::kOkTag) << "OK stays the default when nothing carries the tag";
}

TEST(UDialogControllerTest, NothingRunsWithoutATemplateAndClosingOutsideARunDoesNothing)
{
    int32 runs = 0;
    UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            ++runs;
            return 0;
        });
    // Two ways of having no template: no name at all, and a name nothing is registered under.
    // Neither may reach the runner.
    TaggedDialog unnamed(nullptr);
    unnamed.runDialog(0, u"None");
    TaggedDialog unknown("NoSuchDialogTemplate");
    EXPECT_EQ(unknown.runModal(0, u"Unknown"), Veltraxon::kResultFalse);
    EXPECT_EQ(runs, 0) << "an unknown template runs nothing rather than an empty dialog with no way out";
    // Both calls come when no run is active. They must not fail, and close() still marks the
    // controller as closed.
    unknown.closeDialog();
    unknown.close();
    EXPECT_TRUE(unknown.isClosed());
    UModalDialog::setRunner(nullptr);

    // OK confirms, Escape does not; the controller's own close ends the run.
    QuivraTesting::SkinTemplate doubling("DoublingDialog", "size='0,0,120,60' buttons='ok|cancel'",
                                         "<view name='Body' size='0,0,120,60'/>");
    auto* dialog = new DoublingDialog;
    // One controller serves both runs, so the kResultOk from Return must not linger when Escape
    // ends the next run.
    for (const auto& [key, answer] : std::vector<std::pair<uint8, tresult>>{
             {UKeyCode::kReturn, Veltraxon::kResultOk}, {UKeyCode::kEscape, Veltraxon::kResultFalse}})
    {
        UModalDialog::setRunner(
            [key](UModalDialog& shown)
            {
                // The runner returns 0 for either key, so the different answers come from the key
                // press and not from the runner.
                shown.onKeyDown(UKeyCode(0, key, 0));
                return 0;
            });
        EXPECT_EQ(dialog->runModal(0, u"Doubling"), answer);
    }
    bool windowWent = false;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            // Held for the length of the check: close() may drop the last other reference, and
            // isDisposed() is asked after it.
            shown.retain();
            dialog->close();
            windowWent = shown.isDisposed();
            shown.release();
            return 0;
        });
    // Closing from the controller counts as not confirmed, just like Escape.
    EXPECT_EQ(dialog->runModal(0, u"Doubling"), Veltraxon::kResultFalse);
    EXPECT_TRUE(windowWent);
    EXPECT_TRUE(dialog->isClosed());
    UModalDialog::setRunner(nullptr);
    dialog->releaseRef();
}
