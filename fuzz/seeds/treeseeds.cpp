// Seeds of the tree harnesses: trees of named entries and of data objects,
// with a filled folder and ids, in the binary archive (both tree classes) and
// as the XML document "Tree" of their attribute form.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/tree/gtree.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Root with A (A1, A2, a text object), B (filled: not stored) and C (kept
// although filled); sorted, with a descending root.
GTree* treeSeedTree(GTree* tree)
{
    GTreeEntry* root = tree->getRootEntry();
    root->setSortDirection(-1);
    GTreeEntry* a = tree->addEntry(root, u"A", -1);
    tree->addEntry(a, u"A1", -1);
    tree->addEntry(a, u"A2", -1);
    auto* text = new CmString(u"text");
    tree->addEntry(a, text, nullptr, -1);
    if (tree->getFlags() & GTree::kRetainData) text->releaseRef(); // else the tree took it
    a->setFlags(GTreeEntry::kOpen | GTreeEntry::kCurrent, true);
    GTreeEntry* b = tree->addEntry(root, u"B", -1);
    tree->addEntry(b, u"from the informer", -1);
    b->setFlags(GTreeEntry::kFilled, true);
    GTreeEntry* c = tree->addEntry(root, u"C", -1);
    tree->addEntry(c, u"kept", -1);
    c->setFlags(GTreeEntry::kFilled | GTreeEntry::kKeepFilled, true);
    return tree;
}

Seeds::Bytes treeSeedBinary(GTree* tree)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(tree);
    }
    tree->releaseRef();
    return Seeds::contentOf(stream);
}

Seeds::Bytes treeSeedDocument(GTree* tree)
{
    FAttributes list;
    tree->storeAttributes(list);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.writeDocument("Tree", list);
    }
    tree->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(treearchive)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"named", treeSeedBinary(treeSeedTree(
                                  new GTree(u"Root", nullptr, GTree::kRetainData | GTree::kSortEntries)))});
    seeds.push_back(
        {"container", treeSeedBinary(treeSeedTree(new GContainerTree(u"Root", nullptr, GTree::kTakeData)))});
    seeds.push_back({"empty", treeSeedBinary(new GTree(u"Root", nullptr, 0))});
    return seeds;
}

QUIVRA_SEEDS(treeattributes)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"named", treeSeedDocument(treeSeedTree(
                                  new GTree(u"Root", nullptr, GTree::kRetainData | GTree::kSortEntries)))});
    auto* filled = new GTree(u"Root", nullptr, 0);
    filled->getRootEntry()->setFlags(GTreeEntry::kFilled, true);
    seeds.push_back({"filled_root", treeSeedDocument(filled)});
    return seeds;
}
