/*
 * Plays and records one disk channel. Playback runs from a loader through the time buffer, which
 * the preload thread is woken to fill, into the track that is the source of the process unit. A
 * take passes through prepareRecordFile, startRecording, repeated writeRecordedAudio calls and
 * stopRecording; they copy frames from the ring of the input's recorder into a file or into memory
 * and move the result to the finished list. The take state is shared between threads under
 * recordMutex. The rest routes direct monitoring in the hardware and ties the meters to the
 * recorded input.
 */
#include "audio/channels/qebaudiochannel.h"
#include "audio/preload/qebpreloadthread.h"

#include "audio/buffers/audiobuffer.h"
#include "audio/buffers/qebtimebuffer.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofileaccessstream.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/operators/qeboptrack.h"
#include "audio/recording/qebrecorder.h"
#include "audio/recording/qebtakenameprovider.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/audioaccessor.h"
#include "audio/units/qebprocessbus.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "base/object/finitializer.h"
#include "base/time/cmtime.h"
#include "gui/dialogs/ualert.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{

constexpr double kRateWithoutDevice = 44100.0;
// How long a stop waits for the ring to pass the stop position.
constexpr int32 kStopWaitSteps = 502;
// Together with the step count this bounds the sleeping at 502 times 2 ms, a little over one
// second, not counting the writes made in between.
constexpr auto kStopWaitStep = std::chrono::milliseconds(2);
// The insert slots one bit mask can remember.
constexpr int32 kMaskSlots = 32;

// The unit that runs a recorder only while channels record from it.
QebProcessBusRecorder* busRecorderUnitOf(QebOpRecorder* recorder)
{
    // A null recorder, one without a unit and one run by another kind of unit all give null, so
    // callers test the result and nothing else.
    QebProcessUnit* unit = recorder ? recorder->findUnit() : nullptr;
    return unit && unit->isA("QebProcessBusRecorder") ? static_cast<QebProcessBusRecorder*>(unit) : nullptr;
}

} // namespace

// The time buffer has to exist before sizeTimeBuffer runs, and the track before it is made the
// source of the process unit. The channel count is brought into 1 to kMaxChannels, so a request
// for 0 gives a mono channel.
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
    playUnit.store(getProcessChannel(), std::memory_order_release);
    // A new track plays through the main output until the user routes it;
    // a restored channel state puts its own routing over this.
    getOutputBusValue().setRole(QEBBusValue::kTrackOutput, this);
    // A device that is itself a mixer supplies the main output bus; any other device, null
    // included, leads to the shared mixer. With no mixer at all no output bus is set here.
    QEBMixerDevice* mixer = device && device->isA("QEBMixerDevice") ? static_cast<QEBMixerDevice*>(device)
                                                                     : QEBMixerDevice::getInstance();
    if (QebOpBus* main = mixer ? mixer->ensureDefaultOutputBus(false) : nullptr) QEBChannel::setOutputBus(main);
    makeScrubResamplers(channelCount);
    takeScrubSettings();
    setRecordBaseName(name);
    recordEnable.setFormatter(this, kRecordEnableTag, false);
}

// Makes a two-channel object without a track, and the copy constructor makes none either, so
// methods must test the track for null before they use it.
QEBAudioChannel::QEBAudioChannel() : channelCount(2)
{
    timeBuffer = new QEBTimeBuffer(nullptr);
    if (QEBRecorder* recorder = QEBRecorder::instance()) preloadSeconds = recorder->getPreloadTime();
    sizeTimeBuffer();
    takeScrubSettings();
}

// Settings, counters and the cached event are carried over, but no writer, prepared take or
// finished takes. The copy gets a time buffer of its own with the same capacity, not the frames in
// it.
QEBAudioChannel::QEBAudioChannel(const QEBAudioChannel& other)
    : QEBChannel(), recordFolder(other.recordFolder), preloadSeconds(other.preloadSeconds),
      channelCount(other.channelCount), takeCount(other.takeCount), monitoring(other.monitoring),
      playbackMode(other.playbackMode), hardwareMonitoring(other.hardwareMonitoring),
      recordBaseName(other.recordBaseName), recordCounter(other.recordCounter), takeStart(other.takeStart)
{
    timeBuffer = new QEBTimeBuffer(nullptr);
    timeBuffer->setSize(channelCount, other.timeBuffer->getCapacity());
    if (recordFolder) recordFolder->retain();
    streamMode.store(other.streamMode.load());
    // The copy prepares takes of its own: sharing the source's prepared file
    // would delete it with the copy.
    flags.store(other.flags.load() & ~static_cast<uint32>(kCallerFile));
    {
        // The reload range and the cached event are read under the other channel's streamMutex so
        // that they belong together. The event is retained inside the lock, so it cannot go before
        // the copy holds its reference.
        std::lock_guard<std::mutex> guard(const_cast<QEBAudioChannel&>(other).streamMutex);
        reloadStart = other.reloadStart;
        reloadEnd = other.reloadEnd;
        cachedEvent = other.cachedEvent;
        if (cachedEvent) cachedEvent->retain();
    }
    mapStamp = other.mapStamp;
    makeScrubResamplers(channelCount);
    takeScrubSettings();
    previewChannel.store(other.previewChannel.load());
}

// Order matters here: monitoring routes and the use of the recorder end while the input bus can
// still be asked for, then the take is closed and waiting messages are withdrawn, and the track
// and the time buffer go last.
QEBAudioChannel::~QEBAudioChannel()
{
    // The hardware stops monitoring a channel that goes.
    unrouteMonitoring();
    // The channel's use of its input's recorder ends with it.
    if (QebProcessBusRecorder* unit = busRecorderUnitOf(getRecordSource())) unit->releaseRecorder();
    // A prepared take file nothing was recorded into goes from the disk.
    discardTakeFile(true);
    {
        // discardTakeFile refuses while a take is running, so such a take still has its writer at
        // this point; it is closed and its file stays on the disk. The call above is outside this
        // block because it locks recordMutex itself, and one thread cannot lock it twice.
        std::lock_guard<std::mutex> guard(recordMutex);
        closeTakeFile(false);
        prepared.reset();
        if (recordClip) recordClip->releaseRef();
        recordClip = nullptr;
    }
    // Alerts and change messages are posted with this channel as their target, so the ones still
    // waiting must be withdrawn before the object is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    invalidate(false, 0.0, 0.0);
    // The audio thread may be inside the track, reading the time buffer: the
    // two go only while the graph stands, whoever lets the channel go.
    QebProcessRoot* root = getUnit() ? getUnit()->getRoot() : nullptr;
    if (root) root->suspend();
    // The unit outlives this part of the channel: it must not keep the track.
    if (auto* unit = dynamic_cast<QebProcessChannel*>(getUnit()); unit && track && unit->getSource() == track)
        unit->setSource(nullptr);
    playUnit.store(nullptr, std::memory_order_release);
    if (track)
    {
        // The stream is taken away before the reference is given up, since this reference need not
        // be the last one on the track.
        track->setPlaybackStream(nullptr);
        track->releaseRef();
    }
    delete timeBuffer;
    if (recordFolder) recordFolder->releaseRef();
    // The graph starts again only after the track has been let go and the time buffer deleted.
    if (root) root->resumeLater();
}

// A channel without a process channel as its unit ignores the call.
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

// The time buffer gets the new loader and drops the frames of the old one before the pointer is
// published to other threads. A null loader takes the playback away.
void QEBAudioChannel::setPlaybackLoader(IAudioLoader* source)
{
    timeBuffer->setLoader(source);
    timeBuffer->invalidate();
    loader.store(source, std::memory_order_release);
    // An emptied window is filled by the next pass, also at rest.
    QEBPreloadThread::wakeInstance();
}

int32 QEBAudioChannel::process(int64 start, int64 end, int16 channels, float** buffers) QUIVRA_NONBLOCKING
{
    return readPlayback(start, end, channels, buffers) ? 1 : 0;
}

// Asks the deck first, then the process root, and falls back to 44100. A rate of 0 counts as
// unknown, so callers can divide by the result.
double QEBAudioChannel::effectiveRate() const
{
    if (QebDeck* deck = QebDeck::instance(); deck && deck->getEffectiveRate() > 0.0)
        return deck->getEffectiveRate();
    if (QebProcessRoot* root = QebProcessRoot::instance(); root && root->getSampleRate() > 0.0)
        return root->getSampleRate();
    return kRateWithoutDevice;
}

// Turns the preload time into whole frames: 2 s at 48000 Hz give 96000. Without a deck 44100 is
// used, even if the process root knows a rate. More than 1e9 frames becomes size 0, which keeps
// the conversion to int32 in range.
void QEBAudioChannel::sizeTimeBuffer()
{
    makeScrubResamplers(channelCount);
    const double rate = QebDeck::instance() ? effectiveRate() : kRateWithoutDevice;
    const double frames = std::floor(std::max(preloadSeconds, 0.0) * rate);
    timeBuffer->setSize(channelCount, frames > 1e9 ? 0 : static_cast<int32>(frames));
    QEBPreloadThread::wakeInstance();
}

void QEBAudioChannel::setStreamMode(int32 mode)
{
    streamMode.store(mode, std::memory_order_relaxed);
    if (track) track->setStreamMode(mode);
}

void QEBAudioChannel::setPreloadTime(double seconds)
{
    // The negated comparison turns away NaN along with negative times. An infinite time passes,
    // and sizeTimeBuffer makes size 0 of it.
    if (!(seconds >= 0.0)) return;
    preloadSeconds = seconds;
    sizeTimeBuffer();
}

// ---------------------------------------------------------------------------
// Record enable and takes

void QEBAudioChannel::setRecordEnable(int32 value)
{
    // The recorder puts the value back through here: its dependents hear
    // it, the recorder does not hear itself again.
    const bool was = quietRecordEnable;
    quietRecordEnable = true;
    recordEnable.setValue(value);
    // The former state is put back, not simply false, so that a nested call does not end the quiet
    // of the outer one.
    quietRecordEnable = was;
}

UValue* QEBAudioChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "recordEnable") == 0) return &recordEnable;
    if (path && std::strcmp(path, "speakerName") == 0)
    {
        // First made with the arrangement type's name as it stands; input
        // changes keep it up to date from then on.
        const bool fresh = getSpeakerNames() == nullptr;
        // The base class may make the value during this call, so whether it existed had to be
        // asked before.
        UValue* found = QEBChannel::findValueByPath(path);
        if (fresh && getSpeakerNames())
        {
            const ASpeakerArrangement* speakers = track ? track->getOutputArrangement(0) : nullptr;
            const char16* name = speakers ? speakers->getName() : nullptr;
            getSpeakerNames()->setString(name ? name : u"");
        }
        return found;
    }
    return QEBChannel::findValueByPath(path);
}

UValue* QEBAudioChannel::getParameterByTag(int32 tag)
{
    return tag == kRecordEnableTag ? &recordEnable : QEBChannel::getParameterByTag(tag);
}

// A switch made from outside goes to the recorder service, which answers through setRecordEnable;
// the quiet flag set there ends that second pass early. Without a service the value falls back to
// 0, because nothing could carry out the recording.
bool QEBAudioChannel::parameterChanged(UValue* value, double time)
{
    // The strip's record switch of this kind is the channel's own value.
    if (!value || value != &recordEnable) return QEBChannel::parameterChanged(value, time);
    if (quietRecordEnable) return true;
    if (QEBRecorder* service = QEBRecorder::instance())
        service->recordEnableChanged(this);
    else
        setRecordEnable(0);
    // A channel that records may have to leave the delay-compensation limit.
    if (auto* mixer = QEBMixerDevice::getInstance(); mixer && mixer->isConstraintOn() && getUnit())
        if (QebProcessRoot* root = getUnit()->getRoot()) root->markOrderDirty();
    return true;
}

// The frames engineOf adds to place a take where its audio arrives. A driver latency of 256, a
// record shift of 0 and a unit latency of 64 give 320 with latency compensation on and 256 with it
// off. Without a deck, a recorder, or an input channel with an output bus the result is 0.
int32 QEBAudioChannel::recordLatency() const
{
    QebDeck* deck = QebDeck::instance();
    QebOpRecorder* source = getRecordSource();
    QEBChannel* input = deck && source ? findSourceInputChannel() : nullptr;
    if (!input || !input->getOutputBus()) return 0;
    // The hardware's input latency lies on the input channel's driver bus;
    // the recorder bus behind the channel adds none of its own.
    QebOpBus* driver = input->getInputBus();
    int64 latency = (driver ? driver->getLatencySamples() : 0) + deck->getRecordShift();
    if (deck->getLatencyCompensation())
        if (QebProcessUnit* unit = input->getUnit()) latency += unit->getLatency();
    return static_cast<int32>(std::clamp<int64>(latency, INT32_MIN, INT32_MAX));
}

const QebRecordedTake* QEBAudioChannel::getFinishedTake(int32 index) const
{
    return index >= 0 && index < countFinishedTakes() ? finished[static_cast<size_t>(index)].get() : nullptr;
}

// A null folder is accepted and sends later takes to the deck's folder; a path that is no folder
// is refused with nothing changed. Whether to renew is decided under the lock but done after it,
// because renewRecordFile locks the same mutex.
bool QEBAudioChannel::setRecordFolder(FNPath* folder)
{
    if (folder && !folder->isFolder()) return false;
    bool renew = false;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        cmHoldInstead(recordFolder, folder);
        renew = !isRecording() && prepared != nullptr;
    }
    if (renew) renewRecordFile();
    return true;
}

// An input bus that is no recorder gives null just as a missing one does; such a channel has
// nothing to record from.
QebOpRecorder* QEBAudioChannel::getRecordSource() const
{
    QebOpBus* bus = getInputBus();
    return bus && bus->isA("QebOpRecorder") ? static_cast<QebOpRecorder*>(bus) : nullptr;
}

// ---------------------------------------------------------------------------
// Take files

void QEBAudioChannel::setRecordBaseName(const char16* name)
{
    // The name is made legal, then cut to kMaxBaseNameLength, then its dots become underscores:
    // "a.b" turns into "a_b", so a dot in the base cannot be taken for the start of the extension.
    // The counter restarts, and the next take is number 1.
    Veltraxon::String base(name ? name : u"");
    if (FNFileSystem* files = FNFileSystem::instance()) files->makeLegalName(base, u'_');
    if (base.length() > kMaxBaseNameLength) base.remove(kMaxBaseNameLength);
    base.replaceChars(u".", u'_');
    bool renew = false;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        recordBaseName = base;
        recordCounter = 0;
        // Only a prepared take with a file is made anew. A take kept in memory has an empty path
        // and bears no name that could be out of date.
        renew = !isRecording() && prepared && !prepared->path.empty();
    }
    if (renew) renewRecordFile();
}

// The counter goes up before the name is asked for, also on tries whose name turns out to be
// taken. If the provider fails or gives an empty name, the base "Gtr" yields "Gtr_01" for number 1
// and "Gtr_100" for number 100.
Veltraxon::String QEBAudioChannel::nextTakeName()
{
    ++recordCounter;
    Veltraxon::String name;
    if (IQebTakeNameProvider::current().getTakeName(recordBaseName.text16(), recordCounter, name) &&
        name.length() > 0)
        return name;
    name = Veltraxon::String();
    name.printf(u"%s_%02d", recordBaseName.text16(), recordCounter);
    return name;
}

// Needs recordMutex held. False has two meanings: with createFailed unset there is no folder or
// file system and the take can live in memory; with it set, no free name was found or the file
// could not be made. After true, recordWriter is open and the take knows its path.
bool QEBAudioChannel::openTakeFile(QebRecordedTake& take, bool& createFailed)
{
    createFailed = false;
    QebDeck* deck = QebDeck::instance();
    FNPath* folder = recordFolder ? recordFolder : (deck ? deck->getRecordFolder() : nullptr);
    FNFileSystem* files = FNFileSystem::instance();
    if (!folder || !files) return false;
    FFileType* type = nullptr;
    if (deck) type = dynamic_cast<FFileType*>(deck->getRecordFileFormat());
    if (!type) type = &WaveFileHandler::getFileType();
    const Veltraxon::String extension(type->getDosType().length() > 0 ? type->getDosType().text16() : u"wav");
    // A name provider may hand out a taken name again: the tries are bounded.
    FNPath* path = nullptr;
    for (int32 attempt = 0; attempt < kMaxTakeNameTries && !path; ++attempt)
    {
        Veltraxon::String name = nextTakeName();
        name.append(u'.').append(extension.text16());
        // Each candidate is a counted object: a taken one is released at once, and the free one
        // ends the loop and is released at the end of the method.
        auto* candidate = new FNPath(name.text16(), *folder, FPath::kFile);
        if (!files->exists(candidate))
            path = candidate;
        else
            candidate->releaseRef();
    }
    if (!path)
    {
        createFailed = true;
        return false;
    }
    path->setFileType(*type);
    // The file has the recorder's channels, mono for one speaker.
    if (QebOpRecorder* source = getRecordSource(); source && source->getMainOutputChannels() > 0)
        take.channelCount = std::min(source->getMainOutputChannels(), QEBTimeBuffer::kMaxChannels);
    // A width of 32 is stored as float and any other width as signed integers. The accessor made
    // below is set to 32-bit float whatever the file holds, to match the float frames
    // appendFromRing hands it.
    const int32 bits = deck ? deck->getRecordSampleWidth() : 16;
    auto* file = new AudioFile(path, true);
    file->setSampleRate(static_cast<float>(effectiveRate()));
    file->setChannels(take.channelCount);
    file->setSampleSize(bits);
    file->setSampleFormat(bits == 32 ? AudioCoding::kFloat : AudioCoding::kSigned);
    // Take files get an iXML chunk dated now; the handlers of formats that
    // carry one (WAV, Wave64, AIFF) place it when the writer finishes the
    // file, the others pass it over.
    CmTime now;
    now.setNow();
    file->setIntInfo("AudioRecordDate", now.getSeconds(), 0);
    file->setChunkEnabled("IXML", true);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        file->releaseRef();
        path->releaseRef();
        createFailed = true;
        return false;
    }
    recordWriter = new AudioAccessor(access, 1, true);
    recordWriter->setSampleSize(32);
    recordWriter->setSampleFormat(AudioCoding::kFloat);
    std::string native;
    path->toNative(native);
    take.path = native;
    take.fileFrames = 0;
    file->releaseRef();
    path->releaseRef();
    return true;
}

// Needs recordMutex held and prepared still in place, since its callerFile mark decides whether
// the file may be deleted. Callers must therefore reset or move prepared only after this call.
void QEBAudioChannel::closeTakeFile(bool remove)
{
    if (!recordWriter) return;
    // A file the caller handed over is the caller's to keep or delete.
    if (prepared && prepared->callerFile) remove = false;
    // An extra reference keeps the stream alive past the writer's release, so that its files can
    // be deleted once the writer has let go.
    AudioStream* stream = recordWriter->getStream();
    if (stream) stream->retain();
    recordWriter->releaseRef();
    recordWriter = nullptr;
    if (remove && stream) stream->deleteFiles();
    if (stream) stream->releaseRef();
}

// Leaves a take ready for startRecording, with an open file or, without a folder, in memory.
// Calling it again keeps a take that has a writer; a take in memory is replaced by a fresh one
// with the next number. While a recording runs it reports success and does nothing.
bool QEBAudioChannel::prepareRecordFile()
{
    if (prepareFails) return false;
    bool createFailed = false;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        // The open take is still being written; the next one comes after its stop.
        if (isRecording()) return true;
        // A prepared take file stays until it is used or discarded.
        if (recordWriter && prepared) return true;
        auto take = std::make_unique<QebRecordedTake>();
        take->channelCount = channelCount;
        if (QebDeck* deck = QebDeck::instance())
        {
            take->sampleWidth = deck->getRecordSampleWidth();
            take->formatIndex = deck->getRecordFileFormatIndex();
        }
        if (!openTakeFile(*take, createFailed) && createFailed)
        {
            // Without a folder the take stays in memory; a file that cannot be
            // made is a failure.
        }
        else
        {
            take->number = ++takeCount;
            prepared = std::move(take);
        }
    }
    if (!createFailed) return true;
    postRecordAlert(kCreateFailedText, false);
    return false;
}

// False means a take is being recorded; having nothing prepared counts as success. With stepBack
// the number is given back: a counter of 3 returns to 2, and the next name is asked for with 3
// again.
bool QEBAudioChannel::discardTakeFile(bool stepBack)
{
    std::lock_guard<std::mutex> guard(recordMutex);
    if (!prepared) return true;
    if (isRecording() && !stepBack) return false;
    if (isRecording()) return false;
    const bool hadFile = recordWriter != nullptr;
    closeTakeFile(true);
    prepared.reset();
    if (hadFile && stepBack && recordCounter > 0) --recordCounter;
    return true;
}

int64 QEBAudioChannel::timelineSamples(double time) const
{
    return static_cast<int64>(std::floor(time * effectiveRate() + 0.5));
}

// Maps a timeline frame to a position in the recorder's ring: frame 96000 with a record offset of
// 1000 and a latency of 256 lies at 97256. While the recorder cannot tell its offset, the last
// known one stays in use.
int64 QEBAudioChannel::engineOf(int64 timeline)
{
    if (QebOpRecorder* source = getRecordSource())
    {
        int64 offset = 0;
        if (source->getRecordOffset(offset)) lastRecordOffset = offset;
    }
    return timeline + lastRecordOffset + recordLatency();
}

// With a writer the take goes into the caller's file; without one it uses what prepareRecordFile
// left. It refuses while a take is running or when nothing is prepared. An alert is only noted
// under the lock and posted after it, and the take is not started then.
bool QEBAudioChannel::startRecording(double time, AudioAccessor* writer)
{
    const char16* alert = nullptr;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        if (writer)
        {
            QebOpRecorder* source = getRecordSource();
            if (!source || isRecording()) return false;
            // The caller's file replaces the prepared one, whose name is
            // handed out again.
            if (prepared && prepared->startPosition < 0)
            {
                const bool hadFile = recordWriter != nullptr;
                closeTakeFile(true);
                prepared.reset();
                if (hadFile && recordCounter > 0) --recordCounter;
            }
            if (!prepared)
            {
                prepared = std::make_unique<QebRecordedTake>();
                prepared->number = ++takeCount;
                if (QebDeck* deck = QebDeck::instance())
                {
                    prepared->sampleWidth = deck->getRecordSampleWidth();
                    prepared->formatIndex = deck->getRecordFileFormatIndex();
                }
            }
            // This reference is the one closeTakeFile gives back, so the caller keeps its own.
            writer->addRef();
            recordWriter = writer;
            prepared->callerFile = true;
            prepared->channelCount = std::clamp<int32>(writer->getChannels(), 1, QEBTimeBuffer::kMaxChannels);
            recordWriter->setSampleSize(32);
            recordWriter->setSampleFormat(AudioCoding::kFloat);
            flags.fetch_or(kCallerFile);
        }
        else
        {
            flags.fetch_and(~static_cast<uint32>(kCallerFile));
        }
        // A start position of 0 or more marks a take that was started before; only an unused one
        // may begin.
        if (!prepared || isRecording() || prepared->startPosition >= 0) return false;
        QebOpRecorder* source = getRecordSource();
        // The counts must agree because frames are written interleaved with the take's channel
        // count. A take in memory has no writer and skips the test. A take the channel prepared
        // itself stays prepared after the mismatch.
        if (recordWriter && source && source->getMainOutputChannels() != recordWriter->getChannels())
        {
            alert = kChannelMismatchText;
            if (writer)
            {
                // The refused file stays the caller's: let go of it, never delete it.
                closeTakeFile(false);
                prepared.reset();
                flags.fetch_and(~static_cast<uint32>(kCallerFile));
            }
        }
        if (!alert && writer)
        {
            // The take begins with what the recorder holds now; its time is 0.
            int64 oldest = 0;
            int64 length = 0;
            const int64 now = source->getRecordedRange(oldest, length) ? oldest + length : 0;
            prepared->startTime = time;
            prepared->punchInPosition = now - recordLatency();
            prepared->startPosition = prepared->punchInPosition;
            prepared->stopPosition = -1;
            takeStart = 0.0;
            flags.fetch_and(~static_cast<uint32>(kTakeStopped | kTakeEndFixed));
            punchOutPending.store(false, std::memory_order_relaxed);
            if (track) track->setRecording(true);
            recording.store(true, std::memory_order_release);
        }
        else if (!alert)
        {
            // For a punch-in at 2 s and 48000 Hz, with offset 1000 and latency 256, the engine
            // position is 97256. A pre-record time of 0.5 s moves the first sample back by 24000
            // frames to 73256.
            const int64 punchEngine = engineOf(timelineSamples(time));
            const double preRecord =
                QebDeck::instance() ? std::max(QebDeck::instance()->getPreRecordTime(), 0.0) : 0.0;
            int64 first = punchEngine - static_cast<int64>(std::floor(preRecord * effectiveRate()));
            // Pre-record reaches back only as far as the ring still does; a
            // start the ring no longer holds begins at its oldest sample.
            if (source)
            {
                int64 oldest = 0;
                int64 length = 0;
                if (source->getRecordedRange(oldest, length) && first < oldest) first = oldest;
            }
            prepared->startTime = time;
            prepared->punchInPosition = punchEngine;
            prepared->startPosition = first;
            prepared->stopPosition = -1;
            // The timeline time of the take's first sample: 2 s less 24000 frames at 48000 Hz is
            // 1.5 s. It is worked out from the corrected start, so it also fits when the ring no
            // longer reached back far enough.
            takeStart = time - static_cast<double>(punchEngine - first) / effectiveRate();
            flags.fetch_and(~static_cast<uint32>(kTakeStopped | kTakeEndFixed));
            punchOutPending.store(false, std::memory_order_relaxed);
            if (track) track->setRecording(true);
            // Set after the positions, so that a thread seeing the flag with an acquiring load
            // also sees a complete take.
            recording.store(true, std::memory_order_release);
            takeStartedForListener();
        }
    }
    if (alert)
    {
        postRecordAlert(alert, false);
        return false;
    }
    postRecordChange(kRecordingStarted);
    return true;
}

// Runs with recordMutex held, so the listener must not call back from here into methods that lock
// it. The clip's reference stays in recordClip until the take ends. The start offset is the length
// of the pre-record: a punch-in at 2 s with the first sample at 1.5 s gives 0.5 s.
void QEBAudioChannel::takeStartedForListener()
{
    if (!recordListener || !prepared) return;
    if (recordClip) recordClip->releaseRef();
    recordClip = new PAudioSegment(recordWriter ? recordWriter->getStream() : nullptr);
    recordClip->setStart(prepared->startTime);
    recordListener->takeStarted(recordClip);
    recordListener->setStartOffset(prepared->startTime - takeStart);
}

// Fixes the end of a running take without finishing it. Later writes run up to stopPosition and no
// further, and stopRecording keeps the earlier of the two ends.
void QEBAudioChannel::markStopTime(double time)
{
    // With the first sample at position 73256 and time 1.5 s, a punch-out at 3 s is 72000 frames
    // later at 48000 Hz, so the take stops at 145256. The small 1e-6 keeps a rounding error just
    // above a whole frame from adding one more.
    std::lock_guard<std::mutex> guard(recordMutex);
    // The take ends on the frame the punch-out falls in.
    if (prepared && isRecording())
        prepared->stopPosition =
            prepared->startPosition +
            std::max<int64>(0, static_cast<int64>(std::ceil(effectiveRate() * (time - takeStart) - 1e-6)));
    flags.fetch_or(kTakeEndFixed);
    if (track) track->setRecording(false);
    punchOutPending.store(true, std::memory_order_relaxed);
}

// Limits the temporary room of a single write, not the length of the take. A write that needs more
// ends the take and asks for the transport to stop.
void QEBAudioChannel::setSamplePoolLimit(uint32 bytes)
{
    samplePoolLimit.store(bytes);
}

// Copies the next run of frames from the ring to the take and needs recordMutex held. The result
// is the number of frames, 0 when there is nothing to add, or a negative error code. A limit of 0
// or more is the engine position to stop at; a negative one means the end is not known yet.
int32 QEBAudioChannel::appendFromRing(int64 limit, bool& stopTransport)
{
    stopTransport = false;
    QebOpRecorder* source = getRecordSource();
    // kTakeStopped stays set after a failure until startRecording clears it, so a broken take gets
    // no later frames that would follow on a gap.
    if (!prepared || !source || !source->hasRing() || (flags.load() & kTakeStopped)) return 0;
    QebRecordedTake& take = *prepared;
    // Sample i of the take belongs to engine position startPosition + i; the
    // timeline mapping only places the first one, so an offset that moves
    // later (the engine resumed) cannot tear the take apart.
    const int64 from = take.startPosition + take.frameCount();
    int64 oldest = 0;
    int64 length = 0;
    if (!source->getRecordedRange(oldest, length)) return 0;
    if (from < oldest)
    {
        // The ring dropped samples the take needs. With a punch-out the
        // take ends short; without one it stops for good.
        stopTransport = true;
        if (limit >= 0) return 0;
        flags.fetch_or(kTakeStopped);
        return -kRingError;
    }
    // A take that starts at 73256 and has 10000 frames goes on at 83256. A ring holding 8000
    // frames from 80000 on reaches 88000, so up to 4744 frames can be added.
    int64 to = oldest + length;
    if (limit >= 0) to = std::min(to, limit);
    if (to <= from) return 0;
    // While the end is open one call takes at most kMaxWriteFrames; with a known end it may take
    // up to 1048576 frames, so that draining the ring needs few rounds.
    const auto count =
        static_cast<int32>(std::min<int64>(to - from, limit >= 0 ? (1 << 20) : kMaxWriteFrames));
    const int32 channels = take.channelCount;
    const uint64 bytes = static_cast<uint64>(count) * static_cast<uint64>(channels) * sizeof(float);
    // Temporary room in whole blocks of 65536 frames.
    const uint64 blockBytes =
        static_cast<uint64>(kMaxWriteFrames) * static_cast<uint64>(channels) * sizeof(float);
    // A stereo block is 65536 times 2 times 4, or 524288 bytes. A run of 1000 frames needs 8000
    // bytes and gets one block; 70000 frames need 560000 bytes and get two.
    const uint64 rounded = (bytes + blockBytes - 1) / blockBytes * blockBytes;
    // The rounded size is compared, so a limit smaller than one block ends the take at its first
    // write.
    if (rounded > samplePoolLimit.load())
    {
        flags.fetch_or(kTakeStopped);
        stopTransport = true;
        return 0;
    }
    AudioBuffer room;
    if (AudioBufferPool* pool = samplePool())
        pool->obtain(room, static_cast<uint32>(rounded));
    else
        room.ensureCapacity(static_cast<uint32>(rounded));
    // Both ways of getting room can leave it too small, so the capacity is checked before the ring
    // is read into it.
    if (room.getCapacity() < rounded)
    {
        flags.fetch_or(kTakeStopped);
        stopTransport = true;
        return 0;
    }
    auto* interleaved = static_cast<float*>(room.getData());
    channelMap.resize(static_cast<size_t>(channels));
    const int32 ringChannels = std::max(source->getRingChannels(), 1);
    // Take channels beyond the ring's wrap around: a stereo take from a ring with one channel
    // reads channel 0 twice.
    for (int32 c = 0; c < channels; ++c)
        channelMap[static_cast<size_t>(c)] = c % ringChannels;
    int32 result = count;
    if (!source->read(from, count, interleaved, channelMap.data(), channels))
    {
        flags.fetch_or(kTakeStopped);
        stopTransport = true;
        result = -kRingError;
    }
    else if (recordWriter)
    {
        const int32 written = recordWriter->writeFrames(count, interleaved, false);
        // Frames that reached the file count even when the write fell short, so the take's length
        // stays that of its file.
        if (written > 0) take.fileFrames += written;
        if (written != count)
        {
            flags.fetch_or(kTakeStopped);
            stopTransport = true;
            result = -kDiskError;
        }
    }
    else
    {
        // Without a writer the take grows in memory, interleaved in the same order as the file
        // would be.
        take.samples.insert(take.samples.end(), interleaved,
                            interleaved + static_cast<size_t>(count) * static_cast<size_t>(channels));
    }
    if (result > 0 && recordListener)
    {
        // The track hears the run as written, one buffer per channel.
        listenerScratch.resize(static_cast<size_t>(count) * static_cast<size_t>(channels));
        float* planes[QEBTimeBuffer::kMaxChannels] = {};
        for (int32 c = 0; c < channels && c < QEBTimeBuffer::kMaxChannels; ++c)
        {
            // Turns the interleaved run into one stretch per channel: two stereo frames L0 R0 L1
            // R1 become L0 L1 R0 R1. The planes point into listenerScratch, which the next run
            // overwrites, so a listener must copy what it wants to keep. It is called with
            // recordMutex held.
            planes[c] = listenerScratch.data() + static_cast<size_t>(c) * static_cast<size_t>(count);
            for (int32 i = 0; i < count; ++i)
                planes[c][i] = interleaved[static_cast<size_t>(i) * static_cast<size_t>(channels) +
                                           static_cast<size_t>(c)];
        }
        recordListener->samplesRecorded(planes, count);
    }
    if (AudioBufferPool* pool = samplePool()) pool->recycle(room);
    return result;
}

// One pass of writing for a running take. True means that frames were added; false means no take
// is running, the ring had nothing new, or the take failed. The outcome is reported after the lock
// is released.
bool QEBAudioChannel::writeRecordedAudio()
{
    bool stopTransport = false;
    int32 result = 0;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        if (!isRecording() || !prepared) return false;
        result = appendFromRing(prepared->stopPosition, stopTransport);
    }
    reportWriteResult(result, stopTransport);
    return result > 0;
}

// Posts at most one message for a result. Ring and disk errors carry a text; other reasons to
// stop, such as too little sample room, stop the transport without one.
void QEBAudioChannel::reportWriteResult(int32 result, bool stopTransport)
{
    if (result == -kRingError)
        postRecordAlert(kTooManyTracksText, true);
    else if (result == -kDiskError)
        postRecordAlert(kDiskWriteText, true);
    else if (stopTransport)
        postRecordAlert(nullptr, true);
}

// Runs under recordMutex after the last append and turns the prepared take into a finished one.
// Afterwards prepared is empty, so a new recording needs prepareRecordFile or a writer from the
// caller.
void QEBAudioChannel::finishTake()
{
    if (track) track->setRecording(false);
    recording.store(false, std::memory_order_release);
    if (flags.load() & kCallerFile) flags.fetch_or(kTakeEndFixed);
    punchOutPending.store(false, std::memory_order_relaxed);
    if (!prepared) return;
    QebRecordedTake& take = *prepared;
    take.finished = true;
    // A negative stop was never set, so the take ends with its last frame. With a start of 1000,
    // 500 frames and a stop of 1300, the other branch keeps 300 frames. A stop beyond the last
    // frame is left as it is.
    if (take.stopPosition < 0)
        take.stopPosition = take.startPosition + take.frameCount();
    else if (take.stopPosition < take.startPosition + take.frameCount())
    {
        // Writes made before the stop was known ran past it: the take ends
        // at the stop, in memory and in its file alike.
        const int64 wanted = std::max<int64>(take.stopPosition - take.startPosition, 0);
        // The frame count follows only when the file was really shortened; otherwise it keeps
        // matching what the file holds.
        if (recordWriter)
        {
            auto* access = dynamic_cast<AudioFileAccessStream*>(recordWriter->getAccessStream());
            if (access && access->truncateFrames(wanted)) take.fileFrames = wanted;
        }
        else
            take.samples.resize(static_cast<size_t>(wanted) * static_cast<size_t>(take.channelCount));
    }
    // The file must be closed before the take is moved to the list, because closeTakeFile looks
    // into prepared.
    closeTakeFile(false);
    finished.push_back(std::move(prepared));
    ++postRecords;
}

// Takes over the reference the caller took out of recordClip and releases it at the end. The clip
// is null when no listener was set as the take began. Both callers have let go of recordMutex by
// now, so the listener may call back into the channel.
void QEBAudioChannel::takeFinishedForListener(PAudioSegment* clip, double stopTime)
{
    if (!clip) return;
    clip->setOffset(clip->getStart() - (takeStart == -10000.0 ? 0.0 : takeStart));
    clip->setEnd(stopTime);
    if (Veltraxon::IAudioRecorder* listener = recordListener) listener->takeFinished(clip);
    if (CmObject* owner = clip->getOwner())
    {
        FMessage message("PostRecord");
        owner->notify(message);
    }
    clip->releaseRef();
}

// The mixer device is told even when there is no clip, so takes without a listener are announced
// too.
void QEBAudioChannel::announceFinishedTake(PAudioSegment* clip, double stopTime)
{
    takeFinishedForListener(clip, stopTime);
    // The take's owner hears that the recording into it ended.
    if (CmObject* owner = getMixerDevice())
    {
        FMessage message("PostRecord");
        owner->notify(message);
    }
}

// Works in three phases: the stop position is fixed under the lock, the ring is given time to pass
// it without the lock, and then the rest is copied and the take finished under the lock again.
// Listeners and messages come last, outside it. False means no take was running.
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
        if (flags.load() & kCallerFile)
        {
            // The caller's take ends with what the recorder holds now.
            QebOpRecorder* source = getRecordSource();
            int64 oldest = 0;
            int64 length = 0;
            stop = source && source->getRecordedRange(oldest, length) ? oldest + length + recordLatency()
                                                                      : prepared->startPosition;
            stop = std::max(stop, prepared->startPosition);
        }
        else
            stop = std::max(engineOf(timelineSamples(time)), prepared->startPosition);
        // A punch-out already placed the end.
        if ((flags.load() & kTakeEndFixed) && prepared->stopPosition >= 0)
            stop = std::min(stop, prepared->stopPosition);
        // Stored before the wait, so that writes made from any thread in the meantime already
        // respect it.
        prepared->stopPosition = stop;
    }
    // The wait comes before the lock, so the recorder thread keeps writing.
    QebOpRecorder* source = getRecordSource();
    // The wait ends when the ring has passed the stop, when the recorder has no range to offer, or
    // after the last step. If the engine stands still, the take therefore ends with what the ring
    // holds.
    for (int32 step = 0; source && source->hasRing() && step < kStopWaitSteps; ++step)
    {
        int64 oldest = 0;
        int64 length = 0;
        if (!source->getRecordedRange(oldest, length) || oldest + length >= stop) break;
        writeRecordedAudio();
        std::this_thread::sleep_for(kStopWaitStep);
    }
    PAudioSegment* clip = nullptr;
    double stopTime = time;
    int32 result = 0;
    bool stopTransport = false;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        // The mutex was free during the wait, so another thread may have finished or dropped the
        // take by now.
        if (!prepared) return false;
        // One call adds a limited run, so it is repeated until nothing is left or an error comes
        // back. The last result is kept for the report below.
        while ((result = appendFromRing(stop, stopTransport)) > 0)
        {
        }
        // Measured from the punch-in, not from the first sample, so pre-recorded audio does not
        // count: a stop at 145256 with a punch-in at 97256 is 48000 frames, one second at 48000 Hz
        // after the start time.
        stopTime =
            prepared->startTime + static_cast<double>(stop - prepared->punchInPosition) / effectiveRate();
        finishTake();
        clip = recordClip;
        recordClip = nullptr;
    }
    reportWriteResult(result, stopTransport);
    announceFinishedTake(clip, stopTime);
    postRecordChange(kRecordingFinished);
    return true;
}

// Without a running take this drops the prepared one and deletes its file. A running take is left
// alone unless force is set; then it is ended with what the ring holds now, without the wait
// stopRecording makes.
void QEBAudioChannel::closeRecordFile(bool force)
{
    PAudioSegment* clip = nullptr;
    double stopTime = 0.0;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        if (isRecording())
        {
            if (!force) return;
            bool stopTransport = false;
            while (appendFromRing(prepared ? prepared->stopPosition : -1, stopTransport) > 0)
            {
            }
            // No stop time is given here, so it comes from the frames written: a start of 73256
            // plus 72000 frames less a punch-in of 97256 is 48000 frames, one second after the
            // start time at 48000 Hz.
            if (prepared)
                stopTime = prepared->startTime +
                           static_cast<double>(prepared->startPosition + prepared->frameCount() -
                                               prepared->punchInPosition) /
                               effectiveRate();
            finishTake();
            clip = recordClip;
            recordClip = nullptr;
            postRecordChange(kRecordingFinished);
        }
        else
        {
            // A prepared file nothing was recorded into goes.
            closeTakeFile(true);
            prepared.reset();
            return;
        }
    }
    announceFinishedTake(clip, stopTime);
}

// Replaces an unused prepared take after its folder, name or input has changed, and does nothing
// when none is prepared or one is running. Numbering starts again at 1; names already on the disk
// are passed over in openTakeFile.
void QEBAudioChannel::renewRecordFile()
{
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        if (!prepared || isRecording()) return;
        closeTakeFile(true);
        prepared.reset();
        recordCounter = 0;
    }
    // Called outside the block above because it locks recordMutex again.
    prepareRecordFile();
}

// A frozen channel and one whose unit is missing or disabled take no part. Muting takes a channel
// out only in stream mode 2.
bool QEBAudioChannel::takesPart()
{
    QebProcessChannel* unit = getProcessChannel();
    if (getStreamMode() == 2 && unit && unit->isMuted()) return false;
    UValue* frozen = getValueByTag(kFreezeTag);
    return !(frozen && frozen->getValue() != 0) && getUnit() && getUnit()->isEnabled();
}

// ---------------------------------------------------------------------------
// Alerts of the recorder thread

void QEBAudioChannel::postRecordAlert(const char16* text, bool stopTransport)
{
    auto* message = new FMessage(kRecordAlertMessage);
    // A null text leaves the field out, and showRecordAlert then stops the transport without
    // opening a dialog.
    if (text) message->setString16("Text", text);
    message->setInt("Stop", stopTransport ? 1 : 0);
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->postMessage(static_cast<CmObject*>(this), message, false);
        return;
    }
    // Without a messenger nothing would ever show it.
    message->releaseRef();
}

// Only queues the change, so it can be called with recordMutex held, as closeRecordFile does.
void QEBAudioChannel::postRecordChange(int32 code)
{
    auto* message = new FMessage(kRecordChangeMessage);
    message->setInt("Code", code);
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->postMessage(static_cast<CmObject*>(this), message, false);
        return;
    }
    message->releaseRef();
}

void QEBAudioChannel::showRecordAlert(FMessage& message)
{
    int64 stop = 0;
    // The request is counted even if the transport is not running; the transport itself is stopped
    // only in its running phase.
    if (message.getInt("Stop", stop) == Veltraxon::kResultOk && stop != 0) ++transportStopRequests;
    if (stop != 0)
        if (TGTransport* transport = TGTransport::getGlobal();
            transport && transport->getRunPhase() == TGTransport::kRunning)
            transport->stop();
    if (const char16* text = message.getString16("Text"); text && *text) UAlert::showMessage(text);
}

// ---------------------------------------------------------------------------
// The sample pool the loader and the recorder borrow from

namespace
{
std::atomic<AudioBufferPool*> gSamplePool{nullptr};

// An existing pool is kept, so running the initializer again does not replace a pool that lends
// out buffers.
bool makeSamplePool()
{
    if (!gSamplePool.load()) gSamplePool.store(new AudioBufferPool(AudioBufferPool::kGlobalMaxCount));
    return true;
}

void destroySamplePool()
{
    // The pointer becomes null before the pool is deleted, and samplePool gives null from then on.
    delete gSamplePool.exchange(nullptr);
}

FInitializer gAudioChannelStartup(&makeSamplePool, "QEBAudioChannel");
FTerminator gAudioChannelShutdown(&destroySamplePool, "QEBAudioChannel");
} // namespace

// Null before startup and after shutdown, so borrowers need another way to get room, as
// appendFromRing has.
AudioBufferPool* QEBAudioChannel::samplePool()
{
    return gSamplePool.load(std::memory_order_acquire);
}

void QEBAudioChannel::rebuildRecorder()
{
    if (QebOpRecorder* source = getRecordSource()) source->resizeRing();
}

// ---------------------------------------------------------------------------
// Monitoring and input

void QEBAudioChannel::setMonitoring(int32 state)
{
    // Any other state is ignored and leaves both the member and the track as they were.
    if (state != kMonitoringOff && state != kMonitoringOn) return;
    monitoring = state;
    if (track) track->setMonitoringRequested(state == kMonitoringOn);
}

void QEBAudioChannel::setPlaybackMode(int32 mode)
{
    if (mode != kPlaybackNormal && mode != kPlaybackScrub) return;
    playbackMode = mode;
    // Scrubbing needs the track to read while the transport stands still; normal playback does
    // not.
    if (track) track->setReadWhileStopped(mode == kPlaybackScrub);
}

// Remembers in a bit mask which inserts were active and switches those off: active slots 0 and 2
// give the mask 5. A second call with the same state returns early, since it would otherwise
// overwrite the mask with the slots already off. Slots beyond the first 32 are not touched.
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
    // Only slots in the mask come back, so an insert that was off before the scrub stays off.
    for (int32 i = 0; i < count; ++i)
        if (ASlot* slot = folder->slotAt(i); slot && (scrubBypassMask & (1u << i))) slot->setActive(true);
    scrubBypassMask = 0;
}

// Brings the flag, the monitor value, the track and the hardware routes to one state. If there is
// a direct monitoring output the hardware does the monitoring, otherwise the track does. The
// result is 0 for a channel without a track, whose flag and value are still updated.
int32 QEBAudioChannel::setMonitorState(int32 mode)
{
    if (mode > 0)
        flags.fetch_or(kMonitorOn);
    else
        flags.fetch_and(~static_cast<uint32>(kMonitorOn));
    if (settingMonitor) return track ? 1 : 0;
    // The value's owner hears the change and asks again: once is enough.
    settingMonitor = true;
    if (getMonitorValue().getValue() != mode) getMonitorValue().setValue(mode);
    settingMonitor = false;
    if (!track) return 0;
    if (QebDirectMonitoringGainNode* node = getDirectMonitorOutput())
    {
        // The hardware monitors; the node follows the fader while it does.
        if (mode > 0)
        {
            // The new routes are made closed. The node gets the fader's gain before they are
            // opened, so the hardware starts at the right level.
            routeMonitoring();
            node->setGain(getVolume().getGain());
            for (QebDirectMonitoringConnection* route : monitorRoutes)
                node->openRoute(route);
        }
        else
            unrouteMonitoring();
        hardwareMonitoring = true;
        track->setHardwareMonitoring(true);
        track->setMonitoringRequested(mode > 0);
    }
    else
    {
        hardwareMonitoring = false;
        track->setHardwareMonitoring(false);
        track->setMonitoringRequested(mode > 0);
    }
    monitoring = mode > 0 ? kMonitoringOn : kMonitoringOff;
    // The hardware's monitoring bypasses the channel's meters: they show the
    // input instead, when the mixer asks for it. No input channel to show
    // leaves the meters as they were.
    auto* mixer = QEBMixerDevice::getInstance();
    if (mode != 0 && mixer && mixer->metersInputWhileMonitoring() && getDirectMonitorOutput())
    {
        if (QEBChannel* input = findRecorderInputChannel()) pointMetersAtInput(input);
    }
    else
        pointMetersAtInput(nullptr);
    return 1;
}

// Finds for each target the recorded speaker that feeds it and writes it into the target. The list
// is optional and receives copies; routeMonitoring passes null because it only needs the targets
// brought up to date.
void QEBAudioChannel::collectDirectMonitoring(CmObject* root, CmContainer* list)
{
    CmArray found(0, 8);
    found.ownership = 1;
    QEBChannel::collectDirectMonitoring(root, &found);
    QebOpRecorder* source = getRecordSource();
    const ASpeakerArrangement* recorded = source ? source->getOutputArrangement(0) : nullptr;
    const ASpeakerArrangement* own = getArrangement();
    const int32 recorderCount = recorded ? recorded->getSpeakerCount() : 0;
    const int32 channelCount = own ? own->getSpeakerCount() : 0;
    for (int32 i = 0; i < found.count(); ++i)
    {
        auto* target = static_cast<QebDirectMonitoringTarget*>(found.at(i));
        int32 index = own ? own->findSpeaker(target->getSpeaker()) : -1;
        // A mono channel feeds every output it reaches.
        if (index < 0 && channelCount == 1) index = 0;
        // A channel with more speakers than its recorder folds the next group back by the
        // recorder's count. With 4 speakers on a recorder of 2, index 2 becomes 0 and 3 becomes 1;
        // a stereo channel on a mono recorder feeds both sides from speaker 0.
        if (channelCount > recorderCount && index >= recorderCount && index < 2 * recorderCount)
            index -= recorderCount;
        const ASpeakerProperty* speaker =
            recorded && index >= 0 && index < recorderCount ? recorded->getSpeaker(index) : nullptr;
        target->setSourceSpeaker(speaker ? speaker->getType() : ASpeakerProperty::kUndefined);
        if (!list) continue;
        QebDirectMonitoringTarget* copy = target->copy();
        list->add(copy);
        // An owning list took our reference; a sharing one holds its own.
        if (list->ownership != 1) copy->releaseRef();
    }
}

// The routes must go before the base class releases the monitoring nodes. Applying the unchanged
// monitor value again then lets the track take over if no output node is left.
void QEBAudioChannel::releaseDirectMonitoring()
{
    unrouteMonitoring();
    QEBChannel::releaseDirectMonitoring();
    setMonitorState(static_cast<int32>(getMonitorValue().getValue()));
}

// The base class renews its side first; applying the monitor value again then rebuilds the routes
// on whatever nodes there are now.
void QEBAudioChannel::refreshDirectMonitoring()
{
    QEBChannel::refreshDirectMonitoring();
    setMonitorState(static_cast<int32>(getMonitorValue().getValue()));
}

// Looks on the driver bus of the recorded input channel for the pin of the given speaker. The port
// comes with a reference the caller must release, as routeMonitoring does. Null means there is no
// such input, bus or pin.
Veltraxon::Drosk::IPort* QEBAudioChannel::monitorInputPort(int32 code) const
{
    QEBChannel* input = findRecorderInputChannel();
    QebOpBus* bus = input ? input->getInputBus() : nullptr;
    if (!bus || !bus->isA("QebOpDroskBus")) return nullptr;
    auto* driverBus = static_cast<QebOpDroskBus*>(bus);
    for (int32 i = 0; i < driverBus->pinCount(); ++i)
        if (QebDroskBusPin* pin = driverBus->pinAt(i); pin && pin->getSpeakerCode() == code)
            return monitorablePortOf(pin);
    return nullptr;
}

// Builds one route per target that has an input port, through the input node, the panner's node if
// there is one, and the output node. Old routes go first, so calling it again does not double
// them. The routes stay closed until setMonitorState opens them.
void QEBAudioChannel::routeMonitoring()
{
    unrouteMonitoring();
    QebDirectMonitoringGainNode* in = getDirectMonitorInput();
    QebDirectMonitoringGainNode* out = getDirectMonitorOutput();
    if (!in || !out) return;
    // Called for its side effect: it sets the source speaker in each target, which the loop below
    // reads to find the port.
    collectDirectMonitoring(nullptr, nullptr);
    // The targets sit with the panner's nodes when it has them.
    QebCtrlPanner* panner = getPanner();
    QebDirectMonitoringNode* holders[2] = {panner ? panner->getMonitorNodeA() : nullptr,
                                           panner ? panner->getMonitorNodeB() : nullptr};
    const bool panned = holders[0] || holders[1];
    // Without panner nodes the output node holds the targets, and the second holder stays null and
    // is skipped.
    if (!panned) holders[0] = out;
    const ASpeakerArrangement* own = getArrangement();
    for (QebDirectMonitoringNode* holder : holders)
        for (int32 t = 0; holder && t < holder->countTargets(); ++t)
        {
            QebDirectMonitoringTarget* target = holder->getTarget(t);
            Veltraxon::Drosk::IPort* port = monitorInputPort(target->getSourceSpeaker());
            if (!port) continue;
            auto* route = new QebDirectMonitoringConnection(port);
            port->release();
            route->setOutputPort(target->getPort());
            // Held at a zero until every node on the path has joined.
            route->zeroCount = 1;
            in->addRoute(route, 0);
            if (panned)
            {
                // Only the channel's second speaker joins the panner node with 1; all others, and
                // one that is not found, join with 0.
                const int32 index = own ? own->findSpeaker(target->getSpeaker()) : -1;
                holder->addRoute(route, index == 1 ? 1 : 0);
            }
            out->addRoute(route, 0);
            monitorRoutes.push_back(route);
        }
}

// Closes the hardware path before taking it apart. The output gain goes to 0 even when there are
// no routes, so that the node is silent in either case.
void QEBAudioChannel::unrouteMonitoring()
{
    QebDirectMonitoringGainNode* out = getDirectMonitorOutput();
    if (monitorRoutes.empty())
    {
        if (out) out->setGain(0.0f);
        return;
    }
    // Every route passes the output node: at 0 none holds a share of a cell.
    if (out)
    {
        out->setGain(0.0f);
        out->dropRoutes();
    }
    if (QebDirectMonitoringGainNode* in = getDirectMonitorInput()) in->dropRoutes();
    if (QebCtrlPanner* panner = getPanner())
        for (QebDirectMonitoringNode* node : {static_cast<QebDirectMonitoringNode*>(panner->getMonitorNodeA()),
                                              static_cast<QebDirectMonitoringNode*>(panner->getMonitorNodeB())})
            if (node) node->dropRoutes();
    // The channel's own references go last, after the nodes have dropped the routes.
    for (QebDirectMonitoringConnection* route : monitorRoutes)
        route->releaseRef();
    monitorRoutes.clear();
}

// The first input channel whose output bus contains the recorder is taken. Null when the channel
// has no recorder, there is no mixer, or no input channel leads to it.
QEBChannel* QEBAudioChannel::findRecorderInputChannel() const
{
    QebOpRecorder* source = getRecordSource();
    auto* mixer = QEBMixerDevice::getInstance();
    if (!source || !mixer) return nullptr;
    for (int32 i = 0; i < mixer->countChannelsOfKind(kInput); ++i)
        if (QEBChannel* input = mixer->channelOfKind(kInput, i);
            input && input->getOutputBus() && input->getOutputBus()->containsBus(source))
            return input;
    return nullptr;
}

void QEBAudioChannel::setInputBus(QebOpBus* bus)
{
    // Must be read before the base class changes the bus, because getRecordSource looks at the
    // current one.
    QebOpRecorder* previous = getRecordSource();
    QebOpRecorder* next = bus && bus->isA("QebOpRecorder") ? static_cast<QebOpRecorder*>(bus) : nullptr;
    // The new recorder's use comes before the old one's release, so that a
    // recorder connected again does not stop and start.
    if (QebProcessBusRecorder* unit = busRecorderUnitOf(next)) unit->useRecorder();
    if (QebProcessBusRecorder* unit = busRecorderUnitOf(previous)) unit->releaseRecorder();
    QEBChannel::setInputBus(bus);
    if (next)
    {
        // A prepared take has the channels of the input it records.
        renewRecordFile();
    }
    else
    {
        // Nothing to monitor any more.
        flags.fetch_and(~static_cast<uint32>(kMonitorOn));
        if (getMonitorValue().getValue() != 0) getMonitorValue().setValue(0);
    }
    tieInputMeter();
}

// Ties each recorded channel to the level and held peak of the matching input meter, found by
// path. setInputBus calls it after every change of the input.
void QEBAudioChannel::tieInputMeter()
{
    QebChannelMeterValue& levels = getInputMeter();
    // The old ties are cleared first, so a channel left without an input keeps no meter of the
    // former one.
    levels.setChannelCount(0);
    QebOpRecorder* source = getRecordSource();
    QEBChannel* input = source ? findRecorderInputChannel() : nullptr;
    const ASpeakerArrangement* own = source ? source->getOutputArrangement(0) : nullptr;
    if (!input || !own) return;
    // A child records some speakers of its parent: each meets the input
    // channel's meter of the same speaker.
    const bool child = source->isA("QebOpRecorderChild");
    const ASpeakerArrangement* parent = child ? input->getOutputBus()->getOutputArrangement(0) : nullptr;
    for (int32 i = 0; i < own->getSpeakerCount() && i < QEBTimeBuffer::kMaxChannels; ++i)
    {
        int32 index = i;
        if (child)
        {
            const ASpeakerProperty* speaker = own->getSpeaker(i);
            // A child that records only the right speaker of a stereo parent finds it at index 1
            // there, so its channel 0 shows "meter1" and "meterMax1". A speaker the parent lacks
            // is left untied.
            index = parent && speaker ? parent->findSpeaker(speaker->getType()) : -1;
            if (index < 0) continue;
        }
        char8 meterPath[24];
        char8 maxPath[24];
        std::snprintf(meterPath, sizeof(meterPath), "meter%d", index);
        std::snprintf(maxPath, sizeof(maxPath), "meterMax%d", index);
        auto* level = dynamic_cast<QebMeterFloatValue*>(input->findValueByPath(meterPath));
        auto* held = dynamic_cast<QebMeterFloatValue*>(input->findValueByPath(maxPath));
        // A channel is tied only if both values exist.
        if (level && held) levels.setChannelValues(i, level, held);
    }
}

// Changes the state alone; routes and gain are handled in setMonitorState.
void QEBAudioChannel::setHardwareMonitoring(bool state)
{
    hardwareMonitoring = state;
    if (track) track->setHardwareMonitoring(state);
}

void QEBAudioChannel::handInputBus(QebOpBus* bus)
{
    // The track reads its monitor source on the audio thread: the channel
    // makes this change, and lets go of the old bus, inside a suspension.
    if (track) track->setMonitorSource(bus);
}
