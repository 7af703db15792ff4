/*
 * Checks the scanner's free functions, which read a file's attributes, decide whether a stored
 * medium or record is out of date, create media, tell whether a path can be opened and space out
 * re-scans. The fixture makes one small file in a temporary folder; several tests give it a known
 * date and compare what the scanner reports with that date. Paths that were never created stand
 * for missing files and unreachable folders. Where the age of a stored date matters, the tests
 * pass the current time in, so the limit is checked to the second.
 */
#include "media/scanner/filescanner.h"

#include "media/database/databasemedium.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace WzMedia;

namespace
{

// Far from the real clock, so no test depends on when it runs.
constexpr int64 kNow = 1800000000;

FNPath nativePath(const std::string& text, int16 kind)
{
    return FNPath::fromNative(text, kind);
}

// A folder "box" holding "take.xyzq" (an extension no factory knows), with
// dates set by a child process as another program would.
class FileScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first: canonical() throws for a path that does not exist. A fatal failure here
        // also keeps the test body from running.
        ASSERT_FALSE(temp.path.empty());
        top = std::filesystem::canonical(temp.path).string();
        std::filesystem::create_directories(top + "/box");
        file = top + "/box/take.xyzq";
        // The temporary stream closes at the end of this statement, so all 12 characters are on
        // disk before a test reads the size.
        std::ofstream(file) << "twelve bytes";
    }

    // The path goes to the shell in single quotes, so spaces are fine but a single quote in it is
    // not. A failed assertion leaves only this helper; the calling test goes on.
    void touch(const std::string& path, int64 seconds)
    {
        const std::string command = "touch -d @" + std::to_string(seconds) + " '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // A medium whose set holds only the modification date given.
    static StdMedium* mediumWithDate(bool hasDate, int64 seconds)
    {
        // The caller owns the medium and ends it with releaseRef(). Without hasDate the attribute
        // is missing altogether, which is not the same as a stored 0.
        auto* medium = new StdMedium;
        if (hasDate) medium->getInfo()->setAttribute("FileDModified", Variant(seconds), kFileAttribute);
        return medium;
    }

    QuivraTesting::TempFolder temp{"filescanner"};
    std::string top;
    std::string file;
};

int64 integerOf(IAttributes& attributes, const char* id)
{
    Variant value;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the returned number means nothing.
    EXPECT_EQ(attributes.getAttribute(id, value), 0) << id;
    EXPECT_EQ(value.getKind(), Variant::kInteger) << id;
    return value.intValue;
}

uint32 flagsOf(IAttributes& attributes, const char* id)
{
    uint32 flags = 0;
    EXPECT_EQ(attributes.getAttributeFlags(id, flags), 0) << id;
    return flags;
}

TEST_F(FileScannerTest, FileAttributesCarryPathNameSizeAndUnsignedDates)
{
    // A date past 2038 stays positive: the seconds are unsigned 32-bit.
    touch(file, 3000000000LL);
    FNPath path = nativePath(file, FPath::kFile);
    PAttributes attributes;
    fillFileAttributes(path, attributes);

    Variant value;
    ASSERT_EQ(attributes.getAttribute("FilePath", value), 0);
    auto* stored = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(*stored == path);
    // 0x0A is 0x08 plus 0x02: the path and the modification date carry a bit that the name, with
    // 0x08 alone, does not.
    EXPECT_EQ(flagsOf(attributes, "FilePath"), 0x0Au);

    ASSERT_EQ(attributes.getAttribute("FileName", value), 0);
    ASSERT_EQ(value.getKind(), Variant::kString16);
    EXPECT_EQ(std::u16string(value.string16), u"take.xyzq");
    EXPECT_EQ(flagsOf(attributes, "FileName"), 0x08u);

    EXPECT_EQ(integerOf(attributes, "FileSize"), 12);
    // Taken as signed 32 bits, this date would come back as 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(integerOf(attributes, "FileDModified"), 3000000000LL);
    EXPECT_EQ(flagsOf(attributes, "FileDModified"), 0x0Au);
    // Only its presence is checked, since no particular text is expected for an unknown extension.
    EXPECT_TRUE(attributes.hasAttribute("FileType"));
}

TEST_F(FileScannerTest, FileTypeAlreadySetIsKept)
{
    FNPath path = nativePath(file, FPath::kFile);
    PAttributes attributes;
    // Set before the fill, which must leave an existing type alone.
    attributes.setAttribute("FileType", Variant(u"Field Recording"), 0);
    fillFileAttributes(path, attributes);
    Variant value;
    ASSERT_EQ(attributes.getAttribute("FileType", value), 0);
    EXPECT_EQ(std::u16string(value.string16), u"Field Recording");
}

TEST_F(FileScannerTest, MissingFileGetsNoDates)
{
    FNPath path = nativePath(top + "/box/gone.xyzq", FPath::kFile);
    PAttributes attributes;
    fillFileAttributes(path, attributes);
    // The name comes from the path itself, so it is there even without a file; the dates need the
    // disk and are left out rather than set to 0.
    EXPECT_TRUE(attributes.hasAttribute("FileName"));
    EXPECT_FALSE(attributes.hasAttribute("FileDModified"));
    EXPECT_FALSE(attributes.hasAttribute("FileDCreated"));
}

// The test is for equality, not for order: a stored date newer than the file counts as changed
// too. The whole 64-bit value counts: 1600000000 + 4294967296 = 5894967296 has the same lower 32
// bits as the file's date, yet must not match it.
TEST_F(FileScannerTest, IsModifiedComparesStoredSecondsWithTheFile)
{
    constexpr int64 kDate = 1600000000;
    touch(file, kDate);
    const struct
    {
        const char* what;
        bool hasDate;
        int64 stored;
        bool modified;
    } cases[] = {
        {"equal seconds", true, kDate, false},
        {"one second older", true, kDate - 1, true},
        {"one second newer", true, kDate + 1, true},
        {"upper bits set", true, kDate + (int64(1) << 32), true},
        {"no stored date", false, 0, true},
    };
    FNPath path = nativePath(file, FPath::kFile);
    for (const auto& c : cases)
    {
        StdMedium* medium = mediumWithDate(c.hasDate, c.stored);
        EXPECT_EQ(isModified(path, medium, kNow), c.modified) << c.what;
        medium->releaseRef();
    }
}

TEST_F(FileScannerTest, IsModifiedWithoutReadableDates)
{
    // A file whose dates cannot be read always counts as changed; a folder
    // only once its stored date is two days old.
    FNPath missingFile = nativePath(top + "/box/gone.xyzq", FPath::kFile);
    // Nothing exists at either path, so the kind given here is what marks this one as a folder.
    FNPath missingFolder = nativePath(top + "/unplugged", FPath::kFolder);
    const struct
    {
        const char* what;
        FNPath* path;
        bool hasDate;
        int64 stored;
        bool modified;
    } cases[] = {
        {"file, fresh date", &missingFile, true, kNow, true},
        {"folder, two days minus one second", &missingFolder, true, kNow - kFolderRecheckSeconds + 1, false},
        {"folder, exactly two days", &missingFolder, true, kNow - kFolderRecheckSeconds, false},
        {"folder, two days plus one second", &missingFolder, true, kNow - kFolderRecheckSeconds - 1, true},
        {"folder, no stored date", &missingFolder, false, 0, true},
    };
    for (const auto& c : cases)
    {
        StdMedium* medium = mediumWithDate(c.hasDate, c.stored);
        EXPECT_EQ(isModified(*c.path, medium, kNow), c.modified) << c.what;
        medium->releaseRef();
    }
    FNPath path = nativePath(file, FPath::kFile);
    EXPECT_TRUE(isModified(path, nullptr, kNow)) << "no medium";
}

TEST_F(FileScannerTest, NeedsUpdateForRenamedOrChangedFiles)
{
    constexpr int64 kDate = 1600000000;
    touch(file, kDate);
    FNPath path = nativePath(file, FPath::kFile);
    const struct
    {
        const char* what;
        const char* storedName;
        int64 stored;
        bool update;
    } cases[] = {
        {"same name and date", "take.xyzq", kDate, false},
        {"renamed, same date", "old take.xyzq", kDate, true},
        {"same name, other date", "take.xyzq", kDate - 60, true},
    };
    for (const auto& c : cases)
    {
        // In the renamed case the dates agree, so the differing name alone must ask for the
        // update.
        auto* storedPath = new FNPath(FNPath::fromNative(top + "/box/" + c.storedName, FPath::kFile));
        MediaBaseFileInfo stored(storedPath, c.stored);
        EXPECT_EQ(needsUpdate(path, stored, kNow), c.update) << c.what;
    }
}

TEST_F(FileScannerTest, NeedsUpdateWithoutReadableDates)
{
    const std::string folderText = top + "/unplugged";
    FNPath folder = nativePath(folderText, FPath::kFolder);
    FNPath missingFile = nativePath(top + "/box/gone.xyzq", FPath::kFile);
    // The stored path is a copy of the one asked about, so the names agree and only the age of the
    // date can decide.
    MediaBaseFileInfo recent(new FNPath(folder), kNow - kFolderRecheckSeconds + 1);
    MediaBaseFileInfo old(new FNPath(folder), kNow - kFolderRecheckSeconds - 1);
    // From here on "file" is this record and hides the fixture's path of the same name.
    MediaBaseFileInfo file(new FNPath(missingFile), kNow);
    EXPECT_FALSE(needsUpdate(folder, recent, kNow));
    EXPECT_TRUE(needsUpdate(folder, old, kNow));
    EXPECT_TRUE(needsUpdate(missingFile, file, kNow));
}

TEST_F(FileScannerTest, CreateMediumOfUnknownFilesAndFolders)
{
    touch(file, 1600000000);
    FNPath path = nativePath(file, FPath::kFile);
    // With true, an extension that no factory knows gives no medium; with false, the same file
    // gets one.
    EXPECT_EQ(createMedium(path, true), nullptr);

    IMedium* medium = createMedium(path, false);
    ASSERT_NE(medium, nullptr);
    ASSERT_NE(medium->getInfo(), nullptr);
    EXPECT_EQ(integerOf(*medium->getInfo(), "FileDModified"), 1600000000);
    // No time is passed because it plays no part here: the file's date can be read, and both sides
    // hold 1600000000.
    EXPECT_FALSE(isModified(path, medium)) << "a fresh medium matches its file";
    medium->release();

    // Found as a folder on disk even when the path was taken as a file.
    FNPath folder = nativePath(top + "/box", FPath::kFile);
    medium = createMedium(folder, true);
    ASSERT_NE(medium, nullptr);
    Variant value;
    ASSERT_EQ(medium->getInfo()->getAttribute("MediaType", value), 0);
    // The type is 8-bit text and the name below 16-bit, so each is read through its own member of
    // the variant.
    EXPECT_STREQ(value.string8, "Folder");
    ASSERT_EQ(medium->getInfo()->getAttribute("FileName", value), 0);
    EXPECT_EQ(std::u16string(value.string16), u"box");
    medium->release();
}

TEST_F(FileScannerTest, CanOpenFoldersAndReadableFiles)
{
    FNPath folder = nativePath(top + "/box", FPath::kFolder);
    FNPath path = nativePath(file, FPath::kFile);
    FNPath missing = nativePath(top + "/box/gone.xyzq", FPath::kFile);
    EXPECT_TRUE(canOpen(folder));
    EXPECT_TRUE(canOpen(path));
    EXPECT_FALSE(canOpen(missing));
    // Root may read a file whatever its mode, so the check would fail for that user.
    if (geteuid() != 0)
    {
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        EXPECT_FALSE(canOpen(path)) << "unreadable file";
        ::chmod(file.c_str(), 0644);
    }
}

// The wait goes from half a second with five retries left to five minutes with one. Counts outside
// 1 to 5, including 0 and negative ones, give 100 milliseconds.
TEST(FileScannerRescan, DelayGrowsAsRetriesRunOut)
{
    const struct
    {
        int32 retriesLeft;
        int32 milliseconds;
    } cases[] = {{5, 500}, {4, 1000}, {3, 5000}, {2, 30000}, {1, 300000}, {6, 100}, {0, 100}, {-1, 100}};
    for (const auto& c : cases) EXPECT_EQ(rescanDelay(c.retriesLeft), c.milliseconds) << c.retriesLeft;
}

} // namespace
