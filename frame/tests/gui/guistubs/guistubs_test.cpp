// The GUI stand-ins the device model runs on: values, menus, menu values,
// the controller's idle pass, dialogs built from descriptions and popups.

#include "base/guistubs/ucontroller.h"
#include "base/guistubs/umenu.h"
#include "base/guistubs/uvalue.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/guistubs/fcontroller.h"
#include "gui/guistubs/fviewnode.h"
#include "gui/guistubs/umatrixpopupselector.h"
#include "gui/guistubs/umatrixview.h"
#include "gui/guistubs/umenuvalue.h"
#include "gui/guistubs/ustandarddialog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Veltraxon::String;

namespace
{

struct Heard : CmObject
{
    void update(CmObject* sender, int32 code) override { notices.push_back({sender, code}); }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        return true;
    }
    std::vector<std::pair<CmObject*, int32>> notices;
    std::vector<std::string> messages;
};

std::string textOf(const UValue& value)
{
    String text;
    value.toString(text);
    text.toMultiByte();
    return text.text8();
}

} // namespace

// ---------------------------------------------------------------------------
// Values

TEST(UValueStandIn, AnOnOffValueKeepsItsStateInBit8)
{
    UValue value;
    EXPECT_EQ(value.getFlags() & UValue::kStateBit, 0u);
    value.setValue(5); // bounded to 1
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_TRUE(value.getFlags() & UValue::kStateBit);
    EXPECT_EQ(textOf(value), "1");
    value.setValue(0);
    EXPECT_FALSE(value.getFlags() & UValue::kStateBit);
}

TEST(UValueStandIn, NormalizedValuesFollowTheRange)
{
    UIntValue value(-64, 63);
    value.setNormalized(0.0f);
    EXPECT_EQ(value.getValue(), -64);
    value.setNormalized(1.0f);
    EXPECT_EQ(value.getValue(), 63);
    value.setValue(0);
    EXPECT_FLOAT_EQ(value.getNormalized(), 64.0f / 127.0f);
    value.setNormalized(2.0f); // clamped
    EXPECT_EQ(value.getValue(), 63);
    UIntValue flat(3, 3);
    EXPECT_EQ(flat.getNormalized(), 0.0f);
    value.setMax(10);
    EXPECT_EQ(value.getValue(), 10);
    EXPECT_EQ(value.bound(99), 10);
}

TEST(UValueStandIn, TheOwnerAndTheDependentsHearNowOrInTheIdleCycle)
{
    UIntValue value(0, 10);
    Heard owner, dependent;
    value.setFormatter(&owner, 77, false);
    EXPECT_EQ(value.getTag(), 77);
    EXPECT_EQ(value.getOwner(), &owner);
    value.addDependent(&dependent);

    value.setValue(3);
    EXPECT_EQ(dependent.notices.size(), 1u);
    EXPECT_EQ(owner.notices, (std::vector<std::pair<CmObject*, int32>>{{&value, 1}}));
    value.setValue(3); // no change
    value.setValueAndUpdate(3);
    EXPECT_EQ(dependent.notices.size(), 2u);
    EXPECT_EQ(owner.notices.size(), 2u);

    // Switched off: nothing is told.
    value.enableNotify(false);
    value.setValue(4);
    value.enableNotify(true);
    EXPECT_EQ(dependent.notices.size(), 2u);

    // Deferred: told once in the idle cycle.
    value.setImmediate(false);
    value.setValue(5);
    value.setValue(6);
    EXPECT_EQ(dependent.notices.size(), 2u);
    EXPECT_EQ(owner.notices.size(), 2u);
    UController::instance().idle();
    EXPECT_EQ(dependent.notices.size(), 3u);
    EXPECT_EQ(owner.notices.size(), 3u);
    value.removeDependent(&dependent);
}

TEST(UValueStandIn, AValueThatGoesTakesItsQueuedNoticeAlong)
{
    Heard dependent;
    auto* value = new UIntValue(0, 10);
    value->addDependent(&dependent);
    value->setImmediate(false);
    value->setValue(1);
    value->removeDependent(&dependent);
    auto* other = new UIntValue(0, 1);
    other->addDependent(&dependent);
    value->releaseRef();
    UController::instance().idle(); // would reach a value that is gone
    EXPECT_TRUE(dependent.notices.empty());
    other->removeDependent(&dependent);
    other->releaseRef();
}

TEST(UValueStandIn, OptionsMarksAndOwnedOwners)
{
    UValue value;
    value.setOption(1, true);
    value.setOption(2, true);
    value.setMarked(true);
    EXPECT_TRUE(value.hasEditBracketing());
    EXPECT_TRUE(value.getFlags() & 0x2000);
    EXPECT_TRUE(value.getFlags() & 0x4000);
    EXPECT_TRUE(value.isMarked());
    EXPECT_TRUE(value.getFlags() & 0x400);
    EXPECT_TRUE(value.isImmediate());
    EXPECT_TRUE(value.isNotifyEnabled());

    auto* owner = new CmObject;
    owner->retain();
    value.setFormatter(owner, 1, true); // the value takes one reference over
    EXPECT_EQ(owner->getRefCount(), 2);
    value.setFormatter(nullptr, 0, false);
    EXPECT_EQ(owner->getRefCount(), 1);
    owner->releaseRef();

    UStringValue text(u"Start");
    Heard dependent;
    text.addDependent(&dependent);
    text.setText(u"Start");
    text.setText(u"Next");
    EXPECT_EQ(dependent.notices.size(), 1u);
    EXPECT_EQ(textOf(text), "Next");
    text.removeDependent(&dependent);
}

// ---------------------------------------------------------------------------
// Menus and menu values

TEST(UMenuStandIn, ItemsSeparatorsCheckMarksAndSubMenus)
{
    UMenu menu(u"Menu");
    menu.addCommandItem(u"First", 10, nullptr)->setChecked(true);
    menu.addCommandItem(u"~-~", 20, nullptr);
    UCommandMenuItem* second = menu.addCommandItem(u"Second", 20, nullptr);
    auto* sub = new UMenu(u"Sub");
    sub->addCommandItem(u"Inner", 1, nullptr);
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
    auto previous = UMenu::setPopupRunner([](UMenu& shown, const UPoint& where)
                                          { return shown.getItem(2)->getTag() + where.x; });
    EXPECT_EQ(menu.popup(UPoint{1, 2}), 21);
    UMenu::setPopupRunner(previous);
    menu.removeAll();
    EXPECT_EQ(menu.getItemCount(), 0);
}

TEST(UMenuValueStandIn, TheRangeFollowsTheItemsByPositionOrByTag)
{
    auto* menu = new UMenu;
    menu->addCommandItem(u"Low", 5, nullptr);
    menu->addCommandItem(u"~-~", 0, nullptr);
    menu->addCommandItem(u"High", 9, nullptr);
    UMenuValue value(menu, true);
    EXPECT_EQ(value.getMin(), 0);
    EXPECT_EQ(value.getMax(), 2);
    value.setValue(2);
    EXPECT_EQ(textOf(value), "High");
    value.setValue(1);
    EXPECT_EQ(textOf(value), ""); // a separator names nothing

    value.setUsesTags(true);
    EXPECT_EQ(value.getMin(), 5);
    EXPECT_EQ(value.getMax(), 9);
    value.setValue(9);
    EXPECT_EQ(textOf(value), "High");
    String text;
    value.getTextOfValue(5, text);
    EXPECT_EQ(text, u"Low");

    // Without items a value over tags keeps any number.
    value.clearMenu();
    value.setValue(12345);
    EXPECT_EQ(value.getValue(), 12345);

    UMenuValue copy(value);
    EXPECT_NE(copy.getMenu(), value.getMenu());
    EXPECT_TRUE(copy.usesTags());
}

// ---------------------------------------------------------------------------
// The controller, dialogs and popups

TEST(UControllerStandIn, TheIdlePassTellsIdleClientsThenDeferredNoticesThenMessages)
{
    UController& controller = UController::instance();
    EXPECT_TRUE(UController::isMainThread());
    bool otherThread = true;
    std::thread([&] { otherThread = UController::isMainThread(); }).join();
    EXPECT_FALSE(otherThread);

    std::vector<std::string> order;
    struct Client : CmObject
    {
        explicit Client(std::vector<std::string>& order) : order(order) {}
        bool notify(FMessage& message) override
        {
            order.push_back(std::string(message.getName()) + (message.getInt("Time") > 0 ? "+time" : ""));
            return true;
        }
        void update(CmObject*, int32) override { order.push_back("notice"); }
        std::vector<std::string>& order;
    } client(order);
    controller.addIdleClient(&client);
    controller.addIdleClient(&client);
    EXPECT_TRUE(controller.isIdleClient(&client));

    auto* source = new CmObject;
    source->addDependent(&client);
    source->deferChanged(1);
    FMessenger::instance()->postMessage(&client, new FMessage("Posted"), false);
    controller.idle();
    EXPECT_EQ(order, (std::vector<std::string>{"Idle+time", "notice", "Posted"}));
    controller.removeIdleClient(&client);
    controller.idle();
    EXPECT_EQ(order.size(), 3u);
    source->removeDependent(&client);
    source->releaseRef();

    controller.setModifiers(UController::kShift | UController::kCommand);
    EXPECT_EQ(controller.getModifiers(), 5);
    controller.setModifiers(0);
    EXPECT_GT(UController::getSystemTime(), 0);
    controller.setLastEventTime(1234);
    EXPECT_EQ(controller.getLastEventTime(), 1234);
    // The idle lock is recursive.
    FGuard outer(controller.getIdleLock());
    FGuard inner(controller.getIdleLock());
}

namespace
{

// A controller with one special view and a record of the messages it gets.
class DialogController : public FController
{
public:
    UView* createView(const char8* name, FViewNode* node) override
    {
        if (std::string(name) != "Special") return nullptr;
        auto* view = new UView(node->getRect());
        view->setTitle(u"special");
        return view;
    }
    UView* verifyView(UView* view, FViewNode* node) override
    {
        verified.push_back(node->getName());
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

TEST(UStandardDialogStandIn, BuildsTheTemplateForTheControllerAndAppliesOnConfirm)
{
    auto* special = new FViewNode(FViewNode::kView, "Special", "", URect{0, 0, 50, 20});
    special->setAttribute("just", "left");
    EXPECT_STREQ(special->getAttribute("just"), "left");
    EXPECT_EQ(special->getAttribute("style"), nullptr);
    UGuiDescription::registerTemplate(
        "StandInDialog", {special, new FViewNode(FViewNode::kControl, "Plain", "", URect{0, 20, 80, 40})});
    auto* controller = new DialogController;

    std::vector<std::u16string> titles;
    URect bounds;
    auto previous = UStandardDialog::setRunner(
        [&](const char8* name, IController* asked, int32 flags, UView* views)
        {
            EXPECT_STREQ(name, "StandInDialog");
            EXPECT_EQ(asked, static_cast<IController*>(controller));
            EXPECT_EQ(flags, 3);
            for (int32 i = 0; views && i < views->countSubViews(); ++i)
                titles.push_back(views->getSubView(i)->getTitle().text16());
            bounds = views ? views->getFrameRect() : URect{};
            return true;
        });
    EXPECT_EQ(UStandardDialog::runModal("StandInDialog", controller, 3), Veltraxon::kResultOk);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"special", u""}));
    EXPECT_EQ(bounds, (URect{0, 0, 80, 40}));
    EXPECT_EQ(controller->verified, (std::vector<std::string>{"Special", "Plain"}));
    EXPECT_EQ(controller->messages, (std::vector<std::string>{"modal apply"}));

    UStandardDialog::setRunner([](const char8*, IController*, int32, UView*) { return false; });
    EXPECT_EQ(UStandardDialog::runModal("StandInDialog", controller, 3), Veltraxon::kResultFalse);
    EXPECT_EQ(controller->messages.size(), 1u);
    UStandardDialog::setRunner(previous);
    EXPECT_EQ(UGuiDescription::createView("NoSuchTemplate", controller), nullptr);
    UGuiDescription::removeTemplate("StandInDialog");
    EXPECT_FALSE(UGuiDescription::hasTemplate("StandInDialog"));
    controller->releaseRef();
}

TEST(UMatrixPopupSelectorStandIn, AnswersTheSelectedRowWhenConfirmed)
{
    auto* view = new UMatrixView(URect{0, 0, 100, 100}, 0, 0, nullptr, nullptr, 16, 0);
    view->setRowCount(5);
    UMatrixPopupSelector selector(view, URect{1, 2, 3, 4});
    EXPECT_EQ(selector.run(), -1); // nothing can show it
    auto previous = UMatrixPopupSelector::setRunner(
        [](UMatrixPopupSelector& shown)
        {
            shown.select(3);
            return true;
        });
    EXPECT_EQ(selector.run(), 3);
    UMatrixPopupSelector::setRunner([](UMatrixPopupSelector&) { return false; });
    EXPECT_EQ(selector.run(), -1);
    UMatrixPopupSelector::setRunner(previous);
    view->releaseRef();
}

TEST(UColorStandIn, RgbComesFromTheHighByteOfEachChannel)
{
    struct Case
    {
        UColor color;
        uint32 rgb;
    };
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
