#include "storage/net/nserver.h"

#include "platform/net/socket.h"
#include "storage/net/nstream.h"

#include <string>

CM_IMPLEMENT_CLASS(NServer, CmObject, 1);

NServer::NServer() : NServer(0) {}

NServer::NServer(uint16 port, int32 protocol) : port(port), protocol(protocol)
{
    socket.create(NSocket::kDomainIPv4, NSocket::kTypeStream, protocol);
}

NServer::NServer(const NServer& other) : NServer(other.port, other.protocol) {}

NServer::~NServer()
{
    if (socket.isValid()) close();
}

bool NServer::listen(int32 backlog)
{
    if (!socket.isValid()) return false;
    state = kBinding;
    if (socket.bind(Platform::Socket::kAnyAddress, port) == 0 && socket.listen(backlog) == 0)
    {
        state = kListening;
        return true;
    }
    socket.close();
    state = kClosed;
    return false;
}

NStream* NServer::accept()
{
    NSocket* accepted = socket.accept(nullptr, nullptr, false);
    if (!accepted) return nullptr;
    return new NStream(accepted);
}

void NServer::close()
{
    socket.close();
    state = kClosed;
}

uint16 NServer::getPort()
{
    uint16 bound = 0;
    if (socket.getLocal(nullptr, &bound) != NSocket::kOk) return 0;
    port = bound;
    return port;
}

const Veltraxon::String& NServer::getHostName()
{
    if (hostName.isEmpty()) resolveNames();
    return hostName;
}

const Veltraxon::String& NServer::getAddress()
{
    if (address.isEmpty()) resolveNames();
    return address;
}

void NServer::resolveNames()
{
    address.assign("");
    uint32 local = 0;
    if (socket.getLocal(&local, nullptr) != NSocket::kOk) return;
    std::string name;
    if (!Platform::Socket::lookupAddress(local, &name)) return;
    hostName.assign(name.c_str());
    NSocket::formatAddress(local, address);
}
