/*
 * Stands in for a signature track so that quantize tests can ask where a bar begins and ends.
 * getBarInfo does the work, choosing the bar from the constructor's flag and the position; the
 * remaining interface methods return fixed values, and reference counting does nothing, so the
 * object can live on a test's stack.
 */
#pragma once
// A signature track for the quantize tests: a 4/4 bar at 0, a 5/8 bar from
// 1920 to 3120, and 4/4 bars from there on; or 4/4 bars throughout.

#include "transport/time/isignaturetrack.h"

namespace QuantizeTesting
{

class TwoSignatureBars : public Veltraxon::ISignatureTrack
{
public:
    explicit TwoSignatureBars(bool fourFourOnly = false) : fourFourOnly(fourFourOnly) {}
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
    {
        ++asked;
        // Positions are cut to whole ticks and negative ones are mirrored: -300 is looked up as
        // 300 and lands in the bar from 0 to 1920.
        const auto ticks = static_cast<int64>(position < 0.0 ? -position : position);
        if (fourFourOnly)
            set(info, ticks / 1920 * 1920, ticks / 1920 * 1920 + 1920, ticks / 1920, 4, 4);
        else if (ticks < 1920)
            set(info, 0, 1920, 0, 4, 4);
        else if (ticks < 3120)
            set(info, 1920, 3120, 1, 5, 8);
        else
        {
            // Bars 0 and 1 come before 3120, hence the + 2 below: tick 5100 gives (5100 - 3120) /
            // 1920 = 1, the bar from 5040 to 6960 with number 3.
            const int64 bar = (ticks - 3120) / 1920;
            set(info, 3120 + bar * 1920, 3120 + (bar + 1) * 1920, bar + 2, 4, 4);
        }
        return true;
    }
    double barToPpq(int64, int32, double) override { return 0.0; }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64, int32, int32) override { return 0; }
    bool isChangePending64() override { return false; }

    int32 asked = 0;
    bool fourFourOnly;

private:
    static void set(Veltraxon::BarBeatPosition& info, int64 start, int64 end, int64 bar, int16 n, int16 d)
    {
        info.barStart = start;
        info.barEnd = end;
        info.bar = bar;
        info.numerator = n;
        info.denominator = d;
    }
};

} // namespace QuantizeTesting
