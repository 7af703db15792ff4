/*
 * Checks thin wrappers over the system's file calls against real files in a temporary folder.
 * Failing calls are expected to return false, null or a negative descriptor and to hand the errno
 * value to an optional pointer, which may be null when the caller does not care. The tests often
 * set that variable to a value the call must change, so a wrapper that forgets to write it is
 * noticed. Cases that depend on the user's rights or on a second device are skipped where they
 * cannot prove anything.
 */
#include "platform/files/fileops.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Platform;

namespace
{

// The fixture is built anew for each test, so each one starts in its own folder and files of the
// same name do not meet.
class FileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty path means there is no folder; the fatal check then keeps the test body from
        // running on paths directly below the root.
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
    }

    std::string at(const char* name) const { return folder + "/" + name; }

    // The stream closes on return, so the bytes have left its buffer before the test opens the
    // file by other means.
    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool isRoot() { return geteuid() == 0; }

    QuivraTesting::TempFolder temp{"fileops"};
    std::string folder;
};

TEST_F(FileOpsTest, CreatingTruncatesUnlessUpdating)
{
    const std::string path = at("data.bin");
    write(path, "old content that is long");

    // Starting from -1 shows that a successful call writes 0 and does not merely leave the
    // variable alone.
    int error = -1;
    int descriptor = openDescriptor(path.c_str(), kAccessCreate, false, &error);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(::write(descriptor, "new", 3), 3);
    EXPECT_TRUE(closeDescriptor(descriptor, &error));
    EXPECT_EQ(read(path), "new");

    // The update form keeps the content and starts at offset 0, so one byte turns "new" into
    // "New". Had it truncated, only "N" would be left.
    descriptor = openDescriptor(path.c_str(), kAccessCreateUpdate, false, &error);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "N", 1), 1);
    EXPECT_TRUE(closeDescriptor(descriptor, nullptr));
    EXPECT_EQ(read(path), "New");

    // Created when missing, with 0666 before the mask.
    const std::string fresh = at("fresh.bin");
    descriptor = openDescriptor(fresh.c_str(), kAccessCreateUpdate, false, nullptr);
    ASSERT_GE(descriptor, 0);
    EXPECT_TRUE(closeDescriptor(descriptor, nullptr));
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST_F(FileOpsTest, OpeningReportsTheSystemError)
{
    int error = 0;
    EXPECT_LT(openDescriptor(at("missing").c_str(), kAccessRead, true, &error), 0);
    EXPECT_EQ(error, ENOENT);
    error = 0;
    EXPECT_EQ(openStream(at("missing").c_str(), "rb", &error), nullptr);
    EXPECT_EQ(error, ENOENT);

    // A folder is never a file to read or write, in either form.
    error = 0;
    // The system itself lets a folder be opened for reading, so EISDIR has to come from a check in
    // the wrapper. Without it the error would show only at the first read.
    EXPECT_LT(openDescriptor(folder.c_str(), kAccessRead, false, &error), 0);
    EXPECT_EQ(error, EISDIR);
    error = 0;
    EXPECT_EQ(openStream(folder.c_str(), "rb", &error), nullptr);
    EXPECT_EQ(error, EISDIR);

    EXPECT_LT(openDescriptor(nullptr, kAccessRead, false, &error), 0);
    EXPECT_EQ(error, EINVAL);
}

TEST_F(FileOpsTest, UncachedReadStillReadsTheData)
{
    const std::string path = at("audio.raw");
    write(path, "samples");
    const int descriptor = openDescriptor(path.c_str(), kAccessRead, true, nullptr);
    ASSERT_GE(descriptor, 0);
    char buffer[16] = {};
    // The 7 bytes leave the rest of the 16-byte buffer at zero, which ends the string for the
    // comparison below.
    EXPECT_EQ(::read(descriptor, buffer, sizeof(buffer)), 7);
    EXPECT_STREQ(buffer, "samples");
    EXPECT_TRUE(closeDescriptor(descriptor, nullptr));
}

// Opening for reading without the cache must not throw away what the cache
// already holds of the file: a project's files would be read from the disk
// again every time they are opened.
TEST_F(FileOpsTest, AnUncachedOpenKeepsTheFilesCachedPages)
{
    const std::string path = at("cached.raw");
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = 64 * page;
    write(path, std::string(size, 'x'));
    // Written back, so the pages are clean ones the system may drop, then read.
    int descriptor = openDescriptor(path.c_str(), kAccessRead, false, nullptr);
    ASSERT_GE(descriptor, 0);
    // Pages not yet written back cannot be dropped from the cache. Without this step they would
    // stay whatever the later open does, and the test would pass for the wrong reason.
    ASSERT_TRUE(syncDescriptor(descriptor, nullptr));
    std::string buffer(size, '\0');
    ASSERT_EQ(::read(descriptor, buffer.data(), size), static_cast<ssize_t>(size));
    // Counts the file's pages that are in memory. Mapping the file does not load it, so the
    // measurement does not change what it measures. Bit 0 of each byte from mincore tells whether
    // that page is resident; -1 stands for a failed call and is caught by the check that the first
    // count is above 0.
    const auto residentPages = [&](int from)
    {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, from, 0);
        if (map == MAP_FAILED) return -1;
        std::vector<unsigned char> resident(size / page);
        int count = -1;
        if (::mincore(map, size, resident.data()) == 0)
            count = static_cast<int>(std::count_if(resident.begin(), resident.end(),
                                                   [](unsigned char flags) { return (flags & 1) != 0; }));
        ::munmap(map, size);
        return count;
    };
    const int before = residentPages(descriptor);
    ASSERT_GT(before, 0);

    // The first descriptor stays open meanwhile, so the two counts differ only by what this open
    // does.
    const int uncached = openDescriptor(path.c_str(), kAccessRead, true, nullptr);
    ASSERT_GE(uncached, 0);
    EXPECT_EQ(residentPages(uncached), before);
    EXPECT_TRUE(closeDescriptor(uncached, nullptr));
    EXPECT_TRUE(closeDescriptor(descriptor, nullptr));
}

TEST_F(FileOpsTest, BufferedStreamModes)
{
    const std::string path = at("s.txt");
    write(path, "abcdef");
    // "rb+" keeps the content, "wb+" truncates.
    std::FILE* stream = openStream(path.c_str(), "rb+", nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite("X", 1, 1, stream), 1u);
    EXPECT_TRUE(closeStream(stream, nullptr));
    EXPECT_EQ(read(path), "Xbcdef");

    stream = openStream(path.c_str(), "wb+", nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(closeStream(stream, nullptr));
    EXPECT_EQ(read(path), "");
}

TEST_F(FileOpsTest, AFailedCloseIsReported)
{
    // Buffered data that cannot be written shows only when the stream closes.
    int error = 0;
    std::FILE* stream = openStream("/dev/full", "wb", &error);
    if (!stream) GTEST_SKIP() << "no /dev/full";
    // The four bytes fit in the stream's buffer, so fwrite reports success although the device
    // refuses every write. The refusal comes when closing flushes the buffer, which is why a
    // caller has to look at the result of closeStream before it relies on a file.
    ASSERT_EQ(std::fwrite("data", 1, 4, stream), 4u);
    EXPECT_FALSE(closeStream(stream, &error));
    EXPECT_EQ(error, ENOSPC);

    EXPECT_FALSE(closeDescriptor(-1, &error));
    EXPECT_EQ(error, EBADF);
    EXPECT_FALSE(closeStream(nullptr, &error));
}

TEST_F(FileOpsTest, SyncingFilesAndTheFoldersThatHoldThem)
{
    const std::string file = at("synced.txt");
    const int descriptor = openDescriptor(file.c_str(), kAccessCreate, false, nullptr);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "data", 4), 4);
    int error = -1;
    EXPECT_TRUE(syncDescriptor(descriptor, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(closeDescriptor(descriptor, nullptr));
    EXPECT_FALSE(syncDescriptor(-1, &error));
    EXPECT_EQ(error, EBADF);

    // The folder is the path's own, whether the file is there yet or not.
    struct Case
    {
        std::string path;
        bool synced;
        int error;
    };
    // The last name is cut off the path and the rest is synced. A name directly under the root
    // leaves "/", and a name without a slash means the current folder. When the remaining folder
    // is missing or is itself a file, the system's own error comes through.
    const Case cases[] = {
        {file, true, 0},
        {at("not yet there.txt"), true, 0},
        {at("missing/inner.txt"), false, ENOENT},
        {at("synced.txt/inner.txt"), false, ENOTDIR},
        {"/top-level-name", true, 0},
        {"name-in-the-current-folder", true, 0},
        {"", false, EINVAL},
    };
    for (const Case& c : cases)
    {
        // Set back for each case, so a 0 left by the case before cannot pass for this one's.
        error = -1;
        EXPECT_EQ(syncParentFolder(c.path.c_str(), &error), c.synced) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_FALSE(syncParentFolder(nullptr, &error));
    EXPECT_EQ(error, EINVAL);
}

TEST_F(FileOpsTest, ItemInfo)
{
    const std::string file = at("f.txt");
    write(file, "12345");
    const std::string link = at("l");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    const std::string dangling = at("dangling");
    ASSERT_EQ(symlink(at("nowhere").c_str(), dangling.c_str()), 0);

    ItemInfo info;
    // The second argument tells whether a link at the end of the path is followed.
    ASSERT_TRUE(getItemInfo(file.c_str(), true, info, nullptr));
    EXPECT_EQ(info.kind, kItemFile);
    EXPECT_EQ(info.size, 5);
    EXPECT_LE(std::llabs(info.modified - static_cast<int64_t>(time(nullptr))), 60);
    // Not every file system records when a file was created, so the time is compared only when it
    // is there. The extra second allows for rounding between the two times.
    if (info.hasCreated)
    {
        EXPECT_LE(info.created, info.modified + 1);
    }

    ItemInfo followed;
    ASSERT_TRUE(getItemInfo(link.c_str(), true, followed, nullptr));
    EXPECT_EQ(followed.kind, kItemFile);
    // The same inode proves that the facts are those of the target and not of the link.
    EXPECT_EQ(followed.inode, info.inode);
    ItemInfo itself;
    ASSERT_TRUE(getItemInfo(link.c_str(), false, itself, nullptr));
    EXPECT_EQ(itself.kind, kItemLink);

    int error = 0;
    // The struct still holds the facts of the regular file read above. A failed call has to reset
    // it to kItemMissing, so that old facts are not taken for current ones.
    EXPECT_FALSE(getItemInfo(dangling.c_str(), true, info, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(info.kind, kItemMissing);
    // Without following, a link whose target is gone is still an item that can be described.
    EXPECT_TRUE(getItemInfo(dangling.c_str(), false, info, nullptr));
    EXPECT_EQ(info.kind, kItemLink);

    ASSERT_TRUE(getItemInfo(folder.c_str(), true, info, nullptr));
    EXPECT_EQ(info.kind, kItemFolder);

    const int descriptor = openDescriptor(file.c_str(), kAccessRead, false, nullptr);
    ASSERT_GE(descriptor, 0);
    EXPECT_TRUE(getDescriptorInfo(descriptor, info, nullptr));
    EXPECT_EQ(info.size, 5);
    closeDescriptor(descriptor, nullptr);

    EXPECT_FALSE(getItemInfo("", true, info, &error));
    EXPECT_FALSE(getItemInfo(nullptr, true, info, &error));
}

TEST_F(FileOpsTest, ReadableAndWritableFollowThePermissions)
{
    const std::string file = at("p.txt");
    write(file, "x");
    EXPECT_TRUE(isReadable(file.c_str()));
    EXPECT_TRUE(isReadable(folder.c_str()));
    EXPECT_TRUE(isWritable(file.c_str()));
    EXPECT_FALSE(isReadable(at("missing").c_str()));
    EXPECT_FALSE(isWritable(at("missing").c_str()));
    // The mode bits below do not bind the super-user, so the remaining checks would fail there.
    // What was checked up to here holds for both.
    if (isRoot()) GTEST_SKIP() << "the super-user may read and write anything";

    // Mode 0200 lets the owner write but not read.
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    EXPECT_FALSE(isReadable(file.c_str()));
    // Writable by others but not by its owner: the owner may not write.
    ASSERT_EQ(chmod(file.c_str(), 0446), 0);
    EXPECT_FALSE(isWritable(file.c_str()));
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(isWritable(file.c_str()));
}

TEST_F(FileOpsTest, WriteProtectionFollowsTheModeAndCanBeLifted)
{
    const std::string file = at("w.txt");
    write(file, "x");
    EXPECT_FALSE(isWriteProtected(file.c_str()));
    EXPECT_TRUE(canChangeMode(file.c_str()));
    // No write bit at all protects the file from everyone, the super-user too.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(isWriteProtected(file.c_str()));
    int error = -1;
    // Only the owner's write bit is added: 0444 becomes 0644, and group and others still cannot
    // write.
    ASSERT_TRUE(makeWritable(file.c_str(), &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(isWriteProtected(file.c_str()));
    struct stat facts = {};
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0644u);
    EXPECT_TRUE(syncFile(file.c_str(), &error));
    EXPECT_FALSE(syncFile(at("missing").c_str(), &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(makeWritable(at("missing").c_str(), &error));
    // A missing file answers false to both questions, so false here does not mean that the file
    // exists and can be written.
    EXPECT_FALSE(isWriteProtected(at("missing").c_str()));
    EXPECT_FALSE(canChangeMode(at("missing").c_str()));
}

TEST_F(FileOpsTest, RenamingNeverReplacesUnlessAsked)
{
    const std::string a = at("a.txt");
    const std::string b = at("b.txt");
    write(a, "A");
    write(b, "B");

    int error = 0;
    // A plain rename would replace the target silently. Refusing with EEXIST must leave both files
    // as they were, which the two reads confirm.
    EXPECT_FALSE(renameEntry(a.c_str(), b.c_str(), false, &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(read(a), "A");
    EXPECT_EQ(read(b), "B");

    // A link whose target is gone still holds the name.
    const std::string dangling = at("dangling");
    ASSERT_EQ(symlink(at("nowhere").c_str(), dangling.c_str()), 0);
    // A check that follows links would find nothing at this name and take it for free, and the
    // rename would then destroy the link.
    EXPECT_FALSE(renameEntry(a.c_str(), dangling.c_str(), false, &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));

    const std::string c = at("c.txt");
    EXPECT_TRUE(renameEntry(a.c_str(), c.c_str(), false, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read(c), "A");
    EXPECT_FALSE(std::filesystem::exists(a));

    // With replacing allowed, the content of the source takes the place of "B" under the same
    // name.
    EXPECT_TRUE(renameEntry(c.c_str(), b.c_str(), true, nullptr));
    EXPECT_EQ(read(b), "A");

    EXPECT_FALSE(renameEntry(at("missing").c_str(), at("other").c_str(), false, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(FileOpsTest, RenamingAcrossDevicesTellsSo)
{
    struct stat here
    {
    };
    struct stat shm
    {
    };
    // The test needs two folders on different devices, told apart by st_dev, and the right to
    // write in the second. Where the temporary folder itself lies on the same device as /dev/shm,
    // the rename would simply succeed.
    if (stat(folder.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable device";
    std::string other = "/dev/shm/fileops_XXXXXX";
    // mkdtemp writes the chosen name over the six X in place, so the string has to be changeable
    // and holds the real path afterwards.
    ASSERT_NE(mkdtemp(other.data()), nullptr);
    const std::string source = at("x");
    write(source, "x");
    int error = 0;
    // A rename cannot move data between devices. EXDEV is passed on so that the caller can copy
    // instead, and the source must still be there for that.
    EXPECT_FALSE(renameEntry(source.c_str(), (other + "/x").c_str(), false, &error));
    EXPECT_EQ(error, EXDEV);
    EXPECT_TRUE(std::filesystem::exists(source));
    // This folder lies outside the fixture's own, so the test removes it itself.
    std::filesystem::remove_all(other);
}

TEST_F(FileOpsTest, FoldersAndFiles)
{
    const std::string sub = at("sub");
    int error = 0;
    EXPECT_TRUE(makeFolder(sub.c_str(), &error));
    EXPECT_FALSE(makeFolder(sub.c_str(), &error));
    EXPECT_EQ(error, EEXIST);
    // Only the last folder of the path is made. As "a" does not exist, the call fails and does not
    // create the parent on the way.
    EXPECT_FALSE(makeFolder(at("a/b").c_str(), &error));
    EXPECT_EQ(error, ENOENT);

    write(sub + "/f", "f");
    // A folder with content is refused and not emptied; it can go once its file has been removed.
    EXPECT_FALSE(removeFolder(sub.c_str(), &error));
    EXPECT_EQ(error, ENOTEMPTY);
    EXPECT_TRUE(removeFile((sub + "/f").c_str(), &error));
    EXPECT_FALSE(removeFile((sub + "/f").c_str(), &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(removeFolder(sub.c_str(), nullptr));
    EXPECT_FALSE(std::filesystem::exists(sub));
    EXPECT_FALSE(makeFolder(nullptr, &error));
    EXPECT_EQ(error, EINVAL);
}

TEST_F(FileOpsTest, ChangingTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end. Otherwise later tests would resolve relative names, such as the one used for
    // syncParentFolder, in the wrong place.
    const std::string previous = std::filesystem::current_path();
    EXPECT_TRUE(changeCurrentFolder(folder.c_str(), nullptr));
    // Both sides are made canonical, since the temporary path may itself lead through a link while
    // the system reports the resolved folder.
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
              std::filesystem::canonical(folder));
    int error = 0;
    // After a failed change the process stays where it was.
    EXPECT_FALSE(changeCurrentFolder(at("missing").c_str(), &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(changeCurrentFolder(previous.c_str(), nullptr));
}

TEST_F(FileOpsTest, SymbolicLinks)
{
    const std::string link = at("link");
    // The text is stored as given: it is not resolved against the current folder, and its target
    // need not exist.
    EXPECT_TRUE(makeSymbolicLink("../x.wav", link.c_str(), nullptr));
    EXPECT_TRUE(isSymbolicLink(link.c_str()));
    std::string text;
    EXPECT_TRUE(readSymbolicLink(link.c_str(), text, nullptr));
    EXPECT_EQ(text, "../x.wav");

    write(at("plain"), "p");
    EXPECT_FALSE(isSymbolicLink(at("plain").c_str()));
    int error = 0;
    // Reading a regular file as a link gives EINVAL, which differs from the ENOENT of a missing
    // one.
    EXPECT_FALSE(readSymbolicLink(at("plain").c_str(), text, &error));
    EXPECT_EQ(error, EINVAL);
    // An existing link is not replaced, even though its own target is missing.
    EXPECT_FALSE(makeSymbolicLink("t", link.c_str(), &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(isSymbolicLink(nullptr));
}

TEST_F(FileOpsTest, ErrorDescriptionIgnoresTheProcessLocale)
{
    // A null locale only asks for the current one. The answer is copied into a string, because the
    // next setlocale call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Without the locale the test would prove nothing; ./dev deps makes it.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    // The system's own message would be in German under this locale. A fixed English text keeps
    // messages the same whatever language the process runs in.
    EXPECT_EQ(errorDescription(EINVAL), "Invalid argument");
    EXPECT_EQ(errorDescription(ENOENT), "No such file or directory");
    // The locale is shared by the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
