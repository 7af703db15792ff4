// The tree model: ownership of data objects, insertion, sorting, filling
// from the informer, removal and moving, walks, title paths, notices from data
// objects, and both stored forms with what a damaged one leaves behind.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/tree/gtreeselection.h"
#include "treeviewtesting.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A data object with a title, children to hand out and a count of who is alive.
struct TreeThing : CmObject
{
    explicit TreeThing(const char16* text, int32 children = 0) : title(text), children(children) { ++alive; }
    // The copy counts itself too; otherwise its destructor would take the count below the number
    // of living objects.
    TreeThing(const TreeThing& other) : CmObject(other), title(other.title), children(other.children)
    {
        ++alive;
    }
    ~TreeThing() override { --alive; }
    CmObject* clone() const override { return new TreeThing(*this); }
    std::u16string title;
    int32 children;
    bool folder = true;
    // Tests note this count at their start and compare it at the end: a higher value means a
    // reference was kept, a lower one that an object was destroyed too early.
    static inline int32 alive = 0;
};

TreeThing* thingOf(CmObject* object)
{
    // The cast is unchecked, so it holds only for trees whose data objects are all TreeThings.
    return static_cast<TreeThing*>(object);
}

// Answers titles and sub-objects of TreeThings and records what the tree asked.
class RecordingInformer : public GTreeInformer
{
public:
    // Knows no tree yet; such an informer is joined with setInformer, taken off again with
    // setInformer(nullptr) and released on its own.
    RecordingInformer() = default;
    // Holds the tree and becomes its informer.
    explicit RecordingInformer(GTree* tree) : GTreeInformer(tree, 0) {}
    const char16* getTitle(CmObject* object) override
    {
        return object ? thingOf(object)->title.c_str() : nullptr;
    }
    bool isFolder(CmObject* object, GTreeEntry*) override { return object && thingOf(object)->folder; }
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override
    {
        // Counted before the answer, so declined requests show up in fills as well.
        ++fills;
        options = fillOptions;
        if (declines) return false;
        for (int32 i = 0; i < thingOf(object)->children; ++i)
        {
            // Titles are built from the parent's: a thing "r" with 3 children hands out "r.a",
            // "r.b" and "r.c", all of them leaves.
            const std::u16string title = thingOf(object)->title + u"." + std::u16string(1, char16(u'a' + i));
            auto* child = new TreeThing(title.c_str(), 0);
            child->folder = false;
            list.add(child);
        }
        return true;
    }
    bool removeObjects(CmContainer& objects, CmObject*) override
    {
        // Counts the objects the tree asked about, even when the answer is no; moveObjects does
        // the same.
        removed += objects.count();
        return allowsRemoval;
    }
    int32 hasSubObjects(CmObject*, bool) override { return cheapAnswer; }
    bool moveObjects(CmContainer& objects, CmObject*, CmObject*) override
    {
        moved += objects.count();
        return allowsMove;
    }
    int32 fills = 0;
    // -1 means not known, which makes the tree fill the entry to find out; 1 answers yes without a
    // fill.
    int32 cheapAnswer = -1;
    int32 fillOptions = 0;
    bool declines = false;
    int32 removed = 0;
    int32 moved = 0;
    bool allowsRemoval = true;
    bool allowsMove = true;
};

// Lists direct children only, in list order; an entry without a name appears as "?".
std::vector<std::u16string> namesBelow(const GTreeEntry* entry)
{
    std::vector<std::u16string> names;
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        names.emplace_back(sub->getNameText() ? sub->getNameText() : u"?");
    return names;
}

// A named tree: Root with A (holding A1, A2) and B (empty); every entry gets
// an id from the tree.
// A data object an entry stores with the tree, counted while alive.
class TreeStoredThing : public CmObject
{
    CM_DECLARE_CLASS(TreeStoredThing, CmObject)
    TreeStoredThing() { ++alive; }
    TreeStoredThing(const TreeStoredThing& other) : CmObject(other) { ++alive; }
    ~TreeStoredThing() override { --alive; }
    // Writes one int32, and readBinary has to take exactly one back, or what follows in the stream
    // would be read from the wrong place. The value itself is not checked.
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(7); }
    bool readBinary(FArchive& archive) override
    {
        int32 value = 0;
        return archive.getStream()->readInt32(value);
    }
    static inline int32 alive = 0;
};

CM_IMPLEMENT_CLASS(TreeStoredThing, CmObject, 1);

// The caller owns the returned tree and releases it. Index -1 appends each entry in turn, and the
// four additions leave getLastId() at 4, a number several tests rely on.
GTree* namedTree(uint32 flags = 0)
{
    auto* tree = new GTree(u"Root", nullptr, flags);
    GTreeEntry* root = tree->getRootEntry();
    GTreeEntry* a = tree->addEntry(root, u"A", -1);
    tree->addEntry(a, u"A1", -1);
    tree->addEntry(a, u"A2", -1);
    tree->addEntry(root, u"B", -1);
    return tree;
}

// The path starts with the root's own name, as in Root\A\A1; a path that leads nowhere gives null.
// The entry found still belongs to the tree and is not released by the test.
GTreeEntry* child(GTree& tree, const char16* path)
{
    return tree.findEntryByPath(path, u'\\', nullptr, true);
}

} // namespace

TEST(GTreeModel, ARetainingSortedTreeOwnsEachObjectOnceAndSortsEveryEntry)
{
    const int32 before = TreeThing::alive;
    auto* rootThing = new TreeThing(u"root");
    // With kRetainData the tree takes a reference of its own, so the test gives its own back, but
    // only after the call. Giving it back earlier would destroy the object before the tree holds
    // it.
    auto* tree = new GTree(nullptr, rootThing, GTree::kRetainData | GTree::kSortEntries);
    rootThing->releaseRef(); // the tree holds it now
    EXPECT_EQ(tree->getRootEntry()->getFlags(), 0x0263);
    for (const char16* title : {u"x", u"y"})
    {
        auto* thing = new TreeThing(title);
        GTreeEntry* entry = tree->addEntry(tree->getRootEntry(), thing, nullptr, -1);
        thing->releaseRef();
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->hasFlags(GTreeEntry::kOwnsData | GTreeEntry::kSorted));
    }
    // A tree that takes its objects adds no reference.
    auto* taking = new GTree(nullptr, new TreeThing(u"taken"), GTree::kTakeData);
    EXPECT_TRUE(taking->getRootEntry()->hasFlags(GTreeEntry::kOwnsData));
    // Four things are alive: root, x, y and the taken one.
    EXPECT_EQ(TreeThing::alive, before + 4);
    tree->releaseRef();
    taking->releaseRef();
    // The count returns to its start only if both trees give back the references they held.
    EXPECT_EQ(TreeThing::alive, before);
}

TEST(GTreeModel, AnIndexBeyondTheCountFailsYetUsesUpAnId)
{
    GTree* tree = namedTree();
    GTreeEntry* root = tree->getRootEntry();
    EXPECT_EQ(tree->getLastId(), 4u);
    // Root has two sub-entries, so 0 to 2 are valid indexes and 3 is refused. The refused call
    // still spends id 5, so the next entry gets 6.
    EXPECT_EQ(tree->addEntry(root, u"C", 3), nullptr);
    EXPECT_EQ(tree->getLastId(), 5u);
    EXPECT_EQ(root->countSubEntries(false), 2);
    GTreeEntry* front = tree->addEntry(root, u"C", 0);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->getId(), 6u);
    EXPECT_EQ(namesBelow(root), (std::vector<std::u16string>{u"C", u"A", u"B"}));
    EXPECT_EQ(front->getParentEntry(), root);
    EXPECT_EQ(front->getTree(), tree);
    EXPECT_EQ(front->getDepth(), 1);
    tree->releaseRef();
}

TEST(GTreeModel, SiblingsSortByNameFolderAndDirection)
{
    // Without informer: names by character code, negated by a negative
    // direction; a leaf before a folder-like entry in both directions.
    struct Case
    {
        int16 direction;
        // Tells whether "A", the entry added second, is a folder; "b" is a leaf in all rows.
        bool secondIsFolder;
        std::vector<std::u16string> order;
    };
    // By code "A" (0x41) comes before "b" (0x62), so direction -1 turns the first order round. The
    // last two rows are equal because the leaf rule is not negated.
    const Case cases[] = {
        {0, false, {u"A", u"b"}},
        {-1, false, {u"b", u"A"}},
        {0, true, {u"b", u"A"}},  // "A" is a folder: after the leaf
        {-1, true, {u"b", u"A"}}, // and still after it reversed
    };
    for (const Case& c : cases)
    {
        auto* tree = new GTree(u"Root", nullptr, GTree::kSortEntries);
        GTreeEntry* root = tree->getRootEntry();
        root->setSortDirection(c.direction);
        GTreeEntry* b = tree->addEntry(root, u"b", -1);
        GTreeEntry* a = tree->addEntry(root, u"A", -1);
        b->setFlags(GTreeEntry::kFolder, false);
        a->setFlags(GTreeEntry::kFolder, c.secondIsFolder);
        // The flags are changed after both entries were inserted, so their places have to be
        // worked out again.
        root->sortSubEntries(tree);
        EXPECT_EQ(namesBelow(root), c.order) << c.direction << " " << c.secondIsFolder;
        tree->releaseRef();
    }

    // With an informer its order decides (folders first, titles ignoring
    // case), negated by the direction.
    for (const int16 direction : {int16(0), int16(-1)})
    {
        auto* informer = new RecordingInformer;
        auto* rootThing = new TreeThing(u"root");
        auto* tree = new GTree(nullptr, rootThing, GTree::kRetainData | GTree::kSortEntries);
        rootThing->releaseRef();
        tree->setInformer(informer);
        GTreeEntry* root = tree->getRootEntry();
        root->setSortDirection(direction);
        std::vector<TreeThing*> things{new TreeThing(u"b"), new TreeThing(u"A"), new TreeThing(u"c")};
        // The kinds have to be set before the entries are added, since sorted insertion uses them
        // to find the place.
        things[0]->folder = things[1]->folder = false; // "c" is the folder
        for (TreeThing* thing : things)
        {
            tree->addEntry(root, thing, nullptr, -1);
            thing->releaseRef();
        }
        std::vector<std::u16string> titles;
        for (GTreeEntry* sub = root->firstSubEntry(); sub; sub = sub->nextSibling())
            titles.push_back(thingOf(sub->getDataObject())->title);
        // Unlike the order without an informer, the folder rule is reversed too: "c" leads at
        // direction 0 and comes last at -1.
        const std::vector<std::u16string> expected = direction < 0
                                                         ? std::vector<std::u16string>{u"b", u"A", u"c"}
                                                         : std::vector<std::u16string>{u"c", u"A", u"b"};
        EXPECT_EQ(titles, expected) << direction;
        // The informer is detached before the two are released, so neither is left pointing at the
        // other.
        tree->setInformer(nullptr);
        tree->releaseRef();
        informer->releaseRef();
    }
}

TEST(GTreeModel, FortySiblingsSortStablyAndFortyOneByQuickSort)
{
    // All names equal: sorted insertion keeps the order; the quick sort
    // exchanges equal entries.
    for (const int32 count : {40, 41})
    {
        auto* tree = new GTree(u"Root", nullptr, GTree::kSortEntries);
        GTreeEntry* root = tree->getRootEntry();
        // The entries have equal names, so only their pointers show whether the order has changed.
        std::vector<GTreeEntry*> made;
        for (int32 i = 0; i < count; ++i)
            made.push_back(tree->addEntry(root, u"same", i));
        root->sortSubEntries(tree);
        std::vector<GTreeEntry*> after;
        for (GTreeEntry* sub = root->firstSubEntry(); sub; sub = sub->nextSibling())
            after.push_back(sub);
        ASSERT_EQ(after.size(), made.size());
        // With 40 entries equal names keep their order; one more switches the method, so code that
        // needs the order of equal names cannot rely on it in general.
        if (count == 40)
            EXPECT_EQ(after, made);
        else
            EXPECT_NE(after, made);
        tree->releaseRef();
    }
    // Distinct names inserted one by one land at their sorted places.
    {
        auto* tree = new GTree(u"Root", nullptr, GTree::kSortEntries);
        GTreeEntry* root = tree->getRootEntry();
        for (const char16* text : {u"m", u"c", u"x", u"e", u"a", u"q", u"d"})
            tree->addEntry(root, text, -1);
        EXPECT_EQ(namesBelow(root), (std::vector<std::u16string>{u"a", u"c", u"d", u"e", u"m", u"q", u"x"}));
        tree->releaseRef();
    }
    // And a large sort puts distinct names in order.
    auto* tree = new GTree(u"Root", nullptr, GTree::kSortEntries);
    GTreeEntry* root = tree->getRootEntry();
    for (int32 i = 0; i < 100; ++i)
    {
        // 37 and 100 share no factor, so the key takes each value from 0 to 99 once, out of order:
        // 0, 37, 74, 11. The two letters stand for its digits, 37 becoming "dh", so the names sort
        // as the numbers do.
        const int32 key = (i * 37) % 100;
        const std::u16string text = {char16(u'a' + key / 10), char16(u'a' + key % 10)};
        // The current count as index asks for the end of the list instead of the sorted place that
        // -1 leads to.
        tree->addEntry(root, text.c_str(), root->countSubEntries(false));
    }
    root->sortSubEntries(tree);
    std::vector<std::u16string> names = namesBelow(root);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), 100u);
    // Reversing flips the direction and the order.
    root->reverseSubEntries();
    EXPECT_EQ(root->getSortDirection(), 0);
    // Key 99 gives "jj", the largest name, which now comes first.
    EXPECT_EQ(namesBelow(root).front(), u"jj");
    tree->releaseRef();
}

TEST(GTreeModel, RemovingTheRootOrMovingIntoOwnSubtreeChangesNothing)
{
    GTree* tree = namedTree();
    // Building the tree marked it as modified; the flag is cleared so that the check below tells
    // whether a refused call set it.
    tree->setModified(false);
    GTreeEntry* root = tree->getRootEntry();
    GTreeEntry* a = child(*tree, u"Root\\A");
    GTreeEntry* a1 = child(*tree, u"Root\\A\\A1");
    GTreeEntry* b = child(*tree, u"Root\\B");
    EXPECT_FALSE(tree->removeEntry(root));
    EXPECT_FALSE(tree->moveEntry(a, a1));
    EXPECT_FALSE(tree->moveEntry(a, a));
    CmArray set(0, 2);
    set.add(a);
    EXPECT_FALSE(tree->moveEntries(set, a1));
    set.add(a1); // different parents
    // b would take a1 alone, as canMoveEntry shows below; the call fails because the set mixes
    // entries of two parents.
    EXPECT_FALSE(tree->moveEntries(set, b));
    EXPECT_FALSE(tree->removeEntries(set));
    EXPECT_FALSE(tree->isModified());
    EXPECT_EQ(namesBelow(root), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(namesBelow(a), (std::vector<std::u16string>{u"A1", u"A2"}));
    EXPECT_FALSE(tree->canMoveEntry(a, a1));
    EXPECT_FALSE(tree->canRemoveEntry(root, false));
    EXPECT_TRUE(tree->canMoveEntry(a1, b));

    // A move that works lands at the end of an unsorted parent and empties the list.
    EXPECT_TRUE(tree->moveEntry(a1, b));
    EXPECT_TRUE(tree->moveEntry(child(*tree, u"Root\\A\\A2"), b));
    EXPECT_FALSE(a->hasSubEntries());
    // When its last sub-entry leaves, the entry gives up the list itself. Callers of
    // getSubEntries() have to expect null rather than an empty list.
    EXPECT_EQ(a->getSubEntries(), nullptr);
    EXPECT_EQ(namesBelow(b), (std::vector<std::u16string>{u"A1", u"A2"}));
    EXPECT_TRUE(tree->isModified());
    tree->releaseRef();
}

TEST(GTreeModel, AnEmptyFillMarksTheFolderFilledUntilRefreshed)
{
    auto* informer = new RecordingInformer;
    auto* rootThing = new TreeThing(u"root", 0);
    auto* tree = new GTree(nullptr, rootThing, GTree::kRetainData);
    rootThing->releaseRef();
    tree->setInformer(informer);
    GTreeEntry* root = tree->getRootEntry();
    // Opening asks for a fill first. The root thing has no children, so there is nothing to show:
    // the entry is marked as filled but stays closed.
    EXPECT_FALSE(tree->setOpen(root, true));
    EXPECT_TRUE(root->hasFlags(GTreeEntry::kFilled));
    EXPECT_FALSE(root->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(informer->fills, 1);
    // The object now has two children, but the filled entry does not ask the informer again until
    // it is refreshed or its fill is discarded.
    rootThing->children = 2;
    EXPECT_TRUE(tree->fillEntry(root)); // at once: it was filled
    EXPECT_EQ(informer->fills, 1);
    EXPECT_FALSE(root->hasSubEntries());

    EXPECT_TRUE(tree->refreshEntry(root));
    EXPECT_EQ(informer->fills, 2);
    EXPECT_EQ(root->countSubEntries(false), 2);
    rootThing->children = 3;
    tree->discardFilled();
    EXPECT_FALSE(root->hasFlags(GTreeEntry::kFilled));
    EXPECT_TRUE(tree->setOpen(root, true));
    EXPECT_EQ(root->countSubEntries(false), 3);
    // Leaves do not fill; a declining informer leaves the folder unfilled.
    EXPECT_FALSE(tree->fillEntry(root->firstSubEntry()));
    informer->declines = true;
    tree->discardFilled();
    EXPECT_FALSE(tree->fillEntry(root));
    EXPECT_FALSE(root->hasFlags(GTreeEntry::kFilled));
    // The cheap answer comes first; -1 asks for a fill.
    EXPECT_FALSE(tree->hasSubEntries(root, false));
    // Five requests so far: the first open, the refresh, the second open, the declined fill and
    // the question just before. The leaf caused none.
    EXPECT_EQ(informer->fills, 5);
    informer->cheapAnswer = 1;
    EXPECT_TRUE(tree->hasSubEntries(root, false));
    EXPECT_EQ(informer->fills, 5) << "answered without filling";
    tree->setInformer(nullptr);
    tree->releaseRef();
    informer->releaseRef();
}

TEST(GTreeModel, FillOptionsInvertSortingOrKeepTheInformersOrder)
{
    struct Case
    {
        uint32 treeFlags;
        int32 options;
        bool sortedAfter;
    };
    // Bit 0x1 inverts the tree's sorting for the entry; with 0x2 the objects
    // come in their final order and the entry is sorted only afterwards.
    const Case cases[] = {
        {0, 0, false},
        {GTree::kSortEntries, 0, true},
        {0, 0x1, true},
        {GTree::kSortEntries, 0x1, false},
        {GTree::kSortEntries, 0x2, true},
    };
    for (const Case& c : cases)
    {
        auto* informer = new RecordingInformer;
        // The informer passes these options on during the fill, so they have to be set before
        // fillEntry runs.
        informer->fillOptions = c.options;
        auto* rootThing = new TreeThing(u"r", 3);
        auto* tree = new GTree(nullptr, rootThing, GTree::kRetainData | c.treeFlags);
        rootThing->releaseRef();
        tree->setInformer(informer);
        ASSERT_TRUE(tree->fillEntry(tree->getRootEntry()));
        EXPECT_EQ(tree->getRootEntry()->hasFlags(GTreeEntry::kSorted), c.sortedAfter)
            << c.treeFlags << " " << c.options;
        tree->setInformer(nullptr);
        tree->releaseRef();
        informer->releaseRef();
    }
}

TEST(GTreeModel, TitlePathsAreCaseSensitiveAndStartAtTheRoot)
{
    GTree* tree = namedTree();
    GTreeEntry* a2 = child(*tree, u"Root\\A\\A2");
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(std::u16string(a2->getNameText()), u"A2");
    EXPECT_EQ(child(*tree, u"root\\A"), nullptr);
    EXPECT_EQ(child(*tree, u"Root\\a"), nullptr);
    // A trailing separator makes the path miss its entry, so a caller has to leave it off.
    EXPECT_EQ(child(*tree, u"Root\\A\\"), nullptr);
    EXPECT_EQ(child(*tree, u""), nullptr);
    EXPECT_EQ(child(*tree, u"Root"), tree->getRootEntry());
    Veltraxon::String path;
    // The last argument is the entry the path starts below: null gives the full path with the
    // root's name, the root itself gives "A/A2" without it.
    EXPECT_TRUE(tree->getPath(tree->getRootEntry(), path, u'/', nullptr));
    EXPECT_EQ(std::u16string(path.text16()), u"Root");
    EXPECT_TRUE(tree->getPath(a2, path, u'/', nullptr));
    EXPECT_EQ(std::u16string(path.text16()), u"Root/A/A2");
    EXPECT_TRUE(tree->getPath(a2, path, u'/', tree->getRootEntry()));
    EXPECT_EQ(std::u16string(path.text16()), u"A/A2");
    // An entry with a data object has no title without informer.
    auto* thing = new TreeThing(u"t");
    GTreeEntry* withData = tree->addEntry(a2, thing, nullptr, -1);
    EXPECT_FALSE(tree->getPath(withData, path, u'/', nullptr));
    thing->releaseRef(); // the tree does not hold it: the test keeps it alive
    tree->releaseRef();
}

TEST(GTreeModel, WalksFollowTheirFlagsBothWays)
{
    // Root (open) with A (folder, closed, holding A1 and A2) and B (leaf).
    GTree* tree = namedTree();
    GTreeEntry* root = tree->getRootEntry();
    GTreeEntry* b = child(*tree, u"Root\\B");
    b->setFlags(GTreeEntry::kFolder, false);
    for (GTreeEntry* leaf : {child(*tree, u"Root\\A\\A1"), child(*tree, u"Root\\A\\A2")})
        leaf->setFlags(GTreeEntry::kFolder, false);
    root->setFlags(GTreeEntry::kOpen, true);
    struct HidingInformer : GTreeInformer
    {
        // Builds a string from the name, so it only suits trees whose entries all have names, as
        // here.
        bool isShown(GTreeEntry* entry) override { return std::u16string(entry->getNameText()) != u"A"; }
    };
    auto* informer = new HidingInformer;
    tree->setInformer(informer);
    struct Case
    {
        int32 flags;
        bool rootOpen;
        std::vector<std::u16string> visited;
    };
    using W = GTreeIterator;
    // kOpenOnly still lists the closed A but not what is in it, and with the root closed just the
    // root is left. kObjectsOnly finds nothing, because these entries have names and no data
    // objects.
    const Case cases[] = {
        {W::kFoldersOnly | W::kDeep | W::kOpenOnly, true, {u"Root", u"A"}},
        {W::kFoldersOnly | W::kDeep | W::kOpenOnly, false, {u"Root"}},
        {W::kDeep, true, {u"Root", u"A", u"A1", u"A2", u"B"}},
        {W::kDeep | W::kOpenOnly, true, {u"Root", u"A", u"B"}},
        {W::kChildren, true, {u"Root"}},
        {W::kFoldersOnly | W::kDeep, true, {u"Root", u"A"}},
        // The informer hides A, and with it what is below A.
        {W::kDeep | W::kInformerFilter, true, {u"Root", u"B"}},
        {W::kObjectsOnly | W::kDeep, true, {}},
    };
    for (const Case& c : cases)
    {
        // Each row sets the root's state itself, so the rows do not depend on their order.
        root->setFlags(GTreeEntry::kOpen, c.rootOpen);
        std::vector<std::u16string> forward;
        GTreeIterator walk(tree, c.flags);
        while (GTreeEntry* entry = walk.next())
            forward.emplace_back(entry->getNameText());
        EXPECT_EQ(forward, c.visited) << c.flags << " " << c.rootOpen;
        std::vector<std::u16string> backward;
        // last() puts the walk behind its final entry, so the first previous() returns that entry
        // and not the one before it.
        walk.last();
        while (GTreeEntry* entry = walk.previous())
            backward.emplace_back(entry->getNameText());
        EXPECT_EQ(std::vector<std::u16string>(backward.rbegin(), backward.rend()), c.visited)
            << "backwards " << c.flags << " " << c.rootOpen;
        EXPECT_EQ(tree->countEntries(c.flags), static_cast<int32>(c.visited.size()));
    }
    // Below an entry the walk never leaves its subtree.
    GTreeIterator below(tree, child(*tree, u"Root\\A"), W::kDeep);
    std::vector<std::u16string> inside;
    while (GTreeEntry* entry = below.next())
        inside.emplace_back(entry->getNameText());
    // A itself, where the walk starts, is not visited.
    EXPECT_EQ(inside, (std::vector<std::u16string>{u"A1", u"A2"}));
    // Indexes follow the walk from 0: Root, A, A1, A2, B. So B is 4, and 5 is beyond the end and
    // gives null.
    EXPECT_EQ(tree->indexOfEntry(b, W::kDeep), 4);
    EXPECT_EQ(tree->entryAt(4, W::kDeep), b);
    EXPECT_EQ(tree->entryAt(5, W::kDeep), nullptr);
    EXPECT_EQ(tree->findEntryById(b->getId()), b);
    tree->setInformer(nullptr);
    informer->releaseRef();
    tree->releaseRef();
}

TEST(GTreeModel, ADestroyedDataObjectTakesItsEntryAlongAndTheParentIsRefreshed)
{
    auto* rootThing = new TreeThing(u"root");
    // kObserveData takes no reference, so the test keeps the things alive itself for as long as
    // entries point to them.
    auto* tree = new GTree(nullptr, rootThing, GTree::kObserveData);
    auto* informer = new RecordingInformer(tree);
    tree->releaseRef(); // the informer holds it
    auto* first = new TreeThing(u"first");
    auto* second = new TreeThing(u"second");
    {
        TreeViewTesting::RecordingTreeViewer viewer(URect(0, 0, 10, 10), informer);
        GTreeEntry* root = tree->getRootEntry();
        GTreeEntry* entry = tree->addEntry(root, first, nullptr, -1);
        tree->addEntry(root, second, nullptr, -1);
        ASSERT_TRUE(entry->hasFlags(GTreeEntry::kObservesData));
        // Any other notice asks the informer to refresh the object's entry.
        first->changed(1);
        ASSERT_EQ(viewer.getUpdates().size(), 1u);
        EXPECT_EQ(viewer.getUpdates()[0].entry, entry);
        // Being destroyed: the entry goes while its own notice runs.
        first->changed(2);
        // changed(2) is the notice of destruction, sent by hand: the entry goes, while the object
        // itself lives on until the test releases it.
        EXPECT_EQ(root->countSubEntries(false), 1);
        ASSERT_EQ(viewer.getUpdates().size(), 2u);
        // The removed entry can no longer be refreshed, so the viewer is told about its parent.
        EXPECT_EQ(viewer.getUpdates()[1].entry, root);
        GTreeEntry* remaining = root->firstSubEntry();
        EXPECT_EQ(remaining->getDataObject(), second);
    }
    // The entry of the first thing is already gone. Releasing the informer ends the tree, and only
    // then do the second and the root thing go, as the tree observed them until then.
    first->releaseRef();
    informer->releaseRef();
    second->releaseRef();
    rootThing->releaseRef();
}

TEST(GTreeModel, ClonesShareWhatTheyOwnWithReferencesOfTheirOwn)
{
    const int32 before = TreeThing::alive;
    auto* rootThing = new TreeThing(u"root");
    auto* tree = new GTree(nullptr, rootThing, GTree::kRetainData);
    rootThing->releaseRef();
    auto* entryThing = new TreeThing(u"entry");
    GTreeEntry* entry = tree->addEntry(tree->getRootEntry(), entryThing, nullptr, -1);
    entryThing->releaseRef();
    auto* copy = static_cast<GTreeEntry*>(entry->clone());
    EXPECT_EQ(copy->getDataObject(), entryThing);
    // The data object is shared, not cloned; the copy starts without an id of its own, shown as 0.
    EXPECT_EQ(copy->getId(), 0u);
    // The copy names the parent but is in no list: it cannot be removed from
    // there, and it may be inserted anywhere.
    EXPECT_FALSE(copy->isLinked());
    tree->setModified(false);
    EXPECT_FALSE(tree->removeEntry(copy));
    EXPECT_FALSE(tree->isModified());
    EXPECT_EQ(tree->getRootEntry()->countSubEntries(false), 1);
    auto* treeCopy = static_cast<GTree*>(tree->clone());
    // Cloning a tree does not copy its entries: both trees hold the same root entry, so a change
    // below it shows in both.
    EXPECT_EQ(treeCopy->getRootEntry(), tree->getRootEntry());
    tree->releaseRef();
    EXPECT_EQ(TreeThing::alive, before + 2); // the copies keep them
    EXPECT_EQ(thingOf(treeCopy->getRootEntry()->getDataObject())->title, u"root");
    copy->releaseRef();
    treeCopy->releaseRef();
    EXPECT_EQ(TreeThing::alive, before);
}

TEST(GTreeModel, TheBinaryFormComesBackWithIdsAndFilledFoldersEmpty)
{
    GTree* tree = namedTree(GTree::kSortEntries);
    GTreeEntry* a = child(*tree, u"Root\\A");
    a->setFlags(GTreeEntry::kOpen | GTreeEntry::kCurrent, true);
    GTreeEntry* b = child(*tree, u"Root\\B");
    tree->addEntry(b, u"filled child", -1);
    b->setFlags(GTreeEntry::kFilled | GTreeEntry::kOpen, true);
    auto* data = new CmString(u"payload"); // not held by this tree
    tree->addEntry(a, data, u"", -1);
    ASSERT_TRUE(tree->isModified());

    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(tree));
    }
    EXPECT_FALSE(tree->isModified());
    // Writing left the position at the end, so reading has to begin from the start.
    stream.seek(0, 0);
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject("GTree");
    ASSERT_NE(object, nullptr);
    auto* read = static_cast<GTree*>(object);
    EXPECT_EQ(read->getFlags(), GTree::kSortEntries);
    // The last id is kept, so that entries added later do not repeat an id already in use.
    EXPECT_EQ(read->getLastId(), tree->getLastId());
    GTreeEntry* readA = child(*read, u"Root\\A");
    ASSERT_NE(readA, nullptr);
    EXPECT_EQ(readA->getId(), a->getId());
    EXPECT_TRUE(readA->hasFlags(GTreeEntry::kOpen));
    // kCurrent is not stored, unlike kOpen, although both were set on the same entry.
    EXPECT_FALSE(readA->hasFlags(GTreeEntry::kCurrent));
    // A1, A2 and the entry with the payload.
    EXPECT_EQ(readA->countSubEntries(false), 3);
    // Read back, an entry owns what it read.
    bool foundPayload = false;
    for (GTreeEntry* sub = readA->firstSubEntry(); sub; sub = sub->nextSibling())
        if (CmObject* object = sub->getDataObject())
            foundPayload = object->isA("CmString") && sub->hasFlags(GTreeEntry::kOwnsData);
    EXPECT_TRUE(foundPayload);
    GTreeEntry* readB = child(*read, u"Root\\B");
    ASSERT_NE(readB, nullptr);
    // The content of a filled folder is left out of the file, and kFilled and kOpen go with it.
    // Were kFilled kept, the folder would count as filled and stay empty.
    EXPECT_FALSE(readB->hasSubEntries());
    EXPECT_FALSE(readB->hasFlags(GTreeEntry::kFilled));
    EXPECT_FALSE(readB->hasFlags(GTreeEntry::kOpen));
    read->releaseRef();
    tree->releaseRef();
    // Released after the tree, which pointed to it without a reference of its own.
    data->releaseRef();
}

TEST(GTreeModel, ADamagedArchiveLeavesTheTreeAsItWas)
{
    GTree* tree = namedTree();
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(tree));
    }
    const auto* bytes = static_cast<const uint8*>(stream.getData());
    const std::vector<uint8> whole(bytes, bytes + stream.getSize());
    GTree* target = namedTree();
    GTreeEntry* targetRoot = target->getRootEntry();
    // Every cut ends inside the tree's record: the tree keeps its root.
    int32 refused = 0;
    for (size_t length = 0; length < whole.size(); ++length)
    {
        std::vector<uint8> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        // data() of an empty vector need not be null, so null is passed explicitly for the cut of
        // length 0.
        FMemoryStream in(cut.empty() ? nullptr : cut.data(), static_cast<int32>(cut.size()));
        FNewArchive reader(&in, false);
        // readObject would create a new tree. Reading the class by hand leaves the stream at the
        // tree's own data, which is then read into the existing target. Cuts too short for a class
        // are skipped.
        FClass* cls = reader.readClass();
        if (!cls) continue;
        if (!target->readBinary(reader)) ++refused;
        // The pointer is compared, so a new root with the same names would fail too.
        ASSERT_EQ(target->getRootEntry(), targetRoot) << length;
        EXPECT_EQ(namesBelow(targetRoot), (std::vector<std::u16string>{u"A", u"B"})) << length;
    }
    // Without this, the loop would pass even if all cuts had been skipped at their class.
    EXPECT_GT(refused, 0);
    target->releaseRef();
    tree->releaseRef();
}

// An entry record that breaks off behind its data object, as a damaged file
// holds one: written under the entry's class name and version.
FClass& entryCutAfterItsDataRecord()
{
    // Poses as the class record of GTreeEntry with version 3, so the archive writes the header of
    // an entry. The creator returns null because the record serves for writing here, where nothing
    // is created from it.
    static FClass record(
        "GTreeEntry", &CmObject::classRecord, []() -> CmObject* { return nullptr; }, sizeof(CmObject), 3);
    return record;
}

class EntryCutAfterItsData : public CmObject
{
public:
    // Writing asks the object for its class record, so this override is what puts the name
    // GTreeEntry in the stream.
    FClass* classInfo() const override { return &entryCutAfterItsDataRecord(); }
    bool writeBinary(FArchive& archive) override
    {
        auto* thing = new TreeStoredThing;
        const bool written = archive.writeObject(thing, true);
        thing->releaseRef();
        return written;
    }
};

// The data object an entry read before its record broke off is given back
// with the entry.
TEST(GTreeModel, AnEntryCutBehindItsDataGivesTheDataBack)
{
    FMemoryStream stream;
    EntryCutAfterItsData entry;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&entry, true));
    }
    // The writing archive is gone by now and holds nothing, so the counts below belong to the
    // reader alone.
    ASSERT_EQ(TreeStoredThing::alive, 0);
    stream.rewind();
    {
        FNewArchive reader(&stream, false);
        EXPECT_EQ(reader.readObject("GTreeEntry", true), nullptr);
        EXPECT_EQ(TreeStoredThing::alive, 1); // the archive's table holds it
    }
    // With the reader's table gone nothing may hold the thing; a 1 here would mean the broken
    // entry kept its reference.
    EXPECT_EQ(TreeStoredThing::alive, 0);
}

TEST(GTreeModel, AttributesStoreEntriesAndAFilledRootStoresOnlyFlags)
{
    GTree* tree = namedTree(GTree::kSortEntries | GTree::kModified);
    child(*tree, u"Root\\A")->setFlags(GTreeEntry::kCurrent, true);
    FAttributes stored;
    ASSERT_TRUE(tree->storeAttributes(stored));
    EXPECT_FALSE(tree->isModified());
    // kModified was given at creation; storing clears it and leaves it out of the stored flags.
    EXPECT_EQ(stored.getInt64Value("Flags"), GTree::kSortEntries);

    // Through an XML document, as settings are kept.
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeDocument("Tree", stored));
    }
    stream.seek(0, 0);
    FAttributes readBack;
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.readAttributes("Tree", readBack));
    auto* restored = new GTree;
    ASSERT_TRUE(restored->restoreAttributes(readBack));
    EXPECT_EQ(restored->getFlags(), GTree::kSortEntries);
    EXPECT_EQ(restored->getLastId(), 4u);
    GTreeEntry* a = child(*restored, u"Root\\A");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->hasFlags(GTreeEntry::kCurrent));
    EXPECT_EQ(namesBelow(a), (std::vector<std::u16string>{u"A1", u"A2"}));

    // The same list again, in memory: the live entries stay in their tree.
    auto* again = new GTree;
    ASSERT_TRUE(again->restoreAttributes(stored));
    EXPECT_NE(child(*again, u"Root\\A"), child(*tree, u"Root\\A"));
    EXPECT_EQ(namesBelow(child(*tree, u"Root\\A")), (std::vector<std::u16string>{u"A1", u"A2"}));
    EXPECT_EQ(namesBelow(child(*again, u"Root\\A")), (std::vector<std::u16string>{u"A1", u"A2"}));

    // A filled root without keeping: "Flags" alone, which restores nothing.
    tree->getRootEntry()->setFlags(GTreeEntry::kFilled, true);
    FAttributes flagsOnly;
    ASSERT_TRUE(tree->storeAttributes(flagsOnly));
    EXPECT_FALSE(flagsOnly.hasAttribute("Root"));
    EXPECT_TRUE(flagsOnly.hasAttribute("Flags"));
    GTreeEntry* keptRoot = restored->getRootEntry();
    // A restore without a root fails as a whole: the tree keeps its old root, and entry pointers
    // taken from it stay valid.
    EXPECT_FALSE(restored->restoreAttributes(flagsOnly));
    EXPECT_EQ(restored->getRootEntry(), keptRoot);
    EXPECT_EQ(child(*restored, u"Root\\A"), a);
    again->releaseRef();
    restored->releaseRef();
    tree->releaseRef();
}

TEST(GTreeModel, TheInformerDecidesRemovalsAndMovesOfDataObjects)
{
    auto* rootThing = new TreeThing(u"root");
    auto* tree = new GTree(nullptr, rootThing, GTree::kRetainData);
    rootThing->releaseRef();
    auto* informer = new RecordingInformer(tree);
    // The informer holds the tree from here on, so its release at the end of the test lets the
    // tree go too.
    tree->releaseRef();
    GTreeEntry* root = tree->getRootEntry();
    std::vector<GTreeEntry*> made;
    for (const char16* title : {u"one", u"two", u"folder"})
    {
        auto* thing = new TreeThing(title);
        thing->folder = std::u16string(title) == u"folder";
        made.push_back(tree->addEntry(root, thing, nullptr, -1));
        thing->releaseRef();
    }
    GTreeEntry* one = made[0];
    GTreeEntry* folder = made[2];
    tree->setModified(false);

    // Refused by the informer: nothing changes, and nothing is marked.
    informer->allowsRemoval = false;
    EXPECT_FALSE(tree->removeEntry(one));
    EXPECT_EQ(root->countSubEntries(false), 3);
    informer->allowsMove = false;
    EXPECT_FALSE(tree->moveEntry(one, folder));
    EXPECT_EQ(one->getParentEntry(), root);
    // One each: the informer was asked once about each step, and its refusal stopped the tree
    // before it changed anything.
    EXPECT_EQ(informer->removed, 1);
    EXPECT_EQ(informer->moved, 1);
    EXPECT_FALSE(tree->isModified());

    // Agreed: the tree follows. Moving fills the target first.
    informer->allowsMove = true;
    EXPECT_TRUE(tree->moveEntry(one, folder));
    EXPECT_TRUE(folder->hasFlags(GTreeEntry::kFilled));
    EXPECT_EQ(one->getParentEntry(), folder);
    EXPECT_TRUE(tree->isModified());
    informer->allowsRemoval = true;
    EXPECT_TRUE(tree->removeEntry(made[1]));
    // Of the three entries one moved below folder and one was removed, which leaves folder itself.
    EXPECT_EQ(root->countSubEntries(false), 1);

    // Drops need a drop target, and removals a movable entry.
    EXPECT_TRUE(tree->canDropOn(folder, rootThing));
    folder->setFlags(GTreeEntry::kDropTarget, false);
    EXPECT_FALSE(tree->canDropOn(folder, rootThing));
    EXPECT_TRUE(tree->canRemoveEntry(folder, false));
    one->setFlags(GTreeEntry::kMovable, false);
    // The removal check looks below the entry as well, and "one" now sits in folder.
    EXPECT_FALSE(tree->canRemoveEntry(folder, false)) << "a sub-entry may not go";
    one->setFlags(GTreeEntry::kMovable, true);
    folder->setFlags(GTreeEntry::kDropTarget, true);

    // A folder whose entries the informer filled refreshes instead of moving.
    auto* second = new TreeThing(u"second", 2);
    GTreeEntry* other = tree->addEntry(root, second, nullptr, -1);
    second->releaseRef();
    ASSERT_TRUE(tree->fillEntry(other));
    CmArray moving(0, 1);
    moving.add(other->firstSubEntry());
    TreeViewTesting::RecordingTreeViewer* viewer = new TreeViewTesting::RecordingTreeViewer(URect(0, 0, 10, 10), informer);
    EXPECT_TRUE(tree->moveEntries(moving, folder));
    // The recording informer still reports two children for second, so the refresh lists two
    // again.
    EXPECT_EQ(other->countSubEntries(false), 2) << "the informer moves the objects";
    // The viewer was made after the fill, so it saw only this move.
    EXPECT_EQ(viewer->getUpdates().size(), 4u); // before and after, for both folders
    viewer->releaseRef();

    informer->releaseRef();
}

TEST(GTreeModel, TakingOverAnotherTreeTakesItsRootIdsAndFlags)
{
    GTree* source = namedTree(GTree::kSortEntries);
    GTreeEntry* sourceRoot = source->getRootEntry();
    auto* target = new GTree(u"Other", nullptr, 0);
    target->takeOver(*source);
    EXPECT_EQ(target->getRootEntry(), sourceRoot);
    // The root changes hands rather than being copied, so the source is left without one.
    EXPECT_EQ(source->getRootEntry(), nullptr);
    EXPECT_EQ(target->getLastId(), 4u);
    // kModified is masked out, because the takeover may set it on the target.
    EXPECT_EQ(target->getFlags() & ~GTree::kModified, GTree::kSortEntries);
    EXPECT_EQ(sourceRoot->getTree(), target);
    EXPECT_TRUE(sourceRoot->hasFlags(GTreeEntry::kOpen));
    source->releaseRef();
    // Checked after the source is gone: entries deep in the tree must lead to the new tree, not to
    // the released one.
    EXPECT_EQ(child(*target, u"Root\\A\\A1")->getTree(), target);
    // Starting again: a new root without entries.
    target->resetRoot(nullptr);
    // A new root starts the ids again from 0, so ids noted earlier no longer name the same
    // entries.
    EXPECT_EQ(target->getLastId(), 0u);
    EXPECT_FALSE(target->getRootEntry()->hasSubEntries());
    EXPECT_TRUE(target->isModified());
    target->releaseRef();
}
