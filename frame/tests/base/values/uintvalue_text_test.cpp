// Typed text and steps of the integer value.

#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// Sends typed text and single steps through an integer value and reads the result back after the
// calls. Text beyond the range is bounded, so "99" in -5..5 gives 5, and a step at either limit
// leaves the value where it is.
TEST(UValueKinds, IntegerValuesReadTextAndStep)
{
    UIntValue number(-5, 5);
    number.fromString(u"  3");
    EXPECT_EQ(number.getValue(), 3);
    number.fromString(u"99");
    EXPECT_EQ(number.getValue(), 5);
    number.fromString(u"none"); // no number in it: 0
    EXPECT_EQ(number.getValue(), 0);
    number.fromString(nullptr);
    EXPECT_EQ(number.getValue(), 0);
    number.setValue(5);
    number.increment();
    EXPECT_EQ(number.getValue(), 5);
    number.setValue(-5);
    number.decrement();
    EXPECT_EQ(number.getValue(), -5);
    number.increment();
    EXPECT_EQ(number.getValue(), -4);

    // The widest range steps without overflowing.
    UIntValue wide(std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max());
    wide.setValue(std::numeric_limits<int32>::max());
    wide.increment();
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::max());
    // The number lies below what 32 bits can hold, so the parser has to saturate at the minimum
    // instead of wrapping round.
    wide.fromString(u"-99999999999");
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::min());
    wide.decrement();
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::min());
}
