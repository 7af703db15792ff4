/*
 * Checks FFileArchiveSubStream, a window onto part of an archive file, against a real file with
 * known content. Each entry stream gets its own file stream from open() and takes over that
 * reference, so releasing the entry also closes the file. An external counter of open entry
 * streams is shared through setArchive(): the test raises it for streams it creates, while the
 * stream lowers it on destruction and a clone raises it itself.
 */
#include "storage/streams/ffilearchivesubstream.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/ffilestream.h"
#include "base/strings/vstring.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// An archive file in a fresh temporary folder, opened through the native file
// system as the file archive opens it for each entry stream.
class FileArchiveSubStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
        // open() goes through instance(), so one has to exist. Only a file system created here is
        // remembered and released in TearDown; one found in place is left alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        for (int i = 0; i < 1000; ++i)
            content.push_back(static_cast<char>('A' + i % 26));
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before a test opens it.
        std::ofstream(folder + "/archive.bin", std::ios::binary) << content;
        Veltraxon::String text((folder + "/archive.bin").c_str());
        text.toWideString(65001);
        path = new FNPath(text.text16(), FPath::kFile);
    }

    void TearDown() override
    {
        if (path) path->release();
        if (ownSystem) ownSystem->release();
    }

    // Each call opens the file anew and hands the caller one reference; null means the open failed
    // or gave another kind of stream.
    FFileStream* open()
    {
        FStream* stream = FNFileSystem::instance()->openFile(path, 5, nullptr);
        return stream && stream->isA("FFileStream") ? static_cast<FFileStream*>(stream) : nullptr;
    }

    QuivraTesting::TempFolder temp{"subst"};
    std::string folder;
    std::string content;
    FNPath* path = nullptr;
    FNFileSystem* ownSystem = nullptr;
};

TEST_F(FileArchiveSubStreamTest, DestroyingClosesTheFileAndLowersTheCount)
{
    std::atomic<int32> openEntryStreams = 0;
    FFileStream* file = open();
    ASSERT_NE(file, nullptr);
    file->retain(); // to look at it afterwards
    auto* entry = new FFileArchiveSubStream(file, 100, 50, true);
    entry->setArchive(nullptr, &openEntryStreams);
    ++openEntryStreams; // the archive's part
    EXPECT_STREQ(entry->className(), "FFileArchiveSubStream");
    EXPECT_TRUE(entry->isA("FStreamProxy"));
    EXPECT_TRUE(entry->isA("FStream"));
    EXPECT_EQ(FClassRegistry::instance()->find("FFileArchiveSubStream"), nullptr);

    char buffer[80];
    // The window is 50 bytes long, so a request for 80 is cut to 50. The seek to 10 beyond its end
    // likewise stops at 50.
    EXPECT_EQ(entry->readRaw(buffer, 80), 50);
    EXPECT_EQ(std::string(buffer, 50), content.substr(100, 50));
    EXPECT_EQ(entry->seek(10, 2), 50);

    entry->release();
    EXPECT_EQ(openEntryStreams.load(), 0);
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(file->getRefCount(), 1);
    file->release();
}

TEST_F(FileArchiveSubStreamTest, EntriesOnTheirOwnHandlesReadIndependently)
{
    std::atomic<int32> openEntryStreams = 0;
    auto* first = new FFileArchiveSubStream(open(), 0, 500, true);
    // A length of 0 means up to the end of the file, here the 500 bytes from offset 500.
    auto* second = new FFileArchiveSubStream(open(), 500, 0, true);
    first->setArchive(nullptr, &openEntryStreams);
    second->setArchive(nullptr, &openEntryStreams);
    openEntryStreams += 2;
    std::string a, b;
    char buffer[100];
    for (int i = 0; i < 5; ++i)
    {
        a.append(buffer, static_cast<size_t>(first->readRaw(buffer, 100)));
        b.append(buffer, static_cast<size_t>(second->readRaw(buffer, 100)));
    }
    EXPECT_EQ(a, content.substr(0, 500));
    EXPECT_EQ(b, content.substr(500));
    first->release();
    EXPECT_EQ(openEntryStreams.load(), 1);
    second->release();
    EXPECT_EQ(openEntryStreams.load(), 0);
}

TEST_F(FileArchiveSubStreamTest, ACopyHasItsOwnHandleAndIsCounted)
{
    std::atomic<int32> openEntryStreams = 1;
    FFileStream* file = open();
    ASSERT_NE(file, nullptr);
    auto* entry = new FFileArchiveSubStream(file, 200, 100, true);
    entry->setArchive(nullptr, &openEntryStreams);
    entry->seek(10, 0);
    // The clone keeps position 10 within the window, so its next read starts at 200 + 10 = 210 in
    // the file.
    auto* copy = static_cast<FFileArchiveSubStream*>(entry->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(openEntryStreams.load(), 2);
    EXPECT_NE(copy->getStream(), file);
    EXPECT_EQ(copy->tell(), 10);
    entry->release();
    EXPECT_EQ(openEntryStreams.load(), 1);
    // The copy still reads after the original closed its handle.
    char buffer[5];
    EXPECT_EQ(copy->readRaw(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), content.substr(210, 5));
    copy->release();
    EXPECT_EQ(openEntryStreams.load(), 0);
}

} // namespace
