// The pool's media, user attributes and the pool itself, each record and as
// objects of a binary archive, written by the classes themselves.
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "audio/pool/puserattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "gui/tree/gtree.h"
#include "seeds/seeds.h"

// Builds two media, an attribute list, a plain pool and a pool with a tree, then writes them as
// single records and as objects in shared archives. All of them stay alive until the last archive
// is done and are released together at the end.
QUIVRA_SEEDS(poolmedia)
{
    std::vector<Seeds::Seed> seeds;
    // Both media are given this one path object, which is released with the rest at the end.
    auto* path = new FNPath(u"/tmp/poolmedia/kick.wav", FPath::kFile);
    auto* plain = new PMediaDescriptor;
    plain->setPath(path);
    auto* full = new PMediaDescriptor;
    full->setPath(path);
    full->setHistoryNumber(2);
    full->setOriginTime(86390.5);
    full->setAssetOID(u"asset-7");
    // The three attributes hold an integer, a text and a floating-point number, so the record
    // covers three kinds of Variant.
    full->getMedium()->setAttribute("UserAttr1", Variant(static_cast<int64>(5)), true);
    full->getMedium()->setAttribute("Note", Variant(u"take two"), true);
    full->getMedium()->setAttribute("Level", Variant(0.5), true);
    auto* attributes = new PUserAttributes;
    attributes->add(new PUserAttribute(u"Mood", PUserAttribute::kText));
    // The same name is added a second time and the entry at index 1 is removed afterwards, so the
    // list has been through a repeated name and a removal before it is written.
    attributes->add(new PUserAttribute(u"Mood", PUserAttribute::kText));
    attributes->add(new PUserAttribute(u"Done", PUserAttribute::kCheckMark));
    attributes->removeAt(1);
    auto* pool = new PPool;
    (void)pool->getId();
    // A pool with a tree worth reading: media in "Audio", a take in a record
    // folder below it, a medium in the trash, user attributes.
    auto* treePool = new PPool(static_cast<MRoot*>(nullptr));
    GTreeEntry* takes = treePool->getMediaTree()->addEntry(treePool->getAudioFolderEntry(), u"Takes", -1);
    // The record folder and the recorded flag are both set before insertMedium is called for the
    // take, so they are in place when the pool files it.
    treePool->setRecordFolder(takes->getId());
    // Clones go into the tree, so flagging the take or moving a medium to the trash leaves full
    // and plain as they are for their own seeds.
    auto* take = static_cast<PMediaDescriptor*>(full->clone());
    take->setMediaFlags(PMediaDescriptor::kMediaRecorded);
    treePool->insertMedium(take);
    auto* binned = static_cast<PMediaDescriptor*>(plain->clone());
    treePool->insertMedium(binned);
    // The medium is inserted first, because the move needs an entry that is already in the tree.
    treePool->moveEntryToTrash(binned);
    treePool->setUserAttributes(static_cast<PUserAttributes*>(attributes->clone()));
    // Writes the object's own record without passing it through writeObject; the archive ends
    // before the content is read.
    const auto recordOf = [](CmObject* object)
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            object->writeBinary(archive);
        }
        return Seeds::contentOf(stream);
    };
    seeds.push_back({"medium-record", recordOf(plain)});
    seeds.push_back({"medium-attributes-record", recordOf(full)});
    seeds.push_back({"userattributes-record", recordOf(attributes)});
    seeds.push_back({"pool-tree-record", recordOf(treePool)});
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(full, true);
            archive.writeObject(attributes, true);
            archive.writeObject(pool, true);
            archive.writeObject(plain, true);
        }
        seeds.push_back({"objects", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(treePool, true);
            // The take already belongs to treePool, so this archive is given an object that the
            // pool written before it also holds.
            archive.writeObject(take, true);
        }
        seeds.push_back({"pool-tree-objects", Seeds::contentOf(stream)});
    }
    path->releaseRef();
    plain->releaseRef();
    full->releaseRef();
    attributes->releaseRef();
    pool->releaseRef();
    take->releaseRef();
    binned->releaseRef();
    treePool->releaseRef();
    return seeds;
}
