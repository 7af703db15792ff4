#pragma once

#include "base/object/ftypes.h"

#include <string>
#include <utility>

// What the port choice views read and write: the stored system port of a
// direction, and a new choice that is stored and connected at once. Devices
// that keep their MIDI ports in their own way (the remotes) answer it too.
class PMidiPortChooser
{
public:
    virtual ~PMidiPortChooser() = default;
    // (device, port) of the stored choice; empty texts when none.
    virtual std::pair<std::string, std::string> getPortChoice(bool input) const = 0;
    // Empty texts leave that direction unconnected.
    virtual void choosePort(bool input, const char8* device, const char8* port) = 0;
};
