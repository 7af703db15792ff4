// The scan states file "scannedFolders": the array of folder states as the
// root data of a binary object archive. Whatever it holds, reading must not
// fault, every entry read must answer queries, and what is written from the
// entries must read back to the same entries.
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "media/scanner/scanstates.h"
#include "support/fuzzing.h"

#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    WzMedia::ScanStates states(false);
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        if (!states.readBinary(archive)) return 0;
    }
    const std::map<std::string, int32> entries = states.getEntries();
    for (const auto& [path, word] : entries)
    {
        if (path.empty()) __builtin_trap();
        bool flagged = false;
        states.getState(path, &flagged);
        if (flagged != ((word & WzMedia::kScanHasExclusions) != 0)) __builtin_trap();
    }
    FMemoryStream out;
    {
        FNewArchive writer(&out, true);
        if (!states.writeBinary(writer)) __builtin_trap();
    }
    out.seek(0, 0);
    WzMedia::ScanStates again(false);
    {
        FNewArchive reader(&out, false);
        if (!again.readBinary(reader)) __builtin_trap();
    }
    if (again.getEntries() != entries) __builtin_trap();
    return 0;
}
