/*
 * Prepares a project that has just become active: missing audio files are relinked, the input
 * buses are fitted to the driver device's ports, and the two effect channels and the first output
 * bus get their default setup. The three jobs are independent entry points and do not call each
 * other. Both mixer jobs edit the live channel arrays, so channels are looked up by index again
 * after a creation or removal instead of being remembered. Effect classes come from one
 * process-wide set that can be changed at run time. Work that is already in place is left alone,
 * so existing channels keep their contents.
 */
#include "app/project/pprojectactivation.h"

#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/minserttrackcommand.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/ports/pport.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

#include <string>

namespace
{

const UTranslatedString kActivationMissingMedia(PProjectActivation::kMissingMediaAlert);

// The conversion to wide text happens on a copy, and a null text becomes an empty string, so the
// results can be compared and passed to descend() without further checks.
std::u16string activationName(const FPath& path)
{
    Veltraxon::String name(path.getName());
    name.toWideString();
    return std::u16string(name.text16() ? name.text16() : u"");
}

// The name of the folder that holds the path.
std::u16string activationFolderName(const FPath& path)
{
    // Ascending changes the path itself, so it is done on a clone and the caller's path stays
    // where it points. A path that cannot ascend gives an empty name.
    auto* folder = static_cast<FPath*>(path.clone());
    const bool up = folder->ascend();
    std::u16string name = up ? activationName(*folder) : std::u16string();
    folder->releaseRef();
    return name;
}

} // namespace

bool PProjectActivation::relinkMissingMedia(PPool& pool, const std::function<void()>& beforeAlert)
{
    pool.refresh();
    if (pool.countMissingFiles() == 0) return true;
    // Runs as soon as something is missing, before the search. It is therefore also called when
    // the search then finds every file and no alert appears.
    if (beforeAlert) beforeAlert();
    FPath* audio = pool.getAudioFolderPath();
    if (audio)
    {
        const std::u16string audioName = activationName(*audio);
        FNFileSystem* files = FNFileSystem::instance();
        // From the end down, so that an entry leaving the missing list when it is relinked does
        // not shift the indexes still to be visited.
        for (int32 index = pool.countMissingFiles() - 1; index >= 0; --index)
        {
            FPath* gone = pool.getMissingFile(index);
            // Just the name of the last folder is compared, not the whole path. A file last seen
            // as /old/Song/Audio/take.wav matches an audio folder /new/Song/Audio, and the
            // candidate becomes /new/Song/Audio/take.wav. A file that lay in /samples/Drums is
            // skipped, even if the audio folder holds one of the same name.
            if (!gone || activationFolderName(*gone) != audioName) continue;
            auto* found = static_cast<FPath*>(audio->clone());
            found->descend(activationName(*gone).c_str(), FPath::kFile);
            if (files && files->exists(found))
            {
                // The candidate was built from a bare name, so the file type is carried over from
                // the missing path before the pool gets it.
                found->setFileType(gone->getFileType());
                pool.relinkMissingFile(index, found);
            }
            found->releaseRef();
        }
        audio->releaseRef();
    }
    // Counted again, because files from other folders or without a candidate are still missing
    // after the loop.
    if (pool.countMissingFiles() == 0) return true;
    UAlert::showMessage(kActivationMissingMedia.getText());
    return false;
}

namespace
{

bool activationSameText(const Veltraxon::String& a, const FString& b)
{
    Veltraxon::String left(a);
    left.toWideString();
    return std::u16string(left.text16() ? left.text16() : u"") ==
           std::u16string(b.text16() ? b.text16() : u"");
}

// Null stands for three cases: no channel, no input bus, or a bus of another class.
// rebuildInputBuses() treats them alike and creates a new bus.
QebOpDroskBus* activationDriverBus(QEBChannel* channel)
{
    QebOpBus* bus = channel ? channel->getInputBus() : nullptr;
    return bus && bus->isA("QebOpDroskBus") ? static_cast<QebOpDroskBus*>(bus) : nullptr;
}

// Channel and input bus are renamed together, but the channel's name alone decides whether there
// is anything to do. `changed` is set and never cleared here, so one flag can collect the result
// of many calls.
void activationRename(QEBChannel& channel, const FString& name, bool& changed)
{
    if (activationSameText(channel.getName(), name)) return;
    channel.setName(name.text16());
    if (QebOpBus* bus = channel.getInputBus()) bus->setName(Veltraxon::String(name.text16()));
    changed = true;
}

} // namespace

FString PProjectActivation::inputBusName(int32 index, const std::vector<FString>& portNames)
{
    // With four ports, indexes 0 and 1 are the pairs of ports 0+1 and 2+3, and indexes 2 to 5 are
    // ports 0 to 3 on their own. With three ports there is one pair, index 0, and the mono buses
    // are 1 to 3. An index past the last mono bus gives an empty name.
    const int32 inputs = static_cast<int32>(portNames.size());
    const int32 stereo = inputs / 2;
    FString name;
    if (index < stereo)
    {
        if (stereo == 1)
            name.assign(u"Stereo In");
        else
            name.printf(u"Stereo In %d (%s + %s)", static_cast<int>(index + 1),
                        portNames[static_cast<size_t>(index * 2)].text16(),
                        portNames[static_cast<size_t>(index * 2 + 1)].text16());
    }
    else if (index - stereo < inputs)
        name.assign(portNames[static_cast<size_t>(index - stereo)].text16());
    return name;
}

bool PProjectActivation::rebuildInputBuses(QEBMixerDevice& mixer, PDevice& driverDevice)
{
    // Filled in step, so one index serves both: ports[i] is the port whose name is names[i].
    // Hidden ports and ports of other types take no index and get no bus.
    std::vector<PPort*> ports;
    std::vector<FString> names;
    for (int32 i = 0; i < driverDevice.countInputPorts(); ++i)
        if (PPort* port = driverDevice.getInputPort(i); port && port->isType("audio") && port->isVisible())
        {
            ports.push_back(port);
            names.push_back(port->getName());
        }
    const int32 inputs = static_cast<int32>(ports.size());
    const int32 stereo = inputs / 2;
    // Five inputs give 2 + 5 = 7 buses. The odd fifth port belongs to no pair and is reached
    // through its mono bus.
    const int32 target = stereo + inputs;
    bool changed = false;

    CmArray& buses = mixer.channelArray(QEBMixerDevice::kInputArray);
    // Surplus buses go from the end.
    while (buses.count() > target)
    {
        mixer.removeMixerChannel(static_cast<QEBChannel*>(buses.at(buses.count() - 1)));
        changed = true;
    }

    std::vector<QEBChannel*> aside;
    int32 port = 0;
    for (int32 index = 0; index < target; ++index)
    {
        const bool isStereo = index < stereo;
        // Port numbering starts over at the first mono bus, because each input is offered a second
        // time on its own. Without this the mono buses would continue after the last pair and run
        // out of ports.
        if (index == stereo) port = 0;
        const int32 pins = isStereo ? 2 : 1;
        const FString name = inputBusName(index, names);
        auto* channel = index < buses.count() ? static_cast<QEBChannel*>(buses.at(index)) : nullptr;
        QebOpDroskBus* bus = activationDriverBus(channel);
        if (!bus || bus->pinCount() != pins)
        {
            if (channel) aside.push_back(channel);
            bus = mixer.createInputBus(
                name.text16(), isStereo ? ASpeakerArrangement::kStereo : ASpeakerArrangement::kMono, false);
            if (!bus) break;
            // In the place of the one it replaces.
            QEBChannel* made = mixer.findChannelWithBus(bus, true);
            if (made && buses.indexOfIdentical(made) != index)
            {
                // Holds the new channel while it is out of the array, between its removal from the
                // place where it was created and its insertion at `index`.
                made->retain();
                buses.remove(made);
                if (channel) buses.remove(channel);
                buses.insertAt(index, made);
                if (channel) buses.add(channel);
                made->releaseRef();
            }
            channel = made;
            changed = true;
        }
        for (int32 pin = 0; pin < pins && pin < bus->pinCount(); ++pin, ++port)
        {
            QebDroskBusPin* driverPin = bus->pinAt(pin);
            PPort* wanted = port < inputs ? ports[static_cast<size_t>(port)] : nullptr;
            // A pin that has its wanted port as sole connection is not touched, so a mixer that
            // already matches the device is not reported as changed. The loop still advances
            // `port` on this path, which keeps the following pins aligned with their ports.
            if (!driverPin || !wanted ||
                (driverPin->getConnectionCount() == 1 && driverPin->isConnectedTo(wanted)))
                continue;
            // Old connections go first. A pin that kept one beside the new port would fail the
            // count of 1 above and be rewired on each later call.
            driverPin->disconnectAll();
            driverPin->connect(wanted);
            changed = true;
        }
        if (channel) activationRename(*channel, name, changed);
    }
    for (QEBChannel* channel : aside)
        mixer.removeMixerChannel(channel);
    // Names made unique while the replaced buses were still there come right.
    for (int32 index = 0; index < buses.count() && index < target; ++index)
        activationRename(*static_cast<QEBChannel*>(buses.at(index)), inputBusName(index, names), changed);

    const CmArray& outputs = mixer.channelArray(QEBMixerDevice::kOutputArray);
    if (outputs.count() > 0)
        activationRename(*static_cast<QEBChannel*>(outputs.at(0)), FString(u"Master"), changed);
    return changed;
}

namespace
{
// An index no track has: the insertion goes to the end.
constexpr int32 kActivationAtEnd = 0x7FFFFFFF;

// Our own class identifiers ("QvFx" and a name each).
constexpr PProjectActivation::DefaultEffects kProgramDefaultEffects{
    Veltraxon::FUID(0x51764678, 0x52657662, 0x46784331, 0x00000001),
    Veltraxon::FUID(0x51764678, 0x44656C61, 0x46784332, 0x00000002),
    Veltraxon::FUID(0x51764678, 0x4D737472, 0x496E7331, 0x00000003),
    Veltraxon::FUID(0x51764678, 0x4D737472, 0x496E7334, 0x00000004),
    Veltraxon::FUID(0x51764678, 0x4D737472, 0x496E7335, 0x00000005),
};

// A changeable copy that defaultEffects() hands out by reference. Changes to it last as long as
// the process and leave the constant behind programDefaultEffects() as it is.
PProjectActivation::DefaultEffects gDefaultEffects = kProgramDefaultEffects;

// Null when the channel has no insert folder, the index is past its end, or the slot is of another
// kind. activationEffectOfClass() and activationLoad() accept that null, so callers can nest the
// calls unchecked.
APluginSlot* activationInsert(QEBChannel& channel, int32 index)
{
    ASlotFolder* inserts = channel.getInserts();
    ASlot* slot = inserts && index < inserts->countSlots() ? inserts->slotAt(index) : nullptr;
    return slot && slot->isA("APluginSlot") ? static_cast<APluginSlot*>(slot) : nullptr;
}

// The plug-in device in the slot when it is of that class; nothing is loaded.
QebCtrlEffect* activationEffectOfClass(APluginSlot* slot, const Veltraxon::FUID& classId)
{
    QebCtrlEffect* effect = slot ? slot->getPluginDevice() : nullptr;
    Veltraxon::FUID held;
    return effect && effect->getClassId(held) && held == classId ? effect : nullptr;
}

// Loads the class into an empty slot; a class that is not installed leaves
// it empty, without a word.
QebCtrlEffect* activationLoad(APluginSlot* slot, const Veltraxon::FUID& classId)
{
    // An occupied slot is refused here, which is what preserves a plug-in that is already there.
    // An invalid class identifier also ends here and means that no default is wanted.
    if (!slot || !classId.isValid() || slot->getDevice()) return nullptr;
    PDevice* device = slot->loadPlugin(classId, true, false, true);
    // A device that is not a QebCtrlEffect stays in the slot, but the caller gets null and does
    // not configure it.
    return device && device->isA("QebCtrlEffect") ? static_cast<QebCtrlEffect*>(device) : nullptr;
}

// A new effect channel pans stereo to stereo; its unit runs the panner's
// operator from then on.
void activationStereoPanner(QEBChannel& channel)
{
    QebCtrlPanner* panner = channel.getPanner();
    if (!panner) return;
    CmArray inputs;
    CmArray outputs;
    // The arrays own the two arrangements created below, so emptying them after the call is the
    // clean-up and nothing is released one by one.
    inputs.ownership = outputs.ownership = 1;
    inputs.add(new ASpeakerArrangement(ASpeakerArrangement::kStereo));
    outputs.add(new ASpeakerArrangement(ASpeakerArrangement::kStereo));
    panner->setBusArrangement(&inputs, &outputs);
    inputs.removeAll();
    outputs.removeAll();
    QebProcessChannel* unit = channel.getProcessChannel();
    // Read after setBusArrangement(), so that an operator exchanged by that call is the one that
    // reaches the unit.
    QebOperator* op = panner->getOperator();
    if (unit && op && unit->getPannerOperator() != op) unit->setPannerOperator(op);
}

// What a new effect channel gets besides its track.
void activationDressEffectChannel(QEBChannel& channel, int32 position)
{
    activationStereoPanner(channel);
    const PProjectActivation::DefaultEffects& effects = PProjectActivation::defaultEffects();
    QebCtrlEffect* effect =
        activationLoad(activationInsert(channel, 0),
                       position == 0 ? effects.firstEffectChannel : effects.secondEffectChannel);
    // Null covers both a slot that was already filled and a class that could not be loaded. In
    // either case the stereo panner set above remains and the rest is skipped.
    if (!effect) return;
    effect->setNodeFlag(false);
    if (position != 0) return;
    // The plug-in hears its first parameter once more, as it stands.
    UValue* first = effect->getParameterByTag(QebCtrlEffect::kFirstPluginTag);
    if (first && first->isA("UFloatValue"))
    {
        auto* number = static_cast<UFloatValue*>(first);
        number->setFloat(number->getFloat());
        number->update();
    }
}

void activationDressMaster(QEBChannel& master)
{
    const PProjectActivation::DefaultEffects& effects = PProjectActivation::defaultEffects();
    // Slot 0 is only inspected: with another plug-in, or none, nothing is loaded or changed there.
    // Slots 3 and 4 below work the other way round and are loaded when empty.
    if (QebCtrlEffect* first =
            activationEffectOfClass(activationInsert(master, 0), effects.masterFirstInsert))
    {
        if (UValue* value = first->findValueByPath(PProjectActivation::kMasterEnabledValue))
            value->setEnabled(true);
        first->setNodeFlag(false);
    }
    // A slot the user filled keeps the user's plug-in.
    const std::pair<int32, const Veltraxon::FUID*> slots[] = {
        {PProjectActivation::kMasterFourthInsert, &effects.masterFourthInsert},
        {PProjectActivation::kMasterFifthInsert, &effects.masterFifthInsert},
    };
    for (const auto& [index, classId] : slots)
        activationLoad(activationInsert(master, index), *classId);
}
} // namespace

const PProjectActivation::DefaultEffects& PProjectActivation::programDefaultEffects()
{
    return kProgramDefaultEffects;
}

PProjectActivation::DefaultEffects& PProjectActivation::defaultEffects()
{
    return gDefaultEffects;
}

void PProjectActivation::setUpEffectChannels(QEBMixerDevice& mixer, MRoot* project)
{
    constexpr int32 kEffects = PMixerChannel::kFxMixer;
    constexpr int32 kKept = 2;
    // The count is taken anew each round, and the last channel goes first, so the two channels
    // that stay are the first two, with their indexes unchanged.
    while (mixer.countChannelsOfKind(kEffects) > kKept)
        mixer.removeMixerChannel(mixer.channelOfKind(kEffects, mixer.countChannelsOfKind(kEffects) - 1));
    PSoloManager& solo = PSoloManager::instance();
    for (int32 index = 0; index < kKept; ++index)
    {
        // Taken before anything is created, since the count no longer tells afterwards. It later
        // separates a new channel, which gets panner and effect, from one the project brought
        // along, which keeps its own.
        const bool missing = index >= mixer.countChannelsOfKind(kEffects);
        if (missing)
        {
            if (project)
            {
                FComponentRegistry* registry = FComponentRegistry::instance();
                CmObject* made = registry ? registry->createComponent(static_cast<CmObject*>(project),
                                                                      "Track Class", "FX Channel")
                                          : nullptr;
                MDataNode* tracks = project->getChildNode();
                if (made && tracks)
                {
                    auto* track = static_cast<MEvent*>(made);
                    track->setInt(fourCharId("TLID"), 1);
                    track->setInt(fourCharId("THid"), 1);
                    // Straight away, outside the history: the user never made it.
                    track->retain();
                    MCommand* command = new MInsertTrackCommand(track, tracks, kActivationAtEnd);
                    MCommand::perform(command);
                    command->releaseRef();
                    // The track's channel is the mixer's effect channel; the
                    // mixer makes it when the track's own connection did not.
                    MTrack* data =
                        track->isA("MTrackEvent") ? static_cast<MTrackEvent*>(track)->getTrack() : nullptr;
                    if (data && !data->isConnected()) data->connect();
                    if (index >= mixer.countChannelsOfKind(kEffects))
                        if (QEBChannel* channel = mixer.createChannel(nullptr, kEffects); channel && data)
                            data->setChannel(channel);
                    // Gives back the extra reference that kept the track usable after the command.
                    // The reference from createComponent() is not released on this path.
                    track->releaseRef();
                }
                else if (made)
                    made->releaseRef();
            }
            else
                mixer.createChannel(nullptr, kEffects);
        }
        // Looked up again because the channel may have come from the track's connection or from
        // the mixer. If neither made one, this position is skipped.
        QEBChannel* channel = mixer.channelOfKind(kEffects, index);
        if (!channel) continue;
        if (missing) activationDressEffectChannel(*channel, index);
        solo.addHandler(channel);
    }
    // Comes after the loop above, so that sends are routed with the effect channels in place. The
    // walk ends at the first index without a channel.
    for (int32 i = 0; QEBChannel* channel = mixer.getChannelAtIndex(i); ++i)
    {
        ASlotFolder* sends = channel->getSends();
        for (int32 slot = 0; sends && slot < sends->countSlots(); ++slot)
        {
            ASlot* each = sends->slotAt(slot);
            if (!each || !each->isA("ASendSlot")) continue;
            auto* send = static_cast<ASendSlot*>(each);
            // Sends from the third on keep their chosen destination. They are still routed again
            // below, like the first two.
            if (slot < 2) send->getOutputBusValue().resetToDefault();
            send->updateDestination(channel);
        }
    }
    const CmArray& outputs = mixer.channelArray(QEBMixerDevice::kOutputArray);
    if (outputs.count() > 0)
        if (auto* master = static_cast<QEBChannel*>(outputs.at(0)); master && master->getInserts())
            activationDressMaster(*master);
}
