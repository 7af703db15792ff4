#include "base/utilities/cmrational.h"

#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

#include <limits>

TEST(CmRational, EqualityIsExactOrderIsByValue)
{
    CmRational half(1, 2), twoQuarters(2, 4), third(1, 3);
    EXPECT_FALSE(half.isEqual(&twoQuarters));
    EXPECT_EQ(half.compare(&twoQuarters), 0);
    EXPECT_TRUE(half.isEqual(&half));
    CmRational sameHalf(1, 2);
    EXPECT_TRUE(half.isEqual(&sameHalf));
    EXPECT_EQ(third.compare(&half), -1);
    EXPECT_EQ(half.compare(&third), 1);
    CmRational negative(-1, 2), negativeBelow(1, -2);
    EXPECT_EQ(negative.compare(&negativeBelow), 0);
    EXPECT_EQ(negative.compare(&third), -1);
}

TEST(CmRational, ZeroDenominators)
{
    CmRational infinite(1, 0), five(5, 1), undefined(0, 0), otherUndefined(0, 0), minusInfinite(-1, 0);
    EXPECT_EQ(infinite.compare(&five), 1);
    EXPECT_EQ(five.compare(&infinite), -1);
    EXPECT_EQ(minusInfinite.compare(&five), -1);
    // 0/0 is below everything, and equal only through the same two numbers.
    EXPECT_EQ(undefined.compare(&five), -1);
    EXPECT_EQ(five.compare(&undefined), -1);
    EXPECT_EQ(undefined.compare(&infinite), -1);
    EXPECT_EQ(undefined.compare(&otherUndefined), 0);
    EXPECT_EQ(undefined.compare(&undefined), 0);
    EXPECT_TRUE(undefined.isEqual(&otherUndefined));
}

TEST(CmRational, OtherObjectsByIdentity)
{
    CmRational half(1, 2);
    CmObject plain;
    EXPECT_FALSE(half.isEqual(&plain));
    EXPECT_EQ(half.compare(&plain), half.CmObject::compare(&plain));
    EXPECT_NE(half.compare(&plain), 0);
}

TEST(CmRational, CloneAndCreate)
{
    const int64 big = std::numeric_limits<int64>::max();
    CmRational value(big, -3);
    CmObject* copy = value.clone();
    ASSERT_TRUE(copy->isTypeOf("CmRational"));
    EXPECT_TRUE(copy->isEqual(&value));
    EXPECT_EQ(static_cast<CmRational*>(copy)->getNumerator(), big);
    copy->release();

    CmObject* made = FClassRegistry::instance()->createInstance("CmRational");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CmRational*>(made)->getNumerator(), 0);
    EXPECT_EQ(static_cast<CmRational*>(made)->getDenominator(), 1);
    made->release();
}

TEST(CmRational, Attributes)
{
    const int64 big = std::numeric_limits<int64>::min();
    CmRational stored(big, 7);
    FAttributes attributes;
    EXPECT_TRUE(stored.storeAttributes(attributes));
    int64 value = 0;
    ASSERT_TRUE(attributes.getInt64("Numerator", value));
    EXPECT_EQ(value, big);
    ASSERT_TRUE(attributes.getInt64("Denominator", value));
    EXPECT_EQ(value, 7);

    CmRational restored;
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_TRUE(restored.isEqual(&stored));

    // Only the numerator: false, though the numerator is already read.
    FAttributes half;
    half.setInt64("Numerator", 3);
    CmRational partial(1, 9);
    EXPECT_FALSE(partial.restoreAttributes(half));
    EXPECT_EQ(partial.getNumerator(), 3);
    EXPECT_EQ(partial.getDenominator(), 9);

    FAttributes onlyDenominator;
    onlyDenominator.setInt64("Denominator", 5);
    CmRational untouched(1, 9);
    EXPECT_FALSE(untouched.restoreAttributes(onlyDenominator));
    EXPECT_EQ(untouched.getNumerator(), 1);
    EXPECT_EQ(untouched.getDenominator(), 9);
}
