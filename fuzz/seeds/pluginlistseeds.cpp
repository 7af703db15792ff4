// Seeds of the plug-in list harness: lists as the manager writes them (an
// effect, an instrument with several outputs, a class left marked while it
// was being scanned), and one with a repeated class.
#include "seeds/seeds.h"

#include "audio/plugins/scanner/qebpluginfo.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

QebPlugInfo* record(uint32 id, int32 outputs, int32 flags, bool scanning)
{
    auto* info = new QebPlugInfo(Veltraxon::FUID(id, 2, 3, 4));
    info->latency = 64;
    info->sideChainInputs = 1;
    info->inputBuses = 2;
    info->outputBuses = outputs;
    info->inputArrangement = 3;
    info->outputArrangement = 0x3F;
    info->flags = flags;
    info->scanning = scanning;
    return info;
}

Seeds::Bytes listOf(std::initializer_list<QebPlugInfo*> records)
{
    CmArray list;
    list.ownership = 1;
    for (QebPlugInfo* info : records)
        list.add(info);
    // As the manager writes its list file.
    auto* attributes = new FAttributes;
    list.storeAttributes(*attributes);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.writeDocument("QebPlugInfo", *attributes);
    }
    attributes->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(pluginlist)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"empty", listOf({})});
    seeds.push_back({"effect", listOf({record(1, 1, 0, false)})});
    seeds.push_back({"instrument-and-marked",
                     listOf({record(1, 1, 0, false), record(2, 3, 1, false), record(3, 0, 0, true)})});
    seeds.push_back({"repeated", listOf({record(1, 1, 0, false), record(1, 2, 1, false)})});
    return seeds;
}
