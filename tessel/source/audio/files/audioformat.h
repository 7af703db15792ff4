#pragma once
// AudioFormat: the rate, sample size and channel count a piece of audio is to
// be made in, stored in archives by class name and handed to an audio file to
// set up a new file.

#include "base/object/cmobject.h"

class AudioFormat : public CmObject
{
    CM_DECLARE_CLASS(AudioFormat, CmObject)

    explicit AudioFormat(float rate = 0.0f, int16 sampleSize = 0, int16 channels = 0)
        : rate(rate), sampleSize(sampleSize), channels(channels)
    {
    }
    AudioFormat(const AudioFormat& other) = default;
    ~AudioFormat() override = default;

    float getRate() const { return rate; }
    int16 getSampleSize() const { return sampleSize; }
    int16 getChannels() const { return channels; }

    // "rate", "sampleSize", "channels".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Rate as a 4-byte float, then the two 16-bit values.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

private:
    float rate;
    int16 sampleSize;
    int16 channels;
};
