// The order of overlapping audio events: play sections, the order key and the
// front test.

#include "audio/events/playsection.h"

#include "audio/events/maudioevent.h"
#include "model/contexts/mcontext.h"

#include <gtest/gtest.h>

// The sign depends on the starts alone; the ends 2.0 and 3.0 play no part. Equal starts give 1 in
// both directions and not 0, so the result cannot be used to detect equal sections.
TEST(PlaySection, EqualStartsCompareOneBothWays)
{
    PlaySection a(1.0, 2.0, 7);
    PlaySection b(1.0, 3.0, 8);
    PlaySection later(1.5, 2.0, 9);
    EXPECT_EQ(a.compare(&b), 1);
    EXPECT_EQ(b.compare(&a), 1);
    EXPECT_EQ(later.compare(&a), 1);
    EXPECT_EQ(a.compare(&later), -1);
    // The section reports the name of its base class, so it cannot be told apart by class name.
    EXPECT_STREQ(a.className(), "CmObject");
}

TEST(MTempoZone, KeepsItsValuesAndExtendsAtItsEnd)
{
    MTempoZone zone(1.0, 2.0, 3.0, 4.0);
    // Replaces both end values, 3.0 and 4.0, and leaves the starts. The clone is taken afterwards
    // and must show 5.0 and 6.0.
    zone.setEnd(5.0, 6.0);
    auto* copy = static_cast<MTempoZone*>(zone.clone());
    EXPECT_STREQ(copy->className(), "MTempoZone");
    EXPECT_TRUE(copy->isA("MTempoZone"));
    EXPECT_TRUE(copy->isA("CmObject"));
    EXPECT_EQ(copy->getStart1(), 1.0);
    EXPECT_EQ(copy->getStart2(), 2.0);
    EXPECT_EQ(copy->getEnd1(), 5.0);
    EXPECT_EQ(copy->getEnd2(), 6.0);
    copy->releaseRef();
}

TEST(AudioOrderKey, PacksOwnerAndEventNumbersWithTheirSigns)
{
    struct Case
    {
        int32 ownerVertical, ownerPriority, vertical, priority;
        bool owner;
        uint64 key;
    };
    // With an owner the key is a 64-bit sum that wraps: the owner's vertical * 65536 + priority,
    // shifted up 32 bits, plus the event's own vertical * 65536 + priority with its sign extended.
    // For {1, 0, -1, 0} that is 0x0001000000000000 plus 0xffffffffffff0000, which gives
    // 0x0000ffffffff0000. Without an owner the event's number itself moves to the upper half and
    // the lower half stays 0.
    const Case cases[] = {
        {0, 0, 0, -1, true, ~uint64(0)},
        {0, 0, 0, 0, true, 0},
        // A negative number of the event borrows from the owner's half.
        {1, 0, -1, 0, true, 0x0000ffffffff0000ull},
        {0, 1, 0, -2, true, 0x00000000fffffffeull},
        // Only the low 16 bits of the owner's vertical position enter.
        {0x12345, 0, 0, 0, true, 0x2345000000000000ull},
        {-1, -1, -1, -1, true, 0xfffefffefffeffffull},
        {0, 0, 1, 2, false, 0x0001000200000000ull},
        {0, 0, 0, -1, false, 0xffffffff00000000ull},
        {0, 0, INT32_MIN, INT32_MAX, true, 0xffff80007fffffffull},
    };
    for (const Case& c : cases)
    {
        const uint64 key = audioOrderKey(c.ownerVertical, c.ownerPriority, c.vertical, c.priority, c.owner);
        EXPECT_EQ(key, c.key) << c.ownerVertical << " " << c.ownerPriority << " " << c.vertical << " "
                              << c.priority;
    }
    // 1 * 65536 + 2 is 65538, found in the upper half.
    const uint64 plain = audioOrderKey(0, 0, 1, 2, false);
    EXPECT_EQ(uint32(plain >> 32), 65538u);
    EXPECT_EQ(uint32(plain), 0u);
}

TEST(AudioOrderKey, AContextWithoutAPartOwnerUsesTheEventsNumbersOnly)
{
    MContext context(nullptr);
    MAudioEvent event;
    event.setVertical(1);
    event.setPriority(2);
    // The same numbers as the plain key above, now read from the event; the context supplies no
    // owner.
    EXPECT_EQ(audioOrderKey(context, event), 0x0001000200000000ull);
    EXPECT_FALSE(passesOrderNumbers(nullptr));
    EXPECT_FALSE(passesOrderNumbers(&event));
}

TEST(FrontTest, OnlyAnEventStrictlyInsideWithNumbersNotBelowIsInFront)
{
    MContext context(nullptr);
    auto* a = new MAudioEvent;
    auto* b = new MAudioEvent;
    // The first event spans 0 to 10 and keeps the order numbers it was constructed with. The
    // second is moved and renumbered for each case.
    a->setStart(0.0);
    a->setLength(10.0);
    struct Case
    {
        double start, length;
        int32 vertical, priority;
        bool front;
    };
    // The first four rows lie inside, from 2 to 5, so the numbers decide. At vertical 0 the limit
    // runs between priority -1, which is in front, and -2, which is not. The vertical position
    // outweighs the priority: 1 with -5 wins, -1 with 9 loses. The last two rows end at 10 and 11,
    // so they are not inside and high numbers do not help.
    const Case cases[] = {
        {2.0, 3.0, 0, -1, true},
        {2.0, 3.0, 0, -2, false},
        {2.0, 3.0, 1, -5, true},
        {2.0, 3.0, -1, 9, false},
        // Starting together is never in front, whatever the numbers.
        {0.0, 3.0, 5, 5, false},
        {2.0, 8.0, 5, 5, false},
        {2.0, 9.0, 5, 5, false},
    };
    for (const Case& c : cases)
    {
        b->setStart(c.start);
        b->setLength(c.length);
        b->setVertical(c.vertical);
        b->setPriority(c.priority);
        EXPECT_EQ(isInFrontOf(context, *a, *b), c.front) << c.start << " " << c.length;
    }
    a->releaseRef();
    b->releaseRef();
}
