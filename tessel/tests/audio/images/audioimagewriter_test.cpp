/*
 * Checks that peak entries gathered while audio is being recorded equal those computed from the
 * finished frames. Each entry is a pair of magnitudes, positive then negative, for one channel
 * over 256 frames. Frames passed to add() become entries in a staging ring, flush() hands these to
 * the image, and finish() fills in the frames that were never added. The tests call start() before
 * the first add(), and the expected values come from a plain recomputation over a saw that depends
 * only on the frame number.
 */
#include "audio/images/audioimagewriter.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using AudioTesting::MemoryStream;

namespace
{

// A stream of the recording's coding whose length the test sets.
class RecordingStream : public MemoryStream
{
public:
    explicit RecordingStream(int32 channels) : MemoryStream(codingOf(channels)) {}
    bool isValid() override { return readable; }
    // Static because it supplies the argument for the base class constructor, before any member of
    // this object exists.
    static Coding codingOf(int32 channels)
    {
        Coding coding;
        coding.channels = channels;
        return coding;
    }

    // Cleared by a test to make the stream report itself invalid from then on, while its bytes
    // stay in place.
    bool readable = true;
};

// `count` stereo frames of a saw whose value depends on the frame number.
std::vector<float> sawFrames(int64 first, int32 count, int32 channels)
{
    std::vector<float> frames;
    // Counting from the absolute frame number lets consecutive blocks join into one continuous
    // signal. Values run from -1.0 to 1.0: frame 0 of channel 0 gives (0 - 1000) / 1000 = -1.0,
    // frame 1 gives -0.993.
    for (int64 k = first; k < first + count; ++k)
        for (int32 c = 0; c < channels; ++c)
            frames.push_back(static_cast<float>((k * 7 + c * 3) % 2001 - 1000) / 1000.0f);
    return frames;
}

// What a build computes for the same frames.
std::vector<float> expectedEntries(int64 frames, int32 channels)
{
    std::vector<float> all = sawFrames(0, static_cast<int32>(frames), channels);
    std::vector<float> entries;
    // A trailing partial step yields nothing: 300 frames produce entries for frames 0 to 255 only,
    // and the other 44 are ignored.
    for (int64 step = 0; step + 256 <= frames; step += 256)
        for (int32 c = 0; c < channels; ++c)
        {
            // Both peaks are kept as magnitudes starting at zero, so a step without samples of one
            // sign gets 0.0 for that sign.
            float positive = 0.0f, negative = 0.0f;
            for (int64 k = step; k < step + 256; ++k)
            {
                const float v = all[static_cast<std::size_t>(k * channels + c)];
                if (v > 0.0f)
                    positive = std::max(positive, v);
                else
                    negative = std::max(negative, -v);
            }
            entries.push_back(positive);
            entries.push_back(negative);
        }
    return entries;
}

std::vector<float> imageEntries(const AudioImage& image)
{
    std::vector<float> values;
    for (uint32 i = 0; i < image.getEntryCount(); ++i)
    {
        const float* entry = image.getEntry(i);
        // Stopping at a null entry leaves the result short, so the comparison fails on size
        // instead of reading through null.
        if (!entry) break;
        values.push_back(entry[0]);
        values.push_back(entry[1]);
    }
    return values;
}

} // namespace

TEST(AudioImageWriter, StagesWholeStepsAndCarriesPartialOnes)
{
    RecordingStream stream(2);
    AudioImage image(&stream, nullptr, false);
    AudioImageWriter* writer = AudioImageWriter::create(&image);
    ASSERT_NE(writer, nullptr);
    writer->start();
    EXPECT_EQ(writer->getStagingCapacity(), 32768u);
    // Room in the image: one zero-filled step of 2 × 32768 bytes.
    ASSERT_EQ(image.countBlocks(), 1);
    EXPECT_EQ(image.blockCapacity(0), 65536u);

    const std::vector<float> frames = sawFrames(0, 300, 2);
    EXPECT_TRUE(writer->add(frames.data(), 300));
    // One whole step of two channels, two floats each: 2 × 2 × 4 = 16 bytes. The image still
    // counts no entries until flush().
    EXPECT_EQ(writer->getStagedBytes(), 16u);
    EXPECT_EQ(writer->getFramesInEntry(), 44);
    EXPECT_EQ(image.getEntryCount(), 0u);
    writer->flush();
    EXPECT_EQ(image.getEntryCount(), 2u);
    EXPECT_EQ(imageEntries(image), expectedEntries(256, 2));
    delete writer;

    AudioImageWriter* unstarted = AudioImageWriter::create(&image);
    // Adding before start() is refused and leaves the writer failed, so finish() reports false as
    // well.
    EXPECT_FALSE(unstarted->add(frames.data(), 10));
    EXPECT_TRUE(unstarted->hasFailed());
    EXPECT_FALSE(unstarted->finish());
    delete unstarted;

    AudioImage streamless;
    EXPECT_EQ(AudioImageWriter::create(&streamless), nullptr);
}

TEST(AudioImageWriter, WrapsItsRingAndHandsOverEveryEntryInOrder)
{
    RecordingStream stream(2);
    AudioImage image(&stream, nullptr, false);
    AudioImageWriter* writer = AudioImageWriter::create(&image);
    writer->start();
    int64 added = 0;
    bool wrapped = false;
    // Blocks of 4096 frames (256 bytes of entries), flushed after every one,
    // so nothing is overwritten before it is handed over.
    for (int32 block = 0; block < 300; ++block)
    {
        const std::vector<float> frames = sawFrames(added, 4096, 2);
        // Read after the previous flush, so a smaller value after add() can only come from the
        // ring starting over. The 300 blocks stage 76800 bytes, more than two laps of 32768.
        const uint32 before = writer->getStagedBytes();
        ASSERT_TRUE(writer->add(frames.data(), 4096)) << block;
        if (writer->getStagedBytes() < before) wrapped = true;
        added += 4096;
        writer->flush();
    }
    EXPECT_TRUE(wrapped);
    EXPECT_GT(writer->getLapEnd(), 0u);
    EXPECT_EQ(imageEntries(image), expectedEntries(added, 2));
    delete writer;
}

TEST(AudioImageWriter, FailsRatherThanOverwriteEntriesNotHandedOver)
{
    RecordingStream stream(1);
    AudioImage image(&stream, nullptr, false);
    AudioImageWriter* writer = AudioImageWriter::create(&image);
    writer->start();
    const std::vector<float> frames = sawFrames(0, 256 * 1000, 1);
    ASSERT_TRUE(writer->add(frames.data(), 256 * 1000));
    writer->flush();
    // Without a flush the next laps run into the entries not yet handed over.
    bool failed = false;
    // Each mono call stages 1000 entries of 8 bytes, 8000 bytes in all. Five unflushed calls need
    // 40000 bytes, more than the ring's 32768, so the failure must come well within ten rounds.
    for (int32 i = 0; i < 10 && !failed; ++i)
        failed = !writer->add(frames.data(), 256 * 1000);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(writer->hasFailed());
    const uint32 entries = image.getEntryCount();
    // After the failure a flush must add nothing to the image.
    writer->flush();
    EXPECT_EQ(image.getEntryCount(), entries);
    EXPECT_FALSE(writer->finish());
    delete writer;
}

TEST(AudioImageWriter, FinishBuildsWhatTheRecordingDidNotCover)
{
    // The written "file": 2048 frames, of which the display saw only 1000.
    RecordingStream stream(2);
    const std::vector<float> saw = sawFrames(0, 2048, 2);
    stream.bytes.resize(2048 * 4);
    auto* samples = reinterpret_cast<int16*>(stream.bytes.data());
    std::vector<float> recorded;
    for (std::size_t i = 0; i < saw.size(); ++i)
    {
        samples[i] = static_cast<int16>(saw[i] * 32767.0f);
        // Taken back from the stored integer, not from the saw, so the rounding is the same on
        // both sides of the exact comparison below: 0.5 is stored as 16383 and comes back as about
        // 0.49997.
        recorded.push_back(static_cast<float>(samples[i]) / 32768.0f);
    }
    AudioImage image(&stream, nullptr, false);
    AudioImageWriter* writer = AudioImageWriter::create(&image);
    writer->start();
    ASSERT_TRUE(writer->add(recorded.data(), 1000));
    writer->flush();
    EXPECT_EQ(image.getEntryCount(), 6u); // three whole steps of two channels
    ASSERT_TRUE(writer->finish());
    // 2048 / 256 = 8 steps of two channels. The fourth step was only partly recorded, 232 of its
    // 256 frames, so finish() has to complete it from the stream.
    EXPECT_EQ(image.getEntryCount(), 16u);
    AudioImage built(&stream, nullptr, false);
    ASSERT_TRUE(built.build(false, 0, 0, nullptr));
    EXPECT_EQ(imageEntries(image), imageEntries(built));
    delete writer;

    // A file that cannot be read: the entries of the recorded frames count.
    AudioImage partial(&stream, nullptr, false);
    AudioImageWriter* second = AudioImageWriter::create(&partial);
    second->start();
    ASSERT_TRUE(second->add(recorded.data(), 1000));
    second->flush();
    // Only now, because the first finish() and the reference build above both read this stream.
    stream.readable = false;
    EXPECT_FALSE(second->finish());
    // Integer division over all recorded frames, so the count is one above the six entries of the
    // whole steps.
    EXPECT_EQ(partial.getEntryCount(), 7u); // 2 × 1000 / 256
    EXPECT_FALSE(partial.hasFlag(AudioImage::kReadError));
    delete second;
}

TEST(AudioImageWriter, RecordsAndDisplaysOnTwoThreadsUnderOneLock)
{
    RecordingStream stream(2);
    AudioImage image(&stream, nullptr, false);
    AudioImageWriter* writer = AudioImageWriter::create(&image);
    std::mutex lock;
    {
        std::lock_guard<std::mutex> guard(lock);
        writer->start();
    }
    std::atomic<bool> recording{true};
    // 200 × 512 frames make 400 steps, or 6400 bytes of stereo entries. That fits the ring without
    // any flush, so add() succeeds however the two threads are scheduled.
    constexpr int32 kBlocks = 200;
    constexpr int32 kBlock = 512;
    {
        AudioTesting::ThreadGroup threads;
        threads.start(
            [&]
            {
                for (int32 block = 0; block < kBlocks; ++block)
                {
                    // Built before the lock is taken, which keeps the other thread's wait short.
                    const std::vector<float> frames = sawFrames(int64(block) * kBlock, kBlock, 2);
                    std::lock_guard<std::mutex> guard(lock);
                    EXPECT_TRUE(writer->add(frames.data(), kBlock));
                }
                recording = false;
            });
        threads.start(
            [&]
            {
                uint32 seen = 0;
                while (recording)
                {
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        writer->flush();
                    }
                    // Other threads read only the count while entries arrive.
                    const uint32 count = image.getEntryCount();
                    EXPECT_GE(count, seen);
                    seen = count;
                    std::this_thread::yield();
                }
            });
    }
    // The display loop may leave while the last blocks are still staged, so this hands over the
    // rest. It takes no lock and relies on both threads having ended with the scope above.
    writer->flush();
    EXPECT_EQ(imageEntries(image), expectedEntries(int64(kBlocks) * kBlock, 2));
    delete writer;
}
