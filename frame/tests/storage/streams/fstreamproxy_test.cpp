/*
 * Checks a stream that shows a window, given by a start and a length, of an in-memory inner stream
 * of 1000 patterned bytes. Positions count from the window's start, so expected bytes are cut from
 * the same pattern with the start added. The fixture holds one reference to the inner stream and
 * drops it in TearDown, when the windows on a test's stack are already gone. What reached the
 * inner stream is checked through its content and its records of transfers and flushes. The last
 * test makes a window by class name, with no inner stream behind it.
 */
#include "storage/streams/fstreamproxy.h"

#include "recordingstream.h"

#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <string>

using StreamTesting::pattern;
using StreamTesting::RecordingStream;

namespace
{

class StreamProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content = pattern(1000);
        inner = new RecordingStream(content);
    }
    void TearDown() override { inner->release(); }

    // Returns just the bytes delivered: a short read gives a shorter string, and both the end and
    // a failure give an empty one. Tests that must tell those two apart call readRaw themselves.
    static std::string read(FStream& stream, int64 count)
    {
        std::string buffer(static_cast<size_t>(count), '\0');
        const int64 got = stream.readRaw(buffer.data(), count);
        return got > 0 ? buffer.substr(0, static_cast<size_t>(got)) : std::string();
    }

    std::string content;
    RecordingStream* inner = nullptr;
};

TEST_F(StreamProxyTest, ALimitedWindowShowsItsBytesOnly)
{
    FStreamProxy window(inner, 100, 50);
    EXPECT_EQ(window.tell(), 0);
    EXPECT_EQ(read(window, 80), content.substr(100, 50));
    EXPECT_EQ(window.tell(), 50);
    char byte = 0;
    EXPECT_EQ(window.readRaw(&byte, 1), 0);
    // Mode 2 adds the offset to the window's end here: 50 + 10 is held at 50, and further down 50
    // - 5 gives 45.
    EXPECT_EQ(window.seek(10, 2), 50);
    EXPECT_EQ(window.seek(-500, 1), 0);
    EXPECT_EQ(window.seek(20, 0), 20);
    EXPECT_EQ(read(window, 5), content.substr(120, 5));
    EXPECT_EQ(window.seek(-5, 2), 45);
    EXPECT_EQ(window.seek(1000, 0), 50);
    window.rewind();
    EXPECT_EQ(window.tell(), 0);
}

TEST_F(StreamProxyTest, AnOpenEndedWindowRunsToTheInnerEnd)
{
    // A length of 0 leaves the end to the inner stream: 1000 - 100 gives 900 readable bytes.
    FStreamProxy window(inner, 100, 0);
    EXPECT_EQ(read(window, 2000), content.substr(100));
    EXPECT_EQ(window.tell(), 900);
    EXPECT_EQ(window.seek(-10, 2), 890);
    EXPECT_EQ(read(window, 20), content.substr(990));
    // A target before the window's start stays in the window.
    EXPECT_EQ(window.seek(-950, 2), 0);
    EXPECT_EQ(read(window, 3), content.substr(100, 3));
    EXPECT_EQ(window.seek(-50, 1), 0);
}

TEST_F(StreamProxyTest, WindowsOnOneInnerStreamTakeTurns)
{
    FStreamProxy first(inner, 0, 500);
    FStreamProxy second(inner, 500, 500);
    std::string a, b;
    for (int i = 0; i < 10; ++i)
    {
        a += read(first, 50);
        b += read(second, 50);
        // Each transfer has to put the inner stream at the window's own place first, or this move
        // would shift the bytes that the next turn reads.
        inner->seek(7, 0); // the owner uses the stream in between
    }
    EXPECT_EQ(a, content.substr(0, 500));
    EXPECT_EQ(b, content.substr(500, 500));
    // Seeking a window does not move the inner stream.
    first.seek(3, 0);
    // The last pass of the loop left the inner stream at 7.
    EXPECT_EQ(inner->tell(), 7);
}

TEST_F(StreamProxyTest, WritesStayInsideTheWindow)
{
    FStreamProxy window(inner, 100, 50);
    const std::string text(80, 'w');
    EXPECT_EQ(window.writeRaw(text.data(), 80), 50);
    EXPECT_EQ(window.writeRaw(text.data(), 1), 0);
    std::string expected = content;
    expected.replace(100, 50, 50, 'w');
    EXPECT_EQ(inner->content(), expected);
    EXPECT_EQ(window.tell(), 50);
}

TEST_F(StreamProxyTest, TransfersFailWhenTheInnerStreamCannotBePositioned)
{
    FStreamProxy window(inner, 100, 50);
    // A transfer that cannot reach its place must give up before it touches the inner stream;
    // reading or writing at whatever position is current would hit the wrong bytes.
    inner->failSeeks = true;
    char buffer[10];
    EXPECT_EQ(window.readRaw(buffer, 10), -1);
    EXPECT_EQ(window.writeRaw(buffer, 10), -1);
    EXPECT_TRUE(inner->reads.empty());
    EXPECT_TRUE(inner->writes.empty());
    EXPECT_EQ(window.tell(), 0);
    FStreamProxy open(inner, 100, 0);
    EXPECT_EQ(open.seek(-10, 2), -1);
    EXPECT_EQ(open.tell(), 0);
}

TEST_F(StreamProxyTest, ReadsThroughTheInterfaceFaceCountAndReportTheEnd)
{
    FStreamProxy window(inner, 990, 5);
    int32 got = 0;
    char buffer[10];
    EXPECT_EQ(window.read(buffer, 10, &got), Veltraxon::kResultOk);
    EXPECT_EQ(got, 5);
    // Five bytes out of ten still count as success; kResultFalse comes when nothing is left.
    EXPECT_EQ(window.read(buffer, 10, &got), Veltraxon::kResultFalse);
    int64 position = -1;
    EXPECT_EQ(window.seek(0, 0, &position), Veltraxon::kResultOk);
    EXPECT_EQ(position, 0);
}

TEST_F(StreamProxyTest, TakesTheInnerFileTypeAndByteOrder)
{
    inner->setByteOrder(1);
    FStreamProxy window(inner, 0, 8, true);
    EXPECT_EQ(window.getByteOrder(), 1);
    EXPECT_TRUE(window.getFlag());
    int32 value = 0;
    ASSERT_TRUE(window.readInt32(value));
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    // With byte order 1 the first byte is the highest. The pattern starts 7, 138, 13, 144, so the
    // value is 0x078A0D90.
    EXPECT_EQ(static_cast<uint32>(value),
              (uint32(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
    window.flush();
    EXPECT_EQ(inner->flushes, 1);
}

TEST_F(StreamProxyTest, ACopyLooksAtTheSameBytesFromTheSamePlace)
{
    FStreamProxy window(inner, 100, 50);
    window.seek(10, 0);
    auto* copy = static_cast<FStreamProxy*>(window.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tell(), 10);
    EXPECT_EQ(copy->getStart(), 100);
    EXPECT_EQ(copy->getLength(), 50);
    // The copy has its own position: it reads the 40 bytes from 10 to the window's end while the
    // first window stays at 10.
    EXPECT_EQ(read(*copy, 100), content.substr(110, 40));
    EXPECT_EQ(window.tell(), 10);
    // Not retained: the inner stream's count is untouched.
    EXPECT_EQ(inner->getRefCount(), 1);
    copy->release();
}

TEST(StreamProxyByName, AWindowWithoutAnInnerStreamAnswersFailure)
{
    FClass* record = FClassRegistry::instance()->find("FStreamProxy");
    ASSERT_NE(record, nullptr);
    // An instance made by name has no inner stream, so each call must answer -1 or, for flush,
    // simply return.
    CmObject* object = record->createInstance();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("FStream"));
    auto* window = static_cast<FStreamProxy*>(object);
    char buffer[4];
    EXPECT_EQ(window->readRaw(buffer, 4), -1);
    EXPECT_EQ(window->writeRaw(buffer, 4), -1);
    EXPECT_EQ(window->seek(0, 0), -1);
    EXPECT_EQ(window->tell(), -1);
    window->flush();
    window->release();
}

} // namespace
