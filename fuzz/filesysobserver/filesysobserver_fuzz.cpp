// The watched folders file "FileSysObserver": an XML object archive of the
// folder paths. Whatever it holds, reading must not fault, only folders that
// exist are kept, each once, and what is written from them reads back to
// the same folders. The monitor is shut down first, so that no folder the
// input names is watched at the kernel.
#include "media/scanner/filesysobserver.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "storage/files/fnmonitor.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <filesystem>
#include <string>

namespace
{

std::string observerFuzzNative(const FNPath* path)
{
    std::string native;
    if (path) path->toNative(native);
    return native;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const bool monitorGone = [] {
        FNMonitor::shutDown();
        return true;
    }();
    (void)monitorGone;
    if (size > 1 << 16) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    WzMedia::FileSysObserver::Targets withoutFile;
    withoutFile.settingsFile = false;
    auto* observer = new WzMedia::FileSysObserver(withoutFile);
    FXmlArchive::readObject(&stream, WzMedia::FileSysObserver::kRootElement, observer);
    for (int32 i = 0; i < observer->countWatches(); ++i)
    {
        const FNPath* path = observer->watchAt(i);
        if (!path) __builtin_trap();
        std::error_code error;
        if (!std::filesystem::exists(observerFuzzNative(path), error)) __builtin_trap();
        for (int32 j = 0; j < i; ++j)
            if (observer->watchAt(j)->isEqual(path)) __builtin_trap();
    }
    auto* list = new FAttributes;
    observer->storeAttributes(*list);
    auto* again = new WzMedia::FileSysObserver(withoutFile);
    again->restoreAttributes(*list);
    if (again->countWatches() != observer->countWatches()) __builtin_trap();
    for (int32 i = 0; i < again->countWatches(); ++i)
        if (!again->watchAt(i)->isEqual(observer->watchAt(i))) __builtin_trap();
    again->releaseRef();
    observer->releaseRef();
    list->releaseRef();
    return 0;
}
