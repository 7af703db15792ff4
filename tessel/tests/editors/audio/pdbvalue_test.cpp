// Decibel values: texts at and above the silence floor, gain conversion,
// defaults, steps with and without modifier keys, and the fader texts against
// numpy's decibels.

#include "editors/audio/pdbvalue.h"

#include "base/object/fclass.h"
#include "gui/controller/ucontroller.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// Checks a float level in decibels and an integer fader position from 0 to 128 by setting each one
// and comparing what it reads back as text, gain or normalized position. Texts are read through
// one helper, and the step cases hold modifier keys through a scope that writes to the shared
// UController. Objects made by the class registry or by clone() are given up with releaseRef(),
// while the other values live on the stack.
std::u16string textOf(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    // Building a std::u16string from a null pointer is undefined, so a null text16() reads as
    // empty text.
    return text.text16() ? text.text16() : u"";
}

const std::u16string kMinusInfinity = u"-\u221E";

// Stands in as a value's controller target and counts only the notices with code 1.
class EditCounter : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++edits;
    }
    int32 edits = 0;
};

// Resets the modifier keys whatever a case leaves held.
struct ModifierScope
{
    explicit ModifierScope(int32 bits) { UController::instance().setModifiers(bits); }
    // Sets 0 rather than the earlier state, so an inner scope would also drop the keys of an outer
    // one.
    ~ModifierScope() { UController::instance().setModifiers(0); }
};

} // namespace

TEST(PDbValue, TextsGainsAndDefaultsByRange)
{
    // Only the first row reads as silence. -60 at its own minimum and -120 above a minimum of -150
    // both stay numbers, so neither standing at the minimum nor the level alone is enough.
    const struct
    {
        float minimum, maximum, value;
        std::u16string text;
    } texts[] = {
        {-120.0f, 0.0f, -120.0f, kMinusInfinity},
        {-120.0f, 0.0f, -119.0f, u"-119.00"},
        // At the minimum, but the minimum is a level, not silence.
        {-60.0f, 24.0f, -60.0f, u"-60.00"},
        {-60.0f, 24.0f, -6.02f, u"-6.02"},
        // Below -100 dB but above the minimum: a number.
        {-150.0f, 0.0f, -120.0f, u"-120.00"},
    };
    for (const auto& c : texts)
    {
        PDbValue value(c.minimum, c.maximum);
        value.setFloat(c.value);
        EXPECT_EQ(textOf(value), c.text) << c.minimum << " " << c.value;
    }

    PDbValue volume(-60.0f, 24.0f);
    // Starts away from the minimum, so the zero gain has to move the value.
    volume.setFloat(3.0f);
    volume.setGain(0.0f);
    EXPECT_EQ(volume.getFloat(), -60.0f);
    // The gain comes from the clamped level, not from the 0 passed in: 10^(-60/20) = 0.001.
    EXPECT_FLOAT_EQ(volume.getGain(), 0.001f);
    volume.setGain(-1.0f);
    EXPECT_EQ(volume.getFloat(), -60.0f);
    volume.setGain(2.0f);
    // 20 * log10(2) = 6.0206.
    EXPECT_NEAR(volume.getFloat(), 6.0206f, 1e-4);
    // A gain of 1000 is 60 dB, which is held at the maximum of 24.
    volume.setGain(1000.0f);
    EXPECT_EQ(volume.getFloat(), 24.0f);

    // The default is 0 dB where the range contains it, otherwise the maximum: 3..12 gives 12,
    // although 3 is nearer to 0.
    const struct
    {
        float minimum, maximum, expected;
    } defaults[] = {
        {-60.0f, 24.0f, 0.0f}, {-47.0f, -6.0f, -6.0f}, {-47.0f, 0.0f, 0.0f}, {3.0f, 12.0f, 12.0f}};
    for (const auto& c : defaults)
    {
        PDbValue value(c.minimum, c.maximum);
        // 99 lies outside every range here, so an output left unwritten fails the comparison.
        float standard = 99.0f;
        EXPECT_TRUE(value.getDefaultFloat(standard));
        EXPECT_EQ(standard, c.expected) << c.minimum << ".." << c.maximum;
        // Resetting goes where the default says.
        EXPECT_TRUE(value.resetToDefault());
        EXPECT_EQ(value.getFloat(), c.expected);
    }
}

TEST(PDbValue, StepsAreDecibelsOrTwentiethsWithAModifierAndTellTheTarget)
{
    const struct
    {
        int32 modifiers;
        float step;
    } cases[] = {{0, 1.0f},
                 {UController::kShift, 0.05f},
                 {UController::kOption, 0.05f},
                 {UController::kCommand, 0.05f},
                 {UController::kControl, 0.05f}};
    for (const auto& c : cases)
    {
        ModifierScope held(c.modifiers);
        PDbValue value(-60.0f, 24.0f);
        value.setFloat(-10.0f);
        EditCounter target;
        // Attached after setFloat(), so only the three steps below are counted.
        value.setController(&target, 0, false);
        value.increment();
        EXPECT_FLOAT_EQ(value.getFloat(), -10.0f + c.step) << c.modifiers;
        value.decrement();
        value.decrement();
        // One step up and two down end one step below the start: with 0.05, -10 goes to -9.95 and
        // then to -10.05.
        EXPECT_FLOAT_EQ(value.getFloat(), -10.0f - c.step) << c.modifiers;
        EXPECT_EQ(target.edits, 3);
        // The target is declared after the value and so is destroyed first; detaching keeps the
        // value from holding a dangling pointer.
        value.setController(nullptr, 0, false);
    }

    // At either end the step stays put.
    PDbValue value(-60.0f, 24.0f);
    value.setFloat(24.0f);
    value.increment();
    EXPECT_EQ(value.getFloat(), 24.0f);
    value.setFloat(-60.0f);
    value.decrement();
    EXPECT_EQ(value.getFloat(), -60.0f);
}

TEST(PDbValue, NormalizedPositionsAreLinearInDecibels)
{
    PDbValue value(-60.0f, 24.0f);
    value.setNormalized(0.5f);
    // Half of the 84 dB span above the minimum: -60 + 42 = -18.
    EXPECT_FLOAT_EQ(value.getFloat(), -18.0f);
    value.setFloat(0.0f);
    EXPECT_FLOAT_EQ(value.getNormalized(), 60.0f / 84.0f);
}

TEST(PDbValue, RecordsCreateBothKindsByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("PDbValue");
    ASSERT_NE(made, nullptr);
    auto* db = static_cast<PDbValue*>(made);
    EXPECT_EQ(db->getFloatMin(), -47.0f);
    EXPECT_EQ(db->getFloatMax(), 0.0f);
    EXPECT_EQ(db->getFloat(), -47.0f);
    EXPECT_EQ(db->getPrecision(), 2);
    made->releaseRef();

    made = FClassRegistry::instance()->createInstance("PDbDisplayValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UIntValue"));
    auto* fader = static_cast<PDbDisplayValue*>(made);
    EXPECT_EQ(fader->getMin(), 0);
    EXPECT_EQ(fader->getMax(), 128);
    made->releaseRef();
}

TEST(PDbDisplayValue, TextsByPosition)
{
    // The level is 20 * log10(position / 128). Position 13 is -19.87 dB, rounded to the half as
    // "-20.0"; position 12 is -20.56 dB, cut to the whole number "-20".
    const struct
    {
        int32 position;
        std::u16string text;
    } cases[] = {{127, u"-0.1"},
                 {100, u"-2.1"},
                 {64, u"-6.0"},
                 {32, u"-12.0"},
                 {13, u"-20.0"},
                 {12, u"-20"},
                 {1, u"-42"},
                 {0, kMinusInfinity},
                 {128, u"0"},
                 // Either side of -10 dB: 41 is -9.89 dB, shown as it is; 40 is
                 // -10.10 dB, rounded to the nearest half (not down to -10.5).
                 {41, u"-9.9"},
                 {40, u"-10.0"}};
    PDbDisplayValue fader;
    for (const auto& c : cases)
    {
        fader.setValue(c.position);
        EXPECT_EQ(textOf(fader), c.text) << c.position;
    }
}

// Every position against numpy's decibels with the same rounding rules.
TEST(PDbDisplayValue, TextsAgreeWithNumpy)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-numpy is needed";
    QuivraTesting::TempFolder folder("quivra-dbtexts");
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before python3 reads it.
    std::ofstream(folder.at("table.py")) << R"(import numpy as np
p = np.arange(1, 128, dtype=np.float64)
d = 20.0 * np.log10(p / 128.0)
for v in d:
    if v >= -10.0:
        print("%.1f" % v)
    elif v > -20.0:
        print("%.1f" % (np.floor(2.0 * v + 0.5) * 0.5))
    else:
        print("%d" % int(np.trunc(v)))
)";
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + folder.at("table.py") + "'", output), 0)
        << "numpy is missing: " << output;
    std::istringstream lines(output);
    std::string expected;
    PDbDisplayValue fader;
    // Leaves out 0, which has no finite logarithm, and 128, whose text is "0" where the script
    // would print "0.0".
    for (int32 position = 1; position < 128; ++position)
    {
        ASSERT_TRUE(std::getline(lines, expected)) << position;
        fader.setValue(position);
        // The script prints plain ASCII, so widening it character by character is enough.
        EXPECT_EQ(textOf(fader), std::u16string(expected.begin(), expected.end())) << position;
    }
}

TEST(PDbValue, CopiesKeepValueRangeAndPrecision)
{
    PDbValue level(-60.0f, 24.0f);
    level.setFloat(-9.5f);
    // Differs from the usual precision of 2, so a copy that fell back to it would show.
    level.setPrecision(1);
    auto* copy = static_cast<PDbValue*>(level.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "PDbValue");
    EXPECT_EQ(copy->getFloat(), -9.5f);
    EXPECT_EQ(copy->getFloatMin(), -60.0f);
    EXPECT_EQ(copy->getFloatMax(), 24.0f);
    EXPECT_EQ(copy->getPrecision(), 1);
    EXPECT_EQ(textOf(*copy), textOf(level));
    copy->releaseRef();

    PDbDisplayValue fader;
    fader.setValue(64);
    auto* faderCopy = static_cast<PDbDisplayValue*>(fader.clone());
    ASSERT_NE(faderCopy, nullptr);
    EXPECT_STREQ(faderCopy->className(), "PDbDisplayValue");
    EXPECT_EQ(faderCopy->getValue(), 64);
    EXPECT_EQ(faderCopy->getMax(), 128);
    EXPECT_EQ(textOf(*faderCopy), u"-6.0");
    faderCopy->releaseRef();
}
