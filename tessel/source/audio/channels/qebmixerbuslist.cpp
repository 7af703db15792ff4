#include "audio/channels/qebmixerbuslist.h"

#include "audio/buses/qebopbus.h"

#include <algorithm>

void QebMixerBusList::add(QebOpBus* bus)
{
    if (!bus || std::find(buses.begin(), buses.end(), bus) != buses.end()) return;
    bus->retain();
    buses.push_back(bus);
}

void QebMixerBusList::remove(QebOpBus* bus)
{
    auto found = std::find(buses.begin(), buses.end(), bus);
    if (found == buses.end()) return;
    buses.erase(found);
    bus->releaseRef();
}

void QebMixerBusList::clear()
{
    std::vector<QebOpBus*> leaving;
    leaving.swap(buses);
    for (QebOpBus* bus : leaving)
        bus->releaseRef();
}

int32 QebMixerBusList::count(uint32 kindBits) const
{
    return static_cast<int32>(std::count_if(buses.begin(), buses.end(), [kindBits](const QebOpBus* bus) {
        return (bitOf(bus->getBusKind()) & kindBits) != 0;
    }));
}

QebOpBus* QebMixerBusList::busAt(uint32 kindBits, int32 index) const
{
    if (index < 0) return nullptr;
    for (QebOpBus* bus : buses)
        if ((bitOf(bus->getBusKind()) & kindBits) != 0 && index-- == 0) return bus;
    return nullptr;
}

QebOpBus* QebMixerBusList::firstOutputBus() const
{
    return busAt(bitOf(QebOpBus::kDriverOutput), 0);
}
