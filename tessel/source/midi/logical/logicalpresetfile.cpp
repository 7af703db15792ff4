#include "midi/logical/logicalpresetfile.h"

#include "base/streams/fmemorystream.h"
#include "midi/logical/logicalpreset.h"
#include "platform/files/fileops.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace
{

bool presetFileWriteAll(int descriptor, const uint8* bytes, int64 size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

namespace LogicalPresetFile
{

bool write(logicalPreset& preset, const char* path)
{
    if (!path || !*path) return false;
    FMemoryStream stream;
    if (!preset.savePreset(stream)) return false;
    const std::string scratch = std::string(path) + ".saving";
    const int descriptor = Platform::openDescriptor(scratch.c_str(), Platform::kAccessCreate, false, nullptr);
    if (descriptor < 0) return false;
    bool saved = presetFileWriteAll(descriptor, static_cast<const uint8*>(stream.getData()), stream.getSize());
    // The bytes reach the disk before the name does.
    if (saved) saved = Platform::syncDescriptor(descriptor, nullptr);
    if (!Platform::closeDescriptor(descriptor, nullptr)) saved = false;
    if (saved) saved = Platform::renameEntry(scratch.c_str(), path, true, nullptr);
    if (saved) saved = Platform::syncParentFolder(path, nullptr);
    if (!saved) Platform::removeFile(scratch.c_str(), nullptr);
    return saved;
}

bool read(const char* path, logicalPreset& preset)
{
    if (!path || !*path) return false;
    const int descriptor = Platform::openDescriptor(path, Platform::kAccessRead, false, nullptr);
    if (descriptor < 0) return false;
    FMemoryStream stream;
    bool ok = true;
    int64 total = 0;
    uint8 block[4096];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, block, sizeof(block));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        total += got;
        if (total > kMaxFileSize || stream.writeRaw(block, got) != got)
        {
            ok = false;
            break;
        }
    }
    Platform::closeDescriptor(descriptor, nullptr);
    return ok && preset.loadPreset(stream);
}

} // namespace LogicalPresetFile
