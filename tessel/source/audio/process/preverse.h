#pragma once
// PReverse plays a range of a clip backwards: it writes the range's frames in
// reverse order into the edit file, which then takes the range's place. It
// has no parameters and no algorithm object: its own loop reads the range
// from its end in blocks of 8192 frames and reverses each block in itself.

#include "audio/process/paudioprocess.h"

class FInitializer;

class PReverse : public PAudioProcess
{
    CM_DECLARE_CLASS(PReverse, PAudioProcess)

    static constexpr int32 kBlockFrames = 8192;

    PReverse();
    PReverse(const PReverse& other) = default;

    bool isParameterFree() override { return true; }
    bool reversesAudio() const override { return true; }
    bool process(AudioAccessor& reader, AudioAccessor* writer) override;

    // The start-up record that registers the process, for its name and
    // predecessor; its hook cannot fail, whatever the registry answers.
    static const FInitializer& getRecord();
};
