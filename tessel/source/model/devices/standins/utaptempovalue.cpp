/*
 * Passes a tapped tempo to editFloat only while armed, but ends a sequence with 0 regardless.
 */
#include "model/devices/standins/utaptempovalue.h"

UTapTempoValue::UTapTempoValue(int32 taps, int32 timeout, bool armed)
    : UFloatValue(0.0f, 300.0f), taps(taps), timeout(timeout), armed(armed)
{
    setPrecision(1);
}

void UTapTempoValue::tap(float tempo)
{
    if (armed) editFloat(tempo);
}

void UTapTempoValue::endSequence()
{
    editFloat(0.0f);
}
