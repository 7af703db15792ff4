// The image cache file beside the project file: the waveform images of the
// pool's media, so that an opened project need not compute them again.
//
// The file holds the number of the pool's media and a bit set with a bit
// for each medium that wrote an entry, then the entries in the media's
// order, each with its length in front. Entries are matched to media by
// their place only, so a reader takes nothing on trust: a count the pool or
// the file cannot hold is refused, a length that leaves the file ends the
// reading, and each medium reads only from the bytes of its own entry.

#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmbitset.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "storage/xml/fxmlarchive.h"

#include <vector>

namespace
{

// Big-endian 32-bit values, as the cache file stores them.
constexpr uint16 kCacheByteOrder = 1;

FNPath cacheFileAt(const FNPath& path, const FFileType& type)
{
    FNPath file(path);
    file.setFileType(type);
    file.appendExtension(true);
    return file;
}

} // namespace

const FFileType& PPool::getCacheFileType()
{
    static const FFileType type(u"Pool Cache File", u"PCSH", u"pch", u"pch");
    return type;
}

bool PPool::writeImageCache(const FNPath& path, const FFileType& cacheType)
{
    const std::vector<PMediaDescriptor*> media = getMedia();
    if (media.empty()) return true;
    const FNPath target = cacheFileAt(path, cacheType);
    // Written beside the old file, which it replaces once complete.
    FNPath* pending = nullptr;
    FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
    if (!stream) return true;
    stream->setByteOrder(kCacheByteOrder);
    CmBitSet written(static_cast<int32>(media.size()));
    bool ok = true;
    {
        FNewArchive archive(stream, true);
        ok = written.writeBinary(archive);
        for (std::size_t i = 0; ok && i < media.size(); ++i)
        {
            const int64 start = stream->tell();
            ok = stream->writeInt32(0);
            if (ok && media[i]->updateImage(archive) && archive.getError() == 0)
            {
                const int64 end = stream->tell();
                written.setBit(static_cast<int32>(i));
                stream->seek(start, 0);
                ok = stream->writeInt32(static_cast<int32>(end - start));
                stream->seek(end, 0);
            }
            else
            {
                archive.clearError();
                stream->seek(start, 0);
            }
        }
        if (ok && !written.isEmpty())
        {
            stream->seek(0, 0);
            ok = written.writeBinary(archive);
        }
    }
    const bool any = ok && !written.isEmpty();
    FXmlArchive::endSaveFile(any, &target, pending, stream, true);
    // Nothing to keep: an earlier cache would give the media stale images.
    if (!any)
        if (FNFileSystem* files = FNFileSystem::instance())
        {
            FNPath old(target);
            if (files->exists(&old)) files->removeFile(&old);
        }
    return true;
}

bool PPool::readImageCache(const FNPath& path, const FFileType& cacheType)
{
    const std::vector<PMediaDescriptor*> media = getMedia();
    if (media.empty()) return true;
    FNPath source = cacheFileAt(path, cacheType);
    FNFileSystem* files = FNFileSystem::instance();
    FStream* stream = files ? files->openFile(&source, FFileSystem::kReadMode, nullptr) : nullptr;
    if (!stream) return true;
    const bool read = readImageCache(*stream);
    files->closeFile(stream);
    return read;
}

bool PPool::readImageCache(FStream& stream)
{
    const std::vector<PMediaDescriptor*> media = getMedia();
    stream.setByteOrder(kCacheByteOrder);
    const int64 begin = stream.tell();
    const int64 size = stream.seek(0, 2) - begin;
    stream.seek(begin, 0);
    int32 count = 0;
    if (size < 4 || !stream.readInt32(count)) return false;
    // A cache of more media than the pool holds belongs to other media; one
    // whose words the file does not hold is damaged.
    const int64 words = (static_cast<int64>(count) + 31) / 32;
    if (count < 0 || count > static_cast<int32>(media.size()) || 4 + words * 4 > size) return false;
    stream.seek(begin, 0);
    CmBitSet present;
    {
        FNewArchive archive(&stream, false);
        if (!present.readBinary(archive) || present.size() != count) return false;
    }
    bool ok = true;
    for (int32 i = 0; i < count; ++i)
    {
        if (!present.getBit(i)) continue;
        const int64 start = stream.tell();
        int32 length = 0;
        // A length below its own four bytes or past the end ends the reading;
        // the images read so far stay.
        if (!stream.readInt32(length) || length < 4 || start - begin + length > size) break;
        std::vector<uint8> entry(static_cast<std::size_t>(length - 4));
        if (!entry.empty() && stream.readRaw(entry.data(), static_cast<int64>(entry.size())) !=
                                  static_cast<int64>(entry.size()))
            break;
        // The medium reads from its own bytes only.
        FMemoryStream bytes(entry.data(), static_cast<int32>(entry.size()));
        bytes.setByteOrder(kCacheByteOrder);
        FNewArchive archive(&bytes, false);
        // A medium that cannot take its entry builds its image as without a
        // cache.
        if (!media[static_cast<std::size_t>(i)]->rebuildImage(archive) && archive.getError() != 0) ok = false;
    }
    return ok;
}
