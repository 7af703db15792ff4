/*
 * Keeps counted items in three structures at once: the list itself, a name index sorted by folded
 * key, and hash buckets. An insertion has to reach all three, and leave takes an item out of the
 * last two before the list drops it. Hash and comparison fold ASCII case alike, which is what
 * brings keys differing only in case into one bucket. Each item carries its list position, so
 * whatever shifts the list must renumber it.
 */
#include "media/lists/pindexcont.h"

#include <algorithm>
#include <array>

namespace
{

// The unsigned byte puts values above 127 after ASCII whether or not char is signed. They pass
// unfolded, so UTF-8 sequences stay intact.
unsigned char indexFolded(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Each about twice the one before.
constexpr std::array<uint32, 20> kIndexBucketCounts = {10,     23,     53,     97,     193,    389,    769,
                                                       1543,   3079,   6151,   12289,  24593,  49157,  98317,
                                                       196613, 393241, 786433, 1572869, 3145739, 6291469};

bool indexKeyLess(const PIndexItem* a, const PIndexItem* b)
{
    return PIndexItem::compareKeys(a->getKey(), b->getKey()) < 0;
}

bool indexItemLess(const PIndexItem* a, const PIndexItem* b)
{
    return a->compare(b) < 0;
}

} // namespace

bool PIndexItem::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    const auto* item = dynamic_cast<const PIndexItem*>(other);
    return item && compareKeys(key, item->key) == 0;
}

uint32 PIndexItem::hashKey(std::string_view key, uint32 tableSize)
{
    if (tableSize == 0) return 0;
    // Reducing only before the sum could overflow gives the same remainder
    // as reducing at every character, at a fraction of the divisions.
    uint64 h = 0;
    for (char c : key)
    {
        // Below 2^56, h * 64 plus a byte cannot overflow 64 bits. With table size 10, "AB" folds
        // to 97 and 98: 97 * 64 + 98 = 6306, so bucket 6.
        if (h >= (uint64{1} << 56)) h %= tableSize;
        h = h * 64 + indexFolded(c);
    }
    return static_cast<uint32>(h % tableSize);
}

int32 PIndexItem::compareKeys(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        const unsigned char x = indexFolded(a[i]);
        const unsigned char y = indexFolded(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With no difference in the common part the shorter key comes first: "ab" before "ABC". Prefix
    // search relies on this order.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

PIndexCont::PIndexCont() : buckets(kIndexBucketCounts[0]) {}

PIndexCont::~PIndexCont()
{
    removeAll();
}

PIndexItem* PIndexCont::at(int32 position) const
{
    return position >= 0 && position < count() ? items[static_cast<std::size_t>(position)] : nullptr;
}

// Valid only until the table grows: the bucket follows from the current bucket count, so a
// reference must not be kept across growHash.
std::vector<PIndexItem*>& PIndexCont::bucketOf(std::string_view key)
{
    return buckets[PIndexItem::hashKey(key, static_cast<uint32>(buckets.size()))];
}

const std::vector<PIndexItem*>& PIndexCont::bucketOf(std::string_view key) const
{
    return buckets[PIndexItem::hashKey(key, static_cast<uint32>(buckets.size()))];
}

PIndexItem* PIndexCont::find(std::string_view key) const
{
    // Bucket order is the order of entry, not list order, because insertAt may put a later item in
    // front. Hence the whole bucket is scanned for the smallest position.
    PIndexItem* first = nullptr;
    // Several items may share a key: the one first in the list answers.
    for (PIndexItem* item : bucketOf(key))
        if (PIndexItem::compareKeys(item->getKey(), key) == 0 && (!first || item->getIndex() < first->getIndex()))
            first = item;
    return first;
}

int32 PIndexCont::indexOf(const PIndexItem* item) const
{
    if (!item) return -1;
    PIndexItem* found = find(item->getKey());
    // With duplicate keys this may be the position of another item, so remove goes by the item's
    // own index instead.
    return found ? found->getIndex() : -1;
}

void PIndexCont::growHash()
{
    // Growth starts once items outnumber buckets: the 11th item turns 10 buckets into 23. The
    // second test also keeps upper_bound below from returning the end, which is then dereferenced.
    if (items.size() <= buckets.size() || buckets.size() >= kIndexBucketCounts.back()) return;
    const auto next = std::upper_bound(kIndexBucketCounts.begin(), kIndexBucketCounts.end(),
                                       static_cast<uint32>(buckets.size()));
    std::vector<std::vector<PIndexItem*>> grown(*next);
    // Rehashes what the buckets hold rather than the list, since addAll may have listed items that
    // are not entered yet; walking the list would enter those twice.
    for (const auto& bucket : buckets)
        for (PIndexItem* item : bucket)
            grown[PIndexItem::hashKey(item->getKey(), *next)].push_back(item);
    buckets.swap(grown);
}

void PIndexCont::enter(PIndexItem* item)
{
    // The upper bound places the item after those of equal key, which keeps duplicates in order of
    // arrival.
    nameIndex.insert(std::upper_bound(nameIndex.begin(), nameIndex.end(), item, indexKeyLess), item);
    bucketOf(item->getKey()).push_back(item);
    growHash();
}

// The item must be entered, and its key must be the one it was entered under, since both lookups
// start from that key.
void PIndexCont::leave(PIndexItem* item)
{
    auto& bucket = bucketOf(item->getKey());
    bucket.erase(std::find(bucket.begin(), bucket.end(), item));
    // Its own entry among those of equal key.
    auto [from, to] = std::equal_range(nameIndex.begin(), nameIndex.end(), item, indexKeyLess);
    nameIndex.erase(std::find(from, to, item));
}

void PIndexCont::renumber(int32 from)
{
    for (int32 i = std::max(from, 0); i < count(); ++i)
        items[static_cast<std::size_t>(i)]->setIndex(i);
}

void PIndexCont::add(PIndexItem* item)
{
    if (!item) return;
    item->setIndex(count());
    items.push_back(item);
    enter(item);
}

void PIndexCont::insertAt(int32 position, PIndexItem* item)
{
    if (!item) return;
    // A position out of range goes to the nearer end: in a list of three, 99 becomes 3 and
    // appends, -5 becomes 0.
    position = std::clamp(position, 0, count());
    items.insert(items.begin() + position, item);
    renumber(position);
    enter(item);
}

int32 PIndexCont::add(PIndexItem* item, bool sorted)
{
    if (!item) return -1;
    if (!sorted)
    {
        add(item);
        return item->getIndex();
    }
    // The binary search needs a list already ordered by the items' comparison, as sort leaves it.
    const auto place = std::upper_bound(items.begin(), items.end(), item, indexItemLess);
    const auto position = static_cast<int32>(place - items.begin());
    insertAt(position, item);
    return position;
}

bool PIndexCont::replaceAt(int32 position, PIndexItem* item)
{
    PIndexItem* old = at(position);
    if (!old || !item) return false;
    leave(old);
    items[static_cast<std::size_t>(position)] = item;
    item->setIndex(position);
    enter(item);
    // Released last, when no structure refers to the old item any more.
    old->releaseRef();
    return true;
}

bool PIndexCont::removeAt(int32 position)
{
    PIndexItem* item = at(position);
    if (!item) return false;
    leave(item);
    items.erase(items.begin() + position);
    renumber(position);
    item->releaseRef();
    return true;
}

bool PIndexCont::remove(PIndexItem* item)
{
    // The very item, found at the position it carries.
    if (!item || at(item->getIndex()) != item) return false;
    return removeAt(item->getIndex());
}

void PIndexCont::removeAll()
{
    // The members are emptied before the first release, so code run by an item's destruction finds
    // an empty container.
    std::vector<PIndexItem*> gone;
    gone.swap(items);
    nameIndex.clear();
    buckets.assign(kIndexBucketCounts[0], {});
    for (PIndexItem* item : gone)
        item->releaseRef();
}

void PIndexCont::addAll(std::vector<PIndexItem*>& batch)
{
    // Names are collected and sorted apart, then merged once, which spares shifting the index for
    // each item. Until the final swap the name index lacks the batch.
    std::vector<PIndexItem*> names;
    names.reserve(batch.size());
    for (PIndexItem* item : batch)
    {
        if (!item) continue;
        item->setIndex(count());
        items.push_back(item);
        bucketOf(item->getKey()).push_back(item);
        growHash();
        names.push_back(item);
    }
    // Equal keys stay in the order they came, after those already there.
    std::stable_sort(names.begin(), names.end(), indexKeyLess);
    std::vector<PIndexItem*> merged;
    merged.reserve(nameIndex.size() + names.size());
    std::merge(nameIndex.begin(), nameIndex.end(), names.begin(), names.end(), std::back_inserter(merged),
               indexKeyLess);
    nameIndex.swap(merged);
}

void PIndexCont::addAll(const PIndexCont& other)
{
    if (&other == this || other.items.empty()) return;
    for (PIndexItem* item : other.items)
        item->retain();
    std::vector<PIndexItem*> merged;
    merged.reserve(items.size() + other.items.size());
    std::merge(items.begin(), items.end(), other.items.begin(), other.items.end(), std::back_inserter(merged),
               indexItemLess);
    items.swap(merged);
    renumber(0);

    std::vector<PIndexItem*> names;
    names.reserve(nameIndex.size() + other.nameIndex.size());
    std::merge(nameIndex.begin(), nameIndex.end(), other.nameIndex.begin(), other.nameIndex.end(),
               std::back_inserter(names), indexKeyLess);
    nameIndex.swap(names);
    // The list is already at full size here, so growHash can step up on successive items: for 100
    // items 10, 23, 53, 97, then 193.
    for (PIndexItem* item : other.items)
    {
        bucketOf(item->getKey()).push_back(item);
        growHash();
    }
}

void PIndexCont::findAllByPrefix(std::string_view text, std::vector<PIndexItem*>& result) const
{
    auto prefixLess = [text](const PIndexItem* item, std::string_view)
    { return PIndexItem::compareKeys(std::string_view(item->getKey()).substr(0, text.size()), text) < 0; };
    // Cutting the keys to the text's length keeps their sorted order, so matches form one run. For
    // "ab" among "Aa", "ABc", "abd", "b" the search lands on "ABc" and stops at "b". Results are
    // appended without taking references.
    for (auto it = std::lower_bound(nameIndex.begin(), nameIndex.end(), text, prefixLess); it != nameIndex.end();
         ++it)
    {
        if (PIndexItem::compareKeys(std::string_view((*it)->getKey()).substr(0, text.size()), text) != 0) break;
        result.push_back(*it);
    }
}

void PIndexCont::sort()
{
    // Only positions change; the name index and buckets do not depend on list order and stay as
    // they are.
    std::stable_sort(items.begin(), items.end(), indexItemLess);
    renumber(0);
}
