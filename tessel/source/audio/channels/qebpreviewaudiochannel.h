#pragma once
// The channel the mixer device lends to the audio preview, named "Preview",
// as far as the engine drives it: its playback state is reset, it is told
// the engine's sample rate and the channel count of what it plays, it plays
// through its track operator into the output bus it is routed to, and the
// preview's stream is attached to it and detached under its own lock. The
// preview grows it.
//
// What it lends the preview to play through is the track operator of an
// audio channel of its own, named "Preview" too, whose unit runs in the
// processing graph like any track's channel: the preview's player becomes
// that track's playback stream, which the track reads while the transport
// stands still as well, and the channel's fader and panner take it to the
// output bus the mixer routes it to.
//
// What the preview plays can also be recorded into a file: the preview's
// worker hands every block it plays to `recordBlock`, on its own thread, so
// that neither the audio thread nor the GUI thread writes the file.

#include "audio/channels/iofflinerecorder.h"
#include "audio/channels/qebbusvalue.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <mutex>

class AudioAccessor;
class AudioFile;
class IAudioPlaybackStream;
class QEBAudioChannel;
class QebOpTrack;

class QEBPreviewAudioChannel : public CmObject, public Veltraxon::IOfflineRecorder
{
    CM_DECLARE_CLASS_IDENTITY(QEBPreviewAudioChannel, CmObject)
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

public:
    // Null names it "Preview".
    QEBPreviewAudioChannel(const char16* name, CmObject* mixerDevice);
    QEBPreviewAudioChannel(const QEBPreviewAudioChannel&) = delete;
    QEBPreviewAudioChannel& operator=(const QEBPreviewAudioChannel&) = delete;
    ~QEBPreviewAudioChannel() override;

    // The channel it plays through (held); its track becomes the one lent,
    // with no playback stream until a preview attaches one. Null lets go.
    void setPlaybackChannel(QEBAudioChannel* channel);
    QEBAudioChannel* getPlaybackChannel() const { return playback; }
    // The track operator the preview plays through; null without one. Not
    // held: the playback channel owns it.
    QebOpTrack* getTrack() const { return track; }
    void setTrack(QebOpTrack* value) { track = value; }

    const Veltraxon::String& getName() const { return name; }
    CmObject* getMixerDevice() const { return mixerDevice; }

    void reset() { ++resets; }
    int32 getResetCount() const { return resets; }
    // After a project's devices are restored it connects its routing again,
    // as the mixer's channels do.
    void rebuildConnections() { ++connectionRebuilds; }
    int32 getConnectionRebuildCount() const { return connectionRebuilds; }
    // Rates of 0 or less are ignored.
    void setSampleRate(double rate);
    double getSampleRate() const { return sampleRate; }
    // Counts below 1 are ignored.
    void setChannelCount(int32 count);
    int32 getChannelCount() const { return channelCount; }
    // The bus it plays from (its input-bus selector; the track operator while
    // it previews); 0 for none.
    QEBBusValue& getInputBusValue() { return inputBusValue; }

    // The identifier of the bus its output is routed to; 0 for none.
    int32 getOutputBusId() const { return outputBusId; }
    void setOutputBusId(int32 busId) { outputBusId = busId; }

    // The preview's stream while one is attached; not held.
    IAudioPlaybackStream* getPreviewStream();
    void attachPreviewStream(IAudioPlaybackStream* stream);
    // Forgets the stream under the channel's lock, so that whoever reads it
    // under the same lock never sees it again.
    void detachPreviewStream();

    // Null while it records already, for a path that is no FPath, without an
    // output, and when the file cannot be made (nothing is left then). The
    // file has the channel's count of channels at the engine's rate; 32 bits
    // are floats.
    Veltraxon::FUnknown* startRecording(Veltraxon::FUnknown* path, int32 bits) override;
    bool stopRecording() override;
    bool isRecording();
    // Interleaved floats of `channels` each, spread onto the file's channels
    // (a mono block onto all). Nothing while it does not record.
    void recordBlock(int32 frames, int32 channels, const float* interleaved);

private:
    Veltraxon::String name;
    std::mutex recordLock;
    AudioFile* recordFile = nullptr;
    AudioAccessor* recordWriter = nullptr;
    int32 recordChannels = 0;
    CmObject* mixerDevice;
    QEBBusValue inputBusValue;
    std::mutex streamLock;
    IAudioPlaybackStream* previewStream = nullptr;
    QEBAudioChannel* playback = nullptr;
    QebOpTrack* track = nullptr;
    double sampleRate = 44100.0;
    int32 channelCount = 2;
    int32 outputBusId = 0;
    int32 resets = 0;
    int32 connectionRebuilds = 0;
};
