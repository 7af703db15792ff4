/*
 * Checks how a FUrlStream comes to life and is closed through FNFileSystem, and which URL
 * protocols are registered with which ports. A small URL handler is registered under a scheme of
 * its own, so opening such a URL runs through the handler's open() and closing the stream must
 * come back to its close(). The other closing test covers streams that have no handler to go to,
 * where closeFile itself drops a reference.
 */
#include "storage/net/furlstream.h"

#include "base/files/fnfilesystem.h"
#include "base/files/furl.h"
#include "base/files/furlhandler.h"
#include "base/object/fclass.h"

#include <gtest/gtest.h>

using Veltraxon::String;

namespace
{

// Holds one URL stream and records its closes.
class StreamHandler : public FUrlHandler
{
public:
    explicit StreamHandler(FUrl* url) : FUrlHandler(url) {}

    bool open() override
    {
        // A repeated open keeps the stream already held, so its reference is not lost.
        if (!stream)
        {
            auto* connection = new FUrlStream;
            connection->setUrl(url);
            stream = connection;
        }
        return true;
    }
    bool close() override
    {
        // Counted before the null check, so a close without a stream shows up in the count as
        // well, although it returns false.
        ++closes;
        if (!stream) return false;
        stream->release();
        stream = nullptr;
        return true;
    }

    static FUrlHandler* create(FUrl* url) { return new StreamHandler(url); }

    int closes = 0;
};

void registerStreamProtocol()
{
    // A static local is initialised once per process, so the scheme is registered a single time
    // however often this function is called.
    static const bool done = FUrlHandler::registerProtocol("qtest-stream", 0, &StreamHandler::create);
    (void)done;
}

} // namespace

TEST(FUrlStream, IsARegisteredUnconnectedNetworkStream)
{
    FClass* record = FClassRegistry::instance()->find("FUrlStream");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->getParent(), nullptr);
    EXPECT_STREQ(record->getParent()->getName(), "NStream");
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("NStream"));
    auto* stream = static_cast<FUrlStream*>(made);
    EXPECT_EQ(stream->getUrl(), nullptr);
    EXPECT_FALSE(stream->isConnected());
    // A copy would share the connection.
    EXPECT_EQ(stream->clone(), nullptr);
    made->release();
}

TEST(FUrlStream, ClosingThroughTheFileSystemGoesToTheUrlsHandler)
{
    registerStreamProtocol();
    FNFileSystem* system = FNFileSystem::instance();
    ASSERT_NE(system, nullptr);

    FUrl url(u"qtest-stream://h/x");
    FStream* stream = system->openFile(&url, FNFileSystem::kModeRead, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->isA("FUrlStream"));
    // Compares addresses, not texts: the stream must refer to the caller's own FUrl, so that
    // object has to outlive it.
    EXPECT_EQ(static_cast<FUrlStream*>(stream)->getUrl(), &url);
    auto* handler = static_cast<StreamHandler*>(url.getHandler());
    ASSERT_NE(handler, nullptr);

    // The handler closes it; the stream stays the handler's until then.
    EXPECT_TRUE(system->closeFile(stream));
    EXPECT_EQ(handler->closes, 1);
    EXPECT_EQ(handler->getStream(), nullptr);
}

TEST(FUrlStream, WithoutUrlTheFileSystemDisconnectsAndReleasesIt)
{
    FNFileSystem* system = FNFileSystem::instance();
    ASSERT_NE(system, nullptr);
    auto* stream = new FUrlStream;
    // The extra reference keeps the object alive past closeFile, so its count can still be read. A
    // count of 1 afterwards means closeFile dropped exactly one.
    stream->retain();
    EXPECT_TRUE(system->closeFile(stream));
    EXPECT_EQ(stream->getRefCount(), 1);
    EXPECT_FALSE(stream->isConnected());
    stream->release();

    // A URL without a handler: the same.
    FUrl url(u"nothere://h/x");
    auto* orphan = new FUrlStream;
    orphan->setUrl(&url);
    orphan->retain();
    EXPECT_TRUE(system->closeFile(orphan));
    EXPECT_EQ(orphan->getRefCount(), 1);
    orphan->release();
}

TEST(FUrlStream, NetworkProtocolsAreRegisteredAfterFileWithTheirPorts)
{
    UrlMetaHandler* first = FUrlHandler::getProtocol(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->getProtocolName() == u"file");
    const struct
    {
        const char16* text;
        uint16 port;
        const char16* readBack;
    } cases[] = {
        {u"file:///a/b", 0, u"file:///a/b"},
        {u"http://h", 80, u"http://h:80/"},
        {u"https://h/x", 443, u"https://h:443/x"},
    };
    for (const auto& c : cases)
    {
        FUrl url(c.text);
        EXPECT_EQ(url.getPort(), c.port);
        String text;
        url.getFullPath(text);
        text.toWideString();
        EXPECT_TRUE(text == c.readBack);
    }
    // Positions start at -1 and keep the first match, so a missing protocol fails the checks
    // below. Only the order is compared: with file, http, https the positions are 1 and 2, and
    // other protocols may be registered in between.
    const int32 count = FUrlHandler::countProtocols();
    int32 http = -1, https = -1;
    for (int32 i = 0; i < count; i++)
    {
        if (http < 0 && FUrlHandler::getProtocol(i)->getProtocolName() == u"http") http = i;
        if (https < 0 && FUrlHandler::getProtocol(i)->getProtocolName() == u"https") https = i;
    }
    EXPECT_GT(http, 0);
    EXPECT_GT(https, http);
}
