/*
 * Stores the settings of one or more tracks as an XML preset archive, and checks, applies or
 * creates tracks from such an archive. An object made as kNew gathers tracks and attributes and
 * writes them; one made as kExisting reads, applies or rewrites its file, and the mode stays fixed
 * for the object's life. Reading goes through readArchive or the stream form of createTracks,
 * writing through buildMetadata, writeArchive and replaceFileWith. The media attribute set is
 * shared state: it is filled on first use, and what it holds at the moment of writing becomes the
 * file's metadata. The factory, filter and install step connect this to the media library.
 */
#include "editors/tracklist/ptracktemplatefile.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/media/pattributes.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlarchive.h"
#include "transport/time/marchivemode.h"

#include <cstring>
#include <string>
#include <unistd.h>

// Objects made through the class record start as kNew without a path, so write refuses them until
// setPath has supplied one.
FClass PTrackTemplateFile::classRecord(
    "PTrackTemplateFile", &CmObject::classRecord,
    []() -> CmObject* { return new PTrackTemplateFile(kNew, nullptr); }, sizeof(PTrackTemplateFile), 1);

const uint32 PTrackTemplateFile::kLastAppliedId = fourCharId("TTPh");
const uint32 PTrackTemplateFile::kLastPickedId = fourCharId("STTl");

using Veltraxon::kNoInterface;
using Veltraxon::kResultOk;

namespace
{

constexpr const char8* kMediaType = "MediaType";

// A null path or one that is no FNPath fails the cast and gives false, so callers need no null
// check of their own. An empty native name counts as failure too.
bool nativeOf(FPath* path, std::string& native)
{
    auto* file = dynamic_cast<FNPath*>(path);
    return file && file->toNative(native) && !native.empty();
}

// The bytes go to a private name beside the target, reach the disk, and
// only then replace it; any failure leaves the target as it was.
bool replaceFileWith(const std::string& target, const void* data, size_t size)
{
    // The six X's are the pattern mkstemp replaces in place, which is why the string must be
    // writable. Staying in the target's folder keeps the later rename within one file system.
    std::string temporary = target + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    bool written = true;
    const auto* bytes = static_cast<const char*>(data);
    // write may take fewer bytes than asked. With 10000 bytes and a first step of 4096, done
    // becomes 4096 and the next call asks for the remaining 5904. A size of 0 skips the loop and
    // yields an empty file.
    for (size_t done = 0; written && done < size;)
    {
        const ssize_t step = ::write(descriptor, bytes + done, size - done);
        // A return of 0 counts as failure as well, since otherwise done would not advance and the
        // loop could spin forever.
        if (step <= 0)
            written = false;
        else
            done += static_cast<size_t>(step);
    }
    // The sync must come before the rename, or a crash could leave the new name pointing at
    // contents that never reached the disk.
    written = written && Platform::syncDescriptor(descriptor, nullptr);
    // The close stands left of the && so that it runs even after a failed write; swapping the
    // operands would leak the descriptor on that path.
    written = Platform::closeDescriptor(descriptor, nullptr) && written;
    written = written && Platform::renameEntry(temporary.c_str(), target.c_str(), true, nullptr);
    if (!written)
    {
        Platform::removeFile(temporary.c_str(), nullptr);
        return false;
    }
    // The new contents are already in place here, so the result of syncing the folder entry does
    // not change the outcome.
    Platform::syncParentFolder(target.c_str(), nullptr);
    return true;
}

// Gives null for a null track or one without a class record. Callers treat that differently:
// joinClassNames skips the track, while applyToTracks takes it as a mismatch.
const char8* classNameOf(CmObject* track)
{
    return track && track->classInfo() ? track->className() : nullptr;
}

bool isKind(CmObject* track, const char8* kind)
{
    auto* event = dynamic_cast<MEvent*>(track);
    return event && event->isKindOf(kind);
}

// One metadata entry by the value's kind; other kinds are left out.
void addMetadataEntry(FAttributes& list, const char8* id, const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kInteger:
        list.setInt(id, value.intValue);
        break;
    case Variant::kFloat:
        list.setFloat(id, value.floatValue);
        break;
    case Variant::kString8:
        // A string variant may hold a null pointer; such an entry is left out rather than stored
        // as empty text.
        if (value.string8) list.setString(id, value.string8);
        break;
    case Variant::kString16:
        if (value.string16) list.setWideString(id, value.string16);
        break;
    case Variant::kObject:
        if (CmObject* object = CmObject::castFromUnknown(value.object, "CmObject"))
        {
            // The 1 in setObject hands one reference to the list, just as buildMetadata hands over
            // its fresh list. The attribute set keeps its own reference to the object, so another
            // has to be taken first.
            object->retain();
            list.setObject(id, object, 1);
        }
        break;
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Identity and interfaces

PTrackTemplateFile::PTrackTemplateFile(int32 mode, FPath* path) : path(path), mode(mode) {}

// The object owns one reference to each of these: the path taken over by the constructor or
// setPath, and the two attribute lists made on demand. Pointers returned by the getters therefore
// end with this object unless the caller took a reference.
PTrackTemplateFile::~PTrackTemplateFile()
{
    if (path) path->releaseRef();
    if (attributes) attributes->releaseRef();
    if (templateAttributes) templateAttributes->releaseRef();
}

bool PTrackTemplateFile::isTypeOf(const char* name) const
{
    return name && std::strcmp(name, "PTrackTemplateFile") == 0;
}

bool PTrackTemplateFile::isA(const char* name) const
{
    return isTypeOf(name) || CmObject::isA(name);
}

tresult PTrackTemplateFile::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
    {
        // The caller receives a counted reference. The cast matters because IMedium is one of
        // several bases, so its sub-object can lie at another address than the CmObject part.
        addRef();
        *obj = static_cast<WzMedia::IMedium*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

FFileType& PTrackTemplateFile::fileType()
{
    // The initialiser of a function-local static runs once, even with concurrent first calls, so
    // the type is registered a single time. It is never deleted, which keeps the returned
    // reference valid until the program ends.
    static FFileType* type = []
    {
        auto* made = new FFileType(u"Track Preset File", u"KTrP", u"TrackPreset", u"TrackPreset");
        FFileType::registerFileType(made);
        return made;
    }();
    return *type;
}

void PTrackTemplateFile::setPath(FPath* newPath)
{
    if (path == newPath) return;
    if (path) path->releaseRef();
    path = newPath;
}

Veltraxon::String PTrackTemplateFile::getDisplayName() const
{
    Veltraxon::String name;
    if (path) path->getBaseName(name, false);
    return name;
}

// The comparison is exact and case-sensitive, on the leaf name without its extension. Both write
// and applyToTracks change their handling of the last-applied record on this answer, so a preset
// saved under this name behaves as a backup.
bool PTrackTemplateFile::isBackup() const
{
    const Veltraxon::String name = getDisplayName();
    return name.text8() && std::strcmp(name.text8(), kBackupName) == 0;
}

bool PTrackTemplateFile::isTrackPresetFile(FPath* path)
{
    // The file type is compared first because it needs no file access; only a matching path is
    // opened and parsed.
    if (!path || !path->getFileType().matches(fileType())) return false;
    FNFileSystem* files = FNFileSystem::instance();
    int error = 0;
    FStream* stream = files ? files->openFile(path, FFileSystem::kReadMode, &error) : nullptr;
    if (!stream) return false;
    bool read = false;
    {
        // The inner block destroys the archive before the stream it reads from is closed.
        FXmlArchive archive(stream, false);
        read = archive.read(kRootElement);
    }
    files->closeFile(stream);
    return read;
}

bool PTrackTemplateFile::canWrite()
{
    std::string native;
    return nativeOf(path, native) && Platform::isWritable(native.c_str());
}

bool PTrackTemplateFile::isAvailable()
{
    std::string native;
    Platform::ItemInfo info;
    return nativeOf(path, native) && Platform::getItemInfo(native.c_str(), true, info, nullptr);
}

bool PTrackTemplateFile::isFrozenTrack(CmObject* track)
{
    auto* event = dynamic_cast<MTrackEvent*>(track);
    return event && event->isDeviceLocked();
}

// ---------------------------------------------------------------------------
// Kinds

const char8* PTrackTemplateFile::kindName(CmContainer& tracks)
{
    // The count decides before the class does: two audio tracks are "Multi", not "Audio". An empty
    // list leaves track null, fails the three tests and ends as "TrackTemplate".
    if (tracks.count() > 1) return "Multi";
    CmObject* track = tracks.count() == 1 ? tracks.at(0) : nullptr;
    if (isKind(track, "midi")) return "MIDI";
    if (isKind(track, "audio")) return "Audio";
    if (isKind(track, "instrument")) return "Instrument";
    return "TrackTemplate";
}

const char8* PTrackTemplateFile::mediaTypeOfKind(const char8* kind)
{
    // Each name kindName can return needs a row here, because write puts the result of mediaTypeOf
    // into a Variant without checking for null.
    static const struct
    {
        const char8* kind;
        const char8* mediaType;
    } kinds[] = {{"Multi", "TrackPreset|Multi"},
                 {"MIDI", "TrackPreset|Midi"},
                 {"Audio", "TrackPreset|Audio"},
                 {"Instrument", "TrackPreset|Instrument"},
                 {"TrackTemplate", "TrackPreset"}};
    for (const auto& each : kinds)
        if (kind && std::strcmp(kind, each.kind) == 0) return each.mediaType;
    return nullptr;
}

const char8* PTrackTemplateFile::mediaTypeOf(CmContainer& tracks)
{
    return mediaTypeOfKind(kindName(tracks));
}

// Names keep the track order and repeat for equal classes, so two audio tracks give
// "MAudioTrackEvent|MAudioTrackEvent". A track without a class name adds neither a name nor a
// separator, so the number of names can be lower than the number of tracks.
Veltraxon::String PTrackTemplateFile::joinClassNames(CmContainer& tracks)
{
    Veltraxon::String joined;
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        const char8* name = classNameOf(tracks.at(i));
        if (!name) continue;
        if (!joined.isEmpty()) joined.append(u"|");
        joined.append(Veltraxon::String(name));
    }
    return joined;
}

// ---------------------------------------------------------------------------
// One track

bool PTrackTemplateFile::storeTrackForPreset(CmObject* track, FAttributes& list)
{
    return MTrackTemplatesManager::extractTemplate(track, list);
}

CmObject* PTrackTemplateFile::createTrackFromPreset(FAttributes& list)
{
    return MTrackTemplatesManager::createTrackFromTemplate(list);
}

bool PTrackTemplateFile::restoreTrackFromPreset(FAttributes& list, CmObject* track)
{
    return MTrackTemplatesManager::applyTemplate(list, track);
}

// ---------------------------------------------------------------------------
// Reading

bool PTrackTemplateFile::readArchive(FAttributes*& trackAttributes, FAttributes*& metadata)
{
    // Both results are cleared before anything can fail, so callers may ignore the return value
    // and simply test and release the pointers.
    trackAttributes = nullptr;
    metadata = nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    int error = 0;
    FStream* stream = files && path ? files->openFile(path, FFileSystem::kReadMode, &error) : nullptr;
    if (!stream) return false;
    bool read = false;
    {
        FXmlArchive archive(stream, false);
        // The whole archive: a wanted root alone would leave the objects inside
        // the track lists unread.
        read = archive.read(kRootElement);
        if (read)
        {
            // The roots are used after the archive is gone, so each non-null pointer carries a
            // reference the caller must release. A root can be null although the read succeeded.
            trackAttributes = static_cast<FAttributes*>(archive.getRoot(kTrackAttributes, "FAttributes"));
            metadata = static_cast<FAttributes*>(archive.getRoot(kMetadata, "FAttributes"));
        }
    }
    files->closeFile(stream);
    return read;
}

WzMedia::PAttributes* PTrackTemplateFile::getMediaAttributes()
{
    // The result is never null: loadAttributes creates the set before it touches the file, so even
    // an unreadable preset leaves a usable set behind.
    if (!attributes)
    {
        if (mode == kExisting && path)
            loadAttributes();
        else
            attributes = new WzMedia::PAttributes;
    }
    return attributes;
}

WzMedia::IAttributes* PTrackTemplateFile::getInfo()
{
    return getMediaAttributes();
}

// Loading happens at most once per object. A second call finds the set in place and returns false,
// which means "not loaded now" and not necessarily that the file is bad.
bool PTrackTemplateFile::loadAttributes()
{
    if (mode == kNew)
    {
        if (!attributes) attributes = new WzMedia::PAttributes;
        return false;
    }
    if (!path || attributes) return false;
    attributes = new WzMedia::PAttributes;
    FAttributes* tracks = nullptr;
    FAttributes* metadata = nullptr;
    const bool read = readArchive(tracks, metadata);
    // A missing metadata root or sub-list just skips the loop, and the steps below still give the
    // set a media type.
    if (FAttributes* additional = metadata ? metadata->getSubAttributes(kAdditionalAttributes) : nullptr)
        for (int32 i = 0; i < additional->countEntries(); ++i)
        {
            FStringIDAttribute* entry = additional->entryAt(i);
            if (!entry || entry->getKey().isEmpty()) continue;
            // The key is copied so that the id pointer stays valid through the whole switch,
            // whatever the lifetime of the string getKey returns.
            const std::string key = entry->getKey().text8();
            const char8* id = key.c_str();
            switch (entry->getKind())
            {
            case FAttributeValue::kInteger:
                // Loaded entries get flags 0, so buildMetadata does not filter them out and a
                // later rewrite carries them on.
                attributes->setAttribute(id, Variant(static_cast<int64>(entry->getInt())), 0);
                break;
            case FAttributeValue::kFloat:
                attributes->setAttribute(id, Variant(entry->getFloat()), 0);
                break;
            case FAttributeValue::kText:
                if (entry->isWideText())
                {
                    if (const char16* text = entry->getString())
                        attributes->setAttribute(id, Variant(text), 0);
                }
                else if (const char8* text = entry->getString8())
                    attributes->setAttribute(id, Variant(text), 0);
                break;
            case FAttributeValue::kObject:
                if (CmObject* object = additional->getXmlObject(id))
                {
                    // The attribute list still owns this object and is released with the metadata
                    // below, so the set needs a reference of its own.
                    object->retain();
                    attributes->setAttribute(id, Variant(static_cast<Veltraxon::FUnknown*>(object)), 0);
                }
                break;
            default:
                break;
            }
        }
    Variant type;
    // The handler is looked up by the type just loaded from the metadata, so this step has to
    // follow the loop. It also needs the track list, which is released further down.
    if (tracks && attributes->getAttribute(kMediaType, type) == kResultOk &&
        type.getKind() == Variant::kString8)
        if (ITrackTemplateFileHandler* handler = MTrackTemplatesManager::instance().findHandler(type.string8))
            handler->extractAttributes(path, *tracks, *attributes);
    // The type is read again because the handler was free to change the set. An existing type
    // keeps its other flags and gains write protection; without one the general "TrackPreset" is
    // entered, so a loaded set always has a media type.
    uint32 flags = 0;
    if (attributes->getAttribute(kMediaType, type) == kResultOk &&
        attributes->getAttributeFlags(kMediaType, flags) == kResultOk)
        attributes->setAttributeFlags(kMediaType, flags | WzMedia::kWriteProtected);
    else
        attributes->setAttribute(kMediaType, Variant("TrackPreset"), WzMedia::kWriteProtected);
    if (tracks) tracks->releaseRef();
    if (metadata) metadata->releaseRef();
    return read;
}

// The same list is returned on each call with its type refreshed from the media attributes. It
// belongs to this object, so callers must not release it.
FAttributes* PTrackTemplateFile::getTemplateAttributes()
{
    if (!templateAttributes) templateAttributes = new FAttributes;
    Variant type;
    if (getMediaAttributes()->getAttribute(kMediaType, type) == kResultOk &&
        type.getKind() == Variant::kString8)
        templateAttributes->setString(kMediaType, type.string8);
    return templateAttributes;
}

FAttributes* PTrackTemplateFile::readFirstTrackData()
{
    if (!path) return nullptr;
    FAttributes* tracks = nullptr;
    FAttributes* metadata = nullptr;
    readArchive(tracks, metadata);
    if (metadata) metadata->releaseRef();
    if (!tracks) return nullptr;
    // Queued lists have a read position, and nextObject advances it; rewinding makes sure the
    // first element is meant.
    tracks->rewindList(kTrackData);
    // nextObject hands out a reference, so the element outlives the release of the track list on
    // the next line.
    FAttributes* first = tracks->nextObject(kTrackData);
    tracks->releaseRef();
    return first;
}

// ---------------------------------------------------------------------------
// Writing

FAttributes* PTrackTemplateFile::buildMetadata()
{
    auto* additional = new FAttributes;
    WzMedia::PAttributes* set = getMediaAttributes();
    for (int32 i = 0; set && i < set->countAttributes(); ++i)
    {
        uint32 flags = 0;
        Variant value;
        const char8* id = set->getAttributeAt(i, flags, &value);
        // Entries flagged as file attributes describe the location and not the preset, such as the
        // "FilePath" that write adds, and unset ones have no value to store.
        if (!id || (flags & (WzMedia::kFileAttribute | WzMedia::kUnset))) continue;
        addMetadataEntry(*additional, id, value);
    }
    auto* metadata = new FAttributes;
    metadata->setObject(kAdditionalAttributes, additional, 1);
    return metadata;
}

bool PTrackTemplateFile::writeArchive(FAttributes& trackAttributes)
{
    std::string native;
    if (!nativeOf(path, native)) return false;
    FAttributes* metadata = buildMetadata();
    // The archive is built completely in memory first, so a failure while serialising never
    // touches the target file.
    FMemoryStream stream;
    bool written = false;
    {
        FXmlArchive archive(&stream, true);
        written = archive.addRoot(kTrackAttributes, &trackAttributes) &&
                  archive.addRoot(kMetadata, metadata) && archive.write(kRootElement);
    }
    metadata->releaseRef();
    return written && replaceFileWith(native, stream.getData(), static_cast<size_t>(stream.getSize()));
}

bool PTrackTemplateFile::write(CmContainer& tracks)
{
    // The mode stays kNew after a successful write, so the same object can write again, but
    // applying the result takes another object opened as kExisting.
    if (!path || mode != kNew || tracks.count() == 0) return false;
    // Called for its effect: it makes sure the attributes member exists, which is dereferenced
    // directly further down.
    getMediaAttributes();
    const bool backup = isBackup();
    auto* trackAttributes = new FAttributes;
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        CmObject* track = tracks.at(i);
        auto* element = new FAttributes;
        // The preset never carries the record of the preset it came from; the
        // backup keeps it, so that going back restores it.
        auto* event = backup ? nullptr : dynamic_cast<MEvent*>(track);
        CmObject* record = event ? event->getObject(kLastAppliedId) : nullptr;
        // The record is cloned before it is removed, because removal may end the life of the
        // original. The clone goes back onto the track right after storing, so the user's track
        // ends up with an equal record.
        CmObject* kept = record ? record->clone() : nullptr;
        if (kept) event->removeAttribute(kLastAppliedId);
        storeTrackForPreset(track, *element);
        if (kept) event->setObject(kLastAppliedId, kept, 1);
        // The queue takes over the element's reference, so there is no release here.
        trackAttributes->queueObject(kTrackData, element);
    }
    if (tracks.count() > 1)
        trackAttributes->setWideString(kTrackConfiguration, joinClassNames(tracks).text16());

    // The type and the two entries below must be set before writeArchive, which builds the
    // metadata from this set.
    attributes->setAttribute(kMediaType, Variant(mediaTypeOf(tracks)), WzMedia::kWriteProtected);
    CmObject* only = tracks.count() == 1 ? tracks.at(0) : nullptr;
    if (auto* audio = only && only->isA("MAudioTrackEvent") ? static_cast<MAudioTrackEvent*>(only) : nullptr)
        attributes->setAttribute("AudioChannels", Variant(static_cast<int64>(audioChannelCount(audio))),
                                 WzMedia::kWriteProtected);
    // The set gets its own copy of the path, so a later setPath cannot pull it away. The file
    // attribute flag keeps it in memory only.
    if (CmObject* copy = path->clone())
        attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(copy)),
                                 WzMedia::kWriteProtected | WzMedia::kFileAttribute);

    const bool written = writeArchive(*trackAttributes);
    trackAttributes->releaseRef();
    return written;
}

bool PTrackTemplateFile::rewriteMetadata()
{
    if (!path || mode != kExisting) return false;
    // The current attributes are loaded before the file is replaced. The metadata read again below
    // is dropped, since writeArchive builds it anew from the set.
    getMediaAttributes();
    FAttributes* tracks = nullptr;
    FAttributes* metadata = nullptr;
    readArchive(tracks, metadata);
    if (metadata) metadata->releaseRef();
    // Without a track list nothing is written, so a damaged preset is not replaced by one holding
    // metadata alone.
    if (!tracks) return false;
    const bool written = writeArchive(*tracks);
    tracks->releaseRef();
    return written;
}

// ---------------------------------------------------------------------------
// Applying and creating

bool PTrackTemplateFile::applyToTracks(CmContainer& tracks, bool checkOnly)
{
    // Works in two passes over the same queue: the first only compares, the second restores. A
    // mismatch at the last track is thus found before the first one has been changed.
    if (!path || mode != kExisting || tracks.count() == 0) return false;
    FAttributes* trackAttributes = nullptr;
    FAttributes* metadata = nullptr;
    readArchive(trackAttributes, metadata);
    if (metadata) metadata->releaseRef();
    if (!trackAttributes) return false;
    bool fits = trackAttributes->getListCount(kTrackData) == tracks.count();
    trackAttributes->rewindList(kTrackData);
    for (int32 i = 0; fits && i < tracks.count(); ++i)
    {
        // An element is fetched for frozen tracks too, to keep element i paired with track i. With
        // three tracks and the second frozen, elements 0 and 2 are compared and element 1 is
        // passed over.
        FAttributes* element = trackAttributes->nextObject(kTrackData);
        CmObject* track = tracks.at(i);
        if (!isFrozenTrack(track))
        {
            const char8* stored = element ? element->getStringPtr(kClassKey) : nullptr;
            const char8* own = classNameOf(track);
            fits = stored && own && std::strcmp(stored, own) == 0;
        }
        if (element) element->releaseRef();
    }
    // The first pass has moved the read position, so without this the second would start behind
    // the elements already seen.
    trackAttributes->rewindLists();
    if (fits && !checkOnly)
    {
        const bool backup = isBackup();
        for (int32 i = 0; i < tracks.count(); ++i)
        {
            FAttributes* element = trackAttributes->nextObject(kTrackData);
            CmObject* track = tracks.at(i);
            if (element && !isFrozenTrack(track))
            {
                restoreTrackFromPreset(*element, track);
                if (auto* event = dynamic_cast<MEvent*>(track))
                {
                    // Restoring a backup brings back the record stored in it, so only the change
                    // is signalled. Recording the path here would make the temporary file the
                    // track's last applied preset.
                    if (backup)
                        TrackPresetFlows::signalPresetChanged(event);
                    else
                        TrackPresetFlows::recordLastApplied(event, path);
                }
            }
            if (element) element->releaseRef();
        }
    }
    trackAttributes->releaseRef();
    return fits;
}

bool PTrackTemplateFile::apply(CmContainer* tracks, bool checkOnly)
{
    return tracks && applyToTracks(*tracks, checkOnly);
}

bool PTrackTemplateFile::createTracks(CmContainer* tracks)
{
    return tracks && createTracks(*tracks);
}

bool PTrackTemplateFile::createTracks(CmContainer& list)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (mode != kExisting || !path || !files) return false;
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    createTracks(*stream, list);
    // The result of the stream form is not passed on: true says the file could be opened, and the
    // caller looks at the list to see which tracks were made.
    files->closeFile(stream);
    return true;
}

bool PTrackTemplateFile::createTracks(FStream& stream, CmContainer& list)
{
    FXmlArchive archive(&stream, false);
    CmObject* root = archive.read(kRootElement) ? archive.getRoot(kTrackAttributes, "FAttributes") : nullptr;
    if (!root) return false;
    auto* tracks = static_cast<FAttributes*>(root);
    const Veltraxon::String name = getDisplayName();
    tracks->rewindList(kTrackData);
    // The loop ends at the first null from nextObject. Each element is released as soon as its
    // track has been made.
    while (FAttributes* element = tracks->nextObject(kTrackData))
    {
        CmObject* made = createTrackFromPreset(*element);
        element->releaseRef();
        // The cast gives null both for a failed creation and for an object of another class. The
        // latter is released here, and the remaining elements are still processed.
        auto* track = dynamic_cast<MTrackEvent*>(made);
        if (!track)
        {
            if (made) made->releaseRef();
            continue;
        }
        TrackTemplateHooks::configureAll(track, nullptr);
        // A preset read from a bare stream may have no path; its tracks then get no last-applied
        // record and, with the empty display name, keep the name they were created with.
        if (path) TrackPresetFlows::recordLastApplied(track, path);
        // All tracks of one preset get the same name: a file with the base name "Band" and three
        // elements gives three tracks called "Band".
        if (!name.isEmpty()) track->setName(name.text16());
        // Plain MIDI tracks come from presets too: the add-track dialog
        // offers the factory's MIDI track preset.
        list.add(track);
        // A sharing list took a reference of its own.
        if (list.ownership == 2) track->releaseRef();
    }
    root->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// The media library's factory and the converter's filter

tresult PTrackTemplateFileFactory::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // No reference is added, because this factory's addRef and release do not count; install keeps
    // the one instance in a static.
    if (Veltraxon::iidEqual(iid, WzMedia::IMediumFactory::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<WzMedia::IMediumFactory*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

WzMedia::IMedium* PTrackTemplateFileFactory::createMedium(Veltraxon::FUnknown* object)
{
    auto* path = dynamic_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
    if (!path || !path->getFileType().matches(PTrackTemplateFile::fileType())) return nullptr;
    auto* file = new PTrackTemplateFile(PTrackTemplateFile::kExisting, static_cast<FPath*>(path->clone()));
    // On a fresh object with a path, false means the content did not read, so a file with the
    // right type but broken content yields no medium. The release also frees the cloned path.
    if (!file->loadAttributes())
    {
        file->releaseRef();
        return nullptr;
    }
    // The file's one reference goes with its medium.
    return static_cast<WzMedia::IMedium*>(file);
}

// This opens and parses the file on each call, and convert repeats it, so it is not a cheap test
// for long lists.
bool PathToTrackTemplateFilter::canConvert(CmObject* object)
{
    return object && object->isA("FPath") &&
           PTrackTemplateFile::isTrackPresetFile(static_cast<FPath*>(object));
}

CmObject* PathToTrackTemplateFilter::convert(CmObject* object)
{
    if (!canConvert(object)) return nullptr;
    // The new object takes over the clone's reference, leaving the caller's path object untouched.
    return new PTrackTemplateFile(PTrackTemplateFile::kExisting, static_cast<FPath*>(object->clone()));
}

void TrackPresetFiles::install()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Called only for its side effect of registering the file type.
    PTrackTemplateFile::fileType();
    // The registry receives the address, so the factory is static and outlives this call.
    static PTrackTemplateFileFactory factory;
    WzMedia::PMediaRegistry::instance().addMediumFactory(&factory);
    WzMedia::addMediumToPathFilter("PTrackTemplateFile");
    if (UConverter* converter = UConverter::instance())
        converter->addObjectFilter(new PathToTrackTemplateFilter);
}

int32 PTrackTemplateFile::audioChannelCount(CmObject* audioTrack)
{
    // A null argument, another class, a missing track or a channel of another type all fall
    // through to the stereo default of 2.
    auto* event = dynamic_cast<MAudioTrackEvent*>(audioTrack);
    MTrack* data = event ? event->getTrack() : nullptr;
    if (auto* channel = dynamic_cast<QEBAudioChannel*>(data ? data->getChannel() : nullptr))
        return channel->getChannelCount();
    return 2;
}
