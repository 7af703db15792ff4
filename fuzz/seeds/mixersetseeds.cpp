// Seeds of the stored mixer layouts: a mixer set of two folders (one channel
// hidden, one with the second option) in its binary form, and a lone folder.
#include "seeds/seeds.h"

#include "audio/mixer/pmixerset.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include <vector>

namespace
{

Seeds::Bytes mixerSetBytes(CmObject& object)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        object.writeBinary(archive);
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(mixersets)
{
    auto* set = new PMixerSet(u"Live");
    set->addFolder(2, u"Drums");
    set->addFolder(3, u"Keys");
    set->setShown(0, 1, false);
    set->setSecondOption(1, 2, true);
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"set-two-folders", mixerSetBytes(*set)});
    seeds.push_back({"folder", mixerSetBytes(*set->getFolder(1))});
    set->releaseRef();
    return seeds;
}
