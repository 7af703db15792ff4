/*
 * Runs one preview at a time on one worker thread, which either renders blocks, scales them and
 * writes them to a player, or only drives the read-ahead of a channel lent by the mixer. Stream
 * calls go through start and run, media calls through startRenderer and then startOnChannel or
 * runRenderer; endCurrent takes down either kind. Caller and worker share atomics such as cancel,
 * seekTo, gain and the flags, while the plain members renderer, channel and heldChannel are set
 * before the thread starts and cleared after it is joined. A new worker may therefore be made only
 * once endCurrent has run. Static objects register the getters and create, stop and release the
 * program's own previewer.
 */
#include "audio/preview/paudiopreviewer.h"

#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/preview/qebrenderer.h"
#include "audio/streams/audioaccessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/threads/fthreadstop.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <chrono>
#include <vector>

constinit const Veltraxon::FUID Veltraxon::IAudioPreviewer::iid =
    Veltraxon::FUID::fromHex("5B0E7C2A91D34F6A8C1E2B7D4F9A0C63");
constinit const Veltraxon::FUID Veltraxon::IAudioPreviewer2::iid =
    Veltraxon::FUID::fromHex("0D6A3E81B24C4F97A5E8C13B7F2D9064");

// The getter hands over one reference and queryInterface adds a second; the first is dropped here,
// so the caller owns exactly one and must release it. Null when nothing is installed or the
// interface is refused.
Veltraxon::IAudioPreviewer* findAudioPreviewer()
{
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(Veltraxon::IAudioPreviewer::iid);
    if (!unknown) return nullptr;
    void* face = nullptr;
    if (unknown->queryInterface(Veltraxon::IAudioPreviewer::iid, &face) != Veltraxon::kResultOk)
        face = nullptr;
    unknown->release();
    return static_cast<Veltraxon::IAudioPreviewer*>(face);
}

namespace
{

// Carries no reference: whoever installs a previewer has to uninstall it before letting it go.
// gProgramPreviewer, in contrast, owns the reference that came with new.
Veltraxon::IAudioPreviewer* gInstalled = nullptr;
PAudioPreviewer* gProgramPreviewer = nullptr;

Veltraxon::FUnknown* previewerGetter()
{
    return PAudioPreviewer::getInstance();
}

// The program's own previewer, from start-up to shut-down.
void installProgramPreviewer()
{
    if (gProgramPreviewer) return;
    gProgramPreviewer = new PAudioPreviewer;
    gProgramPreviewer->followGlobalTransport(true);
    PAudioPreviewer::install(gProgramPreviewer);
}

// Uninstalls before the release, since gInstalled would otherwise dangle, and only when the
// program's own previewer is still the installed one, so that a previewer installed by someone
// else stays. Does nothing on a second call.
void releaseProgramPreviewer()
{
    if (!gProgramPreviewer) return;
    if (gInstalled == gProgramPreviewer) PAudioPreviewer::install(nullptr);
    gProgramPreviewer->stop();
    gProgramPreviewer->followGlobalTransport(false);
    gProgramPreviewer->releaseRef();
    gProgramPreviewer = nullptr;
}

// A preview still playing at the process's end: its worker ends (joined)
// before static destruction takes what it reads; the previewer itself stays
// for its terminator.
void stopProgramPreviewer()
{
    if (gProgramPreviewer) gProgramPreviewer->stop();
}

FInitializer gPreviewerStart(&installProgramPreviewer, "PAudioPreviewer");
FTerminator gPreviewerEnd(&releaseProgramPreviewer, "PAudioPreviewer");
FThreadStop gPreviewerStop(&stopProgramPreviewer, "PAudioPreviewer");

// The preview channel's recorder, with a new reference; null without a
// preview channel.
Veltraxon::FUnknown* recorderGetter()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    QEBPreviewAudioChannel* channel = mixer ? mixer->getPreviewChannel() : nullptr;
    if (!channel) return nullptr;
    channel->addRef();
    return static_cast<Veltraxon::IOfflineRecorder*>(channel);
}

// The preview channel, held while a worker hands it what it plays; taken on
// the GUI thread, where the mixer changes it.
QEBPreviewAudioChannel* holdPreviewChannel()
{
    // The reference taken here is given back in join, after the worker has ended.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    QEBPreviewAudioChannel* channel = mixer ? mixer->getPreviewChannel() : nullptr;
    if (channel) channel->retain();
    return channel;
}

void registerPreviewer()
{
    FHostClasses::registerClass(Veltraxon::IAudioPreviewer::iid, &previewerGetter);
    FHostClasses::registerClass(Veltraxon::IAudioPreviewer2::iid, &previewerGetter);
    FHostClasses::registerClass(Veltraxon::IOfflineRecorder::iid, &recorderGetter);
}

// Its constructor runs during static initialization and only hands over a function pointer; the
// classes are registered when the registrar is called.
struct PreviewerRegistration
{
    PreviewerRegistration() { FHostClasses::addRegistrar(&registerPreviewer); }
} gPreviewerRegistration;

// The most frames a worker renders in one turn. Both workers size their buffers by it (two
// channels need 8192 floats), and cancel, seeks and volume changes are looked at once per turn.
constexpr int32 kBlockFrames = 4096;

// Matches the interleaved 32-bit floats the workers write, so it has to be set before the worker's
// first writeFrames.
void floatFormat(AudioAccessor& accessor)
{
    accessor.setSampleFormat(AudioCoding::kFloat);
    accessor.setSampleSize(32);
    accessor.setFrameFormat(0);
}

} // namespace

// The value is set before the dependency is added, so this first setting does not come back
// through update; gain starts at the same 1.0 by its own initializer.
PAudioPreviewer::PAudioPreviewer()
{
    volume.setFloatValue(1.0f, false);
    volume.setImmediateNotify(true);
    volume.addDependent(this);
}

// The listeners go first, so that no transport broadcast reaches an object being torn down. stop
// then joins the worker, which must happen before the members go: destroying a joinable
// std::thread terminates the process. Messages are cancelled last, because the worker may post
// until it is joined.
PAudioPreviewer::~PAudioPreviewer()
{
    setTransport(nullptr);
    followGlobalTransport(false);
    stop();
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    volume.removeDependent(this);
}

void PAudioPreviewer::update(CmObject* sender, int32 code)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (sender == &volume)
    {
        // The player workers read gain once per block, so a change is heard from the next rendered
        // block on; a lent channel does its own scaling and has to be told.
        gain.store(volume.getFloatValue());
        if (channel) channel->setGain(gain.load());
    }
    else if (channel && mixer && sender == static_cast<CmObject*>(mixer) &&
             code == QEBMixerDevice::kPreviewTakenBack)
        // Another requester, or an export, has the channel now.
        stop();
    else
        CmObject::update(sender, code);
}

// One pointer serves both identifiers, as IAudioPreviewer is reached through IAudioPreviewer2. The
// reference added belongs to the caller.
tresult PAudioPreviewer::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer2::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioPreviewer2*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::IAudioPreviewer* PAudioPreviewer::getInstance()
{
    Veltraxon::IAudioPreviewer* answer = gInstalled;
    if (answer) answer->addRef();
    return answer;
}

QUIVRA_SEAM(pAudioPreviewerInstallSeam, "PAudioPreviewer::install", "tessel_audio");

Veltraxon::IAudioPreviewer* PAudioPreviewer::install(Veltraxon::IAudioPreviewer* previewer)
{
    pAudioPreviewerInstallSeam.setInstalled(previewer != nullptr);
    Veltraxon::IAudioPreviewer* before = gInstalled;
    gInstalled = previewer;
    return before;
}

void PAudioPreviewer::setClient(CmObject* newClient)
{
    if (client == newClient) return;
    client = newClient;
    changed(1);
}

// Stops the running preview before it checks the arguments, so a refused call still ends what was
// playing. A negative length sets no limit: from 1000 to 5000 with length 1500 plays 1000 to 2500,
// with length -1 it plays all 4000 frames, and length 0 is refused.
bool PAudioPreviewer::play(AudioStream* stream, int64 from, int64 to, int64 length)
{
    stop();
    if (!stream || to <= from || from < 0) return false;
    int64 frames = to - from;
    if (length >= 0) frames = std::min(frames, length);
    if (frames <= 0) return false;
    return start(stream, from, from + frames, 0);
}

// Opens the whole rest of the stream but plays only one grain; the worker then idles until
// setPosition asks for another.
bool PAudioPreviewer::scrub(AudioStream* stream, int64 from)
{
    stop();
    if (!stream || from < 0) return false;
    const int64 end = stream->getFrameCount();
    if (from >= end) return false;
    return start(stream, from, end, kScrubGrain);
}

// A lent channel is moved at once on the caller's thread. On the player route the worker owns the
// renderer's position, so only a request is left in seekTo. Refused when nothing runs, for
// negative frames, and for a renderer that cannot seek.
bool PAudioPreviewer::setPosition(int64 frame)
{
    if (!running.load() || frame < 0) return false;
    if (renderer && channel)
    {
        if (!renderer->canSeek()) return false;
        // The channel's read-ahead puts the renderer where the buffer asks.
        if (renderer->hasFlag(QEBRenderer::kSynced))
            channel->locate(frame);
        else
        {
            renderer->seek(frame);
            channel->locate(renderer->getPosition());
        }
        return true;
    }
    if (renderer)
    {
        if (!renderer->canSeek()) return false;
        // What is heard from now on stands for the new place.
        if (AudioStreamPlayer* current = player.load())
        {
            const bool synced = (previewFlags.load() & kFlagSynced) != 0;
            const int64 inside = synced ? frame : frame - renderer->getStart();
            // Chosen so that getPosition answers the new place immediately. With a section start
            // of 1000, frame 5000, 3000 frames played and a latency of 500, inside is 4000 and the
            // base becomes 4000 - 2500 = 1500; getPosition then gives 3000 - 500 + 1500 = 4000.
            positionBase.store(inside - (current->getPlayedFrames() - current->getLatency()));
        }
    }
    // -1 stands for no request, which is why negative frames are refused above. Several requests
    // before the worker looks collapse into the last one.
    seekTo.store(frame);
    return true;
}

bool PAudioPreviewer::start(AudioStream* stream, int64 from, int64 end, int64 grain)
{
    AudioStreamPlayer* made = AudioStreamPlayer::create(stream->getChannels());
    if (!made) return false;
    // This local hides the member of the same name. The member stays null for stream previews, and
    // stop, setPosition and getPosition tell the two kinds apart by that.
    auto* renderer = new AStreamRenderer(stream, from, end - from, this, false);
    auto* writer = new AudioAccessor(made, 15, 1);
    if (!renderer->hasAccessor() || !writer->isValid())
    {
        renderer->releaseRef();
        writer->releaseRef();
        made->releaseRef();
        return false;
    }
    floatFormat(*writer);
    // Held for the worker, which releases it at the end of run.
    stream->retain();
    // These are all set before the thread is created, so the worker finds them ready. cancel in
    // particular was left true by endCurrent and would end the new worker at once.
    player.store(made);
    cancel.store(false);
    seekTo.store(-1);
    running.store(true);
    playedBefore.store(0);
    heldChannel = holdPreviewChannel();
    worker = std::thread([=, this] { run(stream, renderer, writer, from, end, grain); });
    return true;
}

// Reads planar blocks, scales and interleaves them and writes them to the player. A plain play
// ends with its section or when nothing more can be read; a scrub goes on until it is cancelled,
// the player stops or a write fails. The renderer, writer and stream references are released here.
void PAudioPreviewer::run(AudioStream* stream, AStreamRenderer* renderer, AudioAccessor* writer, int64 from,
                          int64 end, int64 grain)
{
    AudioStreamPlayer* made = player.load();
    QEBPreviewAudioChannel* recorder = heldChannel;
    // A grain at a time while scrubbing; else all up to the end.
    auto budgetFrom = [&](int64 position)
    { return std::max<int64>(0, grain > 0 ? std::min(grain, end - position) : end - position); };
    // With end at 10000 and position 9000, a 2048-frame grain is cut to 1000 frames; at position
    // 10000 the budget is 0.
    int64 left = budgetFrom(from);
    int64 at = from;
    const int32 channels = std::max<int32>(1, stream->getChannels());
    // One plane of kBlockFrames per channel, back to back. block holds the same samples
    // interleaved: frame 3 of channel 1 in stereo lands at index 7.
    std::vector<float> planes(static_cast<size_t>(kBlockFrames) * channels);
    std::vector<float*> buffers;
    for (int32 c = 0; c < channels; ++c)
        buffers.push_back(planes.data() + static_cast<size_t>(c) * kBlockFrames);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    while (!cancel.load() && made->isRunning())
    {
        // exchange reads and clears in one step, so a request arriving between the two cannot be
        // lost.
        if (const int64 moved = seekTo.exchange(-1); moved >= 0)
        {
            // A seek past the end leaves a budget of zero: a scrub then waits for the next seek, a
            // plain play ends.
            at = std::min(moved, end);
            renderer->seek(at);
            left = budgetFrom(at);
        }
        if (left <= 0)
        {
            if (grain <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int32 count = static_cast<int32>(std::min<int64>(kBlockFrames, left));
        const int64 before = renderer->getPosition();
        const bool filled = renderer->fill(at, at + count, static_cast<int16>(channels), buffers.data());
        // fill only tells whether it worked; the frames really read are the distance the
        // renderer's position moved.
        const int32 read = filled ? static_cast<int32>(renderer->getPosition() - before) : 0;
        if (read <= 0)
        {
            if (grain <= 0) break;
            // Emptying the budget sends a scrub to the waiting branch instead of retrying the same
            // unreadable place without a pause.
            left = 0;
            continue;
        }
        const float factor = gain.load();
        for (int32 f = 0; f < read; ++f)
            for (int32 c = 0; c < channels; ++c)
                block[static_cast<size_t>(f) * channels + c] = buffers[c][f] * factor;
        // The last argument is true only for the block that completes a plain play. A scrub does
        // not pass it, since another grain may follow.
        if (writer->writeFrames(read, block.data(), grain <= 0 && read == left) <= 0) break;
        if (recorder) recorder->recordBlock(read, channels, block.data());
        left -= read;
        at += read;
    }
    // Lets the frames already written be heard; a cancelled preview or a scrub does not wait.
    if (!cancel.load() && grain <= 0) made->waitUntilPlayed(true);
    // Stored before running goes false, because getSamplesPlayed switches to this count as soon as
    // it sees running off.
    playedBefore.store(made->getPlayedFrames());
    renderer->releaseRef();
    writer->releaseRef();
    // The player is released by join, on the thread that stops: `stop` may
    // still be telling it to stop.
    stream->releaseRef();
    running.store(false);
    // Comes after running is cleared, so a client that asks getState on this notice no longer
    // finds the worker running.
    deferChanged(1);
}

// The worker uses heldChannel and the player through plain pointers, so both are released only
// after it has ended. Calling it again does no harm: each part checks that there is something left
// to do.
void PAudioPreviewer::join()
{
    if (worker.joinable()) worker.join();
    if (heldChannel) heldChannel->releaseRef();
    heldChannel = nullptr;
    if (AudioStreamPlayer* done = player.exchange(nullptr)) done->releaseRef();
}

// Works for both routes and also when nothing plays. On the channel route the worker is joined in
// the first block, so the later join finds no thread left.
void PAudioPreviewer::endCurrent()
{
    cancel.store(true);
    if (channel)
    {
        if (worker.joinable()) worker.join();
        // Read before the channel goes back: giving it back resets it.
        playedBefore.store(channel->getPlayPosition());
        // The source is taken away only if it is still this preview's own; a later requester may
        // have set another.
        if (channel->getSource() == renderer) channel->setSource(nullptr);
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->endChannelPreview(this);
        channel->releaseRef();
        channel = nullptr;
        running.store(false);
    }
    // Has to come before the join, which waits for as long as the worker keeps going on the
    // player.
    if (AudioStreamPlayer* current = player.load()) current->stop();
    join();
    if (renderer)
    {
        // Touched only after the join, since runRenderer works on the same object without a
        // reference of its own.
        renderer->setFlag(QEBRenderer::kFinished, true);
        renderer->releaseRef();
        renderer = nullptr;
    }
    // A "Stop" the ended preview posted must not end the next one.
    if (FMessenger* messenger = FMessenger::instance())
    {
        FMessage filter("Stop");
        messenger->cancelMessages(static_cast<CmObject*>(this), &filter);
    }
}

// Ends whatever plays and clears every flag except kFlagLoop, which carries over to the next media
// preview. Clients hear a notice only if there was a medium or a flag changed, so stopping an idle
// previewer is silent; a stream preview's worker sends its own.
void PAudioPreviewer::stop()
{
    const bool hadMedia = renderer != nullptr;
    const int32 before = previewFlags.load();
    endCurrent();
    // Synced without a renderer means playSynced was called with no medium and set the global
    // transport going; this is its counterpart.
    if (!hadMedia && (before & kFlagSynced))
        if (TGTransport* global = TGTransport::getGlobal()) global->setTransportState(0);
    setFlags(0, kFlagPlaying | kFlagSynced | kFlagPaused | kFlagContextRequest | kFlagContext);
    leaveGlobal();
    owner = 0;
    if (hadMedia || before != previewFlags.load()) changed(1);
}

// The second condition covers playSynced without a medium, where no worker runs and only the flags
// say that something plays. A paused medium still has running set but reports kPaused without
// kPlaying.
int32 PAudioPreviewer::getState()
{
    const int32 flags = previewFlags.load();
    int32 state = 0;
    if ((running.load() && !(flags & kFlagPaused)) || ((flags & kFlagSynced) && (flags & kFlagPlaying)))
        state |= kPlaying;
    if (flags & kFlagLoop) state |= kLooping;
    if (flags & kFlagPaused) state |= kPaused;
    return state;
}

// Clears off, then sets on, as one atomic change. Pausing a looping preview turns 5 into (5 & ~3)
// | 16 = 20. On failure compare_exchange_weak reloads flags, so the loop body is empty.
void PAudioPreviewer::setFlags(int32 on, int32 off)
{
    int32 flags = previewFlags.load();
    while (!previewFlags.compare_exchange_weak(flags, (flags & ~off) | on))
    {
    }
}

bool PAudioPreviewer::exportRenders() const
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    return mixer && mixer->isExportRunning();
}

// Only records the wish; the next media play turns it into kFlagContext. It outlasts that play and
// is dropped by stop, by a synced medium or by a play refused during an export.
bool PAudioPreviewer::setContextMode(bool context)
{
    if (context)
        setFlags(kFlagContextRequest, 0);
    else
        setFlags(0, kFlagContextRequest);
    return true;
}

// kFlagContext is settled before createRenderer, which is handed this previewer and can ask
// isContextMode. The new renderer is made before the old preview ends, so a medium that gives
// none, or an empty one, does not cut off what is sounding. On success the reference to made
// passes to the member renderer.
bool PAudioPreviewer::play(CmObject* media, int64 start, int64 length, bool matchEngineRate)
{
    if (exportRenders())
    {
        setFlags(0, kFlagContextRequest);
        return false;
    }
    const bool context = (previewFlags.load() & kFlagContextRequest) != 0;
    if (context)
        setFlags(kFlagContext, 0);
    else
        setFlags(0, kFlagContext);
    QEBRenderer* made = createRenderer(this, media, start, length, matchEngineRate);
    if (made && made->getLength() <= 0)
    {
        made->releaseRef();
        made = nullptr;
    }
    if (!made) return false;
    made->setFlag(QEBRenderer::kLoop, (previewFlags.load() & kFlagLoop) != 0);
    // Replaced without a notice between: the clients hear the new preview.
    endCurrent();
    if (!startRenderer(made, made->getStart()))
    {
        // The old preview is already gone here, so the flags have to be cleared and the clients
        // told.
        made->releaseRef();
        setFlags(0, kFlagPlaying | kFlagSynced | kFlagPaused);
        changed(1);
        return false;
    }
    setFlags(kFlagPlaying, kFlagSynced | kFlagPaused);
    joinGlobal();
    changed(1);
    return true;
}

// Without a medium the global transport itself plays and no worker is started. With one, the
// context flags are cleared before createRenderer can look at them.
bool PAudioPreviewer::playSynced(CmObject* media, int64 position)
{
    if (exportRenders()) return false;
    if (!media)
    {
        if (TGTransport* global = TGTransport::getGlobal()) global->setTransportState(2);
        setFlags(kFlagPlaying | kFlagSynced, kFlagPaused);
        changed(1);
        return true;
    }
    setFlags(0, kFlagContextRequest | kFlagContext);
    QEBRenderer* made = createRenderer(this, media, 0, 0, false);
    if (made && made->getLength() <= 0)
    {
        made->releaseRef();
        made = nullptr;
    }
    if (!made) return false;
    // Set before startRenderer, which reads it to choose where the channel is located or which
    // position base the player gets.
    made->setFlag(QEBRenderer::kSynced, true);
    endCurrent();
    if (!startRenderer(made, std::max<int64>(0, position)))
    {
        made->releaseRef();
        setFlags(0, kFlagPlaying | kFlagSynced | kFlagPaused);
        changed(1);
        return false;
    }
    setFlags(kFlagPlaying | kFlagSynced, kFlagPaused);
    joinGlobal();
    changed(1);
    return true;
}

// Adds the latency given in seconds, converted at the engine's rate, to the part given in frames:
// 0.01 s at 48000 plus 128 frames is 608. Without a mixer or a known latency it is 0.
int64 PAudioPreviewer::outputDelay() const
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    double seconds = 0.0;
    int64 frames = 0;
    if (!mixer || !mixer->getOutputLatency(seconds, frames)) return 0;
    return std::llround(seconds * EngineAudioSettings::getSampleRate()) + frames;
}

// Flags, gain, source and place are all set before the read-ahead thread starts. When the mixer
// lends nothing, made is left as it was, so startRenderer can go on to a player with it.
bool PAudioPreviewer::startOnChannel(QEBMixerDevice& mixer, QEBRenderer* made, int64 from)
{
    QEBPreviewAudioChannel* lent = mixer.startChannelPreview(this);
    if (!lent) return false;
    lent->retain();
    const bool synced = made->hasFlag(QEBRenderer::kSynced);
    ASpeakerArrangement output;
    output.setChannelCount(lent->getChannelCount());
    made->attach(output);
    lent->setChannelFlag(QEBPreviewAudioChannel::kPaused | QEBPreviewAudioChannel::kSynced |
                             QEBPreviewAudioChannel::kContext,
                         false);
    lent->setChannelFlag(QEBPreviewAudioChannel::kSynced, synced);
    lent->setChannelFlag(QEBPreviewAudioChannel::kContext, (previewFlags.load() & kFlagContext) != 0);
    lent->setGain(gain.load());
    lent->setSource(made);
    // Positions of a renderer that is not synced count from the start of its section, so it begins
    // at 0 whatever from says.
    lent->locate(synced ? from : 0);
    renderer = made;
    channel = lent;
    cancel.store(false);
    seekTo.store(-1);
    playedBefore.store(0);
    running.store(true);
    // The preview's own prefetch side: the engine's may rest while the
    // transport stands.
    worker = std::thread(
        [this, lent]
        {
            // Has no end of its own: only the cancel set by endCurrent stops it.
            while (!cancel.load())
            {
                lent->readAhead();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    return true;
}

// On false no member has been changed and the caller still owns made; on true the previewer does.
bool PAudioPreviewer::startRenderer(QEBRenderer* made, int64 from)
{
    // A mixer whose preview channel plays nothing by itself (no track) leaves
    // the renderer to a player.
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance(); mixer && startOnChannel(*mixer, made, from))
        return true;
    ASpeakerArrangement arrangement;
    // Stereo, unless the renderer names an arrangement with speakers in it.
    int32 channels = 2;
    if (made->getArrangement(arrangement) && arrangement.getSpeakerCount() > 0)
        channels = arrangement.getSpeakerCount();
    AudioStreamPlayer* playerMade = AudioStreamPlayer::create(channels);
    if (!playerMade) return false;
    auto* writer = new AudioAccessor(playerMade, 15, 1);
    if (!writer->isValid())
    {
        writer->releaseRef();
        playerMade->releaseRef();
        return false;
    }
    floatFormat(*writer);
    ASpeakerArrangement none;
    made->attach(none);
    renderer = made;
    player.store(playerMade);
    cancel.store(false);
    seekTo.store(-1);
    // A synced preview counts from its starting place: from 48000, with 4800 frames played and a
    // latency of 800, getPosition gives 52000.
    positionBase.store(made->hasFlag(QEBRenderer::kSynced) ? from : 0);
    running.store(true);
    playedBefore.store(0);
    heldChannel = holdPreviewChannel();
    worker = std::thread([=, this] { runRenderer(made, writer, channels, from); });
    return true;
}

// Like run, but over a media renderer, which stays the previewer's: only the writer is released
// here. It ends by itself when the renderer reports it is finished or a step fails.
void PAudioPreviewer::runRenderer(QEBRenderer* made, AudioAccessor* writer, int32 channels, int64 from)
{
    AudioStreamPlayer* playing = player.load();
    QEBPreviewAudioChannel* recorder = heldChannel;
    std::vector<float> planes(static_cast<size_t>(kBlockFrames) * channels);
    std::vector<float*> buffers;
    for (int32 c = 0; c < channels; ++c)
        buffers.push_back(planes.data() + static_cast<size_t>(c) * kBlockFrames);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    // Synced renderers are read where the caller says: the preview's own
    // clock, which setPosition moves. A context renderer is read in project
    // time, from where the transport is when it is first heard.
    int64 at = from;
    const bool context = made->isA("QebContextPreviewPlaylist");
    // A block written now is heard one latency later, so reading starts that far ahead: a
    // transport at 96000 with a latency of 1024 starts at 97024.
    if (TGTransport* global = context ? TGTransport::getGlobal() : nullptr)
        at = std::max<int64>(0, std::llround(global->getPositionSamples())) + playing->getLatency();
    bool finished = false;
    while (!cancel.load() && playing->isRunning())
    {
        if (const int64 moved = seekTo.exchange(-1); moved >= 0)
        {
            at = moved;
            made->seek(moved);
        }
        // Checked after the seek, so a move made while paused is still taken up. The worker stays
        // alive and merely writes nothing.
        if (previewFlags.load() & kFlagPaused)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int64 before = made->getPosition();
        if (context) made->setContextTime(at + kBlockFrames);
        if (!made->fill(at, at + kBlockFrames, static_cast<int16>(channels), buffers.data())) break;
        int32 frames = kBlockFrames;
        if (made->isFinished())
        {
            // The last block is cut to the frames the renderer moved: from 8192 to 9000 gives 808.
            // The clamp keeps the count inside the buffers.
            frames = static_cast<int32>(std::clamp<int64>(made->getPosition() - before, 0, kBlockFrames));
            finished = true;
        }
        at += frames;
        const float factor = gain.load();
        for (int32 f = 0; f < frames; ++f)
            for (int32 c = 0; c < channels; ++c)
                block[static_cast<size_t>(f) * channels + c] = buffers[c][f] * factor;
        // An empty last block skips the write instead of being taken for a failed one.
        if (frames > 0 && writer->writeFrames(frames, block.data(), finished) <= 0) break;
        if (recorder) recorder->recordBlock(frames, channels, block.data());
        if (finished) break;
    }
    if (finished && !cancel.load()) playing->waitUntilPlayed(true);
    playedBefore.store(playing->getPlayedFrames());
    writer->releaseRef();
    running.store(false);
    // Only a preview that reached its own end asks for a stop; a cancelled one is already being
    // ended by endCurrent.
    if (finished && !cancel.load()) postStop();
}

// Posts rather than calls stop, because stop joins the worker, and a thread cannot join itself.
// Without a messenger the clients only get the notice.
void PAudioPreviewer::postStop()
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage("Stop"), true);
    else
        deferChanged(1);
}

bool PAudioPreviewer::notify(FMessage& message)
{
    if (!message.isMessage("Stop")) return CmObject::notify(message);
    stop();
    return true;
}

// True when the preview already is in the asked state. Context previews cannot be paused, nor can
// stream previews, which never set kFlagPlaying. Pausing clears that bit, so transportRunning
// leaves a paused preview alone.
bool PAudioPreviewer::setPaused(bool paused)
{
    if ((!player.load() && !channel) || !running.load()) return false;
    const int32 flags = previewFlags.load();
    if (((flags & kFlagPaused) != 0) == paused) return true;
    if (paused && ((flags & kFlagContext) || !(flags & kFlagPlaying))) return false;
    if (paused)
        setFlags(kFlagPaused, kFlagPlaying | kFlagSynced);
    else
        setFlags(kFlagPlaying, kFlagPaused | kFlagSynced);
    if (channel) channel->setChannelFlag(QEBPreviewAudioChannel::kPaused, paused);
    changed(1);
    return true;
}

// The flag is kept even when nothing plays, and play hands it to the next renderer.
void PAudioPreviewer::setLoop(bool loop)
{
    if (renderer) renderer->setFlag(QEBRenderer::kLoop, loop);
    if (((previewFlags.load() & kFlagLoop) != 0) == loop) return;
    if (loop)
        setFlags(kFlagLoop, 0);
    else
        setFlags(0, kFlagLoop);
    changed(1);
}

// Answers the place being heard, not the one being rendered, by taking off the latency; -1 when no
// medium plays. Except when synced, the result is wrapped into the section.
int64 PAudioPreviewer::getPosition()
{
    if (channel && renderer)
    {
        const int32 flags = previewFlags.load();
        const int64 played = channel->getPlayPosition();
        if (flags & kFlagSynced) return std::max<int64>(0, played);
        // A context preview stands where the project does.
        if (TGTransport* global = (flags & kFlagContext) ? TGTransport::getGlobal() : nullptr)
            renderer->setContextTime(std::llround(global->getPositionSamples()));
        // With 51000 frames played, a delay of 2000 and a section of 12000, heard is 49000 and the
        // answer 1000, in the fifth pass of the loop.
        const int64 heard =
            ((flags & kFlagContext) ? renderer->getContextPosition() : played) - outputDelay();
        if (heard <= 0) return 0;
        const int64 section = renderer->getLength();
        return section > 0 ? heard % section : heard;
    }
    AudioStreamPlayer* current = player.load();
    if (!renderer || !current) return -1;
    if (previewFlags.load() & kFlagContext)
    {
        // Inside the loop the project's time stands in.
        const int64 section = renderer->getLength();
        const int64 inside = renderer->getContextPosition() - current->getLatency();
        if (inside <= 0 || section <= 0) return 0;
        return inside % section;
    }
    const int64 heard = current->getPlayedFrames() - current->getLatency() + positionBase.load();
    if (previewFlags.load() & kFlagSynced) return std::max<int64>(0, heard);
    if (heard <= 0) return 0;
    const int64 section = renderer->getLength();
    return section > 0 ? heard % section : heard;
}

int64 PAudioPreviewer::getStart()
{
    return renderer ? renderer->getStart() : 0;
}

// -1 says that a synced preview has no section of its own; 0 that there is no medium.
int64 PAudioPreviewer::getLength()
{
    if (previewFlags.load() & kFlagSynced) return -1;
    return renderer ? renderer->getLength() : 0;
}

// Turning it on registers nothing yet: the listener is added by joinGlobal when a media preview
// starts.
void PAudioPreviewer::followGlobalTransport(bool follow)
{
    followGlobal = follow;
    if (!follow) leaveGlobal();
}

// Looks up the global transport anew for each preview and moves the listener if it has changed.
// global is set only when addListener succeeded, so leaveGlobal removes nothing that was never
// added.
void PAudioPreviewer::joinGlobal()
{
    if (!followGlobal) return;
    TGTransport* current = TGTransport::getGlobal();
    if (current == global) return;
    leaveGlobal();
    if (current && current->addListener(&transportListener)) global = current;
}

// The stored pointer is only compared, and used solely when it still is the current global
// transport.
void PAudioPreviewer::leaveGlobal()
{
    // The global transport may have gone before the previewer.
    if (global && TGTransport::getGlobal() == global) global->removeListener(&transportListener);
    global = nullptr;
}

// The transport is not held, yet its listener is removed through this pointer, so the owner has to
// pass null here before the transport goes away.
void PAudioPreviewer::setTransport(TTransport* value)
{
    if (transport == value) return;
    if (transport) transport->removeListener(&transportListener);
    transport = value;
    if (transport) transport->addListener(&transportListener);
}

bool PAudioPreviewer::TransportListener::start()
{
    previewer.transportRunning(true);
    return true;
}

bool PAudioPreviewer::TransportListener::stop()
{
    previewer.transportRunning(false);
    return true;
}

// Ignores stream, paused and synced previews. A context preview gets a "Stop" when the transport
// stops, any other when it starts; when context equals runs, nothing happens.
void PAudioPreviewer::transportRunning(bool runs)
{
    const int32 flags = previewFlags.load();
    if (!(flags & kFlagPlaying) || (flags & kFlagSynced)) return;
    // A context preview plays while the project does, any other while it
    // stands.
    const bool context = (flags & kFlagContext) != 0;
    if (context != runs) postStop();
}

// Asks the channel or player while one is playing and falls back on the count the last preview
// left behind, so the number stays readable after the end.
int64 PAudioPreviewer::getSamplesPlayed()
{
    if (channel) return channel->getPlayPosition();
    if (running.load())
        if (AudioStreamPlayer* current = player.load()) return current->getPlayedFrames();
    return playedBefore.load();
}
