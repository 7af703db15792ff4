// Stored track lists ("TrackLists" of "UID" and "TrackListEntry" pairs with
// their heights and edit states) restored into a project's collection, as
// the project window does when it opens a project. Afterwards every row
// keeps within its limits and the lists can be laid out and stored again.
#include "base/archive/fattributes.h"
#include "model/project/ptracklistentry.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"
#include "support/tracklists.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FXmlArchive archive(&stream, false);
    if (!archive.read("TrackListState")) return 0;
    Fuzzing::TrackListProject project;
    archive.restoreInlineRoot("Collection", project.lists);
    for (int32 l = 0; l < project.lists->countTrackLists(); ++l)
    {
        PTrackList* list = project.lists->getTrackListAt(l);
        for (int32 i = 0; i < list->count(); ++i)
        {
            PTrackListEntry* entry = list->entryAt(i);
            if (entry->getHeight() < 1 || entry->getHeight() > PTrackList::kHeightLimit) std::abort();
            if (entry->getEditState() != 0 && entry->getEditState() != 1) std::abort();
        }
        list->updateLayout(true);
        list->getTotalHeight();
    }
    FAttributes again;
    project.lists->storeAttributes(again);
    return 0;
}
