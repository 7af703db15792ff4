#pragma once
// The channel the mixer device lends to the audio preview, named "Preview",
// as far as the engine drives it: its playback state is reset, and it is told
// the engine's sample rate and the channel count of what it plays. The
// preview grows it.

#include "audio/channels/qebbusvalue.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class QEBPreviewAudioChannel : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QEBPreviewAudioChannel, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Null names it "Preview".
    QEBPreviewAudioChannel(const char16* name, CmObject* mixerDevice);
    QEBPreviewAudioChannel(const QEBPreviewAudioChannel&) = delete;
    QEBPreviewAudioChannel& operator=(const QEBPreviewAudioChannel&) = delete;

    const Veltraxon::String& getName() const { return name; }
    CmObject* getMixerDevice() const { return mixerDevice; }

    void reset() { ++resets; }
    int32 getResetCount() const { return resets; }
    // Rates of 0 or less are ignored.
    void setSampleRate(double rate);
    double getSampleRate() const { return sampleRate; }
    // Counts below 1 are ignored.
    void setChannelCount(int32 count);
    int32 getChannelCount() const { return channelCount; }
    // The bus it plays from (its input-bus selector); 0 for none.
    QEBBusValue& getInputBusValue() { return inputBusValue; }

private:
    Veltraxon::String name;
    CmObject* mixerDevice;
    QEBBusValue inputBusValue;
    double sampleRate = 44100.0;
    int32 channelCount = 2;
    int32 resets = 0;
};
