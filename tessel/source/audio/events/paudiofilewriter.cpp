/*
 * Moves frames block by block from audio streams, or zeros for silence, into a newly created file
 * that is handed out only when nothing went wrong. The constructor opens the file and its
 * accessor. The copying and silence methods then push their blocks through one private write step,
 * which counts the frames and remembers a failure. Finishing closes the file and gives it to the
 * caller, while a failure or an early end deletes it. A null accessor means that no file is open,
 * and the writing methods then return false.
 */
#include "audio/events/paudiofilewriter.h"

#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "base/progress/uprogresshook.h"

#include <algorithm>

PAudioFileWriter::PAudioFileWriter(FPath* path, AudioStream* model, void* buffer) : userBuffer(buffer)
{
    // With a null path or model no file is made; isOpen stays false and finish returns null.
    if (!path || !model) return;
    file = new AudioFile(path, true);
    if (AudioFile* modelFile = model->getAudioFile())
        file->takeOverFormat(modelFile, false);
    else
        file->takeOverFormat(model, false);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        abandon();
        return;
    }
    writer = new AudioAccessor(access, 1, true);
}

PAudioFileWriter::~PAudioFileWriter()
{
    abandon();
}

void PAudioFileWriter::abandon()
{
    // The accessor is released before the files beneath it are deleted. Both pointers are cleared,
    // so the destructor may call this again after an earlier abandon or finish without effect.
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

bool PAudioFileWriter::writeBlock(const void* data, int32 frames)
{
    // A failure is lasting: frames written after a gap would land at the wrong place, so later
    // blocks are refused.
    if (failed || !writer) return false;
    const int32 done = writer->writeFrames(frames, data, false);
    // A short write counts as a failure, and `written` then leaves out the partial block.
    if (done != frames)
    {
        failed = true;
        return false;
    }
    written += frames;
    return true;
}

bool PAudioFileWriter::copy(AudioStream* source, int64 start, int64 count, UProgressHook* progress)
{
    if (!writer || !source || count < 0) return false;
    AudioAccessor reader(source, AudioCoding::kRead, 1);
    if (!reader.isValid())
    {
        failed = true;
        return false;
    }
    // Both ends keep their own coding: the file took the source's format.
    reader.copyFormat(*writer);
    const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
    void* buffer = userBuffer;
    if (!buffer)
    {
        // Sized in bytes for a full block: at 6 bytes per frame, 16384 * 6 = 98304. The vector is
        // a member, so later copies reuse its memory.
        ownBuffer.resize(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(frameSize));
        buffer = ownBuffer.data();
    }
    reader.setPosition(start);
    for (int64 done = 0; done < count;)
    {
        if (progress && progress->isCancelled())
        {
            // Cancelling marks the whole file as failed, so that finish deletes it even if the
            // caller ignores the result.
            failed = true;
            return false;
        }
        const auto want = static_cast<int32>(std::min<int64>(kBlockFrames, count - done));
        const int32 got = reader.readFrames(want, buffer);
        // A short read is accepted and the loop goes on from there, but zero frames before `count`
        // is reached is a failure. This also keeps a source that ends early from looping forever.
        if (got <= 0 || !writeBlock(buffer, got))
        {
            failed = true;
            return false;
        }
        done += got;
        if (progress) progress->advance(got);
    }
    return true;
}

bool PAudioFileWriter::copyScaled(AudioStream* source, int64 start, int64 count, double gain)
{
    if (!writer || !source || count < 0) return false;
    AudioAccessor reader(source, AudioCoding::kRead, 1);
    if (!reader.isValid())
    {
        failed = true;
        return false;
    }
    const int16 channels = std::max<int16>(writer->getChannels(), 1);
    // Both sides are set to 32-bit float, so the gain is applied to plain floats whatever the
    // coding of source and file.
    for (AudioAccessor* side : {&reader, writer})
    {
        side->setSampleFormat(AudioCoding::kFloat);
        side->setSampleSize(32);
    }
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels));
    reader.setPosition(start);
    for (int64 done = 0; done < count;)
    {
        const auto want = static_cast<int32>(std::min<int64>(kBlockFrames, count - done));
        const int32 got = reader.readFrames(want, block.data());
        if (got <= 0)
        {
            failed = true;
            return false;
        }
        // Runs over samples, not frames: 100 stereo frames are 200 values.
        for (int64 i = 0; i < int64(got) * channels; ++i)
            block[static_cast<size_t>(i)] = static_cast<float>(block[static_cast<size_t>(i)] * gain);
        if (!writeBlock(block.data(), got)) return false;
        done += got;
    }
    return true;
}

bool PAudioFileWriter::writeSilence(int64 count)
{
    if (!writer || count < 0) return false;
    const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
    // Zero bytes are silence in every signed and float coding.
    std::vector<uint8> zeros(static_cast<size_t>(std::min<int64>(count, kBlockFrames)) * frameSize, 0);
    // One zero block is written repeatedly: 40000 frames go out as 16384, 16384 and 7232. A count
    // of 0 writes nothing and succeeds.
    for (int64 done = 0; done < count;)
    {
        const auto frames = static_cast<int32>(std::min<int64>(kBlockFrames, count - done));
        if (!writeBlock(zeros.data(), frames)) return false;
        done += frames;
    }
    return true;
}

AudioFile* PAudioFileWriter::finish()
{
    if (!writer || !file) return nullptr;
    AudioAccessStream* access = writer->getAccessStream();
    // The stream is closed while the accessor still exists, and its result decides, together with
    // `failed`, whether the file is kept.
    const bool closed = access && access->close();
    writer->releaseRef();
    writer = nullptr;
    if (failed || !closed)
    {
        abandon();
        return nullptr;
    }
    // Clearing the member passes the reference to the caller; otherwise the destructor would
    // delete the finished file.
    AudioFile* done = file;
    file = nullptr;
    return done;
}
