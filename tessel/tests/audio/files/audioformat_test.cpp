#include "audio/files/audioformat.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

TEST(AudioFormat, MadeByNameItStoresZeros)
{
    CmObject* made = FClassRegistry::instance()->createInstance("AudioFormat");
    ASSERT_NE(made, nullptr);
    FAttributes list;
    ASSERT_TRUE(made->storeAttributes(list));
    for (const char* key : {"rate", "sampleSize", "channels"})
        EXPECT_TRUE(list.hasAttribute(key)) << key;
    EXPECT_EQ(list.getFloatValue("rate"), 0.0);
    EXPECT_EQ(list.getInt64Value("sampleSize"), 0);
    EXPECT_EQ(list.getInt64Value("channels"), 0);

    AudioFormat back(48000.0f, 24, 2);
    ASSERT_TRUE(back.restoreAttributes(list));
    EXPECT_EQ(back.getRate(), 0.0f);
    EXPECT_EQ(back.getSampleSize(), 0);
    EXPECT_EQ(back.getChannels(), 0);
    made->releaseRef();
}

TEST(AudioFormat, TheBinaryFormKeepsAllSixteenBits)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        auto* format = new AudioFormat(96000.0f, -1, 6);
        ASSERT_TRUE(writer.writeObject(format, false));
        format->releaseRef();
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("AudioFormat", false);
    ASSERT_NE(read, nullptr);
    auto* format = static_cast<AudioFormat*>(read);
    EXPECT_EQ(format->getRate(), 96000.0f);
    EXPECT_EQ(format->getSampleSize(), -1);
    EXPECT_EQ(format->getChannels(), 6);
    read->releaseRef();
}
