/*
 * Holds media as keyed items, keeps them sorted where it can, counts which attributes and values
 * they carry, and lets a whole list answer as if it were one medium. A medium is wrapped in an
 * item that reads its path key and folder mark once; the list then inserts it in order or appends
 * it, and tallies its attributes. Items compare through their owner's first sort level, so the
 * owner must be right before any sorting or merging. Adding also depends on one process-wide
 * result limit, which has to be created first. Removal by path takes the tallies off before the
 * items go, and replacement adds the new ones.
 */
#include "media/lists/medialistimp.h"

#include "media/lists/medialist.h"

#include "media/browser/mediatypes.h"

#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"

#include <algorithm>
#include <cstring>

namespace
{

// Null before the start function has run and again after release. `atLimit` reads null as "full",
// so a list takes in no media during those times.
UIntValue* gMaxResults = nullptr;

const UTranslatedString gMaxResultsTitle("Maximum Number of Results in Viewer");
const UTranslatedString gMediaListPage("Karnbox");

// The limit, and where the preferences exist its entry on the page
// "Karnbox", kept in the default settings.
void startMediaLists()
{
    // Has to come first: the code below uses `gMaxResults` without testing it. Where there is no
    // preference manager the limit still stands, at its initial value.
    WzMedia::createMediaResultLimit();
    WzMedia::MediaList::registerResultListMaker();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    // The preference holds a reference of its own.
    gMaxResults->retain();
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, gMaxResultsTitle.getText(), gMaxResults);
    preference->setDefaultsLocation("Karnbox", "max Results");
    preference->load();
    const char16* page[] = {gMediaListPage.getText(), nullptr};
    manager->addPreference(preference, page, "Media");
}

FInitializer gMediaListStart(&startMediaLists, "MediaList");
FTerminator gMediaListEnd(&WzMedia::releaseMediaResultLimit, "MediaList");

// The text of either string kind as a multi-byte string. Null pointers and all other kinds give an
// empty string, so a number never turns into text here.
std::string listText(const Variant& value)
{
    if (value.getKind() == Variant::kString8) return value.string8 ? value.string8 : "";
    if (value.getKind() == Variant::kString16 && value.string16)
    {
        Veltraxon::String text(value.string16);
        text.toMultiByte();
        return text.text8() ? text.text8() : "";
    }
    return {};
}

// Decides what counts as "no value" when a list answers or is set as one medium. Numbers are never
// empty: a 0 is a value, while "" and a null object are not.
bool listValueIsEmpty(const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kEmpty:
        return true;
    case Variant::kObject:
        return value.object == nullptr;
    case Variant::kString8:
        return !value.string8 || !*value.string8;
    case Variant::kString16:
        return !value.string16 || !*value.string16;
    default:
        return false;
    }
}

} // namespace

namespace WzMedia
{

UIntValue* mediaResultLimit()
{
    return gMaxResults;
}

// A second call changes nothing, so a limit already loaded from the preferences is not put back to
// 100000.
void createMediaResultLimit()
{
    if (gMaxResults) return;
    gMaxResults = new UIntValue(10, 1000000);
    gMaxResults->setValue(100000);
}

// Gives up only the reference made at creation; the preference has its own. The global is cleared
// before the release, so it never points to an object that may be gone.
void releaseMediaResultLimit()
{
    if (!gMaxResults) return;
    UIntValue* limit = gMaxResults;
    gMaxResults = nullptr;
    limit->releaseRef();
}

// ----- MediaItem -----

MediaItem::MediaItem(IMedium* medium, MediaListImp* owner) : medium(medium), owner(owner)
{
    // An item without a medium is allowed: it has no attributes, and `compareFor` places it behind
    // the others.
    if (!medium) return;
    medium->addRef();
    attributes = medium->getInfo();
    if (!attributes) return;
    attributes->addRef();
    Variant type;
    // Read once and kept, so that comparing does not fetch the type each time. If the medium's
    // type changes later, a new item is needed to show it.
    folder = attributes->getAttribute("MediaType", type) == 0 && listText(type) == "Folder";
    // The key `indexOf` and `removeBelow` search by. It stays empty for media without a file path.
    setKey(pathKeyOf(attributes));
}

// The copy shares the medium and its attributes but takes references of its own, which its
// destructor gives back. The cached sort value is not carried over; the copy reads it again when
// first asked.
MediaItem::MediaItem(const MediaItem& other)
    : PIndexItem(other), medium(other.medium), attributes(other.attributes), owner(other.owner),
      folder(other.folder)
{
    if (medium) medium->addRef();
    if (attributes) attributes->addRef();
}

MediaItem::~MediaItem()
{
    if (attributes) attributes->release();
    if (medium) medium->release();
}

// The native form is preferred for an FNPath, and the full path is used for other paths or when
// the native form cannot be made. Every failure gives an empty key, which callers must treat as
// "no file" and not as a path.
std::string MediaItem::pathKeyOf(IAttributes* attributes)
{
    Variant value;
    if (!attributes || attributes->getAttribute("FilePath", value) != 0 || value.getKind() != Variant::kObject)
        return {};
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
    if (!path) return {};
    std::string text;
    if (auto* native = dynamic_cast<FNPath*>(path))
    {
        if (native->toNative(text)) return text;
        text.clear();
    }
    Veltraxon::String full;
    if (!path->getFullPath(full)) return {};
    full.toMultiByte();
    return full.text8() ? full.text8() : "";
}

// Remembers one attribute's value, because a sort asks each item for the same attribute many
// times. The pointer refers to that single cache, so asking this item for another attribute
// overwrites what it points to. A missing value is not remembered and gives null.
const CmVariant* MediaItem::valueFor(const char* attributeID) const
{
    if (cached && cachedAttributeID == attributeID) return &cachedValue;
    Variant value;
    if (!attributes || attributes->getAttribute(attributeID, value) != 0) return nullptr;
    // An owned copy: the set's own storage may change under the cache.
    cachedValue.assign(CmVariant(value));
    cachedAttributeID = attributeID;
    cached = true;
    return &cachedValue;
}

// The ascending order: folders before other media, then items without the value, then the rest by
// value. Items without a medium come last. Two items for the same medium are equal before any
// attribute is read.
int32 MediaItem::compareFor(const MediaItem& other, const char* attributeID) const
{
    if (medium == other.medium) return 0;
    if (!medium) return 1;
    if (!other.medium) return -1;
    if (folder != other.folder) return folder ? -1 : 1;
    const CmVariant* mine = valueFor(attributeID);
    const CmVariant* theirs = other.valueFor(attributeID);
    if (mine && theirs) return mine->compareValue(*theirs);
    if (mine) return 1;
    if (theirs) return -1;
    return 0;
}

// Answers "equal" for a foreign object, without an owner or without a sort attribute, so the order
// is then undecided here. Descending turns the whole result round, not just the values: folders
// then follow files, and items lacking the value go to the end.
int32 MediaItem::compare(const CmObject* other) const
{
    const auto* item = dynamic_cast<const MediaItem*>(other);
    if (!item || !owner) return 0;
    const MediaListImp::SortLevel& primary = owner->getSortLevel(0);
    if (primary.attributeID.empty()) return 0;
    const int32 result = compareFor(*item, primary.attributeID.c_str());
    return primary.descending ? -result : result;
}

// ----- OrderedArrayWithFlags -----

OrderedArrayWithFlags::OrderedArrayWithFlags(const OrderedArrayWithFlags& other) : CmObject(other)
{
    // Only the source needs locking, since no other thread can know the object being built. The
    // copy starts with a lock of its own.
    FGuard guard(other.lock);
    values = other.values;
    changed = other.changed;
    changes = other.changes;
}

// The caller must hold the lock. Gives the value's position, or the one where inserting it keeps
// the order: with 2, 5 and 9 stored, 5 gives 1 and found, while 6 gives 2 and not found.
size_t OrderedArrayWithFlags::findLocked(const CmVariant& value, bool& found) const
{
    auto place = std::lower_bound(values.begin(), values.end(), value,
                                  [](const ValuesStatEntry& entry, const CmVariant& key)
                                  { return entry.value.compareValue(key) < 0; });
    found = place != values.end() && place->value.compareValue(value) == 0;
    return static_cast<size_t>(place - values.begin());
}

void OrderedArrayWithFlags::addValue(const CmVariant& value, int32 count)
{
    FGuard guard(lock);
    bool found = false;
    const size_t place = findLocked(value, found);
    if (found)
        values[place].count += count;
    else
    {
        // The entry keeps a value of its own: the medium's text may go first.
        ValuesStatEntry entry{CmVariant(), count};
        entry.value.assign(value);
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(place), std::move(entry));
    }
    changed = true;
    ++changes;
}

// An entry whose count falls to 0 stays in place, so a later `addValue` finds it again and raises
// it. A value that is unknown or already at 0 leaves the change marks alone.
void OrderedArrayWithFlags::removeValue(const CmVariant& value)
{
    FGuard guard(lock);
    bool found = false;
    const size_t place = findLocked(value, found);
    if (!found || values[place].count == 0) return;
    --values[place].count;
    changed = true;
    ++changes;
}

// Unlike `removeValue` this drops the entries themselves. Emptying an empty table is not reported
// as a change.
void OrderedArrayWithFlags::removeAll()
{
    FGuard guard(lock);
    if (values.empty()) return;
    values.clear();
    changed = true;
    ++changes;
}

// 0 stands both for a value never seen and for one whose media have all been removed.
int32 OrderedArrayWithFlags::countOf(const CmVariant& value) const
{
    FGuard guard(lock);
    bool found = false;
    const size_t place = findLocked(value, found);
    return found ? values[place].count : 0;
}

// Counts distinct values, not media, and includes entries whose count has fallen to 0.
int32 OrderedArrayWithFlags::count() const
{
    FGuard guard(lock);
    return static_cast<int32>(values.size());
}

// A copy, so the caller can walk through it without the lock while other threads go on adding.
std::vector<OrderedArrayWithFlags::ValuesStatEntry> OrderedArrayWithFlags::entries() const
{
    FGuard guard(lock);
    return values;
}

bool OrderedArrayWithFlags::hasChanged() const
{
    FGuard guard(lock);
    return changed;
}

// `takeChanged` does not reset this number, so several readers can each compare it with the one
// they last saw. They should test for a difference, not for "greater", as an unsigned counter
// wraps round to 0.
uint32 OrderedArrayWithFlags::changeCount() const
{
    FGuard guard(lock);
    return changes;
}

// Reads and clears under one lock, so that a change arriving between the two steps cannot be lost.
// The mark is gone for everyone after the call, which makes it fit for a single reader.
bool OrderedArrayWithFlags::takeChanged()
{
    FGuard guard(lock);
    const bool was = changed;
    changed = false;
    return was;
}

// ----- MediaAttributeStatistic -----

MediaAttributeStatistic::MediaAttributeStatistic(const MediaAttributeStatistic& other)
    : attributeID(other.attributeID), count(other.count), keepsValues(other.keepsValues),
      values(other.values ? new OrderedArrayWithFlags(*other.values) : nullptr)
{
}

// The copy is complete, with a value table of its own, before the old table is given up. If
// copying throws, this object is unchanged.
MediaAttributeStatistic& MediaAttributeStatistic::operator=(const MediaAttributeStatistic& other)
{
    if (this == &other) return *this;
    MediaAttributeStatistic copy(other);
    *this = std::move(copy);
    return *this;
}

// Must stay noexcept: a growing std::vector moves its elements only then, and would otherwise
// deep-copy every value table.
MediaAttributeStatistic::MediaAttributeStatistic(MediaAttributeStatistic&& other) noexcept
    : attributeID(std::move(other.attributeID)), count(other.count), keepsValues(other.keepsValues),
      values(other.values)
{
    // The reference has changed hands; left set, both destructors would release the same table.
    other.values = nullptr;
}

MediaAttributeStatistic& MediaAttributeStatistic::operator=(MediaAttributeStatistic&& other) noexcept
{
    if (this == &other) return *this;
    // The table held until now has to go before its pointer is overwritten, or its reference would
    // be lost.
    if (values) values->releaseRef();
    attributeID = std::move(other.attributeID);
    count = other.count;
    keepsValues = other.keepsValues;
    values = other.values;
    other.values = nullptr;
    return *this;
}

MediaAttributeStatistic::~MediaAttributeStatistic()
{
    if (values) values->releaseRef();
}

// ----- MediaListImp -----

MediaListImp::MediaListImp(bool keepStatistics) : statisticsKept(keepStatistics) {}

MediaListImp::MediaListImp(const MediaListImp& other)
    : CmObject(other), IMediaList(), sortedCount(other.sortedCount), mediaType(other.mediaType),
      mediaTypeOpen(other.mediaTypeOpen), mixedMediaTypes(other.mixedMediaTypes),
      statisticsKept(other.statisticsKept), statistics(other.statistics), statisticIndex(other.statisticIndex)
{
    for (int32 i = 0; i < 3; ++i)
        sortLevels[i] = other.sortLevels[i];
    // New items are made instead of sharing the old ones, because an item names one owner and
    // sorts by that owner's levels. They are added in the source's order, which keeps the copied
    // `sortedCount` true.
    std::vector<PIndexItem*> copies;
    for (int32 i = 0; i < other.items.count(); ++i)
        copies.push_back(new MediaItem(other.itemAt(i)->getMedium(), this));
    items.addAll(copies);
}

MediaListImp::~MediaListImp() = default;

tresult MediaListImp::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaList::iid))
    {
        addRef();
        *obj = static_cast<IMediaList*>(this);
        // The reference added above belongs to the caller, who has to release it.
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// The medium is handed out without an added reference; it is null for a position outside the list.
IMedium* MediaListImp::getMedium(int32 index)
{
    MediaItem* item = itemAt(index);
    return item ? item->getMedium() : nullptr;
}

// A medium with a file is found by its path key, so another object for the same file gives the
// same position. -1 means not in the list.
int32 MediaListImp::indexOf(IMedium* medium)
{
    if (!medium) return -1;
    const std::string key = MediaItem::pathKeyOf(medium->getInfo());
    if (key.empty())
    {
        // Media without a file share the empty key: only the medium itself.
        for (int32 i = 0; i < items.count(); ++i)
            if (itemAt(i)->getMedium() == medium) return i;
        return -1;
    }
    PIndexItem* found = items.find(key);
    return found ? found->getIndex() : -1;
}

// By default a statistic only counts the media that have the attribute. A derived list answers
// true to have the single values counted as well.
bool MediaListImp::wantsValueStatistics(const char* /*attributeID*/)
{
    return false;
}

// The limit is a number of items, and reaching it is enough: with a limit of 10, a list of 10 is
// full.
bool MediaListImp::atLimit() const
{
    UIntValue* limit = mediaResultLimit();
    return !limit || items.count() >= limit->getValue();
}

// Gives the position taken, or -1 for no medium or a full list. The sorted insertion is used only
// while the whole list is in order, since a place found in a partly sorted list would mean
// nothing. An appended medium leaves `sortedCount` behind the item count until the next sort.
int32 MediaListImp::addMedium(IMedium* medium)
{
    if (!medium || atLimit()) return -1;
    auto* item = new MediaItem(medium, this);
    int32 position;
    if (!sortLevels[0].attributeID.empty() && isWhollySorted())
    {
        position = items.add(item, true);
        sortedCount = items.count();
    }
    else
        position = items.add(item, false);
    if (statisticsKept) addStatistics(item->getAttributes());
    return position;
}

// Resets everything gathered from the media, including the type, which `removeStatistics` never
// takes back. The sort levels stay, so the next media are again sorted as before.
void MediaListImp::removeAllMedia()
{
    items.removeAll();
    sortedCount = 0;
    statistics.clear();
    statisticIndex.clear();
    mediaType.clear();
    mediaTypeOpen = true;
    mixedMediaTypes = false;
}

// The limit is tested once, before the batch, which is then taken whole: with a limit of 10 and 9
// items, a batch of 5 leaves 14. Both ways below leave the media counted in the statistics once.
void MediaListImp::addMedia(MediaListImp* other)
{
    if (!other || other == this || atLimit()) return;
    const SortLevel& primary = sortLevels[0];
    const SortLevel& theirs = other->sortLevels[0];
    // The direction must agree too, or the merge would interleave two orders.
    if (!primary.attributeID.empty() && isWhollySorted() && other->isWhollySorted() &&
        theirs.attributeID == primary.attributeID && theirs.descending == primary.descending)
    {
        // The batch's items themselves are taken over here. Their owner has to change before the
        // merge, because comparing reads the sort levels from the owner.
        for (int32 i = 0; i < other->items.count(); ++i)
            other->itemAt(i)->setOwner(this);
        items.addAll(other->items);
        sortedCount = items.count();
    }
    else
    {
        // The orders do not fit together, so new items owned by this list go to the end in the
        // batch's order. `sortedCount` is left as it is and marks where the sorted part ends.
        std::vector<PIndexItem*> appended;
        appended.reserve(static_cast<std::size_t>(other->items.count()));
        for (int32 i = 0; i < other->items.count(); ++i)
            appended.push_back(new MediaItem(other->itemAt(i)->getMedium(), this));
        items.addAll(appended);
    }
    if (statisticsKept)
        for (int32 i = 0; i < other->items.count(); ++i)
            addStatistics(other->itemAt(i)->getAttributes());
}

// Puts a medium in the place of the item at the position. The old item's statistics are not taken
// off here: `removeBelow` has already done that for the item whose position it gives back, and
// taking them off twice would falsify the counts.
bool MediaListImp::replaceMedium(int32 position, IMedium* medium)
{
    if (!medium || !items.at(position)) return false;
    auto* item = new MediaItem(medium, this);
    if (!items.replaceAt(position, item))
    {
        // The list did not take the item, so the reference from its creation is still held here.
        item->releaseRef();
        return false;
    }
    if (!statisticsKept) return false;
    addStatistics(item->getAttributes());
    return true;
}

// Removes what lies inside the path but keeps an item for the path itself, so that it can be
// replaced or dropped by the caller. Gives that item's position, -2 when media were removed and
// none was the path itself, and -1 when nothing matched.
int32 MediaListImp::removeBelow(const std::string& path)
{
    // No path lies below every medium.
    if (path.empty()) return -1;
    std::vector<PIndexItem*> found;
    items.findAllByPrefix(path, found);
    // The path itself and what lies inside it, not a sibling that only
    // begins with its name.
    const bool separated = !path.empty() && path.back() == '/';
    std::vector<MediaItem*> collected;
    for (PIndexItem* each : found)
        if (each->getKey().size() == path.size() || separated || each->getKey()[path.size()] == '/')
            collected.push_back(static_cast<MediaItem*>(each));
    if (collected.empty()) return -1;

    MediaItem* kept = nullptr;
    for (MediaItem* item : collected)
    {
        // Done while the items still exist, as their attributes say what to subtract. The kept
        // item is included, because its replacement will be counted anew.
        removeStatistics(item->getAttributes());
        if (!kept && item->getKey() == path) kept = item;
    }
    // Asked before the first removal, after which the item count no longer matches `sortedCount`.
    const bool wasSorted = isWhollySorted();
    for (MediaItem* item : collected)
    {
        if (item == kept) continue;
        const int32 position = item->getIndex();
        items.remove(item);
        // Only a removal from the sorted front shortens it: with 10 items of which 6 are sorted,
        // removing positions 2 and 8 leaves 5 sorted.
        if (!wasSorted && position < sortedCount) --sortedCount;
    }
    if (wasSorted) sortedCount = items.count();
    // Read only now, because each removal before the kept item has moved it forward.
    return kept ? kept->getIndex() : -2;
}

// A new attribute pushes the earlier ones down, so levels A, B, C become D, A, B. The same
// attribute with another direction changes only the direction. False means there was nothing to do
// and the items were not sorted.
bool MediaListImp::setSortKey(const char* attributeID, bool descending)
{
    if (!attributeID || !*attributeID) return false;
    if (sortLevels[0].attributeID != attributeID)
    {
        sortLevels[2] = sortLevels[1];
        sortLevels[1] = sortLevels[0];
        sortLevels[0].attributeID = attributeID;
    }
    else if (sortLevels[0].descending == descending)
        return false;
    sortLevels[0].descending = descending;
    items.sort();
    sortedCount = items.count();
    return true;
}

// Only stores the levels; nothing is sorted. Items already in the list must be in this order if
// the list counts as sorted, because later insertions and merges rely on it.
void MediaListImp::setSortLevels(const SortLevel levels[3])
{
    for (int32 i = 0; i < 3; ++i)
        sortLevels[i] = levels[i];
}

// The first type names the list, and any different one turns it into "Mixed" for good until the
// list is emptied. Only the part before the first bar counts, so "A|B" and "A|C" are the same
// type.
void MediaListImp::noteMediaType(const Variant& value)
{
    const std::string text = listText(value);
    // Before the browser names every type, a type is its own name.
    const char* mapped = mapMediaType(text.c_str());
    std::string name = mapped ? mapped : text;
    name = name.substr(0, name.find('|'));
    if (mediaTypeOpen)
    {
        mediaType = name;
        mediaTypeOpen = false;
    }
    else if (name != mediaType)
    {
        mediaType = "Mixed";
        mixedMediaTypes = true;
    }
}

// Counts one medium's attributes, leaving out hidden and unset ones. Each call adds one, so a
// medium must be passed here once, and `removeStatistics` has to see the same attributes to undo
// it.
void MediaListImp::addStatistics(IAttributes* attributes)
{
    if (!attributes) return;
    const int32 total = attributes->countAttributes();
    for (int32 i = 0; i < total; ++i)
    {
        uint32 flags = 0;
        Variant value;
        const char* id = attributes->getAttributeAt(i, flags, &value);
        if (!id || (flags & (kHidden | kUnset)) != 0) continue;
        if (!mixedMediaTypes && std::strcmp(id, "MediaType") == 0) noteMediaType(value);

        auto found = statisticIndex.find(id);
        if (found == statisticIndex.end())
        {
            MediaAttributeStatistic made;
            made.attributeID = id;
            // Asked only when an attribute first turns up. If the answer changes later, the
            // existing entry keeps its choice until the statistics are cleared.
            made.keepsValues = wantsValueStatistics(id);
            if (made.keepsValues) made.values = new OrderedArrayWithFlags;
            // The size before the push is the position the new entry is about to get.
            found = statisticIndex.emplace(id, statistics.size()).first;
            statistics.push_back(std::move(made));
        }
        else
            ++statistics[found->second].count;
        // Taken after the push, which may move the vector's storage and would leave an earlier
        // reference dangling.
        MediaAttributeStatistic& statistic = statistics[found->second];
        if (statistic.count == 0) statistic.count = 1;
        if (statistic.values) statistic.values->addValue(CmVariant(value));
    }
}

void MediaListImp::removeStatistics(IAttributes* attributes)
{
    if (!attributes || !statisticsKept) return;
    const int32 total = attributes->countAttributes();
    for (int32 i = 0; i < total; ++i)
    {
        uint32 flags = 0;
        Variant value;
        const char* id = attributes->getAttributeAt(i, flags, &value);
        if (!id || (flags & (kHidden | kUnset)) != 0) continue;
        auto found = statisticIndex.find(id);
        if (found == statisticIndex.end()) continue;
        MediaAttributeStatistic& statistic = statistics[found->second];
        // The count stops at 1 and the entry stays, so the positions held in `statisticIndex`
        // remain valid. The count of a single value can still fall to 0.
        statistic.count = std::max(1, statistic.count - 1);
        if (statistic.values) statistic.values->removeValue(CmVariant(value));
    }
}

const MediaAttributeStatistic* MediaListImp::statisticAt(int32 index) const
{
    return index >= 0 && index < countStatistics() ? &statistics[static_cast<std::size_t>(index)] : nullptr;
}

// The pointer leads into the vector: it holds only until an attribute is added or the list is
// emptied.
const MediaAttributeStatistic* MediaListImp::findStatistic(const char* attributeID) const
{
    if (!attributeID) return nullptr;
    auto found = statisticIndex.find(attributeID);
    return found == statisticIndex.end() ? nullptr : &statistics[found->second];
}

// Null both for an attribute not seen and for one whose values are not counted. The caller gets no
// reference.
OrderedArrayWithFlags* MediaListImp::valueStatistics(const char* attributeID) const
{
    const MediaAttributeStatistic* statistic = findStatistic(attributeID);
    return statistic ? statistic->values : nullptr;
}

// An attribute is common when as many media have it as there are items, so 3 of 3 qualifies and 2
// of 3 does not. Names are appended; what the target already holds stays.
void MediaListImp::collectCommonAttributes(std::vector<std::string>& target) const
{
    // Against the item count: a list never sorted would otherwise have none.
    for (const MediaAttributeStatistic& statistic : statistics)
        if (statistic.count == items.count()) target.push_back(statistic.attributeID);
}

// Appends each distinct value in list order. Values already in the target count both as duplicates
// and towards the maximum: with 2 held and a maximum of 5, at most 3 are added. A maximum of 0 or
// less sets no bound.
void MediaListImp::collectValues(const char* attributeID, std::vector<CmVariant>& target, int32 maximum) const
{
    if (!attributeID) return;
    for (int32 i = 0; i < items.count(); ++i)
    {
        if (maximum > 0 && static_cast<int32>(target.size()) >= maximum) return;
        IAttributes* attributes = itemAt(i)->getAttributes();
        Variant value;
        if (!attributes || attributes->getAttribute(attributeID, value) != 0) continue;
        const CmVariant held(value);
        if (std::none_of(target.begin(), target.end(),
                         [&held](const CmVariant& each) { return each.isEqualValue(held); }))
            target.push_back(held);
    }
}

// ----- ListMedium -----

tresult ListMedium::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IAttributes::iid))
    {
        addRef();
        *obj = static_cast<IAttributes*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, IMedium::iid))
    {
        addRef();
        *obj = static_cast<IMedium*>(this);
        return Veltraxon::kResultOk;
    }
    return MediaListImp::queryInterface(iid, obj);
}

// One medium that refuses writing makes the whole list refuse. An empty list answers true.
bool ListMedium::canWrite()
{
    for (int32 i = 0; i < items.count(); ++i)
        if (IMedium* medium = itemAt(i)->getMedium(); medium && !medium->canWrite()) return false;
    return true;
}

// True only when every medium with attributes has this one, so an empty list answers true for any
// name.
bool ListMedium::hasAttribute(const char* id)
{
    for (int32 i = 0; i < items.count(); ++i)
        if (IAttributes* attributes = itemAt(i)->getAttributes(); attributes && !attributes->hasAttribute(id))
            return false;
    return true;
}

// The media type comes from what the statistics gathered, and the file size is the sum over the
// media that give one, 0 if none does. Any other attribute is answered by the first medium with a
// visible, non-empty value; whether the others agree is told by `getAttributeFlags`.
tresult ListMedium::getAttribute(const char* id, Variant& value)
{
    if (!id) return 1;
    if (std::strcmp(id, "MediaType") == 0)
    {
        value = Variant(mediaType.c_str());
        return 0;
    }
    if (std::strcmp(id, "FileSize") == 0)
    {
        int64 sum = 0;
        for (int32 i = 0; i < items.count(); ++i)
        {
            IAttributes* attributes = itemAt(i)->getAttributes();
            Variant size;
            if (!attributes || attributes->getAttribute(id, size) != 0) continue;
            if (size.getKind() == Variant::kInteger)
                sum += size.intValue;
            else if (size.getKind() == Variant::kFloat)
                sum += static_cast<int64>(size.floatValue);
        }
        value = Variant(sum);
        return 0;
    }
    for (int32 i = 0; i < items.count(); ++i)
    {
        IAttributes* attributes = itemAt(i)->getAttributes();
        if (!attributes) return 1;
        // Has to start at 0, because a list asked for its flags reads the hidden bit passed in as
        // a request.
        uint32 flags = 0;
        if (attributes->getAttributeFlags(id, flags) == 0 && (flags & kHidden) != 0) continue;
        Variant found;
        if (attributes->getAttribute(id, found) == 0 && !listValueIsEmpty(found))
        {
            value = found;
            return 0;
        }
    }
    return 1;
}

// Writes the value to each medium; an empty value removes the attribute instead. The answer is 0
// whatever the single media reply.
tresult ListMedium::setAttribute(const char* id, const Variant& value, uint32 flags)
{
    const bool removes = listValueIsEmpty(value);
    // A set takes over the caller's reference to an object: every medium
    // gets one of its own, and the caller's is given up once at the end.
    FUnknown* object = !removes && value.getKind() == Variant::kObject ? value.object : nullptr;
    for (int32 i = 0; i < items.count(); ++i)
        if (IAttributes* attributes = itemAt(i)->getAttributes())
        {
            if (removes)
                attributes->removeAttribute(id);
            else
            {
                if (object) object->addRef();
                attributes->setAttribute(id, value, flags);
            }
        }
    // Also right for an empty list: no medium took a reference, and the caller's is still used up
    // as promised.
    if (object) object->release();
    changed(1);
    return 0;
}

// Refused when no value was found, or when the flags merged from the media forbid it. The test
// comes before the loop, so one protected medium found there stops the removal for all and nothing
// is half done.
tresult ListMedium::removeAttribute(const char* id)
{
    uint32 flags = 0;
    if (getAttributeFlags(id, flags) == 1 || (flags & (kWriteProtected | 0x04)) != 0) return 1;
    for (int32 i = 0; i < items.count(); ++i)
        if (IAttributes* attributes = itemAt(i)->getAttributes()) attributes->removeAttribute(id);
    return 0;
}

// Positions follow the order in which the statistics first met the attributes.
const char* ListMedium::getAttributeID(int32 index)
{
    const MediaAttributeStatistic* statistic = statisticAt(index);
    return statistic ? statistic->attributeID.c_str() : nullptr;
}

const char* ListMedium::getAttributeAt(int32 index, uint32& flags, Variant* value)
{
    const char* id = getAttributeID(index);
    if (!id) return nullptr;
    // Cleared because `getAttributeFlags` also reads this argument; a hidden bit left by the
    // caller would suppress the media's own flags.
    flags = 0;
    getAttributeFlags(id, flags);
    if (value) getAttribute(id, *value);
    return id;
}

// Joins the flags of all media into one set and adds 0x10 where their values differ, for example
// 120 in one and 125 in another. Answers 0 when a value was found and 1 otherwise; the flags are
// written in both cases.
tresult ListMedium::getAttributeFlags(const char* id, uint32& flags)
{
    // Read before `flags` is overwritten at the end. With the hidden bit passed in, only the
    // comparison of values is reported, not what the media set themselves.
    const bool skipFlags = (flags & kHidden) != 0;
    uint32 result = 0;
    bool found = false;
    CmVariant first;
    for (int32 i = 0; i < items.count(); ++i)
    {
        IAttributes* attributes = itemAt(i)->getAttributes();
        if (!attributes) break;
        if (!attributes->hasAttribute(id))
        {
            if (found) result |= 0x10;
            continue;
        }
        if (!skipFlags)
        {
            uint32 own = 0;
            attributes->getAttributeFlags(id, own);
            result |= own;
        }
        // Values are no longer read once 0x10 is set; the loop goes on to gather the flags of the
        // remaining media.
        if ((result & 0x10) != 0) continue;
        Variant value;
        if (attributes->getAttribute(id, value) != 0 || listValueIsEmpty(value)) continue;
        const CmVariant held(value);
        if (!found)
        {
            first = held;
            found = true;
        }
        else if (!first.isEqualValue(held))
            result |= 0x10;
    }
    flags = result;
    return found ? 0 : 1;
}

} // namespace WzMedia
