/*
 * Runs a file stream against real files and checks what it returns, where its position ends up and
 * which bytes reach the file. The fixture supplies a scratch folder and opens streams in two ways,
 * over a buffered C stream and over a bare descriptor, and several tests put both through the same
 * steps. Tests close or release a stream before they read its file back by name, because buffered
 * bytes may not have been written until then. Other tests cover the state a stream keeps between
 * calls: progress, cancellation, its first error, a failed write and its path reference.
 */
#include "base/streams/ffilestream.h"
#include "frame/tests/base/progress/progresstesting.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/vstring.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each test works in a fresh folder under TMPDIR that is removed afterwards.
class FileStreamTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running. With an empty folder,
    // pathOf("data") would give "/data", at the root of the file system.
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
    }

    std::string pathOf(const char* name) const { return folder + "/" + name; }

    void writeFile(const char* name, const std::string& content) const
    {
        // The file is closed when out leaves scope, so a stream opened on the same name afterwards
        // sees the whole content.
        std::ofstream out(pathOf(name), std::ios::binary);
        out << content;
    }

    std::string readFile(const char* name) const
    {
        // A file that cannot be opened also yields an empty string, so only a comparison with
        // non-empty text proves that the file is there.
        std::ifstream in(pathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A stream on a C stream opened as the native file system opens it.
    FFileStream* openBuffered(const char* name, const char* access, int32 mode = 5) const
    {
        std::FILE* file = std::fopen(pathOf(name).c_str(), access);
        if (!file) return nullptr;
        // setvbuf must come before any other operation on the C stream. The large buffer lets the
        // small writes of these tests stay in memory until something flushes them.
        std::setvbuf(file, nullptr, _IOFBF, 16384);
        // The caller receives the stream with one reference and ends it with releaseRef, which
        // also closes the handle passed in.
        auto* stream = new FFileStream(mode);
        stream->setFile(file);
        return stream;
    }

    // Works without a C library buffer, so a write goes straight to the system and can fail at
    // once. The 0644 permissions matter only when flags contain O_CREAT.
    FFileStream* openDescriptor(const char* name, int flags, int32 mode = 33) const
    {
        int handle = ::open(pathOf(name).c_str(), flags, 0644);
        // Descriptor 0 is valid, so only a negative value means failure.
        if (handle < 0) return nullptr;
        auto* stream = new FFileStream(mode);
        stream->setDescriptor(handle);
        return stream;
    }

    QuivraTesting::TempFolder temp{"ffilestream"};
    std::string folder;
};

// Reads up to count bytes from the current position and trims the text to what arrived: asking for
// 10 bytes at offset 4 of "abcdef" gives "ef". A result of 0 or -1 becomes an empty string, so
// tests that must tell them apart call readRaw themselves.
std::string readAll(FFileStream& stream, int64 count)
{
    std::string text(static_cast<size_t>(count), '\0');
    int64 got = stream.readRaw(text.data(), count);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// /dev/full is a device on which writes fail with ENOSPC. Systems without it skip the test that
// depends on it.
bool haveDevFull()
{
    return ::access("/dev/full", W_OK) == 0;
}

} // namespace

// Without a handle, transfers return 0 while seek and tell return -1. isAtEnd is true, so a loop
// that reads to the end stops, and close succeeds because nothing can be lost.
TEST(FileStreamBasicsTest, AStreamWithoutAFile)
{
    FFileStream stream(5);
    char buffer[4];
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.getMode(), 5);
    EXPECT_EQ(stream.getPath(), nullptr);
    EXPECT_EQ(stream.getFile(), nullptr);
    EXPECT_EQ(stream.getDescriptor(), -1);
    EXPECT_EQ(stream.readRaw(buffer, 4), 0);
    EXPECT_EQ(stream.writeRaw("ab", 2), 0);
    EXPECT_EQ(stream.seek(0, 0), -1);
    EXPECT_EQ(stream.tell(), -1);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_TRUE(stream.isAtEnd());
    EXPECT_FALSE(stream.truncate(0));
    EXPECT_EQ(stream.getError(true), 0);
    EXPECT_EQ(stream.getError(false), 0);
    EXPECT_TRUE(stream.close());
}

TEST(FileStreamBasicsTest, IsAFileStreamByClass)
{
    FFileStream stream;
    EXPECT_STREQ(stream.className(), "FFileStream");
    EXPECT_TRUE(stream.isA("FStream"));
    EXPECT_TRUE(stream.isA("CmObject"));
}

TEST(FileStreamBasicsTest, HoldsOneReferenceToItsPath)
{
    auto* path = new FNPath;
    {
        // The inner scope destroys the stream before the last count is checked, which shows that
        // its reference is given back. Setting the same path twice must not add a second one.
        FFileStream stream;
        stream.setPath(path);
        EXPECT_EQ(stream.getPath(), path);
        EXPECT_EQ(path->getRefCount(), 2);
        stream.setPath(path);
        EXPECT_EQ(path->getRefCount(), 2);
    }
    EXPECT_EQ(path->getRefCount(), 1);
    path->releaseRef();
}

// The C library demands a flush or a seek when an update stream turns from writing to reading, and
// a seek when it turns back before the end of the file. The stream has to do this itself: "AB"
// replaces "34", the read returns "56" and "C" replaces "7", leaving the position at 8.
TEST_F(FileStreamTest, ReadingAfterWritingOnOneCStreamNeedsNoSeek)
{
    writeFile("data", "0123456789");
    FFileStream* stream = openBuffered("data", "rb+", 7);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isOpen());
    EXPECT_EQ(readAll(*stream, 3), "012");
    EXPECT_EQ(stream->writeRaw("AB", 2), 2);
    EXPECT_EQ(readAll(*stream, 2), "56"); // what follows the written bytes
    EXPECT_EQ(stream->writeRaw("C", 1), 1);
    EXPECT_EQ(stream->tell(), 8);
    EXPECT_TRUE(stream->close());
    EXPECT_FALSE(stream->isOpen());
    stream->releaseRef();
    EXPECT_EQ(readFile("data"), "012AB56C89");
}

TEST_F(FileStreamTest, GetSizeLeavesThePosition)
{
    writeFile("data", std::string(5000, 'x'));
    FFileStream* buffered = openBuffered("data", "rb+");
    FFileStream* direct = openDescriptor("data", O_RDWR);
    ASSERT_NE(buffered, nullptr);
    ASSERT_NE(direct, nullptr);
    for (FFileStream* stream : {buffered, direct})
    {
        EXPECT_EQ(stream->seek(1234, 0), 1234);
        EXPECT_EQ(stream->getSize(), 5000);
        EXPECT_EQ(stream->tell(), 1234);
        // Mode 2 counts from the end and mode 1 from the current position: 5000 - 10 = 4990, then
        // 4990 - 90 = 4900.
        EXPECT_EQ(stream->seek(-10, 2), 4990);
        EXPECT_EQ(stream->seek(-90, 1), 4900);
        stream->rewind();
        EXPECT_EQ(stream->tell(), 0);
    }
    // Buffered bytes count as part of the length.
    buffered->seek(0, 2);
    // These two bytes fit the buffer and need not be in the file yet, so a size taken from the
    // file system alone could still say 5000.
    buffered->writeRaw("yy", 2);
    EXPECT_EQ(buffered->getSize(), 5002);
    buffered->releaseRef();
    direct->releaseRef();
}

// feof turns true only after a read has run into the end, so it cannot answer for an empty file
// that was just opened, nor for a file whose last byte was read exactly.
TEST_F(FileStreamTest, AnEmptyFileIsAtItsEndRightAfterOpening)
{
    writeFile("empty", "");
    writeFile("full", "ab");
    FFileStream* streams[] = {openBuffered("empty", "rb"), openDescriptor("empty", O_RDONLY),
                              openBuffered("full", "rb"), openDescriptor("full", O_RDONLY)};
    for (FFileStream* stream : streams)
        ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(streams[0]->isAtEnd());
    EXPECT_TRUE(streams[1]->isAtEnd());
    for (FFileStream* stream : {streams[2], streams[3]})
    {
        EXPECT_FALSE(stream->isAtEnd());
        EXPECT_EQ(readAll(*stream, 2), "ab");
        EXPECT_TRUE(stream->isAtEnd());
        char byte;
        EXPECT_EQ(stream->readRaw(&byte, 1), 0);
        EXPECT_TRUE(stream->isAtEnd());
    }
    for (FFileStream* stream : streams)
        stream->releaseRef();
}

TEST_F(FileStreamTest, TruncateCutsTheFileWithItsBufferedBytes)
{
    FFileStream* stream = openBuffered("data", "wb+", 2);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->writeRaw("0123456789", 10), 10);
    // The ten bytes may still sit in the buffer here. They must be flushed before the cut, or the
    // close would write them afterwards and make the file longer again.
    EXPECT_TRUE(stream->truncate(4));
    EXPECT_EQ(stream->getSize(), 4);
    EXPECT_FALSE(stream->truncate(-1));
    EXPECT_TRUE(stream->close());
    stream->releaseRef();
    EXPECT_EQ(readFile("data"), "0123");

    writeFile("direct", "abcdef");
    FFileStream* direct = openDescriptor("direct", O_RDWR);
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(direct->truncate(2));
    direct->releaseRef();
    EXPECT_EQ(readFile("direct"), "ab");
}

TEST_F(FileStreamTest, WritesThroughADescriptorReachTheFile)
{
    FFileStream* stream = openDescriptor("data", O_CREAT | O_TRUNC | O_WRONLY, 34);
    ASSERT_NE(stream, nullptr);
    std::string big(100000, 'z');
    // A single system write may take fewer bytes than offered, yet the caller must see the full
    // 100000 as one result.
    EXPECT_EQ(stream->writeRaw(big.data(), static_cast<int64>(big.size())), 100000);
    EXPECT_EQ(stream->tell(), 100000);
    EXPECT_TRUE(stream->close());
    EXPECT_EQ(stream->getDescriptor(), -1);
    stream->releaseRef();
    EXPECT_EQ(readFile("data"), big);
}

TEST_F(FileStreamTest, ACancelledHookStopsReadsAndWrites)
{
    writeFile("data", "0123456789");
    FFileStream* stream = openBuffered("data", "rb+", 7);
    ASSERT_NE(stream, nullptr);
    ProgressTesting::DisplayedProgressHook hook;
    bool cancelled = false;
    // The hook keeps the address of the local flag, so changing the variable later cancels the
    // stream without another call.
    hook.setCancelFlag(&cancelled);
    stream->setProgress(&hook);

    EXPECT_EQ(readAll(*stream, 4), "0123");
    EXPECT_EQ(hook.getProgress(), 4);
    EXPECT_EQ(stream->writeRaw("ab", 2), 2);
    EXPECT_EQ(hook.getProgress(), 6);
    stream->seek(1, 0);
    EXPECT_EQ(hook.getProgress(), 1);
    stream->seek(2, 1);
    EXPECT_EQ(hook.getProgress(), 3);
    // A seek from the end moves the stream to 9 but leaves the reported progress at 3, unlike
    // modes 0 and 1, which report the new position.
    stream->seek(-1, 2);
    EXPECT_EQ(hook.getProgress(), 3);
    stream->rewind();
    EXPECT_EQ(hook.getProgress(), 0);

    cancelled = true;
    char buffer[4];
    // Cancelled transfers return -1, not 0, and leave both the position and the file untouched;
    // "XY" is absent from the final content.
    EXPECT_EQ(stream->readRaw(buffer, 4), -1);
    EXPECT_EQ(stream->writeRaw("XY", 2), -1);
    EXPECT_EQ(stream->tell(), 0);
    int32 count = 55;
    // The interface call turns the -1 into result 1 and does not write the count, so 55 survives.
    EXPECT_EQ(stream->read(buffer, 4, &count), 1);
    EXPECT_EQ(count, 55);

    stream->setProgress(nullptr);
    EXPECT_EQ(readAll(*stream, 2), "01");
    EXPECT_TRUE(stream->close());
    stream->releaseRef();
    EXPECT_EQ(readFile("data"), "0123ab6789");
}

TEST_F(FileStreamTest, AWriteThatNeverReachesTheDiskIsReportedByClose)
{
    if (!haveDevFull()) GTEST_SKIP() << "no /dev/full";
    // Buffered: the write fits the buffer, the flush at close fails.
    std::FILE* file = std::fopen("/dev/full", "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IOFBF, 16384);
    FFileStream buffered(2);
    buffered.setFile(file);
    // The write reports success because it only fills the buffer. A caller that ignores the result
    // of close would miss the loss, and the error stays readable after the handle is gone.
    EXPECT_EQ(buffered.writeRaw("abc", 3), 3);
    EXPECT_FALSE(buffered.close());
    EXPECT_FALSE(buffered.isOpen());
    EXPECT_TRUE(buffered.hasWriteFailed());
    EXPECT_EQ(buffered.getError(true), ENOSPC);
    EXPECT_EQ(buffered.getError(false), FNFileSystem::errorCode(ENOSPC));

    // An explicit flush keeps its failure for the close.
    std::FILE* second = std::fopen("/dev/full", "wb");
    ASSERT_NE(second, nullptr);
    FFileStream flushed(2);
    flushed.setFile(second);
    flushed.writeRaw("abc", 3);
    // The close may find nothing left to flush, so it has to remember this failure to return
    // false.
    flushed.flush();
    EXPECT_EQ(flushed.getError(true), ENOSPC);
    EXPECT_FALSE(flushed.close());

    // Unbuffered: the write itself fails.
    int handle = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(handle, 0);
    FFileStream direct(34);
    direct.setDescriptor(handle);
    EXPECT_EQ(direct.writeRaw("abc", 3), -1);
    EXPECT_EQ(direct.getError(true), ENOSPC);
    // The descriptor is released even though close returns false for the earlier write.
    EXPECT_FALSE(direct.close());
    EXPECT_EQ(direct.getDescriptor(), -1);
}

// Read errors and write errors are kept apart: the failed read sets the error code, but close
// returns false only for data that was not written. As readRaw returns 0 here, the code is the
// only sign of the failure.
TEST_F(FileStreamTest, AFailedReadIsKeptButDoesNotFailTheClose)
{
    FFileStream* stream = openBuffered("data", "wb", 2);
    ASSERT_NE(stream, nullptr);
    char buffer[4];
    EXPECT_EQ(stream->readRaw(buffer, 4), 0); // the file is open for writing only
    EXPECT_EQ(stream->getError(true), EBADF);
    stream->setError(EIO); // the first error stays
    EXPECT_EQ(stream->getError(true), EBADF);
    EXPECT_EQ(stream->writeRaw("ok", 2), 2);
    EXPECT_FALSE(stream->hasWriteFailed());
    EXPECT_TRUE(stream->close());
    stream->releaseRef();
    EXPECT_EQ(readFile("data"), "ok");
}

TEST_F(FileStreamTest, TheErrorTextComesFromTheFileSystem)
{
    FFileStream stream;
    stream.setError(EROFS);
    Veltraxon::String text;
    stream.getErrorText(text);
    Veltraxon::String expected;
    FNFileSystem::errorText(EROFS, expected);
    EXPECT_EQ(std::u16string(text.text16()), std::u16string(expected.text16()));
    // Two empty texts would also compare equal, so this check gives the comparison above its
    // weight.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(stream.getError(false), -2000);
}

TEST_F(FileStreamTest, ACloneWorksOnItsOwnHandle)
{
    writeFile("data", "abcdef");
    FFileStream* stream = openBuffered("data", "rb");
    ASSERT_NE(stream, nullptr);
    auto* path = new FNPath;
    stream->setPath(path);
    EXPECT_EQ(readAll(*stream, 2), "ab");

    auto* clone = static_cast<FFileStream*>(stream->clone());
    ASSERT_TRUE(clone->isOpen());
    EXPECT_NE(clone->getFile(), stream->getFile());
    EXPECT_EQ(clone->getPath(), path);
    // The test, the stream and the clone hold one reference each. Releasing both streams brings
    // the count back to 1.
    EXPECT_EQ(path->getRefCount(), 3);
    stream->releaseRef(); // closes only its own handle
    clone->seek(4, 0);
    EXPECT_EQ(readAll(*clone, 10), "ef");
    clone->releaseRef();
    EXPECT_EQ(path->getRefCount(), 1);
    path->releaseRef();
}

TEST_F(FileStreamTest, TheStreamContractWorksOnFiles)
{
    FFileStream* stream = openBuffered("lines", "wb+", 2);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->writeText(Veltraxon::String("first")));
    EXPECT_TRUE(stream->writeInt32(0x01020304));
    stream->rewind();
    char16 text[16];
    EXPECT_EQ(stream->readText(text, 16), 5);
    int32 value = 0;
    EXPECT_TRUE(stream->readInt32(value));
    EXPECT_EQ(value, 0x01020304);
    int64 position = 0;
    EXPECT_EQ(stream->tell(&position), 0);
    // The 10 bytes are six for the text, its five letters and one more, and four for the integer.
    EXPECT_EQ(position, 10);
    stream->releaseRef();
}
