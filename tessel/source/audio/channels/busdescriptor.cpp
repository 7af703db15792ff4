/*
 * Keeps one entry per speaker of an arrangement, each holding a counted reference to its port,
 * plus a list of child descriptors. Rebuilding the entries, replacing a port and destroying the
 * descriptor all give those references back. The connection list methods read the same entries
 * through the bounds-checked getters, so a bus that takes its connections from here sees exactly
 * what connect and setPort stored.
 */
#include "audio/channels/busdescriptor.h"

#include "audio/streams/aspeakerarrangement.h"
#include "model/devices/ports/pport.h"

#include <cstring>

QUIVRA_DEFINE_IID(Veltraxon::Qeb::IBusDescriptor2, "12B1EDB0A39144F8B7ECE424641C9BE7");

namespace Veltraxon::Qeb
{

BusDescriptor::BusDescriptor(int32 id, int32 type) : identifier(id)
{
    setArrangementType(type);
}

BusDescriptor::~BusDescriptor()
{
    clearEntries();
    // Pairs with the `new` in addChild: the list holds the children, and callers got their
    // pointers without a reference.
    for (BusDescriptor* child : children)
        child->release();
}

bool BusDescriptor::isOwnName(const char* name)
{
    return name && (std::strcmp(name, "Qeb::BusDescriptor") == 0 || std::strcmp(name, "BusDescriptor") == 0);
}

tresult BusDescriptor::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IBusDescriptor2::iid))
    {
        addRef();
        *obj = static_cast<IBusDescriptor2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

void BusDescriptor::clearEntries()
{
    for (Entry& entry : entries)
        if (entry.port) entry.port->release();
    entries.clear();
}

void BusDescriptor::setArrangementType(int32 type)
{
    // The old entries go first, so every connected port is lost on a change of type, even when the
    // speakers stay the same. Children and identifier are kept.
    clearEntries();
    arrangementType = type;
    const ASpeakerArrangement arrangement(type);
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
        entries.push_back({arrangement.getSpeaker(i)->getType(), nullptr});
}

void BusDescriptor::setPort(int32 index, PPort* port)
{
    if (index < 0 || index >= getCount()) return;
    Entry& entry = entries[static_cast<size_t>(index)];
    // The new port gains its reference before the old one loses its own: setting the same port
    // again must not drop the last reference in between.
    if (port) port->addRef();
    if (entry.port) entry.port->release();
    entry.port = port;
}

int32 BusDescriptor::getSpeakerType(int32 index)
{
    return index >= 0 && index < getCount() ? entries[static_cast<size_t>(index)].speakerType
                                            : ASpeakerProperty::kUndefined;
}

PPort* BusDescriptor::getPort(int32 index)
{
    return index >= 0 && index < getCount() ? entries[static_cast<size_t>(index)].port : nullptr;
}

bool BusDescriptor::connect(int32 speakerType, PPort* port)
{
    // With two entries of one speaker type, the first call fills the lower index and the second
    // call the next.
    for (int32 i = 0; i < getCount(); ++i)
        if (entries[static_cast<size_t>(i)].speakerType == speakerType && !entries[static_cast<size_t>(i)].port)
        {
            setPort(i, port);
            return true;
        }
    return false;
}

IBusDescriptor2* BusDescriptor::addChild(int32 id, int32 type)
{
    children.push_back(new BusDescriptor(id, type));
    return children.back();
}

BusDescriptor* BusDescriptor::childAt(int32 index) const
{
    return index >= 0 && index < childCount() ? children[static_cast<size_t>(index)] : nullptr;
}

uint32 BusDescriptor::speakerBitAt(int32 index)
{
    // An index out of range reaches the mask lookup as kUndefined.
    return ASpeakerProperty::channelMaskBit(getSpeakerType(index));
}

CmObject* BusDescriptor::portAt(int32 index)
{
    return getPort(index);
}

} // namespace Veltraxon::Qeb
