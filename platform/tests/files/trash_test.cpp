/*
 * Moves files, folders and links into a home trash below a temporary data home and checks both
 * halves of the result: the entry under "files" and its description under "info". The two share
 * one name, and either of them is enough to make that name taken. A move that fails or finds its
 * name taken has to leave the source where it was and add nothing to the trash. The fixture must
 * redirect the data home before the first call that looks for the trash.
 */
#include "platform/files/trash.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace Platform;

namespace
{

// Points the data home into a fresh temporary folder, so the real trash is
// never touched, and puts everything back afterwards.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
        environment.set("XDG_DATA_HOME", (folder + "/data").c_str());
        trash = folder + "/data/Trash";
    }
    void TearDown() override { environment.restore(); }

    std::string makeFile(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before the path is returned.
        std::ofstream(path) << text;
        return path;
    }
    // A file that cannot be opened reads as an empty text, so comparing with a text that is not
    // empty also proves that the file exists.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    QuivraTesting::TempFolder temp{"trash"};
    QuivraTesting::ScopedEnvironment environment;
    std::string folder;
    std::string trash;
};

TEST_F(TrashTest, TheHomeTrashIsMadeOnDemand)
{
    std::string path;
    // With false only the path is worked out; with true the trash is made together with its two
    // subfolders, although the data folder above it does not exist yet.
    ASSERT_TRUE(homeTrashFolder(path, false));
    EXPECT_EQ(path, trash);
    EXPECT_FALSE(std::filesystem::exists(trash));
    ASSERT_TRUE(homeTrashFolder(path, true));
    EXPECT_TRUE(std::filesystem::is_directory(trash + "/files"));
    EXPECT_TRUE(std::filesystem::is_directory(trash + "/info"));

    // A relative data home is not used.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The fallback can be foretold only from an absolute HOME. The call passes false, so nothing
    // is made in the user's real home.
    if (!home.empty() && home[0] == '/')
    {
        ASSERT_TRUE(homeTrashFolder(path, false));
        EXPECT_EQ(path, home + "/.local/share/Trash");
    }
}

TEST_F(TrashTest, AnEntryMovesInWithItsInfoFile)
{
    // The space and the percent sign need escaping in the info file, as %20 and %25, while the
    // names of the moved file and of the info file keep them unchanged.
    const std::string path = makeFile("Take 1%.wav", "audio");
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int error = -1;
    ASSERT_EQ(moveToTrash(path.c_str(), &error), kTrashDone);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(read(trash + "/files/Take 1%.wav"), "audio");

    const std::string info = read(trash + "/info/Take 1%.wav.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
    // The original place, as an escaped absolute path.
    std::string escapedFolder;
    for (char c : folder)
        escapedFolder += c;
    EXPECT_NE(info.find("Path=" + escapedFolder + "/Take%201%25.wav\n"), std::string::npos) << info;
    const size_t date = info.find("DeletionDate=");
    ASSERT_NE(date, std::string::npos);
    // YYYY-MM-DDThh:mm:ss
    const std::string stamp = info.substr(date + 13, 19);
    // The label "DeletionDate=" is 13 characters long, which is where the stamp starts; its own
    // positions count from 0, so the T after the ten characters of the day is at 10.
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[13], ':');
}

TEST_F(TrashTest, ATakenNameMovesNothing)
{
    const std::string first = makeFile("a.wav", "first");
    ASSERT_EQ(moveToTrash(first.c_str(), nullptr), kTrashDone);
    // The first file has moved away, so the same path is free again and only the name inside the
    // trash collides. The call does not pick another name; that is left to the caller.
    const std::string second = makeFile("a.wav", "second");
    int error = 0;
    EXPECT_EQ(moveToTrash(second.c_str(), &error), kTrashNameTaken);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(read(second), "second");
    EXPECT_EQ(read(trash + "/files/a.wav"), "first");

    // A left-over info file also holds the name.
    std::ofstream(trash + "/info/b.wav.trashinfo") << "[Trash Info]\n";
    const std::string third = makeFile("b.wav", "third");
    EXPECT_EQ(moveToTrash(third.c_str(), nullptr), kTrashNameTaken);
    EXPECT_TRUE(std::filesystem::exists(third));
    EXPECT_FALSE(std::filesystem::exists(trash + "/files/b.wav"));
}

TEST_F(TrashTest, FoldersAndLinksMoveAsThemselves)
{
    std::filesystem::create_directories(folder + "/Songs/inner");
    std::ofstream(folder + "/Songs/inner/x") << "x";
    // The slash at the end is ignored: the folder arrives as "Songs" and its info file is
    // "Songs.trashinfo".
    ASSERT_EQ(moveToTrash((folder + "/Songs/").c_str(), nullptr), kTrashDone);
    EXPECT_EQ(read(trash + "/files/Songs/inner/x"), "x");
    EXPECT_TRUE(std::filesystem::exists(trash + "/info/Songs.trashinfo"));

    const std::string target = makeFile("target", "t");
    const std::string link = folder + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Only the link moves. Its target stays at the old place with its text, and the entry in the
    // trash is still a link.
    ASSERT_EQ(moveToTrash(link.c_str(), nullptr), kTrashDone);
    EXPECT_TRUE(std::filesystem::is_symlink(trash + "/files/link"));
    EXPECT_EQ(read(target), "t");
}

TEST_F(TrashTest, Failures)
{
    int error = 0;
    EXPECT_EQ(moveToTrash((folder + "/missing").c_str(), &error), kTrashFailed);
    EXPECT_EQ(error, ENOENT);
    // No info file is left behind by a failed move.
    EXPECT_FALSE(std::filesystem::exists(trash + "/info/missing.trashinfo"));
    // A relative path is refused as an invalid argument before it matters whether such a file
    // exists. For the root folder and for null only the result is checked.
    EXPECT_EQ(moveToTrash("relative/file", &error), kTrashFailed);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(moveToTrash("/", &error), kTrashFailed);
    EXPECT_EQ(moveToTrash(nullptr, &error), kTrashFailed);
}

} // namespace
