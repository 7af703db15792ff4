/*
 * Checks who owns what in the event string and in the event that carries a type, a value and
 * optional data. The string shares the events it is given by holding a reference to each, while
 * its clone holds events of its own. PSmfEvent copies the caller's bytes, and its clone copies
 * them again.
 */
#include "midi/pmidistring.h"
#include "midi/psmfevent.h"
#include "midi/psysexevent.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PMidiString, HoldsItsEventsInOrderAndCopiesThem)
{
    auto* string = new PMidiString;
    EXPECT_EQ(string->countEvents(), 0);
    EXPECT_FALSE(string->addEvent(nullptr));
    auto* bank = new PMidiEvent(0xB2, 0, 1);
    auto* program = new PMidiEvent(0xC2, 5);
    const uint8 dump[] = {0xF0, 0x43, 0x10, 0xF7};
    auto* sysex = new PSysexEvent(dump, 0, 4);
    for (PEvent* event : std::vector<PEvent*>{bank, program, sysex})
    {
        EXPECT_TRUE(string->addEvent(event));
        // One reference is the test's and the other the string's.
        EXPECT_EQ(event->getRefCount(), 2);
    }
    EXPECT_EQ(string->countEvents(), 3);
    EXPECT_EQ(string->getEventAt(0), bank);
    EXPECT_EQ(string->getEventAt(2), sysex);
    // Valid indexes for three events are 0 to 2; one past the end and a negative index both give
    // null.
    EXPECT_EQ(string->getEventAt(3), nullptr);
    EXPECT_EQ(string->getEventAt(-1), nullptr);

    auto* copy = static_cast<PMidiString*>(string->clone());
    EXPECT_STREQ(copy->className(), "PMidiString");
    ASSERT_EQ(copy->countEvents(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_NE(copy->getEventAt(i), string->getEventAt(i));
        EXPECT_TRUE(copy->getEventAt(i)->isEqual(string->getEventAt(i)));
    }
    // The string's references go with it and the counts fall back to 1. Had the clone shared the
    // events, they would stay at 2.
    string->release();
    for (PEvent* event : std::vector<PEvent*>{bank, program, sysex})
    {
        EXPECT_EQ(event->getRefCount(), 1);
        event->release();
    }
    copy->release();
}

TEST(PSmfEvent, CopiesDataOnlyWhenDataAndLengthAreGiven)
{
    // The three bytes read as one big-endian number, 0x07A120, are 500000, the value also passed
    // to the constructor.
    const uint8 tempo[] = {0x07, 0xA1, 0x20};
    struct Case
    {
        const char* name;
        const uint8* data;
        int32 length;
        int32 expected;
    };
    const Case cases[] = {
        {"data and length", tempo, 3, 3},
        {"a length without data reads nothing", nullptr, 3, 0},
        {"data without length", tempo, 0, 0},
        {"a negative length", tempo, -2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* event = new PSmfEvent(0x51, c.data, c.length, 500000);
        EXPECT_EQ(event->getType(), 0x51);
        EXPECT_EQ(event->getValue(), 500000);
        EXPECT_EQ(event->getDataLength(), c.expected);
        EXPECT_EQ(event->getData() == nullptr, c.expected == 0);
        if (c.expected > 0)
        {
            // The event must hold its own buffer, since the caller's array may not live as long.
            EXPECT_NE(event->getData(), c.data);
            EXPECT_EQ(std::vector<uint8>(event->getData(), event->getData() + 3),
                      std::vector<uint8>(tempo, tempo + 3));
        }
        // Not a message an output could send.
        EXPECT_EQ(event->getBytes(nullptr, 0), 0);
        auto* copy = static_cast<PSmfEvent*>(event->clone());
        EXPECT_TRUE(copy->isEqual(event));
        // Without data both pointers are null, so they are compared only when bytes were copied.
        EXPECT_TRUE(c.expected == 0 || copy->getData() != event->getData());
        event->release();
        copy->release();
    }
}
