#pragma once
// PAudioClip: a clip over an audio file, in the time domain of the file's
// sample rate. A stand-in until the audio clips arrive: it keeps the file
// (one reference) and its attribute "CheckMusicalMode".

#include "audio/files/audiofile.h"

class PAudioClip : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioClip, CmObject)

    explicit PAudioClip(AudioFile* file) : file(file), rate(file ? file->getSampleRate() : 0.0f)
    {
        if (file) file->retain();
    }
    PAudioClip(const PAudioClip& other) : PAudioClip(other.file) { checkMusicalMode = other.checkMusicalMode; }
    ~PAudioClip() override
    {
        if (file) file->releaseRef();
    }

    AudioFile* getAudioFile() const { return file; }
    // The rate of the clip's time domain.
    float getSampleRate() const { return rate; }
    // "CheckMusicalMode": set to 1, or removed.
    void setCheckMusicalMode(bool on) { checkMusicalMode = on; }
    bool hasCheckMusicalMode() const { return checkMusicalMode; }

private:
    AudioFile* file;
    float rate;
    bool checkMusicalMode = false;
};
