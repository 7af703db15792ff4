#include "midi/imidieventreceiver.h"
#include "midi/pdevicesettings.h"
#include "midi/pmididevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"

#include "base/memory/frecyclepool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8>;

Bytes eventBytes(const PMidiEvent& event)
{
    Bytes out(std::size_t(event.getBytes(nullptr, 0)));
    event.getBytes(out.data(), int32(out.size()));
    return out;
}

// Every message `read` finds in the buffer, as bytes.
std::vector<Bytes> readAll(const Bytes& buffer)
{
    std::vector<Bytes> found;
    int32 at = 0;
    while (at < int32(buffer.size()))
    {
        int32 consumed = 0;
        PMidiEvent* event = PMidiEvent::read(buffer.data() + at, int32(buffer.size()) - at, consumed);
        EXPECT_GT(consumed, 0);
        if (consumed <= 0) break;
        at += consumed;
        if (!event) break;
        found.push_back(eventBytes(*event));
        event->release();
    }
    return found;
}

} // namespace

TEST(PMidiEvent, ChannelEventKeepsStatusDataAndFlags)
{
    auto* event = new PMidiEvent(0x99, 60, 100);
    EXPECT_EQ(event->getStatus(), 0x99);
    EXPECT_EQ(event->getCommand(), 0x90);
    EXPECT_EQ(event->getChannel(), 9);
    EXPECT_EQ(event->getData1(), 60);
    EXPECT_EQ(event->getData2(), 100);
    EXPECT_FALSE(event->isSysex());
    EXPECT_EQ(event->getSysexData(), nullptr);
    EXPECT_EQ(event->getSysexLength(), 0);
    EXPECT_TRUE(event->getFlags() & PEvent::kMidiEvent);
    EXPECT_FALSE(event->getFlags() & PEvent::kRunningTime);
    EXPECT_EQ(event->getTime(), -1.0); // due at once until stamped

    event->setFlags(PMidiEvent::kClickNote);
    event->setTime(2.5);
    event->setEnd(2.625);
    EXPECT_EQ(event->getLength(), 0.125);
    event->setEnd(1.0); // an end before the time leaves a point event
    EXPECT_EQ(event->getLength(), 0.0);
    EXPECT_TRUE(event->getFlags() & PMidiEvent::kClickNote);
    EXPECT_EQ(eventBytes(*event), (Bytes{0x99, 60, 100}));
    event->release();
}

TEST(PMidiEvent, SystemMessagesAnswerTheirWholeStatusAndLength)
{
    struct Case
    {
        uint8 status;
        int32 length;
    };
    const Case cases[] = {{0x80, 3}, {0xA5, 3}, {0xB0, 3}, {0xC3, 2}, {0xDF, 2}, {0xE0, 3}, {0xF0, 0},
                          {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF6, 1}, {0xF7, 0},
                          {0xF8, 1}, {0xF9, 0}, {0xFA, 1}, {0xFD, 0}, {0xFE, 1}, {0xFF, 1}, {0x40, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(PMidiEvent::messageLength(c.status), c.length);
        if (c.status >= 0xF1)
        {
            PMidiEvent event(c.status, 0x72, 0);
            EXPECT_EQ(event.getStatus(), c.status);
            EXPECT_EQ(event.getCommand(), c.status);
        }
    }
    PMidiEvent quarter(0xF1, 0x72, 0);
    EXPECT_EQ(eventBytes(quarter), (Bytes{0xF1, 0x72}));
}

TEST(PMidiEvent, SysexTakesItsBytesWithinTheBuffer)
{
    const Bytes mtcFull = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7, 0x90, 0x40};
    struct Case
    {
        const char* name;
        Bytes buffer;
        int32 length;
        Bytes expected;
    };
    const Case cases[] = {
        {"length 0 stops after the first F7", mtcFull, 0, Bytes(mtcFull.begin(), mtcFull.begin() + 10)},
        {"negative length the same", mtcFull, -5, Bytes(mtcFull.begin(), mtcFull.begin() + 10)},
        {"a given length is taken as it is", mtcFull, 4, Bytes(mtcFull.begin(), mtcFull.begin() + 4)},
        {"a length beyond the buffer stops at its end", {0xF0, 0x01, 0xF7}, 100, {0xF0, 0x01, 0xF7}},
        {"no F7: the buffer's bytes, not beyond", {0xF0, 0x7E, 0x01}, 0, {0xF0, 0x7E, 0x01}},
        {"bytes before F0 are left out", {0x00, 0x12, 0xF0, 0x05, 0xF7}, 0, {0xF0, 0x05, 0xF7}},
        {"no F0: empty", {0x01, 0x02, 0xF7}, 0, {}},
        {"empty buffer", {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The buffer's exact size on the heap, so that a read past it is caught.
        auto* copy = new uint8[c.buffer.size() + 1];
        std::copy(c.buffer.begin(), c.buffer.end(), copy);
        auto* event = new PMidiEvent(c.buffer.empty() ? nullptr : copy, c.length, int32(c.buffer.size()));
        delete[] copy;
        const Bytes got(event->getSysexData(), event->getSysexData() + event->getSysexLength());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(event->isSysex(), !c.expected.empty());
        EXPECT_EQ(event->getStatus(), c.expected.empty() ? 0 : 0xF0);
        if (!c.expected.empty())
        {
            EXPECT_EQ(eventBytes(*event), c.expected);
        }

        // A copy owns bytes of its own.
        auto* clone = static_cast<PMidiEvent*>(event->clone());
        EXPECT_TRUE(clone->isEqual(event));
        EXPECT_TRUE(c.expected.empty() || clone->getSysexData() != event->getSysexData());
        event->release();
        const Bytes cloned(clone->getSysexData(), clone->getSysexData() + clone->getSysexLength());
        EXPECT_EQ(cloned, c.expected);
        clone->release();
    }
}

TEST(PMidiEvent, ReadWalksOutsideBytesToCompleteMessages)
{
    struct Case
    {
        const char* name;
        Bytes buffer;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"messages in a row",
         {0x90, 60, 100, 0xF1, 0x21, 0xC2, 5, 0xF8},
         {{0x90, 60, 100}, {0xF1, 0x21}, {0xC2, 5}, {0xF8}}},
        {"leading data bytes are skipped", {0x01, 0x02, 0x80, 60, 0}, {{0x80, 60, 0}}},
        {"a message cut short by the end is dropped", {0xB0, 7}, {}},
        {"a message cut short by a status is dropped", {0x90, 60, 0xF8, 0x91, 1, 2}, {{0xF8}, {0x91, 1, 2}}},
        {"sysex to its F7",
         {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0xF7, 0xFE},
         {{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0xF7}, {0xFE}}},
        {"sysex without F7 before the end is dropped", {0xF0, 0x7F, 0x7F, 0x06}, {}},
        {"sysex cut short by a status", {0xF0, 0x01, 0x90, 1, 2}, {{0x90, 1, 2}}},
        {"stray F7 and undefined statuses are skipped", {0xF7, 0xF4, 0xF9, 0xFD, 0xF6}, {{0xF6}}},
        {"song position", {0xF2, 0x10, 0x20}, {{0xF2, 0x10, 0x20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.buffer), c.expected);
    }
    int32 consumed = -1;
    EXPECT_EQ(PMidiEvent::read(nullptr, 10, consumed), nullptr);
    EXPECT_EQ(consumed, 0);
}

TEST(PMidiEvent, EventsComeFromAndGoBackToThePool)
{
    FRecyclePool& pool = PMidiEvent::getPool();
    EXPECT_EQ(pool.getBlockSize(), sizeof(PMidiEvent));
    auto* first = new PMidiEvent(0x90, 1, 2);
    first->release();
    const int32 kept = pool.getFreeCount();
    EXPECT_GE(kept, 1);
    auto* second = new PMidiEvent(0x80, 1, 2);
    // Other threads' tests may use the pool too, so only the block's reuse
    // within this thread's sequence is certain when no one else frees.
    EXPECT_LE(pool.getFreeCount(), kept);
    second->release();

    // A derived event of another size goes to the heap, and back there.
    struct Bigger : PMidiEvent
    {
        double extra[4] = {};
    };
    auto* bigger = new Bigger;
    bigger->release();
}
