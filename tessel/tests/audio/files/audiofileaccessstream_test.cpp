#include "audio/files/audiofileaccessstream.h"

#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/object/cmref.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace AudioTesting;

namespace
{

constexpr int32 kBlock = AudioBlockCache::kBlockMemory;

// Stereo 16-bit frames whose samples tell their frame: (i, ~i), wrapping.
std::string patternFrames(int64 first, int64 count)
{
    std::vector<int16> values;
    values.reserve(static_cast<std::size_t>(count) * 2);
    for (int64 i = first; i < first + count; ++i)
        values.insert(values.end(), {static_cast<int16>(i), static_cast<int16>(~i)});
    return samples16(values);
}

// Whether the frames read are the pattern's from `first` on.
bool isPattern(const std::vector<int16>& frames, int64 first, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        if (frames[i * 2] != static_cast<int16>(first + i) ||
            frames[i * 2 + 1] != static_cast<int16>(~(first + i)))
            return false;
    return true;
}

// An access stream, closed and destroyed when it goes.
struct Access
{
    explicit Access(AudioAccessStream* stream) : stream(stream) {}
    ~Access()
    {
        if (stream)
        {
            stream->close();
            stream->destroy();
        }
    }
    AudioAccessStream* operator->() const { return stream; }
    AudioAccessStream* stream;
};

class AudioFileAccessStreamTest : public AudioFileTest
{
protected:
    // A stereo 16-bit raw file of the pattern.
    AudioFile* patternFile(const std::string& name, int64 frames)
    {
        writeFile(name, rawFile(2, 16, 1, 44100.0f, frames, patternFrames(0, frames)));
        AudioFile* file = open(name);
        EXPECT_EQ(file->getFrameCount(), frames);
        return file;
    }

    AudioAccessStream* blockStream(AudioFile* file)
    {
        AudioAccessStream* stream = file->openAccessStream(AudioCoding::kRead | AudioCoding::kDirect);
        EXPECT_NE(dynamic_cast<AudioBlockAccessStream*>(stream), nullptr);
        return stream;
    }

    // Reads `count` frames at `first` and tells whether they are the pattern's.
    static bool readsPattern(AudioAccessStream* stream, int64 first, int32 count)
    {
        std::vector<int16> frames(static_cast<std::size_t>(count) * 2);
        if (stream->setPosition(first) != first) return false;
        return stream->read(count, frames.data()) == count && isPattern(frames, first, count);
    }
};

} // namespace

TEST_F(AudioFileAccessStreamTest, ReadsStopAtTheFrameCount)
{
    AudioFile* file = patternFile("ten.qraw", 10);
    Access plain(file->openAccessStream(AudioCoding::kRead));
    ASSERT_NE(plain.stream, nullptr);
    Access block(blockStream(file));
    for (AudioAccessStream* stream : {plain.stream, block.stream})
    {
        std::vector<int16> frames(20);
        EXPECT_EQ(stream->setPosition(6), 6);
        EXPECT_EQ(stream->read(10, frames.data()), 4);
        EXPECT_TRUE(isPattern(frames, 6, 4));
        EXPECT_EQ(stream->getPosition(), 10);
        EXPECT_EQ(stream->read(10, frames.data()), 0);
        EXPECT_EQ(stream->read(0, frames.data()), AudioCoding::kNoAccess);
    }
    EXPECT_EQ(block->write(1, "abcd"), AudioCoding::kNoAccess);
    plain->close();
    EXPECT_EQ(plain->setPosition(0), AudioCoding::kNoPosition);
    EXPECT_EQ(plain->read(1, nullptr), AudioCoding::kNoAccess);
}

TEST_F(AudioFileAccessStreamTest, WritingRaisesTheLengthAndCloseFinishesTheHeader)
{
    AudioFile* file = patternFile("grow.qraw", 10);
    {
        const int before = gHeaderUpdates;
        Access reader(file->openAccessStream(AudioCoding::kRead));
        EXPECT_TRUE(reader->close());
        EXPECT_EQ(gHeaderUpdates, before);
    }
    const int before = gHeaderUpdates;
    Access writer(
        file->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite | AudioCoding::kWriteInPlace));
    ASSERT_NE(writer.stream, nullptr);
    ASSERT_EQ(writer->setPosition(8), 8);
    const std::string more = patternFrames(8, 6);
    EXPECT_EQ(writer->write(6, more.data()), 6);
    EXPECT_EQ(file->getFrameCount(), 14);
    EXPECT_EQ(writer->write(0, more.data()), AudioCoding::kNoAccess);
    EXPECT_TRUE(writer->close());
    EXPECT_EQ(gHeaderUpdates - before, 1);
    EXPECT_EQ(readFile("grow.qraw"), rawFile(2, 16, 1, 44100.0f, 14, patternFrames(0, 14)));
}

// A writer finds the format's entries once and reads them on every block:
// what the file's setters or anyone holding its attributes change after the
// first write reaches the next write and the accessor's choice to convert,
// as the getters give it.
TEST_F(AudioFileAccessStreamTest, AWriterFollowsFormatChangesMadeAfterItsFirstWrite)
{
    AudioFile* file = patternFile("change.qraw", 10);
    Access writer(
        file->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite | AudioCoding::kWriteInPlace));
    ASSERT_NE(writer.stream, nullptr);
    CmRef<AudioAccessor> accessor(new AudioAccessor(writer.stream, 1, false));
    const auto formatIsTheGetters = [&]
    {
        AudioStreamFormat format;
        ASSERT_TRUE(writer->getStreamFormat(format));
        EXPECT_EQ(format.sampleRate, file->getSampleRate());
        EXPECT_EQ(format.sampleSize, file->getSampleSize());
        EXPECT_EQ(format.frameSize, file->getFrameSize());
        EXPECT_EQ(format.sampleFormat, file->getSampleFormat());
        EXPECT_EQ(format.frameFormat, file->getFrameFormat());
        EXPECT_EQ(format.channels, file->getChannels());
        EXPECT_EQ(format.byteOrder, file->getByteOrder());
    };
    const std::string frames = patternFrames(10, 4);
    ASSERT_EQ(writer->setPosition(10), 10);
    EXPECT_FALSE(accessor->needsConversion());
    EXPECT_EQ(writer->write(2, frames.data()), 2);
    EXPECT_EQ(file->getFrameCount(), 12);
    formatIsTheGetters();

    // A value changed in place: one channel of two bytes from here on.
    file->setChannels(1);
    EXPECT_TRUE(accessor->needsConversion());
    formatIsTheGetters();
    EXPECT_EQ(writer->write(2, frames.data()), 2);
    EXPECT_EQ(writer->getPosition(), 26);
    EXPECT_EQ(file->getFrameCount(), 26);
    accessor->setChannels(1);
    EXPECT_FALSE(accessor->needsConversion());

    // The sample size changed the same way.
    file->setSampleSize(8);
    EXPECT_TRUE(accessor->needsConversion());
    formatIsTheGetters();
    EXPECT_EQ(writer->write(1, frames.data()), 1);
    EXPECT_EQ(file->getFrameCount(), 53);

    // Entries taken out and made anew: the writer finds the new ones.
    file->getAttributes().removeAttribute("AudioFrameSize");
    formatIsTheGetters();
    EXPECT_EQ(writer->write(1, frames.data()), AudioCoding::kNoAccess);
    file->getAttributes().setAttribute("AudioFrameSize", Variant(int64(4)), AudioFile::kFormatKey);
    formatIsTheGetters();
    ASSERT_EQ(writer->setPosition(14), 14);
    EXPECT_EQ(writer->write(1, frames.data()), 1);
    EXPECT_EQ(writer->getPosition(), 15);
    // 53 frames of one byte end where 14 of four do, so the count stays.
    EXPECT_EQ(file->getFrameCount(), 53);
    file->getAttributes().removeAttribute("MediaFrameCount");
    EXPECT_EQ(writer->write(1, frames.data()), 1);
    EXPECT_EQ(file->getFrameCount(), 16);
    EXPECT_EQ(writer->write(1, frames.data()), 1);
    EXPECT_EQ(file->getFrameCount(), 17);
    file->getAttributes().setAttribute("MediaFrameCount", Variant(0.5), AudioFile::kInfoKey);
    EXPECT_EQ(file->getFrameCount(), 0);
    EXPECT_EQ(writer->write(1, frames.data()), 1);
    EXPECT_EQ(file->getFrameCount(), 18);
}

// Readers ask the format and the length before every block: through the
// entries a file's access stream found once, and for a cluster through its
// first file's access stream. What they answer follows the file's changes
// as the getters do.
TEST_F(AudioFileAccessStreamTest, ReadersAskTheFormatAndLengthAsTheGettersAnswerThem)
{
    AudioFile* file = patternFile("asked.qraw", 10);
    Access reader(file->openAccessStream(AudioCoding::kRead));
    ASSERT_NE(reader.stream, nullptr);
    CmRef<AudioAccessor> accessor(new AudioAccessor(reader.stream, 1, false));
    CmRef<AudioCluster> cluster(new AudioCluster(file));
    Access clusterReader(cluster->openAccessStream(AudioCoding::kRead));
    ASSERT_NE(clusterReader.stream, nullptr);
    CmRef<AudioAccessor> clusterAccessor(new AudioAccessor(clusterReader.stream, 1, false));
    const auto answersAsTheGetters = [&](const char* step, bool sameRate = true)
    {
        int64 frames = -1;
        ASSERT_TRUE(reader->getStreamFrameCount(frames)) << step;
        EXPECT_EQ(frames, file->getFrameCount()) << step;
        if (sameRate) EXPECT_EQ(accessor->getFrameCount(), file->getFrameCount()) << step;
        AudioStreamFormat format;
        ASSERT_TRUE(clusterReader->getStreamFormat(format)) << step;
        EXPECT_EQ(format.sampleRate, cluster->getSampleRate()) << step;
        EXPECT_EQ(format.sampleSize, cluster->getSampleSize()) << step;
        EXPECT_EQ(format.frameSize, cluster->getFrameSize()) << step;
        EXPECT_EQ(format.channels, cluster->getChannels()) << step;
        EXPECT_EQ(format.byteOrder, cluster->getByteOrder()) << step;
    };
    answersAsTheGetters("as opened");
    EXPECT_FALSE(clusterAccessor->needsConversion());

    file->setChannels(1);
    answersAsTheGetters("one channel");
    EXPECT_TRUE(clusterAccessor->needsConversion());
    clusterAccessor->setChannels(1);
    EXPECT_FALSE(clusterAccessor->needsConversion());

    // A rate of its own: the accessor's length is the converted one.
    file->setSampleRate(22050.0f);
    answersAsTheGetters("another rate", false);
    EXPECT_TRUE(clusterAccessor->needsConversion());
    EXPECT_EQ(accessor->getFrameCount(), 20);
    file->setSampleRate(44100.0f);

    file->setFrameCount(7);
    answersAsTheGetters("a new length");
    file->getAttributes().removeAttribute("MediaFrameCount");
    answersAsTheGetters("no length");
    EXPECT_EQ(accessor->getFrameCount(), 0);
    file->getAttributes().setAttribute("MediaFrameCount", Variant(int64(9)), AudioFile::kInfoKey);
    answersAsTheGetters("the length made anew");
}

// A writer's seek to where its last write left it is left out: writes in
// turn, reads back there and writes elsewhere still land where they are asked.
TEST_F(AudioFileAccessStreamTest, WritesInTurnReadsBackAndWritesElsewhereLandWhereAsked)
{
    AudioFile* file = patternFile("turns.qraw", 10);
    Access stream(
        file->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite | AudioCoding::kWriteInPlace));
    ASSERT_NE(stream.stream, nullptr);
    const std::string more = patternFrames(10, 6);
    ASSERT_EQ(stream->setPosition(10), 10);
    EXPECT_EQ(stream->write(3, more.data()), 3);
    ASSERT_EQ(stream->setPosition(13), 13);
    EXPECT_EQ(stream->write(3, more.data() + 12), 3);
    EXPECT_EQ(stream->getPosition(), 16);
    EXPECT_EQ(file->getFrameCount(), 16);
    // Read back at the end of a write, then behind it.
    EXPECT_TRUE(readsPattern(stream.stream, 13, 3));
    EXPECT_TRUE(readsPattern(stream.stream, 8, 8));
    // Written over after a read, and after a write somewhere else.
    const std::string start = patternFrames(0, 2);
    ASSERT_EQ(stream->setPosition(16), 16);
    EXPECT_EQ(stream->write(1, start.data()), 1);
    ASSERT_EQ(stream->setPosition(11), 11);
    EXPECT_EQ(stream->write(1, start.data() + 4), 1);
    ASSERT_EQ(stream->setPosition(12), 12);
    EXPECT_EQ(stream->write(1, start.data()), 1);
    EXPECT_TRUE(stream->close());
    const std::string expected = patternFrames(0, 11) + patternFrames(1, 1) + patternFrames(0, 1) +
                                 patternFrames(13, 3) + patternFrames(0, 1);
    EXPECT_EQ(readFile("turns.qraw"), rawFile(2, 16, 1, 44100.0f, 17, expected));
}

TEST_F(AudioFileAccessStreamTest, BlocksAreLoadedWholeAndReplacedInTheOrderLoaded)
{
    const int32 blockFrames = kBlock / 4;
    AudioFile* file = patternFile("blocks.qraw", int64(blockFrames) * 6);
    Access stream(blockStream(file));
    const int32 size = AudioBlockCache::blockSizeOf(file);
    ASSERT_GT(size, 0);
    const int64 framesPerBlock = size / 4;
    // Across the border of blocks 0 and 1: both come in.
    EXPECT_TRUE(readsPattern(stream.stream, framesPerBlock - 10, 20));
    EXPECT_EQ(AudioBlockCache::blockIndicesOf(file), (std::vector<int32>{0, 1}));
    EXPECT_TRUE(readsPattern(stream.stream, framesPerBlock * 2 + 5, 1));
    EXPECT_TRUE(readsPattern(stream.stream, framesPerBlock * 3 + 5, 1));
    // Block 0 used last, yet loaded first: the fifth index replaces it.
    EXPECT_TRUE(readsPattern(stream.stream, 100, 1));
    EXPECT_TRUE(readsPattern(stream.stream, framesPerBlock * 4 + 5, 1));
    EXPECT_EQ(AudioBlockCache::blockIndicesOf(file), (std::vector<int32>{4, 1, 2, 3}));
    // A long read through every block.
    EXPECT_TRUE(readsPattern(stream.stream, 3, static_cast<int32>(framesPerBlock * 5)));
}

TEST_F(AudioFileAccessStreamTest, SuccessiveSetsTakeTheFiveBlockSizesInTurn)
{
    std::vector<int32> sizes;
    for (int32 i = 0; i < 6; ++i)
    {
        AudioFile* file = patternFile("size" + std::to_string(i) + ".qraw", 4);
        Access stream(blockStream(file));
        sizes.push_back(AudioBlockCache::blockSizeOf(file));
    }
    for (int32 i = 0; i < 5; ++i)
    {
        const int32 next = sizes[i] == kBlock - 4 * AudioBlockCache::kSizeStep
                               ? kBlock
                               : sizes[i] - AudioBlockCache::kSizeStep;
        EXPECT_EQ(sizes[i + 1], next) << i;
    }
    EXPECT_EQ(sizes[5], sizes[0]);
}

TEST_F(AudioFileAccessStreamTest, TrimmingRemovesTheLeastRecentlyUsedSetNoStreamUses)
{
    AudioFile::setBlockReaderCount(0);
    std::vector<AudioFile*> files;
    for (int32 i = 0; i < 6; ++i)
        files.push_back(patternFile("trim" + std::to_string(i) + ".qraw", 4));
    // The first set stays in use; the next four are used and given back. With
    // no readers four sets may stay: giving back the fourth finds five and
    // removes the oldest unused one, never the one in use.
    Access inUse(blockStream(files[0]));
    for (int32 i = 1; i < 5; ++i)
    {
        Access released(blockStream(files[i]));
    }
    EXPECT_TRUE(AudioBlockCache::hasSet(files[0]));
    EXPECT_FALSE(AudioBlockCache::hasSet(files[1]));
    for (int32 i = 2; i < 5; ++i)
        EXPECT_TRUE(AudioBlockCache::hasSet(files[i])) << i;
    {
        Access released(blockStream(files[5]));
    }
    EXPECT_TRUE(AudioBlockCache::hasSet(files[0]));
    EXPECT_FALSE(AudioBlockCache::hasSet(files[2]));
    for (int32 i = 3; i < 6; ++i)
        EXPECT_TRUE(AudioBlockCache::hasSet(files[i])) << i;
    // A file that goes takes its set along.
    AudioFile::releaseBlockBuffers(files[5]);
    EXPECT_FALSE(AudioBlockCache::hasSet(files[5]));
}

TEST_F(AudioFileAccessStreamTest, TheEngineSizesTheBlockPoolByItsReaders)
{
    AudioFile::reserveBlockBuffers(2);
    EXPECT_EQ(AudioBlockCache::getReaderCount(), 2);
    EXPECT_GE(AudioBlockCache::countPooledBuffers(), 12 - 4 * AudioBlockCache::countSets());
    AudioFile::setBlockReaderCount(0);
    EXPECT_EQ(AudioBlockCache::getReaderCount(), 0);
    EXPECT_LE(AudioBlockCache::countPooledBuffers(), 4);
}

TEST_F(AudioFileAccessStreamTest, ABlockWhoseLoadFailedIsLoadedAgainNextTime)
{
    const int32 blockFrames = kBlock / 4;
    AudioFile* file = patternFile("short.qraw", blockFrames);
    Access stream(blockStream(file));
    const int64 framesPerBlock = AudioBlockCache::blockSizeOf(file) / 4;
    // The file is said to be longer than it is (its writer is still at work).
    file->setFrameCount(framesPerBlock * 3);
    std::vector<int16> frames(20);
    ASSERT_EQ(stream->setPosition(framesPerBlock * 2 + 1), framesPerBlock * 2 + 1);
    EXPECT_EQ(stream->read(10, frames.data()), AudioCoding::kNoAccess);
    EXPECT_EQ(AudioBlockCache::blockIndicesOf(file), (std::vector<int32>{-1}));
    // The frames arrive; the block is read again.
    const int64 onDisk = blockFrames;
    std::ofstream(at("short.qraw"), std::ios::binary | std::ios::app)
        << patternFrames(onDisk, framesPerBlock * 3 - onDisk);
    EXPECT_TRUE(readsPattern(stream.stream, framesPerBlock * 2 + 1, 10));
}

TEST_F(AudioFileAccessStreamTest, ReadersOnSeveralThreadsShareTheBlocksOfOneFile)
{
    const int64 total = int64(kBlock / 4) * 5 + 123;
    AudioFile* file = patternFile("shared.qraw", total);
    constexpr int32 kReaders = 4;
    std::vector<AudioAccessStream*> streams;
    for (int32 i = 0; i < kReaders; ++i)
        streams.push_back(blockStream(file));
    std::atomic<int32> failures{0};
    {
        ThreadGroup threads;
        for (int32 r = 0; r < kReaders; ++r)
            threads.start(
                [&, r]
                {
                    AudioAccessStream* stream = streams[r];
                    // Each reader walks the file in chunks of its own size,
                    // from its own start, wrapping at the end.
                    const int32 chunk = 1000 + r * 777;
                    std::vector<int16> frames(static_cast<std::size_t>(chunk) * 2);
                    int64 position = (total / kReaders) * r;
                    for (int32 pass = 0; pass < 60; ++pass)
                    {
                        if (stream->setPosition(position) != position) ++failures;
                        const int32 read = stream->read(chunk, frames.data());
                        const int32 expected = static_cast<int32>(std::min<int64>(chunk, total - position));
                        if (read != expected || !isPattern(frames, position, read)) ++failures;
                        position = position + read >= total ? 0 : position + read;
                    }
                });
        threads.joinWithin(std::chrono::seconds(120));
    }
    EXPECT_EQ(failures, 0);
    for (AudioAccessStream* stream : streams)
    {
        stream->close();
        stream->destroy();
    }
    EXPECT_LE(AudioBlockCache::blockIndicesOf(file).size(), 4u);
}

namespace InPlaceTesting
{

// Keeps what a stream hands in place; refuses the piece after `allowed` (-1: none).
struct CollectingSink : AudioBytesSink
{
    explicit CollectingSink(int32 frameSize) : frameSize(frameSize) {}
    bool take(const void* bytes, int32 frames) override
    {
        pieces.push_back(frames);
        const auto* begin = static_cast<const uint8*>(bytes);
        collected.insert(collected.end(), begin, begin + static_cast<std::ptrdiff_t>(frames) * frameSize);
        return allowed < 0 || static_cast<int32>(pieces.size()) < allowed;
    }
    int32 frameSize;
    int32 allowed = -1;
    std::vector<int32> pieces;
    std::vector<uint8> collected;
};

} // namespace InPlaceTesting

using InPlaceTesting::CollectingSink;

TEST_F(AudioFileAccessStreamTest, BytesHandedInPlaceAreTheBytesReadAcrossEveryBlockBorder)
{
    // 24-bit stereo: six bytes a frame, which no block size divides, so
    // frames span the borders.
    constexpr int32 kFrameSize = 6;
    const int64 total = int64(kBlock / kFrameSize) * 3 + 77;
    std::string bytes(static_cast<std::size_t>(total * kFrameSize), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    writeFile("spans.qraw", rawFile(2, 24, 1, 44100.0f, total, bytes));
    AudioFile* file = open("spans.qraw");
    ASSERT_EQ(file->getFrameCount(), total);
    Access inPlace(blockStream(file));
    Access copying(blockStream(file));

    // Odd lengths from odd starts, across the borders and up to the end.
    for (const int64 start : {int64(0), int64(54612), int64(kBlock / kFrameSize - 3), total - 1000})
        for (const int32 count : {1, 5, 4099, 60000})
        {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(count));
            const int32 expected = static_cast<int32>(std::min<int64>(count, total - start));
            std::vector<uint8> read(static_cast<std::size_t>(count) * kFrameSize);
            ASSERT_EQ(copying->setPosition(start), start);
            ASSERT_EQ(copying->read(count, read.data()), expected);
            read.resize(static_cast<std::size_t>(expected) * kFrameSize);
            CollectingSink sink(kFrameSize);
            ASSERT_EQ(inPlace->setPosition(start), start);
            EXPECT_EQ(inPlace->readInPlace(count, sink), expected);
            EXPECT_EQ(sink.collected, read);
            EXPECT_EQ(inPlace->getPosition(), start + expected);
        }

    // A sink that refuses the second piece stops the read after it.
    CollectingSink refusing(kFrameSize);
    refusing.allowed = 2;
    ASSERT_EQ(inPlace->setPosition(0), 0);
    const int32 handed = inPlace->readInPlace(static_cast<int32>(total), refusing);
    ASSERT_EQ(refusing.pieces.size(), 2u);
    EXPECT_EQ(handed, refusing.pieces[0] + refusing.pieces[1]);
    EXPECT_LT(handed, total);
    EXPECT_EQ(inPlace->getPosition(), handed);
    // A stream without a block cache cannot hand its bytes.
    Access plain(file->openAccessStream(AudioCoding::kRead));
    CollectingSink unused(kFrameSize);
    EXPECT_EQ(plain->readInPlace(10, unused), AudioCoding::kNotInPlace);
    EXPECT_TRUE(unused.pieces.empty());
}

TEST_F(AudioFileAccessStreamTest, ConvertingInPlaceReadsTheSameFloatsAsConvertingACopy)
{
    // A 24-bit mono, a 24-bit stereo and a 16-bit stereo file, each read as
    // floats through a cluster the way a channel reads it (from the block
    // cache, converted where the bytes lie) and through plain file access
    // (copied first), in odd steps, interleaved and into channel buffers,
    // also over a cut to silence.
    struct Case
    {
        uint16 channels, bits;
        int32 frameFormat;
        bool cut;
    };
    const Case cases[] = {
        {1, 24, AudioCoding::kInterleaved, false},    {2, 24, AudioCoding::kInterleaved, false},
        {2, 24, AudioCoding::kChannelBuffers, false}, {2, 16, AudioCoding::kChannelBuffers, false},
        {1, 24, AudioCoding::kInterleaved, true},     {2, 16, AudioCoding::kChannelBuffers, true},
    };
    int32 made = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits) + " format " +
                     std::to_string(c.frameFormat) + (c.cut ? " cut" : ""));
        const int32 frameSize = c.channels * c.bits / 8;
        const int64 total = int64(kBlock / frameSize) * 2 + 999;
        std::string bytes(static_cast<std::size_t>(total * frameSize), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 13 + i / 509 + made) & 0xFF);
        const std::string name = "convert" + std::to_string(made++) + ".qraw";
        writeFile(name, rawFile(c.channels, c.bits, 1, 44100.0f, total, bytes));
        AudioFile* file = open(name);
        CmRef<AudioCluster> cluster(new AudioCluster(file));
        if (c.cut)
            if (AudioCluster* removed = cluster->cutToSilence(70000, 3000)) removed->releaseRef();

        const auto reader = [&](int32 mode)
        {
            auto* accessor = new AudioAccessor(cluster.get(), mode, 1);
            accessor->setSampleSize(32);
            accessor->setSampleFormat(AudioCoding::kFloat);
            accessor->setFrameFormat(c.frameFormat);
            accessor->setVolume(0.75f);
            return accessor;
        };
        const CmRef<AudioAccessor> direct(
            reader(AudioCoding::kRead | AudioCoding::kPassOn | AudioCoding::kDirect));
        const CmRef<AudioAccessor> copying(reader(AudioCoding::kRead));
        ASSERT_TRUE(direct->isValid());
        ASSERT_TRUE(copying->isValid());
        for (AudioAccessor* accessor : {direct.get(), copying.get()})
            ASSERT_EQ(accessor->setPosition(3), 3);
        for (int64 at = 3; at < total;)
        {
            const int32 step = static_cast<int32>(std::min<int64>(8191, total - at));
            std::vector<float> samples[2];
            for (int32 r = 0; r < 2; ++r)
            {
                AudioAccessor* accessor = r == 0 ? direct.get() : copying.get();
                samples[r].assign(static_cast<std::size_t>(step) * c.channels, -5.0f);
                float* sides[2] = {samples[r].data(), samples[r].data() + step};
                void* target = c.frameFormat == AudioCoding::kChannelBuffers ? static_cast<void*>(sides)
                                                                             : samples[r].data();
                ASSERT_EQ(accessor->readFrames(step, target), step) << at;
            }
            ASSERT_EQ(std::memcmp(samples[0].data(), samples[1].data(), samples[0].size() * sizeof(float)), 0)
                << at;
            at += step;
        }
    }
}
