#pragma once
// A progress hook with an integer progress value of its own, as a progress
// display gives its hook one: ranges and positions written by an operation
// can be read back. The value's range starts as 0 to the largest 32-bit
// number, so that positions written without a range stay as written.

#include "base/progress/uprogresshook.h"
#include "base/values/uvalue.h"

#include <limits>

namespace ProgressTesting
{

class DisplayedProgressHook : public UProgressHook
{
public:
    DisplayedProgressHook() : display(new UIntValue(0, std::numeric_limits<int32>::max()))
    {
        setProgressValue(display);
    }
    ~DisplayedProgressHook() override { display->releaseRef(); }
    int32 getMinimum() const { return display->getMin(); }
    int32 getMaximum() const { return display->getMax(); }

    UIntValue* display;
};

} // namespace ProgressTesting
