// Seeds of the archive harnesses, written by the archives themselves.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fcontainerfile.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/friffile.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmassociation.h"
#include "base/containers/cmbitset.h"
#include "base/containers/cmbtree.h"
#include "base/containers/cmdictionary.h"
#include "base/containers/cmhashtable.h"
#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmorderedarray.h"
#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/cmregularexpression.h"
#include "storage/archive/fbinarchive.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/xml/fxmlarchive.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

using Seeds::Bytes;
using Seeds::Seed;

// An attribute list with every kind of value the archives store.
FAttributes* richList(int depth = 0)
{
    // Nesting follows depth: richList() holds a list at depth 1, which holds one at depth 2, where
    // the recursion ends. A higher argument therefore gives a smaller tree, and richList(2) has no
    // "sub" at all.
    auto* list = new FAttributes;
    list->setInt("count", 42);
    list->setInt("negative", -7);
    // 0.25 has an exact binary form, so a text archive can store and restore it without rounding.
    list->setFloat("ratio", 0.25);
    list->setString("name", "seed");
    list->setWideString("wide", u"Gr\u00fc\u00dfe");
    // Values from both ends of the byte range, including zero and bytes above 127, which could not
    // pass as plain text.
    const uint8 block[] = {0, 1, 2, 3, 250, 251, 252, 253};
    list->setBinary("block", block, sizeof block);
    // Both expressions go under the same key, so the archives meet a list of objects as well as
    // single ones.
    list->addListObject("items", new CmRegularExpression("a*b?", false), true);
    list->addListObject("items", new CmRegularExpression("x", true), true);
    if (depth < 2) list->setObject("sub", richList(depth + 1), 1);
    auto* url = new FUrl(u"http://example.org:8080/path/file.txt");
    list->setObject("url", url, 1);
    return list;
}

// Objects of several classes, each as a top-level object.
std::vector<std::pair<const char*, CmObject*>> sampleObjects()
{
    // The order matters to callers: the container file seed takes the first three entries, and the
    // XML seed adds entry 0 a second time. New samples belong at the end. The caller has to pass
    // the result to releaseAll.
    std::vector<std::pair<const char*, CmObject*>> objects;
    objects.emplace_back("attributes", richList());
    auto* array = new CmArray(0, 7);
    array->ownership = 1;
    array->add(richList(1));
    array->add(new CmRegularExpression("*.wav", false));
    objects.emplace_back("array", array);
    // Unlike the array above, ownership is not set here, and the same URL is added twice, so an
    // archive meets one object at two places inside a container. releaseAll depends on this
    // layout.
    auto* holding = new CmArray;
    auto* shared = new FUrl(u"file:///tmp/a");
    holding->add(shared);
    holding->add(shared);
    objects.emplace_back("holding", holding);
    // 70 bits do not fill whole bytes (8 * 8 + 6), and bit 69 is the last one, so the partly used
    // end of the set carries data.
    auto* bits = new CmBitSet(70);
    bits->setBit(3);
    bits->setBit(69);
    objects.emplace_back("bits", bits);
    auto* dictionary = new CmBTreeDictionary;
    dictionary->ownership = 1;
    dictionary->add(new CmAssociation(new CmRegularExpression("k", true), new FUrl(u"http://a/b")));
    objects.emplace_back("dictionary", dictionary);
    auto* message = new FMessage("update");
    message->setInt("value", 5);
    message->setString16("text", u"hello");
    objects.emplace_back("message", message);
    return objects;
}

void releaseAll(std::vector<std::pair<const char*, CmObject*>>& objects)
{
    // The special case is found by its name: if "holding" is renamed in sampleObjects, the name
    // here must change too, or its URL is never released.
    for (auto& [name, object] : objects)
    {
        // "holding" holds its one element twice but without a reference:
        // nobody else releases it.
        CmObject* held = std::strcmp(name, "holding") == 0 ? static_cast<CmArray*>(object)->at(0) : nullptr;
        // The element was fetched before this call, since the array may be gone afterwards.
        object->releaseRef();
        if (held) held->releaseRef();
    }
}

} // namespace

QUIVRA_SEEDS(newarchive)
{
    std::vector<Seed> seeds;
    auto objects = sampleObjects();
    for (auto& [name, object] : objects)
    {
        // A new stream and archive for each object, so that the first write is a full one and
        // never refers back to an object from an earlier seed.
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        archive.writeObject(object, true);
        archive.writeObject(object, true); // a back-reference
        seeds.push_back({name, Seeds::contentOf(stream)});
    }
    releaseAll(objects);
    return seeds;
}

// The same samples and the same double write as for the new archive, so a seed name such as "bits"
// stands for the same object in both sets.
QUIVRA_SEEDS(simplearchive)
{
    std::vector<Seed> seeds;
    auto objects = sampleObjects();
    for (auto& [name, object] : objects)
    {
        FMemoryStream stream;
        FSimpleArchive archive(&stream, true);
        archive.writeObject(object, true);
        archive.writeObject(object, true);
        seeds.push_back({name, Seeds::contentOf(stream)});
    }
    releaseAll(objects);
    return seeds;
}

QUIVRA_SEEDS(binarchive)
{
    std::vector<Seed> seeds;
    // 0 gives three nested lists and 2 gives a single flat one, so "list0" is the larger seed.
    for (int depth : {0, 2})
    {
        FAttributes* list = richList(depth);
        FMemoryStream stream;
        FBinArchive archive(&stream, true);
        // The table is set up before writeList receives it, and each list gets a fresh one, so
        // nothing noted for one list carries over to the next.
        CmHashTable written(50);
        FBinArchive::setUpArchiveTable(written);
        archive.writeList(*list, written);
        seeds.push_back({"list" + std::to_string(depth), Seeds::contentOf(stream)});
        list->releaseRef();
    }
    return seeds;
}

// The first byte: the container (index times 2) and the archive (bit 0: the
// simple archive), as the harness reads it.
QUIVRA_SEEDS(containers)
{
    // index is part of the seed format: it must match the harness's numbering, whatever the order
    // of the table below.
    struct Maker
    {
        int index;
        const char* name;
        std::function<CmObject*()> make;
    };
    // Ownership is set before the elements go in. The elements are not released here; the caller
    // later releases just the container.
    auto fill = [](CmContainer* container)
    {
        container->ownership = 1;
        container->add(new CmRegularExpression("one", true));
        container->add(new CmRegularExpression("two", true));
        container->add(new CmRegularExpression("three", false));
        return container;
    };
    const Maker makers[] = {
        {0, "array", [&] { return fill(new CmArray(0, 4)); }},
        {1, "orderedarray", [&] { return fill(new CmOrderedArray); }},
        {2, "linkedlist", [&] { return fill(new CmLinkedList); }},
        {3, "dlinkedlist", [&] { return fill(new CmDLinkedList); }},
        {4, "hashtable", [&] { return fill(new CmHashTable(5)); }},
        {5, "btree", [&] { return fill(new CmBTree); }},
        {6, "dictionary",
         [] {
             auto* d = new CmDictionary;
             d->ownership = 1;
             d->add(new CmAssociation(new CmRegularExpression("k1", true), new CmRegularExpression("v1", true)));
             // A key without a value, so the null case is written as well.
             d->add(new CmAssociation(new CmRegularExpression("k2", true), nullptr));
             return d;
         }},
        {7, "hashdictionary",
         [] {
             auto* d = new CmHashDictionary;
             d->ownership = 2;
             // A sharing dictionary takes references of its own.
             auto* key = new CmRegularExpression("k1", true);
             auto* value = new CmRegularExpression("v1", true);
             d->addAssociation(key, value);
             key->releaseRef();
             value->releaseRef();
             return d;
         }},
        {8, "btreedictionary",
         [] {
             auto* d = new CmBTreeDictionary;
             d->ownership = 1;
             d->add(new CmAssociation(new CmRegularExpression("k1", true), new CmRegularExpression("v1", true)));
             return d;
         }},
        {9, "queue", [&] { return fill(new CmQueue); }},
        {10, "stack", [&] { return fill(new CmStack); }},
        {11, "bitset",
         [] {
             auto* b = new CmBitSet(40);
             b->setBit(1);
             b->setBit(39);
             return b;
         }},
    };
    std::vector<Seed> seeds;
    for (const Maker& maker : makers)
        for (int simple : {0, 1})
        {
            // Made anew for both archives, because the object is released at the end of each pass.
            CmObject* object = maker.make();
            FMemoryStream stream;
            {
                std::unique_ptr<FArchive> archive;
                if (simple)
                    archive = std::make_unique<FSimpleArchive>(&stream, true);
                else
                    archive = std::make_unique<FNewArchive>(&stream, true);
                // The object writes its own content instead of going through writeObject, as the
                // top-level seeds do; the leading byte added below tells which container it is.
                object->writeBinary(*archive);
            }
            // For example, the ordered array (index 1) gives 2 with the new archive and 3 with the
            // simple one; the bit set (index 11) gives 22 and 23. An index above 127 would no
            // longer fit the byte.
            Bytes bytes{static_cast<uint8>(maker.index * 2 + simple)};
            const Bytes content = Seeds::contentOf(stream);
            bytes.insert(bytes.end(), content.begin(), content.end());
            seeds.push_back({std::string(maker.name) + (simple ? "-simple" : ""), bytes});
            object->releaseRef();
        }
    return seeds;
}

// Two ways to a document: one attribute list written directly, and several named roots collected
// first and then written together.
QUIVRA_SEEDS(xmlarchive)
{
    std::vector<Seed> seeds;
    {
        FAttributes* list = richList();
        FMemoryStream stream;
        FXmlArchive archive(&stream, true);
        archive.writeDocument("Doc", *list);
        seeds.push_back({"document", Seeds::contentOf(stream)});
        list->releaseRef();
    }
    {
        auto objects = sampleObjects();
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            for (auto& [name, object] : objects)
                archive.addRoot(name, object);
            // The attribute list from entry 0 again under a second name, so two roots share one
            // object.
            archive.addRoot("again", objects[0].second);
            archive.write("Doc");
        }
        seeds.push_back({"roots", Seeds::contentOf(stream)});
        // Released after the archive's scope has ended, since the archive was given plain pointers
        // to these objects.
        releaseAll(objects);
    }
    return seeds;
}

QUIVRA_SEEDS(riff)
{
    std::vector<Seed> seeds;
    for (int order : {0, 1})
    {
        FMemoryStream stream;
        // Set before the first write, so that the whole file, form header included, has one byte
        // order.
        stream.setByteOrder(order);
        FRiffFile file(&stream);
        file.beginForm(0x57415645);
        file.beginChunk(0x666D7420);
        stream.writeInt32(16);
        stream.writeInt32(44100);
        file.endChunk();
        file.beginList(0x4C495354, 0x494E464F);
        file.beginChunk(0x494E414D);
        // Five bytes: four letters and one zero. The odd length is the case in which RIFF calls
        // for a padding byte after the chunk.
        stream.writeRaw("name\0", 5);
        file.endChunk();
        file.endList();
        file.beginChunk(0x64617461);
        // The values run from 0 to 15000, within int16, and make 32 bytes of content.
        for (int i = 0; i < 16; ++i)
            stream.writeInt16(static_cast<int16>(i * 1000));
        file.endChunk();
        file.endForm();
        seeds.push_back({order ? "big" : "little", Seeds::contentOf(stream)});
    }
    return seeds;
}

// The form type first, as the harness reads it.
QUIVRA_SEEDS(containerfile)
{
    std::vector<Seed> seeds;
    constexpr int32 formType = 0x51565254;
    auto objects = sampleObjects();
    FMemoryStream stream;
    {
        FContainerFile file(&stream);
        // Takes the attributes, the array and the one holding the same URL twice.
        for (size_t i = 0; i < 3; ++i)
            file.addRoot(objects[i].first, objects[i].second);
        file.write(formType);
    }
    // Lowest byte first, whatever the machine's own order: 0x51565254 becomes 54 52 56 51 in hex.
    Bytes bytes{formType & 0xFF, (formType >> 8) & 0xFF, (formType >> 16) & 0xFF, uint8((formType >> 24) & 0xFF)};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    seeds.push_back({"roots", bytes});
    // Releases the whole set, including the objects that were not written.
    releaseAll(objects);
    return seeds;
}
