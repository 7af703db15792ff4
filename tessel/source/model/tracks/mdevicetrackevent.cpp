/*
 * Ties a track to the title and lifetime of the device that its track data holds as channel.
 * refreshContent() classifies the device, subscribes to it and to its title value, and copies the
 * title; update() then receives the notices, copying a changed title or removing the track when
 * the device ends. listenedDevice records the current subscription, so it must be ended through
 * stopListening() before another device takes its place. The two solo visitors at the end share
 * the kEditSoloId attribute: one sets it along with a solo, the other reads it to undo that solo.
 */
#include "model/tracks/mdevicetrackevent.h"

#include "base/containers/cmlinkedlist.h"
#include "base/values/uvalue.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"

#include <strings.h>

CM_IMPLEMENT_CLASS(MDeviceTrackEvent, MTrackEvent, 1);

namespace
{

// Entry options 1 and 2: never stored, never copied.
constexpr int32 kDeviceTrackTransient = 3;

// The device's change codes that say it is going away.
constexpr int32 kDeviceDestroyed = 2;
constexpr int32 kDeviceReleased = 3;

// Null means either no device or one that is not a node, such as a plug-in without a title value;
// callers treat both as having no name to follow.
PDeviceNode* deviceNodeOf(CmObject* device)
{
    return device && device->isA("PDeviceNode") ? static_cast<PDeviceNode*>(device) : nullptr;
}

bool isEditSoloTrack(MEvent* event)
{
    return event && event->isTrack() &&
           (event->isA("MDeviceTrackEvent") || event->isA("MInstrumentTrackEvent") ||
            event->isA("MAudioTrackEvent"));
}

CmObject* channelOfTrack(MTrackEvent* track)
{
    MTrack* data = track->getTrack();
    return data ? data->getChannel() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MDeviceTrackEvent::MDeviceTrackEvent()
{
    setFlag(kNotRecordable, true);
    markRows();
}

MDeviceTrackEvent::MDeviceTrackEvent(MRoot* root, const PConnectionInfo& connection, int32 kind) : kind(kind)
{
    // The creation references go over to the track event.
    setTrack(new MTrack(this, connection));
    // setChildNode() keeps its own reference, so the one from creation is released and the track
    // event alone decides how long the node lives. The automation node below is handed over in the
    // same way.
    auto* node = new MListNode;
    setChildNode(node);
    node->releaseRef();
    if (root) node->setRoot(root);
    setFlag(kNotRecordable, true);
    auto* automation = new MAutomationNode;
    if (root) automation->setRoot(root);
    setAutomationNode(automation);
    automation->releaseRef();
    markRows();
}

MDeviceTrackEvent::MDeviceTrackEvent(MTrack* source)
{
    if (source)
    {
        auto* data = new MTrack(*source);
        // The new track data object takes the device over.
        if (CmObject* device = source->getChannel())
        {
            // MTrack's copy constructor leaves the channel out, so it is moved by hand. The source
            // lets go first, so that the two track data objects never name the same device at
            // once.
            source->setChannel(nullptr);
            data->setChannel(device);
        }
        setTrack(data);
    }
    auto* node = new MListNode;
    setChildNode(node);
    node->releaseRef();
    setFlag(kNotRecordable, true);
    MTrackEvent* sourceTrack = source ? source->getTrackEvent() : nullptr;
    // The source's automation node is passed on as it is, not copied. A source whose track event
    // is this very object has nothing to pass on and gets a new node.
    if (sourceTrack && sourceTrack != this && sourceTrack->getAutomationNode())
        setAutomationNode(sourceTrack->getAutomationNode());
    else
    {
        auto* automation = new MAutomationNode;
        setAutomationNode(automation);
        automation->releaseRef();
    }
    markRows();
}

// listenedDevice is not copied and starts as null: the copy hears nothing from a device until its
// own refreshContent() runs. The row mark is set again because its options keep it out of copies.
MDeviceTrackEvent::MDeviceTrackEvent(const MDeviceTrackEvent& other) : MTrackEvent(other), kind(other.kind)
{
    markRows();
}

MDeviceTrackEvent::~MDeviceTrackEvent()
{
    stopListening();
}

// Works from listenedDevice and not from getDevice(), since the track data may already hold
// another channel or none. The recorded device must still exist here. A second call finds null and
// does nothing.
void MDeviceTrackEvent::stopListening()
{
    if (!listenedDevice) return;
    if (PDeviceNode* node = deviceNodeOf(listenedDevice)) node->getTitleValue()->removeDependent(this);
    listenedDevice->removeDependent(this);
    listenedDevice = nullptr;
}

void MDeviceTrackEvent::markRows()
{
    setInt(kMinRowsId, 1, kDeviceTrackTransient);
}

// ---------------------------------------------------------------------------
// Device and kind

CmObject* MDeviceTrackEvent::getDevice() const
{
    MTrack* data = getTrack();
    return data ? data->getChannel() : nullptr;
}

int32 MDeviceTrackEvent::classifyDevice(CmObject* device)
{
    if (!device) return kUnknown;
    // The engine's audio channels answer their kind; the model does not link
    // the engine.
    const int32 channelKind = device->isA("PMixerChannel")
                                  ? static_cast<PMixerChannel*>(device)->getChannelKind()
                                  : PMixerChannel::kNoKind;
    switch (channelKind)
    {
    case PMixerChannel::kSubmixer:
        return kGroupChannel;
    case PMixerChannel::kSynth:
        return kInstrumentChannel;
    case PMixerChannel::kInterApp:
        return kInterAppChannel;
    case PMixerChannel::kFxMixer:
        return kEffectChannel;
    case PMixerChannel::kInput:
    case PMixerChannel::kOutput:
        return kInputOutputChannel;
    default:
        // A mixer channel of a kind not listed above ends here as kUnknown. Only kNoKind, which
        // also stands for devices that are no mixer channel, goes on to the tests below; a
        // QebCtrlEffect of type 8, for example, arrives with kNoKind and gives kInstrumentDevice,
        // 5.
        if (channelKind != PMixerChannel::kNoKind) return kUnknown;
        break;
    }
    if (device->isA("QebCtrlEffect"))
    {
        const int32 type = static_cast<QebCtrlEffect*>(device)->getType();
        if (type == 2) return kEffectDevice;
        if (type == 8) return kInstrumentDevice;
        return kUnknown;
    }
    if (device->isA("Midi::Device::NodeBase") || device->isA("Midi::Device::Device")) return kMidiDevice;
    return kUnknown;
}

bool MDeviceTrackEvent::isKindOf(const char8* name) const
{
    if (name && strcasecmp(name, "MDeviceTrackEvent") == 0) return true;
    return MTrackEvent::isKindOf(name);
}

// ---------------------------------------------------------------------------
// Names

UValue* MDeviceTrackEvent::getNameValue() const
{
    PDeviceNode* device = deviceNodeOf(getDevice());
    return device ? device->getTitleValue() : nullptr;
}

void MDeviceTrackEvent::takeDeviceName()
{
    PDeviceNode* device = deviceNodeOf(getDevice());
    // The base method is named explicitly: this class's own setName() would write the title back
    // to the device it was just read from.
    if (device) MTrackEvent::setName(device->getTitleString().text16());
}

void MDeviceTrackEvent::setName(const char16* text)
{
    // getName() prefers the device's title, so changing only the track's own name would not show
    // while a device node is present.
    if (PDeviceNode* device = deviceNodeOf(getDevice())) device->getTitleValue()->setString(text);
    MTrackEvent::setName(text);
}

const char16* MDeviceTrackEvent::getName() const
{
    if (PDeviceNode* device = deviceNodeOf(getDevice())) return device->getTitleString().text16();
    return MTrackEvent::getName();
}

bool MDeviceTrackEvent::isTrackRemovable()
{
    if (kind == kInstrumentChannel || kind == kInstrumentDevice) return false;
    return MTrackEvent::isTrackRemovable();
}

PSoloHandler* MDeviceTrackEvent::getSoloHandler() const
{
    CmObject* device = getDevice();
    // Plug-in and MIDI devices that are not a PChannel give null, which both edit-solo visitors
    // test before they use the handler.
    return device && device->isA("PChannel") ? static_cast<PChannel*>(device) : nullptr;
}

// ---------------------------------------------------------------------------
// Attaching and detaching

bool MDeviceTrackEvent::refreshContent()
{
    MTrackEvent::refreshContent();
    CmObject* device = getDevice();
    // A kind that is already known is left alone, so one given to the constructor or to setKind()
    // wins over what the device would give.
    if (kind == kUnknown && device) kind = classifyDevice(device);
    if (!device) return true;
    // The device's end must reach the track, which then leaves the project.
    if (listenedDevice != device)
    {
        // The old subscription ends before the field is overwritten, because stopListening() finds
        // the old device through it. The comparison above keeps repeated refreshes from
        // subscribing twice to the same device.
        stopListening();
        device->addDependent(this);
        if (UValue* name = getNameValue()) name->addDependent(this);
        listenedDevice = device;
    }
    if (getNameValue())
    {
        // Done on each refresh with a named device, not just on a new subscription, so a title
        // changed while nobody listened is caught up here.
        takeDeviceName();
        if (CmObject* controller = peekController())
            if (getChildNode()) controller->update(getChildNode(), 1);
    }
    return true;
}

bool MDeviceTrackEvent::invalidateContexts()
{
    if (PDeviceNode* node = deviceNodeOf(getDevice()))
        if (UValue* index = node->findValueByPath("mixerIndex")) index->setValueAndUpdate(0);
    // From here on the track misses title changes and the device's end, until refreshContent()
    // finds listenedDevice null and subscribes again.
    stopListening();
    return MTrackEvent::invalidateContexts();
}

void MDeviceTrackEvent::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    CmObject* device = getDevice();
    if (device && sender == device)
    {
        // Other codes from the device are dropped here and do not reach the base class.
        if (code == kDeviceDestroyed || code == kDeviceReleased) removeFromProject();
        return;
    }
    if (code == 1 && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        if (value->getTag() == PDeviceNode::kTitleTag)
        {
            PDeviceNode* node = deviceNodeOf(device);
            // Only the title of the current device counts; a title notice from another node, or
            // from a disabled value, ends here without effect.
            if (node && value == node->getTitleValue() && value->isEnabled())
            {
                const char16* own = MTrackEvent::getName();
                // A rename that setName() has already brought to both sides compares equal and is
                // not copied again. A track without a name of its own takes the title.
                if (!own || !(node->getTitleString() == own)) takeDeviceName();
            }
            return;
        }
    }
    MTrackEvent::update(sender, code);
}

// The track holds a reference to itself for the whole run, because destroyTracks() may drop the
// last one the project held. The releaseRef() at the end pairs with it and may delete the track,
// so nothing may follow it.
void MDeviceTrackEvent::removeFromProject()
{
    // The device is on its way out: nothing may reach it from here on.
    retain();
    stopListening();
    if (getDevice()) getTrack()->setChannel(nullptr);
    // Parent and root are read before the removal, since the track no longer has its place in the
    // project afterwards. Without either of them the track only lets go of its device.
    MDataNode* parent = getParentNode();
    MRoot* root = getChildRoot();
    if (parent && root)
    {
        // The automation events are gathered before anything is destroyed, so their node is not
        // changed while it is being walked. They go in one call with the track, which comes last
        // in the list.
        CmLinkedList doomed;
        doomed.ownership = 0;
        if (MAutomationNode* automation = getAutomationNode())
            for (int32 i = 0, n = automation->count(); i < n; ++i)
                if (MEvent* event = automation->eventAt(i)) doomed.add(event);
        doomed.add(this);
        root->destroyTracks(doomed);
        // A folder that held only this track goes as well.
        MEvent* owner = parent->getFirstOwner();
        // The folder goes only when it is now empty, is a track, is not the root and has a parent
        // itself. Only this one level is looked at: a folder around the removed folder stays, even
        // if it is now empty.
        if (parent->count() == 0 && owner && owner->isTrack() && owner != root && owner->getParentNode())
        {
            CmLinkedList folder;
            folder.ownership = 0;
            folder.add(owner);
            root->destroyTracks(folder);
        }
    }
    releaseRef();
}

// ---------------------------------------------------------------------------
// Edit solo

namespace
{

// Solos or un-solos a track's handler through the solo logic.
void setEditSolo(PSoloHandler* handler, bool state)
{
    PSoloManager::instance().setSolo(handler, state, PSoloManager::kNormalMode);
}

} // namespace

int32 MSetEditSoloForAudio::visit(MEvent* event, MContext* /*context*/)
{
    if (isEditSoloTrack(event))
    {
        auto* track = static_cast<MTrackEvent*>(event);
        PSoloHandler* handler = track->getSoloHandler();
        CmObject* device = channelOfTrack(track);
        auto* channel =
            device && device->isA("PMixerChannel") ? static_cast<PMixerChannel*>(device) : nullptr;
        if (handler && channel && channel->getChannelKind() != PMixerChannel::kNoKind)
        {
            CmObject* instrument = channel->getInstrumentDevice();
            auto* slot = instrument && instrument->isA("QebCtrlEffect")
                             ? static_cast<QebCtrlEffect*>(instrument)
                             : nullptr;
            // The track counts as sounding when its channel has a process unit or when its
            // instrument is a QebCtrlEffect whose slot flag is set.
            const bool sounds = channel->hasProcessUnit() || (slot && slot->getSlotFlag());
            // A track that is already soloed gets no mark, so MResetEditSoloForAudio leaves the
            // user's own solo in place.
            if (sounds && !handler->isSoloed())
            {
                track->setInt(MDeviceTrackEvent::kEditSoloId, 1, kDeviceTrackTransient);
                setEditSolo(handler, true);
            }
        }
    }
    // Whether to go deeper depends only on the child node, not on the track type, so tracks inside
    // a folder are reached although the folder itself is never soloed.
    return event && event->getChildNode() ? kContinue : kSkip;
}

int32 MResetEditSoloForAudio::visit(MEvent* event, MContext* /*context*/)
{
    if (isEditSoloTrack(event))
    {
        auto* track = static_cast<MTrackEvent*>(event);
        PSoloHandler* handler = track->getSoloHandler();
        if (handler && track->getIntOrZero(MDeviceTrackEvent::kEditSoloId) != 0) setEditSolo(handler, false);
        // The mark goes even when there is no handler any more; left in place, it would make a
        // later reset undo a solo that was not made for editing.
        track->removeAttribute(MDeviceTrackEvent::kEditSoloId);
    }
    return event && event->getChildNode() ? kContinue : kSkip;
}
