// The logical editor's cell editors: the menu selector pops up one entry per
// number of its value, each with the value's own text, takes a choice as an
// announced edit and leaves the value alone when the menu is cancelled; each
// line gives the editor its column wants over its own parameter value.

#include "midi/logical/lemenuselector.h"

#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/menus/umenu.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalsettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LogicalMenuSelectorTests
{

// Counts the notices a value sends its dependents.
class Listener : public CmObject
{
public:
    void update(CmObject*, int32 message) override
    {
        if (message == UValue::kChanged) ++notices;
    }
    int32 notices = 0;
};

class LeMenuSelectorTest : public testing::Test
{
protected:
    void SetUp() override { LogicalSettings::buildTables(); }
    void TearDown() override { UMenu::setPopupRunner(nullptr); }

    // Presses the selector; the menu chooses `choose` (-1 cancels). Answers
    // the titles shown, or nothing when no menu came.
    std::vector<std::u16string> press(LeMenuSelector& selector, int32 choose, bool* opened = nullptr)
    {
        std::vector<std::u16string> titles;
        bool came = false;
        UMenu::setPopupRunner(
            [&](UMenu& menu, const UPoint&)
            {
                came = true;
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                    titles.emplace_back(menu.getItem(i)->getTitle().text16());
                return choose;
            });
        const bool answered = selector.onMouseDown(Veltraxon::Point(0, 0));
        UMenu::setPopupRunner(nullptr);
        // The value's notices go out when the event that made them is done.
        if (UValue* value = selector.getValue())
            if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(value);
        if (opened) *opened = came && answered;
        return titles;
    }
};

TEST_F(LeMenuSelectorTest, OffersEveryNumberWithItsTextAndTakesTheChoice)
{
    auto* value = new LeMediaTypeValue;
    value->setValue(2);
    LeMenuSelector selector(URect(0, 0, 80, 16), value);
    Listener listener;
    value->addDependent(&listener);

    const std::vector<std::u16string> titles = press(selector, 1);
    ASSERT_EQ(static_cast<int32>(titles.size()), value->getMax() + 1);
    // Each entry is the value's text of its number, and the listing itself
    // is heard by nobody.
    for (int32 number = 0; number <= value->getMax(); ++number)
    {
        LeMediaTypeValue probe;
        probe.setValue(number);
        Veltraxon::String text;
        probe.toString(text);
        EXPECT_EQ(titles[number], std::u16string(text.text16())) << number;
    }
    EXPECT_EQ(value->getValue(), 1);
    EXPECT_EQ(listener.notices, 1);

    // Cancelled: the number it had, nothing heard.
    listener.notices = 0;
    press(selector, -1);
    EXPECT_EQ(value->getValue(), 1);
    EXPECT_EQ(listener.notices, 0);
    value->removeDependent(&listener);
    value->releaseRef();
}

TEST_F(LeMenuSelectorTest, ATypeValueListsItsIndexesAndKeepsTheIndexWhenCancelled)
{
    auto* type = new LeTypeValue;
    // The index 2 (controllers) answers its status, 0xB0.
    type->setValue(2);
    ASSERT_EQ(type->getValue(), 0xB0);
    LeMenuSelector selector(URect(0, 0, 80, 16), type);

    press(selector, -1);
    EXPECT_EQ(type->getIndex(), 2);
    press(selector, 0);
    EXPECT_EQ(type->getIndex(), 0);
    EXPECT_EQ(type->getValue(), 0x90);
    type->releaseRef();
}

TEST_F(LeMenuSelectorTest, RefusesValuesOfTooManyChoices)
{
    struct Case
    {
        int32 maximum;
        bool opens;
    };
    for (const Case& c : {Case{LeMenuSelector::kMaxEntries - 1, true}, Case{LeMenuSelector::kMaxEntries, false},
                          Case{2147483647, false}})
    {
        auto* value = new LeUIntValue(0, c.maximum);
        value->setValue(1);
        LeMenuSelector selector(URect(0, 0, 80, 16), value);
        bool opened = false;
        press(selector, 0, &opened);
        EXPECT_EQ(opened, c.opens) << c.maximum;
        EXPECT_EQ(value->getValue(), c.opens ? 0 : 1) << c.maximum;
        value->releaseRef();
    }
}

// Which editor each line gives for each parameter column, and that it edits
// the line's own value.
TEST_F(LeMenuSelectorTest, EachLineGivesItsColumnsEditorOverItsOwnValue)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<CmObject> line;
        int32 column;
        const char* editor; // null: none
        int32 parameter;    // 1 or 2
    };
    std::vector<Case> cases;
    cases.push_back({"type 3", std::make_unique<leTypesTarget>(200, 0.0, 0.0), 3, "LeMenuSelector", 1});
    cases.push_back({"type 4", std::make_unique<leTypesTarget>(200, 0.0, 0.0), 4, nullptr, 2});
    cases.push_back({"media 3", std::make_unique<leMediaTypeTarget>(200, 0.0, 0.0), 3, "LeMenuSelector", 1});
    cases.push_back({"media 4", std::make_unique<leMediaTypeTarget>(200, 0.0, 0.0), 4, nullptr, 2});
    cases.push_back({"value1 3", std::make_unique<leValue1Target>(200, 60.0, 0.0), 3, "PMidiInputValueBox", 1});
    cases.push_back({"value2 4", std::make_unique<leValue2Target>(206, 1.0, 2.0), 4, "UValueBox", 2});
    cases.push_back({"channel 3", std::make_unique<leChannelTarget>(200, 1.0, 0.0), 3, "UTextEdit", 1});
    cases.push_back({"name 4", std::make_unique<leNameTypeTarget>(200, 0.0, 0.0), 4, nullptr, 2});
    cases.push_back({"value1 2", std::make_unique<leValue1Target>(200, 60.0, 0.0), 2, nullptr, 1});
    cases.push_back({"action value1 2",
                     std::make_unique<leActionTargetValue1>(nullptr, 300, 12.0, 0.0), 2, "PMidiInputValueBox", 1});
    cases.push_back({"action value2 3",
                     std::make_unique<leActionTargetValue2>(nullptr, 300, 12.0, 5.0), 3, "UTextEdit", 2});
    cases.push_back({"action value1 4",
                     std::make_unique<leActionTargetValue1>(nullptr, 300, 12.0, 0.0), 4, nullptr, 1});
    for (Case& c : cases)
    {
        CmObject* made = nullptr;
        UValue* own = nullptr;
        if (auto* condition = dynamic_cast<leConditionTarget*>(c.line.get()))
        {
            made = condition->createParameterControl(c.column);
            own = c.parameter == 1 ? condition->getParameter1() : condition->getParameter2();
        }
        else if (auto* action = dynamic_cast<leActionBase*>(c.line.get()))
        {
            made = action->createParameterControl(c.column);
            own = c.parameter == 1 ? action->getParameter1() : action->getParameter2();
        }
        if (!c.editor)
        {
            EXPECT_EQ(made, nullptr) << c.name;
            if (made) made->releaseRef();
            continue;
        }
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_TRUE(made->isA(c.editor)) << c.name << " made " << made->className();
        ASSERT_TRUE(made->isA("UControl")) << c.name;
        EXPECT_EQ(static_cast<UControl*>(made)->getValue(), own) << c.name;
        made->releaseRef();
    }
    // Lines are released through their references, as the lists do.
    for (Case& c : cases)
        c.line.release()->releaseRef();
}

// The target column shows each condition target by the targets' table.
TEST_F(LeMenuSelectorTest, EachConditionTargetIsTitledByTheTargetTable)
{
    struct Case
    {
        leConditionTarget* line;
        const char* title;
    };
    const Case cases[] = {
        {new leTypesTarget(200, 0.0, 0.0), "Type"},         {new leValue1Target(200, 0.0, 0.0), "Value 1"},
        {new leValue3Target(200, 0.0, 0.0), "Value 3"},     {new leFlagsTarget(221, 0.0, 0.0), "Property"},
        {new leHistoryTarget(200, 0.0, 0.0), "Last Event"}, {new leMediaTypeTarget(200, 0.0, 0.0), "Media Type"},
        {new lePositionTarget(200, 0.0, 0.0), "Position"},  {new leContainerTypeTarget(200, 0.0, 0.0), "Container Type"},
    };
    for (const Case& c : cases)
    {
        Veltraxon::String text;
        c.line->title(text);
        EXPECT_EQ(utf8Of(text), c.title);
        c.line->releaseRef();
    }
}

} // namespace LogicalMenuSelectorTests
