#pragma once
// The progress hook that long file operations report to. The application
// layer's progress display derives from it; until that exists, this base keeps
// the state itself so that streams and copy routines can report and notice a
// cancel request. Values are 32-bit: callers divide 64-bit byte counts by
// `getScale()` first (a scale of -1 means the negated count is used).

#include "base/object/ftypes.h"

class UProgressHook
{
public:
    UProgressHook() = default;
    UProgressHook(const UProgressHook&) = delete;
    UProgressHook& operator=(const UProgressHook&) = delete;
    virtual ~UProgressHook();

    // Virtual operations in slot order.
    // True while begin() calls outnumber end() calls.
    virtual bool isActive() const;
    // True when a cancel flag is installed and set.
    virtual bool isCancelled() const;
    virtual void begin();
    virtual void end();
    virtual void setText(const char16* text);
    // The flag stays the caller's; null removes it.
    virtual void setCancelFlag(bool* flag);
    virtual bool* getCancelFlag() const;
    virtual void setMinimum(int32 value);
    virtual void setMaximum(int32 value);
    virtual void setProgress(int32 value);
    // 0 until a value is set.
    virtual int32 getProgress() const;
    virtual void advance(int32 amount);
    virtual void setState(bool value);
    virtual bool getState() const;
    // The divisor for 64-bit byte counts; 1 at first.
    virtual int32 getScale() const;

    void setScale(int32 value) { scale = value; }
    int32 getMinimum() const { return minimum; }
    int32 getMaximum() const { return maximum; }

private:
    bool* cancelFlag = nullptr;
    int32 nesting = 0;
    int32 minimum = 0;
    int32 maximum = 0;
    int32 progress = 0;
    int32 scale = 1;
    bool state = false;
};
