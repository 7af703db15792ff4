// A tree's attribute form as an XML document "Tree": restored into a new tree
// and into one with entries, which keeps its root when the restore fails; a
// restored tree is walked, sorted, searched and stored again.
#include "base/archive/fattributes.h"
#include "gui/tree/gtree.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>

namespace
{

void treeAttributesExercise(GTree& tree)
{
    GTreeIterator walk(&tree, GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
    {
        Veltraxon::String path;
        tree.getPath(entry, path, u'\\', nullptr);
        if (entry->getTree() != &tree) std::abort();
    }
    tree.sortAll();
    tree.findEntryByPath(u"Root\\A", u'\\', nullptr, true);
    FAttributes stored;
    tree.storeAttributes(stored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FXmlArchive archive(&stream, false);
    FAttributes list;
    if (!archive.readAttributes("Tree", list)) return 0;
    auto* fresh = new GTree;
    if (fresh->restoreAttributes(list)) treeAttributesExercise(*fresh);
    if (!fresh->getRootEntry()) std::abort();
    fresh->releaseRef();

    auto* tree = new GTree(u"Root", nullptr, 0);
    GTreeEntry* root = tree->getRootEntry();
    tree->addEntry(root, u"A", -1);
    list.rewindLists();
    if (!tree->restoreAttributes(list) && tree->getRootEntry() != root) std::abort();
    treeAttributesExercise(*tree);
    tree->releaseRef();
    return 0;
}
