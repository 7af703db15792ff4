#pragma once
// The container of a track header's level meters. It draws nothing of its
// own: whoever fills it lays the meters out inside it, and reads back the
// meter flags it was made with to choose their form.

#include "gui/views/uview.h"

class UVuView : public UView
{
    CM_DECLARE_CLASS(UVuView, UView)

    // Meter flags.
    static constexpr int32 kSimple = 0x1;       // one combined meter whatever the count
    static constexpr int32 kUseBackColor = 0x2; // the unlit part in the meter back colour

    UVuView() = default;
    UVuView(const Veltraxon::Rect& frame, int32 meterFlags) : UView(frame), meterFlags(meterFlags) {}
    UVuView(const UVuView& other) = default;

    int32 getMeterFlags() const { return meterFlags; }
    void setMeterFlags(int32 flags) { meterFlags = flags; }

private:
    int32 meterFlags = 0;
};
