// The drop zone's project material: audio events written as new loop files
// of the user content with the project's musical attributes, MIDI parts
// saved as MIDI loops and tracks as track presets.

#include "media/browser/dropzone.h"
#include "base/object/fseam.h"

#include "media/content/contentmanager.h"
#include "media/database/databasemedium.h"
#include "media/lists/medialistimp.h"
#include "media/loops/pmidiloopmanager.h"

#include "audio/editing/maudioedit_render.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioplayer.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/files/audiofile.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/utilities/cmrational.h"
#include "editors/timeview/mtimeview.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/model/mmidipartevent.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/events/prootkeyholder.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace WzMedia
{

namespace
{

// Frames handled per pass of the write loop. The block buffer is sized from it, so no pass may ask
// for more.
constexpr int32 kLoopBlockFrames = 10000;
constexpr double kLoopProgressSeconds = 5.0;
constexpr uint64_t kLoopSpareBytes = 2048;

const UTranslatedString kSaveAudioLoopText(u"Save Audio Loop");
const UTranslatedString kNoDiskSpaceText(u"There is not enough disk space for this operation!");
const UTranslatedString kExportFileErrorText(u"There was a file error during export!");

DropZone::LoopHooks dropZoneLoopHooks;

// The studio's record file type, else the first registered audio file type.
const FFileType* loopFileType()
{
    if (PStudio* studio = PStudio::instance())
        if (auto* device = dynamic_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")))
            if (auto* type = dynamic_cast<FFileType*>(device->getRecordFileFormat())) return type;
    // The array borrows its types: with ownership 0 the pointer returned from it stays usable
    // after the array is gone.
    CmArray types(0, 10);
    types.ownership = 0;
    AudioFile::addFileTypes(types, 0, 0);
    return types.count() > 0 ? dynamic_cast<FFileType*>(types.at(0)) : nullptr;
}

// The chosen name with the file type's extension, so that the writer of
// that type writes it.
std::string withExtension(const std::string& chosen, const FFileType* type)
{
    if (!type) return chosen;
    const std::string extension = utf8Of(Veltraxon::String(type->getUnixType()));
    if (extension.empty()) return chosen;
    // With a type whose extension is "wav", "Loop" becomes "Loop.wav", "Loop.wav" stays as it is
    // and "Loop.2" becomes "Loop.2.wav", since the extension goes after whatever the name ends in.
    if (FNPath::fromNative(chosen, FPath::kFile).getFileType().matches(*type)) return chosen;
    return chosen + "." + extension;
}

// The stream segment the loop is read from: the first that holds frames of
// the event's range, with the frame of the range start inside it.
struct LoopSource
{
    AudioStream* stream = nullptr;
    int64 offset = 0;
};

// Works in frames of the cluster's rate. With an event offset of 2 s and a length of 3 s at 48000
// the range is 96000 to 240000; a segment from 90000 to 300000 with an offset of 500 then gives
// 500 + 6000 = 6500.
LoopSource findLoopSource(MAudioEvent& event, MContext& context, double length)
{
    LoopSource found;
    PAudioClip* clip = event.getAudioClip();
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    if (!cluster) return found;
    const double rate = cluster->getSampleRate() > 0.0f ? cluster->getSampleRate() : PAudioClip::kDefaultRate;
    const int64 from = DropZone::secondsToFrames(context.getEventOffset(&event), rate, true);
    // At least one frame, so that an event of no length still finds the segment under its offset.
    const int64 to = from + std::max<int64>(DropZone::secondsToFrames(length, rate, true), 1);
    for (int32 i = 0; i < cluster->countSegments(); ++i)
    {
        AClusterSegment* segment = cluster->getSegment(i);
        if (!segment || segment->getEnd() <= from || segment->getStart() >= to) continue;
        const int64 start = std::max(from, segment->getStart());
        if (!segment->getStream() || std::min(to, segment->getEnd()) - start <= 0) continue;
        found.stream = segment->getStream();
        found.offset = segment->getOffset() + (start - segment->getStart());
        return found;
    }
    return found;
}

// Whether the event sounds other than its file's frames: a fade that plays
// or a volume other than 1. A crossfade's partner is left out of a loop,
// and so is the crossfade.
bool loopIsShaped(MAudioEvent& event)
{
    // Asked before the partners, so a crossfaded event with a volume of 0.5 still counts as
    // shaped.
    if (event.getVolume() != 1.0f) return true;
    if (event.getPrevPartner() || event.getNextPartner()) return false;
    return (event.getFadeIn() && event.getFadeInLength() > 0.0) ||
           (event.getFadeOut() && event.getFadeOutLength() > 0.0);
}

void setLoopText(IAttributes& info, const char* key, const char16* text)
{
    if (text && *text) info.setAttribute(key, Variant(text), 0);
}

// A medium a saver made keeps its file as the path object under "FilePath",
// which the import search selects and the import observer waits for.
void keepFilePath(IMedium& medium, FPath* path)
{
    if (path && !getMediumFilePath(&medium)) setMediumFilePath(&medium, path);
}

// The view that shows the events of a drag: a selection's owner, else the
// view the drag came from.
MTimeView* dropZoneTimeView(CmObject* owner)
{
    return dynamic_cast<MTimeView*>(owner);
}

} // namespace

// Tests only: the program writes loops as the studio's record file type.
QUIVRA_OPTIONAL_SEAM(dropZoneLoopHooksSeam, "DropZone::setLoopHooks", "orlin_media");

// Hands back the hooks that were in force, so that a caller can restore them with a second call.
// The seam counts as installed only while a file type hook is set.
DropZone::LoopHooks DropZone::setLoopHooks(const LoopHooks& hooks)
{
    dropZoneLoopHooksSeam.setInstalled(hooks.fileType != nullptr);
    LoopHooks before = dropZoneLoopHooks;
    dropZoneLoopHooks = hooks;
    return before;
}

// Rounding adds half a frame and cuts, which gives the nearest frame for times from zero up.
// 0.99999 s at 44100 is 44099.559 frames: 44100 with rounding, 44099 without.
int64 DropZone::secondsToFrames(double seconds, double rate, bool rounding)
{
    const double frames = seconds * rate;
    return static_cast<int64>(rounding ? frames + 0.5 : frames);
}

// Frames over rate give seconds, and seconds times tempo over 60 give beats, rounded to the
// nearest whole one: 96000 frames at 48000 and tempo 120 are 2 s and 4 beats. The negated test
// also turns away a rate that is not a number.
int64 DropZone::beatsOf(int64 frames, double tempo, double rate)
{
    if (!(rate > 0.0)) return 0;
    return static_cast<int64>(std::floor(static_cast<double>(frames) * tempo / (rate * 60.0) + 0.5));
}

// Signature and root key come first because they can do without a tempo track; tempo and beats
// need one and are left out when there is none. Without a signature track the signature is 4/4.
void DropZone::setMusicalAttributes(IMedium* medium, MContext* context, MEvent* event)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    IAttributes* info = medium ? medium->getInfo() : nullptr;
    if (!root || !info || !event) return;
    const double start = context->getEventStart(event);
    MTempoTrackEvent* tempoTrack = root->getTempoTrackEvent();
    int16 numerator = 4;
    int16 denominator = 4;
    if (MSignatureTrackEvent* signatures = root->getSignatureTrackEvent())
    {
        // Signatures are looked up by musical position, so the start in seconds is turned into
        // ticks first, by the tempo track where there is one.
        const double ticks = tempoTrack ? tempoTrack->secondsToPpq(start) : context->secondsToPpq(start);
        const MSignatureTrackEvent::SignatureAt at = signatures->getSignatureAt(ticks);
        numerator = at.numerator;
        denominator = at.denominator;
    }
    // The set keeps the reference it is given.
    auto* signature = new CmRational(numerator, denominator);
    info->setAttribute("MusicalSignature", Variant(static_cast<Veltraxon::FUnknown*>(signature)), 0);
    if (const int32 key = PRootKeyHolder::instance().getKey(); key != -1)
        info->setAttribute("MusicalRootKey", Variant(static_cast<int64>(key)), 0);
    if (!tempoTrack) return;
    // Outside rehearsal mode the tempo at the event's start stands for the whole loop; tempo
    // changes further on in the event do not enter the beat count.
    const double tempo =
        tempoTrack->isRehearsalMode() ? tempoTrack->getRehearsalTempo() : tempoTrack->getTempoAtTime(start);
    info->setAttribute("MusicalTempo", Variant(tempo), 0);
    const double rate = root->getSampleRate() > 0.0 ? root->getSampleRate() : MRoot::kDefaultSampleRate;
    // Cut rather than rounded, as writeAudioLoop does for its frame count, so the beats are
    // counted from the length that is written.
    const int64 frames = secondsToFrames(context->getEventEnd(event) - start, rate, false);
    info->setAttribute("MusicalBeats", Variant(beatsOf(frames, tempo, rate)), 0);
}

// Finds the source before it creates the file, then fills the file block by block up to the frame
// count of the event. Returns true only once the new file is finished; a failed or cancelled write
// is abandoned.
bool DropZone::writeAudioLoop(MAudioEvent* event, MContext* context, FPath* path)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    if (!event || !root || !path) return false;
    const double start = context->getEventStart(event);
    const double length = context->getEventEnd(event) - start;
    const LoopSource source = findLoopSource(*event, *context, length);
    AudioFile* sourceFile = source.stream ? source.stream->getAudioFile() : nullptr;
    if (!sourceFile) return false;

    const double rate = root->getSampleRate() > 0.0 ? root->getSampleRate() : MRoot::kDefaultSampleRate;
    const int32 bits = root->getSampleFormat() > 0 ? root->getSampleFormat() : sourceFile->getSampleSize();
    AudioEditRender::NewFile out(path);
    AudioFile* file = out.getFile();
    if (!file) return false;
    // Has to come before the setters below, which replace the rate, size and format taken from the
    // source.
    file->takeOverFormat(sourceFile, false);
    file->setSampleRate(static_cast<float>(rate));
    file->setSampleSize(bits);
    file->setSampleFormat(bits == 32 ? AudioCoding::kFloat
                                     : (bits == 8 ? AudioCoding::kUnsigned : AudioCoding::kSigned));
    file->setOriginTime(start);
    for (const char* option : {"TempoSync", "ChunkBroadast", "ChunkIXML"})
        file->setIntInfo(option, 1, 0);

    const int64 frames = secondsToFrames(length, rate, false);
    uint64_t available = 0;
    const auto frameBytes = static_cast<uint64_t>(std::max<int32>(file->getFrameSize(), 1));
    // If the free space cannot be told, the write goes ahead unchecked. 10 s at 48000 with frames
    // of 6 bytes need 2880000 + 2048 = 2882048 bytes.
    if (AudioEditRender::getFreeSpace(path, available) &&
        static_cast<uint64_t>(std::max<int64>(frames, 0)) * frameBytes + kLoopSpareBytes > available)
    {
        UAlert::showMessage(kNoDiskSpaceText.getText());
        return false;
    }
    if (!out.open())
    {
        UAlert::showMessage(kExportFileErrorText.getText());
        return false;
    }

    // An event with fades or a volume is written as it sounds: the player's
    // segment of it (its fades laid over the source) read as floats, scaled
    // by the volume and placed at its frames from the event's start. Any
    // other event copies its file's frames as they are.
    MAudioPlayer player;
    player.setOptions(MAudioPlayer::kNoTimeOffset | MAudioPlayer::kNoAutoFades, true);
    PAudioSegment* heard = nullptr;
    if (loopIsShaped(*event))
    {
        MPlayContext play(*context);
        heard = player.createSegment(play, *event);
    }
    // Without a segment, either because the event is plain or because none was made, the source's
    // stream is read from the offset found and the gain stays 1.
    AudioStream* readFrom = heard ? heard->getStream() : source.stream;
    int64 readAt = source.offset;
    // Loop frames before the first read one and past the last (silence).
    int64 lead = 0;
    int64 heardFrames = frames;
    const float gain = heard ? heard->getVolume() : 1.0f;
    if (heard)
    {
        readAt = secondsToFrames(heard->getOffset(), rate, true);
        // Where the segment begins later than the event, the gap becomes leading silence. For an
        // event at 10.0 s, a segment at 10.5 s and a rate of 48000, lead is 24000; the clamp keeps
        // it inside the loop.
        lead = std::clamp<int64>(secondsToFrames(heard->getStart() - start, rate, true), 0, frames);
        // Bounded by what is left after the lead, so lead + heardFrames stays within frames.
        heardFrames = std::min(frames - lead, secondsToFrames(heard->getLength(), rate, true));
    }

    AudioAccessor reader(readFrom, AudioCoding::kRead, 1);
    AudioAccessor* writer = out.getWriter();
    bool failed = !reader.isValid();
    // The writer's format is remembered because the float path changes it, and it is put back
    // before the file is finished.
    const int16 writtenSize = writer->getSampleSize();
    const int32 writtenFormat = writer->getSampleFormat();
    if (heard && !failed)
        for (AudioAccessor* side : {&reader, writer})
        {
            side->setSampleFormat(AudioCoding::kFloat);
            side->setSampleSize(32);
        }
    else if (!failed)
        reader.copyFormat(*writer);
    // Read after the formats are settled, because the buffer size and the offsets of the silence
    // fill depend on the frame size now in use.
    const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
    // Silence is not zero in all formats: unsigned 8-bit samples rest at mid-scale.
    const uint8 silence = AudioEditRender::silenceByte(writer->getSampleSize(), writer->getSampleFormat());
    std::vector<uint8> block(static_cast<std::size_t>(kLoopBlockFrames) * frameSize);
    AudioEditRender::Progress progress(length > kLoopProgressSeconds, path->getName().text16(), frames);
    if (!failed) reader.setPosition(readAt);
    bool sourceEnded = false;
    // With frames 96000, lead 24000 and heardFrames 48000, blocks of 10000, 10000 and 4000 are
    // silent, then reading starts. The block at 64000 reads 8000 frames and fills 2000 with
    // silence, and from 74000 on nothing is read.
    for (int64 done = 0; !failed && done < frames && !progress.isCancelled();)
    {
        const bool before = done < lead;
        // A block in the lead ends where the lead ends at the latest, so the first frame read
        // lands at the start of a block.
        const auto want =
            static_cast<int32>(std::min<int64>(kLoopBlockFrames, before ? lead - done : frames - done));
        const int32 wanted = before || done >= lead + heardFrames
                                 ? 0
                                 : static_cast<int32>(std::min<int64>(want, lead + heardFrames - done));
        int32 got = sourceEnded || wanted == 0 ? 0 : reader.readFrames(wanted, block.data());
        if (got < 0) got = 0;
        // Past the source's end the loop goes on in silence.
        if (got < wanted) sourceEnded = true;
        if (got < want)
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(got) * frameSize,
                      block.begin() + static_cast<std::ptrdiff_t>(want) * frameSize, silence);
        // A gain other than 1 comes from a heard segment, for which the block holds floats; the
        // cast depends on that. Only the frames read are scaled, not the silence after them.
        if (gain != 1.0f)
        {
            auto* samples = reinterpret_cast<float*>(block.data());
            for (int64 i = 0, n = int64(got) * writer->getChannels(); i < n; ++i)
                samples[i] *= gain;
        }
        if (!out.write(block.data(), want))
        {
            failed = true;
            break;
        }
        done += want;
        progress.advance(want);
    }
    writer->setSampleFormat(writtenFormat);
    writer->setSampleSize(writtenSize);
    if (heard) heard->releaseRef();
    // Taken before the progress is closed, as it decides below between finishing and abandoning,
    // and whether an error is shown.
    const bool cancelled = progress.isCancelled();
    progress.close();
    AudioFile* done = failed || cancelled ? nullptr : out.finish();
    if (!done)
    {
        out.abandon();
        if (!cancelled) UAlert::showMessage(kExportFileErrorText.getText());
        return false;
    }
    done->releaseRef();
    return true;
}

// Fills a new medium's attributes first, lets the dialog edit that same set, then writes the file
// and adds the medium to the list. A cancelled dialog gives false just as a failed write does,
// with nothing added.
bool DropZone::createAudioLoop(MAudioEvent* event, MContext* context, ListMedium& list)
{
    if (!event || !context) return false;
    const std::string target = audioFilesFolder(ContentManager::instance().getUserContentFolder());
    if (target.empty()) return false;
    auto* medium = new DatabaseMedium;
    setMusicalAttributes(medium, context, event);
    if (IAttributes* info = medium->getInfo()) setLoopText(*info, "FileName", event->getName());

    MediaBrowserConfiguration* configuration = loadCreateConfiguration(kCreateAudioLoop, target);
    configuration->windowTitle = kSaveAudioLoopText.getText();
    configuration->fileType = dropZoneLoopHooks.fileType ? dropZoneLoopHooks.fileType() : loopFileType();
    configuration->editedAttributes = medium->getInfo();
    std::string chosen;
    const bool accepted = configuration->fileType && CreateMediaDialog::run(*configuration, chosen);
    const FFileType* type = configuration->fileType;
    configuration->releaseRef();
    if (!accepted || chosen.empty() || chosen.front() != '/')
    {
        medium->release();
        return false;
    }
    auto* path = new FNPath(FNPath::fromNative(withExtension(chosen, type), FPath::kFile));
    const bool written = writeAudioLoop(event, context, path);
    if (written)
    {
        medium->setPath(path);
        // The file's own medium takes the attributes typed in and writes them
        // into the new file; the list's medium shares its set from now on.
        if (IMedium* real = medium->getRealMedium(true)) real->saveInfo();
        list.addMedium(medium);
    }
    // The references from creation are dropped whether or not the loop was written.
    path->releaseRef();
    medium->release();
    return written;
}

// Tries a selection first, then a track, then a single event. Events need a view to find their
// context: a selection uses its owner, a single event uses the view it was dragged from, and a
// track needs none.
bool DropZone::dropProjectItem(CmObject* item, UView* source, ListMedium& list)
{
    auto fromEvent = [&list](CmObject* object, MTimeView* view)
    {
        auto* event = dynamic_cast<MEvent*>(object);
        MContext* context = event && view ? view->contextOfEvent(event) : nullptr;
        if (!context) return false;
        if (auto* part = dynamic_cast<MMidiPartEvent*>(event))
        {
            auto* loop = new PMidiLoopFile(PMidiLoopFile::kNew, nullptr);
            // Set before saving, so that the medium already carries signature, key, tempo and
            // beats when the saver gets it.
            setMusicalAttributes(loop, context, part);
            const bool saved = saveMidiLoop(part, context, loop);
            if (saved)
            {
                keepFilePath(*loop, loop->getPath());
                list.addMedium(loop);
            }
            loop->releaseRef();
            return saved;
        }
        if (auto* audio = dynamic_cast<MAudioEvent*>(event)) return createAudioLoop(audio, context, list);
        return false;
    };
    if (auto* selection = dynamic_cast<GSelection*>(item))
    {
        MTimeView* view = dropZoneTimeView(selection->getOwner());
        bool made = false;
        // Collected first: a dialog on the way may change the selection.
        std::vector<CmObject*> objects;
        for (int32 i = 0; i < selection->count(); ++i)
            if (CmObject* object = selection->at(i)) objects.push_back(object);
        // Holds every object until its turn has passed, so that one removed from the project by
        // then can still be handed to fromEvent.
        for (CmObject* object : objects)
            object->retain();
        for (CmObject* object : objects)
        {
            if (fromEvent(object, view)) made = true;
            object->releaseRef();
        }
        return made;
    }
    auto* event = dynamic_cast<MEvent*>(item);
    if (!event) return false;
    if (event->isTrack())
    {
        CmArray tracks(0, 1);
        tracks.ownership = 0;
        tracks.add(event);
        IMedium* preset = nullptr;
        const bool saved = TrackPresetFlows::saveTracks(tracks, &preset);
        if (saved && preset)
        {
            if (auto* file = dynamic_cast<PTrackTemplateFile*>(preset))
                keepFilePath(*preset, file->getPath());
            list.addMedium(preset);
        }
        if (preset) preset->release();
        return saved;
    }
    // The event area drags the selected events themselves, from its view.
    return fromEvent(event, dropZoneTimeView(source));
}

// Tells, without making anything, whether dropProjectItem has something to work on. One fitting
// object is enough in a selection, whose owner is not looked at here.
bool DropZone::isProjectItem(CmObject* item, UView* source)
{
    auto isLoopEvent = [](CmObject* object)
    { return object && (object->isA("MMidiPartEvent") || object->isA("MAudioEvent")); };
    if (auto* selection = dynamic_cast<GSelection*>(item))
    {
        for (int32 i = 0; i < selection->count(); ++i)
            if (isLoopEvent(selection->at(i))) return true;
        return false;
    }
    auto* event = dynamic_cast<MEvent*>(item);
    if (!event) return false;
    if (event->isTrack()) return true;
    // A single event needs the time view because dropProjectItem gets the event's context from it.
    return isLoopEvent(event) && dropZoneTimeView(source);
}

} // namespace WzMedia
