/*
 * Takes the program's version record through its attribute list and its binary archive form and
 * back, and checks what survives. One helper builds a filled record; another archives it and
 * patches the stored class version, so that the current writer also supplies input for reading
 * older versions. Both readers are tested for leaving a record as it was when they fail, which is
 * why many tests read into a record that already has recognisable values. The rest covers creation
 * through the class registry and the recognition of platform names.
 */
#include "app/project/pappversion.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "base/values/fattributevalue.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

std::u16string appVersionText(const Veltraxon::String& string)
{
    return std::u16string(string.text16());
}

// Keeps the order of the list, so comparing the result checks the order of writing as well as the
// set of keys.
std::vector<std::string> appVersionKeys(const FAttributes& list)
{
    std::vector<std::string> keys;
    for (int32 i = 0; i < list.countEntries(); ++i)
        keys.emplace_back(list.entryAt(i)->getKey().text8());
    return keys;
}

std::u16string appVersionValue(const FAttributes& list, const char8* key)
{
    const char16* text = list.getWideStringPtr(key);
    return text ? std::u16string(text) : std::u16string(u"<missing>");
}

// Build date, platform and encoding are filled in by the constructor. Flavour and language are set
// here, so that the language does not depend on the translation in use.
PAppVersion appVersionFilled()
{
    PAppVersion record(u"Quivra", u"Version 2.0.0", 300);
    record.flavour.assign(u"Studio");
    record.language.assign(u"fr");
    return record;
}

// The record as the archive writes it, with the class version it stores
// replaced.
FMemoryStream* appVersionRecordOf(PAppVersion& record, uint16 version)
{
    // The caller receives this reference and has to release the stream.
    auto* stream = new FMemoryStream;
    {
        // The inner scope ends the archive before the bytes in its stream are searched and
        // changed.
        FNewArchive archive(stream, true);
        EXPECT_TRUE(archive.writeObject(&record, true));
    }
    auto* bytes = static_cast<uint8*>(stream->getData());
    // An array rather than a pointer, so sizeof counts the closing zero: 19 characters and 1 make
    // 20 bytes. The comparison includes that zero, and the version field is expected directly
    // after it.
    const char name[] = "Application Version";
    const int64 size = stream->getSize();
    bool patched = false;
    // The bound leaves room for the name and the two bytes behind it, so reading field[0] and
    // field[1] stays inside the stream.
    for (int64 i = 0; i + static_cast<int64>(sizeof name) + 2 <= size && !patched; ++i)
    {
        if (std::memcmp(bytes + i, name, sizeof name) != 0) continue;
        uint8* field = bytes + i + sizeof name;
        // The version is a 16-bit 2, so one byte is 2 and the other 0. Looking for the 2 works in
        // either byte order: 00 02 becomes 00 01 for version 1, and 02 00 becomes 01 00.
        for (int32 b = 0; b < 2; ++b)
            if (field[b] == 2)
            {
                // Only one byte is replaced, so the helper can store versions up to 255. A new
                // current class version would also need the 2 searched for here changed.
                field[b] = static_cast<uint8>(version);
                patched = true;
            }
    }
    EXPECT_TRUE(patched) << "the record is written under its persistent name";
    // Writing left the position at the end; readers start from the beginning.
    stream->seek(0, 0, nullptr);
    return stream;
}

TEST(PAppVersion, ARecordForSavingDescribesThisProgram)
{
    // Stays in force to the end of the test. The first record takes its language from it, while
    // the second has been given "fr" explicitly.
    QuivraTesting::ScopedTranslation translation("de");
    PAppVersion record(u"Quivra", u"Version 2.0.0", 300);
    FAttributes list;
    ASSERT_TRUE(record.storeAttributes(list));
    // There is no "Flavour" key here: an empty flavour is left out rather than written as an empty
    // text.
    EXPECT_EQ(appVersionKeys(list),
              (std::vector<std::string>{"Application", "Version", "BuildDate", "InternalNumber", "Platform",
                                        "Encoding", "Language"}));
    EXPECT_EQ(appVersionValue(list, "Application"), u"Quivra");
    EXPECT_EQ(appVersionValue(list, "Version"), u"Version 2.0.0");
    EXPECT_EQ(appVersionValue(list, "BuildDate"), u"Sep 17 2008") << "the date the about box shows";
    int32 number = 0;
    EXPECT_TRUE(list.getInt("InternalNumber", number));
    EXPECT_EQ(number, 300);
    EXPECT_EQ(appVersionValue(list, "Platform"), u"LINUX64 LE");
    EXPECT_EQ(appVersionValue(list, "Encoding"), u"UTF-8");
    EXPECT_EQ(appVersionValue(list, "Language"), u"de") << "the language in use";

    // An edition word is written between the platform and the encoding.
    PAppVersion withFlavour = appVersionFilled();
    FAttributes flavoured;
    ASSERT_TRUE(withFlavour.storeAttributes(flavoured));
    EXPECT_EQ(appVersionKeys(flavoured),
              (std::vector<std::string>{"Application", "Version", "BuildDate", "InternalNumber", "Platform",
                                        "Flavour", "Encoding", "Language"}));
    // Begins as a default record and not a filled one, so that the values expected below have to
    // come from the list.
    PAppVersion back;
    ASSERT_TRUE(back.restoreAttributes(flavoured));
    EXPECT_EQ(appVersionText(back.application), u"Quivra");
    EXPECT_EQ(appVersionText(back.buildDate), u"Sep 17 2008");
    EXPECT_EQ(back.internalNumber, 300);
    EXPECT_EQ(appVersionText(back.platform), u"LINUX64 LE");
    EXPECT_EQ(appVersionText(back.flavour), u"Studio");
    EXPECT_EQ(appVersionText(back.encoding), u"UTF-8");
    EXPECT_EQ(appVersionText(back.language), u"fr");
}

TEST(PAppVersion, IsCreatedByEitherNameAndWrittenUnderItsPersistentOne)
{
    FClassRegistry* registry = FClassRegistry::instance();
    FClass* record = registry->find("PAppVersion");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getVersion(), 2);
    ASSERT_NE(record->getParent(), nullptr);
    EXPECT_STREQ(record->getParent()->getName(), "CmObject");
    EXPECT_STREQ(record->getPersistentName(), "Application Version");
    // The class name and the persistent name, which contains a space, must both lead to the same
    // class.
    for (const char* name : {"PAppVersion", "Application Version"})
    {
        CmObject* made = registry->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isTypeOf("PAppVersion")) << name;
        auto* empty = static_cast<PAppVersion*>(made);
        // An instance made by name is blank, unlike one built from name, version and number, which
        // describes the running program. A reader can thus tell fields it never received.
        EXPECT_TRUE(empty->application.isEmpty());
        EXPECT_TRUE(empty->platform.isEmpty());
        EXPECT_EQ(empty->internalNumber, 0);
        made->releaseRef();
    }
    PAppVersion filled = appVersionFilled();
    CmObject* copy = filled.clone();
    ASSERT_NE(copy, nullptr);
    // The flavour was assigned after construction, so finding it shows that the clone copies the
    // fields instead of building a fresh record.
    EXPECT_EQ(appVersionText(static_cast<PAppVersion*>(copy)->flavour), u"Studio");
    EXPECT_EQ(static_cast<PAppVersion*>(copy)->internalNumber, 300);
    copy->releaseRef();
}

TEST(PAppVersion, ReadingTheVersionObject)
{
    // Application and version only: date, number and platform stay, the
    // other three become empty.
    FAttributes least;
    least.setWideString("Application", u"Other");
    least.setWideString("Version", u"Version 1.5");
    // Starts out filled because on a blank record a field that was kept and one that was cleared
    // would look alike.
    PAppVersion record = appVersionFilled();
    ASSERT_TRUE(record.restoreAttributes(least));
    EXPECT_EQ(appVersionText(record.application), u"Other");
    EXPECT_EQ(appVersionText(record.version), u"Version 1.5");
    EXPECT_EQ(appVersionText(record.buildDate), u"Sep 17 2008");
    EXPECT_EQ(record.internalNumber, 300);
    EXPECT_EQ(appVersionText(record.platform), u"LINUX64 LE");
    EXPECT_TRUE(record.flavour.isEmpty());
    EXPECT_TRUE(record.encoding.isEmpty());
    EXPECT_TRUE(record.language.isEmpty());

    // Without either of the two the reading fails and nothing changes.
    for (const char8* missing : {"Application", "Version"})
    {
        FAttributes list;
        // Application and number differ from those in the filled record, so a value taken over by
        // a failed read would show.
        PAppVersion other(u"Other", u"Version 1.5", 12);
        other.storeAttributes(list);
        list.removeAttribute(missing);
        PAppVersion kept = appVersionFilled();
        // When only "Version" is missing, "Application" is there to be read. That "Quivra" still
        // stands shows both are checked before either is assigned.
        EXPECT_FALSE(kept.restoreAttributes(list)) << missing;
        EXPECT_EQ(appVersionText(kept.application), u"Quivra") << missing;
        EXPECT_EQ(kept.internalNumber, 300) << missing;
        EXPECT_EQ(appVersionText(kept.flavour), u"Studio") << missing;
    }
}

// Each class version extends the one before: version 0 ends with the internal number, version 1
// adds the platform, and version 2 adds flavour, encoding and language.
TEST(PAppVersion, TheBinaryFormByVersion)
{
    PAppVersion stored = appVersionFilled();
    struct Case
    {
        uint16 version;
        const char16* platform;
        const char16* flavour;
        const char16* encoding;
        const char16* language;
    };
    const Case cases[] = {
        {2, u"LINUX64 LE", u"Studio", u"UTF-8", u"fr"},
        {1, u"LINUX64 LE", u"", u"", u""},
        {0, u"", u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        // Only the version number is patched; the stream still carries the fields of version 2.
        // For 0 and 1 the reader must go by the number and leave the rest unread.
        FMemoryStream* stream = appVersionRecordOf(stored, c.version);
        FNewArchive archive(stream, false);
        CmObject* read = archive.readObject("PAppVersion", true);
        ASSERT_NE(read, nullptr) << c.version;
        auto* back = static_cast<PAppVersion*>(read);
        EXPECT_EQ(appVersionText(back->application), u"Quivra") << c.version;
        EXPECT_EQ(appVersionText(back->version), u"Version 2.0.0") << c.version;
        EXPECT_EQ(appVersionText(back->buildDate), u"Sep 17 2008") << c.version;
        EXPECT_EQ(back->internalNumber, 300) << c.version;
        // Fields beyond the stored version are expected empty, not filled in from the running
        // program.
        EXPECT_EQ(appVersionText(back->platform), c.platform) << c.version;
        EXPECT_EQ(appVersionText(back->flavour), c.flavour) << c.version;
        EXPECT_EQ(appVersionText(back->encoding), c.encoding) << c.version;
        EXPECT_EQ(appVersionText(back->language), c.language) << c.version;
        read->releaseRef();
        stream->releaseRef();
    }
}

TEST(PAppVersion, DamagedBinaryRecordsAreRefused)
{
    PAppVersion stored = appVersionFilled();
    FMemoryStream whole;
    {
        FNewArchive archive(&whole, true);
        // Writes the bare fields, without the class name and version that writeObject puts in
        // front.
        ASSERT_TRUE(stored.writeBinary(archive));
    }
    // Read in place, the archive reports version 0: the three texts and the
    // number are all it reads.
    FMemoryStream leading;
    {
        FNewArchive archive(&leading, true);
        ASSERT_TRUE(stored.application.writeBinary(archive));
        ASSERT_TRUE(stored.version.writeBinary(archive));
        ASSERT_TRUE(stored.buildDate.writeBinary(archive));
    }
    // The three texts followed by the number, a 32-bit integer of 4 bytes.
    const int64 firstFour = leading.getSize() + 4;
    ASSERT_GT(whole.getSize(), firstFour);
    // Each cut ends inside one of the four required fields. The loop stops short of firstFour
    // because from there on a version 0 read has all it needs and would succeed.
    for (int64 cut = 0; cut < firstFour; ++cut)
    {
        FMemoryStream part;
        part.write(whole.getData(), static_cast<int32>(cut), nullptr);
        part.seek(0, 0, nullptr);
        FNewArchive archive(&part, false);
        // Recognisable values: even when the cut falls in the number, after three good texts, none
        // of those texts may have reached the record.
        PAppVersion back(u"Before", u"Version 0", 1);
        EXPECT_FALSE(back.readBinary(archive)) << "cut at " << cut;
        EXPECT_EQ(appVersionText(back.application), u"Before") << "cut at " << cut;
        EXPECT_EQ(back.internalNumber, 1) << "cut at " << cut;
    }
    // A text whose length reaches past the stream.
    {
        FMemoryStream part;
        // The text announces a length of 40, but 6 bytes follow. The reader has to notice this
        // rather than trust the length.
        part.writeInt32(40);
        part.write("Quivra", 6, nullptr);
        part.seek(0, 0, nullptr);
        FNewArchive archive(&part, false);
        PAppVersion back(u"Before", u"Version 0", 1);
        EXPECT_FALSE(back.readBinary(archive));
        EXPECT_EQ(appVersionText(back.application), u"Before");
    }
    // The whole record, cut anywhere: no record.
    FMemoryStream* record = appVersionRecordOf(stored, 2);
    // Begins with an empty stream. The cuts fall in the class information as well as in the
    // fields, and each must give null, not a partly filled object.
    for (int64 cut = 0; cut < record->getSize(); cut += 3)
    {
        FMemoryStream part;
        part.write(record->getData(), static_cast<int32>(cut), nullptr);
        part.seek(0, 0, nullptr);
        FNewArchive archive(&part, false);
        CmObject* read = archive.readObject("PAppVersion", true);
        EXPECT_EQ(read, nullptr) << "cut at " << cut;
        if (read) read->releaseRef();
    }
    record->releaseRef();
}

TEST(PAppVersion, PlatformNamesOfOlderPrograms)
{
    // The name is recognised by how the platform begins, with case counting: "WIN32 LE" gives
    // "WIN" and "MAC-PPC" gives "MAC". "WI" is too short, "win" has the wrong case, and " WIN"
    // does not begin with the name.
    const struct
    {
        const char16* platform;
        bool known;
        const char16* name;
    } cases[] = {
        {u"WIN32 LE", true, u"WIN"},  {u"MAC-PPC", true, u"MAC"},           {u"MAC32 LE", true, u"MAC"},
        {u"WIN", true, u"WIN"},       {u"", false, u"unchanged"},           {u"win", false, u"unchanged"},
        {u"WI", false, u"unchanged"}, {u"LINUX64 LE", false, u"unchanged"}, {u" WIN", false, u"unchanged"},
    };
    for (const auto& c : cases)
    {
        PAppVersion record;
        record.platform.assign(c.platform);
        // Preset so that an unknown platform can be seen to leave the caller's string alone, not
        // to empty it.
        Veltraxon::String name(u"unchanged");
        EXPECT_EQ(record.getPlatformName(name), c.known) << appVersionText(record.platform).size();
        EXPECT_EQ(appVersionText(name), c.name) << appVersionText(record.platform).size();
    }
}

} // namespace
