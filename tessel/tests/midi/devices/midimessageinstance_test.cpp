/*
 * Checks message instances as byte buffers and their conversion to engine events. Hex text goes
 * through instanceMade into a reference-counted instance, and hexOf or instanceEventTexts turns
 * results back into hex, so expectations read like wire bytes. The tests cover plain buffers and
 * ordering, then combined and offset instances that forward to other instances, then engine events
 * seen as bytes. The last ones convert whole messages to a PMidiString, compare the result with
 * the Python library mido, and check when a string event builds its events. Instances made here
 * are released by hand, and the conversion against mido needs python3 with that library installed.
 */
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/pmidistring.h"
#include "midi/psysexevent.h"
#include "testsupport/testsupport.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Midi::Message;

namespace
{

// An identified instance of the given bytes, recognised by a placeholder creator.
SimpleIdentifiedInstance* instanceMade(Creator* creator, const std::string& hex, int32 at = 0)
{
    const std::vector<uint8> bytes = DeviceTesting::bytesOf(hex);
    const BufferImp buffer(bytes.data(), static_cast<uint32>(bytes.size()));
    auto* instance = new SimpleIdentifiedInstance;
    // The count of -1 takes everything from `at` to the end: "00 00 B0 07 64" with at 2 gives the
    // three bytes B0 07 64 and position 2. The caller owns the returned reference and has to
    // release it.
    instance->assign(creator, buffer, at, -1);
    return instance;
}

// The hex text of every event of a converted string, sysex as its whole bytes.
std::vector<std::string> instanceEventTexts(const PMidiString& string)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < string.countEvents(); ++i)
    {
        // The event is borrowed from the string, so it is not released here.
        PEvent* event = string.getEventAt(i);
        PEventBufferWrapper wrapper(event);
        // hexOf writes two digits per byte with a blank between them, so three bytes take 8
        // characters: "90 3C 64 00" is cut to "90 3C 64" below, while other kinds keep their full
        // text.
        std::string text = DeviceTesting::hexOf(wrapper);
        // The wrapper reads a note-on's fourth byte too; the wire has three.
        if (wrapper.getKind() == PEventBufferWrapper::kShortEvent && (wrapper.getByte(0) & 0xF0) == 0x90)
            text = text.substr(0, 8);
        texts.push_back(text);
    }
    return texts;
}

// Supplies one creator whose single template byte has mask 0, so it fixes no bit and can stand
// behind arbitrary bytes. It carries no values, which the comparison test relies on.
class InstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TemplateByte anything[] = {{0x00, 0x00}};
        creator = new SimpleCreator(anything, 1);
    }
    void TearDown() override { creator->release(); }
    SimpleCreator* creator = nullptr;
};

} // namespace

TEST_F(InstanceTest, BuffersCopyRunsThatLieInsideTheirSource)
{
    const std::vector<uint8> bytes = DeviceTesting::bytesOf("90 3C 64 7F");
    const BufferImp source(bytes.data(), 4);
    struct Case
    {
        int32 start;
        int32 count;
        const char* expected;
    };
    // A run that does not fit is dropped as a whole, not clipped: start 3 with count 2 would need
    // five bytes of four and gives an empty buffer. A count of -1 means up to the end, while a
    // start of -1 is out of range.
    const Case cases[] = {{1, 2, "3C 64"}, {1, -1, "3C 64 7F"}, {3, 2, ""}, {4, 1, ""}, {-1, 2, ""}, {0, 4, "90 3C 64 7F"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << "/" << c.count);
        const BufferImp copy(source, c.start, c.count);
        EXPECT_EQ(DeviceTesting::hexOf(copy), c.expected);
    }
    // Without source bytes the buffer still gets its size and is filled with zeros.
    BufferImp zeros(nullptr, 3);
    EXPECT_EQ(DeviceTesting::hexOf(zeros), "00 00 00");
    EXPECT_TRUE(zeros.setByte(2, 0x7F));
    EXPECT_FALSE(zeros.setByte(3, 0x7F));
    // Reading past the end answers 0 and cannot be told from a stored 0; only setByte reports the
    // range.
    EXPECT_EQ(zeros.getByte(9), 0);
    uint8 out[2] = {0xAA, 0xAA};
    // With no destination the call just reports the size.
    EXPECT_EQ(zeros.getBytes(nullptr, 0, 0), 3u);
    zeros.getBytes(out, 2, 2);
    EXPECT_EQ(out[0], 0xAA) << "a run past the end copies nothing";
    // Start 1, count 2 copies 00 and 7F, so the last byte lands in out[1].
    zeros.getBytes(out, 1, 2);
    EXPECT_EQ(out[1], 0x7F);
}

TEST_F(InstanceTest, ComparisonIsByBytesThenByTheCreatorsValueCount)
{
    struct Case
    {
        const char* first;
        const char* second;
        int32 expected;
    };
    // A message that is the beginning of a longer one sorts before it. The pair 80 and 7F shows
    // that bytes compare as unsigned; as signed numbers 80 would be negative and sort first.
    const Case cases[] = {{"B0 07 40", "B0 07 40 00", -1}, {"B0 07 41", "B0 07 40", 1}, {"B0 07 40", "B0 07 40", 0},
                          {"80", "7F", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        SimpleIdentifiedInstance* a = instanceMade(creator, c.first);
        SimpleIdentifiedInstance* b = instanceMade(creator, c.second);
        EXPECT_EQ(a->compare(b), c.expected);
        // Swapping the operands has to flip the sign, otherwise sorting with this comparison would
        // be inconsistent.
        EXPECT_EQ(b->compare(a), -c.expected);
        a->release();
        b->release();
    }
    // Equal bytes: the instance whose creator has more values sorts first.
    const TemplateByte pairs[] = {{0xB0, 0xF0}, {0x07, 0xFF}, {0x00, 0x80}};
    // Both instances below hold the same three bytes, so the creators' value counts, 1 against 0,
    // are all that can decide.
    auto* richer = new SimpleCreator(pairs, 3);
    auto* value = new SimpleValue(7, 7, 0x100, kControlValue7Tag, 2);
    richer->addValue(value, -1);
    SimpleIdentifiedInstance* plain = instanceMade(creator, "B0 07 40");
    SimpleIdentifiedInstance* valued = instanceMade(richer, "B0 07 40");
    EXPECT_EQ(valued->compare(plain), -1);
    EXPECT_EQ(plain->compare(valued), 1);
    plain->release();
    valued->release();
    // addValue leaves the caller's reference alone, so the value is released here in addition to
    // its creator.
    value->release();
    richer->release();
}

TEST_F(InstanceTest, CombinedAndOffsetInstancesRouteEveryByteToTheirParts)
{
    // Made from offset 2, so the test can tell the position of a part from that of the pair, which
    // is 0.
    SimpleIdentifiedInstance* first = instanceMade(creator, "00 00 B0 07 64", 2);
    SimpleIdentifiedInstance* second = instanceMade(creator, "B0 27 10");
    EXPECT_EQ(first->getPosition(), 2u);

    auto* lonely = new CombinedIdentifiedInstance;
    // A failed init leaves the object empty but usable: size 0, reads give 0 and writes are
    // refused. A missing creator is refused in the same way as a missing part.
    EXPECT_FALSE(lonely->init(creator, first, nullptr));
    EXPECT_EQ(lonely->getSize(), 0u);
    EXPECT_EQ(lonely->getByte(0), 0);
    EXPECT_FALSE(lonely->setByte(0, 1));
    EXPECT_FALSE(lonely->init(nullptr, first, second));
    lonely->release();

    auto* pair = new CombinedIdentifiedInstance;
    ASSERT_TRUE(pair->init(creator, first, second));
    EXPECT_FALSE(pair->init(creator, first, second)) << "parts are given once";
    EXPECT_EQ(DeviceTesting::hexOf(*pair), "B0 07 64 B0 27 10");
    EXPECT_EQ(pair->getPosition(), 0u);
    // Index 4 lies behind the three bytes of the first part, so it becomes index 4 - 3 = 1 of the
    // second. The write goes through to the part itself and is not kept in the pair.
    EXPECT_TRUE(pair->setByte(4, 0x28));
    EXPECT_EQ(second->getByte(1), 0x28);

    // A copy owns copies of its parts.
    auto* copy = static_cast<CombinedIdentifiedInstance*>(pair->clone());
    EXPECT_TRUE(copy->setByte(0, 0xB1));
    EXPECT_EQ(first->getByte(0), 0xB0);
    EXPECT_EQ(copy->getMessage1()->getPosition(), 0u) << "a copied simple instance has position 0";
    copy->release();

    SimpleIdentifiedInstance* five = instanceMade(creator, "F0 01 02 03 F7");
    // The view starts at byte 2 of five, leaving 5 - 2 = 3 bytes. Its index 1 is therefore byte 3
    // of the message, and writes land there.
    auto* view = new OffsetIdentifiedInstance(five, 2);
    EXPECT_EQ(view->getSize(), 3u);
    EXPECT_EQ(view->getByte(0), 0x02);
    EXPECT_TRUE(view->setByte(1, 0x55));
    EXPECT_EQ(five->getByte(3), 0x55);
    EXPECT_EQ(view->countValues(), 0);
    // An offset behind the end gives an empty view; the size does not wrap around to a huge
    // unsigned number.
    OffsetIdentifiedInstance beyond(five, 9);
    EXPECT_EQ(beyond.getSize(), 0u);
    EXPECT_FALSE(beyond.setByte(0, 1));
    // Unlike a combined instance, a cloned view points at the same message, so a write through
    // either one would show in both.
    auto* shared = static_cast<OffsetIdentifiedInstance*>(view->clone());
    EXPECT_EQ(shared->getMessage(), five);
    shared->release();
    view->release();
    five->release();
    pair->release();
    first->release();
    second->release();
}

TEST_F(InstanceTest, WrappedEngineEventsReadAsTheirBytes)
{
    struct Case
    {
        PEvent* event;
        uint32 size;
        const char* bytes;
    };
    // A note-on is the one short event here that exposes its fourth byte, so it reads as four
    // bytes.
    auto* noteOn = new PMidiEvent(0x93, 0x3C, 0x64);
    noteOn->setFourthByte(0x12);
    const uint8 dump[] = {0xF0, 0x43, 0x10, 0xF7};
    // The size follows the status: a program change has two bytes, a controller three, and F8
    // reads as no bytes at all. The table holds the only reference to each event, given up at the
    // end of its turn in the loop.
    const Case cases[] = {
        {noteOn, 4, "93 3C 64 12"},
        {new PMidiEvent(0xC2, 0x05), 2, "C2 05"},
        {new PMidiEvent(0xB0, 0x07, 0x40), 3, "B0 07 40"},
        {new PMidiEvent(0xE1, 0x00, 0x40), 3, "E1 00 40"},
        {new PMidiEvent(0xF8), 0, ""},
        {new PSysexEvent(dump, 4, 4), 4, "F0 43 10 F7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        PEventBufferWrapper wrapper(c.event);
        EXPECT_EQ(wrapper.getSize(), c.size);
        EXPECT_EQ(DeviceTesting::hexOf(wrapper), c.bytes);
        // The wrapper is a read-only view, and reading at its size gives 0 like other buffers.
        EXPECT_FALSE(wrapper.setByte(0, 0));
        EXPECT_EQ(wrapper.getByte(c.size), 0);
        c.event->release();
    }
    PEventBufferWrapper nothing(nullptr);
    EXPECT_EQ(nothing.getKind(), PEventBufferWrapper::kOtherEvent);
    EXPECT_EQ(nothing.getSize(), 0u);
}

TEST_F(InstanceTest, IdentifiedMessagesConvertToEngineStrings)
{
    struct Case
    {
        std::vector<const char*> messages;
        bool converts;
        std::vector<std::string> events;
    };
    // Conversion is all or nothing. Data bytes without a status reuse the last one, so 90 3C 64 3E
    // 64 becomes two note-ons. An incomplete or unsupported message refuses the whole list, even
    // after a good C1 05. An empty F0 F7 is skipped instead: alone it leaves nothing to convert,
    // next to C1 05 it does no harm.
    const Case cases[] = {
        {{"90 3C 64 3E 64"}, true, {"90 3C 64", "90 3E 64"}},
        {{"90 3C"}, false, {}},
        {{"F0 41 10 F7"}, true, {"F0 41 10 F7"}},
        {{"F0 F7"}, false, {}},
        {{"F0 F7", "C1 05"}, true, {"C1 05"}},
        {{"F2 00 00"}, false, {}},
        {{"C1 05", "F2 00 00"}, false, {}},
        {{"B0 07 64 B1 0A 40"}, true, {"B0 07 64", "B1 0A 40"}},
        {{"C0 01 02 D3 40"}, true, {"C0 01", "C0 02", "D3 40"}},
        {{"B0 07 64 F8"}, false, {}},
        {{"B0 07 64 B1"}, false, {}},
        {{"F0 41 10 00"}, false, {}},
        {{"3C 64"}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.messages.front());
        std::vector<SimpleIdentifiedInstance*> made;
        // Borrowed pointers to the same objects; the references stay in `made` and are released
        // after the conversion.
        std::vector<CmObject*> list;
        for (const char* hex : c.messages)
        {
            made.push_back(instanceMade(creator, hex));
            list.push_back(made.back());
        }
        PMidiString* string = convertToMidiString(list, 2.5);
        ASSERT_EQ(string != nullptr, c.converts);
        if (string)
        {
            EXPECT_EQ(instanceEventTexts(*string), c.events);
            // The time passed in is given to the string and also to each event in it.
            EXPECT_DOUBLE_EQ(string->getTime(), 2.5);
            for (int32 i = 0; i < string->countEvents(); ++i)
                EXPECT_DOUBLE_EQ(string->getEventAt(i)->getTime(), 2.5);
            string->release();
        }
        for (SimpleIdentifiedInstance* instance : made)
            instance->release();
    }
}

TEST_F(InstanceTest, ConversionAgreesWithMidosParser)
{
    const char* python = "/usr/bin/python3";
    ASSERT_EQ(access(python, X_OK), 0) << "install python3 and python3-mido (./dev deps)";
    // Running status goes through mido's file reader (chunks behind delta
    // times), system exclusive through its live parser.
    struct Stream
    {
        const char* mode;
        const char* chunks;
    };
    // A bar separates the chunks handed to mido. "90 3C 64|3E 64|40 00" ends in a note-on with
    // velocity 0, which has to stay a note-on and not turn into a note-off.
    const std::map<std::string, Stream> streams = {
        {"running", {"file", "90 3C 64|3E 64|40 00"}},
        {"mixed", {"file", "B0 07 64|C1 05|E2 00 40"}},
        {"pressure", {"file", "D0 10|20|A1 3C 22"}},
        {"restart", {"file", "B3 01 02|03 04|93 3C 7F"}},
        {"programs", {"file", "C0 01|02|03|B0 07 7F"}},
        {"sysex", {"live", "F0 41 10 42 12 40 00 7F 00 41 F7"}},
    };
    QuivraTesting::TempFolder folder("midostream");
    std::string lines;
    for (const auto& [name, stream] : streams)
        lines += name + " " + stream.mode + " " + stream.chunks + "\n";
    const std::filesystem::path cases = folder.get() / "cases.txt";
    ASSERT_TRUE(QuivraTesting::writeFile(cases, lines));
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "midostream.py").string();
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand(std::string(python) + " '" + script + "' '" + cases.string() + "'", output), 0)
        << "mido failed (install python3-mido, ./dev deps): " << output;
    // The script prints one event per line as name, blank, hex text. Only the first blank splits,
    // since the hex text has blanks of its own, and the events of a stream keep their printed
    // order.
    std::map<std::string, std::vector<std::string>> reference;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            reference[line.substr(0, blank)].push_back(line.substr(blank + 1));
    }
    for (const auto& [name, stream] : streams)
    {
        SCOPED_TRACE(name);
        std::string hex = stream.chunks;
        // Our side gets the same bytes as one message, without the chunk borders.
        for (char& c : hex)
            if (c == '|')
                c = ' ';
        SimpleIdentifiedInstance* message = instanceMade(creator, hex);
        PMidiString* string = convertToMidiString({message}, 0.0);
        ASSERT_NE(string, nullptr);
        // Indexing the map creates an empty list for a name the script did not print, so a stream
        // missing from its output shows up as a difference.
        EXPECT_EQ(instanceEventTexts(*string), reference[name]);
        string->release();
        message->release();
    }
}

TEST_F(InstanceTest, AStringEventBuildsItsEventsOnceWhenTheManagerExists)
{
    SimpleIdentifiedInstance* message = instanceMade(creator, "B0 07 64");
    auto* event = new PIdentifiedStringEvent(message);
    event->setTime(1.0);
    EXPECT_EQ(event->countEvents(), 0) << "nothing is built without the device manager";

    Midi::Device::Manager manager;
    Midi::Device::Manager::setGlobal(&manager);
    // The earlier count of 0 was not remembered: the first call with a manager in place builds the
    // events, and from then on they are fixed.
    EXPECT_EQ(event->countEvents(), 1);
    message->setByte(2, 0x10);
    PEventBufferWrapper built(event->getEventAt(0));
    EXPECT_EQ(DeviceTesting::hexOf(built), "B0 07 64") << "later changes of the message are not reflected";
    auto* copy = static_cast<PIdentifiedStringEvent*>(event->clone());
    // A clone shares the events already built, so both return the same pointer.
    EXPECT_EQ(copy->getEventAt(0), event->getEventAt(0));
    EXPECT_EQ(event->getEventAt(1), nullptr);
    copy->release();
    event->release();
    message->release();
    // The manager is a local object, so the global pointer has to be cleared before it goes out of
    // scope.
    Midi::Device::Manager::setGlobal(nullptr);
}
