#include "gui/guistubs/uoptionmenu.h"

#include "base/values/uvalue.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Counts the edits the controller is told of.
class EditCounter : public CmObject
{
public:
    void update(CmObject*, int32) override { ++edits; }
    using CmObject::update;
    int32 edits = 0;
};

// An integer value whose texts are words.
class WordValue : public UIntValue
{
public:
    WordValue() : UIntValue(-1, 2) {}
    void toString(Veltraxon::String& out) const override
    {
        static const char16* const words[] = {u"none", u"zero", u"one", u"two"};
        out.assign(words[getValue() + 1]);
    }
};

} // namespace

TEST(UOptionMenuStandIn, AClickPopsTheChoicesAndAChoiceIsAnEdit)
{
    std::vector<std::u16string> shown;
    int32 answer = -1;
    auto previous = UMenu::setPopupRunner(
        [&](UMenu& menu, const UPoint&)
        {
            shown.clear();
            for (int32 i = 0; i < menu.getItemCount(); ++i)
                shown.emplace_back(menu.getItem(i)->getTitle().text16());
            return answer;
        });
    EditCounter controller;
    auto* value = new WordValue;
    value->setController(&controller, 0, false);
    auto* control = new UOptionMenu(URect(0, 0, 80, 20), value, 0);

    // The lowest choice shown is 0, whatever the minimum.
    answer = 2;
    EXPECT_TRUE(control->onMouseDown(Veltraxon::Point(5, 5)));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"zero", u"one", u"two"}));
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_EQ(controller.edits, 1);
    // Cancelled: no edit.
    answer = -1;
    control->onMouseDown(Veltraxon::Point(5, 5));
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_EQ(controller.edits, 1);
    control->releaseRef();
    value->setController(nullptr, 0, false);
    value->releaseRef();

    // A menu value shows its own menu and takes the position chosen.
    auto* menu = new UMenu;
    for (const char16* title : {u"a", u"b", u"c"})
        menu->addCommandItem(title, 0, nullptr);
    auto* menuValue = new UMenuValue(menu);
    auto* menuControl = new UOptionMenu(URect(0, 0, 80, 20), menuValue, 0);
    answer = 0;
    EXPECT_TRUE(menuControl->onMouseDown(Veltraxon::Point(5, 5)));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"a", u"b", u"c"}));
    menuControl->releaseRef();
    menuValue->releaseRef();
    UMenu::setPopupRunner(previous);
}
