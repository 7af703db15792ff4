// The mixer's binary form in a project: the chunked form of current projects
// and the older form with its effect returns, master inserts, instruments,
// levels, IO block, surround master and trailing sections. Each input is read
// in both byte orders into a mixer device of its own, which is the program's
// mixer while it reads. However the read ends, the engine's suspensions are
// all resumed by the next idle pass. The same bytes are then a channel's
// binary form, read into a channel of every kind in every restore mode.
#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{
int32 quietAlert(const UAlert::Request&)
{
    return 0;
}

void idlePass()
{
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
}

QEBChannel* makeChannel(int32 which)
{
    switch (which)
    {
    case 0:
        return new QEBGroupChannel(u"Group", nullptr);
    case 1:
        return new QEBSynthChannel(u"Synth", nullptr);
    case 2:
        return new QEBInputChannel(nullptr, 1, 0);
    case 3:
        return new QEBOutputChannel(nullptr, 2, 0);
    default:
        return new QEBChannel;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    UAlert::Presenter before = UAlert::setPresenter(&quietAlert);
    QEBMixerDevice* previous = QEBMixerDevice::getInstance();
    idlePass();
    QebProcessRoot* root = QebProcessRoot::instance();
    const int32 suspends = root ? root->getSuspendCount() : 0;
    for (uint16 order = 0; order < 2; ++order)
    {
        auto* device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        stream.setByteOrder(order);
        {
            FNewArchive archive(&stream, false);
            device->readBinary(archive);
        }
        device->releaseRef();
        QEBMixerDevice::setInstance(previous);
        idlePass();
        if (root && root->getSuspendCount() != suspends) __builtin_trap();
    }
    for (int32 which = 0; which < 5; ++which)
        for (int32 mode = 0; mode < 4; ++mode)
        {
            QEBChannel* channel = makeChannel(which);
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            {
                FNewArchive archive(&stream, false);
                channel->readBinary(archive, mode);
            }
            channel->updateState();
            channel->releaseRef();
            idlePass();
            if (root && root->getSuspendCount() != suspends) __builtin_trap();
        }
    UAlert::setPresenter(before);
    return 0;
}
