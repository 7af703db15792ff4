/*
 * Checks how the native file system treats URLs. A "file" URL is turned back into a disk path and
 * used directly, while a URL of another protocol is refused or passed to the handler registered
 * for its protocol. LendingHandler plays such a handler, and the tests read its state back through
 * the URL's getHandler(). The fixture builds URLs from names below the temporary folder and keeps
 * them until the test ends. Ownership differs by route: a stream from openFile() on a "file" URL
 * ends with closeFile(), a stream lent by a handler with that handler's close().
 */
#include "base/files/fnfilesystem.h"

#include "base/files/furl.h"
#include "base/files/furlhandler.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "files/fnfilesystemtesting.h"

using namespace NativeTesting;
using Veltraxon::String;

namespace
{

// Hands out one memory stream; records opens and closes.
class LendingHandler : public FUrlHandler
{
public:
    explicit LendingHandler(FUrl* url) : FUrlHandler(url) {}

    // A stream already held is kept, so opening twice lends the same object at its current
    // position.
    bool open() override
    {
        // Counted before the refusal is looked at, so refused calls count as well.
        ++opens;
        if (refuse) return false;
        if (!stream)
        {
            auto* memory = new FMemoryStream;
            memory->writeRaw("lent", 4);
            // Writing left the position at 4; without the rewind a reader would start at the end
            // and get nothing.
            memory->seek(0, 0);
            stream = memory;
        }
        return true;
    }
    bool close() override
    {
        if (!stream) return false;
        stream->release();
        // Cleared so that a second close() answers false and a later open() makes a new stream.
        stream = nullptr;
        return true;
    }

    static FUrlHandler* create(FUrl* url) { return new LendingHandler(url); }

    int opens = 0;
    bool refuse = false;
};

void registerLendingProtocol()
{
    // SetUp() comes here for each test; the local static lets the registration run once per
    // process.
    static const bool done = FUrlHandler::registerProtocol("qtest-lend", 0, &LendingHandler::create);
    (void)done;
}

// Reads from the current position to the end. A negative count ends the loop just like 0, so a
// read error looks like a short text.
std::string readAll(FStream* stream)
{
    std::string bytes;
    char block[64];
    for (;;)
    {
        const int64 count = stream->readRaw(block, sizeof(block));
        if (count <= 0) break;
        bytes.append(block, static_cast<size_t>(count));
    }
    return bytes;
}

class NativeFileSystemUrlTest : public NativeFileSystemTest
{
protected:
    void SetUp() override
    {
        NativeFileSystemTest::SetUp();
        registerLendingProtocol();
    }

    // A "file" URL of a file below the temporary folder, escaped, released by
    // the fixture.
    FUrl* fileUrl(const std::string& name, const char16* protocol = u"file")
    {
        String escaped(utf16(at(name)).c_str());
        // The path is escaped before the protocol is put in front, so "://" does not go through
        // escape().
        FUrl::escape(escaped);
        escaped.toWideString();
        const std::u16string text = std::u16string(protocol) + u"://" + escaped.text16();
        urls.push_back(new FUrl(text.c_str()));
        return urls.back();
    }

    void TearDown() override
    {
        for (FUrl* url : urls)
            url->release();
        NativeFileSystemTest::TearDown();
    }

    std::vector<FUrl*> urls;
};

} // namespace

TEST_F(NativeFileSystemUrlTest, FileUrlsNameDiskPathsWithTheirEscapesDecoded)
{
    write("a b.txt", "spaced");
    FUrl* url = fileUrl("a b.txt");
    // Makes sure the URL really carries an escape; otherwise the checks below would pass without
    // any decoding.
    EXPECT_NE(url->getFile().findNext(0, Veltraxon::ConstString(u"%20")), -1);

    EXPECT_TRUE(system->exists(url));
    EXPECT_EQ(system->getFileSize(url), 6);
    FStream* stream = system->openFile(url, FFileSystem::kReadMode, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->isA("FFileStream"));
    FNPath* opened = static_cast<FFileStream*>(stream)->getPath();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(opened->isTypeOf("FNPath"));
    EXPECT_EQ(posix(opened), at("a b.txt"));
    EXPECT_TRUE(opened->isFile());
    EXPECT_EQ(readAll(stream), "spaced");
    // The size is still 6 after reading to the end, so it does not depend on the position.
    EXPECT_EQ(system->getStreamSize(stream), 6);
    EXPECT_TRUE(system->closeFile(stream));
}

TEST_F(NativeFileSystemUrlTest, FileUrlsCreateAndRemoveFiles)
{
    // "new folder" does not exist yet; createFile() has to make it along with the file.
    FUrl* url = fileUrl("new folder/c d.txt");
    FStream* stream = system->createFile(url, FFileSystem::kWriteMode, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->writeRaw("xyz", 3), 3);
    EXPECT_TRUE(system->closeFile(stream));
    EXPECT_EQ(read("new folder/c d.txt"), "xyz");
    EXPECT_TRUE(system->removeFile(url));
    EXPECT_FALSE(onDisk("new folder/c d.txt"));
}

TEST_F(NativeFileSystemUrlTest, OtherLocationsAreNotOnDisk)
{
    // The file exists, so each refusal below comes from the protocol alone.
    write("a.txt", "x");
    // The scheme is compared exactly; other protocols name no disk path.
    for (const char16* protocol : {u"FILE", u"http", u"nothere"})
    {
        FUrl* url = fileUrl("a.txt", protocol);
        EXPECT_EQ(system->getFileSize(url), 0);
        EXPECT_FALSE(system->exists(url));
        EXPECT_EQ(system->openFile(url, FFileSystem::kReadMode, nullptr), nullptr);
        EXPECT_EQ(system->createFile(url, FFileSystem::kWriteMode, nullptr), nullptr);
    }
    // A plain FPath is refused too, although it names the same existing file.
    FPath plain(utf16(at("a.txt")).c_str(), FPath::kFile);
    EXPECT_FALSE(system->exists(&plain));
}

TEST_F(NativeFileSystemUrlTest, OpenFileHandsOtherUrlsToTheirHandlerWhenReading)
{
    FUrl* url = fileUrl("x", u"qtest-lend");
    // Without bit 1 the URL is not handed on.
    EXPECT_EQ(system->openFile(url, FNFileSystem::kModeUpdate, nullptr), nullptr);
    EXPECT_EQ(url->getHandler(), nullptr);

    FStream* stream = system->openFile(url, FNFileSystem::kModeRead, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(url->getHandler(), nullptr);
    EXPECT_EQ(stream, url->getHandler()->getStream());
    EXPECT_EQ(readAll(stream), "lent");
    // The stream stays the handler's.
    EXPECT_EQ(stream->getRefCount(), 1);

    // openUrl() calls the handler's open() again, which makes the count 2 and returns the stream
    // already held.
    EXPECT_EQ(system->openUrl(url), stream);
    EXPECT_EQ(static_cast<LendingHandler*>(url->getHandler())->opens, 2);
    static_cast<LendingHandler*>(url->getHandler())->refuse = true;
    // close() does not look at refuse, so it still succeeds and drops the stream.
    EXPECT_TRUE(url->getHandler()->close());
    EXPECT_EQ(system->openUrl(url), nullptr);
}

TEST_F(NativeFileSystemUrlTest, OpenUrlNeedsAUrlWithAHandler)
{
    EXPECT_EQ(system->openUrl(nullptr), nullptr);
    FNPath* native = path("a.txt");
    write("a.txt", "x");
    // The file exists by now, but a native path is no URL and has no handler.
    EXPECT_EQ(system->openUrl(native), nullptr);
    EXPECT_EQ(system->openUrl(fileUrl("a.txt", u"nothere")), nullptr);
    // A "file" URL opens through the file handler, which keeps the stream.
    FUrl* url = fileUrl("a.txt");
    FStream* stream = system->openUrl(url);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readAll(stream), "x");
    EXPECT_TRUE(url->getHandler()->close());
    // Here the protocol has a handler, but there is no file for it to open.
    EXPECT_EQ(system->openUrl(fileUrl("missing.txt")), nullptr);
}
