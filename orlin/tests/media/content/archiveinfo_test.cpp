#include "media/content/archiveinfo.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "testsupport/settingstesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><ArchiveInfo><string name=\"Name\" value=\"Kit\"/></ArchiveInfo>",
         true},
        {"another root object",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><Preferences><string name=\"Name\" value=\"Kit\"/></Preferences>",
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

} // namespace
