// A LAN message as the receiving thread reads it from a connection: the
// receiver's name, the reserved value and the message.
#include "base/messages/fmessage.h"
#include "storage/net/nmessagetransport.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    for (int order : {1, 0})
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        stream.setByteOrder(order);
        Veltraxon::String receiver;
        if (FMessage* message = NMessageRecvThread::readMessage(stream, nullptr, receiver)) message->releaseRef();
    }
    return 0;
}
