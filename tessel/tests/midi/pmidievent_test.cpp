/*
 * Pins down the MIDI event: how it splits status, channel and data, copies system exclusive bytes,
 * reads raw bytes into messages, clones itself and takes its memory from a shared pool. Most tests
 * are tables whose rows pair an input with the expected answers. eventBytes turns an event back
 * into bytes, and readAll uses it to walk a buffer message by message. The clock converter, the
 * block reserve and the pool are shared by all events, so the tests that touch them restore the
 * converter or measure relative to the state they find.
 */
#include "midi/imidieventreceiver.h"
#include "midi/pcrescendo.h"
#include "midi/pdevicesettings.h"
#include "midi/pmididevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidistring.h"
#include "midi/psmfevent.h"
#include "midi/psysexevent.h"

#include "base/memory/frecyclepool.h"
#include "model/devices/events/peventqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8>;

// Asks twice: with no buffer getBytes only answers the length, which sizes the vector, and the
// second call fills it. A program change such as C2 05 so gives two bytes and not three.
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
        // Each read must move on by at least one byte. The break keeps a read that consumes
        // nothing from turning this loop into an endless one.
        EXPECT_GT(consumed, 0);
        if (consumed <= 0) break;
        at += consumed;
        // A null event means that no complete message was found from here on. Incomplete messages
        // in the middle do not end the walk, as read passes over them and returns the next
        // complete one.
        if (!event) break;
        found.push_back(eventBytes(*event));
        event->release();
    }
    return found;
}

} // namespace

TEST(PMidiEvent, ChannelEventKeepsStatusDataAndFlags)
{
    // The status byte holds two things: 0x99 splits into the kind 0x90 and the channel 9, counted
    // from 0.
    auto* event = new PMidiEvent(0x99, 60, 100);
    EXPECT_EQ(event->getStatusByte(), 0x99);
    EXPECT_EQ(event->getStatus(), 0x90);
    EXPECT_EQ(event->getChannel(), 9);
    EXPECT_EQ(event->getData1(), 60);
    EXPECT_EQ(event->getData2(), 100);
    EXPECT_FALSE(event->isSysex());
    EXPECT_EQ(event->getSysexData(), nullptr);
    EXPECT_EQ(event->getSysexLength(), 0);
    EXPECT_TRUE(event->getFlags() & PEvent::kMidiEvent);
    EXPECT_FALSE(event->getFlags() & PEvent::kRunningTime);
    EXPECT_EQ(event->getTime(), -1.0); // due at once until stamped

    event->setFlags(PMidiEvent::kImmediate);
    event->setTime(2.5);
    // Start and end are binary fractions, so 2.625 - 2.5 is exactly 0.125 and the doubles can be
    // compared without a tolerance.
    event->setEnd(2.625);
    EXPECT_EQ(event->getLength(), 0.125);
    event->setEnd(1.0); // an end before the time leaves a point event
    EXPECT_EQ(event->getLength(), 0.0);
    EXPECT_TRUE(event->getFlags() & PMidiEvent::kImmediate);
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
    // The length counts the status byte. It is 0 where the status alone does not settle it or
    // starts no message: F0 and F7 belong to system exclusive, F4, F5, F9 and FD are undefined,
    // and 0x40 is a data byte.
    const Case cases[] = {{0x80, 3}, {0xA5, 3}, {0xB0, 3}, {0xC3, 2}, {0xDF, 2}, {0xE0, 3}, {0xF0, 0},
                          {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF6, 1}, {0xF7, 0},
                          {0xF8, 1}, {0xF9, 0}, {0xFA, 1}, {0xFD, 0}, {0xFE, 1}, {0xFF, 1}, {0x40, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(PMidiEvent::messageLength(c.status), c.length);
        // From F1 upwards the low four bits are part of the message type and not a channel, so
        // getStatus must return the whole byte. For 0xF8 it answers 0xF8 and not 0xF0.
        if (c.status >= 0xF1)
        {
            PMidiEvent event(c.status, 0x72, 0);
            EXPECT_EQ(event.getStatus(), c.status);
            EXPECT_EQ(event.getStatusByte(), c.status);
        }
    }
    // The event stores two data bytes, but a quarter frame has one, so the trailing 0 must not be
    // sent.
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
    // In the first row the F7 is the tenth of twelve bytes, so 90 40 behind it is left out. A
    // given length wins over the F7: with 4 the result is F0 7F 7F 01, and no F7 is added to close
    // it.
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
        // The buffer is deleted before the event is examined, so the checks below hold only if the
        // constructor has copied the bytes.
        delete[] copy;
        const Bytes got(event->getSysexData(), event->getSysexData() + event->getSysexLength());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(event->isSysex(), !c.expected.empty());
        // Without an F0 the event stays empty and has the status 0, so it does not pass for a
        // system exclusive message.
        EXPECT_EQ(event->getStatus(), c.expected.empty() ? 0 : 0xF0);
        if (!c.expected.empty())
        {
            EXPECT_EQ(eventBytes(*event), c.expected);
        }

        // A copy owns bytes of its own.
        auto* clone = static_cast<PMidiEvent*>(event->clone());
        EXPECT_TRUE(clone->isEqual(event));
        EXPECT_TRUE(c.expected.empty() || clone->getSysexData() != event->getSysexData());
        // The original goes first, and the clone's bytes are read after that; a clone that merely
        // shared the buffer would fail here.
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
    // A trace of the row cut short by a status: 0x90 needs two data bytes, but after 60 comes
    // 0xF8, so the note is dropped. Reading goes on at 0xF8 itself, which is a whole message, and
    // then finds 91 01 02. The status that interrupts a message is thus never lost.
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
    // Starts at -1 so that the 0 afterwards shows that read sets the count even when it gets no
    // buffer.
    int32 consumed = -1;
    EXPECT_EQ(PMidiEvent::read(nullptr, 10, consumed), nullptr);
    EXPECT_EQ(consumed, 0);
}

TEST(PMidiEvent, StatusChannelAndDataRules)
{
    // One table: the event as made, what is done to it, the bytes and answers after.
    struct Case
    {
        const char* name;
        uint8 status, data1, data2;
        void (*change)(PMidiEvent&);
        uint8 statusByte, kind, channel, wantData1;
    };
    // A change of kind keeps the low four bits: 0x93 with setStatus(0xB0) gives 0xB3, and 0xC9
    // gives 0xC3 because its own 9 is ignored. setChannel(0x1E) keeps 0xE, so 0xC0 becomes 0xCE.
    // On system statuses setChannel does nothing, yet getChannel still answers the low four bits,
    // which is 8 for 0xF8. Data is cut to eight bits and not to seven: 0x1C5 becomes 0xC5.
    const Case cases[] = {
        {"note-on on channel 3", 0x93, 0x3C, 0x64, [](PMidiEvent&) {}, 0x93, 0x90, 3, 0x3C},
        {"kind changes, channel stays", 0x93, 7, 0x64, [](PMidiEvent& e) { e.setStatus(0xB0); }, 0xB3, 0xB0,
         3, 7},
        {"low nibble of a kind is ignored", 0x93, 7, 0x64, [](PMidiEvent& e) { e.setStatus(0xC9); }, 0xC3,
         0xC0, 3, 7},
        {"system status replaces the byte", 0x93, 7, 0x64, [](PMidiEvent& e) { e.setStatus(0xF8); }, 0xF8,
         0xF8, 8, 7},
        {"channel set", 0xC0, 1, 0, [](PMidiEvent& e) { e.setChannel(5); }, 0xC5, 0xC0, 5, 1},
        {"channel keeps its low four bits", 0xC0, 1, 0, [](PMidiEvent& e) { e.setChannel(0x1E); }, 0xCE, 0xC0,
         14, 1},
        {"no channel on system statuses", 0xF0, 0, 0, [](PMidiEvent& e) { e.setChannel(5); }, 0xF0, 0xF0, 0,
         0},
        {"no channel on clock", 0xF8, 0, 0, [](PMidiEvent& e) { e.setChannel(5); }, 0xF8, 0xF8, 8, 0},
        {"data setters keep the low byte", 0xB0, 0, 0, [](PMidiEvent& e) { e.setData1(0x1C5); }, 0xB0, 0xB0,
         0, 0xC5},
        {"whole byte set", 0x90, 0, 0, [](PMidiEvent& e) { e.setStatusByte(0xE7); }, 0xE7, 0xE0, 7, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PMidiEvent event(c.status, c.data1, c.data2);
        c.change(event);
        EXPECT_EQ(event.getStatusByte(), c.statusByte);
        EXPECT_EQ(event.getStatus(), c.kind);
        EXPECT_EQ(event.getChannel(), c.channel);
        EXPECT_EQ(event.getData1(), c.wantData1);
    }
    PMidiEvent fourth(0x80, 60, 0);
    // 0x140 is cut to its low byte, 0x40. The release velocity reads the same value, so the two
    // cannot be set apart from each other.
    fourth.setFourthByte(0x140);
    EXPECT_EQ(fourth.getFourthByte(), 0x40);
    EXPECT_EQ(fourth.getReleaseVelocity(), 0x40);
}

TEST(PMidiEvent, NoteOffAndTextFollowTheKindOfMessage)
{
    struct Case
    {
        uint8 status, data1, data2;
        bool noteOff;
        const char* text;
    };
    // A note-off is either the kind 0x80 with any velocity or a note-on with velocity 0; a zero in
    // other kinds means nothing of that sort. The text shows the kind without the channel, so 0x93
    // prints as 90, while the system status F2 prints whole.
    const Case cases[] = {
        {0x80, 0x3C, 0x40, true, "80 3C 40"},  {0x8F, 0x3C, 0x00, true, "80 3C 00"},
        {0x90, 0x3C, 0x00, true, "90 3C 00"},  {0x93, 0x3C, 0x01, false, "90 3C 01"},
        {0x93, 0x3C, 0x64, false, "90 3C 64"}, {0xB0, 0x07, 0x00, false, "B0 07 00"},
        {0xF2, 0x10, 0x02, false, "F2 10 02"}, {0xA0, 0x3C, 0x00, false, "A0 3C 00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        PMidiEvent event(c.status, c.data1, c.data2);
        EXPECT_EQ(event.isNoteOff(), c.noteOff);
        EXPECT_EQ(event.toText(), c.text);
    }
}

TEST(PMidiEvent, ConstructorsAndCloneKeepEveryField)
{
    PMidiEvent scratch;
    EXPECT_EQ(scratch.getStatusByte(), 0);
    EXPECT_EQ(scratch.getData1(), 0);
    EXPECT_EQ(scratch.getData2(), 0);
    EXPECT_EQ(scratch.getFourthByte(), 0);
    EXPECT_EQ(scratch.getSysexData(), nullptr);
    EXPECT_EQ(scratch.getFlags(), PEvent::kMidiEvent);
    EXPECT_EQ(scratch.getTime(), -1.0); // due now

    PMidiEvent made(0x91, 0x40, 0x50);
    EXPECT_EQ(made.getFourthByte(), 0);
    EXPECT_EQ(made.getFlags(), PEvent::kMidiEvent);

    // Only the address of this variable matters, as a source that can be recognised again. There
    // is no real object behind it, so the event may store and compare the pointer but not call
    // through it.
    int sourceMark = 0;
    auto* event = new PMidiEvent(0x92, 0x3C, 0x64);
    event->setFourthByte(0x22);
    // The tuning is kept because the event is already a note-on with a velocity above 0; on
    // another kind of event the call would leave it at 0.
    event->setTuning(-14);
    event->setTime(1.25);
    event->setLength(0.5);
    event->setOffset(0.125);
    event->setExtraOffset(64.0);
    event->setFlags(PMidiEvent::kImmediate | PMidiEvent::kMadeByProgram);
    event->setSource(reinterpret_cast<Veltraxon::FUnknown*>(&sourceMark));
    auto* copy = static_cast<PMidiEvent*>(event->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "PMidiEvent");
    EXPECT_TRUE(copy->isEqual(event));
    EXPECT_EQ(copy->getStatusByte(), 0x92);
    EXPECT_EQ(copy->getData1(), 0x3C);
    EXPECT_EQ(copy->getData2(), 0x64);
    EXPECT_EQ(copy->getFourthByte(), 0x22);
    EXPECT_TRUE(copy->hasTuning());
    EXPECT_EQ(copy->getTuning(), -14);
    EXPECT_EQ(copy->getTime(), 1.25);
    // The end is not a field set here but follows from the time and the length: 1.25 + 0.5 = 1.75.
    EXPECT_EQ(copy->getEnd(), 1.75);
    EXPECT_EQ(copy->getOffset(), 0.125);
    EXPECT_EQ(copy->getExtraOffset(), 64.0);
    EXPECT_EQ(copy->getFlags(), event->getFlags());
    EXPECT_EQ(copy->getSource(), event->getSource());
    // Independent from then on.
    copy->setData2(1);
    copy->setTime(3.0);
    EXPECT_EQ(event->getData2(), 0x64);
    EXPECT_EQ(event->getTime(), 1.25);
    event->release();
    EXPECT_EQ(copy->getData1(), 0x3C);
    copy->release();
}

TEST(PMidiEvent, TuningOnlyOnSoundingNoteOns)
{
    struct Case
    {
        const char* name;
        uint8 status, velocity;
        int32 cents;
        bool kept;
    };
    // Tuning needs a note that sounds, so a note-off, a velocity of 0 and a controller all refuse
    // it. An offset of 0 cents counts as no tuning, so hasTuning answers false even on a note-on.
    const Case cases[] = {
        {"note-on", 0x90, 100, 25, true},
        {"negative offset", 0x95, 1, -50, true},
        {"offset 0", 0x90, 100, 0, false},
        {"note-off", 0x80, 64, 25, false},
        {"note-on with velocity 0", 0x90, 0, 25, false},
        {"controller", 0xB0, 100, 25, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PMidiEvent event(c.status, 60, c.velocity);
        event.setTuning(c.cents);
        EXPECT_EQ(event.hasTuning(), c.kept);
        EXPECT_EQ(event.getTuning(), c.kept ? c.cents : 0);
        // The tuning has a place of its own and must not spill into the fourth byte, which holds
        // the release velocity.
        EXPECT_EQ(event.getFourthByte(), 0);
    }
}

TEST(PMidiEvent, TimeMinusOneIsNowAndEndsKeepLengthsPositive)
{
    PMidiEvent event(0x90, 60, 100);
    EXPECT_EQ(event.getTime(), -1.0);
    struct Case
    {
        double time, end, length;
    };
    // In the third row the end 1.0 lies before the time 2.0. The length becomes 0 and not -1, and
    // getEnd then answers 2.0, the time itself. The row with equal times ends at the same length
    // without any correction.
    const Case cases[] = {{2.0, 2.5, 0.5}, {2.0, 2.0, 0.0}, {2.0, 1.0, 0.0}, {0.0, 1e9, 1e9}};
    for (const Case& c : cases)
    {
        event.setTime(c.time);
        event.setEnd(c.end);
        EXPECT_EQ(event.getLength(), c.length);
        EXPECT_EQ(event.getEnd(), c.time + c.length);
    }
    // Times are doubles: a late position keeps its sub-millisecond part.
    event.setTime(86400.0 + 1e-6);
    // A 32-bit float has steps of about 0.008 at 86400, so it would lose the added microsecond;
    // this comparison passes only while the time stays a double all the way.
    EXPECT_EQ(event.getTime(), 86400.0 + 1e-6);
}

TEST(PMidiEvent, FlagReadings)
{
    // 0x800 is the running time still to become clock time; 0x2 alone says
    // nothing about the kind (a parameter event is a PParamEvent).
    auto* event = new PMidiEvent(0x90, 60, 100);
    event->setFlags(PEvent::kRunningTime | PEvent::kParamEvent);
    event->setTime(4.0);
    // The converter is shared by all events, so it is taken away again right after its one use. It
    // turns 4.0 into 104.0, and the running time flag is cleared with it, which keeps a converted
    // time from being taken for a running one later.
    PEvent::setClockTimeConverter([](double running) { return running + 100.0; });
    event->convertToClockTime();
    PEvent::setClockTimeConverter(nullptr);
    EXPECT_EQ(event->getTime(), 104.0);
    EXPECT_FALSE(event->getFlags() & PEvent::kRunningTime);
    EXPECT_TRUE(event->isA("PMidiEvent"));
    EXPECT_TRUE(event->getFlags() & PEvent::kMidiEvent);
    EXPECT_FALSE(event->isParamEvent());

    // So a queue that drops the ramps of one parameter keeps the MIDI events.
    PEventQueue queue;
    auto* ramp = new PParamEvent(0, 5, 1.0, 0.5f);
    EXPECT_TRUE(ramp->isParamEvent());
    event->setTime(0.5);
    // The queue holds references of its own, so the test can release the ramp at once and still
    // expects to find its own event in the queue.
    queue.insertSorted(event);
    queue.insertSorted(ramp);
    ramp->release();
    // Tries a wide range of keys, negative ones included, so that no key the MIDI event might
    // answer to is left out. Afterwards the ramp is gone and the MIDI event is the only entry.
    for (int32 key = -2; key < 300; ++key)
        queue.removeByKey(key);
    EXPECT_EQ(queue.first(), event);
    EXPECT_EQ(queue.first()->getNext(), nullptr);
    // The queue is emptied before the event is released below, so that the last reference is the
    // test's own.
    queue.removeAll();
    EXPECT_EQ(PMidiEvent::kImmediate, 0x10u);
    EXPECT_EQ(PMidiEvent::kMadeByProgram, 0x400u);
    event->release();
}

TEST(PMidiEventPool, EveryEventClassGetsABlockThatFitsAndComesBack)
{
    FRecyclePool& pool = PMidiEvent::getPool();
    const uint8 dump[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const uint8 text[] = {'T', 'r', 'a', 'c', 'k'};
    using Make = PMidiEvent* (*)(const uint8*, const uint8*);
    // Each maker gets both byte arrays and uses the one it needs, so that all of them fit a single
    // function type. The class name in the row is compared with what the object reports, to catch
    // a maker that builds the wrong class.
    const std::pair<const char*, Make> makers[] = {
        {"PMidiEvent",
         [](const uint8*, const uint8*) -> PMidiEvent* { return new PMidiEvent(0x90, 60, 100); }},
        {"PMidiString",
         [](const uint8*, const uint8*) -> PMidiEvent*
         {
             auto* string = new PMidiString;
             auto* note = new PMidiEvent(0x90, 60, 100);
             // The string keeps the note alive by itself, so the maker gives up its reference;
             // otherwise the note's block would be missing from the count later on.
             string->addEvent(note);
             note->release();
             return string;
         }},
        {"PSysexEvent", [](const uint8* d, const uint8*) -> PMidiEvent* { return new PSysexEvent(d, 0, 6); }},
        {"PSmfEvent", [](const uint8*, const uint8* t) -> PMidiEvent* { return new PSmfEvent(3, t, 5, 0); }},
        {"PDirection", [](const uint8*, const uint8*) -> PMidiEvent* { return new PDirection(7); }},
        {"PCrescendo", [](const uint8*, const uint8*) -> PMidiEvent* { return new PCrescendo(50, 150); }},
    };
    // Room in the reserve whatever earlier tests left there.
    std::vector<PMidiEvent*> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(new PMidiEvent);
    // A block may come from the reserve or from the pool, so only the sum of both shows whether
    // one has gone astray.
    auto freeBlocks = [&pool] { return PMidiEvent::countReserve() + pool.getFreeCount(); };
    for (const auto& [name, make] : makers)
    {
        SCOPED_TRACE(name);
        // The sanitizer build catches an object larger than its block here.
        const int32 before = freeBlocks();
        PMidiEvent* first = make(dump, text);
        EXPECT_STREQ(first->className(), name);
        // The clone is released before the original, and both must be back before the count is
        // compared. For the string that covers the note inside it as well as the two strings.
        auto* copy = static_cast<PMidiEvent*>(first->clone());
        EXPECT_TRUE(copy->isEqual(first));
        copy->release();
        first->release();
        // Every block came from the reserve and went back to it.
        EXPECT_EQ(freeBlocks(), before);
    }

    // A larger class of another folder is served by the heap, not the pool.
    struct Larger : PMidiEvent
    {
        uint8 payload[512] = {};
    };
    const int32 kept = pool.getFreeCount();
    auto* larger = new Larger;
    // Writes the very last byte, so that the object is used to its full size before it is
    // released. The pool must not take it in, because it would hand the block out again for events
    // of another size.
    larger->payload[511] = 1;
    larger->release();
    EXPECT_EQ(pool.getFreeCount(), kept);
    for (PMidiEvent* event : held)
        event->release();
}

TEST(PMidiEventPool, KeepsAtMostAThousandFreedBlocks)
{
    FRecyclePool& pool = PMidiEvent::getPool();
    EXPECT_EQ(pool.getMaximumFree(), 1000);
    // Freed blocks fill the lock-free reserve back to its start first; the
    // pool keeps what comes after, up to its maximum.
    const int32 reserved = PMidiEvent::countReserve();
    std::vector<PMidiEvent*> events;
    // First uses up whatever the reserve and the pool hold, then makes 3300 events more. On
    // release 2048 blocks refill the reserve and 1000 go to the pool, 3048 together, so at least
    // 252 remain that neither may keep.
    const int32 made = reserved + pool.getFreeCount() + 3300;
    for (int i = 0; i < made; ++i)
        events.push_back(new PMidiEvent(0xB0, 7, uint8(i & 0x7F)));
    // With all events alive the reserve has to be empty, which shows that it is drawn on before
    // fresh memory is.
    EXPECT_EQ(PMidiEvent::countReserve(), 0);
    for (PMidiEvent* event : events)
        event->release();
    // The reserve is full again whatever it held at the start, and the pool stops at its maximum
    // although more blocks came back.
    EXPECT_EQ(PMidiEvent::countReserve(), 2048);
    EXPECT_EQ(pool.getFreeCount(), 1000);
}
