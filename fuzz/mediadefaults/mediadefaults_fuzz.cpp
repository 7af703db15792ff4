// The user's "MediaDefaults" settings archive read as start-up reads it, then
// what the media lists ask of it, applied over the program's own entries and
// written again, which must read back with the same entries.
#include "media/attributes/mediadefaults.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/ucolumnlist.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

// Reads the bytes as an XML settings archive and goes on only if that succeeds. The object read is
// queried entry by entry, then laid over a second one already holding the standard entries. That
// merged object is stored to an attribute list and restored into a third, and a difference in
// entry count or filter ids aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    // The stream takes its length as int32, so a larger size would not survive the cast below.
    if (size > 0x7FFFFFFF) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    auto* stored = new WzMedia::MediaDefaults;
    const bool read = FXmlArchive::readObject(stream, WzMedia::MediaDefaults::kRootElement, stored);
    stream->releaseRef();
    if (read)
    {
        for (int32 i = 0; i < stored->countSpecifics(true); ++i)
        {
            WzMedia::MediaSpecificDefaults* entry = stored->getSpecific(i, true);
            entry->ids(-1);
            entry->ids(0);
            // The column list comes back with a reference that the caller must release; null means
            // there is none.
            if (UColumnList* layout = entry->getColumns(0, true)) layout->releaseRef();
            stored->findSpecific(entry->getMediaType().c_str(), false);
        }
        stored->filterAttributeIds();

        auto* current = new WzMedia::MediaDefaults;
        current->registerStandardEntries();
        // The standard entries must already be registered, so that the stored ones meet them as at
        // start-up.
        current->copyFrom(*stored, false);
        auto* list = new FAttributes;
        current->storeAttributes(*list);
        auto* again = new WzMedia::MediaDefaults;
        again->restoreAttributes(*list);
        if (again->countSpecifics(true) != current->countSpecifics(true)) std::abort();
        if (again->filterAttributeIds() != current->filterAttributeIds()) std::abort();
        again->releaseRef();
        list->releaseRef();
        current->releaseRef();
    }
    stored->releaseRef();
    return 0;
}
