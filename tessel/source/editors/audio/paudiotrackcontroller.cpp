/*
 * Connects an audio track to the controls of its header row and inspector. Values are made when
 * first asked for by name and filled from the track; an edit of one arrives in update(), which
 * hands it to the function that writes it to the track. Changes of the track, its data, channel or
 * automation node arrive there too and refresh the values. Other names go to the base class and
 * then to proxies that follow the mixer channel. The row class below shows the enabled or disabled
 * look and applies its menu entries and the key command to the list's selected tracks.
 */
#include "editors/audio/paudiotrackcontroller.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pautofadedialog.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "model/audio/mautofadesetting.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "transportdevices/transportdevice.h"

#include <cstring>

namespace
{

const UTranslatedString& audioTrackSetName = AudioViewTexts::setTrackName;
const UTranslatedString& audioTrackLanesOff = AudioViewTexts::lanesOff;
const UTranslatedString& audioTrackLanesFixed = AudioViewTexts::lanesFixed;
const UTranslatedString& audioTrackDisable = AudioViewTexts::disableTrack;
const UTranslatedString& audioTrackEnable = AudioViewTexts::enableTrack;
const UTranslatedString& audioTrackAutoFades = AudioViewTexts::autoFadesSettings;

// A null name matches nothing; wanted must be a real string.
bool audioTrackIs(const char8* name, const char8* wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

// Tests the class before the cast, so callers can pass any object or null and check the result
// alone.
MAudioTrackEvent* audioTrackOf(CmObject* object)
{
    return object && object->isA("MAudioTrackEvent") ? static_cast<MAudioTrackEvent*>(object) : nullptr;
}

// Null for no track and for a track that has no parent node.
MRoot* audioTrackRoot(MTrackEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    return node ? node->getRoot() : nullptr;
}

CmObject* audioTrackCreateController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MAudioTrackEvent* track = audioTrackOf(CmObject::castFromUnknown(context, "MAudioTrackEvent"));
    return track ? new PAudioTrackController(track) : nullptr;
}

// Null when the skin has no template of that name. The controller is optional: without one the
// view is built unbound.
UView* audioTrackBuild(const char* name, CmObject* controller)
{
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (!description || !description->findTemplate(name)) return nullptr;
    IController* face = nullptr;
    // After a failed query the pointer is cleared, so that it is neither passed on nor released.
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* view = wizard->createView(name, face);
    // Gives back the reference that queryInterface added; it was needed only while the view was
    // built.
    if (face) face->release();
    return view;
}

UBitmap* audioTrackSkinBitmap(const char* name)
{
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    // The skin is asked first, so a missing picture gives null, which drawBackground takes as no
    // picture for that state.
    if (!description || !description->findBitmapNode(name)) return nullptr;
    return UBitmap::getBitmap(name);
}

FInitializer audioTrackControllerInitializer(&PAudioTrackController::registerComponents,
                                             "PAudioTrackController");

} // namespace

// ---------------------------------------------------------------------------
// The controller

PAudioTrackController::PAudioTrackController(MAudioTrackEvent* track) : PTrackController(track)
{
    if (track)
    {
        // Both the track event and its data object are watched, since either can report a change
        // that the values have to show.
        track->addDependent(this);
        data = track->getTrack();
        if (data) data->addDependent(this);
    }
    refreshChannel();
    refreshFromTrack();
}

PAudioTrackController::~PAudioTrackController()
{
    // Undoes every addDependent of this class. Objects that were reported destroyed have been set
    // to null in update() and are skipped here.
    if (channel) channel->removeDependent(this);
    if (data) data->removeDependent(this);
    if (MTrackEvent* track = getTrack()) track->removeDependent(this);
    if (automationNode) automationNode->removeDependent(this);
    // A control bound to a value may outlive the controller: it must not
    // report edits here any more. Proxies carry their target's controller.
    for (int32 i = 0; i < values.countValues(); ++i)
    {
        UValue* value = values.getValueAt(i);
        if (value && !value->isA("UValueProxy")) value->setController(nullptr, 0, false);
    }
    values.removeAllValues();
}

Veltraxon::tresult PAudioTrackController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IViewStorage::iid))
    {
        // The storage is a member, so the reference is counted on the controller, which has to
        // live as long as the storage is used.
        addRef();
        *obj = static_cast<IViewStorage*>(&viewStorage);
        return Veltraxon::kResultOk;
    }
    return PTrackController::queryInterface(iid, obj);
}

MAudioTrackEvent* PAudioTrackController::getAudioTrack() const
{
    return audioTrackOf(getTrack());
}

bool PAudioTrackController::isOwnValue(const CmObject* sender) const
{
    // Values not asked for yet are null and match no sender. The panels value is listed too, so a
    // change of it ends in update() without going to the base class.
    for (const CmObject* own :
         {static_cast<const CmObject*>(nameValue), static_cast<const CmObject*>(showAutomationValue),
          static_cast<const CmObject*>(autoFadesValue), static_cast<const CmObject*>(timeTypeValue),
          static_cast<const CmObject*>(viewOrderValue), static_cast<const CmObject*>(panelsValue),
          static_cast<const CmObject*>(delayValue)})
        if (own && own == sender) return true;
    return false;
}

// Looks in a fixed order: the track's own values, the transport's record value, the base class,
// the values kept so far, and last a new proxy. Each own value is made once, and later calls
// return the same object.
UValue* PAudioTrackController::getValue(const char8* name)
{
    if (!name) return nullptr;
    MAudioTrackEvent* track = getAudioTrack();
    if (audioTrackIs(name, "name"))
    {
        if (!nameValue)
        {
            nameValue = new UStringValue(track ? track->getName() : nullptr);
            values.addValue(nameValue, this, kNameTag, name);
        }
        return nameValue;
    }
    if (audioTrackIs(name, "delay"))
    {
        if (!delayValue)
        {
            delayValue = new UFloatValue(-kMaxDelay, kMaxDelay);
            // The track keeps seconds and the value shows milliseconds: 0.025 reads as 25. Filled
            // before addValue ties it to this controller.
            delayValue->setFloat(track ? static_cast<float>(track->getDelay() * 1000.0) : 0.0f);
            values.addValue(delayValue, this, kDelayTag, name);
        }
        return delayValue;
    }
    if (audioTrackIs(name, "timeType"))
    {
        if (!timeTypeValue)
        {
            timeTypeValue = values.addBoolValue(this, kTimeTypeTag, name);
            // The switch is the reverse of the track's flag: 1 means not linear, 0 means linear or
            // no track. refreshFromTrack() and update() follow the same rule.
            timeTypeValue->setValue(track && !track->isLinearTime() ? 1 : 0);
        }
        return timeTypeValue;
    }
    if (audioTrackIs(name, "viewOrderType"))
    {
        if (!viewOrderValue)
        {
            const char16* texts[] = {audioTrackLanesOff.getText(), audioTrackLanesFixed.getText(), nullptr};
            viewOrderValue = new UStringListValue(texts);
            // The list has two entries, so every lane mode other than 0 shows as the second one.
            viewOrderValue->setValue(track && track->getLaneMode() != 0 ? 1 : 0);
            values.addValue(viewOrderValue, this, kViewOrderTag, name);
        }
        return viewOrderValue;
    }
    if (audioTrackIs(name, "showAutomation"))
    {
        if (!showAutomationValue)
        {
            showAutomationValue = values.addBoolValue(this, kShowAutomationTag, name);
            MAutomationNode* automation = track ? track->getAutomationNode() : nullptr;
            showAutomationValue->setValue(automation && automation->isExpanded() ? 1 : 0);
            // The node is watched only from the moment this value is wanted. The pointer is kept
            // so that the destructor can stop watching it.
            if (automation && automation != automationNode)
            {
                automationNode = automation;
                automationNode->addDependent(this);
            }
        }
        return showAutomationValue;
    }
    if (audioTrackIs(name, "autofades"))
    {
        if (!autoFadesValue)
        {
            autoFadesValue = values.addBoolValue(this, kAutoFadesTag, name);
            MAutoFadeSetting* setting = track ? track->getAutoFadeSettings() : nullptr;
            autoFadesValue->setValue(setting && setting->hasFlag(MAutoFadeSetting::kAutoCrossFade) ? 1 : 0);
            // A locked track must not have its fades switched; update() sets this again when the
            // lock value changes.
            autoFadesValue->setEnabled(!(track && track->isLocked()));
        }
        return autoFadesValue;
    }
    if (audioTrackIs(name, "panels"))
    {
        // Added without this controller or a tag, unlike the values above.
        if (!panelsValue) panelsValue = values.addValue(new UValue, name);
        return panelsValue;
    }
    if (audioTrackIs(name, "record") || audioTrackIs(name, "recordState"))
    {
        // This is the transport's own value, the same for every track, so it is not kept among
        // this controller's values and is null without a transport.
        TransportDevice* transport = TransportDevice::getInstance();
        return transport ? transport->findValueByTag(TransportDevice::kRecord) : nullptr;
    }
    if (UValue* base = PTrackController::getValue(name)) return base;
    // Finds a proxy made by an earlier call, so that one name never gets two.
    if (UValue* kept = values.findValue(name)) return kept;
    // The channel's value of that name, through a proxy that follows the
    // channel; none yet: a proxy without target, aimed once the channel
    // comes.
    PMixerChannel* mixer =
        channel && channel->isA("PMixerChannel") ? static_cast<PMixerChannel*>(channel) : nullptr;
    UValue* target = mixer ? mixer->findValueByPath(name) : nullptr;
    // A name nobody knows gets a proxy as well, so from here on the result is never null.
    auto* proxy = new UValueProxy(target);
    values.addValue(proxy, name);
    return proxy;
}

// Follows the track's data object first and its channel second, because the channel is read from
// the data. The old object is let go of before the new one is watched, so each has this controller
// as a dependent just once.
void PAudioTrackController::refreshChannel()
{
    MTrack* current = getTrack() ? getTrack()->getTrack() : nullptr;
    if (current != data)
    {
        if (data) data->removeDependent(this);
        data = current;
        if (data) data->addDependent(this);
    }
    CmObject* now = data ? data->getChannel() : nullptr;
    // With the same channel the proxies are left as they are, which matters because this runs at
    // every change of the track.
    if (now == channel) return;
    if (channel) channel->removeDependent(this);
    channel = now;
    if (channel) channel->addDependent(this);
    retargetProxies();
}

void PAudioTrackController::retargetProxies()
{
    PMixerChannel* mixer =
        channel && channel->isA("PMixerChannel") ? static_cast<PMixerChannel*>(channel) : nullptr;
    // Proxies stay in the list when the channel goes and merely lose their target. Controls bound
    // to them therefore need no rebinding when a channel comes back.
    for (int32 i = 0; i < values.countValues(); ++i)
    {
        UValue* value = values.getValueAt(i);
        if (!value || !value->isA("UValueProxy")) continue;
        // The name a proxy was stored under in getValue() is also its path in the channel.
        const char8* name = values.getNameAt(i);
        UValue* target = mixer && name ? mixer->findValueByPath(name) : nullptr;
        auto* proxy = static_cast<UValueProxy*>(value);
        // An unchanged target is not set again, since a channel may report changes often.
        if (proxy->getTarget() != target) proxy->setTarget(target);
    }
}

void PAudioTrackController::refreshFromTrack()
{
    MAudioTrackEvent* track = getAudioTrack();
    if (!track) return;
    // Only values that were asked for exist; the others are filled from the track when getValue()
    // makes them.
    if (nameValue) nameValue->setString(track->getName());
    if (timeTypeValue) timeTypeValue->setValue(track->isLinearTime() ? 0 : 1);
    if (delayValue) delayValue->setFloat(static_cast<float>(track->getDelay() * 1000.0));
    if (autoFadesValue)
    {
        MAutoFadeSetting* setting = track->getAutoFadeSettings();
        autoFadesValue->setValue(setting && setting->hasFlag(MAutoFadeSetting::kAutoCrossFade) ? 1 : 0);
    }
    if (showAutomationValue)
    {
        MAutomationNode* automation = track->getAutomationNode();
        showAutomationValue->setValue(automation && automation->isExpanded() ? 1 : 0);
    }
}

void PAudioTrackController::rename(const char16* name)
{
    MAudioTrackEvent* track = getAudioTrack();
    MRoot* root = audioTrackRoot(track);
    if (!track || !name) return;
    // Any modifier key held at the moment the edit arrives extends the new name to the track's
    // events.
    const bool modifier = UController::instance().getModifiers() != 0;
    MCommand* command = nullptr;
    // A locked track takes the plain rename below even with a modifier, so its events keep their
    // names.
    if (modifier && !track->isLocked())
    {
        auto* macro = new MMacroCommand;
        macro->add(new MRenameCommand(track, name, track->getParentNode()));
        if (MDataNode* events = track->getChildNode())
            for (int32 i = 0; i < events->count(); ++i)
            {
                MEvent* event = events->eventAt(i);
                // Locked events keep their names while the rest of the track is renamed.
                if (!event || (event->getFlags() & MEvent::kLocked)) continue;
                // Audio events have a description command of their own; other events take the same
                // rename command as the track.
                if (event->isA("MAudioEvent"))
                    macro->add(new MAEDescriptionCommand(static_cast<MAudioEvent*>(event), events, name));
                else
                    macro->add(new MRenameCommand(event, name, events));
            }
        command = macro;
    }
    else
        command = new MRenameCommand(track, name, track->getParentNode());
    // The macro counts as one command here, so the track and its events are renamed in a single
    // step under one title.
    MCommand::execute(command, audioTrackSetName.getText(), root);
    command->releaseRef();
    // A refused rename shows the track's name again.
    if (nameValue) nameValue->setString(track->getName());
}

void PAudioTrackController::applyDelay()
{
    MAudioTrackEvent* track = getAudioTrack();
    // A locked track keeps its delay; the value keeps the typed number
    // until the track is read again.
    if (!track || !delayValue || track->isLocked()) return;
    // Back from milliseconds to seconds: 25 becomes 0.025. Set on the track directly, not through
    // a command.
    track->setDelay(static_cast<double>(delayValue->getFloat()) / 1000.0);
    if (MAudioTrack* audio = track->getAudioTrack())
        if (audio->isConnected()) audio->playlistChanged(0.0, 0.0);
}

void PAudioTrackController::applyAutoFades(bool on)
{
    MAudioTrackEvent* track = getAudioTrack();
    if (!track) return;
    // The switch changes this track only: a track that follows the project
    // gets a setting of its own first, so that one header does not change
    // every other track's fades behind the user's back.
    MAutoFadeSetting* setting = track->getOwnAutoFadeSettings();
    if (!setting)
    {
        MAutoFadeSetting* shared = track->getAutoFadeSettings();
        // The new setting starts as a copy of the one in effect, so only the bits changed below
        // differ from what the track used before.
        setting = shared ? new MAutoFadeSetting(*shared) : new MAutoFadeSetting;
        track->setAutoFadeSettings(setting);
    }
    const uint16 flags = setting->getFlags();
    // Only the bits of kAutoFadeBits change; the setting's other flags keep their state.
    setting->setFlags(static_cast<uint16>(on ? flags | kAutoFadeBits : flags & ~kAutoFadeBits));
    if (MAudioTrack* audio = track->getAudioTrack())
        if (audio->isConnected()) audio->playlistChanged(0.0, 0.0);
    if (MDataNode* node = track->getChildNode())
    {
        // Set before changed(), so that whoever is told finds the flag in place.
        node->setFlags(MDataNode::kChangeContent);
        node->changed(1);
    }
}

// type is the index in the value's list, not the track's lane mode: 0 is off, 1 is fixed.
void PAudioTrackController::applyLaneMode(int32 type)
{
    MAudioTrackEvent* track = getAudioTrack();
    if (!track) return;
    // Done only on the way from no lanes to lanes, and before the new mode is set; choosing fixed
    // again does not compact a second time.
    if (track->getLaneMode() == 0 && type != 0) track->compactLanes();
    // Index 1 is stored as mode 2, and getValue() shows every mode but 0 as index 1, so the choice
    // reads back as it was made.
    track->setLaneMode(type == 1 ? 2 : 0);
    if (MDataNode* node = track->getChildNode())
    {
        node->setFlags(MDataNode::kChangeContent);
        node->changed(1);
    }
}

void PAudioTrackController::applyShowAutomation(bool show)
{
    MAudioTrackEvent* track = getAudioTrack();
    // Without an automation node the switch changes nothing.
    if (MAutomationNode* automation = track ? track->getAutomationNode() : nullptr)
        automation->setExpanded(show);
}

// The order of the tests matters: objects that are going away first, then the model objects being
// watched, then the values. Only a change of an own value, with a track present, reaches the part
// that writes to the track.
void PAudioTrackController::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    MAudioTrackEvent* track = getAudioTrack();
    // Has to come before the next test, which also matches data and would make refreshChannel()
    // use the object that is going away.
    if (data && sender == data && message == UValue::kDestroyed)
    {
        // A data object that goes must not be let go of again.
        data = nullptr;
        return;
    }
    if (track && (sender == static_cast<CmObject*>(track) || sender == data))
    {
        // The channel goes first: the data object may have been exchanged, and the proxies have to
        // follow it.
        refreshChannel();
        refreshFromTrack();
        return;
    }
    if (channel && sender == channel)
    {
        if (message == UValue::kDestroyed)
        {
            // Cleared without removeDependent, as the channel is going away. retargetProxies()
            // then finds no mixer and takes the target from every proxy.
            channel = nullptr;
            retargetProxies();
        }
        else
            retargetProxies();
        return;
    }
    // Follows the node when it is opened or closed elsewhere. Unlike the branches above, this one
    // passes the message on to the base class.
    if (automationNode && sender == automationNode)
    {
        if (message == UValue::kDestroyed)
            automationNode = nullptr;
        else if (showAutomationValue && track && track->getAutomationNode())
            showAutomationValue->setValue(track->getAutomationNode()->isExpanded() ? 1 : 0);
        PTrackController::update(sender, message);
        return;
    }
    if (!isOwnValue(sender) || message != UValue::kChanged || !track)
    {
        PTrackController::update(sender, message);
        // The lock switch decides whether the auto fades may change.
        if (sender == lockedValue && autoFadesValue) autoFadesValue->setEnabled(!track || !track->isLocked());
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    // Told apart by pointer. The time type is turned around once more: 0 stands for linear, so it
    // passes true. The panels value has no branch, as nothing in the track depends on it.
    if (value == nameValue)
        rename(nameValue->getString().text16());
    else if (value == delayValue)
        applyDelay();
    else if (value == autoFadesValue)
        applyAutoFades(value->getValue() != 0);
    else if (value == timeTypeValue)
        toggleTimebase(value->getValue() == 0);
    else if (value == viewOrderValue)
        applyLaneMode(value->getValue());
    else if (value == showAutomationValue)
        applyShowAutomation(value->getValue() != 0);
}

bool PAudioTrackController::checkCondition(const char8* name)
{
    if (!name) return false;
    // These hold for every audio track, even one that has no channel yet.
    if (audioTrackIs(name, "autofades") || audioTrackIs(name, "showmeter") || audioTrackIs(name, "freeze"))
        return true;
    // Other names are looked up as properties of the channel first, so the answer can change when
    // the channel does.
    if (channel && channel->isA("PMixerChannel") && static_cast<PMixerChannel*>(channel)->hasProperty(name))
        return true;
    return PTrackController::checkCondition(name);
}

UView* PAudioTrackController::createSubObject(FViewNode* node)
{
    // A node without a name is not passed on to the base class.
    if (!node || node->getName().empty()) return nullptr;
    return PTrackController::createSubObject(node);
}

void PAudioTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Without a registry the mark stays unset, so that a later call can still register.
    if (!registry) return;
    registered = true;
    registry->registerFactory("MAudioTrackEvent", "Inspector View", &PAudioTrackController::createInspector);
    registry->registerComponent(MEvent::kControllerCategory, "MAudioTrackEvent", 1,
                                audioTrackCreateController);
    // Known to the command manager, so that a key can be given to it; the
    // header rows of the selected tracks carry it out.
    static const GCommandEntry kDisableEnableCommand[] = {{"Audio", "Disable/Enable Track", 0, 0, 0, 0}};
    GCommandManager& commands = GCommandManager::instance();
    // Looked up first, so the command is not entered twice. Category and name must stay the same
    // as the ones that PAudioTrackControls::notify() compares.
    if (!commands.findCommand(kDisableEnableCommand[0].category, kDisableEnableCommand[0].name))
        commands.registerCommands(kDisableEnableCommand, 1);
}

CmObject* PAudioTrackController::createInspector(CmObject* object, CmObject*)
{
    MAudioTrackEvent* track = audioTrackOf(object);
    if (!track) return nullptr;
    CmObject* controller = track->getController();
    UView* view = audioTrackBuild("AudioInspectorView", controller);
    // The reference from getController() is given back once the view is built; without a
    // controller the inspector is still made, only unbound.
    if (controller) controller->releaseRef();
    return view;
}

// ---------------------------------------------------------------------------
// The header row

PAudioTrackControls::PAudioTrackControls(UView* templateView) : PTrackControls(templateView)
{
    // The row knows its track once an entry is set (setEntry).
}

PAudioTrackControls* PAudioTrackControls::build(const char* templateName, CmObject* controller)
{
    // A skin without the template gives no row at all, not an empty one.
    UView* content = audioTrackBuild(templateName, controller);
    return content ? new PAudioTrackControls(content) : nullptr;
}

PAudioTrackControls::~PAudioTrackControls()
{
    // A parked image is held by this row alone for certain, so the reference taken in
    // setEnabledLook() has to be given back here.
    if (parkedImage) parkedImage->release();
}

void PAudioTrackControls::setEntry(PTrackListEntry* newEntry)
{
    // The base class goes first, since getTrack() below has to find the new entry's track.
    PTrackControls::setEntry(newEntry);
    if (MTrackEvent* track = getTrack()) setEnabledLook(track->isTrackEnabled(), false);
}

// The disabled look is the template's picture over the disabled colour; the enabled look is the
// plain colour, with the picture parked in this row until it is needed again.
void PAudioTrackControls::setEnabledLook(bool enabled, bool redraw)
{
    // A fresh row shows neither look yet: the first call always applies.
    static constexpr uint32 kLookApplied = 0x80000000u;
    // The mark lies in the top bit of the row's flags. Without it a fresh row that happens to
    // report the wanted state would return here and keep the template's look.
    if ((flags & kLookApplied) && showsEnabled() == enabled) return;
    flags |= kLookApplied;
    if (!enabled)
    {
        if (parkedImage)
        {
            // The view gets the picture before the row gives up its own reference, so it is held
            // at every moment.
            setBackgroundImage(parkedImage);
            parkedImage->release();
            parkedImage = nullptr;
        }
        brush = UBrush(UColor::fromRgb(kDisabledColor));
        flags &= ~kShownEnabled;
    }
    else
    {
        if (UBitmap* image = getBackgroundImage())
        {
            // Retained before the view lets go of it below, which might otherwise drop the last
            // reference.
            image->retain();
            if (parkedImage) parkedImage->release();
            parkedImage = image;
            setBackgroundImage(nullptr);
        }
        brush = UBrush(UColor::fromRgb(kEnabledColor));
        flags |= kShownEnabled;
    }
    setBackgroundBrush(brush);
    if (redraw) invalidate();
}

// The row's own track comes first, selected or not, and the others follow in list order. With the
// row on B and A, B and C selected, the result is B, A, C.
std::vector<MAudioTrackEvent*> PAudioTrackControls::selectedAudioTracks() const
{
    std::vector<MAudioTrackEvent*> tracks;
    PTrackListEntry* own = getEntry();
    PTrackList* list = own ? own->getList() : nullptr;
    if (!list) return tracks;
    if (MAudioTrackEvent* mine = audioTrackOf(own->getTrack())) tracks.push_back(mine);
    for (int32 i = 0; i < list->count(); ++i)
    {
        PTrackListEntry* entry = list->entryAt(i);
        MAudioTrackEvent* track = entry ? audioTrackOf(entry->getTrack()) : nullptr;
        // Compared with the first entry so that the row's own track is not listed twice.
        if (track && track->isSelected() && (tracks.empty() || track != tracks.front()))
            tracks.push_back(track);
    }
    return tracks;
}

void PAudioTrackControls::setSelectedTracksEnabled(bool enable)
{
    PTrackListEntry* own = getEntry();
    PTrackList* list = own ? own->getList() : nullptr;
    if (!list) return;
    for (int32 i = 0; i < list->count(); ++i)
    {
        PTrackListEntry* entry = list->entryAt(i);
        MTrackEvent* track = entry ? entry->getTrack() : nullptr;
        // Only the selection counts: the row's own track stays as it is when it is not selected.
        if (!track || !track->isSelected()) continue;
        track->setTrackEnabled(enable);
        UView* row = entry->getTrackControls();
        // Selected tracks of other kinds are switched as well, but only audio rows have this look
        // to update.
        if (row && row->isA("PAudioTrackControls"))
            static_cast<PAudioTrackControls*>(row)->setEnabledLook(enable, true);
    }
}

bool PAudioTrackControls::anySelectedAudioTrack(bool enabled) const
{
    PTrackListEntry* own = getEntry();
    PTrackList* list = own ? own->getList() : nullptr;
    if (!list) return false;
    for (int32 i = 0; i < list->count(); ++i)
    {
        PTrackListEntry* entry = list->entryAt(i);
        MAudioTrackEvent* track = entry ? audioTrackOf(entry->getTrack()) : nullptr;
        // One match is enough. The menu asks for both states, so a mixed selection is offered
        // disabling and enabling.
        if (track && track->isSelected() && track->isTrackEnabled() == enabled) return true;
    }
    return false;
}

bool PAudioTrackControls::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        // Called first so that the base class's entries stand above the ones added here; its
        // answer is not used.
        PTrackControls::notify(message);
        CmObject* object = message.getObject("Menu");
        if (!getTrack() || !object || !object->isA("UMenu")) return GCommandManager::answer(message, 2);
        auto* menu = static_cast<UMenu*>(object);
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        if (anySelectedAudioTrack(true))
            menu->addCommandItem(audioTrackDisable.getText(), kDisableTrackTag, this);
        if (anySelectedAudioTrack(false))
            menu->addCommandItem(audioTrackEnable.getText(), kEnableTrackTag, this);
        menu->addCommandItem(audioTrackAutoFades.getText(), kAutoFadeSettingsTag, this);
        return GCommandManager::answer(message, 2);
    }
    // Tags that are not from this row's own entries fall through to the base class at the end.
    if (message.isMessage("MenuSelect"))
    {
        const int64 tag = message.getInt("Tag");
        if (tag == kDisableTrackTag || tag == kEnableTrackTag)
        {
            setSelectedTracksEnabled(tag == kEnableTrackTag);
            return GCommandManager::answer(message, 1);
        }
        if (tag == kAutoFadeSettingsTag)
        {
            // Without a list there are no tracks to edit, so the message is answered with -1 and
            // no dialog is run.
            if (!getEntry() || !getEntry()->getList()) return GCommandManager::answer(message, -1);
            const std::vector<MAudioTrackEvent*> tracks = selectedAudioTracks();
            if (!tracks.empty()) PAutoFadeEditor::runFor(tracks);
            return GCommandManager::answer(message, 1);
        }
    }
    // The two messages share the tests below. CanInterpret only asks whether the command is known
    // here and must change nothing.
    const bool check = message.isMessage("CanInterpret");
    if (check || message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return GCommandManager::answer(message, -1);
        auto* action = static_cast<GAction*>(object);
        if (action->getCategory() == "Audio" && action->getName() == "Disable/Enable Track")
        {
            if (check) return GCommandManager::answer(message, 2);
            MTrackEvent* track = getTrack();
            // The row's own track decides for all: if it is enabled, every selected track is
            // disabled, otherwise every one is enabled. A mixed selection therefore ends up in one
            // state and is not flipped track by track.
            setSelectedTracksEnabled(!(track && track->isTrackEnabled()));
            return GCommandManager::answer(message, 1);
        }
    }
    return PTrackControls::notify(message);
}

bool PAudioTrackControls::drawBackground(const Veltraxon::Rect& area)
{
    // The enabled look has no image, and the base draws the selected and
    // recording states only over one: the row keeps showing them.
    MTrackEvent* track = getTrack();
    UBitmap* state = nullptr;
    if (!getBackgroundImage() && track)
    {
        // Recording goes before selection; if the skin has no recording picture, a selected track
        // still shows its selection.
        if (track->isRecordArmed()) state = audioTrackSkinBitmap("bmTrackBackRecord");
        if (!state && track->isSelected()) state = audioTrackSkinBitmap("bmTrackBackSelect");
    }
    if (!state) return PTrackControls::drawBackground(area);
    setBackgroundImage(state);
    const bool drawn = PTrackControls::drawBackground(area);
    // The picture is lent for this one drawing. Left in place, it would hide later changes of
    // state here, and setEnabledLook() would take it for the row's own and park it.
    setBackgroundImage(nullptr);
    return drawn;
}
