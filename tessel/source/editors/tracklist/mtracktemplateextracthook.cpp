/*
 * Runs the select dialog over track presets and puts the part stored under one key into a target
 * object, either straight into its attributes or through a preset storage. Both ways in, extract
 * and performAction, take a snapshot of the target first, wrap it in a client and pass that client
 * with a media filter to runDialog. While the dialog is up, the client's apply puts parts in; on a
 * cancel its reset puts the snapshot back. The client's applied flag joins the two halves, as
 * runDialog's result for a cancel depends on it.
 */
#include "editors/tracklist/mtracktemplateextracthook.h"

#include "audio/media/mediafilter.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ptracktreehelpers.h"

using namespace Veltraxon;

namespace
{

// The browser configuration's flag that lists the content locations.
constexpr uint32 kContentLocationsFlag = 0x4000;
// The flag that lists every medium below the location: the pop-ups show no
// tree to go down into the folders where the presets lie.
constexpr uint32 kFlatFlag = 0x1;

std::string extractHookUtf8(const char16* text)
{
    String wide(text ? text : u"");
    // The test keeps a null text8() out of the std::string constructor, where null is undefined
    // behaviour.
    return wide.text8() ? wide.text8() : "";
}

FUnknown* makeTrackTemplateExtractHook()
{
    auto* hook = new MTrackTemplateExtractHook;
    return static_cast<ITrackTemplateExtractHook*>(hook);
}

} // namespace

// ---------------------------------------------------------------------------
// The client

MTrackTemplateExtractClient::MTrackTemplateExtractClient(CmObject* target, FAttributes* savedState,
                                                         const std::string& attributeKey)
    : target(target), savedState(savedState), attributeKey(attributeKey)
{
    // An own reference is needed because extract gives up its reference to the saved state while
    // the client is still in scope.
    if (savedState) savedState->retain();
}

MTrackTemplateExtractClient::MTrackTemplateExtractClient(CmObject* target, IPresetStorage* host,
                                                         CmObject* hostState, const std::string& attributeKey)
    : target(target), host(host), hostState(hostState), attributeKey(attributeKey)
{
    if (hostState) hostState->retain();
}

MTrackTemplateExtractClient::~MTrackTemplateExtractClient()
{
    // At most one of the two is set: each constructor fills its own kind of state and leaves the
    // other null.
    if (savedState) savedState->releaseRef();
    if (hostState) hostState->releaseRef();
}

FAttributes* MTrackTemplateExtractClient::readPart(const std::string& path, const std::string& attributeKey)
{
    auto* native = new FNPath(FNPath::fromNative(path, FPath::kFile));
    if (!PTrackTemplateFile::isTrackPresetFile(native))
    {
        // Just this early exit releases the path here; past it, the path is handed to the file
        // object.
        native->releaseRef();
        return nullptr;
    }
    auto* file = new PTrackTemplateFile(PTrackTemplateFile::kExisting, native);
    FAttributes* part = nullptr;
    // Only the first track of the preset counts.
    if (FAttributes* first = file->readFirstTrackData())
    {
        // The key is looked up as a sub-list first and as instance attributes second. An empty key
        // skips both and gives null, whatever the preset holds.
        part = attributeKey.empty() ? nullptr : first->getSubAttributes(attributeKey.c_str());
        if (!part && !attributeKey.empty()) part = first->getInstanceAttributes(attributeKey.c_str());
        // The part comes out of the first track's data, so it needs its own reference before that
        // data is released on the next line.
        if (part) part->retain();
        first->releaseRef();
    }
    file->releaseRef();
    return part;
}

void MTrackTemplateExtractClient::apply(FPath* given)
{
    auto* givenNative = dynamic_cast<FNPath*>(given);
    std::string path;
    // A null path ends here as well, since the cast above turns it into null. The order counts:
    // toNative has to fill the text before it is tested for being empty.
    if (!target || !givenNative || !givenNative->toNative(path) || path.empty()) return;
    auto* native = new FNPath(FNPath::fromNative(path, FPath::kFile));
    const bool preset = PTrackTemplateFile::isTrackPresetFile(native);
    if (preset)
    {
        // A preset without the part changes nothing; the dialog stays.
        if (FAttributes* part = readPart(path, attributeKey))
        {
            if (host)
                host->applyPresetObject(target, part);
            else
                target->restoreAttributes(*part);
            part->releaseRef();
            // Set once a part was found and passed on; from now on a cancel has something to undo.
            // Browsing on to a preset without the part leaves the flag, and the earlier part, in
            // place.
            applied = true;
        }
    }
    else
        for (int32 i = 0; i < TrackTemplateHooks::count(); ++i)
            if (ITrackTemplateHook* hook = TrackTemplateHooks::at(i);
                hook && hook->loadIntoSlot(native, target))
            {
                // The first hook that takes the medium ends the search, so the lower index wins
                // when two could load it.
                applied = true;
                break;
            }
    native->releaseRef();
}

uint8 MTrackTemplateExtractClient::reset()
{
    // Makes a second call harmless: the first one clears the flag, so the state goes back once and
    // later calls return 0 until another part is put in.
    if (!applied) return 0;
    if (host && hostState) host->applyPresetObject(target, hostState);
    if (target && savedState) target->restoreAttributes(*savedState);
    applied = false;
    return 1;
}

// ---------------------------------------------------------------------------
// The hook

MTrackTemplateExtractHook::MTrackTemplateExtractHook(const MTrackTemplateExtractHook& other)
    : CmObject(other), ITrackTemplateExtractHook(), IPresetValueHook(), attributeKey(other.attributeKey),
      filterKey(other.filterKey), title(other.title), mediaType(other.mediaType)
{
}

tresult MTrackTemplateExtractHook::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ITrackTemplateExtractHook::iid))
    {
        // The reference is counted for the caller. Each interface is a separate base of the
        // object, so each id has to hand out its own cast pointer.
        addRef();
        *obj = static_cast<ITrackTemplateExtractHook*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IPresetValueHook::iid))
    {
        addRef();
        *obj = static_cast<IPresetValueHook*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void MTrackTemplateExtractHook::setMediaType(const char16* type)
{
    // A null type leaves the media type empty; it does not bring back the initial "TrackPreset".
    mediaType = extractHookUtf8(type);
}

WzMedia::Filter* MTrackTemplateExtractHook::extractQuery(bool withInstrumentPresets) const
{
    using WzMedia::CompoundFilter;
    using WzMedia::Condition;
    auto* own = new CompoundFilter(CompoundFilter::kAllOf);
    own->addCondition("MediaType", Variant(mediaType.c_str()), Condition::kContains, false);
    // The filter key narrows this branch alone. With type "TrackPreset" and a key set, a track
    // preset needs the key at 1, while an instrument preset admitted by the second branch is
    // listed without it.
    if (!filterKey.empty()) own->addCondition(filterKey.c_str(), Variant("1"), Condition::kEquals, false);
    auto* query = new CompoundFilter(CompoundFilter::kAnyOf);
    query->addFilter(own);
    if (withInstrumentPresets)
    {
        auto* qeb = new CompoundFilter(CompoundFilter::kAllOf);
        qeb->addCondition("MediaType", Variant("QebPreset"), Condition::kContains, false);
        qeb->addCondition("PlugInCategory", Variant("Instrument"), Condition::kContains, false);
        query->addFilter(qeb);
    }
    return query;
}

tresult MTrackTemplateExtractHook::runDialog(WzMedia::Filter* query, MTrackTemplateExtractClient& client)
{
    WzMedia::MediaBrowserConfiguration configuration("SelectTrackTemplates");
    // Loaded first, so that the settings below are laid over the defaults and not the other way
    // round.
    configuration.loadFromDefaults();
    configuration.setQuery(query);
    // The reference is given up before the dialog opens, so a caller passes a fresh query and must
    // not touch it afterwards.
    if (query) query->releaseRef();
    configuration.windowTitle = title;
    configuration.title = extractHookUtf8(title.c_str());
    configuration.columns = {"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                             "MusicalSubStyle", "MusicalCharacter",  "FileType"};
    configuration.fixedMediaType = "Preset";
    configuration.setFlags(kContentLocationsFlag, true);
    configuration.setFlags(kFlatFlag, true);
    configuration.location = extractHookUtf8(UTranslatedString(u"Qeb Sound").getText());
    configuration.fileType = &PTrackTemplateFile::fileType();
    configuration.setClient(&client);
    FPath* chosen = WzMedia::selectMedia(&configuration, WzMedia::kSelectPopup, nullptr);
    configuration.setClient(nullptr);
    if (chosen)
    {
        // The path merely tells that the user confirmed. The part already went in through the
        // client, so the path is released unread.
        chosen->releaseRef();
        return 0;
    }
    // Read before the reset, which clears the flag; the other way round, every cancel would return
    // 2.
    const tresult result = client.hasApplied() ? 1 : 2;
    client.reset();
    return result;
}

tresult MTrackTemplateExtractHook::extract(FUnknown* object)
{
    CmObject* target = CmObject::castFromUnknown(object, "CmObject");
    if (!target) return kResultFalse;
    auto* saved = new FAttributes;
    // The state has to be stored before the dialog runs, because the first browsed preset already
    // overwrites the target.
    target->storeAttributes(*saved);
    FAttributes::resolveObjects(saved);
    MTrackTemplateExtractClient client(target, saved, attributeKey);
    const tresult result = runDialog(extractQuery(true), client);
    saved->releaseRef();
    return result;
}

const char16* MTrackTemplateExtractHook::getActionTitle(int32 index)
{
    // Static, so the returned text pointer stays valid after the call.
    static const UTranslatedString fromTrackPreset(u"From Track Preset...");
    return index == 0 ? fromTrackPreset.getText() : nullptr;
}

bool MTrackTemplateExtractHook::performAction(int32 index, CmObject* target, IPresetStorage* storage)
{
    if (index != 0 || !storage) return false;
    CmObject* snapshot = storage->createPresetObject(target);
    if (!snapshot) return false;
    {
        MTrackTemplateExtractClient client(target, storage, snapshot, attributeKey);
        // The result is dropped: true from this method means that the dialog was shown, even if it
        // was cancelled. Instrument presets are left out of the list; apply would send such a
        // medium to the track template hooks, past the storage.
        runDialog(extractQuery(false), client);
    }
    snapshot->releaseRef();
    return true;
}

namespace TrackPresetExtraction
{

void install()
{
    // Further calls do nothing, so the class is registered once however often start-up code asks.
    static bool installed = false;
    if (installed) return;
    installed = true;
    setTrackTemplateExtractHookClass(ITrackTemplateExtractHook::iid.toTUID(), makeTrackTemplateExtractHook);
    registerTrackTemplateExtractHookClass();
}

} // namespace TrackPresetExtraction
