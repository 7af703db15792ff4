// A dialog controller: values by name and index, the change handling and the
// modal run through the installed runner.

#include "base/guistubs/ucontroller.h"
#include "base/values/uvalue.h"
#include "gui/guistubs/udialogcontroller.h"
#include "gui/guistubs/ustandarddialog.h"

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

TEST(UDialogControllerTest, TheModalRunGoesThroughTheRunner)
{
    auto* dialog = new DoublingDialog;
    EXPECT_EQ(dialog->runModal(4, u"Without"), 1) << "no runner: cancelled";

    std::string name;
    int32 flags = 0;
    bool running = false;
    bool confirm = true;
    const auto previous = UStandardDialog::setRunner(
        [&](const char8* templateName, IController* controller, int32 runFlags, UView*)
        {
            name = templateName;
            flags = runFlags;
            auto* asked = dynamic_cast<DoublingDialog*>(controller);
            running = asked && asked->isRunning();
            if (asked) asked->close();
            return confirm;
        });
    EXPECT_EQ(dialog->runModal(8192, u"Doubling"), 0);
    EXPECT_EQ(name, "DoublingDialog");
    EXPECT_EQ(flags, 8192);
    EXPECT_TRUE(running);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(std::u16string(dialog->getTitle().text()), u"Doubling");
    confirm = false;
    EXPECT_EQ(dialog->runModal(0, nullptr), 1);
    UStandardDialog::setRunner(previous);
    dialog->releaseRef();
}
