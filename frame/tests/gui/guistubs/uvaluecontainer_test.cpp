// Values held by name and tag in a controller, and an integer range moved
// from below.

#include "base/values/uvalue.h"
#include "gui/guistubs/uvaluecontainer.h"

#include <gtest/gtest.h>

namespace
{

class EdevValueOwner : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* sender, int32 code) override
    {
        lastSender = sender;
        lastCode = code;
        ++updates;
    }
    CmObject* lastSender = nullptr;
    int32 lastCode = 0;
    int32 updates = 0;
};

} // namespace

TEST(UValueContainerTest, FindsValuesByNameTagAndIndex)
{
    EdevValueOwner owner;
    auto* container = new UValueContainer;
    auto* level = new UIntValue(0, 10);
    auto* title = new UStringValue(u"Card");
    EXPECT_TRUE(container->addValue(level, &owner, 100, "level"));
    EXPECT_TRUE(container->addValue(title, nullptr, 0, "title"));
    // A null value or a name already taken is refused (the caller keeps it).
    EXPECT_FALSE(container->addValue(nullptr, nullptr, 1, "none"));
    auto* twice = new UIntValue(0, 1);
    EXPECT_FALSE(container->addValue(twice, nullptr, 2, "level"));
    twice->releaseRef();

    EXPECT_EQ(container->countValues(), 2);
    EXPECT_EQ(container->findValue("level"), level);
    EXPECT_EQ(container->getValue("title"), title);
    EXPECT_EQ(container->findValue("Level"), nullptr);
    EXPECT_EQ(container->findValue(nullptr), nullptr);
    EXPECT_EQ(container->getValueByTag(100), level);
    EXPECT_EQ(container->getValueByTag(7), nullptr);
    EXPECT_STREQ(container->getValueName(1), "title");
    EXPECT_EQ(container->getValueName(2), nullptr);
    EXPECT_EQ(container->getValueAt(-1), nullptr);

    // Bound to its owner under the tag: the owner hears the value's changes.
    EXPECT_EQ(level->getTag(), 100);
    EXPECT_EQ(level->getOwner(), &owner);
    level->setValue(4);
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(owner.lastSender, level);

    // A copy holds values of its own under the same names and tags.
    auto* copy = static_cast<UValueContainer*>(container->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->findValue("level"), nullptr);
    EXPECT_NE(copy->findValue("level"), level);
    EXPECT_EQ(copy->findValue("level")->getValue(), 4);
    EXPECT_EQ(copy->getValueByTag(100), copy->findValue("level"));
    copy->releaseRef();
    container->releaseRef();
}

TEST(UValueContainerTest, RaisingTheMinimumKeepsTheValueInRange)
{
    struct Case
    {
        int32 minimum;
        int32 value;
        int32 max;
    } const cases[] = {{3, 5, 10}, {7, 7, 10}, {12, 12, 12}, {-5, 5, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minimum);
        UIntValue value(0, 10);
        value.setValue(5);
        value.setMin(c.minimum);
        EXPECT_EQ(value.getMin(), c.minimum);
        EXPECT_EQ(value.getMax(), c.max);
        EXPECT_EQ(value.getValue(), c.value);
    }
}
