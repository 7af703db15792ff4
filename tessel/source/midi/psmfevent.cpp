/*
 * Gives each meta event its own copy of the data bytes, made at construction and compared by
 * content in `isEqual`.
 */
#include "midi/psmfevent.h"

#include <cstring>

CM_IMPLEMENT_CLASS(PSmfEvent, PMidiEvent, 1);

PSmfEvent::PSmfEvent(int32 type, const uint8* bytes, int32 length, int32 value) : type(type), value(value)
{
    setData(bytes, length);
}

PSmfEvent::PSmfEvent(const PSmfEvent& other) : PMidiEvent(other), type(other.type), value(other.value)
{
    setData(other.data, other.dataLength);
}

PSmfEvent::~PSmfEvent()
{
    delete[] data;
}

// Called from the constructors, where `data` is still null, so there is no earlier buffer to free.
// On null or empty input the members keep their initial null and 0, which the destructor and
// `isEqual` both accept.
void PSmfEvent::setData(const uint8* bytes, int32 length)
{
    if (!bytes || length <= 0) return;
    data = new uint8[std::size_t(length)];
    std::memcpy(data, bytes, std::size_t(length));
    dataLength = length;
}

bool PSmfEvent::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PSmfEvent")) return false;
    const auto* event = static_cast<const PSmfEvent*>(other);
    return type == event->type && value == event->value && getTime() == event->getTime() &&
           dataLength == event->dataLength &&
           (dataLength == 0 || std::memcmp(data, event->data, std::size_t(dataLength)) == 0);
}
