// Speaker arrangements of the mixer settings: azimuth wrapping, the flags
// and channel order of the classification, equality, copies and the binary
// form with its cut at 32 speakers.

#include "audio/mixer/qebspeakerarrangement.h"

#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// The caller owns the result and ends it with releaseRef. Angles go in through setStoredAzimuth,
// which keeps them as given: 400 stays 400 here, while setAzimuth would turn it into 40.
QEBSpeakerArrangement* cspkMake(const std::vector<float>& azimuths)
{
    auto* arrangement = new QEBSpeakerArrangement;
    arrangement->setSpeakerCount(static_cast<int32>(azimuths.size()));
    for (size_t i = 0; i < azimuths.size(); ++i)
        arrangement->getSpeaker(static_cast<int32>(i))->setStoredAzimuth(azimuths[i]);
    return arrangement;
}

} // namespace

TEST(QEBSpeakerArrangement, AzimuthsWrapIntoTheirRange)
{
    const struct
    {
        double angle;
        // The range is open at -90 and closed at 270, so -90 becomes 270, as does 630 - 360.
        // Likewise 400 - 360 = 40 and -450 + 720 = 270; 999 - 720 = 279 is still too large and
        // loses another 360, giving -81. The value 1500 is expected unchanged, although 1500 -
        // 1440 = 60 would lie in range.
        float stored;
    } cases[] = {
        {-90.0, 270.0f}, {270.0, 270.0f}, {1500.0, 1500.0f}, {400.0, 40.0f},           {-450.0, 270.0f},
        {630.0, 270.0f}, {0.0, 0.0f},     {-1e30, -1e30f},   {999.0, 279.0f - 360.0f},
    };
    for (const auto& item : cases)
    {
        QEBSpeakerProperties speaker;
        speaker.setAzimuth(item.angle);
        // Neighbouring doubles of this size lie far more than 360 apart, so no exact angle can be
        // expected and the row's stored value goes unused.
        if (item.angle == -1e30)
        {
            // Far from the circle but finite: still lands in range.
            EXPECT_GT(speaker.getAzimuth(), -90.0f);
            EXPECT_LE(speaker.getAzimuth(), 270.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(speaker.getAzimuth(), item.stored) << item.angle;
    }
    QEBSpeakerProperties speaker;
    for (double angle : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
    {
        speaker.setAzimuth(angle);
        EXPECT_EQ(speaker.getAzimuth(), 90.0f);
    }
    // With true as second argument the angle counts as radians: half of pi is 90 degrees.
    speaker.setAzimuth(M_PI / 2.0, true);
    EXPECT_FLOAT_EQ(speaker.getAzimuth(), 90.0f);
}

TEST(QEBSpeakerArrangement, FlagsAndChannelOrder)
{
    const struct
    {
        std::vector<float> azimuths;
        uint32 flags;
        // Entry p of the order is the index of the speaker at position p. In the last row 120 has
        // flag 1, 60 has 2 and 90 has 4, so the positions begin with speakers 1, 2 and 0; 400, 225
        // and -45 follow with 8, 16 and 32, and the flags add up to 63.
        std::vector<int32> order;
    } cases[] = {
        {{120.0f, 60.0f}, 3, {0, 1}},
        {{120.0f, 60.0f, 90.0f}, 7, {0, 1, 2}},
        // A second speaker at 90 finds the centre taken: no flag.
        {{90.0f, 90.0f}, 4, {1, 0}},
        {{400.0f, 60.0f}, 10, {1, 0}},
        // Two unknown speakers: equal numbers, the later one wins position 0.
        {{280.0f, -100.0f}, 0, {1, 1}},
        {{90.0f, 120.0f, 60.0f, 400.0f, 225.0f, -45.0f}, 63, {1, 2, 0, 3, 4, 5}},
    };
    for (const auto& item : cases)
    {
        QEBSpeakerArrangement* arrangement = cspkMake(item.azimuths);
        // No row expects 99 or -1, so an output that getSpeakerFlags left unwritten would show up
        // as a mismatch.
        uint32 flags = 99;
        std::vector<int32> order(item.azimuths.size(), -1);
        EXPECT_EQ(arrangement->getSpeakerFlags(&flags, order.data()), item.flags);
        EXPECT_EQ(flags, item.flags);
        EXPECT_EQ(order, item.order) << item.azimuths.size();
        arrangement->releaseRef();
    }
    // A new arrangement is stereo without any setting up, and both output pointers may be null
    // when just the returned mask is wanted.
    QEBSpeakerArrangement stereo;
    EXPECT_EQ(stereo.getSpeakerCount(), 2);
    EXPECT_EQ(stereo.getSpeaker(0)->name, u"Left");
    EXPECT_EQ(stereo.getSpeaker(1)->shortName, u"R");
    EXPECT_EQ(stereo.getSpeakerFlags(nullptr, nullptr), 3u);
    ASpeakerArrangement bus;
    stereo.fillSpeakers(bus);
    EXPECT_EQ(bus.getType(), ASpeakerArrangement::kStereo);
}

TEST(QEBSpeakerArrangement, CopiesAndEquality)
{
    QEBSpeakerArrangement* original = cspkMake({120.0f, 60.0f, 90.0f});
    original->name.assign(u"LCR");
    original->type = 7;
    auto* copy = static_cast<QEBSpeakerArrangement*>(original->clone());
    EXPECT_TRUE(copy->isEqual(original));
    EXPECT_EQ(copy->type, 7);
    // The index is not compared; the elevation is.
    copy->getSpeaker(1)->index = 9;
    EXPECT_TRUE(copy->isEqual(original));
    copy->getSpeaker(2)->elevation = 30.0f;
    EXPECT_FALSE(copy->isEqual(original));
    // Speakers past the count do not count.
    copy->getSpeaker(2)->elevation = 0.0f;
    // Speaker 5 can be reached although the count is 3, so isEqual has to stop at the count rather
    // than compare each stored speaker.
    copy->getSpeaker(5)->radius = 3.0f;
    EXPECT_TRUE(copy->isEqual(original));
    copy->releaseRef();
    original->releaseRef();
}

TEST(QEBSpeakerArrangement, BinaryFormRoundTripsAndCutsAtThirtyTwo)
{
    QEBSpeakerArrangement* original = cspkMake({120.0f, 60.0f, 400.0f});
    original->name.assign(u"Three");
    original->type = 0x12345678;
    original->getSpeaker(2)->name.assign(u"LFE");
    {
        auto* stream = new FMemoryStream;
        FNewArchive writing(stream, true);
        ASSERT_TRUE(original->writeBinary(writing));
        stream->seek(0, 0);
        FNewArchive reading(stream, false);
        QEBSpeakerArrangement back;
        ASSERT_TRUE(back.readBinary(reading));
        EXPECT_TRUE(back.isEqual(original));
        EXPECT_EQ(back.type, 0x12345678);
        // Stored 400 is kept as stored: the LFE speaker.
        EXPECT_EQ(back.getSpeaker(2)->getAzimuth(), 400.0f);
        EXPECT_EQ(back.getSpeakerFlags(nullptr, nullptr), 11u);
        stream->releaseRef();
    }
    original->releaseRef();

    // 34 records: the first 32 are kept, the rest read past.
    auto* stream = new FMemoryStream;
    // The form is written by hand here: a name, a float and the count, then for each speaker two
    // strings and three floats, of which the first is the azimuth. Record i has azimuth i, so
    // speaker 31 must answer 31.
    FString::writeToStreamer(*stream, "Big", 3, true);
    stream->writeFloat(0.0f);
    stream->writeInt32(34);
    for (int32 i = 0; i < 34; ++i)
    {
        FString::writeToStreamer(*stream, "S", 1, true);
        FString::writeToStreamer(*stream, "s", 1, true);
        stream->writeFloat(static_cast<float>(i));
        stream->writeFloat(0.0f);
        stream->writeFloat(1.0f);
    }
    // This number follows the last record. It is read back correctly after the load just when
    // records 32 and 33 were consumed in full.
    stream->writeInt32(0x7E57);
    stream->seek(0, 0);
    FNewArchive reading(stream, false);
    QEBSpeakerArrangement big;
    ASSERT_TRUE(big.readBinary(reading));
    EXPECT_EQ(big.getSpeakerCount(), 32);
    EXPECT_EQ(big.getSpeaker(31)->getAzimuth(), 31.0f);
    int32 after = 0;
    ASSERT_TRUE(stream->readInt32(after));
    EXPECT_EQ(after, 0x7E57);

    // A record cut short answers false.
    auto* cut = new FMemoryStream;
    FString::writeToStreamer(*cut, "Cut", 3, true);
    cut->writeFloat(0.0f);
    cut->writeInt32(2);
    cut->seek(0, 0);
    FNewArchive cutReading(cut, false);
    QEBSpeakerArrangement partial;
    EXPECT_FALSE(partial.readBinary(cutReading));
    cut->releaseRef();
    stream->releaseRef();
}
