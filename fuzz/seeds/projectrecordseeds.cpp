// Seeds of the project records harness: the setup's binary records of class
// versions 0 to 2 and the version record's of versions 0 to 2, as the two
// classes write them (the older versions with the version stored in the
// record changed, the reader passing over what it no longer reads), and the
// "Setup" and "Version" objects as attribute lists.
#include "seeds/seeds.h"

#include "app/project/pappversion.h"
#include "app/project/parrangesetup.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include <cstring>

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

Bytes projectRecordArchived(CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(object);
    }
    object->releaseRef();
    return Seeds::contentOf(stream);
}

// The record with the class version stored after the class name replaced
// (the archive writes little-endian).
Bytes projectRecordOfVersion(Bytes bytes, const char* className, uint8_t version)
{
    const size_t length = std::strlen(className) + 1;
    for (size_t i = 0; i + length + 2 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, className, length) == 0)
        {
            bytes[i + length] = version;
            bytes[i + length + 1] = 0;
            break;
        }
    return bytes;
}

PArrangeSetup* projectRecordSetup()
{
    auto* setup = new PArrangeSetup;
    setup->start = TTime(TTimeDomain(TTimeDomain::kFrames25, 0.0), 250.0);
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 3600.0);
    setup->barOffset = -2;
    setup->sampleRate = 48000.0f;
    setup->pullFactor = 1.001;
    setup->sampleSize = 32;
    setup->panLaw = 2;
    setup->recordFileType = 1;
    return setup;
}

PAppVersion* projectRecordVersion()
{
    auto* record = new PAppVersion(u"Quivra", u"Version 2.0.0", 300);
    record->flavour.assign(u"Studio");
    return record;
}

Bytes projectRecordAttributes(CmObject* object)
{
    auto* list = new FAttributes;
    object->storeAttributes(*list);
    object->releaseRef();
    return projectRecordArchived(list);
}

} // namespace

QUIVRA_SEEDS(projectrecords)
{
    std::vector<Seed> seeds;
    const Bytes setup = projectRecordArchived(projectRecordSetup());
    seeds.push_back({"setup-v2", setup});
    seeds.push_back({"setup-v1", projectRecordOfVersion(setup, "PArrangeSetup", 1)});
    seeds.push_back({"setup-v0", projectRecordOfVersion(setup, "PArrangeSetup", 0)});
    seeds.push_back({"setup-initial", projectRecordArchived(new PArrangeSetup)});
    seeds.push_back({"setup-object", projectRecordAttributes(projectRecordSetup())});
    seeds.push_back({"setup-object-initial", projectRecordAttributes(new PArrangeSetup)});
    const Bytes version = projectRecordArchived(projectRecordVersion());
    seeds.push_back({"version-v2", version});
    seeds.push_back({"version-v1", projectRecordOfVersion(version, "Application Version", 1)});
    seeds.push_back({"version-v0", projectRecordOfVersion(version, "Application Version", 0)});
    seeds.push_back({"version-object", projectRecordAttributes(projectRecordVersion())});
    return seeds;
}
