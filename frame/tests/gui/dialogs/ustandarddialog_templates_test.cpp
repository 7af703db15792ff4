// The GUI stand-ins the device model runs on that need the view layer:
// menus, menu values, dialogs built from descriptions and popups.

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/ucolor.h"
#include "gui/menus/umenu.h"
#include "gui/values/fcontroller.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Veltraxon::String;

// ---------------------------------------------------------------------------
// Menus and menu values

TEST(UMenu, ItemsSeparatorsCheckMarksAndSubMenus)
{
    // The four items end up at fixed indexes used throughout: 0 First, 1 the separator, 2 Second
    // and 3 the holder of the sub-menu.
    UMenu menu(u"Menu");
    menu.addCommandItem(u"First", 10, nullptr)->setChecked(true);
    // Shares the tag 20 with the next item on purpose. The separator comes first, so a search that
    // did not skip separators would return it instead of the command.
    menu.addCommandItem(u"~-~", 20, nullptr);
    UCommandMenuItem* second = menu.addCommandItem(u"Second", 20, nullptr);
    auto* sub = new UMenu(u"Sub");
    sub->addCommandItem(u"Inner", 1, nullptr);
    // The item for a sub-menu takes its title from the menu it holds. The test does not release
    // the sub-menu itself afterwards.
    UCommandMenuItem* holder = menu.addItem(sub);
    EXPECT_EQ(menu.getItemCount(), 4);
    EXPECT_TRUE(menu.getItem(1)->isSeparator());
    EXPECT_TRUE(menu.getItem(0)->isChecked());
    EXPECT_EQ(menu.findItem(20), second); // the separator is passed over
    EXPECT_EQ(menu.findItem(99), nullptr);
    EXPECT_EQ(menu.indexOfItem(second), 2);
    EXPECT_EQ(holder->getSubMenu(), sub);
    EXPECT_EQ(holder->getTitle(), u"Sub");

    // A copy has sub-menus of its own.
    UMenu copy(menu);
    ASSERT_NE(copy.getItem(3)->getSubMenu(), nullptr);
    EXPECT_NE(copy.getItem(3)->getSubMenu(), sub);
    EXPECT_EQ(copy.getItem(3)->getSubMenu()->getItemCount(), 1);

    EXPECT_EQ(menu.popup(UPoint{1, 2}), -1); // nothing can show it
    // The answer is built from both arguments: the tag of item 2 plus x - 1, so 20 + 1 - 1 = 20. A
    // wrong menu or point would give another number.
    auto previous = UMenu::setPopupRunner([](UMenu& shown, const UPoint& where)
                                          { return shown.getItem(2)->getTag() + where.x - 1; });
    EXPECT_EQ(menu.popup(UPoint{1, 2}), 20);
    UMenu::setPopupRunner(previous);
    menu.removeAll();
    EXPECT_EQ(menu.getItemCount(), 0);
}

// ---------------------------------------------------------------------------
// Dialogs and popups

namespace
{

// A controller with one special view and a record of the messages it gets.
class DialogController : public FController
{
public:
    UView* createView(const char8* name, FViewNode* node) override
    {
        // Null leaves the view to the description, which then builds it from the node; the other
        // view in the template is made that way.
        if (std::string(name) != "Special") return nullptr;
        auto* view = new UView(node->getRect());
        view->setTitle(u"special");
        return view;
    }
    UView* verifyView(UView* view, FViewNode* node) override
    {
        verified.push_back(node->getName());
        // Handing the same view back accepts it unchanged.
        return view;
    }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        return true;
    }
    std::vector<std::string> verified;
    std::vector<std::string> messages;
};

} // namespace

// One run covers the whole path: the template is found by name, its views are made and verified,
// the runner stands in for the user, and confirming sends the controller the apply message.
TEST(UStandardDialogTemplates, BuildTheTemplateForTheControllerAndApplyOnConfirm)
{
    FViewNode special(FViewNode::kView, "Special", "", URect{0, 0, 50, 20});
    special.setAttribute("just", "left");
    EXPECT_STREQ(special.getAttribute("just"), "left");
    EXPECT_EQ(special.getAttribute("style"), nullptr);
    // Held by pointer so that the template can be removed in the middle of the test, before the
    // last call.
    auto skin = std::make_unique<QuivraTesting::SkinTemplate>(
        "StandInDialog", "size='0,0,80,40'",
        "<view name='Special' size='0,0,50,20'/><view name='Plain' size='0,20,80,20'/>");
    auto* controller = new DialogController;

    std::vector<std::u16string> titles;
    URect bounds;
    std::string shownTemplate;
    // Replaces the modal loop, so nothing waits for a user. The lambda refers to locals of this
    // test and therefore must be taken out before they go.
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            auto& dialog = static_cast<UStandardDialog&>(shown);
            shownTemplate = dialog.getTemplateName();
            EXPECT_EQ(dialog.getControllerInterface(), static_cast<IController*>(controller));
            UView* views = dialog.getContent();
            for (int32 i = 0; views && i < views->countSubViews(); ++i)
                titles.push_back(views->getSubView(i)->getTitle().text16());
            bounds = views ? views->getFrameRect() : URect{};
            // The confirmation comes from the pressed button: runModal answers true although the
            // runner itself returns 0.
            dialog.pressOk();
            return 0;
        });
    EXPECT_TRUE(UStandardDialog::runModal("StandInDialog", controller, 3));
    EXPECT_EQ(shownTemplate, "StandInDialog");
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"special", u""}));
    // The template's size, grown with the dialog since it follows every side.
    EXPECT_GE(bounds.getWidth(), 80);
    EXPECT_GE(bounds.getHeight(), 40);
    EXPECT_EQ(controller->verified, (std::vector<std::string>{"Special", "Plain"}));
    // Counted, not compared as a list, since other messages may arrive as well; what matters is
    // that the values are applied exactly once.
    EXPECT_EQ(std::count(controller->messages.begin(), controller->messages.end(), "modal apply"), 1);
    UModalDialog::setRunner(nullptr);
    EXPECT_EQ(UGuiDescription::createView("NoSuchTemplate", controller), nullptr);
    EXPECT_FALSE(UStandardDialog::runModal("NoSuchTemplate", controller, 3)) << "nothing to show";
    skin.reset();
    // The same name worked above, so this failure comes only from the template being gone.
    EXPECT_FALSE(UStandardDialog::runModal("StandInDialog", controller, 3));
    controller->releaseRef();
}

TEST(UColor, RgbComesFromTheHighByteOfEachChannel)
{
    struct Case
    {
        UColor color;
        uint32 rgb;
    };
    // Only the upper byte of a channel counts: 0x12FF gives 0x12, and 0x00FF gives 0 without
    // rounding up. In a packed number the bits above the lowest 24 are ignored, so 0xFF123456
    // equals 0x123456.
    const Case cases[] = {
        {UColor(uint16(0xFFFF), uint16(0x0000), uint16(0x0000)), 0xFF0000},
        {UColor(uint16(0x12FF), uint16(0x3400), uint16(0x56AB)), 0x123456},
        {UColor(uint16(0x00FF), uint16(0x00FF), uint16(0x00FF)), 0x000000},
        {UColor::fromRgb(0xABCDEF), 0xABCDEF},
        {UColor::fromRgb(0xFF123456), 0x123456},
        {UColor(UColor::kWhite), 0xFFFFFF},
        {UColor(UColor::kBlack), 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.getRgb(), c.rgb) << std::hex << c.rgb;
    // 8-bit values are stored as v x 256, as the graphics layer keeps them.
    const UColor packed = UColor::fromRgb(0x80FF01);
    EXPECT_EQ(packed.getRed(), 0x8000);
    EXPECT_EQ(packed.getGreen(), 0xFF00);
    EXPECT_EQ(packed.getBlue(), 0x0100);
    // A plain number is a standard index; one outside the table gives black.
    EXPECT_NE(UColor(12), UColor(0));
    EXPECT_EQ(UColor(99), UColor(0));
}
