#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryStreamTest, WritesGrowTheBlockAndReadsComeBack)
{
    FMemoryStream stream;
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_TRUE(stream.writeInt32(0x01020304));
    EXPECT_TRUE(stream.writeDouble(2.5));
    EXPECT_EQ(stream.getSize(), 12);
    EXPECT_EQ(stream.tell(), 12);

    stream.rewind();
    int32 value = 0;
    double number = 0;
    EXPECT_TRUE(stream.readInt32(value));
    EXPECT_TRUE(stream.readDouble(number));
    EXPECT_EQ(value, 0x01020304);
    EXPECT_EQ(number, 2.5);
    EXPECT_FALSE(stream.hasFailed());
}

TEST(MemoryStreamTest, AShortReadMovesWhatIsThereAndMarksFailure)
{
    const char bytes[] = {'a', 'b', 'c'};
    FMemoryStream stream(bytes, 3);
    char buffer[8] = {};
    EXPECT_EQ(stream.readRaw(buffer, 8), 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    EXPECT_TRUE(stream.hasFailed());
    stream.clearFailed();
    EXPECT_FALSE(stream.hasFailed());
    int16 value = 0;
    EXPECT_FALSE(stream.readInt16(value));
    EXPECT_TRUE(stream.hasFailed());
}

TEST(MemoryStreamTest, SeekRelativeAndOverwrite)
{
    FMemoryStream stream;
    stream.writeInt32(1);
    stream.writeInt32(2);
    EXPECT_EQ(stream.seek(-4, 1), 4);
    stream.writeInt32(7);
    EXPECT_EQ(stream.getSize(), 8);
    EXPECT_EQ(stream.seek(-1, 0), -1); // refused, position kept
    EXPECT_EQ(stream.tell(), 8);
    EXPECT_EQ(stream.seek(0, 2), -1);
    stream.seek(4, 0);
    int32 value = 0;
    stream.readInt32(value);
    EXPECT_EQ(value, 7);
}

TEST(MemoryStreamTest, WritingPastTheEndFillsTheGapWithZeros)
{
    FMemoryStream stream;
    stream.seek(3, 0);
    uint8 byte = 0xAB;
    EXPECT_EQ(stream.writeRaw(&byte, 1), 1);
    ASSERT_EQ(stream.getSize(), 4);
    auto* data = static_cast<const uint8*>(stream.getData());
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0xAB);
}

TEST(MemoryStreamTest, ByteOrderReversesValues)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    stream.writeInt16u(0x1234);
    auto* data = static_cast<const uint8*>(stream.getData());
    uint16 host = 0x1234;
    EXPECT_NE(std::memcmp(data, &host, 2), 0);
    stream.rewind();
    uint16 back = 0;
    stream.readInt16u(back);
    EXPECT_EQ(back, 0x1234);
}

TEST(MemoryStreamTest, ClassRecordsAndCopies)
{
    CmObject* object = FClassRegistry::instance()->createInstance("FMemoryStream");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isA("FStream"));
    EXPECT_TRUE(object->isA("CmObject"));
    object->releaseRef();
    ASSERT_NE(FClassRegistry::instance()->find("FStream"), nullptr);
    EXPECT_EQ(FClassRegistry::instance()->createInstance("FStream"), nullptr);

    FMemoryStream stream;
    stream.writeInt32(42);
    auto* copy = static_cast<FMemoryStream*>(stream.clone());
    EXPECT_EQ(copy->getSize(), 4);
    EXPECT_NE(copy->getData(), stream.getData());
    copy->rewind();
    int32 value = 0;
    copy->readInt32(value);
    EXPECT_EQ(value, 42);
    copy->releaseRef();
}
