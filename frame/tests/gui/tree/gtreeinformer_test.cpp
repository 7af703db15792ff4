// The tree informer: the order of entries, refreshing an entry for its
// viewers (rebuild, sort, redraw under the first viewer's window lock), the
// composite informer, the ancestor lookup, the selection and the row style.

#include "../windows/windowtesting.h"

#include "base/containers/cmarray.h"
#include "gui/graphics/upen.h"
#include "gui/tree/gtreeselection.h"
#include "treeviewtesting.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A data object for the entries. A null text leaves title empty but hasTitle false, so getTitle
// can tell "no title" from an empty one. The count is the number of sub-objects that getSubObjects
// makes for it.
struct TitledThing : CmObject
{
    explicit TitledThing(const char16* text, int32 count = 0)
        : title(text ? text : u""), hasTitle(text != nullptr), children(count)
    {
    }
    std::u16string title;
    bool hasTitle;
    int32 children;
};

// Casts what it is given to TitledThing without a check, so a tree or composite that uses it may
// only carry TitledThing objects.
class TitleInformer : public GTreeInformer
{
public:
    TitleInformer() = default;
    TitleInformer(GTree* tree, uint32 flags) : GTreeInformer(tree, flags) {}
    // The pointer leads into the thing's own string and is valid only while the thing lives and
    // its title is unchanged. A null object and an untitled thing both answer null.
    const char16* getTitle(CmObject* object) override
    {
        auto* thing = static_cast<TitledThing*>(object);
        return thing && thing->hasTitle ? thing->title.c_str() : nullptr;
    }
    // Makes new things on every call, so a rebuilt entry gets different data objects. Titles
    // alternate from "even": a count of 3 gives even, odd, even. These sub-objects have a count of
    // 0, which ends the tree one level down.
    bool getSubObjects(CmObject* object, CmContainer& list, int32&) override
    {
        auto* thing = static_cast<TitledThing*>(object);
        for (int32 i = 0; i < thing->children; ++i)
            list.add(new TitledThing(i % 2 ? u"odd" : u"even"));
        return thing->children > 0;
    }
    bool canRename(CmObject*) override { return renames; }
    bool renames = false;
};

class TreeInformerTest : public WindowTesting::WindowFixture
{
protected:
    // The default schemes must exist before a test body runs, as the style test reads brushes from
    // UScheme::getDefault().
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
    }
};

} // namespace

TEST_F(TreeInformerTest, FoldersComeFirstThenTitlesIgnoringCase)
{
    TitleInformer informer;
    // The thing b serves both folder and leafB, so those two entries have the same title and
    // differ only in the folder flag.
    TitledThing b(u"b"), a(u"A"), untitled(nullptr);
    GTreeEntry folder(nullptr, nullptr, nullptr, &b), leafA(nullptr, nullptr, nullptr, &a),
        leafB(nullptr, nullptr, nullptr, &b), none(nullptr, nullptr, nullptr, &untitled);
    // Only these three lose the folder flag. The entry named folder stays as it was constructed,
    // and the first two cases count on that making it a folder.
    for (GTreeEntry* leaf : {&leafA, &leafB, &none})
        leaf->setFlags(GTreeEntry::kFolder, false);
    struct Case
    {
        GTreeEntry* first;
        GTreeEntry* second;
        int32 order;
    };
    // The results are compared exactly, so compareEntries must return -1, 0 or 1 and not just a
    // value of the right sign. The folder titled "b" comes before the leaf "A", though by title
    // alone it would come after.
    const Case cases[] = {
        {&folder, &leafA, -1}, {&leafA, &folder, 1}, // the folder first whatever the titles
        {&leafA, &leafB, -1},  {&leafB, &leafA, 1},  // "A" before "b"
        {&none, &leafA, -1},   {&leafA, &leafA, 0},  // no title sorts as empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(informer.compareEntries(c.first, c.second), c.order);
}

TEST_F(TreeInformerTest, RefreshLocksOnlyTheFirstViewersWindowAndNeverUnlocksAnEarlierLock)
{
    TitledThing rootThing(u"root", 3);
    auto* tree = new GTree(u"T", &rootThing, GTree::kRetainData);
    TitleInformer informer(tree, 0);
    tree->releaseRef(); // the informer holds it
    EXPECT_EQ(tree->getInformer(), &informer);
    // The sub-entries exist only once the root is filled. With a count of 3 there are entries 0 to
    // 2, so index 1 is the middle one.
    tree->fillEntry(tree->getRootEntry());
    GTreeEntry* child = tree->getRootEntry()->subEntryAt(1);

    auto* firstWindow = new UWindow(URect(0, 0, 100, 100), u"first");
    auto* secondWindow = new UWindow(URect(0, 0, 100, 100), u"second");
    // The viewers are declared after the informer they point to, so they are destroyed before it.
    TreeViewTesting::RecordingTreeViewer first(URect(0, 0, 10, 10), &informer);
    TreeViewTesting::RecordingTreeViewer second(URect(0, 0, 10, 10), &informer);
    first.setWindowForTesting(firstWindow);
    second.setWindowForTesting(secondWindow);
    // Windows hold their drawing until shown; these draw at once.
    firstWindow->setUpdateLocked(false);
    secondWindow->setUpdateLocked(false);
    EXPECT_EQ(informer.countViewers(), 2);
    // Viewers are numbered from 0 in the order they were made, and an index one past the end
    // answers null.
    EXPECT_EQ(informer.getViewer(1), &second);
    EXPECT_EQ(informer.getViewer(2), nullptr);

    // An object no entry carries: nothing.
    TitledThing stranger(u"x");
    informer.refreshEntry(&stranger, true, true);
    EXPECT_TRUE(first.getUpdates().empty());

    // This overload finds the entry by its data object. The second argument asks for the redraw,
    // the third for the rebuild.
    informer.refreshEntry(child->getDataObject(), true, false);
    // Fatal checks, because the lines below index element 0 of both lists.
    ASSERT_EQ(first.getUpdates().size(), 1u);
    ASSERT_EQ(second.getUpdates().size(), 1u);
    EXPECT_EQ(first.getUpdates()[0].entry, child);
    // A plain redraw sends 256. The tests that pass true as the third argument expect 512 added to
    // it.
    EXPECT_EQ(first.getUpdates()[0].flags, 256);
    // The lock is on the first viewer's window only while the viewers are told, and it is gone
    // when refreshEntry returns, as the deferred drawing check shows.
    EXPECT_TRUE(first.getUpdates()[0].windowLocked);
    EXPECT_FALSE(second.getUpdates()[0].windowLocked);
    EXPECT_FALSE(firstWindow->isDeferredDrawing());

    // Locked before: stays locked.
    firstWindow->setUpdateLocked(true);
    // Here the window was locked by the caller, so the refresh must leave that lock alone. Lifting
    // it would let the window draw before the caller is ready.
    informer.refreshEntry(child, true, false);
    EXPECT_TRUE(firstWindow->isDeferredDrawing());
    firstWindow->setUpdateLocked(false);

    // Without redraw nothing is sent after a rebuild.
    const size_t before = first.getUpdates().size();
    informer.refreshEntry(child, false, false);
    EXPECT_EQ(first.getUpdates().size(), before);
    firstWindow->release();
    secondWindow->release();
}

TEST_F(TreeInformerTest, ARebuildTellsBeforeAndAfterAndOpensTheRoot)
{
    TitledThing rootThing(u"root", 2);
    auto* tree = new GTree(u"T", &rootThing, GTree::kRetainData);
    TitleInformer informer(tree, 0);
    tree->releaseRef();
    TreeViewTesting::RecordingTreeViewer viewer(URect(0, 0, 10, 10), &informer);
    // The root is not filled at this point, which is why the first request yields a single notice
    // and no sub-entries.
    GTreeEntry* root = tree->getRootEntry();
    // Without flag 0x100 a rebuild request only sorts and redraws.
    informer.refreshEntry(root, true, true);
    ASSERT_EQ(viewer.getUpdates().size(), 1u);
    EXPECT_EQ(viewer.getUpdates()[0].flags, 512 | 256);
    EXPECT_FALSE(root->hasSubEntries());

    // Setting the flag by hand is enough to allow the rebuild, although the root has no
    // sub-entries yet. The rebuild then adds two notices to the one already recorded: flags 0
    // before the entries change and 512 | 256 after.
    root->setFlags(GTreeEntry::kFilled, true);
    informer.refreshEntry(root, true, true);
    ASSERT_EQ(viewer.getUpdates().size(), 3u);
    EXPECT_EQ(viewer.getUpdates()[1].flags, 0);
    EXPECT_EQ(viewer.getUpdates()[2].flags, 512 | 256);
    // Two entries, one for each sub-object that rootThing's count of 2 makes.
    EXPECT_EQ(root->countSubEntries(false), 2);
    // The new entries came from the informer again.
    EXPECT_TRUE(root->hasFlags(GTreeEntry::kFilled));
    EXPECT_TRUE(root->hasFlags(GTreeEntry::kOpen));
}

TEST_F(TreeInformerTest, ASortedTreeMovesTheEntryToItsPlace)
{
    TitledThing rootThing(u"root");
    auto* tree = new GTree(u"T", &rootThing, GTree::kSortEntries);
    TitleInformer informer(tree, 0);
    tree->releaseRef();
    TreeViewTesting::RecordingTreeViewer viewer(URect(0, 0, 10, 10), &informer);
    GTreeEntry* root = tree->getRootEntry();
    // The sorting needs the flag on the parent entry as well as kSortEntries on the tree.
    root->setFlags(GTreeEntry::kSorted, true);
    TitledThing a(u"a"), c(u"c"), b(u"B");
    int32 index = 0;
    // The explicit indexes 0, 1 and 2 put the entries in the order a, c, B. Ignoring case, B
    // belongs between a and c, so the refresh has to move it from index 2 to index 1.
    for (TitledThing* thing : {&a, &c, &b})
        tree->addEntry(root, thing, nullptr, index++);
    // Taken before the refresh, so that the check below proves the same entry moved and was not
    // replaced by a new one.
    GTreeEntry* entryB = root->subEntryAt(2);
    informer.refreshEntry(&b, true, false);
    EXPECT_EQ(root->subEntryAt(1), entryB);
    EXPECT_FALSE(entryB->hasFlags(GTreeEntry::kMoved)) << "cleared after the notice";
    ASSERT_EQ(viewer.getUpdates().size(), 1u);
    EXPECT_EQ(viewer.getUpdates()[0].flags, 256);
}

TEST_F(TreeInformerTest, AnEmptyCompositeAnswersNoneExceptTheEntryQuery)
{
    GTreeObjectsInformer composite;
    TitledThing thing(u"t");
    GTreeEntry entry(nullptr, nullptr, nullptr, &thing);
    // A non-null start value that is only compared, not used as a bitmap. It makes visible that
    // the icon queries set the pointer to null when there is no icon.
    UBitmap* icon = reinterpret_cast<UBitmap*>(&thing);
    CmArray list(0, 10);
    int32 options = 0;
    EXPECT_EQ(composite.getTitle(&thing), nullptr);
    EXPECT_FALSE(composite.renameObject(&entry, u"new"));
    EXPECT_EQ(composite.getObjectIcon(&thing, false, icon), 0);
    EXPECT_FALSE(composite.getEntryIcon(&entry, false, icon));
    EXPECT_EQ(icon, nullptr);
    EXPECT_FALSE(composite.isFolder(&thing, nullptr));
    EXPECT_FALSE(composite.getSubObjects(&thing, list, options));
    EXPECT_EQ(composite.hasSubObjects(&thing, false), 0);
    EXPECT_FALSE(composite.canRename(&thing));
    // An entry counts as shown unless an informer says otherwise, so a composite without informers
    // hides nothing, not even null.
    EXPECT_TRUE(composite.isShown(&entry));
    EXPECT_TRUE(composite.isShown(nullptr));

    auto* refuses = new TitleInformer;
    auto* accepts = new TitleInformer;
    accepts->renames = true;
    composite.addInformer(refuses);
    composite.addInformer(accepts);
    // A null informer is ignored, so the count below stays 2.
    composite.addInformer(nullptr);
    EXPECT_EQ(composite.countInformers(), 2);
    // The first informer refuses and the second accepts, so the composite must ask on after a
    // refusal.
    EXPECT_TRUE(composite.canRename(&thing));
    EXPECT_EQ(std::u16string(composite.getTitle(&thing)), u"t");
}

TEST_F(TreeInformerTest, FindObjectLooksAboveTheEntryAndTheRootHasNone)
{
    TitledThing rootThing(u"root", 2);
    auto* tree = new GTree(u"T", &rootThing, GTree::kRetainData);
    TitleInformer informer(tree, 0);
    tree->releaseRef();
    tree->fillEntry(tree->getRootEntry());
    GTreeEntry* child = tree->getRootEntry()->subEntryAt(0);
    // The things derive from CmObject, so this class name matches at the first entry looked at,
    // and the result shows where the search starts. findObject starts at the parent, which the
    // root lacks. findObjectFrom starts at the entry itself.
    EXPECT_EQ(informer.findObject(&rootThing, "CmObject"), nullptr);
    EXPECT_EQ(informer.findObject(child->getDataObject(), "CmObject"), &rootThing);
    EXPECT_EQ(informer.findObject(child->getDataObject(), nullptr), nullptr);
    EXPECT_EQ(GTreeInformer::findObjectFrom(child, "CmObject"), child->getDataObject());

    TreeViewTesting::RecordingTreeViewer viewer(URect(0, 0, 10, 10), &informer);
    GTreeSelection* selection = viewer.getTreeSelection();
    // While notifying, the selection refuses duplicates. With notices off it holds child twice and
    // the root once, which gives collectSelection a duplicate to drop.
    selection->setNotify(false);
    for (GTreeEntry* entry : {child, child, tree->getRootEntry()})
        selection->add(entry);
    CmArray objects(0, 10);
    EXPECT_TRUE(informer.collectSelection(objects, true, nullptr));
    EXPECT_EQ(objects.count(), 2); // each object once
    // Both objects are already in the list, so nothing is added and the answer is false.
    EXPECT_FALSE(informer.collectSelection(objects, true, &viewer));
    CmArray entries(0, 10);
    EXPECT_TRUE(informer.collectSelection(entries, false, &viewer));
    EXPECT_EQ(entries.at(0), child);
}

TEST_F(TreeInformerTest, TheStyleStartsAsResetStyleSetsIt)
{
    TitleInformer informer;
    UScheme* scheme = UScheme::getDefault();
    const UColor& brush24 = scheme->getBrush(24).getColor();
    const UColor& brush30 = scheme->getBrush(30).getColor();
    // Colour 0 depends on the scheme: when brushes 24 and 30 have the same colour it becomes
    // UColor(12), which keeps it apart from colour 1, taken from brush 30.
    const UColor expected[9] = {brush24 == brush30 ? UColor(12) : brush24,
                                brush30,
                                UColor(1),
                                UColor(9),
                                UColor(24),
                                UColor(7),
                                UColor(1),
                                UColor(7),
                                scheme->getBrush(31).getColor()};
    for (int32 i = 0; i < 9; ++i)
        EXPECT_EQ(informer.getColor(i), expected[i]) << i;
    EXPECT_EQ(informer.getStyle().closedIcon, nullptr);
    EXPECT_EQ(informer.getStyle().openIcon, nullptr);
    // Without a brush of its own the style falls back to the scheme's brush 28. setBrush(5)
    // replaces that until resetStyle sets the style's brush to null again.
    EXPECT_TRUE(informer.getBrush().getColor().isEqual(&scheme->getBrush(28).getColor()));
    informer.setBrush(5);
    const UColor five(5);
    EXPECT_EQ(informer.getBrush().getColor(), five);
    informer.resetStyle();
    EXPECT_EQ(informer.getStyle().brush, nullptr);
    // The shared font takes colour 8 while a selected row is drawn.
    GTreeInformer::setDrawingSelected(true);
    EXPECT_EQ(informer.getFont().getColor(), expected[8]);
    // The setting is static and outlives this informer, so it must be switched off again for the
    // tests that follow.
    GTreeInformer::setDrawingSelected(false);
}
