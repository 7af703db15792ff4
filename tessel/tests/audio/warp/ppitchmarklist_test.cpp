// The pitch-mark list (its reads, both stored forms) and the analyzer's
// block layout, marks and refusals.

#include "audio/warp/ppitchmarklist.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Builds mark lists and sine streams in memory and uses them to check the list's reads, its
// attribute and binary forms, and the analyzer that produces such lists. The list returned by this
// helper belongs to the caller, who releases it. The analyzer reads a stream in blocks of 4096
// frames, spreads a short last block over the channels, and returns a mark list for the caller to
// release, or null when it cannot work.
PPitchMarkList* pitchListOf(std::initializer_list<std::pair<int64, float>> marks)
{
    auto* list = new PPitchMarkList;
    for (const auto& [position, length] : marks)
    {
        PitchMark mark;
        mark.position = position;
        mark.length = length;
        // The same value for each mark, since the stored-form tests compare positions and lengths
        // but not this.
        mark.harmonicity = 15.0f;
        list->append(mark);
    }
    return list;
}

// Gives the caller a stream to release that carries the same tone, with a peak of 0.5, in each
// channel. The period in frames is rate / frequency: 44100 / 220.5 = 200.
AudioTesting::MemoryStream* pitchSineStream(int64 frames, int32 channels, float rate, double frequency)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = channels;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    coding.rate = rate;
    auto* stream = new AudioTesting::MemoryStream(coding, frames);
    // Writing the bytes as floats relies on the 32-bit float coding set above. Samples are
    // interleaved, so in stereo frame 3 of channel 1 is sample 3 * 2 + 1 = 7.
    auto* samples = reinterpret_cast<float*>(stream->bytes.data());
    for (int64 k = 0; k < frames; ++k)
        for (int32 c = 0; c < channels; ++c)
            samples[k * channels + c] =
                static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * frequency * k / rate));
    return stream;
}

} // namespace

TEST(PPitchMarkList, ReadsAnswerZeroOutsideAndScaleTheHarmonicity)
{
    auto* list = new PPitchMarkList;
    struct Case
    {
        float decibels;
        double harmonicity;
    };
    // The cases fit a straight line from 6 to 24 decibels, held at both ends: 15 gives (15 - 6) /
    // 18 = 0.5, 3 would fall below the line's start and reads 0, 30 would pass its end and reads
    // 1.
    for (const Case& item :
         {Case{15.0f, 0.5}, Case{3.0f, 0.0}, Case{30.0f, 1.0}, Case{6.0f, 0.0}, Case{24.0f, 1.0}})
    {
        PitchMark mark;
        mark.position = 100;
        mark.harmonicity = item.decibels;
        list->append(mark);
        EXPECT_DOUBLE_EQ(list->getHarmonicity(list->getCount() - 1), item.harmonicity) << item.decibels;
    }
    EXPECT_EQ(list->getPosition(0), 100);
    // The first index on either side of the valid range, -1 and the count itself, is refused just
    // like indices far outside it.
    EXPECT_EQ(list->getPosition(-1), 0);
    EXPECT_EQ(list->getPosition(list->getCount()), 0);
    EXPECT_EQ(list->getLength(-5), 0.0f);
    EXPECT_EQ(list->getHarmonicity(99), 0.0);

    Veltraxon::IPitchMarks* marks = nullptr;
    ASSERT_EQ(list->queryInterface(Veltraxon::IPitchMarks::iid, reinterpret_cast<void**>(&marks)),
              Veltraxon::kResultOk);
    EXPECT_EQ(marks->getCount(), 5);
    // The queried interface carries a reference of its own, so it is released in addition to the
    // list.
    marks->release();
    list->releaseRef();
}

TEST(PPitchMarkList, BothStoredFormsKeepPositionAndLength)
{
    // The third position needs more than 32 bits (the unsigned limit is 4294967295), so a stored
    // form that narrowed it would show. The lengths are exact in binary, which allows the plain
    // equality checks below.
    PPitchMarkList* list = pitchListOf({{0, 100.5f}, {100, 99.25f}, {5000000000LL, 80.0f}});
    {
        FAttributes attributes;
        ASSERT_TRUE(list->storeAttributes(attributes));
        PPitchMarkList restored;
        ASSERT_TRUE(restored.restoreAttributes(attributes));
        ASSERT_EQ(restored.getCount(), 3);
        EXPECT_EQ(restored.getPosition(2), 5000000000LL);
        EXPECT_EQ(restored.getLength(1), 99.25f);
    }
    {
        FMemoryStream stream;
        {
            // The writing archive ends with this inner scope, before the stream is rewound and a
            // second archive reads it from the start.
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(list, true));
        }
        stream.rewind();
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("PPitchMarkList", true);
        ASSERT_NE(object, nullptr);
        auto* restored = static_cast<PPitchMarkList*>(object);
        ASSERT_EQ(restored->getCount(), 3);
        EXPECT_EQ(restored->getPosition(2), 5000000000LL);
        EXPECT_EQ(restored->getLength(0), 100.5f);
        object->releaseRef();
    }
    {
        // An empty list writes the count 0 and reads back empty.
        PPitchMarkList empty;
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(empty.writeBinary(archive));
        }
        // Four bytes are the int32 count alone, with nothing after it.
        EXPECT_EQ(stream.getSize(), 4);
        stream.rewind();
        FNewArchive archive(&stream, false);
        PPitchMarkList read;
        EXPECT_TRUE(read.readBinary(archive));
        EXPECT_EQ(read.getCount(), 0);
    }
    {
        // A negative count, and a count beyond the records stored.
        for (int32 count : {-1, 1000000})
        {
            FMemoryStream stream;
            // One whole record follows the count: an int64 position and a float length. A count of
            // -1 is refused before any record is read. With 1000000 the first record is kept and
            // the read fails at the second, so a failed read can leave a partly filled list.
            stream.writeInt32(count);
            stream.writeInt64(7);
            stream.writeFloat(3.0f);
            stream.rewind();
            FNewArchive archive(&stream, false);
            PPitchMarkList read;
            EXPECT_FALSE(read.readBinary(archive)) << count;
            EXPECT_EQ(read.getCount(), count < 0 ? 0 : 1) << count;
        }
    }
    {
        // A sub-list without its length ends the reading.
        FAttributes attributes;
        auto* good = new FAttributes;
        good->setInt64("PitchMark-Position", 5);
        good->setFloat("PitchMark-Length", 2.0);
        attributes.queueObject("PitchMark", good);
        auto* bad = new FAttributes;
        bad->setInt64("PitchMark-Position", 9);
        attributes.queueObject("PitchMark", bad);
        PPitchMarkList read;
        EXPECT_FALSE(read.restoreAttributes(attributes));
        // The complete first entry stays in the list although the call returns false, so a caller
        // has to look at the result and not at the count.
        EXPECT_EQ(read.getCount(), 1);
    }
    list->releaseRef();
}

TEST(ZPlanePitchAnalyzer, AShortLastBlockIsSpreadPerChannelAndCleared)
{
    // Stereo, 904 frames read serially: channel 1 moves to offset 4096.
    std::vector<float> buffer(2 * 4096, 9.0f);
    // Channel 1 holds -k - 1 so that even its first sample, -1, differs from channel 0's 0. The
    // 9.0 in the rest of the buffer shows up wherever clearing is missed.
    for (int32 k = 0; k < 904; ++k)
    {
        buffer[static_cast<std::size_t>(k)] = static_cast<float>(k);
        buffer[static_cast<std::size_t>(904 + k)] = static_cast<float>(-k - 1);
    }
    ZPlanePitchAnalyzer::spreadShortBlock(buffer.data(), 2, 904);
    EXPECT_EQ(buffer[903], 903.0f);
    // This place held channel 1's first sample, -1, before the move, so it has to be cleared once
    // that sample has gone to 4096.
    EXPECT_EQ(buffer[904], 0.0f);
    EXPECT_EQ(buffer[4095], 0.0f);
    EXPECT_EQ(buffer[4096], -1.0f);
    // Channel 1's last sample travels from 904 + 903 = 1807 to 4096 + 903 = 4999.
    EXPECT_EQ(buffer[4096 + 903], -904.0f);
    EXPECT_EQ(buffer[4096 + 904], 0.0f);
    EXPECT_EQ(buffer[8191], 0.0f);
}

TEST(ZPlanePitchAnalyzer, AnalysesInBlocksAndFindsThePeriods)
{
    struct Case
    {
        int64 frames;
        int32 blocks;
    };
    // The block count is frames / 4096 rounded down, plus one. 5000 gives 1 + 1 = 2 and 4095 gives
    // 0 + 1 = 1. An exact multiple also gets the extra block, so 8192 gives 2 + 1 = 3.
    for (const Case& item : {Case{8192, 3}, Case{5000, 2}, Case{4095, 1}})
    {
        AudioTesting::MemoryStream* stream = pitchSineStream(item.frames, 2, 44100.0f, 220.5);
        ZPlanePitchAnalyzer analyzer;
        Veltraxon::IPitchMarks* marks = analyzer.analyze(stream);
        EXPECT_EQ(analyzer.getBlocksAnalyzed(), item.blocks) << item.frames;
        ASSERT_NE(marks, nullptr);
        if (item.frames == 8192)
        {
            // A 220.5 Hz tone: periods of 200 frames, in ascending order
            // (the silent block after it is spaced as the component likes).
            ASSERT_GT(marks->getCount(), 10);
            // The first two marks and the last ones are left out, and the loop stops once the next
            // mark reaches 7800, ahead of the tone's end at 8192, where the spacing no longer
            // follows the tone.
            for (int32 i = 2; i + 2 < marks->getCount() && marks->getPosition(i + 1) < 7800; ++i)
            {
                EXPECT_NEAR(marks->getLength(i), 200.0f, 10.0f) << i;
                EXPECT_GT(marks->getPosition(i), marks->getPosition(i - 1));
            }
        }
        marks->release();
        stream->releaseRef();
    }
}

TEST(ZPlanePitchAnalyzer, ARateTheComponentRefusesGivesNoList)
{
    // The length is not the reason for the refusal: 5000 frames were analysed in the test above,
    // there at 44100 Hz.
    AudioTesting::MemoryStream* stream = pitchSineStream(5000, 1, 256000.0f, 440.0);
    ZPlanePitchAnalyzer analyzer;
    EXPECT_EQ(analyzer.analyze(stream), nullptr);
    EXPECT_EQ(analyzer.analyze(nullptr), nullptr);
    stream->releaseRef();
}
