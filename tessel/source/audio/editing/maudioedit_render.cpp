/*
 * Writes a new audio file under a temporary name and puts it in place of the final one only when
 * every step has worked. A NewFile is made from the final path, its file is given a format, and
 * then open, write or writeSilence, and finish run in that order. One failed write marks the
 * object for good, so finish then discards the file instead of renaming it. Progress can be handed
 * to writeSilence, which advances it block by block and stops when it is cancelled. The free-space
 * query and the progress watcher are globals that their setters swap, returning the previous one
 * so that it can be put back.
 */
#include "audio/editing/maudioedit_render.h"

#include "audio/files/audiofile.h"
#include "audio/media/pmediafilesystem.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/object/fseam.h"
#include "gui/dialogs/uprogressdialog.h"
#include "platform/files/volumes.h"

#include <algorithm>
#include <climits>
#include <cstring>

using Veltraxon::String;

namespace
{

AudioEditRender::ProgressWatcher gRenderProgressWatcher = nullptr;

const char16* const kRenderWritingTitle = u"Writing file...";

bool renderPlatformFreeSpace(const std::string& path, uint64_t& available)
{
    uint64_t total = 0;
    return Platform::getSpace(path, available, total);
}

AudioEditRender::FreeSpaceQuery gRenderFreeSpace = &renderPlatformFreeSpace;

} // namespace

QUIVRA_OPTIONAL_SEAM(audioEditRenderSetFreeSpaceQuerySeam, "AudioEditRender::setFreeSpaceQuery",
                     "tessel_audio");

AudioEditRender::FreeSpaceQuery AudioEditRender::setFreeSpaceQuery(FreeSpaceQuery query)
{
    audioEditRenderSetFreeSpaceQuerySeam.setInstalled(query != nullptr);
    FreeSpaceQuery previous = gRenderFreeSpace;
    // Null brings the platform query back, so the pointer is never null and getFreeSpace can call
    // it unchecked.
    gRenderFreeSpace = query ? query : &renderPlatformFreeSpace;
    return previous;
}

bool AudioEditRender::getFreeSpace(FPath* path, uint64_t& available)
{
    std::string native;
    if (!path || !path->isA("FNPath") || !static_cast<FNPath*>(path)->toNative(native) || native.empty())
        return false;
    return gRenderFreeSpace(native, available);
}

QUIVRA_OPTIONAL_SEAM(audioEditRenderSetProgressWatcherSeam, "AudioEditRender::setProgressWatcher",
                     "tessel_audio");

AudioEditRender::ProgressWatcher AudioEditRender::setProgressWatcher(ProgressWatcher watcher)
{
    audioEditRenderSetProgressWatcherSeam.setInstalled(watcher != nullptr);
    ProgressWatcher previous = gRenderProgressWatcher;
    gRenderProgressWatcher = watcher;
    return previous;
}

uint8 AudioEditRender::silenceByte(int32 sampleSize, int32 sampleFormat)
{
    return sampleSize == 8 && sampleFormat != AudioCoding::kFloat ? 0x80 : 0x00;
}

// ---------------------------------------------------------------------------
// Progress

AudioEditRender::Progress::Progress(bool show, const char16* info, int64 maximum)
{
    // Without a dialog the object stays inert: advance and close return at once and the cancel
    // flag stays false.
    if (!show) return;
    // The dialog counts in 32 bits.
    while (maximum / scale > INT32_MAX)
        scale *= 10;
    // Style 16: the remaining time is shown.
    dialog = new UProgressDialog(kRenderWritingTitle, &cancelled, UProgressDialog::kTimeLine);
    if (info) dialog->setText(info);
    dialog->setMinimum(0);
    // A maximum of 3,000,000,000 frames is above INT32_MAX, so the scale becomes 10 and the dialog
    // runs to 300,000,000.
    dialog->setMaximum(static_cast<int32>(maximum / scale));
    dialog->show();
}

AudioEditRender::Progress::~Progress()
{
    close();
}

void AudioEditRender::Progress::advance(int64 frames)
{
    if (!dialog) return;
    // The sum is kept in frames and scaled afresh at each step, so small steps are not lost to
    // rounding: at scale 10, two steps of 5 frames show 0 and then 1.
    done += frames;
    dialog->setProgress(static_cast<int32>(done / scale));
    if (gRenderProgressWatcher) gRenderProgressWatcher(*dialog);
}

void AudioEditRender::Progress::close()
{
    if (!dialog) return;
    UProgressDialog* closing = dialog;
    // Cleared before the call, so that a later close, such as the destructor's, finds nothing to
    // do.
    dialog = nullptr;
    closing->close();
}

// ---------------------------------------------------------------------------
// NewFile

AudioEditRender::NewFile::NewFile(FPath* path)
{
    if (!path) return;
    finalPath = path;
    finalPath->retain();
    // Renaming works on a clone because the caller's path has to keep the final name.
    CmObject* copy = path->clone();
    if (!copy || !copy->isA("FPath"))
    {
        if (copy) copy->releaseRef();
        return;
    }
    tempPath = static_cast<FPath*>(copy);
    // Hidden, with the final extension, so that the same handler writes it.
    String hidden(u".~");
    // "Take.wav" is written as ".~Take.wav".
    hidden.append(path->getName());
    tempPath->setName(hidden.text16());
    file = new AudioFile(tempPath, true);
}

AudioEditRender::NewFile::~NewFile()
{
    // After a successful finish the writer and file are null, so this deletes nothing.
    abandon();
    if (tempPath) tempPath->releaseRef();
    if (finalPath) finalPath->releaseRef();
}

bool AudioEditRender::NewFile::open()
{
    // A second call reports the open writer and creates no further stream.
    if (!file || writer) return writer != nullptr;
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        failed = true;
        return false;
    }
    writer = new AudioAccessor(access, 1, true);
    return true;
}

bool AudioEditRender::NewFile::write(const void* data, int32 frames)
{
    if (failed || !writer) return false;
    if (frames <= 0) return true;
    // A short count is a failure too, and it sticks: later writes return false and finish will not
    // rename the file.
    if (writer->writeFrames(frames, data, false) != frames)
    {
        failed = true;
        return false;
    }
    return true;
}

bool AudioEditRender::NewFile::writeSilence(int64 frames, int32 block, Progress* progress)
{
    if (failed || !writer) return false;
    // At least one frame per block, since a count of 0 would keep the loop below from ever
    // advancing.
    block = std::max(block, 1);
    const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
    const uint8 fill = silenceByte(writer->getSampleSize(), writer->getSampleFormat());
    const std::size_t bytes = static_cast<std::size_t>(block) * static_cast<std::size_t>(frameSize);
    // The buffer is kept between calls and refilled only when its size or its fill byte changes.
    if (silence.size() != bytes || (!silence.empty() && silence.front() != fill)) silence.assign(bytes, fill);
    for (int64 done = 0; done < frames;)
    {
        // Cancelling does not set the failed flag, so a caller can tell it from a write error; the
        // partial file is then the caller's to abandon.
        if (progress && progress->isCancelled()) return false;
        // 10000 frames in blocks of 4096 go out as 4096, 4096 and 1808.
        const auto count = static_cast<int32>(std::min<int64>(block, frames - done));
        if (!write(silence.data(), count)) return false;
        done += count;
        if (progress) progress->advance(count);
    }
    return true;
}

AudioFile* AudioEditRender::NewFile::finish()
{
    if (!writer || !file) return nullptr;
    AudioAccessStream* access = writer->getAccessStream();
    // The stream is closed by hand because the result counts: the rename is tried only after a
    // close that worked.
    const bool closed = access && access->close();
    writer->releaseRef();
    writer = nullptr;
    if (failed || !closed || !PMediaFileSystem::replaceFile(finalPath, tempPath))
    {
        failed = true;
        abandon();
        return nullptr;
    }
    // The written object names the temporary path: the clip gets a file of
    // its own on the final one.
    file->releaseRef();
    file = nullptr;
    auto* done = new AudioFile(finalPath, false);
    if (!done->ensureInfo())
    {
        done->releaseRef();
        return nullptr;
    }
    return done;
}

void AudioEditRender::NewFile::abandon()
{
    // The writer is let go before the files are deleted. Both pointers end up null, so a repeated
    // call does nothing.
    if (writer)
    {
        writer->releaseRef();
        writer = nullptr;
    }
    if (file)
    {
        file->deleteFiles();
        file->releaseRef();
        file = nullptr;
    }
}
