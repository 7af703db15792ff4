// The port lists kept in the preferences: "Defaults.xml" from the (scratch)
// settings folder read into the program's pool, and every value of every
// group restored as a list of the registered ports it names, in the stored
// form and in the older one (device and port names two by two). The pool is
// emptied again, so that no run sees another's values.
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "base/settings/fdefaultpool.h"
#include "support/ports.h"
#include "support/startup.h"

#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    Fuzzing::redirectApplicationFolder();
    if (!Fuzzing::asSettingsFile(FDefaultPool::kFileName, data, size)) return 0;
    FDefaultPool* pool = FDefaultPool::instance();
    PPortRegistry* registry = PPortRegistry::instance();
    if (pool->load())
    {
        Fuzzing::PortDevice device;
        std::vector<std::pair<std::string, std::string>> places;
        for (int32 g = 0; g < pool->countGroups(); ++g)
        {
            FDefaults* group = pool->groupAt(g);
            CmOrderedArray* values = group ? group->getValues().getArray() : nullptr;
            for (int32 i = 0; values && i < values->count(); ++i)
                if (auto* entry = static_cast<FStringIDAttribute*>(values->at(i)))
                    places.emplace_back(group->getName().text8() ? group->getName().text8() : "",
                                        entry->getKey().text8() ? entry->getKey().text8() : "");
        }
        for (const auto& [group, key] : places)
        {
            CmArray ports;
            registry->restorePortList(ports, group.c_str(), key.c_str());
            // Stored again, as the devices that keep such lists do.
            if (!ports.isEmpty()) registry->storePortList(ports, group.c_str(), key.c_str());
        }
    }
    auto* empty = new FAttributes;
    pool->restoreAttributes(*empty);
    empty->releaseRef();
    Fuzzing::settleRegistry();
    return 0;
}
