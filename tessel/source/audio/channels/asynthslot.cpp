/*
 * Carries an instrument plug-in in a mixer slot and turns its audio outputs into mixer channels.
 * Setting a device gives the plug-in's operator its bus layout, wraps it in a synth unit under the
 * process root, and connects that unit's outputs to the input buses of the channels. A rack slot
 * keeps its channels in `outputs`, indexed by output number with null for an inactive one, and
 * makes or removes them through the output menu; an instrument track's slot plays its first output
 * into the channel of its track. Teardown runs the other way: outputs are disconnected while unit
 * and device still exist, then the unit goes, then the device. Menu, freeze and extract values
 * come back through `update()`, where `settingMenu` tells the slot's own writes from a user's
 * choice.
 */
#include "audio/channels/asynthslot.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocesssynth.h"
#include "base/components/fcomponentregistry.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/ports/pport.h"
#include "model/tracks/itracktemplatehook.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(ASynthSlot, APluginSlot, 1);
CM_IMPLEMENT_CLASS(AInstrumentSlot, ASynthSlot, 1);
QUIVRA_DEFINE_IID(Veltraxon::IMidiTrackOfferFilter, "E6F0E066E2314CC481C1127D4E4AA4D2");

namespace
{

// The first two lines of a configuration mismatch in the mixer's warnings:
// what the stored configuration expected of the instrument and what it has.
void addMismatchLines(QEBMixerDevice& mixer, const Veltraxon::String& plugin,
                      const Veltraxon::String& expected, const Veltraxon::String& has)
{
    Veltraxon::String line;
    // `text16()` can give null, so each text is replaced by an empty one before it reaches `%s`.
    // The wording is that of `ASynthSlot::reportConfigurationMismatch`; a change to one belongs in
    // the other too.
    line.printf(u"This mixer configuration expected \"%s\" to have %s",
                plugin.text16() ? plugin.text16() : u"", expected.text16() ? expected.text16() : u"");
    line.toWideString();
    mixer.addWarning(line.text16());
    line.printf(u"     -> The instrument currently has %s", has.text16() ? has.text16() : u"");
    line.toWideString();
    mixer.addWarning(line.text16());
}

// One state for all slots, read by `pluginLoaded()`, where it outranks the stored preference.
// Being atomic, it can be set from another thread than the one that reads it.
std::atomic<uint8> gApplicationState{0};

void registerSynthSlotPreferences()
{
    ASynthSlot::registerPreferences();
}

FInitializer gSynthSlotRecord(registerSynthSlotPreferences, "ASynthSlot");

// Without a translator the key itself is the text. Some keys are used as `printf` formats with one
// string argument, so their translations have to keep the single `%s`.
const char16* synthSlotTranslated(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

} // namespace

// A suspension of the engine for a scope, paired with a deferred resume. A
// root that is suspended already runs no block: it is left as it is.
class ASynthSlotSuspension
{
public:
    // Scopes may nest: `setDevice()` holds one while `deactivateOutputChannel()` and
    // `disconnectOutput()` open their own. The inner ones find the root suspended, keep null and
    // resume nothing, so the engine stays stopped until the outermost scope ends.
    ASynthSlotSuspension() : root(QebProcessRoot::instance())
    {
        if (root && root->isSuspended()) root = nullptr;
        if (root) root->suspend();
    }
    ~ASynthSlotSuspension()
    {
        if (root) root->resumeLater();
    }
    // A copy would ask for the same resume a second time.
    ASynthSlotSuspension(const ASynthSlotSuspension&) = delete;
    ASynthSlotSuspension& operator=(const ASynthSlotSuspension&) = delete;

private:
    // Null when there is no root or when it was suspended before this scope; the destructor then
    // has nothing to undo.
    QebProcessRoot* root;
};

// ---------------------------------------------------------------------------
// Preferences

int32 ASynthSlot::getAskCreateMidiTrack()
{
    // The answer when the pool or the group does not exist, so a fresh installation asks.
    int32 choice = kAskToCreate;
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kPreferenceGroup, 0, false))
            group->getInt(kAskCreateMidiTrackKey, choice);
    return choice;
}

void ASynthSlot::setAskCreateMidiTrack(int32 choice)
{
    // The choice is forced into 0 to 2, the three entries of the preference list: 5 is stored as
    // 2, and -1 as 0. Without a pool or a group the choice is dropped silently.
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kPreferenceGroup))
            group->setInt(kAskCreateMidiTrackKey, std::clamp(choice, 0, 2));
}

uint8 ASynthSlot::getApplicationState()
{
    return gApplicationState.load();
}

void ASynthSlot::setApplicationState(uint8 state)
{
    gApplicationState.store(state);
}

void ASynthSlot::registerPreferences()
{
    // Without a preference manager no item is made; the stored choice can still be read and
    // written through the two functions above.
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    // The position in this list is the number that is stored and later compared in
    // `pluginLoaded()`: picking the third entry stores 2. Reordering the texts would change the
    // meaning of choices already saved.
    auto* answers = new UStringListValue;
    for (const char16* text : {u"Always", u"Do not", u"Always ask to"})
        answers->appendString(synthSlotTranslated(text));
    auto* item = new GPreferenceValue(
        GPreferenceValue::kChoice, synthSlotTranslated(u"Create MIDI track when loading QEBi"),
        [](UValue* changed, int32 direction)
        {
            // One callback serves both directions: the write direction stores the value's number,
            // any other loads the stored choice into the value.
            if (!changed) return;
            if (direction == GPreferenceValue::kWriteState)
                setAskCreateMidiTrack(changed->getValue());
            else
                changed->setValue(getAskCreateMidiTrack());
        },
        0, answers);
    item->setDefaultsLocation(kPreferenceGroup, "AskCreateMidiTrack");
    // The path ends with a null entry, since the array is passed without a length.
    const char16* path[] = {u"QEB", synthSlotTranslated(u"Plug-ins"), nullptr};
    manager->addPreference(item, path);
}

// ---------------------------------------------------------------------------
// Construction

// An instrument slot routes through its synth unit, not a patcher.
ASynthSlot::ASynthSlot() : APluginSlot(nullptr), outputMenu(new UMenu), activateOutput_(outputMenu, true)
{
    setKind(kRackInstrumentSlot);
    getEffectTypeValue().setEffectKind(QebEffectTypeValue::kInstruments);
    // These two have no formatter, so their changes are not routed to this slot's `update()`;
    // freeze, output menu and extraction below name the slot and are handled there.
    readEnable.setFormatter(nullptr, PDeviceNode::kReadEnableTag, false);
    writeEnable.setFormatter(nullptr, PDeviceNode::kWriteEnableTag, false);
    readEnable.setValue(1);
    writeEnable.setValue(1);
    freezeValue.setFormatter(this, kFreezeTag, false);
    freezeValue.setImmediateNotify(true);
    activateOutput_.setFormatter(this, kActivateOutputTag, false);
    activateOutput_.setImmediateNotify(true);
    activateOutput_.setMin(kActivateAllTag);
    activateOutput_.setMax(0);
    // `kNoChoice` is a state and not a command. With the flag up, `update()` ignores the change;
    // without it the assignment could be taken for a menu choice while the slot is still being
    // built.
    settingMenu = true;
    activateOutput_.setValue(kNoChoice);
    settingMenu = false;
    extractSound.setFormatter(this, kExtractSoundTag, false);
    extractSound.setImmediateNotify(true);
}

ASynthSlot::~ASynthSlot()
{
    // The slot's own device handling, while the slot is still one.
    if (getDevice() || synthUnit) ASynthSlot::setDevice(nullptr, true);
    // Does nothing when `setDevice()` has released the unit already. It matters when a unit is
    // left without a device: `setDevice(nullptr)` then sees no change of device and returns before
    // its teardown.
    releaseSynthUnit();
    // Channels still held would otherwise keep this slot as a dependent after it is gone. They are
    // only let go here, not taken out of the mixer.
    for (QEBSynthChannel* channel : outputs)
        if (channel) forgetChannel(channel);
    for (QebOpFreezePlayer* player : freezePlayers)
        if (player) player->releaseRef();
    clearStoredArrangements();
    // The menu value holds the output menu's reference and lets it go.
}

void ASynthSlot::clearStoredArrangements()
{
    // The slot owns one reference to each stored arrangement, so the vectors may be emptied only
    // after these releases. Callers that still need the layout have to apply it first, as
    // `setDevice()` does.
    for (ASpeakerArrangement* arrangement : storedInputArrangements)
        arrangement->releaseRef();
    for (ASpeakerArrangement* arrangement : storedOutputArrangements)
        arrangement->releaseRef();
    storedInputArrangements.clear();
    storedOutputArrangements.clear();
    hasStoredArrangements = false;
}

int32 ASynthSlot::countOutputs() const
{
    // The unit's count wins, then the operator's, then 0. An attached channel beyond that count
    // raises it, so that loops over the outputs still reach it: with 2 outputs and a channel at
    // index 4 the result is 5. The search runs down from the end and stops at the highest occupied
    // place.
    int32 count =
        synthUnit ? synthUnit->getOutputCount() : (getOperator() ? getOperator()->getOutputCount() : 0);
    for (int32 i = static_cast<int32>(outputs.size()); i > count; --i)
        if (outputs[static_cast<size_t>(i - 1)]) count = i;
    return count;
}

int32 ASynthSlot::tailSeconds(double maxTail)
{
    // Fractions are cut off, so 2.9 gives 2. A negative value stands for no limit given and
    // selects the default; 0.0 is a real limit and gives 0.
    return maxTail >= 0.0 ? static_cast<int32>(maxTail) : kDefaultTailSeconds;
}

bool ASynthSlot::projectLoading() const
{
    // Either the slot or the mixer loading is enough. `setDevice()` and `pluginLoaded()` use this
    // to hold back channels, offers and warnings that only suit an instrument added by hand.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    return isLoading() || (mixer && mixer->isLoading());
}

int32 ASynthSlot::rackIndex() const
{
    // The position in the folder counts when there is one, else the slot's own index. An unknown
    // position (-1) becomes 0, so the channel identifiers and title numbers derived from it stay
    // valid, though they then equal those of the first slot.
    ASlotFolder* folder = getFolder();
    const int32 index = folder ? folder->indexOf(this) : getIndex();
    return index >= 0 ? index : 0;
}

Veltraxon::String ASynthSlot::pluginName() const
{
    QebCtrlEffect* effect = getPluginDevice();
    if (!effect) return Veltraxon::String(u"");
    // Names are tried from the most specific on: the effect's own plug-in name, the registry's
    // name for its class, and last the device's title. No plug-in gives an empty text.
    if (!effect->getPluginName().isEmpty()) return effect->getPluginName();
    // A loaded class is named by the registry; the device's title carries
    // the slot's number.
    Veltraxon::FUID classId;
    if (effect->getClassId(classId))
        if (const char* name = FComponentRegistry::instance()->getNameById(classId))
        {
            Veltraxon::String text(name);
            text.toWideString();
            return text;
        }
    return effect->getTitleString();
}

int32 ASynthSlot::countSameInstruments() const
{
    ASlotFolder* folder = getFolder();
    QebCtrlEffect* mine = getPluginDevice();
    if (!folder || !mine) return 0;
    Veltraxon::FUID myClass;
    // The class identifier decides where this slot's effect has one. Without it, as for an effect
    // known only by name, the names are compared instead.
    const bool byClass = mine->getClassId(myClass);
    const Veltraxon::String myName = pluginName();
    // This slot is counted too, so the only instrument of its kind gives 1. 0 means there is no
    // folder or no plug-in.
    int32 count = 0;
    for (int32 i = 0; i < folder->countSlots(); ++i)
    {
        auto* other = dynamic_cast<ASynthSlot*>(folder->slotAt(i));
        QebCtrlEffect* effect = other ? other->getPluginDevice() : nullptr;
        if (!effect) continue;
        Veltraxon::FUID theirClass;
        if (byClass ? effect->getClassId(theirClass) && theirClass == myClass
                    : other->pluginName() == myName.text16())
            ++count;
    }
    return count;
}

bool ASynthSlot::outputBusName(int32 output, Veltraxon::String& name) const
{
    QebCtrlEffect* effect = getPluginDevice();
    return effect && effect->audioBusName(1, output, name);
}

const ASpeakerArrangement* ASynthSlot::outputArrangement(int32 output) const
{
    // The synth unit is asked first, as it is what the channels are connected to. The operator
    // answers before the unit is built, or for an output the unit has no arrangement for; it is
    // asked only within its own output count. Null means the width is unknown.
    if (synthUnit)
        if (ASpeakerArrangement* arrangement = synthUnit->getOutputArrangement(output)) return arrangement;
    if (QebOperator* op = getOperator())
        if (output >= 0 && output < op->getOutputCount()) return op->getOutputArrangement(output);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Output channels: the slot's bookkeeping

QEBSynthChannel* ASynthSlot::getSynthChannel(int32 output) const
{
    return output >= 0 && output < static_cast<int32>(outputs.size()) ? outputs[static_cast<size_t>(output)]
                                                                      : nullptr;
}

QEBSynthChannel* ASynthSlot::activateOutput(int32 output)
{
    // Makes the channel and books it, but neither names nor connects it; `activateOutputChannel()`
    // adds those steps. A channel that is already there is returned as it is, so a repeated call
    // creates no second one.
    if (output < 0 || output >= kMaxOutputs) return nullptr;
    if (QEBSynthChannel* existing = getSynthChannel(output)) return existing;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    auto* channel = dynamic_cast<QEBSynthChannel*>(mixer->createChannel(this, PMixerChannel::kSynth));
    if (!channel) return nullptr;
    // The identifier combines rack position and output number. `findOutputChannel()` searches the
    // mixer by it, so a channel without it would not be found again and a duplicate would be made.
    channel->setOutputId(outputChannelId(rackIndex(), output));
    if (!attachChannel(output, channel)) return nullptr;
    return channel;
}

bool ASynthSlot::attachChannel(int32 output, QEBSynthChannel* channel)
{
    if (output < 0 || output >= kMaxOutputs || !channel) return false;
    // A channel may stand for one output only. If it is already held at another index the call is
    // refused and nothing changes.
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i] == channel && static_cast<int32>(i) != output) return false;
    // The list grows just far enough, with null for the skipped outputs: attaching output 3 to an
    // empty list gives three nulls and the channel.
    if (static_cast<int32>(outputs.size()) <= output)
        outputs.resize(static_cast<size_t>(output) + 1, nullptr);
    QEBSynthChannel*& place = outputs[static_cast<size_t>(output)];
    // Returning early keeps the slot from being added twice as a dependent of the same channel. A
    // different channel in this place is let go first, but it stays in the mixer.
    if (place == channel) return true;
    if (place) forgetChannel(place);
    place = channel;
    channel->setInstrumentDevice(getDevice());
    channel->addDependent(this);
    return true;
}

void ASynthSlot::forgetChannel(QEBSynthChannel* channel)
{
    // Ends the slot's relation to the channel without touching `outputs`; the caller clears or
    // replaces the place. The device is cleared only if it is still this slot's, so an instrument
    // set by someone else survives.
    channel->removeDependent(this);
    if (channel->getInstrumentDevice() == getDevice()) channel->setInstrumentDevice(nullptr);
}

bool ASynthSlot::detachChannel(const QEBChannel* channel)
{
    // Places in the middle become null rather than being erased, because the index is the output
    // number. Only nulls at the end are cut: `[A, B, C]` without B stays three long, and without C
    // as well it shrinks to `[A]`.
    bool found = false;
    for (QEBSynthChannel*& held : outputs)
        if (channel && held == channel)
        {
            forgetChannel(held);
            held = nullptr;
            found = true;
        }
    while (!outputs.empty() && !outputs.back())
        outputs.pop_back();
    return found;
}

bool ASynthSlot::ownsChannel(const QEBChannel* channel) const
{
    // Null is refused up front, as the list holds null for inactive outputs and would otherwise
    // appear to own it.
    return channel && std::find(outputs.begin(), outputs.end(), channel) != outputs.end();
}

void ASynthSlot::collectOutputChannels(std::vector<QEBSynthChannel*>& list) const
{
    // `getOutputChannel()` is asked rather than the list, so a slot can answer with a channel it
    // keeps elsewhere. Inactive outputs are skipped, and a position in the result is therefore not
    // an output number. The list is appended to, not cleared.
    for (int32 i = 0; i < countOutputs(); ++i)
        if (QEBSynthChannel* channel = getOutputChannel(i)) list.push_back(channel);
}

// ---------------------------------------------------------------------------
// Output channels: activation, naming, connection

QEBSynthChannel* ASynthSlot::findOutputChannel(int32 output)
{
    if (output < 0 || output >= kMaxOutputs) return nullptr;
    // The slot's own list comes first, then a mixer channel carrying the matching identifier, and
    // only then a new one. This way a channel the mixer already has is taken over instead of
    // doubled.
    if (QEBSynthChannel* existing = getSynthChannel(output)) return existing;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    // The deck's lookup: the mixer's synth channel of that identifier, made
    // when there is none.
    const int32 id = outputChannelId(rackIndex(), output);
    for (int32 i = 0; i < mixer->countChannelsOfKind(PMixerChannel::kSynth); ++i)
        if (auto* channel = dynamic_cast<QEBSynthChannel*>(mixer->channelOfKind(PMixerChannel::kSynth, i));
            channel && channel->getOutputId() == id)
            return attachChannel(output, channel) ? channel : nullptr;
    return activateOutput(output);
}

bool ASynthSlot::activateOutputChannel(int32 output)
{
    if (!QEBMixerDevice::getInstance()) return false;
    // The engine stands still from the search to the connection, so no block runs with a half set
    // up channel. Naming precedes connecting because it also gives the channel's bus the width of
    // the output.
    ASynthSlotSuspension suspension;
    QEBSynthChannel* channel = findOutputChannel(output);
    if (!channel) return false;
    nameOutputChannel(output, channel);
    connectOutput(output, channel);
    createOutputAutomation(channel);
    updateOutputItem(output);
    return true;
}

void ASynthSlot::deactivateOutputChannel(int32 output)
{
    // Asks nothing and is harmless for an inactive output, which lets callers run it over the
    // whole range of outputs.
    QEBSynthChannel* channel = getSynthChannel(output);
    if (!channel) return;
    ASynthSlotSuspension suspension;
    // The unit must stop writing into the channel's bus before the channel leaves the mixer.
    // Detaching comes next, so the slot no longer follows the channel when the mixer takes it out.
    disconnectOutput(output);
    detachChannel(channel);
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        mixer->removeMixerChannel(channel);
        mixer->refreshRoutingWindow();
    }
    updateOutputItem(output);
}

void ASynthSlot::createOutputAutomation(QEBChannel* channel)
{
    if (!channel) return;
    // The automation is made by the application, which gets the channel as a device node. Without
    // an application the channel simply has none.
    CmObject* application = UController::instance().getApplication();
    if (!application) return;
    FMessage message("CreateAutomation");
    message.setObject("DeviceNode", channel, 0);
    application->notify(message);
}

void ASynthSlot::nameOutputChannel(int32 output, QEBChannel* channel)
{
    if (!channel) return;
    Veltraxon::String name;
    // An output without a bus name leaves the channel's present name alone; the width below is set
    // in either case.
    if (getDevice() && outputBusName(output, name))
    {
        // Instruments of one kind in the rack keep their channels apart.
        const int32 same = countSameInstruments();
        // The suffix is the number of instruments of this kind at the moment of naming, not a slot
        // position. The first one in the rack names its channel "Strings"; a second one, counted
        // as 2, gets "Strings (2)". Channels already named are not renamed.
        if (same > 1)
        {
            Veltraxon::String numbered;
            numbered.printf(u"%s (%d)", name.text16() ? name.text16() : u"", same);
            numbered.toWideString();
            name = numbered;
        }
        channel->setName(name.text16());
        if (QebProcessUnit* unit = channel->getUnit()) unit->setName(name);
    }
    // The channel takes the output's width.
    if (const ASpeakerArrangement* arrangement = outputArrangement(output))
        if (arrangement->getSpeakerCount() > 0)
            if (QebOpBus* bus = channel->getInputBus())
            {
                ASpeakerArrangement input(*arrangement);
                ASpeakerArrangement out(*arrangement);
                bus->setArrangement(input, out);
                channel->setInputBus(bus);
            }
}

bool ASynthSlot::outputMatches(int32 output, QEBChannel* channel) const
{
    // Anything missing on either side (the output, the channel, its input bus or an arrangement)
    // counts as no match, so callers may pass a null channel.
    if (output < 0 || output >= countOutputs() || !channel || !channel->getInputBus()) return false;
    const ASpeakerArrangement* mine = outputArrangement(output);
    const ASpeakerArrangement* theirs = channel->getArrangement();
    return mine && theirs && mine->isSameAs(*theirs);
}

void ASynthSlot::connectOutput(int32 output, QEBChannel* channel)
{
    if (!synthUnit || !channel || !channel->getInputBus()) return;
    {
        // The suspension covers just the change of the unit's target bus. The plug-in's own bus is
        // switched on after the unit has somewhere to send its output.
        ASynthSlotSuspension suspension;
        synthUnit->connectOutput(output, channel->getInputBus());
    }
    if (QebCtrlEffect* effect = getPluginDevice()) effect->activateAudioBus(1, output, true);
}

void ASynthSlot::disconnectOutput(int32 output)
{
    if (!synthUnit) return;
    ASynthSlotSuspension suspension;
    // A null bus takes the target away from the unit's output; after that the plug-in's bus is
    // switched off too. The unit is needed here, so this has to run before `releaseSynthUnit()`.
    synthUnit->connectOutput(output, nullptr);
    if (QebCtrlEffect* effect = getPluginDevice()) effect->activateAudioBus(1, output, false);
}

void ASynthSlot::describeOutput(int32 output, QEBChannel* channel, Veltraxon::String& text) const
{
    // A channel that is null or has no input bus is described by the name of an empty arrangement,
    // so the warning still has an entry for that output.
    const ASpeakerArrangement empty;
    const ASpeakerArrangement* arrangement =
        channel && channel->getInputBus() ? channel->getArrangement() : &empty;
    const char16* name = arrangement ? arrangement->getName() : nullptr;
    Veltraxon::String part;
    // Outputs are counted from 1 in texts: output 0 in stereo reads "Output 1: Stereo, ". The
    // trailing comma lets the entries of several calls follow one another, since the text is
    // appended to.
    part.printf(u"Output %d: %s, ", output + 1, name ? name : u"");
    part.toWideString();
    text.append(part);
}

void ASynthSlot::describeOutputs(Veltraxon::String& text) const
{
    // The same form as `describeOutput()`, but from the instrument's side, so the expected and the
    // present layout can be read against each other in the warnings.
    for (int32 i = 0; i < countOutputs(); ++i)
    {
        const ASpeakerArrangement* arrangement = outputArrangement(i);
        const char16* name = arrangement ? arrangement->getName() : nullptr;
        Veltraxon::String part;
        part.printf(u"Output %d: %s, ", i + 1, name ? name : u"");
        part.toWideString();
        text.append(part);
    }
}

bool ASynthSlot::attachOutputChannel(int32 output, QEBSynthChannel* channel, Veltraxon::String& text)
{
    if (!channel) return false;
    // The comparison and the description come before any change, since a refused channel is taken
    // out of the mixer below. The text grows for matching channels too, so a caller going over all
    // outputs ends up with the complete expected layout.
    const bool matches = outputMatches(output, channel);
    describeOutput(output, channel, text);
    if (matches)
    {
        attachChannel(output, channel);
        connectOutput(output, channel);
        updateOutputItem(output);
        return true;
    }
    // A channel of the wrong width is not connected. It leaves the slot first and then the mixer,
    // so the pointer passed in must not be used after a false result.
    detachChannel(channel);
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        mixer->removeMixerChannel(channel);
        mixer->refreshRoutingWindow();
    }
    return false;
}

// Only collects warnings in the mixer; showing them is left to the caller. The text is the
// expected layout as gathered by `attachOutputChannel()`.
void ASynthSlot::reportConfigurationMismatch(const Veltraxon::String& text)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!synthUnit || !mixer) return;
    const Veltraxon::String plugin = pluginName();
    Veltraxon::String line;
    line.printf(u"This mixer configuration expected \"%s\" to have %s",
                plugin.text16() ? plugin.text16() : u"", text.text16() ? text.text16() : u"");
    line.toWideString();
    mixer->addWarning(line.text16());
    Veltraxon::String has;
    describeOutputs(has);
    line.printf(u"     -> The instrument currently has %s", has.text16() ? has.text16() : u"");
    line.toWideString();
    mixer->addWarning(line.text16());
    mixer->addWarning(
        u"     -> Change the instrument configuration before reloading this setup without saving the "
        u"project.");
    mixer->addWarning(u"     -> Non-matching mixer channels will be removed!");
}

void ASynthSlot::forwardSolo(QEBChannel* channel, bool on)
{
    // While the solo manager is busy changing solos itself, passing them on would feed its own
    // changes back into it.
    if (PSoloManager::instance().isBusy()) return;
    // The input ports stay soloed as long as another output of the same instrument is. With
    // outputs 1 and 2 soloed, releasing 1 sends nothing, and releasing 2 after it sends "SoloOff".
    if (!on)
        for (QEBSynthChannel* other : outputs)
            if (other && other != channel && other->isSoloed()) return;
    PDevice* device = getDevice();
    if (!device) return;
    for (int32 i = 0; i < device->countInputPorts(); ++i)
        if (PPort* port = device->getInputPort(i))
        {
            FMessage message(on ? "SoloOn" : "SoloOff");
            port->notify(message);
        }
}

// ---------------------------------------------------------------------------
// The output menu

void ASynthSlot::rebuildOutputMenu()
{
    // The former state is restored rather than set to false, because callers may already have the
    // flag up themselves.
    const bool was = settingMenu;
    settingMenu = true;
    outputMenu->removeAll();
    const int32 count = countOutputs();
    // With one or two outputs the combined item would save nothing, so it appears from three on.
    if (count > 2)
    {
        outputMenu->addCommandItem(synthSlotTranslated(kActivateAllTitle), kActivateAllTag, nullptr);
        outputMenu->addCommandItem(u"~-~", 0, nullptr);
    }
    for (int32 i = 0; i < count; ++i)
    {
        Veltraxon::String bus;
        // Outputs without a bus name get no item. The item's tag is the output number, not its
        // position in the menu, so gaps do no harm.
        if (!outputBusName(i, bus)) continue;
        const ASpeakerArrangement* arrangement = outputArrangement(i);
        const char16* speakers = arrangement ? arrangement->getName() : nullptr;
        Veltraxon::String title;
        title.printf(u"%s [%s]", bus.text16() ? bus.text16() : u"", speakers ? speakers : u"");
        title.toWideString();
        if (UCommandMenuItem* item = outputMenu->addCommandItem(title.text16(), i, nullptr))
            item->setChecked(getSynthChannel(i) != nullptr);
    }
    activateOutput_.setMin(kActivateAllTag);
    activateOutput_.setMax(count);
    settingMenu = was;
    for (int32 i = 0; i < count; ++i)
        updateOutputItem(i);
}

void ASynthSlot::updateOutputItem(int32 output)
{
    if (UCommandMenuItem* item = outputMenu->findItem(output); item && output >= 0)
        item->setChecked(getSynthChannel(output) != nullptr);
    // The combined item changes its tag along with its title, so it has to be looked for under
    // both tags. A menu with fewer than three outputs has neither, and there is nothing more to
    // do.
    UCommandMenuItem* first = outputMenu->findItem(kActivateAllTag);
    if (!first) first = outputMenu->findItem(kDeactivateAllTag);
    if (!first) return;
    // Starting from false for zero outputs keeps an empty instrument from counting as fully
    // active. One inactive output is enough to offer activation.
    bool all = countOutputs() > 0;
    for (int32 i = 0; i < countOutputs() && all; ++i)
        all = getSynthChannel(i) != nullptr;
    first->setTitle(synthSlotTranslated(all ? kDeactivateAllTitle : kActivateAllTitle));
    first->setTag(all ? kDeactivateAllTag : kActivateAllTag);
}

void ASynthSlot::menuChosen(int32 tag)
{
    // The tag is an output number from 0 on, or one of the negative commands below. Without a
    // synth unit there is nothing to connect, so a late choice is ignored.
    if (!synthUnit) return;
    if (tag >= 0)
    {
        // Choosing an active output asks before its channel is removed from the mixer; choosing an
        // inactive one activates it at once.
        if (getSynthChannel(tag))
        {
            Veltraxon::String bus;
            outputBusName(tag, bus);
            Veltraxon::String question;
            question.printf(synthSlotTranslated(kDeactivateOutputQuestion),
                            bus.text16() ? bus.text16() : u"");
            question.toWideString();
            if (UAlert::showMessage(question.text16(), synthSlotTranslated(u"Deactivate"),
                                    synthSlotTranslated(u"Cancel")) == 1)
                deactivateOutputChannel(tag);
        }
        else
            activateOutputChannel(tag);
        return;
    }
    if (tag == kDeactivateAllTag)
    {
        if (UAlert::showMessage(synthSlotTranslated(kDeactivateAllQuestion),
                                synthSlotTranslated(u"Deactivate"), synthSlotTranslated(u"Cancel")) != 1)
            return;
        // The first output is kept, so the instrument stays audible: with outputs 0 to 3 active,
        // 1, 2 and 3 go. The count is taken anew each time because detaching can shorten the list;
        // the lower indices stay as they were.
        for (int32 i = 1; i < countOutputs(); ++i)
            if (getSynthChannel(i)) deactivateOutputChannel(i);
        // If the first output was inactive it is activated here, so this command leaves the
        // instrument with exactly that one channel.
        if (!getSynthChannel(0)) activateOutputChannel(0);
        return;
    }
    if (tag == kActivateAllTag)
        for (int32 i = 0; i < countOutputs(); ++i)
            if (!getSynthChannel(i)) activateOutputChannel(i);
}

// ---------------------------------------------------------------------------
// The instrument

void ASynthSlot::buildSynthUnit()
{
    // Needs the operator with its final bus layout and no unit in place: the assignment at the end
    // would drop an older one without releasing it.
    QebOperator* op = getOperator();
    if (!op) return;
    auto* unit = new QebProcessSynth(pluginName().text16(), op);
    // Slot and unit follow each other, and `releaseSynthUnit()` has to undo both directions.
    unit->addDependent(this);
    addDependent(unit);
    if (QebProcessRoot* root = QebProcessRoot::instance())
    {
        root->addChild(unit);
        // A new child of the root changes what has to be processed before what, so the order is
        // marked to be worked out again.
        root->markOrderDirty();
    }
    unit->prepare();
    synthUnit = unit;
}

void ASynthSlot::releaseSynthUnit()
{
    QebProcessSynth* unit = synthUnit;
    if (!unit) return;
    // The member is cleared before the teardown, so anything that asks the slot meanwhile finds no
    // unit rather than one on its way out.
    synthUnit = nullptr;
    unit->removeDependent(this);
    removeDependent(unit);
    QebProcessRoot* root = unit->getRoot();
    if (root)
    {
        // The unit may be taken from the root only while no block runs. The reference is given up
        // last, after the root and both dependencies are gone.
        ASynthSlotSuspension suspension;
        root->removeChild(unit);
        root->markOrderDirty();
    }
    unit->releaseRef();
}

void ASynthSlot::setDevice(PDevice* device, bool release)
{
    // The same device again keeps unit, channels and menu; only the base hears of it.
    if (device == getDevice())
    {
        APluginSlot::setDevice(device, release);
        return;
    }
    // Freeze players belong to the instrument that is leaving, so they are removed while it is
    // still there.
    if (instrumentFrozen) removeFreezePlayers();
    // One suspension spans the whole exchange; the ones opened by the methods called below add
    // nothing to it.
    ASynthSlotSuspension suspension;
    if (getDevice() || synthUnit)
    {
        // Channels go while unit and effect still exist, because disconnecting needs both. The
        // range covers channels beyond the instrument's own output count as well.
        for (int32 i = countOutputs() - 1; i >= 0; --i)
            deactivateOutputChannel(i);
        releaseSynthUnit();
        APluginSlot::setDevice(nullptr, release);
        const bool was = settingMenu;
        // Lowering the maximum may move the menu's value, which must not be taken for a choice.
        settingMenu = true;
        outputMenu->removeAll();
        activateOutput_.setMax(0);
        settingMenu = was;
    }
    if (!device)
    {
        // An empty slot neither reads nor writes automation. `reset()` sets both back to 1.
        if (UValue* write = findValueByPath("writeEnable")) write->setValue(0);
        if (UValue* read = findValueByPath("readEnable")) read->setValue(0);
        return;
    }
    APluginSlot::setDevice(device, true);
    QebCtrlEffect* effect = getPluginDevice();
    // Asked after the base has taken the device, since only then is it known whether it is a
    // placeholder for a missing plug-in.
    const bool fromStored = isMissing() && hasStoredArrangements;
    if (effect)
    {
        effect->setKind(getKind());
        // Skipped for a placeholder, whose layout comes from the stored arrangements below.
        if (!fromStored) effect->setupOperator();
    }
    if (auto* op = dynamic_cast<QebOpEffect*>(getOperator()))
    {
        if (fromStored)
        {
            // A placeholder takes the bus layout the missing instrument had.
            op->setOutputCount(std::max<int32>(1, static_cast<int32>(storedOutputArrangements.size())));
            for (size_t i = 0; i < storedInputArrangements.size(); ++i)
                op->setInputArrangement(static_cast<int32>(i), *storedInputArrangements[i]);
            for (size_t i = 0; i < storedOutputArrangements.size(); ++i)
                op->setOutputArrangement(static_cast<int32>(i), *storedOutputArrangements[i]);
            // The stored layout serves once. A later instrument in this slot then reports its own
            // arrangements.
            clearStoredArrangements();
        }
        else
            op->rereadPluginArrangements();
    }
    // The unit is built on the operator, so this has to follow the arrangement changes above; the
    // menu in turn reads its output count and names from the result.
    buildSynthUnit();
    rebuildOutputMenu();
    if (getKind() == kRackInstrumentSlot)
    {
        // An instrument added by hand is heard at once through its first output. While a project
        // loads, no channel is made here, so that none appears beside those the project describes.
        if (!projectLoading()) activateOutputChannel(0);
        if (getOperator())
            if (CmObject* application = UController::instance().getApplication())
            {
                FMessage message("CreateAutomation");
                message.setObject("DeviceNode", device, 0);
                application->notify(message);
            }
    }
}

void ASynthSlot::setPlugin(PDevice* pluginDevice, QebOperator* pluginOperator)
{
    // The base goes first, so `getDevice()` already gives the new device when the channels are
    // pointed at it.
    APluginSlot::setPlugin(pluginDevice, pluginOperator);
    for (QEBSynthChannel* channel : outputs)
        if (channel) channel->setInstrumentDevice(getDevice());
}

void ASynthSlot::removePlugin()
{
    // The channels never point at a device the slot no longer holds.
    for (QEBSynthChannel* channel : outputs)
        if (channel) channel->setInstrumentDevice(nullptr);
    APluginSlot::removePlugin();
}

void ASynthSlot::setChannelName(const Veltraxon::String& name)
{
    // The rack belongs to no channel, so its slots get no channel's name: the
    // plug-in's own is the base then, or the number would be all of it. (It
    // may be the device's title, which the insert slot's naming replaces.)
    Veltraxon::String base(name);
    if (base.isEmpty()) base = pluginName();
    base.toWideString();
    // The base may give the device a title of its own, so the numbered title is set after it, from
    // the name saved above.
    APluginSlot::setChannelName(name);
    PDevice* device = getDevice();
    if (!device) return;
    Veltraxon::String number;
    // Titles count from 1: an instrument named "Piano" at rack index 2 becomes "Piano 3".
    number.printf(u" %d", rackIndex() + 1);
    number.toWideString();
    std::u16string title(base.text16() ? base.text16() : u"");
    // The length is tested before the comparison, because `compare()` throws for a start beyond
    // the end, which the subtraction would produce for a title shorter than the number.
    const std::u16string suffix(number.text16());
    // A plug-in known only by its title (a missing one's placeholder takes
    // the stored title) carries the number already.
    if (title.size() < suffix.size() ||
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) != 0)
        title += suffix;
    device->setTitle(title.c_str());
}

bool ASynthSlot::hasProperty(const char8* name)
{
    if (name && std::strcmp(name, "isSynth") == 0) return true;
    return APluginSlot::hasProperty(name);
}

bool ASynthSlot::midiTrackOfferAllowed()
{
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IMidiTrackOfferFilter::iid);
    // No filter installed means no objection. An installed one forbids the offer only by answering
    // `kResultFalse`; any other result, errors included, lets it through.
    if (!made) return true;
    void* found = nullptr;
    bool allowed = true;
    if (made->queryInterface(Veltraxon::IMidiTrackOfferFilter::iid, &found) == Veltraxon::kResultOk && found)
    {
        auto* filter = static_cast<Veltraxon::IMidiTrackOfferFilter*>(found);
        allowed = filter->canOfferMidiTrack(static_cast<Veltraxon::FUnknown*>(
                      static_cast<CmObject*>(getDevice()))) != Veltraxon::kResultFalse;
        filter->release();
    }
    // The interface from `queryInterface` and the instance itself are separate references, and
    // each is released.
    made->release();
    return allowed;
}

void ASynthSlot::pluginLoaded()
{
    QebCtrlEffect* effect = getPluginDevice();
    if (!getDevice() || !effect) return;
    // A project that loads offers nothing.
    if (projectLoading()) return;
    if (!midiTrackOfferAllowed()) return;
    const uint8 state = getApplicationState();
    // The application's state decides before the preference: `kCreateMidiTrackState` makes the
    // track without a question, `kNoMidiTrackState` makes none. In other states the stored choice
    // counts, and a number that is none of the three choices makes no track.
    if (state != kCreateMidiTrackState)
    {
        const int32 choice = getAskCreateMidiTrack();
        if (state == kNoMidiTrackState || choice == kNeverCreate) return;
        if (choice == kAskToCreate)
        {
            const Veltraxon::String plugin = pluginName();
            Veltraxon::String question;
            question.printf(synthSlotTranslated(kCreateMidiTrackQuestion),
                            plugin.text16() ? plugin.text16() : u"");
            question.toWideString();
            if (UAlert::showMessage(question.text16(), synthSlotTranslated(u"Create"),
                                    synthSlotTranslated(u"Cancel")) != 1)
                return;
        }
        else if (choice != kAlwaysCreate)
            return;
    }
    CmObject* application = UController::instance().getApplication();
    if (!application) return;
    FMessage message("AddTrack");
    message.setString8("Type", "MIDI");
    // The new track plays into the plug-in's first MIDI input and takes the plug-in's name.
    message.setObject("Output", effect->firstMidiInput(), 0);
    message.setString16("Name", pluginName().text16());
    message.setInt("NoAutoMidiChannel", 1);
    application->notify(message);
}

void ASynthSlot::extractSoundTemplate()
{
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::ITrackTemplateExtractHook::iid);
    // The extraction is done by a hook of the host; without one the command has no effect.
    if (!made) return;
    void* found = nullptr;
    if (made->queryInterface(Veltraxon::ITrackTemplateExtractHook::iid, &found) == Veltraxon::kResultOk &&
        found)
    {
        auto* hook = static_cast<Veltraxon::ITrackTemplateExtractHook*>(found);
        // Keys and title have to be in place before `extract()`, which is given this slot as the
        // object to extract from.
        hook->setAttributeKey(extractName.text8() ? extractName.text8() : "");
        hook->setFilterKey(kExtractSoundKey);
        hook->setTitle(synthSlotTranslated(kExtractSoundTitle));
        hook->extract(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(this)));
        hook->release();
    }
    made->release();
}

UValue* ASynthSlot::getParameterByTag(int32 tag)
{
    switch (tag)
    {
    case kFreezeTag:
        return &freezeValue;
    case kActivateOutputTag:
        return &activateOutput_;
    case kExtractSoundTag:
        return &extractSound;
    default:
        return APluginSlot::getParameterByTag(tag);
    }
}

UValue* ASynthSlot::findValueByPath(const char8* path)
{
    if (path)
    {
        // Both enables can be reached by path here but not by tag in `getParameterByTag()`, which
        // leaves their tags to the base.
        if (std::strcmp(path, "freeze") == 0) return &freezeValue;
        if (std::strcmp(path, "activateOutput") == 0) return &activateOutput_;
        if (std::strcmp(path, "extractSound") == 0) return &extractSound;
        if (std::strcmp(path, "readEnable") == 0) return &readEnable;
        if (std::strcmp(path, "writeEnable") == 0) return &writeEnable;
    }
    return APluginSlot::findValueByPath(path);
}

void ASynthSlot::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (sender == &activateOutput_)
    {
        // The guard keeps the slot's own writes from acting as commands, including the reset to
        // `kNoChoice` a few lines down. That reset comes before `menuChosen()`, which may open a
        // dialog and change the menu.
        if (code != UValue::kChanged || settingMenu) return;
        // The menu gives commands: it shows no choice afterwards, so that
        // the same item can be chosen again.
        const int32 tag = activateOutput_.getValue();
        const bool was = settingMenu;
        settingMenu = true;
        activateOutput_.setValue(kNoChoice);
        settingMenu = was;
        menuChosen(tag);
        return;
    }
    if (sender == &freezeValue)
    {
        if (code == UValue::kChanged && !settingMenu)
        {
            // The value is then set to what was reached: if freezing does not succeed,
            // `instrumentFrozen` stays false and the button goes back to 0. The flag keeps this
            // correction from starting another freeze.
            freeze(freezeValue.getValue() >= 1, -1.0);
            const bool was = settingMenu;
            settingMenu = true;
            freezeValue.setValue(instrumentFrozen ? 1 : 0);
            settingMenu = was;
        }
        return;
    }
    if (sender == &extractSound)
    {
        // Only the fully pressed state extracts, so the change back to the minimum does nothing.
        if (code != UValue::kChanged || settingMenu || extractSound.getValue() < extractSound.getMax())
            return;
        extractSoundTemplate();
        // A command: the button is up again for the next extraction.
        const bool was = settingMenu;
        settingMenu = true;
        extractSound.setValue(extractSound.getMin());
        settingMenu = was;
        return;
    }
    // The mixer took the channel out; someone else may still hold it, so the
    // slot lets go now rather than when it is destroyed.
    if (code == QEBMixerDevice::kChannelGoing)
    {
        for (QEBSynthChannel* held : outputs)
            if (static_cast<CmObject*>(held) == sender)
            {
                // The return has to follow at once, since `detachChannel()` may shorten the list
                // this loop is walking through.
                detachChannel(held);
                return;
            }
    }
    if (code == 2)
    {
        bool found = false;
        // The channel is being destroyed: only its address is compared.
        for (QEBSynthChannel*& held : outputs)
            if (static_cast<CmObject*>(held) == sender)
            {
                // `forgetChannel()` is not used here: it would call methods of the channel itself,
                // whose own part may be destroyed by now. Removing the dependent needs only the
                // base object.
                sender->removeDependent(this);
                held = nullptr;
                found = true;
            }
        while (!outputs.empty() && !outputs.back())
            outputs.pop_back();
        // A sender that was none of the channels goes on to the base, which has its own objects to
        // follow.
        if (found) return;
    }
    // Other notices from the slot's channels end here, so the base does not take them for changes
    // of something it follows.
    if (std::find(outputs.begin(), outputs.end(), sender) != outputs.end()) return;
    APluginSlot::update(sender, code);
}

void ASynthSlot::reset()
{
    // Freezing is undone first and the channels go before the plug-in, in the same order as in
    // `setDevice()`, because disconnecting needs the instrument.
    if (instrumentFrozen) removeFreezePlayers();
    for (int32 i = countOutputs() - 1; i >= 0; --i)
        deactivateOutputChannel(i);
    for (QEBSynthChannel* channel : outputs)
        if (channel) forgetChannel(channel);
    outputs.clear();
    removePlugin();
    for (QebOpFreezePlayer*& player : freezePlayers)
        cmHoldInstead(player, nullptr);
    freezePlayers.clear();
    // The slot ends empty but ready: both enables on, switched on and active, whatever the former
    // plug-in left behind.
    readEnable.setValue(1);
    writeEnable.setValue(1);
    getOnValue().setValue(1);
    setActive(true);
}

// ---------------------------------------------------------------------------
// The instrument track's slot

AInstrumentSlot::AInstrumentSlot(QebInstrumentChannel* channel) : trackChannel(channel)
{
    setKind(kInstrumentTrackSlot);
}

AInstrumentSlot::~AInstrumentSlot()
{
    // Done in this destructor because the one of the base runs `ASynthSlot::setDevice()`, which
    // works on the slot's list and not on `trackChannel`.
    if (getDevice() || getSynthUnit()) AInstrumentSlot::setDevice(nullptr, true);
}

QEBSynthChannel* AInstrumentSlot::getOutputChannel(int32 output) const
{
    // The track's own channel answers for the first output without being entered in `outputs`, so
    // `getSynthChannel(0)` does not report it from here. Further outputs, and a slot without a
    // track channel, are left to the base.
    if (output == 0 && trackChannel) return trackChannel;
    return ASynthSlot::getOutputChannel(output);
}

void AInstrumentSlot::setDevice(PDevice* device, bool release)
{
    if (device == getDevice())
    {
        APluginSlot::setDevice(device, release);
        return;
    }
    if (instrumentFrozen) removeFreezePlayers();
    ASynthSlotSuspension suspension;
    if (getDevice() || getSynthUnit())
    {
        // The track's channel is only disconnected and stays in the mixer, unlike a rack slot's
        // channels, which are removed. The order is the same: output, unit, device.
        disconnectOutput(0);
        releaseSynthUnit();
        APluginSlot::setDevice(nullptr, release);
    }
    if (!device)
    {
        if (UValue* write = findValueByPath("writeEnable")) write->setValue(0);
        if (UValue* read = findValueByPath("readEnable")) read->setValue(0);
        return;
    }
    APluginSlot::setDevice(device, release);
    QebCtrlEffect* effect = getPluginDevice();
    if (effect)
    {
        effect->setKind(kInstrumentTrackSlot);
        effect->setupOperator();
    }
    if (auto* op = dynamic_cast<QebOpEffect*>(getOperator())) op->rereadPluginArrangements();
    buildSynthUnit();
    // The channel keeps its width, and the instrument is connected only if its first output has
    // the same one. A mono output on a stereo channel stays unconnected and leads to the warning
    // below.
    if (outputMatches(0, trackChannel))
    {
        connectOutput(0, trackChannel);
        return;
    }
    // While a project loads, no warning window is opened from here; the output stays unconnected
    // all the same.
    if (projectLoading()) return;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    // Older warnings are dropped first, so the window shows this mismatch alone.
    mixer->clearWarnings();
    Veltraxon::String expected;
    describeOutput(0, trackChannel, expected);
    Veltraxon::String has;
    describeOutputs(has);
    addMismatchLines(*mixer, pluginName(), expected, has);
    mixer->addWarning(u"     -> The instrument channel will be silent.");
    mixer->showWarnings();
}

void AInstrumentSlot::reportConfigurationMismatch(const Veltraxon::String& text)
{
    // Like the base version this only adds lines and shows nothing, but it announces silence
    // instead of removed channels, since the track keeps its channel.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!getSynthUnit() || !mixer) return;
    Veltraxon::String has;
    describeOutputs(has);
    addMismatchLines(*mixer, pluginName(), text, has);
    mixer->addWarning(u"     -> Change the instrument configuration before reloading this setup.");
    mixer->addWarning(u"     -> The instrument channel will be silent.");
}

bool AInstrumentSlot::readBinary(FArchive& /*archive*/)
{
    // Nothing is taken from the archive, so its position is unchanged for the caller.
    return false;
}
