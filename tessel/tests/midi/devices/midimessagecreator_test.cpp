/*
 * Exercises the creators that recognise and build MIDI messages from templates of value and mask
 * bytes: simple ones, combined pairs and named ones that forward to a filter, together with the
 * Roland checksum. Bits set in a mask must match, and the clear ones are free for the editing
 * values that read and write them. The fixture supplies a general three-byte controller message,
 * which tests clone before narrowing it with fixValue. Clones, instances and registry lookups are
 * references that the tests release. The registry test installs a global manager, which TearDown
 * clears.
 */
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Midi::Message;

namespace
{

using DeviceTesting::bufferOf;
using DeviceTesting::hexOf;
using DeviceTesting::templateOf;

// A controller message: the channel in byte 0, number and value in bytes 1 and 2.
class CreatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first argument is the width in bits and the last the byte the value sits in; a value
        // spread over two bytes names both, as the 14-bit pitch wheel further down does.
        channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
        number = new SimpleValue(7, 7, 0, kControlNrTag, 1);
        amount = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2);
        // Mask F0 leaves the low nibble of the status byte free, so B0 to BF match. Value 00 under
        // mask 80 demands a clear top bit, which keeps a status byte from passing as data.
        const TemplateByte pairs[] = {{0xB0, 0xF0}, {0x00, 0x80}, {0x00, 0x80}};
        controller = new SimpleCreator(pairs, 3);
        controller->addValue(channel, -1);
        controller->addValue(number, -1);
        controller->addValue(amount, -1);
    }
    void TearDown() override
    {
        Midi::Device::Manager::setGlobal(nullptr);
        // addValue does not take over the fixture's references, so the three values are released
        // separately from the controller.
        controller->release();
        channel->release();
        number->release();
        amount->release();
    }

    SimpleValue* channel = nullptr;
    SimpleValue* number = nullptr;
    SimpleValue* amount = nullptr;
    SimpleCreator* controller = nullptr;
};

} // namespace

TEST_F(CreatorTest, ASimpleCreatorRecognisesItsMessageAndItsOccurrences)
{
    struct Case
    {
        const char* source;
        int32 occurrence;
        const char* found;
        uint32 position;
    };
    // Occurrences count from 0. In "B5 B6 07 64" the first B5 fails because B6 has its top bit
    // set, and the scan resumes at B6 itself, giving position 1. "B5 07" ends before the third
    // byte, and a partial message is no match.
    const Case cases[] = {
        {"00 B5 07 64", 0, "B5 07 64", 1},
        {"B5 07 64 B5 0A 40", 1, "B5 0A 40", 3},
        {"B5 07 64 B5 0A 40", 2, "<none>", 0},
        {"B5 07", 0, "<none>", 0},
        {"90 3C 64", 0, "<none>", 0},
        {"B5 B6 07 64", 0, "B6 07 64", 1},
        {"", 0, "<none>", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        BufferImp* source = bufferOf(c.source);
        IdentifiedInstance* found = controller->findInstance(*source, c.occurrence);
        EXPECT_EQ(hexOf(found), c.found);
        if (found)
        {
            EXPECT_EQ(found->getPosition(), c.position);
            EXPECT_EQ(found->getCreator(), controller);
            int32 value = 0;
            EXPECT_TRUE(found->findValueByTag(kChannelTag)->getValue(*found, value));
            found->release();
        }
        source->release();
    }
    EXPECT_TRUE(controller->hasChannelValue());
    // The index runs over values of kDataValueType, not over the whole list: amount was added
    // third but is data value 0, and there is no second one.
    EXPECT_EQ(controller->getDataValue(0), amount);
    EXPECT_EQ(controller->getDataValue(1), nullptr);
}

TEST_F(CreatorTest, AFreeFirstByteResumesTheScanAtTheByteThatDidNotMatch)
{
    // The scan goes on from the mismatching byte, so a match that starts
    // between the first byte and that one is not seen.
    const TemplateByte pairs[] = {{0x00, 0x00}, {0x07, 0xFF}, {0x64, 0xFF}};
    auto* loose = new SimpleCreator(pairs, 3);
    // From position 0, 05 and 07 pass but the second 07 is not 64, so the scan resumes at position
    // 2. It thereby skips position 1, where 07 07 64 would have matched.
    BufferImp* missed = bufferOf("05 07 07 64");
    EXPECT_EQ(loose->findInstance(*missed, 0), nullptr);
    // Here the mismatch comes one byte earlier, at position 1, so the scan resumes exactly where
    // 00 07 64 begins.
    BufferImp* seen = bufferOf("00 00 07 64");
    IdentifiedInstance* found = loose->findInstance(*seen, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getPosition(), 1u);
    found->release();
    missed->release();
    seen->release();
    loose->release();
}

TEST_F(CreatorTest, BuildingGivesZeroedValuesAndTheSharedInstanceIsReused)
{
    // Passing false hands out the creator's shared instance; true, used below, makes a separate
    // one.
    IdentifiedInstance* shared = controller->createInstance(false);
    ASSERT_NE(shared, nullptr);
    // Fixed bits come from the template and free bits start at zero, so the channel nibble is 0.
    EXPECT_EQ(hexOf(shared), "B0 00 00");
    EXPECT_TRUE(amount->setValue(*shared, 0x40));
    EXPECT_TRUE(channel->setValue(*shared, 3));
    // Asking again wipes what was written through the first pointer, so a caller must be done with
    // the shared instance before the next request.
    IdentifiedInstance* again = controller->createInstance(false);
    EXPECT_EQ(again, shared);
    EXPECT_EQ(hexOf(again), "B0 00 00") << "values are reset on every hand-out";
    IdentifiedInstance* fresh = controller->createInstance(true);
    EXPECT_NE(fresh, shared);
    EXPECT_EQ(fresh->getRefCount(), 1);
    fresh->release();
    // again and shared are one object but two references, so both are released.
    again->release();
    shared->release();
    // Without template bytes there is nothing to build, and the result is null.
    EXPECT_EQ(SimpleCreator().createInstance(false), nullptr);
}

TEST_F(CreatorTest, FixingAValueMovesItIntoTheTemplate)
{
    auto* copy = static_cast<SimpleCreator*>(controller->clone());
    // The 7 is written into byte 1 and its mask becomes FF, so the copy now matches controller 7
    // alone. The value leaves the list because its bits are no longer free.
    ASSERT_TRUE(copy->fixValue(number, 7));
    EXPECT_EQ(templateOf(*copy), "B0/F0 07/FF 00/80");
    EXPECT_EQ(copy->countValues(), 2);
    EXPECT_EQ(controller->countValues(), 3) << "the source keeps its values";
    EXPECT_EQ(templateOf(*controller), "B0/F0 00/80 00/80");
    // A seven-bit value ends at 127, so 128 is refused.
    EXPECT_FALSE(copy->fixValue(amount, 128));
    EXPECT_FALSE(copy->fixValue(nullptr, 0));
    copy->release();

    // Values' bits become free; a value that is no editing value is refused.
    const TemplateByte fixed[] = {{0xE0, 0xFF}, {0x7F, 0xFF}, {0x7F, 0xFF}};
    auto* bend = new SimpleCreator(fixed, 3);
    auto* wheel = new SimpleValue(14, 7, kDataValueType, kPitchBendTag, 1, 2);
    // Adding a value is the reverse of fixing one: the seven bits it covers in bytes 1 and 2 are
    // cleared in value and mask, turning 7F/FF into 00/80, while the top bit stays demanded.
    ASSERT_TRUE(bend->addValue(wheel, -1));
    EXPECT_EQ(templateOf(*bend), "E0/FF 00/80 00/80");
    auto* tie = new MultiOccuranceValue(wheel, wheel);
    EXPECT_FALSE(bend->addValue(tie, -1));
    EXPECT_FALSE(bend->addValue(wheel, 5));
    tie->release();
    wheel->release();
    bend->release();
}

TEST_F(CreatorTest, ACheckedTemplateFreesTheByteBeforeTheLast)
{
    auto* roland = new RolandChecksum;
    const TemplateByte ten[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0x10, 0xFF}, {0x42, 0xFF}, {0x12, 0xFF},
                                {0x40, 0xFF}, {0x00, 0xFF}, {0x7F, 0xFF}, {0x55, 0xFF}, {0xF7, 0xFF}};
    // With a checksum attached, the byte before the closing F7 varies with the content. Index 8 of
    // ten therefore changes from 55/FF to 00/80, any data byte; a fixed 55 would reject messages
    // with another sum.
    SimpleCreator checked(ten, 10, roland);
    TemplateByte pair;
    ASSERT_TRUE(checked.getTemplateByte(8, pair));
    EXPECT_EQ(pair.value, 0x00);
    EXPECT_EQ(pair.mask, 0x80);
    const TemplateByte three[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0xF7, 0xFF}};
    // Three bytes leave no room for a checksum between header and end, so 41 keeps its full mask.
    SimpleCreator short3(three, 3, roland);
    EXPECT_EQ(templateOf(short3), "F0/FF 41/FF F7/FF");
    roland->release();
}

TEST(RolandChecksum, CoversTheBytesItsHeaderNames)
{
    struct Case
    {
        const char* message;
        bool applies;
        uint32 start;
        int32 length;
        const char* afterApply;
    };
    // The checksum is what brings the sum of the covered bytes to a multiple of 128. In the first
    // case 40 + 00 + 7F + 00 is 191, or 63 modulo 128, and 128 - 63 = 65 gives 41. Length -1 means
    // the range runs up to the checksum byte before F7; a length of 4 or 6 fixes its end. In the
    // fifth case the range starts at 7, so 01 + 02 gives 7D.
    const Case cases[] = {
        {"F0 41 10 42 12 40 00 7F 00 00 F7", true, 5, 4, "F0 41 10 42 12 40 00 7F 00 41 F7"},
        {"F0 41 36 42 12 40 00 7F 00 00 F7", false, 5, -1, "F0 41 36 42 12 40 00 7F 00 00 F7"},
        {"F0 43 10 4C 00 00 7E 00 F7", true, 5, -1, "F0 43 10 4C 00 00 7E 02 F7"},
        {"F0 41 10 1E 12 01 02 03 04 05 06 00 F7", true, 5, 6, "F0 41 10 1E 12 01 02 03 04 05 06 6B F7"},
        {"F0 41 10 00 00 12 12 01 02 00 F7", true, 7, -1, "F0 41 10 00 00 12 12 01 02 7D F7"},
        {"F0 41 10 6A 12 10 00 F7", true, 5, -1, "F0 41 10 6A 12 10 70 F7"},
    };
    RolandChecksum checksum;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        BufferImp* message = bufferOf(c.message);
        uint32 start = 0;
        int32 length = 0;
        EXPECT_EQ(RolandChecksum::findRange(*message, start, length), c.applies);
        if (c.applies)
        {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
        // A message the checksum does not apply to verifies as correct; the others pass only if
        // their checksum byte already holds the right sum.
        EXPECT_EQ(checksum.verify(*message), !c.applies || std::string(c.message) == c.afterApply);
        // apply also succeeds where no checksum applies, and then leaves the bytes as they were.
        EXPECT_TRUE(checksum.apply(*message));
        EXPECT_EQ(hexOf(message), c.afterApply);
        EXPECT_TRUE(checksum.verify(*message));
        message->release();
    }
    // A message too short for its checksum byte: the write fails.
    BufferImp* cut = bufferOf("F0 41 10 42 12 40");
    // This header asks for four bytes from position 5, which puts the checksum at position 9, past
    // the end of a six-byte buffer.
    EXPECT_FALSE(checksum.apply(*cut));
    cut->release();
}

TEST_F(CreatorTest, CombinedCreatorsPairTheirPartsByTheirRules)
{
    // The MSB and LSB controllers of one 14-bit volume.
    auto* msbCopy = static_cast<SimpleCreator*>(controller->clone());
    msbCopy->fixValue(number, 7);
    auto* lsbCopy = static_cast<SimpleCreator*>(controller->clone());
    // 0x27 is 7 + 32, the controller that carries the low seven bits for controller 7.
    lsbCopy->fixValue(number, 0x27);
    struct Case
    {
        uint32 type;
        const char* source;
        int32 occurrence;
        const char* found;
    };
    // Type 0 takes the parts in either order but returns them MSB first, while type 1 insists on
    // the stream order. Type 2 rejects a pair with a note-on between its parts; type 4 does too,
    // yet skips stray 00 bytes. Occurrence 1 pairs the single MSB with the second LSB. Type 9
    // returns the whole stretch, the 00 in the gap included.
    const Case cases[] = {
        {0, "B0 07 64 B0 27 10", 0, "B0 07 64 B0 27 10"},
        {1, "B0 27 10 B0 07 64", 0, "<none>"},
        {0, "B0 27 10 B0 07 64", 0, "B0 07 64 B0 27 10"},
        {2, "B0 07 64 90 3C 64 B0 27 10", 0, "<none>"},
        {4, "B0 07 64 90 3C 64 B0 27 10", 0, "<none>"},
        {4, "B0 07 64 00 00 B0 27 10", 0, "B0 07 64 B0 27 10"},
        {0, "B0 07 64 B0 27 10 B0 27 11", 1, "B0 07 64 B0 27 11"},
        {9, "B0 07 64 00 B0 27 10", 0, "B0 07 64 00 B0 27 10"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << ": " << c.source);
        auto* pair = new CombinedCreator(c.type, msbCopy, lsbCopy);
        EXPECT_EQ(pair->countValues(), 1) << "the tie of the parts' channels; the parts keep their own values";
        BufferImp* source = bufferOf(c.source);
        IdentifiedInstance* found = pair->findInstance(*source, c.occurrence);
        EXPECT_EQ(hexOf(found), c.found);
        if (found)
            found->release();
        source->release();
        pair->release();
    }

    auto* volume = new CombinedCreator(0, msbCopy, lsbCopy);
    EXPECT_EQ(templateOf(*volume), "B0/F0 07/FF 00/80 B0/F0 27/FF 00/80");
    EXPECT_TRUE(volume->hasChannelValue());
    IdentifiedInstance* built = volume->createInstance(true);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(hexOf(built), "B0 07 00 B0 27 00");
    // The tied channel reaches bytes 0 and 3, so both parts move to channel 4 together.
    ASSERT_TRUE(volume->findValueByTag(kChannelTag)->setValue(*built, 4));
    EXPECT_EQ(hexOf(built), "B4 07 00 B4 27 00");
    built->release();
    CombinedCreator oneRun(8, msbCopy, lsbCopy);
    EXPECT_EQ(oneRun.createInstance(true), nullptr) << "a creator of one run builds nothing";
    // One absent part empties the whole creator: the template has size 0 and not even the channel
    // of msbCopy is offered.
    CombinedCreator missing(0, msbCopy, nullptr);
    EXPECT_EQ(missing.getTemplateSize(), 0u);
    EXPECT_FALSE(missing.hasChannelValue());
    volume->release();
    msbCopy->release();
    lsbCopy->release();
}

TEST_F(CreatorTest, EquivalenceAndTheRegistryShareNamedCreators)
{
    Midi::Device::Manager manager;
    Midi::Device::Manager::setGlobal(&manager);

    // The constructor fixes number at 7 in a filter of its own, leaving controller as it was, and
    // enters the new creator in the global manager. The manager must therefore be installed before
    // this line.
    auto* volume = new NamedCreator(controller, FString("CC: Main Volume"), number, 7, 1025);
    EXPECT_EQ(volume->getTag(), 1025);
    EXPECT_EQ(templateOf(*volume), "B0/F0 07/FF 00/80");
    EXPECT_EQ(manager.countCreators(), 1);

    // A creator equivalent to the registered one's filter finds it.
    auto* same = static_cast<SimpleCreator*>(controller->clone());
    same->fixValue(number, 7);
    // Equivalence goes by content: same was cloned and fixed separately from the filter, yet the
    // two compare as equal.
    EXPECT_TRUE(areCreatorsEquivalent(same, volume->getFilter()));
    NamedCreator* found = manager.findNamedCreator(same, false);
    EXPECT_EQ(found, volume);
    found->release();
    NamedCreator* itself = manager.findNamedCreator(volume, false);
    EXPECT_EQ(itself, volume);
    itself->release();
    // The registry holds its own reference, so volume stays registered after this release.
    volume->release();

    // Another is made, named after its bytes, and joins the registry in order.
    auto* pan = static_cast<SimpleCreator*>(controller->clone());
    pan->fixValue(number, 10);
    EXPECT_EQ(manager.findNamedCreator(pan, false), nullptr);
    // With true, a failed lookup makes and registers a named creator instead of returning null.
    // Its name is the message it builds with free bits at zero, and it has no tag.
    NamedCreator* made = manager.findNamedCreator(pan, true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getInfo().text8(), "B0 0A 00");
    EXPECT_EQ(made->getTag(), -1);
    EXPECT_EQ(manager.countCreators(), 2);
    EXPECT_EQ(manager.getCreatorAt(1), made) << "B0 0A sorts after B0 07";
    made->release();

    // Differences that count and that do not.
    auto* otherLayout = static_cast<SimpleCreator*>(same->clone());
    // With number fixed, the list is channel and amount, so index 1 is amount. Its replacement has
    // the same width, type and tag but sits in byte 1, and adding it there also frees the fixed
    // 07.
    otherLayout->removeValue(1);
    auto* moved = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 1);
    otherLayout->addValue(moved, -1);
    EXPECT_FALSE(areCreatorsEquivalent(same, otherLayout));
    const TemplateByte bare[] = {{0xB0, 0xF0}, {0x07, 0xFF}, {0x00, 0x80}};
    auto* noValues = new SimpleCreator(bare, 3);
    EXPECT_TRUE(areCreatorsEquivalent(same, noValues)) << "a creator without a value list compares its template only";
    EXPECT_FALSE(areCreatorsEquivalent(same, controller));
    CombinedCreator pairA(0, same, pan);
    // The pairs differ in type, 0 against 3, and in the object used for their first part, but
    // neither difference counts as long as the parts are equivalent.
    CombinedCreator pairB(3, noValues, pan);
    EXPECT_TRUE(areCreatorsEquivalent(&pairA, &pairB));
    EXPECT_FALSE(areCreatorsEquivalent(&pairA, same));
    moved->release();
    otherLayout->release();
    noValues->release();
    pan->release();
    same->release();
    EXPECT_EQ(manager.getRolandChecksum()->className(), std::string("Midi::Message::RolandChecksum"));
}

TEST_F(CreatorTest, NamedCreatorsForwardToTheirFilterAndClaimWhatTheyFind)
{
    auto* named = new NamedCreator(controller, FString("Controller"), -1);
    EXPECT_EQ(named->countValues(), 3);
    // The filter shares the value objects of controller, so the lookup returns the very pointer
    // the fixture made.
    EXPECT_EQ(named->findValueByTag(kControlNrTag), number);
    BufferImp* source = bufferOf("B2 07 64");
    IdentifiedInstance* found = named->findInstance(*source, 0);
    ASSERT_NE(found, nullptr);
    // The search runs in the filter, but the instance names the outer creator, so code that asks a
    // message for its creator gets the named one.
    EXPECT_EQ(found->getCreator(), named);
    found->release();
    IdentifiedInstance* built = named->createInstance(true);
    EXPECT_EQ(built->getCreator(), named);
    built->release();
    source->release();
    named->release();

    // A default-made named creator has no filter to forward to, so its queries answer with zero,
    // false or null.
    NamedCreator empty;
    EXPECT_EQ(empty.getTag(), -1);
    EXPECT_EQ(empty.countValues(), 0);
    EXPECT_FALSE(empty.hasChannelValue());
    EXPECT_EQ(empty.createInstance(false), nullptr);
    // A named copy of a creator that is not simple has no filter.
    CombinedCreator pair(0, controller, controller);
    // Fixing a number needs a simple creator to copy. Given a pair, the constructor leaves both
    // the filter and the name empty, although a name was passed.
    NamedCreator fromPair(&pair, FString("Pair"), number, 1, 5);
    EXPECT_EQ(fromPair.getFilter(), nullptr);
    EXPECT_TRUE(fromPair.getInfo().isEmpty());
}
