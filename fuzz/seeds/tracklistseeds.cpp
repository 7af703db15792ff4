// Seeds of the track list harnesses: the binary form of a list as an older
// project holds it (a count, then per entry a track and five integers), and
// the stored lists of a project as the collection writes them, with rows
// enlarged, resized and in both edit states.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/project/ptracklistentry.h"
#include "storage/xml/fxmlarchive.h"
#include "support/tracklists.h"

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

Bytes binaryList(int32 count, int32 written, uint8 way)
{
    Fuzzing::TrackListProject project;
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        stream.writeInt32(count);
        PTrackList* list = project.lists->getTrackList(0);
        for (int32 i = 0; i < written && i < list->count(); ++i)
        {
            archive.writeObject(list->entryAt(i)->getTrack());
            for (int32 value : {36, 1, 400, 0, -1})
                stream.writeInt32(value);
        }
    }
    Bytes bytes{way};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// Written under the class record of "PTrackList" in the form an older
// project holds, so that the root's reader meets a whole object.
class OldTrackList : public PTrackList
{
public:
    OldTrackList(MRoot* root, PTrackList* shown) : PTrackList(root, 0), shown(shown) {}
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        stream->writeInt32(shown->count());
        for (int32 i = 0; i < shown->count(); ++i)
        {
            archive.writeObject(shown->entryAt(i)->getTrack());
            for (int32 value : {53, 0, 400, 0, -1})
                stream->writeInt32(value);
        }
        return true;
    }

private:
    PTrackList* shown;
};

Bytes wholeRecord()
{
    Fuzzing::TrackListProject project;
    auto* list = new OldTrackList(project.root, project.lists->getTrackList(0));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(list);
    }
    list->releaseRef();
    Bytes bytes{0};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

Bytes storedLists(bool resized)
{
    Fuzzing::TrackListProject project;
    if (resized)
        for (int32 l = 0; l < project.lists->countTrackLists(); ++l)
        {
            PTrackList* list = project.lists->getTrackListAt(l);
            list->entryAt(0)->setHeight(70, true);
            list->entryAt(1)->setEnlarged(true);
        }
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addInlineRoot("Collection", project.lists);
        archive.write("TrackListState");
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(tracklistbinary)
{
    return {
        {"empty-list", binaryList(0, 0, 1)},
        {"three-entries", binaryList(3, 3, 1)},
        {"count-beyond-data", binaryList(0x7FFFFFFF, 1, 1)},
        {"through-the-archive", binaryList(2, 2, 0)},
        {"whole-record", wholeRecord()},
    };
}

QUIVRA_SEEDS(tracklistattributes)
{
    return {
        {"plain-lists", storedLists(false)},
        {"resized-and-enlarged", storedLists(true)},
    };
}
