// The stored tabs of a clip's warp scale: its own binary record (a count,
// then position and warped of each tab), the scale as an object of a binary
// archive and as an XML document. Whatever is read is then mapped both ways
// and searched, as the warp streams and the warp tool do.
#include "audio/warp/paudiowarpscale.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void useWarpScale(CmObject* object)
{
    if (!object || !object->isA("PAudioWarpScale")) return;
    auto* scale = static_cast<PAudioWarpScale*>(object);
    TWarpContext context;
    context.setDomain(TTimeDomain(TTimeDomain::kSamples, 44100.0));
    const int32 n = scale->getTabCount();
    for (int32 i = 0; i < n && i < 64; ++i)
    {
        const PWarpTab* tab = scale->getTab(i);
        (void)scale->unwarp(scale->warp(tab->position + 0.5, &context), &context);
        (void)scale->findNearestTab(tab->position - 1.0);
        (void)scale->mapPosition(tab->position);
        (void)scale->unmapPosition(tab->warped);
    }
    PAudioWarpScale copy(*scale);
    (void)copy.isEqual(scale);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* scale = new PAudioWarpScale;
        scale->readBinary(archive);
        useWarpScale(scale);
        scale->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        if (CmObject* object = archive.readObject("PAudioWarpScale", true))
        {
            useWarpScale(object);
            object->releaseRef();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Doc"))
            useWarpScale(archive.getRootObjects().getXmlObject("object", "PAudioWarpScale"));
    }
    return 0;
}
