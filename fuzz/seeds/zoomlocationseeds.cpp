// Seeds of the zoom locations harness: a count and that many entries (a
// name, a start and a length, two numbers) as older projects hold them, read
// directly and as the whole object the project root meets; and a count far
// beyond the data.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "editors/timeedit/pzoommemory.h"
#include "transport/time/ttime.h"

namespace
{

using Seeds::Bytes;

void writeZoomEntries(FArchive& archive, FStream& stream, int32 count, int32 written)
{
    stream.writeInt32(count);
    for (int32 i = 0; i < written; ++i)
    {
        FString name;
        if (i != 1) name.assign(i == 0 ? u"Verse" : u"Chorus");
        name.writeBinary(archive);
        TTime start(TTimeDomain::secondsDomain, 4.0 * i);
        start.writeBinary(archive);
        TTime length(TTimeDomain(TTimeDomain::kSamples, 44100.0), 88200.0);
        length.writeBinary(archive);
        stream.writeInt32(i + 1);
        stream.writeInt32(0);
    }
}

// Written under the class record of "PZoomLocations", which itself writes
// nothing, in the form an older project holds.
class OldZoomLocations : public PZoomLocations
{
public:
    explicit OldZoomLocations(int32 count) : count(count) {}
    bool writeBinary(FArchive& archive) override
    {
        writeZoomEntries(archive, *archive.getStream(), count, count);
        return true;
    }

private:
    int32 count;
};

Bytes zoomEntries(int32 count, int32 written)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        writeZoomEntries(archive, stream, count, written);
    }
    Bytes bytes{1};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

Bytes zoomRecord(int32 count)
{
    auto* locations = new OldZoomLocations(count);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(locations);
    }
    locations->releaseRef();
    Bytes bytes{0};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(zoomlocations)
{
    return {
        {"count-0", zoomEntries(0, 0)},
        {"count-1", zoomEntries(1, 1)},
        {"count-3", zoomEntries(3, 3)},
        {"negative-count", zoomEntries(-5, 0)},
        {"count-beyond-data", zoomEntries(0x7FFFFFFF, 1)},
        {"whole-record", zoomRecord(3)},
    };
}
