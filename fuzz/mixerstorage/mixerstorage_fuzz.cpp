// A mixer's project state and its bus configuration lists: one attribute
// list, read from an object archive, restored into a mixer device of its own
// (followed by the pass after a project's devices are restored) and applied
// as an input and as an output bus configuration, with and without reuse.
// The same list is then a channel's stored state: restored into a channel of
// every kind in every restore mode, with and without the partial and
// keep-identity bits, each followed by the state update.
#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "support/fuzzing.h"
#include "support/startup.h"
#include "transport/time/marchivemode.h"

namespace
{

QEBChannel* makeChannel(int32 which)
{
    switch (which)
    {
    case 0:
        return new QEBGroupChannel(u"Group", nullptr);
    case 1:
        return new QEBFxChannel(u"FX", nullptr);
    case 2:
        return new QEBInputChannel(nullptr, 1, 0);
    case 3:
        return new QEBOutputChannel(nullptr, 2, 0);
    default:
        return new QEBChannel;
    }
}

void restoreIntoChannels(FAttributes& attributes)
{
    const uint32 options[] = {0, kArchiveNoTimes, kArchiveMode4000};
    for (int32 which = 0; which < 5; ++which)
        for (int32 mode = 0; mode < 4; ++mode)
            for (uint32 option : options)
            {
                QEBChannel* channel = makeChannel(which);
                MArchiveMode = option;
                channel->readSettings(attributes, mode);
                MArchiveMode = 0;
                channel->updateState();
                FAttributes stored;
                channel->storeAttributes(stored);
                channel->releaseRef();
            }
}

} // namespace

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
        restoreIntoChannels(*attributes);
    }
    attributes->releaseRef();
    // The device's suspensions of the root are resumed as an idle pass would.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    return 0;
}
