/*
 * Checks how code is found and loaded from bundle folders and plain libraries, and the file
 * helpers beside that. A bundle path is first turned into the path of its code, which is then
 * opened and searched for functions by name. The loading tests need the bundle built beside the
 * test program; the others work on temporary folders or on the running program itself.
 */
#include "platform/modules/bundle.h"
#include "platform/modules/modulefiles.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Platform::Bundle;

namespace
{

using CountFunction = int (*)();

using QuivraTesting::TempFolder;

// The bundle the build made beside this program.
std::string testBundle()
{
    return QuivraTesting::besideProgram(QUIVRA_TEST_BUNDLE);
}

} // namespace

TEST(BundleTest, ExecutablePathFollowsTheBundleLayout)
{
    std::string code;
    ASSERT_TRUE(Bundle::executablePath("/x/Effects/Delay.bundle", code));
    EXPECT_EQ(code, "/x/Effects/Delay.bundle/Contents/x86_64-linux/Delay.so");
    ASSERT_TRUE(Bundle::executablePath("/x/Delay.plugin/", code));
    EXPECT_EQ(code, "/x/Delay.plugin/Contents/x86_64-linux/Delay.so");
    ASSERT_TRUE(Bundle::executablePath("Plain", code));
    EXPECT_EQ(code, "Plain/Contents/x86_64-linux/Plain.so");
    EXPECT_FALSE(Bundle::executablePath("/", code));
}

// Takes one bundle through open, lookup and close; an unknown or null name gives null and is no
// error.
TEST(BundleTest, LoadsLooksUpAndUnloads)
{
    ASSERT_TRUE(Bundle::isBundle(testBundle()));
    Bundle bundle;
    ASSERT_TRUE(bundle.open(testBundle()));
    EXPECT_TRUE(bundle.isOpen());
    auto entries = reinterpret_cast<CountFunction>(bundle.lookup("testBundleEntries"));
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries(), 0);
    EXPECT_NE(bundle.lookup("bundleEntry"), nullptr);
    EXPECT_EQ(bundle.lookup("noSuchFunction"), nullptr);
    EXPECT_EQ(bundle.lookup(nullptr), nullptr);
    // The function pointer found above belongs to the bundle's code, so it is not called after
    // this.
    bundle.close();
    EXPECT_FALSE(bundle.isOpen());
    EXPECT_EQ(bundle.lookup("bundleEntry"), nullptr);
}

// Goes from a layout without code, through a missing folder, to a code file that cannot be loaded.
TEST(BundleTest, FolderWithoutCodeIsNoBundle)
{
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    std::string folder = temp.path + "/Empty.bundle";
    fs::create_directories(folder + "/Contents/x86_64-linux");
    EXPECT_FALSE(Bundle::isBundle(folder));
    Bundle bundle;
    EXPECT_FALSE(bundle.open(folder));
    EXPECT_FALSE(bundle.open(temp.path + "/Missing.bundle"));

    // Code that is not a loadable object fails cleanly.
    std::ofstream(folder + "/Contents/x86_64-linux/Empty.so") << "not an object file";
    // isBundle accepts any file at the expected place; only open finds out that it cannot be
    // loaded.
    EXPECT_TRUE(Bundle::isBundle(folder));
    EXPECT_FALSE(bundle.open(folder));
    EXPECT_FALSE(bundle.isOpen());
}

TEST(BundleTest, PlainLibrariesOpenByPathAndNameTheirFiles)
{
    std::string code;
    ASSERT_TRUE(Bundle::executablePath(testBundle(), code));
    void* library = Platform::openLibrary(code);
    ASSERT_NE(library, nullptr);
    auto entries = reinterpret_cast<CountFunction>(Platform::librarySymbol(library, "testBundleEntries"));
    ASSERT_NE(entries, nullptr);
    // Names are matched as given; a leading underscore is not stripped.
    EXPECT_EQ(Platform::librarySymbol(library, "_testBundleEntries"), nullptr);
    EXPECT_EQ(Platform::librarySymbol(library, nullptr), nullptr);
    EXPECT_EQ(Platform::librarySymbol(nullptr, "testBundleEntries"), nullptr);

    // The file of an address: the library for its code, the program file for
    // the program's own code, nothing for an address no object holds.
    std::string file, program;
    ASSERT_TRUE(Platform::fileOfAddress(reinterpret_cast<void*>(entries), file));
    // Both sides are made canonical, since the same file may be reported under another spelling of
    // its path.
    EXPECT_EQ(fs::canonical(file), fs::canonical(code));
    ASSERT_TRUE(Platform::programFilePath(program));
    // listFolder serves only as an address inside the program's own code.
    ASSERT_TRUE(Platform::fileOfAddress(reinterpret_cast<void*>(&Platform::listFolder), file));
    EXPECT_EQ(file, program);
    EXPECT_FALSE(Platform::fileOfAddress(nullptr, file));

    EXPECT_EQ(Platform::openLibrary(""), nullptr);
    EXPECT_EQ(Platform::openLibrary("/no/such/library.so"), nullptr);
}

TEST(ModuleFilesTest, ProgramFolderHoldsTheProgram)
{
    std::string file, folder;
    ASSERT_TRUE(Platform::programFilePath(file));
    ASSERT_TRUE(Platform::programFolder(folder));
    EXPECT_TRUE(Platform::fileExists(file));
    EXPECT_TRUE(Platform::folderExists(folder));
    // Takes one character more than the folder, so the slash is compared too: /opt/app/run with
    // folder /opt/app gives /opt/app/ on both sides.
    EXPECT_EQ(file.substr(0, folder.size() + 1), folder + "/");
    EXPECT_NE(folder.back(), '/');
}

TEST(ModuleFilesTest, ListsFoldersInNameOrderAndReadsTimes)
{
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    // Created out of name order, with a folder among the files, to show that folders are sorted in
    // by name and not grouped.
    fs::create_directory(temp.path + "/b");
    std::ofstream(temp.path + "/c.txt") << "x";
    std::ofstream(temp.path + "/a.txt") << "x";

    std::vector<Platform::FolderEntry> entries;
    ASSERT_TRUE(Platform::listFolder(temp.path, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_EQ(entries[2].name, "c.txt");
    // The vector still holds three entries from the call before, so a failed listing has to empty
    // it.
    EXPECT_FALSE(Platform::listFolder(temp.path + "/missing", entries));
    EXPECT_TRUE(entries.empty());

    fs::last_write_time(temp.path + "/a.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    int64_t old = 0, fresh = 0;
    ASSERT_TRUE(Platform::modificationTime(temp.path + "/a.txt", old));
    ASSERT_TRUE(Platform::modificationTime(temp.path + "/c.txt", fresh));
    // Times are in seconds. The file was set back 48 hours and 47 are asked for, which leaves an
    // hour of slack for rounding and the time between the steps.
    EXPECT_GE(fresh - old, 47 * 3600);
    EXPECT_FALSE(Platform::modificationTime(temp.path + "/missing", old));
}

TEST(ModuleFilesTest, UserSupportFolderFollowsTheEnvironment)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards that
    // pointer only tells whether the variable was set.
    std::string savedValue = saved ? saved : "";
    std::string path;

    setenv("XDG_DATA_HOME", "/tmp/quivra-data", 1);
    ASSERT_TRUE(Platform::applicationSupportFolder(true, path));
    EXPECT_EQ(path, "/tmp/quivra-data");
    // A relative value is ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    // The fallback is built from HOME, so it is checked only where HOME is an absolute path.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    {
        ASSERT_TRUE(Platform::applicationSupportFolder(true, path));
        EXPECT_EQ(path, std::string(home) + "/.local/share");
    }
    // With false the shared folder is expected, while the relative XDG_DATA_HOME is still set.
    ASSERT_TRUE(Platform::applicationSupportFolder(false, path));
    EXPECT_EQ(path, "/usr/local/share");

    // The environment belongs to the whole process, so it is put back for later tests; a variable
    // that was unset is removed again and not left empty.
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
