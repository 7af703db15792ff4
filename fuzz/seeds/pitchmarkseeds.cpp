// A clip's stored pitch marks: the list's own record, the list as an object
// of a binary archive and as an XML document, each written by the list.
#include "audio/warp/ppitchmarklist.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "seeds/seeds.h"
#include "storage/xml/fxmlarchive.h"

QUIVRA_SEEDS(pitchmarks)
{
    std::vector<Seeds::Seed> seeds;
    // An empty list, a single mark and several marks, each in three forms, give nine seeds.
    for (int32 marks : {0, 1, 5})
    {
        auto* list = new PPitchMarkList;
        for (int32 i = 0; i < marks; ++i)
        {
            PitchMark mark;
            // Marks start at 0, 200, 400 and so on, while their lengths grow from 200 by one each,
            // so from the second mark on a length is slightly more than the distance to the next
            // start.
            mark.position = 200LL * i;
            mark.length = 200.0f + static_cast<float>(i);
            list->append(mark);
        }
        const std::string name = "marks-" + std::to_string(marks);
        {
            FMemoryStream stream;
            {
                // The inner scope ends the archive before the stream's content is taken.
                FNewArchive archive(&stream, true);
                list->writeBinary(archive);
            }
            seeds.push_back({name + "-record", Seeds::contentOf(stream)});
        }
        {
            FMemoryStream stream;
            {
                FNewArchive archive(&stream, true);
                // writeObject passes the list through the archive as an object, where the record
                // above is the bare output of writeBinary.
                archive.writeObject(list, true);
            }
            seeds.push_back({name + "-object", Seeds::contentOf(stream)});
        }
        {
            FMemoryStream stream;
            {
                FXmlArchive archive(&stream, true);
                archive.addRoot("object", list);
                archive.write("Doc");
            }
            seeds.push_back({name + "-xml", Seeds::contentOf(stream)});
        }
        // All three forms are written from the same list, so it is released after the last.
        list->releaseRef();
    }
    return seeds;
}
