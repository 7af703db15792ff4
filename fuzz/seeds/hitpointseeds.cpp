// A clip's stored hit points and rhythm information: each record, the
// objects of a binary archive and an XML document, each written by the
// classes themselves.
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "seeds/seeds.h"
#include "storage/xml/fxmlarchive.h"

// Writes two hit points and one rhythm record in three ways: each object's bare record, all three
// in one binary archive, and an XML document with two roots. The same three objects serve every
// seed, so their values are set first and their references are released after the last archive is
// done. No form byte is put in front of the content.
QUIVRA_SEEDS(hitpoints)
{
    std::vector<Seeds::Seed> seeds;
    auto* plain = new MHitPointEvent(4410, 0.75f, 120);
    auto* marked = new MHitPointEvent(88200, 0.25f, -1);
    marked->setMarkedOff(true);
    marked->setForcedOn(true);
    marked->setMarkedOn(true);
    auto* rhythm = new PRhythmInfo;
    rhythm->tempo = 96.5;
    rhythm->numerator = 7;
    rhythm->denominator = 8;
    rhythm->bars = 3;
    rhythm->beats = 2;
    // Takes the base class, so hit points and rhythm go through the same call. The archive ends
    // before the stream is read.
    const auto recordOf = [](CmObject* object)
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            object->writeBinary(archive);
        }
        return Seeds::contentOf(stream);
    };
    seeds.push_back({"hit-record", recordOf(plain)});
    seeds.push_back({"hit-marked-record", recordOf(marked)});
    seeds.push_back({"rhythm-record", recordOf(rhythm)});
    {
        FMemoryStream stream;
        {
            // One archive holds two objects of the same class followed by one of another, which
            // the single records cannot show.
            FNewArchive archive(&stream, true);
            archive.writeObject(plain, true);
            archive.writeObject(marked, true);
            archive.writeObject(rhythm, true);
        }
        seeds.push_back({"objects", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.addRoot("object", rhythm);
            archive.addRoot("hit", marked);
            archive.write("Doc");
        }
        seeds.push_back({"xml", Seeds::contentOf(stream)});
    }
    plain->releaseRef();
    marked->releaseRef();
    rhythm->releaseRef();
    return seeds;
}
