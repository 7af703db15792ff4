/*
 * Checks preset banks through what a caller sees: names, numbering, removal, equality, refused
 * calls, and the change notices that reach the top bank. The helpers fill a bank with presets that
 * each hold one Program Change message, made by the built-in creators that the fixture sets up
 * under a global manager. A listener added to the top bank collects the first number and the
 * change in count from its notices, and the tests compare these pairs with the expected ones.
 * Objects are reference counted, so a test releases the presets and banks it gets from the
 * helpers.
 */
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/devices/midipresets.h"

#include "devicetesting.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Midi::Device;
using namespace Midi::Message;

namespace
{

// The (first number, change in count) pairs a top bank announces.
class PresetAnnouncements : public CmObject
{
public:
    // Reads the pending start and count while the notice is being delivered. Other codes and
    // senders are skipped, and a count of 0 adds no pair, so a pair stands for a change in the
    // number of presets: {2, -1} is one preset gone at number 2.
    void update(CmObject* sender, int32 code) override
    {
        if (code != 1 || !sender || !sender->isA("PPresetBank"))
            return;
        auto* bank = static_cast<PPresetBank*>(sender);
        if (bank->getPendingCount() != 0)
            seen.emplace_back(bank->getPendingStart(), bank->getPendingCount());
    }
    std::vector<std::pair<int32, int32>> seen;
};

class PresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager becomes global before the creators are built, and creators left from earlier
        // are released first so that the build starts from none.
        Midi::Device::Manager::setGlobal(&manager);
        releaseBuiltInCreators();
        ASSERT_TRUE(buildBuiltInCreators());
    }
    void TearDown() override
    {
        // The global pointer must be cleared here because the manager is a member of the fixture
        // and is destroyed with it.
        releaseBuiltInCreators();
        manager.removeAllCreators();
        Midi::Device::Manager::setGlobal(nullptr);
    }

    // A preset holding one program change on a channel.
    static Preset* programPreset(const char16* name, int32 program, int32 channel)
    {
        NamedCreator* creator = findBuiltInCreator("Program Change");
        IdentifiedInstance* message = creator->createInstance(true);
        creator->getDataValue(0)->setValue(*message, program);
        message->findValueByTag(kChannelTag)->setValue(*message, channel);
        auto* preset = new Preset(name);
        preset->insertMessage(-1, message);
        // The preset holds its own reference to the message, so the local one is given back. The
        // preset is returned with a reference that the caller must release.
        message->release();
        return preset;
    }

    // A top bank with `count` presets named P0, P1, ...
    static RomBank* bankOf(int32 count)
    {
        auto* bank = new RomBank(u"Bank");
        for (int32 i = 0; i < count; ++i)
        {
            // The name gets a single character, '0' + i, so a count of up to 10 gives P0 to P9.
            // The same i is the program number, which keeps the presets distinct.
            std::u16string name = u"P" + std::u16string(1, static_cast<char16>(u'0' + i));
            Preset* preset = programPreset(name.c_str(), i, 0);
            bank->appendPreset(preset);
            preset->release();
        }
        return bank;
    }

    Midi::Device::Manager manager;
};

} // namespace

TEST_F(PresetTest, TheFirstPresetOfATopBankKeepsItsName)
{
    RomBank* top = bankOf(3);
    auto* sub = static_cast<RomBank*>(top->createSubBank(u"Sub", -1));
    ASSERT_NE(sub, nullptr);
    Preset* preset = programPreset(u"S0", 5, 0);
    sub->appendPreset(preset);
    preset->release();

    struct Case
    {
        RomBank* bank;
        int32 index;
        bool editable;
    };
    // A rename needs both an editable index and a preset at it. Index 1 of the sub-bank is
    // editable but empty, since the sub-bank holds only S0, so the rename there fails.
    const Case cases[] = {{top, 0, false}, {top, 1, true}, {top, -1, false}, {sub, 0, true}, {sub, 1, true}};
    for (const Case& each : cases)
    {
        EXPECT_EQ(each.bank->canEditPreset(each.index), each.editable) << each.index;
        const bool present = each.index >= 0 && each.index < each.bank->countPresets();
        EXPECT_EQ(each.bank->setPresetName(u"Renamed", each.index), each.editable && present) << each.index;
    }
    EXPECT_EQ(std::u16string(top->getPresetName(0)), u"P0");
    EXPECT_EQ(std::u16string(sub->getPresetName(0)), u"Renamed");
    EXPECT_FALSE(sub->setPresetName(nullptr, 0));
    EXPECT_EQ(top->getPresetName(3), nullptr);
    top->release();
}

TEST_F(PresetTest, NumbersRunAcrossTheTreeAndChangesAreAnnouncedAtTheTop)
{
    RomBank* top = bankOf(8);
    PresetAnnouncements heard;
    top->addDependent(&heard);

    // A sub-bank numbers after its parent's presets and the earlier siblings.
    auto* first = static_cast<RomBank*>(top->createSubBank(u"First", -1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->countPresets(), 0);
    EXPECT_EQ(first->offset(), 8);
    Preset* preset = programPreset(u"F0", 1, 0);
    // F0 has index 0 in a bank whose offset is 8, so the top announces {8, 1}: the number counts
    // through the whole tree, not within the sub-bank.
    EXPECT_TRUE(first->appendPreset(preset));
    preset->release();
    auto* second = static_cast<RomBank*>(top->createSubBank(u"Second", -1));
    EXPECT_EQ(second->offset(), 9);

    // The last preset of the top bank is number 7: the new one is 8 and
    // the sub-banks move on by one.
    preset = programPreset(u"P8", 8, 0);
    EXPECT_TRUE(top->appendPreset(preset));
    preset->release();
    EXPECT_EQ(first->offset(), 9);
    EXPECT_TRUE(top->removePreset(2));
    // No preset has number 40, so the call fails and adds no pair to those expected below.
    EXPECT_FALSE(top->removePreset(40));

    const std::vector<std::pair<int32, int32>> expected = {{8, 1}, {8, 1}, {2, -1}};
    EXPECT_EQ(heard.seen, expected) << "the sub-bank's preset, the top's preset, a removal";
    top->removeDependent(&heard);
    top->release();
}

TEST_F(PresetTest, RemovingSeveralPresetsAnnouncesEachRunOnce)
{
    struct Case
    {
        std::vector<int32> removed;
        std::vector<std::pair<int32, int32>> announced;
    };
    // The order of the list does not matter: 3, 4, 5 and 5, 4, 3 both give one run, {3, -3}.
    // Separate runs are announced one after the other with the numbers valid at that moment, so
    // once preset 3 is gone, the former 7 is announced as 6.
    const Case cases[] = {
        {{3, 4, 5}, {{3, -3}}},
        {{5, 4, 3}, {{3, -3}}},
        {{3, 7}, {{3, -1}, {6, -1}}},
        {{0, 1}, {{0, -2}}},
        {{9}, {{9, -1}}},
    };
    for (const Case& each : cases)
    {
        RomBank* bank = bankOf(10);
        CmLinkedList list;
        for (int32 index : each.removed)
        {
            Preset* preset = bank->getPreset(index);
            list.append(preset);
            // getPreset hands out a reference of its own, which is given back once the list has
            // the preset.
            preset->release();
        }
        PresetAnnouncements heard;
        bank->addDependent(&heard);
        EXPECT_TRUE(bank->removePresets(list));
        EXPECT_EQ(heard.seen, each.announced) << each.removed.front();
        EXPECT_EQ(bank->countPresets(), 10 - static_cast<int32>(each.removed.size()));
        EXPECT_EQ(list.count(), 0) << "the removed presets leave the list";
        bank->removeDependent(&heard);
        bank->release();
    }
    RomBank* bank = bankOf(2);
    CmLinkedList empty;
    EXPECT_FALSE(bank->removePresets(empty));
    bank->release();
}

TEST_F(PresetTest, ANewPresetHoldsOneProgramChange)
{
    RomBank* bank = bankOf(1);
    CmObject owner;
    EXPECT_FALSE(bank->newPreset(nullptr, nullptr)) << "no owner";
    ASSERT_TRUE(bank->newPreset(&owner, nullptr));
    ASSERT_TRUE(bank->newPreset(&owner, u"Strings"));
    ASSERT_EQ(bank->countPresets(), 3);
    EXPECT_EQ(std::u16string(bank->getPresetName(1)), u"Preset");
    EXPECT_EQ(std::u16string(bank->getPresetName(2)), u"Strings");
    Preset* made = bank->getPreset(1);
    ASSERT_EQ(made->countMessages(), 1);
    EXPECT_EQ(made->getMessageAt(0)->getCreator(), findBuiltInCreator("Program Change"));
    // Only the first hex digit is compared, the Program Change status, so the channel of the new
    // preset does not matter here.
    EXPECT_EQ(DeviceTesting::hexOf(made->getMessageAt(0)).substr(0, 1), "C");
    made->release();

    Midi::Device::Manager::setGlobal(nullptr);
    EXPECT_FALSE(bank->newPreset(&owner, nullptr)) << "no manager";
    Midi::Device::Manager::setGlobal(&manager);
    bank->release();
}

TEST_F(PresetTest, EqualPresetsDifferOnlyInTheirChannel)
{
    Preset* one = programPreset(u"Piano", 5, 2);
    Preset* other = programPreset(u"Piano", 5, 9);
    Preset* program = programPreset(u"Piano", 6, 2);
    Preset* renamed = programPreset(u"Organ", 5, 2);
    EXPECT_TRUE(one->isEqual(other));
    EXPECT_FALSE(one->isEqual(program));
    EXPECT_FALSE(one->isEqual(renamed));
    // Comparing leaves both presets on their channels.
    EXPECT_EQ(DeviceTesting::hexOf(one->getMessageAt(0)), "C2 05");
    EXPECT_EQ(DeviceTesting::hexOf(other->getMessageAt(0)), "C9 05");

    RomBank* bank = bankOf(0);
    bank->appendPreset(one);
    // The bank is searched by equality and not by identity: `other` was never added, yet it is
    // found at 0 because it equals `one` apart from the channel.
    EXPECT_EQ(bank->indexOfPreset(other), 0);
    EXPECT_EQ(bank->indexOfPreset(program), -1);
    EXPECT_EQ(bank->indexOfPreset(nullptr), -1);
    bank->release();
    for (Preset* preset : {one, other, program, renamed})
        preset->release();
}

TEST_F(PresetTest, ApplyingNeedsAPresetAndANodeTarget)
{
    RomBank* bank = bankOf(2);
    CmObject stranger;
    EXPECT_FALSE(bank->applyPreset(5, &stranger));
    EXPECT_FALSE(bank->applyPreset(0, nullptr));
    EXPECT_FALSE(bank->applyPreset(0, &stranger)) << "not a node";
    EXPECT_EQ(bank->acceptsTarget(&stranger), -1);
    EXPECT_EQ(std::string(bank->getKindName()), "Midi Message Presets");
    SoundscriptBank script;
    EXPECT_EQ(std::string(script.getKindName()), "Midi Soundscript Presets");
    EXPECT_EQ(bank->findPresetByProgram(0, 0), -1);
    bank->release();
}
