#pragma once
// The host's side of the plug-in interface: the host application object every
// plug-in is initialised with, the messages and attribute lists plug-ins
// exchange, the state stream that adds a source name and attributes to a byte
// stream, and host connection points (the multicast point hands a message to
// each of its peers in turn). All of them live on the GUI thread and take no
// lock.

#include "audio/plugins/interface/qebinterfaces.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmtlinkedlist.h"

class FStream;

// One static instance, installed at start-up as the framework's global host
// context; queries it cannot answer go to the context installed before it.
class QebHostContext : public Veltraxon::Qeb::IHostApplication
{
public:
    static QebHostContext& instance();
    // Keeps the current global context and puts this one in its place.
    void install();
    Veltraxon::FUnknown* getPrevious() const { return previous; }
    void setPrevious(Veltraxon::FUnknown* context) { previous = context; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // Never freed: both answer 1.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult hostName(Veltraxon::Qeb::String128 name) override;
    tresult createHostObject(const Veltraxon::TUID classId, const Veltraxon::TUID iid, void** obj) override;

    QebHostContext() = default;
    QebHostContext(const QebHostContext&) = delete;
    QebHostContext& operator=(const QebHostContext&) = delete;

private:
    Veltraxon::FUnknown* previous = nullptr;
};

class QebAttributeList : public CmObject, public Veltraxon::Qeb::IAttributeList
{
    CM_DECLARE_CLASS_IDENTITY(QebAttributeList, CmObject)
    CmObject* clone() const override { return nullptr; }

    QebAttributeList() = default;
    QebAttributeList(const QebAttributeList&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult putInt64(const char8* id, int64 value) override;
    tresult getInt64(const char8* id, int64& value) override;
    tresult putDouble(const char8* id, double value) override;
    tresult getDouble(const char8* id, double& value) override;
    tresult putText(const char8* id, const char16* text) override;
    tresult getText(const char8* id, char16* buffer, uint32 sizeInBytes) override;
    tresult putBlock(const char8* id, const void* data, uint32 size) override;
    tresult getBlock(const char8* id, const void*& data, uint32& size) override;

    // Every entry with a key, except those marked not to be copied and objects.
    void copyFrom(FAttributes& source);
    FAttributes& getAttributes() { return list; }

private:
    FAttributes list;
};

class QebMessage : public CmObject, public Veltraxon::Qeb::IMessage
{
    CM_DECLARE_CLASS_IDENTITY(QebMessage, CmObject)
    CmObject* clone() const override { return nullptr; }

    static constexpr const char8* kIdKey = "QebMessageID";

    // A null or empty identifier leaves the message without one.
    explicit QebMessage(const char8* id = nullptr);
    QebMessage(const QebMessage&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    const char8* messageId() override;
    void setMessageId(const char8* id) override;
    Veltraxon::Qeb::IAttributeList* attributes() override { return &list; }

    // The whole list, identifier included, as an XML document under "QebMessage".
    bool storeTo(FStream* stream);
    bool restoreFrom(FStream* stream);

    QebAttributeList& getList() { return list; }

private:
    QebAttributeList list;
};

class QebStream : public CmObject, public Veltraxon::IBStream, public Veltraxon::Qeb::IStreamAttributes
{
    CM_DECLARE_CLASS_IDENTITY(QebStream, CmObject)
    CmObject* clone() const override { return nullptr; }

    // One reference on each that is given. The name source writes its file
    // name into a string (a path object).
    QebStream(Veltraxon::IBStream* stream, CmObject* nameSource, Veltraxon::Qeb::IAttributeList* attributes);
    QebStream(const QebStream&) = delete;
    ~QebStream() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) override;
    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) override;
    tresult seek(int64 pos, int32 mode, int64* result = nullptr) override;
    tresult tell(int64* pos) override;
    tresult sourceName(Veltraxon::Qeb::String128 name) override;
    Veltraxon::Qeb::IAttributeList* streamAttributes() override { return attributes; }

private:
    Veltraxon::IBStream* stream;
    CmObject* nameSource;
    Veltraxon::Qeb::IAttributeList* attributes;
};

// A connection point that refuses everything.
class QebConnectionPoint : public CmObject, public Veltraxon::Qeb::IConnectionPoint
{
public:
    QebConnectionPoint() = default;
    QebConnectionPoint(const QebConnectionPoint&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    using CmObject::notify;

    tresult connect(IConnectionPoint*) override { return Veltraxon::kResultFalse; }
    tresult disconnect(IConnectionPoint*) override { return Veltraxon::kResultFalse; }
    tresult notify(Veltraxon::Qeb::IMessage*) override { return Veltraxon::kResultFalse; }

    // The host's names of the three.
    tresult connectPeer(IConnectionPoint* peer) { return connect(peer); }
    tresult disconnectPeer(IConnectionPoint* peer) { return disconnect(peer); }
    tresult deliver(Veltraxon::Qeb::IMessage* message) { return notify(message); }
};

// Hands every message to its peers in the order they were connected; the
// same peer connected twice stands twice in the list.
class QebMulticastPoint : public QebConnectionPoint
{
public:
    QebMulticastPoint() = default;
    ~QebMulticastPoint() override;

    tresult connect(IConnectionPoint* peer) override;
    tresult disconnect(IConnectionPoint* peer) override;
    tresult notify(Veltraxon::Qeb::IMessage* message) override;
    using CmObject::notify;

    int32 countPeers() const { return peers.count(); }

private:
    CmTLinkedList<Veltraxon::Qeb::IConnectionPoint*> peers;
};
