/*
 * Generates two identifiers in a row and checks that they differ and that the first carries its
 * fixed bits.
 */
#include "platform/text/uuid.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Uuid, TwoCallsGiveDifferentVersion4Identifiers)
{
    unsigned char a[16], b[16];
    ASSERT_TRUE(Platform::generateUuid(a));
    ASSERT_TRUE(Platform::generateUuid(b));
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    EXPECT_EQ(a[6] >> 4, 4);      // version 4
    EXPECT_EQ(a[8] & 0xC0, 0x80); // RFC 4122 variant
}
