// The legacy binary preset pool ("Presets2.bin"): the container record of
// preset lists read into a pool, then every list and preset asked for, and the
// pool stored as the pool file it becomes.
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "gui/presets/fpresetpool.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <fstream>
#include <string>

namespace
{

void touch(FPresetList& list, int depth)
{
    for (int32 i = 0; i < list.count(); ++i)
    {
        (void)list.getName(i);
        (void)list.getObject(i);
        (void)list.isModifiable(i);
    }
    if (depth < 4)
        for (int32 i = 0; i < list.subListCount(); ++i)
            if (FPresetList* sub = list.subListAt(i)) touch(*sub, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const std::string file = Fuzzing::settingsFolders().settings + "/Presets2.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    static const std::u16string path(file.begin(), file.end());
    auto* legacy = new FNPath(path.c_str(), FPath::kFile);
    FPresetPool pool;
    if (pool.loadLegacy(*legacy))
    {
        for (int32 i = 0; i < pool.countLists(); ++i)
            touch(*pool.listAt(i), 0);
        FMemoryStream stream;
        FXmlArchive archive(&stream, true);
        archive.addRoot("Pool", &pool);
        archive.write("Presets");
    }
    legacy->releaseRef();
    return 0;
}
