#include "audio/buses/qeboprecorder.h"

#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "base/memory/fmemoryzone.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

CM_IMPLEMENT_CLASS(QebOpRecorder, QebOpBus, 1);
CM_IMPLEMENT_CLASS(QebOpRecorderChild, QebOpRecorder, 1);

namespace
{
// Ring frames pass between the audio thread and a reader that may still copy
// them while they are written over (a copy it then throws away), so both
// sides touch them as relaxed atomics.
void recorderStoreFrames(float* to, const float* from, int32 count) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < count; ++i)
        std::atomic_ref<float>(to[i]).store(from ? from[i] : 0.0f, std::memory_order_relaxed);
}

// The audio device's rate, when there is an audio device.
bool recorderDeviceRate(double& rate)
{
    QebDeck* deck = QebDeck::instance();
    rate = deck ? deck->getSampleRate() : 0.0;
    return deck != nullptr;
}
} // namespace

QebOpRecorder::QebOpRecorder(const char16* nodeName, int32 kind, bool withoutRing) : QebOpBus(nodeName, kind)
{
    clearStamps();
    if (!withoutRing && takeRingLength()) reallocateRing();
}

QebOpRecorder::~QebOpRecorder() { freeRing(); }

int32 QebOpRecorder::ringLengthFor(double sampleRate, int32 frames)
{
    const double length = std::floor(kRingSeconds * sampleRate) + 2.0 * frames;
    if (!(length > 0.0)) return 0;
    return length > std::numeric_limits<int32>::max() ? 0 : static_cast<int32>(length);
}

bool QebOpRecorder::takeRingLength()
{
    double rate = 0.0;
    if (!recorderDeviceRate(rate)) return false;
    // The engine's block size: the root's once the bus hangs in the graph.
    QebProcessRoot* top = root ? root : QebProcessRoot::instance();
    const int32 frames = top ? top->getBlockSize() : blockSize;
    const int32 length = ringLengthFor(rate, std::max(frames, 0));
    FGuard guard(ringLock);
    ringLength = length;
    return true;
}

void QebOpRecorder::resizeRing()
{
    // The new length and its ring together: no reader sees one without the other.
    FGuard guard(ringLock);
    if (takeRingLength()) reallocateRing();
}

int32 QebOpRecorder::getRingLength() const
{
    FGuard guard(ringLock);
    return ringLength;
}

int32 QebOpRecorder::getRingChannels() const
{
    FGuard guard(ringLock);
    return ringChannels;
}

bool QebOpRecorder::hasRing() const
{
    FGuard guard(ringLock);
    return ring != nullptr;
}

void QebOpRecorder::clearStamps()
{
    for (StampSlot& slot : stamps)
    {
        slot.writeIndex.store(0, std::memory_order_relaxed);
        slot.enginePosition.store(0, std::memory_order_relaxed);
        slot.timelinePosition.store(-1, std::memory_order_relaxed);
        slot.block.store(0, std::memory_order_release);
    }
    writeIndex = 0;
    stampCount.store(0, std::memory_order_release);
}

void QebOpRecorder::freeRing()
{
    FMemoryZone::audio().free(ring);
    ring = nullptr;
}

void QebOpRecorder::reallocateRing()
{
    const int64 bytes = static_cast<int64>(ringLength) * ringChannels * static_cast<int64>(sizeof(float));
    // A ring too large to size is no ring.
    const int32 newBytes = bytes > std::numeric_limits<int32>::max() ? 0 : static_cast<int32>(bytes);
    const bool on = isEnabled();
    if (newBytes == ringBytes && on == (ring != nullptr)) return;
    FGuard guard(ringLock);
    if (newBytes != ringBytes || !on) freeRing();
    ringBytes = newBytes;
    if (on && newBytes > 0 && !ring)
    {
        ring = static_cast<float*>(FMemoryZone::audio().allocate(static_cast<size_t>(newBytes)));
        if (ring) std::memset(ring, 0, static_cast<size_t>(newBytes));
    }
    clearStamps();
}

void QebOpRecorder::setEnabled(bool state)
{
    if (state == isEnabled()) return;
    QebOpBus::setEnabled(state);
    reallocateRing();
}

bool QebOpRecorder::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    // A reader takes the bus's channel count and the ring's together.
    FGuard guard(ringLock);
    const bool result = QebOpBus::setArrangement(input, output);
    ringChannels = getMainOutputChannels();
    reallocateRing();
    return result;
}

void QebOpRecorder::setSampleRate(double rate)
{
    QebOpBus::setSampleRate(rate);
    resizeRing();
}

void QebOpRecorder::setBlockSize(int32 size, int32 sliceSize)
{
    QebOpBus::setBlockSize(size, sliceSize);
    resizeRing();
}

void QebOpRecorder::reset()
{
    QebOpBus::reset();
    FGuard guard(ringLock);
    if (takeRingLength()) reallocateRing();
    if (ring) std::memset(ring, 0, static_cast<size_t>(ringBytes));
    clearStamps();
}

bool QebOpRecorder::process() QUIVRA_NONBLOCKING
{
    const bool produced = QebOpBus::process();
    if (!produced) clearOutputs();
    recordBlock();
    return produced;
}

void QebOpRecorder::recordBlock() QUIVRA_NONBLOCKING
{
    if (!ring || ringLength <= 0 || blockSize <= 0) return;
    const int32 channels = std::min(getMainOutputChannels(), ringChannels);
    const int32 frames = std::min(blockSize, ringLength);
    const int32 first = std::min(frames, ringLength - writeIndex);
    // A reader that copies these frames and so sees them rewritten, sees the
    // stamps published before them too, and throws its copy away.
    std::atomic_thread_fence(std::memory_order_release);
    for (int32 c = 0; c < channels; ++c)
    {
        const float* source = outputBufferAt(0, c);
        float* channel = ring + static_cast<int64>(c) * ringLength;
        recorderStoreFrames(channel + writeIndex, source, first);
        recorderStoreFrames(channel, source ? source + first : nullptr, frames - first);
    }
    writeIndex = (writeIndex + blockSize) % ringLength;

    // The slot is marked as being rewritten before its values change, so
    // that a reader copying it meanwhile notices.
    const int64 block = stampCount.load(std::memory_order_relaxed) + 1;
    StampSlot& slot = stamps[block % kStampCount];
    slot.block.store(-block, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.writeIndex.store(writeIndex, std::memory_order_relaxed);
    slot.enginePosition.store((root ? root->getEnginePosition() : 0) + blockSize, std::memory_order_relaxed);
    int64 timeline = -1;
    if (root && root->isRunning())
        timeline = root->getCurrentPosition() + static_cast<int64>(std::llround(latency * sampleRate));
    slot.timelinePosition.store(timeline, std::memory_order_relaxed);
    slot.block.store(block, std::memory_order_release);
    stampCount.store(block, std::memory_order_release);
}

bool QebOpRecorder::currentStampOf(Stamp& stamp) const
{
    // A few tries: only a reader stalled for three blocks loses the race.
    for (int32 attempt = 0; attempt < 8; ++attempt)
    {
        const int64 block = stampCount.load(std::memory_order_acquire);
        const StampSlot& slot = stamps[block % kStampCount];
        if (slot.block.load(std::memory_order_acquire) != block) continue;
        stamp.writeIndex = slot.writeIndex.load(std::memory_order_relaxed);
        stamp.enginePosition = slot.enginePosition.load(std::memory_order_relaxed);
        stamp.timelinePosition = slot.timelinePosition.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.block.load(std::memory_order_relaxed) == block) return true;
    }
    return false;
}

bool QebOpRecorder::getRecordedRange(int64& start, int64& length)
{
    FGuard guard(ringLock);
    if (!ring) return false;
    Stamp stamp;
    if (!currentStampOf(stamp)) return false;
    start = stamp.enginePosition - ringLength + 2 * static_cast<int64>(blockSize);
    length = static_cast<int64>(ringLength) - 2 * static_cast<int64>(blockSize);
    return length > 0;
}

bool QebOpRecorder::read(int64 from, int32 count, float* interleaved, const int32* channelMap, int32 mapCount)
{
    if (count < 0 || (count > 0 && !interleaved)) return false;
    FGuard guard(ringLock);
    if (!ring) return false;
    const int32 channels = channelMap ? mapCount : std::min(getMainOutputChannels(), ringChannels);
    if (channels <= 0) return false;
    for (int32 i = 0; channelMap && i < mapCount; ++i)
        if (channelMap[i] < 0 || channelMap[i] >= ringChannels) return false;

    // The whole range must lie inside what the ring still holds; reading
    // only from a valid start would hand out unwritten or overwritten frames.
    Stamp stamp;
    if (!currentStampOf(stamp)) return false;
    const int64 spare = 2 * static_cast<int64>(blockSize);
    const int64 oldest = stamp.enginePosition - ringLength + spare;
    if (from < oldest || from + count > stamp.enginePosition) return false;
    int64 offset = stamp.writeIndex - (stamp.enginePosition - from);
    if (offset < 0) offset += ringLength;
    if (offset < 0 || offset >= ringLength) return false;

    for (int32 i = 0; i < channels; ++i)
    {
        float* channel = ring + static_cast<int64>(channelMap ? channelMap[i] : i) * ringLength;
        int64 at = offset;
        float* target = interleaved + i;
        for (int32 f = 0; f < count; ++f)
        {
            *target = std::atomic_ref<float>(channel[at]).load(std::memory_order_relaxed);
            target += channels;
            if (++at == ringLength) at = 0;
        }
    }
    // A reader slower than the spare blocks may have copied frames the audio
    // thread has written over meanwhile; having seen such a frame, it sees
    // the stamps that tell.
    std::atomic_thread_fence(std::memory_order_acquire);
    Stamp after;
    return currentStampOf(after) && from >= after.enginePosition - ringLength + spare;
}

bool QebOpRecorder::getRecordOffset(int64& offset)
{
    Stamp stamp;
    if (!currentStampOf(stamp) || stamp.timelinePosition == -1) return false;
    offset = (stamp.enginePosition - blockSize) - stamp.timelinePosition;
    return true;
}

QebOpBus* QebOpRecorder::createChildBus(const char16* childName, const ASpeakerArrangement& arrangement)
{
    return makeChild(childName, arrangement);
}

QebOpRecorder* QebOpRecorder::makeChild(const char16* childName, const ASpeakerArrangement& arrangement)
{
    auto* child = new QebOpRecorderChild(childName, kRecorder);
    ASpeakerArrangement common;
    if (const ASpeakerArrangement* own = getInputArrangement(0)) common.intersect(arrangement, *own);
    child->setArrangement(common, common);
    childBuses.push_back(child);
    addChild(child);
    return child;
}

// ---------------------------------------------------------------------------
// Child

QebOpRecorderChild::QebOpRecorderChild(const char16* nodeName, int32 kind) : QebOpRecorder(nodeName, kind, true) {}

QebOpRecorder* QebOpRecorderChild::parentRecorder() const
{
    auto* node = dynamic_cast<QebOpRecorder*>(parent);
    return node;
}

bool QebOpRecorderChild::connectBuffers(ABufferPool*) { return connectToParentBuffers(); }

bool QebOpRecorderChild::process() QUIVRA_NONBLOCKING { return addSourcesOntoParent(); }

void QebOpRecorderChild::reset() { QebOpBus::reset(); }

void QebOpRecorderChild::reallocateRing() {}

bool QebOpRecorderChild::getRecordedRange(int64& start, int64& length)
{
    QebOpRecorder* owner = parentRecorder();
    return owner && owner->getRecordedRange(start, length);
}

bool QebOpRecorderChild::getRecordOffset(int64& offset)
{
    QebOpRecorder* owner = parentRecorder();
    return owner && owner->getRecordOffset(offset);
}

bool QebOpRecorderChild::read(int64 from, int32 count, float* interleaved, const int32* channelMap, int32 mapCount)
{
    QebOpRecorder* owner = parentRecorder();
    if (!owner) return false;
    // Both speaker sets stay as they are while the map is made and used;
    // parent before child, as a parent's set-up may set up its children.
    FGuard parentGuard(owner->ringLock);
    FGuard ownGuard(ringLock);
    const ASpeakerArrangement* own = getOutputArrangement(0);
    const ASpeakerArrangement* theirs = owner->getOutputArrangement(0);
    if (!own || !theirs) return false;
    // Own channels to the parent's channels of the same speakers; a given map
    // picks among the own channels.
    const int32 ownCount = own->getSpeakerCount();
    const int32 channels = channelMap ? mapCount : ownCount;
    if (channels <= 0 || channels > kMaxMappedChannels) return false;
    int32 parentMap[kMaxMappedChannels];
    for (int32 i = 0; i < channels; ++i)
    {
        const int32 mine = channelMap ? channelMap[i] : i;
        if (mine < 0 || mine >= ownCount) return false;
        parentMap[i] = theirs->findSpeaker(own->getSpeaker(mine)->getType());
        if (parentMap[i] < 0) return false;
    }
    return owner->read(from, count, interleaved, parentMap, channels);
}
