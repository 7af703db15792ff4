/*
 * Fills a ring with frames of a freeze file and plays them back at the engine position. A fill
 * goes through `read`, which turns engine time into timeline segments, then `readStream`, which
 * handles the file's limits, then `readStreamFrames`, which decodes; `process` touches only the
 * ring. The stream and its accessor are shared between threads under `streamLock`, and the
 * accessor is built by the first read that needs it and dropped whenever the stream or its path
 * changes. Set a stream first, then call `attachTimeBuffer`: setting it neither sizes the ring nor
 * registers it.
 */
#include "audio/buses/qebopfreezeplayer.h"

#include "audio/buffers/audiobuffer.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/files/audiofile.h"
#include "audio/recording/qebrecorder.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/time/ttime.h"
#include "transport/transport/ttransportrangemapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

CM_IMPLEMENT_CLASS(QebOpFreezePlayer, QebOpBus, 1);

namespace
{

// Stored players of older versions are read as freeze players; new ones are
// written under the class's own name.
CmObject* makeFreezePlayer()
{
    // Made without a name or stream; `restoreAttributes` or `readBinary` supplies the stream
    // afterwards.
    return new QebOpFreezePlayer;
}
FClass gFreezePlayerOlderName("AOpFreezePlayer", &QebOpFreezePlayer::classRecord, &makeFreezePlayer,
                              sizeof(QebOpFreezePlayer), 1);
FClass gChannelFreezePlayerOlderName("AOpChannelFreezePlayer", &QebOpFreezePlayer::classRecord,
                                     &makeFreezePlayer, sizeof(QebOpFreezePlayer), 1);

// Stored key, used for both writing and reading: with another text, the streams of existing
// projects would no longer be found.
const char8* const kStreamKey = "Stream";
const char16* const kFreezeFolderName = u"Freeze";

// The accessor the loader reads through: direct, passed-on reading, floats of
// 32 bits, stereo into a pair of channel buffers, else interleaved.
constexpr int32 kAccessMode = AudioCoding::kDirect | AudioCoding::kPassOn | AudioCoding::kRead;

// Timeline values from the mapping are rounded away from the cut by a
// thousandth, so that 99.9996 still counts as 100.
int64 freezeSampleOf(double value)
{
    // The cast drops the fraction toward zero, so only a shortfall under a thousandth is lifted:
    // 99.9996 becomes 100.0006 and gives 100, while 100.5 becomes 100.501 and still gives 100.
    // Negative values mirror this.
    return static_cast<int64>(value >= 0.0 ? value + 0.001 : value - 0.001);
}

void freezeClear(int32 channels, float** buffers, int32 offset, int32 count)
{
    // A negative count must stop here, as the conversion to `size_t` below would turn it into a
    // huge length.
    if (count <= 0) return;
    for (int32 c = 0; c < channels; ++c)
        if (buffers[c]) std::memset(buffers[c] + offset, 0, sizeof(float) * static_cast<size_t>(count));
}

} // namespace

QebOpFreezePlayer::QebOpFreezePlayer(const char16* nodeName, AudioStream* held)
    : QebOpBus(nodeName, kPlain), QEBTimeBuffer(nullptr), timer(&QebProcessTimer::instance())
{
    setLoader(this);
    if (held)
    {
        // This reference is given back by the destructor, or by `setStream` when another stream
        // takes its place.
        held->addRef();
        stream = held;
    }
}

QebOpFreezePlayer::~QebOpFreezePlayer()
{
    // The order matters: the recorder lets go of the ring and the ring of its loader before the
    // accessor and stream that a fill reads through are released.
    detachTimeBuffer();
    setLoader(nullptr);
    releaseAccessor();
    if (stream) stream->releaseRef();
    stream = nullptr;
    // The ring goes with the time buffer, the bus after it.
}

// ---------------------------------------------------------------------------
// Stream

void QebOpFreezePlayer::setStream(AudioStream* newStream)
{
    // Held across the whole swap, so a fill sees either the old stream with its accessor or the
    // new stream with none. An accessor left over would go on reading the old file, since
    // `readStreamFrames` builds one only when there is none.
    FGuard guard(streamLock);
    if (newStream == stream) return;
    if (accessor) accessor->releaseRef();
    accessor = nullptr;
    if (newStream) newStream->addRef();
    if (stream) stream->releaseRef();
    stream = newStream;
}

FPath* QebOpFreezePlayer::getFilePath() const
{
    FPath* path = stream ? stream->getPath() : nullptr;
    return path && path->isA("FNPath") ? path : nullptr;
}

void QebOpFreezePlayer::setFreezeFileFlag(bool flag)
{
    FGuard guard(streamLock);
    AudioFile* file = stream ? stream->getAudioFile() : nullptr;
    if (!file) return;
    // Clearing the mark takes away that one bit and does not bring back the bit that setting it
    // removed. Without an audio file neither direction does anything.
    if (!flag)
    {
        file->clearFileFlags(kFreezeFileFlag);
        return;
    }
    file->setFileFlags(kFreezeFileFlag);
    if (file->getFileFlags() & kClearedWithFreezeFlag) file->clearFileFlags(kClearedWithFreezeFlag);
}

void QebOpFreezePlayer::releaseAccessor()
{
    // `relocate` calls this while already holding the lock, so the lock has to be one that the
    // same thread can take twice.
    FGuard guard(streamLock);
    if (accessor) accessor->releaseRef();
    accessor = nullptr;
}

// ---------------------------------------------------------------------------
// Time buffer

int32 QebOpFreezePlayer::preloadFrames() const
{
    QEBRecorder* recorder = QEBRecorder::instance();
    const double seconds = recorder ? recorder->getPreloadTime() : QEBRecorder::kDefaultPreloadTime;
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : EngineAudioSettings::getSampleRate();
    const double frames = seconds * rate;
    // For example, 2 seconds at 48000 give 96000 frames. A result that is zero, negative, not a
    // number or too large for 32 bits gives 0, as the comparisons fail before the cast.
    return frames > 0.0 && frames < 2147483647.0 ? static_cast<int32>(frames) : 0;
}

int32 QebOpFreezePlayer::validStreamChannels()
{
    // Fills take the time buffer's lock and then this one: never the other way round.
    FGuard guard(streamLock);
    // Only the number leaves the lock, so that `attachTimeBuffer` and `setSampleRate` call
    // `setSize` without holding it. A missing or invalid stream gives -1, which both take as a
    // reason to leave the ring alone.
    return stream && stream->isValid() ? stream->getChannels() : -1;
}

void QebOpFreezePlayer::attachTimeBuffer()
{
    const int32 channels = validStreamChannels();
    if (channels < 0) return;
    // Sized before it is registered, so the recorder does not get a ring that still lacks its
    // channels and length.
    setSize(channels, preloadFrames());
    if (QEBRecorder* recorder = QEBRecorder::instance()) recorder->addTimeBuffer(this);
}

void QebOpFreezePlayer::detachTimeBuffer()
{
    if (QEBRecorder* recorder = QEBRecorder::instance()) recorder->removeTimeBuffer(this);
}

bool QebOpFreezePlayer::relocate(FPath* folder)
{
    if (!stream) return false;
    if (validStreamChannels() >= 0) return true;
    FPath* current = stream->getPath();
    if (!folder || !current) return false;

    FNPath* candidate = nullptr;
    if (folder->isA("FNPath"))
        candidate = new FNPath(*static_cast<FNPath*>(folder));
    else
    {
        candidate = new FNPath;
        candidate->setFolderPath(folder->getFolderPath().text16());
        candidate->setName(folder->getName().text16());
    }
    // The path is walked down from the given folder: with a folder Song and a stream file named
    // Bass, the candidate is Song/Freeze/Bass, with the file type of the current path.
    candidate->setKind(FPath::kFolder);
    candidate->descend(kFreezeFolderName, FPath::kFolder);
    candidate->descend(current->getName().text16(), FPath::kFile);
    candidate->setFileType(current->peekFileType());

    bool valid = false;
    FNFileSystem* files = FNFileSystem::instance();
    // An equal path is skipped because the stream was already found invalid there.
    if (!candidate->isEqual(current) && files && files->exists(candidate))
    {
        {
            // A loader must not read through an accessor of the old path meanwhile.
            FGuard guard(streamLock);
            releaseAccessor();
            stream->setPath(candidate);
            valid = stream->isValid();
        }
        // Called after the guard has gone out of scope: sizing the ring under `streamLock` would
        // reverse the lock order that fills use.
        if (valid) attachTimeBuffer();
    }
    candidate->releaseRef();
    return valid;
}

// ---------------------------------------------------------------------------
// Operator behaviour

void QebOpFreezePlayer::setSampleRate(double rate)
{
    QebOpBus::setSampleRate(rate);
    // The ring's window is a time but its size is in frames, so a new rate needs a new size. The
    // bus takes the rate first because `preloadFrames` reads it back.
    if (const int32 channels = validStreamChannels(); channels >= 0) setSize(channels, preloadFrames());
}

bool QebOpFreezePlayer::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    // Input and output get the same set, the union of both requests, so the bus passes its
    // channels straight through. An unchanged set returns early and leaves the arrangements
    // untouched.
    ASpeakerArrangement joined;
    joined.unite(input, output);
    if (const ASpeakerArrangement* current = getInputArrangement(0); current && joined.isSameAs(*current))
        return true;
    setInputArrangement(0, joined);
    setOutputArrangement(0, joined);
    return true;
}

bool QebOpFreezePlayer::connectBuffers(ABufferPool* pool)
{
    // Calls the operator's version directly and so passes over the one in `QebOpBus`.
    return QebOperator::connectBuffers(pool);
}

int64 QebOpFreezePlayer::getRequiredLatency()
{
    return latencyTarget;
}

void QebOpFreezePlayer::applyLatencyTarget(QebCompensationContext& context)
{
    // Kept so that `getRequiredLatency` reports the same figure in the next negotiation, then
    // handed on to the delay compensation.
    latencyTarget = context.latency;
    applyDelayCompensation(context);
}

void QebOpFreezePlayer::clearUsedOutputs() QUIVRA_NONBLOCKING
{
    Brisolde& primitives = Brisolde::instance();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
        if (isOutputUsedAt(0, c))
            if (float* target = outputBufferAt(0, c)) primitives.fillAlternating(blockSize, target, 0.0f);
}

// The sync clock's hold query reads one flag of the clock; the timer offers
// it without the effect marker.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
namespace
{
bool freezeTimerHolds(const QebProcessTimer& timer) QUIVRA_NONBLOCKING
{
    return timer.isHolding();
}
} // namespace
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

bool QebOpFreezePlayer::process() QUIVRA_NONBLOCKING
{
    const int32 frames = blockSize;
    const bool timerRuns = timer && timer->isRunning();
    // Either clock is enough to play: the transport, or the timer while the transport stands
    // still. A false result means that nothing was played and the used outputs were cleared.
    if (!root || frames <= 0 || !(root->isRunning() || timerRuns))
    {
        clearUsedOutputs();
        return false;
    }
    // `latency` is in seconds here: 0.01 at 48000 moves the read 480 frames ahead of the engine
    // position.
    const int64 position = root->getCurrentPosition() + static_cast<int64>(latency * sampleRate);
    const int32 channels = getChannelCount();
    const int32 outputs = getMainOutputChannels();
    // File channels beyond the bus's outputs keep a null target, so the ring is still asked for
    // its full channel count.
    float* targets[kMaxChannels] = {};
    for (int32 c = 0; c < channels && c < kMaxChannels; ++c)
        targets[c] = c < outputs ? outputBufferAt(0, c) : nullptr;
    if (channels <= 0 || !QEBTimeBuffer::read(position, position + frames, targets))
    {
        clearUsedOutputs();
        return false;
    }
    Brisolde& primitives = Brisolde::instance();
    // Outputs the file has no channel for carry nothing.
    for (int32 c = channels; c < outputs; ++c)
        if (float* target = outputBufferAt(0, c)) primitives.fillAlternating(frames, target, 0.0f);
    if (!timerRuns) return true;
    // While the timer holds, the block is silenced but still counts as produced, unlike the early
    // exits above, which return false.
    if (freezeTimerHolds(*timer))
    {
        for (int32 c = 0; c < outputs; ++c)
            if (float* target = outputBufferAt(0, c)) primitives.fillAlternating(frames, target, 0.0f);
        return true;
    }
    const int64 start = timer->getAnchorPosition();
    if (position < start)
    {
        // Only the part before the anchor is silenced: a block of 512 at position 1000 with the
        // anchor at 1200 loses its first 200 frames and plays the other 312. With the anchor
        // further away than a block, `min` limits the silence to the block.
        const auto silent = static_cast<int32>(std::min<int64>(start - position, frames));
        for (int32 c = 0; c < outputs; ++c)
            if (float* target = outputBufferAt(0, c)) primitives.fillAlternating(silent, target, 0.0f);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Loading (preload and loader threads)

int32 QebOpFreezePlayer::read(int64 position, int32 count, int32 channels, float** buffers)
{
    if (count <= 0) return 0;
    if (channels < 1 || channels > kMaxChannels || !buffers) return -1;
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : EngineAudioSettings::getSampleRate();
    // One stretch of engine time can map to several pieces of the timeline, such as the end and
    // the start of a loop, and they are laid one after another in the buffers.
    std::vector<TTimeRange> segments;
    if (!TTransportRangeMapping::mapRange(static_cast<double>(position),
                                          static_cast<double>(position + count),
                                          TTimeDomain(TTimeDomain::kSamples, rate), segments))
    {
        freezeClear(channels, buffers, 0, count);
        return -1;
    }
    int32 done = 0;
    float* advanced[kMaxChannels];
    for (const TTimeRange& segment : segments)
    {
        if (done >= count) break;
        const int64 from = freezeSampleOf(segment.start);
        int64 to = freezeSampleOf(segment.end);
        // Rounding or a long segment must not write past the buffers. With a count of 512 and
        // segments 1000 to 1300 and 0 to 400, the first fills 300 frames and the second is cut to
        // 212.
        if (to - from > count - done) to = from + (count - done);
        if (to <= from) continue;
        for (int32 c = 0; c < channels; ++c)
            advanced[c] = buffers[c] ? buffers[c] + done : nullptr;
        const int32 result = readStream(from, to, channels, advanced);
        if (result < 0) return result;
        done += static_cast<int32>(to - from);
    }
    // What the mapping does not cover plays as silence.
    freezeClear(channels, buffers, done, count - done);
    return 0;
}

int32 QebOpFreezePlayer::readStream(int64 from, int64 to, int32 channels, float** buffers)
{
    const auto count = static_cast<int32>(to - from);
    FGuard guard(streamLock);
    // The ring may still have the channel count of an earlier stream; such a fill is refused and
    // silenced until the ring is sized again.
    if (!stream || stream->getChannels() != channels)
    {
        freezeClear(channels, buffers, 0, count);
        return -1;
    }
    // Before the file's start and past its end there is nothing to read: the
    // freeze file is silence there, and asking the stream for it would fail
    // the whole fill.
    const int64 length = stream->getFrameCount();
    const int64 inFrom = std::clamp<int64>(from, 0, std::max<int64>(length, 0));
    const int64 inTo = std::clamp<int64>(to, inFrom, std::max<int64>(length, 0));
    const auto lead = static_cast<int32>(inFrom - from);
    const auto inside = static_cast<int32>(inTo - inFrom);
    freezeClear(channels, buffers, 0, lead);
    freezeClear(channels, buffers, lead + inside, count - lead - inside);
    if (inside <= 0) return 0;

    // The file's frames begin `lead` frames into each buffer: a read from -100 puts file frame 0
    // at index 100. The fixed array is large enough because `read` has already limited the channel
    // count.
    float* shifted[kMaxChannels];
    for (int32 c = 0; c < channels; ++c)
        shifted[c] = buffers[c] ? buffers[c] + lead : nullptr;
    const int32 result = readStreamFrames(inFrom, inside, channels, shifted);
    if (result < 0) freezeClear(channels, buffers, 0, count);
    return result;
}

int32 QebOpFreezePlayer::readStreamFrames(int64 from, int32 count, int32 channels, float** buffers)
{
    // Runs with `streamLock` held by `readStream`. The frame format chosen here stays with the
    // accessor, which works because the caller has checked `channels` against the stream and a
    // stream change drops the accessor.
    if (!accessor)
    {
        accessor = new AudioAccessor(stream, kAccessMode, 1);
        accessor->setByteOrder(AudioCoding::kLittleEndian);
        accessor->setFrameFormat(channels == 2 ? AudioCoding::kChannelBuffers : AudioCoding::kInterleaved);
        accessor->setSampleFormat(AudioCoding::kFloat);
        accessor->setSampleSize(32);
    }
    if (!accessor->isValid()) return -1;
    // Clearing tolerates a missing channel buffer, decoding does not: one null among them fails
    // the read.
    for (int32 c = 0; c < channels; ++c)
        if (!buffers[c]) return -1;
    accessor->setPosition(from);

    int32 got = 0;
    // Mono is read straight into its only buffer, where interleaved and separate samples look the
    // same, and stereo takes the array of channel pointers. More channels need a scratch buffer to
    // be pulled apart.
    if (channels <= 2)
        got = accessor->readFrames(count, channels == 1 ? static_cast<void*>(buffers[0])
                                                        : static_cast<void*>(buffers));
    else
    {
        // Worked out in 64 bits so that the limit can be tested before narrowing: 512 frames of 6
        // channels ask for (2048 + 200) * 6 = 13488 bytes.
        const auto bytes = (static_cast<uint64>(count) * 4u + 200u) * static_cast<uint64>(channels);
        if (bytes > 0xffffffffu) return -1;
        AudioBuffer scratch;
        AudioBufferPool::obtainGlobal(scratch, static_cast<uint32>(bytes));
        if (scratch.getCapacity() < bytes) return -1;
        got = accessor->readFrames(count, scratch.getData());
        if (got == count)
        {
            // The stream's channels go to the requested speakers by speaker;
            // without a matching arrangement they keep their order.
            ASpeakerArrangement streamSpeakers;
            stream->getSpeakerArrangement(streamSpeakers);
            const ASpeakerArrangement* wanted = getOutputArrangement(0);
            const bool bySpeaker = wanted && wanted->getSpeakerCount() == channels &&
                                   streamSpeakers.getSpeakerCount() == channels;
            const auto* interleaved = static_cast<const float*>(scratch.getData());
            for (int32 c = 0; c < channels; ++c)
            {
                int32 source = c;
                if (bySpeaker)
                    if (const ASpeakerProperty* speaker = wanted->getSpeaker(c))
                        source = streamSpeakers.findSpeaker(speaker->getType());
                // The file has no channel for this speaker, so its output is silent instead of
                // carrying another speaker's signal.
                if (source < 0 || source >= channels)
                {
                    std::memset(buffers[c], 0, sizeof(float) * static_cast<size_t>(count));
                    continue;
                }
                // With 6 channels and source 2, frame 3 comes from index 3 * 6 + 2 = 20.
                for (int32 f = 0; f < count; ++f)
                    buffers[c][f] = interleaved[static_cast<size_t>(f) * static_cast<size_t>(channels) +
                                                static_cast<size_t>(source)];
            }
        }
        AudioBufferPool::recycleGlobal(scratch);
    }
    // A short read counts as a failure, and `readStream` then silences the whole span, so a partly
    // filled one is not played. Negative codes pass through unchanged.
    if (got == count) return 0;
    return got < 0 ? got : -1;
}

bool QebOpFreezePlayer::prefetch(int64 from, int64 to)
{
    int64 start = 0;
    int64 end = 0;
    // The range's values are not used; the call only tells whether the ring has a range to
    // refresh.
    if (!getRange(start, end)) return false;
    const int32 generation = TTransportRangeMapping::getMapperGeneration();
    if (generation == mappingGeneration.load(std::memory_order_relaxed)) return false;
    // Stored before the fill, so a mapping change that arrives during it shows as a new generation
    // on the next call and causes another fill. As long as the generation stays the same, this
    // returns false without reading.
    mappingGeneration.store(generation, std::memory_order_relaxed);
    return fillFresh(from, to);
}

// ---------------------------------------------------------------------------
// Storage

bool QebOpFreezePlayer::storeAttributes(FAttributes& attributes)
{
    if (!QebOpBus::storeAttributes(attributes)) return false;
    if (stream) attributes.setObject(kStreamKey, stream, 2);
    return true;
}

bool QebOpFreezePlayer::restoreAttributes(FAttributes& attributes)
{
    const bool restored = QebOpBus::restoreAttributes(attributes);
    // A project without a stream entry keeps the current stream, and the result is the bus's
    // alone.
    if (CmObject* read = attributes.getXmlObject(kStreamKey, "AudioStream"))
        setStream(static_cast<AudioStream*>(read));
    return restored;
}

bool QebOpFreezePlayer::readBinary(FArchive& archive)
{
    if (!QebOpBus::readBinary(archive)) return false;
    CmObject* read = archive.readObject("AudioStream");
    if (!read) return false;
    setStream(static_cast<AudioStream*>(read));
    // `setStream` has taken its own reference, so the one from reading is given back here unless
    // the archive keeps the object.
    if (!archive.keepObject(read)) read->releaseRef();
    return archive.getError() == 0;
}
