/*
 * Reads and writes a MIDI loop file, an XML archive with three roots: the part, a track template
 * and the metadata. Reading goes through readArchive(), from which each caller takes the roots it
 * wants and releases them; readMidiFile() then turns the restored part into a MIDI file in memory
 * for playing. Writing goes through writeArchive(), which builds the whole archive in memory
 * before the target is replaced. The mode divides the work: a new file is filled by write(), an
 * existing one is read and may have its attributes rewritten. The attribute set is shared by both
 * ways and is loaded or created when first asked for.
 */
#include "midi/loops/pmidiloopfile.h"

#include "audio/files/formats/mediainfo.h"
#include "audio/media/fcategorytree.h"
#include "audio/media/pattributes.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "base/utilities/cmrational.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/preview/pmidifile.h"
#include "midi/smf/midifilewriter.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/tempo/mtempotrackevent.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using Veltraxon::kResultOk;

// The factory makes a new file without a path; write() refuses to work until setPath() has given
// it one.
FClass PMidiLoopFile::classRecord(
    "PMidiLoopFile", &CmObject::classRecord, []() -> CmObject* { return new PMidiLoopFile(kNew, nullptr); },
    sizeof(PMidiLoopFile), 0);

namespace
{

// Atomic, so that installing an exporter and calling one may happen on different threads.
std::atomic<PMidiLoopFile::Exporter> gMidiLoopFileExporter{nullptr};

constexpr const char8* kMidiLoopMediaType = "MediaType";

// Fails for a null path, for a path that is no FNPath and for an empty result, so callers need
// only this one test.
bool midiLoopNativeOf(FPath* path, std::string& native)
{
    auto* file = dynamic_cast<FNPath*>(path);
    return file && file->toNative(native) && !native.empty();
}

// The bytes go to a private name beside the target, reach the disk, and
// only then replace it; any failure leaves the target as it was.
bool midiLoopReplaceFile(const std::string& target, const void* data, size_t size)
{
    // mkstemp() replaces the six X in the string itself, which therefore holds the real name
    // afterwards. Staying in the target's folder keeps the rename within one file system.
    std::string temporary = target + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    bool written = true;
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; written && done < size;)
    {
        // One call may take fewer bytes than asked, so the loop goes on from what is done. A step
        // of 0 counts as failure, since it would otherwise repeat for ever.
        const ssize_t step = ::write(descriptor, bytes + done, size - done);
        if (step <= 0)
            written = false;
        else
            done += static_cast<size_t>(step);
    }
    // The bytes have to be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    written = written && Platform::syncDescriptor(descriptor, nullptr);
    // The close stands left of the && so that the descriptor is closed after a failed write too.
    written = Platform::closeDescriptor(descriptor, nullptr) && written;
    written = written && Platform::renameEntry(temporary.c_str(), target.c_str(), true, nullptr);
    if (!written)
    {
        Platform::removeFile(temporary.c_str(), nullptr);
        return false;
    }
    // Makes the rename itself durable. Its result is not used, because the target has already been
    // replaced.
    Platform::syncParentFolder(target.c_str(), nullptr);
    return true;
}

// One value by its kind; other kinds are left out.
void midiLoopAddEntry(FAttributes& list, const char8* id, const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kInteger:
        list.setInt64(id, value.intValue);
        break;
    case Variant::kFloat:
        list.setFloat(id, value.floatValue);
        break;
    case Variant::kString8:
        if (value.string8) list.setString(id, value.string8);
        break;
    case Variant::kString16:
        if (value.string16) list.setWideString(id, value.string16);
        break;
    case Variant::kObject:
        if (CmObject* object = CmObject::castFromUnknown(value.object, "CmObject"))
        {
            object->retain();
            list.setObject(id, object, 1);
        }
        break;
    default:
        break;
    }
}

// The attribute set as a "metadata" list; file attributes and removed
// entries stay out.
FAttributes* midiLoopBuildMetadata(WzMedia::PAttributes& set)
{
    // The caller gets the list with one reference and releases it, as writeArchive() does.
    auto* metadata = new FAttributes;
    for (int32 i = 0; i < set.countAttributes(); ++i)
    {
        uint32 flags = 0;
        Variant value;
        const char8* id = set.getAttributeAt(i, flags, &value);
        // Either flag is enough to keep an entry out. Write protection is not among them, so the
        // protected media type is stored.
        if (!id || (flags & (WzMedia::kFileAttribute | WzMedia::kUnset))) continue;
        midiLoopAddEntry(*metadata, id, value);
    }
    return metadata;
}

// The way back from midiLoopBuildMetadata(). Flags are not stored, so every attribute returns with
// 0, and loadMetadata() has to protect the media type again.
void midiLoopReadMetadata(FAttributes& metadata, WzMedia::PAttributes& set)
{
    for (int32 i = 0; i < metadata.countEntries(); ++i)
    {
        FStringIDAttribute* entry = metadata.entryAt(i);
        if (!entry || entry->getKey().isEmpty() || !entry->getKey().text8()) continue;
        // A copy of the key keeps the id valid through the calls below. Entries without a key were
        // skipped just before.
        const std::string key = entry->getKey().text8();
        const char8* id = key.c_str();
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            set.setAttribute(id, Variant(static_cast<int64>(entry->getInt())), 0);
            break;
        case FAttributeValue::kFloat:
            set.setAttribute(id, Variant(entry->getFloat()), 0);
            break;
        case FAttributeValue::kText:
            if (entry->isWideText())
            {
                if (const char16* text = entry->getString()) set.setAttribute(id, Variant(text), 0);
            }
            else if (const char8* text = entry->getString8())
                set.setAttribute(id, Variant(text), 0);
            break;
        case FAttributeValue::kObject:
            if (CmObject* object = metadata.getXmlObject(id))
            {
                object->retain();
                set.setAttribute(id, Variant(static_cast<Veltraxon::FUnknown*>(object)), 0);
            }
            break;
        default:
            break;
        }
    }
}

// A null track answers false, as the cast yields null. Used for tracks made from a template and
// for the track a part is written from.
bool midiLoopIsInstrumentTrack(CmObject* track)
{
    auto* event = dynamic_cast<MEvent*>(track);
    return event && event->isKindOf("instrument");
}

} // namespace

QUIVRA_SEAM(pMidiLoopFileSetExporterSeam, "PMidiLoopFile::setExporter", "orlin_media");

// ---------------------------------------------------------------------------
// Identity

PMidiLoopFile::PMidiLoopFile(int32 mode, FPath* path) : path(path), mode(mode) {}

// Releases the path although the constructor did not retain it: a path handed in brings its
// reference along.
PMidiLoopFile::~PMidiLoopFile()
{
    if (path) path->releaseRef();
    if (attributes) attributes->releaseRef();
}

bool PMidiLoopFile::isTypeOf(const char* name) const
{
    return name && std::strcmp(name, "PMidiLoopFile") == 0;
}

bool PMidiLoopFile::isA(const char* name) const
{
    return isTypeOf(name) || CmObject::isA(name);
}

tresult PMidiLoopFile::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMedium*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// The first call makes and registers the type; the static local guarantees that this happens once,
// even with several threads. The type then lives until the program ends.
FFileType& PMidiLoopFile::fileType()
{
    static FFileType* type = []
    {
        auto* made = new FFileType(u"Midi Loop File", u"KMLp", u"MidiLoop", u"MidiLoop");
        FFileType::registerFileType(made);
        return made;
    }();
    return *type;
}

// Takes over the caller's reference to the new path and releases the old one. Attributes already
// loaded stay; they are not read again from the new place.
void PMidiLoopFile::setPath(FPath* newPath)
{
    if (path == newPath) return;
    if (path) path->releaseRef();
    path = newPath;
}

// Counts started beats, so a part of a beat is rounded up. In 6/8 a beat is 1920 / 8 = 240 ticks,
// and 1000 ticks give (1000 + 239) / 240 = 5.
int64 PMidiLoopFile::musicalBeats(int64 ticks, int32 denominator)
{
    int64 beat = denominator > 0 ? 1920 / denominator : 480;
    // A denominator beyond 1920 would make a beat of no ticks.
    if (beat <= 0) beat = 480;
    if (ticks <= 0) return 0;
    return (ticks + beat - 1) / beat;
}

// The file type is compared first, which spares opening files of other types. After that the
// content decides: an archive that cannot be read is no loop file.
bool PMidiLoopFile::isMidiLoopFile(FPath* path)
{
    if (!path || !path->getFileType().matches(fileType())) return false;
    FNFileSystem* files = FNFileSystem::instance();
    int error = 0;
    FStream* stream = files ? files->openFile(path, FFileSystem::kReadMode, &error) : nullptr;
    if (!stream) return false;
    bool read = false;
    {
        // The inner block ends the archive before closeFile() takes away the stream it works on.
        FXmlArchive archive(stream, false);
        // Asks for the metadata root alone, which is enough for recognising the file and leaves
        // the part and the template unread.
        read = archive.read(kRootElement, kMetadataKey);
    }
    files->closeFile(stream);
    return read;
}

bool PMidiLoopFile::canWrite()
{
    std::string native;
    return midiLoopNativeOf(path, native) && Platform::isWritable(native.c_str());
}

// A path without a native form counts as not available.
bool PMidiLoopFile::isAvailable()
{
    std::string native;
    Platform::ItemInfo info;
    return midiLoopNativeOf(path, native) && Platform::getItemInfo(native.c_str(), true, info, nullptr);
}

// ---------------------------------------------------------------------------
// Reading

bool PMidiLoopFile::readArchive(FAttributes** part, FAttributes** trackTemplate, FAttributes** metadata)
{
    // Cleared before anything can fail, so that callers may ignore the result and test their
    // pointer alone, as readPart() does.
    for (FAttributes** root : {part, trackTemplate, metadata})
        if (root) *root = nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    int error = 0;
    FStream* stream = files && path ? files->openFile(path, FFileSystem::kReadMode, &error) : nullptr;
    if (!stream) return false;
    bool read = false;
    {
        FXmlArchive archive(stream, false);
        // The whole archive: a wanted root alone would leave the objects
        // inside the part and the template unread.
        read = archive.read(kRootElement);
        if (read)
        {
            // Each root handed out carries a reference that the caller releases. A true result
            // says that the archive was read, not that every root was in it, so the pointers still
            // need a test.
            if (part) *part = static_cast<FAttributes*>(archive.getRoot(kPartKey, "FAttributes"));
            if (trackTemplate)
                *trackTemplate = static_cast<FAttributes*>(archive.getRoot(kTrackKey, "FAttributes"));
            if (metadata) *metadata = static_cast<FAttributes*>(archive.getRoot(kMetadataKey, "FAttributes"));
        }
    }
    files->closeFile(stream);
    return read;
}

bool PMidiLoopFile::loadMetadata()
{
    // Loads once: with a set present it answers false and changes nothing, which protects edited
    // attributes from being overwritten by the stored ones.
    if (mode != kExisting || !path || attributes) return false;
    // Made before reading, so that a failed read leaves an empty set and getAttributes() still has
    // something to return.
    attributes = new WzMedia::PAttributes;
    FAttributes* metadata = nullptr;
    const bool read = readArchive(nullptr, nullptr, &metadata);
    if (metadata)
    {
        midiLoopReadMetadata(*metadata, *attributes);
        metadata->releaseRef();
    }
    uint32 flags = 0;
    // The stored form has no flags, so the protection write() gave the media type is added again,
    // keeping the other flags.
    if (attributes->getAttributeFlags(kMidiLoopMediaType, flags) == kResultOk)
        attributes->setAttributeFlags(kMidiLoopMediaType, flags | WzMedia::kWriteProtected);
    return read;
}

// Never null: loadMetadata() makes a set in just the case in which it is called here. The set
// belongs to this file, and callers get no reference of their own.
WzMedia::PAttributes* PMidiLoopFile::getAttributes()
{
    if (!attributes)
    {
        if (mode == kExisting && path)
            loadMetadata();
        else
            attributes = new WzMedia::PAttributes;
    }
    return attributes;
}

WzMedia::IAttributes* PMidiLoopFile::getInfo()
{
    return getAttributes();
}

// Restores the part and then lets the metadata override it. The caller releases the result.
MMidiPartEvent* PMidiLoopFile::readPart()
{
    if (mode != kExisting) return nullptr;
    FAttributes* stored = nullptr;
    readArchive(&stored, nullptr, nullptr);
    if (!stored) return nullptr;
    auto* part = new MMidiPartEvent(kReadPartName, TTimeDomain());
    part->restoreAttributes(*stored);
    stored->releaseRef();
    WzMedia::PAttributes* set = getAttributes();
    Variant value;
    // writeAttributes() stores new metadata beside the unchanged part, so an edited root key or
    // tempo is found here and not in the part's own data.
    if (set->getAttribute("MusicalRootKey", value) == kResultOk && value.getKind() == Variant::kInteger)
        part->setRootKey(static_cast<int16>(value.intValue));
    // The tempo is taken as float or integer, so a stored 120 works like 120.0.
    if (set->getAttribute("MusicalTempo", value) == kResultOk)
    {
        if (value.getKind() == Variant::kFloat)
            part->setTempo(value.floatValue);
        else if (value.getKind() == Variant::kInteger)
            part->setTempo(static_cast<double>(value.intValue));
    }
    // Material of an instrument that must not be transposed keeps its pitch.
    if (FCategoryTree::instance().isTransposeLocked(set)) part->setTransposeLock(true);
    return part;
}

// Moves the part's events to ticks counted from the part's offset, clips them to its length, sorts
// them, writes them as a MIDI file in memory and parses that. The caller releases the result; on
// failure it is null and the length stays 0.
PMidiFile* PMidiLoopFile::readMidiFile(int64& lengthTicks)
{
    lengthTicks = 0;
    MMidiPartEvent* part = readPart();
    if (!part) return nullptr;
    // A file's numbers are bounded to what a MIDI file holds (a tick fits
    // 28 bits, a quarter's microseconds 24), whatever they are.
    constexpr double kLastTick = 0x0FFFFFFF;
    const double offset = std::isfinite(part->getOffset()) ? part->getOffset() : 0.0;
    double length = part->getLength();
    // The negated comparison catches a length that is not a number as well as a negative one. With
    // length 0 no event passes the range test below.
    if (!(length > 0.0)) length = 0.0;
    length = std::min(length, kLastTick);
    double tempo = 0.0;
    // A missing, non-positive or infinite tempo becomes 120.
    if (!part->getTempo(tempo) || !(tempo > 0.0) || !std::isfinite(tempo)) tempo = 120.0;
    // The lower bound keeps the tempo entry within 24 bits: 4 beats a minute are 15000000
    // microseconds a quarter, below the limit of 16777215, while 3 would be 20000000.
    tempo = std::clamp(tempo, 4.0, 1000.0);

    struct Sent
    {
        int64 tick;
        int32 order; // note-offs before what starts at their tick
        std::array<uint8, 3> bytes;
    };
    std::vector<Sent> sent;
    MDataNode* content = part->getChildNode();
    const int32 count = content ? content->count() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        auto* event = dynamic_cast<MMidiEvent*>(content->eventAt(i));
        if (!event) continue;
        const int32 status = event->getStatus();
        // Lets channel messages through; system messages, from 0xF0 up, and anything that is no
        // status byte are left out.
        if (status < 0x80 || status > 0xE0) continue;
        const double start = event->getStart() - offset;
        // With offset 480 and length 1920, events from 480 up to but not including 2400 are kept.
        // The negated form also drops a start that is not a number.
        if (!(start >= 0.0) || !(start < length)) continue;
        // The masks keep the channel to 4 bits and the data to 7, so that no data byte can be
        // taken for a status byte.
        const auto channel = static_cast<uint8>(event->getChannel() & 0x0F);
        const auto data1 = static_cast<uint8>(event->getData1() & 0x7F);
        const auto data2 = static_cast<uint8>(event->getData2() & 0x7F);
        const auto tick = static_cast<int64>(std::llround(start));
        if (status == 0x90)
        {
            // A note that runs past the part ends with it, so that none hangs
            // when the loop starts over.
            const double noteLength = event->getLength();
            // In a part of 1920 ticks, a note at 1800 with length 480 ends at 1920 instead of
            // 2280.
            const double end = std::min(length, start + (noteLength > 0.0 ? noteLength : 0.0));
            sent.push_back({tick, 1, {static_cast<uint8>(0x90 | channel), data1, data2}});
            sent.push_back({static_cast<int64>(std::llround(end)), 0, {static_cast<uint8>(0x80 | channel), data1, 0}});
            continue;
        }
        sent.push_back({tick, 1, {static_cast<uint8>(status | channel), data1, data2}});
    }
    // The content belongs to the part, so the part may go only now; the collected entries are
    // plain numbers.
    part->releaseRef();
    // A note-off at 480 goes before a note-on at 480, or it would end a repeated note of the same
    // pitch at once. The sort is stable, so that events equal in tick and order, such as a
    // controller and the note after it, keep the part's order.
    std::stable_sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    FMemoryStream stream;
    MidiFileWriter writer(&stream);
    // The tempo is written at tick 0, ahead of all events, as microseconds per quarter: 120 gives
    // 500000. From the first failing call on, the && chains skip the remaining writes.
    bool written = writer.writeHeader({0, 1, 0, 480, 0}) && writer.beginTrack(nullptr) &&
                   writer.writeTempo(0, static_cast<float>(60000000.0 / tempo));
    for (const Sent& event : sent)
        written = written && writer.writeChannelEvent(static_cast<int32>(event.tick), event.bytes[0],
                                                      event.bytes[1], event.bytes[2]);
    written = written && writer.endTrack() && writer.finishFile();
    auto* file = new PMidiFile;
    if (!written || !file->parse(static_cast<const uint8*>(stream.getData()), stream.getSize()))
    {
        file->releaseRef();
        return nullptr;
    }
    // Reported separately because the last event may come before the end of the part: a loop of
    // 1920 ticks can have its last note-off at 1440.
    lengthTicks = static_cast<int64>(std::llround(length));
    return file;
}

// The caller releases the track. A template that yields anything but an instrument track is
// refused and the object released.
CmObject* PMidiLoopFile::readTrackTemplate()
{
    if (mode != kExisting) return nullptr;
    FAttributes* stored = nullptr;
    readArchive(nullptr, &stored, nullptr);
    if (!stored) return nullptr;
    CmObject* track = MTrackTemplatesManager::createTrackFromTemplate(*stored);
    stored->releaseRef();
    if (track && !midiLoopIsInstrumentTrack(track))
    {
        track->releaseRef();
        return nullptr;
    }
    if (!track) return nullptr;
    // The track is no project's yet: its colour is set, not a command.
    std::string category;
    // The category's colour is used only in that colour mode and only when the metadata names a
    // category with a colour index; otherwise the template's colour stays.
    if (MTrackEventColorController::getAutoColorMode() == MTrackEventColorController::kUseCategoryColor &&
        MediaInfo::getText(getAttributes(), "MusicalCategory", category))
        if (const int32 index = FCategoryTree::instance().getColorIndex(category); index >= 0)
        {
            // The cast holds because only an instrument track, and so an MEvent, gets past the
            // test above.
            auto* event = static_cast<MEvent*>(track);
            // The template's direct colour is removed so that the index alone decides.
            event->removeAttribute(MEvent::kColorId);
            event->setInt(MEvent::kColorIndexId, index);
        }
    MTrackTemplatesManager::nameTrackAfterFile(track, path);
    return track;
}

// Puts the stored template onto a track that exists already, where readTrackTemplate() makes a new
// one.
bool PMidiLoopFile::applyTrackTemplate(CmObject* track)
{
    if (mode != kExisting || !track) return false;
    FAttributes* stored = nullptr;
    readArchive(nullptr, &stored, nullptr);
    if (!stored) return false;
    const bool applied = MTrackTemplatesManager::applyTemplate(*stored, track);
    stored->releaseRef();
    return applied;
}

// ---------------------------------------------------------------------------
// Writing

bool PMidiLoopFile::writeArchive(FAttributes& part, FAttributes& trackTemplate)
{
    // A path without a native form ends this before anything is built.
    std::string native;
    if (!midiLoopNativeOf(path, native)) return false;
    FAttributes* metadata = midiLoopBuildMetadata(*getAttributes());
    // The archive goes to memory first, so an error while writing it cannot touch the target.
    FMemoryStream stream;
    bool written = false;
    {
        // The inner block ends the archive before its roots are released and the stream's bytes
        // are used.
        FXmlArchive archive(&stream, true);
        written = archive.addRoot(kPartKey, &part) && archive.addRoot(kTrackKey, &trackTemplate) &&
                  archive.addRoot(kMetadataKey, metadata) && archive.write(kRootElement);
    }
    metadata->releaseRef();
    return written && midiLoopReplaceFile(native, stream.getData(), static_cast<size_t>(stream.getSize()));
}

// The archive can only be written whole, so part and template are read back and stored again
// beside the current attributes.
bool PMidiLoopFile::writeAttributes()
{
    if (mode != kExisting || !path) return false;
    getAttributes();
    FAttributes* part = nullptr;
    FAttributes* trackTemplate = nullptr;
    readArchive(&part, &trackTemplate, nullptr);
    bool written = false;
    // If either root is missing nothing is written, since the new archive would replace the file
    // without it.
    if (part && trackTemplate) written = writeArchive(*part, *trackTemplate);
    if (part) part->releaseRef();
    if (trackTemplate) trackTemplate->releaseRef();
    return written;
}

bool PMidiLoopFile::write(MMidiPartEvent* part, MContext* context)
{
    if (mode != kNew || !path || !part || !context) return false;
    CmObject* track = context->getTrack();
    if (!midiLoopIsInstrumentTrack(track)) return false;
    // Called for its effect: it makes sure that the set exists, which is used directly further
    // down.
    getAttributes();

    // Everything that follows changes the copy, so the part in the project stays as it is.
    auto* copy = dynamic_cast<MMidiPartEvent*>(static_cast<MEvent*>(part)->duplicate(0));
    if (!copy) return false;
    copy->normalize();
    // The copy counts in the project's musical time, so that the loop keeps
    // its beats at any tempo; the conversion is the copy's alone and stays
    // out of the undo history.
    if (MRoot* root = context->getRoot())
    {
        const TTimeDomain musical(root->getTempoTrack(), root->getSignatureTrack());
        auto* macro = new MMacroCommand;
        CmArray visited(0, 10);
        // The domain change only collects commands in the macro; performing it is what converts
        // the copy. An empty macro has nothing to perform.
        if (copy->changeDomain(context, macro, musical, visited) && !macro->isEmpty()) MCommand::perform(macro);
        macro->releaseRef();
    }
    auto* partList = new FAttributes;
    copy->storeAttributes(*partList);
    copy->releaseRef();
    auto* templateList = new FAttributes;
    MTrackTemplatesManager::extractTemplate(track, *templateList);

    // The musical attributes at the part's start, as the project has them.
    MRoot* root = context->getRoot();
    // Taken from the original part, as the copy has been converted and released by now. The times
    // are in seconds, which is what secondsToPpq() expects.
    const double start = context->getEventStart(part);
    const double end = context->getEventEnd(part);
    // Without a tempo track these values stand: 120, 4/4 and, with no ticks, 0 beats.
    double tempo = 120.0;
    int32 numerator = 4;
    int32 denominator = 4;
    int64 ticks = 0;
    if (MTempoTrackEvent* tempoTrack = root ? root->getTempoTrackEvent() : nullptr)
    {
        tempo = tempoTrack->getTempoAtTime(start);
        const double from = tempoTrack->secondsToPpq(start);
        // The difference of two positions and not a converted duration, because the tempo may
        // change inside the part. At a steady 120, from 2 to 6 seconds is 1920 to 5760, so 3840
        // ticks or 8 beats in 4/4.
        ticks = static_cast<int64>(std::llround(tempoTrack->secondsToPpq(end) - from));
        if (MSignatureTrackEvent* signatureTrack = root->getSignatureTrackEvent())
        {
            // The signature is looked up by musical position, not by seconds.
            const MSignatureTrackEvent::SignatureAt at = signatureTrack->getSignatureAt(from);
            numerator = at.numerator;
            denominator = at.denominator;
        }
    }
    // The attributes have to be set before writeArchive(), which builds the metadata root from
    // them. The media type is the one that is write-protected.
    attributes->setAttribute(kMidiLoopMediaType, Variant(kMediaTypeValue), WzMedia::kWriteProtected);
    attributes->setAttribute("MusicalTempo", Variant(tempo), 0);
    auto* signature = new CmRational(numerator, denominator);
    attributes->setAttribute("MusicalSignature", Variant(static_cast<Veltraxon::FUnknown*>(signature)), 0);
    attributes->setAttribute("MusicalBeats", Variant(musicalBeats(ticks, denominator)), 0);
    Veltraxon::String text;
    path->getFullPath(text);
    text.toWideString();
    if (text.text16()) attributes->setAttribute("FilePath", Variant(text.text16()), 0);

    const bool written = writeArchive(*partList, *templateList);
    partList->releaseRef();
    templateList->releaseRef();
    return written;
}

// ---------------------------------------------------------------------------
// The exporter

PMidiLoopFile::Exporter PMidiLoopFile::setExporter(Exporter exporter)
{
    // Null removes the exporter. The previous one is returned, so that a caller can put it back
    // later.
    pMidiLoopFileSetExporterSeam.setInstalled(exporter != nullptr);
    return gMidiLoopFileExporter.exchange(exporter);
}

bool PMidiLoopFile::exportPart(MMidiPartEvent* part, MContext* context, CmObject* loopFile)
{
    // Loaded once into a local: with two loads, another thread could remove the exporter between
    // the test and the call.
    Exporter exporter = gMidiLoopFileExporter.load();
    return exporter && part && exporter(part, context, loopFile);
}

// The answer may be out of date by the time it is used, so exportPart() makes its own test and
// answers false without an exporter.
bool PMidiLoopFile::hasExporter()
{
    return gMidiLoopFileExporter.load() != nullptr;
}
