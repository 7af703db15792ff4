#pragma once
// "Mixer" of the Devices menu: the track mixer's first further window (the
// project window's Mixer page is its main one), made by the device's view
// maker and shown in a window of its own; asked again while it is open, it
// comes to the front. Its settings are the page's (the device's one set),
// so it shows what the page shows. The start-up record
// "PTrackMixerWindowCommand" makes the handler of ("Devices", "Mixer").

#include "base/object/ftypes.h"

class UWindow;

class PTrackMixerWindowCommand
{
public:
    static constexpr const char8* kCategory = "Devices";
    static constexpr const char8* kCommand = "Mixer";
    // The further window the menu opens: the track mixer device's view kind 1.
    static constexpr int32 kWindowKind = 1;

    // The window; none without a track mixer device or its view maker.
    static UWindow* run();

    static void startUp();
    static void shutDown();
};
