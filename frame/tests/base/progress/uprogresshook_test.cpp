#include "base/progress/uprogresshook.h"

#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

// A hook that shows texts, as a dialog hook points its text value at the
// dialog's text line.
class TextShowingHook : public UProgressHook
{
public:
    explicit TextShowingHook(UValue* shown) { textValue = shown; }
};

} // namespace

TEST(ProgressHook, WithoutAProgressValueRangeAndPositionDoNothing)
{
    UProgressHook hook;
    hook.setMinimum(5);
    hook.setMaximum(50);
    hook.setProgress(20);
    hook.advance(3);
    EXPECT_EQ(hook.getProgress(), 0);
    hook.setText(u"no text value");
    EXPECT_EQ(hook.getScale(), 1);

    // With one, they reach it; advancing adds to its value.
    auto* display = new UIntValue(0, 0);
    hook.setProgressValue(display);
    hook.setMinimum(5);
    hook.setMaximum(50);
    hook.setProgress(20);
    EXPECT_EQ(display->getMin(), 5);
    EXPECT_EQ(display->getMax(), 50);
    EXPECT_EQ(hook.getProgress(), 20);
    hook.advance(3);
    EXPECT_EQ(display->getValue(), 23);
    hook.advance(100);
    EXPECT_EQ(display->getValue(), 50) << "the value keeps to its range";
    hook.setMaximum(std::numeric_limits<int32>::max());
    hook.setProgress(std::numeric_limits<int32>::max() - 1);
    hook.advance(10);
    EXPECT_EQ(hook.getProgress(), std::numeric_limits<int32>::max()) << "no wrap past 32 bits";
    hook.setProgressValue(nullptr);
    hook.setProgress(7);
    EXPECT_EQ(display->getValue(), std::numeric_limits<int32>::max());
    display->releaseRef();
}

TEST(ProgressHook, CancelFlagBracketsAndIndeterminateState)
{
    UProgressHook hook;
    EXPECT_FALSE(hook.isCanceled());
    hook.requestCancel(); // no flag: nothing
    EXPECT_FALSE(hook.isCanceled());
    bool stop = false;
    hook.setCancelFlag(&stop);
    EXPECT_EQ(hook.getCancelFlag(), &stop);
    EXPECT_FALSE(hook.isCanceled());
    hook.requestCancel();
    EXPECT_TRUE(stop);
    EXPECT_TRUE(hook.isCanceled());
    EXPECT_TRUE(hook.isCancelled()) << "the earlier name answers the same";
    hook.setCancelFlag(nullptr);
    EXPECT_FALSE(hook.isCanceled());

    EXPECT_FALSE(hook.isActive());
    hook.begin();
    hook.begin();
    hook.end();
    EXPECT_TRUE(hook.isActive()) << "the brackets nest";
    hook.end();
    EXPECT_FALSE(hook.isActive());

    UProgressHook fresh, other;
    EXPECT_FALSE(fresh.isIndeterminate());
    fresh.setIndeterminate(true);
    EXPECT_TRUE(fresh.isIndeterminate());
    EXPECT_FALSE(other.isIndeterminate()) << "each hook owns its state";
    fresh.setIndeterminate(false);
    EXPECT_FALSE(fresh.isIndeterminate());
}

TEST(ProgressHook, TextsGoToTheTextValueASubclassGave)
{
    auto* line = new UStringValue(u"");
    {
        TextShowingHook hook(line);
        hook.setText(u"Copying File: take.wav");
        Veltraxon::String shown;
        line->toString(shown);
        EXPECT_EQ(utf8Of(shown), "Copying File: take.wav");
        hook.setText(nullptr);
        line->toString(shown);
        EXPECT_EQ(utf8Of(shown), "");
    }
    line->releaseRef();
}

TEST(TotalProgressCalculator, FoldsTheStepAndItsProgressIntoTheTotal)
{
    auto* source = new UIntValue(0, 100);
    auto* target = new UIntValue(0, 0);
    auto* calculator = new UTotalProgressCalculator(source, target);
    EXPECT_EQ(calculator->getStepCount(), 1);

    calculator->setStepCount(0);
    EXPECT_EQ(calculator->getStepCount(), 1);
    EXPECT_EQ(target->getMax(), 10000);
    calculator->setStepCount(4);
    EXPECT_EQ(target->getMax(), 40000);

    struct Case
    {
        int32 stepMin, stepMax, stepValue;
        int32 count, step;
    };
    // The step source's range is the count, its value the step; a count of
    // 0 is 1 and the last value is held at the last step.
    for (const Case& c :
         {Case{0, 4, 2, 4, 2}, Case{3, 3, 3, 1, 0}, Case{0, 3, 3, 3, 2}, Case{10, 15, 11, 5, 1}})
    {
        auto* steps = new UIntValue(c.stepMin, c.stepMax);
        steps->setValue(c.stepValue);
        calculator->setStepSource(steps);
        EXPECT_EQ(calculator->getStepCount(), c.count) << c.stepMin << ".." << c.stepMax;
        EXPECT_EQ(calculator->getStep(), c.step) << c.stepMin << ".." << c.stepMax << " at " << c.stepValue;
        EXPECT_EQ(target->getMax(), c.count * 10000);
        steps->releaseRef();
    }

    // Count 4, step 2 and the step half done: 0.625 of the job.
    auto* steps = new UIntValue(0, 4);
    steps->setValue(2);
    calculator->setStepSource(steps);
    source->setValue(50);
    calculator->updateTarget();
    EXPECT_FLOAT_EQ(target->getNormalized(), 0.625f);
    EXPECT_EQ(target->getValue(), 25000);

    // Changes reach the calculator as the values tell their dependents.
    source->setValue(100);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(target->getValue(), 30000);
    steps->setValue(3);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(calculator->getStep(), 3);
    EXPECT_EQ(target->getValue(), 30000) << "the target follows the next change of the source";
    source->setValue(0);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(target->getValue(), 30000);
    calculator->resetStep();
    calculator->updateTarget();
    EXPECT_EQ(target->getValue(), 0);

    // A released calculator leaves its values; they live on.
    const int32 sourceRefs = source->getRefCount();
    calculator->releaseRef();
    EXPECT_EQ(source->getRefCount(), sourceRefs - 1);
    source->setValue(40);
    steps->setValue(1);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(target->getValue(), 0);
    steps->releaseRef();
    source->releaseRef();
    target->releaseRef();
}

TEST(TotalProgressCalculator, WithoutATargetOrSourceNothingIsWritten)
{
    auto* source = new UIntValue(0, 10);
    auto* calculator = new UTotalProgressCalculator(source, nullptr);
    calculator->setStepCount(3);
    source->setValue(5);
    calculator->updateTarget();
    auto* target = new UIntValue(0, 0);
    calculator->setValues(nullptr, target);
    calculator->updateTarget();
    EXPECT_EQ(target->getValue(), 0);
    calculator->update(source, 1);
    EXPECT_EQ(target->getValue(), 0) << "the old source is no sender of this calculator";
    calculator->releaseRef();
    target->releaseRef();
    source->releaseRef();
}
