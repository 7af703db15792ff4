#pragma once
// The tap-tempo value until the MIDI keyboards' one exists: a tempo, 0 until
// tapped, shown with one digit after the point. It is made with three
// arguments (the window passes 3, 100 and off), which the stand-in keeps:
// the taps it averages, a timeout and whether it starts armed. Armed, taps set
// the tempo; `endSequence` sets it to exactly 0, which is what tells the
// owner a sequence ended.

#include "base/values/ufloatvalue.h"

class UTapTempoValue : public UFloatValue
{
    CM_DECLARE_CLASS_IDENTITY(UTapTempoValue, UFloatValue)

    UTapTempoValue(int32 taps, int32 timeout, bool armed);
    UTapTempoValue(const UTapTempoValue& other) = default;
    CmObject* clone() const override { return new UTapTempoValue(*this); }

    int32 getTaps() const { return taps; }
    int32 getTimeout() const { return timeout; }
    void setArmed(bool state) { armed = state; }
    bool isArmed() const { return armed; }
    // A tapped tempo (ignored while disarmed); edits the value.
    void tap(float tempo);
    // The sequence ended: the value is edited to 0.
    void endSequence();

private:
    int32 taps;
    int32 timeout;
    bool armed;
};
