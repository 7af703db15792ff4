/*
 * Stores what a long operation reports and lets it poll for cancellation; range and progress are
 * kept as given, without checking one against the other.
 */
#include "base/guistubs/uprogresshook.h"

UProgressHook::~UProgressHook() = default;

bool UProgressHook::isActive() const
{
    return nesting > 0;
}

bool UProgressHook::isCancelled() const
{
    // Reads the caller's flag on each call, so it must stay valid until replaced or removed.
    return cancelFlag && *cancelFlag;
}

void UProgressHook::begin()
{
    // Counts nested operations: after two begins, one end still leaves the hook active.
    ++nesting;
}

void UProgressHook::end()
{
    --nesting;
}

void UProgressHook::setText(const char16* /*text*/) {}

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
    minimum = value;
}

void UProgressHook::setMaximum(int32 value)
{
    maximum = value;
}

void UProgressHook::setProgress(int32 value)
{
    progress = value;
}

int32 UProgressHook::getProgress() const
{
    return progress;
}

// Adding 1 to 2147483647 gives -2147483648.
void UProgressHook::advance(int32 amount)
{
    // Wraps like the 32-bit display value it feeds instead of overflowing.
    progress = static_cast<int32>(static_cast<uint32>(progress) + static_cast<uint32>(amount));
}

void UProgressHook::setState(bool value)
{
    state = value;
}

bool UProgressHook::getState() const
{
    return state;
}

int32 UProgressHook::getScale() const
{
    return scale;
}
