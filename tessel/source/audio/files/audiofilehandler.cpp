#include "audio/files/audiofilehandler.h"

#include "audio/files/audiofile.h"
#include "audio/files/audiofileaccessstream.h"
#include "base/files/fnfilesystem.h"
#include "base/streams/ffilestream.h"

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
    file->setFileFlags(AudioFile::kLoading);
    const bool parsed = readHeader(stream);
    file->clearFileFlags(AudioFile::kLoading);
    if (!parsed) file->setFileFlags(AudioFile::kReadError);
    closeStream(stream);
    // The parse corrected the header (a frame count that did not fit the
    // file, say): write the correction at once.
    if (!wasChanged && (file->getFileFlags() & AudioFile::kChanged))
    {
        writeInfo();
        file->clearFileFlags(AudioFile::kChanged);
    }
    return parsed;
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
