#include "base/object/fexception.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::u16string repeated(size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count; ++i)
        text.push_back(static_cast<char16>(u'A' + i % 26));
    return text;
}

TEST(FException, KeepsAtMost254Characters)
{
    struct Case
    {
        size_t length;
        size_t kept;
    };
    const Case cases[] = {{0, 0}, {10, 10}, {253, 253}, {254, 254}, {255, 254}, {256, 254}, {300, 254}};
    for (const Case& c : cases)
    {
        const std::u16string text = repeated(c.length);
        FException exception(7, text.c_str());
        EXPECT_EQ(std::u16string(exception.getText()), text.substr(0, c.kept)) << "length " << c.length;
        EXPECT_EQ(exception.getCode(), 7);
    }
}

TEST(FException, NullTextIsEmpty)
{
    FException exception(-3, nullptr);
    EXPECT_EQ(exception.getText()[0], u'\0');
    EXPECT_EQ(exception.getCode(), -3);
}

TEST(FException, CaughtCopyKeepsCodeAndText)
{
    try
    {
        throw FException(42, u"Not enough disk space");
    }
    catch (const FException& caught)
    {
        EXPECT_EQ(std::u16string(caught.getText()), u"Not enough disk space");
        EXPECT_EQ(caught.getCode(), 42);
    }
}

} // namespace
