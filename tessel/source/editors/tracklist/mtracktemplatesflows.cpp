/*
 * Runs the save and apply dialogs for track presets and keeps the record of the preset a track
 * last received. Saving writes the tracks to the path the create dialog returns, under archive
 * bits taken from the MIDI choice. Applying first writes a backup; MTrackTemplateApplyClient then
 * applies each browsed preset directly to the tracks and, on a cancel, strips them and reads the
 * backup in again. So the backup file has to exist before the browser opens and until any reset is
 * over. `install` hands both flows to MTrackTemplatesManager.
 */
#include "editors/tracklist/mtracktemplatesflows.h"

#include "audio/media/icontentlocations.h"
#include "audio/media/imediasearch.h"
#include "audio/media/mediabaselookup.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "model/events/mevent.h"
#include "model/tracks/itracktemplatehook.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/marchivemode.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace TrackPresetFlows
{

namespace
{

// The leaf without its extension, as the preset file names itself.
Veltraxon::String leafWithoutExtension(const FPath& path)
{
    Veltraxon::String base;
    path.getBaseName(base, false);
    return base;
}

} // namespace

// Asks one source: with a media search present only its row counts, and MediaBaseLookup is tried
// when there is no search. A row or record without a usable "FileName" gives an empty name, while
// a path with no row or record at all falls through to its leaf name. A path that is not an FNPath
// also ends at the leaf name.
Veltraxon::String presetDisplayName(FPath* path)
{
    if (!path) return {};
    std::string native;
    auto* file = dynamic_cast<FNPath*>(path);
    if (WzMedia::IMediaSearch* search = WzMedia::IMediaSearch::find(); search && file && file->toNative(native))
    {
        WzMedia::PAttributes row;
        if (search->lookupPath(native, row))
        {
            Variant stored;
            if (row.getAttribute("FileName", stored) != 0) return {};
            Veltraxon::String text;
            text.fromVariant(stored);
            if (text.isEmpty()) return {};
            FNPath named(text.text16(), FPath::kFile);
            Veltraxon::String base;
            named.getBaseName(base, true);
            return base;
        }
    }
    else if (file && file->toNative(native))
        if (FAttributes* record = WzMedia::MediaBaseLookup::instance().findByPath(native))
        {
            Veltraxon::String stored;
            if (!record->getString("FileName", stored) || stored.isEmpty()) return {};
            FNPath named(stored.text16(), FPath::kFile);
            Veltraxon::String base;
            named.getBaseName(base, true);
            return base;
        }
    return leafWithoutExtension(*path);
}

// The change is deferred, so a caller may go on working on the track before its dependents hear of
// it.
void signalPresetChanged(MEvent* track)
{
    if (track) track->deferChanged(PTrackTemplateFile::kPresetChangedMessage);
}

void recordLastApplied(MEvent* track, FPath* path)
{
    if (!track || !path) return;
    // The record gets its own copy, so the caller's path stays the caller's. When no copy can be
    // made, the old record stays and nothing is signalled.
    auto* copy = static_cast<FPath*>(path->clone());
    if (!copy) return;
    const Veltraxon::String name = presetDisplayName(path);
    track->setObject(PTrackTemplateFile::kLastAppliedId, new LastAppliedFileInfo(copy, name.text16()), 1);
    // Signalled after the record is in place, so that a listener reading it back finds the new
    // preset.
    signalPresetChanged(track);
}

bool lastAppliedPreset(MEvent* track, Veltraxon::String& name, FPath*& path)
{
    // Cleared first, so the caller finds null here whenever the result is false; `name` is left as
    // it was in that case.
    path = nullptr;
    CmObject* stored = track ? track->getObject(PTrackTemplateFile::kLastAppliedId) : nullptr;
    if (auto* info = dynamic_cast<LastAppliedFileInfo*>(stored))
    {
        name = info->getName();
        path = info->getPath();
        return true;
    }
    // Reached when the stored object is not a LastAppliedFileInfo. A plain path carries no stored
    // name, so the name is worked out from the leaf without asking the media database.
    if (auto* plain = dynamic_cast<FPath*>(stored))
    {
        name = leafWithoutExtension(*plain);
        path = plain;
        return true;
    }
    return false;
}

// The string lives inside the function, so it is constructed on first use and can be set during
// start-up whatever the order in which static objects are initialised.
std::string& defaultUserFolder()
{
    static std::string folder;
    return folder;
}

void setDefaultUserFolder(const std::string& folder)
{
    defaultUserFolder() = folder;
}

FNPath* presetFolder(const char8* kindName)
{
    WzMedia::IContentLocations* content = WzMedia::IContentLocations::find();
    const std::string chosen = content ? content->getUserContentFolder() : std::string();
    // The reference binds to one of two existing strings without a copy, so `chosen` has to stay
    // alive as long as `user` is read.
    const std::string& user = chosen.empty() ? defaultUserFolder() : chosen;
    if (user.empty()) return nullptr;
    namespace fs = std::filesystem;
    // The calls below report through this code instead of throwing. Creating a folder that already
    // exists is no error, and a failure of one kind folder does not stop the others.
    std::error_code error;
    const fs::path root = fs::path(user) / "Track Presets";
    fs::create_directories(root, error);
    for (const char* kind : {"Midi", "Audio", "Instrument", "Multi"})
        fs::create_directory(root / kind, error);
    // Only the root decides between success and null; the kind folders are not checked one by one.
    if (!fs::is_directory(root, error)) return nullptr;
    // The kind names differ in case from the folders: with the user folder "/u", "MIDI" leads to
    // "/u/Track Presets/Midi". The comparison is exact, so "Midi" as a kind matches no entry and
    // gives the root.
    static const struct
    {
        const char8* kind;
        const char8* folder;
    } folders[] = {{"MIDI", "Midi"}, {"Audio", "Audio"}, {"Instrument", "Instrument"}, {"Multi", "Multi"}};
    fs::path folder = root;
    for (const auto& each : folders)
        if (kindName && std::string(kindName) == each.kind) folder = root / each.folder;
    return new FNPath(FNPath::fromNative(folder.string(), FPath::kFolder));
}

} // namespace TrackPresetFlows

// ---------------------------------------------------------------------------
// The channel-or-patch choice of the save dialog

namespace
{

// Null when there is no default pool, so callers test the result before reading or writing.
FDefaults* extraSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(TrackTemplateExtraController::kGroup, 0, true) : nullptr;
}

} // namespace

TrackTemplateExtraController::~TrackTemplateExtraController()
{
    // Without a value nobody asked for the choice, and the stored preference is left alone.
    // Otherwise the current choice is written whatever the dialog's outcome was, because the
    // destructor does not know of a cancel.
    if (!option) return;
    if (FDefaults* settings = extraSettings()) settings->setInt(kKey, option->getValue());
    option->releaseRef();
}

UValue* TrackTemplateExtraController::findValue(const char8* path)
{
    if (!path || std::string(path) != "midiChannelOrPatch") return nullptr;
    if (!option)
    {
        option = new UStringListValue;
        // The order of the two strings is the meaning of the stored number: index 0 is the channel
        // and index 1 the patch, as storageBits reads them. Changing the order would turn the
        // preferences already stored around.
        option->appendString(UTranslatedString(u"Midi Channel").getText());
        option->appendString(UTranslatedString(u"Midi Patch").getText());
        // Stands as the choice when there are no settings to read, the same default that
        // registerDefault writes.
        int32 stored = 1;
        if (FDefaults* settings = extraSettings()) settings->getInt(kKey, stored);
        option->setValue(stored);
    }
    return option;
}

// The bits name what is left out, so the chosen part is the one whose bit is missing. With the
// value 1 only kArchiveNoMidiChannel is returned, and bank and program are kept. If the dialog
// never asked for the value, both parts are left out.
uint32 TrackTemplateExtraController::storageBits() const
{
    if (!option) return kArchiveNoMidiChannel | kArchiveNoBankPatch;
    switch (option->getValue())
    {
    case 1: // "Midi Patch": bank and program, no channel
        return kArchiveNoMidiChannel;
    case 0: // "Midi Channel": the channel, no bank and program
        return kArchiveNoBankPatch;
    default:
        return 0;
    }
}

void TrackTemplateExtraController::registerDefault()
{
    FDefaults* settings = extraSettings();
    int32 stored = 0;
    // Writes only when the key cannot be read, so a choice made in an earlier session survives
    // start-up.
    if (settings && !settings->getInt(kKey, stored)) settings->setInt(kKey, 1);
}

// ---------------------------------------------------------------------------
// The apply client

MTrackTemplateApplyClient::MTrackTemplateApplyClient(CmContainer& list, PTrackTemplateFile* backup)
    : tracks(new CmArray(0, 10)), backup(backup)
{
    // Set before the first add, so the list takes no ownership of any track. The tracks must
    // therefore outlive the client.
    tracks->ownership = 0;
    for (int32 i = 0; i < list.count(); ++i)
        tracks->add(list.at(i));
}

MTrackTemplateApplyClient::~MTrackTemplateApplyClient()
{
    tracks->removeAll();
    tracks->releaseRef();
}

// One successful preset is enough to mark the tracks as changed; a later one that fails does not
// clear the mark, since the earlier change still has to be undone.
void MTrackTemplateApplyClient::apply(FPath* path)
{
    if (path && TrackPresetFlows::applyMedium(path, *tracks, false)) applied = true;
}

uint8 MTrackTemplateApplyClient::reset()
{
    if (!applied || !backup || !backup->getPath()) return 0;
    uint8 undone = 0;
    // The backup object was opened for writing, so a second one is made on a copy of its path to
    // read the file. It belongs to this method and is released on both outcomes.
    auto* restoring = new PTrackTemplateFile(PTrackTemplateFile::kExisting,
                                             static_cast<FPath*>(backup->getPath()->clone()));
    // The tracks are stripped only when the backup will give them back.
    if (restoring->applyToTracks(*tracks, true))
    {
        for (int32 i = 0; i < tracks->count(); ++i)
        {
            auto* track = dynamic_cast<MEvent*>(tracks->at(i));
            CmOrderedArray* entries = track ? track->getArray() : nullptr;
            // Runs from the last entry to the first because removeAt moves the later ones down.
            // With entries 0 to 2, removing 2 and then 1 leaves index 0 valid. A track without
            // entries starts at -1 and is skipped.
            for (int32 e = entries ? entries->count() - 1 : -1; e >= 0; --e)
            {
                auto* entry = static_cast<FIntIDAttribute*>(entries->at(e));
                // An entry with either of the two flags stays; one with neither goes, so that what
                // a browsed preset added does not remain beside the restored entries.
                if (!(entry->getFlags() & (0x40 | 0x200))) entries->removeAt(e);
            }
        }
        // The same call as the check above, now with checkOnly false, so this one writes. Clearing
        // `applied` afterwards makes a second reset return 0 until another preset is applied.
        restoring->applyToTracks(*tracks, false);
        applied = false;
        undone = 1;
    }
    restoring->releaseRef();
    return undone;
}

namespace TrackPresetFlows
{

namespace
{

// The browser configuration's flag that lists the content locations.
constexpr uint32 kContentLocationsFlag = 0x4000;
// The flag that lists every medium below the location: the pop-ups show no
// tree to go down into the folders where the presets lie.
constexpr uint32 kFlatFlag = 0x1;

// Gives an empty string for null and for a path that is no FNPath, which the callers then store as
// "no folder" or "no selection".
std::string nativeOf(FPath* path)
{
    std::string native;
    if (auto* file = dynamic_cast<FNPath*>(path)) file->toNative(native);
    return native;
}

std::string utf8(const char16* text)
{
    Veltraxon::String wide(text);
    // A std::string must not be built from a null pointer, so a missing conversion becomes an
    // empty text.
    return wide.text8() ? wide.text8() : "";
}

bool anyOfKind(CmContainer& tracks, const char8* kind)
{
    for (int32 i = 0; i < tracks.count(); ++i)
        if (auto* event = dynamic_cast<MEvent*>(tracks.at(i)); event && event->isKindOf(kind)) return true;
    return false;
}

// Adds the bits for one write and takes back only those not set before.
class WriteBits
{
public:
    // fetch_or returns the bits as they were before, which tells the new ones from those already
    // set. With bits 3 and an old mode of 1, `added` becomes 2, and the destructor clears 2 but
    // leaves 1 for whoever set it.
    explicit WriteBits(uint32 bits) : added(bits & ~MArchiveMode.fetch_or(bits)) {}
    WriteBits(const WriteBits&) = delete;
    WriteBits& operator=(const WriteBits&) = delete;
    ~WriteBits() { MArchiveMode.fetch_and(~added); }

private:
    uint32 added;
};

void removeFile(FPath* path)
{
    if (FNFileSystem* files = FNFileSystem::instance(); files && path) files->removeFile(path);
}

} // namespace

// A preset file object applies itself; a plain path, such as the apply client passes, takes the
// hook branch. With checkOnly true the question is only whether the medium fits.
bool applyMedium(CmObject* medium, CmContainer& tracks, bool checkOnly)
{
    if (auto* file = dynamic_cast<PTrackTemplateFile*>(medium)) return file->applyToTracks(tracks, checkOnly);
    return TrackTemplateHooks::apply(medium, &tracks, checkOnly);
}

// Folders match as well as presets, so the save dialog can show places to save in beside the
// existing files.
WzMedia::Filter* saveQuery()
{
    using WzMedia::CompoundFilter;
    using WzMedia::Condition;
    auto* query = new CompoundFilter(CompoundFilter::kAnyOf);
    query->addCondition("MediaType", Variant("TrackPreset"), Condition::kContains, false);
    query->addCondition("MediaType", Variant("Folder"), Condition::kContains, false);
    return query;
}

// Builds "configuration AND (kind OR instrument plug-in preset)". The configuration part is
// present from two tracks up, where the joined class names must be equal; the plug-in part is
// present for exactly one instrument track. For one MIDI track that leaves just the media type.
WzMedia::Filter* applyQuery(CmContainer& tracks)
{
    using WzMedia::CompoundFilter;
    using WzMedia::Condition;
    auto* kinds = new CompoundFilter(CompoundFilter::kAnyOf);
    const char8* mediaType = PTrackTemplateFile::mediaTypeOf(tracks);
    kinds->addCondition("MediaType", Variant(mediaType ? mediaType : "TrackPreset"), Condition::kContains, false);
    if (tracks.count() == 1 && anyOfKind(tracks, "instrument"))
    {
        auto* qeb = new CompoundFilter(CompoundFilter::kAllOf);
        qeb->addCondition("MediaType", Variant("QebPreset"), Condition::kContains, false);
        qeb->addCondition("PlugInCategory", Variant("Instrument"), Condition::kContains, false);
        kinds->addFilter(qeb);
    }
    auto* query = new CompoundFilter(CompoundFilter::kAllOf);
    if (tracks.count() >= 2)
    {
        const std::string configuration = utf8(PTrackTemplateFile::joinClassNames(tracks).text16());
        query->addCondition("TrackTemplateTrackConfiguration", Variant(configuration.c_str()), Condition::kEquals,
                            false);
    }
    query->addFilter(kinds);
    return query;
}

bool saveTracks(CmContainer& tracks, WzMedia::IMedium** medium)
{
    // Cleared before the first return, so that a caller sees null on every failure and on a
    // cancel.
    if (medium) *medium = nullptr;
    if (tracks.count() == 0) return false;
    auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew, nullptr);
    WzMedia::MediaBrowserConfiguration configuration("CreateTrackTemplate");
    configuration.loadFromDefaults();
    WzMedia::Filter* query = saveQuery();
    configuration.setQuery(query);
    query->releaseRef();
    configuration.fixedMediaType = "CreateTrackTemplate";
    configuration.windowTitle = UTranslatedString(u"Save Track Preset").getText();
    // Without a preset folder the location stays as loaded from the defaults, and the dialog still
    // opens.
    if (FNPath* folder = presetFolder(PTrackTemplateFile::kindName(tracks)))
    {
        configuration.location = configuration.folder = nativeOf(folder);
        folder->releaseRef();
    }
    // The file object is made before the dialog because the dialog is given its attributes to
    // edit; its path is set later, once a name is chosen.
    configuration.editedAttributes = file->getMediaAttributes();
    configuration.fileType = &PTrackTemplateFile::fileType();
    // Stays null when no track is MIDI. The dialog then has no extra part and the write below adds
    // no archive bits.
    TrackTemplateExtraController* extra =
        anyOfKind(tracks, "midi") ? new TrackTemplateExtraController : nullptr;
    configuration.extraController = extra;

    std::string chosen;
    bool written = false;
    if (WzMedia::CreateMediaDialog::run(configuration, chosen))
    {
        // A name typed without the extension still makes a preset file: a
        // file of another type is never read as one.
        if (!FNPath::fromNative(chosen, FPath::kFile).getFileType().matches(PTrackTemplateFile::fileType()))
            chosen += "." + utf8Of(Veltraxon::String(PTrackTemplateFile::fileType().getUnixType()));
        file->setPath(new FNPath(FNPath::fromNative(chosen, FPath::kFile)));
        // Lives until the end of this block, so the bits are in force exactly for the write and
        // are taken back even if it fails. The choice is read here, before `extra` is released.
        WriteBits bits(extra ? extra->storageBits() : 0);
        written = file->write(tracks);
    }
    if (extra) extra->releaseRef();
    if (written && medium)
    {
        // The new file is read from now on.
        auto* made = new PTrackTemplateFile(PTrackTemplateFile::kExisting,
                                            static_cast<FPath*>(file->getPath()->clone()));
        *medium = static_cast<WzMedia::IMedium*>(made);
    }
    file->releaseRef();
    return written;
}

bool applyToTracks(CmContainer& tracks, const URect* placement)
{
    if (tracks.count() == 0) return false;
    // Null as the kind asks for the root, so the backup is kept beside the kind folders and not
    // among the presets of one kind.
    FNPath* root = presetFolder(nullptr);
    if (!root) return false;
    auto* backupPath =
        new FNPath(FNPath::fromNative(nativeOf(root) + "/" + PTrackTemplateFile::kBackupName, FPath::kFile));
    root->releaseRef();
    auto* backup = new PTrackTemplateFile(PTrackTemplateFile::kNew, backupPath);
    // Without a backup there is no way back: the flow does not start.
    if (!backup->write(tracks))
    {
        backup->releaseRef();
        return false;
    }
    // Borrows the backup. When it goes at the end of the function the backup object is already
    // released, so its destructor must not touch that pointer; it deals with its own track list
    // alone.
    MTrackTemplateApplyClient client(tracks, backup);

    WzMedia::MediaBrowserConfiguration configuration("ApplyTrackTemplate");
    // Loaded first, so that the settings fixed by this flow overwrite the remembered ones, while a
    // remembered folder is kept by the test further down.
    configuration.loadFromDefaults();
    WzMedia::Filter* query = applyQuery(tracks);
    configuration.setQuery(query);
    query->releaseRef();
    configuration.columns = {"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                             "MusicalSubStyle", "MusicalCharacter",  "FileType"};
    configuration.fixedMediaType = "Preset";
    // The presets are content: the browser lists the content locations, the
    // tree's "Qeb Sound".
    configuration.setFlags(kContentLocationsFlag, true);
    configuration.setFlags(kFlatFlag, true);
    configuration.location = utf8(UTranslatedString(u"Qeb Sound").getText());
    configuration.windowTitle = UTranslatedString(u"Apply Track Preset").getText();
    configuration.title = utf8(configuration.windowTitle.c_str());
    configuration.fileType = &PTrackTemplateFile::fileType();
    // Until the browser shows the content library, the browse starts among
    // the user's presets of the tracks' kind (unless it was left elsewhere).
    if (configuration.folder.empty())
        if (FNPath* folder = presetFolder(PTrackTemplateFile::kindName(tracks)))
        {
            configuration.folder = nativeOf(folder);
            folder->releaseRef();
        }
    // Set for a single track. Several tracks share no remembered pick, so for them the browser
    // opens without a selected preset and the choice is not stored.
    auto* only = tracks.count() == 1 ? dynamic_cast<MEvent*>(tracks.at(0)) : nullptr;
    if (only)
        if (auto* picked = dynamic_cast<FPath*>(only->getObject(PTrackTemplateFile::kLastPickedId)))
            configuration.selected = nativeOf(picked);

    configuration.setClient(&client);
    FPath* chosen = WzMedia::selectMedia(&configuration, WzMedia::kSelectPopup, placement);
    // The client is a local object of this call, so it is detached as soon as the browser has
    // closed.
    configuration.setClient(nullptr);
    const bool confirmed = chosen != nullptr;
    // On a confirmed choice nothing more is applied here: the client has already applied presets
    // during browsing. The returned reference goes to the track's entry or, with several tracks,
    // is released.
    if (chosen)
    {
        if (only)
            only->setObject(PTrackTemplateFile::kLastPickedId, chosen, 1);
        else
            chosen->releaseRef();
    }
    else
        client.reset();
    // Done on both outcomes, but only after a possible reset, which still reads this file.
    removeFile(backup->getPath());
    backup->releaseRef();
    return confirmed;
}

void install()
{
    // A repeated call does nothing, so the flows are registered once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    TrackTemplateExtraController::registerDefault();
    MTrackTemplatesManager::PresetFlows flows;
    flows.save = [](CmContainer& tracks) { return saveTracks(tracks, nullptr); };
    // The header menu has no control to open at, so it passes no placement.
    flows.apply = [](CmContainer& tracks) { return applyToTracks(tracks, nullptr); };
    MTrackTemplatesManager::instance().setPresetFlows(flows);
}

} // namespace TrackPresetFlows
