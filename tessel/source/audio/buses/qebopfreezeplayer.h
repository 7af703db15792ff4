#pragma once
// The freeze player stands in for a frozen channel's or instrument's
// processing: each block it plays the freeze file at the engine position.
// The audio thread never reads the file. The player is its own time buffer's
// loader: the preload and loader threads fill the ring ahead of the engine
// through it (mapping engine time to the timeline, then reading the stream),
// and `process` only copies out of the ring. A block the ring does not hold
// is silence; nothing waits on the audio thread.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/buses/qebopbus.h"

#include <atomic>

class AudioAccessor;
class AudioStream;
class FPath;
class QebProcessTimer;

class QebOpFreezePlayer : public QebOpBus, public QEBTimeBuffer, public IAudioLoader
{
    CM_DECLARE_CLASS_IDENTITY(QebOpFreezePlayer, QebOpBus)
    FClass* classInfo() const override { return &QebOpFreezePlayer::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Bit of the stream file's flags that marks a freeze file, and the bit
    // that setting it clears.
    static constexpr uint16 kFreezeFileFlag = 1u << 3;
    static constexpr uint16 kClearedWithFreezeFlag = 1u << 9;

    // A bus of kind 1 holding the stream (one reference).
    explicit QebOpFreezePlayer(const char16* name = nullptr, AudioStream* stream = nullptr);
    // Unregisters the time buffer and releases the stream.
    ~QebOpFreezePlayer() override;

    AudioStream* getStream() const { return stream; }
    // Drops the accessor and holds the new stream instead of the old one.
    void setStream(AudioStream* stream);
    // The stream's path when it is a native path, else null; no reference added.
    FPath* getFilePath() const;
    void setFreezeFileFlag(bool flag);
    void releaseAccessor();

    // Sizes the time buffer to the stream's channels and the recorder's
    // preload time, and registers it with the recorder for preloading.
    void attachTimeBuffer();
    void detachTimeBuffer();
    // After the project moved: a stream that is not valid is looked for in
    // the "Freeze" folder inside `folder`. True when the stream is valid.
    bool relocate(FPath* folder);

    // Operator behaviour.
    void setSampleRate(double rate) override;
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readBinary(FArchive& archive) override;

    // Latency negotiation: no sources, so it reports and keeps its own target.
    int64 getRequiredLatency() override;
    void applyLatencyTarget(QebCompensationContext& context) override;

    // IAudioLoader; the time buffer's read stays reachable beside it.
    using QEBTimeBuffer::read;
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override;
    bool prefetch(int64 from, int64 to) override;
    int64 getPositionOffset() override { return 0; }

    int32 getMappingGeneration() const { return mappingGeneration.load(std::memory_order_relaxed); }

private:
    // [from, to) of the stream into the channel buffers; 0 or a negative error.
    int32 readStream(int64 from, int64 to, int32 channels, float** buffers);
    int32 readStreamFrames(int64 from, int32 count, int32 channels, float** buffers);
    // The stream's channel count when it is valid, else -1.
    int32 validStreamChannels();
    // The frames of the time buffer's window at the engine's rate.
    int32 preloadFrames() const;
    void clearUsedOutputs() QUIVRA_NONBLOCKING;

    // Taken at construction: the audio thread must not look it up.
    QebProcessTimer* timer = nullptr;
    AudioStream* stream = nullptr;
    AudioAccessor* accessor = nullptr;
    // Guards the stream and the accessor between the GUI and the loader
    // threads; taken inside the time buffer's lock, never around it.
    FLock streamLock{"QebOpFreezePlayer"};
    std::atomic<int32> mappingGeneration{-1};
};
