// The pool's media and what the pool keeps with them, in their binary forms:
// a media descriptor read as each class version (version 0 has no attribute
// list), the user attribute list, the pool's record as each of its class
// versions (its folder tree, record folder, ID and user attributes) and the
// objects of a binary archive (the pool, descriptors, attributes). What is read is then used as the pool uses
// it.
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "audio/pool/puserattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/strings/vstring.h"
#include "gui/tree/gtree.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

// Reads records as a chosen class version.
class PoolMediaFuzzArchive : public FNewArchive
{
public:
    PoolMediaFuzzArchive(FStream* stream, int32 version) : FNewArchive(stream, false), version(version) {}
    int32 getClassVersion(const char* className) override
    {
        return version >= 0 ? version : FNewArchive::getClassVersion(className);
    }

private:
    int32 version;
};

// The pool's tree as its users walk and change it.
void usePool(PPool& pool)
{
    const int32 count = pool.countMedia();
    for (int32 i = 0; i < count && i < 16; ++i)
        if (PMediaDescriptor* medium = pool.getMediumAt(i))
        {
            (void)pool.isMediumInTrash(medium);
            (void)pool.getMediumFolder(medium);
            (void)pool.indexOfMedium(medium);
            pool.moveEntryToTrash(medium);
            pool.putMediumBack(medium);
        }
    if (GTreeEntry* record = pool.getRecordFolder()) (void)pool.setRecordFolder(record->getId());
    auto* fresh = new PMediaDescriptor;
    pool.insertMedium(fresh);
    pool.removeFromTree(fresh);
    fresh->releaseRef();
    PPool copy(pool);
    (void)copy.countMedia();
}

void useObject(CmObject* object)
{
    if (!object) return;
    if (object->isA("PMediaDescriptor"))
    {
        auto* medium = static_cast<PMediaDescriptor*>(object);
        Veltraxon::String text;
        medium->getInfoText(text);
        medium->updateName(false);
        (void)medium->getHistoryNumber();
        (void)medium->getAssetOID().length();
        Veltraxon::IMedium* face = medium->getMedium();
        (void)face->hasAttribute("Key");
        (void)face->getName();
        auto* copy = static_cast<PMediaDescriptor*>(medium->clone());
        (void)copy->isEqual(medium);
        copy->releaseRef();
    }
    else if (object->isA("PUserAttributes"))
    {
        auto* list = static_cast<PUserAttributes*>(object);
        PUserAttributes copy(*list);
        for (int32 i = 0; i < copy.count(); ++i)
            if (PUserAttribute* attribute = copy.at(i))
            {
                copy.makeUniqueTitle(attribute, nullptr);
                (void)PUserAttributes::getTypeName(attribute->getType());
            }
        copy.addNew();
    }
    else if (object->isA("PPool"))
    {
        auto* pool = static_cast<PPool*>(object);
        (void)pool->getId();
        usePool(*pool);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    for (int32 version : {0, 1})
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        PoolMediaFuzzArchive archive(&stream, version);
        auto* medium = new PMediaDescriptor;
        medium->readBinary(archive);
        useObject(medium);
        medium->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* list = new PUserAttributes;
        list->readBinary(archive);
        useObject(list);
        list->releaseRef();
    }
    for (int32 version : {1, 2, 3})
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        PoolMediaFuzzArchive archive(&stream, version);
        PPool pool;
        if (pool.readBinary(archive)) usePool(pool);
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        for (int32 i = 0; i < 4; ++i)
        {
            CmObject* object = archive.readObject(nullptr, true);
            if (!object) break;
            useObject(object);
            object->releaseRef();
        }
    }
    return 0;
}
