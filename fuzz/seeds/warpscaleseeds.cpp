// The warp scale's stored tabs: its own binary record, the scale as an
// object of a binary archive and as an XML document, each written by the
// scale itself.
#include "audio/warp/paudiowarpscale.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "seeds/seeds.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

PAudioWarpScale* seededWarpScale(int32 tabs)
{
    auto* scale = new PAudioWarpScale;
    for (int32 i = 0; i < tabs; ++i)
        scale->insertTab(new PWarpTab(1000.0 * i, 1500.0 * i + (i % 3) * 7.5));
    if (tabs > 3) scale->insertTab(new PWarpTab(2000.0, 2900.0)); // two tabs at one position
    return scale;
}

} // namespace

QUIVRA_SEEDS(warpscale)
{
    std::vector<Seeds::Seed> seeds;
    for (int32 tabs : {0, 1, 2, 6})
    {
        PAudioWarpScale* scale = seededWarpScale(tabs);
        const std::string name = "tabs-" + std::to_string(tabs);
        {
            FMemoryStream stream;
            {
                FNewArchive archive(&stream, true);
                scale->writeBinary(archive);
            }
            seeds.push_back({name + "-record", Seeds::contentOf(stream)});
        }
        {
            FMemoryStream stream;
            {
                FNewArchive archive(&stream, true);
                archive.writeObject(scale, true);
            }
            seeds.push_back({name + "-object", Seeds::contentOf(stream)});
        }
        {
            FMemoryStream stream;
            {
                FXmlArchive archive(&stream, true);
                archive.addRoot("object", scale);
                archive.write("Doc");
            }
            seeds.push_back({name + "-xml", Seeds::contentOf(stream)});
        }
        scale->releaseRef();
    }
    return seeds;
}
