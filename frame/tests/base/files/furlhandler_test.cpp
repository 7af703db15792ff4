/*
 * Checks how a URL finds its protocol handler in a registry, borrows a stream from it and lets it
 * go, first with in-memory handlers and then with real files in a temporary folder. The fixture's
 * SetUp adds test protocols to a program-wide registry, where they stay for later tests. A test
 * then calls findHandler or openStream on an FUrl, which asks the protocol's records in order
 * until a creator returns a handler, and inspects that handler. Counters kept outside the handlers
 * show which creators ran, so tests reset them or compare them with an earlier value.
 */
#include "base/files/furlhandler.h"

#include "base/files/fnfilesystem.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "files/fnfilesystemtesting.h"

#include <cstring>

using namespace NativeTesting;
using Veltraxon::String;

namespace
{

// A handler over a memory stream that records what it was asked.
class MemoryHandler : public FUrlHandler
{
public:
    MemoryHandler(FUrl* url, int tag) : FUrlHandler(url), tag(tag) {}
    ~MemoryHandler() override { ++destroyed; }

    // The new stream's first reference belongs to the handler and goes back in close(). Opening
    // while a stream is held succeeds and keeps that stream. failOpen is looked at first, so it
    // makes the call fail even then.
    bool open() override
    {
        ++opens;
        if (failOpen) return false;
        if (!stream && !openWithoutStream)
        {
            auto* memory = new FMemoryStream;
            memory->writeRaw("memory", 6);
            // Writing leaves the position at 6, behind the data; without the step back to 0 a
            // reader would get no bytes.
            memory->seek(0, 0);
            stream = memory;
            size = 6;
        }
        return true;
    }
    bool close() override
    {
        ++closes;
        if (!stream) return false;
        stream->release();
        stream = nullptr;
        return true;
    }
    int64 getSize() override { return size; }

    int tag;
    int opens = 0;
    int closes = 0;
    bool failOpen = false;
    bool openWithoutStream = false;
    // Shared by all instances and not reset, so a test has to compare it with a value taken
    // beforehand.
    static inline int destroyed = 0;
};

int lastCreated = 0;

// A creator receives nothing but the URL, so the tag is fixed at compile time and each instance
// counts as a separate creator.
template <int Tag>
FUrlHandler* makeMemoryHandler(FUrl* url)
{
    lastCreated = Tag;
    return new MemoryHandler(url, Tag);
}

int declined = 0;
// Returning null passes the request on to the next record of the same protocol.
FUrlHandler* decline(FUrl*)
{
    ++declined;
    return nullptr;
}

int secondFileCreates = 0;
FUrlHandler* secondFileRecord(FUrl* url)
{
    ++secondFileCreates;
    return new MemoryHandler(url, 99);
}

// Registers the test protocols once for the whole program.
void registerTestProtocols()
{
    // The static local is initialised on the first call, while SetUp calls this before each test;
    // without it every test would append four more records.
    static const bool done = []
    {
        // The order decides the results: the default port 11 comes from this first record although
        // its creator declines, and the handler comes from the second one, with tag 2.
        FUrlHandler::registerProtocol("qtest-first", 11, &decline);
        FUrlHandler::registerProtocol("qtest-first", 12, &makeMemoryHandler<2>);
        FUrlHandler::registerProtocol("qtest-first", 13, &makeMemoryHandler<3>);
        FUrlHandler::registerProtocol("file", 7, &secondFileRecord);
        return true;
    }();
    (void)done;
}

std::string readAll(Veltraxon::IBStream* stream)
{
    std::string bytes;
    char block[64];
    int32 count = 0;
    // Stops at a failed read or at a count of zero. The count is appended, not the block size:
    // "memory" fills 6 of the 64 bytes.
    while (stream->read(block, sizeof(block), &count) == Veltraxon::kResultOk && count > 0)
        bytes.append(block, static_cast<size_t>(count));
    return bytes;
}

class UrlHandlerTest : public NativeFileSystemTest
{
protected:
    void SetUp() override
    {
        NativeFileSystemTest::SetUp();
        registerTestProtocols();
    }

    // The "file" URL of a file below the temporary folder, escaped.
    std::u16string fileUrl(const std::string& name) const
    {
        String escaped(utf16(at(name)).c_str());
        FUrl::escape(escaped);
        escaped.toWideString();
        return u"file://" + std::u16string(escaped.text16());
    }
};

} // namespace

TEST_F(UrlHandlerTest, RegistryKeepsFileFirstAndRecordsInOrder)
{
    const int32 count = FUrlHandler::countProtocols();
    // The "file" record at index 0 and the four from registerTestProtocols make five; it is a
    // lower bound because the registry may hold more.
    ASSERT_GE(count, 5);
    UrlMetaHandler* first = FUrlHandler::getProtocol(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->getProtocolName() == u"file");
    EXPECT_EQ(first->getDefaultPort(), 0);
    EXPECT_EQ(FUrlHandler::findProtocol(String(u"file")), first);
    // Valid indexes run from 0 to count - 1, and both neighbours of that range give null.
    EXPECT_EQ(FUrlHandler::getProtocol(-1), nullptr);
    EXPECT_EQ(FUrlHandler::getProtocol(count), nullptr);
    EXPECT_EQ(FUrlHandler::findProtocol(String(u"File")), nullptr);
    EXPECT_TRUE(FUrlHandler::registerProtocol("qtest-appended", 1, &decline));
    EXPECT_EQ(FUrlHandler::countProtocols(), count + 1);
    // The index that gave null above now holds the new record, so registration appends at the end.
    EXPECT_TRUE(FUrlHandler::getProtocol(count)->getProtocolName() == u"qtest-appended");

    // Default ports come from the first record of the protocol.
    EXPECT_EQ(FUrl(u"file:///x").getPort(), 0);
    EXPECT_EQ(FUrl(u"qtest-first://h/x").getPort(), 11);
    // No record has this protocol, so there is no default to take: the call reports false and the
    // explicit port 5 stays.
    FUrl keep(u"nothere://h:5/x");
    EXPECT_FALSE(keep.setDefaultPort());
    EXPECT_EQ(keep.getPort(), 5);
}

TEST_F(UrlHandlerTest, SecondFileRecordDoesNotReplaceTheFirst)
{
    secondFileCreates = 0;
    FUrl url(fileUrl("x.txt").c_str());
    ASSERT_TRUE(url.findHandler());
    // The later "file" record has port 7 and its own creator; neither takes effect, because the
    // first record answers.
    EXPECT_TRUE(url.getHandler()->isA("FUrlFileHandler"));
    EXPECT_EQ(secondFileCreates, 0);
    EXPECT_EQ(url.getPort(), 0);
}

TEST_F(UrlHandlerTest, FirstRecordThatAnswersWinsAndIsKept)
{
    declined = 0;
    FUrl url(u"qtest-first://h/x");
    ASSERT_TRUE(url.findHandler());
    EXPECT_EQ(declined, 1);
    ASSERT_NE(url.getHandler(), nullptr);
    // The first record declined and the second made tag 2, so the third is not reached. The cast
    // holds because this protocol's creators return a MemoryHandler or null.
    EXPECT_EQ(static_cast<MemoryHandler*>(url.getHandler())->tag, 2);
    EXPECT_EQ(url.getHandler()->getUrl(), &url);
    // Kept: the registry is not walked again.
    FUrlHandler* kept = url.getHandler();
    ASSERT_TRUE(url.findHandler());
    EXPECT_EQ(url.getHandler(), kept);
    // A second walk would have asked the declining creator again and made this 2.
    EXPECT_EQ(declined, 1);
}

TEST_F(UrlHandlerTest, OpenStreamLendsTheHandlersStream)
{
    FUrl url(u"qtest-first://h/x");
    Veltraxon::IBStream* stream = nullptr;
    ASSERT_EQ(url.openStream(&stream), Veltraxon::kResultOk);
    ASSERT_NE(stream, nullptr);
    auto* handler = static_cast<MemoryHandler*>(url.getHandler());
    EXPECT_EQ(stream, static_cast<Veltraxon::IBStream*>(handler->getStream()));
    // Lent without a further reference.
    EXPECT_EQ(handler->getStream()->getRefCount(), 1);
    EXPECT_EQ(readAll(stream), "memory");
    EXPECT_EQ(handler->getSize(), 6);
    // This gives back the sole reference, so the local stream pointer dangles until it is assigned
    // again below.
    EXPECT_TRUE(handler->close());
    EXPECT_EQ(handler->getStream(), nullptr);

    handler->failOpen = true;
    // A non-null value that is not dereferenced: it proves that a failed openStream writes null
    // itself.
    stream = reinterpret_cast<Veltraxon::IBStream*>(&url);
    EXPECT_EQ(url.openStream(&stream), Veltraxon::kResultFalse);
    EXPECT_EQ(stream, nullptr);
    // An open that succeeds without a stream has nothing to lend.
    handler->failOpen = false;
    handler->openWithoutStream = true;
    EXPECT_EQ(url.openStream(&stream), Veltraxon::kResultFalse);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(UrlHandlerTest, HandlerLivesUntilTheUrlIsDestroyed)
{
    const int before = MemoryHandler::destroyed;
    {
        FUrl url(u"qtest-first://h/x");
        ASSERT_TRUE(url.findHandler());
        // Changing the URL keeps the handler it found.
        url.setUrl(u"qtest-first://k/y");
        EXPECT_EQ(MemoryHandler::destroyed, before);
        Veltraxon::IBStream* stream = nullptr;
        ASSERT_EQ(url.openStream(&stream), Veltraxon::kResultOk);
        // Destroyed while open: the base releases the stream held.
    }
    // One more and not two: the open after setUrl used the handler found before it.
    EXPECT_EQ(MemoryHandler::destroyed, before + 1);
}

TEST_F(UrlHandlerTest, BaseOperations)
{
    MemoryHandler handler(nullptr, 0);
    EXPECT_EQ(handler.getRefCount(), 1);
    EXPECT_EQ(handler.getStream(), nullptr);
    // The qualified name bypasses MemoryHandler's override and reaches the base's own answer.
    EXPECT_EQ(handler.FUrlHandler::getSize(), 0);
    handler.abort();
    EXPECT_EQ(handler.clone(), nullptr);
    EXPECT_TRUE(handler.isA("FUrlHandler"));
    EXPECT_EQ(std::strcmp(FUrlHandler::classRecord.getName(), "FUrlHandler"), 0);
}

// The "file" handler -----------------------------------------------------------------------------

TEST_F(UrlHandlerTest, FileUrlWithEscapesOpensTheNamedFile)
{
    // In a URL a percent sign starts an escape and a hash sign a fragment, so the second name
    // would be misread if fileUrl did not escape it.
    const struct
    {
        const char* name;
    } cases[] = {{"a b.txt"}, {"\xc3\xbc %#.txt"}, {"plain.txt"}};
    for (const auto& c : cases)
    {
        write(c.name, "hello there");
        FUrl url(fileUrl(c.name).c_str());
        Veltraxon::IBStream* stream = nullptr;
        ASSERT_EQ(url.openStream(&stream), Veltraxon::kResultOk) << c.name;
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(readAll(stream), "hello there") << c.name;
        FUrlHandler* handler = url.getHandler();
        EXPECT_EQ(handler->getSize(), 11);

        EXPECT_TRUE(handler->close()) << c.name;
        EXPECT_EQ(handler->getStream(), nullptr);
        // The size of the last open stays.
        EXPECT_EQ(handler->getSize(), 11);
        EXPECT_FALSE(handler->close());
    }
    EXPECT_NE(fileUrl("a b.txt").find(u"a%20b.txt"), std::u16string::npos);
}

TEST_F(UrlHandlerTest, MissingFileGivesOneAndNoStream)
{
    FUrl url(fileUrl("missing.txt").c_str());
    Veltraxon::IBStream* stream = reinterpret_cast<Veltraxon::IBStream*>(&url);
    EXPECT_EQ(url.openStream(&stream), Veltraxon::kResultFalse);
    EXPECT_EQ(stream, nullptr);
    ASSERT_NE(url.getHandler(), nullptr);
    EXPECT_EQ(url.getHandler()->getStream(), nullptr);
    // The handler was found and its open failed, so the URL keeps a handler that has no stream and
    // size 0.
    EXPECT_EQ(url.getHandler()->getSize(), 0);
    EXPECT_FALSE(url.getHandler()->close());

    // A folder is no file either.
    makeFolders("folder");
    FUrl folder(fileUrl("folder").c_str());
    EXPECT_EQ(folder.openStream(&stream), Veltraxon::kResultFalse);
}

TEST_F(UrlHandlerTest, FileHandlerOpensOnceAndClosesWhenDestroyed)
{
    write("a.txt", "abc");
    // Created on the heap so that release() below picks the moment of destruction; handler and
    // stream must not be used after it.
    auto* url = new FUrl(fileUrl("a.txt").c_str());
    ASSERT_TRUE(url->findHandler());
    FUrlHandler* handler = url->getHandler();
    ASSERT_TRUE(handler->open());
    FStream* stream = handler->getStream();
    ASSERT_NE(stream, nullptr);
    // One reference goes back through closeFile, one is the handler's.
    EXPECT_EQ(stream->getRefCount(), 2);
    // A second open succeeds without opening anew: the stream is the same and its count stays at
    // 2.
    ASSERT_TRUE(handler->open());
    EXPECT_EQ(handler->getStream(), stream);
    EXPECT_EQ(stream->getRefCount(), 2);
    // Released while open: the file goes back to the file system (a leak
    // would show under the sanitizers).
    url->release();
    EXPECT_TRUE(changes().empty());
}
