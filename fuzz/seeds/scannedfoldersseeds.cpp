// Seeds of the scan states harness: states with an included folder, an
// excluded one below it, a scanned and a running folder, a path without
// text, and no states at all, in the saver's format.
#include "seeds/seeds.h"

#include "media/scanner/scanstates.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"

namespace
{

Seeds::Bytes scannedFoldersSeedOf(const std::vector<std::pair<std::string, int32>>& entries)
{
    CmArray states(0, 10);
    states.ownership = 1;
    for (const auto& [path, word] : entries)
        states.add(new WzMedia::PathState(path, word));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        states.writeBinary(archive);
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(scannedfolders)
{
    using namespace WzMedia;
    return {
        {"empty", scannedFoldersSeedOf({})},
        {"states", scannedFoldersSeedOf({{"/home/user/Music", kScanNone | kScanHasExclusions},
                                         {"/home/user/Music/Private", kScanExcluded},
                                         {"/home/user/Music/Loops", kScanComplete},
                                         {"/home/user/Samples", kScanRunning},
                                         {"/home/user/Ünïcode folder", kScanPartial | kScanHasExclusions}})},
        // An entry without a path, which the reader drops.
        {"pathless", scannedFoldersSeedOf({{"", kScanNone}, {"/", kScanPartial}})},
    };
}
