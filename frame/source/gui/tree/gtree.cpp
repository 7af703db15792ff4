/*
 * Keeps a tree of entries, each with a text or data object and a linked list of sub-entries, and
 * offers editing, search, sorting, storage and walking over it. Tree methods check a change and
 * consult the optional informer, then the entry methods relink lists, set parent pointers and drop
 * cached row counts. Folders with data are filled from the informer when needed, and that content
 * is left out on saving unless marked to be kept. A list owns a reference to each entry while a
 * parent pointer owns none, so an entry has to leave one list before joining another.
 */
#include "gui/tree/gtree.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fstream.h"
#include "gui/tree/gtreeinformer.h"

#include <algorithm>
#include <memory>
#include <vector>

CM_IMPLEMENT_CLASS(GTreeEntry, CmIDLink, 3);
CM_IMPLEMENT_CLASS(GTree, CmObject, 2);
CM_IMPLEMENT_CLASS(GContainerTree, GTree, 0);

namespace
{

// Above this many siblings sorting switches from sorted insertion to the
// quick sort.
constexpr int32 kTreeInsertionSortLimit = 40;

// Nesting of entries a read or restore accepts: deeper data is damage, and
// each level costs stack.
constexpr int32 kTreeMaxReadDepth = 512;
// The count is per thread, so reads on different threads do not use up each other's limit. Binary
// reads of trees and entries and the attribute restore of entries share it, which also covers a
// tree nested in an entry's data.
thread_local int32 treeReadDepth = 0;

// Counts one level of nesting for as long as the object lives, so every early return of a read
// gives its level back. Copying is barred because a copy would count down without having counted
// up.
struct TreeReadLevel
{
    TreeReadLevel() { ++treeReadDepth; }
    ~TreeReadLevel() { --treeReadDepth; }
    TreeReadLevel(const TreeReadLevel&) = delete;
    TreeReadLevel& operator=(const TreeReadLevel&) = delete;
    // The constructor has already counted this level, so 512 nested reads pass and the 513th is
    // refused.
    bool tooDeep() const { return treeReadDepth > kTreeMaxReadDepth; }
};

// The elements of any container, in its order.
std::vector<CmObject*> treeElementsOf(const CmContainer& container)
{
    // The result is a snapshot of borrowed pointers, so a caller can change the tree or the
    // container while going through it. Null elements are left out, which can make it shorter than
    // the container's count.
    std::vector<CmObject*> elements;
    if (std::unique_ptr<CmIterator> walk{container.newIterator()})
    {
        // The end is told by done(), not by a null element, so a null in the middle does not cut
        // the walk short.
        while (!walk->done())
            if (CmObject* element = walk->next()) elements.push_back(element);
        return elements;
    }
    for (int32 i = 0; i < container.count(); ++i)
        if (CmObject* element = container.at(i)) elements.push_back(element);
    return elements;
}

// Gives null for a null object as well as for one of another class. Walks up the parent chain rely
// on this to stop at the tree, which is the parent of the root entry but no entry itself.
GTreeEntry* treeAsEntry(CmObject* object)
{
    return object && object->isA("GTreeEntry") ? static_cast<GTreeEntry*>(object) : nullptr;
}

// Holds a reference for a scope: an entry may be released by what it calls.
struct TreeEntryHold
{
    explicit TreeEntryHold(CmObject* object) : object(object)
    {
        // A null object is accepted and leaves both ends of the hold without effect.
        if (object) object->retain();
    }
    ~TreeEntryHold()
    {
        if (object) object->releaseRef();
    }
    TreeEntryHold(const TreeEntryHold&) = delete;
    TreeEntryHold& operator=(const TreeEntryHold&) = delete;
    CmObject* object;
};

// A quick sort that stays within its bounds whatever the comparison answers
// (informers may compare inconsistently).
void treeQuickSort(std::vector<GTreeEntry*>& items, int32 low, int32 high, GTree* tree)
{
    while (low < high)
    {
        // The pivot is kept as a pointer and not as an index, because the swaps below may move it.
        // Halving the distance instead of the sum keeps the index arithmetic from overflowing.
        GTreeEntry* pivot = items[static_cast<size_t>(low + (high - low) / 2)];
        int32 i = low, j = high;
        while (i <= j)
        {
            while (i <= high && GTree::compareEntries(tree, items[static_cast<size_t>(i)], pivot) < 0)
                ++i;
            while (j >= low && GTree::compareEntries(tree, items[static_cast<size_t>(j)], pivot) > 0)
                --j;
            // Items equal to the pivot are swapped too, which moves both indices on through runs
            // of equals. With 3, 1, 2 the pivot is 1: the scans stop at indices 0 and 1, the swap
            // gives 1, 3, 2, and i = 1, j = 0 leave only the part from index 1 to sort.
            if (i <= j)
            {
                std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        }
        // The smaller side recursively, the larger in the loop: depth stays logarithmic.
        if (j - low < high - i)
        {
            if (low < j) treeQuickSort(items, low, j, tree);
            low = i;
        }
        else
        {
            if (i < high) treeQuickSort(items, i, high, tree);
            high = j;
        }
    }
}

} // namespace

// ===========================================================================
// GTreeEntry

GTreeEntry::GTreeEntry(GTree* tree, const char16* text, CmObject* parentObject, CmObject* data)
    : dataObject(data), parent(parentObject ? parentObject : tree)
{
    if (text) name.assign(text);
    // The tree's settings become flags of the entry itself, and the destructor later goes by those
    // without asking the tree, which may be gone or another one by then.
    const uint32 treeFlags = tree ? tree->getFlags() : 0;
    if (treeFlags & GTree::kSortEntries) flags |= kSorted;
    if (treeFlags & GTree::kObserveData) flags |= kObservesData;
    if (treeFlags & GTree::kKeepFilledEntries) flags |= kKeepFilled;
    if (dataObject)
    {
        // With kRetainData the entry adds a reference, with kTakeData alone it takes over the
        // caller's. Both end in kOwnsData, so the destructor releases one reference either way.
        // With neither flag the entry merely points to the object, and the caller has to keep it
        // alive.
        if (treeFlags & GTree::kRetainData) dataObject->retain();
        if (treeFlags & (GTree::kRetainData | GTree::kTakeData)) flags |= kOwnsData;
        if (flags & kObservesData) observe(true);
    }
}

// The copy shares the list of sub-entries instead of duplicating it, and those sub-entries go on
// naming the original as their parent. It also takes over the original's parent pointer without
// entering that parent's list, which is why isLinked() looks into the list.
GTreeEntry::GTreeEntry(const GTreeEntry& other)
    : CmIDLink(), dataObject(other.dataObject), subEntries(other.subEntries), parent(other.parent),
      name(other.name), flags(other.flags)
{
    if (subEntries) subEntries->retain();
    // A copy that releases the object on destruction holds a reference of its own.
    if (dataObject && (flags & kOwnsData)) dataObject->retain();
    // Registration belongs to the single entry, so the copy has to register itself and not rely on
    // the original's.
    if (flags & kObservesData) observe(true);
}

GTreeEntry::~GTreeEntry()
{
    // The entry leaves the object's dependents first, while its own reference still keeps the
    // object alive. Otherwise the object could later notify a destroyed entry.
    if (flags & kObservesData) observe(false);
    if (subEntries) subEntries->releaseRef();
    if (dataObject && (flags & kOwnsData)) dataObject->releaseRef();
}

void GTreeEntry::observe(bool on)
{
    if (!dataObject) return;
    if (on)
        dataObject->addDependent(this);
    else
        dataObject->removeDependent(this);
}

// Null means the entry is a root, whose parent is the tree, or has no parent at all.
GTreeEntry* GTreeEntry::getParentEntry() const
{
    return treeAsEntry(parent);
}

// Tells whether the parent really holds this entry, by walking the sibling list or, for a top
// entry, by comparing with the tree's root. Code that is about to link an entry asks this first.
// The cost grows with the number of siblings.
bool GTreeEntry::isLinked() const
{
    // A copy names its original's parent without being in its list.
    if (GTreeEntry* above = getParentEntry())
    {
        for (GTreeEntry* sibling = above->firstSubEntry(); sibling; sibling = sibling->nextSibling())
            if (sibling == this) return true;
        return false;
    }
    return parent && parent->isA("GTree") && static_cast<GTree*>(parent)->getRootEntry() == this;
}

// The row count of an entry depends on what lies below it, so a change here makes the counts of
// the whole parent chain stale. Changes to sub-entries or to the open state have to end in this
// call.
void GTreeEntry::invalidateRowCounts()
{
    for (GTreeEntry* entry = this; entry; entry = entry->getParentEntry())
        entry->visibleRowCount = kUnknownRowCount;
}

// An entry with data has no text of its own to show; GTree::getEntryText() asks the informer for
// its title instead.
const char16* GTreeEntry::getNameText() const
{
    if (dataObject) return nullptr;
    return name.text16();
}

// Refused for entries with data, whose title comes from the informer. A null text empties the
// name.
bool GTreeEntry::setName(const char16* text)
{
    if (dataObject) return false;
    name.assign(text ? text : u"");
    return true;
}

// The tree is not stored in the entry but found by climbing the parents, so the cost grows with
// the depth. An entry that has been removed from its parent gets null.
GTree* GTreeEntry::getTree() const
{
    CmObject* above = parent;
    while (above)
    {
        if (above->isA("GTree")) return static_cast<GTree*>(above);
        GTreeEntry* entry = treeAsEntry(above);
        if (!entry) return nullptr;
        above = entry->parent;
    }
    return nullptr;
}

// The root has depth 0, its sub-entries 1, and so on. An entry without a parent also answers 0.
int32 GTreeEntry::getDepth() const
{
    int32 depth = 0;
    for (GTreeEntry* entry = getParentEntry(); entry; entry = entry->getParentEntry())
        ++depth;
    return depth;
}

GTreeEntry* GTreeEntry::firstSubEntry() const
{
    return subEntries ? static_cast<GTreeEntry*>(subEntries->at(0)) : nullptr;
}

GTreeEntry* GTreeEntry::lastSubEntry() const
{
    if (!subEntries) return nullptr;
    CmIDLinkedListIterator walk(subEntries);
    walk.last();
    return static_cast<GTreeEntry*>(walk.current());
}

GTreeEntry* GTreeEntry::subEntryAt(int32 index) const
{
    return subEntries ? static_cast<GTreeEntry*>(subEntries->at(index)) : nullptr;
}

namespace
{

// Counts the sub-entries (and with `deep` theirs) that the test accepts.
template <class Test>
int32 treeCountBelow(const GTreeEntry& entry, bool deep, Test test)
{
    int32 total = 0;
    for (GTreeEntry* sub = entry.firstSubEntry(); sub; sub = sub->nextSibling())
    {
        if (test(*sub)) ++total;
        // The entry the count starts from is not counted itself. For an entry with sub-entries A
        // and B, where A holds A1 and A2, the shallow count is 2 and the deep one 4.
        if (deep) total += treeCountBelow(*sub, deep, test);
    }
    return total;
}

// Goes depth first and tests an entry before what lies below it, so the first match in walking
// order wins. The starting entry is not tested, so callers that must also rule out the entry
// itself compare it separately.
template <class Test>
GTreeEntry* treeFindBelow(const GTreeEntry& entry, bool deep, Test test)
{
    for (GTreeEntry* sub = entry.firstSubEntry(); sub; sub = sub->nextSibling())
    {
        if (test(*sub)) return sub;
        if (deep)
            if (GTreeEntry* found = treeFindBelow(*sub, deep, test)) return found;
    }
    return nullptr;
}

} // namespace

// Counts what is linked at this moment; a folder not yet filled is not filled for the count and
// adds only itself.
int32 GTreeEntry::countSubEntries(bool deep) const
{
    return treeCountBelow(*this, deep, [](const GTreeEntry&) { return true; });
}

int32 GTreeEntry::countFolders(bool deep) const
{
    return treeCountBelow(*this, deep, [](const GTreeEntry& e) { return (e.getFlags() & kFolder) != 0; });
}

int32 GTreeEntry::countObjects(bool deep) const
{
    return treeCountBelow(*this, deep, [](const GTreeEntry& e) { return e.getDataObject() != nullptr; });
}

// Compares by isEqual(), so another object with equal content counts as contained. findSubEntry()
// in contrast wants the identical object and looks at direct sub-entries only.
bool GTreeEntry::containsObject(const CmObject* object, bool deep) const
{
    if (!object) return false;
    return treeFindBelow(*this, deep,
                         [object](const GTreeEntry& e)
                         { return e.getDataObject() && e.getDataObject()->isEqual(object); }) != nullptr;
}

bool GTreeEntry::containsEntry(const GTreeEntry* entry, bool deep) const
{
    if (!entry) return false;
    return treeFindBelow(*this, deep, [entry](const GTreeEntry& e) { return &e == entry; }) != nullptr;
}

GTreeEntry* GTreeEntry::findSubEntry(const CmObject* object) const
{
    if (!object) return nullptr;
    return treeFindBelow(*this, false, [object](const GTreeEntry& e) { return e.getDataObject() == object; });
}

// An entry equals an object that is no entry when its data object does, so an entry can be looked
// up by its data. Two different entries without data are never equal, even with the same name.
bool GTreeEntry::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other) return false;
    if (const GTreeEntry* entry = treeAsEntry(const_cast<CmObject*>(other)))
    {
        if ((dataObject == nullptr) != (entry->dataObject == nullptr)) return false;
        if (hasSubEntries() && countSubEntries(false) != entry->countSubEntries(false)) return false;
        if (!dataObject) return false;
        return dataObject->isEqual(entry->dataObject);
    }
    return dataObject && dataObject->isEqual(other);
}

// Receives the notices of the observed data object. Code 2 takes the entry out of its parent and
// has the informer refresh that parent, while other codes have it refresh what shows the object. A
// root entry is left alone on code 2, because it has no parent entry to be removed from.
void GTreeEntry::update(CmObject* sender, int32 code)
{
    if (!sender || sender != dataObject) return;
    GTree* tree = getTree();
    GTreeInformer* informer = tree ? tree->getInformer() : nullptr;
    // The entry's own flag led to the registration, but the tree's flag is asked again here, so a
    // tree that is not set to observe ignores notices from entries that are.
    if (!informer || !(tree->getFlags() & GTree::kObserveData)) return;
    if (code == 2)
    {
        GTreeEntry* above = getParentEntry();
        if (!above) return;
        // Removing this entry releases it while its own notice runs.
        const TreeEntryHold hold(this);
        above->removeSubEntry(this);
        informer->refreshEntry(above, true, false);
        return;
    }
    informer->refreshEntry(dataObject, true, true);
}

// Lists are made on demand, so a null subEntries is the normal state of an entry without
// sub-entries. Ownership 1 makes the list release its entries when it lets them go.
void GTreeEntry::makeList()
{
    if (subEntries) return;
    subEntries = new CmIDLinkedList;
    subEntries->ownership = 1;
}

// An index of 0 or more decides the position even in a sorted entry; a negative one leaves it to
// the sort order or appends. The returned pointer is borrowed, since the reference from new passes
// to the list.
GTreeEntry* GTreeEntry::createSubEntry(GTree* tree, const char16* text, CmObject* data, int32 index)
{
    makeList();
    auto* entry = new GTreeEntry(tree, text, this, data);
    if (tree) entry->id = tree->takeNextId();
    GTreeInformer* informer = tree ? tree->getInformer() : nullptr;
    // The informer's answer only ever takes the folder flag away. Without an informer or without
    // data the entry keeps the flag state it was created with.
    if (informer && data && !informer->isFolder(data, this)) entry->setFlags(kFolder, false);
    bool inserted = false;
    if (index >= 0)
        inserted = subEntries->insertAt(index, entry);
    else if (flags & kSorted)
    {
        // Being sorted is handed down here, so that the sub-entries of the new entry will be
        // sorted as well.
        entry->setFlags(kSorted, true);
        insertSorted(tree, entry);
        inserted = true;
    }
    else
        inserted = subEntries->append(entry);
    if (!inserted)
    {
        // The reference from new goes here, and with it a data object handed over under kTakeData,
        // so a caller must not count on that object after a null answer.
        entry->parent = nullptr;
        entry->releaseRef();
        return nullptr;
    }
    if (tree) tree->setModified(true);
    invalidateRowCounts();
    return entry;
}

// On success the list takes over the caller's reference; on false the caller still holds it.
// Whether the entry is still linked elsewhere is not tested here, so callers have to unlink it
// first or check as GTree::insertEntry() does. Marking the tree as modified is theirs too.
bool GTreeEntry::insertSubEntry(GTree* tree, GTreeEntry* entry, int32 index)
{
    if (!entry || entry == this) return false;
    makeList();
    bool inserted = false;
    if (index >= 0)
        inserted = subEntries->insertAt(index, entry);
    else if (flags & kSorted)
    {
        insertSorted(tree, entry);
        inserted = true;
    }
    else
        inserted = subEntries->append(entry);
    if (!inserted) return false;
    entry->parent = this;
    invalidateRowCounts();
    return true;
}

bool GTreeEntry::removeSubEntry(GTreeEntry* entry)
{
    if (!entry) return false;
    bool linked = false;
    if (subEntries && entry->parent == this)
    {
        // A removed entry belongs nowhere: nothing may take it for linked.
        // The list tells a copy that only names this parent (it is in no list).
        entry->parent = nullptr;
        // Unlinking may release the last reference to the entry, so its parent had to be cleared
        // beforehand. Only when the list did not hold it, and so did not release it, is the parent
        // put back.
        linked = subEntries->unlink(entry);
        if (!linked) entry->parent = this;
    }
    if (!linked)
    {
        // In an observing tree, update() may already have taken an entry out while its object was
        // being removed. Finding nothing to unlink therefore counts as success there and as
        // failure elsewhere.
        GTree* tree = getTree();
        if (!tree || !(tree->getFlags() & GTree::kObserveData)) return false;
    }
    // An emptied list is dropped, so that the entry is again in the state of one that never had
    // sub-entries.
    if (subEntries && subEntries->isEmpty())
    {
        subEntries->releaseRef();
        subEntries = nullptr;
    }
    invalidateRowCounts();
    return true;
}

void GTreeEntry::removeAllSubEntries()
{
    // Without clearing this flag fillEntry() would take the emptied entry for filled and not ask
    // the informer again.
    setFlags(kFilled, false);
    invalidateRowCounts();
    if (!subEntries) return;
    // The pointer is cleared before the list is released, so code that runs while the sub-entries
    // are destroyed finds an entry without a list and not one half taken apart.
    CmIDLinkedList* gone = subEntries;
    subEntries = nullptr;
    gone->releaseRef();
}

void GTreeEntry::insertSorted(GTree* tree, GTreeEntry* entry)
{
    makeList();
    // The parent is set before anything is compared, because compareEntries() takes the sort
    // direction from the parent of its first argument, which below is sometimes the new entry.
    entry->parent = this;
    GTreeInformer* informer = tree ? tree->getInformer() : nullptr;
    // Without an informer an entry with data and no name offers nothing to sort by, so it goes to
    // the end.
    if ((!informer && entry->dataObject && entry->name.isEmpty()) || subEntries->isEmpty())
    {
        subEntries->append(entry);
        return;
    }
    GTreeEntry* last = lastSubEntry();
    // The end is tried first, so input that is already in order costs one comparison per entry. An
    // entry equal to the last goes behind it, and one equal to the first goes before that.
    if (GTree::compareEntries(tree, last, entry) <= 0)
    {
        subEntries->append(entry);
        return;
    }
    GTreeEntry* first = firstSubEntry();
    if (GTree::compareEntries(tree, entry, first) <= 0)
    {
        subEntries->prepend(entry);
        return;
    }
    // Searches from the back for the last sibling that does not sort after the entry. With 1, 3, 5
    // and a new 4, the checks on 5 and 1 have failed, 5 is passed over, and 4 goes behind 3.
    for (GTreeEntry* sibling = last; sibling; sibling = sibling->previousSibling())
        if (GTree::compareEntries(tree, sibling, entry) <= 0)
        {
            subEntries->insertAfter(sibling, entry);
            return;
        }
    // Reached only when the comparison contradicts itself: the first sibling was just found to
    // sort before the entry, so a consistent answer would have ended the loop there at the latest.
    subEntries->insertAfter(first, entry);
}

void GTreeEntry::sortSubEntries(GTree* tree)
{
    // Only entries marked as sorted are touched; the others keep the order in which their
    // sub-entries were inserted.
    if (!(flags & kSorted) || !subEntries) return;
    const int32 total = subEntries->count();
    if (total < 2)
    {
        invalidateRowCounts();
        return;
    }
    std::vector<GTreeEntry*> items;
    items.reserve(static_cast<size_t>(total));
    // The entries are noted before the list is emptied, since the sibling pointers are the only
    // way to reach them.
    for (GTreeEntry* sub = firstSubEntry(); sub; sub = sub->nextSibling())
        items.push_back(sub);
    // Nothing is released while the list is emptied; linking sets each
    // link's pointers afresh.
    subEntries->ownership = 0;
    subEntries->removeAll();
    // With 40 siblings each one still goes through insertSorted(), with 41 the quick sort runs and
    // the result is appended in order.
    if (total > kTreeInsertionSortLimit)
    {
        treeQuickSort(items, 0, total - 1, tree);
        for (GTreeEntry* item : items)
            subEntries->append(item);
    }
    else
        for (GTreeEntry* item : items)
            insertSorted(tree, item);
    // From here on the list has to release its entries again; left at 0, their references would be
    // lost when the list goes.
    subEntries->ownership = 1;
    invalidateRowCounts();
}

void GTreeEntry::reverseSubEntries()
{
    if (!(flags & kSorted) || !subEntries) return;
    // The new direction is kept in the entry, so later sorted insertions and sorts follow the
    // reversed order and do not undo it.
    sortDirection = static_cast<int16>(-sortDirection);
    std::vector<GTreeEntry*> items;
    for (GTreeEntry* sub = firstSubEntry(); sub; sub = sub->nextSibling())
        items.push_back(sub);
    subEntries->ownership = 0;
    subEntries->removeAll();
    // Putting each entry in front of the earlier ones turns the order round without a comparison:
    // 1, 2, 3 grows as 1, then 2 1, then 3 2 1.
    for (GTreeEntry* item : items)
        subEntries->prepend(item);
    subEntries->ownership = 1;
    invalidateRowCounts();
}

// Puts a single entry back in its place, as is needed when what it sorts by has changed, without
// sorting its siblings again. Ownership is off meanwhile, so the reference survives the unlinking
// and serves the new link. It unlinks directly and not through removeSubEntry(), which would drop
// the list of an only sub-entry.
void GTreeEntry::resortSubEntry(GTree* tree, GTreeEntry* entry)
{
    if (!(flags & kSorted) || !subEntries || !entry || entry->parent != this) return;
    subEntries->ownership = 0;
    subEntries->unlink(entry);
    insertSorted(tree, entry);
    subEntries->ownership = 1;
    invalidateRowCounts();
}

// Used by the read and restore code. True means the list has taken over the caller's reference; on
// false the caller has to release it. Entries are appended in stored order, without sorting.
bool GTreeEntry::adoptSubEntry(GTreeEntry* entry)
{
    // An entry linked elsewhere (read twice through a back-reference, or
    // restored from a live list) would corrupt both lists.
    if (!entry || entry == this || entry->isLinked()) return false;
    makeList();
    if (!subEntries->append(entry)) return false;
    entry->parent = this;
    return true;
}

// ----- Binary form -----

bool GTreeEntry::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The record is data object, flags, number of sub-entries, the sub-entries, name and id.
    // readBinary() takes them in the same order, so a change here needs a matching one there and a
    // new class version.
    if (!archive.writeObject(dataObject, true)) return false;
    if (!stream->writeInt16u(flags)) return false;
    // Content the informer filled in is written as a count of 0 while the flags still say filled.
    // The reader sees that combination and returns the entry to the unfilled state.
    const bool dropsFilled = (flags & kFilled) && !(flags & kKeepFilled);
    const int32 total = dropsFilled || !subEntries ? 0 : subEntries->count();
    if (!stream->writeInt32(total)) return false;
    if (total > 0)
        for (GTreeEntry* sub = firstSubEntry(); sub; sub = sub->nextSibling())
            if (!archive.writeObject(sub, true)) return false;
    if (!name.writeBinary(archive)) return false;
    return stream->writeInt32(static_cast<int32>(id)) && archive.getError() == 0;
}

bool GTreeEntry::readEntryList(FArchive& archive, GTreeEntry& into, int32 version)
{
    FStream* stream = archive.getStream();
    // Records of version 1 hold the sub-entries as a whole list object, later ones as a number
    // followed by that many entries.
    if (version == 1)
    {
        CmObject* object = archive.readObject("CmIDLinkedList", true);
        // A null object without an archive error stands for an entry that had no list.
        if (!object) return archive.getError() == 0;
        auto* list = static_cast<CmIDLinkedList*>(object);
        // The list's links with its reference each. A damaged list (a link
        // read twice through a back-reference) is walked no further than its
        // count and not taken.
        std::vector<CmIDLink*> links;
        bool sound = true;
        CmIDLink* link = static_cast<CmIDLink*>(list->at(0));
        for (int32 i = 0; i < list->count() && sound; ++i, link = link ? link->getNext() : nullptr)
        {
            // A link seen before means the chain runs in a circle, which would otherwise put one
            // entry into the result twice.
            sound = link && std::find(links.begin(), links.end(), link) == links.end();
            if (sound) links.push_back(link);
        }
        // After as many steps as the list counts, the chain must have ended; a link left over
        // means that count and chain disagree.
        sound = sound && !link;
        list->ownership = 0; // the references pass to us below, or are given up with the list
        list->releaseRef();
        if (!sound) return false;
        bool good = true;
        // After the first failure the loop still runs to the end, because each remaining link
        // carries a reference that has to be released. Entries adopted before that stay with the
        // receiving entry.
        for (CmIDLink* each : links)
        {
            *static_cast<CmIDLink*>(each) = CmIDLink(); // out of the list that went
            GTreeEntry* entry = treeAsEntry(each);
            if (!good || !entry || !into.adoptSubEntry(entry))
            {
                each->releaseRef();
                good = false;
            }
        }
        return good;
    }
    int32 total = 0;
    if (!stream->readInt32(total) || total < 0) return false;
    for (int32 i = 0; i < total; ++i)
    {
        CmObject* object = archive.readObject("GTreeEntry", true);
        // A null object is an error only if the archive says so; otherwise that place is skipped
        // and the reading goes on.
        if (!object)
        {
            if (archive.getError() != 0) return false;
            continue;
        }
        if (!into.adoptSubEntry(static_cast<GTreeEntry*>(object)))
        {
            object->releaseRef();
            return false;
        }
    }
    return true;
}

// Replaces data, flags, sub-entries, name and id from the archive. A false answer can leave the
// entry with part of the record, so the caller should discard it and not go on using it.
bool GTreeEntry::readBinary(FArchive& archive)
{
    const TreeReadLevel level;
    FStream* stream = archive.getStream();
    const int32 version = archive.getClassVersion("GTreeEntry");
    if (!stream || version == 0 || level.tooDeep()) return false;
    // Nothing inside may refer back to this entry: it would hold itself.
    const FArchive::ClosedTo closed(archive, this);
    CmObject* data = archive.readObject("CmObject", true);
    if (!data && archive.getError() != 0) return false;
    // The reader's reference is the only one: the entry keeps it, also when
    // the rest of its record fails.
    if (dataObject && (flags & kOwnsData)) dataObject->releaseRef();
    dataObject = data;
    // Ownership is noted at once, so that the destructor releases the object even if the very next
    // read fails.
    if (dataObject) flags |= kOwnsData;
    uint16 readFlags = 0;
    if (!stream->readInt16u(readFlags)) return false;
    flags = readFlags;
    // The stored flags have just overwritten the ownership flag. They may come from an entry that
    // merely pointed to its object, but the object read here carries a reference that has to be
    // released.
    if (dataObject) flags |= kOwnsData;
    if (!readEntryList(archive, *this, version)) return false;
    if (!name.readBinary(archive)) return false;
    // Records below version 3 hold no id, so their entries get 0.
    if (version >= 3)
    {
        int32 stored = 0;
        if (!stream->readInt32(stored)) return false;
        id = static_cast<uint32>(stored);
    }
    else
        id = 0;
    if (archive.getError() != 0) return false;
    if (flags & kObservesData) observe(true);
    // Filled content is the informer's: it is built again when needed.
    if ((readFlags & kFilled) && !(readFlags & kKeepFilled)) removeAllSubEntries();
    // Kept content stays filled and open as stored and only loses the current mark. An entry whose
    // content was dropped is also closed, as it has nothing to show. An entry that was never
    // filled keeps its open state.
    if (readFlags & kKeepFilled)
        setFlags(kCurrent, false);
    else
    {
        if (readFlags & kFilled) setFlags(kOpen, false);
        setFlags(kFilled | kCurrent, false);
    }
    return true;
}

// ----- Attribute form -----

namespace
{

// An entry taken from a stored list with one reference: the object itself
// when it belongs to no tree (it came from a document), else a copy made
// through its stored state, so that no live tree loses an entry.
GTreeEntry* treeEntryFromList(CmObject* object)
{
    // Takes over the reference that comes with the object. The caller gets one reference back, or
    // null after the object has been released.
    GTreeEntry* entry = treeAsEntry(object);
    if (!entry)
    {
        if (object) object->releaseRef();
        return nullptr;
    }
    // Only an entry that a live parent or tree still holds needs the copy. Any sub-entry the state
    // hands back still linked is copied in the same way when the copy is restored.
    if (!entry->isLinked()) return entry;
    FAttributes state;
    entry->storeAttributes(state);
    entry->releaseRef();
    auto* copy = new GTreeEntry;
    if (!copy->restoreAttributes(state))
    {
        copy->releaseRef();
        return nullptr;
    }
    return copy;
}

} // namespace

bool GTreeEntry::storeAttributes(FAttributes& attributes)
{
    if (dataObject) attributes.setObject("DataObject", dataObject, 2);
    attributes.setInt("Flags", flags);
    // An empty name is not stored, and the restore leaves the name as it is when none is found.
    if (!name.isEmpty()) attributes.setStringObject("Name", name);
    const bool dropsFilled = (flags & kFilled) && !(flags & kKeepFilled);
    if (!dropsFilled)
        for (GTreeEntry* sub = firstSubEntry(); sub; sub = sub->nextSibling())
            attributes.addListObject("SubEntries", sub, false);
    attributes.setInt("ID", id);
    return true;
}

bool GTreeEntry::restoreAttributes(FAttributes& attributes)
{
    const TreeReadLevel level;
    if (level.tooDeep()) return false;
    // The entry leaves its present object before data or flags change, since afterwards neither
    // would tell where it is registered.
    if (flags & kObservesData) observe(false);
    // An entry that came back as its own data would hold a reference to itself and never be
    // destroyed.
    if (CmObject* data = attributes.getXmlObject("DataObject"); data && data != this)
    {
        // The list keeps its object only as long as itself: the entry holds it.
        data->retain();
        // The new reference was taken before the old one is given up, so restoring the same object
        // again cannot destroy it in between.
        if (dataObject && (flags & kOwnsData)) dataObject->releaseRef();
        dataObject = data;
    }
    uint16 stored = 0;
    if (attributes.getUInt16("Flags", stored)) flags = stored;
    if (dataObject) flags |= kOwnsData;
    if (const char16* text = attributes.getWideStringPtr("Name")) name.assign(text);
    if (flags & kObservesData) observe(true);
    // Each object comes with a reference that ends up in the list or is released. An entry that
    // cannot be adopted is left out and the loop goes on, unlike the binary read, which fails as a
    // whole.
    while (CmObject* object = attributes.nextListObject("SubEntries", "GTreeEntry"))
    {
        GTreeEntry* entry = treeEntryFromList(object);
        if (entry && !adoptSubEntry(entry)) entry->releaseRef();
    }
    setFlags(kCurrent, false);
    uint32 storedId = 0;
    if (attributes.getInt("ID", storedId)) id = storedId;
    return true;
}

// ===========================================================================
// GTree

GTree::GTree() : root(new GTreeEntry(this, nullptr, nullptr, nullptr)) {}

GTree::GTree(const char16* text, CmObject* rootObject, uint32 treeFlags) : flags(treeFlags)
{
    // The root is made once flags is set, because the entry's constructor reads the tree's flags
    // through this pointer.
    root = new GTreeEntry(this, text, nullptr, rootObject);
}

// The copy shares the root and the informer with the original, so a change to the entries shows in
// both. The root's parent goes on naming the original tree, and getTree() of the shared entries
// answers with that one.
GTree::GTree(const GTree& other)
    : CmObject(other), flags(other.flags), lastId(other.lastId), root(other.root), informer(other.informer)
{
    if (root) root->retain();
}

GTree::~GTree()
{
    // A change notice deferred for this tree, as takeOver() asks for, must not arrive after the
    // tree is gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    if (!root) return;
    // A clone sharing the root outlives this tree: the root must not name it.
    if (root->parent == this) root->parent = nullptr;
    root->releaseRef();
}

// Takes over the caller's reference to the new root, which may be null. It must not be the present
// root, since that is released before the new one is stored.
void GTree::takeRoot(GTreeEntry* newRoot)
{
    if (root)
    {
        if (root->parent == this) root->parent = nullptr;
        root->releaseRef();
    }
    root = newRoot;
    if (root) root->parent = this;
}

void GTree::resetRoot(CmObject* rootObject)
{
    // Ids are counted from the start again, as no entry of the old root stays in this tree.
    lastId = 0;
    takeRoot(new GTreeEntry(this, nullptr, nullptr, rootObject));
    setModified(true);
}

void GTree::clear()
{
    // The root itself stays, with its name and data; only what lies below it goes.
    if (root) root->removeAllSubEntries();
    setModified(true);
}

// Moves the root over without touching its reference count. The other tree is left without a root,
// and this tree keeps its own informer.
void GTree::takeOver(GTree& other)
{
    if (&other == this) return;
    GTreeEntry* taken = other.root;
    other.root = nullptr;
    takeRoot(taken);
    lastId = other.lastId;
    flags = other.flags;
    // Opening may fill the root, which draws new ids and reads the tree's flags, so both had to be
    // taken over before this.
    if (root) setOpen(root, true);
    deferChanged(1);
}

// Without a parent entry nothing is made; a new root comes from resetRoot() instead. With index -1
// the parent's sort flag decides between sorted insertion and appending.
GTreeEntry* GTree::addEntry(GTreeEntry* parentEntry, CmObject* data, const char16* text, int32 index)
{
    return parentEntry ? parentEntry->createSubEntry(this, text, data, index) : nullptr;
}

GTreeEntry* GTree::addEntry(GTreeEntry* parentEntry, const char16* text, int32 index)
{
    return addEntry(parentEntry, nullptr, text, index);
}

bool GTree::insertEntry(GTreeEntry* parentEntry, GTreeEntry* entry, int32 index)
{
    // An entry that is still linked somewhere would corrupt both lists.
    if (!parentEntry || !entry || entry->isLinked() || entry->containsEntry(parentEntry, true)) return false;
    if (informer && entry->dataObject && !informer->isFolder(entry->dataObject, parentEntry))
        entry->setFlags(GTreeEntry::kFolder, false);
    return parentEntry->insertSubEntry(this, entry, index);
}

bool GTree::removeEntry(GTreeEntry* entry)
{
    GTreeEntry* above = entry ? entry->getParentEntry() : nullptr;
    // A root has no parent entry and so cannot be removed.
    if (!above) return false;
    // With an informer and data on both sides the informer removes the objects first and may
    // refuse. The change is then one to its data, so the tree is not marked as modified for it.
    const bool asked = informer && above->dataObject && entry->dataObject;
    if (asked)
    {
        CmArray objects(0, 1);
        objects.add(entry->dataObject);
        if (!informer->removeObjects(objects, above->dataObject)) return false;
    }
    if (!above->removeSubEntry(entry)) return false;
    if (!asked) setModified(true);
    return true;
}

// The entries must share one parent. All of them are checked before anything is removed, so a
// stray element makes the call fail without a change, as does an empty container.
bool GTree::removeEntries(CmContainer& entries)
{
    const std::vector<CmObject*> elements = treeElementsOf(entries);
    GTreeEntry* above = nullptr;
    CmArray objects(0, 10);
    for (CmObject* element : elements)
    {
        GTreeEntry* entry = treeAsEntry(element);
        GTreeEntry* entryParent = entry ? entry->getParentEntry() : nullptr;
        if (!entryParent || (above && entryParent != above)) return false;
        above = entryParent;
        if (entry->dataObject) objects.add(entry->dataObject);
    }
    if (!above) return false;
    if (informer && above->dataObject)
    {
        if (!informer->removeObjects(objects, above->dataObject)) return false;
    }
    else
        setModified(true);
    for (CmObject* element : elements)
        above->removeSubEntry(static_cast<GTreeEntry*>(element));
    return true;
}

bool GTree::moveOwnEntry(GTreeEntry* entry, GTreeEntry* oldParent, GTreeEntry* newParent)
{
    if (entry->parent != oldParent) return false;
    // The held reference keeps the entry between the two lists; the new list
    // takes it over.
    entry->retain();
    if (!oldParent->removeSubEntry(entry))
    {
        entry->releaseRef();
        return false;
    }
    if (newParent->insertSubEntry(this, entry, -1)) return true;
    // When the new parent refuses the entry it returns to the old one, at its sorted place or at
    // the end and not necessarily where it was. If that fails too, the held reference is given up.
    if (!oldParent->insertSubEntry(this, entry, -1)) entry->releaseRef();
    return false;
}

bool GTree::moveEntry(GTreeEntry* entry, GTreeEntry* newParent)
{
    GTreeEntry* oldParent = entry ? entry->getParentEntry() : nullptr;
    // The walk below entry does not test entry itself, hence the separate comparison. Either case
    // would put the entry beneath itself.
    if (!oldParent || !newParent || newParent == entry || entry->containsEntry(newParent, true)) return false;
    if (informer && entry->dataObject && oldParent->dataObject && newParent->dataObject)
    {
        // The target is filled before the move, because fillEntry() refuses an entry that already
        // has sub-entries: a folder that got the moved entry first would never show its other
        // content.
        if ((newParent->flags & GTreeEntry::kFolder) && !(newParent->flags & GTreeEntry::kFilled))
            fillEntry(newParent);
        CmArray objects(0, 1);
        objects.add(entry->dataObject);
        if (!informer->moveObjects(objects, oldParent->dataObject, newParent->dataObject)) return false;
    }
    if (!moveOwnEntry(entry, oldParent, newParent)) return false;
    setModified(true);
    return true;
}

bool GTree::moveEntries(CmContainer& entries, GTreeEntry* newParent)
{
    if (!newParent) return false;
    const std::vector<CmObject*> elements = treeElementsOf(entries);
    GTreeEntry* oldParent = nullptr;
    // All entries are checked before the first is moved: one common parent, and none that is or
    // contains the target.
    for (CmObject* element : elements)
    {
        GTreeEntry* entry = treeAsEntry(element);
        GTreeEntry* entryParent = entry ? entry->getParentEntry() : nullptr;
        if (!entryParent || (oldParent && entryParent != oldParent)) return false;
        if (entry == newParent || entry->containsEntry(newParent, true)) return false;
        oldParent = entryParent;
    }
    if (!oldParent) return false;
    if (informer && oldParent->dataObject && newParent->dataObject)
    {
        if ((newParent->flags & GTreeEntry::kFolder) && !(newParent->flags & GTreeEntry::kFilled))
            fillEntry(newParent);
        CmArray objects(0, 10);
        for (CmObject* element : elements)
            if (CmObject* data = static_cast<GTreeEntry*>(element)->dataObject) objects.add(data);
        if (!informer->moveObjects(objects, oldParent->dataObject, newParent->dataObject)) return false;
        // In an observing tree the entries are not relinked here; changes to the data reach them
        // through update().
        if (flags & kObserveData)
        {
            setModified(true);
            return true;
        }
        if ((oldParent->flags & GTreeEntry::kFilled) && (newParent->flags & GTreeEntry::kFilled))
        {
            // When one parent lies below the other, only the outer one is refreshed, as that
            // covers the inner one. Moving from the root into its sub-entry A makes newBelowOld
            // true, so just the root is refreshed.
            const bool newBelowOld = oldParent->containsEntry(newParent, true);
            const bool oldBelowNew = newParent->containsEntry(oldParent, true);
            if (!newBelowOld) informer->refreshEntry(newParent, true, true);
            if (!oldBelowNew) informer->refreshEntry(oldParent, true, true);
            return true;
        }
    }
    for (CmObject* element : elements)
        moveOwnEntry(static_cast<GTreeEntry*>(element), oldParent, newParent);
    setModified(true);
    return true;
}

// Turns the informer's sub-objects into entries, for a folder with data and no sub-entries yet. An
// entry already filled answers true even when it is empty, so the informer is not asked again and
// callers have to test for sub-entries themselves.
bool GTree::fillEntry(GTreeEntry* entry)
{
    if (!informer || !entry || !(entry->flags & GTreeEntry::kFolder) || !entry->dataObject ||
        entry->hasSubEntries())
        return false;
    if (entry->flags & GTreeEntry::kFilled) return true;
    CmArray objects(0, 10);
    objects.ownership = 1;
    int32 options = 0;
    // The question about the entry comes first; the one about its data object alone is asked only
    // if that gives no answer.
    if (!informer->getSubObjectsOfEntry(entry, objects, options) &&
        !informer->getSubObjects(entry->dataObject, objects, options))
        return false;
    entry->setFlags(GTreeEntry::kFilled, true);
    // Option bit 0x1 turns the tree's own setting round: a sorting tree leaves this entry
    // unsorted, and an unsorted tree sorts it.
    const bool sorted = ((flags & kSortEntries) != 0) != ((options & 0x1) != 0);
    if (objects.count() > 0)
    {
        // Option bit 0x2 keeps the informer's order for this fill: the sort flag is off while the
        // objects are appended and gets its value afterwards, so only later insertions are sorted.
        entry->setFlags(GTreeEntry::kSorted, sorted && !(options & 0x2));
        // The entry may go while its informer's objects become entries.
        const TreeEntryHold hold(entry);
        for (int32 i = 0; i < objects.count(); ++i)
            entry->createSubEntry(this, nullptr, objects.at(i), -1);
        if (options & 0x2) entry->setFlags(GTreeEntry::kSorted, sorted);
    }
    else
        entry->setFlags(GTreeEntry::kSorted, sorted);
    return true;
}

bool GTree::addObjects(GTreeEntry* entry, CmContainer& objects)
{
    if (!informer || !entry || !entry->dataObject || objects.isEmpty()) return false;
    // The informer has to take the objects before any entry is made for them, so a refusal leaves
    // the tree as it was.
    if (!informer->insertObjects(objects, entry)) return false;
    for (CmObject* object : treeElementsOf(objects))
        entry->createSubEntry(this, nullptr, object, -1);
    return true;
}

// Opening fills the entry if need be and fails when it still has no sub-entries, leaving it
// closed. Closing an entry does not fail.
bool GTree::setOpen(GTreeEntry* entry, bool open)
{
    if (!entry) return false;
    if (open && !entry->hasSubEntries())
    {
        fillEntry(entry);
        if (!entry->hasSubEntries()) return false;
    }
    // The row counts are dropped only when the state really changes; otherwise the counts up the
    // parent chain still hold.
    if (entry->hasFlags(GTreeEntry::kOpen) != open) entry->invalidateRowCounts();
    entry->setFlags(GTreeEntry::kOpen, open);
    return true;
}

// Marking fills the entry as well. Marks on other entries are left alone, so a caller who wants
// just one current entry has to clear the old mark.
bool GTree::setCurrent(GTreeEntry* entry, bool mark)
{
    if (!entry) return false;
    if (mark) fillEntry(entry);
    entry->setFlags(GTreeEntry::kCurrent, mark);
    return true;
}

bool GTree::refreshEntry(GTreeEntry* entry)
{
    if (!entry) return false;
    if (!(entry->flags & GTreeEntry::kFolder)) return true;
    // Emptying comes first, since it clears the filled flag; without that the calls below would
    // find nothing to fill.
    entry->removeAllSubEntries();
    if (!entry->hasFlags(GTreeEntry::kOpen))
    {
        fillEntry(entry);
        return true;
    }
    // An open entry is closed and opened again, so that it stays closed if the informer now has
    // nothing for it.
    setOpen(entry, false);
    setOpen(entry, true);
    // The fill may have kept the informer's own order while marking the entry as sorted, so the
    // order is set up here.
    if (entry->flags & GTreeEntry::kSorted) entry->sortSubEntries(this);
    return true;
}

// ----- Whole tree -----

void GTree::fillAll()
{
    // The walk meets the entries filling makes, so the whole reachable tree fills.
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    // The entry is filled before next() works out its successor, so the walk steps into the new
    // sub-entries. Taking the entry from next() would have chosen the successor too early.
    while (GTreeEntry* entry = walk.current())
    {
        fillEntry(entry);
        walk.next();
    }
}

void GTree::setAllOpen(bool open)
{
    // The entries are noted beforehand, so those that filling adds while others are opened are not
    // opened themselves. The root is never closed here.
    std::vector<GTreeEntry*> entries;
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        entries.push_back(entry);
    for (GTreeEntry* entry : entries)
        if (open || entry != root) setOpen(entry, open);
}

void GTree::discardFilled()
{
    // Each entry is emptied before the walk steps on, so it never goes into
    // what was dropped.
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.current())
    {
        if (entry->flags & GTreeEntry::kFilled)
        {
            entry->removeAllSubEntries();
            entry->setFlags(GTreeEntry::kOpen, false);
        }
        walk.next();
    }
    // Emptying an entry resets the counts of its parent chain only; this second walk resets those
    // of every entry that is left.
    GTreeIterator all(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = all.next())
        entry->visibleRowCount = GTreeEntry::kUnknownRowCount;
}

void GTree::invalidateRowCounts()
{
    GTreeIterator walk(this, GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        entry->invalidateRowCounts();
}

void GTree::sortAll()
{
    if (!root) return;
    // Sorting relinks siblings, which would lead a running walk astray, so the entries are
    // collected first. Each one then takes on the root's direction before it is sorted.
    std::vector<GTreeEntry*> entries;
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        entries.push_back(entry);
    for (GTreeEntry* entry : entries)
    {
        if (entry != root) entry->sortDirection = root->sortDirection;
        entry->sortSubEntries(this);
    }
}

// ----- Questions -----

int32 GTree::compareEntries(GTree* tree, GTreeEntry* a, GTreeEntry* b)
{
    // A missing entry sorts before an existing one, and two missing ones are equal.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    GTreeEntry* above = a->getParentEntry();
    const int16 direction = above ? above->sortDirection : 0;
    GTreeInformer* informer = tree ? tree->informer : nullptr;
    if (informer && a->dataObject && b->dataObject)
    {
        const int32 order = informer->compareEntries(a, b);
        return direction < 0 ? -order : order;
    }
    const bool folderA = a->isFolder(), folderB = b->isFolder();
    // Entries that are no folders come before folders, and among equals the immovable before the
    // movable. The direction is not applied to either rule, so reversing swaps only the names
    // within a group.
    if (folderA != folderB) return folderA ? 1 : -1;
    const bool movableA = (a->flags & GTreeEntry::kMovable) != 0,
               movableB = (b->flags & GTreeEntry::kMovable) != 0;
    if (movableA != movableB) return movableA ? 1 : -1;
    const int32 order = a->name.compareAt(0, b->name, -1, false);
    return direction < 0 ? -order : order;
}

bool GTree::hasSubEntries(GTreeEntry* entry, bool foldersOnly)
{
    if (!entry) return false;
    if (!entry->hasSubEntries() && informer && entry->dataObject)
    {
        // The informer can often tell without the entry being filled: a positive answer means yes
        // and 0 no. On -1 the entry is filled and its sub-entries are counted.
        const int32 answer = informer->hasSubObjects(entry->dataObject, foldersOnly);
        if (answer != -1) return answer > 0;
    }
    if (!entry->hasSubEntries() && !fillEntry(entry)) return false;
    return (foldersOnly ? entry->countFolders(false) : entry->countSubEntries(false)) != 0;
}

// Without an informer an entry with data has no text, and the answer is null; getPath() and
// findEntryByPath() have to allow for that.
const char16* GTree::getEntryText(GTreeEntry* entry)
{
    if (!entry) return nullptr;
    if (!entry->dataObject) return entry->name.text16();
    return informer ? informer->getTitle(entry->dataObject) : nullptr;
}

// Finds the first entry in walking order whose data is equal to the object; findEntryByObject()
// wants the identical one. Neither fills folders, so an object in an unfilled folder is not found.
GTreeEntry* GTree::findEntry(const CmObject* object) const
{
    if (!object) return nullptr;
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (entry->dataObject && entry->dataObject->isEqual(object)) return entry;
    return nullptr;
}

GTreeEntry* GTree::findEntryByObject(const CmObject* object) const
{
    if (!object) return nullptr;
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (entry->dataObject == object) return entry;
    return nullptr;
}

// Entries read from records without ids all have 0, so looking for 0 gives no more than the first
// entry with that id.
GTreeEntry* GTree::findEntryById(uint32 entryId) const
{
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (entry->id == entryId) return entry;
    return nullptr;
}

GTreeEntry* GTree::findParentEntry(const CmObject* object) const
{
    GTreeEntry* entry = findEntry(object);
    return entry ? entry->getParentEntry() : nullptr;
}

bool GTree::containsObject(const CmObject* object) const
{
    if (!object) return false;
    GTreeIterator walk(this, GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    // The walk passes over entries without data, so the object can be used here without a null
    // test.
    while (GTreeEntry* entry = walk.next())
        if (entry->dataObject->isEqual(object)) return true;
    return false;
}

bool GTree::removeObject(const CmObject* object)
{
    return removeEntry(findEntry(object));
}

bool GTree::removeObjectIdentical(const CmObject* object)
{
    return removeEntry(findEntryByObject(object));
}

bool GTree::collectEntries(GTreeFilter& filter, CmContainer& entries) const
{
    bool any = false;
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (filter.accept(entry) && entries.add(entry)) any = true;
    return any;
}

int32 GTree::countEntries(int32 walkFlags) const
{
    int32 total = 0;
    GTreeIterator walk(this, walkFlags);
    while (walk.next())
        ++total;
    return total;
}

// The index counts the entries that a walk with these flags meets, so it only fits indexes and
// counts obtained with the same flags. Each call walks from the start, which makes a loop over all
// indexes quadratic.
GTreeEntry* GTree::entryAt(int32 index, int32 walkFlags) const
{
    if (index < 0) return nullptr;
    GTreeIterator walk(this, walkFlags);
    for (int32 i = 0; GTreeEntry* entry = walk.next(); ++i)
        if (i == index) return entry;
    return nullptr;
}

CmObject* GTree::objectAt(int32 index, int32 walkFlags) const
{
    GTreeEntry* entry = entryAt(index, walkFlags);
    return entry ? entry->dataObject : nullptr;
}

int32 GTree::indexOfEntry(const GTreeEntry* wanted, int32 walkFlags) const
{
    GTreeIterator walk(this, walkFlags);
    for (int32 i = 0; GTreeEntry* entry = walk.next(); ++i)
        if (entry == wanted) return i;
    return -1;
}

int32 GTree::indexOfObject(const CmObject* object, int32 walkFlags) const
{
    if (!object) return -1;
    GTreeIterator walk(this, walkFlags);
    for (int32 i = 0; GTreeEntry* entry = walk.next(); ++i)
        if (entry->dataObject == object) return i;
    return -1;
}

bool GTree::getPath(GTreeEntry* entry, Veltraxon::String& text, char16 separator, GTreeEntry* upTo)
{
    if (!entry) return false;
    std::vector<GTreeEntry*> chain;
    // The entry upTo is left out of the path. For B below A below Root, the separator / gives
    // Root/A/B with null and A/B with Root as upTo. If upTo is not an ancestor, the path starts at
    // the root.
    for (GTreeEntry* step = entry; step && step != upTo; step = step->getParentEntry())
        chain.push_back(step);
    bool firstTitle = true;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
    {
        const char16* title = getEntryText(*step);
        // On a missing title the text may already hold the first part of the path, so it is of use
        // only after a true answer.
        if (!title) return false;
        if (firstTitle)
            text.assign(title);
        else
        {
            const char16 joint[2] = {separator, 0};
            text.append(joint);
            text.append(title);
        }
        firstTitle = false;
    }
    return true;
}

// Resolves one component per call and itself for the rest. Without a start the first component
// must be the root's title, so Root/A matches the root first and then A among its sub-entries.
GTreeEntry* GTree::findEntryByPath(const char16* path, char16 separator, GTreeEntry* start, bool noFill)
{
    // This also ends a path with a trailing separator: after Root/ the rest is empty and nothing
    // is found.
    if (!path || !*path) return nullptr;
    const char16* end = path;
    while (*end && *end != separator)
        ++end;
    const Veltraxon::String component(path, static_cast<int32>(end - path));
    auto titled = [&](GTreeEntry* entry)
    {
        const char16* title = getEntryText(entry);
        if (!title) return false;
        const Veltraxon::String candidate(title);
        return candidate.length() == component.length() && candidate.compareAt(0, component, -1, false) == 0;
    };
    GTreeEntry* found = nullptr;
    if (!start)
    {
        if (root && titled(root)) found = root;
    }
    else
    {
        if (!noFill) fillEntry(start);
        // The first sibling with the title is followed and no other, so with two siblings A, a
        // path into the second one fails.
        for (GTreeEntry* sub = start->firstSubEntry(); sub && !found; sub = sub->nextSibling())
            if (titled(sub)) found = sub;
    }
    if (!found) return nullptr;
    return *end ? findEntryByPath(end + 1, separator, found, noFill) : found;
}

bool GTree::canRemoveEntry(GTreeEntry* entry, bool isSubEntry)
{
    if (!entry || entry == root || !entry->getParentEntry()) return false;
    if (!(entry->flags & GTreeEntry::kMovable)) return false;
    // Without an informer the entry's own flag decides. With one, every linked entry below must be
    // movable and permitted too, and isSubEntry tells the informer that it is asked for the sake
    // of an ancestor.
    if (!informer) return true;
    if (entry->dataObject && !informer->canRemove(entry->dataObject, isSubEntry)) return false;
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        if (!canRemoveEntry(sub, true)) return false;
    return true;
}

bool GTree::canMoveEntry(GTreeEntry* entry, GTreeEntry* target)
{
    GTreeEntry* above = entry ? entry->getParentEntry() : nullptr;
    if (!above || !target || target == entry || target == above) return false;
    if (!(entry->flags & GTreeEntry::kMovable) || !(target->flags & GTreeEntry::kDropTarget)) return false;
    if (informer)
    {
        if (informer->getFlags() & 0x2) return false;
        // An entry without data stands in for its own object, so the informer can judge text
        // entries as well.
        CmObject* moved = entry->dataObject ? entry->dataObject : entry;
        CmObject* onto = target->dataObject ? target->dataObject : target;
        if (!informer->canInsert(moved, onto)) return false;
    }
    // The subtree walk comes last because it costs more than the tests above.
    return !entry->containsEntry(target, true);
}

bool GTree::canDropOn(GTreeEntry* target, CmObject* object)
{
    if (!target || !(target->flags & GTreeEntry::kDropTarget)) return false;
    if (!informer) return true;
    return informer->canInsert(object, target->dataObject ? target->dataObject : target);
}

bool GTree::collectSelection(CmContainer& objects)
{
    return informer && informer->collectSelection(objects, true, nullptr);
}

// ----- Persistence -----

void GTree::recomputeLastId()
{
    // The highest id is not stored with the tree but found again from the entries, so that ids
    // drawn later do not repeat one in use.
    lastId = 0;
    GTreeIterator walk(this, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (entry->id > lastId) lastId = entry->id;
}

bool GTree::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // A root filled by the informer is written as null; the reader then keeps the root it already
    // has.
    const bool dropsRoot =
        root && root->hasFlags(GTreeEntry::kFilled) && !root->hasFlags(GTreeEntry::kKeepFilled);
    if (!archive.writeObject(dropsRoot ? nullptr : root, true)) return false;
    if (!stream->writeInt32u(flags & ~kModified)) return false;
    setModified(false);
    return archive.getError() == 0;
}

bool GTree::readBinary(FArchive& archive)
{
    const TreeReadLevel level;
    FStream* stream = archive.getStream();
    if (!stream || level.tooDeep()) return false;
    GTreeEntry* newRoot = nullptr;
    {
        // Nothing read with the root may refer back to this tree. The block ends this before the
        // tree's own flags are read.
        const FArchive::ClosedTo closed(archive, this);
        CmObject* object = archive.readObject("GTreeEntry", true);
        if (archive.getError() != 0)
        {
            if (object) object->releaseRef();
            return false;
        }
        newRoot = static_cast<GTreeEntry*>(object);
    }
    // Class version 0 brings no flags, so the present ones are kept. Until all tests are passed
    // only local values change, which leaves the old root in place after a failure.
    uint32 readFlags = flags;
    if (archive.getClassVersion("GTree") > 0 && !stream->readInt32u(readFlags))
    {
        if (newRoot) newRoot->releaseRef();
        return false;
    }
    if (newRoot && newRoot->isLinked())
    {
        // A root that a back-reference found inside another tree.
        newRoot->releaseRef();
        return false;
    }
    if (newRoot) takeRoot(newRoot);
    flags = readFlags & ~kModified;
    recomputeLastId();
    return archive.getError() == 0;
}

bool GTree::storeAttributes(FAttributes& attributes)
{
    const bool dropsRoot = root && root->hasFlags(GTreeEntry::kFilled) && !(flags & kKeepFilledEntries);
    if (root && !dropsRoot) attributes.setObject("Root", root, 2);
    attributes.setInt("Flags", flags & ~kModified);
    setModified(false);
    return true;
}

bool GTree::restoreAttributes(FAttributes& attributes)
{
    CmObject* object = attributes.getXmlObject("Root", "GTreeEntry");
    // The present root is refused because takeRoot() would release it before storing it again.
    if (!object || object == root) return false;
    // The object belongs to the attributes, while treeEntryFromList() uses up a reference, so one
    // is added for it.
    object->retain();
    GTreeEntry* newRoot = treeEntryFromList(object);
    if (!newRoot) return false;
    takeRoot(newRoot);
    uint32 stored = 0;
    if (attributes.getInt("Flags", stored)) flags = stored;
    setModified(false);
    recomputeLastId();
    return true;
}

// ===========================================================================
// GTreeIterator

GTreeIterator::GTreeIterator(const GTree* tree, int32 walkFlags)
    : tree(tree), flags(walkFlags), start(tree ? tree->getRootEntry() : nullptr), belowStart(false)
{
    first();
}

// Walks only what lies below the entry; the entry itself is never returned, unlike the root in a
// walk over a whole tree.
GTreeIterator::GTreeIterator(const GTree* tree, GTreeEntry* entry, int32 walkFlags)
    : tree(tree), flags(walkFlags), start(entry), belowStart(true)
{
    first();
}

bool GTreeIterator::accepts(GTreeEntry* entry) const
{
    if ((flags & kInformerFilter) && tree && tree->getInformer() && !tree->getInformer()->isShown(entry))
        return false;
    if ((flags & kFoldersOnly) && !entry->hasFlags(GTreeEntry::kFolder)) return false;
    if ((flags & kObjectsOnly) && !entry->getDataObject()) return false;
    return true;
}

GTreeEntry* GTreeIterator::successor(GTreeEntry* entry)
{
    // With the informer filter a refused entry hides everything below it. Without that filter a
    // refused entry is merely passed over, and its sub-entries are still visited.
    const bool filterPasses = !(flags & kInformerFilter) || accepts(entry);
    if (entry->hasSubEntries() && filterPasses && (flags & kDeep) &&
        (!(flags & kOpenOnly) || entry->hasFlags(GTreeEntry::kOpen)))
    {
        // The stack holds the entries the walk went down through, and climbing back goes by it and
        // not by the parent pointers.
        stack.push(entry);
        return entry->firstSubEntry();
    }
    if (entry != start || belowStart)
        if (GTreeEntry* sibling = entry->nextSibling()) return sibling;
    // Climbs to the nearest ancestor with a next sibling. For a root with A and B, and A1 below A:
    // after A1 the stack gives A, whose sibling B follows; after B it gives the root, which is the
    // start, and the walk ends.
    while (CmObject* above = stack.pop())
    {
        auto* ancestor = static_cast<GTreeEntry*>(above);
        // The walk never leaves the start's subtree.
        if (ancestor == start) return nullptr;
        if (GTreeEntry* sibling = ancestor->nextSibling()) return sibling;
    }
    return nullptr;
}

GTreeEntry* GTreeIterator::lastVisibleBelow(GTreeEntry* entry)
{
    // Descends as the forward walk would, so that both ways meet the same entries.
    while (entry->hasSubEntries() && (!(flags & kOpenOnly) || entry->hasFlags(GTreeEntry::kOpen)) &&
           (flags & kDeep) && (!(flags & kInformerFilter) || accepts(entry)))
    {
        // Each entry passed on the way down is pushed, so that predecessor() can pop it later as
        // the one to visit after its sub-entries.
        stack.push(entry);
        entry = entry->lastSubEntry();
    }
    return entry;
}

GTreeEntry* GTreeIterator::predecessor(GTreeEntry* entry)
{
    if (entry == start && !belowStart) return nullptr;
    // Going backwards, the entry before this one is the last one reached below the previous
    // sibling, or the parent if there is no such sibling. For A with A1, followed by B, the walk
    // goes from B to A1, then A.
    if (GTreeEntry* sibling = entry->previousSibling())
    {
        if (!sibling->hasSubEntries() || !(flags & kDeep) || sibling == start) return sibling;
        return lastVisibleBelow(sibling);
    }
    CmObject* above = stack.pop();
    if (!above || (above == start && belowStart)) return nullptr;
    return static_cast<GTreeEntry*>(above);
}

void GTreeIterator::first()
{
    stack.removeAll();
    currentEntry = belowStart ? (start ? start->firstSubEntry() : nullptr) : start;
    // The start goes on the stack without being visited, so that climbing back to it ends the walk
    // in both directions.
    if (belowStart && currentEntry) stack.push(start);
    while (currentEntry && !accepts(currentEntry))
        currentEntry = successor(currentEntry);
}

void GTreeIterator::last()
{
    stack.removeAll();
    if (!start)
    {
        currentEntry = nullptr;
        return;
    }
    if (belowStart)
    {
        currentEntry = start->lastSubEntry();
        if (currentEntry) stack.push(start);
    }
    else
        currentEntry = start;
    // The last entry of the forward walk is the deepest one on the path of last sub-entries, so
    // the backward walk has to begin there.
    if (currentEntry) currentEntry = lastVisibleBelow(currentEntry);
    while (currentEntry && !accepts(currentEntry))
        currentEntry = predecessor(currentEntry);
}

// Returns the current entry and has already stepped on, so current() then gives the one after it.
// Sub-entries added to the returned entry afterwards are missed, and a caller must not release the
// entry the walk now stands on.
GTreeEntry* GTreeIterator::next()
{
    GTreeEntry* answer = currentEntry;
    if (!currentEntry) return nullptr;
    do
        currentEntry = successor(currentEntry);
    while (currentEntry && !accepts(currentEntry));
    return answer;
}

GTreeEntry* GTreeIterator::previous()
{
    GTreeEntry* answer = currentEntry;
    // A walk that has run off either end stays there; after a complete forward walk, last() has to
    // be called before going back.
    if (!currentEntry) return nullptr;
    do
        currentEntry = predecessor(currentEntry);
    while (currentEntry && !accepts(currentEntry));
    return answer;
}
