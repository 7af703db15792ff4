/*
 * Moves a renderer's audio to the engine in two steps that meet in the time buffer. `readAhead`
 * picks the range from the play position and has the buffer load it through `read`, which asks the
 * renderer or, in context, goes through `readContext`; `process` then copies blocks out with
 * `readBlock` and moves the play position. GUI-side changes such as `setSource`, `locate` and
 * `setChannelCount` run between `beginHold` and `endHold`, which wait for reads counted in
 * `reading`. Recording hangs on the same loading path but has its own lock, so starting or
 * stopping it holds up no audio block.
 */
#include "audio/channels/qebpreviewaudiochannel.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preview/qebrenderer.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "base/object/fseam.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

constinit const Veltraxon::FUID Veltraxon::IOfflineRecorder::iid =
    Veltraxon::FUID::fromHex("7C41E9D05A2B4E8F93D6B1A0C84F2E57");

QEBPreviewAudioChannel::QEBPreviewAudioChannel(const char16* channelName, CmObject* device)
    : name(channelName ? channelName : u"Preview"), mixerDevice(device)
{
    timeBuffer.setSize(channelCount, kBufferFrames);
}

QEBPreviewAudioChannel::~QEBPreviewAudioChannel()
{
    // Taking the source away comes first: it waits until no read is inside the renderer, so
    // nothing still loads or records audio while the rest is let go.
    setSource(nullptr);
    followChannel(nullptr);
    stopRecording();
    setPlaybackChannel(nullptr);
}

tresult QEBPreviewAudioChannel::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // The cast shifts the pointer to the recorder's base part, so a caller must not treat the
    // result as the object's own address. The reference added belongs to the caller.
    if (Veltraxon::iidEqual(iid, Veltraxon::IOfflineRecorder::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IOfflineRecorder*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::FUnknown* QEBPreviewAudioChannel::startRecording(Veltraxon::FUnknown* pathUnknown, int32 bits)
{
    std::lock_guard<std::mutex> hold(recordLock);
    if (recordWriter) return nullptr;
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(pathUnknown, "FPath"));
    if (!path || outputBusId == 0) return nullptr;
    if (bits != 16 && bits != 24 && bits != 32) return nullptr;
    FFileType* type = nullptr;
    // The deck's record format wins when there is a deck and it names a file type; otherwise a
    // wave file is made. The type is set on the caller's own path object, which stays changed even
    // if the recording then fails.
    if (QebDeck* deck = QebDeck::instance()) type = dynamic_cast<FFileType*>(deck->getRecordFileFormat());
    if (!type) type = &WaveFileHandler::getFileType();
    path->setFileType(*type);
    auto* file = new AudioFile(path, true);
    file->setSampleRate(static_cast<float>(EngineAudioSettings::getSampleRate()));
    file->setChannels(channelCount);
    file->setSampleSize(bits);
    file->setSampleFormat(bits == 32 ? AudioCoding::kFloat : AudioCoding::kSigned);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        // Whatever the attempt made goes with it.
        file->deleteFiles();
        file->releaseRef();
        return nullptr;
    }
    // The writer takes 32-bit floats whatever sample size the file has, since `recordBlock` hands
    // it floats; a 16 or 24 bit file differs only in the settings made on the file above.
    recordWriter = new AudioAccessor(access, 1, true);
    recordWriter->setSampleSize(32);
    recordWriter->setSampleFormat(AudioCoding::kFloat);
    recordFile = file;
    // Kept apart from `channelCount`, so that a later `setChannelCount` does not change the frame
    // layout of a file already being written.
    recordChannels = channelCount;
    // The file now has two references: the one from its creation, which `stopRecording` gives
    // back, and this one for the caller, who may keep the file after recording ends.
    file->addRef();
    return static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(file));
}

// Waits for a block being written, since `recordBlock` holds the same lock for the whole write.
// The answer is true even when nothing was recording, so it can be called at any time, as the
// destructor does.
bool QEBPreviewAudioChannel::stopRecording()
{
    std::lock_guard<std::mutex> hold(recordLock);
    // The writer finishes the file as it goes.
    if (recordWriter) recordWriter->releaseRef();
    recordWriter = nullptr;
    if (recordFile) recordFile->releaseRef();
    recordFile = nullptr;
    return true;
}

bool QEBPreviewAudioChannel::isRecording()
{
    std::lock_guard<std::mutex> hold(recordLock);
    return recordWriter != nullptr;
}

void QEBPreviewAudioChannel::recordBlock(int32 frames, int32 channels, const float* interleaved)
{
    std::lock_guard<std::mutex> hold(recordLock);
    if (!recordWriter || frames <= 0 || channels <= 0 || !interleaved) return;
    // Each file channel takes the block's channel of the same number, or the block's last one when
    // there are fewer. A stereo block in a four-channel file gives channels 0, 1, 1, 1; a
    // six-channel block in a stereo file keeps only its first two.
    std::vector<float> spread(static_cast<size_t>(frames) * static_cast<size_t>(recordChannels));
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < recordChannels; ++c)
            spread[static_cast<size_t>(f) * recordChannels + c] =
                interleaved[static_cast<size_t>(f) * channels + std::min(c, channels - 1)];
    recordWriter->writeFrames(frames, spread.data(), false);
}

void QEBPreviewAudioChannel::setPlaybackChannel(QEBAudioChannel* channel)
{
    if (channel == playback) return;
    if (channel)
    {
        // The new channel is retained before the old one is released, and `track` is switched in
        // between, because it points into the channel without a reference and must not outlive it.
        channel->retain();
        if (QebOpTrack* track = channel->getTrack())
        {
            track->setPlaybackStream(nullptr);
            track->setReadWhileStopped(true);
        }
    }
    QEBAudioChannel* old = playback;
    playback = channel;
    setTrack(channel ? channel->getTrack() : nullptr);
    if (old) old->releaseRef();
}

void QEBPreviewAudioChannel::setSampleRate(double rate)
{
    if (rate > 0.0) sampleRate = rate;
}

void QEBPreviewAudioChannel::setChannelCount(int32 count)
{
    if (count < 1 || count == channelCount) return;
    channelCount = count;
    // Safe beside a block: the buffer waits for reads under way.
    beginHold();
    timeBuffer.setSize(channelCount, kBufferFrames);
    endHold();
}

void QEBPreviewAudioChannel::reset()
{
    ++resets;
    // The flags go before `locate`, which starts the clock again if it still finds `kSynced` set.
    channelFlags.store(0, std::memory_order_release);
    deliveredEnd.store(-1, std::memory_order_release);
    stopPosted.store(false, std::memory_order_release);
    locate(0);
}

namespace
{

std::atomic<QEBPreviewAudioChannel::HoldWaitHook> previewChannelHoldWaitHook{nullptr};

} // namespace

QUIVRA_OPTIONAL_SEAM(qEBPreviewAudioChannelSetHoldWaitHookSeam, "QEBPreviewAudioChannel::setHoldWaitHook",
                     "tessel_audio");

QEBPreviewAudioChannel::HoldWaitHook QEBPreviewAudioChannel::setHoldWaitHook(HoldWaitHook hook)
{
    qEBPreviewAudioChannelSetHoldWaitHookSeam.setInstalled(hook != nullptr);
    return previewChannelHoldWaitHook.exchange(hook, std::memory_order_acq_rel);
}

// A read raises `reading` before it looks at `holding` or `source`, and the GUI side writes those
// before it looks at `reading`. With sequentially consistent order, either the wait sees the read
// or the read sees the change. Holds do not nest: the flag is a plain bool, so an inner `endHold`
// would end the outer hold too. `process` is waited for but does not check `holding`, so a new
// block can start during a hold.
void QEBPreviewAudioChannel::beginHold()
{
    // From here no read-ahead starts, and none is under way once no read is:
    // the time buffer takes no fill beside its invalidation or resizing.
    holding.store(true, std::memory_order_seq_cst);
    while (reading.load(std::memory_order_seq_cst) > 0)
    {
        if (HoldWaitHook hook = previewChannelHoldWaitHook.load(std::memory_order_acquire)) hook();
        std::this_thread::yield();
    }
}

void QEBPreviewAudioChannel::endHold()
{
    holding.store(false, std::memory_order_seq_cst);
}

void QEBPreviewAudioChannel::setSource(QEBRenderer* renderer)
{
    std::lock_guard<std::mutex> hold(streamLock);
    if (source.load() == renderer) return;
    // Neither side is inside the one replaced once the hold began; a read
    // that starts now finds the new one.
    source.store(renderer, std::memory_order_seq_cst);
    // The pointer has to be stored before this wait. The other way round, a block starting after
    // the wait could still load the old renderer and be inside it when this returns.
    beginHold();
    deliveredEnd.store(-1, std::memory_order_release);
    stopPosted.store(false, std::memory_order_release);
    timeBuffer.invalidate();
    endHold();
}

void QEBPreviewAudioChannel::setChannelFlag(int32 flag, bool on)
{
    if (on)
        channelFlags.fetch_or(flag, std::memory_order_acq_rel);
    else
        channelFlags.fetch_and(~flag, std::memory_order_acq_rel);
    // The clock goes on from where it last stood, not from the play position: only `locate` and
    // synced blocks move it. Clearing the flag stops it without moving it.
    if (flag & kSynced) clockRunning.store(on, std::memory_order_release);
}

void QEBPreviewAudioChannel::locate(int64 frame)
{
    beginHold();
    deliveredEnd.store(-1, std::memory_order_release);
    stopPosted.store(false, std::memory_order_release);
    // The position changes inside the hold, so no read-ahead can fill the buffer from the old
    // place after it is emptied. The next one finds it empty and fills afresh from `frame`.
    playPosition.store(frame, std::memory_order_release);
    clockPosition.store(frame, std::memory_order_release);
    clockRunning.store((getChannelFlags() & kSynced) != 0, std::memory_order_release);
    timeBuffer.invalidate();
    endHold();
}

bool QEBPreviewAudioChannel::readBlock(int64 from, int32 frames, int16 count,
                                       float** outputs) QUIVRA_NONBLOCKING
{
    const int32 held = timeBuffer.getChannelCount();
    // The block needs an output for each channel the buffer holds, so a stereo buffer is not
    // played into one output; the caller then gets silence and 0.
    if (held < 1 || count < held || held > QEBTimeBuffer::kMaxChannels) return false;
    if (!timeBuffer.read(from, from + frames, outputs)) return false;
    // Outputs beyond what the buffer holds: a mono buffer on every side,
    // silence otherwise.
    for (int16 c = static_cast<int16>(held); c < count; ++c)
        if (outputs[c])
        {
            if (held == 1)
                std::memcpy(outputs[c], outputs[0], static_cast<size_t>(frames) * sizeof(float));
            else
                std::memset(outputs[c], 0, static_cast<size_t>(frames) * sizeof(float));
        }
    const float factor = gain.load(std::memory_order_relaxed);
    if (factor != 1.0f)
        for (int16 c = 0; c < count; ++c)
            if (float* out = outputs[c])
                for (int32 f = 0; f < frames; ++f)
                    out[f] *= factor;
    return true;
}

// Returns 1 when the block was served, deliberate silence while paused included, and 0 when
// nothing could be played; the outputs are then cleared. An empty block or missing outputs give 0
// with nothing written. The modes are tested in order: context with a running transport, then
// synced, then paused or finished, then free running.
int32 QEBPreviewAudioChannel::process(int64 start, int64 end, int16 outputCount,
                                      float** outputs) QUIVRA_NONBLOCKING
{
    const auto frames = static_cast<int32>(end - start);
    if (frames <= 0 || outputCount < 1 || !outputs) return 0;
    enterRead();
    QEBRenderer* playing = source.load(std::memory_order_seq_cst);
    int32 result = 0;
    auto silence = [&]
    {
        for (int16 c = 0; c < outputCount; ++c)
            if (outputs[c]) std::memset(outputs[c], 0, static_cast<size_t>(frames) * sizeof(float));
    };
    if (playing)
    {
        const int32 flags = getChannelFlags();
        TGTransport* transport = TGTransport::getGlobal();
        const bool running = transport && transport->getRunPhase() == TGTransport::kRunning;
        if ((flags & kContext) && running)
        {
            // The block's own place: the buffer holds the project's time
            // for it.
            playPosition.store(start, std::memory_order_release);
            result = readBlock(start, frames, outputCount, outputs) ? 1 : 0;
        }
        else if (flags & kSynced)
        {
            int64 shown = playPosition.load(std::memory_order_acquire);
            // The running clock advances even if the buffer does not hold the block, so playback
            // stays in time and the missed frames are skipped. A stopped clock gives the same
            // place for each block.
            const int64 at = clockRunning.load(std::memory_order_acquire)
                                 ? clockPosition.fetch_add(frames, std::memory_order_acq_rel)
                                 : clockPosition.load(std::memory_order_acquire);
            // A locate meanwhile wins here too: its position is not
            // overwritten by the clock's place before it.
            playPosition.compare_exchange_strong(shown, at, std::memory_order_acq_rel);
            result = readBlock(at, frames, outputCount, outputs) ? 1 : 0;
        }
        else if ((flags & kPaused) || ((flags & kContext) && playing->isFinished()))
        {
            silence();
            result = 1;
        }
        else
        {
            // Here the position advances only after a successful read. If the read-ahead is late,
            // the block is silent and the next one tries the same frames again, so nothing is
            // skipped.
            int64 at = playPosition.load(std::memory_order_acquire);
            if (readBlock(at, frames, outputCount, outputs))
            {
                // A locate meanwhile wins: its position is not overwritten.
                playPosition.compare_exchange_strong(at, at + frames, std::memory_order_acq_rel);
                result = 1;
            }
        }
    }
    leaveRead();
    if (!result) silence();
    return result;
}

int32 QEBPreviewAudioChannel::read(int64 position, int32 count, int32 channels, float** buffers)
{
    QEBRenderer* playing = source.load(std::memory_order_seq_cst);
    if (!playing || count < 0 || channels < 1) return -1;
    // This path leaves `deliveredEnd` alone, which is why `readAhead` does not ask for one before
    // it stops a context renderer.
    if (getChannelFlags() & kContext) return readContext(*playing, position, count, channels, buffers);
    // A renderer that runs by itself is put where the buffer asks: whatever
    // was read ahead before a locate, or before the renderer was sought,
    // is then still the renderer's audio at its own place.
    if (!playing->hasFlag(QEBRenderer::kSynced))
    {
        const int64 length = playing->getLength();
        // Buffer positions keep growing while a loop starts over. With a length of 1000 and a
        // start of 5000, position 2300 becomes 300 and the renderer is sought to 5300. Without a
        // loop, a position at or past the length causes no seek.
        const int64 wanted =
            playing->hasFlag(QEBRenderer::kLoop) && length > 0 ? position % length : position;
        if (wanted != playing->getPosition() && wanted < length) playing->seek(playing->getStart() + wanted);
    }
    const bool finishedBefore = playing->isFinished();
    // Taken after the seek, so that the jump does not count as delivered audio.
    const int64 before = playing->getPosition();
    if (!playing->fill(position, position + count, static_cast<int16>(channels), buffers))
    {
        // A renderer that cannot deliver leaves the channel silent.
        for (int32 c = 0; c < channels; ++c)
            std::memset(buffers[c], 0, static_cast<size_t>(count) * sizeof(float));
        return count;
    }
    int64 delivered = count;
    if (playing->isFinished() && deliveredEnd.load(std::memory_order_acquire) < 0)
    {
        // The fill that reaches the end may be only partly audio. If 16384 frames were asked for
        // and the renderer moved by 10000, the end is set at `position` + 10000 and only those
        // frames are recorded. A renderer that had finished before the fill delivered nothing, so
        // the end is `position` itself.
        delivered = finishedBefore ? 0 : std::clamp<int64>(playing->getPosition() - before, 0, count);
        deliveredEnd.store(position + delivered, std::memory_order_release);
    }
    // The recorder writes what is read ahead, here where files may be
    // written.
    if (delivered > 0 && isRecording())
    {
        recordScratch.resize(static_cast<size_t>(delivered) * static_cast<size_t>(channels));
        for (int64 f = 0; f < delivered; ++f)
            for (int32 c = 0; c < channels; ++c)
                recordScratch[static_cast<size_t>(f * channels + c)] = buffers[c][f];
        recordBlock(static_cast<int32>(delivered), channels, recordScratch.data());
    }
    return count;
}

int32 QEBPreviewAudioChannel::readContext(QEBRenderer& playing, int64 position, int32 count, int32 channels,
                                          float** buffers)
{
    // The buffer holds engine time; the renderer plays the project's, which
    // the transport's mapping gives slice by slice (the cycle jumps back).
    if (channels > QEBTimeBuffer::kMaxChannels) return -1;
    const TTimeDomain domain(TTimeDomain::kSamples, EngineAudioSettings::getSampleRate());
    TProjectSlices slices;
    const bool sliced = TEternalToProjectTransformer::instance().getSlices(
        static_cast<double>(position), static_cast<double>(position + count), domain, slices);
    int64 done = 0;
    float* at[QEBTimeBuffer::kMaxChannels] = {};
    for (int32 i = 0; sliced && i < slices.count() && done < count; ++i)
    {
        const TProjectSlice& slice = *slices.at(i);
        const auto from = static_cast<int64>(std::llround(slice.projectStart));
        // Each slice is cut to the room left in the block. For 1000 frames across a cycle end,
        // project 9600 to 10000 fills the first 400 and 2000 to 2600 the other 600. Whatever the
        // slices leave open is cleared after the loop.
        const int64 to = std::min(static_cast<int64>(std::llround(slice.projectEnd)), from + (count - done));
        if (to <= from) continue;
        for (int32 c = 0; c < channels; ++c)
            at[c] = buffers[c] + done;
        if ((slice.flags & TProjectSlice::kPastStop) ||
            !playing.fill(from, to, static_cast<int16>(channels), at))
            for (int32 c = 0; c < channels; ++c)
                std::memset(at[c], 0, static_cast<size_t>(to - from) * sizeof(float));
        done += to - from;
    }
    for (int32 c = 0; c < channels; ++c)
        std::memset(buffers[c] + done, 0, static_cast<size_t>(count - done) * sizeof(float));
    return count;
}

void QEBPreviewAudioChannel::readAhead()
{
    // One filler at a time: the preview's own thread and the engine's
    // prefetch side both call it.
    std::unique_lock<std::mutex> one(aheadLock, std::try_to_lock);
    if (!one.owns_lock()) return;
    enterRead();
    QEBRenderer* playing =
        holding.load(std::memory_order_seq_cst) ? nullptr : source.load(std::memory_order_seq_cst);
    if (playing)
    {
        const int32 flags = getChannelFlags();
        const int64 at = playPosition.load(std::memory_order_acquire);
        // Everything the renderer delivered was heard (a context renderer has
        // no end to hear): its previewer stops it on the GUI thread.
        const int64 end = deliveredEnd.load(std::memory_order_acquire);
        // The exchange stands last, so the flag is taken only when a stop is due, and later passes
        // do not post again until `locate`, `reset` or `setSource` clears it.
        if (playing->isFinished() && ((flags & kContext) || (end >= 0 && at >= end)) &&
            !stopPosted.exchange(true))
            if (CmObject* previewer = playing->getPreviewer())
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(previewer, new FMessage("Stop"), true);
        int64 heldStart = 0;
        int64 heldEnd = 0;
        const bool holds = timeBuffer.getRange(heldStart, heldEnd);
        const int64 wanted = at + kPrefetchBlock;
        // A play position outside the held range, as after a jump, starts the buffer over.
        // Otherwise it is topped up once fewer than 12288 frames lie ahead, which avoids many tiny
        // fills: at 10000, a held end of 20000 is extended to 26384, while one of 24000 is left
        // alone.
        if (!holds || at < heldStart || at > heldEnd)
            timeBuffer.fillFresh(at, wanted);
        else if (heldEnd < wanted - kPrefetchBlock / 4)
            timeBuffer.fillRange(heldEnd, wanted);
    }
    leaveRead();
}

void QEBPreviewAudioChannel::setOutputBusId(int32 busId)
{
    outputBusId = busId;
    auto* mixer = dynamic_cast<QEBMixerDevice*>(mixerDevice);
    followChannel(mixer && busId != 0 ? mixer->outputChannelOfBusId(busId) : nullptr);
}

void QEBPreviewAudioChannel::followChannel(QEBChannel* channel)
{
    if (channel == followed) return;
    if (channel) channel->retain();
    // The proxies are turned to the new channel's values before the old channel is released below,
    // so they do not point at values that may go with it.
    inputMeter.setTarget(channel ? channel->findValueByPath("meter") : nullptr);
    inputVolume.setTarget(channel ? channel->findValueByPath("volume") : nullptr);
    inputMax.setTarget(channel ? channel->findValueByPath("allMeterMax") : nullptr);
    QEBChannel* old = followed;
    followed = channel;
    if (old) old->releaseRef();
}

// The proxies are members, so their addresses stay the same when another mixer channel is
// followed. "volume" is the playback channel's own value and has to be asked for again after
// `setPlaybackChannel`.
UValue* QEBPreviewAudioChannel::findValue(const char8* valueName)
{
    if (!valueName) return nullptr;
    const std::string_view wanted(valueName);
    if (wanted == "volume") return playback ? playback->getParameterByTag(QEBChannel::kVolumeTag) : nullptr;
    if (wanted == "inputMeter") return &inputMeter;
    if (wanted == "inputVolume") return &inputVolume;
    if (wanted == "inputMax") return &inputMax;
    return nullptr;
}

IAudioPlaybackStream* QEBPreviewAudioChannel::getPreviewStream()
{
    // The lock covers fetching the pointer, not using the stream afterwards, and no reference is
    // added.
    std::lock_guard<std::mutex> hold(streamLock);
    return previewStream;
}

void QEBPreviewAudioChannel::attachPreviewStream(IAudioPlaybackStream* stream)
{
    std::lock_guard<std::mutex> hold(streamLock);
    previewStream = stream;
}

void QEBPreviewAudioChannel::detachPreviewStream()
{
    std::lock_guard<std::mutex> hold(streamLock);
    previewStream = nullptr;
}
