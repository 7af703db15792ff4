#pragma once
// The mixer's fader curve: the linear gain of a fader position from 0 to
// 32767. Position 25856 is unity gain and the top of the travel doubles the
// level (+6 dB); below 18688 the gain falls off with the square of the
// position.

#include "base/object/ftypes.h"

float faderPositionToGain(int32 position);
