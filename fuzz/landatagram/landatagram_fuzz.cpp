// A LAN discovery datagram, handled by a messenger that is not started and
// does not answer (it is taken out of its own listener group).
#include "base/messages/fmessenger.h"
#include "storage/net/nmessenger.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1) return 0;
    // The first byte picks the sender.
    static const char* const senders[] = {"127.0.0.1", "10.0.0.7", "192.168.1.20", "", "::1", "300.1.1.1"};
    const char* sender = senders[data[0] % (sizeof senders / sizeof senders[0])];
    NMessenger messenger;
    messenger.removeListener(&messenger);
    messenger.handleDatagram(reinterpret_cast<const char8*>(data + 1), static_cast<int32>(size - 1), sender);
    FMessenger::instance()->deliverMessages();
    return 0;
}
