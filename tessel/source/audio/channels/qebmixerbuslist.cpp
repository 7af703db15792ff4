/*
 * Keeps the mixer's buses in registration order and holds one reference to each. Two side lists,
 * for driver inputs and driver outputs, borrow the same pointers and can be reordered by moveBus;
 * adding and removing keeps all three in step. Lookups with exactly one of the two driver masks
 * use the side lists, while getBusId, busAt and mixed masks walk the main list and do not see a
 * reordering. The last part asks the running mixer whether channels are connected to a bus and, if
 * so, lets the user decide about deleting it.
 */
#include "audio/channels/qebmixerbuslist.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"

#include <algorithm>
#include <cstring>

// The registered class name differs from the C++ name, so a search for one does not find the
// other.
FClass QebMixerBusList::classRecord(
    "QEBBusCollection", &CmObject::classRecord, []() -> CmObject* { return new QebMixerBusList; },
    sizeof(QebMixerBusList), 1);

QebOpBus* QebMixerBusList::asBus(CmObject* object)
{
    return object && object->isA("QebOpBus") ? static_cast<QebOpBus*>(object) : nullptr;
}

// Null means that the kind has no side list: such a bus stands in the main list only, and moveBus
// refuses it.
std::vector<QebOpBus*>* QebMixerBusList::ownList(int32 kind)
{
    if (kind == QebOpBus::kDriverInput) return &kind10Buses;
    if (kind == QebOpBus::kDriverOutput) return &kind11Buses;
    return nullptr;
}

const std::vector<QebOpBus*>* QebMixerBusList::ownList(int32 kind) const
{
    return const_cast<QebMixerBusList*>(this)->ownList(kind);
}

// Returns a copy of the pointers, so a caller may change the list while going through it. The
// buses are not retained for the caller. The walk ends at the first entry that is not a bus.
std::vector<QebOpBus*> QebMixerBusList::walk() const
{
    std::vector<QebOpBus*> buses;
    for (CmObject* object : allBuses)
    {
        QebOpBus* bus = asBus(object);
        if (!bus) break;
        buses.push_back(bus);
    }
    return buses;
}

void QebMixerBusList::addBus(CmObject* object)
{
    // An object already listed is ignored without taking another reference, so one removeBus
    // undoes any number of adds.
    if (!object || std::find(allBuses.begin(), allBuses.end(), object) != allBuses.end()) return;
    object->retain();
    allBuses.push_back(object);
    if (QebOpBus* bus = asBus(object))
        if (std::vector<QebOpBus*>* own = ownList(bus->getBusKind())) own->push_back(bus);
}

void QebMixerBusList::removeBus(CmObject* object)
{
    auto found = std::find(allBuses.begin(), allBuses.end(), object);
    if (!object || found == allBuses.end()) return;
    // Both side lists are searched without asking for the bus's kind. The release comes last
    // because it may destroy the object, and no list may point to it by then.
    if (QebOpBus* bus = asBus(object))
        for (std::vector<QebOpBus*>* own : {&kind10Buses, &kind11Buses})
            own->erase(std::remove(own->begin(), own->end(), bus), own->end());
    allBuses.erase(found);
    object->releaseRef();
}

void QebMixerBusList::removeAll()
{
    kind10Buses.clear();
    kind11Buses.clear();
    std::vector<CmObject*> leaving;
    // The list is emptied before the first release, so an object that calls back into it while
    // being destroyed finds nothing left to remove.
    leaving.swap(allBuses);
    for (CmObject* object : leaving)
        object->releaseRef();
}

QebOpBus* QebMixerBusList::findBus(int32 identifier) const
{
    // 0 stands for "no bus" and is never searched for. Otherwise each listed bus is compared first
    // and then its direct children; deeper levels are not searched.
    if (identifier == 0) return nullptr;
    for (QebOpBus* bus : walk())
    {
        if (bus->getBusId() == identifier) return bus;
        for (int32 i = 0; i < bus->childBusCount(); ++i)
            if (QebOpBus* child = bus->childBusAt(i); child && child->getBusId() == identifier) return child;
    }
    return nullptr;
}

int32 QebMixerBusList::countBuses(int32 mask) const
{
    if (mask == kDriverInputMask) return static_cast<int32>(kind10Buses.size());
    if (mask == kDriverOutputMask) return static_cast<int32>(kind11Buses.size());
    int32 count = 0;
    for (QebOpBus* bus : walk())
        if (bitOf(bus->getBusKind()) & static_cast<uint32>(mask)) ++count;
    return count;
}

int32 QebMixerBusList::getBusId(int32 mask, int32 index) const
{
    if (index < 0) return 0;
    for (QebOpBus* bus : walk())
        if ((bitOf(bus->getBusKind()) & static_cast<uint32>(mask)) && index-- == 0) return bus->getBusId();
    return 0;
}

QebOpBus* QebMixerBusList::getBus(int32 mask, int32 index) const
{
    if (mask == kDriverInputMask || mask == kDriverOutputMask)
    {
        const std::vector<QebOpBus*>& own = mask == kDriverInputMask ? kind10Buses : kind11Buses;
        return index >= 0 && index < static_cast<int32>(own.size()) ? own[static_cast<size_t>(index)]
                                                                    : nullptr;
    }
    // Other masks take the detour through the identifier, so where two buses share one, the first
    // in the list is returned.
    return findBus(getBusId(mask, index));
}

QebOpBus* QebMixerBusList::busAt(uint32 kindBits, int32 index) const
{
    // Any mask in registration order, so that a bus whose identifier another
    // shares is still reached.
    if (index < 0) return nullptr;
    for (QebOpBus* bus : walk())
        if ((bitOf(bus->getBusKind()) & kindBits) && index-- == 0) return bus;
    return nullptr;
}

QebOpBus* QebMixerBusList::findBusByName(int32 mask, const char8* name) const
{
    if (!name) return nullptr;
    const int32 count = countBuses(mask);
    for (int32 i = 0; i < count; ++i)
        if (QebOpBus* bus = getBus(mask, i))
        {
            Veltraxon::String own(bus->getName());
            own.toMultiByte();
            if (own.text8() && std::strcmp(own.text8(), name) == 0) return bus;
        }
    return nullptr;
}

void QebMixerBusList::getBusName(int32 identifier, Veltraxon::String& out) const
{
    // An unknown identifier leaves the caller's string as it was.
    if (QebOpBus* bus = findBus(identifier)) out.assign(bus->getName());
}

void QebMixerBusList::removeBusById(int32 identifier)
{
    if (QebOpBus* bus = findBus(identifier)) removeBus(bus);
}

int32 QebMixerBusList::indexOfBus(const QebOpBus* bus) const
{
    if (!bus) return -1;
    if (const std::vector<QebOpBus*>* own = ownList(bus->getBusKind()))
    {
        auto found = std::find(own->begin(), own->end(), bus);
        return found == own->end() ? -1 : static_cast<int32>(found - own->begin());
    }
    // Kinds without a side list count their position among their own kind: in the order group,
    // recorder, group, the second group has index 1.
    int32 before = 0;
    for (QebOpBus* each : walk())
    {
        if (each == bus) break;
        if (each->getBusKind() == bus->getBusKind()) ++before;
    }
    return before;
}

bool QebMixerBusList::moveBus(QebOpBus* bus, int32 index)
{
    if (!bus) return false;
    std::vector<QebOpBus*>* own = ownList(bus->getBusKind());
    if (!own) return false;
    auto found = std::find(own->begin(), own->end(), bus);
    if (found == own->end()) return false;
    if (found - own->begin() == index) return true;
    own->erase(found);
    // The index is the position after the bus has been taken out. Moving A to 2 in A, B, C leaves
    // B, C and then gives B, C, A. A negative index or one beyond the end puts the bus last.
    if (index >= 0 && index <= static_cast<int32>(own->size()))
        own->insert(own->begin() + index, bus);
    else
        own->push_back(bus);
    return true;
}

void QebMixerBusList::add(QebOpBus* bus)
{
    addBus(bus);
}

void QebMixerBusList::remove(QebOpBus* bus)
{
    removeBus(bus);
}

QebOpBus* QebMixerBusList::firstOutputBus() const
{
    // Goes by registration order, so moveBus does not change which output counts as the first.
    return busAt(bitOf(QebOpBus::kDriverOutput), 0);
}

namespace
{

bool qbusContains(const QebOpBus* outer, const QebOpBus* inner)
{
    return outer && inner && outer->containsBus(inner);
}

} // namespace

int32 QebMixerBusList::getBusUsage(QebOpBus* bus)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!bus || !mixer) return 0;
    const int32 kind = bus->getBusKind();
    const bool child = bus->getParent() && bus->getParent()->isA("QebOpBus");
    int32 usage = 0;
    if (kind == QebOpBus::kDriverOutput || (child && kind == QebOpBus::kOutputChannel) ||
        kind == QebOpBus::kEffectReturn || kind == QebOpBus::kGroup)
    {
        // For a driver output the question is put to its owner channel: what counts is whether
        // some channel's output lies in the owner's input bus, since nothing routes into the
        // driver bus directly.
        QEBChannel* owner = mixer->findChannelWithBus(bus, kind != QebOpBus::kDriverOutput);
        if (!owner) return 0;
        // The flag is part of the outer condition because the break leaves only the inner loop;
        // one connected channel is enough to end the search.
        for (int32 k = 0; k <= PMixerChannel::kOutput && !(usage & kReceivesAnOutput); ++k)
            for (int32 i = 0; i < mixer->countChannelsOfKind(k); ++i)
                if (QEBChannel* each = mixer->channelOfKind(k, i);
                    each && qbusContains(owner->getInputBus(), each->getOutputBus()))
                {
                    usage |= kReceivesAnOutput;
                    break;
                }
        return usage;
    }
    if (kind == QebOpBus::kDriverInput || (child && kind == QebOpBus::kRecorder))
    {
        QEBChannel* owner = mixer->findChannelWithBus(bus, kind == QebOpBus::kDriverInput);
        if (!owner) return 0;
        // On the input side only disk channels are asked, whether their input lies in the owner's
        // output bus.
        for (int32 i = 0; i < mixer->countChannelsOfKind(PMixerChannel::kDisk); ++i)
            if (QEBChannel* each = mixer->channelOfKind(PMixerChannel::kDisk, i);
                each && qbusContains(owner->getOutputBus(), each->getInputBus()))
                return kFeedsAnInput;
    }
    return 0;
}

bool QebMixerBusList::askDeleteBus(QebOpBus* bus, bool yesToAll)
{
    const int32 usage = getBusUsage(bus);
    // A null bus has usage 0 and returns here, before the bus is first dereferenced below.
    if (usage == 0 || yesToAll) return true;
    auto* parent = bus->getParent() && bus->getParent()->isA("QebOpBus")
                       ? static_cast<QebOpBus*>(bus->getParent())
                       : nullptr;
    const bool child = parent && !bus->isA("QebOpDroskBus");
    Veltraxon::String name(bus->getName());
    name.toWideString();
    if (child)
    {
        Veltraxon::String parentName(parent->getName());
        parentName.toWideString();
        // Formatted into a second string because the old name is itself an argument of the call. A
        // child "Left" of "Stereo" is shown as "Left - Stereo".
        Veltraxon::String joined;
        joined.printf(u"%s - %s", name.text16(), parentName.text16());
        name = joined;
    }
    UTranslator* translator = UTranslator::global();
    Veltraxon::String message;
    if (usage & (kFeedsAnInput | kReceivesAnOutput))
        message.printf(translator->translate(u"Bus '%s' is used in your project! Delete anyway?"),
                       name.text16());
    else if (child)
        return true;
    else
        message.printf(translator->translate(u"Bus '%s' has settings you might want to keep! Delete anyway?"),
                       name.text16());
    // The first button (1) is "Yes".
    return UAlert::showMessage(message.text16(), translator->translate(u"Yes"),
                               translator->translate(u"No")) == 1;
}
