#pragma once
// Test helpers for the LAN messenger: loopback settings that a test puts back,
// ports the system chose, a recorder of delivered messages, the global
// messenger's delivery pumped with a time limit, and hand-built wire bytes.

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/vstring.h"
#include "platform/net/socket.h"
#include "storage/net/nmessagetransport.h"
#include "storage/net/nmessenger.h"
#include "storage/net/nstream.h"

#include "loopbackpeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace LanTesting
{

// A port that was free a moment ago (bound to port 0, then closed).
inline uint16_t freePort(int type)
{
    namespace S = Platform::Socket;
    int socket = S::create(S::kDomainIPv4, type, 0);
    uint16_t port = 0;
    if (socket >= 0 && S::bind(socket, LoopbackPeer::loopback(), 0)) S::getLocal(socket, nullptr, &port);
    S::closeDescriptor(socket);
    return port;
}

// How long the receiver reads one message in these tests.
constexpr int32 kReadTimeout = 5000;

// Loopback addresses and free ports for the messenger; the defaults return
// at the end of the test.
class LoopbackSettings
{
public:
    LoopbackSettings()
    {
        NStream::setNetworkAvailable(true);
        NMessenger::setBroadcastAddress("127.0.0.1");
        NMessenger::setDiscoveryPort(freePort(Platform::Socket::kTypeDatagram));
        NMessenger::setMessagePort(0);
        NMessageRecvThread::setReadTimeout(kReadTimeout);
    }
    ~LoopbackSettings()
    {
        NMessenger::setBroadcastAddress("255.255.255.255");
        NMessenger::setDiscoveryPort(NMessenger::kDefaultDiscoveryPort);
        NMessenger::setMessagePort(NMessenger::kDefaultMessagePort);
        NMessageRecvThread::setReadTimeout(NMessageRecvThread::kDefaultReadTimeout);
    }
};

inline std::string text8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? std::string(copy.text8(), size_t(copy.length())) : std::string();
}

inline std::string stringOf(FMessage& message, const char* key)
{
    const char* text = message.getString8(key);
    return text ? text : "";
}

// Keeps a copy of every message it is notified of.
class Recorder : public CmObject
{
public:
    ~Recorder() override
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
        for (FMessage* message : messages)
            message->releaseRef();
    }
    bool notify(FMessage& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        messages.push_back(new FMessage(message));
        return true;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages.size();
    }
    // The message at `index` (no reference added), or null.
    FMessage* at(size_t index)
    {
        std::lock_guard<std::mutex> guard(lock);
        return index < messages.size() ? messages[index] : nullptr;
    }
    size_t countNamed(const char* name)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (FMessage* message : messages)
            if (message->isMessage(name)) ++n;
        return n;
    }
    FMessage* firstNamed(const char* name)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (FMessage* message : messages)
            if (message->isMessage(name)) return message;
        return nullptr;
    }

private:
    std::mutex lock;
    std::vector<FMessage*> messages;
};

// Delivers the global messenger's queue until `done` holds or the limit
// passes; whether it held.
inline bool pumpUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (true)
    {
        FMessenger::instance()->deliverMessages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Wire bytes as a peer would send them, big-endian.
class Wire
{
public:
    Wire& int16(uint16_t value)
    {
        bytes += char(value >> 8);
        bytes += char(value & 0xFF);
        return *this;
    }
    Wire& int32(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xFF);
        return *this;
    }
    Wire& int64(uint64_t value)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xFF);
        return *this;
    }
    // Count with the zero byte, the bytes, the zero.
    Wire& sized(const std::string& text)
    {
        int32(uint32_t(text.size() + 1));
        bytes += text;
        bytes += '\0';
        return *this;
    }
    Wire& raw(const std::string& more)
    {
        bytes += more;
        return *this;
    }
    // Header of one message: receiver, reserved value, message name, value count.
    static Wire message(const std::string& receiver, const std::string& name, uint32_t values,
                        uint32_t reserved = 0)
    {
        Wire wire;
        wire.sized(receiver).int32(reserved).sized(name).int32(values);
        return wire;
    }
    // One integer value.
    Wire& integer(const std::string& key, int64_t value)
    {
        return sized(key).int16(1).int64(uint64_t(value));
    }
    // One text value: a CmString record (a class record the first time).
    Wire& text(const std::string& key, const std::string& value, bool firstString = true)
    {
        sized(key).int16(8);
        if (firstString)
            int32(0xFFFFFFFFu).sized("CmString").int16(1);
        else
            int32(0x80000001u);
        return sized(value);
    }
    std::string bytes;
};

} // namespace LanTesting
