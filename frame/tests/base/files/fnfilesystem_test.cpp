/*
 * Drives the program's single FNFileSystem object against real files, first through its own
 * methods and at the end through the IFileSystem2 interface. A test usually prepares the disk with
 * write() and makeFolders(), makes a call, then compares the return value, the disk and the change
 * notices. In a notice, 1 stands for a new or written item, 2 for a removed one and 4 for a
 * rename, with the new path before the old. Reading changes() also empties the record, so the
 * order of the reads matters, and a bare call merely discards what has gathered. The system object
 * outlives a test, so settings such as the creator are put back by hand.
 */
#include "base/files/fnfilesystem.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/ffilestream.h"
#include "base/time/cmtime.h"
#include "fnfilesystemtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using NativeTesting::ChangeRecorder;
using NativeTesting::posix;
using NativeTesting::utf16;
using NativeTesting::utf8;
using Change = ChangeRecorder::Change;
using Changes = std::vector<Change>;

namespace
{

// Reads "<base> H-M-S<extension>" with the three numbers written without
// leading zeros; false for any other form.
bool timeSuffix(const std::string& name, const std::string& base, const std::string& extension,
                int (&parts)[3])
{
    // The name must be longer than base, space and extension together. That leaves at least one
    // character in the middle and keeps the unsigned subtractions below from wrapping around.
    if (name.size() <= base.size() + extension.size() + 1 ||
        name.compare(0, base.size() + 1, base + " ") != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    // For "Take 1 9-5-30.wav" with base "Take 1" and extension ".wav" this is "9-5-30", which
    // gives the parts 9, 5 and 30.
    const std::string middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - extension.size());
    size_t start = 0;
    for (int i = 0; i < 3; ++i)
    {
        size_t end = middle.find('-', start);
        // The last number runs to the end of the text. A further hyphen therefore lands inside it
        // and is refused by the length or the digit test.
        if (i == 2) end = middle.size();
        if (end == std::string::npos || end == start || end - start > 2) return false;
        const std::string number = middle.substr(start, end - start);
        if (number.find_first_not_of("0123456789") != std::string::npos) return false;
        // A single "0" is a valid number, but "05" is not, because the numbers are expected
        // without padding.
        if (number.size() == 2 && number[0] == '0') return false;
        parts[i] = std::stoi(number);
        start = end + 1;
    }
    // Seconds may reach 60, which the C time functions allow for a leap second.
    return parts[0] < 24 && parts[1] < 60 && parts[2] < 61;
}

class FNFileSystemTest : public NativeTesting::NativeFileSystemTest
{
protected:
    // Writes through the stream and gives it back; answers closeFile's result.
    bool writeAndClose(FStream* stream, const std::string& text)
    {
        // A short write is recorded as a failure here, but the stream is still closed, so the
        // caller must not use it after this call in either case.
        EXPECT_EQ(stream->writeRaw(text.data(), static_cast<int64>(text.size())),
                  static_cast<int64>(text.size()));
        return system->closeFile(stream);
    }
};

// ---------------------------------------------------------------------------
// Object and interfaces

TEST_F(FNFileSystemTest, OneInstanceWithItsIdentity)
{
    EXPECT_STREQ(system->className(), "FNFileSystem");
    EXPECT_TRUE(system->isA("FNFileSystem"));
    EXPECT_TRUE(system->isA("FFileSystem"));
    EXPECT_TRUE(system->isA("CmObject"));
    // isA also accepts the base classes, while isTypeOf accepts only the exact class.
    EXPECT_FALSE(system->isTypeOf("FFileSystem"));
    EXPECT_EQ(system->getCreator(), FNFileSystem::kNoCreator);
    ASSERT_NE(system->getDefaultFolder(), nullptr);

    // A copy shares the default folder and creator but is not the instance.
    system->setCreator(0x51564D58);
    // The copy is a second object of the same class. Neither making it nor releasing it may change
    // what instance() returns, hence the check both before and after the release.
    auto* copy = static_cast<FNFileSystem*>(system->clone());
    EXPECT_EQ(copy->getCreator(), 0x51564D58u);
    EXPECT_EQ(copy->getDefaultFolder(), system->getDefaultFolder());
    EXPECT_EQ(FNFileSystem::instance(), system);
    copy->release();
    EXPECT_EQ(FNFileSystem::instance(), system);
    // The instance is shared with the other tests, so the creator set above is taken back.
    system->setCreator(FNFileSystem::kNoCreator);
}

TEST_F(FNFileSystemTest, AnswersBothInterfaces)
{
    void* first = nullptr;
    void* second = nullptr;
    // Counts are compared with this starting value, because the shared object may be held
    // elsewhere too.
    const int32 before = system->getRefCount();
    ASSERT_EQ(system->queryInterface(Veltraxon::IFileSystem2::iid, &first), Veltraxon::kResultOk);
    ASSERT_EQ(system->queryInterface(Veltraxon::IFileSystem::iid, &second), Veltraxon::kResultOk);
    // Both interface ids lead to the same pointer, and each successful query adds one reference,
    // which the two releases below give back.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, static_cast<Veltraxon::IFileSystem2*>(system));
    EXPECT_EQ(system->getRefCount(), before + 2);
    static_cast<Veltraxon::IFileSystem2*>(first)->release();
    static_cast<Veltraxon::IFileSystem2*>(second)->release();

    // The host classes hand out the program's instance.
    FHostClasses::runRegistrars();
    // The pointer must be the very face of the shared object that queryInterface gave above, under
    // the newer and the older interface id alike.
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IFileSystem2::iid),
              static_cast<Veltraxon::IFileSystem2*>(system));
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IFileSystem::iid),
              static_cast<Veltraxon::IFileSystem2*>(system));
}

// Finds a virtual method's place in the function table from its member pointer. In the Itanium C++
// ABI on x86-64 such a pointer holds 1 plus the byte offset into the table: slot 3 is stored as 1
// + 3 * 8 = 25, and (25 - 1) / 8 gives 3 again. Other processors may keep the virtual mark in the
// second word, which is why the test that uses this is limited to x86-64.
template <class Member>
std::ptrdiff_t slotOf(Member member)
{
    struct
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(member) == sizeof(representation));
    // The bytes are copied because a member pointer cannot be cast to an integer. The assertion
    // above makes sure that the two layouts have the same size.
    std::memcpy(&representation, &member, sizeof(representation));
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

// The one pointer allowed here is the one to the function table. A data member would change the
// layout that callers rely on.
static_assert(sizeof(Veltraxon::IFileSystem2) == sizeof(void*), "interfaces hold no data");

#if defined(__x86_64__)
// Callers built separately reach these methods by their position, counted from 0, not by name.
// Adding or moving a declaration in the middle shifts the later ones and makes such callers run
// the wrong method.
TEST(FNFileSystemInterface, KeepsThePublishedSlotOrder)
{
    using Veltraxon::IFileSystem2;
    EXPECT_EQ(slotOf(&IFileSystem2::queryInterface), 0);
    EXPECT_EQ(slotOf(&IFileSystem2::release), 2);
    // The cast picks one overload, since the bare name of an overloaded method has no single
    // address.
    EXPECT_EQ(slotOf(static_cast<tresult (IFileSystem2::*)(Veltraxon::IPath2*, int32, Veltraxon::IBStream**)>(
                  &IFileSystem2::createFile)),
              3);
    EXPECT_EQ(slotOf(static_cast<tresult (IFileSystem2::*)(char16*)>(&IFileSystem2::makeLegalName)), 10);
    EXPECT_EQ(slotOf(&IFileSystem2::createPath), 11);
    EXPECT_EQ(slotOf(&IFileSystem2::askForFile), 12);
    EXPECT_EQ(slotOf(static_cast<tresult (IFileSystem2::*)(Veltraxon::IPath2*)>(&IFileSystem2::folderExists)),
              13);
    EXPECT_EQ(slotOf(&IFileSystem2::reservedPathQuery), 15);
    EXPECT_EQ(slotOf(&IFileSystem2::getFileTime), 17);
    EXPECT_EQ(slotOf(&IFileSystem2::askForFiles), 18);
}
#endif

// ---------------------------------------------------------------------------
// Creating and opening files

TEST_F(FNFileSystemTest, CreateFileMakesMissingFoldersAndTruncates)
{
    // Folder A exists beforehand, so only B has to be made and only B gives a folder notice.
    makeFolders("A");
    FNPath* file = path("A/B/c.txt");
    FStream* stream = system->createFile(file, FFileSystem::kWriteMode, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(at("A/B")));
    EXPECT_TRUE(writeAndClose(stream, "fresh and longer"));
    EXPECT_EQ(read("A/B/c.txt"), "fresh and longer");
    // The new folder, then the written file.
    EXPECT_EQ(changes(), (Changes{{1, at("A/B"), ""}, {1, at("A/B/c.txt"), ""}}));

    // The second text is shorter than the first, so leftovers of the old content would show if the
    // file were not cut to zero.
    stream = system->createFile(file, FFileSystem::kWriteMode, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(writeAndClose(stream, "new"));
    EXPECT_EQ(read("A/B/c.txt"), "new");
}

TEST_F(FNFileSystemTest, CreateFileMakesEveryMissingFolderWithANotice)
{
    // Three folders are missing. They are made from the top down, and each one reports itself as
    // soon as it exists, which fixes the order of the notices.
    FStream* stream = system->createFile(path("X/Y/Z/take.wav"), 0, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(system->closeFile(stream));
    EXPECT_TRUE(std::filesystem::is_regular_file(at("X/Y/Z/take.wav")));
    // Mode 0 reports no write when closing; the folders report themselves.
    EXPECT_EQ(changes(), (Changes{{1, at("X"), ""}, {1, at("X/Y"), ""}, {1, at("X/Y/Z"), ""}}));
}

TEST_F(FNFileSystemTest, CreateFileFailsBeforeTouchingAnything)
{
    // A file stands where a folder would have to be made.
    write("plain", "keep");
    int error = 0;
    // The error number is not checked here, only that nothing opens and that the file in the way
    // keeps its content.
    EXPECT_EQ(system->createFile(path("plain/inner/x.txt"), 2, &error), nullptr);
    EXPECT_EQ(read("plain"), "keep");

    // A file cannot be made where a folder is.
    makeFolders("dir");
    error = 0;
    EXPECT_EQ(system->createFile(path("dir"), 2, &error), nullptr);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(system->createFile(nullptr, 2, &error), nullptr);
    // A plain path is no native path.
    FPath other(u"x.txt", utf16(root + "/").c_str(), FPath::kFile);
    // The path names a place in the test folder where a file could be made, so the refusal comes
    // from the class of the path object and not from the disk.
    EXPECT_EQ(system->createFile(&other, 2, &error), nullptr);
    EXPECT_FALSE(onDisk("x.txt"));
}

TEST_F(FNFileSystemTest, CreateModesAndTheirHandles)
{
    // Longer than the three characters written later, so that "NEW" alone means the file was
    // truncated and "NEW content with a tail" means it was overwritten in place.
    const std::string old = "old content with a tail";
    struct Case
    {
        int32 mode;
        // True if the stream works on a bare descriptor. It then has no buffered file, so the
        // checks below expect exactly one of the two handles.
        bool descriptor;
        bool readable;
        const char* expected;
    };
    // Buffered: 0 "wb" and 2 "wb+" truncate. Unbuffered: 32 is write-only and
    // truncates as well (else the old tail would survive), 34 reads and writes
    // and keeps the content.
    const Case cases[] = {
        {0, false, false, "NEW"},
        {2, false, true, "NEW"},
        {32, true, false, "NEW"},
        {34, true, true, "NEW content with a tail"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        write("m.txt", old);
        auto* stream = static_cast<FFileStream*>(system->createFile(path("m.txt"), c.mode, nullptr));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->getDescriptor() >= 0, c.descriptor);
        EXPECT_EQ(stream->getFile() != nullptr, !c.descriptor);
        EXPECT_EQ(stream->getMode(), c.mode);
        EXPECT_EQ(posix(stream->getPath()), at("m.txt"));
        if (c.readable)
        {
            char buffer[4] = {};
            // A truncated file has nothing to read and gives 0 bytes. Mode 34 kept the old content
            // and gives 3.
            EXPECT_EQ(stream->readRaw(buffer, 3), c.mode == 34 ? 3 : 0);
            // Going back to the start is needed twice over. The read in mode 34 has moved the
            // position to 3, where "NEW" would land behind "old", and C requires repositioning
            // between reading and writing on one buffered file.
            stream->seek(0, 0);
        }
        EXPECT_EQ(stream->writeRaw("NEW", 3), 3);
        EXPECT_TRUE(system->closeFile(stream));
        EXPECT_EQ(read("m.txt"), c.expected);
    }
}

TEST_F(FNFileSystemTest, OpenFileReadsAndUpdates)
{
    write("r.txt", "hello");
    int error = -1;
    FStream* stream = system->openFile(path("r.txt"), FFileSystem::kReadMode, &error);
    ASSERT_NE(stream, nullptr);
    // Eight zero bytes for a text of five: whatever the read leaves untouched ends the string for
    // the comparison below.
    char buffer[8] = {};
    EXPECT_EQ(stream->readRaw(buffer, 8), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(system->getStreamSize(stream), 5);
    EXPECT_TRUE(system->closeFile(stream));
    // Reading reports nothing.
    EXPECT_TRUE(changes().empty());

    // Update modes keep the content: buffered "rb+" and a read-write descriptor.
    for (int32 mode : {2, 8, 34})
    {
        SCOPED_TRACE(mode);
        write("r.txt", "hello");
        stream = system->openFile(path("r.txt"), mode, nullptr);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(static_cast<FFileStream*>(stream)->getDescriptor() >= 0, (mode & 32) != 0);
        // One letter tells three behaviours apart. Writing in place gives "Jello", truncating
        // would give "J" and appending would give "helloJ".
        EXPECT_EQ(stream->writeRaw("J", 1), 1);
        EXPECT_TRUE(system->closeFile(stream));
        EXPECT_EQ(read("r.txt"), "Jello");
        EXPECT_EQ(changes(), (Changes{{1, at("r.txt"), ""}}));
    }

    // Unbuffered reading through a descriptor.
    stream = system->openFile(path("r.txt"), 1 | 4 | 32, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(static_cast<FFileStream*>(stream)->getDescriptor(), 0);
    // Asking for more than the file holds returns the five bytes that exist, not an error.
    EXPECT_EQ(stream->readRaw(buffer, 8), 5);
    EXPECT_EQ(system->getStreamSize(stream), 5);
    EXPECT_TRUE(system->closeFile(stream));
}

TEST_F(FNFileSystemTest, OpenFileFailures)
{
    int error = 0;
    EXPECT_EQ(system->openFile(path("missing.txt"), 5, &error), nullptr);
    // The caller receives the system's own errno value, not one of the negative codes from
    // errorCode.
    EXPECT_EQ(error, ENOENT);

    // A folder never opens as a file, marked as one or not, in any mode.
    makeFolders("folder");
    EXPECT_EQ(system->openFile(path("folder", FPath::kFolder), 5, nullptr), nullptr);
    // 37 is 5 with bit 32 added, so the buffered and the descriptor route are both covered. On
    // Linux a folder can be opened for reading at the system level, so the refusal needs a check
    // of its own and cannot be left to the open call.
    for (int32 mode : {5, 37})
    {
        error = 0;
        EXPECT_EQ(system->openFile(path("folder"), mode, &error), nullptr);
        EXPECT_EQ(error, EISDIR);
    }
    EXPECT_EQ(system->openFile(nullptr, 5, &error), nullptr);
    // Without a native path and without a URL there is nothing to open.
    FPath other(u"r.txt", utf16(root + "/").c_str(), FPath::kFile);
    EXPECT_EQ(system->openFile(&other, 5, &error), nullptr);
}

TEST_F(FNFileSystemTest, ClosingReportsWritesOfUpdateModesOnly)
{
    write("w.txt", "x");
    // None of these modes contains 2 or 8, the bits used for updating in the test above, so
    // closing stays silent.
    for (int32 mode : {5, 1, 4, 32 | 1})
    {
        FStream* stream = system->openFile(path("w.txt"), mode, nullptr);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(system->closeFile(stream));
    }
    EXPECT_TRUE(changes().empty());

    FStream* stream = system->createFile(path("w.txt"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    // Nothing was written, yet a notice follows: the mode of the stream decides, not whether data
    // went through it.
    EXPECT_TRUE(system->closeFile(stream));
    EXPECT_EQ(changes(), (Changes{{1, at("w.txt"), ""}}));
    // The cast selects the stream overload, because a bare nullptr would also fit the interface
    // version of closeFile.
    EXPECT_FALSE(system->closeFile(static_cast<FStream*>(nullptr)));
}

TEST_F(FNFileSystemTest, AFailedCloseIsReported)
{
    // Buffered data that cannot reach the disk shows at the close.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto* full = new FNPath(u"/dev/full", FPath::kFile);
    FStream* stream = system->createFile(full, 2, nullptr);
    ASSERT_NE(stream, nullptr);
    // On this device the system refuses written data as if the disk were full. The four bytes only
    // reach the stream's buffer, so the write still succeeds and the failure appears when closing
    // flushes them.
    EXPECT_EQ(stream->writeRaw("data", 4), 4);
    EXPECT_FALSE(system->closeFile(stream));
    full->release();
    // Discards whatever was reported for the device file, which is of no interest here.
    changes();
}

TEST_F(FNFileSystemTest, ErrorsWithoutARecipientOrMessengerStillWork)
{
    // Without a receiver the notices go nowhere, but missing folders are still made and the stream
    // still closes normally.
    FNFileSystem::setChangeReceiver(nullptr);
    FStream* stream = system->createFile(path("a/b.txt"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(system->closeFile(stream));
    EXPECT_TRUE(changes().empty());
}

// ---------------------------------------------------------------------------
// Existence, removal, renaming, moving

TEST_F(FNFileSystemTest, ExistsAndFolderExists)
{
    write("f.txt", "x");
    makeFolders("d");
    EXPECT_TRUE(system->exists(path("f.txt")));
    EXPECT_TRUE(system->exists(path("d")));
    EXPECT_FALSE(system->exists(path("missing")));
    EXPECT_FALSE(system->exists(nullptr));

    FNPath* folder = path("d");
    // path() makes a file path unless told otherwise, so the mark is absent at first. folderExists
    // looks at the disk and sets the mark on the caller's object when it finds a folder. For a
    // file it leaves the object as it was.
    EXPECT_FALSE(folder->isFolder());
    EXPECT_TRUE(system->folderExists(folder));
    EXPECT_TRUE(folder->isFolder());
    FNPath* file = path("f.txt");
    EXPECT_FALSE(system->folderExists(file));
    EXPECT_FALSE(file->isFolder());
    EXPECT_FALSE(system->folderExists(path("missing")));

    // A file the process may not read counts as missing.
    ASSERT_EQ(chmod(at("f.txt").c_str(), 0200), 0);
    write("open.txt", "o");
    // An administrator may read files whatever their mode, so the question is asked with the
    // privileges dropped. The second file is the control: it proves that the folder can still be
    // reached and that only the mode of f.txt makes the difference. The optional is empty if the
    // check could not be run.
    const auto unreadable = NativeTesting::withoutPrivileges(
        [&] { return !system->exists(path("f.txt")) && system->exists(path("open.txt")); });
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_TRUE(*unreadable);
}

TEST_F(FNFileSystemTest, RemoveFile)
{
    write("f.txt", "x");
    EXPECT_TRUE(system->removeFile(path("f.txt")));
    EXPECT_FALSE(onDisk("f.txt"));
    EXPECT_EQ(changes(), (Changes{{2, at("f.txt"), ""}}));
    // A second removal finds nothing, answers false and sends no notice.
    EXPECT_FALSE(system->removeFile(path("f.txt")));
    EXPECT_TRUE(changes().empty());
}

TEST_F(FNFileSystemTest, RenameChangesTheCallersPath)
{
    write("old.wav", "data");
    FNPath* file = path("old.wav");
    // Only the last part of the path is given. The file stays in its folder, and the path object
    // takes the new name once the rename has worked.
    EXPECT_TRUE(system->rename(file, u"new.wav"));
    EXPECT_EQ(posix(file), at("new.wav"));
    EXPECT_EQ(read("new.wav"), "data");
    EXPECT_FALSE(onDisk("old.wav"));
    EXPECT_EQ(changes(), (Changes{{4, at("new.wav"), at("old.wav")}}));
}

TEST_F(FNFileSystemTest, RenameNeverReplacesAndKeepsTheOldName)
{
    write("a.wav", "a");
    makeFolders("taken");
    FNPath* file = path("a.wav");
    // The new name belongs to a folder. The object must still carry its old name after the
    // refusal, otherwise it would point at something else.
    EXPECT_FALSE(system->rename(file, u"taken"));
    EXPECT_EQ(utf8(file->getName()), "a.wav");

    // An existing file of the new name is left alone too.
    write("b.wav", "b");
    EXPECT_FALSE(system->rename(file, u"b.wav"));
    EXPECT_EQ(utf8(file->getName()), "a.wav");
    EXPECT_EQ(read("a.wav"), "a");
    EXPECT_EQ(read("b.wav"), "b");
    EXPECT_FALSE(system->rename(file, nullptr));
    EXPECT_FALSE(system->rename(path("missing"), u"x"));
    EXPECT_TRUE(changes().empty());
}

TEST_F(FNFileSystemTest, MoveNeverReplaces)
{
    write("src.wav", "src");
    write("dst.wav", "dst");
    EXPECT_FALSE(system->move(path("src.wav"), path("dst.wav"), true));
    EXPECT_EQ(read("src.wav"), "src");
    EXPECT_EQ(read("dst.wav"), "dst");

    // Nor a link whose target is gone, nor an entry the process may not read.
    ASSERT_EQ(symlink(at("nowhere").c_str(), at("dangling").c_str()), 0);
    // A check that follows the link would find nothing and call the name free, so the link itself
    // has to count as an entry.
    EXPECT_FALSE(system->move(path("src.wav"), path("dangling"), false));
    EXPECT_TRUE(std::filesystem::is_symlink(at("dangling")));
    write("locked.wav", "locked");
    ASSERT_EQ(chmod(at("locked.wav").c_str(), 0), 0);
    // exists() answers false for a file that cannot be read, as shown further up, so move cannot
    // rely on that answer to decide whether the destination is free.
    EXPECT_FALSE(system->move(path("src.wav"), path("locked.wav"), false));
    // Gives the owner the read right back, so the content can be compared.
    ASSERT_EQ(chmod(at("locked.wav").c_str(), 0600), 0);
    EXPECT_EQ(read("locked.wav"), "locked");
    EXPECT_EQ(read("src.wav"), "src");

    EXPECT_FALSE(system->move(path("missing"), path("somewhere"), false));
    FPath other(u"x", utf16(root + "/").c_str(), FPath::kFile);
    // The source must be a native path. The plain one is refused without a notice.
    EXPECT_FALSE(system->move(&other, path("y"), false));
    EXPECT_TRUE(changes().empty());
}

TEST_F(FNFileSystemTest, MoveRenamesAndUpdatesTheSource)
{
    write("src.wav", "src");
    makeFolders("sub");
    FNPath* source = path("src.wav");
    // The last argument decides whether the source object follows the file. With false it keeps
    // the old location, and with true, as in the second move below, it takes over the new one.
    EXPECT_TRUE(system->move(source, path("sub/moved.wav"), false));
    EXPECT_EQ(posix(source), at("src.wav"));
    EXPECT_EQ(read("sub/moved.wav"), "src");
    // Unlike rename, a move is told as two notices, the removal at the old place and then the
    // arrival at the new one.
    EXPECT_EQ(changes(), (Changes{{2, at("src.wav"), ""}, {1, at("sub/moved.wav"), ""}}));

    FNPath* moved = path("sub/moved.wav");
    EXPECT_TRUE(system->move(moved, path("back.wav"), true));
    EXPECT_EQ(posix(moved), at("back.wav"));
}

TEST_F(FNFileSystemTest, MoveAcrossDevicesCopiesThenRemoves)
{
    struct stat here
    {
    };
    struct stat shm
    {
    };
    // The test needs two different devices, because a plain rename works only within one and fails
    // between two. Without a second device that can be written to, the copying route would not be
    // reached.
    if (stat(root.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable device";
    std::string other = "/dev/shm/fnfs_XXXXXX";
    // mkdtemp replaces the six X in the string itself, so from here on the variable holds the real
    // folder name.
    ASSERT_NE(mkdtemp(other.data()), nullptr);

    write("src.wav", "across");
    FNPath* source = path("src.wav");
    // Made with new and not with path(), since it lies outside the test folder. The test therefore
    // has to release it itself.
    auto* destination = new FNPath(utf16(other + "/dst.wav").c_str(), FPath::kFile);
    EXPECT_TRUE(system->move(source, destination, true));
    EXPECT_FALSE(onDisk("src.wav"));
    std::ifstream in(other + "/dst.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "across");
    EXPECT_EQ(posix(source), other + "/dst.wav");
    // The notices come from the copy and the removal.
    const Changes seen = changes();
    // The two notices are searched for instead of comparing the whole list, which leaves room for
    // others sent during the copy and does not fix their order.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Change{1, other + "/dst.wav", ""}), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), Change{2, at("src.wav"), ""}), seen.end());

    // A destination that exists on the other device stops the move at once.
    write("again.wav", "again");
    // dst.wav still stands there from the first move, so this attempt ends before anything is
    // copied or removed.
    EXPECT_FALSE(system->move(path("again.wav"), destination, false));
    EXPECT_EQ(read("again.wav"), "again");
    destination->release();
    // This folder is on the other device, beyond the test folder, so it is removed here.
    std::filesystem::remove_all(other);
}

TEST_F(FNFileSystemTest, CopyFileIntoAFolderOrOntoAPath)
{
    write("a.wav", "audio");
    makeFolders("F");
    // The folder's path is not marked as a folder, so what counts is what the disk says. The
    // result is a new path made of the folder and the source's name, and its reference belongs to
    // the caller.
    FPath* copy = system->copyFile(path("a.wav"), path("F"), nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(posix(static_cast<FNPath*>(copy)), at("F/a.wav"));
    EXPECT_EQ(read("F/a.wav"), "audio");
    copy->release();
    // A second copy finds the target taken.
    EXPECT_EQ(system->copyFile(path("a.wav"), path("F"), nullptr, nullptr), nullptr);

    FNPath* target = path("b.wav");
    copy = system->copyFile(path("a.wav"), target, nullptr, nullptr);
    // When the target is a file path, the same object comes back. It is released like the new one
    // above, so callers can treat both results alike.
    EXPECT_EQ(copy, target);
    if (copy) copy->release();
    EXPECT_EQ(read("b.wav"), "audio");

    // Folders are not copied as files; a missing folder target is refused.
    EXPECT_EQ(system->copyFile(path("F"), path("G"), nullptr, nullptr), nullptr);
    EXPECT_EQ(system->copyFile(path("a.wav"), path("missing", FPath::kFolder), nullptr, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(FNFileSystemTest, CreateFolder)
{
    auto* top = new FNPath(u"/", FPath::kFolder);
    // The root has no parent to be made in, and the call answers false although the folder exists.
    // The existing folder X below answers true.
    EXPECT_FALSE(system->createFolder(top));
    top->release();

    makeFolders("X");
    FNPath* existing = path("X", FPath::kFolder);
    EXPECT_TRUE(system->createFolder(existing));
    EXPECT_TRUE(changes().empty());

    // X exists already, so only Y and Z are made and reported, the parent before the child.
    FNPath* deep = path("X/Y/Z", FPath::kFolder);
    EXPECT_TRUE(system->createFolder(deep));
    EXPECT_TRUE(std::filesystem::is_directory(at("X/Y/Z")));
    EXPECT_EQ(changes(), (Changes{{1, at("X/Y"), ""}, {1, at("X/Y/Z"), ""}}));

    // A file path makes the folder that would hold it.
    EXPECT_TRUE(system->createFolder(path("P/Q/file.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(at("P/Q")));
    EXPECT_FALSE(onDisk("P/Q/file.txt"));
    // Clears the notices for P and Q before the next cases.
    changes();

    // A relative path without a folder text has nothing to make.
    auto* bare = new FNPath(u"name", FPath::kFolder);
    EXPECT_FALSE(system->createFolder(bare));
    bare->release();
    // A file standing in the way.
    write("blocker", "b");
    EXPECT_FALSE(system->createFolder(path("blocker/inner", FPath::kFolder)));
}

TEST_F(FNFileSystemTest, RemoveFolder)
{
    makeFolders("full/sub");
    write("full/sub/f", "f");
    write("full/g", "g");
    // Without the recursive flag a folder with content is refused and left complete.
    EXPECT_FALSE(system->removeFolder(path("full", FPath::kFolder), false));
    EXPECT_TRUE(onDisk("full/g"));
    EXPECT_TRUE(system->removeFolder(path("full", FPath::kFolder), true));
    EXPECT_FALSE(onDisk("full"));
    EXPECT_FALSE(system->removeFolder(path("full", FPath::kFolder), true));
}

TEST_F(FNFileSystemTest, RemoveFolderTakesLinksNotWhatTheyPointTo)
{
    // One folder link, one file link and one link to nowhere. A removal that walked through the
    // first would delete keep.txt and keep2.txt, and one that looked only at targets could miss
    // the last and then fail on a folder that is not empty.
    makeFolders("other/deep");
    write("other/keep.txt", "keep");
    write("other/deep/keep2.txt", "keep2");
    write("outside.txt", "outside");
    makeFolders("doomed");
    ASSERT_EQ(symlink(at("other").c_str(), at("doomed/link").c_str()), 0);
    ASSERT_EQ(symlink(at("outside.txt").c_str(), at("doomed/filelink").c_str()), 0);
    ASSERT_EQ(symlink(at("nowhere").c_str(), at("doomed/dangling").c_str()), 0);

    EXPECT_TRUE(system->removeFolder(path("doomed", FPath::kFolder), true));
    EXPECT_FALSE(onDisk("doomed"));
    EXPECT_EQ(read("other/keep.txt"), "keep");
    EXPECT_EQ(read("other/deep/keep2.txt"), "keep2");
    EXPECT_EQ(read("outside.txt"), "outside");
}

TEST_F(FNFileSystemTest, RemoveEmptyFolders)
{
    makeFolders("top/a/b/c");
    makeFolders("top/d");
    FNPath* top = path("top", FPath::kFolder);
    // Works from the inside out: b becomes empty only after c is gone, and a only after b. The
    // given folder itself stays.
    EXPECT_TRUE(system->removeEmptyFolders(top));
    EXPECT_TRUE(std::filesystem::is_directory(at("top")));
    EXPECT_TRUE(std::filesystem::is_empty(at("top")));

    makeFolders("top/a/b/c");
    makeFolders("top/x/y");
    write("top/a/b/file", "f");
    // c is empty and goes, b keeps its file, and so b and a remain. y goes first and then x. The
    // answer is false because something is left beneath top, although empty folders were removed.
    EXPECT_FALSE(system->removeEmptyFolders(top));
    EXPECT_TRUE(onDisk("top/a/b/file"));
    EXPECT_FALSE(onDisk("top/a/b/c"));
    EXPECT_FALSE(onDisk("top/x"));

    // A link to a folder is content of its own and leads nowhere.
    makeFolders("elsewhere/empty");
    makeFolders("top2");
    ASSERT_EQ(symlink(at("elsewhere").c_str(), at("top2/link").c_str()), 0);
    EXPECT_FALSE(system->removeEmptyFolders(path("top2", FPath::kFolder)));
    EXPECT_TRUE(onDisk("elsewhere/empty"));
    EXPECT_TRUE(onDisk("top2/link"));
}

TEST_F(FNFileSystemTest, IsFolderEmpty)
{
    makeFolders("e");
    EXPECT_TRUE(system->isFolderEmpty(path("e", FPath::kFolder)));
    write("e/.hidden", "h");
    // A name with a leading dot counts as content too.
    EXPECT_FALSE(system->isFolderEmpty(path("e", FPath::kFolder)));
}

TEST_F(FNFileSystemTest, SetCurrentFolder)
{
    // The current folder belongs to the whole process, so it is remembered here and restored on
    // the last line for the tests that follow.
    const std::string previous = std::filesystem::current_path();
    makeFolders("cwd");
    EXPECT_TRUE(system->setCurrentFolder(path("cwd", FPath::kFolder)));
    EXPECT_EQ(std::filesystem::current_path().string(), at("cwd"));
    EXPECT_FALSE(system->setCurrentFolder(path("missing", FPath::kFolder)));
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

// ---------------------------------------------------------------------------
// Trash, file types, search

TEST_F(FNFileSystemTest, MoveToTrash)
{
    write("Take 1.wav", "first");
    FNPath* file = path("Take 1.wav");
    EXPECT_TRUE(system->moveToTrash(file));
    // The trash lies beneath the test folder, so the user's own trash is not touched.
    const std::string trash = at("XDG_DATA_HOME/Trash");
    EXPECT_EQ(read("XDG_DATA_HOME/Trash/files/Take 1.wav"), "first");
    // The desktop trash layout keeps two entries per item: the content in files and a .trashinfo
    // file of the same name in info.
    EXPECT_TRUE(std::filesystem::exists(trash + "/info/Take 1.wav.trashinfo"));
    EXPECT_FALSE(onDisk("Take 1.wav"));
    EXPECT_EQ(changes(), (Changes{{2, at("Take 1.wav"), ""}}));
}

TEST_F(FNFileSystemTest, MoveToTrashRenamesOnAClash)
{
    write("Take 1.wav", "first");
    ASSERT_TRUE(system->moveToTrash(path("Take 1.wav")));
    write("Take 1.wav", "second");
    FNPath* file = path("Take 1.wav");
    ASSERT_TRUE(system->moveToTrash(file));
    // The caller's path carries the new name: the base, the time of day
    // without leading zeros, then the extension.
    const std::string name = utf8(file->getName());
    // The name is checked for its form only, as the exact time cannot be known in advance.
    int parts[3] = {};
    ASSERT_TRUE(timeSuffix(name, "Take 1", ".wav", parts)) << name;
    EXPECT_EQ(read("XDG_DATA_HOME/Trash/files/" + name), "second");
    EXPECT_EQ(read("XDG_DATA_HOME/Trash/files/Take 1.wav"), "first");
    const Changes seen = changes();
    // One removal from the first file, then a rename and a removal for the second. The rename
    // happens in the file's own folder before it moves to the trash, so both later notices carry
    // the new name at the old place.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (Change{4, at(name), at("Take 1.wav")}));
    EXPECT_EQ(seen[2], (Change{2, at(name), ""}));

    // Without an extension the whole name is the base.
    write("Notes", "n1");
    ASSERT_TRUE(system->moveToTrash(path("Notes")));
    write("Notes", "n2");
    FNPath* notes = path("Notes");
    ASSERT_TRUE(system->moveToTrash(notes));
    EXPECT_TRUE(timeSuffix(utf8(notes->getName()), "Notes", "", parts)) << utf8(notes->getName());

    EXPECT_FALSE(system->moveToTrash(path("missing")));
}

TEST_F(FNFileSystemTest, ChangeFileTypeRenamesToTheNewExtension)
{
    write("Song.aif", "audio");
    FNPath* song = path("Song.aif");
    FFileType wave(u"Wave File", u"WAVE", u"wav", u"wav");
    // Song.aif becomes Song.wav by taking the extension from the given type. The content is not
    // converted, as the unchanged text shows.
    EXPECT_TRUE(system->changeFileType(song, &wave));
    EXPECT_EQ(utf8(song->getName()), "Song.wav");
    EXPECT_EQ(read("Song.wav"), "audio");
    EXPECT_FALSE(onDisk("Song.aif"));
    // The path's own file type follows the new name, so no stale type is left behind.
    EXPECT_EQ(song->peekFileType().getDosType(), u"wav");
    EXPECT_FALSE(system->changeFileType(song, nullptr));
}

TEST_F(FNFileSystemTest, FindFilesMatchesExactlyAndSearchesHiddenFolders)
{
    makeFolders("music/.hidden/deeper");
    makeFolders("music/Other");
    write("music/a.txt", "1");
    write("music/Other/A.TXT", "2");
    write("music/.hidden/deeper/a.txt", "3");
    // A link back up must not make the search endless.
    ASSERT_EQ(symlink(at("music").c_str(), at("music/Other/loop").c_str()), 0);

    CmLinkedList found;
    found.ownership = 1;
    // Two files match and the call still returns 0, so the result is not a count. The matches are
    // read from the list.
    EXPECT_EQ(system->findFiles(u"a.txt", path("music", FPath::kFolder), &found), 0);
    std::vector<std::string> names;
    CmIterator* it = found.newIterator();
    while (!it->done())
        names.push_back(posix(static_cast<FNPath*>(it->next())));
    // The caller owns the iterator and deletes it. The paths themselves stay in the list.
    delete it;
    // Folder entries come in no fixed order, so the names are sorted before comparing. A.TXT is
    // absent because case counts.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{at("music/.hidden/deeper/a.txt"), at("music/a.txt")}));
}

// ---------------------------------------------------------------------------
// Facts about files

TEST_F(FNFileSystemTest, SizesAndDates)
{
    write("s.bin", std::string(1000, 'x'));
    EXPECT_EQ(system->getFileSize(path("s.bin")), 1000);
    // A missing file and an empty one both give 0, so the size alone does not tell whether a file
    // exists.
    EXPECT_EQ(system->getFileSize(path("missing")), 0);
    EXPECT_EQ(system->getStreamSize(nullptr), 0);

    CmTime modified;
    CmTime created;
    ASSERT_TRUE(system->getFileDates(path("s.bin"), modified, created));
    CmTime now;
    now.setNow();
    // Allows two minutes in either direction for slow runs and coarse file times. The casts to a
    // signed type keep a negative difference negative.
    EXPECT_LE(static_cast<int64>(now.getSeconds()) - static_cast<int64>(modified.getSeconds()), 120);
    EXPECT_GE(static_cast<int64>(now.getSeconds()) - static_cast<int64>(modified.getSeconds()), -120);
    EXPECT_FALSE(system->getFileDates(path("missing"), modified, created));
}

TEST_F(FNFileSystemTest, IsWritableUsesTheProcessRights)
{
    write("w.txt", "x");
    EXPECT_TRUE(system->isWritable(path("w.txt")));
    EXPECT_FALSE(system->isWritable(path("missing")));
    // Rights come from the process's own ids: a file writable by others but
    // not by its owner is not writable for the owner, and the reverse.
    write("others.txt", "x");
    // 0446 lets the owner only read while others may write. 0646 on the other file lets the owner
    // write as well.
    ASSERT_EQ(chmod(at("w.txt").c_str(), 0446), 0);
    ASSERT_EQ(chmod(at("others.txt").c_str(), 0646), 0);
    // Run as root, the check below happens under the nobody user. w.txt is given to that user, so
    // the owner's rights apply, while others.txt stays with root and is reached through the rights
    // of others. Run as a normal user, the process owns both files, and the owner's rights give
    // the same two answers.
    if (geteuid() == 0)
    {
        ASSERT_EQ(chown(at("w.txt").c_str(), NativeTesting::kNobody, NativeTesting::kNobody), 0);
        ASSERT_EQ(chown(at("others.txt").c_str(), 0, 0), 0);
    }
    const auto answers = NativeTesting::withoutPrivileges(
        [&] { return !system->isWritable(path("w.txt")) && system->isWritable(path("others.txt")); });
    ASSERT_TRUE(answers.has_value());
    EXPECT_TRUE(*answers);
}

TEST_F(FNFileSystemTest, IsHidden)
{
    write(".secret", "s");
    write("visible", "v");
    EXPECT_TRUE(system->isHidden(path(".secret")));
    EXPECT_FALSE(system->isHidden(path("visible")));
    // What cannot be found, or is not given at all, counts as hidden.
    EXPECT_TRUE(system->isHidden(path("missing")));
    EXPECT_TRUE(system->isHidden(nullptr));
    FNPath* flagged = path("visible");
    // The mark on the path object is enough, even though the name has no leading dot.
    flagged->setHidden(true);
    EXPECT_TRUE(system->isHidden(flagged));
    FPath other(u"x", u"/", FPath::kFile);
    // A path that is not native is answered with false, the opposite of the answer for a missing
    // native one.
    EXPECT_FALSE(system->isHidden(&other));
}

TEST_F(FNFileSystemTest, AbsoluteAndRoot)
{
    // The arguments are the name, then the folder text. The checks show that only a folder text
    // starting with a slash makes a path absolute. An empty one or ".." does not.
    FPath relative(u"a", u"../x/", FPath::kFile);
    EXPECT_FALSE(system->isAbsolute(&relative));
    FPath users(u"", u"/Users", FPath::kFolder);
    EXPECT_TRUE(system->isAbsolute(&users));
    FPath bare(u"a", u"", FPath::kFile);
    EXPECT_FALSE(system->isAbsolute(&bare));
    FPath dots(u"a", u"..", FPath::kFile);
    EXPECT_FALSE(system->isAbsolute(&dots));

    EXPECT_TRUE(system->isRootFolder(u"/"));
    // Only the text "/" itself is the root. A doubled slash is not reduced first.
    EXPECT_FALSE(system->isRootFolder(u"//"));
    EXPECT_FALSE(system->isRootFolder(u"/Users"));
    EXPECT_FALSE(system->isRootFolder(u""));
    EXPECT_FALSE(system->isRootFolder(nullptr));
}

TEST_F(FNFileSystemTest, FixedAnswersAndVolumeListeners)
{
    EXPECT_FALSE(system->reservedQuery());
    EXPECT_EQ(system->reservedCount(), 0);
    EXPECT_FALSE(system->reservedPathTest(path("x")));
    EXPECT_TRUE(system->reservedState());
    EXPECT_EQ(system->openUrl(path("x")), nullptr);

    CmObject listener;
    EXPECT_TRUE(system->addVolumeListener(&listener));
    // The count stays at 1, so the system holds no reference of its own. A listener must therefore
    // be removed before it is destroyed, as this one is.
    EXPECT_EQ(listener.getRefCount(), 1);
    EXPECT_TRUE(system->removeVolumeListener(&listener));
    // The second removal finds nothing to remove and says so.
    EXPECT_FALSE(system->removeVolumeListener(&listener));
}

// ---------------------------------------------------------------------------
// The interface face

TEST_F(FNFileSystemTest, InterfaceFilesAndStreams)
{
    Veltraxon::IFileSystem2* face = system;
    FNPath* file = path("i/face.txt");
    Veltraxon::IBStream* stream = nullptr;
    // Bit 32 is dropped: the stream is buffered.
    ASSERT_EQ(face->createFile(file->getInterface(), 2 | 32, &stream), Veltraxon::kResultOk);
    ASSERT_NE(stream, nullptr);
    // Leads the interface pointer back to the stream object, because the kind of handle cannot be
    // seen through the interface.
    auto* object = static_cast<FFileStream*>(CmObject::castFromUnknown(stream, "FFileStream"));
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->getFile(), nullptr);
    int32 written = 0;
    EXPECT_EQ(stream->write("abc", 3, &written), Veltraxon::kResultOk);
    EXPECT_EQ(face->closeFile(stream), Veltraxon::kResultOk);
    EXPECT_EQ(read("i/face.txt"), "abc");

    ASSERT_EQ(face->openFile(file->getInterface(), 5, &stream), Veltraxon::kResultOk);
    EXPECT_EQ(face->closeFile(stream), Veltraxon::kResultOk);
    EXPECT_EQ(face->openFile(path("missing")->getInterface(), 5, &stream), Veltraxon::kResultFalse);
    // The variable still held the closed stream from the call before. A failed open overwrites it
    // with null, so no stale pointer remains.
    EXPECT_EQ(stream, nullptr);

    // Not native paths and not streams.
    FPath plain(u"face.txt", utf16(root + "/i/").c_str(), FPath::kFile);
    // The file exists at this location. kInvalidArgument speaks about the kind of path object,
    // while kResultFalse above means that the path was usable but the file was not found.
    EXPECT_EQ(face->openFile(plain.getInterface(), 5, &stream), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->closeFile(nullptr), Veltraxon::kInvalidArgument);
}

TEST_F(FNFileSystemTest, InterfaceQueries)
{
    Veltraxon::IFileSystem2* face = system;
    write("e.txt", "x");
    bool found = false;
    // The answer comes twice, as the result code and in the bool. The bool may be left out, as the
    // null pointer a few lines below shows.
    EXPECT_EQ(face->exists(path("e.txt")->getInterface(), &found), Veltraxon::kResultOk);
    EXPECT_TRUE(found);
    EXPECT_EQ(face->exists(path("missing")->getInterface(), &found), Veltraxon::kResultFalse);
    EXPECT_FALSE(found);
    EXPECT_EQ(face->exists(path("e.txt")->getInterface(), nullptr), Veltraxon::kResultOk);
    FPath plain(u"e.txt", utf16(root + "/").c_str(), FPath::kFile);
    EXPECT_EQ(face->exists(plain.getInterface(), &found), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->exists(nullptr, &found), Veltraxon::kInvalidArgument);

    // An empty name stands for the test folder itself.
    EXPECT_EQ(face->folderExists(path("")->getInterface()), Veltraxon::kResultOk);
    EXPECT_EQ(face->folderExists(path("e.txt")->getInterface()), Veltraxon::kResultFalse);
    EXPECT_EQ(face->createFolder(path("n/m", FPath::kFolder)->getInterface()), Veltraxon::kResultOk);
    EXPECT_TRUE(std::filesystem::is_directory(at("n/m")));
    EXPECT_EQ(face->createFolder(plain.getInterface()), Veltraxon::kInvalidArgument);

    // Preset to 7 so that the 0 must have been written by the call. It is written even when the
    // path is refused.
    int32 value = 7;
    EXPECT_EQ(face->reservedPathQuery(path("e.txt")->getInterface(), &value), Veltraxon::kResultOk);
    EXPECT_EQ(value, 0);
    value = 7;
    EXPECT_EQ(face->reservedPathQuery(plain.getInterface(), &value), Veltraxon::kInvalidArgument);
    EXPECT_EQ(value, 0);
}

TEST_F(FNFileSystemTest, InterfaceChanges)
{
    Veltraxon::IFileSystem2* face = system;
    write("r.txt", "x");
    FNPath* file = path("r.txt");
    // The interface pointer belongs to the same object as file, so the new name can be read from
    // file afterwards.
    EXPECT_EQ(face->rename(file->getInterface(), u"s.txt"), Veltraxon::kResultOk);
    EXPECT_EQ(posix(file), at("s.txt"));
    EXPECT_EQ(face->rename(path("missing")->getInterface(), u"t.txt"), Veltraxon::kResultFalse);

    EXPECT_EQ(face->move(file->getInterface(), path("u.txt")->getInterface(), true), Veltraxon::kResultOk);
    EXPECT_EQ(posix(file), at("u.txt"));
    FPath plain(u"u.txt", utf16(root + "/").c_str(), FPath::kFile);
    EXPECT_EQ(face->move(plain.getInterface(), path("v.txt")->getInterface(), false),
              Veltraxon::kInvalidArgument);
    // Source and destination are both checked: either one being a plain path makes the call
    // invalid.
    EXPECT_EQ(face->move(file->getInterface(), plain.getInterface(), false), Veltraxon::kInvalidArgument);

    // A path marked as a folder goes with its content.
    makeFolders("gone/inner");
    write("gone/inner/f", "f");
    // There is no recursive flag here. The folder mark on the path selects the folder removal,
    // which takes the inner folder and its file along.
    EXPECT_EQ(face->remove(path("gone", FPath::kFolder)->getInterface()), Veltraxon::kResultOk);
    EXPECT_FALSE(onDisk("gone"));
    EXPECT_EQ(face->remove(file->getInterface()), Veltraxon::kResultOk);
    EXPECT_FALSE(onDisk("u.txt"));
    EXPECT_EQ(face->remove(file->getInterface()), Veltraxon::kResultFalse);
    EXPECT_EQ(face->remove(plain.getInterface()), Veltraxon::kInvalidArgument);
}

TEST_F(FNFileSystemTest, InterfaceFileTime)
{
    Veltraxon::IFileSystem2* face = system;
    write("t.txt", "x");
    CmTime time;
    // The selector accepts 0 and 1. Values on either side of that range are refused, as is a
    // missing time object.
    EXPECT_EQ(face->getFileTime(path("t.txt")->getInterface(), 2, &time), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->getFileTime(path("t.txt")->getInterface(), -1, &time), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->getFileTime(path("t.txt")->getInterface(), 1, nullptr), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->getFileTime(path("missing")->getInterface(), 1, &time), Veltraxon::kResultFalse);
    ASSERT_EQ(face->getFileTime(path("t.txt")->getInterface(), 1, &time), Veltraxon::kResultOk);
    CmTime now;
    now.setNow();
    EXPECT_LE(std::llabs(static_cast<int64>(now.getSeconds()) - static_cast<int64>(time.getSeconds())), 120);
    EXPECT_EQ(face->getFileTime(path("t.txt")->getInterface(), 0, &time), Veltraxon::kResultOk);
}

TEST_F(FNFileSystemTest, InterfaceDialogsAnswerNotChosen)
{
    Veltraxon::IFileSystem2* face = system;
    // Any non-null address will do as a marker, and it is not dereferenced here. The null found
    // after each call shows that the output is cleared even when nothing was chosen.
    Veltraxon::IPath2* chosen = reinterpret_cast<Veltraxon::IPath2*>(&recorder);
    EXPECT_EQ(face->askForFile(false, u"Open", nullptr, &chosen), Veltraxon::kResultFalse);
    EXPECT_EQ(chosen, nullptr);
    chosen = reinterpret_cast<Veltraxon::IPath2*>(&recorder);
    EXPECT_EQ(face->askForFolder(true, u"Folder", nullptr, &chosen), Veltraxon::kResultFalse);
    EXPECT_EQ(chosen, nullptr);
}

} // namespace
