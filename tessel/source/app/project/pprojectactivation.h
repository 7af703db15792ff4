#pragma once
// What the application does for a project that becomes the active one, as
// far as the project's media go: files the pool misses are looked for in the
// project's own "Audio" folder, so that a project folder moved elsewhere (or
// opened from another disk) finds its recordings again without a word; what
// is still missing then is reported once.
//
// GUI thread only.

#include "base/object/fuid.h"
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
// The effects a project's mixer starts with, by class. They are plug-ins the
// program does not ship: a class that is not installed leaves its slot empty,
// and nobody is told.
struct DefaultEffects
{
    // Insert slot 0 of the first and of the second effect channel.
    Veltraxon::FUID firstEffectChannel;
    Veltraxon::FUID secondEffectChannel;
    // Expected in insert slot 0 of the "Master" bus; never loaded there.
    Veltraxon::FUID masterFirstInsert;
    // Insert slots 3 and 4 of the "Master" bus.
    Veltraxon::FUID masterFourthInsert;
    Veltraxon::FUID masterFifthInsert;
};
// The program's own choice.
const DefaultEffects& programDefaultEffects();
// The program-wide setting the activation reads; the program's choice until
// someone sets another.
DefaultEffects& defaultEffects();
// Insert slots of the "Master" bus that get a default effect.
inline constexpr int32 kMasterFourthInsert = 3;
inline constexpr int32 kMasterFifthInsert = 4;
// The value of the master's first insert that the activation enables.
inline constexpr const char8* kMasterEnabledValue = "param3";

// The project's two effect channels: those beyond two go; a missing one is
// made by an "FX Channel" track ('TLID' 1, 'THid' 1) at the end of the
// project's track list, outside the undo history, or by the mixer without a
// project. A new one gets a stereo panner and its default effect in insert
// slot 0, with automation off (the first one's parameter 4201 is set again
// so that the plug-in hears it). Both are registered with the solo manager,
// and the first two sends of every channel go back to their default
// destination and are routed again. On the "Master" bus, the expected first
// insert gets its "param3" enabled and automation off, and an empty insert
// slot 3 or 4 gets its default effect; a plug-in the user put there stays.
void setUpEffectChannels(QEBMixerDevice& mixer, MRoot* project);

// The name of the index-th input bus for `inputs` hardware inputs whose
// names are given.
FString inputBusName(int32 index, const std::vector<FString>& portNames);
} // namespace PProjectActivation
