/*
 * Writes creators, values and message instances to a memory stream and reads them back, in the
 * binary form and in the XML attribute form. The three helpers hide the archives and hand back one
 * reference that the caller releases, so most tests run the same checks in a loop over both forms.
 * The fixture installs a device manager as the global one, because reading an instance needs it
 * and equivalent creators are shared through its registry. The remaining tests feed incomplete,
 * impossible or older data to the restore functions directly.
 */
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "storage/xml/fxmlarchive.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Midi::Message;

namespace
{

// Returns null when nothing could be read, which one test relies on. The result is a new reference
// and outlives both the archive and the stream.
CmObject* storageThroughBinary(CmObject* object, const char* className)
{
    FMemoryStream stream;
    {
        // The inner block ends the writer before the stream is rewound and read.
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, true));
        EXPECT_EQ(writer.getError(), 0);
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    return reader.readObject(className, true);
}

std::string storageXmlOf(CmObject* object)
{
    // The text is copied by its size before the stream goes away, so it needs no terminating zero.
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        EXPECT_TRUE(writer.addRoot("Message", object));
        EXPECT_TRUE(writer.write("MessageTest"));
    }
    return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

CmObject* storageFromXml(const std::string& xml, const char* className)
{
    FMemoryStream stream;
    stream.writeRaw(xml.data(), static_cast<int64>(xml.size()));
    stream.rewind();
    FXmlArchive reader(&stream, false);
    if (!reader.read("MessageTest"))
    {
        // ASSERT macros need a function returning void, so the failure is recorded here and null
        // returned, which then stops the calling test at its own ASSERT_NE.
        ADD_FAILURE() << "unreadable: " << xml;
        return nullptr;
    }
    CmObject* read = reader.getRootObjects().getXmlObject("Message", className);
    // The root list of the reader holds the object and ends with this function. The extra
    // reference keeps the object alive and gives callers the same ownership as the binary helper.
    if (read)
        read->addRef();
    return read;
}

// Holds a volume controller creator: B0 on any channel, controller 7, and a data byte with its top
// bit clear. The channel value covers the low four bits of byte 0, the amount the seven bits of
// byte 2.
class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Midi::Device::Manager::setGlobal(&manager);
        channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
        amount = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2);
        const TemplateByte pairs[] = {{0xB0, 0xF0}, {0x07, 0xFF}, {0x00, 0x80}};
        volume = new SimpleCreator(pairs, 3);
        volume->addValue(channel, -1);
        volume->addValue(amount, -1);
    }
    // The global pointer is cleared while the manager member still exists; the fixture and its
    // manager are destroyed only after TearDown.
    void TearDown() override
    {
        volume->release();
        channel->release();
        amount->release();
        manager.removeAllCreators();
        Midi::Device::Manager::setGlobal(nullptr);
    }

    Midi::Device::Manager manager;
    SimpleValue* channel = nullptr;
    SimpleValue* amount = nullptr;
    SimpleCreator* volume = nullptr;
};

} // namespace

TEST_F(StorageTest, CreatorsAndValuesSurviveBothForms)
{
    auto* named = new NamedCreator(volume, FString("CC: Main Volume"), 1025);
    for (bool binary : {true, false})
    {
        SCOPED_TRACE(binary ? "binary" : "attributes");
        CmObject* read = binary ? storageThroughBinary(named, "Midi::Message::Creator")
                                : storageFromXml(storageXmlOf(named), "Midi::Message::Creator");
        ASSERT_NE(read, nullptr);
        // The archive is asked for the base class Creator but has to return the stored class; the
        // cast below depends on it.
        ASSERT_TRUE(read->isA("Midi::Message::NamedCreator"));
        auto* back = static_cast<NamedCreator*>(read);
        EXPECT_STREQ(back->getInfo().text8(), "CC: Main Volume");
        EXPECT_EQ(back->getTag(), 1025);
        EXPECT_EQ(DeviceTesting::templateOf(*back), "B0/F0 07/FF 00/80");
        ASSERT_EQ(back->countValues(), 2);
        EXPECT_TRUE(areCreatorsEquivalent(back, named));
        auto* value = static_cast<SimpleValue*>(back->findValueByTag(kControlValue7Tag));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getType(), kDataValueType);
        // One chunk at byte 2; -1 marks a place without a chunk and has to survive as such.
        EXPECT_EQ(value->getPos(0), 2);
        EXPECT_EQ(value->getPos(1), -1);
        // The count is the same in both passes, so neither object that was read has been added.
        EXPECT_EQ(manager.countCreators(), 1) << "a read creator does not register";
        back->release();
    }
    named->release();
}

TEST_F(StorageTest, AReadTemplateKeepsItsChecksumByteFree)
{
    const TemplateByte eleven[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0x10, 0xFF}, {0x42, 0xFF}, {0x12, 0xFF}, {0x40, 0xFF},
                                   {0x00, 0xFF}, {0x7F, 0xFF}, {0x00, 0xFF}, {0x33, 0xFF}, {0xF7, 0xFF}};
    auto* dump = new SimpleCreator(eleven, 11, manager.getRolandChecksum());
    // The stored block holds another byte where the checksum goes.
    auto* stored = new SimpleCreator(eleven, 11);
    // Setting the checksum afterwards leaves the template untouched, so index 9 still demands
    // exactly 33 when the creator is stored.
    stored->setChecksum(manager.getRolandChecksum());
    // Each pair is printed as five characters and a blank, so pair 9 starts at 9 * 6 = 54.
    EXPECT_EQ(DeviceTesting::templateOf(*stored).substr(9 * 6, 5), "33/FF");
    for (bool binary : {true, false})
    {
        SCOPED_TRACE(binary ? "binary" : "attributes");
        CmObject* read = binary ? storageThroughBinary(stored, "Midi::Message::SimpleCreator")
                                : storageFromXml(storageXmlOf(stored), "Midi::Message::SimpleCreator");
        ASSERT_NE(read, nullptr);
        auto* back = static_cast<SimpleCreator*>(read);
        EXPECT_EQ(back->getChecksum(), manager.getRolandChecksum());
        TemplateByte pair;
        // Reading has replaced 33/FF by 00/80: a data byte with any value, since the checksum
        // depends on the rest of the message. Had 33 stayed required, messages with another sum
        // would not match.
        ASSERT_TRUE(back->getTemplateByte(9, pair));
        EXPECT_EQ(pair.value, 0x00);
        EXPECT_EQ(pair.mask, 0x80);
        back->release();
    }
    stored->release();
    dump->release();

    // An index other than 0 names no checksum.
    FAttributes list;
    // An unknown index is no error: the creator restores with its template and simply has no
    // checksum.
    list.setInt("ChecksumIdx", 3);
    // The block alternates value and mask, so four bytes make two template pairs.
    list.setBinary("Mask", "\xB0\xF0\x07\xFF", 4);
    SimpleCreator restored;
    EXPECT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getChecksum(), nullptr);
    EXPECT_EQ(DeviceTesting::templateOf(restored), "B0/F0 07/FF");
}

TEST_F(StorageTest, EqualMessagesShareOneRegisteredCreatorAfterReading)
{
    // Two presets whose messages came from equivalent but separate creators.
    auto* first = new NamedCreator(static_cast<Creator*>(volume->clone()), FString("Volume A"), -1);
    // The named creator keeps its own reference to the clone, so the one from clone() is dropped
    // here.
    first->getFilter()->release();
    auto* second = new NamedCreator(static_cast<Creator*>(volume->clone()), FString("Volume B"), -1);
    second->getFilter()->release();
    // Empties the registry, so that the counts below do not include creators registered during the
    // setup.
    manager.removeAllCreators();
    IdentifiedInstance* a = first->createInstance(true);
    IdentifiedInstance* b = second->createInstance(true);
    // Only the first message gets 100, to show that sharing a creator leaves the bytes of each
    // message its own.
    amount->setValue(*a, 100);
    for (bool binary : {true, false})
    {
        SCOPED_TRACE(binary ? "binary" : "attributes");
        CmObject* readA = binary ? storageThroughBinary(a, "Midi::Message::IdentifiedInstance")
                                 : storageFromXml(storageXmlOf(a), "Midi::Message::IdentifiedInstance");
        CmObject* readB = binary ? storageThroughBinary(b, "Midi::Message::IdentifiedInstance")
                                 : storageFromXml(storageXmlOf(b), "Midi::Message::IdentifiedInstance");
        ASSERT_NE(readA, nullptr);
        ASSERT_NE(readB, nullptr);
        auto* backA = static_cast<IdentifiedInstance*>(readA);
        auto* backB = static_cast<IdentifiedInstance*>(readB);
        // The same object, not just an equivalent one. The count stays 1 in the second pass as
        // well, so a registered equivalent creator is reused and not added again.
        EXPECT_EQ(backA->getCreator(), backB->getCreator());
        EXPECT_EQ(manager.countCreators(), 1);
        EXPECT_EQ(manager.getCreatorAt(0), backA->getCreator());
        int32 number = 0;
        EXPECT_TRUE(amount->getValue(*backA, number));
        EXPECT_EQ(number, 100);
        backA->release();
        backB->release();
    }
    // Without the device manager an instance does not read.
    Midi::Device::Manager::setGlobal(nullptr);
    // Writing still succeeds here, as the helper expects; it is the reading that depends on the
    // manager. The manager is put back before the objects are released.
    EXPECT_EQ(storageThroughBinary(a, "Midi::Message::IdentifiedInstance"), nullptr);
    Midi::Device::Manager::setGlobal(&manager);
    a->release();
    b->release();
    first->release();
    second->release();
}

TEST_F(StorageTest, ValuesRefuseIncompleteAttributeLists)
{
    GeneralValue general;
    general.setBitCount(3);
    FAttributes full;
    ASSERT_TRUE(general.storeAttributes(full));
    FAttributes unnamed;
    ASSERT_TRUE(general.storeAttributes(unnamed));
    // The two kinds differ here: a general value refuses a list without the name, a simple value
    // accepts it and keeps an empty name.
    unnamed.removeAttribute("UserName");
    GeneralValue back;
    EXPECT_TRUE(back.restoreAttributes(full));
    // Bits are laid out downwards from position 15, so the third one is at 13.
    EXPECT_EQ(back.getBitPosition(2), 13);
    GeneralValue refused;
    EXPECT_FALSE(refused.restoreAttributes(unnamed));

    FAttributes simple;
    ASSERT_TRUE(amount->storeAttributes(simple));
    simple.removeAttribute("UserName");
    SimpleValue simpleBack;
    EXPECT_TRUE(simpleBack.restoreAttributes(simple));
    EXPECT_TRUE(simpleBack.getUserName().isEmpty());
    EXPECT_TRUE(simpleBack.isSameLayout(amount));

    // A combined value without its second part stores nothing and writes nothing.
    CombinedValue half(amount, nullptr, 0, kNoTag);
    FAttributes none;
    EXPECT_TRUE(half.storeAttributes(none));
    EXPECT_EQ(none.countEntries(), 0);
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    EXPECT_FALSE(half.writeBinary(writer));

    // Layouts that cannot be are refused.
    FAttributes wide;
    ASSERT_TRUE(general.storeAttributes(wide));
    // One bit more than a general value can have.
    wide.setInt("Bits", 65);
    EXPECT_FALSE(GeneralValue().restoreAttributes(wide));
    FAttributes badBytes;
    ASSERT_TRUE(amount->storeAttributes(badBytes));
    badBytes.setInt("BitsPerByte", 9);
    EXPECT_FALSE(SimpleValue().restoreAttributes(badBytes));
}

TEST_F(StorageTest, AnAliasOfTheFirstVersionTakesItsValuesTag)
{
    // Version 0 of the alias part: type, flags, no tag, then the value.
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        // These fields go straight to the stream and have to come in exactly this order, because
        // the alias reads them back one after another.
        stream.writeInt32(0);
        stream.writeInt32(0x100);
        stream.writeBool(false);
        ASSERT_TRUE(writer.writeObject(amount, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    AliasValue alias;
    ASSERT_TRUE(alias.readBinary(reader));
    EXPECT_EQ(alias.getTag(), kControlValue7Tag);
    // The stored 0x100 does not show up in the flags. Tag and type both answer what the wrapped
    // amount value was made with.
    EXPECT_EQ(alias.getFlags(), 0u);
    EXPECT_EQ(alias.getType(), kDataValueType);

    // With a tag of its own the alias keeps it, here 42, and does not fall back to that of its
    // value.
    AliasValue tagged(amount, 1, 0, 42);
    CmObject* back = storageThroughBinary(&tagged, "Midi::Message::Value");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<Value*>(back)->getTag(), 42);
    back->release();
}

TEST_F(StorageTest, OlderClassNamesReadIntoTheSameClasses)
{
    auto* pair = new CombinedCreator(1, volume, volume);
    std::string xml = storageXmlOf(pair);
    struct Rename
    {
        const char* now;
        const char* before;
    };
    // Files name the classes by their older names, which older programs read;
    // the qualified names read as well.
    const Rename renames[] = {{"Midi::Message::CombinedCreator", "MidiCombinedMessageFilter"},
                              {"Midi::Message::SimpleCreator", "MidiSimpleMessageFilter"},
                              {"Midi::Message::SimpleValue", "MidiSimpleValue"},
                              {"Midi::Message::MultiOccuranceValue", "MidiMultiOccuranceValue"}};
    for (const Rename& rename : renames)
    {
        size_t at = 0;
        int32 replaced = 0;
        // The search resumes at the start of the text just inserted. It still ends, because none
        // of the new names contains the old one it replaces.
        while ((at = xml.find(rename.before, at)) != std::string::npos)
        {
            xml.replace(at, std::strlen(rename.before), rename.now);
            ++replaced;
        }
        // Without this check the test would also pass if the old names were never written and
        // nothing had been replaced.
        EXPECT_GT(replaced, 0) << rename.before;
    }
    CmObject* read = storageFromXml(xml, "Midi::Message::Creator");
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->className(), "Midi::Message::CombinedCreator");
    auto* back = static_cast<CombinedCreator*>(read);
    EXPECT_EQ(back->getType(), 1u);
    ASSERT_NE(back->getFilter1(), nullptr);
    EXPECT_STREQ(back->getFilter1()->className(), "Midi::Message::SimpleCreator");
    // Two parts with the same creator yield one value here, of the kind that writes a number to
    // both parts.
    EXPECT_EQ(back->countValues(), 1);
    EXPECT_STREQ(back->getValueAt(0)->className(), "Midi::Message::MultiOccuranceValue");
    back->release();
    pair->release();
}

