// The stretch presets, the stored stretch setup and the pull factors.

#include "audio/warp/pstretchsetup.h"
#include "base/archive/fattributes.h"
#include "base/values/ustringlistvalue.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"

#include <gtest/gtest.h>

namespace
{

// Puts the "Advanced" answer before back after the test.
struct StretchDialogAnswer
{
    // Setting a dialog hands back the one it replaces, and that is kept here. Guards in nested or
    // successive scopes therefore each restore what they found.
    explicit StretchDialogAnswer(PStretchSetup::ParameterDialog dialog)
        : previous(PStretchSetup::setParameterDialog(dialog))
    {
    }
    ~StretchDialogAnswer() { PStretchSetup::setParameterDialog(previous); }
    // A copied guard would run the restore a second time, possibly while another dialog is meant
    // to be in force.
    StretchDialogAnswer(const StretchDialogAnswer&) = delete;
    StretchDialogAnswer& operator=(const StretchDialogAnswer&) = delete;
    PStretchSetup::ParameterDialog previous;
};

} // namespace

TEST(StretchPresets, EachIndexWritesItsValues)
{
    struct Case
    {
        int32 index;
        int32 grainSize;
        double overlap;
        double variance;
    };
    // Indices 7 and -1 name no preset, yet the call succeeds, stores the index as given and writes
    // fallback values. The fallback overlap is 0.2f widened to double, which differs from the
    // double 0.2 of rows 0 and 1, and the comparison below is exact.
    const Case cases[] = {
        {0, 300, 0.2, 0.8},
        {1, 2740, 0.2, 1.0},
        {2, 7400, 0.05, 1.0},
        {3, 4250, 0.4, 0.3},
        {4, 1740, 0.14, 1.0},
        {7, 1740, 0.20000000298023224, 1.0},
        {-1, 1740, 0.20000000298023224, 1.0},
    };
    for (const Case& item : cases)
    {
        // The starting values match no row in any field, so a field the preset fails to write
        // shows up.
        StretchPresetValues values{9, 1, 0.9, 0.1};
        EXPECT_TRUE(applyStretchPreset(values, item.index));
        EXPECT_EQ(values.preset, item.index);
        EXPECT_EQ(values.grainSize, item.grainSize) << item.index;
        EXPECT_EQ(values.overlap, item.overlap) << item.index;
        EXPECT_EQ(values.variance, item.variance) << item.index;
    }
    // Index 6 changes the preset number alone and leaves the other three values as they were.
    StretchPresetValues solo{2, 555, 0.33, 0.44};
    EXPECT_TRUE(applyStretchPreset(solo, 6));
    EXPECT_EQ(solo.preset, 6);
    EXPECT_EQ(solo.grainSize, 555);
    EXPECT_EQ(solo.overlap, 0.33);
    EXPECT_EQ(solo.variance, 0.44);
}

TEST(StretchPresets, AdvancedTakesTheConfirmedValuesAndACancelChangesNothing)
{
    {
        // The answer edits the grain size before it declines, which proves that edits reach the
        // caller's values only after a confirmation.
        StretchDialogAnswer cancel(
            [](PStretchSetup& edited)
            {
                edited.grainSize = 1;
                return false;
            });
        StretchPresetValues values{2, 7400, 0.05, 1.0};
        EXPECT_FALSE(applyStretchPreset(values, 5));
        EXPECT_EQ(values.preset, 2);
        EXPECT_EQ(values.grainSize, 7400);
        EXPECT_EQ(values.overlap, 0.05);
        EXPECT_EQ(values.variance, 1.0);
    }
    {
        StretchDialogAnswer confirm(
            [](PStretchSetup& edited)
            {
                // The dialog opens on the values given.
                if (edited.grainSize != 4250) return false;
                edited.grainSize = 1000;
                edited.overlap = 30 * 0.01;
                edited.variance = 50 * 0.01;
                // The dialog's own preset number is not taken over: the result below is 5, the
                // index applied, not 99.
                edited.preset = 99;
                return true;
            });
        StretchPresetValues values{3, 4250, 0.4, 0.3};
        EXPECT_TRUE(applyStretchPreset(values, 5));
        EXPECT_EQ(values.preset, 5);
        EXPECT_EQ(values.grainSize, 1000);
        EXPECT_DOUBLE_EQ(values.overlap, 0.3);
        EXPECT_DOUBLE_EQ(values.variance, 0.5);
    }
}

TEST(PStretchSetup, StartsOnMixAndStoresItsKeys)
{
    PStretchSetup setup;
    EXPECT_EQ(setup.preset, 4);
    EXPECT_EQ(setup.grainSize, 1740);
    EXPECT_EQ(setup.overlap, 0.14);
    EXPECT_EQ(setup.variance, 1.0);
    EXPECT_EQ(setup.algorithm, 5);
    EXPECT_EQ(setup.excludes, 0u);
    EXPECT_EQ(setup.algorithmMode, -1);
    EXPECT_EQ(setup.formantMode, -1);

    FAttributes list;
    ASSERT_TRUE(setup.storeAttributes(list));
    int32 number = 0;
    // With no exclusions the key is left out of the list altogether, rather than stored as 0.
    EXPECT_FALSE(list.getInt("Excludes", number));
    EXPECT_TRUE(list.getInt("RealTimeGranularity", number));
    EXPECT_EQ(number, 1740);

    // Exclusions are bits, one per index: index 3 sets 1 << 3, the 8 expected after restoring.
    setup.setExcluded(3, true);
    setup.applyPreset(2);
    FAttributes second;
    ASSERT_TRUE(setup.storeAttributes(second));
    // Neither the stored 3 nor the -1 set beforehand survives: restoring ends on algorithm 5.
    second.setInt("Algorithm", 3);
    PStretchSetup restored;
    restored.algorithm = -1;
    ASSERT_TRUE(restored.restoreAttributes(second));
    EXPECT_EQ(restored.algorithm, 5);
    EXPECT_EQ(restored.excludes, 8u);
    EXPECT_EQ(restored.preset, 2);
    EXPECT_EQ(restored.grainSize, 7400);
    EXPECT_EQ(restored.overlap, 0.05);
    EXPECT_EQ(restored.variance, 1.0);

    // Missing keys keep what is there.
    PStretchSetup kept(0);
    // The setup was built on preset 0, so a restore that fell back to the defaults would give 1740
    // and 4 instead of 300 and 0.
    FAttributes empty;
    ASSERT_TRUE(kept.restoreAttributes(empty));
    EXPECT_EQ(kept.grainSize, 300);
    EXPECT_EQ(kept.preset, 0);
}

TEST(PStretchSetup, ExclusionsAndTheAlgorithm)
{
    PStretchSetup setup;
    setup.excludeAll(true);
    EXPECT_EQ(setup.excludes, 0xFFFFFFFFu);
    EXPECT_EQ(setup.algorithm, -1);
    EXPECT_TRUE(setup.isExcluded(5));
    // Freeing index 5 clears just that bit and brings the algorithm back from -1 to 5.
    setup.setExcluded(5, false);
    EXPECT_FALSE(setup.isExcluded(5));
    EXPECT_TRUE(setup.isExcluded(4));
    EXPECT_EQ(setup.algorithm, 5);
    setup.excludeAll(false);
    EXPECT_EQ(setup.excludes, 0u);
    EXPECT_EQ(setup.algorithm, 5);
    // Unlike applyStretchPreset, which accepts 7, the setup refuses it and keeps its preset.
    EXPECT_FALSE(setup.applyPreset(7));
    EXPECT_EQ(setup.preset, 4);
}

TEST(PullFactors, ChoicesAndTheirFactors)
{
    double factor = 0.0;
    // Entry 0 has no factor to give and 7 lies past the last entry; in both cases the result is
    // false.
    EXPECT_FALSE(getPullFactor(0, factor));
    EXPECT_FALSE(getPullFactor(7, factor));
    ASSERT_TRUE(getPullFactor(2, factor));
    EXPECT_EQ(factor, 1.001);
    ASSERT_TRUE(getPullFactor(6, factor));
    // The value equals 1.2 / 1.001, a rounded quotient, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(factor, 1.1988011988011988);

    UStringListValue* choice = createPullChoiceValue();
    ASSERT_EQ(choice->count(), 7);
    EXPECT_EQ(std::u16string(choice->getString(2)), u"0.1 % pullup");
    // A factor need not match exactly: one that is 5e-8 off still selects entry 2.
    EXPECT_TRUE(setPullFactor(*choice, 1.001 + 5e-8));
    EXPECT_EQ(choice->getIntValue(), 2);
    // A factor of 1.0 selects entry 0, although getPullFactor reports none for that entry.
    EXPECT_TRUE(setPullFactor(*choice, 1.0));
    EXPECT_EQ(choice->getIntValue(), 0);
    EXPECT_TRUE(setPullFactor(*choice, 25.0 / 24.0));
    EXPECT_EQ(choice->getIntValue(), 4);
    choice->releaseRef();
}

TEST(StretchPresets, TheMenuHoldsEveryPresetButAdvanced)
{
    UMenuValue* value = createStretchPresetMenuValue();
    // The six leaves carry the values 0 to 4 and 6. The range still runs from 0 to 6, so a value
    // inside it, such as 5, may have no leaf.
    EXPECT_EQ(value->countLeaves(), 6);
    EXPECT_EQ(value->getMin(), 0);
    EXPECT_EQ(value->getMax(), 6);
    EXPECT_NE(value->findLeaf(6), nullptr);
    EXPECT_EQ(value->findLeaf(5), nullptr);
    Veltraxon::String text;
    value->getTextOfValue(2, text);
    EXPECT_EQ(std::u16string(text.text16()), u"Pads");
    value->releaseRef();
}
