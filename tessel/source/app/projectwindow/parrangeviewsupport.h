#pragma once
// Small answers the project window's views and change handling share: the
// recording line of the settings text and the window's sizes from the skin.

#include "base/strings/vstring.h"

class UIDescription;

namespace PArrangeViewSupport
{

// "Rec: 44100 Hz - 24 Bit - Max: 2h 05min": the rate and sample width the
// audio device records with and the minutes its disk still takes.
Veltraxon::String formatProjectSettings(double sampleRate, int32 bits, int32 minutesLeft);

// A size the skin names in its scheme section ("trackMemSize",
// "trackListExtend", ...); the fallback when the skin has none. Without a
// description, the application wizard's.
int32 skinSize(const char8* name, int32 fallback, UIDescription* description = nullptr);
bool findSkinSize(const char8* name, int32& out, UIDescription* description = nullptr);

} // namespace PArrangeViewSupport
