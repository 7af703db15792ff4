// The port setup file "Port Setup.xml", read from the (scratch) settings
// folder as the start-up reads it: the kept user settings of system ports,
// given to ports of those identities as they register and taken back as they
// go, and the identity mappings, through which missing ports are looked up.
// An empty setup is read afterwards, so that no run sees another's settings.
#include "base/archive/fattributes.h"
#include "storage/xml/fxmlarchive.h"
#include "support/ports.h"
#include "support/startup.h"

#include <fstream>
#include <iterator>
#include <string>

namespace
{

// The setup file of a registry without settings or mappings, as it writes it.
const std::string& emptySetup()
{
    static const std::string text = []
    {
        auto* empty = new FAttributes;
        empty->setInt("Empty", 1);
        FXmlArchive::saveAttributes(PPortRegistry::kSetupFile, PPortRegistry::kSetupObject, *empty, false);
        empty->releaseRef();
        std::ifstream in(Fuzzing::settingsFolders().settings + "/Port Setup.xml", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    Fuzzing::redirectApplicationFolder();
    const std::string& empty = emptySetup();
    PPortRegistry* registry = PPortRegistry::instance();
    if (!Fuzzing::asSettingsFile(PPortRegistry::kSetupFile, data, size)) return 0;
    registry->loadSetup();
    {
        Fuzzing::PortDevice device;
        // Present ports, and a missing one found through the mappings (or
        // stood in for by an alias).
        for (const char8* id : Fuzzing::kLookedUpPorts)
            registry->findPortByID(PPortID(id), true);
    }
    Fuzzing::settleRegistry();
    Fuzzing::asSettingsFile(PPortRegistry::kSetupFile, reinterpret_cast<const uint8_t*>(empty.data()),
                            empty.size());
    registry->loadSetup();
    return 0;
}
