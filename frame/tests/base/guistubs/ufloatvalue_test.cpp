// Float values beyond their range and digits: the default value, the
// normalised view, the interface identifier and variants assigned to them.

#include "base/guistubs/ufloatvalue.h"
#include "base/object/iids.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

TEST(UFloatDefValue, GoesBackToItsDefaultWithinTheRange)
{
    UFloatDefValue value(-10.0f, 10.0f);
    // Until one is set, the default is the minimum of the range.
    EXPECT_FLOAT_EQ(value.getDefault(), -10.0f);
    value.setDefault(2.5f);
    value.setFloat(7.0f);
    value.resetToDefault();
    EXPECT_FLOAT_EQ(value.getFloat(), 2.5f);
    // A default of 50 lies outside the range, so the reset ends at the maximum of 10.
    value.setDefault(50.0f);
    value.resetToDefault();
    EXPECT_FLOAT_EQ(value.getFloat(), 10.0f);
    EXPECT_TRUE(value.isA("UFloatValue"));
    // Each class record points to that of its direct base, and the chain checked here runs up to
    // CmObject.
    EXPECT_EQ(value.classInfo()->getParent(), &UFloatValue::classRecord);
    EXPECT_EQ(UFloatValue::classRecord.getParent(), &UValue::classRecord);
    EXPECT_EQ(UValue::classRecord.getParent(), &CmObject::classRecord);
    EXPECT_EQ(UIntValue::classRecord.getParent(), &UValue::classRecord);
}

TEST(UFloatValue, NormalisedViewAndInterface)
{
    UFloatValue value(-1.0f, 3.0f);
    const struct
    {
        // The number is the minimum plus the normalised part of the width: -1 + 0.25 * 4 is 0.
        // Inputs outside 0 to 1 are clamped, so 1.5 gives 3 and -0.5 gives -1.
        float normalized;
        float number;
    } cases[] = {{0.0f, -1.0f}, {0.25f, 0.0f}, {1.0f, 3.0f}, {1.5f, 3.0f}, {-0.5f, -1.0f}};
    for (const auto& item : cases)
    {
        value.setNormalizedFloat(item.normalized);
        EXPECT_FLOAT_EQ(value.getFloat(), item.number) << item.normalized;
    }
    value.setFloat(1.0f);
    EXPECT_FLOAT_EQ(value.getNormalizedFloat(), 0.5f);
    UFloatValue flat(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(flat.getNormalizedFloat(), 0.0f);

    void* answered = nullptr;
    ASSERT_EQ(value.queryInterface(Veltraxon::kIFloatValueIid.toTUID(), &answered), Veltraxon::kResultOk);
    EXPECT_EQ(answered, static_cast<Veltraxon::FUnknown*>(&value));
    // A successful query adds a reference, which is given back here; the value itself lives on the
    // stack.
    value.release();
    UValue plain;
    // A plain value does not offer the float interface, so the same query must fail.
    EXPECT_NE(plain.queryInterface(Veltraxon::kIFloatValueIid.toTUID(), &answered), Veltraxon::kResultOk);
}

TEST(UFloatValue, VariantsReachFloatValuesAsFloats)
{
    // The setters are installed globally and must be there before the variants are assigned; the
    // last line removes them again for later tests.
    UFloatValue::installVariantSetters();
    UFloatValue level(0.0f, 10.0f);
    CmVariant(2.75).assignTo(level);
    EXPECT_FLOAT_EQ(level.getFloat(), 2.75f);
    CmVariant(int64{4}).assignTo(level);
    EXPECT_FLOAT_EQ(level.getFloat(), 4.0f);
    CmVariant(u"1.5").assignTo(level);
    EXPECT_FLOAT_EQ(level.getFloat(), 1.5f);
    // Integer values still truncate a float.
    UIntValue count(0, 100);
    CmVariant(7.9).assignTo(count);
    EXPECT_EQ(count.getValue(), 7);
    CmVariant::installValueSetters(nullptr);
}
