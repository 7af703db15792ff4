#pragma once
// The channel the mixer device lends to the audio preview, named "Preview",
// as far as the engine drives it: its playback state is reset, it is told
// the engine's sample rate and the channel count of what it plays, it plays
// through its track operator into the output bus it is routed to, and the
// preview's stream is attached to it and detached under its own lock.
//
// What it lends the preview to play through is the track operator of an
// audio channel of its own, named "Preview" too, whose unit runs in the
// processing graph like any track's channel: the preview's player becomes
// that track's playback stream, which the track reads while the transport
// stands still as well, and the channel's fader and panner take it to the
// output bus the mixer routes it to.
//
// A renderer can also play through the channel itself: the channel is then
// the track's playback stream. Its time buffer is filled ahead from the
// renderer by `readAhead` (the prefetch side, which also posts "Stop" to
// the renderer's previewer once everything it delivered was heard) and read
// per block by `process` on the audio thread at the play position: paused,
// it plays silence; synced, its local clock gives the position and advances
// by the block; in context, while the transport runs, the block's own engine
// position, the read-ahead filling it with the project time the transport
// maps it to. The renderer is published through an
// atomic pointer, and a replaced one is let go only once no read of either
// side is inside it.
//
// What the preview plays can also be recorded into a file: the preview's
// worker hands every block it plays to `recordBlock`, on its own thread, so
// that neither the audio thread nor the GUI thread writes the file.
//
// "inputMeter", "inputVolume" and "inputMax" follow the "meter", "volume"
// and "allMeterMax" values of the mixer channel whose input bus the preview
// is routed to; they follow nothing while it is routed nowhere.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/iofflinerecorder.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/operators/qebplaybackstream.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/values/uvalueproxy.h"

#include <atomic>
#include <mutex>
#include <vector>

class AudioAccessor;
class AudioFile;
class IAudioPlaybackStream;
class QEBAudioChannel;
class QEBChannel;
class QEBRenderer;
class QebOpTrack;

class QEBPreviewAudioChannel : public CmObject,
                               public Veltraxon::IOfflineRecorder,
                               public IAudioPlaybackStream,
                               public IAudioLoader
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

    // Its playback state goes: no flags, the play position and the clock at
    // 0 and stopped, the time buffer emptied, the "Stop" sent again when due.
    void reset();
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
    // The proxies follow the mixer channel the bus feeds.
    void setOutputBusId(int32 busId);

    // The preview's stream while one is attached; not held.
    IAudioPlaybackStream* getPreviewStream();
    void attachPreviewStream(IAudioPlaybackStream* stream);
    // Forgets the stream under the channel's lock, so that whoever reads it
    // under the same lock never sees it again.
    void detachPreviewStream();

    // ----- Playing a renderer -----
    enum ChannelFlag : int32
    {
        // Silence.
        kPaused = 1,
        // Clocked by its local clock.
        kSynced = 2,
        // Follows the running transport.
        kContext = 4,
    };
    // Frames one read-ahead asks of the renderer, and the time buffer's size.
    static constexpr int32 kPrefetchBlock = 16384;
    static constexpr int32 kBufferFrames = 4 * kPrefetchBlock;

    // What it plays (not held); published at once, and the one replaced is
    // no longer read by either side when this returns. GUI thread.
    void setSource(QEBRenderer* renderer);
    QEBRenderer* getSource() const { return source.load(std::memory_order_acquire); }
    int32 getChannelFlags() const { return channelFlags.load(std::memory_order_acquire); }
    void setChannelFlag(int32 flag, bool on);
    // Frames read from the source so far.
    int64 getPlayPosition() const { return playPosition.load(std::memory_order_acquire); }
    // The play position becomes `frame`, the time buffer is emptied and the
    // local clock stands at the frame, running only while synced.
    void locate(int64 frame);
    // Called on the GUI side at each turn a change waits for the reads under
    // way to leave the renderer; none by default. Lets a test see the wait.
    using HoldWaitHook = void (*)();
    static HoldWaitHook setHoldWaitHook(HoldWaitHook hook);
    int64 getClockPosition() const { return clockPosition.load(std::memory_order_acquire); }
    bool isClockRunning() const { return clockRunning.load(std::memory_order_acquire); }
    // Scales what the renderer plays (the previewer's volume).
    void setGain(float value) { gain.store(value, std::memory_order_relaxed); }

    // Audio side: one block of the source at the play position (see the
    // file comment); silence and 0 when the time buffer does not hold it.
    int32 process(int64 start, int64 end, int16 outputCount, float** outputs) QUIVRA_NONBLOCKING override;
    // Prefetch side.
    void readAhead();
    // The time buffer's loader: the source's fill.
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override;
    bool prefetch(int64, int64) override { return false; }
    int64 getPositionOffset() override { return 0; }
    QEBTimeBuffer& getTimeBuffer() { return timeBuffer; }
    // Frames the source delivered before it finished; -1 while it plays on.
    int64 getDeliveredEnd() const { return deliveredEnd.load(std::memory_order_acquire); }

    // "volume" is the playback channel's (tag 1025); "inputMeter",
    // "inputVolume" and "inputMax" the proxies; null for other names.
    UValue* findValue(const char8* name);
    // The proxies follow that channel's values; null follows nothing.
    void followChannel(QEBChannel* channel);
    QEBChannel* getFollowedChannel() const { return followed; }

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

    // Reads of the source under way (audio and prefetch side), so that a
    // replaced source is let go only once none is inside it.
    void enterRead() { reading.fetch_add(1, std::memory_order_seq_cst); }
    void leaveRead() { reading.fetch_sub(1, std::memory_order_seq_cst); }
    int32 readContext(QEBRenderer& playing, int64 position, int32 count, int32 channels, float** buffers);
    void beginHold();
    void endHold();
    bool readBlock(int64 from, int32 frames, int16 count, float** outputs) QUIVRA_NONBLOCKING;

    std::atomic<QEBRenderer*> source{nullptr};
    std::atomic<int32> reading{0};
    std::atomic<int32> channelFlags{0};
    std::atomic<int64> playPosition{0};
    std::atomic<int64> clockPosition{0};
    std::atomic<bool> clockRunning{false};
    std::atomic<int64> deliveredEnd{-1};
    std::atomic<bool> stopPosted{false};
    std::atomic<float> gain{1.0f};
    // Set while the GUI side changes what the read-ahead fills: none runs.
    std::atomic<bool> holding{false};
    std::mutex aheadLock;
    std::vector<float> recordScratch;
    QEBTimeBuffer timeBuffer{this};
    QEBChannel* followed = nullptr;
    UAliasValue inputMeter;
    UAliasValue inputVolume;
    UAliasValue inputMax;
};
