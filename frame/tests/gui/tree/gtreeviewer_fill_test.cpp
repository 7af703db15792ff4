// A tree viewer over an informer that fills folders on demand: opening a
// folder fills it, the rows follow the open folders, and focusing an entry
// opens the folder it lies in.

#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeviewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The value alone decides an entry's place in the tree, so a test can name the expected rows as
// plain numbers.
struct FillNumber : CmObject
{
    explicit FillNumber(int32 value) : value(value) {}
    int32 value;
};

// Builds the tree by arithmetic: a value below 10 is a folder holding value * 10 + 1 to value * 10
// + 3. Root 0 gives 1, 2, 3 and entry 2 gives 21, 22, 23, which are leaves, so the tree ends at
// the second level.
class FillNumberInformer : public GTreeInformer
{
public:
    bool isFolder(CmObject* object, GTreeEntry*) override { return static_cast<FillNumber*>(object)->value < 10; }
    bool getSubObjects(CmObject* object, CmContainer& out, int32&) override
    {
        const int32 value = static_cast<FillNumber*>(object)->value;
        if (value >= 10) return false;
        for (int32 i = 1; i <= 3; ++i)
            out.add(new FillNumber(value * 10 + i));
        return true;
    }
    const char16* getTitle(CmObject* object) override
    {
        // The returned pointer refers to the member text, so it holds only until the next call.
        // Only the last digit is shown: 21 is titled "1".
        text = std::u16string(1, char16(u'0' + static_cast<FillNumber*>(object)->value % 10));
        return text.c_str();
    }
    void selectionChanged(GTreeViewerBase*) override { selections++; }
    bool activateEntry(GTreeEntry* entry, int32 options) override
    {
        activated.push_back({static_cast<FillNumber*>(entry->getDataObject())->value, options});
        return true;
    }
    std::u16string text;
    int32 selections = 0;
    std::vector<std::pair<int32, int32>> activated;
};

struct FillValueFilter : GTreeFilter
{
    explicit FillValueFilter(int32 wanted) : wanted(wanted) {}
    bool accept(GTreeEntry* entry) override
    {
        return static_cast<FillNumber*>(entry->getDataObject())->value == wanted;
    }
    int32 wanted;
};

std::vector<int32> fillValuesOf(const std::vector<GTreeEntry*>& entries)
{
    std::vector<int32> values;
    for (GTreeEntry* entry : entries)
        values.push_back(static_cast<FillNumber*>(entry->getDataObject())->value);
    return values;
}


// The rows come back in display order. The iterator belongs to the caller and is deleted here; if
// the viewer gives none, the list is empty.
std::vector<GTreeEntry*> fillRowsOf(GTreeViewerBase* viewer)
{
    std::vector<GTreeEntry*> rows;
    if (GTreeRowIterator* walk = viewer->newRowIterator())
    {
        while (GTreeEntry* entry = walk->next())
            rows.push_back(entry);
        delete walk;
    }
    return rows;
}

} // namespace

TEST(TreeViewerOnDemand, FoldersFillWhenOpenedAndFocusingOpensTheFolderOfTheEntry)
{
    auto* root = new FillNumber(0);
    auto* informer = new FillNumberInformer;
    auto* tree = new GTree(u"Numbers", root, GTree::kRetainData);
    informer->setTree(tree);
    // The informer keeps the tree alive from here on, so the raw tree pointer is good only until
    // the informer is released at the end.
    tree->releaseRef();
    EXPECT_EQ(tree->getInformer(), informer);
    // The viewer opens the root, which fills it; the root itself has no row.
    auto* viewer = new GTreeViewer(URect{0, 0, 100, 100}, informer, 0x2);
    EXPECT_EQ(fillValuesOf(fillRowsOf(viewer)), (std::vector<int32>{1, 2, 3}));
    GTreeEntry* two = tree->getRootEntry()->subEntryAt(1);
    tree->setOpen(two, true);
    EXPECT_EQ(fillValuesOf(fillRowsOf(viewer)), (std::vector<int32>{1, 2, 21, 22, 23, 3}));
    tree->setAllOpen(true);
    // Three folders and nine leaves make 12; the root is not counted.
    EXPECT_EQ(fillRowsOf(viewer).size(), 12u);
    tree->setAllOpen(false);
    EXPECT_EQ(fillRowsOf(viewer).size(), 3u);

    // Finding searches the whole tree; focusing an entry opens its folder.
    FillValueFilter filter(32);
    CmLinkedList found;
    ASSERT_TRUE(tree->collectEntries(filter, found));
    auto* entry = static_cast<GTreeEntry*>(found.at(0));
    found.removeAll();
    EXPECT_EQ(GTreeInformer::findObjectFrom(entry, "CmObject"), entry->getDataObject());
    // Entry 32 lies in folder 3, which setAllOpen(false) has just closed, so the open flag checked
    // next can only come from the focusing.
    viewer->setFocusEntry(entry, false, true);
    EXPECT_TRUE(entry->getParentEntry()->hasFlags(GTreeEntry::kOpen));
    EXPECT_GE(informer->selections, 1);
    EXPECT_EQ(informer->getSelectedEntry(), entry);

    informer->setOptions(GTreeInformer::kReadOnly, true);
    EXPECT_EQ(informer->getOptions(), 7u);
    viewer->releaseRef();
    // The informer must outlive the viewer for this check, hence viewer first, then informer, then
    // the test's own reference to the root.
    EXPECT_EQ(informer->countViewers(), 0);
    informer->releaseRef();
    root->releaseRef();
}
