// Small queries over the media of one pool, in the pool's order, looking only
// at its descriptors: by position and class, by file, by asset identifier.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fpath.h"
#include "gui/tree/gtree.h"

#include <cstring>

namespace
{

bool poolLookupSamePath(FPath* a, const FPath* b)
{
    return a && b && a->isEqual(b);
}

// The pool's media in tree order, without references.
struct PoolLookupMedia
{
    explicit PoolLookupMedia(const PPool& pool) : list(pool.getMedia()) {}
    int32 count() const { return static_cast<int32>(list.size()); }
    PMediaDescriptor* at(int32 index) const { return list[static_cast<std::size_t>(index)]; }
    std::vector<PMediaDescriptor*> list;
};

} // namespace

PMediaDescriptor* PPool::getMediumAt(int32 index, const char* className) const
{
    if (index < 0 || !mediaTree) return nullptr;
    GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
    {
        auto* medium = dynamic_cast<PMediaDescriptor*>(entry->getDataObject());
        if (!medium || (className && !medium->isA(className))) continue;
        if (index-- == 0) return medium;
    }
    return nullptr;
}

int32 PPool::indexOfMedium(const PMediaDescriptor* medium) const
{
    const PoolLookupMedia media(*this);
    for (int32 i = 0; medium && i < media.count(); ++i)
        if (media.at(i) == medium) return i;
    return -1;
}

int32 PPool::collectMediaWithFile(const FPath* path, CmContainer& container) const
{
    int32 added = 0;
    const PoolLookupMedia media(*this);
    for (int32 i = 0; path && i < media.count(); ++i)
        if (PMediaDescriptor* medium = media.at(i); poolLookupSamePath(medium->getPath(), path))
        {
            container.add(medium);
            ++added;
        }
    return added;
}

bool PPool::isFileUnique(const PMediaDescriptor* medium) const
{
    FPath* file = medium ? medium->getPath() : nullptr;
    if (!file) return true;
    int32 users = 0;
    const PoolLookupMedia media(*this);
    for (int32 i = 0; i < media.count(); ++i)
        if (poolLookupSamePath(media.at(i)->getPath(), file))
            ++users;
    return users == 1;
}

PMediaDescriptor* PPool::findMediumByAssetID(const char16* id) const
{
    if (!id) return nullptr;
    const PoolLookupMedia media(*this);
    for (int32 i = 0; i < media.count(); ++i)
        if (media.at(i)->getAssetOID() == id) return media.at(i);
    return nullptr;
}

AudioFile* PPool::findClusterFileByAssetID(const char16* id) const
{
    if (!id || !*id) return nullptr;
    Veltraxon::String wanted(id);
    wanted.toMultiByte();
    const char* text = wanted.text8();
    if (!text) return nullptr;
    const PoolLookupMedia media(*this);
    for (int32 i = 0; i < media.count(); ++i)
    {
        PMediaDescriptor* medium = media.at(i);
        // The identifier names a medium of the pool itself: no file of a cluster.
        if (medium->getAssetOID() == id) return nullptr;
        auto* clip = dynamic_cast<PAudioClip*>(medium);
        if (!clip || clip->getFileCount() <= 1) continue;
        for (int32 f = 0; f < clip->getFileCount(); ++f)
        {
            AudioFile* file = clip->getFile(f);
            const char* muid = file ? file->getMUID() : nullptr;
            if (muid && std::strcmp(muid, text) == 0) return file;
        }
    }
    return nullptr;
}
