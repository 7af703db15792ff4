#include "media/content/archiveinfo.h"

#include "base/archive/fattributes.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "storage/xml/fxmlarchive.h"

namespace WzMedia
{

namespace
{
constexpr const char* kArchiveInfoElement = "ArchiveInfo";
}

bool saveArchiveInfo(CmObject* object, FStream* stream)
{
    if (!object || !stream) return false;
    auto* list = new FAttributes;
    bool written = object->storeAttributes(*list);
    if (written)
    {
        FXmlArchive archive(stream, true);
        written = archive.writeDocument(kArchiveInfoElement, *list);
    }
    list->releaseRef();
    return written;
}

bool loadArchiveInfo(CmObject* object, FStream* stream)
{
    if (!object || !stream) return false;
    auto* list = new FAttributes;
    bool read;
    {
        FXmlArchive archive(stream, false);
        read = archive.readAttributes(kArchiveInfoElement, *list);
    }
    read = read && object->restoreAttributes(*list);
    list->releaseRef();
    return read;
}

bool saveArchiveInfo(CmObject* object, const FNPath& path)
{
    if (!object) return false;
    FNPath* pending = nullptr;
    FStream* stream = FXmlArchive::beginSaveFile(path, &pending);
    if (!stream) return false;
    const bool written = saveArchiveInfo(object, stream);
    return FXmlArchive::endSaveFile(written, &path, pending, stream);
}

bool loadArchiveInfo(CmObject* object, const FNPath& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!object || !files) return false;
    FNPath copy(path);
    FStream* stream = files->openFile(&copy, FFileSystem::kReadMode, nullptr);
    if (!stream) return false;
    const bool read = loadArchiveInfo(object, stream);
    files->closeFile(stream);
    return read;
}

} // namespace WzMedia
