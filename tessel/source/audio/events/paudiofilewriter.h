#pragma once
// PAudioFileWriter: writes a new audio file from the frames of other streams,
// for the clip's file rewriting and the offline processes.
//
// The new file takes the format of a model stream (a file's format whole,
// else the stream's coding), and frames are copied in the source's own
// coding, so that a 24-bit or float clip stays what it was; a copy with a
// gain goes through 32-bit floats, which hold 24-bit samples exactly. A
// writer that is not finished deletes its file, so a failed write leaves
// nothing behind.

#include "base/object/ftypes.h"

#include <vector>

class AudioAccessor;
class AudioFile;
class AudioStream;
class FPath;
class UProgressHook;

class PAudioFileWriter
{
public:
    // Frames per block of a copy.
    static constexpr int32 kBlockFrames = 16384;

    // A new file at the path in the model's format; `buffer` (at least
    // kBlockFrames frames of the model's frame size) is used when given.
    PAudioFileWriter(FPath* path, AudioStream* model, void* buffer = nullptr);
    PAudioFileWriter(const PAudioFileWriter&) = delete;
    PAudioFileWriter& operator=(const PAudioFileWriter&) = delete;
    // Deletes the file unless it was finished.
    ~PAudioFileWriter();

    bool isOpen() const { return writer != nullptr; }
    // `count` frames of the source from `start`; with a progress object it
    // advances per block, and a set cancel flag ends the copy with false.
    bool copy(AudioStream* source, int64 start, int64 count, UProgressHook* progress);
    // The same frames times the gain.
    bool copyScaled(AudioStream* source, int64 start, int64 count, double gain);
    bool writeSilence(int64 count);
    int64 getFramesWritten() const { return written; }
    // Closes the file, rewriting its header; the file with one reference for
    // the caller, or null (and the file deleted) when anything failed.
    AudioFile* finish();
    // Ends without a file: it is deleted.
    void abandon();

private:
    bool writeBlock(const void* data, int32 frames);

    AudioFile* file = nullptr;
    AudioAccessor* writer = nullptr;
    void* userBuffer;
    std::vector<uint8> ownBuffer;
    int64 written = 0;
    bool failed = false;
};
