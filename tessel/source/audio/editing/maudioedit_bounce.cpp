// "Bounce": for every audio track with selected audio, what the selected
// events (or the range) make heard is written into one new file of the
// project's audio folder, silence where nothing plays; the file is marked
// tempo-synchronised with the tempo track's grid and, when the user agrees,
// one new event playing it replaces what was bounced. All tracks of one
// action are one undo step.

#include "audio/editing/maudioedit_render.h"
#include "audio/editing/maudioeditinterpreter.h"

#include "audio/deck/qebdeck.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioplayer.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/streams/audioaccessor.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/dialogs/ualert.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/transport/ttransportrangemapping.h"

#include <algorithm>
#include <cfloat>
#include <vector>

using Veltraxon::String;

namespace
{

constexpr int32 kBounceBlockFrames = 10000;
constexpr double kBounceProgressSeconds = 5.0;
constexpr int64 kBounceSpareBytes = 2048;
const char16* const kBounceTitle = u"Bounce Selection";
const char16* const kBounceDiskFull = u"There is not enough disk space for this operation!";
const char16* const kBounceFileError =
    u"There was a file error during bounce!\nThe function had to be canceled!";
const char16* const kBounceReplaceQuestion = u"Replace events?";

struct BounceTrack
{
    MAudioTrackEvent* track;
    // The context of the track's events.
    MContext* context;
};

bool bounceContains(const std::vector<MEvent*>& set, const MEvent* event)
{
    return std::find(set.begin(), set.end(), event) != set.end();
}

int64 bounceFrames(double seconds, double rate)
{
    return static_cast<int64>(seconds * rate + 0.5);
}

// The first file found along the queue, trying a segment's source stream before its playing
// stream. Segments with neither stream are passed over, and a queue of pure silence gives null,
// which the callers accept.
AudioFile* bounceReferenceFile(PEventQueue& segments)
{
    for (PEvent* item = segments.first(); item; item = static_cast<PEvent*>(item->getNext()))
    {
        auto* segment = static_cast<PAudioSegment*>(item);
        for (AudioStream* stream : {segment->getSourceStream(), segment->getStream()})
            if (AudioFile* file = stream ? stream->getAudioFile() : nullptr) return file;
    }
    return nullptr;
}

// The file's path: the track's name, else the reference file's, else
// "Bounce", made legal and unique in the folder, of the studio's record
// file type (a wave file without one).
FNPath* bouncePathFor(MAudioTrackEvent* track, AudioFile* reference, FNPath* folder)
{
    FFileType* type = nullptr;
    if (QebDeck* deck = QebDeck::instance()) type = dynamic_cast<FFileType*>(deck->getRecordFileFormat());
    if (!type) type = &WaveFileHandler::getFileType();
    const String extension(type->getDosType().length() > 0 ? type->getDosType().text16() : u"wav");
    String name(track->getName() ? track->getName() : u"");
    if (name.isEmpty() && reference && reference->getPath()) reference->getPath()->getBaseName(name, false);
    if (name.isEmpty()) name = String(u"Bounce");
    // The name is made legal before the dot and the extension are appended, so the replacement
    // character can't touch the separator. The path returned below carries one reference, which
    // the caller releases.
    if (FNFileSystem* system = FNFileSystem::instance()) system->makeLegalName(name, u'_');
    name.append(u'.').append(extension.text16());
    auto* path = new FNPath(name.text16(), *folder, FPath::kFile);
    path->makeUnique();
    return path;
}

enum class BounceOutcome
{
    kWritten,
    kStop,  // no space or no file: bouncing stops, earlier tracks are committed
    kAbort, // cancelled or a file error: nothing is committed
};

// Writes the collected segments over the window; the finished file (one
// reference) in `done`.
BounceOutcome bounceWrite(PEventQueue& segments, AudioEditRender::NewFile& out, FPath* path,
                          double windowLength, double rate, AudioFile*& done)
{
    done = nullptr;
    // Only an estimate for the space check and the progress display, cut down to whole frames. The
    // length actually written is the rounded total computed after the loop.
    const int64 frames = static_cast<int64>(windowLength * rate);
    uint64_t available = 0;
    const int64 frameBytes = std::max<int32>(out.getFile()->getFrameSize(), 1);
    // When the free space can't be determined the check is skipped and the bounce goes ahead.
    // Otherwise the sample data plus the spare bytes has to fit, or the user is told and bouncing
    // stops before the file is opened.
    if (AudioEditRender::getFreeSpace(path, available) &&
        static_cast<uint64_t>(frames * frameBytes + kBounceSpareBytes) > available)
    {
        UAlert::showMessage(kBounceDiskFull);
        return BounceOutcome::kStop;
    }
    if (!out.open()) return BounceOutcome::kStop;
    AudioAccessor* writer = out.getWriter();
    AudioEditRender::Progress progress(windowLength > kBounceProgressSeconds, path->getName().text16(),
                                       frames);

    bool failed = false;
    // Frames of the file filled so far. Segment starts are measured against it from 0, so they
    // count from the start of the window, and the queue has to be in ascending order for the gaps
    // to come out right.
    int64 written = 0;
    std::vector<uint8> block;
    std::vector<float> floats;
    for (PEvent* item = segments.first(); item && !failed && !progress.isCancelled();
         item = static_cast<PEvent*>(item->getNext()))
    {
        auto* segment = static_cast<PAudioSegment*>(item);
        if (!(segment->getLength() > 0.0)) continue;
        const int64 segStart = bounceFrames(segment->getStart(), rate);
        const int64 length = bounceFrames(segment->getLength(), rate);
        // Fills the gap before the segment: with nothing written yet and a start of 0.5 s at
        // 48000, 24000 frames of silence go out first.
        if (segStart > written)
        {
            if (!out.writeSilence(segStart - written, kBounceBlockFrames, &progress))
            {
                // writeSilence also gets the progress object, so a false result isn't taken as a
                // file error by itself; hasFailed() decides that.
                failed = out.hasFailed();
                break;
            }
            written = segStart;
        }
        // A segment without a stream leaves the written count where it is. Its time is then filled
        // by the gap test of the next segment, or by the silence after the loop if it was the last
        // one.
        AudioStream* stream = segment->getStream();
        if (!stream)
        {
            // Silence only moves on.
            continue;
        }
        AudioAccessor reader(stream, AudioCoding::kRead, 1);
        if (!reader.isValid())
        {
            failed = true;
            break;
        }
        const float gain = segment->getVolume();
        const int16 savedSize = writer->getSampleSize();
        const int32 savedFormat = writer->getSampleFormat();
        // A gain other than 1 needs samples that can be multiplied, so reader and writer both
        // switch to 32-bit float for this segment. At gain 1 the reader takes the writer's format
        // instead and the bytes pass through unaltered.
        const bool scaled = gain != 1.0f;
        if (scaled)
            for (AudioAccessor* side : {&reader, writer})
            {
                side->setSampleFormat(AudioCoding::kFloat);
                side->setSampleSize(32);
            }
        else
            reader.copyFormat(*writer);
        // Has to follow the format switch, because the size of a frame depends on it: a stereo
        // frame takes 4 bytes in 16 bit but 8 in 32-bit float, so a block of 10000 frames grows
        // from 40000 to 80000 bytes.
        const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
        block.resize(static_cast<std::size_t>(kBounceBlockFrames) * frameSize);
        reader.setPosition(bounceFrames(segment->getOffset(), rate));
        // This counter of copied frames hides the out parameter of the same name until the loop
        // ends. Short reads are fine, as the loop advances by what was really delivered.
        for (int64 done = 0; done < length;)
        {
            if (progress.isCancelled()) break;
            const auto want = static_cast<int32>(std::min<int64>(kBounceBlockFrames, length - done));
            const int32 got = reader.readFrames(want, block.data());
            // A read that delivers nothing before the segment is complete counts as a failure;
            // without this the loop would never end.
            if (got < 1)
            {
                failed = true;
                break;
            }
            if (scaled)
            {
                auto* samples = reinterpret_cast<float*>(block.data());
                for (int64 i = 0, n = int64(got) * writer->getChannels(); i < n; ++i)
                    samples[i] *= gain;
            }
            if (!out.write(block.data(), got))
            {
                failed = true;
                break;
            }
            done += got;
            progress.advance(got);
        }
        // The writer is shared by all segments, so its own format is put back before the next one,
        // also after a failed or cancelled copy. The next segment at gain 1 copies that format to
        // its reader.
        if (scaled)
        {
            writer->setSampleFormat(savedFormat);
            writer->setSampleSize(savedSize);
        }
        written += length;
    }
    // Silence up to the end of the window, so that the file is as long as the window even when the
    // last sound ends earlier. A window of 2 s whose sound stops at 1.5 s gets 24000 more frames
    // at 48000.
    const int64 total = bounceFrames(windowLength, rate);
    if (!failed && !progress.isCancelled() && total > written)
        failed = !out.writeSilence(total - written, kBounceBlockFrames, &progress) && out.hasFailed();
    const bool cancelled = progress.isCancelled();
    progress.close();
    // The file is finished only after a complete run. A failure, a cancel and a finish() that
    // returns null all meet in the branch below, where the file is abandoned; the message is left
    // out when the user cancelled.
    if (!failed && !cancelled) done = out.finish();
    if (!done)
    {
        out.abandon();
        if (!cancelled) UAlert::showMessage(kBounceFileError);
        return BounceOutcome::kAbort;
    }
    return BounceOutcome::kWritten;
}

} // namespace

// With checkOnly it answers 1 at the first selected event on an unlocked audio track and changes
// nothing. Otherwise it returns 1 once at least one file has been written and put into the pool,
// even if the user keeps the old events, and 0 if not or after an abort.
int32 MAudioEditInterpreter::bounceSelection(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    MContext* first = unit ? unit->getFirstContext() : nullptr;
    MRoot* root = first ? first->getRoot() : nullptr;
    PPool* pool = root ? PPool::of(root) : nullptr;
    if (!pool) return 0;

    bool hasRange = false;
    double windowStart = -1.0;
    double windowEnd = -1.0;
    std::vector<MEvent*> set;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    // A range must touch at least one element and have a positive length; it then gives all tracks
    // the same window. Without a range only an event selection is accepted, and each track later
    // works out its own window.
    if (unit->getRangeSelection(rangeStart, rangeEnd))
    {
        if (unit->countRangeElements() < 1 || !(rangeEnd > rangeStart)) return 0;
        hasRange = true;
        windowStart = rangeStart;
        windowEnd = rangeEnd;
    }
    else if (unit->getSelectionKind() != MEditUnit::kEventSelection)
        return 0;
    unit->getSelectedEvents(set, nullptr);

    std::vector<BounceTrack> tracks;
    for (MEvent* event : set)
    {
        MContext* context = unit->getEventContext(event);
        MEvent* track = context ? context->getTrack() : nullptr;
        if (!track || !track->isA("MAudioTrackEvent") || track->isLocked()) continue;
        if (checkOnly) return 1;
        // Several selected events may lie on one track, which must be bounced once. The context of
        // the first of them is kept for the whole track.
        if (std::none_of(tracks.begin(), tracks.end(),
                         [track](const BounceTrack& t) { return t.track == track; }))
            tracks.push_back({static_cast<MAudioTrackEvent*>(track), context});
    }
    if (tracks.empty()) return 0;

    const double rate = root->getSampleRate() > 0.0 ? root->getSampleRate() : PAudioClip::kDefaultRate;
    MCommandPreparer preparer(root, nullptr, false);
    bool bounced = false;
    bool asked = false;
    bool replace = false;
    for (const BounceTrack& item : tracks)
    {
        MAudioTrackEvent* track = item.track;
        MContext* context = item.context;
        // Without a range these are starting values for the minimum and maximum below: events from
        // 2 to 4 s and from 5 to 9 s give a window of 2 to 9 s. If no event is found, end stays
        // below start and the track is skipped.
        double start = hasRange ? windowStart : DBL_MAX;
        double end = hasRange ? windowEnd : 0.0;

        // Only the bounced events are heard while the track is collected.
        std::vector<MEvent*> all;
        std::vector<MEvent*> bounceList;
        if (MDataNode* list = track->getChildNode())
            if (MAccessor* accessor = list->createAccessor(MAccessor::kRead))
            {
                while (MEvent* event = accessor->next())
                {
                    all.push_back(event);
                    // The mute state is saved for each event of the track, selected or not,
                    // because the restoring loop after the collection runs over the same list.
                    event->saveMuteState();
                    if (bounceContains(set, event))
                    {
                        bounceList.push_back(event);
                        if (!hasRange)
                        {
                            start = std::min(start, context->getEventStart(event));
                            end = std::max(end, context->getEventEnd(event));
                        }
                    }
                    else
                        event->setMuted(true);
                }
                accessor->release();
            }
        MAudioCollector collector;
        collector.setOptions(MAudioPlayer::kMutedSkip, true);
        bool collected = false;
        if (!bounceList.empty() && end > start)
            if (MPlayContext* play = MAudioPlayer::findTrackContext(track))
            {
                collected = collector.collectRange(*play, track, start, hasRange ? end - start : 0.0);
                play->releaseRef();
            }
        // Runs before any of the exits below, so the temporary muting is undone whether or not the
        // collection succeeded.
        for (MEvent* event : all)
            event->restoreMuteState();
        if (!collected) continue;

        FPath* folder = pool->getAudioFolderPath();
        if (!folder) continue;
        // The new path is built from an FNPath, so a folder of another kind can't be used. The
        // folder's reference is released on this way out as well as on the normal one.
        if (!folder->isA("FNPath"))
        {
            folder->releaseRef();
            continue;
        }
        PEventQueue& segments = collector.getOutput();
        AudioFile* reference = bounceReferenceFile(segments);
        FNPath* path = bouncePathFor(track, reference, static_cast<FNPath*>(folder));
        folder->releaseRef();

        AudioFile* written = nullptr;
        // Stays at kStop when no file object could be made, which ends the bounce but keeps the
        // tracks already done.
        BounceOutcome outcome = BounceOutcome::kStop;
        {
            AudioEditRender::NewFile out(path);
            if (AudioFile* file = out.getFile())
            {
                // The reference file's format comes first and the project's rate, sample size and
                // sample format are laid over it. In the other order the reference would overwrite
                // the project's settings.
                if (reference) file->takeOverFormat(reference, false);
                const int32 bits = root->getSampleFormat();
                file->setSampleRate(static_cast<float>(rate));
                file->setSampleSize(bits);
                // 32 bits are stored as float, 8 bits as unsigned and other sizes, such as 16 or
                // 24, as signed integers.
                file->setSampleFormat(bits == 32
                                          ? AudioCoding::kFloat
                                          : (bits == 8 ? AudioCoding::kUnsigned : AudioCoding::kSigned));
                file->setOriginTime(start);
                if (root->getTempoTrackEvent())
                {
                    auto* grid = new PGridDefinition;
                    const int32 level = grid->defineFromProject(root, start, end - start);
                    grid->writeToFile(file, false);
                    file->setIntInfo("Quantization Grid", level, 0);
                    file->setIntInfo("TempoSync", 1, 0);
                    grid->releaseRef();
                }
                outcome = bounceWrite(segments, out, path, end - start, rate, written);
            }
        }
        path->releaseRef();
        // Leaves before the commit, so replacements prepared for earlier tracks are not carried
        // out. kStop only breaks the loop, and the commit after it still covers those tracks.
        if (outcome == BounceOutcome::kAbort) return 0;
        if (outcome == BounceOutcome::kStop) break;

        auto* clip = new PAudioClip(written);
        written->releaseRef();
        clip->setMediaFlags(PMediaDescriptor::kMediaSkipImageLookup);
        clip->setOriginTime(start + TTransportRangeMapping::getTimeOffset());
        // The clip goes into the pool directly and not through the preparer, so it is there
        // whichever way the question below is answered.
        pool->insertMedium(clip);
        bounced = true;
        // Asked once per action, after the first file has been written; the answer then holds for
        // the remaining tracks.
        if (!asked)
        {
            replace = UAlert::ask(kBounceReplaceQuestion, u"Replace", u"No") == 1;
            asked = true;
        }
        if (replace)
        {
            auto* event = new MAudioEvent(clip);
            context->moveEventTo(event, start, false);
            context->setEventEnd(event, end);
            event->setSelected(true);
            // The list can't be empty here, because a track without bounced events was never
            // collected and has been skipped above.
            MEvent* firstBounced = bounceList.front();
            if (firstBounced->isA("MAudioEvent"))
            {
                auto* audio = static_cast<MAudioEvent*>(firstBounced);
                event->setDescription(audio->getDescription());
                event->setVertical(audio->getVertical());
            }
            else
                event->setDescription(firstBounced->getName());
            // A range removes only the stretch inside the window and leaves the rest of events
            // that reach beyond it, while an event selection removes the bounced events whole. The
            // qualified name calls the MEditMethods version even where a derived class overrides
            // it.
            if (hasRange)
                MAudioEditMethods::getInstance().MEditMethods::deleteRange(
                    &preparer, context, start, end - start, false, nullptr, false);
            else
                for (MEvent* gone : bounceList)
                    preparer.prepareRemove(gone, context, false, true);
            // The preparer takes over the reference.
            preparer.prepareInsert(event, context, false);
        }
        clip->releaseRef();
    }
    // Nothing is queued when the user declined to replace, and then no undo step is made.
    if (!preparer.isEmpty()) preparer.commit(kBounceTitle);
    return bounced ? 1 : 0;
}
