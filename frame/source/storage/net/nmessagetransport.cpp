#include "storage/net/nmessagetransport.h"
#include "base/strings/utf8text.h"

#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/values/fattributevalue.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/net/nmessage.h"
#include "storage/net/nmessenger.h"
#include "storage/net/nserver.h"
#include "storage/net/nsocket.h"
#include "storage/net/nstream.h"

#include <chrono>
#include <cstring>
#include <string>

using Veltraxon::String;

FClass NUrlMsgHandler::classRecord(
    "NUrlMsgHandler", &FUrlHandler::classRecord, []() -> CmObject* { return new NUrlMsgHandler(nullptr); },
    sizeof(NUrlMsgHandler), 0);

namespace
{

constexpr int32 kTransportTcp = 6;
constexpr uint16 kTransportBigEndian = 1;
constexpr int32 kTransportThreadPriority = 1;

bool registerMessageProtocol()
{
    if (FUrlHandler::findProtocol(String(NUrlMsgHandler::kProtocol))) return true;
    return FUrlHandler::registerProtocol(NUrlMsgHandler::kProtocol, NUrlMsgHandler::kDefaultPort,
                                         &NUrlMsgHandler::create);
}

// Registered when the library loads, so that URLs work before (and without)
// the start-up run; the initialiser record keeps its place in the start-up order.
[[maybe_unused]] const bool protocolRegistered = registerMessageProtocol();
FInitializer handlerInitializer([]() { registerMessageProtocol(); }, "NUrlMsgHandler");

std::atomic<int32> readTimeout{NMessageRecvThread::kDefaultReadTimeout};

// ---------------------------------------------------------------------------
// Reading what a peer sent

// A reading window on a connection: at most `limit` bytes in all, and none
// after the deadline. On a socket it waits for data with the time left and
// takes what has arrived, so a peer that stops sending cannot hold the reader.
class NBoundedReader : public FStream
{
    CM_DECLARE_CLASS_IDENTITY(NBoundedReader, FStream)

    NBoundedReader(FStream& source, NSocket* socket, int64 limit, int32 milliseconds)
        : source(source), socket(socket), limit(limit),
          deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds))
    {
        setByteOrder(kTransportBigEndian);
    }

    using FStream::seek;
    using FStream::tell;

    CmObject* clone() const override { return nullptr; }
    void rewind() override {}
    bool isValid() const override { return !failed; }
    int64 seek(int64 /*position*/, int32 /*mode*/) override { return -1; }
    int64 tell() override { return total; }
    int64 writeRaw(const void* /*buffer*/, int64 /*count*/) override { return 0; }

    int64 readRaw(void* buffer, int64 count) override
    {
        if (failed || !buffer || count <= 0) return 0;
        if (count > limit - total)
        {
            failed = true;
            return 0;
        }
        int64 got = 0;
        if (!socket)
        {
            got = source.readRaw(buffer, count);
        }
        else
        {
            auto* bytes = static_cast<char*>(buffer);
            while (got < count)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0 || socket->waitFor(NSocket::kWaitRead, uint32(left)) != 1) break;
                const int64 n = socket->recv(bytes + got, count - got);
                if (n <= 0) break;
                got += n;
            }
        }
        if (got < count) failed = true;
        total += got > 0 ? got : 0;
        return got;
    }

private:
    FStream& source;
    NSocket* socket;
    int64 limit;
    std::chrono::steady_clock::time_point deadline;
    int64 total = 0;
    bool failed = false;
};

// A reading simple archive that only knows the classes a message value can
// be: no class named by the peer is looked up in the registry. Values are
// written unshared, so a back-reference never occurs in a message and is
// refused like a reference to nothing.
class NMessageArchive : public FSimpleArchive
{
public:
    explicit NMessageArchive(FStream* stream) : FSimpleArchive(stream, false) {}

    CmObject* readObject(const char* className, bool /*shared*/) override
    {
        if (error != 0 || !stream) return nullptr;
        int32 tag = 0;
        if (!stream->readInt32(tag))
        {
            error = kBadData;
            return nullptr;
        }
        if (tag == 0) return nullptr;

        Kind kind = kUnknown;
        if (tag == -1)
        {
            char name[kMaxClassName + 1];
            int16 storedVersion = 0;
            if (!readName(name, sizeof(name)) || !stream->readInt16(storedVersion))
            {
                error = kBadData;
                return nullptr;
            }
            kind = kindOf(name);
            classes.push_back(kind);
        }
        else if (tag < 0)
        {
            const uint32 index = uint32(tag) & 0x7FFFFFFFu;
            if (index >= 1 && index <= classes.size()) kind = classes[index - 1];
        }
        if (kind == kUnknown)
        {
            error = kBadData;
            return nullptr;
        }

        CmObject* object = nullptr;
        bool loaded = false;
        if (kind == kString)
        {
            auto* text = new CmString;
            object = text;
            if (className && !object->isA(className)) return refuse(object, kWrongClass);
            loaded = text->readBinary(*this);
        }
        else
        {
            auto* message = kind == kNetMessage ? new NMessage : new FMessage;
            object = message;
            if (className && !object->isA(className)) return refuse(object, kWrongClass);
            loaded = readMessageBody(*message);
        }
        if (!loaded || error != 0) return refuse(object, error != 0 ? error : kLoadFailed);
        return object;
    }

    FClass* readClass() override
    {
        error = kBadData;
        return nullptr;
    }

    // Name, value count and values, as FMessage writes them.
    bool readMessageBody(FMessage& message)
    {
        if (depth >= NMessageRecvThread::kMaxNesting) return false;
        ++depth;
        const bool result = readBody(message);
        --depth;
        return result && error == 0;
    }

private:
    enum Kind
    {
        kUnknown,
        kString,
        kMessage,
        kNetMessage
    };
    static constexpr int32 kMaxClassName = 64;

    static Kind kindOf(const char* name)
    {
        if (std::strcmp(name, "CmString") == 0) return kString;
        if (std::strcmp(name, "FMessage") == 0) return kMessage;
        if (std::strcmp(name, "NMessage") == 0) return kNetMessage;
        return kUnknown;
    }

    CmObject* refuse(CmObject* object, int32 code)
    {
        object->releaseRef();
        if (error == 0) error = code;
        return nullptr;
    }

    bool readName(char* buffer, int32 capacity)
    {
        int32 length = 0;
        if (!stream->readInt32(length) || length < 1 || length > capacity) return false;
        if (stream->readRaw(buffer, length) != length || buffer[length - 1] != 0) return false;
        return std::strlen(buffer) + 1 == size_t(length);
    }

    bool readBody(FMessage& message)
    {
        FString name;
        if (!name.readBinary(*this)) return false;
        const std::string name8 = utf8Of(name);
        message.setName(name8.c_str());

        int32 count = 0;
        if (!stream->readInt32(count) || count > NMessageRecvThread::kMaxValues) return false;
        for (int32 i = 0; i < count; ++i)
        {
            FString key;
            uint16 flags = 0;
            if (!key.readBinary(*this) || !stream->readInt16u(flags)) return false;
            const std::string key8 = utf8Of(key);
            const int32 entryArgument = ((flags & FAttributeValue::kEntryFlag1) ? 1 : 0) |
                                        ((flags & FAttributeValue::kEntryFlag2) ? 2 : 0);
            FStringIDAttribute value(key8.c_str(), entryArgument);
            switch (flags & FAttributeValue::kKindMask)
            {
            case FAttributeValue::kInteger:
            {
                int64 number = 0;
                if (!stream->readInt64(number)) return false;
                value.setInt(number);
                break;
            }
            case FAttributeValue::kFloat:
            {
                double number = 0;
                if (!stream->readDouble(number)) return false;
                value.setFloat(number);
                break;
            }
            case FAttributeValue::kText:
            {
                auto* text = static_cast<CmString*>(readObject("CmString", false));
                if (error != 0) return false;
                if (text && text->isWide())
                    value.setString16(text->text16(), false);
                else
                    value.setString8(text ? text->text8() : "", false);
                if (text) text->releaseRef();
                break;
            }
            case FAttributeValue::kObject:
            {
                CmObject* object = readObject("CmObject", false);
                if (error != 0) return false;
                // The value takes over the reference.
                value.setObject(object, FAttributeValue::kOwned);
                break;
            }
            default:
                // Plug-in interface values would make a component from the
                // class identifier sent; raw pointers are never written.
                return false;
            }
            if (!message.setValue(key8.c_str(), value)) return false;
        }
        return true;
    }

    std::vector<Kind> classes;
    int32 depth = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// NUrlMsgHandler

NUrlMsgHandler::NUrlMsgHandler(FUrl* url) : FUrlHandler(url)
{
    stream = new NStream;
}

NUrlMsgHandler::~NUrlMsgHandler() = default;

FUrlHandler* NUrlMsgHandler::create(FUrl* url)
{
    return new NUrlMsgHandler(url);
}

bool NUrlMsgHandler::open()
{
    if (!url || !stream) return false;
    if (url->getPort() == 0) url->setPort(NMessenger::getMessagePort());
    const std::string host = utf8Of(url->getHost());
    return static_cast<NStream*>(stream)->connect(host.c_str(), url->getPort(), kTransportTcp);
}

bool NUrlMsgHandler::close()
{
    return stream && static_cast<NStream*>(stream)->disconnect();
}

void NUrlMsgHandler::abort()
{
    if (stream) static_cast<NStream*>(stream)->abort();
}

// ---------------------------------------------------------------------------
// NetMessageWork

NetMessageWork::NetMessageWork(const FUrl& url, const char8* receiverName, FMessage* message,
                               NMessenger* messenger)
    : url(new FUrl(url)), message(message), receiverName(receiverName ? receiverName : ""),
      messenger(messenger)
{
    if (message) message->retain();
}

NetMessageWork::~NetMessageWork()
{
    url->releaseRef();
    if (message) message->releaseRef();
}

void NetMessageWork::destroy()
{
    delete this;
}

void NetMessageWork::cancel()
{
    FGuard guard(handlerLock);
    cancelled = true;
    if (active) active->abort();
}

void NetMessageWork::work(uint32 /*argument*/)
{
    if (!message || cancelled) return;
    int64 time = 0;
    if (messenger && messenger->getClockTime(time)) message->setInt(NMessenger::kOutgoingTime, time);

    if (!url->findHandler()) return;
    FUrlHandler* handler = url->getHandler();
    {
        FGuard guard(handlerLock);
        if (cancelled) return;
        active = handler;
    }
    const bool opened = handler->open() && !cancelled;
    if (opened)
    {
        FStream* stream = handler->getStream();
        FSimpleArchive archive(stream, true);
        FString name(receiverName);
        if (name.writeBinary(archive) && stream->writeInt32(0)) message->writeBinary(archive);
        handler->close();
    }
    {
        FGuard guard(handlerLock);
        active = nullptr;
    }
    if (!opened && !cancelled && messenger)
        messenger->removePeer(utf8Of(url->getHost()).c_str(), url->getPort());
}

// ---------------------------------------------------------------------------
// NImportantMessageThread and its pool

NImportantMessageThread::NImportantMessageThread(NMessageSendPool& pool, NetMessageWork* work)
    : FThread("Important Message"), pool(pool), work(work)
{
}

NImportantMessageThread::~NImportantMessageThread() = default;

int32 NImportantMessageThread::run()
{
    NetMessageWork* next = work;
    while (next)
    {
        next->work(0);
        next = pool.takeNext(this, next);
    }
    return 0;
}

NMessageSendPool::~NMessageSendPool()
{
    shutDown();
}

bool NMessageSendPool::send(NetMessageWork* work)
{
    if (!work) return false;
    std::vector<NImportantMessageThread*> ended;
    bool accepted = true;
    {
        FGuard guard(lock);
        reapFinished(ended);
        if (stopping)
        {
            accepted = false;
        }
        else if (busy < kMaxConcurrentSends)
        {
            ++busy;
            running.push_back(work);
            auto* thread = new NImportantMessageThread(*this, work);
            threads.push_back(thread);
            thread->setPriority(kTransportThreadPriority);
            thread->start();
        }
        else if (int32(waiting.size()) < kMaxPendingSends)
        {
            waiting.push_back(work);
        }
        else
        {
            accepted = false;
        }
    }
    for (NImportantMessageThread* thread : ended)
    {
        thread->join();
        delete thread;
    }
    if (!accepted) work->destroy();
    return accepted;
}

NetMessageWork* NMessageSendPool::takeNext(NImportantMessageThread* thread, NetMessageWork* done)
{
    FGuard guard(lock);
    for (auto it = running.begin(); it != running.end(); ++it)
        if (*it == done)
        {
            running.erase(it);
            break;
        }
    done->destroy();
    if (!stopping && !waiting.empty())
    {
        NetMessageWork* next = waiting.front();
        waiting.pop_front();
        running.push_back(next);
        return next;
    }
    --busy;
    thread->finished = true;
    return nullptr;
}

void NMessageSendPool::reapFinished(std::vector<NImportantMessageThread*>& ended)
{
    for (auto it = threads.begin(); it != threads.end();)
    {
        if ((*it)->isFinished())
        {
            ended.push_back(*it);
            it = threads.erase(it);
        }
        else
            ++it;
    }
}

void NMessageSendPool::shutDown()
{
    std::vector<NImportantMessageThread*> all;
    {
        FGuard guard(lock);
        stopping = true;
        for (NetMessageWork* work : waiting)
            work->destroy();
        waiting.clear();
        for (NetMessageWork* work : running)
            work->cancel();
        all.swap(threads);
    }
    for (NImportantMessageThread* thread : all)
    {
        thread->join();
        delete thread;
    }
    FGuard guard(lock);
    stopping = false;
}

bool NMessageSendPool::waitIdle(int32 milliseconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (true)
    {
        {
            FGuard guard(lock);
            if (busy == 0 && waiting.empty()) return true;
        }
        if (std::chrono::steady_clock::now() >= limit) return false;
        Veltraxon::FThread::sleep(5);
    }
}

int32 NMessageSendPool::countRunning()
{
    FGuard guard(lock);
    return busy;
}

int32 NMessageSendPool::countWaiting()
{
    FGuard guard(lock);
    return int32(waiting.size());
}

// ---------------------------------------------------------------------------
// NMessageRecvThread

void NMessageRecvThread::setReadTimeout(int32 milliseconds)
{
    readTimeout.store(milliseconds > 0 ? milliseconds : kDefaultReadTimeout);
}

int32 NMessageRecvThread::getReadTimeout()
{
    return readTimeout.load();
}

NMessageRecvThread::NMessageRecvThread(NMessenger* messenger, uint16 port)
    : FThread("Network Message Receiver"), messenger(messenger), port(port)
{
}

NMessageRecvThread::~NMessageRecvThread()
{
    if (server) server->releaseRef();
}

bool NMessageRecvThread::isStopping()
{
    FGuard guard(lock);
    return stopping;
}

void NMessageRecvThread::stop()
{
    FGuard guard(lock);
    stopping = true;
    if (server) server->close();
    if (current) current->abort();
}

int32 NMessageRecvThread::run()
{
    {
        // The messenger's lock first, then our own (the order every caller keeps).
        FLock* stateLock = messenger ? &messenger->getStateLock() : nullptr;
        if (stateLock) stateLock->lock();
        lock.lock();
        uint16 bound = NMessenger::kListenFailed;
        if (!stopping)
        {
            server = new NServer(port, kTransportTcp);
            if (server->listen(32))
                bound = server->getPort();
            else
            {
                server->releaseRef();
                server = nullptr;
            }
        }
        if (messenger) messenger->setListenPort(bound ? bound : NMessenger::kListenFailed);
        lock.unlock();
        if (stateLock) stateLock->unlock();
    }

    while (true)
    {
        NServer* listening = nullptr;
        {
            FGuard guard(lock);
            if (stopping || !server) break;
            listening = server;
        }
        // The server stays ours until this loop ends; stop only closes it.
        NStream* connection = listening->accept();
        if (!connection)
        {
            if (isStopping()) break;
            FThread::sleep(20); // a failing accept (no descriptors left) must not spin
            continue;
        }
        handleConnection(connection);
        connection->releaseRef();
    }

    FGuard guard(lock);
    if (server)
    {
        server->close();
        server->releaseRef();
        server = nullptr;
    }
    return 0;
}

FMessage* NMessageRecvThread::readMessage(FStream& source, NStream* socketStream, String& receiverName)
{
    NBoundedReader reader(source, socketStream ? socketStream->getSocket() : nullptr, kMaxMessageBytes,
                          getReadTimeout());
    NMessageArchive archive(&reader);

    int32 length = 0;
    if (!reader.readInt32(length) || length < 1 || length > kMaxReceiverNameBytes) return nullptr;
    char name[kMaxReceiverNameBytes];
    if (reader.readRaw(name, length) != length || name[length - 1] != 0 ||
        std::strlen(name) + 1 != size_t(length))
        return nullptr;

    int32 reserved = -1;
    if (!reader.readInt32(reserved) || reserved != 0) return nullptr;

    auto* message = new FMessage;
    if (!archive.readMessageBody(*message) || archive.getError() != 0)
    {
        message->releaseRef();
        return nullptr;
    }
    receiverName.assign(name);
    return message;
}

bool NMessageRecvThread::handleConnection(NStream* connection)
{
    if (!connection) return false;
    int64 time = 0;
    if (!messenger || !messenger->getClockTime(time)) time = 0;
    {
        FGuard guard(lock);
        if (stopping) return false;
        connection->retain();
        current = connection;
    }
    String receiverName;
    FMessage* message = readMessage(*connection, connection, receiverName);
    {
        FGuard guard(lock);
        current = nullptr;
        connection->releaseRef();
    }
    if (!message) return false;

    FMessenger* global = FMessenger::instance();
    const std::string name = utf8Of(receiverName);
    if (isStopping() || !global || !NMessenger::isNetworkReceiverAllowed(name.c_str()))
    {
        message->releaseRef();
        return false;
    }
    message->setString8(NMessenger::kRemoteAddress, utf8Of(connection->getPeerAddress()).c_str());
    message->setInt(NMessenger::kRemotePort, connection->getPeerPort());
    if (time != 0) message->setInt(NMessenger::kIncomingTime, time);
    // Without the network mark, so that it is not sent on again.
    global->postMessageTo(name.c_str(), message, false);
    return true;
}
