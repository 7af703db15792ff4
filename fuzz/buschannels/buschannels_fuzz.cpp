// The older binary mixer's input and output bus channels: a count, then per
// channel its binary form (name, version word, block). The same bytes are
// skipped and read, as inputs and as outputs, by a mixer device of their own.
// Then the bytes are one bus channel's binary form, read into an input and an
// output channel in every restore mode and looked into for the input
// arrangement.
#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    for (int32 pass = 0; pass < 4; ++pass)
    {
        auto* device = new QEBMixerDevice;
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        const bool skip = (pass & 1) != 0;
        {
            FNewArchive archive(&stream, false);
            if (pass < 2)
                device->restoreInputChannels(archive, skip);
            else
                device->restoreOutputChannels(archive, skip);
        }
        device->releaseRef();
    }
    for (int32 mode = 0; mode < 4; ++mode)
        for (const bool input : {true, false})
        {
            QEBChannel* channel = input ? static_cast<QEBChannel*>(new QEBInputChannel(nullptr, 1, 0))
                                        : static_cast<QEBChannel*>(new QEBOutputChannel(nullptr, 2, 0));
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            {
                FNewArchive archive(&stream, false);
                channel->readBinary(archive, mode);
            }
            channel->releaseRef();
        }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        ASpeakerArrangement arrangement;
        QEBChannel::peekInputArrangement(archive, arrangement);
    }
    // The device's suspensions of the root are resumed as an idle pass would.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    return 0;
}
