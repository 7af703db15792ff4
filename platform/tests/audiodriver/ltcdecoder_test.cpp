// The linear time code decoder against our own encoder: the rates and frame
// rates a real input carries, either polarity and direction, quiet, hot,
// offset, rounded and noisy signals, any block split; and what must give no
// frame: noise, silence, a cut, a broken sync word, labels out of range.

#include "platform/audiodriver/ltcdecoder.h"
#include "platform/tests/audiodriver/ltcencoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace Platform::Audio
{
namespace
{

using TestLtc::Code;
using TestLtc::Label;

// Feeds the samples to one decoder in pieces of `block` samples, as an audio callback would, and
// gathers the frames of all calls. `block` must be above 0, or the loop would not advance.
// `firstSample` is the stream position of the first sample.
std::vector<LtcFrame> decodeAll(double sampleRate, const std::vector<float>& samples, std::int32_t block,
                                std::int64_t firstSample = 0)
{
    LtcDecoder decoder(sampleRate);
    std::vector<LtcFrame> frames;
    LtcFrame found[64];
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(block))
    {
        // The last piece may be shorter: 1000 samples in blocks of 512 give 512 and then 488.
        const auto count = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(block), samples.size() - at));
        const std::int32_t n = decoder.process(samples.data() + at, count,
                                               firstSample + static_cast<std::int64_t>(at), found, 64);
        // The copy is held to 64, the size of `found`, even if the decoder reports a higher count.
        frames.insert(frames.end(), found, found + std::min(n, 64));
    }
    return frames;
}

Label labelOf(const LtcFrame& frame)
{
    return Label{frame.hours, frame.minutes, frame.seconds, frame.frames};
}

// Labels are compared as text so that a failure prints something like 10:59:58:20 instead of raw
// bytes.
std::string text(const Label& label)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%02d", label.hours, label.minutes, label.seconds,
                  label.frames);
    return buffer;
}

// One signal and the label of its first frame in playing order; for a reversed code the later
// labels count down from it.
struct DecodeCase
{
    const char* name;
    Code code;
    Label start;
};

// `fps` is the nominal count of labels in a second, so drop frame code is made with 30 and `drop`
// true.
Code make(double rate, int fps, bool drop = false)
{
    Code code;
    code.sampleRate = rate;
    code.framesPerSecond = fps;
    code.dropFrame = drop;
    return code;
}

std::vector<DecodeCase> decodeCases()
{
    std::vector<DecodeCase> cases;
    cases.push_back({"24 fps at 44.1 kHz", make(44100, 24), {1, 0, 0, 0}});
    // Forty frames from here cross the full hour: 5 finish second 58, 25 fill second 59, and the
    // last 10 belong to 11:00:00.
    cases.push_back({"25 fps at 48 kHz", make(48000, 25), {10, 59, 58, 20}});
    // After ten frames the label jumps from 00:00:59:29 to 00:01:00:02, the skip that drop frame
    // counting makes.
    cases.push_back({"29.97 drop at 48 kHz", make(48000, 30, true), {0, 0, 59, 20}});
    // Twenty frames in, the label wraps from 23:59:59:29 to midnight.
    cases.push_back({"30 fps at 96 kHz", make(96000, 30), {23, 59, 59, 10}});
    cases.push_back({"25 fps at 192 kHz", make(192000, 25), {2, 30, 0, 0}});
    cases.push_back({"24 fps at 22.05 kHz", make(22050, 24), {0, 0, 10, 0}});
    {
        Code code = make(44100, 30);
        code.inverted = true;
        cases.push_back({"inverted", code, {0, 10, 0, 0}});
    }
    {
        Code code = make(48000, 25);
        code.level = 0.003f; // about -50 dBFS
        cases.push_back({"quiet", code, {5, 0, 0, 0}});
    }
    {
        Code code = make(48000, 25);
        code.level = 1.0f;
        code.offset = 0.3;
        cases.push_back({"hot with an offset", code, {5, 0, 0, 0}});
    }
    {
        Code code = make(48000, 30, true);
        code.riseSamples = 3.0;
        code.noise = 0.05;
        code.level = 0.4f;
        // Runs into minute 10, where drop frame counting leaves out no labels, so 01:09:59:29 is
        // followed by 01:10:00:00.
        cases.push_back({"rounded and noisy", code, {1, 9, 59, 25}});
    }
    {
        Code code = make(48000, 25);
        code.reverse = true;
        // Starts just above a minute so that counting down borrows at once: after 00:01:00:00
        // comes 00:00:59:24.
        cases.push_back({"backwards", code, {0, 1, 0, 3}});
    }
    {
        Code code = make(44100, 30, true);
        code.reverse = true;
        code.inverted = true;
        // Backwards over a dropped pair: 00:02:00:02 is followed by 00:01:59:29.
        cases.push_back({"backwards, drop frame, inverted", code, {0, 2, 0, 3}});
    }
    {
        Code code = make(48000, 24);
        code.speed = 1.08;
        cases.push_back({"a little fast", code, {0, 0, 0, 0}});
    }
    {
        Code code = make(48000, 30);
        code.speed = 0.7;
        cases.push_back({"slow", code, {0, 0, 0, 0}});
    }
    {
        Code code = make(48000, 25);
        // Eight different hex digits, one for each group of user bits, so swapped groups or a
        // reversed bit order would show.
        code.userBits = 0x89ABCDEFu;
        cases.push_back({"user bits", code, {0, 0, 0, 0}});
    }
    return cases;
}

TEST(LtcDecoder, ReadsEveryFrameAfterTheFirstWithItsLabelRateAndEnd)
{
    constexpr int kFrames = 40;
    for (const DecodeCase& test : decodeCases())
    {
        SCOPED_TRACE(test.name);
        const Code& code = test.code;
        const std::vector<float> samples = TestLtc::encode(code, test.start, kFrames);
        // Position 1000 for the first sample shows whether the decoder counts from the given
        // position or from its own zero.
        const std::vector<LtcFrame> frames = decodeAll(code.sampleRate, samples, 512, 1000);
        // The first frame may go to finding the cell; every other one is read.
        ASSERT_GE(frames.size(), static_cast<std::size_t>(kFrames - 1));
        // The upper bound catches a frame reported twice.
        ASSERT_LE(frames.size(), static_cast<std::size_t>(kFrames));
        // Either 0 or 1, given the two bounds above; the expected label is moved on by as many
        // frames.
        const std::size_t skipped = kFrames - frames.size();
        Label expected = test.start;
        for (std::size_t k = 0; k < skipped; ++k)
            expected = TestLtc::step(code, expected, code.reverse ? -1 : 1);
        // A time code frame has 80 bits. At 48 kHz and 25 fps it lasts 1920 samples, 24 for each
        // bit.
        const double frameSamples = TestLtc::cellSamples(code) * 80.0;
        // Rounded edges blur the moment of a level change, so the allowance grows with the rise
        // time: 3 samples of rise allow 11 samples of error.
        const double tolerance = 2.0 + 3.0 * code.riseSamples;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            const LtcFrame& frame = frames[i];
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(text(labelOf(frame)), text(expected));
            EXPECT_EQ(frame.reverse, code.reverse);
            EXPECT_EQ(frame.dropFrame, code.dropFrame);
            if (code.speed == 1.0) EXPECT_EQ(frame.framesPerSecond, code.framesPerSecond);
            // Off speed the bit rate misleads; a label past 24 exists only at 30 frames.
            if (frame.frames >= 25) EXPECT_EQ(frame.framesPerSecond, 30);
            EXPECT_EQ(frame.userBits, code.userBits);
            // A frame's position is where it ends, hence the 1 added. At 48 kHz and 25 fps, with
            // one frame skipped, the first one read ends at 1000 + 1920 * 2 = 4840.
            const double end = 1000.0 + frameSamples * static_cast<double>(i + skipped + 1);
            EXPECT_NEAR(static_cast<double>(frame.sample), end, tolerance);
            EXPECT_NEAR(frame.samplesPerFrame, frameSamples, frameSamples * 0.01);
            expected = TestLtc::step(code, expected, code.reverse ? -1 : 1);
        }
    }
}

// Checks that the decoder carries its whole state from call to call, using the same noisy signal
// each time.
TEST(LtcDecoder, TheBlockSplitChangesNothing)
{
    Code code = make(44100, 25);
    code.noise = 0.02;
    const std::vector<float> samples = TestLtc::encode(code, {3, 4, 5, 6}, 20);
    // The reference is a single call with all the samples; its 20 frames fit into the 64 slots of
    // `decodeAll`.
    const std::vector<LtcFrame> whole =
        decodeAll(code.sampleRate, samples, static_cast<std::int32_t>(samples.size()));
    ASSERT_GE(whole.size(), 19u);
    // A block of 1 puts a call boundary at each sample, and 7 makes the boundaries drift through
    // the bits. At 1000 a frame of 1764 samples still spans several calls.
    for (std::int32_t block : {1, 7, 64, 1000})
    {
        SCOPED_TRACE(block);
        const std::vector<LtcFrame> split = decodeAll(code.sampleRate, samples, block);
        ASSERT_EQ(split.size(), whole.size());
        for (std::size_t i = 0; i < split.size(); ++i)
        {
            EXPECT_EQ(labelOf(split[i]), labelOf(whole[i]));
            // Exact equality, not a tolerance: the position may not depend on where a block ended.
            EXPECT_EQ(split[i].sample, whole[i].sample);
        }
    }
}

// Fills in frames by hand and checks `secondsAtSample` alone, without a decoder. A forward frame
// is complete at its end, so its time is one frame past the label; a backward frame completes at
// its start, so its time is the label's own.
TEST(LtcDecoder, TheTimeAtTheCompletingSampleCountsDropFrameLabels)
{
    struct Case
    {
        Label label;
        bool drop;
        int fps;
        bool reverse;
        double seconds;
    };
    // The true rate of drop frame code, about 29.97 frames a second, although its labels count to
    // 30.
    const double drop = 30000.0 / 1001.0;
    // Worked values: 00:00:01:12 at 24 fps is frame 36, and its end is 37 / 24 s. Ten minutes of
    // drop frame hold 18000 - 9 * 2 = 17982 frames, because nine of the ten minutes lose two
    // labels. The last label of the day ends at 86400 s and does not wrap to 0.
    const Case cases[] = {
        {{0, 0, 0, 0}, false, 25, false, 1.0 / 25.0},
        {{1, 0, 0, 0}, false, 25, true, 3600.0},
        {{0, 0, 1, 12}, false, 24, false, 37.0 / 24.0},
        // 00:01:00:02 is the 1800th frame in drop frame: 00:01:00:00 and :01 do not exist.
        {{0, 1, 0, 2}, true, 30, true, 1800.0 / drop},
        {{0, 10, 0, 0}, true, 30, true, 17982.0 / drop},
        {{0, 10, 0, 0}, false, 30, true, 600.0},
        {{23, 59, 59, 29}, false, 30, false, 86400.0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(text(test.label));
        LtcFrame frame;
        frame.hours = test.label.hours;
        frame.minutes = test.label.minutes;
        frame.seconds = test.label.seconds;
        frame.frames = test.label.frames;
        frame.dropFrame = test.drop;
        frame.framesPerSecond = test.fps;
        frame.reverse = test.reverse;
        EXPECT_NEAR(frame.secondsAtSample(), test.seconds, 1e-9);
    }
}

TEST(LtcDecoder, NoiseSilenceAndOffsetsAloneGiveNoFrame)
{
    // A fixed seed keeps the noise the same from run to run, so a failure can be repeated.
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    std::vector<float> noise(48000 * 4);
    for (float& sample : noise)
        sample = gauss(random);
    EXPECT_TRUE(decodeAll(48000, noise, 512).empty());

    // A level change every 20 samples at 48 kHz is 2400 bits a second, exactly the rate of 30 fps
    // code. The timing is therefore believable, and only the absent sync word keeps frames from
    // being reported.
    std::vector<float> square(48000 * 2);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 20) % 2 ? 0.5f : -0.5f; // one steady cell length: all zeros, no sync word
    EXPECT_TRUE(decodeAll(48000, square, 512).empty());

    // Silence and a constant level have no level changes to take timing from.
    EXPECT_TRUE(decodeAll(48000, std::vector<float>(48000, 0.0f), 512).empty());
    EXPECT_TRUE(decodeAll(48000, std::vector<float>(48000, 0.7f), 512).empty());
    std::vector<float> broken(48000, 0.5f);
    // Values that are not finite must give no frame either.
    broken[100] = NAN;
    broken[200] = INFINITY;
    EXPECT_TRUE(decodeAll(48000, broken, 512).empty());
}

// Silences a stretch that starts and ends inside frames, then checks that no damaged frame is
// reported and that reading resumes.
TEST(LtcDecoder, ACutLosesTheFrameItCrossesAndTheCodeIsReadAgainAfterIt)
{
    const Code code = make(48000, 25);
    std::vector<float> samples = TestLtc::encode(code, {0, 0, 0, 0}, 30);
    const double frameSamples = TestLtc::cellSamples(code) * 80.0;
    // Frames 10 to 14 lie in a 0.2 s gap of silence.
    const auto from = static_cast<std::size_t>(frameSamples * 10.3);
    // With 1920 samples a frame the gap runs from about sample 19776 to 28224. Frame 10 keeps its
    // first 30 percent and frame 14 its last 30 percent, so neither is whole.
    const auto to = static_cast<std::size_t>(frameSamples * 14.7);
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from),
              samples.begin() + static_cast<std::ptrdiff_t>(to), 0.0f);
    const std::vector<LtcFrame> frames = decodeAll(code.sampleRate, samples, 256);
    for (const LtcFrame& frame : frames)
    {
        // The frame number alone is enough here: the 30 frames end at 00:00:01:04, so numbers 10
        // to 14 occur only in the first second.
        const int n = frame.frames;
        EXPECT_TRUE(n < 10 || n > 14) << n;
    }
    // After the gap: the cell is found again and the frames read from the one after.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const LtcFrame& f) { return f.frames == 16; }));
    // Frame 29, the last one encoded, is 1 s and 4 frames at 25 fps; reading it shows that the
    // decoder kept up to the end.
    EXPECT_EQ(text(labelOf(frames.back())), "00:00:01:04");
}

// Damages single frames in the bit stream before it is turned into sound, so the signal's timing
// stays perfect and only the content can be the reason for refusing a frame.
TEST(LtcDecoder, AFrameWithABrokenSyncWordOrImpossibleLabelsIsNotRead)
{
    const Code code = make(48000, 30);
    Label label{0, 0, 0, 0};
    std::vector<bool> stream;
    std::vector<Label> labels;
    for (int f = 0; f < 12; ++f)
    {
        std::vector<bool> bits = TestLtc::frameBits(code, label);
        // Bits 64 to 79 hold the sync word; one flipped bit among them must be enough to lose the
        // frame.
        if (f == 5) bits[70] = !bits[70];                  // the sync word
        // Bits 0 to 3 weigh 1, 2, 4 and 8. Frame 7 has the first three set already, so its units
        // now read 15, which is no decimal digit.
        if (f == 7) bits[0] = bits[3] = true;              // frame units 9 ... with tens:
        if (f == 7) bits[8] = bits[9] = true;              // 39 frames
        // The weights 1, 2 and 8 in the seconds units add up to 11, again more than a digit can
        // be.
        if (f == 9) bits[16] = bits[19] = bits[17] = true; // second units 11
        stream.insert(stream.end(), bits.begin(), bits.end());
        labels.push_back(label);
        label = TestLtc::step(code, label, 1);
    }
    // One more bit after frame 11: the level change at its start marks the end of that frame's
    // last bit.
    stream.push_back(false);
    const std::vector<LtcFrame> frames = decodeAll(code.sampleRate, TestLtc::encodeBits(code, stream), 512);
    std::vector<int> read;
    for (const LtcFrame& frame : frames)
        read.push_back(frame.frames);
    // Frame 6 follows the broken sync word: its bits are still whole, so it is read.
    const std::vector<int> expected{1, 2, 3, 4, 6, 8, 10, 11};
    // Frame 0 goes to finding the bit length, and 5, 7 and 9 are the damaged ones. An exact list
    // also shows that no damaged frame costs its neighbour.
    EXPECT_EQ(read, expected);
}

// Reuses one decoder for a second signal at another sample rate. A bit lasts 22.05 samples in the
// first and 48 in the second, so timing learned earlier would not fit.
TEST(LtcDecoder, ARateChangeStartsAfresh)
{
    const Code slow = make(44100, 25);
    std::vector<float> samples = TestLtc::encode(slow, {0, 0, 0, 0}, 10);
    LtcDecoder decoder(44100);
    LtcFrame frames[16];
    EXPECT_GE(decoder.process(samples.data(), static_cast<std::int32_t>(samples.size()), 0, frames, 16), 9);
    const Code fast = make(96000, 25);
    samples = TestLtc::encode(fast, {0, 0, 1, 0}, 10);
    // The second signal is again numbered from sample 0, so the reset also has to forget the old
    // position.
    decoder.reset(96000);
    const std::int32_t n =
        decoder.process(samples.data(), static_cast<std::int32_t>(samples.size()), 0, frames, 16);
    ASSERT_GE(n, 9);
    // The first signal stayed within second 0, so a 1 here proves that the entry comes from the
    // second signal and is not left over in the reused array. Ten frames from 00:00:01:00 end with
    // 00:00:01:09.
    EXPECT_EQ(frames[n - 1].seconds, 1);
    EXPECT_EQ(frames[n - 1].frames, 9);
    EXPECT_EQ(frames[n - 1].framesPerSecond, 25);
}

} // namespace
} // namespace Platform::Audio
