// Every container's readBinary, through the binary object archive and the
// simple object archive; the first byte picks the container and the archive.
#include "base/archive/fnewarchive.h"
#include "base/containers/cmcontainer.h"
#include "base/object/fclass.h"
#include "storage/archive/fsimplearchive.h"
#include "support/fuzzing.h"

#include <memory>

namespace {

constexpr const char* kContainerClasses[] = {
    "CmArray",      "CmOrderedArray",   "CmLinkedList",      "CmDLinkedList", "CmHashTable",
    "CmBTree",      "CmDictionary",     "CmHashDictionary",  "CmBTreeDictionary",
    "CmQueue",      "CmStack",          "CmBitSet",
};
constexpr size_t kClassCount = sizeof(kContainerClasses) / sizeof(kContainerClasses[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const char* className = kContainerClasses[(data[0] >> 1) % kClassCount];
    CmObject* object = FClassRegistry::instance()->createInstance(className);
    if (!object) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    std::unique_ptr<FArchive> archive;
    if (data[0] & 1)
        archive = std::make_unique<FSimpleArchive>(&stream, false);
    else
        archive = std::make_unique<FNewArchive>(&stream, false);
    // Associations are read by the dictionaries, which own their keys and
    // values; alone they hold them for nobody.
    object->readBinary(*archive);
    if (object->isA("CmContainer"))
    {
        auto* container = static_cast<CmContainer*>(object);
        for (int32 i = 0; i < container->count() && i < 64; ++i)
            container->at(i);
    }
    object->releaseRef();
    return 0;
}
