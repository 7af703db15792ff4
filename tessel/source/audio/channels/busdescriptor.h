#pragma once
// A bus descriptor: how the input and output channels hand a driver bus to
// plug-ins and the routing window. It lists one entry per speaker (speaker
// type and the port it is connected to), the bus identifier and a child
// descriptor per child bus. The same list goes back to a driver bus as its
// connections (`applyConnections`).

#include "audio/buses/qebopdroskbus.h"
#include "base/object/cmobject.h"

#include <vector>

class PPort;

namespace Veltraxon::Qeb
{

class IBusDescriptor2 : public FUnknown
{
public:
    // Rebuilds the entries for the speakers of an arrangement type.
    virtual void setArrangementType(int32 type) = 0;
    // Null disconnects the entry; out of range is ignored.
    virtual void setPort(int32 index, PPort* port) = 0;
    virtual int32 getCount() = 0;
    virtual int32 getSpeakerType(int32 index) = 0;
    // No reference added; null for none or out of range.
    virtual PPort* getPort(int32 index) = 0;
    // Fills the first entry of that speaker type without a port; false when
    // there is none.
    virtual bool connect(int32 speakerType, PPort* port) = 0;
    // A child descriptor (no reference for the caller).
    virtual IBusDescriptor2* addChild(int32 identifier, int32 arrangementType) = 0;

    static const FUID iid;

protected:
    ~IBusDescriptor2() = default;
};

class BusDescriptor : public CmObject, public IBusDescriptor2, public IQebBusConnectionList
{
public:
    // Answers the class tests of both spellings.
    const char* className() const override { return "Qeb::BusDescriptor"; }
    bool isTypeOf(const char* name) const override { return isOwnName(name); }
    bool isA(const char* name) const override { return isOwnName(name) || CmObject::isA(name); }
    CmObject* clone() const override { return nullptr; }

    BusDescriptor() = default;
    BusDescriptor(int32 identifier, int32 arrangementType);
    BusDescriptor(const BusDescriptor&) = delete;
    BusDescriptor& operator=(const BusDescriptor&) = delete;
    ~BusDescriptor() override;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IBusDescriptor2 -----
    void setArrangementType(int32 type) override;
    void setPort(int32 index, PPort* port) override;
    int32 getCount() override { return static_cast<int32>(entries.size()); }
    int32 getSpeakerType(int32 index) override;
    PPort* getPort(int32 index) override;
    bool connect(int32 speakerType, PPort* port) override;
    IBusDescriptor2* addChild(int32 identifier, int32 arrangementType) override;

    // ----- IQebBusConnectionList -----
    int32 connectionCount() override { return getCount(); }
    uint32 speakerBitAt(int32 index) override;
    CmObject* portAt(int32 index) override;

    int32 getArrangementType() const { return arrangementType; }
    int32 getIdentifier() const { return identifier; }
    void setIdentifier(int32 value) { identifier = value; }
    int32 childCount() const { return static_cast<int32>(children.size()); }
    BusDescriptor* childAt(int32 index) const;

private:
    struct Entry
    {
        int32 speakerType = 0;
        // One reference, or null.
        PPort* port = nullptr;
    };

    static bool isOwnName(const char* name);
    void clearEntries();

    std::vector<Entry> entries;
    std::vector<BusDescriptor*> children;
    int32 identifier = 0;
    int32 arrangementType = -1;
};

} // namespace Veltraxon::Qeb
