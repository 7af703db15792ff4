#pragma once
// Pitch offsets (semitones, cents) and frequency ratios, converted by
// repeated multiplication with fixed step factors and compared against the
// midpoints of neighbouring steps, so that the same input always gives the
// same bits. A ratio on a midpoint goes to the side nearer zero.
//
// A ratio that is not finite or not above 0 converts to 0: the stepping
// loops would never end for an infinite ratio, nor mean anything for NaN.

#include "base/object/ftypes.h"

double semitonesToRatio(int32 semitones);
int32 ratioToSemitones(double ratio);
double centsToRatio(int32 cents);
// The cents left after whole semitones, about -50 to +50 (the midpoints lie
// at 50.7 and -49.3 cents).
int32 ratioToCents(double ratio);
double ratioFromSemitonesAndCents(int32 semitones, int32 cents);
