/*
 * Checks what the plug-in info manager derives from its records and how it keeps them: instance
 * numbers for a class, column texts and sort order, reading a damaged or edited list file, the
 * paths command and the usage texts of a rack. Most tests put records in through replaceInfo and
 * then ask by component description or class identifier, which lead to the same record. The list
 * file test also writes the file behind the manager's back, so it must call reload() before the
 * change can be seen.
 */
#include "audio/plugins/scanner/qebpluginfomanager.h"

#include "audio/channels/aslot.h"
#include "audio/channels/asynthslot.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/strings/fstring.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/windows/udesktop.h"
#include "scantesting.h"

#include <gtest/gtest.h>

using Veltraxon::FUID;

namespace
{

class QebPlugInfoManagerTest : public scantesting::ScannerTest
{
protected:
    // A registered class with a record of the given numbers.
    FComponentDescription* classWith(int32 latency, uint64 input, uint64 output, int32 outputs, int32 flags)
    {
        // A fresh identifier for each call keeps the classes of one test apart. The description
        // and the record both get it, and that is how the manager finds the record for a
        // description.
        FUID id;
        EXPECT_TRUE(id.generate());
        auto* description = new FComponentDescription("Audio Module Class", "Listed", nullptr,
                                                      FComponentDescription::kManyInstances, id.toTUID());
        FComponentRegistry::instance()->addDescription(description);
        auto* record = new QebPlugInfo(id);
        record->latency = latency;
        record->inputArrangement = input;
        record->outputArrangement = output;
        record->outputBuses = outputs;
        // The bus count follows from the arrangement: an input of 3 gives one bus, an input of 0
        // gives none.
        record->inputBuses = input ? 1 : 0;
        record->flags = flags;
        manager().replaceInfo(record);
        return description;
    }

    static std::string text8(Veltraxon::String& text)
    {
        text.toMultiByte();
        return text.text8() ? text.text8() : "";
    }
};

} // namespace

// Two numbers are kept for a class: the instances alive now, and the total handed out since the
// count was last at zero. countInstance and releaseInstance return the living ones.
TEST_F(QebPlugInfoManagerTest, NumberingStartsAgainOnceEveryInstanceIsGone)
{
    FUID id;
    ASSERT_TRUE(id.generate());
    // Lives on the stack and is never registered, so counting needs neither the registry nor a
    // record.
    FComponentDescription counted("Audio Module Class", "Counted", nullptr,
                                  FComponentDescription::kManyInstances, id.toTUID());

    EXPECT_EQ(manager().instanceTotal(&counted), 0);
    EXPECT_EQ(manager().countInstance(&counted), 1);
    EXPECT_EQ(manager().countInstance(&counted), 2);
    EXPECT_EQ(manager().countInstance(&counted), 3);
    EXPECT_EQ(manager().instanceTotal(&counted), 3);
    EXPECT_EQ(manager().instanceCount(&counted), 3);
    // Three alive minus one leaves 2; the total stays at 3.
    EXPECT_EQ(manager().releaseInstance(&counted), 2);
    // A fourth instance while others live continues the numbering.
    EXPECT_EQ(manager().countInstance(&counted), 3);
    // Now the two numbers differ: 3 - 1 + 1 = 3 instances are alive, but 4 have been started.
    EXPECT_EQ(manager().instanceTotal(&counted), 4);
    // Three releases bring the living count from 3 to 0, and reaching 0 also clears the total.
    for (int32 i = 0; i < 3; ++i)
        manager().releaseInstance(&counted);
    EXPECT_EQ(manager().instanceCount(&counted), 0);
    EXPECT_EQ(manager().instanceTotal(&counted), 0);
    EXPECT_EQ(manager().countInstance(&counted), 1);
    EXPECT_EQ(manager().instanceTotal(&counted), 1);
    // The plug-in device counts by class identifier on the same counter.
    EXPECT_EQ(manager().useCount(id), 1);
    manager().removeUse(id);
    EXPECT_EQ(manager().instanceCount(&counted), 0);
    // A release too many stays at 0 and does not go to -1, so a later instance would still start
    // at 1.
    EXPECT_EQ(manager().releaseInstance(&counted), 0);
}

TEST_F(QebPlugInfoManagerTest, ColumnsAndInfoAttributesComeFromTheRecord)
{
    FComponentDescription* effect = classWith(32, 3, 3, 1, 0);
    // No latency, no input and no instrument flag: this class covers the "-" that stands for a
    // missing value in both columns.
    FComponentDescription* silent = classWith(0, 0, 3, 1, 0);
    // Has the same output arrangement as the others, but its three output buses make the text
    // "Multi (3)" and not "Stereo".
    FComponentDescription* synth = classWith(0, 0, 3, 3, QebPlugInfo::kInstrument);

    Veltraxon::String text;
    ASSERT_TRUE(manager().getColumnText(text, effect, 0));
    EXPECT_EQ(text8(text), "32");
    ASSERT_TRUE(manager().getColumnText(text, silent, 0));
    // A latency of 0 is shown as "-", not as "0".
    EXPECT_EQ(text8(text), "-");
    ASSERT_TRUE(manager().getColumnText(text, silent, 1));
    EXPECT_EQ(text8(text), "- / Stereo");
    // Columns 0 (latency) and 1 (inputs and outputs) are the only ones with a text.
    EXPECT_FALSE(manager().getColumnText(text, silent, 2));

    Veltraxon::String attributes;
    EXPECT_EQ(manager().writeInfoAttributes(attributes, effect), 1);
    // Each attribute starts with a space and ends with a carriage return, so further attributes
    // can simply be appended.
    EXPECT_EQ(text8(attributes), " latency=\"32\"\r IO=\"Stereo / Stereo\"\r");
    Veltraxon::String synthAttributes;
    manager().writeInfoAttributes(synthAttributes, synth);
    // The latency attribute is left out when the latency is 0.
    EXPECT_EQ(text8(synthAttributes), " IO=\"Multi (3)\"\r");

    // Latency 32 against 0 gives 1, and the last argument turns the order round to -1.
    EXPECT_EQ(manager().compareInfos(effect, silent, 0, false), 1);
    EXPECT_EQ(manager().compareInfos(effect, silent, 0, true), -1);
    EXPECT_EQ(manager().compareInfos(silent, synth, 0, false), 0);
    // "- / Stereo" before "Multi (3)" ignoring case.
    EXPECT_EQ(manager().compareInfos(silent, synth, 1, false), -1);
    // A column number without a text still gives an order, here the same 1 as for column 0.
    EXPECT_EQ(manager().compareInfos(effect, silent, 5, false), 1);
}

TEST_F(QebPlugInfoManagerTest, ABrokenOrForeignListFileGivesOnlyTheValidRecords)
{
    FUID good, twice;
    ASSERT_TRUE(good.generate());
    ASSERT_TRUE(twice.generate());
    // Room for the 32 characters of an identifier and the closing zero.
    char goodText[33], twiceText[33];
    good.toString(goodText);
    twice.toString(twiceText);
    // Builds one record as archive text. The latency also serves as the object's ID, and a null
    // uid leaves out the identifier line: record(nullptr, 9) has ID 9 and latency 9 but no class.
    auto record = [](const char* uid, int latency)
    {
        return std::string("      <obj class=\"QebPlugInfo\" ID=\"" + std::to_string(latency) +
                           "\">\r         <int name=\"Latency\" value=\"") +
               std::to_string(latency) + "\"/>\r" +
               (uid ? std::string("         <string name=\"uid\" value=\"") + uid + "\"/>\r" : "") +
               "      </obj>\r";
    };
    struct Case
    {
        const char* name;
        std::string text;
        size_t records;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<QebPlugInfo>\r";
    const Case cases[] = {
        {"malformed", head + "<obj class=\"CmArray\"", 0},
        {"not xml", "QebPlugInfo\x01\x02", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QuivraTesting::writeFile(listFile, c.text));
        // The file was changed from outside, so the manager has to be told to read it again. Each
        // of these texts must leave an empty list, with nothing kept from the one before.
        manager().reload();
        EXPECT_EQ(static_cast<size_t>(manager().getInfos().count()), c.records);
    }

    // A list written by us, then edited: a record without identifier, one of
    // another class and a repeated class.
    auto* first = new QebPlugInfo(good);
    first->latency = 1;
    manager().replaceInfo(first);
    auto* second = new QebPlugInfo(twice);
    second->latency = 2;
    manager().replaceInfo(second);
    // No save call is needed first: replaceInfo has already brought the file up to date.
    std::string text = QuivraTesting::readFile(listFile);
    const size_t end = text.rfind("</obj>");
    ASSERT_NE(end, std::string::npos);
    // "</obj>" has 6 characters, and the seventh is the line end after it, so the new objects
    // start on a line of their own.
    text.insert(end + 7,
                record(nullptr, 9) + record(twiceText, 3) + "      <obj class=\"CmString\" ID=\"5\"/>\r");
    ASSERT_TRUE(QuivraTesting::writeFile(listFile, text));
    manager().reload();
    // Five objects were in the text: two written by the manager and three inserted. The one
    // without identifier and the CmString are dropped, and the repeated class shares one record,
    // which leaves 2.
    ASSERT_EQ(manager().getInfos().count(), 2);
    ASSERT_NE(manager().findInfo(good), nullptr);
    EXPECT_EQ(manager().findInfo(good)->latency, 1);
    ASSERT_NE(manager().findInfo(twice), nullptr);
    // For a repeated class the later entry wins: 3 from the inserted text, not the 2 stored first.
    EXPECT_EQ(manager().findInfo(twice)->latency, 3);
}

TEST_F(QebPlugInfoManagerTest, WithoutTheSecondGenerationManagerThePathsButtonIsDisabled)
{
    EXPECT_FALSE(manager().isPathsControlEnabled());
    // Its command opens no paths window then.
    const int32 windowsBefore = UDesktop::countWindows();
    UValue command;
    // The manager tells its commands apart by tag, so a bare value with this tag is enough to
    // stand for the button.
    command.setTag(QebPlugInfoManager::kPathsCommandTag);
    command.setValue(1);
    manager().update(&command, 1);
    EXPECT_EQ(UDesktop::countWindows(), windowsBefore);
    // Its stored information is not there either: only the list answers.
    auto* description = new FComponentDescription("Audio Module Class", "Unlisted", nullptr,
                                                  FComponentDescription::kManyInstances);
    // This description was neither registered nor given a record, so no source is left that could
    // answer.
    EXPECT_EQ(manager().getInfo(description), nullptr);
    description->release();
}

TEST_F(QebPlugInfoManagerTest, RackSlotsHoldingTheClassAreListedFromOne)
{
    plugintesting::InstalledPlugin synth("QvUnits");
    plugintesting::InstalledPlugin other("QvGain");
    ASlotFolder rack("Qeb Instruments");
    // The invalid identifier in third place stands for an empty slot, and the other plug-in in
    // second place for one that must not be listed.
    const FUID classes[] = {synth.component(), other.component(), FUID(), synth.component()};
    for (const FUID& id : classes)
    {
        auto* slot = new ASynthSlot;
        // Added before the check for a valid identifier, so the empty slot still takes up a
        // position.
        rack.addSlot(slot);
        if (!id.isValid()) continue;
        auto* device = new QebCtrlInternalEffect;
        ASSERT_TRUE(device->setPlugin(id, nullptr));
        slot->setPlugin(device, nullptr);
        // The slot has the device by now, so the test gives up the reference from new.
        device->release();
    }
    CmArray texts;
    texts.ownership = 1;
    QebPlugInfoManager::collectRackUsage(rack, synth.component(), texts);
    ASSERT_EQ(texts.count(), 2);
    // The number is the slot's position in the rack, not a count of the matches: indexes 0 and 3
    // become 1 and 4.
    EXPECT_STREQ(static_cast<CmString*>(texts.at(0))->text8(), "Synth Slot 1");
    EXPECT_STREQ(static_cast<CmString*>(texts.at(1))->text8(), "Synth Slot 4");
    // Empties the slots while the rack and both installed plug-ins still exist. The cast holds
    // because only ASynthSlot objects were added above.
    for (int32 i = 0; i < rack.countSlots(); ++i)
        static_cast<APluginSlot*>(rack.slotAt(i))->removePlugin();
}
