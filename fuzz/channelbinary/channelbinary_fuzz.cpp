// The channel's stored binary forms: a speaker arrangement of the mixer
// settings and the channel EQ device (its binary form and the oldest
// channels' EQ part) each read the same bytes.
#include "audio/channels/qebctrleq.h"
#include "audio/channels/qebeqvalues.h"
#include "audio/mixer/qebspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* arrangement = new QEBSpeakerArrangement;
        if (arrangement->readBinary(archive))
        {
            uint32 flags = 0;
            int32 order[QEBSpeakerArrangement::kMaxSpeakers];
            arrangement->getSpeakerFlags(&flags, order);
        }
        arrangement->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* eq = new QebCtrlEQ;
        eq->readBinary(archive);
        eq->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* eq = new QebCtrlEQ;
        eq->readLegacy(archive);
        eq->releaseRef();
    }
    // The first EQ reset switches the frequency mode; every input starts linear.
    QEBFreqValue::setCubeRootMode(false);
    return 0;
}
