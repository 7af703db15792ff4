// The mixer settings file: a big-endian chunk file of channel kinds and
// attribute lists, loaded by mixer index and into the selected channels of a
// mixer device of its own.
#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{
int32 quietAlert(const UAlert::Request& request)
{
    // Warnings collected while loading are never exported.
    return request.question ? 2 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    UAlert::Presenter before = UAlert::setPresenter(&quietAlert);
    for (int32 pass = 0; pass < 2; ++pass)
    {
        auto* device = new QEBMixerDevice;
        for (int32 kind : {PMixerChannel::kDisk, PMixerChannel::kFxMixer, PMixerChannel::kDisk})
            device->createChannel(nullptr, kind);
        if (QEBChannel* last = device->getChannelAtIndex(2)) last->setSelected(true);
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        device->readSettingsFile(stream, pass == 1);
        device->releaseRef();
    }
    UAlert::setPresenter(before);
    // The device's suspensions of the root are resumed as an idle pass would.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    return 0;
}
