/*
 * Keeps the pins and child descriptors of one bus and hands them out through the plug-in
 * interfaces. setArrangement turns a 64-bit speaker set into pins, and connectPin or
 * connectSpeaker then hangs a port on a pin. Connections have to follow the arrangement, because
 * setting it drops every pin and child, even when the speaker set is unchanged. The descriptor
 * owns one reference on each pin and child, and each pin holds one on its port.
 */
#include "audio/buses/busdescriptor.h"

#include "audio/streams/aspeakerarrangement.h"
#include "base/notify/fhostclasses.h"

#include <cstring>

// Constant-initialised, so the registration further down, which runs during dynamic
// initialisation, can rely on the identifier whatever the order of the translation units.
constinit const Veltraxon::FUID Veltraxon::Qeb::IBusDescriptor::iid =
    Veltraxon::FUID::fromHex("156C067F110F4CE29DE35952667FBB8B");
constinit const Veltraxon::FUID Veltraxon::Qeb::IBusDescriptor2::iid =
    Veltraxon::FUID::fromHex("E934BAB8BE4E457C9C0F1910BF641ADC");

namespace Veltraxon::Qeb
{

namespace
{

FUnknown* newDescriptor()
{
    // The cast settles which base the FUnknown pointer belongs to. IBusDescriptor2 extends
    // IBusDescriptor in a single line, so one creator serves both identifiers.
    return static_cast<IBusDescriptor2*>(new BusDescriptor);
}

// Anybody gets an empty descriptor from the host classes.
const bool gBusDescriptorRegistered = []
{
    FHostClasses::addRegistrar(
        []
        {
            FHostClasses::registerClass(IBusDescriptor2::iid, &newDescriptor);
            FHostClasses::registerClass(IBusDescriptor::iid, &newDescriptor);
        });
    return true;
}();

} // namespace

bool BusDescriptor::Pin::isTypeOf(const char* name) const
{
    return name && std::strcmp(name, "Qeb::BusDescriptor::Pin") == 0;
}

BusDescriptor::Pin::Pin(const Pin& other) : CmObject(other), speaker(other.speaker)
{
    connect(other.port);
}

void BusDescriptor::Pin::connect(FUnknown* newPort)
{
    // The new port is held before the old one is released: connecting a pin to the port it already
    // has would otherwise drop what may be the last reference.
    if (newPort) newPort->addRef();
    if (port) port->release();
    port = newPort;
}

bool BusDescriptor::isTypeOf(const char* name) const
{
    return name && (std::strcmp(name, "Qeb::BusDescriptor") == 0 || std::strcmp(name, "BusDescriptor") == 0);
}

BusDescriptor::BusDescriptor(int32 id, int32 arrangementType) : busId(id)
{
    const ASpeakerArrangement arrangement(arrangementType);
    setArrangementFrom(&arrangement);
}

BusDescriptor::BusDescriptor(const BusDescriptor& other)
    : CmObject(other), IBusDescriptor2(), IQebBusConnectionList(), busId(other.busId)
{
    for (Pin* pin : other.pins)
        pins.push_back(new Pin(*pin));
    // A child whose clone comes back null is left out, so later children move up one index in the
    // copy.
    for (CmObject* child : other.children)
        if (CmObject* copy = child ? child->clone() : nullptr) children.push_back(copy);
}

BusDescriptor::~BusDescriptor()
{
    removeAll();
}

tresult BusDescriptor::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IBusDescriptor2::iid) || iidEqual(queried, IBusDescriptor::iid))
    {
        addRef();
        *obj = static_cast<IBusDescriptor2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

void BusDescriptor::removeAll()
{
    for (Pin* pin : pins)
        pin->releaseRef();
    pins.clear();
    for (CmObject* child : children)
        child->releaseRef();
    children.clear();
}

tresult BusDescriptor::setArrangement(uint64 speakers)
{
    removeAll();
    // A set of 0x5 gives two pins: index 0 with speaker 0x1 and index 1 with speaker 0x4. A set of
    // 0 leaves the bus without pins.
    for (int bit = 0; bit < 64; ++bit)
        if (speakers & (1ull << bit)) pins.push_back(new Pin(1ull << bit));
    return kResultOk;
}

tresult BusDescriptor::clear()
{
    removeAll();
    return kResultOk;
}

uint64 BusDescriptor::getPinSpeaker(int32 index)
{
    return index >= 0 && index < getPinCount() ? pins[static_cast<size_t>(index)]->speaker : 0;
}

tresult BusDescriptor::connectPin(int32 index, FUnknown* port)
{
    if (index < 0 || index >= getPinCount()) return kInvalidArgument;
    pins[static_cast<size_t>(index)]->connect(port);
    return kResultOk;
}

FUnknown* BusDescriptor::getPinPort(int32 index)
{
    return index >= 0 && index < getPinCount() ? pins[static_cast<size_t>(index)]->port : nullptr;
}

CmObject* BusDescriptor::portAt(int32 index)
{
    return CmObject::castFromUnknown(getPinPort(index), "CmObject");
}

void BusDescriptor::addChildObject(CmObject* child)
{
    if (child) children.push_back(child);
}

BusDescriptor* BusDescriptor::childAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(children.size())) return nullptr;
    CmObject* child = children[static_cast<size_t>(index)];
    return child->isA("Qeb::BusDescriptor") ? static_cast<BusDescriptor*>(child) : nullptr;
}

IBusDescriptor2* BusDescriptor::getChild(int32 index)
{
    return childAt(index);
}

uint64 BusDescriptor::speakerSetOf(const ASpeakerArrangement& arrangement)
{
    // Speaker code 0 stands for mono only when it is alone, giving bit 19 and so a single pin.
    // Beside other speakers it goes through the channel mask like the rest.
    if (arrangement.getSpeakerCount() == 1 && arrangement.getSpeaker(0)->getType() == 0) return kMonoSpeaker;
    return arrangement.getChannelMask();
}

void BusDescriptor::setArrangementFrom(const ASpeakerArrangement* arrangement)
{
    setArrangement(arrangement ? speakerSetOf(*arrangement) : 0);
}

uint64 BusDescriptor::speakerBitOf(const ASpeakerProperty& speaker)
{
    return speaker.getType() == 0 ? kMonoSpeaker : speaker.getChannelMaskBit();
}

uint32 BusDescriptor::maskBitOf(uint64 speaker)
{
    // Undoes the mono mapping of speakerBitOf. Any other bit passes through unchanged as long as
    // it lies in the low 32; a higher one becomes 0.
    if (speaker == kMonoSpeaker) return ASpeakerProperty::channelMaskBit(0);
    return static_cast<uint32>(speaker);
}

bool BusDescriptor::connectSpeaker(const ASpeakerProperty* speaker, FUnknown* port)
{
    if (!speaker) return false;
    const uint64 bit = speakerBitOf(*speaker);
    for (Pin* pin : pins)
        if (pin->speaker == bit)
        {
            pin->connect(port);
            return true;
        }
    return false;
}

} // namespace Veltraxon::Qeb
