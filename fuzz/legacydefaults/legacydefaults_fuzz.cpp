// The binary defaults file of older versions ("<application> Defaults" in
// the (scratch) settings folder), imported into a defaults pool with an
// object registered for a state of its own: groups and values of every kind
// (objects of any class through the object archive), then the registered
// objects' records, every value asked for, and the pool stored as the
// preferences file the import becomes.
#include "base/archive/fattributes.h"
#include "base/components/fapplicationhooks.h"
#include "storage/xml/fxmlarchive.h"
#include "support/defaults.h"
#include "support/startup.h"

#include <limits>
#include <string>

namespace
{

std::string legacyFileName()
{
    Veltraxon::String name;
    FApplicationHooks::getFileName(name);
    name.append(u" Defaults");
    name.toMultiByte(65001);
    return name.text8() ? name.text8() : "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    Fuzzing::redirectApplicationFolder();
    static const std::u16string file = []
    {
        const std::string name = legacyFileName();
        return std::u16string(name.begin(), name.end());
    }();
    if (!Fuzzing::asSettingsFile(file.c_str(), data, size)) return 0;
    FDefaultPool pool;
    auto* registered = new FAttributes;
    pool.addObject(registered);
    if (pool.importLegacyFile(std::numeric_limits<int32>::max()))
    {
        Fuzzing::askAll(pool);
        pool.restoreAutoSavers();
        Fuzzing::touchAll(*registered);
        auto* stored = new FAttributes;
        if (pool.storeAttributes(*stored))
        {
            FMemoryStream stream;
            FXmlArchive archive(&stream, true);
            archive.writeDocument(FDefaultPool::kRootElement, *stored);
        }
        stored->releaseRef();
    }
    pool.clear();
    registered->releaseRef();
    return 0;
}
