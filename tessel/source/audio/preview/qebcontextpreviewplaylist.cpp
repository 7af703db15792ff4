/*
 * Plays a loop file over and over, warped to the project's tempo and placed on its beat grid.
 * create() accepts only files that describe themselves in beats and ties their frames to ticks in
 * a clip. fill() lets the reader ask getEventAt() for segments; that finds the beat,
 * loopStartFor() takes it back to the start of its loop, and makeLoop() builds the warped stream.
 * The current loop and the grid's shift are shared state under loopLock.
 */
#include "audio/dsp/pitchratio.h"
#include "audio/events/eventplaybackstream.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "audio/preview/qebrenderer.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/containers/cmtarray.h"
#include "model/tempo/mtransposeplayer.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transport/tgtransport.h"

#include <cmath>
#include <cstring>

namespace
{

// Both tracks of the global transport, or false without them.
bool contextTracksExist(TGTransport& transport)
{
    Veltraxon::ITempoTrack* tempo = transport.getTempoTrack();
    Veltraxon::ISignatureTrack* signature = transport.getSignatureTrack();
    const bool both = tempo && signature;
    if (tempo) tempo->release();
    if (signature) signature->release();
    return both;
}

} // namespace

// Null means the stream cannot follow the project, and createRenderer() then falls back to a plain
// renderer. The checks come before the clip is made, so an early return has no clip to release.
QebContextPreviewPlaylist* QebContextPreviewPlaylist::create(CmObject* previewer, AudioStream* stream)
{
    TGTransport* transport = TGTransport::getGlobal();
    AudioFile* file = stream ? stream->getAudioFile() : nullptr;
    if (!transport || !file || !contextTracksExist(*transport)) return nullptr;
    // A file that plays by itself has no frames to warp.
    if (AudioFileHandler* handler = file->getHandler(); handler && handler->hasREXDocument()) return nullptr;
    {
        auto* probe = new AudioAccessor(stream, AudioCoding::kRead, 1);
        const bool readable = probe->isValid();
        probe->releaseRef();
        if (!readable) return nullptr;
    }
    int64 beats = 0;
    double tempo = 0.0;
    double seconds = 0.0;
    // At least 1 because loopStartFor() divides by it, and within 32 bits because it is narrowed
    // for the constructor.
    if (!file->getIntInfo("MusicalBeats", beats) || beats < 1 || beats > INT32_MAX) return nullptr;
    // Written as a negated comparison so that NaN is refused too.
    if (!file->getFloatInfo("MusicalTempo", tempo) || !(tempo >= 1.0)) return nullptr;
    // A description in seconds rather than beats is no loop.
    if (file->getFloatInfo("MusicalSeconds", seconds) && seconds != 0.0) return nullptr;
    const int64 frames = stream->getFrameCount();
    const double fileRate = stream->getSampleRate();
    // Both values are divisors later: the rate just below, the frame count in makeWarpStream().
    if (frames < 1 || !(fileRate > 0.0)) return nullptr;

    auto* clip = new PAudioClip;
    {
        Veltraxon::ITempoTrack* tempoTrack = transport->getTempoTrack();
        Veltraxon::ISignatureTrack* signatureTrack = transport->getSignatureTrack();
        clip->setDomain(TTimeDomain(tempoTrack, signatureTrack));
        tempoTrack->release();
        signatureTrack->release();
    }
    // The file follows the project's tempo: its last frame lies at its
    // length in beats at its own tempo.
    auto* scale = new PAudioWarpScale(clip);
    scale->addTab(0.0, 0.0);
    // 88200 frames at 44100 Hz last 2 seconds; at tempo 120 that is 2 * 120 / 60 = 4 beats, so
    // frame 88199 is tied to tick 4 * kTicksPerBeat.
    const double lengthInBeats = static_cast<double>(frames) / fileRate * tempo / 60.0;
    scale->addTab(static_cast<double>(frames - 1), lengthInBeats * kTicksPerBeat);
    clip->setObjectAttribute(scale, "Scale");
    // Optional: without a root key makeLoop() does not transpose.
    if (int64 key = 0; file->hasInfo("MusicalRootKey") && file->getIntInfo("MusicalRootKey", key))
        clip->setInt("RootKey", key);
    auto* made = new QebContextPreviewPlaylist(previewer, clip, stream, static_cast<int32>(beats));
    // The constructor took its own reference, so the one from creating the clip is given up.
    clip->releaseRef();
    return made;
}

// The reader stores its pointer to this object without retaining it, so the two form no reference
// cycle. projectRate() uses no member and can therefore be called in the initialiser list.
QebContextPreviewPlaylist::QebContextPreviewPlaylist(CmObject* owner, PAudioClip* loopClip,
                                                     AudioStream* source, int32 loopBeats)
    : QEBRenderer(0, source->getFrameCount(), owner), clip(loopClip), stream(source), beats(loopBeats),
      reader(this, projectRate())
{
    clip->retain();
    stream->retain();
}

QebContextPreviewPlaylist::~QebContextPreviewPlaylist()
{
    // The reader's accessors and segments go first, while the source stream and the clip are still
    // held.
    reader.forgetAllBut(nullptr);
    if (cached) cached->releaseRef();
    stream->releaseRef();
    clip->releaseRef();
}

tresult QebContextPreviewPlaylist::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPlaylist::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioPlaylist*>(this);
        return Veltraxon::kResultOk;
    }
    return QEBRenderer::queryInterface(iid, obj);
}

// The transport's rate first, then the engine's, then 44100, so the result is always positive and
// can be divided by.
double QebContextPreviewPlaylist::projectRate() const
{
    if (TGTransport* transport = TGTransport::getGlobal(); transport && transport->getSampleRate() > 0.0)
        return transport->getSampleRate();
    const double engine = EngineAudioSettings::getSampleRate();
    return engine > 0.0 ? engine : 44100.0;
}

bool QebContextPreviewPlaylist::canSeek()
{
    TGTransport* transport = TGTransport::getGlobal();
    return !transport || transport->getRunPhase() != TGTransport::kRunning;
}

bool QebContextPreviewPlaylist::getArrangement(ASpeakerArrangement& out)
{
    // An arrangement that disagrees with the stream's channel count is replaced by a plain one of
    // that count.
    if (!stream->getSpeakerArrangement(out) || out.getSpeakerCount() != stream->getChannels())
        out.setChannelCount(std::max<int32>(1, stream->getChannels()));
    return true;
}

void QebContextPreviewPlaylist::setContextTime(int64 samples) QUIVRA_NONBLOCKING
{
    // A single atomic store and no lock, as the nonblocking signature demands.
    contextTime.store(samples, std::memory_order_release);
}

// Start of the loop that covers a beat. With 4 beats and no shift, beat 6 lies 2 inside and gives
// 4. The remainder is taken twice because C++ keeps the sign of the dividend: for beat -1, -1 % 4
// is -1, then 3, and the loop starts at -4. Call it with loopLock held, since it reads loopOffset.
int64 QebContextPreviewPlaylist::loopStartFor(int64 beat) const
{
    const int64 n = beats;
    const int64 inside = ((beat - loopOffset) % n + n) % n;
    return beat - inside;
}

// Samples from the start of the current loop to the context time. At 48000 Hz, a steady tempo of
// 120 and 4 beats, time 120000 is 2.5 seconds or beat 5; the loop began on beat 4 at sample 96000,
// so the result is 24000.
int64 QebContextPreviewPlaylist::getContextPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return 0;
    const double rate = projectRate();
    const int64 time = getContextTime();
    const double ppq = transport->secondsToPpq(static_cast<double>(time) / rate);
    if (!std::isfinite(ppq)) return 0;
    const auto beat = static_cast<int64>(std::floor(ppq / kTicksPerBeat));
    int64 loopBeat = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(loopLock);
        loopBeat = loopStartFor(beat);
    }
    const double loopSeconds = transport->ppqToSeconds(static_cast<double>(loopBeat) * kTicksPerBeat);
    return time - static_cast<int64>(std::llround(loopSeconds * rate));
}

void QebContextPreviewPlaylist::alignToCycle()
{
    TGTransport* transport = TGTransport::getGlobal();
    // A loop of one beat starts on every beat anyway, so there is nothing to shift.
    if (!transport || !transport->isCycleActive() || beats < 2)
    {
        loopOffset = 0;
        return;
    }
    const double left = transport->getLeftLocator().seconds();
    const auto ticks = static_cast<int64>(std::llround(transport->secondsToPpq(left)));
    // The nearest beat, accepted if the locator lies at most two ticks from it; small rounding
    // errors of the conversion still count as on the beat.
    const auto beat = static_cast<int64>(std::llround(static_cast<double>(ticks) / kTicksPerBeat));
    const auto onBeat = beat * static_cast<int64>(kTicksPerBeat);
    // A cycle that does not start on a beat leaves the loops where they were.
    if (std::llabs(ticks - onBeat) >= 3 || beat < 0) return;
    // Lies between -beats and -1. With 4 beats and the locator on beat 6 it is 6 % 4 - 4 = -2, so
    // loops start on -2, 2 and 6, the last one with the cycle.
    loopOffset = static_cast<int32>(beat % beats) - beats;
}

AudioStream* QebContextPreviewPlaylist::makeWarpStream(int64 frames, double ratio)
{
    auto* warp = new AudioWarpStream(stream);
    warp->setGrainSize(kGrainSize);
    warp->setWarpPrecision(kPrecision);
    warp->setWarpOverlap(kOverlap);
    warp->setWarpVariance(kVariance);
    warp->setPitchFactor(ratio);
    // Wanted length over file length: 96000 frames from a file of 88200 stretch by about 1.088.
    // Pitch has its own factor above.
    warp->setStretchFactor(static_cast<double>(frames) / static_cast<double>(stream->getFrameCount()));
    warp->setClip(clip);
    warp->prepareTimeMap(clip, nullptr);
    return warp;
}

// Builds the segment from the given beat to the loop's end and hands its reference to the caller.
// Null without a transport, a scale or a positive duration.
PAudioSegment* QebContextPreviewPlaylist::makeLoop(int64 beat)
{
    TGTransport* transport = TGTransport::getGlobal();
    CmObject* scale = clip->getObject("Scale");
    if (!transport || !scale || !scale->isA("TWarpScale")) return nullptr;
    const double rate = projectRate();
    // Both ends are converted separately, so a tempo change inside the loop counts in its length.
    // Four beats at 120 last 2 seconds, or 96000 frames at 48000 Hz.
    const double from = transport->ppqToSeconds(static_cast<double>(beat) * kTicksPerBeat);
    const double to = transport->ppqToSeconds(static_cast<double>(beat + beats) * kTicksPerBeat);
    const auto frames = static_cast<int64>(std::llround((to - from) * rate));
    if (!(to > from) || frames < 1) return nullptr;
    double ratio = 1.0;
    // Makes up for the difference in rates: a 44100 Hz file in a 48000 Hz project would sound too
    // high, and 44100 / 48000 = 0.91875 lowers it again.
    if (const double fileRate = stream->getSampleRate(); fileRate > 0.0 && fileRate != rate)
        ratio = fileRate / rate;

    AudioStream* loop = nullptr;
    if (int64 rootKey = 0; clip->getInt("RootKey", rootKey))
        if (ITransposeContext* keys = transpose ? transpose : EventPlayback::findTransposeContext())
        {
            CmTArray<TransposePoint> points(0, 10);
            if (keys->getTranspositions(TTimeDomain::secondsDomain, from, to, 0, static_cast<int16>(rootKey),
                                        points) &&
                points.count() > 0)
            {
                // The first point's pitch covers the whole loop at first; later points then
                // replace their own stretches of the cluster.
                AudioStream* first = makeWarpStream(frames, ratio * semitonesToRatio(points.at(0)->value));
                auto* cluster = new AudioCluster(first);
                first->releaseRef();
                for (int32 i = 1; i < points.count(); ++i)
                {
                    // A point lasts until the next one, the last until the loop's end. In a loop
                    // from 10 to 12 seconds at 48000 Hz, a last point at 11 covers frames 48000 to
                    // 96000.
                    const double next = i + 1 < points.count() ? points.at(i + 1)->position : to;
                    const auto at = static_cast<int64>(std::llround((points.at(i)->position - from) * rate));
                    const int64 end =
                        std::min(frames, static_cast<int64>(std::llround((next - from) * rate)));
                    if (at < 0 || end <= at) continue;
                    AudioStream* piece =
                        makeWarpStream(frames, ratio * semitonesToRatio(points.at(i)->value));
                    auto* over = new AudioCluster(piece);
                    // Each piece is a warp of the whole loop, cut at the very frames it replaces,
                    // so a change of pitch does not shift the timing.
                    if (AudioCluster* part = over->copyRange(at, end - at))
                    {
                        cluster->replaceRange(at, end - at, part);
                        part->releaseRef();
                    }
                    over->releaseRef();
                    piece->releaseRef();
                }
                loop = cluster;
            }
            // A context that was looked up is released; the one in the member is only borrowed
            // here.
            if (keys != transpose) keys->release();
        }
    if (!loop) loop = makeWarpStream(frames, ratio);
    auto* segment = new PAudioSegment(loop);
    loop->releaseRef();
    segment->setStart(from);
    segment->setEnd(to);
    {
        // getLength() reads the length under this lock, not under loopLock. getEventAt() already
        // holds loopLock here, so the order is loopLock first, then lock; taking them the other
        // way round elsewhere could deadlock.
        std::lock_guard<std::mutex> hold(lock);
        length = frames;
    }
    return segment;
}

// Answers with the loop at a time or, given the previous segment, with the one after it. The
// caller gets its own reference, beside the one kept in cached.
PAudioSegment* QebContextPreviewPlaylist::getEventAt(double seconds, PAudioSegment* previous)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(loopLock);
    const double time = std::max(0.0, seconds);
    const int32 before = loopOffset;
    alignToCycle();
    const bool moved = loopOffset != before;
    // The reader's first question in a block has no previous segment, so a loop that spans several
    // blocks is found here and not warped anew.
    if (cached && !previous && !moved && time >= cached->getStart() && time < cached->getEnd())
    {
        cached->retain();
        return cached;
    }
    if (cached) cached->releaseRef();
    cached = nullptr;
    int64 beat = 0;
    // After a shift of the grid the previous end is no longer a loop start, so the time asked for
    // decides.
    if (!previous || moved)
        beat = static_cast<int64>(std::floor(transport->secondsToPpq(time) / kTicksPerBeat));
    else
        // Continuing: the next loop starts on the beat the last one ended on.
        beat = static_cast<int64>(std::llround(transport->secondsToPpq(previous->getEnd()) / kTicksPerBeat));
    cached = makeLoop(loopStartFor(beat));
    if (!cached) return nullptr;
    cached->retain();
    return cached;
}

bool QebContextPreviewPlaylist::fill(int64 from, int64 to, int16 count, float** buffers)
{
    if (count < 1 || !buffers) return false;
    if (to <= from) return true;
    // Held across the rendering, which calls getEventAt() and locks it again on the same thread;
    // hence the recursive mutex.
    std::lock_guard<std::recursive_mutex> hold(loopLock);
    reader.render(from, to, count, buffers, 0);
    // Loops already passed are not read again.
    reader.forgetAllBut(cached);
    position.store(to, std::memory_order_release);
    return true;
}
