// The older binary form of buses: a plain bus (with nested child buses), a
// driver input bus and a driver output bus (with their connection entries)
// and a freeze player (the bus, then its stream object) each read the same
// bytes.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "model/devices/ports/pportregistry.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    const int32 counter = QebOpBus::getNextBusId();
    for (int32 kind = 0; kind < 4; ++kind)
    {
        QebOpBus* bus = kind == 0   ? new QebOpBus
                        : kind == 1 ? static_cast<QebOpBus*>(new QebOpDroskInputBus(u"fuzz in"))
                        : kind == 2 ? static_cast<QebOpBus*>(new QebOpDroskOutputBus(u"fuzz out", false))
                                    : static_cast<QebOpBus*>(new QebOpFreezePlayer(u"fuzz freeze"));
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        bus->readBinary(archive);
        bus->releaseRef();
    }
    // Pins of unknown devices left alias ports behind, which remove themselves
    // on a deferred message: deliver it, so that runs do not pile them up.
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    // Restored identifiers move the counter; every input starts from the same one.
    QebOpBus::setNextBusId(counter);
    return 0;
}
