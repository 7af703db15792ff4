/*
 * Checks the shared set of built-in MIDI message creators: what it holds, what its creators find
 * and build, how its values are laid out and how it joins a device manager. The fixture builds the
 * set before a test body and releases it afterwards, so tests start from the same state. Creators
 * looked up by name or index in the set are not released by the tests, whereas buffers and
 * messages found or built are references that the caller gives back.
 */
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Midi::Message;

namespace
{

using DeviceTesting::bufferOf;
using DeviceTesting::hexOf;

class BuiltInTest : public ::testing::Test
{
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so no lookup runs against a set
    // that failed to build.
    void SetUp() override { ASSERT_TRUE(buildBuiltInCreators()); }
    void TearDown() override { releaseBuiltInCreators(); }
};

} // namespace

TEST_F(BuiltInTest, TheSetHoldsEveryStandardMessageOnce)
{
    EXPECT_EQ(countBuiltInCreators(), 140);
    EXPECT_TRUE(buildBuiltInCreators());
    EXPECT_EQ(countBuiltInCreators(), 140) << "a second build adds nothing";
    // The set container drops duplicates, so 140 names left from 140 creators prove that no two
    // share a name, which lookup by name depends on.
    std::set<std::string> names;
    for (int32 i = 0; i < countBuiltInCreators(); ++i)
        names.insert(getBuiltInCreatorAt(i)->getInfo().text8());
    EXPECT_EQ(names.size(), 140u);
    // Positions are pinned as well as names: a creator inserted ahead of these shifts the indexes
    // and fails here.
    EXPECT_STREQ(getBuiltInCreatorAt(0)->getInfo().text8(), "Pitch Bend");
    EXPECT_STREQ(getBuiltInCreatorAt(5)->getInfo().text8(), "CC: BankSelect MSB");
    EXPECT_STREQ(getBuiltInCreatorAt(8)->getInfo().text8(), "CC: 3");
    EXPECT_STREQ(getBuiltInCreatorAt(139)->getInfo().text8(), "RPN + Data Entry 7 Bit");
    EXPECT_EQ(findBuiltInCreator("CC: Main Volume")->getTag(), 1025);
    EXPECT_EQ(findBuiltInCreator("CC: Pan")->getTag(), 1026);
    // -1 is the tag of a creator without one of its own, the same value an empty NamedCreator
    // reports.
    EXPECT_EQ(findBuiltInCreator("CC: Modulation")->getTag(), -1);
    ASSERT_NE(getBuiltInProgramChangeCreator(), nullptr);
    EXPECT_EQ(findBuiltInCreator("Program Change")->getFilter(), getBuiltInProgramChangeCreator());
    EXPECT_EQ(findBuiltInCreator("No Such Message"), nullptr);
}

TEST_F(BuiltInTest, CreatorsRecogniseAndBuildTheirMessages)
{
    struct Case
    {
        const char* key;
        const char* source;
        const char* found;
    };
    // The swapped bank select shows that a result follows the creator's part order, not the
    // stream: 00 02 comes first in the source but last in the result. The NRPN creator is stricter
    // and finds nothing when the data entry precedes the parameter number. Pitch bend is found
    // behind a note-on, because the search is not tied to the start of the buffer.
    const Case cases[] = {
        {"CC: 3", "B2 03 7F", "B2 03 7F"},
        {"CC: 3", "B2 04 7F", "<none>"},
        {"Pitch Bend", "90 3C 64 E5 00 40", "E5 00 40"},
        {"Program Change", "C9 05", "C9 05"},
        {"Channel Aftertouch", "D1 20", "D1 20"},
        {"Polyphonic Aftertouch", "A1 3C 22", "A1 3C 22"},
        {"Bank Select 14 Bit", "B0 00 02 B0 20 2C", "B0 00 02 B0 20 2C"},
        {"Bank Select 14 Bit MSB-LSB Swapped", "B0 00 02 B0 20 2C", "B0 20 2C B0 00 02"},
        {"NRPN + Data Entry 14 Bit", "B0 63 01 B0 62 02 B0 06 40 B0 26 00", "B0 63 01 B0 62 02 B0 06 40 B0 26 00"},
        {"NRPN + Data Entry 14 Bit", "B0 06 40 B0 26 00 B0 63 01 B0 62 02", "<none>"},
        {"RPN + Data Entry 7 Bit", "B3 65 00 B3 64 00 B3 06 0C", "B3 65 00 B3 64 00 B3 06 0C"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + ": " + c.source);
        NamedCreator* creator = findBuiltInCreator(c.key);
        ASSERT_NE(creator, nullptr);
        BufferImp* source = bufferOf(c.source);
        IdentifiedInstance* found = creator->findInstance(*source, 0);
        EXPECT_EQ(hexOf(found), c.found);
        if (found)
        {
            EXPECT_EQ(found->getCreator(), creator);
            found->release();
        }
        source->release();
    }

    NamedCreator* bank = findBuiltInCreator("Bank Select 14 Bit");
    IdentifiedInstance* message = bank->createInstance(true);
    ASSERT_NE(message, nullptr);
    Value* value = message->findValueByTag(kControlValue14Tag);
    ASSERT_NE(value, nullptr);
    // 300 is 2 * 128 + 44, so the MSB part receives 02 and the LSB part 2C.
    EXPECT_TRUE(value->setValue(*message, 300));
    EXPECT_EQ(hexOf(message), "B0 00 02 B0 20 2C");
    // One channel value writes both status bytes; otherwise the two halves would address different
    // channels.
    EXPECT_TRUE(message->findValueByTag(kChannelTag)->setValue(*message, 9));
    EXPECT_EQ(hexOf(message), "B9 00 02 B9 20 2C");
    message->release();

    // The NRPN number and the 14-bit data value read from their parts.
    NamedCreator* nrpn = findBuiltInCreator("NRPN + Data Entry 14 Bit");
    BufferImp* stream = bufferOf("B0 63 01 B0 62 02 B0 06 40 B0 26 05");
    IdentifiedInstance* found = nrpn->findInstance(*stream, 0);
    ASSERT_NE(found, nullptr);
    int32 number = 0;
    ASSERT_TRUE(found->findValueByTag(kNrpnNrTag)->getValue(*found, number));
    // Controller 63 carries the upper seven bits and 62 the lower seven, so 01 and 02 give 128 + 2
    // = 130.
    EXPECT_EQ(number, (1 << 7) | 2);
    ASSERT_NE(nrpn->getDataValue(0), nullptr);
    ASSERT_TRUE(nrpn->getDataValue(0)->getValue(*found, number));
    // The data entry pair combines the same way: 0x40 * 128 + 5 = 8197.
    EXPECT_EQ(number, (0x40 << 7) | 5);
    found->release();
    stream->release();
}

TEST_F(BuiltInTest, TheBuiltInValuesHaveTheirLayouts)
{
    struct Case
    {
        Value* value;
        int8 bits;
        uint32 type;
        int32 tag;
    };
    // Type 0 marks the values that address something, such as channel, key or NRPN number, apart
    // from those that carry data. The two 14-bit controller values share a tag, so the tag alone
    // does not tell them apart.
    const Case cases[] = {
        {BuiltIn::channel(), 4, 0, kChannelTag},
        {BuiltIn::key(), 7, 0, kKeyNrTag},
        {BuiltIn::pitchBend(), 14, kDataValueType, kPitchBendTag},
        {BuiltIn::controllerValue14(), 14, kDataValueType, kControlValue14Tag},
        {BuiltIn::part2Value14(), 14, kDataValueType, kControlValue14Tag},
        {BuiltIn::nrpnNumber(), 14, 0, kNrpnNrTag},
        {BuiltIn::lsbControllerNumber(), 7, 0, kLsbControlNrTag},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(c.value->getBitCount(), c.bits);
        EXPECT_EQ(c.value->getType(), c.type);
        EXPECT_EQ(c.value->getTag(), c.tag);
    }
    EXPECT_EQ(getBuiltInChannelValue(), BuiltIn::channel());
    EXPECT_TRUE(findBuiltInCreator("Program Change")->hasChannelValue());
}

TEST_F(BuiltInTest, WithAManagerTheSetJoinsItsRegistry)
{
    // SetUp built the set before this manager existed, and building over an existing set adds
    // nothing, so the set has to go before it can be built again with the manager in place.
    releaseBuiltInCreators();
    Midi::Device::Manager manager;
    Midi::Device::Manager::setGlobal(&manager);
    ASSERT_TRUE(buildBuiltInCreators());
    EXPECT_EQ(manager.countCreators(), 140);
    // The registry is sorted by the messages the creators build.
    for (int32 i = 1; i < manager.countCreators(); ++i)
        EXPECT_LE(manager.getCreatorAt(i - 1)->compare(manager.getCreatorAt(i)), 0) << i;
    // Passing false asks for a lookup without creating anything. The result is a reference of its
    // own, hence the release below.
    NamedCreator* program = manager.findNamedCreator(getBuiltInProgramChangeCreator(), false);
    EXPECT_EQ(program, findBuiltInCreator("Program Change"));
    if (program)
        program->release();
    releaseBuiltInCreators();
    EXPECT_EQ(manager.countCreators(), 140) << "the registry keeps its own references";
    // The registry is emptied while the manager is still the global one. TearDown later releases
    // the built-in set a second time, so releaseBuiltInCreators has to accept a set that is
    // already gone.
    manager.removeAllCreators();
    Midi::Device::Manager::setGlobal(nullptr);
}
