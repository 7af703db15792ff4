// The list of recently used documents as the program reads it back: its
// binary form, and its state in a settings file (as the defaults pool keeps
// it). Entries whose files are gone are dropped; whatever was read stores and
// reads back into the same list, and every kept entry stays addressable.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/streams/fmemorystream.h"
#include "gui/application/grecentdocumentpaths.h"
#include "recentdocuments/recentdocuments.h"
#include "storage/xml/fxmlarchive.h"
#include "support/settings.h"
#include "support/startup.h"

#include <cstdlib>

namespace
{

using namespace RecentDocumentFuzzing;

int32 recentAnswerSilently(const FAlertRequest&)
{
    return 1;
}

void recentCheckRoundTrip(GRecentDocumentPaths& list)
{
    if (list.count() < 0 || list.count() > 100000) std::abort();
    for (int32 i = 0; i < list.count(); ++i)
        if (!list.at(i)) std::abort();
    auto* stored = new FAttributes;
    list.storeAttributes(*stored);
    stored->rewindLists();
    auto* again = new GRecentDocumentPaths;
    again->restoreAttributes(*stored);
    if (again->count() != list.count()) std::abort();
    for (int32 i = 0; i < list.count(); ++i)
        if (!again->at(i)->isEqual(list.at(i))) std::abort();
    again->releaseRef();
    stored->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const bool silent = (FAlertHost::setPresenter(&recentAnswerSilently), true);
    (void)silent;
    if (size == 0) return 0;
    auto* list = new GRecentDocumentPaths;
    if (data[0] % 2 == RecentDocumentFuzzing::kBinary)
    {
        auto* input = new FMemoryStream;
        Fuzzing::fill(*input, data + 1, size - 1);
        {
            FNewArchive archive(input, false);
            list->readBinary(archive);
        }
        input->releaseRef();
    }
    else if (Fuzzing::asSettingsFile(RecentDocumentFuzzing::kFileName, data + 1, size - 1))
        FXmlArchive::loadFile(RecentDocumentFuzzing::kFileName, RecentDocumentFuzzing::kRoot, list);
    recentCheckRoundTrip(*list);
    // A menu choice past the list opens nothing (there is no application).
    list->setMaximum(3);
    if (list->count() >= 3) std::abort();
    list->releaseRef();
    return 0;
}
