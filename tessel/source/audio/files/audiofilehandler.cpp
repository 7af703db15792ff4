#include "audio/files/audiofilehandler.h"

#include "audio/files/audiofile.h"
#include "audio/files/audiofileaccessstream.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/ffilestream.h"

#include <filesystem>
#include <string>

using namespace AudioCoding;

namespace
{

// The keys the base copies from another file's list, in this order.
constexpr const char* kCopiedKeys[] = {
    "ChunkBroadast",       "AudioOriginTime", "MediaAuthor",
    "AudioRecordDate",     "AudioNotes",      "MediaProjectName",
    "AudioBWFDescription", "AudioBWFOrigRef", "AudioBWFCodingHistory",
    "AudioFrameSize",      "AudioByteOrder",  "AudioFrameFormat",
    "AudioSampleFormat",   "AudioChannels",   "AudioSampleSize",
    "AudioSampleRate",     "MediaFrameCount",
};

} // namespace

FStream* AudioFileHandler::openExisting(int32 mode)
{
    FNFileSystem* files = FNFileSystem::instance();
    FPath* path = file->getPath();
    if (!files || !path) return nullptr;
    FStream* stream = files->openFile(path, mode, nullptr);
    if (stream && stream->isA("FFileStream") && static_cast<FFileStream*>(stream)->getSize() == 0)
    {
        files->closeFile(stream);
        return nullptr;
    }
    return stream;
}

bool AudioFileHandler::closeStream(FStream* stream)
{
    if (!stream) return true;
    if (FNFileSystem* files = FNFileSystem::instance()) return files->closeFile(stream);
    stream->releaseRef();
    return true;
}

AudioAccessStream* AudioFileHandler::openAccessStream(int32 mode)
{
    if ((mode & kDirect) && !(mode & (kWrite | kWriteInPlace)))
        if (FStream* stream = openExisting(mode)) return new AudioBlockAccessStream(file, stream);
    FStream* stream = openExisting(mode & ~kDirect);
    return stream ? new AudioFileAccessStream(file, stream) : nullptr;
}

AudioAccessStream* AudioFileHandler::createAccessStream(int32 mode)
{
    FNFileSystem* files = FNFileSystem::instance();
    FPath* path = file->getPath();
    if (!files || !path) return nullptr;
    FStream* stream = files->createFile(path, mode, nullptr);
    if (!stream) return nullptr;
    // A file opened for update keeps its old bytes: a take written over an
    // older one would leave that one's samples behind its own, and a crash
    // would then bring them back as recorded audio.
    if (stream->isA("FFileStream") && static_cast<FFileStream*>(stream)->getSize() > 0 &&
        !static_cast<FFileStream*>(stream)->truncate(0))
    {
        files->closeFile(stream);
        return nullptr;
    }
    // The header written next carries it; nothing differs from the file yet.
    file->getAttributes().setAttribute("MediaFrameCount", Variant(int64(0)), AudioFile::kInfoKey);
    if (!writeHeader(stream))
    {
        files->closeFile(stream);
        files->removeFile(path);
        return nullptr;
    }
    return new AudioFileAccessStream(file, stream);
}

bool AudioFileHandler::readInfo()
{
    FStream* stream = openExisting(kRead | kPassOn);
    if (!stream) return false;
    const bool wasChanged = (file->getFileFlags() & AudioFile::kChanged) != 0;
    plannedRepair.clear();
    file->setFileFlags(AudioFile::kLoading);
    const bool parsed = readHeader(stream);
    file->clearFileFlags(AudioFile::kLoading);
    if (!parsed) file->setFileFlags(AudioFile::kReadError);
    closeStream(stream);
    // A correction of someone else's file is kept in memory: an import, a
    // preview or a read-only open must leave the file as it was, and a
    // rewrite would put our reading of a damaged header into it. Only the
    // provisional header of our own cut-off recording is repaired on disk.
    if (!wasChanged && (file->getFileFlags() & AudioFile::kChanged))
    {
        if (parsed && !plannedRepair.empty()) applyRepair(plannedRepair);
        file->clearFileFlags(AudioFile::kChanged);
    }
    plannedRepair.clear();
    return parsed;
}

bool AudioFileHandler::applyRepair(const std::vector<SizePatch>& patches)
{
    FNFileSystem* files = FNFileSystem::instance();
    FPath* path = file->getPath();
    if (!files || !path) return false;
    // A file marked read-only stays as it is, also for a user whom the
    // system would let write it.
    std::string native;
    if (!path->isA("FNPath") || !static_cast<FNPath*>(path)->toNative(native)) return false;
    std::error_code error;
    const auto permissions = std::filesystem::status(native, error).permissions();
    using std::filesystem::perms;
    if (error ||
        (permissions & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
        return false;
    FStream* stream = files->openFile(path, kRead | kWrite | kPassOn | kWriteInPlace, nullptr);
    if (!stream) return false;
    bool ok = true;
    for (const SizePatch& patch : patches)
    {
        uint8 bytes[8] = {};
        for (int32 i = 0; i < patch.width; ++i)
        {
            const int32 shift = patch.bigEndian ? (patch.width - 1 - i) * 8 : i * 8;
            bytes[i] = static_cast<uint8>(patch.value >> shift);
        }
        ok = ok && stream->seek(patch.position, 0) == patch.position &&
             stream->writeRaw(bytes, patch.width) == patch.width;
    }
    return closeStream(stream) && ok;
}

bool AudioFileHandler::writeInfo()
{
    FStream* stream = openExisting(kRead | kWrite | kPassOn | kWriteInPlace);
    if (!stream) return false;
    const bool updated = updateHeader(stream);
    const bool closed = closeStream(stream);
    return updated && closed;
}

bool AudioFileHandler::copyInfo(WzMedia::IAttributes* from)
{
    bool copied = false;
    for (const char* key : kCopiedKeys)
    {
        Variant value;
        if (from && from->getAttribute(key, value) == Veltraxon::kResultOk)
            copied = WzMedia::copyAttribute(&file->getAttributes(), key, from);
    }
    return copied;
}
