#include "media/content/archiveinfo.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "testsupport/settingstesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace
{

// A pack's information as an object that stores itself.
class PackInfo : public CmObject
{
public:
    bool storeAttributes(FAttributes& attributes) override
    {
        if (refuse) return false;
        attributes.setString("Name", name.c_str());
        attributes.setInt("Version", version);
        return true;
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        Veltraxon::String text;
        if (!attributes.getString("Name", text)) return false;
        text.toMultiByte(65001);
        name = text.text8() ? text.text8() : "";
        attributes.getInt("Version", version);
        return true;
    }
    std::string name;
    int32 version = 0;
    bool refuse = false;
};

using ArchiveInfoTest = QuivraTesting::SettingsFolderTest;

TEST_F(ArchiveInfoTest, AFileReadsBackIntoAFreshObject)
{
    const FNPath path = FNPath::fromNative((temp.get() / "pack" / "archive.xml").string(), FPath::kFile);
    std::filesystem::create_directories(temp.get() / "pack");
    PackInfo written;
    written.name = "Grooves";
    written.version = 3;
    ASSERT_TRUE(WzMedia::saveArchiveInfo(&written, path));
    PackInfo read;
    ASSERT_TRUE(WzMedia::loadArchiveInfo(&read, path));
    EXPECT_EQ(read.name, "Grooves");
    EXPECT_EQ(read.version, 3);
    // Only the finished file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.get() / "pack"), {}), 1);

    // A refused write keeps the file that was there.
    PackInfo refusing;
    refusing.refuse = true;
    EXPECT_FALSE(WzMedia::saveArchiveInfo(&refusing, path));
    PackInfo again;
    ASSERT_TRUE(WzMedia::loadArchiveInfo(&again, path));
    EXPECT_EQ(again.name, "Grooves");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.get() / "pack"), {}), 1);

    PackInfo missing;
    EXPECT_FALSE(WzMedia::loadArchiveInfo(
        &missing, FNPath::fromNative((temp.get() / "none.xml").string(), FPath::kFile)));
}

TEST_F(ArchiveInfoTest, OnlyAnArchiveInfoDocumentIsRead)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool read;
    } cases[] = {
        {"its own document",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><ArchiveInfo><string name=\"Name\" "
         "value=\"Kit\"/></ArchiveInfo>",
         true},
        {"another root object",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><Preferences><string name=\"Name\" "
         "value=\"Kit\"/></Preferences>",
         false},
        {"broken text", "<?xml version=\"1.0\"?><ArchiveInfo><string name=", false},
        {"a document the object refuses", "<?xml version=\"1.0\" encoding=\"utf-8\"?><ArchiveInfo/>", false},
    };
    for (const auto& each : cases)
    {
        std::string bytes = each.bytes;
        auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
        PackInfo info;
        EXPECT_EQ(WzMedia::loadArchiveInfo(&info, stream), each.read) << each.what;
        if (each.read) EXPECT_EQ(info.name, "Kit");
        stream->releaseRef();
    }
    EXPECT_FALSE(WzMedia::loadArchiveInfo(nullptr, nullptr));
}

std::string textOf(const Veltraxon::String& text)
{
    return utf8Of(text);
}

// Every field in stored order, as a test reads them.
std::vector<std::string> fieldsOf(const WzMedia::ArchiveInfo& info)
{
    std::vector<std::string> texts;
    for (const FString* field :
         {&info.formatVersion, &info.identifier, &info.edition, &info.shortName, &info.longName,
          &info.shortFamilyName, &info.longFamilyName, &info.manufacturer, &info.website, &info.comment,
          &info.optional, &info.karnboxVersion, &info.binaryFlags})
        texts.push_back(textOf(*field));
    return texts;
}

// The document a description writes, as text.
std::string documentOf(WzMedia::ArchiveInfo& info)
{
    auto* stream = new FMemoryStream;
    EXPECT_TRUE(info.saveToStream(stream));
    std::string bytes(static_cast<size_t>(stream->tell()), '\0');
    stream->rewind();
    stream->readRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream->releaseRef();
    return bytes;
}

TEST(ArchiveInfoDescription, ValidWithEditionAndBothNamesOnly)
{
    const struct
    {
        const char* edition;
        const char* shortName;
        const char* longName;
        bool valid;
    } cases[] = {
        {"1", "Kit", "Studio Kit", true},
        {"", "Kit", "Studio Kit", false},
        {"1", "", "Studio Kit", false},
        {"1", "Kit", "", false},
        {"", "", "", false},
    };
    for (const auto& each : cases)
    {
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->shortFamilyName.assign("Drums");
        info->longFamilyName.assign("Drum Kits");
        info->comment.assign("all other fields set");
        info->edition.assign(each.edition);
        info->shortName.assign(each.shortName);
        info->longName.assign(each.longName);
        EXPECT_EQ(info->isValid(), each.valid)
            << each.edition << "/" << each.shortName << "/" << each.longName;
        info->releaseRef();
    }
    WzMedia::ArchiveInfo empty;
    EXPECT_FALSE(empty.isValid());
}

TEST(ArchiveInfoDescription, TheDefaultReadsBackAsWrittenAndEachHasItsOwnIdentifier)
{
    WzMedia::ArchiveInfo* first = WzMedia::ArchiveInfo::createDefault();
    WzMedia::ArchiveInfo* second = WzMedia::ArchiveInfo::createDefault();
    const std::vector<std::string> fields = fieldsOf(*first);
    EXPECT_EQ(fields[0], "2");
    EXPECT_TRUE(std::regex_match(fields[1], std::regex("[0-9A-F]{32}"))) << fields[1];
    EXPECT_EQ(fields[2], "1");
    EXPECT_EQ(fields[8].empty(), false) << "the maker's web address";
    EXPECT_EQ(fields[10], "0");
    EXPECT_EQ(fields[12], std::string(32, '0'));
    EXPECT_NE(textOf(first->identifier), textOf(second->identifier));

    // Into a fresh description (the document reader passes empty texts over).
    auto* stream = new FMemoryStream;
    ASSERT_TRUE(first->saveToStream(stream));
    stream->rewind();
    WzMedia::ArchiveInfo read;
    ASSERT_TRUE(read.loadFromStream(stream));
    stream->releaseRef();
    EXPECT_EQ(fieldsOf(read), fields);
    first->releaseRef();
    second->releaseRef();
}

TEST(ArchiveInfoDescription, TheDocumentHoldsOneTextPerKeyInOrderAndWideTextsMarked)
{
    WzMedia::ArchiveInfo info;
    info.shortName.assign(u"Kl\u00e4nge");
    const std::string document = documentOf(info);
    std::vector<std::string> keys;
    const std::regex element("<(\\w+) name=\"(\\w+)\"");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), element);
         it != std::sregex_iterator(); ++it)
    {
        EXPECT_EQ((*it)[1].str(), "string") << (*it)[2].str();
        keys.push_back((*it)[2].str());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"ArchiveInfoVersion", "GUID", "Version", "ShortName", "LongName",
                                        "ShortFamilyName", "LongFamilyName", "Manufacturer", "Website",
                                        "Comment", "Optional", "KarnboxVersion", "BinaryFlags"}))
        << document;
    EXPECT_NE(document.find("<ArchiveInfo"), std::string::npos) << document;
    EXPECT_TRUE(std::regex_search(document, std::regex("name=\"ShortName\" value=\"[^\"]+\" wide=\"true\"")))
        << document;
    WzMedia::ArchiveInfo read;
    auto* stream = new FMemoryStream(const_cast<char*>(document.data()), static_cast<int32>(document.size()));
    ASSERT_TRUE(read.loadFromStream(stream));
    stream->releaseRef();
    EXPECT_EQ(textOf(read.shortName), "Kl\u00e4nge");
}

TEST(ArchiveInfoDescription, KeysMissingFromTheListKeepTheirFields)
{
    WzMedia::ArchiveInfo info;
    info.identifier.assign("00112233445566778899AABBCCDDEEFF");
    info.shortName.assign("Kit");
    info.optional.assign("1");
    auto* list = new FAttributes;
    list->setString("ShortName", "Other Kit");
    list->setString("Comment", "");
    ASSERT_TRUE(info.restoreAttributes(*list));
    list->releaseRef();
    EXPECT_EQ(textOf(info.shortName), "Other Kit");
    EXPECT_EQ(textOf(info.comment), "");
    EXPECT_EQ(textOf(info.identifier), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(textOf(info.optional), "1");
}

TEST(ArchiveInfoDescription, AClassOfItsOwnNameWhoseCopyKeepsEveryField)
{
    CmObject* made = FClassRegistry::instance()->createInstance("ArchiveInfo");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "ArchiveInfo");
    EXPECT_TRUE(made->isA("ArchiveInfo"));
    EXPECT_TRUE(made->isA("CmObject"));
    made->releaseRef();

    WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
    info->longFamilyName.assign("Drum Kits");
    info->karnboxVersion.assign("3.1");
    CmObject* copy = info->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isA("ArchiveInfo"));
    EXPECT_EQ(fieldsOf(*static_cast<WzMedia::ArchiveInfo*>(copy)), fieldsOf(*info));
    copy->releaseRef();
    info->releaseRef();
}

TEST_F(ArchiveInfoTest, TheDescriptionsFileReadsBackAndAnotherFileIsRefused)
{
    std::filesystem::create_directories(temp.get() / "pack" / ".veltraxon");
    const FNPath path =
        FNPath::fromNative((temp.get() / "pack" / ".veltraxon" / "archive.xml").string(), FPath::kFile);
    WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
    info->shortName.assign("Kit");
    info->longName.assign("Studio Kit");
    ASSERT_TRUE(info->saveToFile(path));
    WzMedia::ArchiveInfo read;
    ASSERT_TRUE(read.loadFromFile(path));
    EXPECT_EQ(fieldsOf(read), fieldsOf(*info));
    EXPECT_TRUE(read.isValid());
    info->releaseRef();

    ASSERT_TRUE(QuivraTesting::writeFile((temp.get() / "other.xml").string(),
                                         "<?xml version=\"1.0\" encoding=\"utf-8\"?><Other><string "
                                         "name=\"ShortName\" value=\"X\"/></Other>"));
    WzMedia::ArchiveInfo other;
    EXPECT_FALSE(other.loadFromFile(FNPath::fromNative((temp.get() / "other.xml").string(), FPath::kFile)));
    EXPECT_FALSE(other.loadFromFile(FNPath::fromNative((temp.get() / "none.xml").string(), FPath::kFile)));
    EXPECT_EQ(textOf(other.shortName), "");
}

} // namespace
