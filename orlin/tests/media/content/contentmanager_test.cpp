// The content manager's folders, and the same folders as the layers below
// the media layer read them through the host classes.

#include "media/content/contentmanager.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "platform/files/standardfolders.h"
#include "storage/xml/fxmlarchive.h"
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
        // The copy must be taken before the two lines below empty the manager, or TearDown would
        // put back empty folders. The assignment goes through Kept::operator=, which reads the
        // three values out of the manager. No line here clears userContent itself, so a test that
        // checks it assigns it first.
        kept = manager();
        manager().contentFolders.clear();
        manager().setUserContentFolder("");
    }
    void TearDown() override
    {
        // The manager is one shared instance that outlives each test, so a field a test changes
        // has to be in Kept and be put back here, or the change leaks into the next test. The user
        // folder is written to its field directly and not through the setter.
        manager().contentFolders = kept.contentFolders;
        manager().userContentFolder = kept.userContentFolder;
        manager().userContent = kept.userContent;
    }
    static WzMedia::ContentManager& manager() { return WzMedia::ContentManager::instance(); }

    // Holds copies of the values, not a reference to the manager, so clearing the manager leaves
    // them intact.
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
    // The pointer is fetched once and used again after the folders change, so the expectations
    // below fail if the locations hold a snapshot instead of reading the manager.
    WzMedia::IContentLocations* locations = WzMedia::IContentLocations::find();
    // An ASSERT, because the next lines dereference the pointer.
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
    // Both queries must give the very address that find() returned, whichever of the two
    // interfaces is asked for.
    EXPECT_EQ(face, locations);
    EXPECT_EQ(locations->queryInterface(Veltraxon::FUnknown::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, locations);
}

TEST_F(ContentManagerTest, AFolderIsKeptOnceAndTheUserFolderIsScannedLast)
{
    // Of the four names the empty one is dropped and the second "/content/b" is ignored. The
    // result keeps the order of adding, b before a, and is not sorted. These paths are compared as
    // strings; the test creates none of them.
    for (const char* folder : {"/content/b", "", "/content/a", "/content/b"})
        manager().addContentFolder(folder);
    EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{"/content/b", "/content/a"}));
    EXPECT_EQ(manager().getScanRoots(), (std::vector<std::string>{"/content/b", "/content/a"}));
    manager().setUserContentFolder("/content/mine");
    EXPECT_EQ(manager().getScanRoots(),
              (std::vector<std::string>{"/content/b", "/content/a", "/content/mine"}));
    // A user folder that is one of the content folders is walked once.
    manager().setUserContentFolder("/content/a");
    // "/content/a" keeps its second place as a content folder; naming it as the user folder
    // neither moves nor repeats it.
    EXPECT_EQ(manager().getScanRoots(), (std::vector<std::string>{"/content/b", "/content/a"}));
}

TEST_F(ContentManagerTest, InstalledContentIsFoundBesideTheProgramAndInTheUsersData)
{
    QuivraTesting::ScopedStandardFolders folders;
    ASSERT_TRUE(folders.set(Platform::kContentsFolder, temp.at("program")));
    ASSERT_TRUE(folders.set(Platform::kUserDataFolder, temp.at("data")));
    // Creating the nested path also creates "program" itself, just as the next line creates
    // "data".
    std::filesystem::create_directories(temp.at("program/Quivra Content"));
    std::filesystem::create_directories(temp.at("data/Quivra Content"));
    std::filesystem::create_directories(temp.at("data/Other"));
    // The order matters: the match beside the program comes before the one in the user's data.
    EXPECT_EQ(manager().findContentFolders("Quivra Content"),
              (std::vector<std::string>{temp.at("program/Quivra Content"), temp.at("data/Quivra Content")}));
    EXPECT_EQ(manager().findContentFolders("Other"), (std::vector<std::string>{temp.at("data/Other")}));
    // Only a plain folder name may match. An existence check alone would not do: joined to the
    // data folder, "", "." and "../data" lead back to that folder and ".." to its parent, and all
    // of these exist.
    for (const char* name : {"", "Missing", "..", ".", "data/Other", "../data"})
        EXPECT_TRUE(manager().findContentFolders(name).empty()) << name;
}

} // namespace

namespace
{

// The manager's folders through its settings file's form, as the program
// writes and reads "ContentManager.xml".
void contentManagerThroughFile(FStream& file)
{
    // Writing leaves the stream at its end, so reading has to start by going back.
    file.seek(0, 0, nullptr);
    auto* list = new FAttributes;
    {
        FXmlArchive archive(&file, false);
        ASSERT_TRUE(archive.readAttributes(WzMedia::ContentManager::kSettingsRoot, *list));
    }
    // Emptied first so that the folders found afterwards can only have come from the file. The
    // user content and user folder are not emptied, so there restoreAttributes has to replace what
    // is held.
    WzMedia::ContentManager::instance().contentFolders.clear();
    WzMedia::ContentManager::instance().restoreAttributes(*list);
    list->releaseRef();
}

void contentManagerWrite(FMemoryStream& file)
{
    auto* list = new FAttributes;
    WzMedia::ContentManager::instance().storeAttributes(*list);
    {
        // The inner block ends the archive before the list is released and before the caller reads
        // the stream.
        FXmlArchive archive(&file, true);
        ASSERT_TRUE(archive.writeDocument(WzMedia::ContentManager::kSettingsRoot, *list));
    }
    list->releaseRef();
}

} // namespace

// The first half sends the root through store and restore together; the second feeds restore a
// handwritten document, so the reading side is tested without the writing side.
TEST_F(ContentManagerTest, TheRootIsNoStoredFolderOnEitherSideAndTheRestReadsBackAsWritten)
{
    // The root's path record has an empty name, which the file does not
    // keep: written, it would come back as nothing.
    manager().contentFolders = {"/", "/media/loops"};
    manager().userContent = {"/", "/home/user/Content"};
    manager().userContentFolder = "/";
    FMemoryStream written;
    contentManagerWrite(written);
    contentManagerThroughFile(written);
    EXPECT_EQ(manager().contentFolders, std::vector<std::string>{"/media/loops"});
    EXPECT_EQ(manager().userContent, std::vector<std::string>{"/home/user/Content"});
    // A user folder of "/" comes back as the empty string, the same value SetUp uses for no
    // folder.
    EXPECT_EQ(manager().getUserContentFolder(), "");

    // A file naming the root in a form that does read (as its name) is not
    // taken either, and what is taken reads back after a write.
    const std::string text =
        R"(<?xml version="1.0" encoding="utf-8"?><ContentManager>)"
        R"(<list name="QEB Sound Content Folders" type="obj">)"
        R"(<obj class="FNPath" ID="1"><string name="Name" value="/" wide="true"/>)"
        R"(<int name="Type" value="1"/><int name="PathType" value="2"/></obj>)"
        R"(<obj class="FNPath" ID="2"><string name="Name" value="loops" wide="true"/>)"
        R"(<string name="Path" value="/media/" wide="true"/><int name="Type" value="1"/>)"
        R"(<int name="PathType" value="2"/></obj></list></ContentManager>)";
    FMemoryStream file;
    ASSERT_EQ(file.writeRaw(text.data(), static_cast<int64>(text.size())), static_cast<int64>(text.size()));
    contentManagerThroughFile(file);
    // A copy is needed, since the second pass through contentManagerThroughFile clears the live
    // list. Record 1 has only the name "/" and is refused; record 2 joins path "/media/" and name
    // "loops" into "/media/loops".
    const std::vector<std::string> read = manager().contentFolders;
    EXPECT_EQ(read, std::vector<std::string>{"/media/loops"});
    // A fresh stream, so that no bytes of the handwritten text can remain behind the new document.
    FMemoryStream again;
    contentManagerWrite(again);
    contentManagerThroughFile(again);
    EXPECT_EQ(manager().contentFolders, read);
}
