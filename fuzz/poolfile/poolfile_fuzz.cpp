// A pool file, read and its media taken into another pool as "Import into
// Pool" does; the question about missing media is answered "Skip".
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/notify/falerthost.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace {

int32 skipEveryQuestion(const FAlertRequest&)
{
    return 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const UAlert::Presenter installed = [] { return UAlert::setPresenter(&skipEveryQuestion); }();
    (void)installed;
    FMemoryStream bytes;
    Fuzzing::fill(bytes, data, size);
    PPool* read = PPool::readPoolFile(bytes);
    if (!read) return 0;
    for (PMediaDescriptor* medium : read->getMedia())
        (void)medium->getPath(0);
    auto* pool = new PPool;
    pool->importPoolMedia(*read);
    read->releaseRef();
    pool->releaseRef();
    return 0;
}
