#pragma once
// "Add Remote..." of the Devices menu: a list of the components of the
// category "Remote Devices"; the chosen one is made, added to the studio
// (written into the device set-up like any device the user adds) and its
// setup window opens. The start-up record "PAddRemote" makes the handler of
// the command ("Devices", "Add Remote").

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

#include <vector>

class PDevice;

class PAddRemote
{
public:
    static constexpr const char8* kCategory = "Devices";
    static constexpr const char8* kCommand = "Add Remote";

    // The names of the remote components, in the registry's order.
    static std::vector<Veltraxon::String> listRemotes();
    // Makes the component of that name and adds it to the studio; null (after
    // an alert) for a name no component has or a device the studio refuses.
    static PDevice* addRemote(const Veltraxon::String& name);
    // Opens the setup window of a remote that has one.
    static void openSetup(PDevice* remote);
    // The list, then addRemote and openSetup; false when cancelled or refused.
    static bool run();

    static void startUp();
    static void shutDown();
};
