#pragma once
// The tree model behind every tree and folder viewer.
//
// A tree (GTree) owns one root entry; each entry (GTreeEntry) stands for a
// data object or is a plain named entry, and may hold sub-entries. The entries
// are the links of their parent's intrusive list, so inserting and removing
// allocate nothing. The tree knows nothing of what its objects mean: its
// informer (GTreeInformer) supplies titles, tells folders apart, builds the
// sub-entries of a folder when they are first needed (filling), orders
// siblings and carries out removals and moves on the data itself; without an
// informer the tree is a plain named hierarchy.
//
// The model keeps the open and current marks the viewers show, sorts
// siblings (sorted insertion up to 40, a quick sort above), walks depth first
// with filters (GTreeIterator), finds entries by object, id and title path,
// and stores itself in the binary archive and in attribute lists. A damaged
// archive never leaves the tree without its root: reading builds a new root
// and swaps it in only once it was read whole.

#include "base/containers/cmdlinkedlist.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"

class CmContainer;
class GTree;
class GTreeInformer;

class GTreeEntry : public CmIDLink
{
    CM_DECLARE_CLASS(GTreeEntry, CmIDLink)

    // Entry flags.
    static constexpr uint16 kOwnsData = 0x0001;
    static constexpr uint16 kSorted = 0x0002;
    static constexpr uint16 kCurrent = 0x0008;
    static constexpr uint16 kOpen = 0x0010;
    static constexpr uint16 kMovable = 0x0020;
    static constexpr uint16 kDropTarget = 0x0040;
    static constexpr uint16 kFilled = 0x0100;
    static constexpr uint16 kFolder = 0x0200;
    static constexpr uint16 kObservesData = 0x0400;
    static constexpr uint16 kKeepFilled = 0x0800;
    // Raised by the informer around its notices to the viewers.
    static constexpr uint16 kMoved = 0x1000;
    static constexpr uint16 kBeingRebuilt = 0x2000;
    static constexpr uint16 kDefaultFlags = kMovable | kDropTarget | kFolder;

    // The viewers' row count below an open entry, not known yet.
    static constexpr int32 kUnknownRowCount = -1;

    GTreeEntry() = default;
    // An entry of the tree (null: none) below the parent (null: the tree);
    // the tree's flags decide ownership, sorting, observing and keeping.
    GTreeEntry(GTree* tree, const char16* name, CmObject* parent, CmObject* dataObject);
    // Shares the data object and the sub-entry list; a copy that owns the
    // data object takes a reference of its own.
    GTreeEntry(const GTreeEntry& other);
    GTreeEntry& operator=(const GTreeEntry&) = delete;
    ~GTreeEntry() override;

    bool isEqual(const CmObject* other) const override;
    // Notices of the data object while the entry observes it.
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // ----- Fields -----
    uint32 getId() const { return id; }
    void setId(uint32 newId) { id = newId; }
    CmObject* getDataObject() const { return dataObject; }
    // The parent entry, or the tree for the root.
    CmObject* getParent() const { return parent; }
    // The parent when it is an entry; null for the root.
    GTreeEntry* getParentEntry() const;
    // In a tree: below a parent entry, or a tree's root. An entry made for a
    // tree but never inserted is not.
    bool isLinked() const;
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits, bool state)
    {
        flags = static_cast<uint16>(state ? (flags | bits) : (flags & ~bits));
    }
    bool hasFlags(uint16 bits) const { return (flags & bits) == bits; }
    int16 getSortDirection() const { return sortDirection; }
    void setSortDirection(int16 direction) { sortDirection = direction; }
    int32 getVisibleRowCount() const { return visibleRowCount; }
    void setVisibleRowCount(int32 count) { visibleRowCount = count; }
    // Marks the row counts of this entry and of every ancestor unknown.
    void invalidateRowCounts();

    // The name's text; null for an entry with a data object.
    const char16* getNameText() const;
    // Only for an entry without data object.
    bool setName(const char16* text);

    // ----- Questions -----
    // The tree above; null when the chain ends first.
    GTree* getTree() const;
    // Ancestor entries; 0 for the root.
    int32 getDepth() const;
    bool hasSubEntries() const { return subEntries && !subEntries->isEmpty(); }
    // Folder-like: sub-entries or the folder flag.
    bool isFolder() const { return hasSubEntries() || (flags & kFolder) != 0; }
    GTreeEntry* firstSubEntry() const;
    GTreeEntry* lastSubEntry() const;
    GTreeEntry* nextSibling() const { return static_cast<GTreeEntry*>(getNext()); }
    GTreeEntry* previousSibling() const { return static_cast<GTreeEntry*>(getPrevious()); }
    // The list itself (null when the entry never had sub-entries).
    CmIDLinkedList* getSubEntries() const { return subEntries; }
    // The direct sub-entry at the index; null outside.
    GTreeEntry* subEntryAt(int32 index) const;
    int32 countSubEntries(bool deep) const;
    int32 countFolders(bool deep) const;
    int32 countObjects(bool deep) const;
    // A sub-entry whose data object `isEqual` to the object.
    bool containsObject(const CmObject* object, bool deep) const;
    bool containsEntry(const GTreeEntry* entry, bool deep) const;
    // The direct sub-entry whose data object is that very object.
    GTreeEntry* findSubEntry(const CmObject* object) const;

    // ----- Structure -----
    // A new sub-entry at the index (-1: sorted place or end); null when the
    // index lies beyond the count.
    GTreeEntry* createSubEntry(GTree* tree, const char16* name, CmObject* data, int32 index);
    // Takes over the caller's reference on success.
    bool insertSubEntry(GTree* tree, GTreeEntry* entry, int32 index);
    // Unlinks and releases the sub-entry; false when it is none of this entry's.
    bool removeSubEntry(GTreeEntry* entry);
    void removeAllSubEntries();
    // Takes over the caller's reference.
    void insertSorted(GTree* tree, GTreeEntry* entry);
    void sortSubEntries(GTree* tree);
    void reverseSubEntries();
    // The sub-entry taken out and put back at its sorted place (its title changed).
    void resortSubEntry(GTree* tree, GTreeEntry* entry);

private:
    friend class GTree;
    void makeList();
    void observe(bool on);
    // Links a read or restored sub-entry (with the caller's reference); false
    // for one that belongs elsewhere already.
    bool adoptSubEntry(GTreeEntry* entry);
    static bool readEntryList(FArchive& archive, GTreeEntry& into, int32 version);

    uint32 id = 0;
    CmObject* dataObject = nullptr;
    CmIDLinkedList* subEntries = nullptr;
    CmObject* parent = nullptr;
    FString name;
    // 32 bits: a folder may show more than 65,535 rows.
    int32 visibleRowCount = kUnknownRowCount;
    uint16 flags = kDefaultFlags;
    int16 sortDirection = 0;
};

// Picks entries out of a tree (collectEntries).
class GTreeFilter
{
public:
    virtual ~GTreeFilter() = default;
    virtual bool accept(GTreeEntry* entry) = 0;
};

class GTree : public CmObject
{
    CM_DECLARE_CLASS(GTree, CmObject)

    // Tree flags.
    static constexpr uint32 kTakeData = 0x01;
    static constexpr uint32 kRetainData = 0x02;
    static constexpr uint32 kSortEntries = 0x04;
    static constexpr uint32 kObserveData = 0x08;
    static constexpr uint32 kKeepFilledEntries = 0x10;
    static constexpr uint32 kModified = 0x100;

    GTree();
    GTree(const char16* name, CmObject* rootObject, uint32 flags = 0);
    // Shares the root, with a reference of its own.
    GTree(const GTree& other);
    GTree& operator=(const GTree&) = delete;
    ~GTree() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Slot: asks the informer's cheap answer before filling.
    virtual bool hasSubEntries(GTreeEntry* entry, bool foldersOnly);

    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits, bool state) { flags = state ? (flags | bits) : (flags & ~bits); }
    bool isModified() const { return (flags & kModified) != 0; }
    void setModified(bool state) { flags = state ? (flags | kModified) : (flags & ~kModified); }
    uint32 getLastId() const { return lastId; }
    // The next id (the last one plus one).
    uint32 takeNextId() { return ++lastId; }
    GTreeEntry* getRootEntry() const { return root; }

    // The informer slot (not held: the informer holds the tree).
    GTreeInformer* getInformer() const { return informer; }
    void setInformer(GTreeInformer* newInformer) { informer = newInformer; }

    // ----- Bookkeeping -----
    void resetRoot(CmObject* rootObject);
    void clear();
    // Takes the other tree's root, last id and flags; the other is left rootless.
    void takeOver(GTree& other);

    // ----- Structure -----
    GTreeEntry* addEntry(GTreeEntry* parent, CmObject* data, const char16* name, int32 index);
    GTreeEntry* addEntry(GTreeEntry* parent, const char16* name, int32 index);
    // Takes over the caller's reference on success.
    bool insertEntry(GTreeEntry* parent, GTreeEntry* entry, int32 index);
    bool removeEntry(GTreeEntry* entry);
    // Entries of one parent.
    bool removeEntries(CmContainer& entries);
    bool moveEntry(GTreeEntry* entry, GTreeEntry* newParent);
    bool moveEntries(CmContainer& entries, GTreeEntry* newParent);
    bool fillEntry(GTreeEntry* entry);
    bool addObjects(GTreeEntry* entry, CmContainer& objects);
    bool setOpen(GTreeEntry* entry, bool open);
    bool setCurrent(GTreeEntry* entry, bool mark);
    bool refreshEntry(GTreeEntry* entry);

    // ----- Whole tree -----
    void fillAll();
    void setAllOpen(bool open);
    void discardFilled();
    void invalidateRowCounts();
    void sortAll();

    // ----- Questions -----
    // Negative, 0 or positive.
    static int32 compareEntries(GTree* tree, GTreeEntry* a, GTreeEntry* b);
    const char16* getEntryText(GTreeEntry* entry);
    GTreeEntry* findEntry(const CmObject* object) const;
    GTreeEntry* findEntryByObject(const CmObject* object) const;
    GTreeEntry* findEntryById(uint32 entryId) const;
    GTreeEntry* findParentEntry(const CmObject* object) const;
    bool containsObject(const CmObject* object) const;
    bool removeObject(const CmObject* object);
    bool removeObjectIdentical(const CmObject* object);
    // Adds what the filter accepts, depth first; true when any was added.
    bool collectEntries(GTreeFilter& filter, CmContainer& entries) const;

    // Index access by walk flags (GTreeIterator).
    int32 countEntries(int32 walkFlags) const;
    GTreeEntry* entryAt(int32 index, int32 walkFlags) const;
    CmObject* objectAt(int32 index, int32 walkFlags) const;
    int32 indexOfEntry(const GTreeEntry* entry, int32 walkFlags) const;
    int32 indexOfObject(const CmObject* object, int32 walkFlags) const;

    // The titles from the top (below `upTo`, or the root) down to the entry,
    // joined by the separator; false when one is missing.
    bool getPath(GTreeEntry* entry, Veltraxon::String& text, char16 separator, GTreeEntry* upTo);
    GTreeEntry* findEntryByPath(const char16* path, char16 separator, GTreeEntry* start, bool noFill);

    bool canRemoveEntry(GTreeEntry* entry, bool isSubEntry);
    bool canMoveEntry(GTreeEntry* entry, GTreeEntry* target);
    bool canDropOn(GTreeEntry* target, CmObject* object);
    // The informer's collection of the objects selected in its viewers.
    bool collectSelection(CmContainer& objects);

private:
    // Moves one entry of the tree itself: reference, out, in at -1, back on failure.
    bool moveOwnEntry(GTreeEntry* entry, GTreeEntry* oldParent, GTreeEntry* newParent);
    void recomputeLastId();
    void takeRoot(GTreeEntry* newRoot);

    uint32 flags = 0;
    uint32 lastId = 0;
    GTreeEntry* root = nullptr;
    GTreeInformer* informer = nullptr;
};

// A tree created under its own class name; the same as GTree otherwise.
class GContainerTree : public GTree
{
    CM_DECLARE_CLASS(GContainerTree, GTree)

    GContainerTree() = default;
    GContainerTree(const char16* name, CmObject* rootObject, uint32 flags = 0)
        : GTree(name, rootObject, flags)
    {
    }
    GContainerTree(const GContainerTree& other) = default;
};

// A depth-first walk over a tree or below one entry; it remembers only the
// ancestors it went down through.
class GTreeIterator
{
public:
    // Walk flags (0x01 has no effect).
    static constexpr int32 kChildren = 0x01;
    static constexpr int32 kFoldersOnly = 0x02;
    static constexpr int32 kObjectsOnly = 0x04;
    static constexpr int32 kDeep = 0x08;
    static constexpr int32 kOpenOnly = 0x10;
    static constexpr int32 kInformerFilter = 0x20;

    // From the root.
    GTreeIterator(const GTree* tree, int32 flags);
    // Below the entry: its sub-entries and theirs, never the entry itself.
    GTreeIterator(const GTree* tree, GTreeEntry* entry, int32 flags);
    GTreeIterator(const GTreeIterator&) = delete;
    GTreeIterator& operator=(const GTreeIterator&) = delete;

    bool isDone() const { return currentEntry == nullptr; }
    GTreeEntry* current() const { return currentEntry; }
    // The current entry; then on to the next accepted one.
    GTreeEntry* next();
    // The current entry; then back to the previous accepted one.
    GTreeEntry* previous();
    void first();
    void last();

private:
    bool accepts(GTreeEntry* entry) const;
    GTreeEntry* successor(GTreeEntry* entry);
    GTreeEntry* predecessor(GTreeEntry* entry);
    GTreeEntry* lastVisibleBelow(GTreeEntry* entry);

    GTreeEntry* currentEntry = nullptr;
    const GTree* tree;
    int32 flags;
    CmStack stack;
    GTreeEntry* start;
    bool belowStart;
};
