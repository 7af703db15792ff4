// A clip's stored hit points and rhythm information: each record on its own
// (a hit point read as each class version), as objects of a binary archive
// and as an XML document; what is read is then used as the clip uses it.
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

// Reads a hit point's record as a chosen class version.
class HitpointsFuzzArchive : public FNewArchive
{
public:
    // A version of zero or more overrides the stream's; a negative one leaves the choice to the
    // base archive.
    HitpointsFuzzArchive(FStream* stream, int32 version) : FNewArchive(stream, false), version(version) {}
    int32 getClassVersion(const char* className) override
    {
        // The class name is ignored while overriding, so every class asked about during the read
        // gets the same version.
        return version >= 0 ? version : FNewArchive::getClassVersion(className);
    }

private:
    int32 version;
};

// Accepts null and ignores objects of other classes, so callers can pass lookup results straight
// in. It keeps no reference; releasing stays with the caller.
void useHitpoints(CmObject* object)
{
    if (!object) return;
    if (object->isA("MHitPointEvent"))
    {
        auto* hit = static_cast<MHitPointEvent*>(object);
        MValidHitPointFilter filter(0.5);
        (void)filter.accepts(hit);
        (void)(hit->getLength() + hit->getStart() + hit->getLevel(false));
        (void)(hit->isPointEvent() || hit->hasQPoint() || hit->isForced());
        // Changes go to a copy, leaving the caller's object as it was read.
        MHitPointEvent copy(*hit);
        copy.setLength(copy.getLength());
    }
    else if (object->isA("PRhythmInfo"))
    {
        auto* rhythm = static_cast<PRhythmInfo*>(object);
        // Each calculation gets its own copy, so it starts from the values as read and not from
        // the previous result. The arguments describe 176400 / 44100 = 4 seconds.
        PRhythmInfo copy(*rhythm);
        copy.tempoFromLength(44100.0, 176400);
        PRhythmInfo bars(*rhythm);
        bars.barsFromTempo(44100.0, 176400);
        PRhythmInfo fit(*rhythm);
        (void)fit.fitTempo(44100.0, 176400);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    for (int32 version : {0, 1, 2})
    {
        // Reading moves the stream's position, so every version starts on a freshly filled stream.
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        HitpointsFuzzArchive archive(&stream, version);
        auto* hit = new MHitPointEvent;
        hit->readBinary(archive);
        useHitpoints(hit);
        hit->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        // Lives on the stack and is therefore not released, unlike the hit point above.
        PRhythmInfo rhythm;
        rhythm.readBinary(archive);
        useHitpoints(&rhythm);
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        // Takes up to four objects stored one after another, stopping at the first that cannot be
        // read.
        for (int32 i = 0; i < 4; ++i)
        {
            CmObject* object = archive.readObject(nullptr, true);
            if (!object) break;
            useHitpoints(object);
            object->releaseRef();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Doc"))
        {
            // Both lookups use the one parsed document, so a single input can exercise either
            // class or both.
            useHitpoints(archive.getRootObjects().getXmlObject("object", "PRhythmInfo"));
            useHitpoints(archive.getRootObjects().getXmlObject("hit", "MHitPointEvent"));
        }
    }
    return 0;
}
