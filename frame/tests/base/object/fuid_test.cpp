#include "base/object/fuid.h"

#include <cstring>
#include <gtest/gtest.h>

using Veltraxon::FUID;

TEST(FUID, WordsAreStoredMostSignificantByteFirst)
{
    FUID id(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    char bytes[16];
    id.toBytes(bytes);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], i + 1);
    char text[33];
    id.toString(text);
    EXPECT_STREQ(text, "0102030405060708090A0B0C0D0E0F10");
}

TEST(FUID, TextRoundTripAndValidation)
{
    FUID id;
    ASSERT_TRUE(id.generate());
    ASSERT_TRUE(id.isValid());
    char text[33];
    id.toString(text);
    FUID back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back, id);

    FUID unchanged(1, 2, 3, 4);
    const FUID before = unchanged;
    EXPECT_FALSE(unchanged.fromString("0102030405060708090A0B0C0D0E0F1"));   // 31
    EXPECT_FALSE(unchanged.fromString("0102030405060708090A0B0C0D0E0F100")); // 33
    EXPECT_FALSE(unchanged.fromString(""));
    EXPECT_FALSE(unchanged.fromString(nullptr));
    EXPECT_EQ(unchanged, before);

    // Lower-case digits are accepted; a pair without a hex digit gives 0.
    ASSERT_TRUE(unchanged.fromString("ab02030405060708090a0b0c0d0eZZ10"));
    char bytes[16];
    unchanged.toBytes(bytes);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xAB);
    EXPECT_EQ(bytes[14], 0);
    EXPECT_EQ(bytes[15], 0x10);
}

TEST(FUID, ValidityAndEquality)
{
    FUID empty;
    EXPECT_FALSE(empty.isValid());
    char bytes[16] = {};
    bytes[15] = 1;
    FUID one(bytes);
    EXPECT_TRUE(one.isValid());
    EXPECT_NE(one, empty);
    FUID fromNull(static_cast<const char*>(nullptr));
    EXPECT_FALSE(fromNull.isValid());
    constexpr FUID compiled = FUID::fromHex("000000000000000000000000000000FF");
    EXPECT_TRUE(compiled == FUID(0, 0, 0, 0xFF));
}

TEST(FUID, GeneratedIdentifiersDiffer)
{
    FUID a, b;
    ASSERT_TRUE(a.generate());
    ASSERT_TRUE(b.generate());
    EXPECT_NE(a, b);
}
