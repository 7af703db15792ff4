// The menu value: ranges by position and by tag over leaf items, stepping
// past separators, texts, the option menu's sequence and its plug-in face.

#include "gui/menus/umenu.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "gui/values/umenuvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string menuTextOf(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    text.toMultiByte();
    return text.text8();
}

UMenu* menuOf(std::initializer_list<std::pair<const char16*, int32>> items)
{
    auto* menu = new UMenu;
    for (const auto& [title, tag] : items)
        menu->addCommandItem(title, tag, nullptr);
    return menu;
}

// Records the option menu's calls and the edits it makes.
struct RecordingMenuValue : UMenuValue
{
    using UMenuValue::UMenuValue;
    void prepareMenu() override
    {
        calls.push_back("prepare");
        if (getMenu()->getItemCount() == 0)
        {
            getMenu()->addCommandItem(u"One", 10, nullptr);
            getMenu()->addCommandItem(u"Two", 20, nullptr);
        }
    }
    void menuClosed() override { calls.push_back("closed"); }
    void beginEdit() override
    {
        calls.push_back("begin");
        UMenuValue::beginEdit();
    }
    void editValue(int32 number) override
    {
        calls.push_back("edit " + std::to_string(number));
        UMenuValue::editValue(number);
    }
    void endEdit() override
    {
        calls.push_back("end");
        UMenuValue::endEdit();
    }
    std::vector<std::string> calls;
};

} // namespace

TEST(UMenuValueTest, IndexModeStepsPastSeparators)
{
    UMenuValue value(menuOf({{u"A", 1}, {u"~-~", 0}, {u"B", 2}}), false);
    EXPECT_EQ(value.getMin(), 0);
    EXPECT_EQ(value.getMax(), 2);
    EXPECT_EQ(menuTextOf(value), "A");
    value.increment();
    EXPECT_EQ(value.getValue(), 2);
    EXPECT_EQ(menuTextOf(value), "B");
    value.increment();
    EXPECT_EQ(value.getValue(), 2);
    value.decrement();
    EXPECT_EQ(value.getValue(), 0);
    value.decrement();
    EXPECT_EQ(value.getValue(), 0);
    value.setValue(1);
    EXPECT_EQ(menuTextOf(value), " - ") << "a separator names nothing";
    value.setValue(7);
    EXPECT_EQ(value.getValue(), 2) << "index mode clamps";
}

TEST(UMenuValueTest, TagModeRangesOverLeafTags)
{
    UMenuValue value(menuOf({{u"Ten", 10}, {u"Twenty", 20}, {u"Thirty", 30}}), true);
    EXPECT_EQ(value.getMin(), 10);
    EXPECT_EQ(value.getMax(), 30);
    value.setValue(25);
    EXPECT_EQ(value.getValue(), 25) << "any tag is accepted";
    EXPECT_EQ(menuTextOf(value), " - ");
    value.increment();
    EXPECT_EQ(value.getValue(), 25) << "no item with the tag: no step";
    value.setValue(20);
    EXPECT_EQ(menuTextOf(value), "Twenty");

    // A submenu's leaves count; its own item has no position.
    UMenu* sub = menuOf({{u"Forty", 40}, {u"Fifty", 50}});
    value.getMenu()->addItem(sub);
    value.updateRange();
    EXPECT_EQ(value.getMin(), 10);
    EXPECT_EQ(value.getMax(), 50);
    EXPECT_EQ(value.countLeaves(), 5);
    value.setValue(30);
    value.increment();
    EXPECT_EQ(value.getValue(), 40);
    EXPECT_EQ(menuTextOf(value), "Forty");
    value.increment();
    value.increment();
    EXPECT_EQ(value.getValue(), 50);
    value.decrement();
    EXPECT_EQ(value.getValue(), 40);
}

TEST(UMenuValueTest, EmptyMenusAndSubmenus)
{
    // An empty submenu between two items contributes nothing.
    UMenu* menu = menuOf({{u"Ten", 10}});
    menu->addItem(new UMenu(u"Empty"));
    menu->addCommandItem(u"Thirty", 30, nullptr);
    UMenuValue tags(menu, true);
    EXPECT_EQ(tags.getMin(), 10);
    EXPECT_EQ(tags.getMax(), 30);
    tags.setValue(10);
    tags.increment();
    EXPECT_EQ(tags.getValue(), 30);

    // An empty menu: index mode 0..-1, tag mode 0..0.
    UMenuValue index;
    EXPECT_EQ(index.getMin(), 0);
    EXPECT_EQ(index.getMax(), -1);
    EXPECT_EQ(menuTextOf(index), " - ");
    ASSERT_NE(index.getMenu(), nullptr);
    // Choices keep the letters of their titles, in submenus added later too.
    EXPECT_TRUE(index.getMenu()->hasFlag(UMenuItem::kFixedMnemonic));
    auto* later = new UMenu(u"Later");
    index.getMenu()->addItem(later);
    EXPECT_TRUE(later->hasFlag(UMenuItem::kFixedMnemonic));
    UMenuValue emptyTags(nullptr, true);
    EXPECT_EQ(emptyTags.getMin(), 0);
    EXPECT_EQ(emptyTags.getMax(), 0);

    // Changing the mode leaves the range until it is updated.
    UMenuValue switched(menuOf({{u"A", 5}, {u"B", 9}}), false);
    switched.setUseTags(true);
    EXPECT_EQ(switched.getMax(), 1);
    switched.updateRange();
    EXPECT_EQ(switched.getMin(), 5);
    EXPECT_EQ(switched.getMax(), 9);
}

TEST(UMenuValueTest, CopiesShareTheMenu)
{
    UMenu* menu = menuOf({{u"A", 1}});
    auto* value = new UMenuValue(menu, true);
    EXPECT_EQ(menu->getRefCount(), 1) << "the caller's reference is taken over";
    auto* copy = static_cast<UMenuValue*>(value->clone());
    EXPECT_EQ(copy->getMenu(), menu);
    EXPECT_TRUE(copy->usesTags());
    EXPECT_EQ(menu->getRefCount(), 2);
    value->releaseRef();
    EXPECT_EQ(menu->getRefCount(), 1);
    copy->releaseRef();
}

TEST(UMenuValueTest, TheOptionMenuSequence)
{
    // What the option menu does when the user picks the second item.
    RecordingMenuValue value(nullptr, true);
    value.prepareMenu();
    value.updateRange();
    EXPECT_EQ(value.getMin(), 10);
    EXPECT_EQ(value.getMax(), 20);
    value.beginEdit();
    value.editValue(value.getMenu()->getItem(1)->getTag());
    value.endEdit();
    value.menuClosed();
    EXPECT_EQ(value.calls, (std::vector<std::string>{"prepare", "begin", "edit 20", "end", "closed"}));
    EXPECT_EQ(menuTextOf(value), "Two");
    value.calls.clear();
    value.rebuildMenu();
    EXPECT_EQ(value.calls, (std::vector<std::string>{"prepare"}));
}

TEST(UMenuValueTest, PlugInFaces)
{
    UMenuValue value(menuOf({{u"A", 3}, {u"B", 4}}), false);
    void* asked = nullptr;
    ASSERT_EQ(value.queryInterface(Veltraxon::FUID::fromHex("26288B259C3943DA9C4CA12DB682160E"), &asked),
              Veltraxon::kResultOk);
    auto* options = static_cast<Veltraxon::IOptionMenu*>(asked);
    EXPECT_FALSE(options->usesTags());
    options->setUseTags(true);
    options->updateRange();
    EXPECT_EQ(value.getMin(), 3);
    EXPECT_EQ(options->getMenu(), static_cast<Veltraxon::IMenu*>(value.getMenu()));
    options->release();
    ASSERT_EQ(value.queryInterface(Veltraxon::kIValue2Iid, &asked), Veltraxon::kResultOk);
    static_cast<Veltraxon::FUnknown*>(asked)->release();
    EXPECT_EQ(value.getRefCount(), 1);

    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made =
        FHostClasses::getInstance(Veltraxon::FUID::fromHex("712A8053D7334FEEB1A35CBDC17D0532"));
    ASSERT_NE(made, nullptr);
    auto* object = static_cast<UMenuValue*>(CmObject::castFromUnknown(made, "UMenuValue"));
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->usesTags());
    EXPECT_EQ(object->getMenu()->getItemCount(), 0);
    EXPECT_EQ(object->getMax(), -1);
    made->release();
}
