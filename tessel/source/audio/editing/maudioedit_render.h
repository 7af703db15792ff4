#pragma once
// What freezing and bouncing share: a new audio file written at a temporary
// name beside its final one (synced and renamed into place when it is
// complete, deleted otherwise), checked block writes, silence in the file's
// own coding, and the progress dialog of long writes with the watcher that
// tests use to follow (and cancel) it.

#include "base/object/ftypes.h"

#include <cstdint>
#include <string>
#include <vector>

class AudioAccessor;
class AudioFile;
class AudioStream;
class AudioWarpStream;
class FPath;
class PAudioClip;
class TWarpScale;
class UProgressDialog;

namespace AudioEditRender
{

// Tests see every progress step of the dialog (and may set its cancel flag).
using ProgressWatcher = void (*)(UProgressDialog& progress);
ProgressWatcher setProgressWatcher(ProgressWatcher watcher);

// How freezing makes the warp stream of an event (the arguments of
// EventPlayback::createWarpStream, which is the default); tests hand in
// streams that fail.
using FreezeStreamMaker = AudioWarpStream* (*)(AudioStream* clipStream, PAudioClip* clip, int64 first,
                                               int64 end, const TWarpScale* scale, double pitchFactor);
FreezeStreamMaker setFreezeStreamMaker(FreezeStreamMaker maker);
AudioWarpStream* makeFreezeStream(AudioStream* clipStream, PAudioClip* clip, int64 first, int64 end,
                                  const TWarpScale* scale, double pitchFactor);

// The free bytes of the volume that holds a native path; false when they
// cannot be told. The platform's statvfs answer by default; tests hand in
// full volumes.
using FreeSpaceQuery = bool (*)(const std::string& path, uint64_t& available);
FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query);
bool getFreeSpace(FPath* path, uint64_t& available);

// A progress dialog "Writing file..." with a cancel flag, shown only when
// `show` is set; advancing it lets the watcher look.
class Progress
{
public:
    Progress(bool show, const char16* info, int64 maximum);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();
    void advance(int64 frames);
    bool isCancelled() const { return cancelled; }
    // Closes the dialog (which ends it).
    void close();

private:
    UProgressDialog* dialog = nullptr;
    int64 done = 0;
    int32 scale = 1;
    bool cancelled = false;
};

class NewFile
{
public:
    // The file will be `finalPath` (which the caller made unique); it is
    // written at a hidden name in the same folder.
    explicit NewFile(FPath* finalPath);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Deletes what was written unless it was finished.
    ~NewFile();

    // The file being written: its format is set before `open`.
    AudioFile* getFile() const { return file; }
    // False when the file cannot be created.
    bool open();
    AudioAccessor* getWriter() const { return writer; }
    // Every frame must be taken; false (and failed) otherwise.
    bool write(const void* data, int32 frames);
    // Frames of silence in the writer's coding: `fill` in every byte (0x80 for
    // 8-bit unsigned samples, else 0), in blocks of `block` frames.
    bool writeSilence(int64 frames, int32 block, Progress* progress);
    bool hasFailed() const { return failed; }
    // Closes, syncs and renames the file into place; a new file object on
    // the final path (one reference for the caller), or null with the
    // temporary file deleted.
    AudioFile* finish();
    // Deletes the temporary file.
    void abandon();

private:
    FPath* finalPath = nullptr;
    FPath* tempPath = nullptr;
    AudioFile* file = nullptr;
    AudioAccessor* writer = nullptr;
    std::vector<uint8> silence;
    bool failed = false;
};

// The silence byte of a coding: 0x80 for 8-bit integer samples, else 0.
uint8 silenceByte(int32 sampleSize, int32 sampleFormat);

} // namespace AudioEditRender
