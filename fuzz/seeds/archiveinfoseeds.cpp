// Seeds of the content library description harness: a library's default
// description with names beyond ASCII, and one with nothing set.
#include "seeds/seeds.h"

#include "media/content/archiveinfo.h"

#include "base/streams/fmemorystream.h"

namespace
{
Seeds::Bytes archiveInfoSeedOf(WzMedia::ArchiveInfo& info)
{
    FMemoryStream stream;
    info.saveToStream(&stream);
    return Seeds::contentOf(stream);
}
} // namespace

QUIVRA_SEEDS(archiveinfo)
{
    std::vector<Seeds::Seed> seeds;
    WzMedia::ArchiveInfo* library = WzMedia::ArchiveInfo::createDefault();
    library->shortName.assign(u"Gr\u00fcne Grooves");
    library->longName.assign(u"Gr\u00fcne Grooves f\u00fcr Schlagzeug");
    library->longFamilyName.assign("Grooves");
    seeds.push_back({"library", archiveInfoSeedOf(*library)});
    library->releaseRef();
    WzMedia::ArchiveInfo empty;
    seeds.push_back({"empty", archiveInfoSeedOf(empty)});
    return seeds;
}
