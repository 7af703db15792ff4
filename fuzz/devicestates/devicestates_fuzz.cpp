// A project's device-state block in its binary form, read into the studio as
// activating a project does: each entry's data block read by the device of
// that identity whose state the project keeps, or kept for a device that is
// absent; then the devices told the project is restored, and the block
// written again as saving the project does.
#include "base/archive/fnewarchive.h"
#include "support/fuzzing.h"
#include "support/studio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PStudio* studio = Fuzzing::startStudio();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        studio->readDeviceStates(archive);
    }
    studio->devicesRestored();
    {
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        studio->writeDeviceStates(archive);
    }
    Fuzzing::settleStudio(*studio);
    return 0;
}
