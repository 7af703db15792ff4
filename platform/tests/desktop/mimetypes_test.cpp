/*
 * Checks the lookup of MIME types by file name and of icons by type or name, first against a small
 * database written for the test and then against the system's. The database folder is a static
 * setting shared by the tests.
 */
#include "platform/desktop/mimetypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace Platform;

namespace
{

TEST(MimeTypes, GlobsWeightsAndGenericIconsOfAGivenDatabase)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/quivra-mime-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        // The block closes both streams, so their content is on disk before the folder is handed
        // over.
        std::ofstream globs(std::string(folder) + "/globs2");
        globs << "# comment\n50:audio/x-wav:*.wav\n50:text/plain:*.txt\n"
              << "80:audio/x-special:*.special.wav\n60:text/x-readme:README:cs\n40:audio/x-wav2:*.wav\n";
        std::ofstream icons(std::string(folder) + "/generic-icons");
        icons << "text/x-readme:text-x-generic\n";
    }
    MimeTypes::setDatabaseFolder(folder);
    // Two types claim *.wav; weight 50 beats weight 40.
    EXPECT_EQ(MimeTypes::typeOfName("a.wav"), "audio/x-wav");
    EXPECT_EQ(MimeTypes::typeOfName("A.WAV"), "audio/x-wav"); // not case-sensitive
    // Both *.wav and *.special.wav match, and weight 80 wins over 50.
    EXPECT_EQ(MimeTypes::typeOfName("x.special.wav"), "audio/x-special");
    EXPECT_EQ(MimeTypes::typeOfName("README"), "text/x-readme");
    EXPECT_EQ(MimeTypes::typeOfName("readme"), ""); // case-sensitive
    EXPECT_EQ(MimeTypes::typeOfName("x.unknown"), "");
    EXPECT_EQ(MimeTypes::genericIcon("text/x-readme"), "text-x-generic");
    // No generic-icons line names this type, so the icon comes from its media part, "audio".
    EXPECT_EQ(MimeTypes::genericIcon("audio/x-wav"), "audio-x-generic");
    EXPECT_EQ(MimeTypes::genericIcon("inode/directory"), "folder");
    EXPECT_EQ(MimeTypes::genericIcon(""), "");
    MimeTypes::setDatabaseFolder("");
    std::system((std::string("rm -rf ") + folder).c_str());
}

TEST(MimeTypes, TheSystemDatabaseAndTheBundledSet)
{
    // shared-mime-info is a dependency of the build.
    EXPECT_EQ(MimeTypes::typeOfName("take.wav"), "audio/x-wav");
    EXPECT_EQ(MimeTypes::typeOfName("song.mid"), "audio/midi");
    for (const char* name : {"folder", "folder-open", "audio-x-generic", "text-x-generic", "drive-harddisk",
                             "drive-removable-media", "drive-optical", "network-server"})
        EXPECT_FALSE(MimeTypes::iconFile(name).empty()) << name;
    EXPECT_TRUE(MimeTypes::iconFile("no-such-icon").empty());
    // A name that climbs out through a path finds nothing, although "folder" itself has an icon.
    EXPECT_TRUE(MimeTypes::iconFile("../icons/folder").empty());
    EXPECT_TRUE(MimeTypes::iconFile("").empty());
}

} // namespace
