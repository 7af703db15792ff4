#pragma once
// The one fader law of the mixer: fader positions 0 to 32767 (25856 is unity
// gain, 32767 twice that) map to linear gains and back, in a square law below
// -6 dB and two straight pieces above, meeting without a step. It also holds
// the meter scale: a maximum amplitude and a 1000-entry deflection table whose
// lower sixth is linear in amplitude up to -30 dBFS and whose upper five
// sixths are linear in dB up to the maximum.
//
// The state is built once and never freed; setting the meter maximum rebuilds
// the table on the GUI thread.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class QebVolumeLaw
{
public:
    static constexpr double kUnityPosition = 25856.0;
    static constexpr double kMaxPosition = 32767.0;
    static constexpr int32 kTableSize = 1000;
    // sqrt(2) as a float: +3.01 dBFS.
    static constexpr double kDefaultMeterMaximum = 1.4142135381698608;

    static double positionToGain(double position) QUIVRA_NONBLOCKING;
    // With `clampTop` a gain above 2.0 gives the top position.
    static double gainToPosition(double gain, bool clampTop);

    static double getMeterMaximum();
    static void setMeterMaximum(double maximum);
    // 0.0 at the bottom of the meter, 1.0 at the top.
    static double meterDeflection(double amplitude);
    static double tableEntry(int32 index);
    // The entry of -30 dBFS and the dB slope of the upper part.
    static int32 linearEntries();
    static double logFactor();

    // 20 log10(gain) for gain > 0, else -1000 (silence in computations).
    static double gainToDb(double gain);
    static double dbToGain(double db);
};
