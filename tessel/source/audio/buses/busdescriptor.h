#pragma once
// A bus descriptor: the exchange record of one audio bus as the driver side
// sees it. It lists one pin per speaker of the bus (one bit of the plug-in
// interface's 64-bit speaker set each, in ascending bit order) with the
// device port it is connected to, the bus identifier and the descriptors of
// the bus's child buses. Input and output channels, the mixer device's bus
// restore and the driver buses fill and read it; anybody gets an empty one
// from the host classes by either interface identifier.

#include "audio/buses/qebopdroskbus.h"
#include "base/object/cmobject.h"

#include <vector>

class ASpeakerArrangement;
class ASpeakerProperty;

namespace Veltraxon::Qeb
{

class IBusDescriptor : public FUnknown
{
public:
    // Removes every pin and child, then appends one unconnected pin per set
    // bit, from bit 0 upward.
    virtual tresult setArrangement(uint64 speakers) = 0;
    virtual int32 getPinCount() = 0;
    // 0 out of range.
    virtual uint64 getPinSpeaker(int32 index) = 0;
    // Releases the old port and holds the new one (null disconnects);
    // kInvalidArgument out of range.
    virtual tresult connectPin(int32 index, FUnknown* port) = 0;
    // No reference added; null out of range or unconnected.
    virtual FUnknown* getPinPort(int32 index) = 0;
    virtual tresult clear() = 0;

    static const FUID iid;

protected:
    ~IBusDescriptor() = default;
};

class IBusDescriptor2 : public IBusDescriptor
{
public:
    virtual int32 getChildCount() = 0;
    // No reference added; null out of range or for an element that is no
    // descriptor.
    virtual IBusDescriptor2* getChild(int32 index) = 0;

    static const FUID iid;

protected:
    ~IBusDescriptor2() = default;
};

class BusDescriptor : public CmObject, public IBusDescriptor2, public IQebBusConnectionList
{
public:
    // The plug-in interface's mono speaker.
    static constexpr uint64 kMonoSpeaker = 1ull << 19;

    // One speaker of the bus and the port it is connected to.
    class Pin : public CmObject
    {
    public:
        const char* className() const override { return "Qeb::BusDescriptor::Pin"; }
        bool isTypeOf(const char* name) const override;
        bool isA(const char* name) const override { return isTypeOf(name) || CmObject::isA(name); }
        CmObject* clone() const override { return new Pin(*this); }

        explicit Pin(uint64 speaker = 0) : speaker(speaker) {}
        // A copy holds the port too.
        Pin(const Pin& other);
        Pin& operator=(const Pin&) = delete;
        ~Pin() override { connect(nullptr); }

        void connect(FUnknown* newPort);

        uint64 speaker;
        // One reference; null when unconnected.
        FUnknown* port = nullptr;
    };

    const char* className() const override { return "Qeb::BusDescriptor"; }
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override { return isTypeOf(name) || CmObject::isA(name); }
    CmObject* clone() const override { return new BusDescriptor(*this); }

    BusDescriptor() = default;
    // A descriptor of a bus and its arrangement type (setArrangementFrom).
    BusDescriptor(int32 busId, int32 arrangementType);
    // Copies the pins (each holding the port) and the children.
    BusDescriptor(const BusDescriptor& other);
    BusDescriptor& operator=(const BusDescriptor&) = delete;
    ~BusDescriptor() override;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IBusDescriptor -----
    tresult setArrangement(uint64 speakers) override;
    int32 getPinCount() override { return static_cast<int32>(pins.size()); }
    uint64 getPinSpeaker(int32 index) override;
    tresult connectPin(int32 index, FUnknown* port) override;
    FUnknown* getPinPort(int32 index) override;
    tresult clear() override;
    // ----- IBusDescriptor2 -----
    int32 getChildCount() override { return static_cast<int32>(children.size()); }
    IBusDescriptor2* getChild(int32 index) override;

    // Takes over the child.
    void addChild(BusDescriptor* child) { addChildObject(child); }
    // Takes over any object; getChild answers null for one that is no
    // descriptor.
    void addChildObject(CmObject* child);
    BusDescriptor* childAt(int32 index) const;

    // One speaker whose code is 0 gives the mono speaker; every other
    // arrangement the speakers of its channel mask.
    void setArrangementFrom(const ASpeakerArrangement* arrangement);
    static uint64 speakerSetOf(const ASpeakerArrangement& arrangement);
    // The speaker's bit (its channel-mask bit, the mono speaker for code 0);
    // connects the first pin of that bit. False when no pin has it.
    bool connectSpeaker(const ASpeakerProperty* speaker, FUnknown* port);
    static uint64 speakerBitOf(const ASpeakerProperty& speaker);
    // The channel-mask bit of a pin's speaker (mono counts as the mask's
    // first speaker).
    static uint32 maskBitOf(uint64 speaker);

    int32 getIdentifier() const { return busId; }
    void setIdentifier(int32 value) { busId = value; }

    // ----- IQebBusConnectionList: the pins as a driver bus applies them -----
    int32 connectionCount() override { return getPinCount(); }
    uint32 speakerBitAt(int32 index) override { return maskBitOf(getPinSpeaker(index)); }
    CmObject* portAt(int32 index) override;

    // Read and written directly by the driver buses and the mixer device.
    int32 busId = 0;

private:
    void removeAll();

    std::vector<Pin*> pins;
    std::vector<CmObject*> children;
};

} // namespace Veltraxon::Qeb
