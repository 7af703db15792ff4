// "Freeze Timestretch and Transpose": every selected event that plays its
// clip stretched or transposed is rendered through its warp stream into a
// new file of the project's audio folder and plays a new clip on it. Events
// that would render the same audio share one file. One undo step; the
// written files stay on disk.

#include "audio/editing/maudioedit_render.h"
#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/eventplaybackstream.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/pstretchalgorithmcontroller.h"
#include "audio/warp/pstretchsetup.h"
#include "audio/warp/twarpscale.h"
#include "base/actions/gaction.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr int32 kFreezeBlockFrames = 0x8000;
constexpr double kFreezeProgressSeconds = 5.0;
constexpr int32 kFreezeMpexAlgorithm = 3;
constexpr int32 kFreezeMpexChannels = 8;
const char16* const kFreezeTitle = u"Freeze Timestretch and Transpose";
const char16* const kFreezeConvertError = u"Convert error - Please try to use different settings.";
const char16* const kFreezeMpexMessage =
    u"MPEX 2 can not process more than 8 channels. Please use another algorithm!";

// One rendering job: the event that gets rendered, its context, and the events that share the
// result.
struct FreezeItem
{
    MAudioEvent* event;
    MContext* context;
    // Events that render the same audio and take the same new clip.
    std::vector<std::pair<MAudioEvent*, MContext*>> group;
};

// A clip with a warp scale qualifies even when both factors are 1.0, since the scale alone can
// bend its timing. The clip must have its file and be available, which later code relies on when
// it uses the clip of an item unchecked.
bool freezeQualifies(MAudioEvent* event)
{
    PAudioClip* clip = event ? event->getAudioClip() : nullptr;
    if (!clip || !clip->getAudioFile() || !clip->isAvailable()) return false;
    CmObject* scale = clip->getObject("Warpscale");
    return (scale && scale->isA("TWarpScale")) || event->getPitchFactor() != 1.0 ||
           event->getStretchFactor() != 1.0;
}

double freezeRateOf(MRoot* root)
{
    const double rate = root ? root->getSampleRate() : 0.0;
    return rate > 0.0 ? rate : PAudioClip::kDefaultRate;
}

// The formant mode of a setup made here: on when a scanned event is
// transposed. The scan stops at the first event stretched beyond 0.5 to 2.0,
// so that later events do not count.
int32 freezeDefaultFormantMode(const std::vector<FreezeItem>& items)
{
    for (const FreezeItem& item : items)
    {
        // The pitch is tested before the stretch, so an event that is both transposed and
        // stretched beyond the limits still counts. With a first event stretched by 2.5 and a
        // second one transposed, the scan stops at the first and the result is 0.
        if (item.event->getPitchFactor() != 1.0) return 1;
        const double stretch = item.event->getStretchFactor();
        if (stretch < 0.5 || stretch > 2.0) break;
    }
    return 0;
}

bool freezeHasWideClip(const std::vector<FreezeItem>& items)
{
    // Eight channels still pass; nine or more make the clip too wide.
    for (const FreezeItem& item : items)
        if (AudioFile* file = item.event->getAudioClip()->getAudioFile();
            file && file->getChannels() > kFreezeMpexChannels)
            return true;
    return false;
}

// The dialog on the setup, again while the algorithm stays one that cannot
// take the channels. False when cancelled.
bool freezeRunDialog(PStretchSetup* setup, const std::vector<FreezeItem>& items)
{
    // The dialog edits the setup in place, so a further round opens with the choices made before.
    // Each round makes its own controller and releases it before looking at the result.
    for (;;)
    {
        auto* controller = new PStretchAlgorithmController(setup, nullptr);
        const bool confirmed = UStandardDialog::runModal("BounceWarpDialog", controller, 0, kFreezeTitle);
        controller->releaseRef();
        if (!confirmed) return false;
        if (setup->algorithm != kFreezeMpexAlgorithm || !freezeHasWideClip(items)) return true;
        UAlert::showMessage(kFreezeMpexMessage);
    }
}

enum class FreezeOutcome
{
    kDone,
    kSkipped,
    kCancelled,
};

// Renders one event; on success `made` is the new clip (one reference).
FreezeOutcome freezeRender(MAudioEvent* event, MContext* context, FPath* folder, double rate,
                           PAudioClip*& made)
{
    made = nullptr;
    PAudioClip* clip = event->getAudioClip();
    AudioStream* clipStream = clip->getCluster();
    AudioFile* clipFile = clip->getAudioFile();
    // kSkipped is the answer for whatever can't be rendered, from a missing stream to a failed
    // write. The caller goes on with the other events and reports it once at the end.
    if (!clipStream || !clipFile || !clipFile->getPath()) return FreezeOutcome::kSkipped;

    // Declared at function level so that it outlives the use of the stream, which is handed its
    // address when the event is warped.
    TWarpScale scale;
    const bool warped = EventPlayback::prepareEventWarp(*event, *context, scale);
    const double offset = context->getEventOffset(event);
    const double length = context->getEventLength(event);
    // Both ends are rounded, not the length, so that neighbouring spans meet without a gap or
    // overlap. An offset and a length of 10.4 frames each give 10 and 21, thus 11 frames, where
    // rounding the length alone would give 10.
    const auto first = static_cast<int64>(offset * rate + 0.5);
    const auto end = static_cast<int64>((offset + length) * rate + 0.5);
    if (end <= first) return FreezeOutcome::kSkipped;
    AudioWarpStream* stream = AudioEditRender::makeFreezeStream(
        clipStream, clip, first, end, warped ? &scale : nullptr, event->getPitchFactor());
    // A stream may exist and still not be ready, so its reference has to be released on this way
    // out too.
    if (!stream || !stream->isReady())
    {
        if (stream) stream->releaseRef();
        return FreezeOutcome::kSkipped;
    }

    auto* path =
        new FNPath(clipFile->getPath()->getName().text16(), *static_cast<FNPath*>(folder), FPath::kFile);
    // The new file starts from the name of the clip's own file; making the path unique keeps it
    // from landing on an existing file. The cast above holds because freezeTimeStretch turns away
    // folders that are not an FNPath.
    path->makeUnique();
    // Stays at kSkipped unless the copy is cancelled or completed, so a missing file, a failed
    // open and an invalid reader need no branches of their own. The inner scope ends the reader
    // and the new file before the stream and the path they work with are released.
    FreezeOutcome outcome = FreezeOutcome::kSkipped;
    {
        AudioEditRender::NewFile out(path);
        AudioFile* file = out.getFile();
        if (file) file->takeOverFormat(clipStream, false);
        AudioAccessor reader(stream, AudioCoding::kRead, 1);
        if (file && out.open() && reader.isValid())
        {
            // The reader delivers samples in the writer's format, so the buffer goes from one to
            // the other without conversion here. For 16-bit stereo, 32768 frames of 4 bytes make a
            // buffer of 131072 bytes.
            reader.copyFormat(*out.getWriter());
            const int32 frameSize = std::max<int32>(out.getWriter()->getFrameSize(), 1);
            std::vector<uint8> buffer(static_cast<std::size_t>(kFreezeBlockFrames) * frameSize);
            int64 remaining = end - first;
            AudioEditRender::Progress progress(static_cast<double>(remaining) / rate > kFreezeProgressSeconds,
                                               path->getName().text16(), remaining);
            // The stream counts its frames on the rendered side, from the same zero as the event's
            // offset, so reading begins at the first frame of the span and not at 0.
            reader.setPosition(first);
            bool failed = false;
            while (remaining > 0 && !progress.isCancelled())
            {
                const auto want = static_cast<int32>(std::min<int64>(remaining, kFreezeBlockFrames));
                const int32 got = reader.readFrames(want, buffer.data());
                // A stream that delivers nothing before the span is complete
                // would never end the copy.
                if (got <= 0 || !out.write(buffer.data(), got))
                {
                    failed = true;
                    break;
                }
                remaining -= got;
                progress.advance(got);
            }
            const bool cancelled = progress.isCancelled();
            progress.close();
            // A cancel takes precedence over a failure, because it ends the whole command while a
            // failure only skips this event.
            if (cancelled)
                outcome = FreezeOutcome::kCancelled;
            else if (!failed)
            {
                // A null result from finish() leaves the outcome at kSkipped and made at null.
                if (AudioFile* written = out.finish())
                {
                    made = new PAudioClip(written);
                    written->releaseRef();
                    outcome = FreezeOutcome::kDone;
                }
            }
        }
    }
    path->releaseRef();
    if (outcome != FreezeOutcome::kDone)
    {
        stream->releaseRef();
        return outcome;
    }

    made->setMediaFlags(PMediaDescriptor::kMediaSkipImageLookup);
    made->setOriginTime(clip->getOriginTime());
    // The rendered audio runs at another speed than the source, so the clip's tempo is scaled to
    // match. If 96000 source frames became 48000, the ratio is 0.5 and 120 BPM turns into 240.
    // This needs the stream's position mapping, so it has to come before the stream is released.
    if (warped)
    {
        // Source frames the rendered span came from.
        const double mappedStart = stream->sourcePositionAt(first);
        const double mappedEnd = stream->sourcePositionAt(end);
        // Rounded to whole frames. The test below keeps an empty or reversed mapping, and a clip
        // without a tempo, out of the division.
        const double source = static_cast<double>(static_cast<int64>(mappedEnd - mappedStart + 0.5));
        if (source > 0.0 && clip->getMusicalTempo() > 0.0)
        {
            const double ratio = static_cast<double>(end - first) / source;
            made->setMusicalTempo(clip->getMusicalTempo() / ratio);
        }
    }
    stream->releaseRef();
    return FreezeOutcome::kDone;
}

// Never null: it starts with the default maker, and the setter puts that back when given null, so
// makeFreezeStream calls it without a check.
AudioEditRender::FreezeStreamMaker gFreezeStreamMaker = &EventPlayback::createWarpStream;

} // namespace

QUIVRA_OPTIONAL_SEAM(audioEditRenderSetFreezeStreamMakerSeam, "AudioEditRender::setFreezeStreamMaker",
                     "tessel_audio");

// Returns the maker used so far, so that a caller can put it back later. Null selects the default
// and is also what marks the seam as not installed.
AudioEditRender::FreezeStreamMaker AudioEditRender::setFreezeStreamMaker(FreezeStreamMaker maker)
{
    audioEditRenderSetFreezeStreamMakerSeam.setInstalled(maker != nullptr);
    FreezeStreamMaker previous = gFreezeStreamMaker;
    gFreezeStreamMaker = maker ? maker : &EventPlayback::createWarpStream;
    return previous;
}

AudioWarpStream* AudioEditRender::makeFreezeStream(AudioStream* clipStream, PAudioClip* clip, int64 first,
                                                   int64 end, const TWarpScale* scale, double pitchFactor)
{
    return gFreezeStreamMaker(clipStream, clip, first, end, scale, pitchFactor);
}

bool MAudioEditInterpreter::rendersEqually(MAudioEvent* a, MContext* ca, MAudioEvent* b, MContext* cb)
{
    if (!a || !b || !ca || !cb) return false;
    // The values are compared exactly, without a tolerance, so the slightest difference gives an
    // event its own file.
    if (a->getAudioClip() != b->getAudioClip() || a->getPitchFactor() != b->getPitchFactor() ||
        a->getStretchFactor() != b->getStretchFactor() || a->getOffset() != b->getOffset() ||
        a->getLength() != b->getLength())
        return false;
    PAudioClip* clip = a->getAudioClip();
    // Unless the clip is musical, the equal values above settle it. For a musical clip the tempo
    // along each event matters too, since the same clip at two places can be rendered differently.
    if (!clip || !clip->isMusical()) return true;
    MRoot* root = cb->getRoot();
    MTempoTrackEvent* track = root ? root->getTempoTrackEvent() : nullptr;
    if (!track) return true;

    const double sa = track->secondsToPpq(ca->getEventStart(a));
    const double sb = track->secondsToPpq(cb->getEventStart(b));
    const double ea = track->secondsToPpq(ca->getEventEnd(a));
    const double eb = track->secondsToPpq(cb->getEventEnd(b));
    // The tempo at both ends is compared first, which catches events under different tempos even
    // when no tempo change lies inside them.
    if (track->getTempo(sa) != track->getTempo(sb) || track->getTempo(ea) != track->getTempo(eb))
        return false;

    const int32 count = track->countEvents();
    int32 ia = 0;
    int32 ib = 0;
    // Moves each index to the first tempo event at or after the start of its audio event.
    while (ia < count && track->eventAt(ia)->getStart() < sa)
        ++ia;
    while (ib < count && track->eventAt(ib)->getStart() < sb)
        ++ib;
    while (ia < count && ib < count)
    {
        MTempoEvent* changeA = track->eventAt(ia);
        MTempoEvent* changeB = track->eventAt(ib);
        const double pa = changeA->getStart();
        const double pb = changeB->getStart();
        if (pa > ea && pb > eb) return true;
        // Changes are compared by their distance from the start of their own event. With starts at
        // 4 and 20, changes at 6 and 22 are both 2 away and match if tempo and function value
        // agree as well.
        if (pa - sa != pb - sb || changeA->getBpm() != changeB->getBpm() ||
            changeA->getFunctionValue() != changeB->getFunctionValue())
            return false;
        ++ia;
        ++ib;
        if (ia >= count || ib >= count) return true;
        const double nextA = track->eventAt(ia)->getStart();
        const double nextB = track->eventAt(ib)->getStart();
        if ((nextA > ea || nextA == pa) && (nextB > eb || nextB == pb)) return true;
    }
    return true;
}

// With checkOnly it answers 1 at the first event that qualifies, before any folder or dialog is
// touched. A cancel in the dialog or during rendering gives 0; a run that reaches the end gives 1,
// even if some events were skipped.
int32 MAudioEditInterpreter::freezeTimeStretch(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    Candidates candidates;
    if (!collectAudioEvents(unit, candidates, checkOnly, kEventSelectionOnly)) return 0;
    std::vector<FreezeItem> items;
    for (const auto& [event, context] : candidates.pairs)
    {
        auto* audio = static_cast<MAudioEvent*>(event);
        if (!freezeQualifies(audio)) continue;
        if (checkOnly) return 1;
        items.push_back({audio, context, {}});
    }
    if (items.empty()) return 0;
    MRoot* root = items.front().context->getRoot();
    PPool* pool = root ? PPool::of(root) : nullptr;
    FPath* folder = pool ? pool->getAudioFolderPath() : nullptr;
    if (!folder) return 0;
    if (!folder->isA("FNPath"))
    {
        folder->releaseRef();
        return 0;
    }

    PStretchSetup* setup = nullptr;
    FDefaultPool* defaults = FDefaultPool::instance();
    // The dialog works on a copy of the stored setup, so its changes don't reach the stored
    // object. Without a stored one, a setup is made that leaves only the realtime algorithm open
    // to choice.
    if (CmObject* stored = defaults ? defaults->getObject("BounceWarp", "Setup", "PStretchSetup") : nullptr)
        setup = new PStretchSetup(*static_cast<PStretchSetup*>(stored));
    else
    {
        setup = new PStretchSetup;
        setup->excludeAll(true);
        setup->setExcluded(PStretchSetup::kRealtimeAlgorithm, false);
        setup->algorithm = PStretchSetup::kRealtimeAlgorithm;
        setup->preset = -1;
        setup->formantMode = freezeDefaultFormantMode(items);
    }
    const bool confirmed = freezeRunDialog(setup, items);
    // Read before the release, which may destroy the setup.
    const int32 algorithm = setup->algorithm;
    setup->releaseRef();
    if (!confirmed)
    {
        folder->releaseRef();
        return 0;
    }

    MCommandPreparer preparer(root, nullptr, false);
    const double rate = freezeRateOf(root);
    bool convertError = false;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        FreezeItem& item = items[i];
        // Walks from the back so that erasing moves only items already compared, and the reference
        // to item i stays valid because erased items lie behind it. From A, B, A, B the first
        // round takes the second A, and the next round the second B.
        for (std::size_t j = items.size() - 1; j > i; --j)
            if (rendersEqually(item.event, item.context, items[j].event, items[j].context))
            {
                item.group.emplace_back(items[j].event, items[j].context);
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(j));
            }
        if (algorithm != PStretchSetup::kRealtimeAlgorithm) continue;

        PAudioClip* made = nullptr;
        const FreezeOutcome outcome = freezeRender(item.event, item.context, folder, rate, made);
        // Leaves without a commit, so replacements queued for earlier events are dropped as well.
        // There is no clip to release, as made is set only on success.
        if (outcome == FreezeOutcome::kCancelled)
        {
            folder->releaseRef();
            return 0;
        }
        if (outcome == FreezeOutcome::kSkipped)
        {
            convertError = true;
            continue;
        }
        auto* replace = new MAudioClipReplaceCommand(item.event, audioEventNodeOf(item.context), made, 0);
        // Only the command for the rendered event carries the pool flag, so each new clip asks for
        // the replacement in the pool once; the events of the group just switch to the clip.
        replace->setFlags(MAudioClipReplaceCommand::kReplaceInPool | MAudioClipReplaceCommand::kKeepRange);
        preparer.addCommand(replace);
        rebaseFrozenEvent(&preparer, made, item.event, item.context);
        for (const auto& [other, context] : item.group)
        {
            // An audio event plays its clip rather than a child node: the
            // clip replacement is how it takes the shared clip.
            auto* share = new MAudioClipReplaceCommand(other, audioEventNodeOf(context), made, 0);
            share->setFlags(MAudioClipReplaceCommand::kKeepRange);
            preparer.addCommand(share);
            rebaseFrozenEvent(&preparer, made, other, context);
        }
        made->releaseRef();
    }
    folder->releaseRef();
    if (!preparer.isEmpty()) preparer.commit(kFreezeTitle);
    // Shown after the commit, so the events that could be rendered already play their new clips,
    // and once however many were skipped.
    if (convertError) UAlert::showMessage(kFreezeConvertError);
    return 1;
}
