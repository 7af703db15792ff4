// A tree's binary archive, as settings and projects keep it: the input read
// as a tree object (either class) and, in place, into a tree that has entries
// already, which must keep its root when the read fails. A tree read is
// walked both ways, sorted, searched by path and written again.
#include "base/archive/fnewarchive.h"
#include "gui/tree/gtree.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>

namespace
{

void treeArchiveExercise(GTree& tree)
{
    GTreeIterator walk(&tree, GTreeIterator::kDeep);
    int32 forward = 0;
    while (GTreeEntry* entry = walk.next())
    {
        ++forward;
        Veltraxon::String path;
        tree.getPath(entry, path, u'\\', nullptr);
        if (entry->getTree() != &tree) std::abort();
    }
    int32 backward = 0;
    walk.last();
    while (walk.previous())
        ++backward;
    if (forward != backward) std::abort();
    tree.sortAll();
    tree.findEntryByPath(u"Root\\A", u'\\', nullptr, true);
    FMemoryStream again;
    FNewArchive out(&again, true);
    out.writeObject(&tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        if (CmObject* object = archive.readObject("GTree"))
        {
            auto* tree = static_cast<GTree*>(object);
            if (!tree->getRootEntry()) std::abort();
            treeArchiveExercise(*tree);
            tree->releaseRef();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* tree = new GTree(u"Root", nullptr, GTree::kSortEntries);
        GTreeEntry* root = tree->getRootEntry();
        tree->addEntry(tree->addEntry(root, u"A", -1), u"A1", -1);
        if (archive.readClass())
        {
            if (!tree->readBinary(archive) && tree->getRootEntry() != root) std::abort();
            treeArchiveExercise(*tree);
        }
        tree->releaseRef();
    }
    return 0;
}
