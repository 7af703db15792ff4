// The EQ band values: gain, quality and frequency texts, entries and steps,
// the frequency storage modes, the filter types of each band position and
// the older preset's band records.

#include "audio/channels/qebeqvalues.h"

#include "base/archive/fattributes.h"
#include "gui/menus/umenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

std::u16string ceqvText(const UValue& value)
{
    Veltraxon::String out;
    value.toString(out);
    out.toWideString();
    return out.isEmpty() ? std::u16string() : std::u16string(out.text16());
}

// The storage mode is a static setting shared by all frequency values. Setting it to plain before
// and after each test keeps the tests independent of their order.
class CeqvTest : public ::testing::Test
{
protected:
    CeqvTest() { QEBFreqValue::setCubeRootMode(false); }
    ~CeqvTest() override { QEBFreqValue::setCubeRootMode(false); }
};

} // namespace

TEST_F(CeqvTest, GainTextsEntriesAndSteps)
{
    QEBGainValue gain;
    // The raw middle 16383 is 0 dB, and 24 dB lie 16383 steps to either side. For 14335 that is
    // -2048 × 24 / 16383, about -3.0 dB.
    const std::pair<int32, const char16*> texts[] = {{16383, u"0.0"},  {16451, u"0.1"},  {0, u"-24.0"},
                                                     {32766, u"24.0"}, {16315, u"-0.1"}, {14335, u"-3.0"}};
    for (const auto& [number, text] : texts)
    {
        gain.setValue(number);
        EXPECT_EQ(ceqvText(gain), text) << number;
    }
    gain.fromString(u"-3");
    EXPECT_EQ(gain.getValue(), 14335);
    // An entry beyond the range is held at its end, 24 dB, and not refused.
    gain.fromString(u"99");
    EXPECT_EQ(gain.getValue(), 32766);
    gain.setValue(16383);
    // One step up is 0.1 dB, which is 68 raw steps: 68 × 24 / 16383 is about 0.0996.
    gain.increment();
    EXPECT_EQ(gain.getValue(), 16451);
    EXPECT_NEAR(gain.getDb(), 0.1, 0.01);
}

TEST_F(CeqvTest, QualityTextsByFilterCode)
{
    QEBQValue q;
    q.setValue(615);
    // The text and the Q factor are on different scales: raw 615 reads 0.2 while its factor is
    // 1.0.
    EXPECT_EQ(ceqvText(q), u"0.2");
    EXPECT_NEAR(q.getQFactor(), 1.0, 0.001);
    const std::pair<int32, const char16*> names[] = {
        {2, u"H shelf"}, {3, u"L shelf"}, {4, u"H pass"}, {5, u"L pass"}};
    for (const auto& [code, name] : names)
    {
        // For shelf and pass codes the text names the filter and leaves the number out, although
        // the raw value is still 615.
        q.setKind(code);
        EXPECT_EQ(ceqvText(q), name);
    }
    q.setKind(1);
    // Typed numbers are on the scale of the text, not of the factor: 1.0 gives 2730, while a
    // factor of 1.0 is raw 615.
    q.fromString(u"1.0");
    EXPECT_EQ(q.getValue(), 2730);
}

TEST_F(CeqvTest, FrequencyStorageModes)
{
    QEBFreqValue freq;
    EXPECT_TRUE(freq.isDisplayOnly());
    freq.setHz(1000.0f);
    EXPECT_EQ(freq.getFloat(), 1000.0f);
    QEBFreqValue::setCubeRootMode(true);
    // Set again because the mode decides how a frequency is stored: plain mode keeps 1000 as it
    // is, cube root mode keeps another number for the same frequency.
    freq.setHz(1000.0f);
    // The share of the range from 20 to 20000 Hz is stored as its cube root. For 1000 Hz, 980 /
    // 19980 is about 0.049, its root about 0.366, and 20 + 19980 × 0.366 about 7334. The exponent
    // is one third rounded to a float.
    EXPECT_NEAR(freq.getFloat(), 20.0 + 19980.0 * std::pow(980.0 / 19980.0, 0.3333333432674408), 0.01);
    EXPECT_NEAR(freq.getFloat(), 7333.73f, 0.01f);
    EXPECT_EQ(ceqvText(freq), u"1000.0 Hz");
    EXPECT_NEAR(freq.getNormalizedFloat(), std::pow(980.0 / 19980.0, 0.3333333432674408), 1e-5);

    freq.setHz(12000.0f);
    EXPECT_EQ(ceqvText(freq), u"12000 Hz");
    Veltraxon::String shortText;
    // The full text has 8 characters, yet a limit of 8 drops the unit and 9 keeps it, so the limit
    // has to be one more than the characters wanted.
    freq.toShortString(shortText, 8);
    EXPECT_EQ(shortText, u"12000");
    freq.toShortString(shortText, 9);
    EXPECT_EQ(shortText, u"12000 Hz");
}

// A frequency the value reports (as a saved band stores it) set again gives
// the same frequency to the bit, in either storage mode, across the range a
// drag on the curve reaches.
TEST_F(CeqvTest, AReportedFrequencySetAgainIsTheSame)
{
    for (bool cube : {false, true})
    {
        QEBFreqValue::setCubeRootMode(cube);
        int differing = 0;
        float firstDiffering = 0.0f;
        // Covers the range in 4001 positions, about 5 apart. In cube root mode they are stored
        // values, so they are not evenly spaced in Hz.
        for (int i = 0; i <= 4000; ++i)
        {
            QEBFreqValue dragged;
            dragged.setFloat(static_cast<float>(20.0 + 19980.0 * i / 4000.0));
            const float reported = dragged.getHz();
            QEBFreqValue restored;
            restored.setHz(reported);
            if (restored.getHz() != reported && differing++ == 0) firstDiffering = reported;
        }
        EXPECT_EQ(differing, 0) << (cube ? "cube root" : "plain") << " storage, first at " << firstDiffering
                                << " Hz";
    }
}

TEST_F(CeqvTest, FrequencyEntriesWorkOnTheCurrentValue)
{
    for (bool cube : {false, true})
    {
        QEBFreqValue::setCubeRootMode(cube);
        // A trailing sign applies the number to the current 1000 Hz, so 2/ halves it. Dividing by
        // 0 leaves the frequency alone, and results outside 20 to 20000 Hz are held at the ends.
        const std::pair<const char16*, float> cases[] = {
            {u"100+", 1100.0f}, {u"100-", 900.0f}, {u"2*", 2000.0f}, {u"2/", 500.0f},
            {u"0/", 1000.0f},   {u"1,5", 20.0f},   {u"440", 440.0f}, {u"99999", 20000.0f},
        };
        for (const auto& [text, hz] : cases)
        {
            QEBFreqValue freq;
            freq.setHz(1000.0f);
            freq.fromString(text);
            EXPECT_NEAR(freq.getHz(), hz, hz * 1e-4f) << cube << " " << std::u16string(text).size();
        }
        QEBFreqValue freq;
        freq.setHz(1000.0f);
        freq.increment();
        // A step from 1000 Hz is the same in both storage modes, and the step down undoes it.
        EXPECT_NEAR(freq.getHz(), 1053.2f, 0.1f);
        freq.decrement();
        EXPECT_NEAR(freq.getHz(), 1000.0f, 0.05f);
    }
}

TEST_F(CeqvTest, FilterTypesOfTheBandPositions)
{
    QebEqTypeValue low;
    low.setMode(QebEqTypeValue::kLowBand);
    EXPECT_EQ(low.getValue(), 1);
    EXPECT_EQ(low.getFilterCode(), 3);
    EXPECT_EQ(ceqvText(low), u"Low Shelf I");
    low.setMenu(new UMenu);
    low.buildMenu();
    ASSERT_EQ(low.getMenu()->getItemCount(), 3);
    EXPECT_EQ(low.getMenu()->getItem(2)->getTitle(), u"High Pass I");
    // The low band has the values 0 to 2, so 3 is held at 2, the high pass.
    low.setValue(3);
    EXPECT_EQ(low.getValue(), 2);
    EXPECT_EQ(low.getFilterCode(), 4);

    QebEqTypeValue middle;
    EXPECT_EQ(middle.getMode(), QebEqTypeValue::kMiddleBand);
    // A middle band has only the parametric type, so another value falls back to 0.
    middle.setValue(1);
    EXPECT_EQ(middle.getValue(), 0);
    EXPECT_EQ(ceqvText(middle), u"Parametric I");

    QebEqTypeValue high;
    high.setMode(QebEqTypeValue::kHighBand);
    EXPECT_EQ(ceqvText(high), u"High Shelf I");
    high.increment();
    EXPECT_EQ(ceqvText(high), u"Low Pass I");
    // The low pass is already the last type, and a further step stays there instead of starting
    // over.
    high.increment();
    EXPECT_EQ(high.getValue(), 2);
}

TEST_F(CeqvTest, OldPresetBands)
{
    auto* stored = new FAttributes;
    // Old records hold filter codes, and reading makes them the index within the band's list: 1
    // becomes 0, the shelves 3 and 2 become 1, and the pass code 5 becomes 2.
    const int32 types[] = {1, 3, 5, 2};
    for (int32 b = 0; b < 4; ++b)
    {
        auto* band = new FAttributes;
        band->setInt("Enable", b != 2);
        band->setInt("Type", types[b]);
        // Full scale in an old record is 32767, one above the band value's own top of 32766, and
        // it must still come out as exactly 24 dB.
        band->setInt("Gain", 32767);
        band->setInt("Freq", 1000 + b);
        band->setInt("Q", 0);
        // All four records go under the same name, so their order in the queue is what tells the
        // bands apart.
        stored->queueObject("Band", band);
    }
    QEBEqPreset preset;
    EXPECT_TRUE(preset.restoreAttributes(*stored));
    EXPECT_EQ(preset.type[0], 0);
    EXPECT_EQ(preset.type[1], 1);
    EXPECT_EQ(preset.type[2], 2);
    EXPECT_EQ(preset.type[3], 1);
    EXPECT_EQ(preset.enable[2], 0);
    EXPECT_FLOAT_EQ(preset.gain[0], 24.0f);
    EXPECT_FLOAT_EQ(preset.freq[3], 1003.0f);
    // A stored Q of 0 is not a Q of nothing: it is the low end of the scale, 0.33 / 36.
    EXPECT_NEAR(preset.q[0], 0.33f / 36.0f, 1e-6f);
    stored->releaseRef();
}
