// The value container: adding, the first-match rule of every lookup, access
// by tag and by name, copies, and persistence through preference groups and
// attribute lists.

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Hears the edits of the values bound to it.
struct ContainerController : CmObject
{
    void update(CmObject* sender, int32 code) override
    {
        senders.push_back(sender);
        codes.push_back(code);
    }
    std::vector<CmObject*> senders;
    std::vector<int32> codes;
};

} // namespace

TEST(UValueContainerTest, AddersTakeTheReferenceAndBindControllerAndTag)
{
    ContainerController controller;
    auto* container = new UValueContainer;
    auto* level = new UIntValue(0, 10);
    EXPECT_EQ(container->addValue(level, &controller, 100, "level"), level);
    EXPECT_EQ(level->getTag(), 100);
    EXPECT_EQ(level->getController(), &controller);
    EXPECT_EQ(level->getRefCount(), 1) << "no extra reference is taken";

    // Without a controller only the tag is set; the two-argument form touches neither.
    auto* title = new UStringValue(u"Card");
    container->addValue(title, nullptr, 7, "title");
    EXPECT_EQ(title->getTag(), 7);
    EXPECT_EQ(title->getController(), nullptr);
    auto* plain = new UValue;
    plain->setTag(3);
    container->addValue(plain, "plain");
    EXPECT_EQ(plain->getTag(), 3);

    // A null value is refused: nothing stored.
    EXPECT_EQ(container->addValue(nullptr, &controller, 1, "none"), nullptr);
    EXPECT_EQ(container->addValue(nullptr, "none"), nullptr);
    EXPECT_EQ(container->countValues(), 3);
    EXPECT_EQ(container->findValue("none"), nullptr);

    // The controller hears edits at once, not plain changes.
    level->setValue(4);
    EXPECT_TRUE(controller.codes.empty());
    container->editValueOf(100, 5);
    ASSERT_EQ(controller.codes.size(), 1u);
    EXPECT_EQ(controller.senders[0], level);
    EXPECT_EQ(level->getValue(), 5);
    container->releaseRef();
}

TEST(UValueContainerTest, TypedAddersMakeTheirKinds)
{
    UValueContainer container;
    struct Case
    {
        UValue* value;
        const char* kind;
        int32 min;
        int32 max;
    } const cases[] = {
        {container.addBoolValue(nullptr, 1, "bool"), "UValue", 0, 1},
        {container.addIntValue(-3, 9, nullptr, 2, "int"), "UIntValue", -3, 9},
        {container.addIntDefValue(0, 5, 4, nullptr, 3, "intdef"), "UIntDefValue", 0, 5},
        {container.addFloatValue(0.0f, 2.0f, nullptr, 4, "float"), "UFloatValue", 0, 2},
        {container.addFloatDefValue(0.0f, 1.0f, 0.5f, nullptr, 5, "floatdef"), "UFloatDefValue", 0, 1},
        {container.addStringValue(nullptr, 6, "string"), "UStringValue", 0, 1},
        {container.addStringListValue(nullptr, 7, "list"), "UStringListValue", -1, -1},
        {container.addBitmapValue(nullptr, 8, "bitmap"), "UBitmapValue", 0, 1},
        {container.addValueProxy(nullptr, 9, "proxy"), "UValueProxy", 0, 1},
        {container.addAliasValue(nullptr, 10, "alias"), "UAliasValue", 0, 1},
    };
    int32 tag = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(c.value, nullptr);
        EXPECT_STREQ(c.value->className(), c.kind);
        EXPECT_EQ(c.value->getMin(), c.min);
        EXPECT_EQ(c.value->getMax(), c.max);
        EXPECT_EQ(c.value->getTag(), tag);
        EXPECT_EQ(container.findValueByTag(tag), c.value);
        ++tag;
    }
    EXPECT_EQ(container.getValueProxy(9), container.findValue("proxy"));
    EXPECT_EQ(container.getValueProxy(10), container.findValue("alias")) << "derived kinds count";
    EXPECT_EQ(container.getValueProxy(8), nullptr);
    int32 fallback = 0;
    ASSERT_TRUE(container.findValue("intdef")->getDefault(fallback));
    EXPECT_EQ(fallback, 4);
    float floatDefault = 0.0f;
    ASSERT_TRUE(static_cast<UFloatDefValue*>(container.findValue("floatdef"))->getDefaultFloat(floatDefault));
    EXPECT_EQ(floatDefault, 0.5f);
}

TEST(UValueContainerTest, LookupsAnswerTheFirstMatch)
{
    UValueContainer container;
    UValue* first = container.addIntValue(0, 10, nullptr, 5, "same");
    UValue* second = container.addIntValue(0, 10, nullptr, 5, "same");
    UValue* unnamed = container.addIntValue(0, 10, nullptr, 6, "");
    first->setValue(1);
    second->setValue(2);

    EXPECT_EQ(container.findValue("same"), first);
    EXPECT_EQ(container.findValueByTag(5), first);
    EXPECT_EQ(container.getValueByTag(5), first);
    EXPECT_EQ(container.getIntValueOf(5), 1);
    container.setIntValueOf(5, 7);
    EXPECT_EQ(first->getValue(), 7);
    EXPECT_EQ(second->getValue(), 2);
    container.setIntValueOf("same", 8);
    EXPECT_EQ(first->getValue(), 8);
    EXPECT_EQ(second->getValue(), 2);

    // An empty name is never found, though its value is still there by index.
    EXPECT_EQ(container.findValue(""), nullptr);
    EXPECT_EQ(container.getNameAt(2), nullptr);
    EXPECT_EQ(container.getValueAt(2), unnamed);
    EXPECT_EQ(container.getNameOfTag(6), nullptr);
    EXPECT_STREQ(container.getNameOfTag(5), "same");
    EXPECT_STREQ(container.getNameOf(second), "same");
    EXPECT_STREQ(container.getValueName(0), "same");

    // Exact whole-text comparison; out-of-range indexes answer null.
    EXPECT_EQ(container.findValue("Same"), nullptr);
    EXPECT_EQ(container.findValue("sam"), nullptr);
    EXPECT_EQ(container.findValue(nullptr), nullptr);
    EXPECT_EQ(container.getValueAt(-1), nullptr);
    EXPECT_EQ(container.getValueAt(3), nullptr);
    EXPECT_EQ(container.getNameAt(3), nullptr);
    EXPECT_EQ(container.indexOfValue(unnamed), 2);
    UIntValue stranger(0, 1);
    EXPECT_EQ(container.indexOfValue(&stranger), -1);
    EXPECT_EQ(container.getNameOf(&stranger), nullptr);
    EXPECT_EQ(container.getValueProxy(5), nullptr);
    // Through the controller interface too.
    EXPECT_EQ(static_cast<IController&>(container).getValue("same"), first);
}

TEST(UValueContainerTest, KeyedAccessOnKindsAndMissingValues)
{
    UValueContainer container;
    UValue* number = container.addIntValue(0, 10, nullptr, 1, "number");
    UValue* gain = container.addFloatValue(0.0f, 4.0f, nullptr, 2, "gain");
    UValue* text = container.addStringValue(nullptr, 3, "text");

    // A float getter on an integer value answers -1 by tag and 0 by name.
    EXPECT_EQ(container.getFloatValueOf(1), -1.0f);
    EXPECT_EQ(container.getFloatValueOf("number"), 0.0f);
    EXPECT_EQ(container.getFloatValueOf(99), -1.0f);
    EXPECT_EQ(container.getFloatValueOf("missing"), 0.0f);
    container.setFloatValueOf(2, 2.5f);
    EXPECT_EQ(container.getFloatValueOf("gain"), 2.5f);
    container.setFloatValueOf("number", 3.0f);
    EXPECT_EQ(number->getValue(), 0) << "other kinds are left alone";

    container.setStringValueOf(3, u"abc");
    EXPECT_TRUE(static_cast<UStringValue*>(text)->getString() == u"abc");
    container.setStringValueOf("number", u"5");
    EXPECT_EQ(number->getValue(), 0);

    Veltraxon::String shown(u"kept");
    container.toStringOf(99, shown);
    EXPECT_TRUE(shown == u"kept");
    container.toStringOf("text", shown);
    EXPECT_TRUE(shown == u"abc");
    EXPECT_EQ(container.getIntValueOf(99), 0);
    EXPECT_EQ(container.getIntValueOf("missing"), 0);
    EXPECT_EQ(container.getNormalizedOf(99), 0.0f);
    container.setNormalizedOf(1, 0.5f);
    EXPECT_EQ(number->getValue(), 5);
    EXPECT_EQ(container.getNormalizedOf(1), 0.5f);
    container.fromStringOf("number", u"2+");
    EXPECT_EQ(number->getValue(), 7);

    // Toggling: anything but 0 goes to 0, 0 goes to 1.
    number->setValue(3);
    container.toggleValueOf(1);
    EXPECT_EQ(number->getValue(), 0);
    container.toggleValueOf("number");
    EXPECT_EQ(number->getValue(), 1);

    container.setEnabledOf(2, false);
    EXPECT_FALSE(gain->isEnabled());
    container.setAllEnabled(false);
    EXPECT_FALSE(number->isEnabled());
    container.setEnabledOf("number", true);
    EXPECT_TRUE(number->isEnabled());
}

TEST(UValueContainerTest, CopyHoldsClonesAndRemovalReleases)
{
    auto* container = new UValueContainer;
    UValue* level = container->addIntValue(0, 10, nullptr, 100, "level");
    level->setValue(4);
    container->addStringValue(nullptr, 1, "name");
    level->retain();

    auto* copy = static_cast<UValueContainer*>(container->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->countValues(), 2);
    UValue* copied = copy->findValue("level");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, level);
    EXPECT_EQ(copied->getValue(), 4);
    EXPECT_EQ(copy->findValueByTag(100), copied);
    copied->setValue(9);
    EXPECT_EQ(level->getValue(), 4) << "changing the copy leaves the original";
    copy->releaseRef();

    EXPECT_EQ(level->getRefCount(), 2);
    container->removeAllValues();
    EXPECT_EQ(container->countValues(), 0);
    EXPECT_EQ(container->findValue("level"), nullptr);
    EXPECT_EQ(level->getRefCount(), 1);
    level->releaseRef();
    container->releaseRef();
}

TEST(UValueContainerTest, CommandValueWithoutCommandStillAdds)
{
    UValueContainer container;
    UValue* value = container.addCommandValue("No Such Category", "No Such Command", "cmd");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(container.findValue("cmd"), value);
    EXPECT_STREQ(value->className(), "UValue");
    EXPECT_EQ(value->getController(), nullptr);
    EXPECT_EQ(value->getTag(), 0);
}

TEST(UValueContainerTest, PreferenceGroupsReadUntilTheFirstMissingKey)
{
    UValueContainer container;
    UValue* first = container.addIntValue(0, 100, nullptr, 1, "first");
    UValue* second = container.addIntValue(0, 100, nullptr, 2, "second");
    UValue* third = container.addIntValue(0, 100, nullptr, 3, "third");
    container.addFloatValue(0.0f, 10.0f, nullptr, 4, "gain");

    FDefaults group("Test");
    group.setInt("first", 11);
    group.setInt("third", 33);
    group.setFloat("gain", 2.5);
    EXPECT_FALSE(container.readDefaults(group));
    EXPECT_EQ(first->getValue(), 11);
    EXPECT_EQ(second->getValue(), 0);
    EXPECT_EQ(third->getValue(), 0) << "values after the missing key are not read";
    EXPECT_EQ(container.getFloatValueOf("gain"), 0.0f);

    group.setInt("second", 22);
    EXPECT_TRUE(container.readDefaults(group));
    EXPECT_EQ(third->getValue(), 33);
    EXPECT_EQ(container.getFloatValueOf("gain"), 2.5f);

    // One value under another key; bad names and keys answer false.
    group.setInt("other", 44);
    EXPECT_TRUE(container.readValueOf("first", group, "other"));
    EXPECT_EQ(first->getValue(), 44);
    EXPECT_FALSE(container.readValueOf("missing", group));
    EXPECT_FALSE(container.readValueOf(nullptr, group));
    EXPECT_FALSE(container.readValueOf("first", group, ""));
    EXPECT_FALSE(container.readValueOf("first", group, "absent"));
    EXPECT_EQ(first->getValue(), 44);

    FDefaults written("Out");
    EXPECT_TRUE(container.writeDefaults(written));
    EXPECT_EQ(written.getInt("second"), 22);
    double stored = 0.0;
    ASSERT_TRUE(written.getFloat("gain", stored));
    EXPECT_EQ(stored, 2.5);
    EXPECT_TRUE(container.writeValueOf("first", written, "copy"));
    EXPECT_EQ(written.getInt("copy"), 44);
    EXPECT_FALSE(container.writeValueOf("missing", written));
    EXPECT_FALSE(container.writeValueOf("first", written, ""));

    UValueContainer empty;
    EXPECT_TRUE(empty.readDefaults(group));
}

TEST(UValueContainerTest, AttributeListsSkipMissingKeys)
{
    UValueContainer container;
    UValue* first = container.addIntValue(-10, 100, nullptr, 1, "first");
    UValue* second = container.addIntValue(-10, 100, nullptr, 2, "second");
    container.addFloatValue(0.0f, 10.0f, nullptr, 3, "gain");
    first->setValue(-5);
    second->setValue(6);
    container.setFloatValueOf(3, 1.25f);

    FAttributes attributes;
    EXPECT_TRUE(container.storeValues(attributes));
    int64 stored = 0;
    ASSERT_TRUE(attributes.getInt64("first", stored));
    EXPECT_EQ(stored, -5) << "widened with its sign";

    UValueContainer target;
    UValue* restoredFirst = target.addIntValue(-10, 100, nullptr, 1, "first");
    UValue* absent = target.addIntValue(0, 100, nullptr, 9, "absent");
    UValue* restoredSecond = target.addIntValue(-10, 100, nullptr, 2, "second");
    target.addFloatValue(0.0f, 10.0f, nullptr, 3, "gain");
    absent->setValue(77);
    EXPECT_TRUE(target.restoreValues(attributes));
    EXPECT_EQ(restoredFirst->getValue(), -5);
    EXPECT_EQ(absent->getValue(), 77);
    EXPECT_EQ(restoredSecond->getValue(), 6);
    EXPECT_EQ(target.getFloatValueOf(3), 1.25f);
}
