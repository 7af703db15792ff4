// A generic remote's description file: the bytes are imported into a remote
// (which keeps its presets when the file is refused), the result is
// exported, and the export is imported into a second remote.
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream input;
    Fuzzing::fill(input, data, size);
    auto* remote = new PUniRemote("Fuzz Description");
    auto* presets = new PUniStandardMIDIControlMap;
    remote->setControlMap(presets);
    remote->addBank(new PUniStandardMIDIRemoteBank(presets, 0));
    if (remote->importDescription(input))
        for (int32 b = 0; b < remote->countBanks(); ++b)
            remote->selectBank(b);
    FMemoryStream output;
    remote->exportDescription(output, true);
    output.rewind();
    auto* again = new PUniRemote("Fuzz Description Again");
    again->importDescription(output);
    again->releaseRef();
    remote->releaseRef();
    // A replaced table waits for the next idle pass.
    UController::instance().releaseDeferredUntilEmpty();
    return 0;
}
