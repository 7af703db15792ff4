// Seeds of the vocabulary harness: trees written as the bundle's documents
// are, with categories, instruments, a category without entries and one of
// the "?" kind, plus a child list broken by an object that is no node.
#include "seeds/seeds.h"

#include "audio/media/fcategorytree.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Only the root's attributes are stored, so the document element is typelist and the root does not
// appear as an object of its own. The list is a temporary copy, released once the XML is written.
Seeds::Bytes categoryTreeSeedOf(UNode& root)
{
    auto* list = new FAttributes;
    root.storeAttributes(*list);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.writeDocument("typelist", *list);
    }
    list->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(categorytree)
{
    std::vector<Seeds::Seed> seeds;
    auto* root = new UNode("root", nullptr);
    // A child is given its parent in the constructor and is also added to that parent. The nodes
    // below follow the same pattern.
    auto* keys = new CategoryNode(Veltraxon::String("Keyboard"), root);
    keys->colorIndex = 7;
    root->addChild(keys);
    for (const char* name : {"Piano", "Organ"})
    {
        auto* entry = new TypeNode(Veltraxon::String(name), keys);
        entry->gmPrg = 16;
        keys->addChild(entry);
    }
    auto* drums = new CategoryNode(Veltraxon::String("Drum&Perc"), root);
    // The ampersand has to be escaped in XML, so this name exercises that path as well.
    root->addChild(drums);
    auto* kick = new TypeNode(Veltraxon::String("Kick"), drums);
    kick->transposeLock = 1;
    // A negative number and a set lock, in contrast to the two keyboard entries, which both use
    // 16.
    kick->gmPrg = -1;
    drums->addChild(kick);
    root->addChild(new CategoryNode(Veltraxon::String("Empty"), root));
    root->addChild(new CategoryNode(Veltraxon::String(u"?Gr\u00fcn"), root));
    seeds.push_back({"categories", categoryTreeSeedOf(*root)});
    // Only the root is released here, and the nodes under it get no release of their own.
    root->releaseRef();

    auto* bare = new UNode("root", nullptr);
    seeds.push_back({"bare-root", categoryTreeSeedOf(*bare)});
    bare->releaseRef();

    // Written out by hand because the tree classes are not used to build such a list. The foreign
    // object stands between two category nodes, so a reader meets it after one good child and with
    // another still to come. The last node also has no name string.
    seeds.push_back({"broken-children",
                     Seeds::bytesOf("<?xml version=\"1.0\" encoding=\"utf-8\"?><typelist><list name=\"Children\" "
                                    "type=\"obj\"><obj class=\"CategoryNode\" ID=\"1\"><string name=\"String\" "
                                    "value=\"A\"/></obj><obj class=\"FAttributes\" ID=\"2\"/><obj "
                                    "class=\"CategoryNode\" ID=\"3\"/></list></typelist>")});
    return seeds;
}
