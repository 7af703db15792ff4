/*
 * Connects one track with the controls that show, pick and reload its preset. The values are made
 * when first looked up by name and report back through update, while mouse and posted messages
 * arrive in notify. Apply and reload take a detour: they post a message to the controller itself,
 * and the work is done when that message comes back. A pick from the menu is applied directly in
 * update, and the track's own change message refreshes the shown name. The controller holds a
 * reference to each value it made and is a dependent of the track, and the destructor undoes both.
 */
#include "editors/tracklist/mtracktemplatescontroller.h"

#include "audio/media/imedialist.h"
#include "audio/media/mediafilter.h"
#include "audio/media/mediasearch.h"
#include "audio/plugins/presets/presetmenuvalue.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/urect.h"
#include "model/events/mevent.h"

#include <cstring>

namespace
{

const UTranslatedString noTrackPreset(u"No Track Preset");
// The content locations of the browser's tree, by node name.
constexpr const char* kQebSoundLocation = "Qeb Sound";

// A list that refers to the one track.
void trackTemplatesListOf(MEvent* track, CmArray& list)
{
    list.ownership = 0;
    // A null track gives an empty list, which callers can meet, as the controller accepts a null
    // track.
    if (track) list.add(track);
}

// The preset menu: its list is found anew whenever the menu opens.
class TrackPresetMenuValue : public WzMedia::PresetMenuValue
{
    CM_DECLARE_CLASS_IDENTITY(TrackPresetMenuValue, WzMedia::PresetMenuValue)

public:
    using PresetMenuValue::PresetMenuValue;
    void prepareMenu() override
    {
        // The refill comes first so that the base class prepares the menu from the new list. Once
        // the controller is detached the cast gives null and the old list stays.
        if (auto* owner = dynamic_cast<MTrackTemplatesController*>(getController())) owner->refillMenu();
        PresetMenuValue::prepareMenu();
    }
};

} // namespace

MTrackTemplatesController::MTrackTemplatesController(MEvent* track) : track(track)
{
    if (track) track->addDependent(this);
}

MTrackTemplatesController::MTrackTemplatesController(const MTrackTemplatesController& other)
    : FController(other), track(other.track)
{
    // The copy registers for itself, because its destructor will remove it from the track
    // separately. The values are not taken over here; they belong to the other controller.
    if (track) track->addDependent(this);
}

MTrackTemplatesController::~MTrackTemplatesController()
{
    if (track) track->removeDependent(this);
    // Controls bound to the values may outlive the controller.
    for (UValue* value :
         {applyValue, static_cast<UValue*>(nameValue), reloadValue, static_cast<UValue*>(menuValue)})
        if (value)
        {
            // Detached before the release, so that a value which lives on does not call into a
            // deleted controller.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    // Messages from post name this object as their receiver, so one still waiting would otherwise
    // be delivered after its destruction.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

UValue* MTrackTemplatesController::make(UValue*& slot, int32 tag)
{
    if (!slot)
    {
        slot = new UValue;
        slot->setController(this, tag, false);
        // A value first asked for while the controller is locked starts disabled; setLocked
        // reaches just the values that exist at that moment.
        slot->setEnabled(!locked);
    }
    return slot;
}

UValue* MTrackTemplatesController::findValue(const char8* name)
{
    // The returned value carries no extra reference for the caller. A second lookup of the same
    // name gives the same object, and an unknown name gives null.
    if (!name) return nullptr;
    if (std::strcmp(name, "applyTrackTemplate") == 0) return make(applyValue, kApplyTag);
    if (std::strcmp(name, "reloadTrackTemplate") == 0) return make(reloadValue, kReloadTag);
    if (std::strcmp(name, "mediaTrackPresetMenu") == 0) return makeMenu();
    if (std::strcmp(name, "trackTemplateName") == 0)
    {
        if (!nameValue)
        {
            nameValue = new UStringValue;
            // Needs the slot filled above, as refreshName returns at once without a name value.
            refreshName();
        }
        return nameValue;
    }
    return nullptr;
}

WzMedia::Filter* MTrackTemplatesController::menuQuery() const
{
    using WzMedia::CompoundFilter;
    using WzMedia::Condition;
    CmArray tracks(1, 1);
    trackTemplatesListOf(track, tracks);
    auto* fits = new CompoundFilter(CompoundFilter::kAnyOf);
    fits->addCondition("MediaType", Variant(PTrackTemplateFile::mediaTypeOf(tracks)), Condition::kContains, false);
    // An instrument track is also offered plug-in presets. Its query reads: media type of the
    // track, or "QebPreset" together with the category "Instrument"; for other kinds just the
    // first test remains.
    if (std::strcmp(PTrackTemplateFile::kindName(tracks), "Instrument") == 0)
    {
        auto* instrument = new CompoundFilter(CompoundFilter::kAllOf);
        instrument->addCondition("MediaType", Variant("QebPreset"), Condition::kContains, false);
        instrument->addCondition("PlugInCategory", Variant("Instrument"), Condition::kContains, false);
        fits->addFilter(instrument);
    }
    tracks.removeAll();
    auto* query = new CompoundFilter(CompoundFilter::kAllOf);
    query->addFilter(fits);
    return query;
}

UValue* MTrackTemplatesController::makeMenu()
{
    if (!menuValue)
    {
        WzMedia::IMediaList* list = WzMedia::createMediaResultList();
        menuValue = new TrackPresetMenuValue(list);
        // The local reference from the creation is dropped once the menu value has been given the
        // list.
        if (list) list->release();
        menuValue->setController(this, kMenuTag, false);
        refillMenu();
    }
    return menuValue;
}

void MTrackTemplatesController::refillMenu()
{
    WzMedia::IMediaList* shown = menuValue ? menuValue->getList() : nullptr;
    WzMedia::IMediaList* found = shown ? WzMedia::createMediaResultList() : nullptr;
    void* face = nullptr;
    // Leaves the menu as it was when there is no menu value, no list in it, or no result interface
    // on the new list.
    if (!found || found->queryInterface(WzMedia::IMediaResultList::iid, &face) != Veltraxon::kResultOk || !face)
    {
        if (found) found->release();
        return;
    }
    auto* results = static_cast<WzMedia::IMediaResultList*>(face);
    WzMedia::Filter* query = menuQuery();
    WzMedia::MediaSearchResult* result = WzMedia::searchMedia(kQebSoundLocation, query);
    query->releaseRef();
    for (int32 i = 0; i < result->count(); ++i)
        WzMedia::PresetMenuValue::addFileMedium(*results, result->at(i)->path, result->at(i)->name);
    result->releaseRef();
    // Told to nobody: the menu shows no choice.
    menuValue->enableNotify(false);
    // The search fills a separate list that replaces the shown one in a single step, so the menu
    // does not see a half-filled list.
    menuValue->adoptResults(found);
    // With notification on, this could come back to update as a change of the menu and apply a
    // preset just because the menu was opened.
    menuValue->setValue(0);
    menuValue->enableNotify(true);
    // Two references are due: one from queryInterface and one from the creation of the list.
    results->release();
    found->release();
}

void MTrackTemplatesController::setLocked(bool state)
{
    locked = state;
    // Only apply and reload follow the lock; the menu and the name keep their enabled state.
    // Either slot is null until its value is first looked up.
    for (UValue* value : {applyValue, reloadValue})
        if (value) value->setEnabled(!locked);
}

void MTrackTemplatesController::refreshName()
{
    if (!nameValue) return;
    Veltraxon::String name;
    FPath* path = nullptr;
    const bool recorded = TrackPresetFlows::lastAppliedPreset(track, name, path);
    nameValue->setString(recorded && !name.isEmpty() ? name.text16() : noTrackPreset.getText());
    FNFileSystem* files = FNFileSystem::instance();
    // The name can stand there disabled: a recorded preset whose file has since been deleted still
    // shows its name, but exists() fails.
    nameValue->setEnabled(path && files && files->exists(path));
}

void MTrackTemplatesController::post(FMessage* message)
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), message, false);
    else
        message->releaseRef();
}

void MTrackTemplatesController::update(CmObject* sender, int32 code)
{
    // The sender is tested for null first, because reloadValue is null until it is looked up and a
    // null sender would match it.
    if (sender && sender == reloadValue && code == UValue::kChanged)
    {
        // The value acts as a push button: with a range of 0 to 1, the change to 1 posts the
        // message and the change back to 0 does nothing. Posting lets this notification finish
        // before the preset is applied.
        if (reloadValue->getValue() == reloadValue->getMax()) post(new FMessage("RefreshTrackTemplate"));
        return;
    }
    if (sender && menuValue && sender == menuValue && code == UValue::kChanged)
    {
        std::string chosen;
        if (!menuValue->getChosenPath(chosen)) return;
        auto* path = new FNPath(FNPath::fromNative(chosen, FPath::kFile));
        CmArray tracks(1, 1);
        trackTemplatesListOf(track, tracks);
        TrackPresetFlows::applyMedium(path, tracks, false);
        tracks.removeAll();
        // The track is given its own copy of the path, since this one is released right after.
        if (track) track->setObject(PTrackTemplateFile::kLastPickedId, new FNPath(*path), 1);
        path->releaseRef();
        return;
    }
    if (sender && sender == track && code == PTrackTemplateFile::kPresetChangedMessage)
    {
        refreshName();
        return;
    }
    FController::update(sender, code);
}

bool MTrackTemplatesController::notify(FMessage& message)
{
    if (message.isMessage("Switch Mouse Down"))
    {
        // Stays at -1 when the message carries no tag.
        int64 tag = -1;
        message.getInt("Tag", tag);
        auto* control = dynamic_cast<UControl*>(message.getObject("Control"));
        if (applyValue && tag == applyValue->getTag() && control)
        {
            const URect& frame = control->getFrameRect();
            Veltraxon::Point corner(frame.left, frame.bottom);
            // The frame is relative to the parent, so the lower left corner goes through the
            // parent to become global. In a parent whose origin is at 100, 200, a corner at 10, 30
            // becomes 110, 230.
            if (UView* parent = control->getParent()) parent->localToGlobal(corner);
            auto* apply = new FMessage("ApplyTrackTemplate");
            apply->setObject("Position", new UPoint(corner), 1);
            post(apply);
        }
        return true;
    }
    if (message.isMessage("ApplyTrackTemplate"))
    {
        CmArray tracks(1, 1);
        trackTemplatesListOf(track, tracks);
        if (tracks.count() > 0)
        {
            auto* point = dynamic_cast<UPoint*>(message.getObject("Position"));
            // A rectangle without extent marks the spot: the point 110, 230 gives 110, 230, 110,
            // 230. Without a position the zeros are not used, as null is passed instead.
            const URect at(point ? point->x : 0, point ? point->y : 0, point ? point->x : 0, point ? point->y : 0);
            TrackPresetFlows::applyToTracks(tracks, point ? &at : nullptr);
            tracks.removeAll();
        }
        // Unlike the other two messages handled here, this one also goes on to the base class,
        // which decides the result.
        return FController::notify(message);
    }
    if (message.isMessage("RefreshTrackTemplate"))
    {
        Veltraxon::String name;
        FPath* path = nullptr;
        if (TrackPresetFlows::lastAppliedPreset(track, name, path) && path)
        {
            // The record is replaced while the preset applies.
            path->retain();
            CmArray tracks(1, 1);
            trackTemplatesListOf(track, tracks);
            TrackPresetFlows::applyMedium(path, tracks, false);
            tracks.removeAll();
            path->releaseRef();
        }
        // The message counts as handled even when no preset was recorded and nothing was applied.
        return true;
    }
    return FController::notify(message);
}
