// The track mixer's channel attribute set in its binary form: read, then
// written again and read back, and stored in its attribute form, as a project
// that was loaded and saved again would do. The same bytes are also read as
// the track mixer device's binary state (its set, the count of further sets,
// its preset list), which must stop at the first error and never size
// anything from the stored count.
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    auto* set = new PTrackMixerAttributesSet;
    {
        FNewArchive archive(&stream, false);
        set->load(archive);
    }
    // Unresolved and deferred: what was read goes out again unchanged.
    set->setDeferred();
    FMemoryStream again;
    {
        FNewArchive archive(&again, true);
        set->save(archive);
    }
    again.rewind();
    auto* back = new PTrackMixerAttributesSet;
    {
        FNewArchive archive(&again, false);
        back->load(archive);
    }
    FAttributes stored;
    set->storeAttributes(stored);
    back->restoreAttributes(stored);
    back->releaseRef();
    set->releaseRef();

    stream.rewind();
    auto* device = new PTrackMixerDevice;
    {
        FNewArchive archive(&stream, false);
        device->load(archive);
    }
    FMemoryStream saved;
    {
        FNewArchive archive(&saved, true);
        device->save(archive);
    }
    device->releaseRef();
    return 0;
}
