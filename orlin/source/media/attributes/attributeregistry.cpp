/*
 * Holds the handlers that describe media attributes, and the default column widths by attribute
 * id. registerStandardAttributes() fills the registry and then installs gRegistryVocabulary,
 * through which lower layers declare further attributes, normalize input and list what can be
 * searched. Lookups walk the handler list from the front, so the order of adding decides between
 * handlers that share an id or a name. The registry owns one reference per handler and lends out
 * plain pointers, which are good only while the handler stays registered or is held elsewhere.
 */
#include "media/attributes/attributeregistry.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/columnhandlers.h"

#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <cstring>

namespace WzMedia
{

namespace
{

// Kept out of the table below because its id is null, and the search passes each table id to
// strcmp(), which needs a real string.
constexpr ColumnWidthDefault kAttributeWidthFallback{nullptr, 100, 10};

// Searched by exact id; the first record wins.
constexpr ColumnWidthDefault kAttributeWidths[] = {
    {"FilePath", 700, 10}, {"FileName", 500, 150}, {"MusicalCharacter", 400, 10},
    {"MusicalSubStyle", 280, 10}, {"MusicalInstrument", 180, 10},
    {"MediaComment", 200, 10}, {"AudioBWFDescription", 200, 10}, {"AudioBWFOrigRef", 200, 10},
    {"AudioBWFCodingHistory", 200, 10}, {"AudioChannelList", 200, 10}, {"AudioIXMLUser", 200, 10},
    {"AudioNotes", 200, 10},
    {"MediaFamily", 150, 10}, {"SmfBarCount", 150, 10}, {"SmfCopyRight", 150, 10},
    {"FileDCreated", 120, 10}, {"FileDModified", 120, 10}, {"FileType", 120, 10}, {"MediaAuthor", 120, 10},
    {"MediaType", 120, 10}, {"AudioRecordDate", 120, 10},
    {"FileSize", 70, 10}, {"MusicalSignature", 70, 10}, {"AudioSampleRate", 70, 10},
    {"MusicalRootKey", 60, 10}, {"MusicalTempo", 60, 10}, {"SmfFileType", 60, 10}, {"SmfTrackCount", 60, 10},
    {"ImgHeight", 60, 10}, {"ImgWidth", 60, 10}, {"AudioBitRate", 60, 10}, {"AudioCompressionFactor", 60, 10},
    {"AudioEpisode", 60, 10}, {"AudioFalseStart", 60, 10}, {"AudioHitpointList", 60, 10}, {"AudioReel", 60, 10},
    {"AudioRegionList", 60, 10}, {"AudioREXSliceList", 60, 10}, {"AudioSampleSize", 60, 10},
    {"AudioSampleFormat", 60, 10}, {"AudioScene", 60, 10}, {"AudioTake", 60, 10}, {"AudioWildtrack", 60, 10},
    {"MediaRating", 50, 10},
    {"MediaArtist", 100, 10}, {"MediaAlbum", 100, 10}, {"MediaApplicationType", 100, 10},
    {"MediaCategoryPost", 100, 10}, {"MediaDropFrames", 100, 10}, {"MediaDuration", 100, 10},
    {"MediaDay", 100, 10}, {"MediaFrameRate", 100, 10}, {"MediaFrameCount", 100, 10}, {"MediaGenre", 100, 10},
    {"MediaIcon", 100, 10}, {"MediaKeywords", 100, 10}, {"MediaLibraryName", 100, 10},
    {"MediaLibraryManufacturerName", 100, 10}, {"MediaProjectName", 100, 10}, {"MediaReleaseDate", 100, 10},
    {"MediaRecordingLocation", 100, 10}, {"MediaRecordingMethod", 100, 10}, {"MediaRecorderModel", 100, 10},
    {"MediaTrackTitle", 100, 10}, {"MediaTrackNumber", 100, 10}, {"MusicalBeats", 100, 10},
    {"MusicalCategory", 100, 10}, {"MusicalGmSound", 100, 10}, {"MusicalMidiInstrument", 100, 10},
    {"MusicalPPQBase", 100, 10}, {"MusicalStyle", 100, 10}, {"MusicalUpbeat", 100, 10},
    {"MusicalUpTempo", 100, 10}, {"SmfSongName", 100, 10}, {"PlugInCategory", 100, 10},
    {"PlugInName", 100, 10}, {"PlugInVendor", 100, 10}, {"TrackTemplateMidiChannel", 100, 10},
    {"TrackTemplateMidiDevice", 100, 10}, {"AudioActor", 100, 10}, {"AudioActorsText", 100, 10},
    {"AudioBeatList", 100, 10}, {"AudioByteOrder", 100, 10}, {"AudioBoomOperator", 100, 10},
    {"AudioCDSetName", 100, 10}, {"AudioCDName", 100, 10}, {"AudioCDTrackNumber", 100, 10},
    {"AudioChannels", 100, 10}, {"AudioCreatedForProject", 100, 10}, {"AudioFrameSize", 100, 10},
    {"AudioFrameFormat", 100, 10}, {"AudioImage", 100, 10}, {"AudioMUID", 100, 10},
    {"AudioOriginTime", 100, 10}, {"AudioReferenceLevel", 100, 10}, {"AudioReRecordingMixer", 100, 10},
    {"AudioSyncpoint", 100, 10}, {"AudioSoundMixer", 100, 10}, {"AudioSoundEditor", 100, 10},
    {"AudioSoundSupervisor", 100, 10}, {"AudioTempiList", 100, 10}, {"TempoSync", 100, 10},
    {"ChunkBroadast", 100, 10}, {"ChunkIXML", 100, 10}, {"ChunkACID", 100, 10}, {"ChunkREX", 100, 10},
};

// Carries one reference to the registry, made by instance() on first need and given up by
// destroy().
AttributeRegistry* gAttributeRegistry = nullptr;

bool attributeNamesEqual(const std::u16string& a, const char16* b, bool ignoreCase)
{
    // The name given must not be null. Lengths are compared before letters, and folding works on
    // one 16-bit unit at a time: with ignoreCase "Tempo" matches "TEMPO", while "Tempo" and
    // "Tempos" differ at once, 5 units against 6.
    const size_t length = std::char_traits<char16>::length(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
    {
        char16 x = a[i];
        char16 y = b[i];
        if (ignoreCase)
        {
            x = Veltraxon::String::toLower(x);
            y = Veltraxon::String::toLower(y);
        }
        if (x != y) return false;
    }
    return true;
}

// The registry as the vocabulary of the layers below: their declared
// attributes become hidden handlers.
class RegistryVocabulary : public IAttributeVocabulary
{
public:
    void declare(const AttributeDeclaration& declaration) override
    {
        AttributeRegistry& registry = AttributeRegistry::instance();
        // An id already registered keeps its handler, so a declaration can't replace a standard
        // attribute or an earlier declaration.
        if (declaration.key.empty() || registry.findHandler(declaration.key.c_str(), false)) return;
        AttributeHandler* handler = nullptr;
        if (declaration.kind == AttributeDeclaration::kYesNo)
            handler = new BoolAttributeHandler(declaration.key.c_str(), declaration.displayName.c_str());
        else
            handler = new StringAttributeHandler(declaration.key.c_str(), declaration.displayName.c_str());
        // Set before addHandler(), which calls changed(1), so the handler is already hidden when
        // the change is announced.
        handler->hidden = 1;
        registry.addHandler(handler);
    }
    void normalizeInput(const char* key, Variant& value) override
    {
        // An unknown or null key leaves the value as it came.
        if (AttributeHandler* handler = AttributeRegistry::instance().findHandler(key, false))
            handler->normalizeInput(value);
    }
    void listSearchable(std::vector<Searchable>& out) override
    {
        for (AttributeHandler* handler : AttributeRegistry::instance().handlers())
            if (!handler->hidden) out.push_back({handler->id, handler->valueType()});
    }
};
RegistryVocabulary gRegistryVocabulary;

} // namespace

// The reference is to constant data that lives as long as the program. Ids are case-sensitive:
// "FileName" gives 500 and 150, while "filename" or null gives the fallback's 100 and 10. The
// fallback's id is null, so callers must not read it as text.
const ColumnWidthDefault& defaultColumnWidth(const char* id)
{
    if (!id) return kAttributeWidthFallback;
    // Many records repeat the fallback's 100 and 10; for those a hit differs from a miss only in
    // the id returned.
    for (const ColumnWidthDefault& each : kAttributeWidths)
        if (std::strcmp(each.id, id) == 0) return each;
    return kAttributeWidthFallback;
}

AttributeRegistry& AttributeRegistry::instance()
{
    // A call after destroy() makes a new registry, which lacks the handlers added to the old one.
    if (!gAttributeRegistry) gAttributeRegistry = new AttributeRegistry;
    return *gAttributeRegistry;
}

void AttributeRegistry::destroy()
{
    // Goes first: a vocabulary left installed would call instance() and bring up a new registry
    // after this. The comparison leaves a different vocabulary in place if one has been set since.
    if (AttributeDeclarations::getVocabulary() == &gRegistryVocabulary) AttributeDeclarations::setVocabulary(nullptr);
    if (!gAttributeRegistry) return;
    AttributeRegistry* gone = gAttributeRegistry;
    // Cleared before the release, so no call made during the teardown is given the registry being
    // destroyed.
    gAttributeRegistry = nullptr;
    gone->releaseRef();
}

AttributeRegistry::~AttributeRegistry()
{
    // Gives back the one reference per handler taken over in addHandler().
    for (AttributeHandler* handler : list) handler->releaseRef();
}

AttributeHandler* AttributeRegistry::addHandler(AttributeHandler* handler)
{
    if (!handler) return nullptr;
    // The caller's reference passes to the registry, and the same pointer is lent back for further
    // settings. Ids are not compared: were "MediaType" added twice, findHandler() would return the
    // first until removeHandler() took it out, and then the second.
    list.push_back(handler);
    changed(1);
    return handler;
}

AttributeHandler* AttributeRegistry::findHandler(const char* id, bool includeAlias) const
{
    if (!id) return nullptr;
    for (AttributeHandler* handler : list)
    {
        // Each handler is tested by id and then by alias before the next is looked at. With
        // includeAlias, a handler whose alias is the wanted text therefore wins over a later one
        // that has it as its id.
        if (handler->id == id) return handler;
        if (includeAlias)
            if (const char* alias = handler->aliasId(); alias && std::strcmp(alias, id) == 0) return handler;
    }
    return nullptr;
}

AttributeHandler* AttributeRegistry::findHandlerByName(const char16* name, bool ignoreCase) const
{
    if (!name) return nullptr;
    for (AttributeHandler* handler : list)
        if (attributeNamesEqual(handler->displayName, name, ignoreCase)) return handler;
    return nullptr;
}

AttributeHandler* AttributeRegistry::findParentHandler(const char* subId) const
{
    // Most handlers have no sub attribute: the empty id names none.
    if (!subId || !*subId) return nullptr;
    // With the standard attributes, "MusicalInstrument" leads to the "MusicalCategory" handler and
    // "MusicalSubStyle" to "MusicalStyle".
    for (AttributeHandler* handler : list)
        if (handler->subAttributeId == subId) return handler;
    return nullptr;
}

void AttributeRegistry::removeHandler(const char* id)
{
    AttributeHandler* found = findHandler(id, false);
    if (!found) return;
    // The handler was found in this same list, so std::find() can't miss and the erase is valid.
    // The entry goes before the release, which may destroy the handler; id is not read after that,
    // so it may be the handler's own text.
    list.erase(std::find(list.begin(), list.end(), found));
    found->releaseRef();
    changed(1);
}

// Meant to run once per registry: a second run would append every handler again, since
// addHandler() accepts repeated ids.
bool registerStandardAttributes()
{
    AttributeRegistry& registry = AttributeRegistry::instance();
    // The helpers return the handler just registered, so a line can go on to set its flags.
    auto add = [&registry](AttributeHandler* handler) { return registry.addHandler(handler); };
    auto text = [&add](const char* id, const char16* name) { return add(new StringAttributeHandler(id, name)); };
    auto integer = [&add](const char* id, const char16* name, int32 kind) {
        return add(new IntAttributeHandler(id, name, kind));
    };
    auto real = [&add](const char* id, const char16* name, int16 precision) {
        return add(new FloatAttributeHandler(id, name, precision));
    };
    auto yesNo = [&add](const char* id, const char16* name) { return add(new BoolAttributeHandler(id, name)); };

    text("MediaType", u"Media Type");
    // add() returns the base type, so the cast is needed to reach showIcon. It is unchecked: the
    // handler made here has to be a StdAttributeHandler.
    auto* fileName = static_cast<StdAttributeHandler*>(add(new FileNameAttributeHandler("FileName", u"Name")));
    fileName->showIcon = 1;
    fileName->indexed = 1;
    add(new PathColumnHandler("FilePath", u"Path"));
    text("FileType", u"File Type");
    integer("FileDCreated", u"Date Created", 5);
    integer("FileDModified", u"Date Modified", 5);
    integer("FileSize", u"Size", 4);
    integer("AudioSampleSize", u"Bit Depth", 2);
    real("AudioSampleRate", u"Sample Rate", 2);
    integer("AudioChannels", u"Channels", 1);
    real("AudioBitRate", u"Bit Rate", 2);
    add(new TimeCodeAttributeHandler("MediaDuration", u"Duration"));
    add(new TimeCodeAttributeHandler("AudioOriginTime", u"Origin Time"));
    add(new TimeCodeAttributeHandler("AudioSyncpoint", u"Snap Point"));
    text("AudioMUID", u"Unique ID");
    real("MediaFrameRate", u"Frame Rate", 2);
    text("MediaProjectName", u"Project Name");
    text("MediaAuthor", u"Author");
    integer("AudioRecordDate", u"Date Recorded", 5);
    text("AudioNotes", u"Notes");
    text("AudioScene", u"Scene");
    text("AudioTake", u"Take");
    text("AudioReel", u"Reel");
    // Hidden handlers are still found by id, but listSearchable() passes over them.
    yesNo("AudioWildtrack", u"Wild Track")->hidden = 1;
    yesNo("AudioFalseStart", u"False Start")->hidden = 1;
    text("AudioBWFDescription", u"BWF Description");
    text("AudioBWFOrigRef", u"BWF Origin Reference");
    text("AudioBWFCodingHistory", u"BWF Coding History");
    text("AudioIXMLUser", u"IXML User Chunk");
    yesNo("TempoSync", u"Follow Tempo");
    add(new ChannelListAttributeHandler("AudioChannelList", u"Track Info"));
    add(new MarkerListAttributeHandler("AudioRegionList", u"Regions"));
    add(new MarkerListAttributeHandler("AudioHitpointList", u"Hitpoints"));
    add(new MarkerListAttributeHandler("AudioREXSliceList", u"REX Slices"));
    add(new MusicalTempoAttributeHandler("MusicalTempo", u"Tempo", 2));
    add(new MusicalBeatsAttributeHandler("MusicalBeats", u"Bars & Beats", -1));
    add(new MusicalSignatureAttributeHandler("MusicalSignature", u"Signature"));
    add(new MusicalRootKeyAttributeHandler("MusicalRootKey", u"Key", -1));
    AttributeHandler* category = add(new CategorieColumnHandler("MusicalCategory", u"Category"));
    // The link is an id that findParentHandler() compares on each call, so the sub attribute's own
    // handler can be registered later, as it is below.
    category->subAttributeId = "MusicalInstrument";
    category->indexed = 1;
    AttributeHandler* style = add(new StyleColumnHandler("MusicalStyle", u"Style"));
    style->subAttributeId = "MusicalSubStyle";
    style->indexed = 1;
    add(new SubCategoryColumnHandler("MusicalInstrument", u"Sub Category"))->indexed = 1;
    add(new SubStyleColumnHandler("MusicalSubStyle", u"Sub Style"))->indexed = 1;
    AttributeHandler* character = add(new CharacterColumnHandler("MusicalCharacter", u"Character"));
    character->indexed = 1;
    // No other handler set up here has these two switched off.
    character->valueCombination = 0;
    character->multiSelect = 0;
    integer("MusicalGmSound", u"GM Sound", -1);
    add(new AudioImageColumnHandler("AudioImage", u"Image"));
    text("MediaArtist", u"Artist");
    text("MediaAlbum", u"Album");
    text("MediaTrackTitle", u"Track Title");
    integer("MediaTrackNumber", u"Track Number", -1);
    text("MediaComment", u"Comment");
    text("MediaGenre", u"Genre");
    integer("MediaReleaseDate", u"Release Date", 5);
    add(new RatingAttributeHandler("MediaRating", u"Rating", -1));
    add(new FamilyAttributeHandler("MediaFamily", u"Family Name"));
    text("MusicalMidiInstrument", u"Instrument");
    text("PlugInName", u"PlugIn Name");
    text("PlugInCategory", u"PlugIn Category");
    text("PlugInVendor", u"PlugIn Vendor");
    text("SmfSongName", u"Song Name");
    text("SmfCopyRight", u"CopyRight");
    integer("SmfTrackCount", u"Track Count", -1);
    integer("SmfBarCount", u"Bar Count", -1);
    integer("SmfFileType", u"SMF-Type", -1);
    integer("MediaFrameCount", u"Frame Count", -1);
    integer("ImgWidth", u"Width", -1);
    integer("ImgHeight", u"Height", -1);
    text("MediaRecordingLocation", u"Recording Location");
    text("MediaRecordingMethod", u"Recording Method");
    text("MediaRecorderModel", u"Recorder Model");
    text("AudioReferenceLevel", u"Reference Level");
    text("AudioBoomOperator", u"Boom Operator");
    text("AudioSoundMixer", u"Sound Mixer");
    text("AudioSoundEditor", u"Sound Editor");
    text("AudioSoundSupervisor", u"Sound Supervisor");
    text("AudioEpisode", u"Episode");
    text("AudioReRecordingMixer", u"Re-Recording Mixer");
    text("AudioActor", u"Actor");
    text("AudioActorsText", u"Actors Text");
    text("MediaLibraryName", u"Library Name");
    text("MediaLibraryManufacturerName", u"Library Manufacturer");
    text("AudioCDSetName", u"CD Set Name");
    text("AudioCDName", u"CD Name");
    text("AudioCDTrackNumber", u"CD Track Number");
    add(new PostCategorieColumnHandler("MediaCategoryPost", u"Category Post"));
    add(new StringListColumnHandler("MediaApplicationType", u"Application Type", {u"Post", u"Music", u"General"}));

    // Comes after the last add(). Were it installed earlier, a lower layer could declare
    // "MediaArtist" first, and findHandler() would then return that hidden handler ahead of the
    // standard one.
    AttributeDeclarations::setVocabulary(&gRegistryVocabulary);
    return true;
}

namespace
{
// Nothing else here calls these two functions: without the first object the standard attributes
// would not be registered, and without the second the registry would not be released.
FInitializer attributeRegistryInitializer(&registerStandardAttributes, "AttributeHandler");
FTerminator attributeRegistryTerminator(&AttributeRegistry::destroy, "AttributeRegistry");
} // namespace

} // namespace WzMedia
