/*
 * Decides which ports a list shows and in what order. PPortFilter tests a port against its
 * criteria, and a port has to pass all that are set. The small comparers each judge one property
 * and answer -1, 0 or 1; the sorter comparers chain them through firstAnswer, where 0 hands the
 * decision to the next one. The comparers use both ports unchecked, so neither may be null.
 */
#include "model/devices/ports/pportfilter.h"

#include "base/trees/fnode.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pport.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using Veltraxon::String;

namespace
{

// The trimmed, non-empty pieces of a "|"-separated list.
std::vector<std::string> piecesOf(const FString& list)
{
    std::vector<std::string> pieces;
    String text(list);
    text.toMultiByte();
    const std::string all(text.text8());
    size_t start = 0;
    while (start <= all.size())
    {
        size_t end = all.find('|', start);
        if (end == std::string::npos) end = all.size();
        std::string piece = all.substr(start, end - start);
        const size_t first = piece.find_first_not_of(" \t\r\n");
        const size_t last = piece.find_last_not_of(" \t\r\n");
        // Blank pieces have no first character and are dropped: "a| b ||" gives "a" and "b".
        if (first != std::string::npos) pieces.push_back(piece.substr(first, last - first + 1));
        start = end + 1;
    }
    return pieces;
}

void appendPiece(FString& list, const char8* text)
{
    if (!text) return;
    // The text may hold bars itself and then adds several pieces at once. An empty text adds at
    // most a blank piece, which piecesOf drops.
    if (!list.isEmpty()) list.append('|');
    list.append(text);
}

int32 sign(int32 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int32 compareTexts(const char8* a, const char8* b)
{
    return sign(std::strcmp(a ? a : "", b ? b : ""));
}

int32 compareNumbers(int32 a, int32 b)
{
    // Compared instead of subtracted, since a difference of two int32 values can overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

PDevice* deviceOf(PPort* port)
{
    FNode* owner = port->getOwner();
    return owner && owner->isA("PDevice") ? static_cast<PDevice*>(owner) : nullptr;
}

// The port's place in its device's array of its direction.
int32 placeInDevice(PDevice* device, PPort* port)
{
    const int32 count = port->isOutput() ? device->countOutputPorts() : device->countInputPorts();
    for (int32 i = 0; i < count; ++i)
        if ((port->isOutput() ? device->getOutputPort(i) : device->getInputPort(i)) == port) return i;
    // A port its device does not list sorts before the listed ones.
    return -1;
}

template <class... Comparers>
int32 firstAnswer(PPort* a, PPort* b)
{
    // Comparers run in the order of the template arguments and stop counting at the first answer
    // other than 0. If direction gives 0 and type gives -1, the subtype is not compared and -1 is
    // returned.
    int32 answer = 0;
    ((answer == 0 ? (answer = Comparers().compare(a, b)) : 0), ...);
    return answer;
}

} // namespace

// ---------------------------------------------------------------------------
// PPortFilter

PPortFilter::PPortFilter(uint16 direction, const char8* typeText)
    : direction(direction), type(typeText ? typeText : "")
{
}

PPortFilter::PPortFilter(const PPortFilter& other)
    : direction(other.direction), visibility(other.visibility), connectionState(other.connectionState),
      type(other.type), subTypes(other.subTypes), excludedSubTypes(other.excludedSubTypes),
      owner(other.owner), excludedPorts(0, 10)
{
    excludedPorts.addAll(other.excludedPorts, false);
}

PPortFilter& PPortFilter::operator=(const PPortFilter& other)
{
    // Without this test removeAll would empty the very list that addAll is to copy from.
    if (&other == this) return *this;
    direction = other.direction;
    visibility = other.visibility;
    connectionState = other.connectionState;
    type = other.type;
    subTypes = other.subTypes;
    excludedSubTypes = other.excludedSubTypes;
    owner = other.owner;
    excludedPorts.removeAll();
    excludedPorts.addAll(other.excludedPorts, false);
    return *this;
}

void PPortFilter::excludePort(PPort* port)
{
    if (port) excludedPorts.add(port);
}

void PPortFilter::addSubType(const char8* text)
{
    appendPiece(subTypes, text);
}

void PPortFilter::addExcludedSubType(const char8* text)
{
    appendPiece(excludedSubTypes, text);
}

bool PPortFilter::accepts(PPort* port) const
{
    if (!port) return false;
    if (visibility != kAnyVisibility && port->isVisible() != (visibility == kVisible)) return false;
    // Needs its own branch because the comparison below knows just connected or not. Ports without
    // connections pass here, as they have no first peer that could be exclusive.
    if (connectionState == kNotExclusivelyUsed)
    {
        if (port->isFirstConnectionExclusive()) return false;
    }
    else if (connectionState != kAnyConnection && port->isConnected() != (connectionState == kConnected))
        return false;
    if (direction != kBothDirections && port->isOutput() != (direction == kOutputs)) return false;
    if (!type.isEmpty())
    {
        String text(type);
        text.toMultiByte();
        if (!port->isType(text.text8())) return false;
    }
    // Exclusion is tested first, so a subtype named in both lists is rejected.
    if (!excludedSubTypes.isEmpty())
        for (const std::string& piece : piecesOf(excludedSubTypes))
            if (port->isSubType(piece.c_str())) return false;
    // One matching piece is enough. A port without a subtype fails once this list is set, as null
    // matches nothing.
    if (!subTypes.isEmpty())
    {
        bool any = false;
        for (const std::string& piece : piecesOf(subTypes))
            if (port->isSubType(piece.c_str())) any = true;
        if (!any) return false;
    }
    if (owner && port->getOwner() != owner) return false;
    return !excludedPorts.containsIdentical(port);
}

// ---------------------------------------------------------------------------
// Comparers

int32 PPortDirectionComparer::compare(PPort* a, PPort* b) const
{
    // Outputs sort before inputs.
    if (a->isOutput() == b->isOutput()) return 0;
    return a->isOutput() ? -1 : 1;
}

int32 PPortTypeComparer::compare(PPort* a, PPort* b) const
{
    // Types that differ only in case count as equal. Two null types fail this test but still
    // compare as equal, because compareTexts treats null as empty.
    if (a->isType(b->getType())) return 0;
    return compareTexts(a->getType(), b->getType());
}

int32 PPortSubTypeComparer::compare(PPort* a, PPort* b) const
{
    if (a->isSubType(b->getSubType())) return 0;
    static const char8* const ranks[] = {"merged", "virtual", "proxy", "system", "extern", "side"};
    int32 rankA = -1, rankB = -1;
    for (int32 i = 0; i < static_cast<int32>(std::size(ranks)); ++i)
    {
        if (rankA < 0 && a->isSubType(ranks[i])) rankA = i;
        if (rankB < 0 && b->isSubType(ranks[i])) rankB = i;
        // Ranks decide only if both subtypes are in the table: "merged" (0) comes before "side"
        // (5). With "virtual" and "aux" just one has a rank, so the texts are compared and "aux"
        // comes first. Equal ranks cannot get here, as equal subtypes returned above.
        if (rankA >= 0 && rankB >= 0) return rankA > rankB ? 1 : -1;
    }
    return compareTexts(a->getSubType(), b->getSubType());
}

int32 PPortDeviceComparer::compare(PPort* a, PPort* b) const
{
    String nameA, nameB;
    a->getDeviceName(nameA);
    b->getDeviceName(nameB);
    return sign(nameA.compareAt(0, nameB));
}

int32 PPortNameComparer::compare(PPort* a, PPort* b) const
{
    return sign(a->getSystemName().compareAt(0, b->getSystemName()));
}

int32 PPortIndexComparer::compare(PPort* a, PPort* b) const
{
    PDevice* device = deviceOf(a);
    // Places in different devices cannot be compared, so 0 leaves the order to other comparers.
    if (!device || device != deviceOf(b)) return 0;
    int32 indexA = 0, indexB = 0;
    // Sort indexes count only if both ports have one; mixing an index with an array place would
    // compare unlike numbers. Places are counted per direction, so input 1 and output 1 are equal
    // here.
    if (a->getSortIndex(indexA) && b->getSortIndex(indexB)) return compareNumbers(indexA, indexB);
    return compareNumbers(placeInDevice(device, a), placeInDevice(device, b));
}

int32 PDeviceOrderComparer::compare(PPort* a, PPort* b) const
{
    PDevice* deviceA = deviceOf(a);
    PDevice* deviceB = deviceOf(b);
    // Ports of one device, or without a device, are left to the next comparer.
    if (!deviceA || !deviceB || deviceA == deviceB) return 0;
    return compareNumbers(deviceA->getIndexInParent(), deviceB->getIndexInParent());
}

int32 PStdPortSorterComparer::compare(PPort* a, PPort* b)
{
    return firstAnswer<PPortDirectionComparer, PPortTypeComparer, PPortSubTypeComparer>(a, b);
}

int32 PSetupPortSorterComparer::compare(PPort* a, PPort* b)
{
    // Direction comes before index because places restart for each direction. Two devices of the
    // same name are not told apart here: the index comparer answers 0 for them.
    return firstAnswer<PPortDeviceComparer, PPortDirectionComparer, PPortIndexComparer>(a, b);
}

int32 PSetupPortSorterWithNameComparer::compare(PPort* a, PPort* b)
{
    // Orders by name where the sorter above uses the place in the device.
    return firstAnswer<PPortDeviceComparer, PPortDirectionComparer, PPortNameComparer>(a, b);
}

int32 PPortValueSorterComparer::compare(PPort* a, PPort* b)
{
    // Device order has to precede the index, which says nothing across devices.
    return firstAnswer<PPortTypeComparer, PPortSubTypeComparer, PDeviceOrderComparer, PPortIndexComparer>(a,
                                                                                                          b);
}
