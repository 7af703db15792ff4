#pragma once
// "MIDI Device Manager..." of the Devices menu: the manager of the MIDI
// device definitions joins the studio on first use (which reads the
// definitions file) and its window opens. The start-up record
// "PMidiDeviceManagerCommand" makes the handler of ("Devices", "MIDI Device Manager").

#include "base/object/ftypes.h"

class UWindow;

class PMidiDeviceManagerCommand
{
public:
    static constexpr const char8* kCategory = "Devices";
    static constexpr const char8* kCommand = "MIDI Device Manager";

    // The manager's window; none without a studio.
    static UWindow* run();

    static void startUp();
    static void shutDown();
};
