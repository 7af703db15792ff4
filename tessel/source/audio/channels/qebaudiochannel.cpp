#include "audio/channels/qebaudiochannel.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qeboptrack.h"
#include "audio/recording/qebrecorder.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/cmref.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{

constexpr double kRateWithoutDevice = 44100.0;
// How long a stop waits for the ring to pass the stop position.
constexpr int32 kStopWaitSteps = 502;
constexpr auto kStopWaitStep = std::chrono::milliseconds(2);
// The insert slots one bit mask can remember.
constexpr int32 kMaskSlots = 32;

} // namespace

QEBAudioChannel::QEBAudioChannel(const char16* name, CmObject* device, int32 channels)
    : QEBChannel(kDisk, name, device, QebChannelDescription::audio()),
      channelCount(std::clamp(channels, 1, QEBTimeBuffer::kMaxChannels))
{
    timeBuffer = new QEBTimeBuffer(nullptr);
    if (QEBRecorder* recorder = QEBRecorder::instance()) preloadSeconds = recorder->getPreloadTime();
    sizeTimeBuffer();

    track = new QebOpTrack(u"track", this, nullptr);
    ASpeakerArrangement input;
    input.setChannelCount(channelCount);
    ASpeakerArrangement output(input);
    track->setArrangement(input, output);
    setSourceOperator(track);
}

QEBAudioChannel::~QEBAudioChannel()
{
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        prepared.reset();
    }
    // The audio thread may be inside the track, reading the time buffer: the
    // two go only while the graph stands, whoever lets the channel go.
    QebProcessRoot* root = getUnit() ? getUnit()->getRoot() : nullptr;
    if (root) root->suspend();
    // The unit outlives this part of the channel: it must not keep the track.
    if (auto* unit = dynamic_cast<QebProcessChannel*>(getUnit()); unit && unit->getSource() == track)
        unit->setSource(nullptr);
    track->setPlaybackStream(nullptr);
    track->releaseRef();
    delete timeBuffer;
    if (recordFolder) recordFolder->releaseRef();
    if (root) root->resumeLater();
}

void QEBAudioChannel::setSourceOperator(QebOperator* op)
{
    if (auto* unit = dynamic_cast<QebProcessChannel*>(getUnit())) unit->setSource(op);
}

// ---------------------------------------------------------------------------
// Playback

bool QEBAudioChannel::hasPlayback() const
{
    return getPlaybackLoader() != nullptr;
}

void QEBAudioChannel::setPlaybackLoader(IAudioLoader* source)
{
    timeBuffer->setLoader(source);
    timeBuffer->invalidate();
    loader.store(source, std::memory_order_release);
}

bool QEBAudioChannel::readPlayback(int64 start, int64 end, int32 channels, float** buffers) QUIVRA_NONBLOCKING
{
    const int32 own = timeBuffer->getChannelCount();
    // Fewer buffers than the ring has channels cannot take a read.
    if (!getPlaybackLoader() || !buffers || end <= start || own < 1 || channels < own) return false;
    if (!timeBuffer->read(start, end, buffers)) return false;
    // Channels past the ring's play silence.
    const auto frames = static_cast<size_t>(end - start);
    for (int32 c = own; c < channels; ++c)
        if (buffers[c]) std::memset(buffers[c], 0, frames * sizeof(float));
    return true;
}

int32 QEBAudioChannel::process(int64 start, int64 end, int16 channels, float** buffers) QUIVRA_NONBLOCKING
{
    return readPlayback(start, end, channels, buffers) ? 1 : 0;
}

double QEBAudioChannel::effectiveRate() const
{
    if (QebDeck* deck = QebDeck::instance(); deck && deck->getEffectiveRate() > 0.0)
        return deck->getEffectiveRate();
    if (QebProcessRoot* root = QebProcessRoot::instance(); root && root->getSampleRate() > 0.0)
        return root->getSampleRate();
    return kRateWithoutDevice;
}

void QEBAudioChannel::sizeTimeBuffer()
{
    const double rate = QebDeck::instance() ? effectiveRate() : kRateWithoutDevice;
    const double frames = std::floor(std::max(preloadSeconds, 0.0) * rate);
    timeBuffer->setSize(channelCount, frames > 1e9 ? 0 : static_cast<int32>(frames));
}

void QEBAudioChannel::setPreloadTime(double seconds)
{
    if (!(seconds >= 0.0)) return;
    preloadSeconds = seconds;
    sizeTimeBuffer();
}

// ---------------------------------------------------------------------------
// Record enable and takes

void QEBAudioChannel::setRecordEnable(int32 value)
{
    recordEnable.setValue(value);
}

UValue* QEBAudioChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "recordEnable") == 0) return &recordEnable;
    return QEBChannel::findValueByPath(path);
}

const QebRecordedTake* QEBAudioChannel::getFinishedTake(int32 index) const
{
    return index >= 0 && index < countFinishedTakes() ? finished[static_cast<size_t>(index)].get() : nullptr;
}

void QEBAudioChannel::setRecordFolder(FNPath* folder)
{
    cmHoldInstead(recordFolder, folder);
}

QebOpRecorder* QEBAudioChannel::getRecordSource() const
{
    QebOpBus* bus = getInputBus();
    return bus && bus->isA("QebOpRecorder") ? static_cast<QebOpRecorder*>(bus) : nullptr;
}

bool QEBAudioChannel::prepareRecordFile()
{
    if (prepareFails) return false;
    std::lock_guard<std::mutex> guard(recordMutex);
    // The open take is still being written; the next one comes after its stop.
    if (isRecording()) return true;
    auto take = std::make_unique<QebRecordedTake>();
    take->channelCount = channelCount;
    if (QebDeck* deck = QebDeck::instance())
    {
        take->sampleWidth = deck->getRecordSampleWidth();
        take->formatIndex = deck->getRecordFileFormatIndex();
    }
    take->number = ++takeCount;
    prepared = std::move(take);
    return true;
}

int64 QEBAudioChannel::timelineSamples(double time) const
{
    return static_cast<int64>(std::floor(time * effectiveRate() + 0.5));
}

int64 QEBAudioChannel::engineOf(int64 timeline)
{
    if (QebOpRecorder* source = getRecordSource())
    {
        int64 offset = 0;
        if (source->getRecordOffset(offset)) lastRecordOffset = offset;
    }
    const int64 shift = QebDeck::instance() ? QebDeck::instance()->getRecordShift() : 0;
    return timeline + lastRecordOffset + shift;
}

bool QEBAudioChannel::startRecording(double time)
{
    std::lock_guard<std::mutex> guard(recordMutex);
    if (!prepared || isRecording() || prepared->startPosition >= 0) return false;
    const int64 punchEngine = engineOf(timelineSamples(time));
    const double preRecord =
        QebDeck::instance() ? std::max(QebDeck::instance()->getPreRecordTime(), 0.0) : 0.0;
    int64 first = punchEngine - static_cast<int64>(std::floor(preRecord * effectiveRate()));
    // Pre-record reaches back only as far as the ring still does.
    if (QebOpRecorder* source = getRecordSource())
    {
        int64 oldest = 0;
        int64 length = 0;
        if (source->getRecordedRange(oldest, length) && first < oldest) first = std::min(punchEngine, oldest);
    }
    prepared->startTime = time;
    prepared->punchInPosition = punchEngine;
    prepared->startPosition = first;
    prepared->stopPosition = -1;
    punchOutPending.store(false, std::memory_order_relaxed);
    recording.store(true, std::memory_order_release);
    return true;
}

void QEBAudioChannel::markStopTime(double time)
{
    std::lock_guard<std::mutex> guard(recordMutex);
    if (prepared && isRecording()) prepared->stopPosition = engineOf(timelineSamples(time));
    punchOutPending.store(true, std::memory_order_relaxed);
}

bool QEBAudioChannel::appendFromRing(int64 limit)
{
    QebOpRecorder* source = getRecordSource();
    if (!prepared || !source || !source->hasRing()) return false;
    QebRecordedTake& take = *prepared;
    // Sample i of the take belongs to engine position startPosition + i; the
    // timeline mapping only places the first one, so an offset that moves
    // later (the engine resumed) cannot tear the take apart.
    int64 from = take.startPosition + take.frameCount();
    int64 oldest = 0;
    int64 length = 0;
    if (!source->getRecordedRange(oldest, length)) return false;
    int64 to = oldest + length;
    if (limit >= 0) to = std::min(to, limit);
    if (to <= from) return false;

    const int32 channels = take.channelCount;
    const size_t before = take.samples.size();
    // Frames the ring no longer holds stay silent, so the rest keeps its place.
    if (from < oldest)
    {
        const int64 lost = std::min(oldest, to) - from;
        take.samples.resize(before + static_cast<size_t>(lost * channels), 0.0f);
        from += lost;
    }
    const int32 ringChannels = source->getRingChannels();
    if (ringChannels > 0 && from < to)
    {
        channelMap.resize(static_cast<size_t>(channels));
        for (int32 c = 0; c < channels; ++c)
            channelMap[static_cast<size_t>(c)] = c % ringChannels;
        const auto count = static_cast<int32>(std::min<int64>(to - from, 1 << 20));
        const size_t at = take.samples.size();
        take.samples.resize(at + static_cast<size_t>(count) * static_cast<size_t>(channels));
        if (!source->read(from, count, take.samples.data() + at, channelMap.data(), channels))
            take.samples.resize(at);
    }
    return take.samples.size() > before;
}

bool QEBAudioChannel::writeRecordedAudio()
{
    std::lock_guard<std::mutex> guard(recordMutex);
    if (!isRecording() || !prepared) return false;
    bool wrote = false;
    // A large backlog comes in parts.
    while (appendFromRing(prepared->stopPosition))
        wrote = true;
    return wrote;
}

void QEBAudioChannel::finishTake()
{
    recording.store(false, std::memory_order_release);
    punchOutPending.store(false, std::memory_order_relaxed);
    if (!prepared) return;
    QebRecordedTake& take = *prepared;
    take.finished = true;
    if (take.stopPosition < 0)
        take.stopPosition = take.startPosition + take.frameCount();
    else if (take.stopPosition < take.startPosition + take.frameCount())
        // Writes made before the punch-out was known ran past it.
        take.samples.resize(static_cast<size_t>(std::max<int64>(take.stopPosition - take.startPosition, 0)) *
                            static_cast<size_t>(take.channelCount));
    finished.push_back(std::move(prepared));
    ++postRecords;
    // The take's owner hears that the recording into it ended.
    if (CmObject* owner = getMixerDevice())
    {
        FMessage message("PostRecord");
        owner->notify(message);
    }
}

bool QEBAudioChannel::stopRecording(double time)
{
    int64 stop = 0;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        if (!isRecording() || !prepared)
        {
            punchOutPending.store(false, std::memory_order_relaxed);
            return false;
        }
        stop = std::max(engineOf(timelineSamples(time)), prepared->startPosition);
        prepared->stopPosition = stop;
    }
    QebOpRecorder* source = getRecordSource();
    for (int32 step = 0; source && source->hasRing() && step < kStopWaitSteps; ++step)
    {
        int64 oldest = 0;
        int64 length = 0;
        if (!source->getRecordedRange(oldest, length) || oldest + length >= stop) break;
        writeRecordedAudio();
        std::this_thread::sleep_for(kStopWaitStep);
    }
    std::lock_guard<std::mutex> guard(recordMutex);
    if (!prepared) return false;
    while (appendFromRing(stop))
    {
    }
    finishTake();
    return true;
}

void QEBAudioChannel::closeRecordFile(bool force)
{
    std::lock_guard<std::mutex> guard(recordMutex);
    if (isRecording())
    {
        if (!force) return;
        while (appendFromRing(prepared ? prepared->stopPosition : -1))
        {
        }
        finishTake();
        return;
    }
    // A prepared file nothing was recorded into goes.
    prepared.reset();
}

void QEBAudioChannel::renewRecordFile()
{
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        if (!prepared || isRecording()) return;
        prepared.reset();
    }
    prepareRecordFile();
}

void QEBAudioChannel::rebuildRecorder()
{
    if (QebOpRecorder* source = getRecordSource()) source->resizeRing();
}

// ---------------------------------------------------------------------------
// Monitoring and input

void QEBAudioChannel::setMonitoring(int32 state)
{
    if (state != kMonitoringOff && state != kMonitoringOn) return;
    monitoring = state;
    track->setMonitoringRequested(state == kMonitoringOn);
}

void QEBAudioChannel::setPlaybackMode(int32 mode)
{
    if (mode != kPlaybackNormal && mode != kPlaybackScrub) return;
    playbackMode = mode;
    track->setReadWhileStopped(mode == kPlaybackScrub);
}

void QEBAudioChannel::bypassInsertsForScrub(bool on)
{
    ASlotFolder* folder = getInserts();
    if (!folder || on == scrubBypassed) return;
    scrubBypassed = on;
    const int32 count = std::min(folder->countSlots(), kMaskSlots);
    if (on)
    {
        scrubBypassMask = 0;
        for (int32 i = 0; i < count; ++i)
            if (ASlot* slot = folder->slotAt(i); slot && slot->isActive())
            {
                scrubBypassMask |= 1u << i;
                slot->setActive(false);
            }
        return;
    }
    for (int32 i = 0; i < count; ++i)
        if (ASlot* slot = folder->slotAt(i); slot && (scrubBypassMask & (1u << i))) slot->setActive(true);
    scrubBypassMask = 0;
}

void QEBAudioChannel::setHardwareMonitoring(bool state)
{
    hardwareMonitoring = state;
    track->setHardwareMonitoring(state);
}

void QEBAudioChannel::handInputBus(QebOpBus* bus)
{
    // The track reads its monitor source on the audio thread: the channel
    // makes this change, and lets go of the old bus, inside a suspension.
    track->setMonitorSource(bus);
}
