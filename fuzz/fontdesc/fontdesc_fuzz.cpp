// Stored font descriptions: the identifier and the stored name as a binary
// archive holds them. Whatever loads must save, and the saved form must load
// again to the same name and identifier.
#include "base/archive/fnewarchive.h"
#include "gui/graphics/ufonttable.h"
#include "support/fuzzing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FNewArchive in(&stream, false);
    UFontDesc desc;
    if (!desc.readBinary(in) || in.getError() != 0) return 0;
    FMemoryStream saved;
    {
        FNewArchive out(&saved, true);
        if (!desc.writeBinary(out)) std::abort();
    }
    saved.rewind();
    FNewArchive again(&saved, false);
    UFontDesc back;
    if (!back.readBinary(again) || back.getFontID() != desc.getFontID() ||
        !(back.getStoredName() == desc.getStoredName().text16()))
        std::abort();
    return 0;
}
