// The content manager's folders, and the same folders as the layers below
// the media layer read them through the host classes.

#include "media/content/contentmanager.h"

#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The one manager, given back as the test found it.
class ContentManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        kept = manager();
        manager().contentFolders.clear();
        manager().setUserContentFolder("");
    }
    void TearDown() override
    {
        manager().contentFolders = kept.contentFolders;
        manager().userContentFolder = kept.userContentFolder;
        manager().userContent = kept.userContent;
    }
    static WzMedia::ContentManager& manager() { return WzMedia::ContentManager::instance(); }

    struct Kept
    {
        std::vector<std::string> contentFolders;
        std::string userContentFolder;
        std::vector<std::string> userContent;
        Kept& operator=(WzMedia::ContentManager& from)
        {
            contentFolders = from.contentFolders;
            userContentFolder = from.getUserContentFolder();
            userContent = from.userContent;
            return *this;
        }
    };
    Kept kept;
    QuivraTesting::TempFolder temp{"contentmanager"};
};

TEST_F(ContentManagerTest, TheLowerLayersReadTheFoldersTheManagerHoldsNow)
{
    WzMedia::IContentLocations* locations = WzMedia::IContentLocations::find();
    ASSERT_NE(locations, nullptr) << "the manager registers its locations";
    EXPECT_TRUE(locations->getContentFolders().empty());
    EXPECT_EQ(locations->getUserContentFolder(), "");

    manager().addContentFolder("/content/factory");
    manager().setUserContentFolder("/content/mine");
    EXPECT_EQ(locations->getContentFolders(), (std::vector<std::string>{"/content/factory"}));
    EXPECT_EQ(locations->getUserContentFolder(), "/content/mine");
    // A later choice on the settings page is what the next caller reads.
    manager().setUserContentFolder("/content/other");
    EXPECT_EQ(WzMedia::IContentLocations::find()->getUserContentFolder(), "/content/other");
    EXPECT_EQ(manager().getUserContentFolder(), "/content/other");

    void* face = nullptr;
    EXPECT_EQ(locations->queryInterface(WzMedia::IContentLocations::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, locations);
    EXPECT_EQ(locations->queryInterface(Veltraxon::FUnknown::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, locations);
}

TEST_F(ContentManagerTest, AFolderIsKeptOnceAndTheUserFolderIsScannedLast)
{
    for (const char* folder : {"/content/b", "", "/content/a", "/content/b"})
        manager().addContentFolder(folder);
    EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{"/content/b", "/content/a"}));
    EXPECT_EQ(manager().getScanRoots(), (std::vector<std::string>{"/content/b", "/content/a"}));
    manager().setUserContentFolder("/content/mine");
    EXPECT_EQ(manager().getScanRoots(),
              (std::vector<std::string>{"/content/b", "/content/a", "/content/mine"}));
    // A user folder that is one of the content folders is walked once.
    manager().setUserContentFolder("/content/a");
    EXPECT_EQ(manager().getScanRoots(), (std::vector<std::string>{"/content/b", "/content/a"}));
}

TEST_F(ContentManagerTest, InstalledContentIsFoundBesideTheProgramAndInTheUsersData)
{
    QuivraTesting::ScopedStandardFolders folders;
    ASSERT_TRUE(folders.set(Platform::kContentsFolder, temp.at("program")));
    ASSERT_TRUE(folders.set(Platform::kUserDataFolder, temp.at("data")));
    std::filesystem::create_directories(temp.at("program/Quivra Content"));
    std::filesystem::create_directories(temp.at("data/Quivra Content"));
    std::filesystem::create_directories(temp.at("data/Other"));
    EXPECT_EQ(manager().findContentFolders("Quivra Content"),
              (std::vector<std::string>{temp.at("program/Quivra Content"), temp.at("data/Quivra Content")}));
    EXPECT_EQ(manager().findContentFolders("Other"), (std::vector<std::string>{temp.at("data/Other")}));
    for (const char* name : {"", "Missing", "..", ".", "data/Other", "../data"})
        EXPECT_TRUE(manager().findContentFolders(name).empty()) << name;
}

} // namespace
