// Seeds of the content pack information harness: a pack's information as
// the writer stores it, with a name beyond ASCII, and an empty one.
#include "seeds/seeds.h"

#include "media/content/archiveinfo.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"

namespace
{
class ArchiveInfoSeedPack : public CmObject
{
public:
    bool storeAttributes(FAttributes& attributes) override
    {
        if (!name) return true;
        attributes.setWideString("Name", name);
        attributes.setInt("Version", version);
        return true;
    }
    const char16* name = nullptr;
    int64 version = 0;
};

Seeds::Bytes archiveInfoSeedOf(ArchiveInfoSeedPack& pack)
{
    FMemoryStream stream;
    WzMedia::saveArchiveInfo(&pack, &stream);
    return Seeds::contentOf(stream);
}
} // namespace

QUIVRA_SEEDS(archiveinfo)
{
    std::vector<Seeds::Seed> seeds;
    ArchiveInfoSeedPack pack;
    pack.name = u"Gr\u00fcne Grooves";
    pack.version = 3;
    seeds.push_back({"pack", archiveInfoSeedOf(pack)});
    ArchiveInfoSeedPack empty;
    seeds.push_back({"empty", archiveInfoSeedOf(empty)});
    return seeds;
}
