/*
 * Models a play order as a linked list of items, each of which refers to a range and says how
 * often it repeats. Every repeat is one step, so step numbers, item indices and times are
 * converted into one another by walking the list and summing repeats. Items hold a reference to
 * their range, and several items may share one. Each class can be saved in a binary archive and as
 * named attributes. Repeat counts read from either form are raised to at least 0, and step sums
 * run in 64 bits before they are narrowed.
 */
#include "editors/playorder/mplayorderlist.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>

CM_IMPLEMENT_CLASS(MPlayRangeEvent, MEvent, 0);
// Version 1 items carry their flags in the binary form; readBinary() checks the version before it
// reads them.
CM_IMPLEMENT_CLASS(MPlayRangeListItem, CmObject, 1);
CM_IMPLEMENT_CLASS(MPlayOrderList, CmLinkedList, 0);

namespace
{
// Storing and restoring share these keys, so changing one makes items and chains already saved
// under it unreadable.
constexpr const char8* kItemEventKey = "PO Event";
constexpr const char8* kItemRepeatsKey = "PO Event Repeats";
constexpr const char8* kItemFlagsKey = "PO Event ItemFlags";
constexpr const char8* kListNameKey = "PO ListName";
constexpr const char8* kListItemsKey = "PO ListItems";

// A count from a file below 0 would make the step sums shrink: it makes no step.
int32 storedRepeats(int32 value)
{
    return std::max(value, 0);
}

// Step numbers from sums of counts read from files: never past the int32 range.
int32 clampedSteps(int64 steps)
{
    return static_cast<int32>(std::clamp<int64>(steps, INT32_MIN, INT32_MAX));
}
} // namespace

// ---------------------------------------------------------------------------
// Play ranges

MPlayRangeEvent::MPlayRangeEvent()
{
    flags |= kPlayRangeFlags;
}

MPlayRangeEvent::MPlayRangeEvent(const MPlayRangeEvent& other)
    : MEvent(other), start(other.start), length(other.length), name(other.name)
{
}

void MPlayRangeEvent::setName(const char16* text)
{
    name.assign(text ? text : u"");
}

bool MPlayRangeEvent::isKindOf(const char8* kind) const
{
    // The comparison ignores case; other kinds are left to the base class.
    if (kind && strcasecmp(kind, "playorder") == 0) return true;
    return MEvent::isKindOf(kind);
}

bool MPlayRangeEvent::writeBinary(FArchive& archive)
{
    // The name follows the base data, and readBinary() has to take them in the same order.
    return MEvent::writeBinary(archive) && name.writeBinary(archive) && archive.getError() == 0;
}

bool MPlayRangeEvent::readBinary(FArchive& archive)
{
    return MEvent::readBinary(archive) && name.readBinary(archive) && archive.getError() == 0;
}

bool MPlayRangeEvent::storeAttributes(FAttributes& list)
{
    MEvent::storeAttributes(list);
    return list.setWideString("Name", name.text16());
}

bool MPlayRangeEvent::restoreAttributes(FAttributes& list)
{
    MEvent::restoreAttributes(list);
    Veltraxon::String text;
    // A missing name is no failure: the range keeps the one it has.
    if (list.getString("Name", text)) name.assign(text.text16());
    return true;
}

// ---------------------------------------------------------------------------
// Chain items

MPlayRangeListItem::MPlayRangeListItem(MPlayRangeEvent* event, int32 repeats) : event(event), repeats(repeats)
{
    if (event) event->addRef();
}

MPlayRangeListItem::MPlayRangeListItem(const MPlayRangeListItem& other)
    : CmObject(other), event(other.event), repeats(other.repeats), itemFlags(other.itemFlags)
{
    if (event) event->addRef();
}

MPlayRangeListItem::~MPlayRangeListItem()
{
    if (event) event->releaseRef();
}

void MPlayRangeListItem::setEvent(MPlayRangeEvent* range)
{
    if (range == event) return;
    // The new range is retained before the old one is released, in case it was kept alive only
    // through the old one.
    if (range) range->addRef();
    if (event) event->releaseRef();
    event = range;
}

bool MPlayRangeListItem::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("MPlayRangeListItem")) return false;
    const auto* item = static_cast<const MPlayRangeListItem*>(other);
    // Ranges are compared by identity: two ranges with equal contents still make the items differ.
    return item->event == event && item->repeats == repeats && item->itemFlags == itemFlags;
}

bool MPlayRangeListItem::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !archive.writeObject(event, true)) return false;
    if (!stream->writeInt32(repeats) || !stream->writeInt32(itemFlags)) return false;
    return archive.getError() == 0;
}

bool MPlayRangeListItem::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    CmObject* object = archive.readObject("MPlayRangeEvent", true);
    // Releases the old range first. The new one is then assigned directly, because setEvent()
    // would add a second reference that nobody gives back.
    setEvent(nullptr);
    event = static_cast<MPlayRangeEvent*>(object); // the reader's reference becomes ours
    int32 stored = 0;
    if (!object || !stream->readInt32(stored)) return false;
    repeats = storedRepeats(stored);
    // Items of version 0 end after the repeats, so reading flags there would consume the data that
    // follows; the current flags stay.
    if (archive.getClassVersion("MPlayRangeListItem") > 0 && !stream->readInt32(itemFlags)) return false;
    return archive.getError() == 0;
}

bool MPlayRangeListItem::storeAttributes(FAttributes& list)
{
    return list.setObject(kItemEventKey, event, 2) && list.setInt(kItemRepeatsKey, repeats) &&
           list.setInt(kItemFlagsKey, itemFlags);
}

bool MPlayRangeListItem::restoreAttributes(FAttributes& list)
{
    // The list keeps what it hands out.
    CmObject* object = list.getXmlObject(kItemEventKey, "MPlayRangeEvent");
    int32 storedCount = 0;
    int32 storedFlags = 0;
    // Everything is read into locals first, so a missing entry leaves the item unchanged.
    if (!object || !list.getInt(kItemRepeatsKey, storedCount) || !list.getInt(kItemFlagsKey, storedFlags))
        return false;
    // Here setEvent() is right, unlike in readBinary(): the item needs a reference of its own
    // beside the list's.
    setEvent(static_cast<MPlayRangeEvent*>(object));
    repeats = storedRepeats(storedCount);
    itemFlags = storedFlags;
    return true;
}

// ---------------------------------------------------------------------------
// Chains

MPlayOrderList::MPlayOrderList()
{
    ownership = 1;
}

MPlayOrderList::MPlayOrderList(const char16* name) : MPlayOrderList()
{
    setName(name);
}

MPlayOrderList::MPlayOrderList(const MPlayOrderList& other)
    : CmLinkedList(other), name(other.name), cursor(other.cursor)
{
}

void MPlayOrderList::changed(int32 code)
{
    deferChanged(code);
}

void MPlayOrderList::setName(const char16* text)
{
    // Null or empty text keeps the current name, which the reading methods rely on too.
    if (text && *text) name.assign(text);
}

int32 MPlayOrderList::getCursor() const
{
    // The stored cursor can lie past the end once items are removed, so it is limited again on
    // reading; an empty chain gives -1.
    return std::min(cursor, count() - 1);
}

void MPlayOrderList::setCursor(int32 index)
{
    cursor = std::min(index, count() - 1);
}

bool MPlayOrderList::containsEvent(const MPlayRangeEvent* event) const
{
    for (Node* node = head; node; node = node->next)
        if (static_cast<MPlayRangeListItem*>(node->element)->getEvent() == event) return true;
    return false;
}

int32 MPlayOrderList::getStepCount() const
{
    int64 total = 0;
    for (Node* node = head; node; node = node->next)
        total += static_cast<MPlayRangeListItem*>(node->element)->getRepeats();
    return clampedSteps(total);
}

// With repeats 2, 0 and 3, step 3 lies in item 2, whose first step is 2, at repeat index 1. An
// item with 0 repeats is passed over for steps from 0 up. A step past the end returns the last
// index, or -1 for an empty chain, and leaves both outputs untouched, so callers must preset them.
int32 MPlayOrderList::findItemAtStep(int32 step, int32* firstStep, int32* repeatIndex) const
{
    int64 total = 0;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, ++index)
    {
        const int32 repeats = static_cast<MPlayRangeListItem*>(node->element)->getRepeats();
        if (step < total + repeats)
        {
            if (firstStep) *firstStep = clampedSteps(total);
            if (repeatIndex) *repeatIndex = clampedSteps(step - total);
            return index;
        }
        total += repeats;
    }
    return count() - 1;
}

int32 MPlayOrderList::getFirstStepOfItem(int32 index, int32 repeat) const
{
    int64 total = 0;
    int32 i = 0;
    for (Node* node = head; node; node = node->next, ++i)
    {
        const int32 repeats = static_cast<MPlayRangeListItem*>(node->element)->getRepeats();
        // The repeat is held within the item: with repeats 2, 0 and 3, item 2 at repeat 1 is step
        // 3, and at repeat 9 it is step 4.
        if (i == index) return clampedSteps(total + std::clamp(repeat, 0, std::max(repeats - 1, 0)));
        total += repeats;
    }
    // Reached when no item has this index; the repeat then counts on from the end without a limit.
    return clampedSteps(total + repeat);
}

int32 MPlayOrderList::offsetStep(int32 step, int32 delta, int32 repeat) const
{
    // The upper limit is count() and not the last index, so a move can end just behind the last
    // item.
    const int32 index = std::clamp(indexOfItemAtStep(step) + delta, 0, count());
    // A repeat of -1 means the item's last one: with repeats 2, 0 and 3, going from step 3 back
    // two items gives item 0, repeat 1, which is step 1.
    if (repeat == -1)
        if (MPlayRangeListItem* item = itemAt(index)) repeat = item->getRepeats() - 1;
    return getFirstStepOfItem(index, repeat);
}

void MPlayOrderList::getRangeSeconds(const MDataNode* node, const MPlayRangeEvent* event, double& start,
                                     double& end)
{
    start = event ? event->getStart() : 0.0;
    end = event ? start + event->getLength() : 0.0;
    // Without a node the values stay in the range's own units; without a range both are 0.
    if (!node) return;
    const TTimeDomain& domain = node->getDomain();
    if (domain.getType() == TTimeDomain::kSeconds && domain.getPeriod() == 1.0) return;
    const TTimeDomain seconds;
    // Both ends are converted rather than the length, since the seconds a length takes can depend
    // on where it lies.
    start = TTimeDomain::convert(domain, seconds, start);
    end = TTimeDomain::convert(domain, seconds, end);
}

double MPlayOrderList::getItemDuration(const MDataNode* node, int32 index) const
{
    MPlayRangeListItem* item = index >= 0 ? itemAt(index) : nullptr;
    // -1 marks a missing item, which an empty range or 0 repeats, giving 0, cannot be confused
    // with.
    if (!item) return -1.0;
    double start = 0.0, end = 0.0;
    getRangeSeconds(node, item->getEvent(), start, end);
    return (end - start) * item->getRepeats();
}

double MPlayOrderList::getElapsedTime(const MDataNode* node, int32 index) const
{
    // One walk along the links: asking each item by its index walks the
    // list again, and the chain list asks this for every row it draws.
    double total = 0.0;
    int32 i = 0;
    // The item at index is included with all its repeats. Index -1 gives 0, and one past the end
    // gives the whole chain.
    for (Node* entry = head; entry && i <= index; entry = entry->next, ++i)
    {
        const auto* item = static_cast<MPlayRangeListItem*>(entry->element);
        double start = 0.0, end = 0.0;
        getRangeSeconds(node, item->getEvent(), start, end);
        total += (end - start) * item->getRepeats();
    }
    return total;
}

double MPlayOrderList::getTimeAtStep(const MDataNode* node, int32 step) const
{
    double total = 0.0;
    int64 steps = 0;
    for (Node* entry = head; entry; entry = entry->next)
    {
        const auto* item = static_cast<MPlayRangeListItem*>(entry->element);
        const int32 repeats = item->getRepeats();
        double start = 0.0, end = 0.0;
        getRangeSeconds(node, item->getEvent(), start, end);
        // With a 4 second range played twice and then a 3 second range played three times, step 3
        // starts at 8 + (3 - 2) * 3 = 11 seconds. A step past the end gives the total duration.
        if (step < steps + repeats) return total + (step - steps) * (end - start);
        total += (end - start) * repeats;
        steps += repeats;
    }
    return total;
}

double MPlayOrderList::getTotalDuration(const MDataNode* node) const
{
    return getElapsedTime(node, count() - 1);
}

bool MPlayOrderList::writeBinary(FArchive& archive)
{
    return CmLinkedList::writeBinary(archive) && name.writeBinary(archive) && archive.getError() == 0;
}

bool MPlayOrderList::readBinary(FArchive& archive)
{
    if (!CmLinkedList::readBinary(archive)) return false;
    // Only items belong in a chain: anything else read from a file goes.
    for (Node* node = head; node;)
    {
        // Fetched before unlinking, which takes the current node out of the list.
        Node* next = node->next;
        if (!node->element->isA("MPlayRangeListItem")) unlink(node->element);
        node = next;
    }
    // Set as in the constructor, so that a chain read from a file does not depend on what the base
    // class left here.
    ownership = 1;
    FString stored;
    if (!stored.readBinary(archive)) return false;
    // Going through setName() keeps the present name when the stored one is empty.
    setName(stored.text16());
    return archive.getError() == 0;
}

bool MPlayOrderList::storeAttributes(FAttributes& list)
{
    if (!list.setWideString(kListNameKey, name.text16())) return false;
    for (Node* node = head; node; node = node->next)
        if (!list.addListObject(kListItemsKey, node->element, false)) return false;
    return true;
}

bool MPlayOrderList::restoreAttributes(FAttributes& list)
{
    Veltraxon::String text;
    if (list.getString(kListNameKey, text)) setName(text.text16());
    const int32 items = list.getListCount(kListItemsKey);
    // The walk below continues from the list's own position, so it has to start from the
    // beginning.
    list.rewindList(kListItemsKey);
    // Entries that yield no item are skipped. Items are appended to those already in the chain, so
    // a full replacement needs an empty chain.
    for (int32 i = 0; i < items; ++i)
        if (CmObject* item = list.nextListObject(kListItemsKey, "MPlayRangeListItem")) append(item);
    return true;
}
