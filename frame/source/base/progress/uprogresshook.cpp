#include "base/progress/uprogresshook.h"

#include "base/values/uvalue.h"

#include <algorithm>
#include <limits>

UProgressHook::UProgressHook() : indeterminateValue(new UValue) {}

UProgressHook::~UProgressHook()
{
    indeterminateValue->releaseRef();
}

bool UProgressHook::isActive() const
{
    return depth > 0;
}

bool UProgressHook::isCanceled() const
{
    return cancelFlag && *cancelFlag;
}

void UProgressHook::begin()
{
    ++depth;
}

void UProgressHook::end()
{
    --depth;
}

void UProgressHook::setText(const char16* text)
{
    if (textValue) textValue->setText(text ? text : u"", true);
}

void UProgressHook::setCancelFlag(bool* flag)
{
    cancelFlag = flag;
}

bool* UProgressHook::getCancelFlag() const
{
    return cancelFlag;
}

void UProgressHook::setMinimum(int32 value)
{
    if (progressValue) progressValue->setMin(value);
}

void UProgressHook::setMaximum(int32 value)
{
    if (progressValue) progressValue->setMax(value);
}

void UProgressHook::setProgress(int32 value)
{
    if (progressValue) progressValue->setValue(value);
}

int32 UProgressHook::getProgress() const
{
    return progressValue ? progressValue->getValue() : 0;
}

void UProgressHook::advance(int32 amount)
{
    if (!progressValue) return;
    // Summed wide: a delta past the 32-bit range stops at its end.
    const int64 sum = int64(progressValue->getValue()) + amount;
    progressValue->setValue(
        int32(std::clamp<int64>(sum, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max())));
}

void UProgressHook::setIndeterminate(bool state)
{
    indeterminateValue->setValue(state ? 1 : 0);
}

bool UProgressHook::isIndeterminate() const
{
    return indeterminateValue->getValue() != 0;
}

int32 UProgressHook::getScale() const
{
    return scale;
}

void UProgressHook::update() {}

void UProgressHook::requestCancel()
{
    if (cancelFlag) *cancelFlag = true;
}

// ---------------------------------------------------------------------------

namespace
{

// count × 10000, held to 32 bits.
int32 progressStepsMaximum(int32 count)
{
    return int32(std::min<int64>(int64(count) * 10000, std::numeric_limits<int32>::max()));
}

} // namespace

UTotalProgressCalculator::UTotalProgressCalculator(UValue* newSource, UValue* newTarget)
{
    setValues(newSource, newTarget);
}

UTotalProgressCalculator::~UTotalProgressCalculator()
{
    setValues(nullptr, nullptr);
    setStepSource(nullptr);
}

void UTotalProgressCalculator::setValues(UValue* newSource, UValue* newTarget)
{
    if (newSource) newSource->retain();
    if (source)
    {
        source->removeDependent(this);
        source->releaseRef();
    }
    source = newSource;
    if (source) source->addDependent(this);
    if (newTarget) newTarget->retain();
    if (target) target->releaseRef();
    target = newTarget;
}

void UTotalProgressCalculator::setStepSource(UValue* value)
{
    if (value) value->retain();
    if (stepSource)
    {
        stepSource->removeDependent(this);
        stepSource->releaseRef();
    }
    stepSource = value;
    if (stepSource)
    {
        stepSource->addDependent(this);
        update(stepSource, UValue::kChanged);
    }
}

void UTotalProgressCalculator::setStepCount(int32 newCount)
{
    count = std::max(newCount, 1);
    if (target) target->setMax(progressStepsMaximum(count));
    step = 0;
}

void UTotalProgressCalculator::update(CmObject* sender, int32 /*message*/)
{
    if (!sender) return;
    if (sender == source)
    {
        updateTarget();
        return;
    }
    if (sender != stepSource) return;
    // The step source's range is the step count and its value the step.
    const int64 steps = int64(stepSource->getMax()) - stepSource->getMin();
    if (steps != count)
    {
        count = steps > 0 ? int32(std::min<int64>(steps, std::numeric_limits<int32>::max())) : 1;
        if (target) target->setMax(progressStepsMaximum(count));
        step = 0;
    }
    const int64 at = int64(stepSource->getValue()) - stepSource->getMin();
    if (at != step) step = at >= count ? count - 1 : int32(std::max<int64>(at, 0));
}

void UTotalProgressCalculator::updateTarget()
{
    if (!source || !target) return;
    target->setNormalized((float(step) + source->getNormalized()) / float(count));
}
