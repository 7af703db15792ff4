/*
 * Exercises two in-memory streams: one that owns a growing block of samples, and one that lays
 * written samples over an unchanged source. The tests write ramps, move the position and read
 * back, so that each value tells which frame, and which of source, overlay or silence, it came
 * from. Position is state shared by reads and writes: both start at it and move it on. The overlay
 * stream also needs an open access stream before it can read, and counts its opens.
 */
#include "audio/streams/audiomemorystream.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using AudioTesting::MemoryStream;

namespace
{

// Consecutive values make a shifted, repeated or dropped frame show up in a comparison.
std::vector<int16> rampOf(int16 first, int32 count)
{
    std::vector<int16> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return values;
}

// Works for mono 16-bit streams only, as it allots one int16 per frame. The buffer starts at -1 so
// that a frame the stream leaves untouched differs from silence. The stream's own position is
// moved and not put back.
std::vector<int16> readMemory(AudioMemoryStream& stream, int64 at, int32 frames)
{
    std::vector<int16> out(static_cast<std::size_t>(frames), -1);
    stream.setPosition(at);
    EXPECT_EQ(stream.read(frames, out.data()), frames);
    return out;
}

// A mono 16-bit source whose frame k holds k.
MemoryStream* manipSource(int64 frames)
{
    MemoryStream::Coding coding;
    coding.channels = 1;
    auto* source = new MemoryStream(coding, frames);
    // The samples are written straight into the source's bytes. Frame numbers must fit an int16,
    // so the source should hold at most 32768 frames.
    auto* samples = reinterpret_cast<int16*>(source->bytes.data());
    for (int64 k = 0; k < frames; ++k)
        samples[k] = static_cast<int16>(k);
    return source;
}

} // namespace

TEST(AudioMemoryStream, StartsEmptyAndReadsSilenceInItsCoding)
{
    AudioMemoryStream stream;
    EXPECT_EQ(stream.getSampleRate(), 44100.0f);
    EXPECT_EQ(stream.getSampleSize(), 16);
    EXPECT_EQ(stream.getChannels(), 1);
    EXPECT_EQ(stream.getFrameSize(), 2);
    EXPECT_EQ(stream.getFrameCount(), 0);
    EXPECT_EQ(stream.getPath(), nullptr);
    EXPECT_EQ(stream.createAccessStream(AudioCoding::kRead), nullptr);
    // Filled with 9 so that zeros afterwards prove the read wrote silence. Ten mono 16-bit frames
    // take all 20 bytes.
    std::vector<uint8> out(20, 9);
    AudioAccessStream* access = stream.openAccessStream(AudioCoding::kRead);
    ASSERT_EQ(access, stream.openAccessStream(AudioCoding::kWrite)); // the one member
    EXPECT_EQ(access->read(10, out.data()), 10);
    EXPECT_EQ(out, std::vector<uint8>(20, 0));
    EXPECT_EQ(access->getPosition(), 10);
    access->destroy(); // a member: nothing happens

    AudioMemoryStream unsigned8;
    unsigned8.setSampleSize(8);
    unsigned8.setSampleFormat(AudioCoding::kUnsigned);
    EXPECT_EQ(unsigned8.read(4, out.data()), 4);
    // Unsigned samples rest at the middle of their range, so 8-bit silence is 128 and a zero byte
    // would be full negative level.
    EXPECT_EQ(std::vector<uint8>(out.begin(), out.begin() + 4), std::vector<uint8>(4, 128));

    AudioMemoryStream twelve;
    twelve.setSampleSize(12);
    twelve.setChannels(2);
    // Whole bytes are counted per sample before the channels multiply: 12 / 8 gives 1, times 2
    // channels is 2. Dividing all 24 bits together would give 3.
    EXPECT_EQ(twelve.getFrameSize(), 2);
}

TEST(AudioMemoryStream, GrowsWithWritesAndKeepsSilenceInGaps)
{
    AudioMemoryStream stream;
    // Writing behind the end makes the stream reach from 0 to the last written frame: 50 silent
    // frames plus 100 written ones give 150.
    stream.setPosition(50);
    const std::vector<int16> written = rampOf(1, 100);
    EXPECT_EQ(stream.write(100, written.data()), 100);
    EXPECT_EQ(stream.getFrameCount(), 150);
    EXPECT_EQ(stream.getPosition(), 150);
    std::vector<int16> expected(50, 0);
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_EQ(readMemory(stream, 0, 150), expected);
    // Before the start and behind the end: silence.
    AudioMemoryStream fromZero;
    fromZero.write(100, written.data());
    EXPECT_EQ(readMemory(fromZero, -5, 10), (std::vector<int16>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(readMemory(stream, 148, 4), (std::vector<int16>{99, 100, 0, 0}));
    // A negative position can be read as silence but not written: the write takes no frames and
    // the length stays as it was.
    stream.setPosition(-1);
    EXPECT_EQ(stream.write(1, written.data()), 0);
    EXPECT_EQ(stream.getFrameCount(), 150);

    // Unsigned 8-bit: the gap before a far write reads as 128.
    AudioMemoryStream bytes;
    bytes.setSampleSize(8);
    bytes.setSampleFormat(AudioCoding::kUnsigned);
    const uint8 one = 1;
    bytes.setPosition(3);
    bytes.write(1, &one);
    std::vector<uint8> read(4);
    bytes.setPosition(0);
    bytes.read(4, read.data());
    EXPECT_EQ(read, (std::vector<uint8>{128, 128, 128, 1}));
    // Lengthening without a write also works, here from 4 frames to 10.
    EXPECT_TRUE(bytes.setFrameCount(10));
    EXPECT_EQ(bytes.getFrameCount(), 10);
}

TEST(AudioMemoryStream, RoundTripsThroughBothArchiveForms)
{
    AudioMemoryStream original;
    original.setChannels(2);
    original.setSampleRate(48000.0f);
    // 40 values in two channels are the 20 frames written below.
    const std::vector<int16> written = rampOf(-20, 40);
    original.write(20, written.data());

    FAttributes list;
    ASSERT_TRUE(original.storeAttributes(list));
    AudioMemoryStream fromList;
    ASSERT_TRUE(fromList.restoreAttributes(list));
    EXPECT_TRUE(fromList.isEqual(&original));
    EXPECT_EQ(fromList.getFrameCount(), 20);
    EXPECT_EQ(fromList.getChannels(), 2);
    EXPECT_EQ(fromList.getSampleRate(), 48000.0f);

    FMemoryStream binary;
    {
        // The inner scope ends the writer before the buffer is rewound, so nothing it does on
        // destruction can happen in the middle of reading.
        FNewArchive writer(&binary, true);
        ASSERT_TRUE(writer.writeObject(&original, false));
    }
    binary.rewind();
    FNewArchive reader(&binary, false);
    // The object read back belongs to the caller, who must release it.
    CmObject* read = reader.readObject("AudioMemoryStream", false);
    ASSERT_NE(read, nullptr);
    auto* fromBinary = static_cast<AudioMemoryStream*>(read);
    EXPECT_TRUE(fromBinary->isEqual(&original));
    std::vector<int16> frames(40);
    fromBinary->read(20, frames.data());
    EXPECT_EQ(frames, written);
    read->releaseRef();

    FAttributes empty;
    AudioMemoryStream untouched;
    // Restoring fails without sample data, and a frame count alone does not help.
    EXPECT_FALSE(untouched.restoreAttributes(empty));
    empty.setInt64("FrameCount", 5);
    EXPECT_FALSE(untouched.restoreAttributes(empty));
}

TEST(AudioMemoryStream, ReadsNoFurtherThanItsBlockWhateverTheCountSays)
{
    // A stored list whose frame count claims far more than its data.
    FAttributes list;
    // The first four bytes do not come back as samples. Reading starts at the fifth, where the
    // pairs 1, 0 and 2, 0 are the little-endian values 1 and 2. The two further frames that the
    // count promises have no data behind them and read as silence.
    const uint8 data[8] = {0, 0, 0, 0, 1, 0, 2, 0};
    list.setBinary("Data", data, sizeof data);
    list.setInt64("FrameCount", 1000000);
    AudioMemoryStream stream;
    ASSERT_TRUE(stream.restoreAttributes(list));
    std::vector<int16> out(4, -1);
    EXPECT_EQ(stream.read(4, out.data()), 4);
    EXPECT_EQ(out, (std::vector<int16>{1, 2, 0, 0}));
}

TEST(AudioManipStream, ReadsTheOverlayInPlaceOfTheSource)
{
    MemoryStream* source = manipSource(400);
    auto* manip = new AudioManipStream(source);
    EXPECT_EQ(manip->getFrameCount(), 400);
    EXPECT_EQ(manip->getFrameSize(), 2);
    AudioAccessStream* access = manip->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    access->setPosition(100);
    const std::vector<int16> overlay = rampOf(10100, 100);
    EXPECT_EQ(access->write(100, overlay.data()), 100);
    EXPECT_EQ(access->getPosition(), 200);
    EXPECT_EQ(manip->getOverlayFirst(), 100);
    EXPECT_EQ(manip->getOverlayLast(), 199);

    struct Case
    {
        // The range from overlayFrom to overlayTo includes both ends, and -1 for both matches no
        // frame.
        int64 at;
        int32 frames;
        int16 firstValue; // the value at `at`
        int64 overlayFrom; // first frame read from the overlay, -1 for none
        int64 overlayTo;
    };
    // The overlay covers frames 100 to 199. The first case starts before it (80 to 99 from the
    // source, 100 to 129 from the overlay), the second lies inside, the third runs out of its end,
    // the fourth crosses both edges, and the last two stay outside, one ending right before frame
    // 100.
    for (const Case& test : {Case{80, 50, 80, 100, 129}, Case{120, 10, 10120, 120, 129},
                             Case{190, 20, 10190, 190, 199}, Case{90, 120, 90, 100, 199},
                             Case{300, 10, 300, -1, -1}, Case{0, 100, 0, -1, -1}})
    {
        std::vector<int16> out(static_cast<std::size_t>(test.frames), -1);
        access->setPosition(test.at);
        ASSERT_EQ(access->read(test.frames, out.data()), test.frames) << test.at;
        EXPECT_EQ(access->getPosition(), test.at + test.frames) << test.at;
        EXPECT_EQ(out[0], test.firstValue) << test.at;
        for (int32 i = 0; i < test.frames; ++i)
        {
            const int64 frame = test.at + i;
            const bool fromOverlay = frame >= test.overlayFrom && frame <= test.overlayTo;
            // The overlay ramp put 10100 at frame 100, so an overlaid frame reads as its number
            // plus 10000.
            EXPECT_EQ(out[i], static_cast<int16>(fromOverlay ? frame + 10000 : frame)) << frame;
        }
    }
    EXPECT_EQ(source->getFrameCount(), 400); // the source never changes
    EXPECT_EQ(reinterpret_cast<int16*>(source->bytes.data())[150], 150);
    access->close();
    manip->releaseRef();
    source->releaseRef();
}

TEST(AudioManipStream, FailsShortSourceReadsAndFillsWidenedGapsWithSilence)
{
    MemoryStream* source = manipSource(130);
    auto* manip = new AudioManipStream(source);
    AudioAccessStream* access = manip->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    const std::vector<int16> overlay = rampOf(1000, 10);
    access->setPosition(100);
    access->write(10, overlay.data());
    std::vector<int16> out(30);
    access->setPosition(105);
    // Frames 105 to 129 could be delivered, but a source part that comes up short fails the whole
    // read instead of shortening it.
    EXPECT_EQ(access->read(30, out.data()), -1); // the source ends at 130

    access->setPosition(60);
    access->write(10, overlay.data());
    // The overlay is one continuous range. Writing 60 to 69 next to the existing 100 to 109
    // therefore widens it to 60 to 109, and the frames between become part of it.
    EXPECT_EQ(manip->getOverlayFirst(), 60);
    EXPECT_EQ(manip->getOverlayLast(), 109);
    access->setPosition(68);
    ASSERT_EQ(access->read(4, out.data()), 4);
    // Frames 68 and 69 hold the end of the second write. Frames 70 and 71 lie in the gap and read
    // as silence, although the source holds 70 and 71 there.
    EXPECT_EQ(std::vector<int16>(out.begin(), out.begin() + 4), (std::vector<int16>{1008, 1009, 0, 0}));
    access->close();
    manip->releaseRef();
    source->releaseRef();
}

TEST(AudioManipStream, CountsOpensAndClosesTheSourceAtTheLast)
{
    MemoryStream* source = manipSource(10);
    AudioManipStream manip(source);
    AudioAccessStream* first = manip.openAccessStream(AudioCoding::kRead);
    AudioAccessStream* second = manip.openAccessStream(AudioCoding::kRead);
    ASSERT_NE(first, nullptr);
    // Both opens share one access stream and so one position; each needs its own close.
    EXPECT_EQ(first, second);
    first->setPosition(7);
    first->close();
    EXPECT_EQ(second->getPosition(), 7); // the source's access stream lives on
    second->close();
    // The last close drops the source's access stream, and the position answers 0 from then on.
    EXPECT_EQ(second->getPosition(), 0);
    int16 value = -1;
    EXPECT_EQ(manip.read(1, &value), -1); // nothing open

    AudioManipStream orphan(nullptr);
    EXPECT_EQ(orphan.openAccessStream(AudioCoding::kRead), nullptr);
    source->releaseRef();
}
