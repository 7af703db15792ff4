// The preset files: the input as a preset file of a folder-backed list (its
// object read back), and as the pool file "RAMPresets.xml" and an own-file
// list file ".pxml" of a pool folder, loaded into a pool and stored again.
#include "base/files/fnpath.h"
#include "gui/presets/fpresetpool.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

bool writeFile(const std::string& file, const uint8_t* data, size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

FNPath* folderPath(const std::string& folder)
{
    const std::u16string text(folder.begin(), folder.end());
    return new FNPath(text.c_str(), FPath::kFolder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const std::string base = Fuzzing::settingsFolders().settings;
    static const std::string listFolder = base + "/My Curves";
    static const std::string poolFolder = base + "/Pool";
    // Each run starts from its own files only.
    std::error_code ignored;
    std::filesystem::remove_all(listFolder, ignored);
    std::filesystem::remove_all(poolFolder, ignored);
    std::filesystem::create_directories(listFolder, ignored);
    std::filesystem::create_directories(poolFolder, ignored);

    if (writeFile(listFolder + "/Input.xml", data, size))
    {
        auto* list = new FFilePresetList(folderPath(listFolder), nullptr);
        for (int32 i = 0; i < list->count(); ++i)
            if (CmObject* object = list->getObject(i)) object->releaseRef();
        list->releaseRef();
    }

    if (writeFile(poolFolder + "/RAMPresets.xml", data, size) &&
        writeFile(poolFolder + "/Input.pxml", data, size))
    {
        FNPath* folder = folderPath(poolFolder);
        FPresetPool pool;
        if (pool.load(*folder))
        {
            for (int32 i = 0; i < pool.countLists(); ++i)
            {
                FPresetList* list = pool.listAt(i);
                for (int32 p = 0; p < list->count(); ++p)
                    (void)list->getObject(p);
            }
            pool.save(*folder);
        }
        folder->releaseRef();
    }
    return 0;
}
