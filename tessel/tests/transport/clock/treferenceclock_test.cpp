/*
 * Checks that a reference clock converts between clock time and transport time by one offset, and
 * that its interface can be identified and queried.
 */
#include "transport/clock/treferenceclock.h"

#include <gtest/gtest.h>

using namespace Veltraxon;

TEST(TReferenceClock, MapsByOneOffset)
{
    TReferenceClock clock;
    IRefClock& face = clock;
    EXPECT_EQ(face.toTransportTime(12.5), 12.5);
    EXPECT_EQ(face.toClockTime(12.5), 12.5);
    // Pairs clock time 100 with transport time 2, an offset of 98: 101.5 - 98 = 3.5, and 3.5 + 98
    // = 101.5.
    EXPECT_EQ(face.setReference(100.0, 2.0), kResultOk);
    EXPECT_EQ(face.toTransportTime(101.5), 3.5);
    EXPECT_EQ(face.toClockTime(3.5), 101.5);

    // The copy must carry the offset along, and has a reference of its own to release.
    CmObject* copy = clock.clone();
    EXPECT_EQ(static_cast<TReferenceClock*>(copy)->toTransportTime(101.5), 3.5);
    copy->releaseRef();
}

TEST(TReferenceClock, TheInterfaceIdentifierIsByteExact)
{
    const unsigned char expected[16] = {0x16, 0x6A, 0x7A, 0xC9, 0xD9, 0x4A, 0x4E, 0x9F,
                                        0xB2, 0xBC, 0xD3, 0x0E, 0xFD, 0x5E, 0x1B, 0x13};
    char bytes[16];
    IRefClock::iid.toBytes(bytes);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), expected[i]) << i;

    TReferenceClock clock;
    void* face = nullptr;
    ASSERT_EQ(clock.queryInterface(IRefClock::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IRefClock*>(&clock));
    // Gives back the reference the query added, so the count returns to 1.
    static_cast<IRefClock*>(face)->release();
    EXPECT_EQ(clock.getRefCount(), 1);
}
