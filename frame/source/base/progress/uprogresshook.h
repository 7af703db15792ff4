#pragma once
// The progress hook that long operations report to. An operation brackets
// its work with begin() and end() (nested operations bracket again, so the
// brackets nest), writes ranges and positions, sets texts and polls
// isCanceled(). The base class shows nothing: it writes into the values it
// was given (a progress value for ranges and positions, a text value that
// subclasses set) and owns a two-state value for the indeterminate state.
// What the user sees comes from the subclass the caller chose, which opens
// its display when the depth goes from 0 to 1 and closes it back at 0.
//
// Values are 32-bit: a caller with a 64-bit total picks the smallest power
// of ten that brings it below 2^31, stores it with setScale and reports
// every range and position divided by it.
//
// The class lives in base rather than with the dialogs that show progress,
// because base's and storage's streams, copy and pack routines report to
// it; it reaches the values only through UValue, which base declares.
//
// UTotalProgressCalculator folds a step counter and a progress value of the
// current step into one overall progress value.

#include "base/object/cmobject.h"

class UValue;

class UProgressHook
{
public:
    UProgressHook();
    UProgressHook(const UProgressHook&) = delete;
    UProgressHook& operator=(const UProgressHook&) = delete;

    // Virtual operations in slot order.
    virtual ~UProgressHook();
    // True while begin() calls outnumber end() calls.
    virtual bool isActive() const;
    // The cancel flag's value; false without a flag.
    virtual bool isCanceled() const;
    virtual void begin();
    virtual void end();
    // To the text value, when there is one.
    virtual void setText(const char16* text);
    // The flag stays the caller's; null removes it.
    virtual void setCancelFlag(bool* flag);
    virtual bool* getCancelFlag() const;
    // Range and position go to the progress value; nothing without one.
    virtual void setMinimum(int32 value);
    virtual void setMaximum(int32 value);
    virtual void setProgress(int32 value);
    // The progress value's value; 0 without one.
    virtual int32 getProgress() const;
    virtual void advance(int32 amount);
    virtual void setIndeterminate(bool state);
    virtual bool isIndeterminate() const;
    // The divisor the caller brought 64-bit totals into 32 bits with; 1 at first.
    virtual int32 getScale() const;
    // Lets a display redraw what it was told; the base class shows nothing.
    virtual void update();

    // Not owned; null removes it.
    void setProgressValue(UValue* value) { progressValue = value; }
    UValue* getProgressValue() const { return progressValue; }
    // Sets the cancel flag, when there is one.
    void requestCancel();
    void setScale(int32 value) { scale = value; }

    // The earlier name, for the callers above base.
    bool isCancelled() const { return isCanceled(); }

protected:
    UValue* progressValue = nullptr; // not owned
    UValue* textValue = nullptr;     // not owned; subclasses set it
    UValue* indeterminateValue;      // owned
    bool* cancelFlag = nullptr;      // the caller's
    int32 depth = 0;
    int32 scale = 1;
};

class UTotalProgressCalculator : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UTotalProgressCalculator, CmObject)

    UTotalProgressCalculator(UValue* source, UValue* target);
    UTotalProgressCalculator(const UTotalProgressCalculator&) = delete;
    UTotalProgressCalculator& operator=(const UTotalProgressCalculator&) = delete;
    ~UTotalProgressCalculator() override;

    // The progress of the current step and the overall progress; either may
    // be null. The calculator follows the source.
    void setValues(UValue* source, UValue* target);
    // The step counter (its range is the step count, its value the current
    // step); followed, and read at once.
    void setStepSource(UValue* value);
    // At least 1; the target's maximum becomes count × 10000 and the current
    // step 0.
    void setStepCount(int32 count);
    // A change of the source writes the target; a change of the step source
    // takes its count and step (the target follows the next source change).
    void update(CmObject* sender, int32 message) override;
    // What a change of the source does.
    void updateTarget();
    void resetStep() { step = 0; }

    int32 getStepCount() const { return count; }
    int32 getStep() const { return step; }

private:
    int32 count = 1;
    int32 step = 0;
    UValue* source = nullptr;
    UValue* target = nullptr;
    UValue* stepSource = nullptr;
};
