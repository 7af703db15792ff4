// Small queries over the media of one pool, in the pool's order, looking only
// at its descriptors: by position and class, by file, by asset identifier.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/strings/fstring.h"
#include "gui/tree/gtree.h"
#include "platform/text/charclass.h"

#include <cstring>
#include <typeinfo>

namespace
{

bool poolLookupSamePath(FPath* a, const FPath* b)
{
    return a && b && a->isEqual(b);
}

// The name of the path a lookup compares with, taken once: whether
// `a->isEqual(path)` may hold is judged by the names alone. Plain paths are
// equal only with equal names (native ones ignoring case), and names of one
// width differ when their lengths or characters do; other classes and widths
// are left to isEqual.
class PoolLookupName
{
public:
    explicit PoolLookupName(const FPath* path)
        : path(path), text(path->getName().rawText()), count(path->getName().length()),
          wide(path->getName().isWide())
    {
    }
    bool mayMatch(const FPath* a) const
    {
        if (a == path) return true;
        const bool native = typeid(*a) == typeid(FNPath);
        if (!native && typeid(*a) != typeid(FPath)) return true;
        const FString& name = a->getName();
        if (name.isWide() != wide) return true;
        if (name.length() != count) return false;
        const void* own = name.rawText();
        if (!own || !text) return true;
        // From the end: names of one folder mostly differ there. The folding
        // is the one the names' comparison uses.
        for (int32 i = count - 1; i >= 0; --i)
            if (wide ? !same16(static_cast<const char16*>(own)[i], static_cast<const char16*>(text)[i], native)
                     : !same8(static_cast<const char8*>(own)[i], static_cast<const char8*>(text)[i], native))
                return false;
        return true;
    }

private:
    static bool same16(char16 c, char16 d, bool fold)
    {
        return c == d || (fold && Platform::toUpper16(c) == Platform::toUpper16(d));
    }
    static bool same8(char8 c, char8 d, bool fold)
    {
        return c == d || (fold && Platform::toLowerC(c) == Platform::toLowerC(d));
    }

    const FPath* path;
    const void* text;
    int32 count;
    bool wide;
};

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
    const PoolLookupName name(file);
    int32 users = 0;
    const PoolLookupMedia media(*this);
    for (int32 i = 0; i < media.count(); ++i)
        if (FPath* own = media.at(i)->getPath(); own && name.mayMatch(own) && own->isEqual(file))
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
