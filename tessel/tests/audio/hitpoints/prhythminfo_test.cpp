// Rhythm information: its arithmetic between tempo and bars, the record it
// derives from a file's musical attributes, and its two stored forms.

#include "audio/files/audiofile.h"
#include "audio/hitpoints/prhythminfo.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/utilities/cmrational.h"
#include "tessel/tests/audio/audiotesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Sets the starting state of a record in one call. Nothing is checked on the way in, so zero or
// negative signatures reach the method under test as written. A tempo of 0 stands for no known
// tempo.
PRhythmInfo rhythmOf(double tempo, int32 numerator, int32 denominator, int32 bars, int32 beats)
{
    PRhythmInfo rhythm;
    rhythm.tempo = tempo;
    rhythm.numerator = numerator;
    rhythm.denominator = denominator;
    rhythm.bars = bars;
    rhythm.beats = beats;
    return rhythm;
}

class RhythmFileTest : public AudioTesting::AudioFileTest
{
protected:
    // A mono 16-bit raw file of `frames` frames at 44100 Hz.
    AudioFile* fileOf(const std::string& name, int64 frames)
    {
        // One channel of 16-bit samples takes 2 bytes a frame, so 176400 frames need 352800 bytes.
        // Silence will do, since these tests depend on lengths and attributes and not on sound.
        writeFile(name, AudioTesting::rawFile(1, 16, 1, 44100.0f, frames,
                                              std::string(static_cast<size_t>(frames) * 2, '\0')));
        AudioFile* file = open(name);
        // EXPECT and not ASSERT, because a fatal check returns without a value and would not
        // compile in a function that returns a pointer.
        EXPECT_EQ(file->getFrameCount(), frames);
        return file;
    }

    static void setSignature(AudioFile* file, int64 numerator, int64 denominator)
    {
        auto* signature = new CmRational(numerator, denominator);
        file->setObjectInfo("MusicalSignature", signature, 0);
        // Gives up the helper's own reference once the attribute has been set.
        signature->releaseRef();
    }
};

} // namespace

TEST(PRhythmInfo, ANewRecordHasNoTempoAndOneBarOfFourFour)
{
    PRhythmInfo rhythm;
    EXPECT_EQ(rhythm.tempo, 0.0);
    EXPECT_EQ(rhythm.numerator, 4);
    EXPECT_EQ(rhythm.denominator, 4);
    EXPECT_EQ(rhythm.bars, 1);
    EXPECT_EQ(rhythm.beats, 0);
}

// The tempo is quarters * 60 * rate / length, with (bars * numerator + beats) * 4 / denominator
// rounded to whole quarters first. Two bars of 3/4 and 2 beats are 8 quarters, and over 176400 /
// 44100 = 4 s that makes 120 BPM.
TEST(PRhythmInfo, TempoFromLength)
{
    struct Case
    {
        int32 numerator, denominator, bars, beats;
        int64 length;
        double tempo;
    };
    // The 7/8 row pins the rounding: 3.5 quarters over 2 s would be 105 BPM, while 4 quarters give
    // 120. The last three rows cannot be computed and fall back to 120.
    const Case cases[] = {
        {4, 4, 2, 0, 176400, 120.0}, {3, 4, 2, 2, 176400, 120.0}, // 8 quarters
        {6, 8, 1, 0, 88200, 90.0},                                // 3 quarters over 2 s
        {7, 8, 1, 0, 88200, 120.0},                               // 3.5 quarters round to 4
        {4, 0, 2, 0, 176400, 120.0},                              // no denominator
        {4, 4, 2, 0, 0, 120.0},                                   // no length
        {4, 4, 2, 0, -5, 120.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " " << c.length);
        // Starting from 77 shows that a fallback row really writes 120 and does not merely keep
        // the tempo it had.
        PRhythmInfo rhythm = rhythmOf(77.0, c.numerator, c.denominator, c.bars, c.beats);
        rhythm.tempoFromLength(44100.0, c.length);
        EXPECT_DOUBLE_EQ(rhythm.tempo, c.tempo);
    }
    // Products that would wrap in 32 bits are counted in double.
    PRhythmInfo huge = rhythmOf(0.0, INT32_MAX, 1, INT32_MAX, 0);
    // INT32_MAX bars of INT32_MAX whole notes are about 1.8e19 quarters, more than even int64
    // holds. Over a single frame the tempo is about 4.9e25 BPM, which a double still represents.
    huge.tempoFromLength(44100.0, 1);
    EXPECT_TRUE(std::isfinite(huge.tempo));
    EXPECT_GT(huge.tempo, 0.0);
}

// The reverse direction: tempo and length give quarters, the denominator turns them into beats,
// and the numerator divides those into bars and a remainder. At 120 BPM, 4 s are 8 quarters or 16
// eighths, which in 6/8 are 2 bars and 4 beats.
TEST(PRhythmInfo, BarsFromTempo)
{
    struct Case
    {
        double tempo;
        int32 numerator, denominator;
        double rate;
        int64 length;
        int32 bars, beats;
    };
    const Case cases[] = {
        {120.0, 4, 4, 44100.0, 176400, 2, 0}, {120.0, 3, 4, 44100.0, 176400, 2, 2},
        {120.0, 6, 8, 44100.0, 176400, 2, 4}, {60.0, 4, 4, 44100.0, 176400, 1, 0},
        {120.0, 4, 4, 44100.0, 165000, 1, 3}, // 7.48 quarters round to 7
        {0.0, 4, 4, 44100.0, 176400, 0, 0},   {120.0, 0, 4, 44100.0, 176400, 0, 0},
        {120.0, 4, 4, 0.0, 176400, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tempo << " " << c.numerator << "/" << c.denominator);
        // The 9s make the refusal rows meaningful: without a tempo, numerator or rate, bars and
        // beats must be written as 0 and not left alone.
        PRhythmInfo rhythm = rhythmOf(c.tempo, c.numerator, c.denominator, 9, 9);
        rhythm.barsFromTempo(c.rate, c.length);
        EXPECT_EQ(rhythm.bars, c.bars);
        EXPECT_EQ(rhythm.beats, c.beats);
    }
    // A tempo far beyond any length saturates instead of wrapping.
    PRhythmInfo fast = rhythmOf(1e300, 4, 4, 0, 0);
    // Converting a double that int32 cannot hold is undefined in C++, so the count has to be
    // bounded before the conversion. The check asks only for a positive count, not for a
    // particular limit.
    fast.barsFromTempo(44100.0, 176400);
    EXPECT_GT(fast.bars, 0);
}

// Covers how the whole bar count is chosen. The tempo is then recomputed from that count, so the
// result fills the length exactly and no beats remain.
TEST(PRhythmInfo, FitTempoTakesTheBarCountNearerTheTempo)
{
    // 3.1 bars of 4/4 at 120 BPM: without a tempo, 2 and 4 bars are tried
    // and 4 bars (154.8 BPM) lies nearer 120 than 2 bars (77.4 BPM).
    const int64 length = static_cast<int64>(3.1 * 2.0 * 44100.0);
    // The distances to 120 are 34.8 for 4 bars and 42.6 for 2. Starting with 3 beats shows that
    // the fit clears them.
    PRhythmInfo guessed = rhythmOf(0.0, 4, 4, 1, 3);
    ASSERT_TRUE(guessed.fitTempo(44100.0, length));
    EXPECT_EQ(guessed.bars, 4);
    EXPECT_EQ(guessed.beats, 0);
    // 16 quarters over the length in seconds. The expected value uses the truncated frame count,
    // so the cast above cannot cause a difference.
    EXPECT_NEAR(guessed.tempo, 4 * 4 * 60.0 * 44100.0 / static_cast<double>(length), 1e-9);

    // With a tempo, the neighbours of the bar count are tried: 3 and 4.
    PRhythmInfo given = rhythmOf(120.0, 4, 4, 1, 0);
    // 3 bars make 116.1 BPM and 4 make 154.8, so 3 lies nearer to the given 120, and the record's
    // tempo moves to 116.1.
    ASSERT_TRUE(given.fitTempo(44100.0, length));
    EXPECT_EQ(given.bars, 3);
    EXPECT_NEAR(given.tempo, 3 * 4 * 60.0 * 44100.0 / static_cast<double>(length), 1e-9);

    // Nonsense signatures fall back to 4/4 first.
    PRhythmInfo defaults = rhythmOf(120.0, 0, -3, 1, 0);
    ASSERT_TRUE(defaults.fitTempo(44100.0, 176400));
    EXPECT_EQ(defaults.numerator, 4);
    EXPECT_EQ(defaults.denominator, 4);
    EXPECT_EQ(defaults.bars, 2);
    EXPECT_DOUBLE_EQ(defaults.tempo, 120.0);

    // An equal distance takes the higher count.
    PRhythmInfo tie = rhythmOf(90.0, 4, 4, 1, 0); // 1 bar 60, 2 bars 120 over 4 s
    // 90 BPM over 4 s is 6 quarters, or 1.5 bars, and both neighbours are 30 BPM away.
    ASSERT_TRUE(tie.fitTempo(44100.0, 176400));
    EXPECT_EQ(tie.bars, 2);
}

TEST(PRhythmInfo, FitTempoRefusals)
{
    PRhythmInfo rhythm = rhythmOf(0.0, 0, 0, 5, 5);
    // Rate and length are checked before the signature is repaired; otherwise the numerator of 0
    // would already have become 4 below.
    EXPECT_FALSE(rhythm.fitTempo(0.0, 1000));
    EXPECT_FALSE(rhythm.fitTempo(44100.0, 0));
    // Nothing changed by an early refusal.
    EXPECT_EQ(rhythm.numerator, 0);
    EXPECT_EQ(rhythm.tempo, 0.0);
    EXPECT_EQ(rhythm.bars, 5);
    // One frame: any bar count lies far above 300 BPM, none below 1 BPM? The
    // lower count is 0 bars (0 BPM) and the higher beyond 300: refused.
    PRhythmInfo tiny = rhythmOf(120.0, 4, 4, 1, 0);
    // A single bar in one frame would be 4 * 60 * 44100 = 10584000 BPM.
    EXPECT_FALSE(tiny.fitTempo(44100.0, 1));
}

TEST(PRhythmInfo, StoredFormsRoundTripAndDamagedSignaturesAreRefused)
{
    PRhythmInfo rhythm = rhythmOf(96.5, 7, 8, 3, 2);
    FAttributes list;
    ASSERT_TRUE(rhythm.storeAttributes(list));
    int64 value = 0;
    // Reads the keys directly, because a round trip alone would still pass if writer and reader
    // changed a key name together.
    EXPECT_TRUE(list.getInt64("SigNom", value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(list.getInt64("SigDenom", value));
    EXPECT_EQ(value, 8);
    PRhythmInfo back;
    // A new record starts as 4/4 with 1 bar, no beats and no tempo, so a field that was not
    // restored would show.
    ASSERT_TRUE(back.restoreAttributes(list));
    EXPECT_EQ(back.tempo, 96.5);
    EXPECT_EQ(back.numerator, 7);
    EXPECT_EQ(back.denominator, 8);
    EXPECT_EQ(back.bars, 3);
    EXPECT_EQ(back.beats, 2);

    // A missing key leaves its field as it is.
    FAttributes partial;
    partial.setInt("Bars", 11);
    PRhythmInfo kept = rhythmOf(80.0, 3, 4, 1, 1);
    // Missing keys are no failure: the call still returns true with only the bar count taken over.
    ASSERT_TRUE(kept.restoreAttributes(partial));
    EXPECT_EQ(kept.tempo, 80.0);
    EXPECT_EQ(kept.numerator, 3);
    EXPECT_EQ(kept.bars, 11);
    EXPECT_EQ(kept.beats, 1);

    FAttributes damaged;
    damaged.setInt("SigNom", 0);
    damaged.setInt("SigDenom", -4);
    damaged.setFloat("Tempo", -3.0);
    PRhythmInfo mended = rhythmOf(90.0, 3, 8, 1, 0);
    // Bad values do not fail the call either. Signature parts below 1 keep the record's 3/8, but a
    // negative tempo becomes 0 and does not keep the 90.
    ASSERT_TRUE(mended.restoreAttributes(damaged));
    EXPECT_EQ(mended.numerator, 3);
    EXPECT_EQ(mended.denominator, 8);
    EXPECT_EQ(mended.tempo, 0.0);

    FMemoryStream stream;
    {
        // The block ends the writer before the stream is measured and read.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(rhythm.writeBinary(writer));
    }
    // The size of one double and four int32 fields together: 8 + 4 * 4.
    EXPECT_EQ(stream.getSize(), 24);
    stream.seek(0, 0);
    FNewArchive reader(&stream, false);
    PRhythmInfo binary;
    ASSERT_TRUE(binary.readBinary(reader));
    EXPECT_EQ(binary.tempo, 96.5);
    EXPECT_EQ(binary.numerator, 7);
    EXPECT_EQ(binary.denominator, 8);
    EXPECT_EQ(binary.bars, 3);
    EXPECT_EQ(binary.beats, 2);

    // A stored signature below 1 leaves the record's own.
    PRhythmInfo zero = rhythmOf(96.5, 0, 8, 3, 2);
    FMemoryStream zeroStream;
    {
        FNewArchive writer(&zeroStream, true);
        ASSERT_TRUE(zero.writeBinary(writer));
    }
    zeroStream.seek(0, 0);
    FNewArchive zeroReader(&zeroStream, false);
    PRhythmInfo kept44;
    // The signature is taken as a pair or not at all: the stored denominator of 8 would be usable,
    // yet it is dropped along with the numerator of 0. The bars are still read.
    ASSERT_TRUE(kept44.readBinary(zeroReader));
    EXPECT_EQ(kept44.numerator, 4);
    EXPECT_EQ(kept44.denominator, 4);
    EXPECT_EQ(kept44.bars, 3);
}

// Each row sets some of the file's attributes and checks which of them decide. Beats count only
// with a usable signature and then fix the bars; a file tempo more than 1 BPM from the one they
// imply is kept, a closer one is replaced. In the row at 100 BPM the 2 bars come from the 8 beats,
// as the tempo alone would give 7 quarters, or 1 bar and 3 beats.
TEST_F(RhythmFileTest, FromAttributes)
{
    struct Case
    {
        const char* what;
        double tempo;    // 0: none
        int64 beats;     // 0: none
        int64 numerator; // 0: no signature
        bool forced;
        bool made;
        // A 0 here skips the checks of both tempo and bars.
        double expectTempo;
        int32 bars, beatsLeft, expectNumerator;
    };
    // 176400 frames at 44100 Hz: 4 s, 8 quarters at 120 BPM.
    const Case cases[] = {
        {"nothing", 0.0, 0, 0, false, false, 0.0, 0, 0, 0},
        {"nothing forced fits 120", 0.0, 0, 0, true, true, 120.0, 2, 0, 4},
        {"tempo only", 120.0, 0, 0, false, true, 120.0, 2, 0, 4},
        {"tempo only, odd length forced", 105.0, 0, 0, true, true, 0.0, 0, 0, 4},
        {"beats and signature", 0.0, 8, 4, false, true, 120.0, 2, 0, 4},
        {"beats in 3/4", 0.0, 8, 3, false, true, 120.0, 2, 2, 3},
        {"file tempo that disagrees stays", 100.0, 8, 4, false, true, 100.0, 2, 0, 4},
        {"file tempo within 1 of the length's", 120.5, 8, 4, false, true, 120.0, 2, 0, 4},
        {"beats without signature are no beats", 0.0, 8, 0, false, false, 0.0, 0, 0, 0},
        {"a numerator of 0 makes no beats", 0.0, 8, -1, false, false, 0.0, 0, 0, 0},
        {"a numerator of 0 leaves the tempo", 120.0, 8, -1, false, true, 120.0, 2, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The row index keeps the names apart, since several rows share their first six letters. A
        // file of its own also keeps one row's attributes out of the next.
        AudioFile* file =
            fileOf(std::string(c.what).substr(0, 6) + std::to_string(&c - cases) + ".qraw", 176400);
        if (c.tempo > 0.0) file->setFloatInfo("MusicalTempo", c.tempo, 0);
        if (c.beats > 0) file->setIntInfo("MusicalBeats", c.beats, 0);
        if (c.numerator > 0) setSignature(file, c.numerator, 4);
        // A negative number in the table stands for a stored signature of 0/4, which differs from
        // having no signature at all.
        if (c.numerator < 0) setSignature(file, 0, 4);
        PRhythmInfo* rhythm = PRhythmInfo::fromAttributes(file, c.forced);
        ASSERT_EQ(rhythm != nullptr, c.made);
        if (!rhythm) continue;
        if (c.expectTempo > 0.0)
        {
            EXPECT_NEAR(rhythm->tempo, c.expectTempo, 1e-9);
            EXPECT_EQ(rhythm->bars, c.bars);
        }
        EXPECT_EQ(rhythm->beats, c.beatsLeft);
        EXPECT_EQ(rhythm->numerator, c.expectNumerator);
        // The record from fromAttributes belongs to the caller, who must release it.
        rhythm->releaseRef();
    }
}

TEST_F(RhythmFileTest, FromAttributesForcedFitsWholeBars)
{
    // A tempo that leaves a part bar: forced, the fit moves to whole bars
    // near it (105 BPM over 4 s is 7 quarters: 1 bar 3 beats).
    AudioFile* file = fileOf("odd.qraw", 176400);
    file->setFloatInfo("MusicalTempo", 105.0, 0);
    PRhythmInfo* plain = PRhythmInfo::fromAttributes(file, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->bars, 1);
    EXPECT_EQ(plain->beats, 3);
    plain->releaseRef();
    // The candidates are 1 bar at 60 BPM and 2 bars at 120; the second is 15 away from 105, the
    // first 45.
    PRhythmInfo* forced = PRhythmInfo::fromAttributes(file, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->beats, 0);
    EXPECT_EQ(forced->bars, 2);
    EXPECT_DOUBLE_EQ(forced->tempo, 120.0);
    forced->releaseRef();

    // A tempo of another type counts as none.
    AudioFile* typed = fileOf("typed.qraw", 176400);
    // Read as a number, this 120 would have made a record of 2 bars.
    typed->setIntInfo("MusicalTempo", 120, 0);
    EXPECT_EQ(PRhythmInfo::fromAttributes(typed, false), nullptr);
    // Forcing makes up for missing attributes, but not for a missing file.
    EXPECT_EQ(PRhythmInfo::fromAttributes(nullptr, true), nullptr);
}
