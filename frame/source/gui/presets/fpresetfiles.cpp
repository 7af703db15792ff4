#include "gui/presets/fpresetfiles.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/ffilestream.h"
#include "platform/files/fileops.h"

#include <string>

namespace PresetFiles
{

bool writeSafely(const FNPath& target, const std::function<bool(FStream&)>& write, bool replace)
{
    FNFileSystem* files = FNFileSystem::instance();
    std::string to;
    if (!files || !target.toNative(to)) return false;
    // A leading dot keeps the half-written file out of the folder scans.
    Veltraxon::String temporaryName(u".");
    temporaryName.append(target.getName());
    temporaryName.append(u".part");
    auto* temporary = new FNPath(target);
    temporary->setName(temporaryName.text16());
    std::string from;
    bool ok = temporary->toNative(from);
    if (ok) Platform::removeFile(from.c_str(), nullptr);
    int error = 0;
    FStream* stream = ok ? files->createFile(temporary, FNFileSystem::kModeUpdate, &error) : nullptr;
    if (!stream)
    {
        temporary->releaseRef();
        return false;
    }
    ok = write(*stream);
    // A close that fails means bytes did not reach the disk.
    if (stream->isTypeOf("FFileStream"))
    {
        auto* file = static_cast<FFileStream*>(stream);
        ok = file->sync() && ok;
        ok = file->close() && ok;
    }
    else
        ok = false;
    ok = files->closeFile(stream) && ok;
    ok = ok && Platform::renameEntry(from.c_str(), to.c_str(), replace, nullptr);
    if (ok)
        Platform::syncParentFolder(to.c_str(), nullptr);
    else
        Platform::removeFile(from.c_str(), nullptr);
    temporary->releaseRef();
    return ok;
}

FStream* openForReading(const FNPath& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return nullptr;
    int error = 0;
    return files->openFile(const_cast<FNPath*>(&path), FNFileSystem::kModeRead | FNFileSystem::kModeReader,
                           &error);
}

void close(FStream* stream)
{
    if (!stream) return;
    if (FNFileSystem* files = FNFileSystem::instance())
        files->closeFile(stream);
    else
        stream->releaseRef();
}

} // namespace PresetFiles
