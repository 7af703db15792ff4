#pragma once
// The recorder bus: a bus that also keeps the last seconds of its input in a
// ring, so that a channel can write to its record file the audio of any
// transport time still within reach, from before the punch in (pre-record)
// and late by the hardware's latency alike.
//
// The audio thread alone writes the ring, one block at a time, and stamps
// each block with its engine position (samples processed since the engine
// resumed) and its timeline position. Readers on other threads take the
// current stamp with acquire, so the samples written before it are theirs;
// the ring's two extra blocks keep what they read from being overwritten
// while they copy. The ring exists only while the bus is enabled; it is
// replaced only while the engine is suspended, and under the ring lock, which
// readers hold while they copy.

#include "audio/buses/qebopbus.h"
#include "base/threads/flock.h"

#include <atomic>

class QebOpRecorder : public QebOpBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpRecorder, QebOpBus)
    FClass* classInfo() const override { return &QebOpRecorder::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Seconds of input the ring keeps, besides its two spare blocks.
    static constexpr double kRingSeconds = 4.5;
    static constexpr int32 kStampCount = 4;

    // Unless `withoutRing`, and as long as the audio device exists, the ring
    // is sized and allocated.
    explicit QebOpRecorder(const char16* name = nullptr, int32 kind = kRecorder, bool withoutRing = false);
    ~QebOpRecorder() override;

    // Node and bus behaviour.
    // A change of the enabled state reallocates the ring.
    void setEnabled(bool state) override;
    // The ring's channel count becomes the bus's.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    // Sized anew from the audio device, zeroed, stamps cleared.
    void reset() override;
    // The ring follows the engine's rate and block size: the root hands them
    // down with the engine suspended, also to a recorder made before the
    // audio device was, which then takes its ring.
    void setSampleRate(double rate) override;
    void setBlockSize(int32 blockSize, int32 sliceSize) override;
    // The bus's mix, then the block into the ring.
    bool process() QUIVRA_NONBLOCKING override;
    // A recorder's child is a recorder child.
    QebOpBus* createChildBus(const char16* name, const ASpeakerArrangement& arrangement) override;

    // Operations the recorder adds, in their published order.
    // The engine positions the ring can still answer: from `start`, `length`
    // frames. False without a ring.
    virtual bool getRecordedRange(int64& start, int64& length);
    // Copies [from, from + count) (engine positions) into `interleaved` with
    // a stride of the channel count (the map's count when a map is given,
    // each entry naming the ring channel). False, and nothing copied, unless
    // the whole range lies inside the recorded range.
    virtual bool read(int64 from, int32 count, float* interleaved, const int32* channelMap = nullptr,
                      int32 mapCount = 0);
    // Engine position minus timeline position of the last block; false when
    // that block had no timeline position.
    virtual bool getRecordOffset(int64& offset);
    virtual void reallocateRing();

    // The ring length from the audio device's rate and block size; nothing
    // changes without an audio device.
    void resizeRing();
    // A recorder child of the given speakers (matched against this bus's),
    // set up and held as child bus.
    QebOpRecorder* makeChild(const char16* name, const ASpeakerArrangement& arrangement);

    // Under the ring lock: a reader may ask while the ring is sized anew.
    int32 getRingLength() const;
    int32 getRingChannels() const;
    bool hasRing() const;
    // 4.5 s of the rate plus two blocks.
    static int32 ringLengthFor(double sampleRate, int32 blockSize);

protected:
    struct Stamp
    {
        int32 writeIndex = 0;
        int64 enginePosition = 0;
        // -1 when the block had no timeline position.
        int64 timelinePosition = -1;
    };
    // A stamp as the threads share it: `block` names the block whose values
    // the slot holds, and is negative while the audio thread rewrites them.
    struct StampSlot
    {
        std::atomic<int64> block{0};
        std::atomic<int32> writeIndex{0};
        std::atomic<int64> enginePosition{0};
        std::atomic<int64> timelinePosition{-1};
    };

    // The ring length from the audio device, or false without one.
    bool takeRingLength();
    void clearStamps();
    void freeRing();
    // The block into the ring, and its stamp published.
    void recordBlock() QUIVRA_NONBLOCKING;
    // The stamp of the last block, copied whole; false when the audio thread
    // kept rewriting it.
    bool currentStampOf(Stamp& stamp) const;

    float* ring = nullptr;
    int32 ringLength = 0;
    int32 ringChannels = 0;
    int32 ringBytes = 0;
    int32 writeIndex = 0;
    StampSlot stamps[kStampCount];
    // Blocks stamped since the stamps were cleared; the current stamp is
    // this count modulo 4. The audio thread publishes it with release after
    // the block's samples and its stamp are written.
    std::atomic<int64> stampCount{0};
    // Readers against replacement of the ring, and the ring's length and
    // channel count with the bus's speakers against their change while a
    // reader uses them; never taken on the audio thread.
    mutable FLock ringLock{"QebOpRecorder ring"};

    friend class QebOpRecorderChild;
};

// A child of a recorder bus: its channels are the parent's buffers of the
// same speakers and it reads the parent's ring through a channel map. Every
// query answers false when its parent is not a recorder.
class QebOpRecorderChild : public QebOpRecorder
{
    CM_DECLARE_CLASS_IDENTITY(QebOpRecorderChild, QebOpRecorder)
    FClass* classInfo() const override { return &QebOpRecorderChild::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpRecorderChild(const char16* name = nullptr, int32 kind = kRecorder);

    bool connectBuffers(ABufferPool* pool) override;
    // Adds its sources onto the parent's buffers; records nothing itself.
    bool process() QUIVRA_NONBLOCKING override;
    void reset() override;

    bool getRecordedRange(int64& start, int64& length) override;
    bool read(int64 from, int32 count, float* interleaved, const int32* channelMap = nullptr,
              int32 mapCount = 0) override;
    bool getRecordOffset(int64& offset) override;
    void reallocateRing() override;

private:
    // The most channels a child maps at once (the engine's speaker limit).
    static constexpr int32 kMaxMappedChannels = 64;

    QebOpRecorder* parentRecorder() const;
};
