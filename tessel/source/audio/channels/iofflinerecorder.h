#pragma once
// Recording what a channel plays into a file of its own, apart from the
// project's takes (the preview channel offers it).

#include "base/object/funknown.h"

namespace Veltraxon
{

class IOfflineRecorder : public FUnknown
{
public:
    // `path` is an FPath; it is given the audio device's record file type.
    // The file being written (a new reference), or null when the recording
    // cannot start: then no file is left behind.
    virtual FUnknown* startRecording(FUnknown* path, int32 bits) = 0;
    // Finishes the file; true.
    virtual bool stopRecording() = 0;

    static const FUID iid;

protected:
    ~IOfflineRecorder() = default;
};

} // namespace Veltraxon
