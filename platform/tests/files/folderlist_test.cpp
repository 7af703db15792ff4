/*
 * Runs the folder list and the entry examination against real entries that each test makes in a
 * temporary folder of its own. The fixture builds paths below that folder and also reads it
 * through plain readdir, which supplies the order a listing is compared with. The tests settle
 * which entries a listing holds, which paths cannot be read, and how links are told apart from
 * what they point to.
 */
#include "platform/files/folderlist.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

class FolderListTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps gtest from running the test body, so no test builds paths from an
    // empty root, where at("a") would give "/a".
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
    }

    std::string at(const std::string& name) const { return root + "/" + name; }
    void writeFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(at(name), std::ios::binary) << content;
    }

    // The names as readdir gives them, without "." and "..".
    std::vector<std::string> readdirOrder() const
    {
        std::vector<std::string> names;
        DIR* folder = opendir(root.c_str());
        while (const dirent* entry = readdir(folder))
        {
            // The entry belongs to the directory stream and the next readdir may overwrite it, so
            // the name is copied.
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
        return names;
    }

    QuivraTesting::TempFolder temp{"folderlist"};
    std::string root;
};

TEST_F(FolderListTest, ListsInTheFileSystemsOrderWithoutPipes)
{
    writeFile("a", "1");
    writeFile("b", "22");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(at("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("missing", at("dangling").c_str()), 0);

    Platform::FolderList list;
    ASSERT_TRUE(list.read(root.c_str()));
    std::vector<std::string> listed;
    bool sawDot = false;
    for (int32_t i = 0; i < list.count(); ++i)
    {
        // readdirOrder leaves out both dot entries, so they are kept apart here; either one sets
        // the flag.
        if (list.name(i) == "." || list.name(i) == "..")
            sawDot = true;
        else
            listed.push_back(list.name(i));
    }
    EXPECT_TRUE(sawDot);

    std::vector<std::string> expected = readdirOrder();
    // Taking out the pipe leaves a, b, sub and dangling in whatever order readdir gave them, so
    // the comparison checks order as well as content.
    expected.erase(std::remove(expected.begin(), expected.end(), "pipe"), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), 4u);
}

TEST_F(FolderListTest, UnreadableFolderGivesNothing)
{
    Platform::FolderList list;
    writeFile("file", "x");
    EXPECT_FALSE(list.read(at("missing").c_str()));
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.read(at("file").c_str()));
    EXPECT_FALSE(list.read(""));
    EXPECT_FALSE(list.read(nullptr));
}

TEST_F(FolderListTest, ExaminesKindsSizesAndIdentity)
{
    writeFile("file", "hello");
    ASSERT_EQ(mkdir(at("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    // Link targets are relative to the folder the links stand in, and nothing named "missing" is
    // made there.
    ASSERT_EQ(symlink("missing", at("dangling").c_str()), 0);
    ASSERT_EQ(symlink("folder", at("folderLink").c_str()), 0);
    ASSERT_EQ(symlink("file", at("fileLink").c_str()), 0);
    ASSERT_EQ(symlink("pipe", at("pipeLink").c_str()), 0);

    Platform::EntryInfo info;
    ASSERT_TRUE(Platform::examineEntry(at("file").c_str(), info));
    EXPECT_EQ(info.kind, Platform::EntryKind::File);
    EXPECT_EQ(info.size, 5);

    // A link reports its target: 5 bytes for "hello", not 4 for the link text "file".
    ASSERT_TRUE(Platform::examineEntry(at("fileLink").c_str(), info));
    EXPECT_EQ(info.kind, Platform::EntryKind::File);
    EXPECT_EQ(info.size, 5);

    // Kept in a struct of its own, because info is overwritten by the result for the link and the
    // two are then compared.
    Platform::EntryInfo folder;
    ASSERT_TRUE(Platform::examineEntry(at("folder").c_str(), folder));
    EXPECT_EQ(folder.kind, Platform::EntryKind::Folder);
    ASSERT_TRUE(Platform::examineEntry(at("folderLink").c_str(), info));
    EXPECT_EQ(info.kind, Platform::EntryKind::Folder);
    EXPECT_EQ(info.device, folder.device);
    EXPECT_EQ(info.inode, folder.inode);

    // A link that leads nowhere is still examined with success, unlike a name that has no entry at
    // all, which fails below.
    ASSERT_TRUE(Platform::examineEntry(at("dangling").c_str(), info));
    EXPECT_EQ(info.kind, Platform::EntryKind::DanglingLink);

    ASSERT_TRUE(Platform::examineEntry(at("pipe").c_str(), info));
    EXPECT_EQ(info.kind, Platform::EntryKind::Other);
    ASSERT_TRUE(Platform::examineEntry(at("pipeLink").c_str(), info));
    EXPECT_EQ(info.kind, Platform::EntryKind::Other);

    EXPECT_FALSE(Platform::examineEntry(at("nothing").c_str(), info));
    EXPECT_FALSE(Platform::examineEntry("", info));
    EXPECT_FALSE(Platform::examineEntry(nullptr, info));
}

} // namespace
