// A mixer's project state and its bus configuration lists: one attribute
// list, read from an object archive, restored into a mixer device of its own
// (followed by the pass after a project's devices are restored) and applied
// as an input and as an output bus configuration, with and without reuse.
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    auto* attributes = new FAttributes;
    bool loaded = false;
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        loaded = attributes->loadFromStream(archive);
    }
    if (loaded)
    {
        auto* device = new QEBMixerDevice;
        device->restoreAttributes(*attributes);
        device->restoreDone();
        for (const bool inputs : {true, false})
            for (const bool keepExisting : {false, true})
                device->restoreBusConfiguration(*attributes, inputs, keepExisting);
        // Restored again into the same device: what a reloaded project does.
        device->restoreAttributes(*attributes);
        device->restoreDone();
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
    }
    attributes->releaseRef();
    // The device's suspensions of the root are resumed as an idle pass would.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    return 0;
}
