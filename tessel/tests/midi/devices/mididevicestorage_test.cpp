/*
 * Writes device definitions to storage, reads them back and compares the result, for the binary,
 * attribute and XML forms. The usual path is to build a tree of devices, nodes, parameters and
 * banks with the DefinitionTesting helpers, save it, replace the manager with remakeManager and
 * load, so that what is found afterwards comes from the file and not from memory. Other tests
 * damage, move or remove the file to fix what the manager does then. The tests share the fixture's
 * manager, studio and file paths, and one that discards the manager or the studio puts a new one
 * in its place before it ends. Objects are reference counted, so a creator, message or preset is
 * released here once its new holder has it.
 */
#include "base/archive/fattributes.h"
#include "base/object/cmuid.h"
#include "base/streams/fstream.h"
#include "midi/devices/pvariablearithmetic.h"
#include "midi/player/mmidiplayer.h"
#include "storage/xml/fxmlarchive.h"
#include "transport/transport/tgtransport.h"

#include "definitiontesting.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace Midi::Device;
using namespace Midi::Message;
using DefinitionTesting::DefinitionTest;

namespace
{

// Read in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, so comparing with bytes that are not empty also shows that the file exists.
std::string storageFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces the whole content: without truncation the end of a longer old file could remain.
void storageWriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Two devices whose volume parameters share one creator, one with a preset.
void storageTwoDevices(Manager& manager)
{
    // The same creator object goes to both devices and, further down, into the preset's message.
    // Three users of one object are what the reading side has to restore.
    NamedCreator* volume = DefinitionTesting::controller(7, "Volume");
    for (const char16* name : {u"Rack", u"Desk"})
    {
        Device* device = DefinitionTesting::device(name);
        DefinitionTesting::addParameter(device->getRootNode(), u"Level", 1025, 0, 127, volume);
        ASSERT_TRUE(manager.addDevice(device));
    }
    auto* bank = new RomBank(u"Factory");
    auto* preset = new Preset(u"Init");
    IdentifiedInstance* message = volume->createInstance(true);
    preset->insertMessage(-1, message);
    message->release();
    bank->appendPreset(preset);
    preset->release();
    // Only "Rack" gets the bank, so a test can also check that "Desk" comes back without one. The
    // bank is not released afterwards, unlike the preset after appendPreset.
    manager.getDevice(0)->addPresetBank(bank);
    volume->release();
}

} // namespace

TEST_F(DefinitionTest, DevicesSharingACreatorShareItAfterReading)
{
    storageTwoDevices(*manager);
    // Counted before saving, so that the 1 found after loading shows the sharing survived, and not
    // that something was lost.
    ASSERT_EQ(manager->countCreators(), 1);
    ASSERT_TRUE(manager->saveDefinitions());
    remakeManager();
    ASSERT_TRUE(manager->loadDefinitions());

    ASSERT_EQ(manager->countDevices(), 2);
    Device* rack = manager->getDevice(0);
    Device* desk = manager->getDevice(1);
    EXPECT_EQ(std::string(rack->getID().text8()), "Rack");
    EXPECT_EQ(std::string(desk->getID().text8()), "Desk");
    EXPECT_EQ(std::string(rack->getDeviceClass()), "Midi Device");
    ASSERT_NE(rack->getRootNode(), nullptr);
    ASSERT_NE(desk->getRootNode(), nullptr);
    EXPECT_EQ(rack->getRootNode()->getOwnDevice(), rack);
    ParameterBase* first = rack->getRootNode()->getParameterAt(0);
    ParameterBase* second = desk->getRootNode()->getParameterAt(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The object is compared, not its content: two equal creators, one for each device, would fail
    // here.
    EXPECT_EQ(first->getCreator(), second->getCreator()) << "one creator object";
    EXPECT_EQ(manager->countCreators(), 1) << "listed once";
    EXPECT_EQ(manager->getCreatorAt(0), first->getCreator());
    EXPECT_EQ(first->getTag(), 1025);
    EXPECT_EQ(first->getMax(), 127);

    ASSERT_EQ(rack->countPresetBanks(), 1);
    auto* bank = static_cast<RomBank*>(rack->getPresetBank(0));
    EXPECT_EQ(std::u16string(bank->getTitle().text16()), u"Factory");
    ASSERT_EQ(bank->countPresets(), 1);
    Preset* preset = bank->getPreset(0);
    ASSERT_EQ(preset->countMessages(), 1);
    EXPECT_EQ(preset->getMessageAt(0)->getCreator(), first->getCreator()) << "the preset's message shares it too";
    // getPreset hands out a reference of its own, which the caller gives back.
    preset->release();
    EXPECT_EQ(desk->countPresetBanks(), 0);
}

TEST_F(DefinitionTest, ANodeKeepsEverythingThroughTheBinaryForm)
{
    auto* node = new Node;
    node->setTitle(u"Synth B");
    node->setChannelNode(true);
    node->setPortRoot();
    // Naming a device and a port is enough to make the connection one of type kPort. The test
    // never sets the type, yet expects it after reading.
    node->getConnection() = PConnectionInfo("Interface", "Port 2");
    node->getConnection().channelID = 4;
    auto* uid = new CmUID(0x01234567, 0x89ABCDEF, 0x0F1E2D3C, 0x4B5A6978);
    node->setUniqueID(uid);
    uid->release();
    ASSERT_TRUE(node->addVariable(FString("bank"), 3));
    node->setDefaultChannel(5);
    NamedCreator* pan = DefinitionTesting::controller(10, "Pan");
    DefinitionTesting::addParameter(node, u"Pan", 1026, 0, 127, pan);
    pan->release();
    auto* bank = new RomBank(u"User");
    node->getBanks().push_back(bank);
    auto* child = new Node;
    child->setTitle(u"Part");
    node->addChild(child);

    CmObject* read = DefinitionTesting::throughBinary(node, "Midi::Device::Node");
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->isA("Midi::Device::Node"));
    auto* copy = static_cast<Node*>(read);
    EXPECT_TRUE(copy->isChannelNode());
    EXPECT_TRUE(copy->isPortRoot());
    EXPECT_EQ(copy->getConnection().type, PConnectionInfo::kPort);
    EXPECT_EQ(std::string(copy->getConnection().deviceName.text8()), "Interface");
    EXPECT_EQ(std::string(copy->getConnection().portName.text8()), "Port 2");
    EXPECT_EQ(copy->getConnection().channelID, 4);
    ASSERT_NE(copy->getUniqueID(), nullptr);
    // The identifier is four 32-bit words, 128 bits, which makes 32 hexadecimal digits and the
    // closing zero. The texts are compared because the copy holds an identifier object of its own.
    char digits[33] = {};
    copy->getUniqueID()->toString(digits);
    char expected[33] = {};
    node->getUniqueID()->toString(expected);
    EXPECT_STREQ(digits, expected);
    ASSERT_EQ(copy->getVariables().size(), 1u);
    EXPECT_EQ(std::string(FString(copy->getVariables()[0]->getName()).text8()), "bank");
    EXPECT_EQ(copy->getVariableStates(), node->getVariableStates());
    EXPECT_EQ(copy->getDefaultChannel(), 5);
    ASSERT_EQ(copy->countParameters(), 1);
    // The parameter has to point to the node that was read, not to the one it was written from,
    // which is still alive here.
    EXPECT_EQ(copy->getParameterAt(0)->getNode(), copy);
    EXPECT_EQ(copy->getParameterAt(0)->getTag(), 1026);
    ASSERT_EQ(copy->getBanks().size(), 1u);
    EXPECT_EQ(std::u16string(copy->getBanks()[0]->getTitle().text16()), u"User");
    ASSERT_EQ(copy->countChildren(), 1);
    ASSERT_TRUE(copy->getChild(0)->isA("Midi::Device::Node"));
    auto* readChild = static_cast<Node*>(copy->getChild(0));
    EXPECT_EQ(std::u16string(readChild->getTitleString().text16()), u"Part");
    EXPECT_TRUE(readChild->isChannelNode()) << "children of a channel node are channel nodes";
    // The node was only given a title; its ID is expected to follow from that.
    EXPECT_EQ(std::string(copy->getID().text8()), "Synth B");
    copy->release();
    node->release();
}

TEST_F(DefinitionTest, AParameterKeepsItsStoredOutsideRangeFlagAndFormulas)
{
    auto* node = new Node;
    NamedCreator* volume = DefinitionTesting::controller(7, "Volume");
    // Both settings are tried with the same range of 10 to 100. A flag worked out from the range
    // would be the same in both passes and fail in one of them, so only the stored flag can
    // satisfy both.
    for (bool outside : {false, true})
    {
        // Each pass adds a further parameter to the same node. The node keeps them, so only the
        // copy is released inside the loop.
        Parameter* parameter = DefinitionTesting::addParameter(node, u"Level", 1025, 10, 100, volume);
        parameter->setOutsideRange(outside);
        parameter->setFormulaTexts({FString("x+1"), FString("channel")});
        CmObject* read = DefinitionTesting::throughBinary(parameter, "Midi::Device::Parameter");
        ASSERT_NE(read, nullptr);
        auto* copy = static_cast<Parameter*>(read);
        EXPECT_EQ(copy->isOutsideRange(), outside) << "the binary form takes the stored word";
        EXPECT_EQ(copy->getMin(), 10);
        EXPECT_EQ(copy->getMax(), 100);
        ASSERT_EQ(copy->getFormulaTexts().size(), 2u);
        EXPECT_EQ(std::string(copy->getFormulaTexts()[0].text8()), "x+1");
        // Only the texts are set before writing; the parsed formulas have to be built again from
        // them, one for each text.
        ASSERT_EQ(copy->getFormulas().size(), 2u);
        EXPECT_NE(copy->getFormulas()[0], nullptr) << "parsed on reading";
        // The creator already exists in this process, so reading has to find that object instead
        // of making a second one.
        EXPECT_EQ(copy->getCreator(), parameter->getCreator()) << "the registered creator";
        copy->release();
    }
    volume->release();
    node->release();
}

TEST_F(DefinitionTest, AttributeRestoresOfNodesAndParameters)
{
    // No "IsPortRoot": the node is a port root, its node children are not.
    FAttributes list;
    list.setWideString("DeviceNode Name", u"Midi Device 3");
    auto* child = new Node;
    child->setTitle(u"Inner");
    // Set on purpose before the child goes into the list: the false expected below then shows that
    // restoring the parent clears it.
    child->setPortRoot();
    list.addListObject("Children", child, true);
    auto* node = new Node;
    EXPECT_TRUE(node->restoreAttributes(list));
    EXPECT_TRUE(node->isPortRoot());
    ASSERT_EQ(node->countChildren(), 1);
    EXPECT_FALSE(static_cast<Node*>(node->getChild(0))->isPortRoot());
    node->release();

    // "Filters" holding something that is no named creator: no creator.
    FAttributes parameterList;
    parameterList.setInt("paramTag", 5);
    parameterList.setInt("paramMin", 0);
    parameterList.setInt("paramMax", 127);
    parameterList.setWideString("paramName", u"Odd");
    parameterList.setInt("defaultValue", 0);
    // A value is a message object but no named creator, so the entry is found and then has to be
    // turned down without the restore failing.
    auto* stranger = new SimpleValue(0, 7, 0, kChannelTag, 0);
    parameterList.addListObject("Filters", stranger, true);
    parameterList.setInt("isOutsideRange", 1);
    parameterList.setInt("shiftVal", 0);
    parameterList.setInt("NumberVariables", 0);
    auto* parameter = new Parameter;
    EXPECT_TRUE(parameter->restoreAttributes(parameterList));
    EXPECT_EQ(parameter->getCreator(), nullptr);
    // The list says 5, but without a creator the parameter ends with tag -1. The flag for being
    // outside the range is kept all the same.
    EXPECT_EQ(parameter->getTag(), -1);
    EXPECT_TRUE(parameter->isOutsideRange());
    parameter->release();

    // A device named "Midi Device..." takes its display name.
    FAttributes deviceList;
    deviceList.setWideString("DeviceNode Name", u"Studio Rack");
    // Two names compete here: the generic ID "Midi Device 2" gives way to the display name "Studio
    // Rack".
    deviceList.setString("IDString", "Midi Device 2");
    auto* restored = new Device;
    EXPECT_TRUE(restored->restoreAttributes(deviceList));
    EXPECT_EQ(std::string(restored->getID().text8()), "Studio Rack");
    restored->release();
}

TEST_F(DefinitionTest, TheByteOrderIsTheWritersEvenWithoutCreators)
{
    // Files as a machine of the other byte order writes them: with one
    // creator, and with none (where the count reads the same both ways).
    for (bool withCreator : {true, false})
    {
        NamedCreator* volume = DefinitionTesting::controller(7, "Volume");
        Device* device = DefinitionTesting::device(u"Far Synth");
        DefinitionTesting::addParameter(device->getRootNode(), u"Level", 1025, 0, 127, volume);
        FMemoryStream stream;
        {
            // The order is switched before anything is written, so the counts and the objects
            // alike are in the foreign order.
            stream.setByteOrder(1);
            FNewArchive writer(&stream, true);
            ASSERT_TRUE(stream.writeInt32(0));
            // The stream holds a zero word, the number of creators, the creators, the number of
            // devices and the devices. A creator count of 1 read in the wrong order is 16777216
            // and gives the difference away, while 0 stays 0. Without creators the device count is
            // the first number that is not zero.
            ASSERT_TRUE(stream.writeInt32(withCreator ? 1 : 0));
            if (withCreator)
            {
                ASSERT_TRUE(writer.writeObject(volume, true));
            }
            ASSERT_TRUE(stream.writeInt32(1));
            ASSERT_TRUE(writer.writeObject(device, true));
        }
        // Everything that was written is let go and the manager replaced, so the device and its
        // parameter can only come from the stream.
        device->release();
        volume->release();
        remakeManager();
        stream.rewind();
        // The stream goes back to the order opposite to the writer's, so readBinary has to find
        // out the right one by itself.
        stream.setByteOrder(0);
        {
            FNewArchive reader(&stream, false);
            EXPECT_TRUE(manager->readBinary(reader)) << withCreator;
        }
        ASSERT_EQ(manager->countDevices(), 1) << withCreator;
        EXPECT_EQ(std::string(manager->getDevice(0)->getID().text8()), "Far Synth");
        ASSERT_NE(manager->getDevice(0)->getRootNode(), nullptr);
        EXPECT_EQ(manager->getDevice(0)->getRootNode()->countParameters(), 1);
    }
}

TEST_F(DefinitionTest, WithoutAStudioTheManagerNeitherReadsNorWrites)
{
    storageTwoDevices(*manager);
    studio->removeAllDevices();
    studio->releaseRef();
    // The fixture's member is cleared along with the studio, so that nothing uses the released
    // object.
    studio = nullptr;
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_FALSE(manager->writeBinary(writer));
    }
    // Not even a header may be written: a refusal that came after the first bytes would leave a
    // broken archive behind.
    EXPECT_EQ(stream.getSize(), 0) << "the archive is left untouched";
    // The fixture gets a studio again for its own clean-up.
    studio = new PStudio;
}

TEST_F(DefinitionTest, AFailedReadKeepsTheFileAndACopy)
{
    storageTwoDevices(*manager);
    ASSERT_TRUE(manager->saveDefinitions());
    std::string bytes = storageFileBytes(userFile());
    ASSERT_GT(bytes.size(), 40u);
    // The second device is cut short.
    bytes.resize(bytes.size() - 12);
    storageWriteBytes(userFile(), bytes);

    remakeManager();
    EXPECT_FALSE(manager->loadDefinitions());
    EXPECT_TRUE(manager->didReadFail());
    EXPECT_EQ(manager->countDevices(), 1) << "what was read stays";
    // The copy holds the damaged bytes exactly as they were found.
    EXPECT_EQ(storageFileBytes(settings + "/Midi Devices (unreadable).bin"), bytes);
    // Saving now would replace the file with the one device that could be read and lose the rest
    // for good, so it is refused.
    EXPECT_FALSE(manager->saveDefinitions());
    // Deactivation normally writes the definitions too, so this checks the second way to the file.
    // The devices are let go even though nothing is written.
    manager->deactivatePorts();
    EXPECT_EQ(storageFileBytes(userFile()), bytes) << "never written over";
    EXPECT_EQ(manager->countDevices(), 0);
}

TEST_F(DefinitionTest, WithoutAUserFileTheProgramsFileIsReadAndAUserCopyWritten)
{
    storageTwoDevices(*manager);
    ASSERT_TRUE(manager->saveDefinitions());
    // Moving the saved file gives the program's location valid content and leaves the user's
    // location empty in one step.
    std::filesystem::rename(userFile(), factoryFile());
    remakeManager();

    EXPECT_TRUE(manager->activatePorts());
    EXPECT_EQ(manager->countDevices(), 2);
    // Activation only reads. The user's copy first appears on deactivation, as the checks below
    // show.
    EXPECT_FALSE(std::filesystem::exists(userFile()));
    EXPECT_TRUE(manager->deactivatePorts());
    EXPECT_EQ(manager->countDevices(), 0) << "deactivation lets the devices go";
    EXPECT_TRUE(std::filesystem::exists(userFile()));
    // The next activation reads the user's copy.
    std::filesystem::remove(factoryFile());
    EXPECT_TRUE(manager->activatePorts());
    EXPECT_EQ(manager->countDevices(), 2);
    EXPECT_TRUE(manager->deactivatePorts());

    // Nothing at all: no definitions, and no failure to remember.
    std::filesystem::remove(userFile());
    remakeManager();
    EXPECT_FALSE(manager->loadDefinitions());
    // Loading returns false in both cases, but a missing file is not a failed read. This is what
    // tells a first start from a damaged file.
    EXPECT_FALSE(manager->didReadFail());
}

TEST_F(DefinitionTest, TheManagerIsTheGlobalOneWhileItLives)
{
    EXPECT_EQ(Manager::getGlobal(), manager);
    EXPECT_EQ(&Manager::instance(), manager);
    EXPECT_EQ(std::string(manager->getID().text8()), "Midi Device Manager");
    auto* copy = static_cast<Manager*>(manager->clone());
    EXPECT_EQ(Manager::getGlobal(), manager) << "a copy leaves the pointer alone";
    EXPECT_EQ(copy->getRolandChecksum(), manager->getRolandChecksum());
    copy->release();
    // Checked again after the release: destroying a copy must not clear the global pointer, which
    // still belongs to the original.
    EXPECT_EQ(Manager::getGlobal(), manager);

    // Devices: only the manager's own can be removed.
    Device* device = DefinitionTesting::device(u"Rack");
    // The device exists but has not been added yet, so there is nothing to remove.
    EXPECT_FALSE(manager->removeDevice(device));
    EXPECT_FALSE(manager->addDevice(nullptr));
    ASSERT_TRUE(manager->addDevice(device));
    EXPECT_EQ(manager->getDevice(0), device);
    EXPECT_TRUE(device->getNodeFlags() & Device::kDefinitionFlag);
    EXPECT_FALSE(manager->getNodeFlags() & Device::kDefinitionFlag);
    // The list holds this one device, so the second call finds it empty and returns false. The
    // device pointer is not used after this.
    EXPECT_TRUE(manager->removeDeviceAt(0));
    EXPECT_FALSE(manager->removeDeviceAt(0));

    releaseManager();
    EXPECT_EQ(Manager::getGlobal(), nullptr);
    // With no manager alive, instance() still returns an object, one without devices, so a caller
    // can count them without a check. getGlobal() is the call that tells whether a real manager
    // exists.
    EXPECT_EQ(Manager::instance().countDevices(), 0) << "the empty stand-in";
    EXPECT_NE(&Manager::instance(), nullptr);
    // The fixture expects a manager of its own when it cleans up.
    manager = new Manager;
}

TEST_F(DefinitionTest, ABankThatNamesItselfAsItsSubBankFailsToRead)
{
    auto* outer = new RomBank(u"Outer");
    outer->createSubBank(u"Inner", -1);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(outer, true));
    }
    outer->release();
    std::string bytes(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
    // Copies the four bytes because a word may start at an address that does not suit an int32.
    // The caller has to keep at + 4 within the data.
    auto wordAt = [&bytes](size_t at) {
        int32 value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    // The outer bank's size field covers the rest of the archive; the inner
    // bank's record, the last thing in it, starts with a class reference.
    size_t sizeField = 0;
    // Looks for the first word whose value is the number of bytes that follow it. In an archive of
    // 100 bytes, a field at 20 would have to hold 100 - 20 - 4 = 76.
    while (sizeField + 4 <= bytes.size() && wordAt(sizeField) != static_cast<int32>(bytes.size() - sizeField - 4))
        ++sizeField;
    ASSERT_LT(sizeField + 4, bytes.size());
    // Searched from the end, since the inner bank's record is the last in the archive.
    const size_t name = bytes.rfind("Inner");
    ASSERT_NE(name, std::string::npos);
    size_t inner = name - 4;
    // Steps back from the name one byte at a time until a word has its top bit set, which marks a
    // class reference. Stopping at the size field keeps the search out of what precedes the outer
    // bank, and the assertion after the loop fails if it ran that far.
    while (inner > sizeField && (static_cast<uint32>(wordAt(inner)) & 0x80000000u) == 0)
        --inner;
    ASSERT_GT(inner, sizeField);
    // The inner record becomes a reference back to the outer bank.
    bytes.resize(inner);
    // A reference to an object already read is the position of its size field, without the top bit
    // that marks a class. Here it points to the outer bank, which at that moment is still being
    // read.
    const int32 back = static_cast<int32>(sizeField);
    bytes.append(reinterpret_cast<const char*>(&back), 4);
    // The record is now shorter, so its size has to be set again, or the damage found would be the
    // wrong length and not the loop. With the field at 20 and the cut at 60, the data is 64 long
    // and the size 64 - 20 - 4 = 40.
    const int32 size = static_cast<int32>(bytes.size() - sizeField - 4);
    std::memcpy(bytes.data() + sizeField, &size, 4);

    FMemoryStream damaged;
    damaged.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    damaged.rewind();
    FNewArchive reader(&damaged, false);
    CmObject* read = reader.readObject("Midi::Device::RomBank", true);
    // Either outcome is accepted: no object at all, or a bank without sub-banks. Something that is
    // no bank gives -1 and fails the check.
    if (read)
    {
        EXPECT_EQ(read->isA("PPresetBank") ? static_cast<PPresetBank*>(read)->countSubBanks() : -1, 0)
            << "never its own sub-bank";
        read->release();
    }
}

TEST_F(DefinitionTest, AliasNodesAndTheirParametersMirrorTheReadOriginals)
{
    NamedCreator* volume = DefinitionTesting::controller(7, "Volume");
    Device* device = DefinitionTesting::device(u"Rack");
    auto* part = new Node;
    part->setTitle(u"Part 1");
    device->getRootNode()->addChild(part);
    auto* alias = new NodeAlias;
    alias->setTitle(u"Part 2");
    alias->setOriginal(part);
    device->getRootNode()->addChild(alias);
    // Added after the alias was tied to the part, so the count that follows shows the alias
    // picking up a parameter its original receives later.
    DefinitionTesting::addParameter(part, u"Level", 1025, 0, 127, volume);
    ASSERT_EQ(alias->countParameters(), 1);
    ASSERT_TRUE(manager->addDevice(device));
    volume->release();
    ASSERT_TRUE(manager->saveDefinitions());
    remakeManager();
    ASSERT_TRUE(manager->loadDefinitions());

    ASSERT_EQ(manager->countDevices(), 1);
    Node* root = manager->getDevice(0)->getRootNode();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countChildren(), 2);
    ASSERT_TRUE(root->getChild(0)->isA("Midi::Device::Node"));
    ASSERT_TRUE(root->getChild(1)->isA("Midi::Device::NodeAlias"));
    auto* readPart = static_cast<Node*>(root->getChild(0));
    auto* readAlias = static_cast<NodeAlias*>(root->getChild(1));
    EXPECT_EQ(readAlias->getOriginal(), readPart);
    EXPECT_EQ(std::string(readAlias->getID().text8()), "Part 2");
    ASSERT_EQ(readPart->countParameters(), 1);
    // Two parameters here would mean that the mirror was both read from the file and made again
    // from the original.
    ASSERT_EQ(readAlias->countParameters(), 1) << "mirrored once";
    ParameterBase* mirrored = readAlias->getParameterAt(0);
    ASSERT_TRUE(mirrored->isA("Midi::Device::ParameterAlias"));
    // The mirror has to refer to the parameter that was read, so the link is restored together
    // with the nodes.
    EXPECT_EQ(static_cast<ParameterAlias*>(mirrored)->getOriginal(), readPart->getParameterAt(0));
    EXPECT_EQ(mirrored->getTag(), 1025);
    EXPECT_EQ(mirrored->getCreator(), readPart->getParameterAt(0)->getCreator());
}

TEST_F(DefinitionTest, BanksKeepTheirTreeThroughTheAttributeForm)
{
    NamedCreator* volume = DefinitionTesting::controller(7, "Volume");
    auto* top = new RomBank(u"Factory");
    for (const char16* name : {u"Piano", u"Organ"})
    {
        auto* preset = new Preset(name);
        IdentifiedInstance* message = volume->createInstance(true);
        preset->insertMessage(-1, message);
        message->release();
        top->appendPreset(preset);
        preset->release();
    }
    // The new sub-bank already belongs to the top bank, so it is filled through a plain pointer
    // and not released.
    auto* sub = static_cast<RomBank*>(top->createSubBank(u"User", -1));
    auto* preset = new Preset(u"Mine");
    sub->appendPreset(preset);
    preset->release();
    volume->release();

    FAttributes list;
    ASSERT_TRUE(top->storeAttributes(list));
    // The attributes were stored by a RomBank and are restored into another bank class, so the
    // form may not depend on the writer's class.
    auto* read = new SoundscriptBank;
    EXPECT_TRUE(read->restoreAttributes(list));
    EXPECT_EQ(std::u16string(read->getTitle().text16()), u"Factory");
    ASSERT_EQ(read->countPresets(), 2);
    EXPECT_EQ(std::u16string(read->getPresetName(1)), u"Organ");
    ASSERT_EQ(read->countSubBanks(), 1);
    // The total includes the sub-bank: two presets of its own and one below make 3.
    EXPECT_EQ(read->totalPresets(), 3);
    read->release();

    CmObject* binary = DefinitionTesting::throughBinary(top, "PPresetBank");
    ASSERT_NE(binary, nullptr);
    auto* copy = static_cast<RomBank*>(binary);
    EXPECT_EQ(copy->totalPresets(), 3);
    ASSERT_EQ(copy->countSubBanks(), 1);
    auto* readSub = static_cast<RomBank*>(copy->getSubBank(0));
    EXPECT_EQ(readSub->getParent(), copy);
    // The sub-bank's presets are numbered after those of its parent: "Piano" and "Organ" take 0
    // and 1, so "Mine" starts at 2.
    EXPECT_EQ(readSub->offset(), 2);
    EXPECT_EQ(std::u16string(readSub->getPresetName(0)), u"Mine");
    Preset* first = copy->getPreset(0);
    ASSERT_EQ(first->countMessages(), 1);
    // A control change on the first channel, B0, for controller 7 with the value 0. The bytes show
    // that the message found its creator again after reading.
    EXPECT_EQ(DeviceTesting::hexOf(first->getMessageAt(0)), "B0 07 00");
    first->release();
    copy->release();
    top->release();
}

TEST_F(DefinitionTest, ActivationStartsTheMidiPlayerAndDeactivationStopsIt)
{
    FLock idle;
    // Set before the transport is made and cleared after it is gone. The lock is a local variable,
    // so the static pointer must not keep it beyond this test.
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_NE(player, nullptr);
    // The wakeup is stopped first, so that it can only be registered below because activatePorts
    // did it.
    player->stopWakeup();

    EXPECT_TRUE(manager->activatePorts());
    EXPECT_TRUE(player->isWakeupRegistered());
    EXPECT_TRUE(manager->deactivatePorts());
    EXPECT_FALSE(player->isWakeupRegistered());

    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

TEST_F(DefinitionTest, ADeviceKeepsItsTreeThroughAnXmlArchive)
{
    NamedCreator* volume = DefinitionTesting::controller(7, "Volume");
    Device* device = DefinitionTesting::device(u"Rack");
    Node* root = device->getRootNode();
    root->getConnection() = PConnectionInfo("Interface", "Port 1");
    ASSERT_TRUE(root->addVariable(FString("bank"), 2));
    auto* part = new Node;
    part->setTitle(u"Part 1");
    root->addChild(part);
    auto* alias = new NodeAlias;
    alias->setTitle(u"Part 2");
    alias->setOriginal(part);
    root->addChild(alias);
    // Added to the part after the alias exists, so the alias mirrors it. The maximum of 100
    // differs from the full controller range of 127 and would show up if reading fell back to
    // that.
    Parameter* level = DefinitionTesting::addParameter(part, u"Level", 1025, 0, 100, volume);
    level->setFormulaTexts({FString("x"), FString("channel")});
    auto* bank = new RomBank(u"Factory");
    auto* preset = new Preset(u"Init");
    IdentifiedInstance* message = volume->createInstance(true);
    preset->insertMessage(-1, message);
    message->release();
    bank->appendPreset(preset);
    preset->release();
    device->addPresetBank(bank);
    volume->release();

    // The writer is closed at the end of the inner block, before the stream is rewound and read.
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.addRoot("Device", device));
        ASSERT_TRUE(writer.write("Definitions"));
    }
    // The original tree is released before reading, so none of its objects can stand in for what
    // the archive should restore.
    device->release();
    stream.rewind();
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.read("Definitions"));
    // Found under the name given to addRoot, with the class it is expected to have.
    CmObject* object = reader.getRootObjects().getXmlObject("Device", "Midi::Device::Device");
    ASSERT_NE(object, nullptr);
    auto* read = static_cast<Device*>(object);
    EXPECT_EQ(std::string(read->getID().text8()), "Rack");
    ASSERT_EQ(read->countPresetBanks(), 1);
    EXPECT_EQ(static_cast<RomBank*>(read->getPresetBank(0))->countPresets(), 1);
    Node* readRoot = read->getRootNode();
    ASSERT_NE(readRoot, nullptr);
    EXPECT_EQ(readRoot->getOwnDevice(), read);
    EXPECT_TRUE(readRoot->isPortRoot());
    EXPECT_EQ(std::string(readRoot->getConnection().portName.text8()), "Port 1");
    ASSERT_EQ(readRoot->getVariables().size(), 1u);
    ASSERT_EQ(readRoot->countChildren(), 2);
    ASSERT_TRUE(readRoot->getChild(0)->isA("Midi::Device::Node"));
    ASSERT_TRUE(readRoot->getChild(1)->isA("Midi::Device::NodeAlias"));
    auto* readPart = static_cast<Node*>(readRoot->getChild(0));
    auto* readAlias = static_cast<NodeAlias*>(readRoot->getChild(1));
    // The alias has to point to the part inside the tree that was read, which means the reference
    // between the two nodes was resolved and no second node was made for it.
    EXPECT_EQ(readAlias->getOriginal(), readPart);
    ASSERT_EQ(readPart->countParameters(), 1);
    auto* readLevel = static_cast<Parameter*>(readPart->getParameterAt(0));
    EXPECT_EQ(readLevel->getTag(), 1025);
    EXPECT_EQ(readLevel->getMax(), 100);
    ASSERT_EQ(readLevel->getFormulaTexts().size(), 2u);
    EXPECT_EQ(std::string(readLevel->getFormulaTexts()[1].text8()), "channel");
    ASSERT_NE(readLevel->getCreator(), nullptr);
    ASSERT_EQ(readAlias->countParameters(), 1);
    // The alias shows the tag of the part's parameter, so the mirror was set up again in this form
    // too.
    EXPECT_EQ(readAlias->getParameterAt(0)->getTag(), 1025);
}
