#pragma once
// What the application does for a project that becomes the active one, as
// far as the project's media go: files the pool misses are looked for in the
// project's own "Audio" folder, so that a project folder moved elsewhere (or
// opened from another disk) finds its recordings again without a word; what
// is still missing then is reported once.
//
// GUI thread only.

#include "base/strings/fstring.h"

#include <functional>
#include <vector>

class MRoot;
class PDevice;
class PPool;
class QEBMixerDevice;

namespace PProjectActivation
{
// The alert shown when files stay missing.
inline constexpr const char16* kMissingMediaAlert =
    u"Some audio files used in this project can not be located.\nPlease check the library paths.";

// Relinks the pool's missing files that lay in a folder named like its audio
// folder to the file of the same name in its audio folder. `beforeAlert`
// runs once before anything is shown (the splash closes so the alert is
// seen). True when nothing is missing afterwards.
bool relinkMissingMedia(PPool& pool, const std::function<void()>& beforeAlert = {});

// Matches the mixer's input buses to the hardware inputs of the driver
// device (its audio input ports): n inputs give n/2 stereo buses, "Stereo In"
// alone or "Stereo In %d (<port> + <port>)" from two on, then n mono buses
// named by their port, in that order. Surplus buses go from the end; a bus
// whose pin count still fits keeps its identity and its routing, one that
// does not is replaced in its place. Each pin is connected to its port. The
// first output bus is named "Master". True when anything changed.
bool rebuildInputBuses(QEBMixerDevice& mixer, PDevice& driverDevice);
// The project's two effect channels: those beyond two go; a missing one is
// made by an "FX Channel" track ('TLID' 1, 'THid' 1) at the end of the
// project's track list, outside the undo history, or by the mixer without a
// project. Both are registered with the solo manager, and the first two
// sends of every channel go back to their default destination and are
// routed again. The default effects are plug-ins the program does not ship:
// their slots stay as they are.
void setUpEffectChannels(QEBMixerDevice& mixer, MRoot* project);

// The name of the index-th input bus for `inputs` hardware inputs whose
// names are given.
FString inputBusName(int32 index, const std::vector<FString>& portNames);
} // namespace PProjectActivation
