// The stored form of a MIDI plug-in host: the effect base's binary form and
// the plug-in's state as an attribute list in binary form. No plug-in is
// registered here, so the host keeps what it read as the state of a missing
// plug-in; it is then stored as attributes, restored into a fresh host, both
// written again and given a few events and a slice.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/effects/plugin/pmidieffectplugin.h"
#include "midi/pmidievent.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void playPlugHost(PMidiEffectPlugin& host)
{
    for (uint8 status : {0x90, 0xC0, 0xB0})
    {
        auto* event = new PMidiEvent(status, 60, 100);
        event->setTime(10.0);
        host.processEvent(event);
        event->releaseRef();
    }
    host.processSlice(0.0, 480.0, false);
}

void writePlugHost(PMidiEffectPlugin& host)
{
    FMemoryStream out;
    FNewArchive writer(&out, true);
    host.writeBinary(writer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    stream.writeRaw(data, static_cast<int64>(size));
    stream.rewind();
    auto* host = new PMidiEffectPlugin;
    {
        FNewArchive reader(&stream, false);
        host->readBinary(reader);
    }
    auto* state = new FAttributes;
    host->storeAttributes(*state);
    auto* fresh = new PMidiEffectPlugin;
    fresh->restoreAttributes(*state);
    writePlugHost(*host);
    writePlugHost(*fresh);
    playPlugHost(*host);
    state->releaseRef();
    fresh->releaseRef();
    host->releaseRef();
    return 0;
}
