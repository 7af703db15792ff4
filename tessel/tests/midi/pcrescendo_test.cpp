/*
 * Checks how a crescendo scales a velocity by a level in percent, and that the pseudo events yield
 * no bytes to send. The level moves in a straight line from start to end over the duration; the
 * scaled velocity loses its fraction and stays within 1 to 127.
 */
#include "midi/pcrescendo.h"

#include <gtest/gtest.h>

TEST(PCrescendo, VelocityAtFollowsTheLevel)
{
    struct Case
    {
        const char* name;
        int32 startLevel, endLevel;
        double start, duration, time;
        int32 velocity, expected;
    };
    // Before the start the velocity passes unchanged, so the first row gives 100 and not 50. In
    // the decrescendo row, 3 of 4 seconds have passed, the level is 25, and 100 becomes 25.
    const Case cases[] = {
        {"before the start", 50, 200, 10.0, 2.0, 9.5, 100, 100},
        {"level 100 leaves it", 100, 100, 0.0, 2.0, 1.0, 77, 77},
        {"after the span: the end level", 50, 200, 0.0, 2.0, 3.0, 100, 127},
        {"end level 200 on 100 clamps", 200, 200, 0.0, 0.0, 0.0, 100, 127},
        {"level 1 on 50 gives at least 1", 1, 1, 0.0, 0.0, 0.0, 50, 1},
        {"scaled and truncated", 50, 50, 0.0, 0.0, 0.0, 75, 37},
        {"midway from 50 to 150 is 100", 50, 150, 0.0, 2.0, 1.0, 80, 80},
        {"a quarter from 50 to 150 is 75", 50, 150, 0.0, 2.0, 0.5, 80, 60},
        {"rounding: 50 + 100 x 0.105 = 60.5 -> 60", 50, 150, 0.0, 2.0, 0.21, 100, 60},
        {"decrescendo", 100, 0, 0.0, 4.0, 3.0, 100, 25},
        {"at the start: the start level", 50, 150, 2.0, 2.0, 2.0, 100, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PCrescendo crescendo(c.startLevel, c.endLevel);
        crescendo.startTime = c.start;
        crescendo.duration = c.duration;
        EXPECT_EQ(crescendo.velocityAt(c.time, c.velocity), c.expected);
    }
}

TEST(PCrescendo, PseudoEventsCarryTheirStatusAndAreNeverSent)
{
    // An end level of 120 turns velocity 100 into 120, below the limit of 127, so the clamp cannot
    // hide a wrong level.
    PCrescendo crescendo(0, 120);
    EXPECT_EQ(crescendo.getStatusByte(), 0x60);
    EXPECT_EQ(crescendo.startTime, -1.0);
    EXPECT_EQ(crescendo.duration, -1.0);
    EXPECT_EQ(crescendo.startLevel, 0);
    EXPECT_EQ(crescendo.endLevel, 120);
    EXPECT_EQ(crescendo.getBytes(nullptr, 0), 0);
    // Unset start and span: the end level from the first note on.
    EXPECT_EQ(crescendo.velocityAt(0.0, 100), 120);

    PDirection direction(3);
    EXPECT_EQ(direction.getStatusByte(), 0x50);
    EXPECT_EQ(direction.getValue(), 3);
    EXPECT_EQ(direction.getBytes(nullptr, 0), 0);
    auto* copy = static_cast<PDirection*>(direction.clone());
    EXPECT_STREQ(copy->className(), "PDirection");
    EXPECT_EQ(copy->getValue(), 3);
    // The clone is a separate heap object and needs its own release; the original lives on the
    // stack.
    copy->release();
}
