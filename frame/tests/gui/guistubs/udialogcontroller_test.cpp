// A dialog controller: values by name and index, the change handling and the
// modal run through the installed runner.

#include "base/guistubs/ucontroller.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/guistubs/udialogcontroller.h"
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
        addValue(new UIntValue(0, 100), "count");
        addValue(new UIntValue(0, 200), "twice");
    }
    void valueChanged(int32 index, UValue* value) override
    {
        changed.push_back(index);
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
    EXPECT_EQ(dialog->addValue(new UIntValue(0, 1), "count"), -1) << "a name is taken once";
    EXPECT_EQ(dialog->addValue(nullptr, "other"), -1);
    EXPECT_EQ(dialog->countValues(), 2);

    dialog->findValue("count")->setValue(21);
    UController::instance().idle();
    EXPECT_EQ(dialog->findValue("twice")->getValue(), 42);
    EXPECT_EQ(dialog->changed, (std::vector<int32>{0}))
        << "a value set by the dialog itself is not handled again";
    EXPECT_TRUE(dialog->findValue("twice")->isNotifyEnabled());

    // A value of someone else's tells the dialog nothing.
    UIntValue foreign(0, 10);
    dialog->update(&foreign, UValue::kChanged);
    EXPECT_EQ(dialog->changed.size(), 1u);
    dialog->releaseRef();
}

TEST(UDialogControllerTest, TheModalRunShowsItsDescriptionAsAStandardDialog)
{
    auto* dialog = new DoublingDialog;
    EXPECT_EQ(dialog->runModal(4, u"Without"), 1) << "no such template: nothing shown, not confirmed";

    QuivraTesting::SkinTemplate doubling("DoublingDialog", "size='0,0,120,60' buttons='ok|cancel'",
                                         "<view name='Body' size='0,0,120,60'/>");
    std::string name;
    int32 style = 0;
    bool running = false;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            auto& standard = static_cast<UStandardDialog&>(shown);
            name = standard.getTemplateName();
            style = shown.getStyle();
            running = dialog->isRunning();
            standard.pressOk();
            return 0;
        });
    EXPECT_EQ(dialog->runModal(8192, u"Doubling"), 0);
    EXPECT_EQ(name, "DoublingDialog");
    EXPECT_EQ(style & 8192, 8192);
    EXPECT_TRUE(running);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(std::u16string(dialog->getTitle().text()), u"Doubling");
    // The controller's own exit closes the dialog's window: the run ends,
    // not confirmed.
    bool windowWent = false;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            shown.retain();
            dialog->close();
            windowWent = shown.isDisposed();
            shown.release();
            return 0;
        });
    EXPECT_EQ(dialog->runModal(0, u"Doubling"), 1);
    EXPECT_TRUE(windowWent);
    EXPECT_TRUE(dialog->isClosed());
    // Escape cancels: the template has a cancel button.
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            shown.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
            return 0;
        });
    EXPECT_EQ(dialog->runModal(0, nullptr), 1);
    UModalDialog::setRunner(nullptr);
    dialog->releaseRef();
}
