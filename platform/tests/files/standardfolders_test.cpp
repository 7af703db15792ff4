/*
 * Checks where each kind of standard folder comes from: environment variables, the path of the
 * running program, or an override set by the caller. The settings and temporary folders are made
 * when they are asked for, while an overridden folder is only named. Overrides and the settings
 * folder name outlast the test that sets them, so TearDown takes the overrides back and the test
 * that changes the name sets it back itself. Variables are set through scoped objects before the
 * first lookup that depends on them.
 */
#include "platform/files/settingsfolder.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Platform;

namespace
{

using QuivraTesting::ScopedEnvironment;

class StandardFoldersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        temp = folder.path;
    }
    // Null takes an override back. One left in place would decide what the next test gets for that
    // kind. kUnsetFolder is not in the list, since an override for it is refused.
    void TearDown() override
    {
        for (int kind :
             {kSettingsFolder, kTemporaryFolder, kContentsFolder, kUserDataFolder, kSharedDataFolders})
            setStandardFolder(kind, nullptr);
    }

    // stat follows links, so a link to a folder counts as one; a path that cannot be examined
    // counts as no folder.
    static bool isFolder(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    QuivraTesting::TempFolder folder{"quivra-folders"};
    std::string temp;
};

} // namespace

TEST_F(StandardFoldersTest, SettingsFolderFollowsTheConfigHomeAndIsMade)
{
    // The slash at the end must not be doubled: "/config/" has to give "/config/Quivra". The
    // config folder does not exist yet either, so two levels have to be made.
    ScopedEnvironment config("XDG_CONFIG_HOME", (temp + "/config/").c_str());
    std::string path;
    ASSERT_TRUE(getStandardFolder(kSettingsFolder, path));
    EXPECT_EQ(path, temp + "/config/Quivra");
    EXPECT_TRUE(isFolder(path));
}

TEST_F(StandardFoldersTest, RelativeConfigHomeFallsBackToTheHomeFolder)
{
    // HOME points into the temporary folder because the fallback really makes .config/Quivra
    // there.
    ScopedEnvironment home("HOME", temp.c_str());
    ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config");
    std::string path;
    ASSERT_TRUE(getStandardFolder(kSettingsFolder, path));
    EXPECT_EQ(path, temp + "/.config/Quivra");
    EXPECT_TRUE(isFolder(path));
    // Looked up from the current folder, where a relative value would have ended up had it been
    // used.
    EXPECT_FALSE(isFolder("relative"));
}

TEST_F(StandardFoldersTest, TheSettingsFolderTakesTheNameSetAndRefusesMoreThanOneLevel)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", (temp + "/config").c_str());
    ASSERT_TRUE(setSettingsFolderName("Quivra 2"));
    std::string path;
    // The checks from here to the reset do not stop the test: leaving early would keep the changed
    // name for the tests that follow.
    EXPECT_TRUE(getStandardFolder(kSettingsFolder, path));
    EXPECT_EQ(path, temp + "/config/Quivra 2");
    EXPECT_TRUE(isFolder(path));
    // "" and "." would mean the config folder itself and ".." the one above it, and the last two
    // hold a slash. A refused name leaves the earlier one in force.
    for (const char* refused : {"", ".", "..", "a/b", "/Quivra"})
    {
        EXPECT_FALSE(setSettingsFolderName(refused)) << refused;
        EXPECT_EQ(getSettingsFolderName(), "Quivra 2") << refused;
    }
    // Other tests expect a folder called "Quivra", so the name has to be put back.
    ASSERT_TRUE(setSettingsFolderName("Quivra"));
    EXPECT_TRUE(getStandardFolder(kSettingsFolder, path));
    EXPECT_EQ(path, temp + "/config/Quivra");
}

TEST_F(StandardFoldersTest, TemporaryFolderIsPrivateAndMadeOnce)
{
    ScopedEnvironment tmp("TMPDIR", temp.c_str());
    std::string first, second;
    ASSERT_TRUE(getStandardFolder(kTemporaryFolder, first));
    ASSERT_TRUE(getStandardFolder(kTemporaryFolder, second));
    EXPECT_EQ(first, second);
    ASSERT_TRUE(isFolder(first));
    struct stat info;
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    // The mask keeps only the permission bits; 0700 gives access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The folder is made on first use, which in this process is this test
    // (or, in a repeated run, the folder of an earlier round is gone).
    EXPECT_EQ(first.rfind(temp + "/Quivra-", 0), 0u);
    // One that went is made anew, not handed out.
    ASSERT_EQ(rmdir(first.c_str()), 0);
    std::string again;
    ASSERT_TRUE(getStandardFolder(kTemporaryFolder, again));
    EXPECT_TRUE(isFolder(again));
    EXPECT_EQ(again.rfind(temp + "/Quivra-", 0), 0u);
}

TEST_F(StandardFoldersTest, ContentsFolderHoldsTheRunningProgram)
{
    std::string folder;
    ASSERT_TRUE(getStandardFolder(kContentsFolder, folder));
    // The link /proc/self/exe holds the full path of the running program, so the contents folder
    // joined with the file name must give exactly that path.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(folder + "/" + std::filesystem::path(program).filename().string(), program);
}

TEST_F(StandardFoldersTest, FourthKindIsEmptyAndOthersAreUnknown)
{
    std::string path = "unchanged";
    // This kind is known but has no place, so the call succeeds and clears the text. An unknown
    // kind fails and leaves the caller's text as it was.
    ASSERT_TRUE(getStandardFolder(kUnsetFolder, path));
    EXPECT_EQ(path, "");
    for (int kind : {0, 7, -1})
    {
        path = "unchanged";
        EXPECT_FALSE(getStandardFolder(kind, path)) << kind;
        EXPECT_EQ(path, "unchanged");
    }
}

TEST_F(StandardFoldersTest, OverridesReplaceEachKindUntilTakenBack)
{
    std::string path;
    ASSERT_TRUE(getStandardFolder(kContentsFolder, path));
    std::string own = path;

    for (int kind : {kSettingsFolder, kTemporaryFolder, kContentsFolder})
    {
        std::string wanted = temp + "/kind" + std::to_string(kind);
        // Slashes at the end are dropped, so a path given with "//" is read back without them.
        ASSERT_TRUE(setStandardFolder(kind, (wanted + "//").c_str()));
        ASSERT_TRUE(getStandardFolder(kind, path));
        EXPECT_EQ(path, wanted);
        // An override is only a name: nothing is made.
        EXPECT_FALSE(isFolder(wanted));
    }
    // Dropping the last slash of "/" leaves an empty text, and adding "/name" to that still gives
    // an absolute path.
    ASSERT_TRUE(setStandardFolder(kContentsFolder, "/"));
    ASSERT_TRUE(getStandardFolder(kContentsFolder, path));
    EXPECT_EQ(path, "");

    ASSERT_TRUE(setStandardFolder(kContentsFolder, nullptr));
    ASSERT_TRUE(getStandardFolder(kContentsFolder, path));
    EXPECT_EQ(path, own);
}

TEST_F(StandardFoldersTest, OverridesRefuseRelativePathsAndOtherKinds)
{
    EXPECT_FALSE(setStandardFolder(kSettingsFolder, "relative"));
    EXPECT_FALSE(setStandardFolder(kSettingsFolder, ""));
    EXPECT_FALSE(setStandardFolder(kUnsetFolder, "/x"));
    EXPECT_FALSE(setStandardFolder(7, "/x"));
    std::string path;
    // The refused override must not have reached this kind, which still gives an empty path.
    ASSERT_TRUE(getStandardFolder(kUnsetFolder, path));
    EXPECT_EQ(path, "");
}

TEST_F(StandardFoldersTest, DataFoldersFollowTheBaseDirectoryRules)
{
    std::string path;
    std::vector<std::string> paths;
    {
        ScopedEnvironment home("XDG_DATA_HOME", "/data/home/");
        // The list is split at the colons, the relative item is dropped and the last slash goes,
        // which leaves two folders. Asked for a single folder, the shared kind gives the first of
        // them.
        ScopedEnvironment shared("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/");
        ASSERT_TRUE(getStandardFolder(kUserDataFolder, path));
        EXPECT_EQ(path, "/data/home");
        ASSERT_TRUE(getStandardFolders(kSharedDataFolders, paths));
        EXPECT_EQ(paths, (std::vector<std::string>{"/opt/share", "/usr/share"}));
        ASSERT_TRUE(getStandardFolder(kSharedDataFolders, path));
        EXPECT_EQ(path, "/opt/share");
    }
    {
        // A relative data home counts as none, so the path is built from HOME. Nothing is made for
        // this kind, so HOME may name a folder that need not exist.
        ScopedEnvironment home("XDG_DATA_HOME", "relative");
        ScopedEnvironment user("HOME", "/home/someone");
        ScopedEnvironment shared("XDG_DATA_DIRS", nullptr);
        ASSERT_TRUE(getStandardFolder(kUserDataFolder, path));
        EXPECT_EQ(path, "/home/someone/.local/share");
        ASSERT_TRUE(getStandardFolders(kSharedDataFolders, paths));
        EXPECT_EQ(paths, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
        // An override stands for the whole list; nothing is made.
        ASSERT_TRUE(setStandardFolder(kSharedDataFolders, (temp + "/nowhere").c_str()));
        ASSERT_TRUE(getStandardFolders(kSharedDataFolders, paths));
        EXPECT_EQ(paths, (std::vector<std::string>{temp + "/nowhere"}));
        EXPECT_FALSE(isFolder(temp + "/nowhere"));
    }
    // paths still holds the override from the block above, so an empty result shows that the call
    // clears it.
    ASSERT_TRUE(getStandardFolders(kUnsetFolder, paths));
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(getStandardFolders(7, paths));
}
