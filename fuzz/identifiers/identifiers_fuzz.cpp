// The identifier parsers: class identifiers in both readings, and the
// addresses of the network layer.
#include "base/components/fcomponentregistry.h"
#include "base/object/fuid.h"
#include "platform/net/socket.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = Fuzzing::text8(data, size);
    Veltraxon::FUID id;
    id.fromString(text.c_str());
    FComponentRegistry::parseClassId(text.c_str(), id);
    uint32_t address = 0;
    Platform::Socket::parseAddress(text.c_str(), &address);
    return 0;
}
