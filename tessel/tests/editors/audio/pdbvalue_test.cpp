// Decibel values: the dB texts of the fader positions, the level value's
// text, gain conversion, default and steps.

#include "base/guistubs/ucontroller.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "editors/audio/pdbvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

std::u16string dbText(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    return std::u16string(text.text16());
}

TEST(DbDisplayValue, PositionsShowTheirDecibelsRoundedByRange)
{
    FInitializer::runAll();
    const struct
    {
        int32 position;
        const char16* text;
    } cases[] = {
        {127, u"-0.1"},  {100, u"-2.1"}, {64, u"-6.0"}, {32, u"-12.0"}, // tenths down to -10, halves below
        {13, u"-20.0"},  {12, u"-20"},   {1, u"-42"},                   // -19.85 -> -20.0; -20.4 truncated
        {0, u"-\u221E"}, {128, u"0"},
    };
    PDbDisplayValue value;
    EXPECT_EQ(value.getMin(), 0);
    EXPECT_EQ(value.getMax(), 128);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        value.setValue(c.position);
        EXPECT_EQ(dbText(value), std::u16string(c.text));
    }
    EXPECT_EQ(PDbDisplayValue::textAt(129), nullptr);
    EXPECT_EQ(PDbDisplayValue::textAt(-1), nullptr);
}

TEST(DbValue, TextsGainsDefaultsAndSteps)
{
    // The minimum below -100 dB is silence; one step above it a number.
    PDbValue deep(-120.0f, 0.0f);
    EXPECT_EQ(dbText(deep), u"-\u221E");
    deep.increment();
    EXPECT_EQ(dbText(deep), u"-119.00");

    PDbValue level(-60.0f, 24.0f);
    EXPECT_EQ(dbText(level), u"-60.00") << "a minimum above -100 dB is a number";
    level.setGain(0.0f);
    EXPECT_FLOAT_EQ(level.getFloat(), -60.0f);
    EXPECT_NEAR(level.getGain(), 0.001f, 1e-7f);
    level.setGain(1.0f);
    EXPECT_NEAR(level.getFloat(), 0.0f, 1e-6f);
    level.setGain(2.0f);
    EXPECT_NEAR(level.getFloat(), 6.0206f, 1e-3f);

    float fallback = 99.0f;
    EXPECT_TRUE(level.getDefaultFloat(fallback));
    EXPECT_EQ(fallback, 0.0f);
    PDbValue below(-47.0f, -6.0f);
    EXPECT_TRUE(below.getDefaultFloat(fallback));
    EXPECT_EQ(fallback, -6.0f) << "0 dB out of range: the maximum";

    // Normalized positions are linear in dB.
    level.setNormalized(0.5f);
    EXPECT_FLOAT_EQ(level.getFloat(), -18.0f);
    EXPECT_FLOAT_EQ(level.getNormalized(), 0.5f);

    // Steps of 1 dB, 0.05 with a modifier; the maximum holds.
    level.setFloat(23.5f);
    level.increment();
    EXPECT_FLOAT_EQ(level.getFloat(), 24.0f);
    level.increment();
    EXPECT_FLOAT_EQ(level.getFloat(), 24.0f);
    UController::instance().setModifiers(UController::kControl);
    level.decrement();
    UController::instance().setModifiers(0);
    EXPECT_NEAR(level.getFloat(), 23.95f, 1e-5f);
    level.decrement();
    EXPECT_NEAR(level.getFloat(), 22.95f, 1e-5f);
}

TEST(DbValue, TheRegistryMakesTheLevelOfMinus47ToZero)
{
    FClassRegistry* registry = FClassRegistry::instance();
    ASSERT_NE(registry->find("PDbValue"), nullptr);
    CmObject* made = registry->createInstance("PDbValue");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PDbValue"));
    auto* value = static_cast<PDbValue*>(made);
    EXPECT_EQ(value->getFloatMin(), -47.0f);
    EXPECT_EQ(value->getFloatMax(), 0.0f);
    EXPECT_EQ(value->getPrecision(), 2);
    made->releaseRef();
    EXPECT_NE(registry->find("PDbDisplayValue"), nullptr);
}

} // namespace
