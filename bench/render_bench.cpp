// The user's whole render: a session of mono WAV files at 48 kHz, one audio
// track per file with one event over the whole file, each track on its own
// mono audio channel into "Stereo Out", rendered offline the way the freeze
// exporters drive the engine (the read-ahead windows loaded, then one block
// of the root; a freeze tap on "Stereo Out" queues each block, and its export
// thread writes the 32-bit float WAV file beside the rendering). Beside it,
// in the same program, the plain loop: libsndfile reads the same files, sums
// them at the pan law's -3 dB and writes the same WAV. The files are made by
// the set-up: 32 of a minute each, 24-bit and 16-bit, and 256 of 10 s for the
// cost per track at 256 tracks and 32 (the 256-track cases run on those).
//
// "realtime" is the audio rendered per second of wall-clock time. Each render
// case compares its output with the plain loop's, sample for sample
// ("max_error"). `RenderSession` loads beside the blocks: on more than one
// thread the loader threads refill a window once a quarter of it is used,
// while the engine renders on (`loadAhead`); `RenderLoadingInTurn` loads in
// turn with the blocks, only when a channel has less than half its window
// ahead, as before; `RenderLoadingEveryBlock` loads before every block, as
// the freeze exporters used to. "per_track_us" is the wall-clock time a
// track costs per second of audio. On more than one thread, "alone" says
// whether the engine ran its blocks on the calling thread at the end, and
// "shared_block_us" and "alone_block_us" give the block times its last
// measure compared. `LoadWindows` times the loads alone: every channel's
// window filled afresh on 1 to 8 threads.
//
// `MixdownThroughExport` is the user's mixdown of 16 of the minute-long
// tracks: "Stereo Out" through the export (its dialog's values, the renderer
// parking transport and engine, the FIFO and the 512-frame chunks of the
// file writer) into a WAV file, beside the plain loop over the same tracks.
// `ImportAndMixdown` is the user's session from the files to the mix: the 32
// minute-long 24-bit files imported into a new project through the pool
// (each copied into its Audio folder, a clip on the copy), a track on each
// clip, and the mix exported as above ("import_ms" and "mixdown_ms" split
// its time), beside the plain loop over the same files.
// `CrossfadeStreamRead` reads 10 s of a crossfade of two stereo streams with
// drawn curves through the crossfade stream, `CurvePerFrame` mixes the same
// with both curves evaluated at every frame ("max_difference" is the lines'
// distance from the exact curves).
//
// After the runs, a table gives each bound the render must hold as the
// median of a few repeats, every ratio taken between a case and its
// reference measured back to back; for one thread also as a ratio of the
// process's processor time, which a busy shared host disturbs less. More
// threads must never render slower than one: 2, 4 and 8 threads at 64, 256
// and 4096 samples, each in turn with a one-thread render (the order changing
// each pair) for a few seconds, quiet and with every core busy (one busy
// thread held on each processor, the table's own, beside the renders). Runs
// shorter than a tenth of a second (the short sessions) are timed several
// times and the median run counts. Every timed run writes a new file.
// Peak memory per track is read from a fresh process for each session size
// (`--memory_probe`), so that memory the earlier cases left in the pools does
// not hide it. `--bounds_only` prints only the table; a filter runs only the
// benchmarks.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/iaudioexportprocessor.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/export/paudioexport.h"
#include "audio/export/paudioexportcontroller.h"
#include "audio/export/qebopfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/pool/ppool.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"
#include "model/root/mroot.h"
#include "platform/threads/denormals.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestfiletracks.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/rectestdeck.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include "boundstable.h"
#include "busycores.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr double kRate = 48000.0;
// The user's session: files of a minute, long enough that opening the files
// and the output is a small part of the render, as it is for the user.
constexpr int32 kSessionSeconds = 60;
// The cost per track compares 256 tracks with 32 on files short enough for
// 256 of them, yet long enough that 32 of them and their windows do not fit
// the processor's last cache: on 3 s files the 32 tracks ran from the cache
// and the 256 from memory, which measured the cache and not the tracks.
constexpr int32 kShortSeconds = 10;
constexpr int32 kSessionTracks = 32;
constexpr int32 kMostTracks = 256;
// A mono channel into a stereo bus at the centre: -3 dB on each side.
constexpr float kPanGain = 0.70710677f;

// WAV files of one length and sample width.
struct FileSet
{
    std::vector<std::string> names;
    int32 seconds = 0;
    int64 frames() const { return static_cast<int64>(seconds * kRate); }
};

std::string gFolder;
std::string gProgram;
FileSet gSession24{{}, kSessionSeconds};
FileSet gSession16{{}, kSessionSeconds};
FileSet gShort24{{}, kShortSeconds};

// The files a benchmark of `tracks` tracks renders: the session's, or the
// short ones for more tracks than it has.
const FileSet& filesFor(int32 tracks, int32 bits)
{
    if (tracks > kSessionTracks) return gShort24;
    return bits == 16 ? gSession16 : gSession24;
}

// File n: noise of its own seed, quiet enough that 256 of them stay inside
// full scale, so that the sum compares without clipping.
bool makeFile(const std::string& name, int32 n, int32 bits, int64 frames)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SNDFILE* file = sf_open(name.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> samples(static_cast<size_t>(frames));
    uint32 state = 0x9E3779B9u * static_cast<uint32>(n + 1);
    for (float& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.008f;
    }
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// ---------------------------------------------------------------------------
// The plain loop

// Reads `tracks` files block by block with libsndfile, sums them, scales the
// sum by the pan law and writes it to both sides of a float WAV file.
// False when a file could not be read or written.
bool plainRender(const FileSet& files, int32 tracks, int32 block, const std::string& output)
{
    const int64 length = files.frames();
    std::vector<SNDFILE*> inputs;
    bool ok = true;
    for (int32 i = 0; i < tracks && ok; ++i)
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(files.names[static_cast<size_t>(i)].c_str(), SFM_READ, &info);
        ok = file != nullptr;
        if (file) inputs.push_back(file);
    }
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(kRate);
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = ok ? sf_open(output.c_str(), SFM_WRITE, &outInfo) : nullptr;
    ok = ok && out;
    std::vector<float> read(static_cast<size_t>(block));
    std::vector<float> sum(static_cast<size_t>(block));
    std::vector<float> frames(static_cast<size_t>(block) * 2);
    for (int64 at = 0; ok && at < length; at += block)
    {
        const auto n = static_cast<sf_count_t>(std::min<int64>(block, length - at));
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (SNDFILE* file : inputs)
        {
            if (sf_readf_float(file, read.data(), n) != n)
            {
                ok = false;
                break;
            }
            for (sf_count_t i = 0; i < n; ++i)
                sum[static_cast<size_t>(i)] += read[static_cast<size_t>(i)];
        }
        for (sf_count_t i = 0; i < n; ++i)
            frames[static_cast<size_t>(2 * i)] = frames[static_cast<size_t>(2 * i + 1)] =
                sum[static_cast<size_t>(i)] * kPanGain;
        ok = ok && sf_writef_float(out, frames.data(), n) == n;
    }
    for (SNDFILE* file : inputs)
        sf_close(file);
    if (out) ok = sf_close(out) == 0 && ok;
    return ok;
}

// The largest difference between two float WAV files of the same frames;
// negative when they cannot be read or differ in length.
double largestDifference(const std::string& a, const std::string& b)
{
    SF_INFO infoA{};
    SF_INFO infoB{};
    SNDFILE* fileA = sf_open(a.c_str(), SFM_READ, &infoA);
    SNDFILE* fileB = sf_open(b.c_str(), SFM_READ, &infoB);
    double largest = -1.0;
    if (fileA && fileB && infoA.frames == infoB.frames && infoA.channels == infoB.channels)
    {
        std::vector<float> samplesA(static_cast<size_t>(infoA.frames * infoA.channels));
        std::vector<float> samplesB(samplesA.size());
        if (sf_readf_float(fileA, samplesA.data(), infoA.frames) == infoA.frames &&
            sf_readf_float(fileB, samplesB.data(), infoB.frames) == infoB.frames)
        {
            largest = 0.0;
            for (size_t i = 0; i < samplesA.size(); ++i)
                largest = std::max(largest, std::fabs(static_cast<double>(samplesA[i]) - samplesB[i]));
        }
    }
    if (fileA) sf_close(fileA);
    if (fileB) sf_close(fileB);
    return largest;
}

// ---------------------------------------------------------------------------
// The session

// What the render's preload passes read: the session's channels and the
// offline root. The engine's own host reads the mixer device, which this
// session does without.
class SessionPreloadHost : public IQebPreloadHost
{
public:
    SessionPreloadHost(QebProcessRoot& root, const std::vector<QEBAudioChannel*>& channels)
        : root(root), channels(channels)
    {
    }

    bool hasEngine() override { return true; }
    int64 getEnginePosition() override { return root.getOfflinePosition(); }
    double getSampleRate() override { return root.getSampleRate(); }
    void prefetchPlugins(double) override {}
    int32 getTransportState() override { return QEBPreloadThread::kTransportOffline; }
    bool isTransportRunning() override { return false; }
    bool getScrubPosition(double&) override { return false; }
    double getPreloadTime() override
    {
        QEBRecorder* recorder = QEBRecorder::instance();
        return recorder ? recorder->getPreloadTime() : QEBRecorder::kDefaultPreloadTime;
    }
    bool writeRecordedAudio(bool) override { return false; }
    void readAheadPreview() override {}
    void collectTimeBuffers(std::vector<QEBTimeBuffer*>& buffers) override
    {
        for (QEBAudioChannel* channel : channels)
            if (channel->hasPlayback()) buffers.push_back(channel->getTimeBuffer());
    }
    bool getSmallestLoadedEnd(int64& end) override
    {
        bool found = false;
        for (QEBAudioChannel* channel : channels)
        {
            int64 start = 0;
            int64 loadedEnd = 0;
            if (!channel->getTimeBuffer()->getRange(start, loadedEnd)) loadedEnd = 0;
            if (!found || loadedEnd < end) end = loadedEnd;
            found = true;
        }
        return found;
    }
    bool isPunchOutPending() override { return false; }
    int64 getHostTimeNanos() override { return Platform::monotonicNanoseconds(); }
    int64 getMilliseconds() override { return Platform::monotonicNanoseconds() / 1000000; }

private:
    QebProcessRoot& root;
    const std::vector<QEBAudioChannel*>& channels;
};

// The freeze's file side: the export thread hands it the tapped blocks in
// order, and it writes them interleaved as 32-bit floats; a gap before a
// block, and the end when the last blocks fell short, are written as silence.
class FileWriter : public IAudioExportProcessor
{
public:
    FileWriter(const std::string& output, int32 channels, int64 length) : channelCount(channels), end(length)
    {
        auto* path = new FNPath(FNPath::fromNative(output, FPath::kFile));
        file = new AudioFile(path, true);
        path->releaseRef();
        file->setChannels(channels);
        file->setSampleSize(32);
        file->setSampleFormat(AudioCoding::kFloat);
        file->setSampleRate(static_cast<float>(kRate));
        if (AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite))
        {
            accessor = new AudioAccessor(access, 1, true);
            accessor->setSampleSize(32);
            accessor->setSampleFormat(AudioCoding::kFloat);
        }
    }
    ~FileWriter() { close(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool isOpen() const { return accessor != nullptr; }
    bool hasFailed() const { return failed.load(); }

    bool process(int64 start, int64 stop, float** buffers, int32 frameCount, CmObject*) override
    {
        if (!accessor || failed.load()) return false;
        const auto skip = static_cast<int32>(std::clamp<int64>(written - start, 0, frameCount));
        if (start > written && !silence(start - written)) return fail();
        const auto count = static_cast<int32>(std::max<int64>(0, std::min(stop, end) - (start + skip)));
        if (count == 0) return true;
        interleaved.resize(static_cast<size_t>(count) * static_cast<size_t>(channelCount));
        for (int32 c = 0; c < channelCount; ++c)
        {
            const float* from = buffers[c] ? buffers[c] + skip : nullptr;
            for (int32 f = 0; f < count; ++f)
                interleaved[static_cast<size_t>(f * channelCount + c)] = from ? from[f] : 0.0f;
        }
        if (accessor->writeFrames(count, interleaved.data(), true) != count) return fail();
        written += count;
        return true;
    }
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override
    {
        caption.assign(u"Freeze Channel");
        text.assign(u"");
    }

    // Pads to the length and closes the file; false when anything failed.
    bool close()
    {
        const bool ok = accessor && !failed.load() && silence(end - written);
        if (accessor) accessor->releaseRef();
        accessor = nullptr;
        if (file) file->releaseRef();
        file = nullptr;
        return ok;
    }

private:
    bool silence(int64 frames)
    {
        std::vector<float> zeros(static_cast<size_t>(4096 * channelCount), 0.0f);
        for (; frames > 0; frames -= 4096)
        {
            const auto piece = static_cast<int32>(std::min<int64>(frames, 4096));
            if (accessor->writeFrames(piece, zeros.data(), true) != piece) return false;
            written += piece;
        }
        return true;
    }
    bool fail()
    {
        failed.store(true);
        return false;
    }

    int32 channelCount;
    int64 end;
    int64 written = 0;
    AudioFile* file = nullptr;
    AudioAccessor* accessor = nullptr;
    std::vector<float> interleaved;
    std::atomic<bool> failed{false};
};

// How long a render waits for its tap's ring to empty after the last block.
constexpr std::chrono::seconds kDrainTimeout{10};

enum class Loading
{
    // The loads beside the blocks on the loader threads (`loadAhead`).
    kAhead,
    kWhenLow,
    kEveryBlock,
};

// `tracks` tracks of the files on mono audio channels into "Stereo Out", on
// `threads` threads at `block` samples.
class Session
{
public:
    Session(const FileSet& files, int32 tracks, int32 block, int32 threads)
        : driver(kRate, block), project(new MRoot(&document)), length(files.frames())
    {
        for (int32 i = 0; i < tracks; ++i)
        {
            auto* path = new FNPath(FNPath::fromNative(files.names[static_cast<size_t>(i)], FPath::kFile));
            auto* audio = new AudioFile(path, false);
            path->releaseRef();
            clips.push_back(new PAudioClip(audio));
            audio->releaseRef();
        }
        playClips(files.seconds, threads);
    }

    // A track for each clip of an import, each over `seconds`.
    Session(const std::vector<PAudioClip*>& imported, int32 seconds, int32 block, int32 threads)
        : driver(kRate, block), project(new MRoot(&document)), length(static_cast<int64>(seconds * kRate))
    {
        for (PAudioClip* clip : imported)
        {
            clip->addRef();
            clips.push_back(clip);
        }
        playClips(seconds, threads);
    }

    ~Session()
    {
        preload.stopThreads();
        root.setMultiprocessing(false);
        for (MAudioTrackEvent* track : trackEvents)
        {
            track->getAudioTrack()->disconnect();
            track->getAudioTrack()->setChannel(nullptr);
        }
        rig.reset();
        root.flushPendingResumes();
        project->clearUpdateQueue();
        project->releaseRef();
        for (PAudioClip* clip : clips)
            clip->releaseRef();
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool isReady() const { return connected && root.getThreadCount() >= 1; }

    // The whole session from 0 into the file; false when a block was not in
    // its channel's window or the file could not be written. As a freeze
    // does: a freeze tap on "Stereo Out" queues each block, and its export
    // thread writes the file beside the rendering.
    bool render(const std::string& output, Loading loading)
    {
        for (QEBAudioChannel* channel : channels)
            channel->getTimeBuffer()->invalidate();
        FileWriter writer(output, 2, length);
        if (!writer.isOpen()) return false;
        QebProcessChannel& stereoOut = QebTestMixerRig::unitOf(rig->getStereoOut());
        auto* tap = new QebOpFreezeExporter(u"render tap", &writer);
        tap->setExportRange(0, length);
        stereoOut.setFreezeExporter(tap);
        root.flushPendingResumes();
        bool ok = tap->getMainInputChannels() == 2;
        {
            const QEBPreloadThread::PauseGuard pause(preload);
            root.setOfflinePosition(0);
            while (ok && root.getOfflinePosition() < length)
            {
                ok = tap->waitForRoom() && !writer.hasFailed();
                if (!ok) break;
                const int64 at = root.getOfflinePosition();
                if (loading == Loading::kEveryBlock)
                    preload.loadAt(at);
                else if (loading == Loading::kWhenLow)
                    preload.loadWhenLow(at, root.getThreadCount());
                else
                    preload.loadAhead(at, driver.block, root.getThreadCount());
                root.processOffline();
            }
            preload.finishLoadAhead();
            ok = ok && tap->waitUntilDrained(std::chrono::steady_clock::now() + kDrainTimeout);
            ok = ok && !tap->isFailed();
            tap->finish();
        }
        stereoOut.setFreezeExporter(nullptr);
        tap->releaseRef();
        root.flushPendingResumes();
        return writer.close() && ok;
    }

    // Every channel's window at `at`, loaded afresh on `threads` threads.
    void loadWindows(int64 at, int32 threads)
    {
        for (QEBAudioChannel* channel : channels)
            channel->getTimeBuffer()->invalidate();
        const QEBPreloadThread::PauseGuard pause(preload);
        preload.loadAt(at, threads);
    }

    // A mixdown reads the session through the program's mixer device: its
    // channels, "Stereo Out", the root and the session's own read-ahead,
    // which stays out of the export's way.
    const std::vector<QEBAudioChannel*>& audioChannels() const { return channels; }
    QEBOutputChannel& stereoOut() const { return rig->getStereoOut(); }
    QebProcessRoot& engineRoot() { return root; }
    QEBPreloadThread& ownPreload() { return preload; }

    int32 threadCount() const { return root.getThreadCount(); }
    // Whether the engine ran its blocks on the calling thread alone at the
    // end (it keeps whichever way measured faster).
    bool ranAlone() const { return !root.getPace().sharing(); }
    // The block times of the pace's last measure, in microseconds.
    double sharedBlockUs() const { return static_cast<double>(root.getPace().getSharedNs()) * 1e-3; }
    double aloneBlockUs() const { return static_cast<double>(root.getPace().getAloneNs()) * 1e-3; }

private:
    void playClips(int32 seconds, int32 threads)
    {
        root.setDriverHost(&driver);
        rig = std::make_unique<QebTestMixerRig>(root);
        root.suspend();
        for (PAudioClip* clip : clips)
        {
            MAudioTrackEvent* track = qebTestAddFileTrack(project, clip, 0.0, seconds);
            channels.push_back(qebTestPlayTrack(*rig, track, 1, connected));
            trackEvents.push_back(track);
        }
        root.resumeLater();
        qebTestStartOffline(root, threads);
        // Activation marked everything for reading again; taken here, before
        // the first load.
        for (QEBAudioChannel* channel : channels)
            channel->prefetch(0, 0);
        preload.startThreads();
    }

    RecTestDeck deck{kRate};
    QebTestDriver driver;
    QebProcessRoot root;
    std::unique_ptr<QebTestMixerRig> rig;
    GDocument document;
    MRoot* project;
    std::vector<PAudioClip*> clips;
    std::vector<MAudioTrackEvent*> trackEvents;
    std::vector<QEBAudioChannel*> channels;
    SessionPreloadHost host{root, channels};
    QEBPreloadThread preload{&host};
    int64 length;
    bool connected = true;
};

std::string outputPath(const char* name)
{
    return gFolder + "/" + name + ".wav";
}

// ---------------------------------------------------------------------------
// The mixdown through the export

// The export with its dialog's values set by the bench, none stored.
class MixdownExport : public PAudioExport
{
public:
    PAudioExportController* createController() override
    {
        auto* made = new PAudioExportController;
        made->setNoDefaults(true);
        return made;
    }
};

// What the user's mixdown works on beside the session: the program's mixer
// device listing the session's channels (the output menu and the
// program's read-ahead read it) and the transport the render parks.
class Mixdown
{
public:
    explicit Mixdown(Session& session) : session(session)
    {
        previousPresenter = UAlert::setPresenter(
            [](const FAlertRequest& request) -> int32
            {
                Veltraxon::String text(request.text ? request.text : u"");
                text.toMultiByte();
                std::fprintf(stderr, "render_bench: the export said: %s\n", text.text8() ? text.text8() : "");
                return 1;
            });
        transport = new TGTransport;
        transport->setSampleRate(kRate);
        transport->startClock();
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        for (QEBAudioChannel* channel : session.audioChannels())
        {
            mixer->channelArray(QEBMixerDevice::kDiskArray).add(channel);
            channel->addRef();
        }
        mixer->channelArray(QEBMixerDevice::kOutputArray).add(&session.stereoOut());
        session.stereoOut().addRef();
        // The device's output bus has the driver's speakers in the program;
        // the export writes as many channels.
        if (QebOpBus* device = session.stereoOut().getOutputBus())
        {
            QebProcessRoot& root = session.engineRoot();
            root.suspend();
            ASpeakerArrangement input(ASpeakerArrangement::kStereo);
            ASpeakerArrangement output(ASpeakerArrangement::kStereo);
            device->setArrangement(input, output);
            root.resumeLater();
            root.flushPendingResumes();
        }
    }
    ~Mixdown()
    {
        session.engineRoot().flushPendingResumes();
        for (const auto which : {QEBMixerDevice::kDiskArray, QEBMixerDevice::kOutputArray})
        {
            CmArray& list = mixer->channelArray(which);
            while (list.count() > 0)
            {
                CmObject* channel = list.at(list.count() - 1);
                list.removeAt(list.count() - 1);
                channel->releaseRef();
            }
        }
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        transport->stopClock();
        transport->releaseRef();
        QebProcessTimer::instance().reset();
        UAlert::setPresenter(previousPresenter);
    }
    Mixdown(const Mixdown&) = delete;
    Mixdown& operator=(const Mixdown&) = delete;

    // "Stereo Out" over the whole session into Mix.wav in `folder`, 32-bit
    // float at the session's rate; false when the export failed.
    bool run(const std::string& folder, double seconds)
    {
        const QEBPreloadThread::PauseGuard ownReadAhead(session.ownPreload());
        auto* exporter = new MixdownExport;
        PAudioExportController* controller = exporter->ensureController();
        bool ok = controller != nullptr;
        if (ok)
        {
            Veltraxon::String path(folder.c_str());
            path.toWideString();
            controller->setStringValueOf(PAudioExportController::kAudioExportPath, path.text16());
            controller->setStringValueOf(PAudioExportController::kAudioExportFileName, u"Mix");
            auto* formats = dynamic_cast<UStringListValue*>(
                controller->findValueByTag(PAudioExportController::kFileFormat));
            UValue* output = controller->findValueByTag(PAudioExportController::kOutput);
            auto* from =
                dynamic_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kStartTime));
            auto* to =
                dynamic_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kEndTime));
            ok = formats && output && from && to;
            if (ok)
            {
                formats->setIntValue(formats->indexOf(u"Wave File"), true);
                output->setIntValue(session.stereoOut().getChannelIdentifier(), true);
                from->setSeconds(0.0, false);
                to->setSeconds(seconds, false);
            }
            ok = ok && controller->getSelectedRate() == static_cast<int32>(kRate) &&
                 controller->getSelectedBitDepth() == 32 && exporter->performExport();
        }
        session.engineRoot().flushPendingResumes();
        exporter->releaseRef();
        return ok;
    }

private:
    Session& session;
    UAlert::Presenter previousPresenter = nullptr;
    TGTransport* transport = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
};

// The mixdown's session: 16 tracks of the minute-long files.
constexpr int32 kMixdownTracks = 16;

std::string mixdownFolder()
{
    const std::string folder = gFolder + "/mixdown";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// ---------------------------------------------------------------------------
// The import and the mixdown

// The user's import of the session's files into a new project: the pool
// copies each into the project's Audio folder and gives a clip on the copy,
// which the tracks then play.
class ImportedProject
{
public:
    // `folder` is new: an earlier run's copies would be taken again.
    explicit ImportedProject(const std::string& folder) : folder(folder)
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder + "/Audio", ignored);
        pool = new PPool;
        auto* path = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        pool->setFolder(path);
        path->releaseRef();
    }
    ~ImportedProject() { pool->releaseRef(); }
    ImportedProject(const ImportedProject&) = delete;
    ImportedProject& operator=(const ImportedProject&) = delete;

    // The first `tracks` files through the pool's import; false unless each
    // gave a clip on a copy in the Audio folder.
    bool import(const FileSet& files, int32 tracks)
    {
        CmArray paths;
        paths.ownership = 1;
        for (int32 i = 0; i < tracks; ++i)
            paths.add(new FNPath(FNPath::fromNative(files.names[static_cast<size_t>(i)], FPath::kFile)));
        CmLinkedList results;
        if (!pool->importMedia(paths, false, results, "PAudioClip")) return false;
        for (int32 i = 0; i < results.count(); ++i)
            if (auto* clip = dynamic_cast<PAudioClip*>(results.at(i)))
            {
                auto* path = dynamic_cast<FNPath*>(clip->getPath());
                std::string native;
                if (path && path->toNative(native) && native.rfind(folder + "/Audio/", 0) == 0)
                    imported.push_back(clip);
            }
        return static_cast<int32>(imported.size()) == tracks;
    }
    // The pool's clips, held by the pool.
    const std::vector<PAudioClip*>& clips() const { return imported; }

private:
    std::string folder;
    PPool* pool = nullptr;
    std::vector<PAudioClip*> imported;
};

std::string importFolder()
{
    return gFolder + "/imported";
}

// The imported project and the mix of an earlier run, removed before a run
// and outside its time.
void removeImport(const std::string& mix)
{
    std::error_code ignored;
    std::filesystem::remove_all(importFolder(), ignored);
    std::filesystem::remove(mix, ignored);
}

// The files imported into a new project, a track on each clip, and the mix
// exported through the export to Mix.wav in the mixdown folder; false when
// any step failed. `mixdownNs`, when given, gets the wall-clock nanoseconds
// of the export alone.
bool importAndMixdown(const FileSet& files, int32 tracks, int32 block, int64* mixdownNs = nullptr)
{
    ImportedProject project(importFolder());
    if (!project.import(files, tracks)) return false;
    Session session(project.clips(), files.seconds, block, 1);
    if (!session.isReady()) return false;
    const int64 from = Platform::monotonicNanoseconds();
    bool ok = false;
    {
        Mixdown mixdown(session);
        ok = mixdown.run(mixdownFolder(), files.seconds);
    }
    if (mixdownNs) *mixdownNs = Platform::monotonicNanoseconds() - from;
    return ok;
}

// ---------------------------------------------------------------------------
// The crossfade stream

// Ten seconds of two stereo 32-bit float streams crossfaded over the whole
// stretch, read in blocks as the audio player reads a crossfade segment.
constexpr int32 kCrossfadeSeconds = 10;
constexpr int32 kCrossfadeBlock = 4096;
constexpr float kCrossfadeRatio = 0.8f;

int64 crossfadeFrames()
{
    return static_cast<int64>(kCrossfadeSeconds * kRate);
}

// Stereo noise of its own seed.
std::vector<float> crossfadeNoise(uint32 seed)
{
    std::vector<float> samples(static_cast<size_t>(crossfadeFrames() * 2));
    uint32 state = 0x9E3779B9u * (seed + 1);
    for (float& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return samples;
}

AudioMemoryStream* crossfadeSource(const std::vector<float>& samples)
{
    auto* stream = new AudioMemoryStream;
    stream->setChannels(2);
    stream->setSampleSize(32);
    stream->setSampleFormat(AudioCoding::kFloat);
    stream->setSampleRate(static_cast<float>(kRate));
    stream->setPosition(0);
    stream->write(static_cast<int32>(samples.size() / 2), samples.data());
    stream->setPosition(0);
    return stream;
}

// A fade with kinks, as a user draws one.
MInterpolator* crossfadeCurve(bool fadeIn)
{
    auto* curve = new MLinearInterpolator;
    const double points[][2] = {{0.0, 0.0}, {0.37, 0.8}, {0.555, 0.3}, {0.91, 0.6}, {1.0, 1.0}};
    for (const auto& point : points)
        curve->addPoint(MPoint(fadeIn ? point[0] : 1.0 - point[0], point[1]));
    curve->recalculate();
    return curve;
}

struct CrossfadeInputs
{
    std::vector<float> a = crossfadeNoise(1);
    std::vector<float> b = crossfadeNoise(2);
    MInterpolator* out = crossfadeCurve(false);
    MInterpolator* in = crossfadeCurve(true);
    CrossfadeInputs() = default;
    CrossfadeInputs(const CrossfadeInputs&) = delete;
    CrossfadeInputs& operator=(const CrossfadeInputs&) = delete;
    ~CrossfadeInputs()
    {
        out->releaseRef();
        in->releaseRef();
    }
};

// The whole crossfade through the stream into `mixed`; false when a read failed.
bool readCrossfade(const CrossfadeInputs& inputs, std::vector<float>& mixed)
{
    AudioMemoryStream* a = crossfadeSource(inputs.a);
    AudioMemoryStream* b = crossfadeSource(inputs.b);
    const int64 frames = crossfadeFrames();
    auto* stream =
        new ACrossfadeStream(a, 0, inputs.out, frames, b, 0, inputs.in, frames, 0, kCrossfadeRatio);
    bool ok = stream->getFrameCount() == frames && stream->openAccessStream(AudioCoding::kRead) != nullptr;
    mixed.resize(static_cast<size_t>(frames * 2));
    for (int64 at = 0; ok && at < frames; at += kCrossfadeBlock)
    {
        const auto count = static_cast<int32>(std::min<int64>(kCrossfadeBlock, frames - at));
        ok = stream->read(count, mixed.data() + at * 2) == count;
    }
    stream->close();
    stream->releaseRef();
    b->releaseRef();
    a->releaseRef();
    return ok;
}

// The reference: the same mix with both curves evaluated at every frame.
void curvePerFrame(const CrossfadeInputs& inputs, std::vector<float>& mixed)
{
    const int64 frames = crossfadeFrames();
    MInterpolator* out = static_cast<MInterpolator*>(inputs.out->clone());
    MInterpolator* in = static_cast<MInterpolator*>(inputs.in->clone());
    for (MInterpolator* curve : {out, in})
        if (curve->setRange(0.0, static_cast<double>(frames), 0.0, 1.0)) curve->recalculate();
    mixed.resize(static_cast<size_t>(frames * 2));
    int32 hintA = 0;
    int32 hintB = 0;
    for (int64 f = 0; f < frames; ++f)
    {
        const auto gainA = static_cast<float>(out->calculate(static_cast<double>(f), hintA));
        const auto gainB = static_cast<float>(in->calculate(static_cast<double>(f), hintB)) * kCrossfadeRatio;
        for (int64 c = 0; c < 2; ++c)
        {
            const auto i = static_cast<size_t>(f * 2 + c);
            mixed[i] = inputs.a[i] * gainA + inputs.b[i] * gainB;
        }
    }
    out->releaseRef();
    in->releaseRef();
}

double largestSampleDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return -1.0;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
    return largest;
}

// Each timed render writes a file that is not there yet, as a freeze does.
// Writing over the last run's file would time the file system's truncation of
// it instead (on ext4 a wait for its write-back and, mounted with discard, a
// synchronous discard of its blocks), which the renders do not differ in.
void removeOutput(const std::string& output)
{
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
}

// The wall-clock nanoseconds of `run` over the benchmark's iterations, each
// into a new file; false in `ok` when any run failed.
template <class Run>
int64 timeIterations(benchmark::State& state, const std::string& output, bool& ok, Run run)
{
    int64 wallNs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        removeOutput(output);
        state.ResumeTiming();
        const int64 from = Platform::monotonicNanoseconds();
        ok = run() && ok;
        wallNs += Platform::monotonicNanoseconds() - from;
    }
    return wallNs;
}

// `wallNs`: the wall-clock time of all iterations.
void reportRate(benchmark::State& state, const FileSet& files, int32 tracks, int64 wallNs)
{
    const double seconds = static_cast<double>(state.iterations()) * files.seconds;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    // Wall-clock microseconds a track costs per second of audio.
    state.counters["per_track_us"] = static_cast<double>(wallNs) * 1e-3 / (seconds * tracks);
    state.counters["cores"] = Platform::usableProcessorCount();
}

// Renders one case with its loading, and checks its output against the
// plain loop's.
void renderCase(benchmark::State& state, Loading loading)
{
    const auto tracks = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    const auto threads = static_cast<int32>(state.range(2));
    const auto bits = static_cast<int32>(state.range(3));
    const FileSet& files = filesFor(tracks, bits);
    if (files.names.size() < static_cast<size_t>(tracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    Platform::flushDenormalsToZero();
    Session session(files, tracks, block, threads);
    if (!session.isReady())
    {
        state.SkipWithError("the tracks did not connect");
        return;
    }
    const std::string rendered = outputPath("engine");
    bool ok = true;
    const int64 wallNs =
        timeIterations(state, rendered, ok, [&] { return session.render(rendered, loading); });
    const std::string reference = outputPath("reference");
    if (!ok || !plainRender(files, tracks, block, reference))
    {
        state.SkipWithError("a file could not be read or written");
        return;
    }
    const double error = largestDifference(rendered, reference);
    state.counters["max_error"] = error;
    state.counters["threads_used"] = session.threadCount();
    if (threads > 1)
    {
        state.counters["alone"] = session.ranAlone() ? 1.0 : 0.0;
        state.counters["shared_block_us"] = session.sharedBlockUs();
        state.counters["alone_block_us"] = session.aloneBlockUs();
    }
    // The engine scales each channel before the sum, the plain loop the sum:
    // their roundings part by a few units of the last place per track.
    if (error < 0.0 || error > 1e-7 * std::max(1.0, tracks / 8.0))
    {
        state.SkipWithError("the render differs from the plain loop's sum");
        return;
    }
    reportRate(state, files, tracks, wallNs);
}

void RenderSession(benchmark::State& state)
{
    renderCase(state, Loading::kAhead);
}
BENCHMARK(RenderSession)
    ->ArgNames({"tracks", "block", "threads", "bits"})
    ->ArgsProduct({{32}, {64, 1024, 4096}, {1, 2, 4, 8}, {24, 16}})
    ->Args({1, 4096, 1, 24})
    ->Args({256, 4096, 1, 24})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The loads in turn with the blocks, as before they went beside them.
void RenderLoadingInTurn(benchmark::State& state)
{
    renderCase(state, Loading::kWhenLow);
}
BENCHMARK(RenderLoadingInTurn)
    ->ArgNames({"tracks", "block", "threads", "bits"})
    ->ArgsProduct({{32}, {4096}, {1, 2, 4, 8}, {24}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void RenderLoadingEveryBlock(benchmark::State& state)
{
    renderCase(state, Loading::kEveryBlock);
}
BENCHMARK(RenderLoadingEveryBlock)
    ->ArgNames({"tracks", "block", "threads", "bits"})
    ->ArgsProduct({{32}, {64, 256}, {1}, {24}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The loads alone: every channel's window filled afresh at once, on 1 to 8
// threads; "speedup" is over the same load on one thread, measured first.
void LoadWindows(benchmark::State& state)
{
    const auto tracks = static_cast<int32>(state.range(0));
    const auto threads = static_cast<int32>(state.range(1));
    if (gSession24.names.size() < static_cast<size_t>(tracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    Session session(gSession24, tracks, 4096, threads);
    if (!session.isReady())
    {
        state.SkipWithError("the tracks did not connect");
        return;
    }
    const int64 from = Platform::monotonicNanoseconds();
    int64 at = 0;
    for (auto _ : state)
    {
        session.loadWindows(at, threads);
        // Another part of the files each time, as a render moves on.
        at = (at + 48000) % (gSession24.frames() / 2);
    }
    const double perLoad = static_cast<double>(Platform::monotonicNanoseconds() - from) /
                           static_cast<double>(state.iterations());
    static double oneThread = 0.0;
    if (threads == 1) oneThread = perLoad;
    if (oneThread > 0.0) state.counters["speedup"] = oneThread / perLoad;
    // Seconds of audio loaded per second.
    state.counters["realtime"] =
        static_cast<double>(tracks) * QEBRecorder::kDefaultPreloadTime * 1e9 / perLoad;
    state.counters["cores"] = Platform::usableProcessorCount();
}
BENCHMARK(LoadWindows)
    ->ArgNames({"tracks", "threads"})
    ->ArgsProduct({{32}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PlainReadAndSum(benchmark::State& state)
{
    const auto tracks = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    const auto bits = static_cast<int32>(state.range(2));
    const FileSet& files = filesFor(tracks, bits);
    if (files.names.size() < static_cast<size_t>(tracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    const std::string output = outputPath("plain");
    bool ok = true;
    const int64 wallNs =
        timeIterations(state, output, ok, [&] { return plainRender(files, tracks, block, output); });
    if (!ok)
    {
        state.SkipWithError("a file could not be read or written");
        return;
    }
    reportRate(state, files, tracks, wallNs);
}
BENCHMARK(PlainReadAndSum)
    ->ArgNames({"tracks", "block", "bits"})
    ->ArgsProduct({{32}, {64, 1024, 4096}, {24, 16}})
    ->Args({1, 4096, 24})
    ->Args({256, 4096, 24})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The user's mixdown of the session's "Stereo Out" through the export, its
// dialog's values and its file writer, against the plain loop's sum.
void MixdownThroughExport(benchmark::State& state)
{
    const auto tracks = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    if (gSession24.names.size() < static_cast<size_t>(tracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    Platform::flushDenormalsToZero();
    Session session(gSession24, tracks, block, 1);
    if (!session.isReady())
    {
        state.SkipWithError("the tracks did not connect");
        return;
    }
    Mixdown mixdown(session);
    const std::string folder = mixdownFolder();
    const std::string rendered = folder + "/Mix.wav";
    bool ok = true;
    const int64 wallNs =
        timeIterations(state, rendered, ok, [&] { return mixdown.run(folder, gSession24.seconds); });
    const std::string reference = outputPath("mixdown-reference");
    if (!ok || !plainRender(gSession24, tracks, block, reference))
    {
        state.SkipWithError("the export or the plain loop failed");
        return;
    }
    state.counters["max_error"] = largestDifference(rendered, reference);
    reportRate(state, gSession24, tracks, wallNs);
}
BENCHMARK(MixdownThroughExport)
    ->ArgNames({"tracks", "block"})
    ->Args({kMixdownTracks, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The user's session from the files to the mix: the 32 minute-long files
// imported into a new project through the pool, one track each, and the mix
// exported, against the plain loop over the same files.
void ImportAndMixdown(benchmark::State& state)
{
    const auto tracks = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    if (gSession24.names.size() < static_cast<size_t>(tracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    Platform::flushDenormalsToZero();
    const std::string rendered = mixdownFolder() + "/Mix.wav";
    bool ok = true;
    int64 wallNs = 0;
    int64 mixdownNs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        removeImport(rendered);
        state.ResumeTiming();
        const int64 from = Platform::monotonicNanoseconds();
        int64 ns = 0;
        ok = importAndMixdown(gSession24, tracks, block, &ns) && ok;
        wallNs += Platform::monotonicNanoseconds() - from;
        mixdownNs += ns;
    }
    const std::string reference = outputPath("import-reference");
    if (!ok || !plainRender(gSession24, tracks, block, reference))
    {
        state.SkipWithError("the import, the export or the plain loop failed");
        return;
    }
    state.counters["max_error"] = largestDifference(rendered, reference);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["import_ms"] = static_cast<double>(wallNs - mixdownNs) * 1e-6 / iterations;
    state.counters["mixdown_ms"] = static_cast<double>(mixdownNs) * 1e-6 / iterations;
    reportRate(state, gSession24, tracks, wallNs);
}
BENCHMARK(ImportAndMixdown)
    ->ArgNames({"tracks", "block"})
    ->Args({kSessionTracks, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void CrossfadeStreamRead(benchmark::State& state)
{
    const CrossfadeInputs inputs;
    std::vector<float> mixed;
    bool ok = true;
    for (auto _ : state)
    {
        ok = readCrossfade(inputs, mixed) && ok;
        benchmark::DoNotOptimize(mixed.data());
    }
    if (!ok)
    {
        state.SkipWithError("the crossfade stream could not be read");
        return;
    }
    std::vector<float> exact;
    curvePerFrame(inputs, exact);
    // The lines against the exact curves.
    state.counters["max_difference"] = largestSampleDifference(mixed, exact);
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCrossfadeSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(CrossfadeStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void CurvePerFrame(benchmark::State& state)
{
    const CrossfadeInputs inputs;
    std::vector<float> mixed;
    for (auto _ : state)
    {
        curvePerFrame(inputs, mixed);
        benchmark::DoNotOptimize(mixed.data());
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCrossfadeSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(CurvePerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// Bounds

constexpr int32 kBoundRepeats = 9;

// Wall-clock and the process's processor seconds of one timed run; negative
// when it failed. A render on one thread does its work on the calling thread
// and the freeze tap's export thread, which writes the file (the plain loop
// writes its own), and nothing else runs: so on a busy shared host its
// processor time still tells its cost when the wall clock also counts the
// time others held the core.
struct Timing
{
    double wall = -1.0;
    double processor = -1.0;
    bool ok() const { return wall > 0.0 && processor > 0.0; }
};

int64 processNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs shorter than this are timed again, and the run of median wall-clock
// time counts: a few milliseconds of render are within this host's jitter.
constexpr double kShortestTimedSeconds = 0.1;
constexpr int32 kMostTimedRuns = 9;
// `run` writes `output`, which goes before each timed run; runs are timed
// until they took `shortest` seconds together.
template <class Run>
Timing timed(const std::string& output, Run run, double shortest = kShortestTimedSeconds)
{
    std::vector<Timing> runs;
    double total = 0.0;
    while (runs.empty() || (total < shortest && static_cast<int32>(runs.size()) < kMostTimedRuns))
    {
        removeOutput(output);
        const int64 wallFrom = Platform::monotonicNanoseconds();
        const int64 processorFrom = processNanoseconds();
        if (!run()) return {};
        runs.push_back({static_cast<double>(Platform::monotonicNanoseconds() - wallFrom) * 1e-9,
                        static_cast<double>(processNanoseconds() - processorFrom) * 1e-9});
        total += runs.back().wall;
    }
    std::sort(runs.begin(), runs.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    return runs[runs.size() / 2];
}

// One render of a warmed-up session.
Timing timeRender(const FileSet& files, int32 tracks, int32 block, int32 threads,
                  Loading loading = Loading::kAhead)
{
    Session session(files, tracks, block, threads);
    const std::string output = outputPath("bound");
    if (!session.isReady() || !session.render(output, loading)) return {};
    return timed(output, [&] { return session.render(output, loading); });
}

// The rows of more threads against one: a warmed-up render on `threads`
// threads and the warmed-up one-thread session `one` take turns, the order
// changing each pair, until each ran twice and a few seconds went by; the
// one thread's summed time over theirs (-1 when a render failed). Timed one
// after the other, a render against the one-thread renders just before and
// after it met a host whose speed had moved between them: on cores that each
// ran two other jobs, 4 threads at 4096 gave 0.86 to 1.21 in one run.
constexpr double kPairedSeconds = 2.0;
constexpr int32 kLeastPairs = 2;
constexpr int32 kMostPairs = 16;

double pairedRatio(const FileSet& files, int32 block, Session& one, int32 threads)
{
    Session many(files, 32, block, threads);
    const std::string oneOutput = outputPath("paired-one");
    const std::string manyOutput = outputPath("paired-many");
    if (!many.isReady() || !many.render(manyOutput, Loading::kAhead)) return -1.0;
    double oneWall = 0.0;
    double manyWall = 0.0;
    for (int32 pair = 0;
         pair < kMostPairs && (pair < kLeastPairs || oneWall + manyWall < kPairedSeconds); ++pair)
        for (int32 k = 0; k < 2; ++k)
        {
            const bool oneFirst = pair % 2 == 0;
            const bool onOne = (k == 0) == oneFirst;
            Session& session = onOne ? one : many;
            const std::string& output = onOne ? oneOutput : manyOutput;
            const Timing run = timed(output, [&] { return session.render(output, Loading::kAhead); }, 0.0);
            if (!run.ok()) return -1.0;
            (onOne ? oneWall : manyWall) += run.wall;
        }
    return oneWall / manyWall;
}

Timing timePlain(const FileSet& files, int32 tracks, int32 block)
{
    const std::string output = outputPath("bound-plain");
    if (!plainRender(files, tracks, block, output)) return {};
    return timed(output, [&] { return plainRender(files, tracks, block, output); });
}

// One mixdown of a warmed-up session through the export.
Timing timeMixdown(int32 tracks, int32 block)
{
    Session session(gSession24, tracks, block, 1);
    if (!session.isReady()) return {};
    Mixdown mixdown(session);
    const std::string folder = mixdownFolder();
    const std::string output = folder + "/Mix.wav";
    removeOutput(output);
    if (!mixdown.run(folder, gSession24.seconds)) return {};
    return timed(output, [&] { return mixdown.run(folder, gSession24.seconds); });
}

// The import and the mixdown of warmed-up files, each run into a new
// project: the whole and, of the same run, the export alone (its wall-clock
// time; its processor time is the whole's, which no row reads).
struct ImportTiming
{
    Timing whole;
    Timing mixdown;
};

ImportTiming timeImportAndMixdown(int32 tracks, int32 block)
{
    const std::string output = mixdownFolder() + "/Mix.wav";
    removeImport(output);
    if (!importAndMixdown(gSession24, tracks, block)) return {};
    // As `timed` does, keeping each run's export beside its whole.
    std::vector<ImportTiming> runs;
    double total = 0.0;
    while (runs.empty() ||
           (total < kShortestTimedSeconds && static_cast<int32>(runs.size()) < kMostTimedRuns))
    {
        removeImport(output);
        const int64 wallFrom = Platform::monotonicNanoseconds();
        const int64 processorFrom = processNanoseconds();
        int64 mixdownNs = 0;
        if (!importAndMixdown(gSession24, tracks, block, &mixdownNs)) return {};
        ImportTiming run;
        run.whole = {static_cast<double>(Platform::monotonicNanoseconds() - wallFrom) * 1e-9,
                     static_cast<double>(processNanoseconds() - processorFrom) * 1e-9};
        run.mixdown = {static_cast<double>(mixdownNs) * 1e-9, run.whole.processor};
        runs.push_back(run);
        total += run.whole.wall;
    }
    std::sort(runs.begin(), runs.end(),
              [](const ImportTiming& a, const ImportTiming& b) { return a.whole.wall < b.whole.wall; });
    return runs[runs.size() / 2];
}

// The crossfade read through the stream and the per-frame reference, each
// the median of a few runs; no file is written.
Timing timeCrossfade(bool stream)
{
    const CrossfadeInputs inputs;
    std::vector<float> mixed;
    const std::string none = outputPath("crossfade-none");
    return timed(none,
                 [&]
                 {
                     if (!stream)
                     {
                         curvePerFrame(inputs, mixed);
                         return true;
                     }
                     return readCrossfade(inputs, mixed);
                 });
}

// Peak resident bytes the process gained while one session of `tracks`
// tracks rendered, per track; run in a process of its own.
int memoryProbe(int32 tracks)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto kilobytes = [](const char* field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        const size_t length = std::strlen(field);
        while (std::getline(status, line))
            if (line.compare(0, length, field) == 0) return std::stod(line.substr(length));
        return -1.0;
    };
    const double before = kilobytes("VmRSS:");
    double perTrack = -1.0;
    {
        Session session(filesFor(tracks, 24), tracks, 4096, 1);
        if (session.isReady() && session.render(outputPath("memory"), Loading::kWhenLow))
            perTrack = (kilobytes("VmHWM:") - before) * 1024.0 / tracks;
    }
    std::printf("%.0f\n", perTrack);
    return perTrack >= 0.0 ? 0 : 1;
}

// The probe's answer in bytes per track, from a fresh process; negative when it failed.
double probeMemory(int32 tracks)
{
    int channel[2];
    if (pipe(channel) != 0) return -1.0;
    const std::string argument = "--memory_probe=" + std::to_string(tracks);
    const std::string folder = "--files=" + gFolder;
    char* argv[] = {gProgram.data(), const_cast<char*>(argument.c_str()), const_cast<char*>(folder.c_str()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, gProgram.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(channel[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::atof(text.c_str());
}

using BenchSupport::BoundRow;
using BenchSupport::medianOf;

void printBounds()
{
    const int32 cores = Platform::usableProcessorCount();
    BenchSupport::BoundRows rows;
    const auto row = [&rows](auto&&... fields) -> BoundRow& { return rows.add(fields...); };
    // The user's render on one thread runs at the speed of reading the files.
    BoundRow& large = row("32 tracks, 1 thread, 4096: rate", "plain loop's rate", false, 0.9);
    BoundRow& largeProcessor =
        row("32 tracks, 1 thread, 4096: processor time", "plain loop's processor time", false, 0.6);
    BoundRow& small = row("32 tracks, 1 thread, 64: rate", "plain loop's rate", false, 0.5);
    BoundRow& smallProcessor =
        row("32 tracks, 1 thread, 64: processor time", "plain loop's processor time", false, 0.5);
    BoundRow& four = row("32 tracks, 4 threads, 4096: rate", "1 thread's rate", false, 1.8,
                         cores < 4 ? "fewer than 4 cores" : "");
    BoundRow& beside = row("32 tracks, 4 threads, 4096: loads beside blocks", "loads in turn", false, 1.0,
                           cores < 4 ? "fewer than 4 cores" : "");
    // More threads must never make the render slower than one thread, quiet
    // or with every core busy (the table starts busy threads of its own):
    // helpers that gain nothing are not woken.
    constexpr int32 kMoreThreads[] = {2, 4, 8};
    constexpr int32 kMoreBlocks[] = {64, 256, 4096};
    BoundRow* more[2][3][3];
    for (int32 busy = 0; busy < 2; ++busy)
        for (int32 b = 0; b < 3; ++b)
            for (int32 t = 0; t < 3; ++t)
                more[busy][b][t] =
                    &row("32 tracks, " + std::to_string(kMoreThreads[t]) + " threads, " +
                             std::to_string(kMoreBlocks[b]) + (busy ? ", busy" : "") + ": rate",
                         "1 thread's rate", false, 0.95,
                         cores < kMoreThreads[t] ? "fewer cores than threads" : "");
    BoundRow& perTrack =
        row("256 tracks, 1 thread, 4096: cost per track", "32 tracks' cost per track", true, 1.25);
    BoundRow& perTrackProcessor =
        row("256 tracks, 1 thread, 4096: processor per track", "32 tracks' processor per track", true, 1.25);
    // The freeze loaded before every block when it ran at 7.4x real time.
    // That loading is no stand-in for it any more: the passes it repeats
    // became cheaper too.
    constexpr double kFreezeRateBefore = 7.4;
    BoundRow& freezeRate =
        row("32 tracks, 1 thread, 64: x real time", "5 x the 7.4 before", false, 5.0 * kFreezeRateBefore);
    // The user's mixdown: the export's FIFO, its 512-frame chunks and its
    // file beside the render, against the plain loop over the same tracks.
    BoundRow& mixdown = row("16 tracks, 1 thread, 4096: mixdown rate", "plain loop's rate", false, 0.5);
    // The user's session from the files: the pool's import of 32 minute-long
    // files into a new project, then the export of their mix at half the
    // plain loop's rate at least, the whole in at most four plain loops' time.
    BoundRow& importRate = row("32 tracks, imported: mixdown rate", "plain loop's rate", false, 0.5);
    BoundRow& importTime = row("32 tracks: import and mixdown time", "4 x plain loop's time", true, 1.0);
    // The stream draws lines between curve values 100 frames apart.
    BoundRow& crossfade = row("crossfade stream, 10 s: time", "per-frame curve evaluation", true, 0.75);
    BoundRow& memory32 = row("32 tracks: peak memory per track, MB", "", true, 2.0);
    BoundRow& memory256 = row("256 tracks: peak memory per track, MB", "", true, 2.0);

    // Rates compare as the inverse of the times; processor times only on one
    // thread, where no loader or worker polls beside the render.
    const auto faster =
        [](BoundRow& wall, BoundRow* processor, const Timing& reference, const Timing& measured)
    {
        if (!reference.ok() || !measured.ok()) return;
        wall.samples.push_back(reference.wall / measured.wall);
        if (processor) processor->samples.push_back(reference.processor / measured.processor);
    };
    for (int32 repeat = 0; repeat < kBoundRepeats; ++repeat)
    {
        // Each case right beside its reference: this host's cores change
        // speed within seconds.
        const FileSet& session = gSession24;
        const Timing one = timeRender(session, 32, 4096, 1);
        faster(large, &largeProcessor, timePlain(session, 32, 4096), one);
        const Timing smallOne = timeRender(session, 32, 64, 1);
        faster(small, &smallProcessor, timePlain(session, 32, 64), smallOne);
        const Timing onFour = timeRender(session, 32, 4096, 4);
        const Timing oneAgain = timeRender(session, 32, 4096, 1);
        if (one.ok() && oneAgain.ok() && onFour.ok())
            four.samples.push_back((one.wall + oneAgain.wall) / 2.0 / onFour.wall);
        // Each in turn with one thread's render (`pairedRatio`).
        for (int32 busy = 0; busy < 2; ++busy)
        {
            const BenchSupport::BusyCores load(busy != 0);
            for (int32 b = 0; b < 3; ++b)
            {
                Session one(session, 32, kMoreBlocks[b], 1);
                if (!one.isReady() || !one.render(outputPath("paired-one"), Loading::kAhead)) continue;
                // The thread counts in another order each repeat, so that
                // none always comes first after a change of block.
                for (int32 i = 0; i < 3; ++i)
                {
                    const int32 t = (i + repeat) % 3;
                    if (const double ratio = pairedRatio(session, kMoreBlocks[b], one, kMoreThreads[t]); ratio > 0.0)
                        more[busy][b][t]->samples.push_back(ratio);
                }
            }
        }
        faster(beside, nullptr, timeRender(session, 32, 4096, 4, Loading::kWhenLow), onFour);
        const Timing many = timeRender(gShort24, kMostTracks, 4096, 1);
        const Timing few = timeRender(gShort24, 32, 4096, 1);
        if (many.ok() && few.ok())
        {
            perTrack.samples.push_back((many.wall / kMostTracks) / (few.wall / 32));
            perTrackProcessor.samples.push_back((many.processor / kMostTracks) / (few.processor / 32));
        }
        if (const Timing freeze = timeRender(session, 32, 64, 1); freeze.ok())
            freezeRate.samples.push_back(static_cast<double>(session.seconds) / freeze.wall);
        faster(mixdown, nullptr, timePlain(session, kMixdownTracks, 4096), timeMixdown(kMixdownTracks, 4096));
        if (const Timing plain = timePlain(session, kSessionTracks, 4096); plain.ok())
            if (const ImportTiming imported = timeImportAndMixdown(kSessionTracks, 4096);
                imported.whole.ok() && imported.mixdown.ok())
            {
                importRate.samples.push_back(plain.wall / imported.mixdown.wall);
                importTime.samples.push_back(imported.whole.wall / (4.0 * plain.wall));
            }
        const Timing perFrame = timeCrossfade(false);
        if (const Timing streamed = timeCrossfade(true); streamed.ok() && perFrame.ok())
            crossfade.samples.push_back(streamed.wall / perFrame.wall);
    }
    for (BoundRow* memory : {&memory32, &memory256})
    {
        const double bytes = probeMemory(memory == &memory32 ? 32 : kMostTracks);
        if (bytes >= 0.0) memory->samples.push_back(bytes / (1024.0 * 1024.0));
    }

    std::printf(
        "\nrender bounds: medians of %d repeats, each ratio taken within one repeat; %d usable cores\n",
        static_cast<int>(kBoundRepeats), static_cast<int>(cores));
    BenchSupport::printBoundRows(rows, 46);
}

// The files of a folder the parent made, for a probe.
void takeFiles(const std::string& folder)
{
    gFolder = folder;
    for (int32 i = 0; i < kMostTracks; ++i)
        gShort24.names.push_back(folder + "/short24-" + std::to_string(i) + ".wav");
    for (int32 i = 0; i < kSessionTracks; ++i)
        gSession24.names.push_back(folder + "/track24-" + std::to_string(i) + ".wav");
}

bool makeFiles()
{
    const auto make = [](FileSet& set, const char* stem, int32 count, int32 bits)
    {
        for (int32 i = 0; i < count; ++i)
        {
            const std::string name = gFolder + "/" + stem + std::to_string(i) + ".wav";
            if (!makeFile(name, i, bits, set.frames())) return false;
            set.names.push_back(name);
        }
        return true;
    };
    return make(gSession24, "track24-", kSessionTracks, 24) &&
           make(gSession16, "track16-", kSessionTracks, 16) && make(gShort24, "short24-", kMostTracks, 24);
}

} // namespace

// The benchmarks as usual, then the bounds table. A filter or a listing runs
// only the benchmarks asked for; --bounds_only runs only the table.
int main(int argc, char** argv)
{
    gProgram = std::filesystem::canonical("/proc/self/exe").string();
    bool ownSelection = false;
    bool boundsOnly = false;
    int32 probeTracks = 0;
    std::string probeFolder;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--bounds_only") == 0)
        {
            boundsOnly = true;
            continue;
        }
        if (std::strncmp(argv[i], "--memory_probe=", 15) == 0)
        {
            probeTracks = std::atoi(argv[i] + 15);
            continue;
        }
        if (std::strncmp(argv[i], "--files=", 8) == 0)
        {
            probeFolder = argv[i] + 8;
            continue;
        }
        ownSelection = ownSelection || std::strncmp(argv[i], "--benchmark_filter", 18) == 0 ||
                       std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0;
        argv[kept++] = argv[i];
    }
    argc = kept;

    auto* fileSystem = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    FInitializer::runAll();
    FHostClasses::runRegistrars();
    int status = 0;
    if (probeTracks > 0)
    {
        takeFiles(probeFolder);
        status = memoryProbe(probeTracks);
    }
    else
    {
        std::string pattern = "/tmp/quivra-render_bench-XXXXXX";
        if (!mkdtemp(pattern.data())) return 1;
        gFolder = pattern;
        if (!makeFiles()) std::fprintf(stderr, "render_bench: the WAV files could not be made\n");
        if (!boundsOnly)
        {
            benchmark::Initialize(&argc, argv);
            if (benchmark::ReportUnrecognizedArguments(argc, argv)) status = 1;
            if (status == 0) benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        if (status == 0 && (boundsOnly || !ownSelection)) printBounds();
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    }
    if (fileSystem) fileSystem->releaseRef();
    return status;
}
